/*
 * Applies the window's light or dark look to the controls that every message source shares, then
 * lets each source add its own styling. themeVariant turns the dark flag into one set of table
 * background, fonts and text colours. restyleSharedControls pushes that set into the message table
 * and the right area's two segmented controls, then asks the history list, the conversation area,
 * the band buttons, both bubble panels and the copy pop-up to reload their artwork. The iOS SMS
 * entry point works out the flag from the stored theme and the source on screen. Each WhatsApp
 * entry point always uses the light look before its own source styling.
 */
#include "mainwindow/mainwindowController.h"

#include "conversation/widgets/copyView.h"
#include "controls/NSCustomSegmentedControl.h"
#include "controls/iDeviceButton1View.h"
#include "controls/iDeviceButton2View.h"
#include "controls/iDeviceButton3View.h"
#include "controls/iDeviceButton4View.h"
#include "controls/smsPanelView.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

// Both variants use 12-point text for unselected segments; only the dark one enlarges the selected
// segment, to 14 points, and keeps its text white in both states.
mainwindowController::ThemeVariant mainwindowController::themeVariant(bool dark) {
    ThemeVariant variant;
    if (dark) {
        variant.tableBackground = QColor::fromRgbF(0.832823f, 0.860274f, 0.908411f, 1.0f);
        variant.normalFont = AppFont::font(12);
        variant.selectedFont = AppFont::font(14);
        variant.normalColor = QColor(Qt::white);
        variant.selectedColor = QColor(Qt::white);
    } else {
        variant.tableBackground = QColor(Qt::white);
        variant.normalFont = AppFont::font(12);
        variant.selectedFont = AppFont::font(12);
        // The light look separates states by opacity alone: unselected text is black at 80 %
        // alpha, selected text is fully opaque black.
        variant.normalColor = QColor::fromRgbF(0, 0, 0, 0.8f);
        variant.selectedColor = QColor::fromRgbF(0, 0, 0, 1.0f);
    }
    return variant;
}

void mainwindowController::restyleSharedControls(bool dark) {
    const ThemeVariant variant = themeVariant(dark);
    // Each target is reached only when it exists, so this can run before the conversation area or
    // the view has been attached.
    if (conversation_) conversation_->setMessageTableBackgroundColor(variant.tableBackground);
    mainwindowView* view = myMainwindowView_;
    rightView* right = view ? view->myRightView() : nullptr;
    if (right) {
        for (NSCustomSegmentedControl* control : {right->segmentControlDBTypeMain(), right->buttonSearch()}) {
            control->setAttributesNormal({variant.normalFont, variant.normalColor});
            control->setAttributesSelected({variant.selectedFont, variant.selectedColor});
        }
    }
    // Every themed element reloads its artwork, in this order.
    if (history_) history_->updateTheme();
    if (conversation_) {
        conversation_->updateIndexTheme();
        conversation_->updateiOSSMSTheme();
    }
    // With no view there are no band buttons or panels to restyle, so the rest is skipped.
    if (!view) return;
    view->bubbleEditCancelButton()->updateTheme(false);
    view->bubbleClearAllButton()->updateTheme(false);
    view->bubbleMessagesButton()->updateTheme();
    view->bubbleDeleteButton()->updateTheme();
    view->indexEditDoneButton()->updateTheme(false);
    view->smsPrintButton()->updateTheme(false);
    right->bubbleTopPanel()->updateTheme();
    right->bubbleBottomPanel()->updateTheme();
    // qobject_cast yields null when the copy view is absent or is not a copyView, and the pop-up
    // is then left alone.
    if (auto* popUp = qobject_cast<copyView*>(view->myCopyView())) popUp->updateTheme();
}

void mainwindowController::updateThemes_iOSSMS(const QString&) {
    const QString current = commonController::sharedInstance()
                                .getVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("2"))
                                .toString();
    // The dark look belongs to the older iOS theme, and only while iOS Messages is on screen.
    const bool dark = current != QStringLiteral("2") && CurrentMessageSourceDisplay() == 0;
    restyleSharedControls(dark);
}

void mainwindowController::updateThemes_iOSWhatsAppWABusiness(const QString&) {
    restyleSharedControls(false);
    if (conversation_) conversation_->updateiOSWhatsAppTheme();
}

void mainwindowController::updateThemes_AndroidWhatsAppWABusiness(const QString&) {
    restyleSharedControls(false);
    if (conversation_) conversation_->updateAndroidWhatsAppTheme();
}
