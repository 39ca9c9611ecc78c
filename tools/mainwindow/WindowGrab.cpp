// pavrondel_window_grab --out FILE [--size WxH] [--content 0|1|2] [--search-height N]
//                       [--buttons S,S...] [--selected S] [--source S] [--ios-theme 1|2]
//                       [--android-look google|samsung]
//
// Builds the main window view offscreen at W x H (default 1200 x 800) with the right-hand
// area showing the loader (0), the conversation list (1) or the bubbles (2, a conversation of
// our own for sources 0, 3 and 4), in search mode with a stand-in search list N high when
// given, the source buttons of the listed sources shown and the selected one large, and the
// settings of the source on screen applied (its theme, the Android look). Writes the picture
// to FILE and prints, tab-separated, with y upwards from each frame's parent's bottom edge:
//   area x y w h          (in the main window view)
//   content x y w h       (in the area)
//   strip x y w h         or   searchlist x y w h   (in the area)
//   button S x y w h      (in the strip), one line per visible source button
#include "ConversationFixture.h"

#include "conversation/ReaderViewHost.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/conversationAreaAdapter.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"
#include "platform/AppFont.h"
#include "platform/CommandLineCheck.h"
#include "platform/DataFolder.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Printed on stderr whenever parse refuses the arguments.
const char* const kUsage =
    "usage: pavrondel_window_grab --out FILE [--size WxH] [--content 0|1|2] [--search-height N]\n"
    "                             [--buttons S,S...] [--selected S] [--source S] [--ios-theme 1|2]\n"
    "                             [--android-look google|samsung]\n"
    "  Grabs the main window view offscreen with that right-hand content and prints the frames\n"
    "  (x, y, width, height; y upwards): area, content, strip or searchlist, button S.\n";

// The bubble pane's host for the tool: the fixture's reader and Android facts, while the
// window's own operations (themes, the source button picture) go to the main controller.
class GrabHost : public ReaderViewHost {
public:
    // Holds only a reference, so the controller must outlive the host. In main it is declared
    // earlier and therefore destroyed later.
    explicit GrabHost(mainwindowController& controller) : controller_(controller) {}
    quint64 CurrentMessageSourceDisplay() const override { return controller_.CurrentMessageSourceDisplay(); }
    // Theme updates are passed to the controller and always reported as done.
    bool updateThemes_iOSSMS(const QString& theme) override {
        controller_.updateThemes_iOSSMS(theme);
        return true;
    }
    bool updateThemes_iOSWhatsAppWABusiness(const QString& theme) override {
        controller_.updateThemes_iOSWhatsAppWABusiness(theme);
        return true;
    }
    bool updateThemes_AndroidWhatsAppWABusiness(const QString& theme) override {
        controller_.updateThemes_AndroidWhatsAppWABusiness(theme);
        return true;
    }
    void setAndroidSMSButtonImage(const QString& name) override {
        // The base class keeps its own record, and the window's right view gets the same picture.
        ReaderViewHost::setAndroidSMSButtonImage(name);
        controller_.myMainwindowView()->myRightView()->setAndroidSMSButtonImage(name);
    }

private:
    mainwindowController& controller_;
};

// The defaults used when a flag is absent. A value of -1 in searchHeight, selected or source means
// the flag was not given.
struct Options {
    QString out;
    QSize size{1200, 800};
    int content = 2;
    // Any value of 0 or more turns on search mode.
    int searchHeight = -1;
    QList<quint64> buttons;
    qint64 selected = -1;
    qint64 source = -1;
    QString iosTheme = QStringLiteral("2");
    QString androidLook = QStringLiteral("google");
};

// Accepts only 0 to 6, the seven sources. The bound also keeps flags[source] in main within its
// seven entries. A failed conversion leaves ok false and refuses.
bool parseSource(const QString& text, quint64& source) {
    bool ok = false;
    source = text.toULongLong(&ok);
    return ok && source <= 6;
}

