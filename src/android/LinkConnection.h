#pragma once

#include <QString>

#include <memory>

class LinkPhoneSession;

// What the link knows of one connection of a server (or of one call made without a socket):
// the address it comes from, the identity it introduced itself with, and the phone session it
// belongs to. Used only on the thread that serves the connection; LinkPeer::connection() gives
// the current one.
class LinkConnection {
public:
    explicit LinkConnection(QString peer);
    // The session loses this connection.
    ~LinkConnection();
    LinkConnection(const LinkConnection&) = delete;
    LinkConnection& operator=(const LinkConnection&) = delete;

    const QString& peer() const { return peer_; }
    // Empty until the connection's first handshake; then the identity of its latest one.
    const QString& identity() const { return identity_; }
    void setIdentity(const QString& identity) { identity_ = identity; }

    const LinkPhoneSession* session() const { return session_.get(); }
    // Becomes a connection of the session (leaving the one it had).
    void join(std::shared_ptr<LinkPhoneSession> session);

private:
    const QString peer_;
    QString identity_;
    std::shared_ptr<LinkPhoneSession> session_;
};
