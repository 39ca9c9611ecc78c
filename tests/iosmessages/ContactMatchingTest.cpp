/*
 * Tests SMSMessageManager's address-book matching, conversation keys, message direction,
 * conversation icons and record filing, through its public tables and static helpers. The fixture
 * fills the person, multi-value, written-address and last-four tables the way the address-book
 * reading does. It then asks GetABPersonObjectFromAddress for a person and for the multi-value key
 * that lookup used. Several methods read settings from the commonController singleton. Tests
 * change those settings with setSetting, and TearDown clears every key in kTouchedSettings so no
 * value carries into later tests. Addresses with no contact get made-up persons keyed
 * "NONECONTACT-<handle>-<address>".
 */
#include "iosmessages/SMSMessageManager.h"

#include "model/commonController.h"

#include <gtest/gtest.h>

namespace {

// Every setting these tests change. TearDown resets each one to an empty QVariant, so any new
// setting a test touches must be added here.
const char* const kTouchedSettings[] = {"CONST_CURRENTTHREADUNDER", "CONST_CURRENTTHEME_IOSSMS",
                                        "CONST_CURRENTIOSVERSION", "DisplayNameOrderReverseIniDeviceSettings"};

// Writes into the process-wide singleton, so the value outlives the fixture until TearDown clears
// it.
void setSetting(const char* key, const QVariant& value) {
    commonController::sharedInstance().setVar(QString::fromLatin1(key), value);
}

// The reader's tables as the address-book reading leaves them, built through the same
// operations: book values keep their written form for the exact lookup, their cleaned form
// for suffix matching, and phone numbers are listed under their last four digits.
class ContactMatching : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* key : kTouchedSettings) setSetting(key, QVariant());
    }

    // Registers a person that has only a first name, under the given key.
    void addPerson(const QString& key, const QString& firstName) {
        auto person = std::make_shared<TMessagePersonRecord>();
        person->setFirstName(firstName);
        reader.AddToABPerson(key, person);
    }
    // Fills three tables. The multi-value entry stores the cleaned form; the written text maps to
    // the id for exact lookup; for phones, the last four characters of the cleaned form map to the
    // id. E-mail values pass phone=false and stay out of the last-four table.
    void addValue(const QString& id, const QString& personKey, const QString& written, bool phone = true) {
        const QString cleaned = MessageManager::addressClean(written);
        reader.AddToABMultiValue(id, personKey, cleaned, TABMultiValueRecord::FromAddressBook);
        reader.AddressToMultiValueID().insert(written, id);
        if (phone) reader.AddToABPhoneLastFour(cleaned.right(4), id);
    }
    // "" when no person came back.
    QString personName(const QString& address, const QString& handle, QString* key = nullptr) {
        QString multiValueKey;
        const TMessagePersonRecordPtr person = reader.GetABPersonObjectFromAddress(address, handle, false, multiValueKey);
        if (key) *key = multiValueKey;
        return person ? person->FirstName() : QStringLiteral("<none>");
    }

    SMSMessageManager reader;
};

// Ann ends in ...1234567 and Bob in ...999-4567. "5551234567" shares ten characters with Ann but
// only "4567" with Bob, so Ann wins. "7774567" shares only "4567" with either, which is too short,
// so handle "9" gets a made-up person. Dan and Eve store the same number, and Dan, listed first,
// wins.
TEST_F(ContactMatching, AddressesFindTheirContactByTheLongestCommonEnding) {
    addPerson("1", "Ann");
    addValue("11", "1", "+1 (555) 123-4567");
    addPerson("2", "Bob");
    addValue("21", "2", "555-999-4567");
    addPerson("3", "Cid");
    addValue("31", "3", "cid@mail.com", false);
    addPerson("4", "Dan");
    addValue("41", "4", "0777 000 888");
    addPerson("5", "Eve");
    addValue("51", "5", "0777000888");  // the same number listed second: Dan keeps it

    struct Case {
        const char* address;
        const char* name;  // "" = a made-up person without a name
        const char* key;
    } cases[] = {
        {"5551234567", "Ann", "11"},        // no country code, 10 digits agree
        {"(555) 999-4567", "Bob", "21"},    // formatting is cleaned away
        {"1234567", "Ann", "11"},           // 7 digits: all 7 must agree
        {"7774567", "", "NONECONTACT-9-7774567"},  // only the last four agree
        {"cid@mail.com", "Cid", "31"},      // e-mail: the exact written text
        {"777000888", "Dan", "41"},         // equal endings: the one listed first
    };
    // SCOPED_TRACE tags each failure with the address being looked up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        QString key;
        EXPECT_EQ(personName(c.address, "9", &key), c.name);
        EXPECT_EQ(key, c.key);
    }
    // A match by ending is remembered under the cleaned address.
    EXPECT_EQ(reader.AddressToMultiValueID().value("5551234567"), "11");
}

