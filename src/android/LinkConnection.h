#pragma once

#include <QString>

#include <chrono>
#include <memory>

class LinkPhoneSession;

// What the link knows of one connection of a server (or of one call made without a socket):
// the address it comes from, the identity it introduced itself with, and the phone session it
// belongs to. Used only on the thread that serves the connection; LinkPeer::connection() gives
// the current one.
class LinkConnection {
public:
    // The socket, when there is one, is only watched for the peer going: its server owns it.
    explicit LinkConnection(QString peer, int descriptor = -1);
    // The session loses this connection.
    ~LinkConnection();
    LinkConnection(const LinkConnection&) = delete;
    LinkConnection& operator=(const LinkConnection&) = delete;

    const QString& peer() const { return peer_; }
    bool hasSocket() const { return descriptor_ >= 0; }
    // Waits up to `limit` for the peer to hang up or the server to end the connection; true
    // when it did (at once if it already has). Data the peer sends meanwhile is left unread.
    bool waitForHangUp(std::chrono::milliseconds limit) const;
    // Waits up to `limit` for the events on a socket (restarted when a signal interrupts it);
    // the events that came, 0 when none did in time.
    static short waitForEvents(int descriptor, short events, std::chrono::milliseconds limit);
    // Empty until the connection's first handshake; then the identity of its latest one.
    const QString& identity() const { return identity_; }
    void setIdentity(const QString& identity) { identity_ = identity; }

    const LinkPhoneSession* session() const { return session_.get(); }
    // Becomes a connection of the session (leaving the one it had).
    void join(std::shared_ptr<LinkPhoneSession> session);

private:
    const QString peer_;
    const int descriptor_;
    QString identity_;
    std::shared_ptr<LinkPhoneSession> session_;
};
