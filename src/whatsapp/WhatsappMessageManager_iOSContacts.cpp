/*
 * Reads the messenger's iOS contacts database into PhoneStatusDictionary_ and the address-book
 * contact dictionary, and builds account records for group members. Two readers cover two schemas:
 * readAddressBook reads the status table and then favorites joined with phones and contacts, while
 * readAddressBookV2 reads a single address-book-contact table. Every raw id is completed with
 * completeUserJid, so that keys match the jids the message reader uses. Both readers clear
 * readCutShort_, open and close the database themselves, and return false when a query does not
 * prepare.
 */
#include "whatsapp/WhatsappMessageManager.h"

#include "iosmessages/SMSQueryRows.h"
#include "model/ProgressRouter.h"

namespace {

QString suffix() { return QLatin1Char('@') + WhatsappMessageManager::userDomain(); }

// The person is copied, so each account record owns its own person object.
TMessageAccountRecordPtr participant(const QString& jid, const QString& address,
                                     const TMessagePersonRecordPtr& person) {
    auto record = std::make_shared<TMessageAccountRecord>();
    record->setKey(jid);
    record->addAddress(address);
    record->setABPersonRecord(person->copy());
    return record;
}

}  // namespace

// The match is case-insensitive and looks anywhere in the id. Example: "123" becomes "123@"
// followed by the user domain, while an id that already contains that suffix is returned
// unchanged.
QString WhatsappMessageManager::completeUserJid(const QString& id) {
    return id.contains(suffix(), Qt::CaseInsensitive) ? id : id + suffix();
}

bool WhatsappMessageManager::readAddressBook(quint64 section, quint64 sectionPercent, quint64 notifyType) {
    readCutShort_ = false;
    if (!OpenDBAddressBook()) return false;
    // Three progress units: one before each of the two queries and one at the end.
    ProgressRouter::sharedInstance().setupProgressSection(section, sectionPercent, 3.0, notifyType);
    IncProgressPosValue(section, notifyType);
    {
        SMSQueryRows rows(databaseAddressBook_, QStringLiteral("SELECT * FROM ZWASTATUS"));
        if (!rows.prepared()) {
            CloseDBAddressBook();
            return false;
        }
        const int phone = rows.column("ZPHONE");
        const int id = rows.column("ZWHATSAPPID");
        const int pictureID = rows.column("ZPICTUREID");
        const int picturePath = rows.column("ZPICTUREPATH");
        const int text = rows.column("ZTEXT");
        while (phone >= 0 && id >= 0 && rows.next()) {
            const QString raw = rows.text(id);
            if (raw.isEmpty()) continue;
            TWhatsappPhoneStatus status;
            // The number is widened through qint64 before the unsigned cast, so a negative value
            // turns into a very large one.
            status.ZPHONE = quint64(qint64(rows.int32(phone)));
            status.ZPICTUREID = rows.text(pictureID);
            status.ZPICTUREPATH = rows.text(picturePath);
            status.ZTEXT = rows.text(text);
            status.ZWHATSAPPID = completeUserJid(raw);
            // Statuses are appended rather than replaced, so a jid keeps all of its rows in row
            // order. The icon lookup tries them in that order.
            PhoneStatusDictionary_[status.ZWHATSAPPID].append(status);
        }
    }
    IncProgressPosValue(section, notifyType);
    {
        // The WHERE clause makes these joins inner joins: a favorite without a phone row, or a
        // phone without a contact, yields no row. Here ZPHONE is the favorite's column and
        // PHONENUMBER is the phone's.
        SMSQueryRows rows(
            databaseAddressBook_,
            QStringLiteral("select a.ZPHONE, b.ZLABEL, b.ZPHONE as PHONENUMBER, b.ZWHATSAPPID, "
                           "c.ZFIRSTNAME, c.ZFULLNAME, c.ZNICKNAME from ZWAFAVORITE a left join "
                           "ZWAPHONE b left join ZWACONTACT c where a.ZPHONE=b.Z_PK and "
                           "b.ZCONTACT=c.Z_PK"));
        if (!rows.prepared()) {
            CloseDBAddressBook();
            return false;
        }
        const int id = rows.column("ZWHATSAPPID");
        const int phone = rows.column("ZPHONE");
        const int number = rows.column("PHONENUMBER");
        const int first = rows.column("ZFIRSTNAME");
        const int full = rows.column("ZFULLNAME");
        const int nick = rows.column("ZNICKNAME");
        while (id >= 0 && phone >= 0 && rows.next()) {
            const QString raw = rows.text(id);
            if (raw.isEmpty()) continue;
            const QString jid = completeUserJid(raw);
            auto person = std::make_shared<TMessagePersonRecord>();
            person->setFirstName(rows.text(first));
            person->setFullName(rows.text(full));
            person->setNickName(rows.text(nick));
            const auto entry = AddressBookContactTDictionary_.constFind(jid);
            // A copy of the new account is merged into the existing entry for the jid when there
            // is one, or starts a new entry otherwise.
            AddToAddressBookContactDictionary(
                entry == AddressBookContactTDictionary_.constEnd() ? nullptr : &*entry,
                participant(jid, rows.text(number), person)->copy());
        }
    }
    IncProgressPosValue(section, notifyType);
    CloseDBAddressBook();
    return !readCutShort_;
}

