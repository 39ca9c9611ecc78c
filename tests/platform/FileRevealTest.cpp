#include "platform/FileReveal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

TEST(FileReveal, WithoutAFileManagerTheFolderOpens) {
    // No session bus answers here, as on a desktop without a file manager service.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pavrondel-test-bus");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("saved/photo.jpg"));
    QList<QUrl> opened;
    const auto opener = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    EXPECT_TRUE(FileReveal::revealInFileManager(file, opener));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("saved")))});
    EXPECT_FALSE(FileReveal::revealInFileManager(QString(), opener));
    EXPECT_EQ(opened.size(), 1);
}

}  // namespace
