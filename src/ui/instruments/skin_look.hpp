// The widget style skinned instrument editors draw with, and the run of one
// editor in the skinned look that gives its region that style first.
//
// GUI thread only: the look reads the calling thread's current finish.
#pragma once

#include "ui/gui/ui.hpp"
#include "ui/kit/finish.hpp"

namespace instrument_ui {

// Gives `ui`'s style the skinned editors' widget look for the current
// finish: dark greys for idle, hovered and pressed widgets (corner 4), an
// outline in the finish's screen colour on hovered widgets only, selected
// text on the finish's accent, text fields on its screen ground and the
// kit's light inks. Only these items change; nothing is put back afterwards.
void skin_visuals(gui::Ui& ui);

}  // namespace instrument_ui

namespace skin {

// Runs `body` as `with` does, first giving `region` the skinned editors'
// widget look (`instrument_ui::skin_visuals`), which stays on it; callers
// that must keep their own style run this inside a scope.
template <class F>
decltype(auto) with(gui::Ui& region, F&& body) {
    return with([&]() -> decltype(auto) {
        instrument_ui::skin_visuals(region);
        return body();
    });
}

}  // namespace skin
