/*
 * Builds one participant's text from its addresses and the address-book person linked to it. copy
 * gives an independent participant, addAddress and getAddresses keep and read the ordered address
 * list, and getContactName picks a display name from the person's fields, reading the
 * display-order setting from the shared controller.
 */
#include "model/TMessageAccountRecord.h"

#include "model/commonController.h"

// The person is copied through its own copy, so editing the copy's person leaves this one's alone;
// a null person stays null.
TMessageAccountRecordPtr TMessageAccountRecord::copy() const {
    auto c = std::make_shared<TMessageAccountRecord>();
    c->m_Key = m_Key;
    c->m_Addresses = m_Addresses;
    c->m_HandleID = m_HandleID;
    if (m_ABPersonRecord) c->m_ABPersonRecord = m_ABPersonRecord->copy();
    c->m_AppAdd = m_AppAdd;
    c->m_IsAdmin = m_IsAdmin;
    return c;
}

void TMessageAccountRecord::addAddress(const QString& address) {
    // Only a null string is dropped; an empty but non-null address is still appended.
    if (address.isNull()) return;
    m_Addresses.append(address);
}

QString TMessageAccountRecord::getAddresses(quint64 index) const {
    // Joined with no separator: addresses "a" and "b" give "ab".
    if (index == kAllAddresses) return m_Addresses.join(QString());
    if (index >= static_cast<quint64>(m_Addresses.size())) return {};
    return m_Addresses.at(static_cast<qsizetype>(index));
}

QString TMessageAccountRecord::getContactName(quint64 format, quint64 /*lengthLimit*/) const {
    // Checked before everything else, so an app-added participant is empty even under
    // AddressesOnly.
    if ((format & NameFormat::SkipAppAdded) && m_AppAdd) return {};
    const QString addresses = getAddresses(kAllAddresses);
    if ((format & NameFormat::AddressesOnly) || !m_ABPersonRecord) return addresses;

    const TMessagePersonRecord& p = *m_ABPersonRecord;
    QString name;
    if (!p.NickName().isEmpty()) {
        name = p.NickName();
    } else if (!p.FullName().isEmpty()) {
        name = p.FullName();
    } else if (p.FirstName().isEmpty() && p.LastName().isEmpty()) {
        if (p.Organization().isEmpty()) return addresses;
        name = p.Organization();
    } else if (!p.FirstName().isEmpty() && !p.LastName().isEmpty()) {
        const bool reverse =
            commonController::sharedInstance().getVar(QStringLiteral("DisplayNameOrderReverseIniDeviceSettings")).toBool();
        name = reverse ? p.LastName() + QLatin1Char(' ') + p.FirstName()
                       : p.FirstName() + QLatin1Char(' ') + p.LastName();
    } else {
        name = p.FirstName().isEmpty() ? p.LastName() : p.FirstName();
    }
    if ((format & NameFormat::AddressesInBrackets) && !m_Addresses.isEmpty())
        name += QLatin1Char('(') + addresses + QLatin1Char(')');
    return name;
}
