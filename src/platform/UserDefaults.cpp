/*
 * A single process-wide instance, made on first use of standard(), forwards every call to one
 * QSettings. That QSettings is created lazily in native format at user scope, with the application
 * name used as both the organisation and the application name.
 */
#include "platform/UserDefaults.h"

#include "platform/DataFolder.h"

#include <QSettings>

UserDefaults::UserDefaults() = default;
UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

QSettings& UserDefaults::settings() const {
    if (!settings_) {
        const QString name = QString::fromLatin1(DataFolder::kApplicationName);
        settings_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, name, name);
    }
    return *settings_;
}

bool UserDefaults::contains(const QString& key) const { return settings().contains(key); }

QVariant UserDefaults::value(const QString& key, const QVariant& defaultValue) const {
    return settings().value(key, defaultValue);
}

void UserDefaults::setValue(const QString& key, const QVariant& value) { settings().setValue(key, value); }

void UserDefaults::remove(const QString& key) { settings().remove(key); }

void UserDefaults::sync() { settings().sync(); }

// The next settings() call builds a new QSettings, which reads the configuration location as it
// stands at that moment.
void UserDefaults::reloadForTesting() { settings_.reset(); }
