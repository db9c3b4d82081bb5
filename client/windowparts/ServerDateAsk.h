// The server's date (and time) for a window's date defaults. A lost answer is
// asked again; when none comes the default stays empty (0) rather than
// 1899-12-30, and the window tells its user once.
#pragma once

class QWidget;
class TKQW;

class ServerDateAsk {
public:
    static constexpr int Tries = 3;

    // The server's date, or date and time; 0 when no answer came.
    double Ask(TKQW &proxy, bool withTime, QWidget *window);

private:
    bool warned_ = false;
};
