// The whole read of the Android working databases and the readers of the contacts database.

#include "android/AndroidMessageManager.h"
#include "android/AndroidTableScan.h"
#include "model/ProgressRouter.h"
#include "platform/Dispatch.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

namespace {
const QString kPhoneMime = QStringLiteral("vnd.android.cursor.item/phone_v2");
const QString kPhotoMime = QStringLiteral("vnd.android.cursor.item/photo");
const QString kWhatsAppProfileMime = QStringLiteral("vnd.android.cursor.item/vnd.com.whatsapp.profile");
}  // namespace

// Runs a single-value query on the message database and returns the first column of its first row.
// It gives 0 when there is no handle, when the statement fails to prepare (for example, a table
// this device lacks), or when no row comes back. Finalizing a null statement does nothing in
// SQLite, so the failure paths need no separate branch.
qint64 AndroidMessageManager::rowCount(const char* sql) {
    if (!databaseMessage_) return 0;
    sqlite3_stmt* statement = nullptr;
    qint64 count = 0;
    if (sqlite3_prepare_v2(databaseMessage_, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

// Asks the controller for the folder only once, on the main thread, and caches the answer until
// the cache is reset. With no controller, an empty string is cached and returned.
const QString& AndroidMessageManager::deviceDataDir() {
    if (!deviceDataDir_) {
        QString folder;
        if (controller_) Dispatch::mainSync([&] { folder = controller_->getDeviceTypeDataDir(false); });
        deviceDataDir_ = folder;
    }
    return *deviceDataDir_;
}

bool AndroidMessageManager::readSMSDB(quint64 section, quint64 sectionPercent, quint64 notifyType) {
    // Clears any cut-short flag left by an earlier read, so this read fails only on its own
    // statements.
    readCutShort_ = false;
    OpenDBMessageReadOnly();
    OpenDBAddressBookReadOnly();
    // Drops the cached folder so this read fetches it again, rather than reusing one from a
    // previous device.
    deviceDataDir_.reset();
    // The read passes over the message tables several times: mapped into memory, their
    // pages cost no system call each. The mapping goes with the handle at the end of the
    // read, so it holds no memory afterwards.
    if (databaseMessage_) sqlite3_exec(databaseMessage_, "PRAGMA mmap_size=2147418112", nullptr, nullptr, nullptr);

    // Each table the database lacks counts as 0, so the total covers only tables that exist. This
    // total is the progress span for the section.
    const qint64 total = rowCount("SELECT count(_id) FROM sms") + rowCount("SELECT count(_id) FROM pdu") +
                         rowCount("SELECT count(_id) FROM part") + rowCount("SELECT count(_id) FROM imft") +
                         rowCount("SELECT count(_id) FROM imchat");
    ProgressRouter::sharedInstance().setupProgressSection(section, sectionPercent, double(total), notifyType);
    // The row counts bound the records to come: room for them at once spares the record
    // table its growth steps on a large read.
    TMessageRecordDictionary& records = GetMessageRecordList(DBTypeMainCode::Normal);
    // The reservation is capped at 1 << 24 entries, and is made only into an empty table. For
    // example, 40,000,000 counted rows reserve 16,777,216 slots, while 1,000 rows reserve 1,000.
    if (records.isEmpty() && total > 0) records.reserve(qsizetype(std::min<qint64>(total, 1 << 24)));

    TDataStringList dataStringList;
    TCanonicalAddressesDictionary canonicalAddresses;
    TRawContactsDictionary rawContacts;
    // The address book is read first because the thread readers below consume the canonical
    // addresses, raw contacts and data keys built here.
    ReadDBAddressBook_Siminfo();
    // Contacts must be read before data, because the data reader attaches each data row's id to a
    // person already in the person dictionary.
    ReadDBAddressBook_Contacts();
    ReadDBAddressBook_Data(dataStringList);
    ReadDBAddressBook_CanonicalAddresses(canonicalAddresses);
    ReadDBAddressBook_RawContacts(rawContacts);
    ReadDBAddressBook_Groups();

    ReadDBMessage_Threads(canonicalAddresses, rawContacts, dataStringList);
    ReadDBMessage_ThreadsSMS(canonicalAddresses, rawContacts, dataStringList);

    // The pdu/sms/parts pass sets maxPartID, which the imft reader then takes as input, so these
    // two calls must keep this order.
    quint64 maxPartID = 0;
    readPduSmsAndParts(maxPartID, dataStringList, rawContacts);
    ReadDBMessage_IMFt(maxPartID);
    ReadDBMessage_IMChat();

    CloseDBAddressBook();
    CloseDBMessage();
    deviceDataDir_.reset();
    // A statement stopped half way left records that are only part of the databases: the read
    // ends with none, as a damaged database's does.
    if (readCutShort_) {
        dropCutShortRead();
        return false;
    }
    return true;
}

// The three progress arguments are unused. The output containers are cleared first, so a failed
// read hands back all of them empty.
bool AndroidMessageManager::readAddressBook(quint64, quint64, quint64, TDataStringList& dataStringList,
                                            TCanonicalAddressesDictionary& canonicalAddresses,
                                            TRawContactsDictionary& rawContacts) {
    dataStringList.clear();
    canonicalAddresses.clear();
    rawContacts.clear();
    readCutShort_ = false;
    OpenDBAddressBookReadOnly();
    ReadDBAddressBook_Siminfo();
    ReadDBAddressBook_Contacts();
    ReadDBAddressBook_Data(dataStringList);
    ReadDBAddressBook_CanonicalAddresses(canonicalAddresses);
    ReadDBAddressBook_RawContacts(rawContacts);
    ReadDBAddressBook_Groups();
    CloseDBAddressBook();
    if (readCutShort_) {
        dataStringList.clear();
        canonicalAddresses.clear();
        rawContacts.clear();
        dropCutShortRead();
        return false;
    }
    return true;
}

// Quote characters are stripped from the IMSI, so "abc" in quotes becomes abc. The first SIM id
// stored for an identity is kept, and later ones are ignored. Either value being empty adds
// nothing.
void AndroidMessageManager::AddSimImsiInfo(const QString& simID, const QString& simImsi) {
    if (simID.isEmpty() || simImsi.isEmpty()) return;
    QString identity = simImsi;
    identity.remove(QLatin1Char('"'));
    if (!FSimImsiInfo.contains(identity)) FSimImsiInfo.insert(identity, simID);
}

// Records that are null or have an empty key are not stored.
void AndroidMessageManager::AddToPersonDictionary(const TMessagePersonRecordPtr& person) {
    if (person && !person->Key().isEmpty()) PersonDictionary_.insert(person->Key(), person);
}

// Every siminfo row is stored by its key, even when its number is empty. Only non-empty numbers
// are registered as the user's own ids.
void AndroidMessageManager::ReadDBAddressBook_Siminfo() {
    enum { Id, Number, Json };
    AndroidTableScan scan(databaseAddressBook_, "SELECT * FROM siminfo",
                          {"_id", "number", "customized_data_json"});
    while (scan.next()) {
        const QString number = scan.text(Number);
        if (!number.isEmpty()) AddMyID(number);
        FSimInfo.insert(scan.key(), number);
        AddSimImsiInfo(scan.key(), GetValueInCustomizedDataJson(scan.text(Json), QStringLiteral("imsi")));
    }
}

void AndroidMessageManager::ReadDBAddressBook_Contacts() {
    enum { Id, DisplayName };
    AndroidTableScan scan(databaseAddressBook_, "SELECT * FROM contacts", {"_id", "display_name"});
    while (scan.next()) {
        auto person = std::make_shared<TMessagePersonRecord>();
        person->setKey(scan.key());
        person->setFirstName(scan.text(DisplayName));
        // Persons from the contacts table are created with 0 as their app-added value.
        person->setAppAdd(0);
        AddToPersonDictionary(person);
    }
}

// Every data row is kept whole, keyed by its id. Phone rows are also indexed under
// mimetype:cleaned-number, and photo and WhatsApp profile rows under mimetype:raw_contact_id, so
// that message readers can find the data row.
void AndroidMessageManager::ReadDBAddressBook_Data(TDataStringList& dataStringList) {
    // The columns kept of each data row; the enum below names positions in this list.
    static const char* const kColumns[] = {
        "_id",    "contact_id", "raw_contact_id",  "photo_file_id", "mimetype", "data1",
        "data2",  "data3",      "data4",           "data5",         "data6",    "data7",
        "data8",  "data9",      "data10",          "data11",        "data12",   "data13",
        "data14", "photo_uri",  "photo_thumb_uri", "group_sourceid"};
    // Data4 is the position of "data4" in kColumns: _id is 0, contact_id 1, raw_contact_id 2,
    // photo_file_id 3, mimetype 4, data1 5, data2 6, data3 7, data4 8.
    enum { Id, ContactId, RawContactId, PhotoFileId, Mimetype, Data1, Data4 = 8 };
    constexpr int kCount = int(std::size(kColumns));
    AndroidTableScan scan(databaseAddressBook_, "SELECT * FROM data",
                          std::vector<const char*>(std::begin(kColumns), std::end(kColumns)));
    while (scan.next()) {
        TStringDictionary row;
        // The stored row is keyed by column name, not position, so later lookups use names such as
        // "mimetype".
        for (int i = 0; i < kCount; ++i) row.insert(QString::fromLatin1(kColumns[i]), scan.text(i));
        const QString id = scan.key();
        const QString mimetype = row.value(QStringLiteral("mimetype"));
        if (mimetype == kPhoneMime) {
            const QString data1 = addressClean(scan.text(Data1));
            const QString data4 = addressClean(scan.text(Data4));
            if (!data1.isEmpty()) {
                dataStringList.insert(mimetype + QLatin1Char(':') + data1, id);
                // The second number is indexed only when it differs from the first, which avoids a
                // duplicate key for the same row.
                if (!data4.isEmpty() && data4 != data1)
                    dataStringList.insert(mimetype + QLatin1Char(':') + data4, id);
            }
        } else if (mimetype == kPhotoMime || mimetype == kWhatsAppProfileMime) {
            dataStringList.insert(mimetype + QLatin1Char(':') + scan.text(RawContactId), id);
        }
        // Each append puts a comma before the id. A person whose keys were empty and who owns data
        // rows 7 and 9 ends with ",7,9".
        if (const TMessagePersonRecordPtr person = PersonDictionary_.value(scan.text(ContactId)))
            person->setDataKeys(person->DataKeys() + QLatin1Char(',') + id);
        DataDictionary_.insert(id, row);
    }
}

void AndroidMessageManager::ReadDBAddressBook_CanonicalAddresses(
    TCanonicalAddressesDictionary& canonicalAddresses) {
    enum { Id, Address };
    AndroidTableScan scan(databaseAddressBook_, "SELECT * FROM canonical_addresses", {"_id", "address"});
    while (scan.next()) canonicalAddresses.insert(scan.key(), scan.text(Address));
}

// Each raw contact is kept as a name-to-value row keyed by its id. Thread readers use it to
// resolve display names and the account type.
void AndroidMessageManager::ReadDBAddressBook_RawContacts(TRawContactsDictionary& rawContacts) {
    static const char* const kColumns[] = {"_id", "contact_id", "display_name", "display_name_alt",
                                           "account_type"};
    AndroidTableScan scan(databaseAddressBook_, "SELECT * FROM raw_contacts",
                          std::vector<const char*>(std::begin(kColumns), std::end(kColumns)));
    while (scan.next()) {
        TStringDictionary row;
        for (int i = 0; i < int(std::size(kColumns)); ++i)
            row.insert(QString::fromLatin1(kColumns[i]), scan.text(i));
        rawContacts.insert(scan.key(), row);
    }
}

// Groups are kept by id as name-to-value rows holding their sourceid and title.
void AndroidMessageManager::ReadDBAddressBook_Groups() {
    static const char* const kColumns[] = {"_id", "sourceid", "title"};
    AndroidTableScan scan(databaseAddressBook_, "SELECT * FROM groups",
                          std::vector<const char*>(std::begin(kColumns), std::end(kColumns)));
    while (scan.next()) {
        TStringDictionary row;
        for (int i = 0; i < int(std::size(kColumns)); ++i)
            row.insert(QString::fromLatin1(kColumns[i]), scan.text(i));
        GroupsDictionary_.insert(scan.key(), row);
    }
}
