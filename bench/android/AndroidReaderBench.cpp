// bench_android_reader [folder] [--messages N] [--conversations N] [--dump FILE]
//
// Writes working databases with the storage's schema (by default 1,000,000 SMS and MMS
// messages in 5,000 conversations, written in bursts per conversation: four SMS for every
// MMS, each MMS a SMIL part and a text or picture part, the SMS with the JSON of a few
// columns outside the whitelist, the MMS headers with their addresses in JSON), then reads them with the
// Android reader and prints messages per second and the resident memory per message. An existing folder with
// both databases is read as it is, so a run can repeat the read without writing again. With
// --dump, writes a canonical text of everything the read produced instead, to compare builds.

#include "android/AndroidMessageManager.h"
#include "android/AndroidSchema.h"
#include "model/MessageRecordListProvider.h"
#include "platform/CommandLineCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace {

// Returns the VmRSS value of /proc/self/status, which is in KiB. It returns 0 when the file cannot
// be opened or has no such line, and then both readings in main are 0, as is the per-message
// figure.
long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Owns one SQLite connection for the generator, with synchronous writes and the journal both off
// so bulk inserts skip syncs and the rollback journal. exec and prepare print any SQLite error to
// stderr and let the run go on; prepare then returns whatever statement pointer SQLite left.
struct Db {
    sqlite3* handle = nullptr;
    explicit Db(const QString& path) {
        sqlite3_open(QFile::encodeName(path).constData(), &handle);
        sqlite3_exec(handle, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
    }
    ~Db() { sqlite3_close(handle); }
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(handle, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, error);
            sqlite3_free(error);
        }
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(handle));
        return statement;
    }
};