// 0 parsed, 2 refused.
int parse(const QStringList& args, Options& options) {
    // Index 0 is the program name. Every option takes the next argument as its value, which the
    // ++i at the end of the loop skips.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // An option at the end with no value leaves ok false, so the run is refused.
        const bool hasValue = i + 1 < args.size();
        const QString value = hasValue ? args.at(i + 1) : QString();
        bool ok = hasValue;
        quint64 source = 0;
        if (arg == QStringLiteral("--out")) {
            options.out = value;
        } else if (arg == QStringLiteral("--size")) {
            // A value such as "1600x900" matches; sizes below 400 x 300 or above 8000 in either
            // direction are refused.
            const auto match = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(value);
            ok = ok && match.hasMatch();
            if (ok) options.size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
            ok = ok && options.size.width() >= 400 && options.size.height() >= 300 &&
                 options.size.width() <= 8000 && options.size.height() <= 8000;
        } else if (arg == QStringLiteral("--content")) {
            options.content = value.toInt(&ok);
            ok = ok && options.content >= 0 && options.content <= 2;
        } else if (arg == QStringLiteral("--search-height")) {
            options.searchHeight = value.toInt(&ok);
            ok = ok && options.searchHeight >= 0 && options.searchHeight <= 4000;
        } else if (arg == QStringLiteral("--buttons")) {
            // "0,,3" gives sources 0 and 3, and duplicates are harmless. An empty value gives no
            // sources and is accepted; one bad part refuses the whole run.
            for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                ok = ok && parseSource(part, source);
                if (ok) options.buttons.append(source);
            }
        } else if (arg == QStringLiteral("--selected")) {
            ok = ok && parseSource(value, source);
            options.selected = qint64(source);
        } else if (arg == QStringLiteral("--source")) {
            ok = ok && parseSource(value, source);
            options.source = qint64(source);
        } else if (arg == QStringLiteral("--ios-theme")) {
            options.iosTheme = value;
            ok = ok && (value == QStringLiteral("1") || value == QStringLiteral("2"));
        } else if (arg == QStringLiteral("--android-look")) {
            options.androidLook = value;
            ok = ok && (value == QStringLiteral("google") || value == QStringLiteral("samsung"));
        } else {
            // Any unknown option refuses the run.
            return 2;
        }
        if (!ok) return 2;
        ++i;
    }
    // --out is the only required option.
    return options.out.isEmpty() ? 2 : 0;
}

