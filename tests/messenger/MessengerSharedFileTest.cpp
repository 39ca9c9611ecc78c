// A message whose only content is a shared file, in each kind of download: it is kept in the
// working database, shown as an attachment named by its file (the file when it came with the
// download, a missing attachment carrying its name when it did not), found by the search,
// written into a saved text, and the same again once archived and read back.
#include "MessengerFixture.h"

#include "iphone/historyModeliTunesProtocol.h"
#include "messenger/MessengerWorkingDatabase.h"
#include "model/MessageRecordListProvider.h"
#include "output/ArchiveFileWriter.h"
#include "output/ArchiveReader.h"
#include "output/TextFileWriter.h"
#include "output/archiveWriterHost.h"
#include "output/saveWriterHost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

// One download layout: the label used for test names and output, and the backuptype number that
// writeDownload and the test branch on. Here 1 is the plain layout, 2 the encrypted inbox and 3
// the encrypted flat layout.
struct Kind {
    const char* name;
    quint64 backuptype;
};

// Lets googletest print a Kind by its name in failure messages instead of as raw bytes.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

QJsonObject uri(const QString& path) { return {{QStringLiteral("uri"), path}}; }

// Ida sends a file that came with the download and one that did not, each alone; the owner
// answers in text. Written into the data folder's working copy, where the window puts it.
void writeDownload(const MessengerFixture& f, const QString& data, quint64 backuptype) {
    // f.write takes paths relative to the fixture root, so paths built from data have the root
    // prefix cut off with mid(f.root().size()). This relies on data starting with f.root().
    const QString plain = data + QStringLiteral("facebook/facebook/");
    const QString encrypted = data + QStringLiteral("facebook/encrypted/");
    // Flat layout: one camelCase JSON per thread under messages/, with media URIs relative to that
    // folder. Only report_2023.pdf is written, so minutes_old.docx is the file that did not come
    // with the download.
    if (backuptype == 3) {
        const QString messages = encrypted.mid(f.root().size()) + QStringLiteral("messages/");
        f.write(messages + QStringLiteral("media/report_2023.pdf"), "%PDF-1.4 report");
        const auto shared = [](qint64 ms, const char* path) {
            return QJsonObject{{QStringLiteral("senderName"), QStringLiteral("Ida")},
                               {QStringLiteral("timestamp"), ms},
                               {QStringLiteral("type"), QStringLiteral("media")},
                               {QStringLiteral("media"), QJsonArray{uri(QString::fromLatin1(path))}}};
        };
        f.writeJson(messages + QStringLiteral("Ida_7.json"),
                    QJsonObject{{QStringLiteral("participants"),
                                 QJsonArray{QStringLiteral("Me"), QStringLiteral("Ida")}},
                                {QStringLiteral("threadName"), QStringLiteral("Ida_7")},
                                {QStringLiteral("messages"),
                                 QJsonArray{shared(1700000000000, "./media/report_2023.pdf"),
                                            shared(1700000060000, "./media/minutes_old.docx"),
                                            QJsonObject{{QStringLiteral("senderName"), QStringLiteral("Me")},
                                                        {QStringLiteral("timestamp"), qint64(1700000120000)},
                                                        {QStringLiteral("text"), QStringLiteral("Thanks")},
                                                        {QStringLiteral("type"), QStringLiteral("text")}}}}});
        return;
    }
    // The inbox and plain layouts share one conversation, listed newest first, with URIs that
    // include the thread folder. They differ in root, thread folder, the owner's sender name
    // ("@me" or "Me") and the JSON writer used.
    const bool inbox = backuptype == 2;
    const QString root = inbox ? encrypted : plain;
    const QString thread = inbox ? QStringLiteral("messages/inbox/ida_7/")
                                 : QStringLiteral("your_facebook_activity/messages/inbox/ida_7/");
    const QString owner = inbox ? QStringLiteral("@me") : QStringLiteral("Me");
    f.write(root.mid(f.root().size()) + thread + QStringLiteral("files/report_2023.pdf"), "%PDF-1.4 report");
    const auto shared = [&](qint64 ms, const char* name) {
        return QJsonObject{{QStringLiteral("sender_name"), QStringLiteral("Ida")},
                           {QStringLiteral("timestamp_ms"), ms},
                           {QStringLiteral("files"),
                            QJsonArray{uri(thread + QStringLiteral("files/") + QString::fromLatin1(name))}}};
    };
    const QJsonObject conversation{
        {QStringLiteral("participants"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Ida")}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Me")}}}},
        {QStringLiteral("title"), QStringLiteral("Ida")},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("sender_name"), owner},
                                {QStringLiteral("timestamp_ms"), qint64(1700000120000)},
                                {QStringLiteral("content"), QStringLiteral("Thanks")}},
                    shared(1700000060000, "minutes_old.docx"), shared(1700000000000, "report_2023.pdf")}}};
    if (inbox) {
        f.writeJson(root.mid(f.root().size()) + thread + QStringLiteral("message_1.json"), conversation);
    } else {
        // Only the plain layout gets an autofill file, whose FULL_NAME matches the "Me" sender.
        f.writePlainJson(QStringLiteral("facebook/facebook/your_facebook_activity/messages/"
                                        "autofill_information.json"),
                         QJsonObject{{QStringLiteral("autofill_information_v2"),
                                      QJsonObject{{QStringLiteral("FULL_NAME"), QJsonArray{owner}}}}});
        f.writePlainJson(root.mid(f.root().size()) + thread + QStringLiteral("message_1.json"), conversation);
    }
}

