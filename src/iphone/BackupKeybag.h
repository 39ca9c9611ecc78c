#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The parsed keybag of an encrypted backup: the derivation parameters and the class keys,
// each still wrapped with the password key until an unlock adds its clear "KEY".
//
// The clear class keys are secrets: they stay only in this object (held by the backup's
// description for the run, so that extraction need not derive them again) and are wiped
// when it goes.
struct BackupKeybag {
    using ClassKey = QMap<QString, QByteArray>;  // "UUID", "CLAS", "WRAP", "WPKY", "KTYP", "PBKY", "KEY"

    BackupKeybag() = default;
    BackupKeybag(const BackupKeybag&) = default;
    BackupKeybag& operator=(const BackupKeybag&) = default;
    ~BackupKeybag();

    quint64 type = 0;
    QByteArray uuid;
    QByteArray wrap;
    QByteArray deviceKey;
    QMap<QString, QByteArray> attrs;
    QMap<quint64, ClassKey> classKeys;

    // Parses the "BackupKeyBag" blob. Every block length is checked: a block that runs past
    // the end of the blob ends the parse and is not used.
    static BackupKeybag parse(const QByteArray& blob);
};
