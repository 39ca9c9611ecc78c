#include "LinkDataStoreFixture.h"

#include "model/commonController.h"

#include <QDir>

void LinkDataStoreFixture::SetUp() {
    ASSERT_TRUE(temp.isValid());
    dataStore = temp.filePath(QStringLiteral("Pavrondel/"));
    QDir().mkpath(dataStore + QStringLiteral("device/"));
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
}
