/*
 * Resolves message addresses to address-book people and builds the keys that conversations and
 * participant records are filed under. GetABPersonObjectFromAddress puts a one-entry cache of the
 * last address and handle pair in front of lookUpABPerson. The lookup first tries the direct
 * address-to-value table, then the last-four-characters index, picking the candidate with the
 * longest common ending, and otherwise files a made-up entry for the unknown address. These
 * lookups share the address-book dictionaries with AddToABMultiValue, AddToABPerson and
 * AddToABPhoneLastFour, and a change counter decides whether a result may be cached. The remaining
 * methods name contacts from handle ids, decide message direction, pick conversation icons and
 * file message records into their lists.
 */
#include "iosmessages/SMSMessageManager.h"

#include "model/commonController.h"

#include <algorithm>

namespace {

const QString kNoContactPrefix = QStringLiteral("NONECONTACT");
// This prefix begins with kNoContactPrefix, so any test for keys starting with the no-contact
// prefix also matches group keys.
const QString kGroupKeyPrefix = QStringLiteral("NONECONTACTG");

// A phone number must agree with a candidate in this many trailing characters; an e-mail
// address in its domain part plus as many characters before the "@".
constexpr qsizetype kNeededSuffix = 9;

// Reads a shared setting as text, with defaultValue as the fallback.
QString settingText(const QString& key, const QString& defaultValue) {
    return commonController::sharedInstance().getVar(key, defaultValue).toString();
}

}  // namespace

// Example: handle "7" and address "5551234" give "NONECONTACT-7-5551234"; because the handle id is
// part of the key, one address seen under two handles gets two separate entries.
QString SMSMessageManager::noContactKey(const QString& handleID, const QString& cleanedAddress) {
    return kNoContactPrefix + QLatin1Char('-') + handleID + QLatin1Char('-') + cleanedAddress;
}

TMessagePersonRecordPtr SMSMessageManager::GetABPersonObjectFromAddress(const QString& address,
                                                                         const QString& handleID, bool /*isiMessage*/,
                                                                         QString& multiValueKey) {
    // Cleared first so that the early nullptr return in lookUpABPerson leaves no key from an
    // earlier call.
    multiValueKey = QStringLiteral("");
    // A cache hit needs both the raw address and the handle to match, and it returns the stored
    // key together with the person.
    if (lastPersonLookup_ && lastPersonLookup_->address == address &&
        lastPersonLookup_->handleID == handleID) {
        multiValueKey = lastPersonLookup_->multiValueKey;
        return lastPersonLookup_->person;
    }
    // A lookup that filed something is not kept: asked again, the tables it changed answer.
    const quint64 changes = addressBookChanges_;
    const TMessagePersonRecordPtr person = lookUpABPerson(address, handleID, multiValueKey);
    if (rememberLookups_ && changes == addressBookChanges_)
        lastPersonLookup_ = PersonLookup{address, handleID, person, multiValueKey};
    return person;
}