// A first lookup (passing true) makes a made-up person with no names and the key
// "NONECONTACT-7-15550001111", whose multi-value is marked Unmatched. Later lookups of the same
// cleaned number, under handle 7 or 8, return that same object and key.
TEST_F(ContactMatching, AnUnknownAddressGetsOneMadeUpPersonUnderEveryHandle) {
    QString key;
    QString multiValueKey;
    const TMessagePersonRecordPtr first = reader.GetABPersonObjectFromAddress("+1 555 000-1111", "7", true, key);
    ASSERT_TRUE(first);
    EXPECT_EQ(key, "NONECONTACT-7-15550001111");
    EXPECT_TRUE(first->FirstName().isEmpty());
    EXPECT_TRUE(first->FullName().isEmpty());
    EXPECT_EQ(first->Key(), key);
    EXPECT_EQ(reader.ABMultiValueDictionary().value(key)->SourceType(), TABMultiValueRecord::Unmatched);

    for (const char* handle : {"7", "8"}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(reader.GetABPersonObjectFromAddress("15550001111", handle, false, multiValueKey), first);
        EXPECT_EQ(multiValueKey, key);
    }

    // Two unknown e-mail addresses that differ in one letter of a short local part stay apart.
    const auto a = reader.GetABPersonObjectFromAddress("abcd@x.com", "1", false, key);
    const auto b = reader.GetABPersonObjectFromAddress("bbcd@x.com", "2", false, multiValueKey);
    EXPECT_NE(a, b);
    EXPECT_EQ(multiValueKey, "NONECONTACT-2-bbcd@x.com");
}

// An empty address with an empty handle gives no person and an empty key. With handle "4" it gives
// a person named "Unknown", the key "NONECONTACT-4-", and the NoAddress source. Asking again
// builds a new object that replaces the stored one. No last-four entry is ever made for these
// persons.
TEST_F(ContactMatching, AHandleWithoutAddressIsAnUnknownPersonKeyedByTheHandle) {
    QString key;
    EXPECT_EQ(reader.GetABPersonObjectFromAddress("", "", false, key), nullptr);
    EXPECT_EQ(key, "");

    const auto first = reader.GetABPersonObjectFromAddress("", "4", false, key);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->FullName(), "Unknown");
    EXPECT_EQ(key, "NONECONTACT-4-");
    EXPECT_EQ(reader.ABMultiValueDictionary().value(key)->SourceType(), TABMultiValueRecord::NoAddress);

    const auto again = reader.GetABPersonObjectFromAddress("", "4", false, key);
    EXPECT_NE(again, first);
    EXPECT_EQ(key, "NONECONTACT-4-");
    EXPECT_EQ(reader.ABPersonDictionary().value(key), again);
    EXPECT_TRUE(reader.ABPhoneLastFourDictionary().isEmpty());

    reader.GetABPersonObjectFromAddress("", "5", false, key);
    EXPECT_EQ(key, "NONECONTACT-5-");
}

// Value "11" points at person "99", which was never added. The lookup returns null but still
// reports "11", and the conversation key falls back to that value key.
TEST_F(ContactMatching, AValueWhosePersonIsMissingGivesNoPersonButItsKey) {
    addValue("11", "99", "5551234567");
    QString key;
    EXPECT_EQ(reader.GetABPersonObjectFromAddress("5551234567", "1", false, key), nullptr);
    EXPECT_EQ(key, "11");
    EXPECT_EQ(reader.GenerateMessageIndexRecordKey(nullptr, key), "11");
}

