#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The working folders of the message sources inside the data folder, the working copies of
// their databases, and the clean-ups that remove both before a source is read anew. The
// main controller owns one and answers its operations of the same names with it. No widgets
// and no lock: the clean-ups run on whatever thread calls them (reading tasks on the global
// queue, the phone link on its server thread).
//
// History cell types: 6 connected iPhone ("idevice/"), 9 Android phone ("device/"), 7 iPhone
// backup ("backup/"), 8 own archive ("attachment/"), 10 Messenger download ("facebook/"). The
// connected iPhone and the Android phone have folders of their own, so that neither's backup
// or transfer removes what the other brought.
//
// The phone's folder holds what each of its transfers brought: the messages' parts at the
// top, each WhatsApp's store in a subfolder of its own ("WhatsApp/", "WhatsApp Business/").
// A finished transfer replaces only what the same kind brought before (a messages transfer
// is put in place by TransferStaging, a backup replaces its own store); another phone's
// replaces it all, so that one phone's data is never offered under another's name.
class SourceFolders {
public:
    // dataStorePath ends with "/"; getCurrentSource answers the selected history row's cell type.
    SourceFolders(const QString& dataStorePath, std::function<quint64()> getCurrentSource);

    // The relative working folder of a cell type ("device/", ...), empty for any other type.
    static QString folderForCellType(quint64 cellType);

    // The working folder of the selected history row: the data folder (or nothing when
    // relativeOnly) followed by the row's folder; the data folder itself (or "") when no
    // source row is selected.
    QString getDeviceTypeDataDir(bool relativeOnly) const;

    // Each clean-up removes the named working copies from the data folder and empties (or
    // removes subfolders of) the working folder of the cell type it was passed: never the
    // selected row's folder and never the data folder itself. A cell type without a folder
    // leaves every folder alone, and so does a working folder that is a symbolic link; a link
    // in one is removed as a link, never what it leads to. Failures are ignored.
    void CleanupBeforeReadiOSSMSDB(quint64 cellType) const;
    void CleanupBeforeReadAndroidSMSDB(quint64 cellType) const;
    void CleanupBeforeReadiOSWhatsappWABusinessDB(quint64 messageSource, quint64 CurrentSource) const;
    void CleanupBeforeReadAndroidWhatsappWABusinessDB(quint64 messageSource, quint64 CurrentSource) const;
    void CleanupBeforeReadMessengerDB(quint64 cellType) const;
    // Before another phone's data is shown: the phone's working copies and everything in its
    // folder, its WhatsApp stores too, go; but the store of keptSource (5 WhatsApp, 6 WhatsApp
    // Business; 0 none), which the new phone's backup has just put in place.
    void CleanupBeforeAnotherPhone(quint64 keptSource = 0) const;

    const QString& dataStorePath() const { return dataStorePath_; }
    // Where a phone's WhatsApp backup arrives and is decrypted, in its own subfolder as in the
    // phone's folder, before it takes the place of the store there: "device-incoming/".
    static QString androidIncomingFolder();

private:
    void removeWorkingCopy(const QString& fileName) const;
    // Removes everything in the cell type's folder except the subfolders named in keep.
    void emptyWorkingFolder(quint64 cellType, const QStringList& keep = {}) const;
    void removeSubfolder(quint64 cellType, const QString& name) const;

    QString dataStorePath_;
    std::function<quint64()> getCurrentSource_;
};
