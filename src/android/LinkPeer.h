#pragma once

#include <QString>

// The network address of the peer whose service call is running on this thread. The servers
// set it around each call they hand to the processor, so the controller can tell which host a
// call came from without the service signature carrying it. Empty outside a served call.
class LinkPeer {
public:
    static QString current();

    // IPv4 dotted-decimal text for an IPv4 address or an IPv4-mapped IPv6 address; other IPv6
    // addresses in Qt's text form; empty when the text is no address.
    static QString normalised(const QString& address);

    // Sets the current peer for the lifetime of the scope (normalised), restoring the previous one.
    class Scope {
    public:
        explicit Scope(const QString& address);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QString previous_;
    };
};