// sameSuffixCount counts equal trailing characters. "12345"/"99345" gives 3, the shorter "345"
// limits its count to 3, "" gives 0, "abc"/"abd" gives 0 because the last characters differ, and
// equal strings give their full length. address4Digits returns the last four characters, or the
// whole string when it is shorter.
TEST_F(ContactMatching, SuffixCountAndLastFour) {
    struct Case {
        const char* a;
        const char* b;
        int count;
    } cases[] = {{"12345", "99345", 3}, {"345", "12345", 3}, {"", "1", 0}, {"abc", "abd", 0}, {"x@y", "x@y", 3}};
    for (const Case& c : cases) EXPECT_EQ(SMSMessageManager::sameSuffixCount(c.a, c.b), c.count) << c.a << " " << c.b;
    EXPECT_EQ(SMSMessageManager::address4Digits("5551234567"), "4567");
    EXPECT_EQ(SMSMessageManager::address4Digits("123"), "123");
}

// With CONST_CURRENTTHREADUNDER unset, the person's key "1" wins. Setting it to "2" uses the value
// key "11". Setting it to "1" with a person that has no key also falls back to "11". The
// single-string overload prefixes "NONECONTACTG" even to an empty chat id.
TEST_F(ContactMatching, ConversationKeysFollowTheGroupingSetting) {
    auto person = std::make_shared<TMessagePersonRecord>();
    person->setKey("1");
    EXPECT_EQ(reader.GenerateMessageIndexRecordKey(person, "11"), "1");
    setSetting("CONST_CURRENTTHREADUNDER", "2");
    EXPECT_EQ(reader.GenerateMessageIndexRecordKey(person, "11"), "11");
    setSetting("CONST_CURRENTTHREADUNDER", "1");
    EXPECT_EQ(reader.GenerateMessageIndexRecordKey(std::make_shared<TMessagePersonRecord>(), "11"), "11");
    EXPECT_EQ(reader.GenerateMessageIndexRecordKey(QStringLiteral("chat42")), "NONECONTACTGchat42");
    EXPECT_EQ(reader.GenerateMessageIndexRecordKey(QString()), "NONECONTACTG");
}

