#pragma once

// The waits of the device code, behind a seam so that tests never wait. The system clock
// sleeps the calling thread, and wakes early once the program has begun to quit, so that a
// device thread in a long pause never holds up the end of the program. Any thread.
class iDeviceClock {
public:
    virtual ~iDeviceClock() = default;
    virtual void sleepSeconds(double seconds) = 0;

    static iDeviceClock& system();
};
