/*
 * Keeps the set of keys one walk has passed. visit() and comesBack() both report a key seen
 * before. The report prints only once per walk, until reset() empties the set, renames the walk
 * and clears the looped flag.
 */
#include "model/MessageChainGuard.h"

#include <cstdio>

MessageChainGuard::MessageChainGuard(QString conversationKey) : conversationKey_(std::move(conversationKey)) {}

bool MessageChainGuard::visit(const QString& key) {
    if (comesBack(key)) return false;
    passed_.insert(key);
    return true;
}

bool MessageChainGuard::comesBack(const QString& key) {
    if (!passed_.contains(key)) return false;
    report(key);
    return true;
}

void MessageChainGuard::reset(const QString& conversationKey) {
    passed_.clear();
    conversationKey_ = conversationKey;
    looped_ = false;
}

void MessageChainGuard::report(const QString& key) {
    // looped_ limits the report to one line per walk and also tells callers, through looped(),
    // that the chain came back.
    if (looped_) return;
    looped_ = true;
    std::fprintf(stderr, "Pavrondel: the messages of conversation \"%s\" lead back to \"%s\"; the walk ends there\n",
                 qPrintable(conversationKey_), qPrintable(key));
}
