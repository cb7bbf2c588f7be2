// The BriskBass editor: its shell, the five module boxes and the fretboard.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/sounds.hpp"
#include "ui/instruments/brisk_strings/editor.hpp"
#include "ui/instruments/sound_shell.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"

namespace briskbass_ui {

namespace {

using briskbass::BriskBassParams;
using gui::Rect;
using gui::Rgba;


// The last argument of FRETLESS_LINE is its alpha, 40 of 255, so the lines of a fretless board
// stay faint against the wood.
constexpr Rgba BASS = brisk_ui::hex(0xFFB050), PICKUPS = brisk_ui::hex(0x8CC8FF), BASS_AMP = brisk_ui::hex(0xE6785A),
               BASS_BOARD = brisk_ui::hex(0x34241C), BASS_FRET = brisk_ui::hex(0xBEBEC4), FRETLESS_LINE = brisk_ui::hex(0xDCD2BE, 40),
               BASS_NUT = brisk_ui::hex(0xE6E1D2), BASS_INLAY = brisk_ui::hex(0xDCD7C8), BASS_STRING = brisk_ui::hex(0xAAA596),
               BASS_NOTE = brisk_ui::hex(0xFFDCA0);

constexpr std::array<const char*, 8> BASS_CATEGORIES{"Finger", "Pick", "Slap", "Fretless", "Vintage", "Rock", "Modern", "Other"};

// A flip is a finished edit, so it raises only `commit`; `changed` is left to the dials, which
// take both flags.
void bass_switch(gui::Ui& ui, gui::Id id, bool& value, std::string_view label, bool& commit) {
    if (device::toggle(ui, id, value, label, BASS)) commit = true;
}

// Widget keys combine the track with a short name, so a name may stand only once among the
// controls of this editor, across all its boxes.
void playing_box(gui::Ui& b, BriskBassParams& p, std::uint64_t t, bool& changed, bool& commit) {
    bass_switch(b, device::key(t, "five"), p.five, "5 strings", commit);
    static constexpr std::array<const char*, 3> TECH{"Finger", "Pick", "Slap"};
    // The picked segment's index is cast straight to the enumeration, so the labels have to stand
    // in the order of its values.
    brisk_ui::choice(b, device::key(t, "tech"), p.technique, TECH, BASS, b.available().x, commit);
    b.add_space(4);
    b.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        bass_switch(row, device::key(t, "legato"), p.legato, "Legato slides", commit);
        bass_switch(row, device::key(t, "ring"), p.let_ring, "Let ring", commit);
    });
    b.add_space(2);
    device::dials(b, device::key(t, "play"), BASS, changed, commit,
                  {{"Attack", p.attack, brisk_ui::percent, 0, 1, 0.5f},
                   {"Pluck pos", p.pluck_pos, brisk_ui::position_text, 0, 1, 0.4f},
                   {"Humanize", p.humanize, brisk_ui::percent, 0, 1, 0.4f},
                   {"Slide", p.slide_ms, device::fmt::ms, 0, 400, 60}});
}

// The string set chosen here also decides how the fretboard draws its frets. The six dials are
// split over two rows with keys of their own, "s1" and "s2".
void strings_box(gui::Ui& b, BriskBassParams& p, std::uint64_t t, bool& changed, bool& commit) {
    static constexpr std::array<const char*, 3> SETS{"Roundwound", "Flatwound", "Fretless"};
    brisk_ui::choice(b, device::key(t, "str"), p.strings, SETS, BASS, b.available().x, commit);
    b.add_space(6);
    device::dials(b, device::key(t, "s1"), BASS, changed, commit,
                  {{"Sustain", p.sustain, brisk_ui::percent, 0, 1, 0.55f},
                   {"Bright", p.bright, brisk_ui::percent, 0, 1, 0.55f},
                   {"Mute", p.mute, brisk_ui::percent, 0, 1, 0}});
    device::dials(b, device::key(t, "s2"), BASS, changed, commit,
                  {{"Fret buzz", p.buzz, brisk_ui::percent, 0, 1, 0.25f},
                   {"Tension", p.tension, brisk_ui::percent, 0, 1, 0.35f},
                   {"Noise", p.noise, brisk_ui::percent, 0, 1, 0.3f}});
}

