/*
 * Turns one carved row into a compact JSON array. The first element is a one-object array holding
 * the row id and whether the row came from a free block. Each column follows as a single-member
 * object keyed by its kind. Text is Base64-encoded, blobs carry an empty string, and a per-thread
 * writer serializes the array.
 */
#include "model/SqliteRowJson.h"

#include <QByteArray>

#include <json/json.h>

#include <memory>
#include <sstream>

namespace {

// One compact writer and stream per thread, reused: making them anew for every row cost
// more than the row itself.
struct CompactWriter {
    std::unique_ptr<Json::StreamWriter> writer;
    std::ostringstream stream;
    CompactWriter() {
        Json::StreamWriterBuilder builder;
        // An empty indentation makes the writer emit no newlines or spaces between tokens.
        builder["indentation"] = "";
        writer.reset(builder.newStreamWriter());
    }
    std::string write(const Json::Value& value) {
        // Emptying the buffer and clearing its state flags before each write keeps the previous
        // row's text out of this one.
        stream.str(std::string());
        stream.clear();
        writer->write(value, &stream);
        return stream.str();
    }
};

// Kind 6, and any other value, falls to INT64.
const char* integerMember(std::uint8_t kind) {
    switch (kind) {
        case 1:
            return "INT8";
        case 2:
            return "INT16";
        case 3:
            return "INT24";
        case 4:
            return "INT32";
        case 5:
            return "INT48";
        default:
            return "INT64";
    }
}

}  // namespace

std::string carvedRowJson(const CarvedRow& row) {
    Json::Value root(Json::arrayValue);
    Json::Value head(Json::objectValue);
    head["ROWID"] = Json::Int64(row.rowId);
    head["TYPE"] = row.freeBlock ? "FREESPACE" : "UNALLOCATE";
    Json::Value first(Json::arrayValue);
    first.append(std::move(head));
    root.append(std::move(first));

    for (std::size_t i = 0; i < row.columnCount; ++i) {
        const CarvedColumn& c = row.columns[i];
        Json::Value element(Json::objectValue);
        switch (c.kind) {
            case 0:
                element["NULL"] = "";
                break;
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
                element[integerMember(c.kind)] = Json::Int64(c.integer);
                break;
            case 7:
                element["FLOAT"] = c.real;
                break;
            case 8:
                element["ZERO"] = 0;
                break;
            case 9:
                element["ONE"] = 1;
                break;
            case 12:
                element["BLOB"] = "";
                break;
            // Kind 13 (text) lands here. Each 3 bytes become 4 Base64 characters, so any byte
            // values survive as a JSON string.
            default: {
                // The wrapper does not copy, so it points into the sink-time bytes; toBase64
                // builds its own array before they go.
                const QByteArray encoded =
                    QByteArray::fromRawData(reinterpret_cast<const char*>(c.bytes), qsizetype(c.length))
                        .toBase64();
                element["STRING"] = Json::String(encoded.constData(), std::size_t(encoded.size()));
                break;
            }
        }
        root.append(std::move(element));
    }
    thread_local CompactWriter writer;
    return writer.write(root);
}
