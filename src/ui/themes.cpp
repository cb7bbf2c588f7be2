#include "ui/themes.hpp"

namespace theme {

const std::array<Theme, 7> THEMES{{
    {"studio", "Studio", "Graphite hardware: keys, glass displays and machined knobs, like the instruments",
     {0x121214, 0x1B1B1E, 0x232327, 0x1D1D20, 0x1A1A1D, 0x2C2C31, 0x3A3A40, 0x26262B, 0xE4E2DC, 0x989690, 0x646360, 0x0A0C10},
     0xDE4026, std::nullopt, std::nullopt, 0xFFF6F0, 0xF0BA38, 0x5696EC, 0xE83830, 0x60D680, 0xF04034, 4, 8, 0, true},
    {"walnut", "Walnut", "Smoked walnut and charcoal, cream print, amber displays",
     {0x14100E, 0x1E1816, 0x27201D, 0x201A18, 0x1D1715, 0x322925, 0x423631, 0x2B2320, 0xDDCFB4, 0x998A74, 0x6A5C4B, 0x0B090A},
     0xFF8432, 0xFF8432, 0xFFBA5A, 0xFFF6F0, 0xF0BA38, 0x5696EC, 0xE83830, 0x60D680, 0xF04034, 4, 8, 0, true},
    {"silver", "Brushed Silver", "Light aluminium console, black print, blue displays",
     {0x929498, 0xA7A9AC, 0xB3B4B7, 0xE1E2E3, 0xDCDCDD, 0xB1B2BA, 0xA0A2A5, 0xB8B9BB, 0x18191C, 0x34353A, 0x57585D, 0x070B6B},
     0xBE301C, 0xBE301C, 0x64BAFF, 0xFFF6F0, 0xF0BA38, 0x5696EC, 0xE83830, 0x60D680, 0xF04034, 4, 8, 0, false},
    {"ivory", "Ivory", "Vintage cream console, brown print, orange light",
     {0xA89C86, 0xBAAF98, 0xC5B9A3, 0xEAE3D5, 0xE6DECD, 0xC3B7A6, 0xB4A892, 0xC9BDA7, 0x281E17, 0x443A32, 0x665D52, 0x0C0B5C},
     0xB64612, 0xB64612, 0xFFAC4A, 0xFFF6F0, 0xF0BA38, 0x5696EC, 0xE83830, 0x60D680, 0xF04034, 4, 8, 0, false},
    {"fjord", "Fjord", "Night-blue console like the app icon: moonlight print, teal light, metal trim",
     {0x0E111D, 0x141827, 0x1A1F30, 0x161A29, 0x131726, 0x21263A, 0x2B3249, 0x1C2134, 0xDDD3BB, 0x8B8984, 0x545862, 0x060917},
     0x60D6CE, 0x60D6CE, 0x8CECE2, 0x081A28, 0xFADE96, 0x6EA0F0, 0xE83830, 0x60D680, 0xF04034, 4, 8, 0, true},
    {"graphite", "Graphite",
     "Flat grey studio desk in the style of the big Mac recording apps: layered greys, blue highlights, the system font",
     {0x303133, 0x404143, 0x505153, 0x27282A, 0x2A2B2D, 0x303133, 0x38393B, 0x2C2D2F, 0xE6E7E9, 0xA4A5A7, 0x7A7B7D, 0x222325},
     0x3478F6, std::nullopt, std::nullopt, 0xFFFFFF, 0xF2C436, 0x58ACEC, 0xEC4034, 0x74D46C, 0xF03C32, 4, 10, 8, true},
    {"slate", "Slate",
     "Studio's hardware in cool slate greys with wooden end caps: blue-lit keys, mint displays, bright clear colours and "
     "the system font",
     {0x1E2027, 0x282B34, 0x323440, 0x2B2D37, 0x272933, 0x3D404C, 0x4D5160, 0x353845, 0xDCDCDC, 0x9EA0A1, 0x74777C, 0x070B1E},
     0x3E88FF, 0x3E88FF, 0x70EEC6, 0xFFFFFF, 0xFCCE40, 0x62B8F8, 0xF2483E, 0x70E2A8, 0xF6463A, 5, 10, 8, true},
}};

std::optional<std::size_t> find(std::string_view key) {
    for (std::size_t i = 0; i < THEMES.size(); ++i)
        if (key == THEMES[i].key) return i;
    return std::nullopt;
}

std::size_t choose(const char* env, std::string_view stored) {
    if (env)
        if (auto i = find(env)) return *i;
    if (auto i = find(stored)) return *i;
    if (auto i = find("slate")) return *i;
    return 0;
}

gui::Rgba rgba(Rgb c, std::uint8_t a) {
    return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), a};
}

gui::Rgba shade(const Theme& t, int n) { return rgba(t.greys[static_cast<std::size_t>(std::clamp(n, 0, 11))]); }

gui::Rgba accent(const Theme& t) { return rgba(t.accent_override.value_or(t.accent)); }

gui::Style style(const Theme& t) {
    gui::Style s;
    s.family = t.font_set == 8 ? "ui" : "proportional";
    s.rounding = t.widget_radius;
    s.text = shade(t, 8);
    s.weak_text = shade(t, 9);
    s.widget = shade(t, 5);
    s.widget_hover = shade(t, 6);
    s.widget_active = shade(t, 10);
    s.panel = shade(t, 1);
    s.accent = accent(t);
    return s;
}

void install_fonts(gui::Fonts& fonts, const Theme&) {
    // Every set the seven themes use: the proportional and monospace
    // families, and the variable system face at two weights ("ui", "bar").
    fonts.add_defaults();
}

}  // namespace theme
