/*
 * Helpers for the Android storage tests. The four cell builders wrap a column name and one value
 * in an STableCellBridge. openFreshDatabases unpacks the Android template archive into a folder
 * and opens both of its databases in a manager. query reads any SQLite file on its own, outside
 * the manager: it opens the file read-only and turns each row into a list of QVariant chosen by
 * each cell's stored type, so tests can check what was written without going through the code
 * under test.
 */
#include "AndroidStorageSupport.h"

#include "model/TemplateZip.h"
#include "output/ArchiveReader.h"

#include <QFile>

#include <sqlite3.h>

namespace AndroidStorageSupport {

STableCellBridge intCell(const QString& name, qint64 value, qint32 type) {
    // The first two constructor arguments are always 0; only the type and the name vary, and the
    // value is set through the setter that fits its kind.
    STableCellBridge cell(0, 0, type, name);
    cell.setDataInt(value);
    return cell;
}

STableCellBridge realCell(const QString& name, double value) {
    STableCellBridge cell(0, 0, 2, name);
    cell.setDataDouble(value);
    return cell;
}

STableCellBridge textCell(const QString& name, const QString& value, qint32 type) {
    STableCellBridge cell(0, 0, type, name);
    cell.setDataString(value);
    return cell;
}

STableCellBridge blobCell(const QString& name, const QByteArray& value) {
    STableCellBridge cell(0, 0, 4, name);
    cell.setDataBlob(value);
    return cell;
}

// folder must end with a path separator, because the file names are appended to it directly; a
// failed unpack returns false before the manager is touched.
bool openFreshDatabases(AndroidMessageManager& manager, const QString& folder) {
    if (!ArchiveReader::decompressZIP(TemplateZip::resourcePath(QStringLiteral("android")), folder, 0, 0,
                                      TemplateZip::password(), 0))
        return false;
    // The manager is cleared before the new paths are set, so nothing from an earlier read stays
    // in it.
    manager.clear();
    manager.setFAddressBookDBPath(folder + QStringLiteral("acontact.db"));
    manager.setFMessageDBPath(folder + QStringLiteral("amessage.db"));
    // && stops at the first failure, so the address book is not opened when the message database
    // fails to open.
    return manager.OpenDBMessage() && manager.OpenDBAddressBook();
}

QList<QVariantList> query(const QString& databasePath, const QString& sql) {
    QList<QVariantList> rows;
    sqlite3* db = nullptr;
    // The file is opened read-only; on failure SQLite may still hand back a handle, so it is
    // closed before returning no rows.
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement in sql runs. A prepare error gives no rows, and finalizing the null
    // statement that remains is a no-op.
    if (sqlite3_prepare_v2(db, text.constData(), -1, &statement, nullptr) == SQLITE_OK) {
        // Stepping stops at the first result that is not a row, so an error part way through
        // returns the rows read so far.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // The type is chosen for each cell, so one column can give different QVariant
                // types on different rows.
                switch (sqlite3_column_type(statement, i)) {
                    case SQLITE_INTEGER:
                        row.append(qint64(sqlite3_column_int64(statement, i)));
                        break;
                    case SQLITE_FLOAT:
                        row.append(sqlite3_column_double(statement, i));
                        break;
                    case SQLITE_BLOB:
                        row.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                                              sqlite3_column_bytes(statement, i)));
                        break;
                    case SQLITE_TEXT:
                        // The length is read after the text pointer and counts bytes of UTF-8.
                        row.append(QString::fromUtf8(
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                            sqlite3_column_bytes(statement, i)));
                        break;
                    // NULL becomes an invalid QVariant.
                    default:
                        row.append(QVariant());
                }
            }
            rows.append(row);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

}  // namespace AndroidStorageSupport