// Not from me, the iMessage flag decides how data is read: 5 gives 1 and 1 gives 2 with it, while
// 1 gives 1 and 2 gives 2 without it. From me, data 1 gives 1 and data 4 gives 2 whatever the
// service. The record overload takes the flag from DataBool1 and must agree.
TEST_F(ContactMatching, DirectionFromTheDatabaseFlags) {
    struct Case {
        bool isFromMe;
        bool isiMessage;
        int data;
        quint64 direction;
    } cases[] = {{false, true, 5, 1}, {false, true, 1, 2}, {false, false, 1, 1}, {false, false, 2, 2},
                 {true, false, 1, 1}, {true, true, 1, 1},  {true, false, 4, 2},  {true, true, 4, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(SMSMessageManager::CheckMessageDirection(c.isFromMe, c.isiMessage, c.data), c.direction)
            << c.isFromMe << c.isiMessage << c.data;
        TMessageRecord record;
        record.setDataBool1(c.isiMessage);
        EXPECT_EQ(SMSMessageManager::CheckMessageDirection(c.isFromMe, record, c.data), c.direction);
    }
}

// The icon depends on the theme, the iOS version and the index type. An unset theme picks the same
// icon as theme "1" here, and index type 3 leaves the preset "kept" untouched.
TEST_F(ContactMatching, ConversationIconsByThemeVersionAndType) {
    struct Case {
        const char* theme;  // nullptr = not set
        int version;
        qint64 indexType;
        const char* icon;
    } cases[] = {
        {nullptr, 14, 1, "png-whatsappcontact2x"}, {"2", 15, 1, "png-smscontact1.2x"},
        {"1", 16, 1, "png-whatsappcontact2x"},     {"2", 10, 2, "png-smscontact3.2x"},
        {"1", 16, 2, "png-GROUPMSG"},              {"2", 16, 3, "kept"},
    };
    for (const Case& c : cases) {
        // An unset theme is written as an empty QVariant; it is not left over from the previous
        // case.
        setSetting("CONST_CURRENTTHEME_IOSSMS", c.theme ? QVariant(QString::fromLatin1(c.theme)) : QVariant());
        setSetting("CONST_CURRENTIOSVERSION", c.version);
        TMessageIndexRecord conversation;
        conversation.setIndexType(c.indexType);
        conversation.setIconResourceKey("kept");
        reader.GetMessageIndexIcon(conversation, TMessageRecord());
        EXPECT_EQ(conversation.IconResourceKey(), c.icon) << c.version << " " << c.indexType;
    }
}

// Participants get the keys "0" and "1" in the order they are added, and each gets its person. The
// matched number gets Ann, and handle "4" with "111" gets the made-up "NONECONTACT-4-111".
TEST_F(ContactMatching, ParticipantsAreKeyedInOrderAndGetTheirPerson) {
    addPerson("1", "Ann");
    addValue("11", "1", "5551234567");
    auto conversation = std::make_shared<TMessageIndexRecord>();
    auto ann = std::make_shared<TMessageAccountRecord>();
    ann->setHandleID("3");
    auto stranger = std::make_shared<TMessageAccountRecord>();
    stranger->setHandleID("4");
    EXPECT_EQ(reader.AddMessageAccountRecordToMessageIndexRecord(conversation, nullptr, false, "5551234567", ann), "0");
    EXPECT_EQ(reader.AddMessageAccountRecordToMessageIndexRecord(conversation, nullptr, false, "111", stranger), "1");
    EXPECT_EQ(ann->ABPersonRecord()->FirstName(), "Ann");
    EXPECT_EQ(stranger->ABPersonRecord()->Key(), "NONECONTACT-4-111");
    EXPECT_EQ(conversation->MessageAccountRecordDictionary().value("1"), stranger);
}

// AddTheObject stamps the conversation key, marks the record added, and files it in the list
// chosen by DBTypeMain. The GUID map gains the key only for details 0 and 1, in insertion order.
// List 0 ends with just the detail-0 record, so detail 1 is filed in another list.
TEST_F(ContactMatching, AddTheObjectFilesTheRecordAndNotesLiveGuidsOnly) {
    auto conversation = std::make_shared<TMessageIndexRecord>();
    conversation->setKey("c1");
    struct Case {
        quint64 detail;
        const char* key;
        bool noted;
    } cases[] = {{0, "1-10-0", true}, {1, "4-11-0", true}, {2, "2-12-0", false}, {3, "3-13-0", false}};
    for (const Case& c : cases) {
        auto record = std::make_shared<TMessageRecord>();
        record->setDBTypeDetail(c.detail);
        record->setKey(c.key);
        record->setGUID("G");
        EXPECT_TRUE(reader.AddTheObject(conversation, record));
        EXPECT_EQ(record->MessageIndexRecordKey(), "c1");
        EXPECT_TRUE(record->AddedToList());
        EXPECT_EQ(reader.GetMessageRecordList(record->DBTypeMain()).value(c.key), record);
        EXPECT_EQ(reader.MessageGuidToKeys().value("G").contains(c.key), c.noted) << c.key;
    }
    EXPECT_EQ(reader.MessageGuidToKeys().value("G"), QStringList({"1-10-0", "4-11-0"}));
    EXPECT_EQ(reader.GetMessageRecordList(0).size(), 1);
}

// An empty id, "0", or an id with no handle entry ("8") all read "You". Handle "3" resolves
// through its address to Ann, and handle "4", which matches no contact, shows its raw value.
TEST_F(ContactMatching, HandleNamesInGroupEventTexts) {
    addPerson("1", "Ann");
    addValue("11", "1", "5551234567");
    auto handle = std::make_shared<THandleRecord>();
    handle->setKey("3");
    handle->setvalue("5551234567");
    reader.HandleIDToAddressDictionary().insert("3", handle);
    auto unknown = std::make_shared<THandleRecord>();
    unknown->setvalue("5550000000");
    reader.HandleIDToAddressDictionary().insert("4", unknown);

    const TMessageRecord record;
    for (const char* id : {"", "0", "8"}) EXPECT_EQ(reader.GetContactNameFromHandleID(record, id), "You") << id;
    EXPECT_EQ(reader.GetContactNameFromHandleID(record, "3"), "Ann");
    EXPECT_EQ(reader.GetContactNameFromHandleID(record, "4"), "5550000000");
}

}  // namespace
