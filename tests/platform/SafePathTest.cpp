/*
 * Tests that resolving a relative path under a base folder gives a result only when it lands
 * strictly inside the base. Dot segments are cleaned first, and absolute paths, empty input and
 * the base itself are refused.
 */
#include "platform/SafePath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(SafePath, ResolvesInsideAndRefusesEscapes) {
    QTemporaryDir dir;
    const QString base = dir.path();
    struct Case {
        const char* relative;
        bool allowed;
    };
    const Case cases[] = {
        {"a.txt", true},         {"sub/b.jpg", true},    {"sub/../c", true},   {"./d", true},
        {"../outside", false},   {"sub/../../x", false}, {"/etc/passwd", false}, {"", false},
        {"..", false},           {".", false},
    };
    for (const auto& c : cases) {
        const auto resolved = SafePath::resolveInside(base, QString::fromUtf8(c.relative));
        EXPECT_EQ(resolved.has_value(), c.allowed) << c.relative;
        if (resolved) {
            // Every accepted result must begin with the cleaned base plus a slash, which is why
            // "." and "" fail.
            EXPECT_TRUE(resolved->startsWith(QDir::cleanPath(base) + QLatin1Char('/'))) << c.relative;
        }
    }
}

TEST(SafePath, RefusesAPathThroughALinkThatLeavesTheFolder) {
    QTemporaryDir dir;
    QTemporaryDir outside;
    // "escape" links to another folder, so a path through it is refused even though its text stays
    // inside. A path through an entry that does not exist yet is accepted.
    ASSERT_TRUE(QFile::link(outside.path(), dir.path() + QStringLiteral("/escape")));
    EXPECT_FALSE(SafePath::resolveInside(dir.path(), QStringLiteral("escape/file")).has_value());
    EXPECT_TRUE(SafePath::resolveInside(dir.path(), QStringLiteral("inside/file")).has_value());
}
