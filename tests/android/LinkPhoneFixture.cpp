/*
 * Builds a link over the fixture's data store before each test and drops it before the store goes.
 * Phone calls, waits for hangups and passes of time all go through that link's controller, whose
 * clock reads the shared ahead counter.
 */
#include "LinkPhoneFixture.h"

#include "LinkControllerSupport.h"

#include "android/LinkHandshakeThrottle.h"

using namespace std::chrono_literals;

void LinkPhoneFixture::SetUp() {
    ASSERT_NO_FATAL_FAILURE(LinkDataStoreFixture::SetUp());
    link = std::make_unique<TransferTestRig::Link>(dataStore);
    link->controller->handshakeThrottle().setSettings({0ms, 0ms, 0ms, 10s});
    // The clock reads ahead on every call, so a pause takes effect at once: ahead at 1500 puts the
    // link 1.5 s past now.
    link->controller->setClock([this] { return LinkPhoneSession::Clock::now() + ahead.load() * 1ms; });
    port = link->phonePort();
    ASSERT_NE(port, 0);
}

void LinkPhoneFixture::TearDown() {
    // The link goes first, since it was built with the base fixture's data store.
    link.reset();
    LinkDataStoreFixture::TearDown();
}

SResult LinkPhoneFixture::hello(ThriftBackupClient& client, const QMap<QString, QString>& device) {
    return onPhone([&] { return client.SendADeviceInfo(LinkTest::entriesOf(device), true); });
}

void LinkPhoneFixture::hungUp() {
    // A connection stops counting as open only after its phone's session has seen it go.
    ASSERT_TRUE(LinkTest::waitUntil([&] {
        return link->controller->androidThriftController().openConnections(
                   AndroidThriftController::SocketBinary) == 0;
    }));
}

void LinkPhoneFixture::pause(std::chrono::milliseconds time) {
    // Only after the clock has moved does checkSession look at the session.
    ahead += time.count();
    link->controller->checkSession();
}
