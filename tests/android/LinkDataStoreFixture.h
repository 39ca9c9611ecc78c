#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

// A phone link test's data folder: the program's folder below a temporary one, with the phone's
// folder made as the program keeps it, and no new-device alert held back.
class LinkDataStoreFixture : public ::testing::Test {
protected:
    void SetUp() override;

    QTemporaryDir temp;
    QString dataStore;
};
