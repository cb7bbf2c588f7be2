// A number typed over a control that otherwise drags: a click starts typing
// with the value's text selected, the text field takes the control's place
// while typing lasts, Return or a click elsewhere ends it and reads the
// text, Escape ends it and keeps the value. The control keeps the state in
// the context's memory under an id of its own and draws the field only
// while `on` is set.
//
// The thread that draws.
#pragma once

#include <optional>
#include <string>

#include "ui/gui/ui.hpp"

namespace gui {

struct NumberTyping {
    bool on = false;     // the field is shown instead of the control
    bool start = false;  // the field takes the keyboard in its first frame
    std::string text;
};

// Starts typing with `shown` as the field's text.
inline void begin_typing(NumberTyping& t, std::string shown) { t = {true, true, std::move(shown)}; }

// The field over `r` in `style` while `t.on`; the text typed when typing
// ends with Return or a lost focus (the control reads it), none while it
// lasts or when Escape ended it.
std::optional<std::string> type_number(Ui& ui, Id id, const Rect& r, const Style& style, NumberTyping& t);

}  // namespace gui
