#include "android/LinkConnection.h"

#include "android/LinkPhoneSession.h"

LinkConnection::LinkConnection(QString peer) : peer_(std::move(peer)) {}

LinkConnection::~LinkConnection() {
    if (session_) session_->leave();
}

void LinkConnection::join(std::shared_ptr<LinkPhoneSession> session) {
    if (session == session_) return;
    if (session_) session_->leave();
    session_ = std::move(session);
    if (session_) session_->join();
}
