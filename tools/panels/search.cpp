// pavrondel_search <folder> --ios|--android [--contacts] [--words] <text>
//
// Reads a folder with the reader of its source, as the dump tools do (iOS: "sms.db" with
// the folder's address books; Android: a data folder with "amessage.db" and "acontact.db"),
// runs one search as the search page would, and prints one line per hit as its grid shows
// it, in the result table's order: message hits "name<TAB>text<TAB>date", contact hits
// "name<TAB>date". With no hit the "No results" text goes to standard error and the exit
// code is 1. The files are only read.

#include "android/AndroidMessageManager.h"
#include "iosmessages/SMSMessageManager.h"
#include "model/MessageRecordListProvider.h"
#include "panels/ContactSearch.h"
#include "panels/SearchCellTexts.h"
#include "panels/SearchTextRules.h"
#include "platform/CommandLineCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

constexpr const char* kUsage =
    "usage: pavrondel_search <folder> --ios|--android [--contacts] [--words] <text>\n"
    "  --ios       the folder holds sms.db (and AddressBook.sqlitedb, AddressBookImages.sqlitedb)\n"
    "  --android   the folder is a data folder with amessage.db and acontact.db\n"
    "  --contacts  search the conversations' names and participants instead of the messages\n"
    "  --words     word mode: the text is words separated by spaces\n"
    "  prints one line per hit: name<TAB>text<TAB>date (messages) or name<TAB>date (contacts)\n";

// Stands in for the application's controller. The readers get their data folder from it, searches
// fill the result dictionary it holds, and it serves record lists only for its one source.
class SearchToolController : public ReaderControllerInterface, public MessageRecordListProvider {
public:
    SearchToolController(QString folder, MessageManager& reader, quint64 source)
        : folder_(std::move(folder)), reader_(reader), source_(source) {}
    QString getDeviceTypeDataDir(bool relativeOnly) override {
        // For Android both forms point into a "device/" subfolder. For iOS the relative form is
        // the folder's own name with a slash, so "/data/phone/" gives "phone/", and the full form
        // is the folder itself.
        if (source_ == MessageSourceCode::AndroidMessages)
            return relativeOnly ? QStringLiteral("device/") : folder_ + QStringLiteral("device/");
        return relativeOnly ? QDir(folder_).dirName() + QLatin1Char('/') : folder_;
    }
    TSearchResultDictionary* SearchResultDictionary() override { return &results_; }
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override {
        // A request for any other source gets null rather than this reader's records.
        return source == source_ ? &reader_.GetMessageRecordList(dbTypeMain) : nullptr;
    }
    // This is the same dictionary that SearchResultDictionary hands to the reader, so main can
    // clear it before the search and read the hits from it afterwards.
    TSearchResultDictionary& results() { return results_; }

private:
    QString folder_;
    MessageManager& reader_;
    quint64 source_;
    TSearchResultDictionary results_;
};