void pickups_box(gui::Ui& b, BriskBassParams& p, std::uint64_t t, bool& changed, bool& commit) {
    device::caption(b, "Neck round and deep, bridge tight and growly");
    b.add_space(14);
    device::dials(b, device::key(t, "pu"), PICKUPS, changed, commit,
                  {{"Pickup", p.pickup, pickup_text, 0, 1, 0.35f},
                   {"Tone", p.tone, brisk_ui::percent, 0, 1, 0.7f},
                   {"Volume", p.volume_db, device::fmt::signed_db, -24, 12, 0}});
}

void amp_box(gui::Ui& b, BriskBassParams& p, std::uint64_t t, bool& changed, bool& commit) {
    // Measured before the row opens, so the amp chooser's half and the width handed to the cabinet
    // chooser come from the same full box width.
    const float w = b.available().x;
    b.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 0;
        static constexpr std::array<const char*, 4> AMPS{"DI", "Tube", "Vintage", "Grind"};
        brisk_ui::choice(row, device::key(t, "amp"), p.amp, AMPS, BASS_AMP, 0.5f * w, commit);
        row.add_space(10);
        // The chooser reports into a flag of its own, which can only raise `commit`; a commit just
        // set by the amp choice stands whatever is written here.
        bool moved = false;
        cab_chooser(row, t, p, w, moved);
        if (moved) commit = true;
    });
    b.add_space(6);
    device::dials(b, device::key(t, "amp1"), BASS_AMP, changed, commit,
                  {{"Comp", p.comp, brisk_ui::percent, 0, 1, 0.35f},
                   {"Drive", p.drive, brisk_ui::percent, 0, 1, 0.25f},
                   {"Bass", p.bass, brisk_ui::percent, 0, 1, 0.55f},
                   {"Mid", p.mid, brisk_ui::percent, 0, 1, 0.5f},
                   {"Treble", p.treble, brisk_ui::percent, 0, 1, 0.5f},
                   {"Blend", p.blend, blend_text, 0, 1, 0.35f},
                   {"Mic", p.mic, briskguitar_ui::mic_position, 0, 1, 0.3f}});
    // Tested after the chooser above, so the caption appears in the same frame in which DI is
    // picked.
    if (p.amp == briskbass::AmpKind::Di) device::caption(b, "DI: the bass straight into the desk, through its compressor only");
}

}  // namespace

// The ends are named and the middle counts the bridge's share: 0.35 reads "35% bridge". Both
// limits are exclusive, so exactly 0.15 already shows a number.
std::string pickup_text(float v) {
    if (v < 0.15f) return "neck";
    if (v > 0.85f) return "bridge";
    return brisk_ui::decimals(double(v * 100.0f), 0) + "% bridge";
}

std::string blend_text(float v) {
    if (v < 0.02f) return "DI";
    if (v > 0.98f) return "amp";
    return brisk_ui::decimals(double(v * 100.0f), 0) + "% amp";
}

// Equal temperament: fret f lies 1 - 2^(-f/12) of the string length from the nut. The divisor is
// that share for fret 21, which puts it on x1. Fret 0 gives x0, and fret 12 gives 0.5 / 0.7027,
// about 71% of the board. A board with another last fret needs another divisor.
float fret_x(float x0, float x1, int f) {
    return x0 + (x1 - x0) * float((1.0 - std::exp2(-double(f) / 12.0)) / 0.702698231);
}