// The reader's records as the search and the writers reach them.
class Lists : public MessageRecordListProvider {
public:
    // Holds a reference to the reader, so the reader must outlive it.
    explicit Lists(MessengerMessageManager& reader) : reader_(reader) {}
    const TMessageRecordDictionary* GetMessageRecordList(quint64, quint64 dbTypeMain) override {
        return &reader_.GetMessageRecordList(dbTypeMain);
    }

private:
    MessengerMessageManager& reader_;
};

// Collects search hits into results and reports an empty data folder.
class Results : public ReaderControllerInterface {
public:
    QString getDeviceTypeDataDir(bool) override { return {}; }
    TSearchResultDictionary* SearchResultDictionary() override { return &results; }
    TSearchResultDictionary results;
};

// The save panel's step 3 with every conversation of the reader chosen.
class SaveHost : public saveWriterHost {
public:
    explicit SaveHost(MessengerMessageManager& reader) : reader_(reader) {}
    int step3ContactCount() const override { return int(reader_.GetMessageIndexList(0).size()); }
    // Every conversation counts as chosen: rows index the conversation list's values() in order,
    // and an out-of-range row gives a null pointer from value().
    TMessageIndexRecordPtr step3ContactAtRow(int row) const override {
        return reader_.GetMessageIndexList(0).values().value(row);
    }
    quint64 CurrentMessageSourceCopy() const override { return MessageSourceCode::Messenger; }
    quint64 CurrentDBTypeMainCopy() const override { return 0; }
    const TMessageRecordDictionary* GetMessageRecordList(quint64, quint64 dbTypeMain) const override {
        return &reader_.GetMessageRecordList(dbTypeMain);
    }
    QString GetContactNames(quint64, const TMessageRecord& record, quint64 formats,
                            quint64 lengthLimit) const override {
        return reader_.GetContactNames(record, formats, lengthLimit);
    }
    quint64 senderInfoSetting() const override { return 1; }
    // Does nothing, because the reader already holds every record before the writer runs.
    void readConversationMessages(const TMessageIndexRecordPtr&, quint64, quint64) override {}
    void showLoaderNote(const QString&) override {}

private:
    MessengerMessageManager& reader_;
};

// The Messenger row selected in a data folder, for the archive writer.
class ArchiveHost : public archiveWriterHost {
public:
    explicit ArchiveHost(const QString& data) : data_(data) {}
    quint64 getCurrentSource() const override { return 10; }
    QString dataStorePath() const override { return data_; }
    // The device folder is data + "facebook/", the parent of both facebook/facebook/ and
    // facebook/encrypted/, so either layout's files fall beneath it.
    QString getDeviceTypeDataDir() const override { return data_ + QStringLiteral("facebook/"); }
    qint64 ignoreMMSButtonState() const override { return 0; }
    void writeDeviceDescription(quint64) override {}
    historyModeliTunesProtocol* backupModel() const override { return nullptr; }
    iTunesBackupInfoPtr selectedBackup() const override { return nullptr; }

private:
    QString data_;
};

