#pragma once

// The waits of the device code, behind a seam so that tests never wait. The system clock
// sleeps the calling thread. Any thread.
class iDeviceClock {
public:
    virtual ~iDeviceClock() = default;
    virtual void sleepSeconds(double seconds) = 0;

    static iDeviceClock& system();
};
