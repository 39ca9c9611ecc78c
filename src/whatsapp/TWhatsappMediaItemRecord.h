#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// One media row of the iPhone chat database: what a message carries beyond its text.
// Paths are relative to the app folder and come from outside: the loaders check them.
struct TWhatsappMediaItemRecord {
    double ZLATITUDE = 0;
    double ZLONGITUDE = 0;
    QString ZMEDIALOCALPATH;
    QString ZMEDIAURL;
    QString ZTITLE;        // caption, or a document's name
    QString ZVCARDNAME;    // a contact card's name
    QString ZVCARDSTRING;  // a contact card's vCard text; a document's MIME type
    QString ZXMPPTHUMBPATH;
    QByteArray ZMETADATA;  // a keyed archive or a protobuf message
    qint64 ZFILESIZE = 0;
    // "1": the file still lies in an iPhone backup; "2": extracted; "0": not from a backup.
    QString BackupExtractStatus = QStringLiteral("0");
};

using TWhatsappMediaItemRecordPtr = std::shared_ptr<TWhatsappMediaItemRecord>;
