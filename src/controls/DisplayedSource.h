#pragma once

#include <QtGlobal>

#include <functional>

// The message source whose conversations are on screen, as the controller knows it
// (0 iOS Messages ... 6 Android WhatsApp Business). The themed controls choose their
// artwork by it; the controller installs the provider once at start. Without a provider
// the answer is 0. Main thread only.
namespace DisplayedSource {

void setProvider(std::function<quint64()> provider);
quint64 current();

// The iOS look of the settings store: "CONST_CURRENTTHEME_IOSSMS" (default "2") is "2".
bool iosThemeSetting();
// The iOS look for the controls that follow the source on screen: any source but iOS
// Messages, or the iOS theme setting.
bool iosStyleForSourceOnScreen();

}  // namespace DisplayedSource
