// The program's window and thread message numbers (vk::Message carries them),
// and the wParam values that say what a message of a number means.
#pragma once

namespace vk {

inline constexpr int WM_MAINCOMMAND = 1127; // to the main window
inline constexpr int WM_LOCKSQL = 1130;     // to a lock thread
inline constexpr int WM_CDSSKEY = 1133;     // to the lookup-pick thread
inline constexpr int WM_PROGRESS = 1137;    // to the progress window and its thread
inline constexpr int WM_DATACHANGED = 1157; // to the message thread and the data windows
inline constexpr int WM_LISTFILTER = 5624;  // to the drop-down filter thread

// WM_MAINCOMMAND: fill the message window; the server announced an update;
// a notice line (its ids and line in the payload).
inline constexpr int MainCommandFill = 0;
inline constexpr int MainCommandUpdate = 1;
inline constexpr int MainCommandNotice = 2;

// WM_DATACHANGED to the message thread: wake up (to end); a received line.
inline constexpr int DataChangedWake = 0;
inline constexpr int DataChangedLine = 10;
// A notice this desktop sent, in plain text: the relay passes it to the other desktops only.
inline constexpr int DataChangedOwnLine = 11;

// WM_PROGRESS. To the progress window: busy cursor, default cursor, close.
inline constexpr int ProgressBusyCursor = 100;
inline constexpr int ProgressDefaultCursor = 101;
inline constexpr int ProgressCloseWindow = 500;
// To the progress thread: end the process, show the bar (lParam its maximum),
// the bar's position (lParam), show the strip, hide it.
inline constexpr int ProgressEndProcess = 0;
inline constexpr int ProgressShowBar = 102;
inline constexpr int ProgressPosition = 103;
inline constexpr int ProgressShowStrip = 104;
inline constexpr int ProgressHideStrip = 105;

} // namespace vk
