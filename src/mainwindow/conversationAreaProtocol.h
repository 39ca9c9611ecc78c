#pragma once

#include <QSize>
#include <QtGlobal>

class QWidget;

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
};
