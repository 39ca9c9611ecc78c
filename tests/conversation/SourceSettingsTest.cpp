/*
 * Tests how the controller turns stored defaults and the host's archive description into current
 * settings for each source, and which theme updates it asks the host for. RecordingHost overrides
 * the three theme updates to log each call with its source and theme, and to note whether every
 * call came on the main thread. The fixture clears every key in kKeys before and after each test,
 * so stored choices cannot leak between cases. stored() reads back the current iOS SMS values for
 * comparison. Later tests cover the WhatsApp themes, the Android look rules, the attachment panel
 * switch and settings applied from a worker thread.
 */
#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageViewController.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// These are all the settings the tests write or read; clearing them makes each case start with
// nothing stored.
const char* const kKeys[] = {"CONST_DEFAULTTHEME_IOSSMS",
                             "CONST_CURRENTTHEME_IOSSMS",
                             "CONST_CURRENTIOSVERSION",
                             "CONST_DEFAULTTHREADUNDER",
                             "CONST_CURRENTTHREADUNDER",
                             "CONST_DEFAULTTHEME_IOSWHATSAPP",
                             "CONST_CURRENTTHEME_IOSWHATSAPP",
                             "CONST_DEFAULTTHEME_ANDROIDWHATSAPP",
                             "CONST_CURRENTTHEME_ANDROIDWHATSAPP",
                             "CONST_IgnoreMMS",
                             "CONST_HideMMSPanel"};

// Records the window's theme operations the settings ask for, and on which thread.
class RecordingHost : public ReaderViewHost {
public:
    bool updateThemes_iOSSMS(const QString& theme) override {
        return record(QStringLiteral("iOSSMS ") + theme);
    }
    bool updateThemes_iOSWhatsAppWABusiness(const QString& theme) override {
        return record(QStringLiteral("iOSWhatsApp ") + theme);
    }
    bool updateThemes_AndroidWhatsAppWABusiness(const QString& theme) override {
        return record(QStringLiteral("AndroidWhatsApp ") + theme);
    }
    QStringList calls;
    bool onMainThread = true;

private:
    bool record(const QString& call) {
        calls << call;
        // The flag can only go from true to false, so a single call off the main thread is enough
        // to fail the check.
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        return true;
    }
};

class SourceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        clear();
        // The controller is built without a host and is handed the recording host here.
        controller.setHost(&host);
    }
    void TearDown() override { clear(); }
    static void clear() {
        for (const char* key : kKeys) store().setVar(QLatin1String(key), QVariant());
    }
    static commonController& store() { return commonController::sharedInstance(); }
    static QString text(const char* key) { return store().getVar(QLatin1String(key)).toString(); }

    // Returns the current theme, version and grouping, in the order that iOSSMSSettings is built
    // from.
    SSMessageViewController::iOSSMSSettings stored() const {
        return {text("CONST_CURRENTTHEME_IOSSMS"),
                store().getVar(QStringLiteral("CONST_CURRENTIOSVERSION")).toLongLong(),
                text("CONST_CURRENTTHREADUNDER")};
    }

    RecordingHost host;
    SSMessageViewController controller;
};

}  // namespace

