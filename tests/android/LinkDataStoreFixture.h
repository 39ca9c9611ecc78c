#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

// A phone link test's data folder: the program's folder below a temporary one, with the phone's
// folder made as the program keeps it, and no new-device alert held back. The phones a test
// accepted are forgotten after it, so each test meets the link as a first start does.
class LinkDataStoreFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QTemporaryDir temp;
    QString dataStore;
};
