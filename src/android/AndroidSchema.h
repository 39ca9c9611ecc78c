#pragma once

#include <string>
#include <string_view>
#include <vector>

// The one table from which both the column whitelist of the received rows and the schema
// of the two Android working databases ("amessage.db", "acontact.db") are made, so the two
// can never disagree. Plain C++ without Qt: the build-time template generator compiles it
// as well.
namespace AndroidSchema {

// The type codes of the whitelist: what the phone sends as a cell's ColType.
inline constexpr int kInteger = 1;
inline constexpr int kText = 3;
inline constexpr int kBlob = 4;

// The extra column that holds every cell outside the whitelist as a JSON object.
inline constexpr std::string_view kCustomizedDataJson = "customized_data_json";

struct Column {
    std::string name;
    int code = kText;
};

struct Table {
    std::string database;  // "amessage" or "acontact"
    std::string table;
    std::vector<Column> columns;  // in whitelist order
};

// Every table of the two databases with its whitelisted columns, in the order the
// whitelist is filled (519 columns in all).
const std::vector<Table>& tables();

// The database and table names that rows of a wire table type go to; both empty for an
// unknown type, the table empty for the types the program keeps no table for (12, 16, 17).
struct Location {
    std::string_view database;
    std::string_view table;
};
Location locationForTableType(int tableType);

// The SQLite type of a whitelist code: INTEGER, TEXT or BLOB.
std::string_view sqlType(int code);

// CREATE TABLE statements of one database ("amessage" or "acontact").
std::vector<std::string> createStatements(std::string_view database);

}  // namespace AndroidSchema
