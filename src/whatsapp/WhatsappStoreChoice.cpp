/*
 * Picks which file under an Android WhatsApp folder's Databases directory is read as the message
 * store, passing over encrypted copies, and checks whether a file carries the SQLite header.
 */
#include "whatsapp/WhatsappStoreChoice.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

bool WhatsappStoreChoice::isEncryptedName(const QString& fileName) {
    // Matches anywhere in the name, ignoring case: ".crypt" or ".krypt", optional digits, then a
    // dot or the end. "msgstore.db.crypt15.bak" matches; "msgstore.db.cryptic" does not.
    static const QRegularExpression encrypted(QStringLiteral("\\.[ck]rypt\\d*(\\.|$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    return encrypted.match(fileName).hasMatch();
}

bool WhatsappStoreChoice::isDatabaseFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The 16-byte header includes its trailing zero byte; a shorter file reads fewer bytes and so
    // does not match.
    return file.read(16) == QByteArrayView("SQLite format 3\0", 16);
}

QString WhatsappStoreChoice::storeIn(const QString& folder, const QString& named) {
    const QString databases = folder + QStringLiteral("Databases/");
    // A name from the phone is a file name in the folder, nothing more.
    if (!named.isEmpty() && !named.contains(QLatin1Char('/')) && named != QLatin1String("..") &&
        !isEncryptedName(named) && QFileInfo(databases + named).isFile())
        return databases + named;
    // The fallback also walks subdirectories and sorts whole paths. For example, msgstore.db sorts
    // after msgstore-1.db, because '.' follows '-', and is the one chosen.
    QStringList entries;
    QDirIterator it(databases, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!isEncryptedName(QFileInfo(path).fileName())) entries << path;
    }
    entries.sort();
    return entries.isEmpty() ? QString() : entries.last();
}
