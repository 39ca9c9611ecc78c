/*
 * Reads a backup keybag from its tagged blocks and wipes class key bytes when a keybag is
 * destroyed. parse walks blocks made of a four-character tag, a four-byte length and a value. The
 * first UUID and the first WRAP belong to the keybag itself, and each later UUID opens a new class
 * key. Class-key tags collect into the open class key, which is filed under its CLAS value when
 * the next UUID or the end of the blob arrives.
 */
#include "iphone/BackupKeybag.h"

#include "iphone/historyModeliTunes.h"

#include <openssl/crypto.h>

BackupKeybag::~BackupKeybag() {
    // Only the last holder of the key bytes wipes them (a shared buffer is still in use).
    for (ClassKey& classKey : classKeys) {
        auto key = classKey.find(QStringLiteral("KEY"));
        if (key != classKey.end() && !key->isEmpty() && key->isDetached())
            OPENSSL_cleanse(key->data(), size_t(key->size()));
    }
}

BackupKeybag BackupKeybag::parse(const QByteArray& blob) {
    BackupKeybag keybag;
    ClassKey current;
    auto file = [&keybag](ClassKey& classKey) {
        // An empty class key is not filed, so the first class UUID, which finds nothing open yet,
        // adds nothing.
        if (classKey.isEmpty()) return;
        const QByteArray clas = classKey.value(QStringLiteral("CLAS"));
        keybag.classKeys.insert(historyModeliTunes::getIntFromData(clas, int(clas.size())), classKey);
        classKey.clear();
    };
    qsizetype offset = 0;
    while (offset < blob.size()) {
        // A block whose header or value runs past the end of the blob ends the parse unused.
        if (blob.size() - offset < 8) break;
        const QString tag = QString::fromLatin1(blob.mid(offset, 4));
        const quint64 length = historyModeliTunes::getIntFromData(blob.mid(offset + 4, 4), 4);
        if (length > quint64(blob.size() - offset - 8)) break;
        const QByteArray value = blob.mid(offset + 8, qsizetype(length));
        if (tag == QLatin1String("TYPE")) {
            // The top two bits of the TYPE value are masked off.
            keybag.type = historyModeliTunes::getIntFromData(value, int(length)) & 0x3FFFFFFF;
        } else if (tag == QLatin1String("UUID") && keybag.uuid.isEmpty()) {
            keybag.uuid = value;
        } else if (tag == QLatin1String("WRAP") && keybag.wrap.isEmpty()) {
            keybag.wrap = value;
        } else if (tag == QLatin1String("UUID")) {
            file(current);
            current.insert(tag, value);
        } else if (tag == QLatin1String("CLAS") || tag == QLatin1String("WRAP") ||
                   tag == QLatin1String("WPKY") || tag == QLatin1String("KTYP") ||
                   tag == QLatin1String("PBKY")) {
            current.insert(tag, value);
        } else {
            // Any other tag, whether before or after class keys start, is kept in attrs.
            keybag.attrs.insert(tag, value);
        }
        // Example: a block with a 40-byte value moves the offset on by 48 bytes, the extra 8 being
        // its tag and length.
        offset += qsizetype(length) + 8;
    }
    // The last class key has no following UUID to file it, so it is filed here.
    file(current);
    return keybag;
}
