#pragma once

#include "model/PropertyListCheck.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// Opens the program's own archive files into the data folder: the zip form written by the
// archive writer, and an older form, one serialised dictionary of relative paths to file
// contents (a keyed archive or a property list; the legacy typed stream is not decoded).
//
// Only the places an opened archive is read from are filled: the archive working databases
// at the top of the data folder ("amessaget.db", "acontactt.db", "sh.bws", "ah.bws",
// "ih.bws", "fbmt.db") and anything under "attachment/". Names are normalised first; one with
// a ".." component is refused, never resolved ("attachment/../amessage.db" would otherwise
// replace the phone's working database). Every other entry or key (the phone's working
// databases, the archive history, one that climbs out) is skipped, so an archive someone
// sends cannot replace the program's own files.
//
// Both forms are unpacked beside the data folder and moved into place only when whole: an
// archive cut short, damaged, holding nothing to open, unpacking to more than its budget (see
// UnpackBudget), or with an entry whose place is taken ("attachment" a link to a file or to a
// folder elsewhere) fails with a text the window can show and leaves the data folder as it
// was. Widget-free; runs on the caller's thread, progress on the main loader (notifyType 1).
class PkrvArchiveReader {
public:
    // True when the archive was unpacked into dataFolder (ending in "/"); otherwise error
    // (when given) says why.
    static bool decompressPKRV(const QString& path, const QString& dataFolder, quint64 sectionIndex,
                               quint64 sectionPercent, QString* error = nullptr);
    // The older form's dictionary (values: bytes; other values dropped), or nothing; `problem`
    // (when given) says whether its property list was refused unread, and why.
    static std::optional<QVariantMap> decompressPKRV_u1dot2(const QString& path, const QByteArray& fileData,
                                                            PropertyListCheck::Problem* problem = nullptr);
    // Whether a relative name (already normalised) is one of the places an archive fills.
    static bool isArchivePlace(const QString& relative);
};
