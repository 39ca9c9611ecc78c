// The walk through a download: the owner's name, the activity folders, their conversation
// groups and each conversation's message files.
#include "messenger/JsonStringHelpers.h"
#include "messenger/MessengerMessageManager.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace {

// Gives nothing when RegularFile::readAll gives nothing, and every caller turns that into false;
// the bytes are decoded as UTF-8.
std::optional<QString> readText(const QString& path) {
    const std::optional<QByteArray> bytes = RegularFile::readAll(path);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

// The object at the end of the keys, or nothing.
QJsonObject objectOf(const QJsonDocument& document) {
    return document.isObject() ? document.object() : QJsonObject();
}

}  // namespace

// FMessageBackupFolder_ is joined to the relative path as it stands, so it must end in a slash.
bool MessengerMessageManager::ReadFacebookBackup_profile_information() {
    if (FMessageBackupFolder_.isEmpty()) return false;
    const QString path = FMessageBackupFolder_ +
                         QStringLiteral("personal_information/profile_information/profile_information.json");
    if (!QFileInfo::exists(path)) return false;
    const std::optional<QString> text = readText(path);
    if (!text) return false;
    // The raw text is stored in the config table before parsing, so it is kept even when no name
    // is found in it.
    AddToDB_Config(QStringLiteral("profile_information.json"), *text);
    return Parse_profile_information(*text);
}

// Same steps as the profile read, but inside the given messages folder, which must also end in a
// slash.
bool MessengerMessageManager::ReadFacebookBackup_autofill_information(const QString& messagesFolder) {
    if (messagesFolder.isEmpty()) return false;
    const QString path = messagesFolder + QStringLiteral("autofill_information.json");
    if (!QFileInfo::exists(path)) return false;
    const std::optional<QString> text = readText(path);
    if (!text) return false;
    AddToDB_Config(QStringLiteral("autofill_information.json"), *text);
    return Parse_autofill_information(*text);
}

bool MessengerMessageManager::Parse_profile_information(const QString& text) {
    if (text.isEmpty()) return false;
    // toObject on a missing or non-object value gives an empty object, so the chain of lookups
    // cannot fail part way and all checks come after it.
    const QJsonObject top = objectOf(getDictionaryFromString(text, 1, nullptr));
    const QJsonValue profile = top.value(QLatin1String("profile_v2"));
    const QJsonValue name = profile.toObject().value(QLatin1String("name"));
    const QJsonValue fullName = name.toObject().value(QLatin1String("full_name"));
    if (!profile.isObject() || !name.isObject() || !fullName.isString() || fullName.toString().isEmpty())
        return false;
    // A name is added only when none is recorded yet, so whichever source is read first wins; true
    // is still returned when a name was already there.
    if (MyIDCount() == 0) AddMyID(fullName.toString());
    return true;
}

bool MessengerMessageManager::Parse_autofill_information(const QString& text) {
    if (text.isEmpty()) return false;
    const QJsonObject top = objectOf(getDictionaryFromString(text, 1, nullptr));
    const QJsonValue autofill = top.value(QLatin1String("autofill_information_v2"));
    const QJsonValue names = autofill.toObject().value(QLatin1String("FULL_NAME"));
    if (!autofill.isObject() || !names.isArray() || names.toArray().isEmpty()) return false;
    // Only the first entry of the FULL_NAME array is used, and it must be a non-empty string.
    const QJsonValue first = names.toArray().first();
    if (!first.isString() || first.toString().isEmpty()) return false;
    if (MyIDCount() == 0) AddMyID(first.toString());
    return true;
}

bool MessengerMessageManager::ReadFacebookBackup_activity(const QString& activityFolder, quint64& progress) {
    const QString messages = activityFolder + QStringLiteral("messages/");
    if (!QFileInfo(messages).isDir()) return false;
    // The autofill result is not used: the download's threads are read whether or not a name is
    // found there.
    ReadFacebookBackup_autofill_information(messages);
    // The groups are read in this fixed order, and a group folder that is absent is skipped.
    for (const char* group : {"filtered_threads/", "archived_threads/", "e2ee_cutover/", "inbox/"}) {
        const QString groupFolder = messages + QLatin1String(group);
        const QDir dir(groupFolder);
        if (!dir.exists()) continue;
        const QFileInfoList threads = dir.entryInfoList(
            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        // Thread folders come in name order, with links left out; after a stop, the remaining
        // threads are skipped and true is still returned.
        for (const QFileInfo& thread : threads)
            if (!stopRequested())
                ReadFacebookBackup_thread_V1(groupFolder + thread.fileName() + QLatin1Char('/'), 1, progress);
    }
    return true;
}

bool MessengerMessageManager::ReadFacebookBackup_thread_V1(const QString& threadFolder, quint64 backuptype,
                                                           quint64& progress) {
    const QDir dir(threadFolder);
    if (threadFolder.isEmpty() || !dir.exists()) return false;
    struct MessageFile {
        QString name;
        quint64 size;
    };
    std::vector<MessageFile> files;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (!entry.isFile()) continue;  // a pipe or a device named like a message file is none
        const QString name = entry.fileName();
        if (name.contains(QLatin1String("message")) && name.contains(QLatin1String(".json")))
            files.push_back({name, quint64(entry.size())});
    }
    if (files.empty()) return false;
    // Plain character order, as the download's own listing: "message_10" before "message_2".
    std::sort(files.begin(), files.end(),
              [](const MessageFile& a, const MessageFile& b) { return a.name < b.name; });
    // One thread number serves every file of the folder: it starts at 0 and is handed by reference
    // to each file's read in turn.
    quint64 threadID = 0;
    for (const MessageFile& file : files) {
        if (stopRequested()) break;
        // A file that fails is listed in skippedFiles_ and the walk goes on with the next file.
        if (!ReadFacebookBackup_messages_V1(threadFolder + file.name, threadID, backuptype, file.size,
                                            progress))
            skippedFiles_.append(threadFolder + file.name);
        // A batch may be committed after every file, a failed one included.
        maybeCommitBatch();
    }
    return true;
}

// Reads a single message file with a thread number of its own; true is returned on every path, and
// a failure shows only in skippedFiles_.
bool MessengerMessageManager::ReadFacebookBackup_thread_V2(const QString& filePath, quint64 backuptype,
                                                           quint64& progress, quint64 fileSize) {
    quint64 threadID = 0;
    if (stopRequested()) return true;
    if (!ReadFacebookBackup_messages_V2(filePath, threadID, backuptype, fileSize, progress))
        skippedFiles_.append(filePath);
    maybeCommitBatch();
    return true;
}