// Binds the bytes as text at the one-based index i. SQLITE_TRANSIENT makes SQLite copy them, so a
// temporary such as phone(c) may be passed and destroyed right after the call.
void text(sqlite3_stmt* s, int i, const QByteArray& value) {
    sqlite3_bind_text(s, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

// Runs the insert once and readies the statement for the next row. Clearing the bindings resets
// every parameter to NULL, so a parameter left unbound for the next row is stored as NULL. The
// picture part below relies on this to leave its text column empty.
void done(sqlite3_stmt* s) {
    sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
}

// Gives each correspondent its own seven-digit number. For n = 42, 1000042 keeps all seven digits,
// giving "+1 (555) 1000042". Numbers stay distinct while n is below 9,000,000.
QByteArray phone(int n) { return "+1 (555) " + QByteArray::number(1000000 + n).right(7); }

// The JSON the storage writes for cells outside the whitelist (pretty-printed).
QByteArray smsJson(int sim) {
    // The sim value is appended to a fixed IMSI prefix and repeated as sim_slot, so sim 1 gives
    // "310260000000001". That matches the imsi written for siminfo row 1 in the contacts database.
    return "{\n    \"sim_imsi\": \"31026000000000" + QByteArray::number(sim) +
           "\",\n    \"sim_slot\": " + QByteArray::number(sim) + ",\n    \"deletable\": 0\n}\n";
}

// Writes acontact.db and then amessage.db into folder, which must end in '/' because file names
// are appended directly. Each database is filled in one transaction. The generator is seeded with
// 7, so a given pair of counts writes the same rows on every run, which comparing dumps of two
// builds needs. conversations must be at least 1, since it is a modulus below.
void generate(const QString& folder, int messages, int conversations) {
    std::mt19937 random(7);
    {
        // The inner scope closes the contacts connection through ~Db before the message database
        // is opened.
        Db contacts(folder + QStringLiteral("acontact.db"));
        for (const std::string& sql : AndroidSchema::createStatements("acontact")) contacts.exec(sql.c_str());
        contacts.exec("BEGIN");
        sqlite3_stmt* sim =
            contacts.prepare("INSERT INTO siminfo (_id, number, customized_data_json) VALUES (?,?,?)");
        // Two SIM cards with ids 1 and 2, matching the sim values 1 to 2 drawn for each message
        // below.
        for (int i = 1; i <= 2; ++i) {
            sqlite3_bind_int(sim, 1, i);
            text(sim, 2, "+1555000000" + QByteArray::number(i));
            text(sim, 3, "{\n    \"imsi\": \"31026000000000" + QByteArray::number(i) + "\"\n}\n");
            done(sim);
        }
        sqlite3_stmt* person = contacts.prepare("INSERT INTO contacts (_id, display_name) VALUES (?,?)");
        sqlite3_stmt* data = contacts.prepare(
            "INSERT INTO data (_id, contact_id, raw_contact_id, mimetype, data1, data4) VALUES "
            "(?,?,?,?,?,?)");
        sqlite3_stmt* raw =
            contacts.prepare("INSERT INTO raw_contacts (_id, contact_id, display_name) VALUES (?,?,?)");
        sqlite3_stmt* canonical =
            contacts.prepare("INSERT INTO canonical_addresses (_id, address) VALUES (?,?)");
        // The canonical address, contact, raw contact and data row of correspondent c all share
        // the id c. The threads below name that canonical id, so each thread resolves to one
        // correspondent.
        for (int c = 1; c <= conversations; ++c) {
            sqlite3_bind_int(canonical, 1, c);
            text(canonical, 2, phone(c));
            done(canonical);
            // With 5000 conversations, ids 5, 10, ... 5000 (1000 of them) get a canonical address
            // only.
            if (c % 5 == 0) continue;  // a fifth of the correspondents are not in the contacts
            const QByteArray name = "Contact " + QByteArray::number(c);
            sqlite3_bind_int(person, 1, c);
            text(person, 2, name);
            done(person);
            sqlite3_bind_int(raw, 1, c);
            sqlite3_bind_int(raw, 2, c);
            text(raw, 3, name);
            done(raw);
            sqlite3_bind_int(data, 1, c);
            sqlite3_bind_int(data, 2, c);
            sqlite3_bind_int(data, 3, c);
            text(data, 4, "vnd.android.cursor.item/phone_v2");
            text(data, 5, phone(c));
            // data4 holds the same number without spaces or parentheses: c = 42 gives
            // "+15551000042" beside "+1 (555) 1000042" in data1.
            text(data, 6, "+1555" + QByteArray::number(1000000 + c).right(7));
            done(data);
        }
        // Every statement is finalized before COMMIT, so none stays open on the connection.
        for (sqlite3_stmt* s : {sim, person, data, raw, canonical}) sqlite3_finalize(s);
        contacts.exec("COMMIT");
    }

    Db db(folder + QStringLiteral("amessage.db"));
    for (const std::string& sql : AndroidSchema::createStatements("amessage")) db.exec(sql.c_str());
    db.exec("BEGIN");
    sqlite3_stmt* thread = db.prepare("INSERT INTO threads (_id, recipient_ids, type) VALUES (?,?,0)");
    // recipient_ids is the single canonical address id as decimal text, one correspondent per
    // thread.
    for (int c = 1; c <= conversations; ++c) {
        sqlite3_bind_int(thread, 1, c);
        text(thread, 2, QByteArray::number(c));
        done(thread);
    }
    sqlite3_finalize(thread);

    sqlite3_stmt* sms = db.prepare(
        "INSERT INTO sms (_id, thread_id, address, date, type, body, sub_id, read, seen, "
        "customized_data_json) "
        "VALUES (?,?,?,?,?,?,?,1,1,?)");
    sqlite3_stmt* pdu = db.prepare(
        "INSERT INTO pdu (_id, thread_id, date, msg_box, sub, ct_t, sub_id, creator, customized_data_json) "
        "VALUES (?,?,?,?,?,'application/vnd.wap.multipart.related',?,'com.samsung.android.messaging',?)");
    sqlite3_stmt* part =
        db.prepare("INSERT INTO part (_id, mid, seq, ct, text, cl, name) VALUES (?,?,?,?,?,?,?)");
    // Sixteen words, picked with random() % 16 below.
    static const char* const kWords[] = {"see",    "you", "at",    "the",  "station", "tonight",
                                         "thanks", "for", "lunch", "call", "me",      "when",
                                         "home",   "ok",  "great", "news"};
    const qint64 start = 1500000000000LL;  // milliseconds, July 2017
    int smsID = 0;
    int pduID = 0;
    int partID = 0;
    // Conversations come in bursts, as people write: a run of one to twenty messages in one
    // conversation a minute or two apart, then another conversation.
    int c = 1;
    // Starts at 0 so the first message draws a conversation.
    int burstLeft = 0;
    qint64 date = start;
    for (int m = 0; m < messages; ++m) {
        // The post-decrement makes a draw of k give k + 1 messages. With k = 2, the test sees 0
        // and draws, then sees 2 and 1 for two more messages, then 0 again, so the draws of 0 to
        // 19 give bursts of 1 to 20. The same conversation may be drawn again later.
        if (burstLeft-- <= 0) {
            c = 1 + int(random() % unsigned(conversations));
            burstLeft = int(random() % 20);
            // Up to ten minutes of extra gap between bursts. The next step adds 30 to 120 s per
            // message, so dates strictly increase.
            date += qint64(random() % 600000);
        }
        date += 30000 + qint64(random() % 90000);
        const bool received = random() % 2 == 0;
        const int sim = 1 + int(random() % 2);
        QByteArray body;
        // Three to twelve words; only the first has no leading space.
        for (int w = 0, n = 3 + int(random() % 10); w < n; ++w)
            body += QByteArray(w ? " " : "") + kWords[random() % 16];
        // m = 4, 9, 14, ... are MMS, one message in five. The rest are SMS, each with its own
        // running _id.
        if (m % 5 != 4) {
            sqlite3_bind_int(sms, 1, ++smsID);
            sqlite3_bind_int(sms, 2, c);
            text(sms, 3, phone(c));
            sqlite3_bind_int64(sms, 4, date);
            // SMS type 1 is received and 2 is sent, in Android's convention. msg_box below uses
            // the same values.
            sqlite3_bind_int(sms, 5, received ? 1 : 2);
            text(sms, 6, body);
            sqlite3_bind_int(sms, 7, sim);
            text(sms, 8, smsJson(sim));
            done(sms);
            continue;
        }
        sqlite3_bind_int(pdu, 1, ++pduID);
        sqlite3_bind_int(pdu, 2, c);
        // MMS dates are stored in seconds and SMS dates in milliseconds. Integer division turns
        // 1500000123456 into 1500000123.
        sqlite3_bind_int64(pdu, 3, date / 1000);
        sqlite3_bind_int(pdu, 4, received ? 1 : 2);
        // Among the MMS values of m, those divisible by 3 (9, 24, 39, ...) get the subject
        // "Photos", one in three. The others bind an empty byte array.
        text(pdu, 5, m % 3 == 0 ? QByteArray("Photos") : QByteArray());
        sqlite3_bind_int(pdu, 6, sim);
        // This is the number written for this SIM in siminfo, so the own side of each MMS matches
        // a SIM card.
        const QByteArray own = "+1555000000" + QByteArray::number(sim);
        const QByteArray from = received ? phone(c) : own;
        const QByteArray to = received ? own : phone(c);
        // The sender goes under index 0 and the recipient under index 1. Direction decides which
        // of the two is the correspondent's number.
        text(pdu, 7,
             "{\n    \"mmsaddress_type-0\": \"137\",\n    \"mmsaddress_address-0\": \"" + from +
                 "\",\n    \"mmsaddress_type-1\": \"151\",\n    \"mmsaddress_address-1\": \"" + to +
                 "\",\n    \"sim_imsi\": \"31026000000000" + QByteArray::number(sim) +
                 "\",\n    \"hidden\": 0\n}\n");
        done(pdu);
        sqlite3_bind_int(part, 1, ++partID);
        sqlite3_bind_int(part, 2, pduID);
        // The SMIL part gets seq -1 and the content part seq 0. Both parts point back at the
        // header through mid = pduID.
        sqlite3_bind_int(part, 3, -1);
        text(part, 4, "application/smil");
        // The SMIL body refers to text_0.txt, the location given to the text part below.
        text(part, 5, "<smil><body><par dur=\"5000ms\"><text src=\"text_0.txt\"/></par></body></smil>");
        text(part, 6, "smil.xml");
        text(part, 7, "smil.xml");
        done(part);
        // Only m = 4, 54, 104, ... qualify, one MMS in ten. Its text column stays NULL because
        // done() cleared the bindings and none is set here.
        const bool picture = m % 50 == 4;  // a picture whose file did not arrive: type 1024
        sqlite3_bind_int(part, 1, ++partID);
        sqlite3_bind_int(part, 2, pduID);
        sqlite3_bind_int(part, 3, 0);
        text(part, 4, picture ? "image/jpeg" : "text/plain");
        if (!picture) text(part, 5, body);
        text(part, 6, picture ? "IMG_0001.jpg" : "text_0.txt");
        text(part, 7, picture ? "IMG_0001.jpg" : "text_0.txt");
        done(part);
    }
    for (sqlite3_stmt* s : {sms, pdu, part}) sqlite3_finalize(s);
    db.exec("COMMIT");
}

// Hands the reader's own record lists to code that asks MessageRecordListProvider for them. The
// first argument is ignored and dbTypeMain picks the list. It holds the reader by reference, so
// the reader must outlive it; in main both live on the stack until exit.
class BenchProvider : public MessageRecordListProvider {
public:
    explicit BenchProvider(AndroidMessageManager& reader) : reader_(reader) {}
    const TMessageRecordDictionary* GetMessageRecordList(quint64, quint64 dbTypeMain) override {
        return &reader_.GetMessageRecordList(dbTypeMain);
    }

private:
    AndroidMessageManager& reader_;
};

// Points the reader's device data folder at folder + "device/", which main creates beforehand. It
// keeps the search results the reader asks for in a member that lives as long as the controller.
class BenchController : public AndroidReaderControllerInterface {
public:
    explicit BenchController(QString folder) : folder_(std::move(folder)) {}
    QString getDeviceTypeDataDir(bool) override { return folder_ + QStringLiteral("device/"); }
    TSearchResultDictionary* SearchResultDictionary() override { return &results_; }

private:
    QString folder_;
    TSearchResultDictionary results_;
};

// A canonical text of everything the read produced, for comparing two builds of the reader.
void dump(AndroidMessageManager& reader, const QString& path) {
    QFile file(path);
    // If the file cannot be opened, nothing is written and main still returns 0.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QTextStream out(&file);
    // Hash order can differ between builds and runs. Sorting the keys makes two dumps comparable
    // line by line.
    const auto sortedKeys = [](const auto& hash) {
        QStringList keys = hash.keys();
        keys.sort();
        return keys;
    };
    for (qsizetype i = 0; i < reader.MyIDCount(); ++i) out << "myid " << i << ' ' << reader.GetMyID(i) << '\n';
    for (const QString& key : sortedKeys(reader.FSimImsiInfo)) out << "imsi " << key << ' ' << reader.FSimImsiInfo.value(key) << '\n';
    for (const QString& key : sortedKeys(reader.FSimInfo)) out << "sim " << key << ' ' << reader.FSimInfo.value(key) << '\n';
    // Lists 0 and 1 are read through the same selector the provider passes on.
    for (quint64 db : {0, 1}) {
        const TMessageRecordDictionary& records = reader.GetMessageRecordList(db);
        for (const QString& key : sortedKeys(records)) {
            const TMessageRecord& r = *records.value(key);
            // One line per record with '|' between fields. UnixTime is printed with six decimals
            // so small time differences show up.
            out << "rec " << db << ' ' << key << '|' << r.Key() << '|' << r.ROWID() << '|' << r.MSG() << '|' << r.Subject()
                << '|' << r.Direction() << '|' << r.MessageType() << '|' << QString::number(r.UnixTime(), 'f', 6) << '|'
                << r.MessageAccountRecordKey() << '|' << r.MessageIndexRecordKey() << '|' << r.PreMessageRecordKey() << '|'
                << r.NextMessageRecordKey() << '|' << r.MyIDIndex() << '|' << r.AttachmentFullKey() << '|'
                << r.GetAdditionalInfo(QStringLiteral("Clone")).toString() << '|' << r.DataBool1() << '|'
                << r.ContentType() << '|' << r.URL() << '|' << r.GUID() << '|' << r.DataString1() << '|'
                << r.DataInteger1() << '|' << r.hasAdditionalInfo() << '\n';
        }
        const TMessageIndexRecordDictionary& conversations = reader.GetMessageIndexList(db);
        for (const QString& key : sortedKeys(conversations)) {
            const TMessageIndexRecord& c = *conversations.value(key);
            out << "conv " << db << ' ' << key << '|' << c.Key() << '|' << c.FirstMessageRecordKey() << '|'
                << c.LastMessageRecordKey() << '|' << c.LastMessageRecordDisplayKey() << '|' << c.DisplayName() << '|'
                << c.IndexType() << '|' << c.IconFileName() << '|' << c.MessageSource() << '\n';
            for (const auto& a : c.MessageAccountRecordDictionary().values())
                out << "  part " << a->Key() << '|' << a->Addresses().join(u',') << '|'
                    << (a->ABPersonRecord() ? a->ABPersonRecord()->FirstName() : QString()) << '\n';
            // Tries each of twelve single-bit masks and prints only the counts that are not zero.
            for (int bit = 0; bit < 12; ++bit)
                if (const quint64 n = c.GetMessageCounts(quint64(1) << bit)) out << "  count " << bit << ' ' << n << '\n';
            for (auto it = c.daysDictionary().cbegin(); it != c.daysDictionary().cend(); ++it)
                out << "  day " << it.key().toString(Qt::ISODate) << '|' << it.value()->Key() << '|'
                    << QString::number(it.value()->Date(), 'f', 0) << '|' << QString::number(it.value()->DateTime(), 'f', 6)
                    << '|' << it.value()->StartMessageRecordKey() << '|' << it.value()->MessageCount() << '|'
                    << it.value()->ExistMMS() << '\n';
        }
    }
    const TAttachmentDictionary& attachments = reader.AttachmentDictionary();
    for (const QString& key : sortedKeys(attachments)) {
        const TAttachmentRecord& a = *attachments.value(key);
        out << "att " << key;
        // An attachment record is read as a field-to-value map; its fields are sorted as well.
        for (const QString& field : sortedKeys(a)) out << '|' << field << '=' << a.value(field).toString();
        out << '\n';
    }
    auto& headers = reader.PduDictionary();
    for (const QString& key : sortedKeys(headers)) {
        const auto& h = headers[key];
        out << "pdu " << key << '|' << h._id << '|' << h.thread_id << '|' << h.date << '|' << h.msg_box << '|' << h.sub
            << '|' << h.ct_t << '|' << h.locked << '|' << h.creator << '|' << h.sub_id << '|' << h.smilinparttable
            << '|' << h.subjectadded << '|' << h.addressesKnown << '|' << h.sender;
        for (auto it = h.addressList.cbegin(); it != h.addressList.cend(); ++it) out << '|' << it.key() << '=' << it.value();
        out << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: bench_android_reader [--messages N] [--conversations N] [--dump FILE] [FOLDER]\n"
        "  builds the working databases in FOLDER (default: a temporary folder) unless there, then reads "
        "them\n",
        {{"--messages", true}, {"--conversations", true}, {"--dump", true}});
    // A result of 0 or more means the program should end with that code; a negative result lets it
    // go on.
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    int messages = 1000000;
    int conversations = 5000;
    QString folder;
    QString dumpPath;
    // atoi gives 0 for text that is not a number. Any argument that is not a recognized option
    // with a value becomes the folder, and the last such argument wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--messages") == 0 && i + 1 < argc)
            messages = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--conversations") == 0 && i + 1 < argc)
            conversations = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            dumpPath = QString::fromLocal8Bit(argv[++i]);
        else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    // The temporary folder and its databases are removed when this pointer is destroyed at the end
    // of main. A named folder keeps them for the next run.
    std::unique_ptr<QTemporaryDir> temporary;
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    // The device subfolder the controller points at must exist before the read.
    QDir().mkpath(folder + QStringLiteral("/device"));
    // A trailing '/' is needed because every file name below is appended directly.
    folder = QDir(folder).absolutePath() + QLatin1Char('/');

    // Writes only when either database is missing. An existing pair is read as it is, even if
    // written with other counts, so the read figures come from the read and not from the options.
    if (!QFileInfo::exists(folder + QStringLiteral("amessage.db")) ||
        !QFileInfo::exists(folder + QStringLiteral("acontact.db"))) {
        QElapsedTimer timer;
        timer.start();
        generate(folder, messages, conversations);
        std::printf("wrote %d messages in %d conversations in %.1f s\n", messages, conversations,
                    timer.elapsed() / 1000.0);
    }

    AndroidMessageManager reader;
    BenchController controller(folder);
    BenchProvider provider(reader);
    reader.setController(&controller);
    // Makes the provider the process-wide one, so lookups through MessageRecordListProvider reach
    // this reader.
    MessageRecordListProvider::setCurrent(&provider);
    reader.clear();
    reader.setFMessageDBPath(folder + QStringLiteral("amessage.db"));
    reader.setFAddressBookDBPath(folder + QStringLiteral("acontact.db"));

    // Memory is sampled around readSMSDB alone. A growth of 400,000 KiB over 1,000,000 records
    // prints about 410 bytes per message.
    const long before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    reader.readSMSDB(2, 100, 1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long after = residentKiB();
    // Only list 0 is counted, for both messages and conversations.
    const qsizetype read = reader.GetMessageRecordList(0).size();
    std::printf("read %lld messages in %lld conversations in %.2f s: %.0f messages per second\n",
                static_cast<long long>(read), static_cast<long long>(reader.GetMessageIndexList(0).size()),
                seconds, read / seconds);
    std::printf("resident memory: %ld KiB before, %ld KiB after: %.0f bytes per message\n", before, after,
                read ? (after - before) * 1024.0 / read : 0.0);
    // With --dump the run ends after the dump, so neither the sort timing nor the phases below
    // run.
    if (!dumpPath.isEmpty()) {
        dump(reader, dumpPath);
        return 0;
    }
    timer.restart();
    const auto* sorted = reader.GetMessageIndexListSort(0);
    // A null sorted list prints as 0 entries.
    std::printf("sorted conversation list: %zu entries in %.3f s\n", sorted ? sorted->size() : 0,
                timer.nsecsElapsed() / 1e9);

    // The same read step by step, to show where the time goes.
    reader.clear();
    reader.setFMessageDBPath(folder + QStringLiteral("amessage.db"));
    reader.setFAddressBookDBPath(folder + QStringLiteral("acontact.db"));
    // The step-by-step pass opens both databases itself, since it calls the read steps one by one
    // on a cleared reader.
    reader.OpenDBMessageReadOnly();
    reader.OpenDBAddressBookReadOnly();
    AndroidMessageManager::TDataStringList data;
    AndroidMessageManager::TCanonicalAddressesDictionary canonical;
    AndroidMessageManager::TRawContactsDictionary raw;
    quint64 maxPartID = 0;
    // Times one step and prints its name padded to 28 columns. Steps capture by reference, so they
    // share the containers declared above.
    const auto phase = [&](const char* name, const std::function<void()>& step) {
        QElapsedTimer t;
        t.start();
        step();
        std::printf("  %-28s %7.3f s\n", name, t.nsecsElapsed() / 1e9);
    };
    // The data, canonical and raw containers are handed from this phase to the thread and part
    // phases, and maxPartID from the parts phase to the file-transfer phase. The phases therefore
    // run in this order.
    phase("contacts and SIM cards", [&] {
        reader.ReadDBAddressBook_Siminfo();
        reader.ReadDBAddressBook_Contacts();
        reader.ReadDBAddressBook_Data(data);
        reader.ReadDBAddressBook_CanonicalAddresses(canonical);
        reader.ReadDBAddressBook_RawContacts(raw);
        reader.ReadDBAddressBook_Groups();
    });
    phase("threads", [&] {
        reader.ReadDBMessage_Threads(canonical, raw, data);
        reader.ReadDBMessage_ThreadsSMS(canonical, raw, data);
    });
    phase("MMS headers", [&] { reader.ReadDBMessage_Pdu(); });
    phase("SMS", [&] { reader.ReadDBMessage_sms(); });
    phase("MMS parts", [&] { reader.ReadDBMessage_Part(maxPartID, data, raw); });
    phase("file transfers and chat", [&] {
        reader.ReadDBMessage_IMFt(maxPartID);
        reader.ReadDBMessage_IMChat();
    });
    return 0;
}
