/*
 * Test helpers that stage message downloads inside a temporary folder, unpack the template
 * database next to them and read the outcome back. write creates any missing parent folders, and
 * the two JSON writers only choose the byte form they hand to it. unpackTemplate and reader leave
 * a MessengerMessageManager working on root + fbm.db. rows opens that same file read-only, so it
 * sees what a reader wrote only once the template has been unpacked there. describe and chain turn
 * in-memory records into one-line strings that tests compare as lists.
 */
#include "MessengerFixture.h"

#include "model/TemplateZip.h"
#include "output/ArchiveReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <sqlite3.h>

MessengerFixture::MessengerFixture() = default;

void MessengerFixture::write(const QString& relative, const QByteArray& bytes) const {
    const QString path = root() + relative;
    // Parent folders are made first, so a nested path such as a thread's photos/a.jpg can be
    // written in one call; a file that cannot be opened is left unwritten without a report.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QByteArray MessengerFixture::plainJson(const QJsonObject& object) {
    const QByteArray utf8 = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray out;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else
            out += "\\u00" + QByteArray::number(byte, 16);
    }
    return out;
}

void MessengerFixture::writePlainJson(const QString& relative, const QJsonObject& object) const {
    write(relative, plainJson(object));
}

void MessengerFixture::writeJson(const QString& relative, const QJsonObject& object) const {
    write(relative, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString MessengerFixture::unpackTemplate() const {
    // Each call unpacks a fresh copy of the fbm template into root with the template's password,
    // so every fixture works on its own database.
    ArchiveReader::decompressZIP(TemplateZip::resourcePath(QStringLiteral("fbm")), root(), 0, 0,
                                 TemplateZip::password(), 0);
    return root() + QStringLiteral("fbm.db");
}

std::unique_ptr<MessengerMessageManager> MessengerFixture::reader() const {
    auto reader = std::make_unique<MessengerMessageManager>();
    reader->setFMessageDBPath(unpackTemplate());
    return reader;
}

QStringList MessengerFixture::rows(const QString& sql) const {
    QStringList result;
    sqlite3* db = nullptr;
    // A failed open still needs sqlite3_close, and it gives a single <cannot open> row, so
    // comparisons fail visibly instead of matching an empty list.
    if (sqlite3_open_v2((root() + QStringLiteral("fbm.db")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("<cannot open>")};
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                columns << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
            }
            result << columns.join(QLatin1Char('|'));
        }
    } else {
        // A query that does not prepare yields one <error …> row holding sqlite's message instead
        // of an empty result.
        result << QStringLiteral("<error %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

QString MessengerFixture::describe(const TMessageRecord& record) {
    QString reactions;
    // Reactions are written in the map's key order, each as {text count}; the import test expects
    // {❤ 2} for two identical reactions.
    const QVariantMap map = record.GetAdditionalInfo(QStringLiteral("MessageReaction")).toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        reactions += QStringLiteral("{%1 %2}").arg(it.key()).arg(it.value().toLongLong());
    // Text and reactions fill %6 and %7 in one arg call, so a % sign inside the message text is
    // not taken as a further placeholder.
    return QStringLiteral("%1 t%2 d%3 a%4 @%5 %6%7")
        .arg(record.Key())
        .arg(record.MessageType())
        .arg(record.Direction())
        .arg(record.MessageAccountRecordKey())
        .arg(qint64(record.UnixTime()))
        .arg(record.MSG(), reactions);
}

QStringList MessengerFixture::chain(MessengerMessageManager& reader, const QString& conversationKey) {
    QStringList result;
    const TMessageIndexRecordPtr conversation = reader.GetMessageIndexList(0).value(conversationKey);
    if (!conversation) return result;
    const TMessageRecordDictionary& records = reader.GetMessageRecordList(0);
    QString key = conversation->FirstMessageRecordKey();
    // The walk starts at the conversation's first record key and follows each record's next key.
    // It stops at an empty or unknown key, and the step budget of records.size() ends it even if
    // the links form a loop.
    for (qsizetype steps = records.size(); !key.isEmpty() && steps-- > 0;) {
        const TMessageRecordPtr record = records.value(key);
        if (!record) break;
        result << describe(*record);
        key = record->NextMessageRecordKey();
    }
    return result;
}