TEST_F(SourceSettingsTest, iOSThemeVersionAndGroupingFollowTheVersionAndTheChoices) {
    struct Case {
        const char* name;
        quint64 sourceType;
        const char* productVersion;  // null: the description has none
        const char* defaultTheme;    // null: never stored
        SSMessageViewController::iOSSMSSettings expected;
    };
    // With nothing stored or a stored 0, the theme is 1 only for a known version below 8 and is
    // otherwise 2. The version keeps just the major number, and is 0 without a version or on any
    // source but 8. Grouping is 1 from version 15 up and 2 otherwise. A stored 1 or 2 fixes the
    // theme and reports version 6 or 9, and any other stored value is kept with version 9.
    const Case cases[] = {
        {"7.1.2 automatic", 8, "7.1.2", nullptr, {"1", 7, "2"}},
        {"8.0 automatic", 8, "8.0", "0", {"2", 8, "2"}},
        {"15.0 automatic", 8, "15.0", "0", {"2", 15, "1"}},
        {"15.4.1 reads 15", 8, "15.4.1", "0", {"2", 15, "1"}},
        {"no version", 8, nullptr, "0", {"2", 0, "2"}},
        {"not an iPhone source", 9, "16.2", "0", {"2", 0, "2"}},
        {"fixed older look on iOS 16", 8, "16.0", "1", {"1", 6, "1"}},
        {"fixed newer look on iOS 16", 8, "16.0", "2", {"2", 9, "1"}},
        {"unknown stored value", 8, "16.0", "7", {"7", 9, "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        host.calls.clear();
        host.setCurrentSource(c.sourceType);
        QVariantMap description;
        if (c.productVersion)
            description.insert(QStringLiteral("ProductVersion"), QString::fromLatin1(c.productVersion));
        host.setArchiveDeviceInfo(description);
        if (c.defaultTheme)
            store().setVar(QStringLiteral("CONST_DEFAULTTHEME_IOSSMS"), QString::fromLatin1(c.defaultTheme));
        controller.ApplySettings_iOSSMS();
        EXPECT_EQ(stored(), c.expected);
        // Each application asks the host for exactly one iOS SMS theme update, carrying the theme
        // it stored.
        EXPECT_EQ(host.calls, QStringList{QStringLiteral("iOSSMS ") + c.expected.theme});
    }
    // A grouping chosen by the person is copied as it is.
    store().setVar(QStringLiteral("CONST_DEFAULTTHREADUNDER"), QStringLiteral("2"));
    controller.ApplySettings_iOSSMS();
    EXPECT_EQ(text("CONST_CURRENTTHREADUNDER"), QStringLiteral("2"));
}

TEST_F(SourceSettingsTest, WhatsAppThemesAreAutomaticOrAsStored) {
    // With nothing stored, both WhatsApp themes become 2, while a stored 1 is copied as it is.
    // Each application makes one host update, in call order.
    controller.ApplySettings_iOSWhatsAppWABusiness();
    controller.ApplySettings_AndroidWhatsAppWABusiness();
    EXPECT_EQ(text("CONST_CURRENTTHEME_IOSWHATSAPP"), QStringLiteral("2"));
    EXPECT_EQ(text("CONST_CURRENTTHEME_ANDROIDWHATSAPP"), QStringLiteral("2"));
    store().setVar(QStringLiteral("CONST_DEFAULTTHEME_IOSWHATSAPP"), QStringLiteral("1"));
    store().setVar(QStringLiteral("CONST_DEFAULTTHEME_ANDROIDWHATSAPP"), QStringLiteral("1"));
    controller.ApplySettings_iOSWhatsAppWABusiness();
    controller.ApplySettings_AndroidWhatsAppWABusiness();
    EXPECT_EQ(text("CONST_CURRENTTHEME_IOSWHATSAPP"), QStringLiteral("1"));
    EXPECT_EQ(text("CONST_CURRENTTHEME_ANDROIDWHATSAPP"), QStringLiteral("1"));
    EXPECT_EQ(host.calls,
              (QStringList{QStringLiteral("iOSWhatsApp 2"), QStringLiteral("AndroidWhatsApp 2"),
                           QStringLiteral("iOSWhatsApp 1"), QStringLiteral("AndroidWhatsApp 1")}));
}

TEST_F(SourceSettingsTest, WithoutAWindowTheViewLoadsItsOwnThemeImages) {
    ReaderViewHost plain;
    SSMessageViewController alone(&plain);
    // With a plain ReaderViewHost, applying the iOS WhatsApp settings fills the controller's own
    // bubble image cache, which starts out empty.
    EXPECT_TRUE(alone.bubbleImageCache().whatsAppIn().isNull());
    alone.ApplySettings_iOSWhatsAppWABusiness();
    EXPECT_FALSE(alone.bubbleImageCache().whatsAppIn().isNull());
    EXPECT_FALSE(
        alone.bubbleImageCache().bubbleSlice(false, 1, BubbleImageCache::SliceState::Normal).isNull());
}

TEST_F(SourceSettingsTest, AndroidLookRulesAndTheSourceButtonPicture) {
    struct Case {
        const char* app;
        const char* brand;
        bool google, samsung;
    };
    // A Google or Samsung messaging app as default decides the look whatever the brand. Otherwise
    // a samsung brand gives the Samsung look and any other brand the Google one. Exactly one flag
    // is true in each case, and the button picture follows it.
    const Case cases[] = {
        {"com.google.android.apps.messaging", "samsung", true, false},
        {"com.samsung.android.messaging", "google", false, true},
        {"com.textra", "google pixel", true, false},
        {"com.textra", "samsung", false, true},
        {"com.textra", "oneplus", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app + std::string(" / ") + c.brand);
        SSMessageViewHost::AndroidInfo info;
        info.DefaultSMSApp = QString::fromLatin1(c.app);
        info.Brand = QString::fromLatin1(c.brand);
        host.setAndroidInfo(info);
        controller.ApplySettings_AndroidSMS();
        EXPECT_EQ(controller.isGoogle(), c.google);
        EXPECT_EQ(controller.isSamsung(), c.samsung);
        EXPECT_EQ(host.androidSMSButtonImage(),
                  c.google ? QStringLiteral("googlemessages") : QStringLiteral("samsungmessages"));
    }
    // Both pictures are our own bundle images.
    for (const char* name : {"googlemessages", "samsungmessages"})
        EXPECT_FALSE(store().getResourceByName(QLatin1String(name), QStringLiteral("png")).isNull()) << name;
}

TEST_F(SourceSettingsTest, AnArchiveWithoutAttachmentsHidesTheirPanels) {
    // The description marks the archive as having no attachments. On source 8 that hides the
    // panel, on source 9 it does not, and a stored ignore setting of 1 hides it regardless.
    host.setArchiveDeviceInfo({{QStringLiteral("mms"), QStringLiteral("NOMMS")}});
    host.setCurrentSource(8);
    controller.ApplySettings_Messenger();
    EXPECT_EQ(text("CONST_HideMMSPanel"), QStringLiteral("1"));
    host.setCurrentSource(9);
    controller.ApplySettings_Messenger();
    EXPECT_EQ(text("CONST_HideMMSPanel"), QStringLiteral("0"));
    store().setVar(QStringLiteral("CONST_IgnoreMMS"), QStringLiteral("1"));
    controller.ApplySettings_Messenger();
    EXPECT_EQ(text("CONST_HideMMSPanel"), QStringLiteral("1"));
}

TEST_F(SourceSettingsTest, SettingsAppliedFromAWorkerRestyleOnTheMainThread) {
    host.setCurrentSource(8);
    host.setArchiveDeviceInfo({{QStringLiteral("ProductVersion"), QStringLiteral("6.1")}});
    std::atomic<bool> done{false};
    // The main thread keeps processing events until the worker finishes, which lets the theme
    // calls that the controller hands to the main thread run there.
    std::thread worker([&] {
        controller.ApplySettings_iOSSMS();
        controller.ApplySettings_iOSWhatsAppWABusiness();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("iOSSMS 1"), QStringLiteral("iOSWhatsApp 2")}));
    EXPECT_TRUE(host.onMainThread);
    // Version 6.1 reads as 6, which is below 8, so the automatic theme is 1 and the grouping is 2.
    EXPECT_EQ(stored(),
              (SSMessageViewController::iOSSMSSettings{QStringLiteral("1"), 6, QStringLiteral("2")}));
}
