#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A phone's messages transfer gathered apart from the data it is to replace, and put in place
// only once it has finished, so that a transfer cut short (the phone gone, the quit, a signal,
// an error, the process killed) leaves the phone's earlier working databases and files as they
// were, under their own names.
//
// In the data folder: "device-transfer/" holds the transfer's "amessage.db" and "acontact.db"
// and, in its "device/", the files it receives under the names they take in the phone's
// "device/" folder. Putting them in place writes the mark "whole" first; from then on the set
// is put in place whatever happens, by the next start if the program is cut meanwhile: the
// earlier files are set aside into "earlier/" (the mark "set-aside" says when all are), the new
// ones moved in, then the two databases, each by a rename that replaces the earlier file, and
// the staging folder goes. Before the mark a cut leaves the earlier set whole and the staging
// folder is removed at the next settling; after it the new set comes whole.
//
// While a transfer holds the staging folder it holds a lock on it, so that the start of another
// copy of the program on the same data folder leaves it alone. One thread at a time.
class TransferStaging {
public:
    // dataStorePath ends with "/".
    explicit TransferStaging(const QString& dataStorePath);
    ~TransferStaging();  // lets go of the folder (what is in it stays)
    TransferStaging(const TransferStaging&) = delete;
    TransferStaging& operator=(const TransferStaging&) = delete;

    // "device-transfer/".
    static QString folderName();
    QString folder() const { return folder_; }
    // Where the transfer's files are written ("device-transfer/device/").
    QString filesFolder() const;
    // The transfer's working database of that name ("amessage.db", "acontact.db").
    QString databasePath(const QString& name) const;

    // What an earlier transfer left in the data folder: a staging marked whole is put in place,
    // any other is removed (a symbolic link in its place as a link, never what it leads to);
    // one that a running transfer holds (another copy of the program) is left alone. False
    // when a staging marked whole could not be put in place (it stays, for the next try).
    bool settle();
    // Settles what was left, then makes a fresh staging folder and holds it. False when it
    // cannot (the folder cannot be made, or another copy of the program holds one).
    bool begin();
    // Marks the staging whole and puts it in place of the phone's working databases and the
    // files of its "device/" folder. Its subfolders named in `keep` stay (and take in what the
    // transfer brought for them); everything else there goes. The databases must be closed.
    // False when it could not: before the mark nothing has changed and the staging is given
    // up; after it, what is left is put in place by the next settling.
    bool putInPlace(const QStringList& keep);
    // Gives the staging up: it is removed.
    void discard();

    // A test seam: asked before each change on disk while a set is put in place; false stops
    // there, as a kill of the program would.
    void setStepCheck(std::function<bool()> check) { stepCheck_ = std::move(check); }

private:
    // Takes the staging folder's lock; false when a living transfer holds it.
    bool hold();
    void letGo();
    // Puts a staging marked whole in place, from wherever an earlier try stopped.
    bool complete();
    bool step() const { return !stepCheck_ || stepCheck_(); }

    QString dataStore_;
    QString folder_;
    int lock_ = -1;  // the staging folder, open and locked while held
    std::function<bool()> stepCheck_;
};
