// The pointer as the X server's test extension (XTEST) moves it, as a
// user's hand would: pressed in one window, it stays that window's until
// it is let go. Test thread only.
#pragma once

// To a point of the desk; false when the extension is missing.
bool hand_to(int x, int y);
// The left button down or up; false when the extension is missing.
bool hand_button(bool down);
