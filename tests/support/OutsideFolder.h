#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// A folder of the user's elsewhere, which a symbolic link in the program's folders leads to:
// files at its top and in a subfolder, and any more a test asks for. A clean-up that meets the
// link must leave it as it was made.
class OutsideFolder {
public:
    using Files = QMap<QString, QByteArray>;  // content by path relative to the folder

    // Makes the folder at path (a path of the test's temporary folder) with its files.
    explicit OutsideFolder(const QString& path, const Files& more = {});

    const QString& path() const { return path_; }
    // Makes a symbolic link at `at` (its trailing '/' dropped) that leads to this folder.
    bool linkFrom(const QString& at) const;
    // Every file in the folder now, links not followed.
    Files contents() const;
    // The folder holds exactly the files it was made with, each as it was written.
    bool isWhole() const { return contents() == made_; }

private:
    QString path_;
    Files made_;
};
