// Build-time generator of the bundle's template zips: makes the empty working databases
// from the program's own schema table and packs them into a password-protected zip.
//
//   pavrondel_make_template_zip <kind> <output.zip>
//
// kind "android" gives "amessage.db" and "acontact.db"; kind "fbm" the Messenger working
// database "fbm.db". The password is the build setting
// compiled in (never passed on a command line, so it does not appear in build logs).
#include "TemplateZipSettings.h"
#include "android/AndroidSchema.h"
#include "messenger/MessengerSchema.h"
#include "platform/CommandLineCheck.h"

#include <archive.h>
#include <archive_entry.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One database to build: fileName names both the file inside the parts folder and the path of its
// entry in the zip, and statements are run in order to create it.
struct Database {
    std::string fileName;
    std::vector<std::string> statements;
};

// Builds one database from scratch and returns false if it cannot be opened or if any statement,
// BEGIN or COMMIT fails. All statements run inside one transaction. After the first error the
// remaining statements are skipped, but each error buffer is still freed. Without COMMIT, the open
// transaction is discarded when the connection closes.
bool writeDatabase(const fs::path& path, const std::vector<std::string>& statements) {
    // A file left from an earlier run would keep its tables and make the CREATE statements fail,
    // so it is removed first; a missing file is not an error.
    fs::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        // sqlite3_open_v2 can hand back a connection even when it fails, so it is closed here as
        // well.
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const std::string& sql : statements) {
        char* error = nullptr;
        // Once ok is false no further SQL is run, so the first error is the only one reported.
        if (ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "");
            ok = false;
        }
        sqlite3_free(error);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Reads the whole file into memory in binary mode, so the database bytes reach the zip unchanged.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes every database from the parts folder as one AES-256 encrypted zip entry, with a fixed
// mode and a zero time. The setup calls stop at the first one that fails. Each entry's size is set
// before its header, because the data is written in a single call after it. The loop stops at the
// first failed entry.
bool writeZip(const fs::path& output, const fs::path& folder, const std::vector<Database>& databases) {
    archive* zip = archive_write_new();
    bool ok = archive_write_set_format_zip(zip) == ARCHIVE_OK &&
              archive_write_set_options(zip, "zip:encryption=aes256") == ARCHIVE_OK &&
              archive_write_set_passphrase(zip, PAVRONDEL_TEMPLATE_ZIP_PASSWORD) == ARCHIVE_OK &&
              archive_write_open_filename(zip, output.c_str()) == ARCHIVE_OK;
    for (const Database& database : databases) {
        if (!ok) break;
        const std::string data = readFile(folder / database.fileName);
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, database.fileName.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        archive_entry_set_mtime(entry, 0, 0);  // reproducible builds
        ok = archive_write_header(zip, entry) == ARCHIVE_OK &&
             archive_write_data(zip, data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
        archive_entry_free(entry);
    }
    if (!ok) std::fprintf(stderr, "zip: %s\n", archive_error_string(zip) ? archive_error_string(zip) : "");
    // The close call comes first in the expression so it always runs, even after a failure, and
    // its result is combined with the earlier one.
    ok = archive_write_close(zip) == ARCHIVE_OK && ok;
    archive_write_free(zip);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: pavrondel_make_template_zip <kind> <output.zip>\n"
        "  kind \"android\" gives amessage.db and acontact.db\n");
    // A non-negative result from the check is the exit code to return now; a negative one lets the
    // tool go on.
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    if (argc != 3) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    const std::string kind = argv[1];
    const fs::path output = argv[2];

    std::vector<Database> databases;
    if (kind == "android") {
        databases.push_back({"amessage.db", AndroidSchema::createStatements("amessage")});
        databases.push_back({"acontact.db", AndroidSchema::createStatements("acontact")});
    } else if (kind == "fbm") {
        databases.push_back({"fbm.db", MessengerSchema::createStatements()});
    } else {
        std::fprintf(stderr, "unknown template kind %s\n", kind.c_str());
        return 2;
    }

    // The databases are built in a working folder beside the output, for example
    // "out/templates.zip" gives "out/templates.parts".
    const fs::path folder = output.parent_path() / (output.stem().string() + ".parts");
    fs::create_directories(folder);
    for (const Database& database : databases)
        if (!writeDatabase(folder / database.fileName, database.statements)) return 1;
    // The zip is written to "out/templates.zip.partial" and only renamed to the output name once
    // it is complete, so an interrupted run never leaves a valid-looking zip behind.
    const fs::path partial = output.string() + ".partial";
    if (!writeZip(partial, folder, databases)) return 1;
    fs::rename(partial, output);
    fs::remove_all(folder);
    return 0;
}
