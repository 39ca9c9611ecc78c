#pragma once

#include "model/MessageManager.h"

#include <QColor>
#include <QPointF>
#include <QSize>
#include <QtGlobal>

#include <optional>

class QWidget;
class SSMessageViewController;
class messagePanelBuilderProtocol;

// What the main window view asks of the conversation list and of the message view
// controller with its bubble table. The conversation subsystem implements it; until then a
// stand-in serves. Main thread only.
class conversationAreaProtocol {
public:
    virtual ~conversationAreaProtocol() = default;

    // The documents of the two scroll areas of the right-hand area.
    virtual QWidget* MessageIndexView() = 0;
    virtual QWidget* MessageTableView() = 0;

    // Conversation list.
    virtual void setCellSize(const QSize& size) = 0;
    virtual void sizeToCells() = 0;
    // The saved scroll position, -1.0 for none.
    virtual double currentYPos() const = 0;
    virtual void setCurrentYPos(double y) = 0;
    virtual bool showdeletebubble() const = 0;
    virtual void setEditDone(bool editDone) = 0;

    // Message view controller and bubble table.
    virtual void clearMessageView() = 0;
    virtual void setEdit(bool edit) = 0;
    virtual bool edit() const = 0;
    virtual void deselectAllBubbles() = 0;
    virtual void reloadMessageTable() = 0;

    // The list fills: the pressed and the selected row are forgotten, the rows removed, then
    // the sorted conversations of a source are listed (a null list lists nothing).
    virtual void clearIndexSelection() = 0;
    virtual void clearIndex() = 0;
    virtual void addIndexiOSSMS(const MessageManager::IndexSortList* list) = 0;
    virtual void addIndexAndroidSMS(const MessageManager::IndexSortList* list) = 0;
    virtual void addIndexMessenger(const MessageManager::IndexSortList* list) = 0;
    virtual void addIndexWhatsappWABusiness(quint64 source, const MessageManager::IndexSortList* list) = 0;

    // The conversation display task. The key of the list's pressed row (empty for none); the
    // row that becomes the selected one (a row outside the list selects none); the bubble
    // table scrolled to the end of the conversation; the conversation the bubbles show.
    virtual QString pressedIndexKey() const { return {}; }
    virtual void selectIndexRow(qint64) {}
    virtual void scrollMessageTableToEnd() {}
    virtual void setCurrentMessageRecordIndex(const QString&) {}
    // The list's selected row: its conversation key (empty for none) and its row (-1).
    virtual QString selectedIndexKey() const { return {}; }
    virtual qint64 selectedIndexRow() const { return -1; }
    // For the search results and the participant panel: the conversation the bubbles show,
    // and the bubble table scrolled so that a row's top is at the top of the view.
    virtual QString CurrentMessageRecordIndex() const { return {}; }
    virtual void scrollMessageTableToRow(quint64) {}

    // The flicker of a search hit. The conversation row under a point of the list (-1 for
    // none), the pressed row (-1 for none; setting -1 releases it) and a row's redraw; the key
    // of the bubble cell of a table row (none when no cell is made), the pressed bubble's key,
    // and pressing a bubble (none releases it).
    virtual qint64 indexRowAtPoint(const QPointF& /*point*/) const { return -1; }
    virtual qint64 pressedIndexRow() const { return -1; }
    virtual void setPressedIndexRow(qint64 /*row*/) {}
    virtual void updateIndexRow(qint64 /*row*/) {}
    virtual std::optional<quint64> bubbleCellKey(qint64 /*row*/) const { return std::nullopt; }
    virtual std::optional<quint64> pressedCellKey() const { return std::nullopt; }
    virtual void pressCellWithKey(std::optional<quint64> /*key*/, bool /*showCopyPanel*/) {}

    // The row builders the pagers call; none while there is no conversation view.
    virtual messagePanelBuilderProtocol* builder() = 0;
    // The view controller the builders lay rows into (none in a stand-in), and the width they
    // lay rows out at while pages are saved or printed (0: the bubble table's own).
    virtual SSMessageViewController* messageViewController() { return nullptr; }
    virtual void setPageLayoutWidth(double /*width*/) {}
    // The look of a source (its theme and the common display settings). Any thread.
    virtual void applySourceSettings(quint64 source) = 0;

    // The window's theme operations restyle these (main thread): the conversation list, the
    // bubble view's theme images and the bubble table's ground.
    virtual void updateIndexTheme() {}
    virtual void updateiOSSMSTheme() {}
    virtual void updateiOSWhatsAppTheme() {}
    virtual void updateAndroidWhatsAppTheme() {}
    virtual void setMessageTableBackgroundColor(const QColor&) {}
};
