/*
 * Keeps the process-wide provider pointer in an atomic, so current and setCurrent need no lock.
 */
#include "model/MessageRecordListProvider.h"

#include <atomic>

namespace {
std::atomic<MessageRecordListProvider*> g_provider{nullptr};
}

MessageRecordListProvider* MessageRecordListProvider::current() { return g_provider.load(); }

void MessageRecordListProvider::setCurrent(MessageRecordListProvider* provider) { g_provider.store(provider); }
