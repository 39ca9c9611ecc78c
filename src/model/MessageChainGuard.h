#pragma once

#include <QSet>
#include <QString>

// Remembers the records a walk along a conversation's next keys has passed, so that a chain
// that comes back to one of them ends there instead of looping: a damaged chain (a carved
// record linked twice, a store whose keys name each other) must never hang the window or a
// saver. The first return is reported with one line on standard error.
//
// One walk, one guard; not shared between threads.
class MessageChainGuard {
public:
    // `conversationKey` names the walk in the report.
    explicit MessageChainGuard(QString conversationKey = QString());

    // Marks the key passed; false when it was passed before, and the walk must stop.
    bool visit(const QString& key);
    // True when the key was passed before (the walk must stop); marks nothing.
    bool comesBack(const QString& key);
    void mark(const QString& key) { passed_.insert(key); }
    bool looped() const { return looped_; }
    void reset(const QString& conversationKey);

private:
    void report(const QString& key);

    QSet<QString> passed_;
    QString conversationKey_;
    bool looped_ = false;
};
