/*
 * Gives each phone link test an empty program folder under a temporary one, clears the
 * new-connection alert setting before and after it, and drops the stored accepted-phone option
 * afterwards so no test inherits another's phones.
 */
#include "LinkDataStoreFixture.h"

#include "android/LinkPhoneAcceptance.h"
#include "model/commonController.h"
#include "platform/UserDefaults.h"

#include <QDir>

void LinkDataStoreFixture::SetUp() {
    ASSERT_TRUE(temp.isValid());
    dataStore = temp.filePath(QStringLiteral("Pavrondel/"));
    QDir().mkpath(dataStore + QStringLiteral("device/"));
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
}

void LinkDataStoreFixture::TearDown() {
    UserDefaults::standard().remove(QString::fromLatin1(LinkPhoneAcceptance::kOptionKey));
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), QVariant());
}
