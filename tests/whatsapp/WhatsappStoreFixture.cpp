/*
 * Builds a small Android message store on disk for tests, along with the contact tables a reader
 * is given. The constructor fills the contact tables, then writes the schema and rows in one
 * transaction into a temporary folder that the fixture owns, and sets ok from that result; tests
 * check ok before using the store. makeReader and read point a WhatsappMessageManager at the file
 * and run the Android read, after which message fetches records by row. RecordingProgress captures
 * the main loader's progress reports, so tests can check section sizes and step totals.
 */
#include "WhatsappStoreFixture.h"

#include "WhatsappTestSupport.h"

#include "model/ProgressRouter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace WhatsappTestSupport;

namespace {

// Links a phone number to a person through three tables: dataStrings maps the phone item key to a
// data id, data maps that id to contact and raw-contact ids, and persons holds the person under
// the contact id. For number 15550001 and id "1" the chain runs
// "vnd.android.cursor.item/phone_v2:15550001" to "d1" to contact "c1", whose first name is Alice.
void addContact(AndroidMessageManager::TDataStringList& dataStrings,
                AndroidMessageManager::TDataDictionary& data,
                AndroidMessageManager::TPersonDictionary& persons, const QString& number, const QString& id,
                const QString& firstName) {
    dataStrings.insert(QStringLiteral("vnd.android.cursor.item/phone_v2:") + number,
                       QStringLiteral("d") + id);
    data.insert(QStringLiteral("d") + id, {{QStringLiteral("contact_id"), QStringLiteral("c") + id},
                                           {QStringLiteral("raw_contact_id"), QStringLiteral("r") + id}});
    auto person = std::make_shared<TMessagePersonRecord>();
    person->setKey(QStringLiteral("c") + id);
    person->setFirstName(firstName);
    persons.insert(person->Key(), person);
}

}  // namespace

WhatsappStoreFixture::WhatsappStoreFixture() {
    AndroidMessageManager::TDataDictionary data;
    AndroidMessageManager::TPersonDictionary persons;
    addContact(dataStrings, data, persons, QStringLiteral("15550001"), QStringLiteral("1"),
               QStringLiteral("Alice"));
    addContact(dataStrings, data, persons, QStringLiteral("15550002"), QStringLiteral("2"),
               QStringLiteral("Bob"));
    // The data and person tables go into the contacts manager, while dataStrings stays on the
    // fixture and is passed to each read.
    contacts->setDataDictionary(data);
    contacts->setPersonDictionary(persons);

    QStringList sql = storeSchema();
    // Jid rows 1 to 3 carry the numbers 15550001 to 15550003, rows 4 and 5 are the two groups, and
    // row 6 is the peer of the hidden chat 4. Only the first two numbers were added as contacts
    // above. Message timestamps are in milliseconds.
    sql << "INSERT INTO jid VALUES (1,'15550001','s.whatsapp.net',0,0,0,'15550001@s.whatsapp.net'),"
           "(2,'15550002','s.whatsapp.net',0,0,0,'15550002@s.whatsapp.net'),"
           "(3,'15550003','s.whatsapp.net',0,0,0,'15550003@s.whatsapp.net'),"
           "(4,'120363000','g.us',0,0,1,'120363000@g.us'),(5,'120363001','g.us',0,0,1,'120363001@g.us'),"
           "(6,'15550006','s.whatsapp.net',0,0,0,'15550006@s.whatsapp.net')"
        << "INSERT INTO jid_map VALUES (101,1),(102,2),(103,3)"
        << "INSERT INTO group_participant_user (group_jid_row_id, user_jid_row_id) VALUES (4,1),(4,2),(4,3),"
           "(5,1),(5,2),(5,3)"
        << "INSERT INTO chat VALUES (1,1,0,NULL),(2,4,0,'Trip'),(3,5,0,''),(4,6,1,NULL)"
        // Chat with Alice.
        << "INSERT INTO message "
           "(_id,chat_row_id,from_me,sender_jid_row_id,status,timestamp,received_timestamp,"
           "message_type,text_data,starred,message_add_on_flags) VALUES "
           "(1,1,0,0,0,1700000000999,1700000001000,0,'Hello there',0,0),"
           "(2,1,1,NULL,13,1700000100000,1700000105500,0,'Hi 100% sure',1,0),"
           "(3,1,NULL,NULL,0,1700000200000,NULL,1,NULL,0,0),"
           // The group "Trip".
           "(4,2,0,2,0,1700000300000,NULL,0,'Bob here',0,1),"
           "(5,2,0,3,0,1700000400000,NULL,0,'Carol here',0,0),"
           "(6,2,0,1,0,1700000500000,NULL,0,'reply to carol',0,0),"
           "(7,2,0,1,0,1700000600000,NULL,7,'3',0,0),"
           "(8,2,0,1,0,1700000700000,NULL,7,'Trip',0,0),"
           "(9,2,0,2,0,1700000800000,NULL,7,NULL,0,0),"
           "(10,2,0,3,0,1700000900000,NULL,7,'here too',0,0),"
           "(11,2,0,0,0,1700001000000,NULL,7,NULL,0,0),"
           "(12,2,0,1,0,1700001050000,NULL,7,NULL,0,0),"
           // The group without a subject.
           "(13,3,0,1,0,1700001100000,NULL,28,'here',0,0),"
           "(14,3,0,1,0,1700001200000,NULL,28,'x',0,0),"
           "(15,3,1,NULL,0,1700001300000,NULL,90,NULL,0,0),"
           "(16,3,0,2,0,1700001400000,NULL,5,NULL,0,0),"
           "(17,3,0,2,0,1700001500000,NULL,5,NULL,0,0),"
           "(18,3,0,2,0,1700001600000,NULL,9,'not the caption',0,0),"
           "(19,3,0,2,0,1700001700000,NULL,66,'poll',0,0),"
           "(20,3,0,2,0,1700001800000,NULL,15,'odd',0,0),"
           // The hidden chat, a negative chat and a missing one.
           "(21,4,0,6,0,1700001900000,NULL,0,'hidden here',0,0),"
           "(22,-1,0,0,0,1700002000000,NULL,0,'here nowhere',0,0),"
           "(23,99,0,0,0,1700002100000,NULL,0,'here lost',0,0),"
           // Quotes of media.
           "(24,2,1,NULL,0,1700002200000,NULL,0,'about the photo',0,0),"
           "(25,2,1,NULL,0,1700002300000,NULL,0,'about the video',0,0),"
           "(26,2,1,NULL,0,1700002400000,NULL,0,'about nothing',0,0),"
           "(27,2,1,NULL,0,1700002500000,NULL,7,'here system',0,0)"
        << "INSERT INTO message_system VALUES (7,12),(8,11),(9,4),(10,6),(11,67),(12,11)"
        << "INSERT INTO message_template VALUES (13,'Order 42','Thanks'),(14,'','Only footer')"
        << "INSERT INTO call_log VALUES (1,1,1,65),(2,2,0,0)"
        << "INSERT INTO message_call_log VALUES (15,1)"
        << "INSERT INTO message_location VALUES (16,51.5,-0.12),(17,0,0)"
        << "INSERT INTO message_media (message_row_id,chat_row_id,file_path,file_length,mime_type,media_name,"
           "media_caption) VALUES (3,1,'Media/WhatsApp Images/IMG-1.jpg',1023,'image/jpeg','IMG-1.jpg',NULL),"
           "(18,3,'Media/WhatsApp Documents/doc.pdf',1048576,'application/pdf','doc.pdf',NULL),"
           "(4,2,'x',5,'text/plain','a.txt',NULL)"
        << "INSERT INTO message_add_on VALUES (1,2,4,56),(2,2,4,56),(3,2,4,55),(4,2,5,56)"
        << "INSERT INTO message_add_on_reaction VALUES (1,'👍'),(2,'👍'),(3,'❤'),(4,'')"
        << "INSERT INTO message_quoted VALUES (6,'Carol here',3),(24,'',NULL),(25,NULL,NULL),(26,'',NULL)"
        << "INSERT INTO message_quoted_media VALUES "
           "(24,'image/jpeg',NULL,x'FFD8FF'),(25,'','clip.mp4',x'0102')";
    // ok holds whether the whole script committed. The INSERTs above that give no column list fill
    // columns by position, so they follow the column order set in storeSchema.
    ok = makeDatabase(storePath(), sql);
}

