#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Text helpers for the JSON of Messenger downloads and of the Messenger working database.
// Stateless; any thread.
class JsonStringHelpers {
public:
    // The plain download writes every non-ASCII character as the escapes of its UTF-8
    // bytes ("\u00c3\u00a9" for "é"), which a JSON parser reads as one character per byte.
    // The repair gathers each run of escapes "\u00XX" with XX from 80 to FF and, when the
    // run is valid UTF-8, puts the characters in its place; a run that is not stays as
    // written, so the parser gives the characters its escapes name. Every other escape
    // stays as written for the parser, so the repaired text is the same JSON with the real
    // characters and a second repair changes nothing. Nothing for a backslash at the end or
    // a "\u" followed by fewer than four characters.
    static std::optional<QString> stringWithJSONString(const QString& text);
    // The same on UTF-8 bytes, the form the reader works in.
    static std::optional<QByteArray> repairUtf8(const QByteArray& utf8);

    // Compact JSON; the empty text for an empty object or array (never "{}").
    static QString jsonFromDictionary(const QJsonObject& dictionary);
    static QString jsonFromArray(const QJsonArray& array);
    static QByteArray jsonBytesFromDictionary(const QJsonObject& dictionary);
};