// The address books are optional, and each is read only when its file exists. Only the message
// read decides the result, and the data is marked loaded only after that read succeeds.
bool readIos(SMSMessageManager& reader, const QString& folder) {
    reader.clear();
    reader.readSettingsiDevice();
    reader.setFMessageDBPath(folder + QStringLiteral("sms.db"));
    reader.setFAddressBookDBPath(folder + QStringLiteral("AddressBook.sqlitedb"));
    reader.setFAddressBookImagesDBPath(folder + QStringLiteral("AddressBookImages.sqlitedb"));
    if (QFileInfo::exists(reader.FAddressBookDBPath())) reader.readAddressBook(1, 10, 1);
    if (QFileInfo::exists(reader.FAddressBookImagesDBPath())) reader.readAddressBookImages(1, 10, 1);
    reader.setMessageReadModeVersion(0);
    if (!reader.readSMSDB_mrmv1(2, 90, 1)) return false;
    reader.setDataLoadedNormalMessage(true);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // These four flags are the only options the check is told about; a non-negative result from it
    // ends the program with that code.
    const CommandLineCheck commandLine(kUsage, {{"--ios"}, {"--android"}, {"--contacts"}, {"--words"}});
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QCoreApplication app(argc, argv);
    QStringList positional;
    bool ios = false;
    bool android = false;
    bool contacts = false;
    bool words = false;
    // mid(1) skips the program name. Flags may stand anywhere, and every argument that is not one
    // of the four flags counts as positional.
    for (const QString& argument : app.arguments().mid(1)) {
        if (argument == QLatin1String("--ios"))
            ios = true;
        else if (argument == QLatin1String("--android"))
            android = true;
        else if (argument == QLatin1String("--contacts"))
            contacts = true;
        else if (argument == QLatin1String("--words"))
            words = true;
        else
            positional.append(argument);
    }
    // Comparing ios with android rejects both "neither" and "both", so exactly one source flag is
    // required, along with exactly two positional arguments: the folder and the text.
    if (positional.size() != 2 || ios == android) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    QString folder = QDir(positional.at(0)).absolutePath();
    // The trailing slash lets the database names be joined by plain concatenation: "data" becomes,
    // say, "/home/u/data/" and then "/home/u/data/sms.db".
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QString text = positional.at(1);
    QTextStream out(stdout);
    QTextStream err(stderr);

    // The controller holds a reference to this reader. Because the reader is declared first, it is
    // destroyed after the controller, so the reference stays valid for all of main.
    std::unique_ptr<MessageManager> reader;
    quint64 source = 0;
    if (ios) {
        reader = std::make_unique<SMSMessageManager>();
        source = MessageSourceCode::iOSMessages;
    } else {
        reader = std::make_unique<AndroidMessageManager>();
        source = MessageSourceCode::AndroidMessages;
    }
    SearchToolController controller(folder, *reader, source);
    // The global provider points at a local object that lives until main returns, which covers the
    // search and the printing.
    MessageRecordListProvider::setCurrent(&controller);
    bool read = false;
    // The concrete reader type selects the read sequence. Each reader is given the controller
    // before reading, so it finds its data folder and result dictionary there.
    if (auto* messages = dynamic_cast<SMSMessageManager*>(reader.get())) {
        messages->setController(&controller);
        read = readIos(*messages, folder);
    } else if (auto* phone = dynamic_cast<AndroidMessageManager*>(reader.get())) {
        phone->setController(&controller);
        phone->clear();
        phone->setFMessageDBPath(folder + QStringLiteral("amessage.db"));
        phone->setFAddressBookDBPath(folder + QStringLiteral("acontact.db"));
        // The loaded flag is set even when this read fails, but the check below then exits before
        // any search.
        read = phone->readSMSDB(2, 100, 1);
        phone->setDataLoadedNormalMessage(true);
    }
    if (!read) {
        err << "cannot read the messages of " << folder << "\n";
        return 1;
    }

    TSearchResultDictionary& results = controller.results();
    // The dictionary is emptied first, so only hits from this run are counted and printed.
    results.clear();
    // Contact mode searches the conversation list directly into the results. Message mode goes
    // through the reader, whose hits land in the controller's dictionary read just below.
    if (contacts)
        ContactSearch::SearchContact(SearchTextRules::contactSearchWords(text, words),
                                     &reader->GetMessageIndexList(0), results);
    else
        reader->searchSMSDB(SearchTextRules::messageSearchText(text, words));

    // When nothing is found, the page's own text, including its "\r\n", goes to standard error
    // with exit code 1.
    if (results.isEmpty()) {
        err << (contacts ? "No results were found in 'Contact'.\r\nYou can try research in 'Message'"
                         : "No results were found in 'Message'.\r\nYou can try research in 'Contact'")
            << "\n";
        return 1;
    }
    SearchCellTexts::Source cells;
    cells.records = &reader->GetMessageRecordList(0);
    cells.conversations = &reader->GetMessageIndexList(0);
    const QString table = contacts ? QStringLiteral("contact") : QStringLiteral("message");
    // Contact rows have two columns (name, date) and message rows have three (name, text, date).
    // Columns are numbered from 1 and passed to cellText as strings, for example "1".."3".
    const int columns = contacts ? 2 : 3;
    for (qint64 row = 0; row < results.size(); ++row) {
        QStringList cellTexts;
        for (int column = 1; column <= columns; ++column)
            cellTexts.append(SearchCellTexts::cellText(table, QString::number(column), row, results, cells));
        out << cellTexts.join(QLatin1Char('\t')) << "\n";
    }
    return 0;
}
