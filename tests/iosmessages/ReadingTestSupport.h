/*
 * Records the progress a reader reports and provides a test fixture around one reader. ProgressSpy
 * stores, per section, how often it was set up, its maximum and how far it has been filled, and
 * counts every call. ReadingTest registers the spy as the main loader's receiver before each test
 * and points the reader at sms.db in a fresh temporary folder. It removes the spy again
 * afterwards. Helpers build the fixture database, set the read mode version before each read, look
 * up results and walk a conversation's record chain.
 */
#pragma once

#include "SmsDbFixture.h"
#include "iosmessages/SMSMessageManager.h"
#include "model/ProgressReceiver.h"
#include "model/ProgressRouter.h"

#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// What the reader reported to the main loader, by section.
class ProgressSpy : public ProgressReceiver {
public:
    struct Section {
        int setups = 0;
        double max = 0;
        double filled = 0;
    };
    QHash<quint64, Section> sections;
    // Counts calls of all three kinds across all sections, so a test can check that nothing was
    // reported.
    int calls = 0;

    void setupProgressSection(quint64 section, quint64, double max, quint64, quint64) override {
        ++calls;
        sections[section].setups += 1;
        sections[section].max = max;
        // A repeated setup starts the section's fill from zero again.
        sections[section].filled = 0;
    }
    void setProgressPos(quint64 section, double pos, quint64) override {
        ++calls;
        sections[section].filled = pos;
    }
    void setProgressInc(quint64 section, double inc, quint64) override {
        ++calls;
        sections[section].filled += inc;
    }
};

// A reader over an sms.db in a temporary folder, with the main loader's progress recorded.
class ReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Must run before any read, so progress from the reader reaches the spy.
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &progress);
        reader.clear();
        reader.setFMessageDBPath(folder.filePath(QStringLiteral("sms.db")));
    }
    void TearDown() override {
        // Clears the router's pointer, which would otherwise point at the spy after the fixture is
        // destroyed.
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
    }

    SmsDbFixture& makeDatabase(SmsDbFixture::Layout layout = SmsDbFixture::Layout::Handles) {
        // Replaces any earlier fixture database in the same folder.
        db = std::make_unique<SmsDbFixture>(folder.path(), layout);
        return *db;
    }

    bool readWhole() {
        // Sets mode version 0 before a whole read, and readIndex sets version 1 before an index
        // pass.
        reader.setMessageReadModeVersion(0);
        return reader.readSMSDB_mrmv1(2, 50, 1);
    }
    bool readIndex() {
        reader.setMessageReadModeVersion(1);
        return reader.readSMSDB_mrmv2_Index(2, 50, 1);
    }

    TMessageIndexRecordPtr conversation(const QString& key, quint64 dbType = 0) {
        return reader.GetMessageIndexList(dbType).value(key);
    }
    TMessageRecordPtr record(const QString& key, quint64 dbType = 0) {
        return reader.GetMessageRecordList(dbType).value(key);
    }
    // The texts of a conversation's records, first to last along its chain.
    QStringList chainTexts(const TMessageIndexRecordPtr& index, quint64 dbType = 0) {
        QStringList texts;
        const TMessageRecordDictionary& records = reader.GetMessageRecordList(dbType);
        QString key = index ? index->FirstMessageRecordKey() : QString();
        // The guard stops the walk after as many steps as there are records, so a chain that loops
        // back ends. An empty key or a missing record also ends the walk.
        for (qsizetype guard = records.size(); !key.isEmpty() && guard-- > 0;) {
            const TMessageRecordPtr r = records.value(key);
            if (!r) break;
            texts << r->MSG();
            key = r->NextMessageRecordKey();
        }
        return texts;
    }

    QTemporaryDir folder;
    ProgressSpy progress;
    SMSMessageManager reader;
    // Stays null until makeDatabase is called.
    std::unique_ptr<SmsDbFixture> db;
};
