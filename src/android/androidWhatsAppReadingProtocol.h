#pragma once

#include "android/AndroidMessageManager.h"

#include <QString>

// What the Android reading tasks ask of an Android WhatsApp reader (sources 5 and 6) beyond
// the reader base: the name of the database the phone sent and the read of the phone's
// message store with the Android reader's contact tables. The WhatsApp reader implements it;
// a reader without it stays unloaded. Called on the task's worker thread.
class androidWhatsAppReadingProtocol {
public:
    virtual ~androidWhatsAppReadingProtocol() = default;
    virtual QString DatabaseFileName() const = 0;
    virtual bool readSMSDBAndroid(quint64 section, quint64 sectionPercent, quint64 notifyType,
                                  const AndroidMessageManager::TDataStringList& dataStringList,
                                  const AndroidMessageManager::TCanonicalAddressesDictionary& canonicalAddresses,
                                  const AndroidMessageManager::TRawContactsDictionary& rawContacts) = 0;
};
