/*
 * Turns a carved row's JSON text into its row id, the kind of space it was found in, and one cell
 * for each array element after the head. A cell takes its element's first member: the member's
 * name is the storage class, and that class decides how the value is decoded.
 */
#include "model/CarvedRowText.h"

#include "model/MessageCodes.h"

#include <QStringDecoder>

#include <json/json.h>

#include <memory>

namespace {

// STRING values are base64 of raw bytes and become text only when they are valid UTF-8; a decoding
// error or a non-string value gives the empty text. Other classes keep an integer as qint64 and a
// float as double.
QVariant cellValue(const QString& type, const Json::Value& value) {
    if (type == QLatin1String("STRING")) {
        if (!value.isString()) return QString();
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(value.asString()));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        return decoder.hasError() ? QString() : text;
    }
    if (value.isIntegral()) return QVariant::fromValue<qint64>(value.asInt64());
    if (value.isDouble()) return value.asDouble();
    return QString();
}

}  // namespace

std::optional<CarvedRowText> CarvedRowText::parse(const QString& json) {
    if (json.isEmpty()) return std::nullopt;
    const std::string text = json.toStdString();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr)) return std::nullopt;
    if (!root.isArray() || root.size() < 2) return std::nullopt;
    const Json::Value& head = root[0u];
    if (!head.isArray() || head.empty() || !head[0u].isObject()) return std::nullopt;
    const Json::Value& rowID = head[0u]["ROWID"];
    if (!rowID.isNumeric()) return std::nullopt;

    CarvedRowText row;
    // Any TYPE text other than FREESPACE counts as unallocated.
    row.dbTypeDetail = head[0u]["TYPE"].asString() == "FREESPACE" ? DBTypeDetailCode::FreeBlock
                                                                  : DBTypeDetailCode::Unallocated;
    row.rowID = rowID.isIntegral() ? QString::number(rowID.asInt64()) : QString::number(rowID.asDouble());
    row.elementCount = qint64(root.size());
    // Cells are sized for every element, so a skipped element leaves a cell with present false at
    // its index.
    row.cells.resize(root.size() - 1);
    for (Json::ArrayIndex i = 1; i < root.size(); ++i) {
        const Json::Value& element = root[i];
        if (!element.isObject() || element.empty()) continue;
        const auto first = element.begin();
        Cell& cell = row.cells[i - 1];
        cell.present = true;
        cell.type = QString::fromStdString(first.name());
        cell.value = cellValue(cell.type, *first);
    }
    return row;
}
