#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// The user's persisted options, in $XDG_CONFIG_HOME/Pavrondel/Pavrondel.conf.
// QSettings is given both names explicitly: without an organisation name Qt would file
// the options under "Unknown Organization".
class UserDefaults {
public:
    static UserDefaults& standard();

    bool contains(const QString& key) const;
    QVariant value(const QString& key, const QVariant& defaultValue = {}) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();

    // Drops the cached QSettings so the next call reads the configuration folder anew
    // (tests move XDG_CONFIG_HOME between cases).
    void reloadForTesting();

private:
    UserDefaults();
    ~UserDefaults();
    QSettings& settings() const;

    mutable std::unique_ptr<QSettings> settings_;
};
