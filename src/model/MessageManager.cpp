/*
 * Implements the base reader's bookkeeping. Records and conversations live in paired normal and
 * deleted dictionaries chosen by the main code. The sorted conversation list is built lazily, once
 * loading is flagged, and cached until clear(). Record keys are composed from detail, row id and
 * clone, and owner identities get indices in order of first meeting. The remaining virtual
 * operations answer nothing, for readers without them.
 */
#include "model/MessageManager.h"

#include "model/MessageCodes.h"
#include "model/ProgressRouter.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

const QString MessageManager::DeletedSqliteRecordsNotification =
    QStringLiteral("observerDeletedSqliteRecords");

void MessageManager::clear() {
    MessageRecordListNormal_.clear();
    MessageRecordListDeleted_.clear();
    MessageIndexListNormal_.clear();
    MessageIndexListDeleted_.clear();
    FMyIDs_.clear();
    AttachmentDictionary_.clear();
    // The sorted caches must go with the dictionaries, or the next GetMessageIndexListSort would
    // return the previous reading's list.
    MessageIndexListSortNormal_.reset();
    MessageIndexListSortDeleted_.reset();
    DataLoadedNormalMessage_ = false;
    DataLoadedDeletedMessage_ = false;
    FMessageDBPath_.clear();
    FAddressBookDBPath_.clear();
    FAddressBookImagesDBPath_.clear();
}

// Any value other than Normal (0) selects the deleted dictionary; 1 and 7 alike.
TMessageRecordDictionary& MessageManager::GetMessageRecordList(quint64 dbType) {
    return dbType == DBTypeMainCode::Normal ? MessageRecordListNormal_ : MessageRecordListDeleted_;
}

TMessageIndexRecordDictionary& MessageManager::GetMessageIndexList(quint64 dbType) {
    return dbType == DBTypeMainCode::Normal ? MessageIndexListNormal_ : MessageIndexListDeleted_;
}

const MessageManager::IndexSortList* MessageManager::GetMessageIndexListSort(quint64 dbType) {
    const bool normal = dbType == DBTypeMainCode::Normal;
    // Before loading finishes nothing is built or cached, so an early call cannot freeze an
    // incomplete list.
    if (!(normal ? DataLoadedNormalMessage_ : DataLoadedDeletedMessage_)) return nullptr;
    std::optional<IndexSortList>& cache = normal ? MessageIndexListSortNormal_ : MessageIndexListSortDeleted_;
    if (cache) return &*cache;

    // WhatsApp keeps conversations that never held a message; they are not listed.
    const bool dropEmpty = MessageSource_ == MessageSourceCode::iOSWhatsApp ||
                           MessageSource_ == MessageSourceCode::iOSWhatsAppBusiness ||
                           MessageSource_ == MessageSourceCode::AndroidWhatsApp ||
                           MessageSource_ == MessageSourceCode::AndroidWhatsAppBusiness;
    IndexSortList list;
    const TMessageIndexRecordDictionary& conversations = GetMessageIndexList(dbType);
    list.reserve(static_cast<size_t>(conversations.size()));
    for (auto it = conversations.cbegin(); it != conversations.cend(); ++it) {
        const TMessageIndexRecordPtr& conversation = it.value();
        if (!conversation) continue;
        // Only the four WhatsApp sources drop empty conversations; every other source lists them.
        if (dropEmpty && conversation->GetMessageCounts(MessageTypeCode::AnyMessageMask) == 0) continue;
        list.push_back(IndexSortEntry{conversation->GetUnixTime(), it.key(), conversation});
    }
    // Newest first; stable_sort keeps equal dates in the hash's iteration order, e.g. dates 5, 9,
    // 5 become 9, 5, 5.
    std::stable_sort(list.begin(), list.end(),
                     [](const IndexSortEntry& a, const IndexSortEntry& b) { return a.date > b.date; });
    // The returned pointer points into the cache and stays valid until clear() resets it.
    cache = std::move(list);
    return &*cache;
}

QString MessageManager::GetMessageRecordKey(const QString& clone, const QString& rowID, quint64 dbTypeDetail,
                                            bool ignorePrefix) {
    static const QString kPrefix[] = {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2"),
                                      QStringLiteral("3")};
    // Made in one piece: every record of a reading gets one.
    if (!ignorePrefix && dbTypeDetail <= DBTypeDetailCode::Unallocated)
        return kPrefix[dbTypeDetail] + QLatin1Char('-') + rowID + QLatin1Char('-') + clone;
    // A detail above Unallocated has no digit and gets the unprefixed form. Because that form
    // starts with "-", it never equals a prefixed key.
    return QLatin1Char('-') + rowID + QLatin1Char('-') + clone;
}

