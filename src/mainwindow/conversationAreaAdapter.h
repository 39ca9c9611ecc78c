/*
 * Declares conversationAreaAdapter, which implements both conversationAreaProtocol, for the main
 * window, and messagePanelBuilderProtocol, for the row builders. It does this over one
 * SSMessageViewController and two views. builder() returns the object itself, so a single instance
 * serves both roles. The views are held in QPointer, so the adapter notices when a scroll area
 * that took them deletes them. The controller is a plain member that lives exactly as long as the
 * adapter. Many short calls are defined inline as direct forwards to the controller; the rest are
 * in the .cpp.
 */
#pragma once

#include "conversation/SSMessageViewController.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "conversation/widgets/SSMessageIndexView.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "conversation/messagePanelBuilderProtocol.h"

#include <QPointer>

// Only pointers to the hosts are taken, so forward declarations are enough here.
class SSMessageIndexHost;
class SSMessageViewHost;

// The conversation subsystem in the main window: the conversation list, the message view
// controller with its row builders and the bubble table. The hosts are not owned and outlive
// it; the two views become the documents of the right-hand area's scroll areas.
class conversationAreaAdapter : public conversationAreaProtocol, public messagePanelBuilderProtocol {
public:
    conversationAreaAdapter(SSMessageIndexHost* indexHost, SSMessageViewHost* viewHost);
    ~conversationAreaAdapter() override;

    // Typed access for code that needs the concrete view classes. Each returns null once its view
    // has been deleted.
    SSMessageIndexView* indexView() const { return index_; }
    SSMessageTableView* tableView() const { return table_; }
    // Returns a reference to the member, valid for the adapter's lifetime.
    SSMessageViewController& viewController() { return viewController_; }

    // conversationAreaProtocol (main thread, except applySourceSettings).
    QWidget* MessageIndexView() override;
    QWidget* MessageTableView() override;
    void setCellSize(const QSize& size) override;
    void sizeToCells() override;
    double currentYPos() const override;
    void setCurrentYPos(double y) override;
    bool showdeletebubble() const override;
    void setEditDone(bool editDone) override;
    void clearMessageView() override;
    // The edit flag and bubble deselection belong to the controller, not to the table widget.
    void setEdit(bool edit) override { viewController_.setEdit(edit); }
    bool edit() const override { return viewController_.edit(); }
    void deselectAllBubbles() override { viewController_.deselectAllBubbles(); }
    void reloadMessageTable() override;
    void clearIndexSelection() override;
    void clearIndex() override;
    void addIndexiOSSMS(const MessageManager::IndexSortList* list) override;
    void addIndexAndroidSMS(const MessageManager::IndexSortList* list) override;
    void addIndexMessenger(const MessageManager::IndexSortList* list) override;
    void addIndexWhatsappWABusiness(quint64 source, const MessageManager::IndexSortList* list) override;
    QString pressedIndexKey() const override;
    void selectIndexRow(qint64 row) override;
    QString selectedIndexKey() const override;
    qint64 selectedIndexRow() const override;
    void scrollMessageTableToEnd() override;
    // The conversation the bubbles show is stored in the controller, so both setting and reading
    // it go there.
    void setCurrentMessageRecordIndex(const QString& key) override { viewController_.setCurrentMessageRecordIndex(key); }
    QString CurrentMessageRecordIndex() const override { return viewController_.CurrentMessageRecordIndex(); }
    void scrollMessageTableToRow(quint64 row) override;
    qint64 indexRowAtPoint(const QPointF& point) const override;
    qint64 pressedIndexRow() const override;
    void setPressedIndexRow(qint64 row) override;
    void updateIndexRow(qint64 row) override;
    std::optional<quint64> bubbleCellKey(qint64 row) const override;
    // The bubble press state is also kept in the controller. The key and showCopyPanel are passed
    // through unchanged.
    std::optional<quint64> pressedCellKey() const override { return viewController_.pressedCellKey(); }
    void pressCellWithKey(std::optional<quint64> key, bool showCopyPanel) override {
        viewController_.pressCellWithKey(key, showCopyPanel);
    }
    // Returns this as its messagePanelBuilderProtocol base, so the pagers' builder and the area
    // are the same object. It is never null here.
    messagePanelBuilderProtocol* builder() override { return this; }
    SSMessageViewController* messageViewController() override { return &viewController_; }
    // Forwarded only while the table exists. A width of 0 is passed on like any other value.
    void setPageLayoutWidth(double width) override {
        if (table_) table_->setPageLayoutWidth(width);
    }
    void applySourceSettings(quint64 source) override;
    void updateIndexTheme() override;
    void updateiOSSMSTheme() override { viewController_.updateiOSSMSTheme(); }
    void updateiOSWhatsAppTheme() override { viewController_.updateiOSWhatsAppTheme(); }
    void updateAndroidWhatsAppTheme() override { viewController_.updateAndroidWhatsAppTheme(); }
    void setMessageTableBackgroundColor(const QColor& color) override;

    // messagePanelBuilderProtocol (any thread).
    void clear() override;
    void reloadData() override;
    bool GenerateMessagePaneliOSSMS(const TMessageIndexRecord& index, const TMessageRecordPtr& pre,
                                    const TMessageRecordPtr& cur, TMessageRecordPtr& next, quint64 target, quint64 min,
                                    quint64 max) override;
    bool GenerateMessagePanelAndroidSMS(const TMessageIndexRecord& index, const TMessageRecordPtr& pre,
                                        const TMessageRecordPtr& cur, TMessageRecordPtr& next, quint64 target,
                                        quint64 min, quint64 max) override;
    bool GenerateMessagePanelMessenger(const TMessageIndexRecord& index, const TMessageRecordPtr& pre,
                                       const TMessageRecordPtr& cur, TMessageRecordPtr& next, quint64 target,
                                       quint64 min, quint64 max) override;
    bool GenerateMessagePaneliOSWhatsAppWABusiness(quint64 source, const TMessageIndexRecord& index,
                                                   const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                                                   TMessageRecordPtr& next, quint64 target,
                                                   QString& dateStringPreMessage, quint64 min, quint64 max) override;
    bool GenerateMessagePanelAndroidWhatsAppWABusiness(quint64 source, const TMessageIndexRecord& index,
                                                       const TMessageRecordPtr& pre, const TMessageRecordPtr& cur,
                                                       TMessageRecordPtr& next, quint64 target,
                                                       QString& dateStringPreMessage, quint64 min,
                                                       quint64 max) override;

private:
    // Declared before the views, so it is constructed first. The table stores a pointer to it.
    SSMessageViewController viewController_;
    // These pointers do not own the views. They read null once a view is deleted, whoever deletes
    // it.
    QPointer<SSMessageIndexView> index_;
    QPointer<SSMessageTableView> table_;
};
