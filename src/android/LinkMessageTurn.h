#pragma once

#include <chrono>
#include <mutex>

// The turn to read and handle one large message of the phone. The phone's calls are handled one
// at a time anyway; taking this turn before a message's arguments are read (or, over HTTP,
// before more than a little of its body is taken in) keeps the messages waiting on other
// connections in the network's buffers, so that parallel connections of one peer cannot make
// the program hold many large messages at once. The same thread may take it again while it
// holds it (the HTTP body, then the processor). Any thread.
class LinkMessageTurn {
public:
    // The one turn of the program: all servers share it.
    static LinkMessageTurn& shared();

    void take() { mutex_.lock(); }
    bool takeWithin(std::chrono::milliseconds limit) { return mutex_.try_lock_for(limit); }
    void give() { mutex_.unlock(); }

    // Holds the turn for a scope.
    class Hold {
    public:
        explicit Hold(LinkMessageTurn* turn) : turn_(turn) {
            if (turn_) turn_->take();
        }
        ~Hold() {
            if (turn_) turn_->give();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        LinkMessageTurn* turn_;
    };

private:
    std::recursive_timed_mutex mutex_;
};
