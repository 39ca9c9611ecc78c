/*
 * Builds the full-backup request as fixed XML text around the escaped UDID, behind a little-endian
 * length. It checks a received request by parsing it as a property list, and it builds replies
 * from a hex code and an XML body. None of these functions keeps any state.
 */
#include "iphone/fullBackupExchange.h"

#include "model/PropertyList.h"

#include <QRegularExpression>

namespace {

const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>AMSDeviceIdentifierKey</key>\n"
    "\t<string>-1</string>\n"
    "\t<key>AMSMessageSignatureKey</key>\n"
    "\t<array>\n"
    "\t\t<string>AMSDeviceIdentifierKey</string>\n"
    "\t\t<string>AMSTargetIdentifierKey</string>\n"
    "\t\t<string>AMSBackupOptionsKey</string>\n"
    "\t</array>\n"
    "\t<key>AMSRequestKey</key>\n"
    "\t<string>AMSBackupRequest</string>\n"
    "\t<key>AMSTargetIdentifierKey</key>\n"
    "\t<string>";
const char* const kTail =
    "</string>\n"
    "</dict>\n"
    "</plist>\n";

}  // namespace

QByteArray fullBackupExchange::requestText(const QString& udid) {
    // toHtmlEscaped turns "<", ">", "&" and the double quote into entities, so a UDID placed
    // between kHead and kTail cannot break the XML.
    return QByteArray(kHead) + udid.toHtmlEscaped().toUtf8() + QByteArray(kTail);
}

QByteArray fullBackupExchange::request(const QString& udid) {
    const QByteArray text = requestText(udid);
    const quint32 length = quint32(text.size());
    QByteArray bytes;
    bytes.reserve(4 + text.size());
    // Low byte first: a length of 500 (0x01F4) gives the bytes F4 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.append(char((length >> shift) & 0xff));
    return bytes + text;
}

std::optional<QString> fullBackupExchange::targetOfRequest(const QByteArray& text) {
    const std::optional<QVariant> root = PropertyList::fromData(text);
    if (!root || root->typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap request = root->toMap();
    if (request.value(QStringLiteral("AMSRequestKey")).toString() != QLatin1String("AMSBackupRequest"))
        return std::nullopt;
    const QVariant target = request.value(QStringLiteral("AMSTargetIdentifierKey"));
    if (target.typeId() != QMetaType::QString) return std::nullopt;
    // The pattern is anchored at both ends, so "abc-123" passes while "../x", "a/b" and "" fail,
    // as does anything past 64 characters.
    static const QRegularExpression udidForm(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    const QString udid = target.toString();
    if (!udidForm.match(udid).hasMatch()) return std::nullopt;
    return udid;
}

QByteArray fullBackupExchange::reply(const char* hexCode, const QVariantMap& body) {
    // The four code bytes are followed directly by the XML, with no length of their own.
    return QByteArray::fromHex(hexCode) + PropertyList::toXml(body);
}
