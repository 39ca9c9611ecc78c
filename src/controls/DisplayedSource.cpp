/*
 * Holds the single source provider and decides from it, and from the theme setting, which look the
 * themed controls take.
 */
#include "controls/DisplayedSource.h"

#include "model/commonController.h"

#include <QString>

namespace DisplayedSource {

namespace {
std::function<quint64()>& provider() {
    // A function-local static, created on first call.
    static std::function<quint64()> instance;
    return instance;
}
}  // namespace

void setProvider(std::function<quint64()> source) { provider() = std::move(source); }

quint64 current() { return provider() ? provider()() : 0; }

bool iosThemeSetting() {
    return commonController::sharedInstance()
               .getVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("2"))
               .toString() == QLatin1String("2");
}

// A non-zero source decides alone, so the settings store is read only for source 0.
bool iosStyleForSourceOnScreen() { return current() != 0 || iosThemeSetting(); }

}  // namespace DisplayedSource
