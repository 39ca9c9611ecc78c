/*
 * Creates the two empty widgets that conversationAreaStandIn hands out and deletes whichever were
 * never given a parent. sizeToCells resizes the list widget to cellSize_ width by cellSize_ height
 * times rowCount.
 */
#include "mainwindow/conversationAreaStandIn.h"

conversationAreaStandIn::conversationAreaStandIn() : index_(new QWidget), table_(new QWidget) {
    index_->setObjectName(QStringLiteral("MessageIndexView"));
    table_->setObjectName(QStringLiteral("MessageTableView"));
}

conversationAreaStandIn::~conversationAreaStandIn() {
    // The scroll areas own the documents once they are placed.
    if (index_ && !index_->parent()) delete index_;
    if (table_ && !table_->parent()) delete table_;
}

void conversationAreaStandIn::sizeToCells() {
    if (index_) index_->resize(cellSize_.width(), cellSize_.height() * rowCount);
}
