#pragma once

#include "android/AndroidMessageManager.h"
#include "model/ReaderControllerInterface.h"
#include "model/MessageRecordListProvider.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariant>

#include <initializer_list>
#include <utility>

struct sqlite3;

// Stands in for the main window controller: the working folder of the phone's history entry
// and the search panel's result table.
class FakeAndroidReaderController : public AndroidReaderControllerInterface {
public:
    QString deviceDir;
    TSearchResultDictionary results;
    int folderQuestions = 0;

    QString getDeviceTypeDataDir(bool relativeOnly) override {
        ++folderQuestions;
        return relativeOnly ? QStringLiteral("device/") : deviceDir;
    }
    TSearchResultDictionary* SearchResultDictionary() override { return &results; }
};

// Working databases with the storage's schema in a temporary folder, rows written by the
// test, a "device/" folder for received files and a reader pointed at all of it.
class AndroidReaderTest : public ::testing::Test, public MessageRecordListProvider {
protected:
    using Row = std::initializer_list<std::pair<const char*, QVariant>>;

    void SetUp() override;
    void TearDown() override;

    // One row into a table of "amessage" or "acontact"; a null QVariant writes NULL.
    void insert(const char* database, const char* table, Row row);
    void message(const char* table, Row row) { insert("amessage", table, row); }
    void contact(const char* table, Row row) { insert("acontact", table, row); }
    void exec(const char* database, const char* sql);
    // A received file in the device folder.
    void receivedFile(const QString& name, const QByteArray& bytes = QByteArray("data"));

    // Closes the test's handles and runs the reader's whole read.
    void read();

    TMessageRecordPtr record(const QString& key) const;
    TMessageIndexRecordPtr conversation(const QString& key) const;

    const TMessageRecordDictionary* GetMessageRecordList(quint64 messageSource, quint64 dbTypeMain) override;

    QTemporaryDir dir;
    QString deviceDir;
    FakeAndroidReaderController controller;
    AndroidMessageManager reader;

private:
    sqlite3* handle(const char* database);
    sqlite3* message_ = nullptr;
    sqlite3* contact_ = nullptr;
};
