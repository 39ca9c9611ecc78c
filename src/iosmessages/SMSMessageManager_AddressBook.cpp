/*
 * Loads a device address book database and its image database into the manager's dictionaries.
 * readAddressBook reads three tables in turn: last-four phone digits, multi-values, and persons
 * joined with the ids of their multi-values. It moves a three-step progress section forward after
 * each statement that compiled. readAddressBookImages then gives the first non-empty picture to
 * each person already in the person dictionary, so it finds people only after readAddressBook has
 * filled it. Both return false when the file is missing, cannot be opened, or the read was cut
 * short, and close the database once they have opened it.
 */
#include "iosmessages/SMSMessageManager.h"

#include "model/ProgressRouter.h"
#include "model/commonController.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <functional>
#include <optional>

namespace {

// One prepared statement, finalized on every way out.
class Statement {
public:
    // On a failed prepare the handle is finalized and nulled, so next() returns false at once and
    // compiled() reports the failure; copying is deleted, so only the destructor finalizes it.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement_);
            statement_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool compiled() const { return statement_ != nullptr; }
    // Returns false both at the last row and on a step error, so a read loop ends the same way in
    // either case.
    bool next() { return statement_ && sqlite3_step(statement_) == SQLITE_ROW; }

    // Result columns are found by name, so address books of other device versions, with
    // more, fewer or reordered columns, read alike.
    std::optional<int> column(const char* name) const {
        // Linear scan with an exact, case-sensitive match; the first column with the name wins.
        const int count = sqlite3_column_count(statement_);
        for (int i = 0; i < count; ++i) {
            const char* columnName = sqlite3_column_name(statement_, i);
            if (columnName && qstrcmp(columnName, name) == 0) return i;
        }
        return std::nullopt;
    }

