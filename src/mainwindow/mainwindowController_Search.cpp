// The search page's operations of the window controller: starting a message or contact
// search on a worker, its finish step, and the clicks and hovers on the result grids.

#include "mainwindow/mainwindowController.h"

#include "controls/NSCustomSegmentedControl.h"
#include "controls/SelectTableView.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "messenger/MessengerMessageManager.h"
#include "model/commonController.h"
#include "panels/ContactSearch.h"
#include "panels/SearchListController.h"
#include "panels/SearchListGridModel.h"
#include "panels/SearchTextRules.h"
#include "panels/widgets/SearchListView.h"
#include "platform/Dispatch.h"
#include "whatsapp/WhatsappMessageManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

// Settings key for what should flicker after a hit is opened: a map with type "message" and the
// record key after a message click, a map with type "messageindex" and the row's CellYPos after a
// hover, or an empty value after a contact click.
const QString kFlickerObject = QStringLiteral("NSDictionary_SCROLL_TIMER_FLICKEROBJECT");

// Shows a modal warning box over the window and blocks until Ok is pressed. The main text stays
// empty, so the informative text carries the whole message.
void showNoResultsAlert(QWidget* window, const QString& informativeText) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pavrondel"), QString(), QMessageBox::NoButton,
                    window);
    box.setInformativeText(informativeText);
    const QImage icon = commonController::sharedInstance().getResourceByName(QStringLiteral("warning2x"),
                                                                             QStringLiteral("png"));
    // The resource icon is used only when it loads; otherwise the box keeps the standard warning
    // icon set in its constructor. When it loads, it is scaled to fit 64 by 64 without changing
    // its aspect ratio.
    if (!icon.isNull())
        box.setIconPixmap(
            QPixmap::fromImage(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    box.addButton(QStringLiteral("Ok"), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace

// Returns the one result table that is shared by a whole search. startSearch empties it, the
// readers or SearchContact fill it on the worker, and Search_ThreadFinish decides from it whether
// there are results.
TSearchResultDictionary* mainwindowController::SearchResultDictionary() const {
    return myMainwindowView_->mySearchListController()->mySearchListGridModel()->SearchResultDictionary();
}

// Each call adds another Qt connection, so calling this twice makes every click run its handler
// twice.
void mainwindowController::connectSearchActions() {
    SearchListView* page = myMainwindowView_->mySearchListView();
    connect(myMainwindowView_->myRightView()->buttonSearch(), &NSCustomSegmentedControl::actionSent, this,
            [this] { searchClick(); });
    connect(page->searchStart(), &QPushButton::clicked, this, [this] { SearchStartClick(); });
    connect(page->searchBack(), &QPushButton::clicked, this, [this] { SearchBackClick(); });
    connect(page->searchClose(), &QPushButton::clicked, this, [this] { SearchListCloseClick(); });
    // Return and the keypad's Enter in the field search as the Search button does.
    connect(page->searchEdit(), &QLineEdit::returnPressed, this, [this, page] {
        // Return searches only while the Start button is enabled, so the key cannot start a search
        // that the button would refuse.
        if (page->searchStart()->isEnabled()) SearchStartClick();
    });
    connect(page->searchMessageGrid(), &QAbstractItemView::clicked, this,
            [this] { SearchMessageGridClick(); });
    connect(page->searchContactGrid(), &QAbstractItemView::clicked, this,
            [this] { SearchContactGridClick(); });
}

// Opens the search page only from a searchable view. It also installs the hover callbacks on both
// grids, so moving the mouse over a hit scrolls the conversation list to it.
void mainwindowController::searchClick() {
    // The magnifier is a button: it does not stay shown as chosen.
    myMainwindowView_->myRightView()->buttonSearch()->setSelectedSegment(-1);
    // Only a conversation list (or a conversation of one) of a known source can be searched.
    const qint64 type = myMainwindowView_->currentRightViewType();
    // Sources are numbered 0 to 6, so a value above 6 has no reader to search. For example, a
    // source of 7 returns here even when the index view is showing.
    if (CurrentMessageSourceDisplay_ > 6 ||
        (type != mainwindowView::kIndex && type != mainwindowView::kBubble))
        return;
    SearchListView* page = myMainwindowView_->mySearchListView();
    page->searchMessageGrid()->setMouseEnterRowCallback(
        [this](qint64 row) { SearchMessageGridRowEntered(row); });
    page->searchContactGrid()->setMouseEnterRowCallback(
        [this](qint64 row) { SearchContactGridRowEntered(row); });
    myMainwindowView_->showSearchListView();
}

// ---- starting and finishing ------------------------------------------------------------------

void mainwindowController::SearchStartClick() {
    // An empty field returns before the lock is taken, so nothing needs to be released.
    SearchListView* page = myMainwindowView_->mySearchListView();
    const QString text = page->searchEdit()->text();
    if (text.isEmpty()) return;
    // The readers' searches share their database connection and dictionaries with the
    // readings and the conversation display, which all run under the lock.
    if (!takeDontClickIfFree()) return;
    // Tag 1 of the type control picks word mode and tag 1 of the in control picks message search;
    // any other value of the in control searches contacts. For example, source 2 with in tag 1
    // goes to SearchMessage_iOS_WhatsAppWABusiness_ThreadStart(2, text).
    page->showPage2Start();
    const bool wordMode = page->searchTypeTag() == 1;
    const quint64 source = CurrentMessageSourceDisplay_;
    bool started = false;
    if (page->searchInTag() == 1) {
        const QString searchText = SearchTextRules::messageSearchText(text, wordMode);
        switch (source) {
            case 0:
                started = SearchMessage_iOS_SMS_ThreadStart(searchText);
                break;
            case 1:
            case 2:
                started = SearchMessage_iOS_WhatsAppWABusiness_ThreadStart(source, searchText);
                break;
            case 3:
                started = SearchMessage_Messenger_ThreadStart(searchText);
                break;
            case 4:
                started = SearchMessage_Android_SMS_ThreadStart(searchText);
                break;
            case 5:
            case 6:
                started = SearchMessage_Android_WhatsAppWABusiness_ThreadStart(source, searchText);
                break;
            // An unknown source leaves started false, which frees the lock below.
            default:
                break;
        }
    } else {
        const QStringList words = SearchTextRules::contactSearchWords(text, wordMode);
        switch (source) {
            case 0:
                started = SearchContact_iOS_SMS_ThreadStart(words);
                break;
            case 1:
            case 2:
                started = SearchContact_iOS_WhatsAppWABusiness_ThreadStart(source, words);
                break;
            case 3:
                started = SearchContact_Messenger_ThreadStart(words);
                break;
            case 4:
                started = SearchContact_Android_SMS_ThreadStart(words);
                break;
            case 5:
            case 6:
                started = SearchContact_Android_WhatsAppWABusiness_ThreadStart(source, words);
                break;
            default:
                break;
        }
    }
    // Nothing started: the page stays as it is until it is opened again, the lock is free.
    if (!started) setDontClick(false);
}

// Runs the work on a global worker, then posts the finish step back to the main thread. The lock
// taken in SearchStartClick stays held across both steps and is freed only in Search_ThreadFinish.
// This always returns true, so every ThreadStart that reaches it counts as started. The QPointer
// drops the finish step if the controller has been destroyed in the meantime.
bool mainwindowController::startSearch(bool messageSearch, std::function<void()> work) {
    // Emptied here, before any reader sees it: a reader that cannot open its database then
    // leaves an empty table, never the previous search's hits.
    SearchResultDictionary()->clear();
    QPointer<mainwindowController> self = this;
    Dispatch::global([self, messageSearch, work = std::move(work)] {
        work();
        Dispatch::mainAsync([self, messageSearch] {
            if (self) self->Search_ThreadFinish(messageSearch);
        });
    });
    return true;
}

bool mainwindowController::SearchMessage_iOS_SMS_ThreadStart(const QString& searchText) {
    // The reader pointer is captured by value, so the shared pointer keeps the reader alive while
    // the worker runs.
    const ReaderPtr reader = readers_[0];
    return startSearch(true, [reader, searchText] { reader->searchSMSDB(searchText); });
}

bool mainwindowController::SearchMessage_iOS_WhatsAppWABusiness_ThreadStart(quint64 source,
                                                                            const QString& searchText) {
    // The cast is null when the source is not 1 or 2, or when the reader is not a
    // WhatsappMessageManager. In that case the work does nothing, and because the table was
    // already emptied, the finish step shows the no-results alert.
    const auto reader = source == 1 || source == 2
                            ? std::dynamic_pointer_cast<WhatsappMessageManager>(readers_[source])
                            : nullptr;
    return startSearch(true, [reader, searchText] {
        if (reader) reader->searchSMSDB_iOS(searchText);
    });
}

bool mainwindowController::SearchMessage_Messenger_ThreadStart(const QString& searchText) {
    const auto reader = std::dynamic_pointer_cast<MessengerMessageManager>(readers_[3]);
    return startSearch(true, [reader, searchText] {
        if (reader) reader->searchSMSDB(1, 100, searchText);
    });
}

bool mainwindowController::SearchMessage_Android_SMS_ThreadStart(const QString& searchText) {
    const ReaderPtr reader = readers_[4];
    return startSearch(true, [reader, searchText] { reader->searchSMSDB(searchText); });
}

bool mainwindowController::SearchMessage_Android_WhatsAppWABusiness_ThreadStart(quint64 source,
                                                                                const QString& searchText) {
    const auto reader = source == 5 || source == 6
                            ? std::dynamic_pointer_cast<WhatsappMessageManager>(readers_[source])
                            : nullptr;
    // Source 5 or 6 must hold a WhatsappMessageManager; otherwise the work does nothing and the
    // search ends with no results.
    return startSearch(true, [reader, searchText] {
        if (reader) reader->searchSMSDB_Android(1, 100, 1, searchText);
    });
}

// Every contact search goes through this one path, whatever the source. The WhatsApp variants
// ignore their source argument, and SearchContact reads CurrentMessageSourceDisplay_ itself. The
// controller is checked through the QPointer on the worker before it is used.
bool mainwindowController::SearchContact_iOS_SMS_ThreadStart(const QStringList& words) {
    QPointer<mainwindowController> self = this;
    return startSearch(false, [self, words] {
        if (self) self->SearchContact(words);
    });
}

bool mainwindowController::SearchContact_iOS_WhatsAppWABusiness_ThreadStart(quint64,
                                                                            const QStringList& words) {
    return SearchContact_iOS_SMS_ThreadStart(words);
}

bool mainwindowController::SearchContact_Messenger_ThreadStart(const QStringList& words) {
    return SearchContact_iOS_SMS_ThreadStart(words);
}

bool mainwindowController::SearchContact_Android_SMS_ThreadStart(const QStringList& words) {
    return SearchContact_iOS_SMS_ThreadStart(words);
}

bool mainwindowController::SearchContact_Android_WhatsAppWABusiness_ThreadStart(quint64,
                                                                                const QStringList& words) {
    return SearchContact_iOS_SMS_ThreadStart(words);
}

// Runs on the worker thread. The result table is fetched with a blocking call on the main thread,
// then the words are matched against the current source's conversation list. The bool it returns
// is dropped by the work lambda in startSearch.
bool mainwindowController::SearchContact(const QStringList& words) {
    TSearchResultDictionary* results = nullptr;
    Dispatch::mainSync([&] { results = SearchResultDictionary(); });
    if (!results) return false;
    return ContactSearch::SearchContact(words, GetMessageIndexList(CurrentMessageSourceDisplay_, 0),
                                        *results);
}

// Frees the lock first, so later clicks work again whatever path is taken below. A non-empty table
// shows the results on page 2 in message or contact mode. An empty table raises an alert that
// suggests the other search kind and returns to page 1. This always returns true.
bool mainwindowController::Search_ThreadFinish(bool messageSearch) {
    setDontClick(false);
    SearchListView* page = myMainwindowView_->mySearchListView();
    SearchListGridModel* results = myMainwindowView_->mySearchListController()->mySearchListGridModel();
    if (!results->SearchResultDictionary()->isEmpty()) {
        results->showResults();
        page->showPage2(messageSearch);
        return true;
    }
    const QString text =
        messageSearch
            ? QStringLiteral("No results were found in 'Message'.\r\nYou can try research in 'Contact'")
            : QStringLiteral("No results were found in 'Contact'.\r\nYou can try research in 'Message'");
    // When the searchAlert_ hook is set, it replaces the modal box.
    if (searchAlert_)
        searchAlert_(text);
    else
        showNoResultsAlert(window_, text);
    page->showPage1();
    return true;
}

// The order of steps matters here. The text is read before showPage1Start and written back after
// it, so it survives whatever that call resets.
void mainwindowController::SearchBackClick() {
    SearchListView* page = myMainwindowView_->mySearchListView();
    // Back to the field with its title and the text searched for, to refine it.
    const QString text = page->searchEdit()->text();
    page->showPage1Start(page->searchTitle()->text());
    page->searchEdit()->setText(text);
    page->showPage1();
}

// ---- clicks and hovers on the grids ----------------------------------------------------------

void mainwindowController::openSearchHit(const QString& conversationKey) {
    // If the bubble view already shows this conversation, it is only scrolled rather than loaded
    // again on a worker.
    conversationAreaProtocol* area = conversation_.get();
    if (myMainwindowView_->currentRightViewType() == mainwindowView::kBubble && area &&
        area->CurrentMessageRecordIndex() == conversationKey) {
        myMainwindowView_->scrollBubbleView(true);
        return;
    }
    displayMessage_ThreadStart(conversationKey, true);
}

void mainwindowController::SearchMessageGridClick() {
    SearchListView* page = myMainwindowView_->mySearchListView();
    const QVariantHash entry = myMainwindowView_->mySearchListController()->mySearchListGridModel()->entryAt(
        SearchListView::selectedRow(page->searchMessageGrid()));
    const QString recordKey = entry.value(QStringLiteral("messagerecordkey")).toString();
    // An entry without a record key is ignored. The key was read before this check, but an entry
    // that lacks it never gets past this line.
    if (!entry.contains(QStringLiteral("messagerecordkey"))) return;
    const quint64 source = CurrentMessageSourceDisplay_;
    QString conversationKey;
    // When source 0 reads with a non-zero mode version, the hit carries its conversation key
    // directly, since its message record may not exist yet. For every other source, the
    // conversation is found through the record list.
    if (source == 0 && readers_[0]->MessageReadModeVersion() != 0) {
        conversationKey = entry.value(QStringLiteral("messageindexrecordkey")).toString();
    } else {
        const TMessageRecordDictionary* records = GetMessageRecordList(source, 0);
        const TMessageRecordPtr record = records ? records->value(recordKey) : nullptr;
        if (!record) return;
        conversationKey = record->MessageIndexRecordKey();
    }
    if (conversationKey.isEmpty()) return;
    // Stores the clicked message for the flicker step before the conversation opens, so the opened
    // view can single it out.
    commonController::sharedInstance().setVar(kFlickerObject,
                                              QVariantMap{{QStringLiteral("type"), QStringLiteral("message")},
                                                          {QStringLiteral("messagerecordkey"), recordKey}});
    openSearchHit(conversationKey);
}

void mainwindowController::SearchContactGridClick() {
    SearchListView* page = myMainwindowView_->mySearchListView();
    const QVariantHash entry = myMainwindowView_->mySearchListController()->mySearchListGridModel()->entryAt(
        SearchListView::selectedRow(page->searchContactGrid()));
    const QString conversationKey = entry.value(QStringLiteral("messageindexrecordkey")).toString();
    // A contact hit opens only when its key is still in the current source's conversation list.
    // The flicker object is cleared because there is no message to single out.
    if (conversationKey.isEmpty()) return;
    const TMessageIndexRecordDictionary* conversations = GetMessageIndexList(CurrentMessageSourceDisplay_, 0);
    if (!conversations || !conversations->contains(conversationKey)) return;
    commonController::sharedInstance().setVar(kFlickerObject, QVariant());
    openSearchHit(conversationKey);
}

namespace {

// The conversation of a hovered hit: through its record for a message hit, directly for a
// contact hit. None when anything is missing (a conversations-first iOS hit whose
// messages are not read yet has no record).
TMessageIndexRecordPtr hoveredConversation(const QVariantHash& entry, bool messageHit,
                                           const TMessageRecordDictionary* records,
                                           const TMessageIndexRecordDictionary* conversations) {
    // Returns nothing for an empty entry or a missing conversation list. For example, a message
    // hit whose record key is not in the records returns null, and the hover then does nothing.
    if (entry.isEmpty() || !conversations) return nullptr;
    QString key;
    if (messageHit) {
        const TMessageRecordPtr record =
            records ? records->value(entry.value(QStringLiteral("messagerecordkey")).toString()) : nullptr;
        if (!record) return nullptr;
        key = record->MessageIndexRecordKey();
    } else {
        key = entry.value(QStringLiteral("messageindexrecordkey")).toString();
    }
    return key.isEmpty() ? nullptr : conversations->value(key);
}

}  // namespace

// Hovers act only while the conversation list is shown. The list is scrolled to the hit's row, its
// CellYPos is stored as a float for the flicker step, and the scroll timer is started.
void mainwindowController::SearchMessageGridRowEntered(qint64 row) {
    if (myMainwindowView_->currentRightViewType() != mainwindowView::kIndex) return;
    const QVariantHash entry =
        myMainwindowView_->mySearchListController()->mySearchListGridModel()->entryAt(row);
    const TMessageIndexRecordPtr conversation =
        hoveredConversation(entry, true, GetMessageRecordList(CurrentMessageSourceDisplay_, 0),
                            GetMessageIndexList(CurrentMessageSourceDisplay_, 0));
    if (!conversation) return;
    myMainwindowView_->scrollIndexViewTo(conversation->CellYPos());
    commonController::sharedInstance().setVar(
        kFlickerObject, QVariantMap{{QStringLiteral("type"), QStringLiteral("messageindex")},
                                    {QStringLiteral("CellYPos"), float(conversation->CellYPos())}});
    startScrollTimer();
}

// Works the same as a message hover, except the conversation comes straight from the entry's key
// and not through a message record.
void mainwindowController::SearchContactGridRowEntered(qint64 row) {
    if (myMainwindowView_->currentRightViewType() != mainwindowView::kIndex) return;
    const QVariantHash entry =
        myMainwindowView_->mySearchListController()->mySearchListGridModel()->entryAt(row);
    const TMessageIndexRecordPtr conversation =
        hoveredConversation(entry, false, nullptr, GetMessageIndexList(CurrentMessageSourceDisplay_, 0));
    if (!conversation) return;
    myMainwindowView_->scrollIndexViewTo(conversation->CellYPos());
    commonController::sharedInstance().setVar(
        kFlickerObject, QVariantMap{{QStringLiteral("type"), QStringLiteral("messageindex")},
                                    {QStringLiteral("CellYPos"), float(conversation->CellYPos())}});
    startScrollTimer();
}
