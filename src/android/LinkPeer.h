#pragma once

#include <QString>

#include <memory>

class LinkConnection;

// The network address of the peer whose service call is running on this thread, and the
// connection it came on. The servers set them around each connection and each call they hand
// to the processor, so the controller can tell which host and which connection a call came
// from without the service signature carrying it. Empty (null) outside a served call.
class LinkPeer {
public:
    static QString current();
    static LinkConnection* connection();

    // IPv4 dotted-decimal text for an IPv4 address or an IPv4-mapped IPv6 address; other IPv6
    // addresses in Qt's text form; empty when the text is no address.
    static QString normalised(const QString& address);

    // Sets the current peer for the lifetime of the scope (normalised), restoring the previous
    // one. A scope inside a connection of the same address stays on that connection (an HTTP
    // request on its connection); any other scope is a connection of its own, on the server's
    // socket when it names one.
    class Scope {
    public:
        explicit Scope(const QString& address, int descriptor = -1);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QString previous_;
        LinkConnection* previousConnection_;
        std::unique_ptr<LinkConnection> own_;
    };
};