    // Every value read as UTF-8 text; NULL gives "".
    QString text(int column) const {
        // The length is taken after sqlite3_column_text, as SQLite advises, so it counts the UTF-8
        // bytes of the converted value.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(statement_, column)) : QStringLiteral("");
    }
    QByteArray blob(int column) const {
        const void* bytes = sqlite3_column_blob(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        // A NULL or zero-length blob gives an empty array.
        return bytes && size > 0 ? QByteArray(static_cast<const char*>(bytes), size) : QByteArray();
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

using PersonSetter = void (TMessagePersonRecord::*)(const QString&);

// Binds one result column name to the person setter that receives its text.
struct PersonColumn {
    const char* name;
    PersonSetter setter;
    bool emptyWhenMissing;  // else the record's initial value stays
};

// The first four entries set "" when their column is absent; the others skip the setter, e.g. a
// book with no Nickname column leaves the record's nickname as constructed.
const PersonColumn kPersonColumns[] = {
    {"First", &TMessagePersonRecord::setFirstName, true},
    {"Last", &TMessagePersonRecord::setLastName, true},
    {"Organization", &TMessagePersonRecord::setOrganization, true},
    {"MultiValueIDList", &TMessagePersonRecord::setDataKeys, true},
    {"Department", &TMessagePersonRecord::setDepartment, false},
    {"JobTitle", &TMessagePersonRecord::setJobTitle, false},
    {"Nickname", &TMessagePersonRecord::setNickName, false},
    {"Prefix", &TMessagePersonRecord::setPrefix, false},
    {"Suffix", &TMessagePersonRecord::setSuffix, false},
    {"Middle", &TMessagePersonRecord::setMiddle, false},
    {"Note", &TMessagePersonRecord::setNote, false},
    {"Birthday", &TMessagePersonRecord::setBirthday, false},
    {"FirstPhonetic", &TMessagePersonRecord::setPhoneticFirstName, false},
    {"MiddlePhonetic", &TMessagePersonRecord::setPhoneticMiddleName, false},
    {"LastPhonetic", &TMessagePersonRecord::setPhoneticLastName, false},
    {"PreviousFamilyName", &TMessagePersonRecord::setPreviousFamilyName, false},
};

}  // namespace

// Nothing touches progress until the file exists and opens; the section's total of 3.0 is one step
// per table.
bool SMSMessageManager::readAddressBook(quint64 section, quint64 sectionPercent, quint64 notifyType) {
    if (!QFileInfo::exists(FAddressBookDBPath()) || !sqliteOpen(FAddressBookDBPath(), kAddressBookTables))
        return false;
    ProgressRouter& progress = ProgressRouter::sharedInstance();
    progress.setupProgressSection(section, sectionPercent, 3.0, notifyType);

    {
        // Each row files its multivalue_id under its last-four value; rows with an empty value are
        // dropped by AddToABPhoneLastFour but still mark the book changed.
        Statement lastFour(database_, "SELECT multivalue_id, value FROM ABPhoneLastFour");
        while (lastFour.next()) AddToABPhoneLastFour(lastFour.text(1), lastFour.text(0));
        // Progress moves only when the statement compiled, so a missing table leaves the bar at
        // the previous step.
        if (lastFour.compiled()) progress.setProgressPos(section, 1.0, notifyType);
    }
    {
        Statement values(database_, "SELECT UID,record_id,value FROM ABMultiValue");
        while (values.next()) {
            const QString uid = values.text(0);
            const QString value = values.text(2);
            // The stored record gets the addressClean form, while the lookup below is keyed on the
            // raw text.
            AddToABMultiValue(uid, values.text(1), addressClean(value), TABMultiValueRecord::FromAddressBook);
            // Kept as the address book writes it: only an identical text (an e-mail address)
            // finds the value directly.
            AddressToMultiValueID_.insert(value, uid);
            // This marks a change once more per row, beyond the call inside AddToABMultiValue.
            addressBookChanged();
        }
        if (values.compiled()) progress.setProgressPos(section, 2.0, notifyType);
    }
    {
        // When the setting is absent or false, persons are ordered by LastSort.
        const QVariant reverse =
            commonController::sharedInstance().getVar(QStringLiteral("DisplayNameOrderReverseIniDeviceSettings"));
        // The sort column is one of two names of our own, never outside text.
        const QByteArray sql =
            QByteArrayLiteral("SELECT A.*,group_concat(B.UID) as MultiValueIDList FROM ABPerson A left join "
                              "ABMultiValue B on B.record_id=A.ROWID GROUP BY A.ROWID order by A.") +
            (reverse.isValid() && reverse.toBool() ? QByteArrayLiteral("FirstSort") : QByteArrayLiteral("LastSort"));
        // group_concat gives each person's multi-value UIDs as one comma-separated
        // MultiValueIDList for setDataKeys; the left join keeps persons that have none.
        Statement persons(database_, sql.constData());
        bool first = true;
        bool hasRowID = false;
        std::optional<int> positions[std::size(kPersonColumns)];
        while (persons.next()) {
            // Column positions are looked up only on the first row, since every row has the same
            // columns.
            if (first) {
                first = false;
                hasRowID = persons.column("ROWID").has_value();
                for (size_t i = 0; i < std::size(kPersonColumns); ++i)
                    positions[i] = persons.column(kPersonColumns[i].name);
            }
            // Without a ROWID column the loop stops at the first row and no person is added.
            if (!hasRowID) break;
            auto person = std::make_shared<TMessagePersonRecord>();
            for (size_t i = 0; i < std::size(kPersonColumns); ++i) {
                const PersonColumn& c = kPersonColumns[i];
                if (positions[i])
                    ((*person).*c.setter)(persons.text(*positions[i]));
                else if (c.emptyWhenMissing)
                    ((*person).*c.setter)(QStringLiteral(""));
            }
            // The first result column, from A.*, becomes the person's dictionary key.
            AddToABPerson(persons.text(0), person);
        }
        if (persons.compiled()) progress.setProgressPos(section, 3.0, notifyType);
    }

    // The result reflects readCutShort(); the database is closed either way.
    const bool whole = !readCutShort();
    sqliteClose();
    return whole;
}

// Uses a single progress step and matches rows against ABPersonDictionary_, which must already be
// filled.
bool SMSMessageManager::readAddressBookImages(quint64 section, quint64 sectionPercent, quint64 notifyType) {
    if (!QFileInfo::exists(FAddressBookImagesDBPath()) ||
        !sqliteOpen(FAddressBookImagesDBPath(), kAddressBookImagesTables))
        return false;
    ProgressRouter& progress = ProgressRouter::sharedInstance();
    progress.setupProgressSection(section, sectionPercent, 1.0, notifyType);
    {
        Statement images(database_, "SELECT * FROM ABFullSizeImage");
        // Positions are taken from the prepared statement before any step; if either column is
        // missing, the loop never runs.
        const std::optional<int> recordID = images.compiled() ? images.column("record_id") : std::nullopt;
        const std::optional<int> data = images.compiled() ? images.column("data") : std::nullopt;
        while (recordID && data && images.next()) {
            // record_id text is matched against the person keys; rows for unknown persons are
            // skipped.
            const TMessagePersonRecordPtr person = ABPersonDictionary_.value(images.text(*recordID));
            // The first picture of a person wins; an empty one leaves room for a later row.
            if (!person || !person->icon().isEmpty()) continue;
            const QByteArray bytes = images.blob(*data);
            if (!bytes.isEmpty()) person->seticon(bytes);
        }
    }
    // Progress reaches 1.0 even when no image was read.
    progress.setProgressPos(section, 1.0, notifyType);
    const bool whole = !readCutShort();
    sqliteClose();
    return whole;
}

// A duplicate is appended, so one last-four key holds a list, e.g. two phones ending in the same
// digits give two ids.
void SMSMessageManager::AddToABPhoneLastFour(const QString& lastFour, const QString& multiValueID) {
    addressBookChanged();
    if (lastFour.isEmpty()) return;
    ABPhoneLastFourDictionary_[lastFour].append(multiValueID);
}

// insert replaces an earlier record with the same multi-value id.
void SMSMessageManager::AddToABMultiValue(const QString& multiValueID, const QString& recordID, const QString& value,
                                          quint64 sourceType) {
    addressBookChanged();
    auto record = std::make_shared<TABMultiValueRecord>();
    record->setrecord_id(recordID);
    record->setvalue(value);
    record->setSourceType(sourceType);
    ABMultiValueDictionary_.insert(multiValueID, record);
}

// A null person still counts as a change but is not stored; the key is written into the record
// before an insert that replaces any earlier entry with that key.
void SMSMessageManager::AddToABPerson(const QString& key, const TMessagePersonRecordPtr& person) {
    addressBookChanged();
    if (!person) return;
    person->setKey(key);
    ABPersonDictionary_.insert(key, person);
}
