#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// The two-pipe exchange of a full backup between the program and its backup helper: one
// request from the program (a 4-byte little-endian length, then an XML property list naming
// the device), and replies from the helper, each a 4-byte code followed by a property list.
// Pure data; any thread.
class fullBackupExchange {
public:
    // Reply codes as the program compares them (the four bytes as lower-case hex digits).
    static constexpr const char* kProgress = "f5000000";
    static constexpr const char* kFinished = "b5000000";
    static constexpr const char* kFailed = "e9000000";

    // The request's property-list text for a device; the UDID is written XML-escaped.
    static QByteArray requestText(const QString& udid);
    // The text behind its measured length. The length is measured, never guessed from the
    // model: a guess cuts or overruns the request whenever the UDID's length differs.
    static QByteArray request(const QString& udid);
    // Requests longer than this are refused by the helper before it reads them.
    static constexpr quint32 kMaxRequestLength = 64 * 1024;

    // The target device of a request text; nothing unless the text is a dictionary with
    // "AMSRequestKey" "AMSBackupRequest" and a target UDID made only of letters, digits and
    // "-" (the UDID becomes a folder name).
    static std::optional<QString> targetOfRequest(const QByteArray& text);

    // One reply: the code (8 hex digits) as its four bytes, then the body as an XML plist.
    static QByteArray reply(const char* hexCode, const QVariantMap& body);
};
