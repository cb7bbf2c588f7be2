// The seven application themes: greys, accent and special colours, radii
// and font sets, and the GUI style built from them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/gui/ui.hpp"

namespace theme {

using Rgb = std::uint32_t;  // 0xRRGGBB

struct Theme {
    const char* key;
    const char* name;
    const char* description;
    std::array<Rgb, 12> greys;
    Rgb accent;
    std::optional<Rgb> accent_override;
    std::optional<Rgb> display_override;
    Rgb on_accent, warn, info, error, good, alert;
    std::uint8_t widget_radius, window_radius, font_set;
    bool dark;
};

extern const std::array<Theme, 7> THEMES;

// The index of the theme with this key.
std::optional<std::size_t> find(std::string_view key);
// At start: the theme `env` names (TDL_THEME), else the stored key, else
// "slate", else the first.
std::size_t choose(const char* env, std::string_view stored);

gui::Rgba rgba(Rgb c, std::uint8_t a = 255);
// Grey level n (0-11) of the theme.
gui::Rgba shade(const Theme& t, int n);
// The accent that selections use.
gui::Rgba accent(const Theme& t);
// The GUI style of a theme; themes with the system font set use the "ui" family.
gui::Style style(const Theme& t);
// The fonts a theme needs, set up in the GUI layer's font service.
void install_fonts(gui::Fonts& fonts, const Theme& t);

}  // namespace theme
