#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Message GUID to the record keys filed under it, in the order they were added. Nearly every
// GUID names one record, so the first key is kept on its own and only further keys go into a
// list: a list per message cost about as much memory as the rest of the index.
class GuidKeyIndex {
public:
    void clear();
    void reserve(qsizetype size) { first_.reserve(size); }

    void add(const QString& guid, const QString& key);
    // Replaces the keys of a GUID (tests link records by hand).
    void insert(const QString& guid, const QStringList& keys);

    // The keys of a GUID; empty when none.
    QStringList value(const QString& guid) const;
    bool contains(const QString& guid) const { return first_.contains(guid); }
    QStringList keys() const { return first_.keys(); }
    qsizetype size() const { return first_.size(); }

private:
    QHash<QString, QString> first_;
    QHash<QString, QStringList> more_;  // the keys after the first
};
