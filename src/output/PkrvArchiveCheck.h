#pragma once

#include <QString>

// What keeps a file from opening as one of the program's archives, found before anything is
// unpacked: a file that is missing or cannot be read, one that is no archive of ours, a zip cut
// short or damaged, an archive without the description that says which messages it holds, and
// one whose description (or, in the older form, the archive itself) is a property list nesting
// too deeply or unfolding past its size to be read safely. Reads the zip's directory and its
// description (the older keyed form whole); changes nothing. Widget-free.
class PkrvArchiveCheck {
public:
    enum class Problem {
        None,
        Missing,
        Unreadable,
        NotAnArchive,
        Damaged,
        NoDescription,
        NotUnpacked,
        TooDeep,
        TooManyValues
    };

    // The entry that describes the archive's source.
    static constexpr const char* kDescriptionEntry = "attachment/device.pkrv.info";

    static Problem check(const QString& path);
    // One sentence naming the file and what is wrong with it (empty for None).
    static QString describe(Problem problem, const QString& path);
};
