#pragma once

#include "conversation/SSMessagePressView.h"
#include "conversation/widgets/copyView.h"

#include <QPointer>

#include <memory>

class SSMessageTableView;
class SSMessageViewController;
class copyViewDialogs;
class mainwindowController;

// The main window as pressing a bubble sees it: the bubble table's rows, the frames of the
// right-hand area and of the bubbles' scroll view in the main window view's bottom-up
// coordinates, and the copy pop-up, which it makes and gives to the main window view. It is
// also the pop-up's host (loader and bubbles around a save). Main thread; the controller and
// the table outlive its use, and the view controller is not pressed once it is gone.
class bubblePressAdapter : public SSMessagePressView, public copyViewHost {
public:
    // dialogs: the save flow's dialogs; none gives the desktop's.
    bubblePressAdapter(mainwindowController* controller, SSMessageTableView* table,
                       SSMessageViewController& viewController, copyViewDialogs* dialogs = nullptr);
    ~bubblePressAdapter() override;

    copyView* myCopyView() const { return copyView_; }

    // SSMessagePressView.
    void redrawRow(quint64 row) override;
    QRectF rectOfRow(quint64 row) const override;
    QRectF rightViewFrame() const override;
    QRectF messageScrollViewFrame() const override;
    QRectF messageClipViewBounds() const override;
    void showCopyView(QPointF point, const QList<QVariantMap>& copyArray) override;
    void hideCopyView() override;

    // copyViewHost.
    QWidget* copyViewSuperview() override;
    quint64 CurrentMessageSourceDisplay() const override;

private:
    // A widget's frame in the main window view, y upwards.
    QRectF bottomUpFrame(const QWidget* widget) const;

    mainwindowController* controller_;
    QPointer<SSMessageTableView> table_;
    SSMessageViewController& viewController_;
    std::unique_ptr<copyViewDialogs> ownDialogs_;
    QPointer<copyView> copyView_;
};
