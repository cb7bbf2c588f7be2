/*
 * Runs a text field in a control's place and turns its outcome into a text or nothing.
 */
#include "ui/gui/typed_number.hpp"

#include <utility>

namespace gui {

std::optional<std::string> type_number(Ui& ui, Id id, const Rect& r, const Style& style, NumberTyping& t) {
    Ui field(ui.ctx(), ui.painter(), r, id, style);
    // The flag is used up here, so later frames don't pull the focus back.
    if (std::exchange(t.start, false)) ui.ctx().focus(field.make_id("type"));
    TextFieldOptions o;
    o.width = r.width();
    const TextResponse got = field.text_field("type", t.text, o);
    if (got.cancelled) {
        t.on = false;
    } else if (got.submitted || got.lost_focus) {
        t.on = false;
        return t.text;
    }
    return std::nullopt;
}

}  // namespace gui