QString MessageManager::GetMessageRecordKey(const TMessageRecord& record, bool ignorePrefix) {
    static const QString kNoClone = QStringLiteral("0");
    // Most records carry no additional info at all: nothing to look up.
    const QString clone = record.hasAdditionalInfo()
                              ? record.GetAdditionalInfo(QStringLiteral("Clone"), kNoClone).toString()
                              : kNoClone;
    return GetMessageRecordKey(clone, record.ROWID(), record.DBTypeDetail(), ignorePrefix);
}

// A new identity gets the current count as its index, so the first is 0 and the next 1. A repeat
// returns its own index and adds nothing.
qint64 MessageManager::AddMyID(const QString& myID) {
    if (myID.isEmpty()) return -1;
    auto it = FMyIDs_.constFind(myID);
    if (it != FMyIDs_.constEnd()) return it->MyIDIndex;
    const qint64 index = FMyIDs_.size();
    FMyIDs_.insert(myID, MyIDEntry{index, myID});
    return index;
}

QString MessageManager::GetMyID(qint64 index) const {
    // The hash is keyed by identity, not index, so lookup by index scans. The range check avoids
    // the scan for indices that cannot exist.
    if (index < 0 || index >= FMyIDs_.size()) return {};
    for (const MyIDEntry& entry : FMyIDs_) {
        if (entry.MyIDIndex == index) return entry.MyID;
    }
    return {};
}

QString MessageManager::addressClean(const QString& address) {
    if (address.isEmpty()) return {};
    // Anything holding "@" counts as an e-mail address and is returned untouched, spaces included.
    if (address.contains(QLatin1Char('@'))) return address;
    const auto dropped = [](char16_t c) { return c == u' ' || c == u'+' || c == u'-' || c == u'(' || c == u')'; };
    const char16_t* begin = reinterpret_cast<const char16_t*>(address.utf16());
    const char16_t* end = begin + address.size();
    const char16_t* first = std::find_if(begin, end, dropped);
    // Most stored addresses are clean already: they are shared, not copied.
    if (first == end) return address;
    // The result can only shrink, so it is allocated at the input length and truncated later. For
    // example, "+1 (555) 01" copies nothing before the "+", then drops five characters, leaving
    // "155501".
    QString cleaned(address.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(cleaned.data());
    out = std::copy(begin, first, out);
    out = std::remove_copy_if(first, end, out, dropped);
    cleaned.truncate(out - reinterpret_cast<const char16_t*>(cleaned.constData()));
    return cleaned;
}

std::optional<QString> MessageManager::cstringToNSString(const char* text) {
    if (!text) return QString();
    // Stateless, so a sequence cut at the end counts as an error rather than waiting for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder(QByteArrayView(text, static_cast<qsizetype>(std::strlen(text))));
    if (decoder.hasError()) return std::nullopt;
    return result;
}

void MessageManager::incProgressPosValue(quint64 section, quint64 notifyType) {
    ProgressRouter::sharedInstance().setProgressInc(section, 1.0, notifyType);
}

// These defaults answer empty, false or nothing, as suits a source without the feature.
QString MessageManager::GetContactNames(const TMessageRecord&, quint64, quint64) { return {}; }

bool MessageManager::GetAttachmentRecord(const QString& key, TAttachmentRecordPtr& result) {
    // value() gives a null pointer for a missing key, which resets result.
    result = AttachmentDictionary_.value(key);
    return result != nullptr;
}

bool MessageManager::searchSMSDB(const QString&) { return false; }

bool MessageManager::AddMessageRecord(const TMessageRecordPtr& record) {
    // A record without a key is refused because the dictionary is keyed by it. A record whose key
    // is already present replaces the earlier one.
    if (!record || record->Key().isEmpty()) return false;
    GetMessageRecordList(record->DBTypeMain()).insert(record->Key(), record);
    return true;
}

std::optional<QColor> MessageManager::GetContactColor(bool, const TMessageRecord&) { return std::nullopt; }

bool MessageManager::readAddressBook(quint64, quint64, quint64) { return false; }

void MessageManager::DealWithSqliteJson(const QString&) {}

void MessageManager::MessageTableV1FillIn(TMessageRecord&, qint64, const QString&, const QVariant&) {}

bool MessageManager::MessageRecordCheckV1(const TMessageRecord&, qint64) { return false; }