TMessagePersonRecordPtr SMSMessageManager::lookUpABPerson(const QString& address, const QString& handleID,
                                                          QString& multiValueKey) {
    const QString cleaned = addressClean(address);
    // With neither an address nor a handle there is nothing to file, so the result is nullptr and
    // the key stays empty.
    if (cleaned.isEmpty() && handleID.isEmpty()) return nullptr;

    const QString noContact = noContactKey(handleID, cleaned);
    const QString lastFour = cleaned.isEmpty() ? QString() : address4Digits(cleaned);

    // Entries made up for unknown addresses go into the address-book tables themselves, so
    // the same unknown address met again resolves to the same person and key.
    auto create = [&]() -> TMessagePersonRecordPtr {
        // An address-less entry stores the handle id as its value and is marked NoAddress, so the
        // suffix matching below skips it.
        const bool noAddress = cleaned.isEmpty();
        AddToABMultiValue(noContact, noContact, noAddress ? handleID : cleaned,
                          noAddress ? TABMultiValueRecord::NoAddress : TABMultiValueRecord::Unmatched);
        multiValueKey = noContact;
        auto person = std::make_shared<TMessagePersonRecord>();
        // Only address-less people get a display name; people made up for unmatched addresses are
        // left unnamed.
        if (noAddress) person->setFullName(QStringLiteral("Unknown"));
        AddToABPerson(noContact, person);
        AddToABPhoneLastFour(lastFour, noContact);
        return person;
    };
    auto resolve = [&](const QString& id) -> TMessagePersonRecordPtr {
        multiValueKey = id;
        const TABMultiValueRecordPtr value = ABMultiValueDictionary_.value(id);
        // The key is set even when the value record or its person is missing, so callers can get
        // an id with a null person.
        return value ? ABPersonDictionary_.value(value->record_id()) : nullptr;
    };

    if (cleaned.isEmpty()) return create();

    qsizetype needed = kNeededSuffix;
    const qsizetype at = cleaned.indexOf(QLatin1Char('@'));
    if (at >= 0) needed = cleaned.size() - at + kNeededSuffix;
    needed = std::min(needed, cleaned.size());

    const QString known = AddressToMultiValueID_.value(cleaned);
    // A stale mapping whose value record is gone falls through to the suffix search.
    if (!known.isEmpty() && ABMultiValueDictionary_.contains(known)) return resolve(known);

    const QStringList candidates = ABPhoneLastFourDictionary_.value(lastFour);
    if (lastFour.isEmpty() || candidates.isEmpty()) return create();

    // A made-up entry already filed for this exact handle and address is reused before any real
    // contact is compared.
    if (candidates.contains(noContact) && ABMultiValueDictionary_.contains(noContact)) return resolve(noContact);

    // The longest common ending wins; on a tie the candidate listed first keeps it.
    qint32 greatest = 0;
    QString chosen;
    for (const QString& id : candidates) {
        const TABMultiValueRecordPtr value = ABMultiValueDictionary_.value(id);
        if (!value || value->SourceType() == TABMultiValueRecord::NoAddress) continue;
        const qint32 count = sameSuffixCount(cleaned, value->value());
        if (count > greatest) {
            greatest = count;
            // Example with needed 9 and counts 7, 10, 10: the 7 raises greatest but is too short,
            // the first 10 is chosen, and the second 10 is no longer greater, so it loses.
            if (count >= needed) chosen = id;
        }
    }
    if (chosen.isEmpty()) return create();
    // Remembering the match lets the next lookup of this cleaned address succeed at the
    // direct-table step.
    AddressToMultiValueID_.insert(cleaned, chosen);
    addressBookChanged();
    return resolve(chosen);
}

// Counts equal characters from the end and stops at the first difference, case-sensitively;
// "+15551234567" against "5551234567" gives 10.
qint32 SMSMessageManager::sameSuffixCount(const QString& string, const QString& toCompareString) {
    qsizetype i = string.size();
    qsizetype j = toCompareString.size();
    qint32 count = 0;
    while (i > 0 && j > 0 && string.at(--i) == toCompareString.at(--j)) ++count;
    return count;
}

// Shorter strings come back whole, so "abc" gives "abc".
QString SMSMessageManager::address4Digits(const QString& address) { return address.right(4); }

QString SMSMessageManager::GenerateMessageIndexRecordKey(const TMessagePersonRecordPtr& person,
                                                         const QString& multiValueKey) {
    // Unless the setting reads "2", every address of a person that has a key files under that
    // person's key, so those messages share one conversation.
    if (settingText(QStringLiteral("CONST_CURRENTTHREADUNDER"), QStringLiteral("1")) == QLatin1String("2") ||
        !person || person->Key().isEmpty())
        return multiValueKey;
    return person->Key();
}

QString SMSMessageManager::GenerateMessageIndexRecordKey(const QString& groupIdentifier) {
    // An empty identifier gives the bare prefix, so all groups without an identifier share a
    // single key.
    return kGroupKeyPrefix + GetGroupMessageIdentifier(groupIdentifier);
}

QString SMSMessageManager::GetGroupMessageIdentifier(const QString& identifier) {
    // A null identifier comes back as an empty, non-null string.
    return identifier.isEmpty() ? QStringLiteral("") : identifier;
}