void printFrame(const char* name, const QWidget* widget, const QString& extra = {}) {
    // The frame has y upwards from the parent's bottom edge. extra becomes a second column, as in
    // "button\t3\tx\ty\tw\th".
    const QRectF f = rightView::frameBottomUp(widget);
    std::printf("%s%s\t%g\t%g\t%g\t%g\n", name, extra.isEmpty() ? "" : qPrintable(QLatin1Char('\t') + extra),
                f.x(), f.y(), f.width(), f.height());
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(kUsage, {{"--out", true},
                                                {"--size", true},
                                                {"--content", true},
                                                {"--search-height", true},
                                                {"--buttons", true},
                                                {"--selected", true},
                                                {"--source", true},
                                                {"--ios-theme", true},
                                                {"--android-look", true}});
    if (const int code = commandLine.check(argc, argv); code >= 0) return code;
    // Offscreen unless the caller has chosen another platform. This has to be set before
    // QApplication is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(DataFolder::kApplicationName));
    QApplication::setOrganizationName(QString());
    QApplication::setFont(AppFont::font(13));
    Options options;
    if (parse(app.arguments(), options) != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The search flag and the iOS theme go into the shared settings before the wiring and the
    // controller are created.
    commonController& settings = commonController::sharedInstance();
    const bool searchMode = options.searchHeight >= 0;
    settings.setVar(QStringLiteral("CONST_inSearchMode"), searchMode);
    settings.setVar(QStringLiteral("CONST_DEFAULTTHEME_IOSSMS"), options.iosTheme);

    PellomarixAppWiring wiring;
    PellomarixAppWiring::installReaderFactory();
    mainwindowController controller;
    wiring.install(controller);
    mainwindowView* view = controller.myMainwindowView();
    view->initViews();
    QMainWindow* window = controller.window();
    // The window is shown and events are processed so that the view has its real size before it is
    // measured.
    window->show();
    QCoreApplication::processEvents();
    // The window is sized so that its view gets exactly W x H.
    window->resize(window->size() + (options.size - view->size()));
    // Lets the resize take effect before the right view's width is read below.
    QCoreApplication::processEvents();
    rightView* right = view->myRightView();

    QLabel* searchList = nullptr;
    if (searchMode) {
        // A plain label is set as the right view's search list. It is sized N high and at least 1
        // wide, even if the right view has no width yet.
        searchList = new QLabel(QStringLiteral("Search results"));
        searchList->setObjectName(QStringLiteral("searchListStandIn"));
        searchList->setAlignment(Qt::AlignCenter);
        searchList->setAutoFillBackground(true);
        searchList->setStyleSheet(QStringLiteral("background: #e9edf2; color: #6e737a;"));
        right->setMySearchListView(searchList);
        searchList->resize(std::max(1, right->width()), options.searchHeight);
    }

    // The source on screen and its settings, through the window's own theme operations.
    QTemporaryDir fixtureFolder;
    ConversationFixture::Conversation conversation;
    // When the area is not a conversationAreaAdapter, no source settings are applied and no rows
    // are built.
    auto* area = dynamic_cast<conversationAreaAdapter*>(controller.conversationArea());
    GrabHost host(controller);
    // The pane's own host is kept so that it can be put back before the local GrabHost is
    // destroyed.
    SSMessageViewHost* windowHost = area ? area->viewController().host() : nullptr;
    if (area && options.source >= 0) {
        const auto source = quint64(options.source);
        // Only these three sources get a fixture conversation. For any other source the reader
        // stays empty, so no reader is set and no rows are built.
        if (source == MessageSourceCode::AndroidMessages)
            conversation = ConversationFixture::makeAndroidConversation(fixtureFolder.path());
        else if (source == MessageSourceCode::Messenger)
            conversation = ConversationFixture::makeMessengerConversation(fixtureFolder.path());
        else if (source == MessageSourceCode::iOSMessages)
            conversation = ConversationFixture::makeiOSConversation(fixtureFolder.path(), 14);
        if (conversation.reader) host.setReader(source, conversation.reader);
        host.setWorkingFolder(fixtureFolder.path());
        SSMessageViewHost::AndroidInfo info;
        // The chosen Android look decides which default messaging app the pane is told about.
        info.DefaultSMSApp = options.androidLook == QStringLiteral("samsung")
                                 ? QStringLiteral("com.samsung.android.messaging")
                                 : QStringLiteral("com.google.android.apps.messaging");
        host.setAndroidInfo(info);
        // The host is installed before the source is switched and its settings applied, so those
        // calls reach GrabHost and, through it, the controller's theme operations.
        area->viewController().setHost(&host);
        controller.setCurrentMessageSourceDisplay(source);
        area->applySourceSettings(source);
    }

    // Every button is hidden first, so that only the listed sources show.
    right->hideMessageSourceButtons();
    bool flags[7] = {};
    for (const quint64 source : options.buttons) flags[source] = true;
    // This call takes source 3 last, after source 6, so the flags are passed in that order.
    right->showMessageSourceButtons(flags[0], flags[1], flags[2], flags[4], flags[5], flags[6], flags[3]);
    // Only a given --selected enlarges a button; otherwise all shown buttons keep their size.
    if (options.selected >= 0) right->updateMessageSourceButtonsSize(quint64(options.selected));

    switch (options.content) {
        case 0:
            view->showLoaderView(false, QStringLiteral("Loading Messages ..."), QString(), searchMode,
                                 QString());
            break;
        case 1:
            view->showIndexView();
            break;
        default:
            // For the bubbles the table is fitted first; rows are built only when a fixture reader
            // exists, and then the table is reloaded.
            view->showBubbleView(searchMode);
            view->fitBubbleTable();
            if (area && conversation.reader) {
                ConversationFixture::buildRows(area->viewController(), quint64(options.source), conversation,
                                               0, area->tableView());
                area->tableView()->reloadData();
            }
            break;
    }
    // Lets layout settle before any frame is read.
    QCoreApplication::processEvents();

    printFrame("area", right);
    // The content frame is the widget that the chosen mode shows: the loader, the conversation
    // list's scroll view or the bubbles' scroll view.
    QWidget* content = options.content == 0   ? static_cast<QWidget*>(right->myLoaderView())
                       : options.content == 1 ? static_cast<QWidget*>(right->smsIndexScrollView())
                                              : static_cast<QWidget*>(right->MessageScrollView());
    printFrame("content", content);
    if (searchMode)
        printFrame("searchlist", searchList);
    else
        printFrame("strip", right->messageSourceBox());
    // Button lines follow source order, and hidden buttons are skipped.
    for (quint64 source = 0; source < 7; ++source) {
        QPushButton* button = right->sourceButton(source);
        if (!button->isHidden()) printFrame("button", button, QString::number(source));
    }
    // Flushed before the grab, so the frame lines are out even if the picture cannot be written.
    std::fflush(stdout);
    if (!view->grab().save(options.out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(options.out));
        return 1;
    }
    // Puts the pane's own host back, so the pane does not point at GrabHost after main returns and
    // GrabHost is destroyed before the controller.
    if (area) area->viewController().setHost(windowHost);
    return 0;
}
