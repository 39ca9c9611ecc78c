/*
 * Reveals files through a blocking session-bus call to the file manager's ShowItems method. When
 * that call gets no proper reply, it opens the first file's folder instead. Both overloads go
 * through the list version, which makes the paths absolute before trying either route.
 */
#include "platform/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace FileReveal {
namespace {

// A file manager that takes longer than this to answer is taken as absent.
constexpr int kAnswerTimeoutMs = 3000;

// Answers false when there is no session bus, on an error reply, or when no reply comes within
// kAnswerTimeoutMs. Only a method reply counts as shown.
bool showItems(const QStringList& paths) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    QStringList urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path).toString();
    call << urls << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool revealInFileManager(const QString& path, const std::function<bool(const QUrl&)>& openFolder) {
    if (path.isEmpty()) return false;
    return revealInFileManager(QStringList{path}, openFolder);
}

bool revealInFileManager(const QStringList& paths, const std::function<bool(const QUrl&)>& openFolder) {
    QStringList absolute;
    for (const QString& path : paths)
        if (!path.isEmpty()) absolute << QFileInfo(path).absoluteFilePath();
    if (absolute.isEmpty()) return false;
    if (showItems(absolute)) return true;
    // Only the first file's folder opens. For "/a/x.txt" and "/b/y.txt" that folder is "/a".
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(absolute.first()).absolutePath());
    return openFolder ? openFolder(folder) : QDesktopServices::openUrl(folder);
}

}  // namespace FileReveal
