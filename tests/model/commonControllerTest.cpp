/*
 * Checks the process-wide commonController store. A variable read with a default keeps the first
 * default it was given, and setting a null QVariant removes it. Images are found by
 * "extension-name" keys or by name and extension. SVGs are rendered at a requested size and cached
 * under a key built from that size. Several threads can read and write at once without losing
 * their own values. Every test shares the same instance, so each test, and each thread, uses keys
 * of its own.
 */
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(commonController, FirstReadWithADefaultFixesTheValue) {
    auto& store = commonController::sharedInstance();
    EXPECT_EQ(store.getVar(QStringLiteral("CONST_TEST_FIX"), QStringLiteral("1")).toString(), QStringLiteral("1"));
    // The second default "0" is ignored, because the first read already stored "1".
    EXPECT_EQ(store.getVar(QStringLiteral("CONST_TEST_FIX"), QStringLiteral("0")).toString(), QStringLiteral("1"));
    // An invalid QVariant drops the key from the store, as the next two checks show.
    store.setVar(QStringLiteral("CONST_TEST_FIX"), QVariant());
    EXPECT_FALSE(store.getVar(QStringLiteral("CONST_TEST_FIX")).isValid());
    EXPECT_FALSE(store.varList().contains(QStringLiteral("CONST_TEST_FIX")));
}

TEST(commonController, ImagesByKeyAndName) {
    auto& store = commonController::sharedInstance();
    const QImage contact = store.getResourceByKey(QStringLiteral("png-smscontact1.2x"));
    EXPECT_FALSE(contact.isNull());
    EXPECT_TRUE(store.resourceList().contains(QStringLiteral("png-smscontact1.2x")));
    EXPECT_FALSE(store.getResourceByName(QStringLiteral("smscontact1.2x"), QStringLiteral("png")).isNull());

    // Each miss is a different case: a wrong extension, an unknown name, a key with no dash, and
    // an SVG asked for by key without a size.
    const struct {
        const char* key;
    } misses[] = {{"gif-smscontact1.2x"}, {"png-doesnotexist"}, {"nodash"}, {"svg-appicon"}};
    for (const auto& m : misses) {
        EXPECT_TRUE(store.getResourceByKey(QString::fromLatin1(m.key)).isNull()) << m.key;
        EXPECT_FALSE(store.resourceList().contains(QString::fromLatin1(m.key))) << m.key;
    }
    EXPECT_TRUE(store.getResourceByName(QStringLiteral("appicon"), QStringLiteral("gif")).isNull());

    // A null image is not stored, so the key stays out of the list.
    store.setResourceByKey(QImage(), QStringLiteral("custom"));
    EXPECT_FALSE(store.resourceList().contains(QStringLiteral("custom")));
    QImage mine(2, 2, QImage::Format_ARGB32);
    store.setResourceByKey(mine, QStringLiteral("custom"));
    EXPECT_EQ(store.getResourceByKey(QStringLiteral("custom")).size(), QSize(2, 2));
}

TEST(commonController, SvgRenderedAtTheRequestedSize) {
    auto& store = commonController::sharedInstance();
    // The key joins width and height as fixed-point numbers with six decimals, then the extension,
    // then the name: 16, 16, "svg", "name" gives "16.000000-16.000000-svg-name".
    EXPECT_EQ(commonController::svgCacheKey(QStringLiteral("name"), 16, 16, QStringLiteral("svg")),
              QStringLiteral("16.000000-16.000000-svg-name"));
    const QImage icon = store.getResourceByName(QStringLiteral("appicon"), 48, 32, QStringLiteral("svg"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(48, 32));
    EXPECT_EQ(icon.pixelColor(24, 1).alpha(), 255);  // the artwork fills its box
    EXPECT_TRUE(store.resourceList().contains(QStringLiteral("48.000000-32.000000-svg-appicon")));
    // This sized lookup renders only SVG, so a "png" extension gives a null image.
    EXPECT_TRUE(store.getResourceByName(QStringLiteral("appicon"), 16, 16, QStringLiteral("png")).isNull());
    EXPECT_TRUE(store.getResourceByName(QStringLiteral("missing"), 16, 16, QStringLiteral("svg")).isNull());
    // A failed render leaves no entry in the cache.
    EXPECT_FALSE(store.resourceList().contains(QStringLiteral("16.000000-16.000000-svg-missing")));
}

TEST(commonController, ManyThreadsAtOnce) {
    auto& store = commonController::sharedInstance();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Each thread owns its key, so any read that differs from the value the thread just
            // wrote means an update was lost or mixed up.
            const QString own = QStringLiteral("NSNumber_THREAD_%1").arg(t);
            for (int i = 0; i < 2000; ++i) {
                store.setVar(own, i);
                if (store.getVar(own).toInt() != i) ++mismatches;
                // All threads race on the same first read, and each passes "x", so the stored
                // value must be "x" at the end.
                store.getVar(QStringLiteral("CONST_SHARED"), QStringLiteral("x"));
                if (i % 50 == 0) {
                    store.getResourceByKey(QStringLiteral("png-smscontact2.2x"));
                    // Widths 8 to 15 give each thread its own cache key, so renders and cache
                    // inserts really run side by side.
                    store.getResourceByName(QStringLiteral("appicon"), 8 + t, 8, QStringLiteral("svg"));
                    store.varList();
                }
            }
            // Removing the thread's key leaves the shared store as it was before the test.
            store.setVar(own, QVariant());
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(store.getVar(QStringLiteral("CONST_SHARED")).toString(), QStringLiteral("x"));
}