// The fixture must stay alive until the file has been read, since its temporary folder and the
// store in it are removed along with it.
QByteArray WhatsappStoreFixture::storeBytes() {
    WhatsappStoreFixture fixture;
    EXPECT_TRUE(fixture.ok);
    return readFile(fixture.storePath());
}

// Returns through an out-parameter because gtest's ASSERT macros may only be used in functions
// returning void. The fixture lives in its own scope just long enough for the copy, and
// makeDatabase then opens the copy and renames chat 2 in it.
void WhatsappStoreFixture::newerStoreBytes(QByteArray& store) {
    QTemporaryDir newer;
    ASSERT_TRUE(newer.isValid());
    const QString newerStore = newer.filePath(QStringLiteral("msgstore.db"));
    {
        WhatsappStoreFixture fixture;
        ASSERT_TRUE(QFile::copy(fixture.storePath(), newerStore));
    }
    ASSERT_TRUE(makeDatabase(newerStore, {"UPDATE chat SET subject = 'Trip again' WHERE _id = 2"}));
    store = readFile(newerStore);
}

std::shared_ptr<WhatsappMessageManager> WhatsappStoreFixture::makeReader() {
    auto reader = std::make_shared<WhatsappMessageManager>();
    reader->setMessageSource(5);
    reader->setAndroidMessageManager(contacts);
    reader->setFMessageDBPath(storePath());
    return reader;
}

bool WhatsappStoreFixture::read(WhatsappMessageManager& reader) {
    // rawContacts starts empty and is only filled by a test that sets it before calling read; the
    // argument between it and dataStrings is always passed empty.
    return reader.readSMSDBAndroid(2, 100, 1, dataStrings, {}, rawContacts);
}

TMessageRecordPtr WhatsappStoreFixture::message(WhatsappMessageManager& reader, int rowID) {
    // Looks in store 0 under the key "1-<row>-0", so row 4 gives "1-4-0"; a row with no record
    // gives a null pointer from value().
    return reader.GetMessageRecordList(0).value(QStringLiteral("1-%1-0").arg(rowID));
}

// Matches the 27 message rows, _id 1 to 27, that the constructor inserts, and has to change along
// with them.
qint64 WhatsappStoreFixture::messageRows() const { return 27; }

// Registers with the shared router for the main loader bar so that reports made during a read land
// here. The destructor clears the registration, so the router does not keep a pointer to a
// destroyed receiver.
RecordingProgress::RecordingProgress() {
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, this);
}

RecordingProgress::~RecordingProgress() {
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
}

// Each new section replaces the recorded section and maximum, counts one more setup and restarts
// the step total at zero.
void RecordingProgress::setupProgressSection(quint64 s, quint64, double m, quint64, quint64) {
    section = s;
    max = m;
    ++setups;
    steps = 0;
}

void RecordingProgress::setProgressInc(quint64 s, double inc, quint64) {
    // Increments for any other section are ignored, so steps only sums the section that was set up
    // last.
    if (s == section) steps += inc;
}
