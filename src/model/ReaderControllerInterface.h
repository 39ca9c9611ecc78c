#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// The search panel's result table: key = decimal text of the hit's number ("0", "1", ...),
// value = one hit ({"messagerecordkey", "unixtime"}).
using TSearchResultDictionary = QHash<QString, QVariantHash>;

// What a reader asks of the main window controller. The controller answers on
// the main thread; the reader calls through Dispatch::mainSync when it runs elsewhere.
// The controller outlives the reader's use of it.
class ReaderControllerInterface {
public:
    virtual ~ReaderControllerInterface() = default;

    // The working folder of the selected source, ending with "/" (the data folder's
    // "device/" for the phone's own history entry); only the folder's name with
    // relativeOnly.
    virtual QString getDeviceTypeDataDir(bool relativeOnly) = 0;

    // The search panel's result table; null while there is no search panel.
    virtual TSearchResultDictionary* SearchResultDictionary() = 0;
};

// The Android reader's name for it.
using AndroidReaderControllerInterface = ReaderControllerInterface;
