#pragma once

#include "LinkDataStoreFixture.h"
#include "TransferTestRig.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

// A phone link test on loopback: the whole link in the fixture's data folder, its handshakes
// unpaced (pacing has a test of its own; here it would only cost time), its clock set ahead
// when the test lets time pass, and the service client as the phone on the binary socket
// server.
class LinkPhoneFixture : public LinkDataStoreFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A phone call on a thread of its own, the main thread serving the link meanwhile.
    template <class Call>
    auto onPhone(Call call) -> decltype(call()) {
        decltype(call()) result{};
        EXPECT_EQ(TransferTestRig::runPhone([&] { result = call(); }), "");
        return result;
    }
    // The phone's handshake, introducing itself as `device`.
    SResult hello(ThriftBackupClient& client, const QMap<QString, QString>& device);
    // The phone has put its connections down: the servers have seen them go.
    void hungUp();
    // Time passes on the link's clock, and the link looks at its phone.
    void pause(std::chrono::milliseconds time);

    std::atomic<qint64> ahead{0};  // milliseconds the link's clock is ahead
    std::unique_ptr<TransferTestRig::Link> link;
    int port = 0;  // the binary socket server's
};