bool WhatsappMessageManager::readAddressBookV2(quint64 section, quint64 sectionPercent, quint64 notifyType) {
    readCutShort_ = false;
    if (!OpenDBAddressBook()) return false;
    // The whole table counts as one progress unit, which is stepped once it has been read.
    ProgressRouter::sharedInstance().setupProgressSection(section, sectionPercent, 1.0, notifyType);
    {
        SMSQueryRows rows(databaseAddressBook_, QStringLiteral("select * from ZWAADDRESSBOOKCONTACT"));
        if (!rows.prepared()) {
            CloseDBAddressBook();
            return false;
        }
        const int status = rows.column("ZPHONESTATUS");
        const int id = rows.column("ZWHATSAPPID");
        const int full = rows.column("ZFULLNAME");
        const int given = rows.column("ZGIVENNAME");
        const int highlighted = rows.column("ZHIGHLIGHTEDNAME");
        const int number = rows.column("ZPHONENUMBER");
        while (status >= 0 && id >= 0 && rows.next()) {
            // Only rows whose phone status is 1 are read.
            if (rows.int32(status) != 1) continue;
            const QString raw = rows.text(id);
            if (raw.isEmpty()) continue;
            const QString jid = completeUserJid(raw);
            auto person = std::make_shared<TMessagePersonRecord>();
            person->setFirstName(rows.text(given));
            person->setFullName(rows.text(full));
            // The highlighted name is stored as the person's last name.
            person->setLastName(rows.text(highlighted));
            const auto entry = AddressBookContactTDictionary_.constFind(jid);
            AddToAddressBookContactDictionary(
                entry == AddressBookContactTDictionary_.constEnd() ? nullptr : &*entry,
                participant(jid, rows.text(number), person)->copy());
        }
    }
    IncProgressPosValue(section, notifyType);
    CloseDBAddressBook();
    return !readCutShort_;
}

// Builds an account for one group-member hash. A member that is already a contact keeps the
// contact's first address and names. Otherwise the address falls back to the contact name, or to
// the bare jid.
TMessageAccountRecordPtr WhatsappMessageManager::GroupMemberRecordToAddressRecord(
    const QVariantHash& member) {
    const QString jid = member.value(QStringLiteral("ZMEMBERJID")).toString();
    const QString contactName = member.value(QStringLiteral("ZCONTACTNAME")).toString();
    const QString firstName = member.value(QStringLiteral("ZFIRSTNAME")).toString();
    auto record = std::make_shared<TMessageAccountRecord>();
    TMessageAccountRecordPtr source;
    if (!jid.isEmpty()) {
        const auto entry = AddressBookContactTDictionary_.constFind(jid);
        if (entry != AddressBookContactTDictionary_.constEnd() && !entry->isEmpty() && entry->first())
            source = entry->first();
    }
    const bool known = source != nullptr;
    if (known) {
        record->addAddress(source->getAddresses(0));
    } else {
        QString bare = jid;
        // Example: a jid "555" plus the suffix, with no contact name, gets the address "555". The
        // match is case-insensitive.
        if (bare.endsWith(suffix(), Qt::CaseInsensitive)) bare.chop(suffix().size());
        record->addAddress(contactName.isEmpty() ? bare : contactName);
        source = std::make_shared<TMessageAccountRecord>();
    }
    auto person = std::make_shared<TMessagePersonRecord>();
    const TMessagePersonRecordPtr sourcePerson = source->ABPersonRecord();
    const QString sourceFull = sourcePerson ? sourcePerson->FullName() : QString();
    const QString sourceFirst = sourcePerson ? sourcePerson->FirstName() : QString();
    if (!sourceFull.isEmpty())
        person->setFullName(sourceFull);
    else if (!contactName.isEmpty())
        person->setFullName(contactName);
    if (!sourceFirst.isEmpty())
        person->setFirstName(sourceFirst);
    else if (!firstName.isEmpty())
        person->setFirstName(firstName);
    record->setABPersonRecord(person);
    record->setKey(jid);
    // Unknown members are added to the address book, so a later call for the same jid finds them
    // known and reuses this address.
    if (!known) AddToAddressBookContactDictionary(nullptr, record->copy());
    return record;
}
