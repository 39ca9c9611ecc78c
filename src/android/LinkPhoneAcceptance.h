#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>

// The phones the user has let use the link, remembered across starts in the options file.
//
// A phone is known by its handshake identity: the lower-case hexadecimal SHA-256 of the UTF-8
// text of its SendADeviceInfo entries "MANUFACTURER", "BRAND", "MODEL", "DEVICENAME" and
// "SERIAL", in this order, each followed by one line feed but the last (an absent entry is
// empty text). The identities are kept under the option kOptionKey as a list of these texts,
// newest last.
//
// Threads: the list is read from the options file once, on the thread that creates the object
// (the main thread); later calls use the copy in memory from any thread. A new identity is
// written back to the options file on the main thread.
class LinkPhoneAcceptance {
public:
    static constexpr const char* kOptionKey = "CONST_AcceptedAndroidPhones";
    // Enough for every phone of a household; the oldest is forgotten first.
    static constexpr int kMaxRemembered = 32;

    LinkPhoneAcceptance();

    static QString identityOf(const QMap<QString, QString>& info);

    bool isAccepted(const QString& identity) const;
    // Remembers the identity (again newest when it was known).
    void accept(const QString& identity);
    QStringList accepted() const;

private:
    mutable std::mutex mutex_;
    QStringList identities_;
};
