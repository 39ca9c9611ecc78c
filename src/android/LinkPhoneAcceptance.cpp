#include "android/LinkPhoneAcceptance.h"

#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>

namespace {

QString optionKey() { return QString::fromLatin1(LinkPhoneAcceptance::kOptionKey); }

bool isIdentityText(const QString& text) {
    if (text.size() != 64) return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    }
    return true;
}

// The identities the options file names. A hand-edited file may hold anything: only
// well-formed identities count.
QStringList identitiesInOptions() {
    QStringList identities;
    for (const QString& entry : UserDefaults::standard().value(optionKey()).toStringList()) {
        const QString identity = entry.trimmed().toLower();
        if (isIdentityText(identity) && !identities.contains(identity)) identities << identity;
    }
    return identities;
}

}  // namespace

LinkPhoneAcceptance::LinkPhoneAcceptance() : identities_(identitiesInOptions()) {}

QString LinkPhoneAcceptance::identityOf(const QMap<QString, QString>& info) {
    const char* const keys[] = {"MANUFACTURER", "BRAND", "MODEL", "DEVICENAME", "SERIAL"};
    QStringList parts;
    for (const char* key : keys) parts << info.value(QLatin1String(key));
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool LinkPhoneAcceptance::isAccepted(const QString& identity) const {
    std::lock_guard lock(mutex_);
    return identities_.contains(identity);
}

void LinkPhoneAcceptance::accept(const QString& identity) {
    if (!isIdentityText(identity)) return;
    QStringList list;
    {
        std::lock_guard lock(mutex_);
        identities_.removeAll(identity);
        identities_ << identity;
        while (identities_.size() > kMaxRemembered) identities_.removeFirst();
        list = identities_;
    }
    // The options file belongs to the main thread. Phones written into it since it was read
    // (by hand, or by another copy of the program) stay, as older ones: accepting one phone
    // never forgets another.
    auto write = [list] {
        UserDefaults& options = UserDefaults::standard();
        options.sync();
        QStringList merged;
        for (const QString& identity : identitiesInOptions())
            if (!list.contains(identity)) merged << identity;
        merged << list;
        while (merged.size() > kMaxRemembered) merged.removeFirst();
        options.setValue(optionKey(), merged);
        options.sync();
    };
    if (Dispatch::isMainThread()) {
        write();
    } else {
        Dispatch::mainAsync(write);
    }
}

QStringList LinkPhoneAcceptance::accepted() const {
    std::lock_guard lock(mutex_);
    return identities_;
}