QString SMSMessageManager::AddMessageAccountRecordToMessageIndexRecord(
    const TMessageIndexRecordPtr& conversation, const TMessageRecordPtr& /*record*/, bool isiMessage,
    const QString& address, const TMessageAccountRecordPtr& messageAccountRecord) {
    if (!messageAccountRecord) return {};
    QString unused;
    messageAccountRecord->setABPersonRecord(
        GetABPersonObjectFromAddress(address, messageAccountRecord->HandleID(), isiMessage, unused));
    // The key is the number of accounts already in the conversation, so the first becomes "0" and
    // the next "1"; without a conversation it is always "0".
    const qsizetype count = conversation ? conversation->MessageAccountRecordDictionary().size() : 0;
    messageAccountRecord->setKey(QString::number(count));
    if (conversation) conversation->AddAccountRecord(messageAccountRecord);
    return messageAccountRecord->Key();
}

quint64 SMSMessageManager::CheckMessageDirection(bool isFromMe, bool isiMessage, qint32 data) {
    // "is_from_me" and the SMS flags mark a sent message with 1, the iMessage flags with 4.
    const qint32 mask = isFromMe ? 1 : (isiMessage ? 4 : 1);
    return (data & mask) != 0 ? DirectionCode::Sent : DirectionCode::Received;
}

quint64 SMSMessageManager::CheckMessageDirection(bool isFromMe, const TMessageRecord& record, qint32 data) {
    return CheckMessageDirection(isFromMe, record.DataBool1(), data);
}

void SMSMessageManager::GetMessageIndexIcon(TMessageIndexRecord& conversation, const TMessageRecord& /*record*/) {
    const QString theme = settingText(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("2"));
    const int version = commonController::sharedInstance().getVar(QStringLiteral("CONST_CURRENTIOSVERSION"), 0).toInt();
    const bool theme2 = theme == QLatin1String("2");
    // Index types other than 1 and 2 keep their current icon.
    if (conversation.IndexType() == 1) {
        conversation.setIconResourceKey(theme2 && version >= 15 ? QStringLiteral("png-smscontact1.2x")
                                                                : QStringLiteral("png-whatsappcontact2x"));
    } else if (conversation.IndexType() == 2) {
        conversation.setIconResourceKey(theme2 ? QStringLiteral("png-smscontact3.2x") : QStringLiteral("png-GROUPMSG"));
    }
}

bool SMSMessageManager::AddTheObject(const TMessageIndexRecordPtr& conversation, const TMessageRecordPtr& record) {
    if (!record) return false;
    TMessageRecordDictionary& list = GetMessageRecordList(record->DBTypeMain());
    // Without a conversation the record is still filed, under no conversation key.
    record->setMessageIndexRecordKey(conversation ? conversation->Key() : QString());
    // The record is linked before it is inserted, and the insert below replaces any record already
    // held under the same key.
    if (conversation) conversation->LinkMessageRecord(list, record, true);
    // Reactions find their target through its GUID; carved rows are never such a target.
    const quint64 detail = record->DBTypeDetail();
    if ((detail == DBTypeDetailCode::Live || detail == DBTypeDetailCode::ListedRecoverable) &&
        !record->GUID().isEmpty()) {
        MessageGuidToKeys_.add(record->GUID(), record->Key());
    }
    record->setAddedToList(true);
    list.insert(record->Key(), record);
    return true;
}

QString SMSMessageManager::GetContactNameFromHandleID(const TMessageRecord& /*record*/, const QString& handleID) {
    const QString you = QStringLiteral("You");
    // An empty handle id, "0", or a handle missing from the table all name the sender as "You".
    if (handleID.isEmpty() || handleID == QLatin1String("0")) return you;
    const THandleRecordPtr handle = HandleIDToAddressDictionary_.value(handleID);
    if (!handle) return you;
    QString unused;
    const TMessagePersonRecordPtr person = GetABPersonObjectFromAddress(handle->value(), handleID, true, unused);
    TMessageAccountRecord account;
    // A null handle value is stored as an empty string.
    account.addAddress(handle->value().isNull() ? QStringLiteral("") : handle->value());
    account.setHandleID(handleID);
    account.setABPersonRecord(person);
    return account.getContactName(0, 39);
}
