/*
 * Works out each source's display settings, writes them to the shared commonController store and
 * restyles the window for them. Each ApplySettings_ function reads its defaults from the store,
 * chooses the current theme (and for iOS Messages the version and thread grouping), stores it
 * under the CONST_CURRENT keys and ends with ApplySettings_Common, which decides
 * CONST_HideMMSPanel. Host calls here run on the main thread through Dispatch::mainSync; where a
 * host theme call answers false, the controller reloads its own theme images. iOSMajorVersion,
 * iOSSMSSettingsFor and whatsAppThemeFor use only their arguments.
 */
#include "conversation/SSMessageViewController.h"

#include "conversation/SSMessageViewHost.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

#include <QLocale>

#include <cmath>

namespace {

commonController& store() { return commonController::sharedInstance(); }

// The stored value as text, or defaultValue when the key is unset.
QString stringVar(const char* key, const char* defaultValue) {
    return store().getVar(QLatin1String(key), QString::fromLatin1(defaultValue)).toString();
}

}  // namespace

// Examples: "-3.9" reads -3.9 and floors to -4; "", "abc" and "." have no digits and give 0.
qint64 SSMessageViewController::iOSMajorVersion(const QString& versionText) {
    // The leading number, as a C library's float parse reads it: blanks, a sign, digits and
    // at most one decimal point. "15.4.1" reads 15.4.
    const QString text = versionText.trimmed();
    qsizetype end = 0;
    // At most one leading sign is accepted.
    if (end < text.size() && (text[end] == u'+' || text[end] == u'-')) ++end;
    bool point = false;
    bool digits = false;
    for (; end < text.size(); ++end) {
        const QChar c = text[end];
        // Only ASCII digits count, so digits of other scripts end the scan.
        if (c.isDigit() && c.unicode() < 128)
            digits = true;
        else if (c == u'.' && !point)
            point = true;
        else
            break;
    }
    if (!digits) return 0;
    // The C locale keeps '.' as the decimal point whatever the user's locale.
    const float value = QLocale::c().toFloat(text.left(end));
    return qint64(std::floor(value));
}

SSMessageViewController::iOSSMSSettings SSMessageViewController::iOSSMSSettingsFor(
    const QString& versionText, const QString& defaultTheme, const QString& defaultThreadUnder) {
    iOSSMSSettings settings;
    const qint64 v = iOSMajorVersion(versionText);
    // "0" means automatic; an unknown version gives 0 and so the newer theme "2".
    if (defaultTheme == QStringLiteral("0")) {
        // The older look for phones up to iOS 7, the newer one otherwise and when unknown.
        settings.theme = v >= 1 && v <= 7 ? QStringLiteral("1") : QStringLiteral("2");
        settings.version = v;
    } else {
        // A fixed look sets the version the look stands for, whatever the phone's.
        settings.theme = defaultTheme;
        // Theme "1" fixes the version at 6; any other fixed theme gives 9.
        settings.version = defaultTheme == QStringLiteral("1") ? 6 : 9;
    }
    // Automatic grouping: "1" above version 14, otherwise "2", unknown included; "15.4.1" gives 15
    // and so "1".
    if (defaultThreadUnder == QStringLiteral("0"))
        settings.grouping = v > 14 ? QStringLiteral("1") : QStringLiteral("2");
    else
        settings.grouping = defaultThreadUnder;
    return settings;
}

QString SSMessageViewController::whatsAppThemeFor(const QString& defaultTheme) {
    // Automatic ("0") becomes theme "2"; any other value is kept as is.
    return defaultTheme == QStringLiteral("0") ? QStringLiteral("2") : defaultTheme;
}

void SSMessageViewController::ApplySettings_Common() {
    commonController& common = store();
    // Reset to "0" first so a value from an earlier source does not carry over.
    common.setVar(QStringLiteral("CONST_HideMMSPanel"), QStringLiteral("0"));
    if (stringVar("CONST_IgnoreMMS", "0") == QStringLiteral("1"))
        common.setVar(QStringLiteral("CONST_HideMMSPanel"), QStringLiteral("1"));
    // Without a host only CONST_IgnoreMMS decides.
    if (!host_) return;
    bool noAttachments = false;
    // mainSync waits for the lambda, so noAttachments is set before it is read below.
    Dispatch::mainSync([&] {
        // Only source type 8 is checked against the device description's "mms" entry.
        if (host_->getCurrentSource() != 8) return;
        const QVariantMap info = host_->currentArchiveDeviceInfo();
        noAttachments = info.value(QStringLiteral("mms")).toString() == QStringLiteral("NOMMS");
    });
    if (noAttachments) common.setVar(QStringLiteral("CONST_HideMMSPanel"), QStringLiteral("1"));
}

