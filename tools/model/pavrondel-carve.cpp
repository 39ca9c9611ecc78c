// Prints the rows the deleted-row scanner finds in an SQLite database file, one carved-row
// JSON text a line, so that a person can try the scanner on a database of their own.
// Diagnostics go to standard error; the file is only read.
#include "model/MappedFile.h"
#include "model/SqliteRecordCarver.h"
#include "model/SqliteRowJson.h"
#include "platform/CommandLineCheck.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: pavrondel-carve [--debug] DATABASE\n"
        "  prints the rows the deleted-row scanner finds, one JSON text a line\n",
        {{"--debug"}});
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    bool debug = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debug") == 0) {
            debug = true;
        } else if (!path && argv[i][0] != '-') {
            path = argv[i];
        } else {
            path = nullptr;
            break;
        }
    }
    if (!path) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    MappedFile file;
    if (!file.open(path)) {
        std::fprintf(stderr, "%s: cannot open or map the file\n", path);
        return 1;
    }
    SqliteRecordCarver carver(file.data(), file.size());
    if (!carver.valid()) {
        std::fprintf(stderr, "%s: no SQLite database header with a valid page size\n", path);
        return 1;
    }
    carver.setDiagnostics(stderr);
    carver.setDebugOutput(debug);
    unsigned long long rows = 0;
    carver.scan({}, [&](const CarvedRow& row) {
        const std::string json = carvedRowJson(row);
        std::fwrite(json.data(), 1, json.size(), stdout);
        std::fputc('\n', stdout);
        ++rows;
    });
    std::fprintf(stderr, "rows: %llu\n", rows);
    return 0;
}
