// Small makers of menu entries shared by the arrangement's menus.
//
// GUI thread only; allocates.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "ui/menus.hpp"

namespace ui::arrange::entries {

inline menus::Entry button(std::string label, std::function<void(app::App&)> act, std::string hover = {},
                           bool enabled = true) {
    menus::Entry e;
    e.label = std::move(label);
    e.hover = std::move(hover);
    e.act = std::move(act);
    e.enabled = enabled;
    return e;
}

inline menus::Entry separator() {
    menus::Entry e;
    e.kind = menus::Entry::Kind::Separator;
    return e;
}

// A dimmed label at `size` points (0: the menu's size).
inline menus::Entry caption(std::string text, float size = 10.5f) {
    menus::Entry e;
    e.kind = menus::Entry::Kind::Label;
    e.label = std::move(text);
    e.dim = true;
    e.text_size = size;
    return e;
}

inline menus::Entry submenu(std::string title, menus::Menu children) {
    menus::Entry e;
    e.kind = menus::Entry::Kind::Submenu;
    e.label = std::move(title);
    e.children = std::move(children);
    return e;
}

}  // namespace ui::arrange::entries
