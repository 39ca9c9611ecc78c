/*
 * Declares conversationAreaStandIn, a conversationAreaProtocol that keeps the area's state in
 * plain fields and records the calls it receives instead of driving real views. Setters store
 * values that their getters return. clearMessageView and deselectAllBubbles only count their
 * calls, and the list fills keep the last source number and list size. Each theme call appends a
 * fixed step name, so the order of the restyling calls can be read back from themeSteps.
 * applySourceSettings appends each source it receives. builder returns null, so row-building paths
 * must cope with having no builder.
 */
#pragma once

#include "mainwindow/conversationAreaProtocol.h"

#include <QList>
#include <QPointer>
#include <QStringList>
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
    // setEditDone writes the flag that showdeletebubble reads, so the two always agree.
    void setEditDone(bool editDone) override { showdeletebubble_ = editDone; }

    void clearMessageView() override { ++clearCount_; }
    void setEdit(bool edit) override { edit_ = edit; }
    bool edit() const override { return edit_; }
    void deselectAllBubbles() override { ++deselectCount_; }
    void reloadMessageTable() override {}

    void clearIndexSelection() override {}
    // Resets only the count; listedSource keeps the last source.
    void clearIndex() override { listed = 0; }
    // The fixed numbers 0, 4 and 3 match the ones applySourceSettings maps for these same kinds.
    void addIndexiOSSMS(const MessageManager::IndexSortList* list) override { list_(0, list); }
    void addIndexAndroidSMS(const MessageManager::IndexSortList* list) override { list_(4, list); }
    void addIndexMessenger(const MessageManager::IndexSortList* list) override { list_(3, list); }
    void addIndexWhatsappWABusiness(quint64 source, const MessageManager::IndexSortList* list) override {
        list_(source, list);
    }
    messagePanelBuilderProtocol* builder() override { return nullptr; }
    void applySourceSettings(quint64 source) override { lookSources.append(source); }
    void updateIndexTheme() override { themeSteps.append(QStringLiteral("index")); }
    void updateiOSSMSTheme() override { themeSteps.append(QStringLiteral("iOSSMS")); }
    void updateiOSWhatsAppTheme() override { themeSteps.append(QStringLiteral("iOSWhatsApp")); }
    void updateAndroidWhatsAppTheme() override { themeSteps.append(QStringLiteral("AndroidWhatsApp")); }
    void setMessageTableBackgroundColor(const QColor& color) override {
        tableBackground = color;
        themeSteps.append(QStringLiteral("background"));
    }

    // What the fills listed last: the source and the number of conversations.
    quint64 listedSource = 0;
    qint64 listed = 0;
    QList<quint64> lookSources;
    // The theme operations' calls in order, and the table ground given.
    QStringList themeSteps;
    QColor tableBackground;

    int clearCount() const { return clearCount_; }
    int deselectCount() const { return deselectCount_; }
    int rowCount = 0;  // cells the list sizes itself to

private:
    // A null list counts as zero conversations. Otherwise the list's size is widened to qint64.
    void list_(quint64 source, const MessageManager::IndexSortList* list) {
        listedSource = source;
        listed = list ? qint64(list->size()) : 0;
    }

    QPointer<QWidget> index_;
    QPointer<QWidget> table_;
    QSize cellSize_;
    // -1.0 means no saved scroll position, as the protocol defines.
    double currentYPos_ = -1.0;
    bool showdeletebubble_ = false;
    bool edit_ = false;
    int clearCount_ = 0;
    int deselectCount_ = 0;
};
