// Changes of a hidden strip, held and folded until it shows.
#include "connection/ProgressGate.h"

#include "common/MessageNumbers.h"
#include "forms/Messages.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Change {
    qintptr wParam;
    qintptr lParam;
};

struct Gate {
    QObject *receiver;
    bool shown;
    std::vector<Change> held;
};

// Past this many held changes they go out: folding keeps a call's to two.
constexpr std::size_t MaxHeld = 16;

// Posts go out under it, so the thread takes them in the order decided here.
std::mutex gateLock;
std::vector<Gate> gates;

Gate *find(QObject *receiver)
{
    const auto found = std::find_if(gates.begin(), gates.end(), [&](const Gate &g) { return g.receiver == receiver; });
    return found == gates.end() ? nullptr : &*found;
}

void post(QObject *receiver, const Change &change)
{
    vk::postMessage(receiver, vk::WM_PROGRESS, change.wParam, change.lParam);
}

void flush(Gate &gate)
{
    for (const Change &change : gate.held)
        post(gate.receiver, change);
    gate.held.clear();
}

// Adds a change to those held for a hidden strip, dropping what it leaves no
// trace of. The bar's minimum stays 0 unless a negative maximum came.
void fold(std::vector<Change> &held, const Change &change)
{
    switch (change.wParam) {
    case vk::ProgressShowBar:
        // Label, size, maximum, position and the bar all set anew.
        if (change.lParam >= 0 && std::none_of(held.begin(), held.end(), [](const Change &c) {
                return c.wParam == vk::ProgressShowBar && c.lParam < 0;
            }))
            held.clear();
        break;
    case vk::ProgressPosition:
        if (!held.empty() && held.back().wParam == vk::ProgressPosition) {
            // A position inside the bar's range replaces the one before; one
            // outside it would be ignored, so then both stay.
            const auto bar = std::find_if(held.rbegin(), held.rend(),
                                          [](const Change &c) { return c.wParam == vk::ProgressShowBar; });
            const bool inRange =
                change.lParam == held.back().lParam ||
                (bar != held.rend() && bar->lParam >= 0 && change.lParam >= 0 && change.lParam <= bar->lParam);
            if (inRange) {
                held.back().lParam = change.lParam;
                return;
            }
        }
        break;
    case vk::ProgressHideStrip:
        if (!held.empty() && held.back().wParam == vk::ProgressHideStrip)
            return;
        break;
    default: break;
    }
    held.push_back(change);
}

} // namespace

namespace ProgressGate {

void Open(QObject *receiver, bool stripShown)
{
    std::lock_guard guard(gateLock);
    if (Gate *gate = find(receiver)) {
        gate->shown = stripShown;
        gate->held.clear();
        return;
    }
    gates.push_back({receiver, stripShown, {}});
}

void Close(QObject *receiver)
{
    std::lock_guard guard(gateLock);
    std::erase_if(gates, [&](const Gate &g) { return g.receiver == receiver; });
}

void Post(QObject *receiver, qintptr wParam, qintptr lParam)
{
    if (!receiver)
        return;
    const Change change{wParam, lParam};
    std::lock_guard guard(gateLock);
    Gate *gate = find(receiver);
    const bool strip = wParam >= vk::ProgressShowBar && wParam <= vk::ProgressHideStrip;
    if (!gate || !strip) {
        post(receiver, change);
        return;
    }
    if (gate->shown) {
        if (wParam == vk::ProgressHideStrip)
            gate->shown = false;
        post(receiver, change);
        return;
    }
    if (wParam == vk::ProgressShowStrip) {
        flush(*gate);
        gate->shown = true;
        post(receiver, change);
        return;
    }
    fold(gate->held, change);
    if (gate->held.size() > MaxHeld)
        flush(*gate);
}

} // namespace ProgressGate
