// The main window's fixed command ids: sheet switching, the keys handed to the start
// module's "?keypressed", and the range of toolbar commands.
#pragma once

namespace cmd {

inline constexpr int kNextSheet = 32797;      // Ctrl+Shift+PageDown
inline constexpr int kPreviousSheet = 32801;  // Ctrl+Shift+PageUp
inline constexpr int kF1 = 32819;
inline constexpr int kF2 = 32820;             // Ctrl+F2
inline constexpr int kF3 = 32821;             // F3 .. F10: 32821 .. 32828
inline constexpr int kF11 = 32829;            // F11, F12: taken, no action
inline constexpr int kF12 = 32830;
inline constexpr int kCtrlDown = 32813;
inline constexpr int kCtrlUp = 32815;
inline constexpr int kCtrlO = 32772;
inline constexpr int kCtrlS = 32780;
inline constexpr int kCtrlP = 32837;
inline constexpr int kPageUpInEdit = 32843;
inline constexpr int kPageDownInEdit = 32841;
inline constexpr int kFirstToolbarCommand = 33000;

// The key name of a key command ("F1", "^DOWN", "PG-UP", ...), or null for other ids.
const char* keyName(int id);

}  // namespace cmd
