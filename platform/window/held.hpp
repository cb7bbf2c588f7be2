// The modifier keys the window system says are held at this moment, for an
// event whose own report leaves them out (GLFW's wheel). A window without
// the keyboard hears no key of its own, so only the server can tell it that
// Ctrl is held while the wheel turns over it.
// Thread rule: the GUI thread (the one that opened the windows).
#pragma once

namespace platform::window {

// GLFW's modifier bits (GLFW_MOD_SHIFT, _CONTROL, _ALT, _SUPER) held now;
// -1 when the window system does not say (no X11 display).
int held_modifiers();

}  // namespace platform::window
