#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The few fields of a shared contact card that a contact bubble shows: the name, the
// organisation and an inline picture. vCard 2.1, 3.0 and 4.0; folded lines, groups ("item1.N"),
// escaped separators, quoted-printable values of 2.1 and inline base64 pictures ("ENCODING=b",
// "ENCODING=BASE64", a bare "BASE64" of 2.1 or a "data:" address of 4.0). A picture given by
// an outside address is left out. Any thread; nothing is kept.
namespace VCardReader {

// Limits for a card from a phone: larger files, longer (unfolded) lines and larger pictures
// are not read, so a crafted card cannot make the reader hold much memory.
inline constexpr qint64 maxFileBytes = 4 * 1024 * 1024;
inline constexpr qint64 maxLineLength = 3 * 1024 * 1024;
inline constexpr qint64 maxPhotoBytes = 2 * 1024 * 1024;

struct Contact {
    QString givenName;
    QString familyName;
    QString organization;
    QByteArray photo;  // the picture file's bytes; empty when none
};

// The contacts of the text, in order; empty when it holds none.
std::vector<Contact> parse(const QByteArray& data);
// The contacts of a file; empty when it is missing, unreadable or over the size limit.
std::vector<Contact> readFile(const QString& path);

}  // namespace VCardReader
