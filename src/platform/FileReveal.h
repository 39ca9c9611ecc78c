#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Shows a saved file to the user in the desktop's file manager.
namespace FileReveal {

// Asks the desktop's file manager to show the file selected (the freedesktop.org
// "org.freedesktop.FileManager1" service, "ShowItems", on the session bus). When no file
// manager answers, the file's folder is opened with openFolder (by default the desktop's
// opener of URLs). Main thread; waits at most a few seconds for the answer. False when
// neither worked.
bool revealInFileManager(const QString& path, const std::function<bool(const QUrl&)>& openFolder = {});

// Several files in one call, as above; without a file manager, the first file's folder opens.
bool revealInFileManager(const QStringList& paths, const std::function<bool(const QUrl&)>& openFolder = {});

}  // namespace FileReveal