namespace {

// Whether a string still sounds (the board follows it).
bool sounding(const std::array<briskbass::Shown, 5>& shown) {
    // A negative fret marks a string without a note. All five cells are tested, whatever number of
    // strings the board draws, with the same level limit the board uses for its dots.
    return std::any_of(shown.begin(), shown.end(), [](const briskbass::Shown& s) { return s.level > 0.001f && s.fret >= 0; });
}

}  // namespace

// Draws back to front: wood, frets, nut, inlays, then each string with its dot. Everything is
// clipped to r, and all positions derive from its edges, so the picture follows the size of the
// screen it is given.
void fretboard(gui::Ui& ui, const Rect& r, const BriskBassParams& b) {
    const gui::Painter p = ui.painter().with_clip(r);
    const studio::Canvas cv{p, ui.ctx(), device::plain_theme()};
    const float x0 = r.min.x, y0 = r.min.y, y1 = r.max.y, H = y1 - y0, cy = (y0 + y1) / 2;
    // The display table keeps the low B in cell 0. A four-string bass therefore starts at cell 1,
    // and k counts the drawn strings while first + k finds the cell.
    const int n = b.five ? 5 : 4, first = b.five ? 0 : 1;
    // The 26 points left of the nut hold the string names and the dots of open strings.
    const float bx0 = x0 + 26, by0 = y0 + 6, bx1 = r.max.x - 8, by1 = y1 - 6;
    p.rect_filled({{bx0, by0}, {bx1, by1}}, gui::Corners::same(3), BASS_BOARD);
    auto xf = [&](int f) { return fret_x(bx0, bx1, f); };
    // The middle between fret f and the one before it, where a finger would press. It is meant for
    // f of 1 and up; an open string is placed separately below.
    auto space = [&](int f) { return (xf(f - 1) + xf(f)) / 2; };
    const bool fretless = b.strings == briskbass::Strings::Fretless;
    // The loop ends at 21 because fret_x is scaled to that fret; a further one would fall outside
    // the board.
    for (int f = 1; f <= 21; ++f)
        p.line({xf(f), by0}, {xf(f), by1}, fretless ? gui::Stroke{1, FRETLESS_LINE} : gui::Stroke{2, BASS_FRET});
    p.line({bx0, by0}, {bx0, by1}, {4, BASS_NUT});
    for (int f : {3, 5, 7, 9, 15, 17, 19}) p.circle_filled({space(f), cy}, 3.5f, BASS_INLAY);
    p.circle_filled({space(12), cy - 14}, 3.5f, BASS_INLAY);
    p.circle_filled({space(12), cy + 14}, 3.5f, BASS_INLAY);
    static constexpr std::array<const char*, 5> NAMES{"B", "E", "A", "D", "G"};
    // Fetched once before the loop, so the strings are drawn from one copy held for this call.
    const std::array<briskbass::Shown, 5> shown = briskbass::shown();
    for (int k = 0; k < n; ++k) {
        const std::size_t cell = std::size_t(first + k);
        // The lowest string lies at the bottom, 12 points from the edge, and the highest 12 points
        // from the top. On a screen 96 high four strings are 72 / 3 = 24 apart and five are 18.
        // The division needs n above 1, which 4 and 5 satisfy.
        const float y = (y1 - 12) - float(k) * (H - 24) / float(n - 1);
        // Thickness follows the drawn position, not the cell: the lowest drawn string is 3.0 wide
        // on either bass, and the highest is 1.8 with four strings or 1.4 with five.
        p.line({bx0, y}, {bx1, y}, {3.0f - 0.4f * float(k), BASS_STRING});
        studio::text(cv, {x0 + 12, y}, {studio::HAlign::Center, studio::VAlign::Center}, NAMES[cell], "monospace", 11, BASS_INLAY);
        const briskbass::Shown& s = shown[cell];
        if (s.fret < 0 || s.level <= 0.001f) continue;
        // A level of 0.25 or more gives full brightness, and a quiet string keeps a quarter so
        // that its dot stays visible. Level 0.1 gives 0.4, so the halo's alpha is 36 and the dot's
        // 102.
        const double intensity = std::clamp(4.0 * double(s.level), 0.25, 1.0);
        // Fret 0 is an open string; its dot sits left of the nut, since no space on the board
        // belongs to it.
        const float x = s.fret == 0 ? bx0 - 8 : space(s.fret);
        p.circle_filled({x, y}, 11, skin::alpha(BASS, std::uint8_t(std::min(std::trunc(90 * intensity), 255.0))));
        p.circle_filled({x, y}, 6, skin::alpha(BASS_NOTE, std::uint8_t(std::min(std::trunc(255 * intensity), 255.0))));
        // the number above the dot, below it where the screen's top would cut it
        const float ny = y - 15 - 5 < y0 ? y + 15 : y - 15;
        // Open strings get no number. For the top string, at y0 + 12, a number 15 above would
        // reach past the screen, so it lands 15 below.
        if (s.fret >= 1)
            studio::text(cv, {x, ny}, {studio::HAlign::Center, studio::VAlign::Center}, std::to_string(s.fret), "monospace", 9,
                         BASS_NOTE);
    }
}

