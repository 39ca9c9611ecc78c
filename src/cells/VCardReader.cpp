/*
 * Turns the bytes of a vCard text into Contact values. parse first has unfold join folded lines
 * into logical lines. It then splits each line at its first ":" into a head and a value; the head
 * may carry ";" parameters, and any group prefix is dropped. Lines count only between BEGIN:VCARD
 * and END:VCARD. After any quoted-printable decoding, N, ORG and PHOTO fill the open contact, with
 * components splitting ";" fields and decodePhoto reading base64 pictures. readFile checks the
 * size limit before and after reading and hands the bytes to parse.
 */
#include "cells/VCardReader.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <optional>

namespace VCardReader {

namespace {

// The lines of the text with folded lines joined: a line break followed by a blank or a
// tab continues the line; a quoted-printable line ending in "=" continues on the next one.
QList<QByteArray> unfold(const QByteArray& data) {
    QList<QByteArray> lines;
    QByteArray current;
    bool tooLong = false;
    // A logical line that grew past maxLineLength is dropped whole rather than cut, and empty
    // lines are never kept.
    auto finish = [&] {
        if (!tooLong && !current.isEmpty()) lines.append(current);
        current.clear();
        tooLong = false;
    };
    qsizetype start = 0;
    // The "<=" lets a text with no final line break still give its last line; the break at the end
    // of the loop stops once that line is read.
    while (start <= data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0) end = data.size();
        QByteArray line = data.mid(start, end - start);
        if (line.endsWith('\r')) line.chop(1);
        start = end + 1;
        // A folded continuation loses its one leading blank or tab, e.g. "N:Do" then " e;Jo" gives
        // "N:Doe;Jo".
        if (!line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t')) {
            current.append(line.mid(1));
        } else if (current.endsWith('=') && current.toUpper().contains("QUOTED-PRINTABLE")) {
            // The soft break "=" is removed and the next line joins with no separator; the marker
            // is searched for in the whole logical line so far.
            current.chop(1);
            current.append(line);
        } else {
            finish();
            current = line;
        }
        // Only finish clears the flag, so once set the whole logical line is dropped.
        if (current.size() > maxLineLength) tooLong = true;
        if (end == data.size()) break;
    }
    finish();
    return lines;
}

QByteArray decodeQuotedPrintable(const QByteArray& value) {
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        // "=41" becomes the byte 0x41; an "=" not followed by two hex digits is kept as it is.
        if (c == '=' && i + 2 < value.size()) {
            bool ok = false;
            const int byte = value.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(byte));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// The components of a structured value split at unescaped ";", each unescaped.
QStringList components(const QString& value) {
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash keeps the next character literally, so "\;" stays inside the component; "\n"
        // or "\N" becomes a line break; a lone trailing backslash is kept.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            current.append(next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(QLatin1Char('\n'))
                                                                                : next);
        } else if (c == QLatin1Char(';')) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last component is always appended, so "Doe;John;;;" gives five parts and an empty value
    // gives one empty part.
    parts.append(current);
    return parts;
}

QByteArray decodePhoto(const QByteArray& params, const QByteArray& value) {
    const QByteArray upper = params.toUpper();
    QByteArray base64;
    // A "data:" address needs ";base64" before its comma: "data:image/png;base64,AAAA" decodes
    // "AAAA".
    if (value.startsWith("data:")) {
        const qsizetype comma = value.indexOf(',');
        if (comma < 0 || !value.left(comma).contains(";base64")) return {};
        base64 = value.mid(comma + 1);
    } else if (upper.contains("ENCODING=B") || upper.contains("BASE64")) {
        base64 = value;
    } else {
        return {};  // an outside address or an unknown encoding
    }
    // Base64 takes four characters for three bytes: refuse before decoding.
    if (base64.size() / 4 * 3 > maxPhotoBytes) return {};
    // Whitespace left over from folding is removed first; any other invalid character makes
    // decoding fail and gives an empty picture.
    const auto decoded = QByteArray::fromBase64Encoding(base64.simplified().replace(' ', ""),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

}  // namespace

std::vector<Contact> parse(const QByteArray& data) {
    std::vector<Contact> contacts;
    // Oversized text is refused before any unfolding.
    if (data.size() > maxFileBytes) return contacts;
    std::optional<Contact> current;
    for (const QByteArray& line : unfold(data)) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        QByteArray head = line.left(colon);
        QByteArray value = line.mid(colon + 1);
        QByteArray params;
        if (const qsizetype semicolon = head.indexOf(';'); semicolon >= 0) {
            params = head.mid(semicolon + 1);
            head = head.left(semicolon);
        }
        // "item1.N" and "N" are treated alike; the last dot counts.
        if (const qsizetype dot = head.lastIndexOf('.'); dot >= 0) head = head.mid(dot + 1);  // a group name
        const QByteArray name = head.trimmed().toUpper();
        // A second BEGIN before END starts afresh and drops the unfinished card; a card with no
        // END is never returned.
        if (name == "BEGIN" && value.trimmed().toUpper() == "VCARD") {
            current = Contact{};
            continue;
        }
        if (!current) continue;
        if (name == "END" && value.trimmed().toUpper() == "VCARD") {
            contacts.push_back(*current);
            current.reset();
            continue;
        }
        if (params.toUpper().contains("QUOTED-PRINTABLE")) value = decodeQuotedPrintable(value);
        // The first two components are family and given name; value() gives empty strings for
        // missing ones.
        if (name == "N") {
            const QStringList parts = components(QString::fromUtf8(value));
            current->familyName = parts.value(0).trimmed();
            current->givenName = parts.value(1).trimmed();
        } else if (name == "ORG") {
            current->organization = components(QString::fromUtf8(value)).value(0).trimmed();
        } else if (name == "PHOTO" && current->photo.isEmpty()) {
            // Only the first picture that decodes is kept; a failed one leaves photo empty, so a
            // later PHOTO can still fill it.
            current->photo = decodePhoto(params, value.trimmed());
        }
    }
    return contacts;
}

std::vector<Contact> readFile(const QString& path) {
    QFile file(path);
    // QFileInfo's size check avoids opening large files. Reading one byte past the limit lets
    // parse reject a file that grew after the check.
    if (QFileInfo(path).size() > maxFileBytes || !file.open(QIODevice::ReadOnly)) return {};
    return parse(file.read(maxFileBytes + 1));
}

}  // namespace VCardReader