void SSMessageViewController::ApplySettings_iOSSMS() {
    QString versionText;
    // Without a host the version text stays empty, which gives version 0.
    if (host_) Dispatch::mainSync([&] { versionText = host_->currentiOSProductVersion(); });
    const iOSSMSSettings settings = iOSSMSSettingsFor(
        versionText, stringVar("CONST_DEFAULTTHEME_IOSSMS", "0"), stringVar("CONST_DEFAULTTHREADUNDER", "0"));
    // Theme and version are stored before the restyle runs; the grouping is stored after it.
    store().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), settings.theme);
    store().setVar(QStringLiteral("CONST_CURRENTIOSVERSION"), settings.version);
    Dispatch::mainSync([&] {
        // With no host, or when the host has no window to restyle, only the controller's own iOS
        // Messages images are reloaded.
        if (!host_ || !host_->updateThemes_iOSSMS(settings.theme)) updateiOSSMSTheme();
    });
    store().setVar(QStringLiteral("CONST_CURRENTTHREADUNDER"), settings.grouping);
    ApplySettings_Common();
}

void SSMessageViewController::ApplySettings_iOSWhatsAppWABusiness() {
    const QString theme = whatsAppThemeFor(stringVar("CONST_DEFAULTTHEME_IOSWHATSAPP", "0"));
    store().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSWHATSAPP"), theme);
    Dispatch::mainSync([&] {
        // The fallback reloads the iOS Messages images before the WhatsApp ones.
        if (host_ && host_->updateThemes_iOSWhatsAppWABusiness(theme)) return;
        updateiOSSMSTheme();
        updateiOSWhatsAppTheme();
    });
    ApplySettings_Common();
}

void SSMessageViewController::ApplySettings_AndroidWhatsAppWABusiness() {
    const QString theme = whatsAppThemeFor(stringVar("CONST_DEFAULTTHEME_ANDROIDWHATSAPP", "0"));
    store().setVar(QStringLiteral("CONST_CURRENTTHEME_ANDROIDWHATSAPP"), theme);
    Dispatch::mainSync([&] {
        if (host_ && host_->updateThemes_AndroidWhatsAppWABusiness(theme)) return;
        // The fallback also reloads the iOS Messages images first; updateAndroidWhatsAppTheme may
        // then load the iOS WhatsApp strips too.
        updateiOSSMSTheme();
        updateAndroidWhatsAppTheme();
    });
    ApplySettings_Common();
}

void SSMessageViewController::ApplySettings_AndroidSMS() {
    SSMessageViewHost::AndroidInfo info;
    if (host_) Dispatch::mainSync([&] { info = host_->GetCurrentAndroidInfo(); });
    // Both flags are reset; the default app's id is tried before the brand, and the final else
    // makes isGoogle_ the fallback, so exactly one flag ends true.
    isGoogle_ = false;
    isSamsung_ = false;
    if (info.DefaultSMSApp == QStringLiteral("com.google.android.apps.messaging"))
        isGoogle_ = true;
    else if (info.DefaultSMSApp == QStringLiteral("com.samsung.android.messaging"))
        isSamsung_ = true;
    else if (info.Brand.contains(QStringLiteral("google")))
        isGoogle_ = true;
    else if (info.Brand.contains(QStringLiteral("samsung")))
        isSamsung_ = true;
    else
        isGoogle_ = true;  // the Google look is the default
    // The button picture follows isGoogle_; every other case is the Samsung picture.
    if (host_) {
        const QString picture =
            isGoogle_ ? QStringLiteral("googlemessages") : QStringLiteral("samsungmessages");
        Dispatch::mainSync([&] { host_->setAndroidSMSButtonImage(picture); });
    }
    // Cleared first; since one flag is always true, one bubble style is always set.
    colorSets_.clear();
    if (isGoogle_)
        colorSets_.setCurrentBubbleStyle(BubbleColorSets::googleStyles());
    else if (isSamsung_)
        colorSets_.setCurrentBubbleStyle(BubbleColorSets::samsungStyles());
    ApplySettings_Common();
}

void SSMessageViewController::ApplySettings_Messenger() {
    // The Messenger look uses the Google colours; the Android look flags stay as they are.
    colorSets_.clear();
    colorSets_.setCurrentBubbleStyle(BubbleColorSets::googleStyles());
    // Only the bubble colours change; no host theme call is made.
    ApplySettings_Common();
}
