#pragma once

#include "android/AndroidMessageManager.h"
#include "model/ProgressReceiver.h"
#include "whatsapp/WhatsappMessageManager.h"

#include <QTemporaryDir>

#include <memory>

// A message store written by the test: one chat with Alice, a group with a subject, one
// without, a hidden chat, and messages of every kind the reader treats apart. Alice and Bob
// are among the phone's contacts; Carol is not.
class WhatsappStoreFixture {
public:
    WhatsappStoreFixture();

    QString storePath() const { return dir_.path() + QStringLiteral("/msgstore.db"); }
    // The bytes of a store made anew, as a phone's backup carries it.
    static QByteArray storeBytes();
    // The same store a while later, its group "Trip" renamed "Trip again": a newer backup of the
    // same phone.
    static void newerStoreBytes(QByteArray& store);
    // A reader of source 5 on the store, with the phone's contacts.
    std::shared_ptr<WhatsappMessageManager> makeReader();
    bool read(WhatsappMessageManager& reader);
    TMessageRecordPtr message(WhatsappMessageManager& reader, int rowID);
    qint64 messageRows() const;

    AndroidMessageManager::TDataStringList dataStrings;
    AndroidMessageManager::TRawContactsDictionary rawContacts;
    std::shared_ptr<AndroidMessageManager> contacts = std::make_shared<AndroidMessageManager>();
    bool ok = false;

private:
    QTemporaryDir dir_;
};

// Records the progress reports of the main loader.
class RecordingProgress : public ProgressReceiver {
public:
    RecordingProgress();
    ~RecordingProgress() override;
    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                              quint64 notifyType) override;
    void setProgressPos(quint64, double, quint64) override {}
    void setProgressInc(quint64 section, double inc, quint64 notifyType) override;

    quint64 section = 0;
    double max = -1;
    int setups = 0;
    double steps = 0;
};