// What the reader holds of Ida's conversation: the chain without keys and participant keys
// (the flat layout lists the owner first).
QStringList idaChain(MessengerMessageManager& reader) {
    // Removes each line's leading key, up to the first space, and its " a<n>" field. Lines from
    // the three layouts, whose keys and participant order differ, then compare equal.
    QStringList lines;
    for (const QString& key : reader.GetMessageIndexList(0).keys())
        for (QString line : MessengerFixture::chain(reader, key))
            lines << line.remove(QRegularExpression(QStringLiteral("^\\S+ ")))
                         .remove(QRegularExpression(QStringLiteral(" a\\d+")));
    return lines;
}

// Where the attachment of the file at hand points.

QString sharedFilePath(MessengerMessageManager& reader) {
    // Returns the path of the first File record whose attachment key has an attachment record, or
    // an empty string when there is none.
    for (const TMessageRecordPtr& record : reader.GetMessageRecordList(0)) {
        TAttachmentRecordPtr attachment;
        if (record->MessageType() == MessageTypeCode::File &&
            reader.GetAttachmentRecord(record->AttachmentFullKey(), attachment))
            return attachment->value(QStringLiteral("attachmentpath")).toString();
    }
    return {};
}

// The records the search finds for a text, by their texts.
QStringList found(MessengerMessageManager& reader, const QString& text) {
    Lists lists(reader);
    // The search reads records through the current provider and reports into the controller. Both
    // are set only around the call and cleared after, so no pointer to these locals outlives the
    // function.
    MessageRecordListProvider::setCurrent(&lists);
    Results controller;
    reader.setController(&controller);
    reader.searchSMSDB(1, 100, text);
    MessageRecordListProvider::setCurrent(nullptr);
    reader.setController(nullptr);
    QStringList texts;
    // Each hit maps back to its record through messagerecordkey, and a key without a record shows
    // as "<no record>". Sorting makes the result independent of hit order.
    for (const QVariantHash& hit : controller.results) {
        const TMessageRecordPtr record =
            reader.GetMessageRecordList(0).value(hit.value(QStringLiteral("messagerecordkey")).toString());
        texts << (record ? QStringLiteral("%1 @%2")
                               .arg(record->MSG())
                               .arg(hit.value(QStringLiteral("unixtime")).toLongLong())
                         : QStringLiteral("<no record>"));
    }
    texts.sort();
    return texts;
}

QByteArray savedText(MessengerMessageManager& reader, const QString& folder) {
    QDir().mkpath(folder);
    SaveHost host(reader);
    const TextFileWriter::Result result = TextFileWriter(host).run(folder);
    // Exactly one output file is expected. Otherwise the count is returned in angle brackets, so
    // the comparison fails with a readable value.
    if (result.files.size() != 1) return "<" + QByteArray::number(result.files.size()) + " files>";
    QFile file(result.files.first());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class SharedFile : public ::testing::TestWithParam<Kind> {};

}  // namespace

