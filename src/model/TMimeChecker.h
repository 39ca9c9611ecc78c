#pragma once

#include <QHash>
#include <QString>

// Types attachments: the MIME type of a file extension, the message type and saved-copy
// extensions of an attachment from its name and MIME type, and the system's description
// of a type. One process-wide instance with a fixed table; safe to read from any thread.
class TMimeChecker {
public:
    static TMimeChecker& sharedInstance();

    // The table's value for the extension (any case), else the system's preferred type,
    // else empty.
    QString GetMIMEFromExt(const QString& ext) const;
    // Types an attachment; false only when the message type comes out 1024 (unknown).
    // ext1 and ext2 include their leading dot, or are empty.
    bool GetMimeTypeDetails(const QString& fileName, const QString& mime, quint64& messageType, QString& ext1,
                            QString& ext2) const;
    QString descriptionFromMIME(const QString& mime) const;
    QString descriptionFromExt(const QString& ext) const;

    // The text after the last dot of the name's last path component; empty without a dot.
    static QString extensionOf(const QString& fileName);
    // Rows of the built-in table, duplicates included.
    static qsizetype tableRowCount();

private:
    TMimeChecker();
    QHash<QString, QString> FExtMIME_;
};