// The shell is given the record, the sound library and `body`, which lays out the boxes; `changed`
// reaches only the dials inside `body`, while `commit` goes to both the shell and the boxes.
void editor(app::App& a, gui::Ui& ui, BriskBassParams& p, std::uint64_t track, bool& changed, bool& commit) {
    static const instrument_ui::ShellKind KIND{"bbx-browsing", true, "B", "BRISKBASS", "electric bass, synthesized", BASS,
                                               "BriskBass", BASS_CATEGORIES, "Saved BriskBass sound "};
    const std::uint64_t t = track;
    const auto body = [&](gui::Ui& ui2) {
        static constexpr unsigned COUNTS[] = {5, 6, 4};
        // One width for the whole device: the three rows below are each stretched to W so that
        // their right edges line up.
        const float W = device::row_width(COUNTS);
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            device::module(row, "FRETBOARD", BASS, W, 132, [&](gui::Ui&, gui::Ui& b) {
                // The table is read here to decide whether to ask for further frames, and again
                // inside fretboard to draw; the two reads may see different blocks.
                brisk_ui::live_screen(b, 96, sounding(briskbass::shown()), [&](const Rect& r) { fretboard(b, r, p); });
            });
        });
        // 784 is the least width of the next row: 256 + 304 + 208 for the boxes plus two gaps of
        // 8. What W has beyond that is shared 5:6:4. With W = 934 the spare 150 gives 306, 364 and
        // 248, again 934 with the gaps. Changing a base width means changing 784 too.
        const float s = std::max(W - 784.0f, 0.0f);
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            device::module(row, "PLAYING", BASS, 256 + 5 * s / 15, 202, [&](gui::Ui&, gui::Ui& b) { playing_box(b, p, t, changed, commit); });
            device::module(row, "STRINGS", BASS, 304 + 6 * s / 15, 202, [&](gui::Ui&, gui::Ui& b) { strings_box(b, p, t, changed, commit); });
            device::module(row, "PICKUPS", PICKUPS, 208 + 4 * s / 15, 202, [&](gui::Ui&, gui::Ui& b) { pickups_box(b, p, t, changed, commit); });
        });
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            // This equals the larger of W and 736: the box fills the row but keeps a least width
            // for its seven dials.
            device::module(row, "AMP", BASS_AMP, std::max(W - 736.0f, 0.0f) + 736, 178,
                           [&](gui::Ui&, gui::Ui& b) { amp_box(b, p, t, changed, commit); });
        });
    };
    instrument_ui::typed_shell<BriskBassParams>(a.status, ui, track, KIND, briskbass_presets::user(), p, commit, sound_menu::menu_of<briskbass_ui::sounds>, body);
}

}  // namespace briskbass_ui
