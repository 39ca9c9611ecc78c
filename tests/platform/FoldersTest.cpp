/*
 * Checks that DataFolder and UserDefaults keep their files under the temporary roots that
 * TempEnvironment sets up, and that the data folder exists once its path is asked for.
 */
#include "platform/DataFolder.h"
#include "platform/UserDefaults.h"
#include "support/TempEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

TEST(DataFolder, LivesUnderXdgDataHomeAndIsCreated) {
    const QString path = DataFolder::path();
    EXPECT_EQ(path, TempEnvironment::root() + QStringLiteral("/data/Pavrondel/"));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(DataFolder::filePath(QStringLiteral("amessage.db")), path + QStringLiteral("amessage.db"));
}

TEST(UserDefaults, PersistsUnderTheApplicationsOwnConfigFolder) {
    auto& defaults = UserDefaults::standard();
    defaults.setValue(QStringLiteral("SHOWINFO_DATE"), 1);
    // sync writes the file so its existence can be checked, and reloadForTesting reads it back,
    // proving the value came from disk.
    defaults.sync();
    EXPECT_TRUE(QFileInfo::exists(TempEnvironment::root() + QStringLiteral("/config/Pavrondel/Pavrondel.conf")));
    defaults.reloadForTesting();
    EXPECT_EQ(defaults.value(QStringLiteral("SHOWINFO_DATE")).toInt(), 1);
    defaults.remove(QStringLiteral("SHOWINFO_DATE"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("SHOWINFO_DATE")));
}
