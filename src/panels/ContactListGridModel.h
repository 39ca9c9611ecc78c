#pragma once

#include "model/TMessageIndexRecord.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// The participants of the selected conversation as rows: one row per address text (or
// name, for a participant without addresses), columns "1" name, "2" addresses, "3"
// "Removed" for a participant taken out of a group. Widget-free; main thread.
//
// Row rules, walking the participants in their order: a repeated address text is given to
// the later participant unless that one was added by the app (then the earlier one stays);
// Messenger participants are not compared, and the first one named as the owner is left
// out; a participant with neither address nor name is not listed.
class ContactListGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The source on screen and its selected conversation; a null conversation lists none.
    struct Selection {
        quint64 source = 0;
        TMessageIndexRecordPtr conversation;
        // Messenger: the reader's first owner identity.
        QString ownerID;
    };
    using SelectionProvider = std::function<Selection()>;
    // Row text and participant key, in row order.
    using Rows = QList<QPair<QString, QString>>;

    explicit ContactListGridModel(QObject* parent = nullptr);

    void setSelectionProvider(SelectionProvider provider) { selection_ = std::move(provider); }
    // Builds the rows anew for the conversation selected now and answers their count; with
    // no selected conversation the rows stay as they were and 0 is answered.
    int reloadRows();
    static Rows buildRows(const TMessageIndexRecord& conversation, quint64 source, const QString& ownerID);
    const Rows& CurrentMessageAccountRecordDictionary() const { return rows_; }
    // The text of a cell; the participant is looked up in the conversation selected now.
    QString cellText(const QString& column, int row) const;
    static constexpr int kRowHeight = 18;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    SelectionProvider selection_;
    Rows rows_;
};
