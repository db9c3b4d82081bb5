// The main window's message-pump flag. While it is on, the waits for the
// server run window messages, user input included; a list window turns it off
// while it loads a packet. It reads off while no main window exists, so the
// waits of start-up run nothing.
#pragma once

bool CanPumpMessages();
void SetPumpMessages(bool on);

// Off for the life of the object, on again afterwards.
struct PumpMessagesOff {
    PumpMessagesOff() { SetPumpMessages(false); }
    ~PumpMessagesOff() { SetPumpMessages(true); }
    PumpMessagesOff(const PumpMessagesOff &) = delete;
    PumpMessagesOff &operator=(const PumpMessagesOff &) = delete;
};

// The main window's life: its creation turns the flag on and hands it to the
// waits; its shut-down takes it away again.
void PumpMainWindowCreated();
void PumpMainWindowGone();