TEST_P(SharedFile, IsKeptShownSearchedSavedAndArchived) {
    const quint64 backuptype = GetParam().backuptype;
    MessengerFixture f;
    // The data folder: the working database is f.root() + "fbm.db", the download's copy below.
    const QString data = f.root();
    writeDownload(f, data, backuptype);
    MessengerMessageManager reader;
    // Plain downloads set the backup folder. Encrypted ones set the encrypted folder and must pass
    // CheckEncryptedMessageBackup on its messages/ folder before the import.
    if (backuptype == 1) {
        reader.setFMessageBackupFolder(data + QStringLiteral("facebook/facebook/"));
    } else {
        reader.setFEncryptedMessageBackupFolder(data + QStringLiteral("facebook/encrypted/"));
        ASSERT_TRUE(
            reader.CheckEncryptedMessageBackup(data + QStringLiteral("facebook/encrypted/messages/")));
    }
    bool read = false;
    // importDownload must report Placed and set read, and the checks below then inspect both the
    // working database and the reader's records.
    ASSERT_EQ(MessengerWorkingDatabase::importDownload(reader, data, read),
              MessengerWorkingDatabase::Outcome::Placed);
    ASSERT_TRUE(read);

    // In the working database: a "file" item each, and message rows of no text that list them.
    const QStringList items = f.rows(QStringLiteral("SELECT type, content FROM mms ORDER BY id"));
    ASSERT_EQ(items.size(), 2) << items.join(u'\n').toStdString();
    for (const QString& item : items)
        EXPECT_TRUE(item.startsWith(QStringLiteral("file|{\"uri\":"))) << item.toStdString();
    // Exactly the two file-only messages are stored with empty content.
    EXPECT_EQ(f.rows(QStringLiteral("SELECT content, mmsids FROM messages WHERE content = ''")).size(), 2);

    // Shown as an attachment named by its file: the file at hand, the other one missing.
    const QStringList expected{QStringLiteral("t128 d2 @1700000000 report_2023.pdf"),
                               QStringLiteral("t2048 d2 @1700000060 minutes_old.docx"),
                               QStringLiteral("t2 d1 @1700000120 Thanks")};
    EXPECT_EQ(idaChain(reader), expected);
    const QString shared = sharedFilePath(reader);
    // Whichever layout it came from, the path must lie under data/facebook/, end with the file's
    // name and exist on disk.
    EXPECT_TRUE(shared.startsWith(data + QStringLiteral("facebook/")) &&
                shared.endsWith(QStringLiteral("/report_2023.pdf")) && QFile::exists(shared))
        << shared.toStdString();

    // Found by their names, with the search's wildcards; a text still finds only itself.
    EXPECT_EQ(found(reader, QStringLiteral("REPORT")),
              QStringList{QStringLiteral("report_2023.pdf @1700000000")});
    EXPECT_EQ(found(reader, QStringLiteral("min_tes")),
              QStringList{QStringLiteral("minutes_old.docx @1700000060")});
    EXPECT_EQ(found(reader, QStringLiteral("Thanks")), QStringList{QStringLiteral("Thanks @1700000120")});
    EXPECT_TRUE(found(reader, QStringLiteral("files/")).isEmpty());

    // Written into a saved text, in the conversation's order.
    const QByteArray text = savedText(reader, f.root() + QStringLiteral("saved/"));
    // Each name must stand alone on its own line, in the order report, minutes, Thanks. report > 0
    // also requires some text before the first.
    const qsizetype report = text.indexOf("\nreport_2023.pdf\n");
    const qsizetype minutes = text.indexOf("\nminutes_old.docx\n");
    EXPECT_TRUE(report > 0 && minutes > report && text.indexOf("\nThanks\n") > minutes) << text.toStdString();

    // Archived and opened again: the same conversation, the file from the archive.
    ArchiveHost host(data);
    const QString archive = f.root() + QStringLiteral("ida.pkra");
    ASSERT_TRUE(ArchiveFileWriter(host).compressFacebookPKRV(archive, false, 1, 100));
    const QString opened = f.root() + QStringLiteral("opened/");
    ASSERT_TRUE(ArchiveReader::unpack(archive, opened, 0, 0, QByteArray(), 0).ok);
    MessengerMessageManager back;
    back.setFMessageDBPath(opened + QStringLiteral("fbmt.db"));
    back.setFMessageBackupFolder(opened + QStringLiteral("attachment/facebook/"));
    back.setFEncryptedMessageBackupFolder(opened + QStringLiteral("attachment/encrypted/"));
    ASSERT_TRUE(back.ReadMorvaxBackup(2, 50));
    // Pending events run once after the read, before the chain is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(idaChain(back), expected);
    // shared is data + "facebook/…/report_2023.pdf", and mid(data.size() + 9) drops data and the
    // nine characters of "facebook/". The read-back path must be opened/attachment/ followed by
    // the rest.
    EXPECT_EQ(sharedFilePath(back), opened + QStringLiteral("attachment/") + shared.mid(data.size() + 9));
    EXPECT_EQ(found(back, QStringLiteral("report")),
              QStringList{QStringLiteral("report_2023.pdf @1700000000")});
    // The read-back's saved text must equal the first one byte for byte.
    EXPECT_EQ(savedText(back, f.root() + QStringLiteral("saved-again/")), text);
}

// Runs the test once per layout, and the name generator gives the variants the suffixes Plain,
// EncryptedInbox and EncryptedFlat.
INSTANTIATE_TEST_SUITE_P(Downloads, SharedFile,
                         ::testing::Values(Kind{"Plain", 1}, Kind{"EncryptedInbox", 2},
                                           Kind{"EncryptedFlat", 3}),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });
