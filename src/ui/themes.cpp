/*
 * Turns a fixed table of themes into what the interface draws with: plain colours, a toolkit
 * style, a set of widget visuals and font families. A theme is found by name, made current by
 * index, and its fonts go into a toolkit context when the font set there differs. The colour
 * functions take a theme as argument and map design greys and accents through its grey list, tone
 * curve and palette. The accent and display colours may also depend on the current panel finish,
 * so a style or visuals built earlier does not follow a later change of theme or finish.
 */
#include "ui/themes.hpp"

#include "ui/kit/finish.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace theme {

// The entries are positional, and their order is what CUR and find() count by. Keys must be lower
// case, because find() lowers the text it is given but compares the key as written. The keys
// "slate" and "graphite" are also looked for by name further down. The twelve greys serve by
// index: 0 fields, 1 panels, 5 widgets, 8 text, 9 weak text, 11 the end that shade() gives for its
// lowest levels.
const std::array<Theme, 7> THEMES{{
    {"studio", "Studio", "Graphite hardware: keys, glass displays and machined knobs, like the instruments",
     {0x121214, 0x1B1B1E, 0x232327, 0x1D1D20, 0x1A1A1D, 0x2C2C31, 0x3A3A40, 0x26262B, 0xE4E2DC, 0x989690, 0x646360, 0x0A0C10},
     0xDE4026, std::nullopt, std::nullopt, 0xFFF6F0, 0xF0BA38, 0x5696EC, 0xE83830, 0x60D680, 0xF04034, 4, 8, 0, true, {1.0f, 0.0f, 0.0f, 0x000000, 0, {0x0C0C0C, 0x121212, 0x464646, 0xFFFFFF}, true, 0, 0, 0}},
    {"walnut", "Walnut", "Smoked walnut and charcoal, cream print, amber displays",
     {0x14100E, 0x1E1816, 0x27201D, 0x201A18, 0x1D1715, 0x322925, 0x423631, 0x2B2320, 0xDDCFB4, 0x998A74, 0x6A5C4B, 0x0B090A},
     0xFF8432, 0xFF8432, 0xFFBA5A, 0xFFF6F0, 0xF0BA38, 0x5696EC, 0xE83830, 0x60D680, 0xF04034, 4, 8, 0, true, {0.72f, -0.04f, 0.18f, 0xFFAA5A, 0, {0x0C0906, 0x14100D, 0x504236, 0xF6EAD2}, true, 2, 0x805230, 0x482A16}},
    {"silver", "Brushed Silver", "Light aluminium console, black print, blue displays",
     {0x929498, 0xA7A9AC, 0xB3B4B7, 0xE1E2E3, 0xDCDCDD, 0xB1B2BA, 0xA0A2A5, 0xB8B9BB, 0x18191C, 0x34353A, 0x57585D, 0x070B6B},
     0xBE301C, 0xBE301C, 0x64BAFF, 0xFFF6F0, 0xF0BA38, 0x5696EC, 0xE83830, 0x60D680, 0xF04034, 4, 8, 0, false, {0.8f, -0.07f, 0.0f, 0x000000, 0, {0x080B12, 0x929498, 0xD0D1D2, 0x101012}, true, 2, 0x6C3224, 0x381810}},
    {"ivory", "Ivory", "Vintage cream console, brown print, orange light",
     {0xA89C86, 0xBAAF98, 0xC5B9A3, 0xEAE3D5, 0xE6DECD, 0xC3B7A6, 0xB4A892, 0xC9BDA7, 0x281E17, 0x443A32, 0x665D52, 0x0C0B5C},
     0xB64612, 0xB64612, 0xFFAC4A, 0xFFF6F0, 0xF0BA38, 0x5696EC, 0xE83830, 0x60D680, 0xF04034, 4, 8, 0, false, {0.68f, -0.07f, 0.14f, 0xDE8C3C, 0, {0x0E0B08, 0xA89C86, 0xDED3BC, 0x20160E}, true, 2, 0x3A2A22, 0x18110D}},
    {"fjord", "Fjord", "Night-blue console like the app icon: moonlight print, teal light, metal trim",
     {0x0E111D, 0x141827, 0x1A1F30, 0x161A29, 0x131726, 0x21263A, 0x2B3249, 0x1C2134, 0xDDD3BB, 0x8B8984, 0x545862, 0x060917},
     0x60D6CE, 0x60D6CE, 0x8CECE2, 0x081A28, 0xFADE96, 0x6EA0F0, 0xE83830, 0x60D680, 0xF04034, 4, 8, 0, true, {0.62f, 0.02f, 0.16f, 0x8CECE2, 0, {0x07090F, 0x0E111B, 0x343C50, 0xFAF0D4}, true, 1, 0, 0}},
    {"graphite", "Graphite",
     "Flat grey studio desk in the style of the big Mac recording apps: layered greys, blue highlights, the system font",
     {0x303133, 0x404143, 0x505153, 0x27282A, 0x2A2B2D, 0x303133, 0x38393B, 0x2C2D2F, 0xE6E7E9, 0xA4A5A7, 0x7A7B7D, 0x222325},
     0x3478F6, std::nullopt, std::nullopt, 0xFFFFFF, 0xF2C436, 0x58ACEC, 0xEC4034, 0x74D46C, 0xF03C32, 4, 10, 8, true, {1.0f, 0.0f, 0.0f, 0x000000, 1, {0x0C0C0C, 0x121212, 0x464646, 0xFFFFFF}, false, 0, 0, 0}},
    {"slate", "Slate",
     "Studio's hardware in cool slate greys with wooden end caps: blue-lit keys, mint displays, bright clear colours and "
     "the system font",
     {0x1E2027, 0x282B34, 0x323440, 0x2B2D37, 0x272933, 0x3D404C, 0x4D5160, 0x353845, 0xDCDCDC, 0x9EA0A1, 0x74777C, 0x070B1E},
     0x3E88FF, 0x3E88FF, 0x70EEC6, 0xFFFFFF, 0xFCCE40, 0x62B8F8, 0xF2483E, 0x70E2A8, 0xF6463A, 5, 10, 8, true, {1.0f, 0.03f, 0.04f, 0x70EEC6, 2, {0x080B10, 0x1E2025, 0x5C6068, 0xF2F4F8}, true, 0, 0, 0}},
}};

// Matches a key or a display name, ignoring case and surrounding white space: " Brushed Silver\n"
// and "silver" both give 2. Blank text gives nothing, as does a partial name.
std::optional<std::size_t> find(std::string_view text) {
    const auto b = text.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return std::nullopt;
    const auto e = text.find_last_not_of(" \t\r\n");
    std::string want(text.substr(b, e - b + 1));
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    for (auto& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < THEMES.size(); ++i) {
        if (want == THEMES[i].key) return i;
        std::string name = THEMES[i].name;
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (want == name) return i;
    }
    return std::nullopt;
}

// An unknown name in `env` is passed over rather than treated as an error, so the stored choice
// still counts. `env` may be null. The final 0 is reached if no theme is called "slate" any more.
std::size_t choose(const char* env, std::string_view stored) {
    if (env)
        if (auto i = find(env)) return *i;
    if (auto i = find(stored)) return *i;
    if (auto i = find("slate")) return *i;
    return 0;
}

// Index into THEMES. select() clamps what it stores and current() clamps again on reading, so a
// value past the end written directly gives the last theme.
std::size_t CUR = 0;

const Theme& current() { return THEMES[std::min(CUR, THEMES.size() - 1)]; }

// An index past the end selects the last theme. CUR changes for the whole program, while the note
// of the installed fonts belongs to the given context, so a second context gets its own
// installation.
const Theme& select(gui::Context& ctx, std::size_t n) {
    CUR = std::min(n, THEMES.size() - 1);
    const Theme& t = THEMES[CUR];
    // the set installed in this context last; none at first
    int& installed = ctx.data<int>(gui::Id::root().with("theme-font-set"), true);
    // One more than the set's number, so that set 0 differs from the 0 that means none installed.
    // Graphite and Slate both use set 8, hence 9 here, and switching between them leaves the fonts
    // alone.
    const int want = int(t.font_set) + 1;
    if (installed != want) {
        install_fonts(ctx.fonts(), t);
        installed = want;
    }
    return t;
}

// Takes 0xRRGGBB; the casts keep the low byte of each shift, so 0xDE4026 becomes 222, 64, 38.
gui::Rgba rgba(Rgb c, std::uint8_t a) {
    return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), a};
}

// An index outside 0..11 takes the nearest end instead of reading past the list.
gui::Rgba grey(const Theme& t, int n) { return rgba(t.greys[static_cast<std::size_t>(std::clamp(n, 0, 11))]); }

// The theme's override wins, then the finish's accent under the hardware look, then the theme's
// own accent. Studio has no override and so follows the finish; Graphite has none either but lacks
// the hardware look, so it keeps 0x3478F6.
gui::Rgba accent(const Theme& t) {
    if (t.accent_override) return rgba(*t.accent_override);
    if (t.tone.hardware_look) {
        const gui::Rgba a = skin::current().accent;
        // The finish's alpha is dropped, since callers treat the accent as opaque and set their
        // own alpha where they want one.
        return {a.r, a.g, a.b, 255};
    }
    return rgba(t.accent);
}

// Unlike accent(), this does not ask for the hardware look: a theme without an override takes the
// finish's screen colour, Graphite included.
gui::Rgba display_colour(const Theme& t) {
    if (t.display_override) return rgba(*t.display_override);
    const gui::Rgba s = skin::current().screen;
    return {s.r, s.g, s.b, 255};
}

namespace {

// The width of a theme's window and widget outlines: one point in every theme.
float stroke_width(const Theme&) { return 1.0f; }

// The shadow of windows and popups: soft and below with rounded widgets,
// a hard offset copy with square ones.
gui::Shadow window_shadow(const Theme& t) {
    if (t.widget_radius > 0) return {{0, 6}, 18, 0, {0, 0, 0, std::uint8_t(t.dark ? 110 : 40)}};
    const gui::Rgba g = shade(t, 16);
    return {{4, 4}, 0, 0, {g.r, g.g, g.b, 200}};
}

}  // namespace

// The outline width and the theme's corner radius must be settled first, as the spacing depends on
// both. The accent is read from the finish at the moment of the call.
gui::Style style(const Theme& t) {
    gui::Style s;
    s.family = "proportional";
    // square corners under heavier outlines want a point more room
    const float e = t.widget_radius == 0 && stroke_width(t) > 1.0f ? 1.0f : 0.0f;
    s.spacing = {6 + e, 5 + e};
    s.button_padding = {8 + 2 * e, 3 + e};
    s.interact_height = 22;
    s.text_size = 12.5f;
    s.heading_size = 16;
    s.small_size = 10.5f;
    s.mono_size = 12.5f;
    s.rounding = t.widget_radius;
    s.text = grey(t, 8);
    s.weak_text = grey(t, 9);
    s.widget = grey(t, 5);
    s.widget_hover = grey(t, 6);
    s.widget_active = grey(t, 10);
    s.panel = grey(t, 1);
    s.field = grey(t, 0);
    s.accent = accent(t);
    s.caret_width = 2;
    s.popup_shadow = window_shadow(t);
    return s;
}

// Two sets of rules share one result. With the hardware look, surfaces are design greys sent
// through gc(), so light themes get their own version of the same numbers; without it they come
// from the theme's greys and mixes with the accent.
Visuals visuals(const Theme& t) {
    Visuals v;
    const bool hw = t.tone.hardware_look;
    const gui::Rgba acc = accent(t), g1 = grey(t, 1), g2 = grey(t, 2), g5 = grey(t, 5), g8 = grey(t, 8);
    // Replaces the alpha and keeps the channels, which suits the straight, not premultiplied,
    // colours used here.
    auto with = [](gui::Rgba c, std::uint8_t a) { return gui::Rgba{c.r, c.g, c.b, a}; };
    const float w = stroke_width(t);
    const float radius = t.widget_radius;
    v.dark = t.dark;
    v.panel = g1;
    v.window = hw ? gc(t, 30, 30, 34) : g2;
    v.window_outline = hw ? gui::Rgba{0, 0, 0, std::uint8_t(t.dark ? 220 : 110)} : g5;
    v.window_outline_width = hw ? 1.0f : w;
    v.window_radius = t.window_radius;
    // One point less than the window's radius, held at 0 so that square windows do not give a
    // negative one.
    v.menu_radius = std::max(int(t.window_radius) - 1, 0);
    // Level 20 lies halfway between greys 11 and 0 in shade(). The hardware look needs separate
    // inputs for dark and light themes because gc() maps them through different curves.
    v.extreme = !hw ? shade(t, 20) : t.dark ? gc(t, 12, 13, 16) : gc(t, 76, 76, 76);
    v.faint = g2;
    v.code = g2;
    v.hyperlink = acc;
    v.warn_text = rgba(t.warn);
    v.error_text = rgba(t.error);
    // The hardware selection is translucent, whereas mix() returns an opaque colour, here 55% of
    // the way from the accent to the panel.
    v.selection = hw ? with(acc, 120) : mix(acc, g1, 0.55f);
    v.selection_outline = hw ? gui::Rgba{255, 255, 255, 255} : t.dark ? acc : rgba(t.on_accent);
    v.cursor = acc;
    v.shadow = window_shadow(t);
    v.noninteractive = {g1, g5, 1.0f, grey(t, 9), radius};
    if (!hw) {
        v.inactive = {g2, g5, w, g8, radius};
        v.hovered = {shade(t, 52), mix(acc, g5, 0.5f), w, g8, radius};
        v.pressed = {mix(acc, g2, 0.6f), acc, w, g8, radius};
        v.open = {shade(t, 52), acc, w, g8, radius};
    } else {
        const gui::Rgba edge{0, 0, 0, std::uint8_t(t.dark ? 200 : 90)}, text = gc(t, 222, 222, 222);
        v.inactive = {gc(t, 46, 46, 50), edge, 1.0f, text, radius};
        v.hovered = {gc(t, 58, 58, 62), with(acc, 140), 1.0f, text, radius};
        v.pressed = {gc(t, 66, 66, 70), edge, 1.0f, text, radius};
        v.open = {gc(t, 58, 58, 62), edge, 1.0f, text, radius};
    }
    return v;
}

// ------------------------------------------------------------ fonts

namespace {

constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/";
// The rounded face of the guitar multi-effect and of font set 4 (Debian's fonts-comfortaa).
constexpr const char* ROUNDED = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf";
// The system UI face: Debian's variable Inter (fonts-inter-variable).
constexpr const char* SYSTEM_UI = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

struct DisplayFont {
    const char* name;
    const char* path;  // empty: no Debian package carries it, so the set draws with the defaults
    float y_offset;
    bool monospace;
};
// Font sets 1 to 7.
constexpr std::array<DisplayFont, 7> DISPLAY_FONTS{{
    {"PressStart2P", "", 0.08f, false},
    {"Silkscreen", "", 0.08f, false},
    {"VT323", "", 0.0f, true},
    {"VarelaRound", ROUNDED, 0.0f, false},
    {"SpaceMono", "", 0.0f, true},
    {"Audiowide", "", 0.0f, false},
    {"IBMPlexMono", "", 0.0f, true},
}};

}  // namespace

// A name may end in "@wght=" and a number, which sets the weight: "SystemUI@wght=420" gives 420.
// The face is stored under the full name, so one file can be entered at several weights. Adding a
// name again replaces the earlier face.
void FontDefs::add(const std::string& name, std::string path, float scale, float y_offset) {
    gui::FaceSpec f;
    f.path = std::move(path);
    f.scale = scale;
    f.y_offset = y_offset;
    if (const auto at = name.find("@wght="); at != std::string::npos) {
        const std::string w = name.substr(at + 6);
        char* end = nullptr;
        const float v = std::strtof(w.c_str(), &end);
        // The number must reach the end of the name; an empty or partly numeric suffix leaves the
        // weight at its default.
        if (!w.empty() && end && *end == '\0') f.weight = v;
    }
    faces[name] = std::move(f);
}

// Puts the face ahead of those already listed, creating the family if it is new. A name already in
// the list is not removed.
void FontDefs::prepend(const std::string& family, const std::string& name) {
    auto& list = families[family];
    list.insert(list.begin(), name);
}

FontDefs default_fonts() {
    FontDefs d;
    d.add("DejaVuSans", std::string(DEJAVU) + "DejaVuSans.ttf");
    d.add("DejaVuSansMono", std::string(DEJAVU) + "DejaVuSansMono.ttf");
    d.add("DejaVuSansOblique", std::string(DEJAVU) + "DejaVuSans-Oblique.ttf");
    d.families["proportional"] = {"DejaVuSans"};
    d.families["monospace"] = {"DejaVuSansMono", "DejaVuSans"};
    // slanted notes (a row hidden by a blind compare)
    d.families["italic"] = {"DejaVuSansOblique", "DejaVuSans"};
    return d;
}

// Checks size and signature, not the tables inside. The size test comes first and guarantees the
// four bytes read next. Font collections, which begin with "ttcf", are refused.
bool font_bytes_ok(std::string_view b) {
    if (b.size() <= 1024) return false;
    const std::string_view head = b.substr(0, 4);
    // The length 4 is given because the signature holds zero bytes; built from the literal alone,
    // the view would end at the first one and be empty.
    return head == std::string_view("\x00\x01\x00\x00", 4) || head == "OTTO" || head == "true";
}

// The file is read and checked on the first call and the answer, found or not, is kept until the
// program ends. A font installed meanwhile is therefore not noticed before a restart.
std::optional<std::string> system_font() {
    static const std::optional<std::string> path = []() -> std::optional<std::string> {
        std::ifstream f(SYSTEM_UI, std::ios::binary);
        if (!f) return std::nullopt;
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (!f.eof() && f.fail()) return std::nullopt;
        if (!font_bytes_ok(bytes)) return std::nullopt;
        return std::string(SYSTEM_UI);
    }();
    return path;
}

// The order of the steps decides the lists. "glx" is copied before a set changes "proportional",
// so it is the same in each set: the rounded face, then the default. Sets 1 to 7 return early and
// define no "bar" family.
FontDefs fonts_for(const Theme& t) {
    FontDefs d = default_fonts();
    d.add("GlxRound", ROUNDED);
    auto glx = d.families["proportional"];
    glx.insert(glx.begin(), "GlxRound");
    d.families["glx"] = std::move(glx);
    if (t.font_set == 0) return d;
    if (t.font_set >= 1 && t.font_set <= 7) {
        // Sets count from 1 and the array from 0: set 4 is entry 3, the rounded face.
        const DisplayFont& f = DISPLAY_FONTS[t.font_set - 1u];
        d.add(f.name, f.path, 1.0f, f.y_offset);
        d.prepend("proportional", f.name);
        if (f.monospace) d.prepend("monospace", f.name);
        return d;
    }
    const auto sys = system_font();
    std::vector<std::string> bar;
    if (sys) {
        d.add("SystemUI@wght=420", *sys);
        bar.push_back("SystemUI@wght=420");
    }
    // "bar" must copy the proportional list before the 530 weight is prepended below, or that
    // heavier face would stand behind the 420 one. Without the system font, "bar" is the plain
    // default list.
    const auto& prop = d.families["proportional"];
    bar.insert(bar.end(), prop.begin(), prop.end());
    d.families["bar"] = std::move(bar);
    if (sys) {
        d.add("SystemUI@wght=530", *sys);
        d.prepend("proportional", "SystemUI@wght=530");
    }
    return d;
}

void control_bar_fonts(gui::Style& s, const Theme& t) {
    // fonts_for() defines "bar" for set 8 but not for sets 0 to 7, so with those the style keeps
    // its family.
    if (t.font_set != 8) return;
    s.family = "bar";
    s.text_size = 12.5f;
    s.small_size = 10.5f;
}

// Names without a known face or without a path are skipped, and the next in the list moves up.
// With set 3, "monospace" lists VT323 first, but the chain starts at DejaVuSansMono.
void install_fonts(gui::Fonts& fonts, const Theme& t) {
    const FontDefs d = fonts_for(t);
    for (const auto& [family, names] : d.families) {
        std::vector<gui::FaceSpec> chain;
        for (const auto& n : names)
            if (auto it = d.faces.find(n); it != d.faces.end() && !it->second.path.empty()) chain.push_back(it->second);
        fonts.set_family(family, std::move(chain));
    }
}

// ------------------------------------------------------------ colour requests

namespace {

// The accents as callers write them. Their positions tie them to the columns of PALETTES, so the
// order must match in each row.
constexpr std::array<Rgb, 12> DESIGN_ACCENTS{0xE25240, 0xEC8434, 0xE6BE3C, 0x9EC446, 0x54B868, 0x38B6A6,
                                             0x40A0DE, 0x5670E4, 0x8C60E0, 0xC458D2, 0xE25496, 0x9696A0};
// One row per value of a tone's palette, which rgb() uses as an index without a check; it must be
// 0 to 2.
constexpr std::array<std::array<Rgb, 12>, 3> PALETTES{{
    DESIGN_ACCENTS,
    {0xCE4840, 0xDC7E2E, 0xD2B032, 0x7EB038, 0x4E9F43, 0x34A49A, 0x3A8AD2, 0x5064D2, 0x6E55A8, 0xB852AA, 0xD04E80, 0x88888E},
    {0xE8564C, 0xF2903A, 0xEEC842, 0x96CE48, 0x52C470, 0x36C4B4, 0x42A0EE, 0x6076F0, 0x9468EC, 0xD260D6, 0xEC5A96, 0x969AA4},
}};
// Further design colours that a tone may shift. They have no palette column, so rgb() starts from
// the colour itself.
constexpr std::array<Rgb, 24> RETONED{0x967818, 0xA0541A, 0x962E24, 0x607E26, 0x287040, 0x50505A, 0x96285C, 0x1A7066,
                                      0x7C2E88, 0xF6BE8C, 0xF2DE8C, 0x1E6094, 0x563496, 0x2E3E96, 0xF4A096, 0xC8E296,
                                      0x9CDCAA, 0xF4A0C8, 0x8CDCD2, 0xD2D2DA, 0xE4A4EC, 0xC4AAF0, 0xA0ACF0, 0x96C8F0};

// Channel 0 is red, 1 green, 2 blue, by shifts of 16, 8 and 0 bits.
int channel(Rgb c, int i) { return int((c >> (16 - 8 * i)) & 0xFF); }
// Clamping first keeps an overflowing channel from spilling into its neighbour.
Rgb pack(int r, int g, int b) {
    return Rgb(std::clamp(r, 0, 255)) << 16 | Rgb(std::clamp(g, 0, 255)) << 8 | Rgb(std::clamp(b, 0, 255));
}
int round_half_away(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// Places a design grey level on the theme's own greys. LEVELS are the levels at which GREYS names
// the exact grey; between two of them the channels are interpolated. Level 52 falls between 40 and
// 54, so it is 12/14 of the way from grey 2 to grey 5: in Graphite red goes from 80 towards 48 and
// gives 53.
gui::Rgba shade(const Theme& t, int level) {
    static constexpr int LEVELS[8] = {16, 24, 32, 40, 54, 100, 150, 222};
    static constexpr int GREYS[8] = {11, 0, 1, 2, 5, 10, 9, 8};
    if (level <= 16) return rgba(t.greys[11]);
    if (level > 222) return rgba(t.greys[8]);
    // The two returns above leave 17..222, so the search stops at the last entry at the latest and
    // k - 1 is never negative.
    int k = 1;
    while (level > LEVELS[k]) ++k;
    const double f = double(level - LEVELS[k - 1]) / double(LEVELS[k] - LEVELS[k - 1]);
    const Rgb lo = t.greys[std::size_t(GREYS[k - 1])], hi = t.greys[std::size_t(GREYS[k])];
    int c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::min(255, round_half_away(channel(lo, i) + f * (channel(hi, i) - channel(lo, i))));
    return rgba(pack(c[0], c[1], c[2]));
}

// Sends each channel through the tone's curve, whose four colours are the results for inputs 12,
// 18, 70 and 255. The pieces meet at those points. Studio's curve returns inputs from 12 up
// unchanged.
gui::Rgba gc(const Theme& t, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const auto& k = t.tone.curve;
    // The brightness of the curve's third colour picks the last piece: 200 in Walnut takes the
    // straight line, 627 in Brushed Silver the eased one.
    const int sum70 = channel(k[2], 0) + channel(k[2], 1) + channel(k[2], 2);
    const int in[3] = {r, g, b};
    int out[3];
    for (int i = 0; i < 3; ++i) {
        // Signed arithmetic is needed: on light themes the curve falls towards 255, so differences
        // such as k255 - k70 are negative.
        const std::int64_t x = in[i];
        const std::int64_t k12 = channel(k[0], i), k18 = channel(k[1], i), k70 = channel(k[2], i), k255 = channel(k[3], i);
        std::int64_t y;
        if (x <= 12) {
            // Input 0 gives half of the value at 12 rather than 0; with Studio's curve black
            // becomes 6.
            y = k12 / 2 + x * (k12 - k12 / 2) / 12;
        } else if (x <= 18) {
            y = k12 + (x - 12) * (k18 - k12) / 6;
        } else if (x <= 70) {
            y = k18 + (x - 18) * (k70 - k18) / 52;
        } else if (sum70 <= 384) {
            y = k70 + (x - 70) * (k255 - k70) / 185;
        } else {
            // eased by a fourth root in fixed point (12 fraction bits)
            const std::int64_t u = (x - 70) * 4096 / 185;
            // For m/4096 to be the fourth root of u/4096, m to the fourth must equal u times 4096
            // cubed, which is the shift by 36.
            const unsigned __int128 target = static_cast<unsigned __int128>(u) << 36;
            // The search keeps lo's fourth power at or below the target and hi's above it.
            // Starting hi at 4097 lets lo reach 4096, so input 255 lands exactly on the curve's
            // last colour.
            std::int64_t lo = 0, hi = 4097;
            while (hi - lo > 1) {
                const std::int64_t mid = (lo + hi) / 2;
                const unsigned __int128 m = static_cast<unsigned __int128>(mid);
                if (m * m * m * m <= target) lo = mid;
                else hi = mid;
            }
            // The root moves quickly away from the value at 70. In Brushed Silver, red 222 gives u
            // = 3365 and lo = 3899, hence 208 - 182 = 26, where a straight line would give 51.
            y = k70 + ((k255 - k70) * lo) / 4096;
        }
        out[i] = static_cast<int>(std::clamp<std::int64_t>(y, 0, 255));
    }
    return rgba(pack(out[0], out[1], out[2]));
}

// The index wraps, so 12 gives the first accent again; the result has been through the theme's
// palette and tone.
gui::Rgba palette(const Theme& t, std::size_t i) { return rgb(t, DESIGN_ACCENTS[i % DESIGN_ACCENTS.size()]); }

// Swaps a design accent for its palette entry, then shifts it in hue, saturation and lightness
// form and blends in the tint. Colours in neither design list come back unchanged, so a colour
// chosen freely is not altered by the theme.
gui::Rgba rgb(const Theme& t, Rgb in) {
    in &= 0xFFFFFF;
    Rgb c = in;
    const auto acc = std::find(DESIGN_ACCENTS.begin(), DESIGN_ACCENTS.end(), in);
    const bool accent_in = acc != DESIGN_ACCENTS.end();
    if (accent_in) c = PALETTES[t.tone.palette][std::size_t(acc - DESIGN_ACCENTS.begin())];
    const Tone& k = t.tone;
    // A neutral tone leaves here, after the palette swap, and so avoids rounding through the
    // conversion.
    if (k.saturation == 1.0f && k.lightness == 0.0f && k.tint == 0 && k.tint_amount == 0.0f) return rgba(c);
    // The test uses the colour passed in, not the swapped one, since the lists hold design
    // colours.
    if (!accent_in && std::find(RETONED.begin(), RETONED.end(), in) == RETONED.end()) return rgba(c);
    const double r = channel(c, 0) / 255.0, g = channel(c, 1) / 255.0, b = channel(c, 2) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2, d = mx - mn;
    double h = 0, sat = 0;
    // A grey has no hue, and for black or white the saturation formula would divide by zero; hue
    // and saturation stay 0.
    if (d >= 0.000001) {
        sat = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        // Hue is counted in sixths of a turn; adding 6 when green is below blue keeps it from
        // going negative.
        if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h /= 6;
    }
    const double s2 = std::clamp(sat * double(k.saturation), 0.0, 1.0);
    const double l2 = std::clamp(l + double(k.lightness), 0.0, 1.0);
    double out[3];
    if (s2 < 0.000001) {
        out[0] = out[1] = out[2] = l2;
    } else {
        const double q = l2 < 0.5 ? l2 * (1 + s2) : l2 + s2 - l2 * s2;
        const double p = 2 * l2 - q;
        // One correction by a whole turn is enough, because the hue lies in 0..1 and is moved by a
        // third at most.
        auto h2c = [&](double x) {
            if (x < 0) x += 1;
            if (x > 1) x -= 1;
            if (x < 1.0 / 6) return p + (q - p) * 6 * x;
            if (x < 0.5) return q;
            if (x < 2.0 / 3) return p + (q - p) * (2.0 / 3 - x) * 6;
            return p;
        };
        out[0] = h2c(h + 1.0 / 3);
        out[1] = h2c(h);
        out[2] = h2c(h - 1.0 / 3);
    }
    // The tint is a straight blend on encoded channels: Walnut's 0.18 of 0xFFAA5A takes a red of
    // 0.5 to 0.59, which is stored as 150.
    const double a = k.tint_amount;
    int ch[3];
    for (int i = 0; i < 3; ++i)
        ch[i] = std::clamp(round_half_away(((1 - a) * out[i] + a * channel(k.tint, i) / 255.0) * 255.0), 0, 255);
    return rgba(pack(ch[0], ch[1], ch[2]));
}

// Moves from `a` at 0 to `b` at 1 and ignores both alphas. Halfway between Graphite's accent
// 0x3478F6 and its grey 5, 0x303133, lies 50, 85, 149, the halves rounded up.
gui::Rgba mix(gui::Rgba a, gui::Rgba b, float t) {
    auto m = [&](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::clamp(round_half_away(x + (double(y) - x) * double(t)), 0, 255));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), 255};
}

// Graphite is recognised by its key here and in cycle(), so renaming the key would turn both
// colours into the accent.
gui::Rgba playhead(const Theme& t) { return std::string_view(t.key) == "graphite" ? rgba(0xF6F6F6) : accent(t); }
gui::Rgba cycle(const Theme& t) { return std::string_view(t.key) == "graphite" ? rgba(0xBE9E42) : accent(t); }

}  // namespace theme
