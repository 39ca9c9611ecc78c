#pragma once

#include "mainwindow/conversationAreaProtocol.h"

#include <QPointer>
#include <QWidget>

// Stands in for the conversation list and the bubble table until the conversation
// subsystem is built: two empty documents and the state the main window view switches.
class conversationAreaStandIn : public conversationAreaProtocol {
public:
    conversationAreaStandIn();
    ~conversationAreaStandIn() override;

    QWidget* MessageIndexView() override { return index_; }
    QWidget* MessageTableView() override { return table_; }

    void setCellSize(const QSize& size) override { cellSize_ = size; }
    QSize cellSize() const { return cellSize_; }
    void sizeToCells() override;
    double currentYPos() const override { return currentYPos_; }
    void setCurrentYPos(double y) override { currentYPos_ = y; }
    bool showdeletebubble() const override { return showdeletebubble_; }
    void setEditDone(bool editDone) override { showdeletebubble_ = editDone; }

    void clearMessageView() override { ++clearCount_; }
    void setEdit(bool edit) override { edit_ = edit; }
    bool edit() const override { return edit_; }
    void deselectAllBubbles() override { ++deselectCount_; }
    void reloadMessageTable() override {}

    int clearCount() const { return clearCount_; }
    int deselectCount() const { return deselectCount_; }
    int rowCount = 0;  // cells the list sizes itself to

private:
    QPointer<QWidget> index_;
    QPointer<QWidget> table_;
    QSize cellSize_;
    double currentYPos_ = -1.0;
    bool showdeletebubble_ = false;
    bool edit_ = false;
    int clearCount_ = 0;
    int deselectCount_ = 0;
};
