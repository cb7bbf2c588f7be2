// The BriskAir editor: its shell, the eight module boxes and the bore,
// breath, pitch, players, tone, room and meter pictures.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "instruments/brisk_air/params.hpp"
#include "instruments/brisk_air/sounds.hpp"
#include "instruments/brisk_air/voice.hpp"
#include "ui/instruments/brisk_air/editor.hpp"
#include "ui/instruments/sound_shell.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"

namespace briskair_ui {

namespace {

using briskair::BriskAirParams;
using briskair::Wind;
using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

constexpr Rgba BLUE{132, 190, 255, 255}, BREATH{170, 232, 255, 255}, EXPRESSION{196, 160, 255, 255}, PLAYING{255, 206, 120, 255},
               GREEN{150, 226, 170, 255}, AIR_TEXT{150, 150, 160, 255}, SILVER{196, 202, 212, 255}, WOOD{120, 82, 54, 255},
               BRASS{224, 182, 92, 255}, LIPS{214, 140, 130, 255}, METER_TITLE{130, 132, 142, 255}, WELL{28, 30, 36, 255};

// The sound browser's categories, handed to the shell through KIND. They are separate from
// FAMILIES, which groups the models in the instrument box.
constexpr std::array<const char*, 7> AIR_CATEGORIES{"Flutes", "Reeds", "Brass", "World", "Ensemble", "Ambient", "Other"};

// The class of tube a wind is drawn as. It selects the radius profile, bell, mouthpiece and
// resting wave of the bore view, and the source caption and embouchure label of the boxes.
enum class Bore : std::uint8_t { Jet, Vessel, Clarinet, Conical, Brass };

Bore bore_of(Wind w) {
    switch (w) {
        case Wind::PanPipes:
        case Wind::Vessel: return Bore::Vessel;
        case Wind::Clarinet:
        case Wind::BassClarinet: return Bore::Clarinet;
        case Wind::Oboe:
        case Wind::SopranoSax:
        case Wind::AltoSax:
        case Wind::TenorSax:
        case Wind::BaritoneSax: return Bore::Conical;
        case Wind::Trumpet:
        case Wind::Flugel:
        case Wind::Trombone:
        case Wind::Horn:
        case Wind::Tuba: return Bore::Brass;
        // The flutes, the recorder and the end-blown pipe land here, and so would a wind added to
        // the enumeration without a case of its own.
        default: return Bore::Jet;
    }
}

// The colour is chosen apart from the bore class: the oboe shares the conical bore with the saxes
// but is drawn as wood, while the saxes reach the brass default.
Rgba body_colour(Wind w) {
    switch (w) {
        case Wind::Recorder:
        case Wind::PanPipes:
        case Wind::EndBlown:
        case Wind::Clarinet:
        case Wind::BassClarinet:
        case Wind::Oboe: return WOOD;
        case Wind::Flute:
        case Wind::AltoFlute:
        case Wind::Piccolo:
        case Wind::Vessel: return SILVER;
        default: return BRASS;
    }
}

// The winds' families in chooser order and where each starts.
constexpr std::array<const char*, 5> FAMILIES{"Flutes", "World", "Reeds", "Saxes", "Brass"};
// Family f covers the wind values from FAMILY_START[f] up to, not including, FAMILY_START[f + 1];
// the sixth entry is the end of the last family. Reeds, for example, are 7, 8 and 9. The values
// are cast straight to Wind, so the enumeration's numbering, this table and WIND_LABELS must
// change together.
constexpr std::array<std::uint8_t, 6> FAMILY_START{0, 4, 7, 10, 14, 19};
// Indexed by the wind's numeric value; the instrument box shows one family's slice of it.
constexpr std::array<const char*, 19> WIND_LABELS{"Flute",     "Alto flute", "Piccolo", "Recorder", "Pan pipes", "Vessel",  "End-blown",
                                                  "Clarinet",  "Bass clar.", "Oboe",    "Soprano",  "Alto sax",  "Tenor sax", "Baritone",
                                                  "Trumpet",   "Flugel",     "Trombone", "Horn",    "Tuba"};

// Steps forward while the next family starts at or below the wind. Value 8 passes the starts 4 and
// 7, stops before 10 and gives 2, Reeds. The bound on f makes any value past the last start count
// as Brass.
std::size_t family_of(Wind w) {
    std::size_t f = 0;
    while (f + 1 < FAMILIES.size() && std::size_t(w) >= FAMILY_START[f + 1]) ++f;
    return f;
}

const char* source_of(Wind w) {
    switch (bore_of(w)) {
        case Bore::Vessel: return "air jet, stopped pipe";
        case Bore::Clarinet: return "single reed, cylinder";
        case Bore::Conical: return "reed, conical bore";
        case Bore::Brass: return "lips, flared bell";
        default: return "air jet";
    }
}

// Names the one embouchure knob to suit the wind; the field behind it stays the same, so its value
// carries over when the model changes.
const char* embouchure_label(Wind w) {
    switch (bore_of(w)) {
        case Bore::Clarinet:
        case Bore::Conical: return "Reed";
        case Bore::Brass: return "Lips";
        default: return "Jet aim";
    }
}

studio::Canvas air_canvas(gui::Ui& ui, const gui::Painter& p) { return {p, ui.ctx(), device::plain_theme()}; }

// The clamp comes before the cast because converting a double outside the byte's range is
// undefined; 160 * 1.3 + 60 = 268 becomes 255.
std::uint8_t air_opacity(double v) { return std::uint8_t(std::clamp(std::trunc(v), 0.0, 255.0)); }

// The note names of the range captions.
std::string note_name(int n) {
    static constexpr std::array<const char*, 12> NAMES{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Adding 12 after the first remainder keeps the index in 0..11 for a negative n too. Note 60
    // gives index 0 and octave 60 / 12 - 2 = 3, so "C3".
    return std::string(NAMES[std::size_t(((n % 12) + 12) % 12)]) + std::to_string(n / 12 - 2);
}

// Edits the octave, the model and the source knobs. The family is not stored: it is worked out
// from the model each frame, so the two choosers cannot disagree.
void instrument_box(gui::Ui& b, BriskAirParams& p, std::uint64_t t, bool& changed, bool& commit) {
    std::int32_t oct = p.octave;
    // The stepper works on a local copy, and the record and commit are touched only when the
    // number really differs.
    if (device::stepper(b, device::key(t, "oct"), oct, -2, 2, octave_text, 72) && oct != p.octave) {
        p.octave = oct;
        commit = true;
    }
    const float w = b.available().x;
    std::size_t family = family_of(p.model), picked = 0;
    // A pick is reported only for a segment other than the current one, so clicking the family
    // already shown keeps the chosen wind.
    if (brisk_ui::choose_index(b, device::key(t, "grp"), family, FAMILIES, BLUE, w, picked)) {
        family = picked;
        commit = true;
    }
    // After a family pick the old model lies outside the new family, so it moves to that family's
    // first wind: from the oboe (9), picking Saxes gives 10. This must come before the slice
    // below, or the model's index minus first would not fall inside it.
    if (family_of(p.model) != family) p.model = Wind(FAMILY_START[family]);
    const std::size_t first = FAMILY_START[family];
    // The slice's length is the distance to the next family's start, which is why the table needs
    // its closing 19.
    const std::span<const char* const> winds(WIND_LABELS.data() + first, FAMILY_START[family + 1] - first);
    if (brisk_ui::choose_index(b, device::key(t, "model"), std::size_t(p.model) - first, winds, BLUE, w, picked)) {
        // The pick counts within the slice, so the family's start is added back: segment 2 of
        // Brass is 14 + 2 = 16, the trombone.
        p.model = Wind(first + picked);
        commit = true;
    }
    // Read after both choosers, so the caption and the embouchure label follow a pick in the same
    // frame.
    const briskair::Range range = briskair::range(p.model);
    device::caption(b, std::string(source_of(p.model)) + " \xC2\xB7 " + note_name(range.lo) + " to " + note_name(range.hi));
    device::dials(b, device::key(t, "inst"), BLUE, changed, commit,
                  {{"Blow", p.breath, brisk_ui::percent, 0, 1, 0.55f},
                   {embouchure_label(p.model), p.embouchure, firmness_text, 0, 1, 0.5f},
                   {"Tone", p.tone, darkness_text, 0, 1, 0.5f}});
    device::dials(b, device::key(t, "air"), BLUE, changed, commit,
                  {{"Breath noise", p.noise, brisk_ui::percent, 0, 1, 0.28f},
                   {"Growl", p.growl, brisk_ui::percent, 0, 1, 0},
                   {"Flutter", p.flutter, brisk_ui::percent, 0, 1, 0}});
}

void breath_box(gui::Ui& b, BriskAirParams& p, std::uint64_t t, bool& changed, bool& commit) {
    static constexpr std::array<const char*, 5> LABELS{"Vel", "Wheel", "CC2", "AT", "Any"};
    static constexpr std::array<const char*, 5> CAPTIONS{"Velocity alone sets the breath", "The mod wheel blows (CC1)",
                                                         "A breath controller blows (CC2)", "Press the keys to swell",
                                                         "Wheel, breath (CC2) or aftertouch"};
    brisk_ui::choice(b, device::key(t, "ctl"), p.breath_ctl, LABELS, BREATH, b.available().x, commit);
    // The cap at 4 keeps a control value beyond the table on the last caption instead of reading
    // past the array.
    device::caption(b, CAPTIONS[std::min<std::size_t>(std::size_t(p.breath_ctl), 4)]);
    const device::Screen s = device::screen(b, b.available().x, 46);
    breath_view(b, s.rect, p);
    device::dials(b, device::key(t, "b1"), BREATH, changed, commit,
                  {{"Attack", p.attack_ms, ms, 1, 2000, 40, true},
                   {"Tongue", p.tongue, brisk_ui::percent, 0, 1, 0.5f},
                   {"Release", p.release_ms, ms, 5, 3000, 120, true},
                   {"Velocity", p.vel_sens, brisk_ui::percent, 0, 1, 0.7f}});
}

void expression_box(gui::Ui& b, BriskAirParams& p, std::uint64_t t, bool& changed, bool& commit) {
    const device::Screen s = device::screen(b, b.available().x, 46);
    vibrato_view(b, s.rect, p);
    const auto semis = [](float v) { return brisk_ui::decimals(double(v), 1) + " st"; };
    device::dials(b, device::key(t, "v1"), EXPRESSION, changed, commit,
                  {{"Vibrato", p.vib_depth, cents_text, 0, 100, 16},
                   {"Rate", p.vib_rate, device::fmt::hz1, 3, 9, 5.2f},
                   {"Delay", p.vib_delay, [](float v) { return brisk_ui::decimals(double(v), 2) + " s"; }, 0, 2, 0.35f},
                   {"Breath vib", p.vib_breath, brisk_ui::percent, 0, 1, 0.3f}});
    device::dials(b, device::key(t, "v2"), EXPRESSION, changed, commit,
                  {{"Scoop", p.scoop, semis, 0, 3, 0},
                   {"Scoop time", p.scoop_ms, ms, 10, 400, 90, true},
                   {"Fall", p.fall, semis, 0, 12, 0}});
}

// Legato applies to solo playing alone. The flag keeps its stored value while the mode is Section,
// so going back to Solo brings the earlier choice back.
void playing_box(gui::Ui& b, BriskAirParams& p, std::uint64_t t, bool& changed, bool& commit) {
    const bool solo = p.mode == briskair::PlayMode::Solo;
    // Section mode shows the switch as off without clearing p.legato.
    bool legato = solo && p.legato;
    // The second test of solo keeps the masked value from being written to the record in Section
    // mode, whatever the toggle returns.
    if (device::toggle(b, device::key(t, "legato"), legato, "Legato", PLAYING, solo) && solo) {
        p.legato = legato;
        commit = true;
    }
    const float w = b.available().x;
    b.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        static constexpr std::array<const char*, 2> MODE_LABELS{"Solo", "Section"};
        // The two choosers share the width left after the 8-point gap, 45 to 55, so together with
        // the gap they fill exactly w.
        brisk_ui::choice(row, device::key(t, "mode"), p.mode, MODE_LABELS, PLAYING, 0.45f * (w - 8), commit);
        // The literals are split after the escape because a hex escape takes in every hex digit
        // that follows; written together, the count would become part of the escape.
        static constexpr std::array<const char*, 4> COUNT_LABELS{"\xC3\x97" "1", "\xC3\x97" "2", "\xC3\x97" "3", "\xC3\x97" "4"};
        std::size_t picked = 0;
        // The record counts players from 1 and the segments count from 0, hence the minus one here
        // and the plus one on a pick.
        if (brisk_ui::choose_index(row, device::key(t, "players"), std::size_t(p.players) - 1, COUNT_LABELS, PLAYING,
                                   0.55f * (w - 8), picked)) {
            p.players = std::uint8_t(picked + 1);
            commit = true;
        }
    });
    // Built after the choosers, so it already describes a mode or player count picked in this
    // frame; the players' picture below follows it too.
    device::caption(b, playing_caption(p));
    players_view(b, p, w, 30);
    device::dials(b, device::key(t, "pl"), PLAYING, changed, commit,
                  {{"Glide", p.glide_ms, glide_text, 0, 500, 0},
                   {"Spread", p.spread, brisk_ui::percent, 0, 1, 0.4f},
                   {"Width", p.width, brisk_ui::percent, 0, 1, 0.5f}});
}

}  // namespace

std::string ms(float v) {
    // The unit is chosen before rounding: 999.6 still reads "1000 ms", and 1500 reads "1.50 s".
    if (v < 1000) return brisk_ui::decimals(double(v), 0) + " ms";
    return brisk_ui::decimals(double(v) / 1000, 2) + " s";
}
// The sign is written by hand and the digits come from the absolute value, so +1 reads "8va +1"
// and zero carries no sign.
std::string octave_text(std::int32_t v) { return v == 0 ? "8va 0" : "8va " + std::string(v > 0 ? "+" : "-") + std::to_string(std::abs(v)); }
std::string firmness_text(float v) {
    // Both limits are strict: 0.33 and 0.66 themselves, and what lies between, show as a
    // percentage, so 0.5 reads "50%".
    if (v < 0.33f) return "soft";
    if (v > 0.66f) return "firm";
    return brisk_ui::percent(v);
}
std::string darkness_text(float v) {
    if (v < 0.33f) return "dark";
    if (v > 0.66f) return "bright";
    return brisk_ui::percent(v);
}
std::string cents_text(float v) { return "\xC2\xB1" + brisk_ui::decimals(double(v), 0) + " ct"; }
// Anything under 1 ms counts as no glide and reads "slur"; from 1 ms on it is shown as a time.
std::string glide_text(float v) { return v < 1 ? "slur" : ms(v); }

const char* playing_caption(const BriskAirParams& p) {
    const bool many = p.players >= 2;
    // Section is decided first because legato has no part in it; in Solo the legato wording
    // appears only with a single player.
    if (p.mode == briskair::PlayMode::Section)
        return many ? "Chords: a section, out of time and tune a little" : "Chords: one player per note";
    if (many) return "One line, doubled by the players";
    return p.legato ? "One player: overlapping notes slur" : "One player: every note tongued";
}

std::string note_label(std::int32_t key, float cents) {
    static constexpr std::array<const char*, 12> NAMES{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The key must not be negative, since a negative remainder would turn into a huge index; the
    // bore view asks for a label only when a note sounds.
    std::string s = std::string(NAMES[std::size_t(key % 12)]) + std::to_string(key / 12 - 2);
    if (std::fabs(cents) > 4) s += "  " + brisk_ui::signed_decimals(double(cents), 0) + " ct";
    return s;
}

int open_holes(const BriskAirParams& p, std::int32_t key) {
    if (key < 0) return 0;
    const briskair::Range r = briskair::range(p.model);
    // Position of the key in the wind's range, 0 at the bottom and 1 at the top, held there for
    // keys outside it. The divisor is at least 1, so a range of a single note does not divide by
    // zero.
    const double f = std::clamp(double(key - r.lo) / std::max(double(r.hi - r.lo), 1.0), 0.0, 1.0);
    // The factor 1.6 opens all eight holes at five eighths of the range. Halfway up gives int(6.4)
    // = 6; the top gives 12, which the drawing's test treats as all open.
    return int(f * 8 * 1.6);
}

int sounding_pipe(const BriskAirParams& p, std::int32_t key) {
    if (key < 0) return -1;
    const briskair::Range r = briskair::range(p.model);
    const int span = r.hi - r.lo <= 1 ? 1 : r.hi - r.lo;
    // The factor 8.99 keeps the top key on pipe 8, where 9 would give a tenth pipe. Flooring, not
    // truncating, matters below the range: a key just under the lowest gives -1 and lights
    // nothing, where truncation would light pipe 0.
    return int(std::floor(double(key - r.lo) / double(span) * 8.99));
}

// Radii are in points around a base of 11. The vessel swells to 11 * 3.2 = 35.2 at its middle, the
// pan pipes stay at 9.9, and a conical bore widens from 3.85 to 16.5. The bell is not included;
// the bore view adds it past t = 1.
float tube_radius(const BriskAirParams& p, float t) {
    switch (bore_of(p.model)) {
        case Bore::Vessel: return 11 * (p.model == Wind::Vessel ? 1 + 2.2f * std::sin(3.14159265f * t) : 0.9f);
        case Bore::Clarinet: return 11 * 0.85f;
        case Bore::Conical: return 11 * (0.35f + 1.15f * t);
        case Bore::Brass: return 11 * 0.75f;
        default: return 11;
    }
}

namespace {

// Whether the tube sounds or is blown (the view follows it).
bool sounding(const briskair::Shown& s) { return s.level > 1e-4f || s.breath > 1e-4f; }

}  // namespace

// Draws from back to front: tube and bell, the wave inside, fittings, mouthpiece with its air
// stream, labels and meters. Positions along the tube run from A at the mouth end to B where the
// bell begins, and C is the axis everything is mirrored around.
void bore_view(gui::Ui& ui, const Rect& r, const BriskAirParams& p) {
    const gui::Painter pt = ui.painter().with_clip(r);
    const studio::Canvas cv = air_canvas(ui, pt);
    // Copied once, so the wave, note label, breath stream and meters of one picture all use the
    // same reading.
    const briskair::Shown shown = briskair::shown();
    const Bore cls = bore_of(p.model);
    const Rgba body = body_colour(p.model);
    const float L = r.min.x + 14, A = r.min.x + 124, C = (r.min.y + r.max.y) / 2 + 6;
    // The bell's length, zero for jets and stopped pipes; flare below is the radius at its open
    // end.
    const float bell = cls == Bore::Clarinet ? 26 : cls == Bore::Conical ? 40 : cls == Bore::Brass ? 74 : 0;
    const float flare = cls == Bore::Clarinet ? 16 : cls == Bore::Conical ? 24 : cls == Bore::Brass ? 40 : 0;
    // Leaves 108 points at the right for the two meters and takes the bell's length off the tube,
    // so the bell's end stays in the same place for every wind that has one.
    const float B = r.max.x - 108 - bell;
    auto rad = [&](float t) { return tube_radius(p, t); };
    std::vector<Vec2> upper, lower;
    for (int i = 0; i <= 60; ++i) {
        const float t = float(i) / 60, x = A + t * (B - A);
        upper.push_back({x, C - rad(t)});
        lower.push_back({x, C + rad(t)});
    }
    if (bell > 0)
        for (int k = 1; k <= 16; ++k) {
            // The power 3.2 keeps the bell narrow at first and opens it near the end. For brass it
            // runs from 8.25 to 40 and is still only about 11.7 halfway. Counting from k = 1
            // avoids doubling the tube's last point.
            const float x = B + bell * float(k) / 16, radius = rad(1) + (flare - rad(1)) * std::pow(float(k) / 16, 3.2f);
            upper.push_back({x, C - radius});
            lower.push_back({x, C + radius});
        }
    brisk_ui::band(pt, upper, lower, skin::alpha(body, 70));
    pt.polyline(upper, {1.6f, body});
    pt.polyline(lower, {1.6f, body});
    // the sound in the tube
    const std::int32_t key = shown.note;
    // A negative note means silence, which is drawn as the resting shape below.
    if (key >= 0) {
        // The floor of 0.15 keeps a quiet note's wave visible; full height is reached at a level
        // of one third.
        const float a = std::clamp(3 * shown.level, 0.15f, 1.0f);
        std::vector<Vec2> wave(48), mirror(48);
        for (int i = 0; i < 48; ++i) {
            const float u = float(i) / 47;
            // The wave is scaled to the local radius less 2 points, so it follows the tube's shape
            // and a sample within -1..1 stays clear of the walls.
            wave[std::size_t(i)] = {A + u * (B - A), C - (rad(u) - 2) * shown.wave[std::size_t(i)] * a};
            mirror[std::size_t(i)] = {wave[std::size_t(i)].x, 2 * C - wave[std::size_t(i)].y};
        }
        pt.polyline(wave, {2, skin::alpha(BLUE, 230)});
        pt.polyline(mirror, {1, skin::alpha(BLUE, 90)});
    } else {
        for (const float s : {-1.0f, 1.0f}) {
            std::vector<Vec2> rest(41);
            for (int j = 0; j <= 40; ++j) {
                const float u = float(j) / 40;
                // The silent tube shows the outline of its lowest standing wave: for a jet a half
                // sine, zero at both ends, and for every other class a quarter cosine, full at the
                // mouth and zero at the far end.
                const float m = cls == Bore::Jet ? std::sin(3.14159265f * u) : std::cos(3.14159265f * u / 2);
                rest[std::size_t(j)] = {A + u * (B - A), C - s * m * (rad(u) - 2.5f)};
            }
            pt.polyline(rest, {1, skin::alpha(BLUE, 70)});
        }
    }
    // fittings
    if (cls == Bore::Brass) {
        for (const float u : {0.38f, 0.47f, 0.56f}) {
            const float x = A + u * (B - A);
            pt.rect_filled({{x - 4.5f, C - 26}, {x + 4.5f, C - 14}}, gui::Corners::same(2), skin::alpha(BRASS, 200));
            pt.circle_filled({x, C - 28}, 4.5f, {236, 228, 210, 255});
        }
    } else if (p.model == Wind::PanPipes) {
        // Outside the wind's range this is a number that matches none of the nine pipes, so none
        // lights up.
        const int lit = sounding_pipe(p, key);
        for (int i = 0; i < 9; ++i) {
            const float x = A + (float(i) + 0.5f) * (B - A) / 9;
            // The pipes hang from a common top and each is 7% of 34 points shorter than the one
            // before, from 34 down to about 15.
            const Rect pipe{{x - 5, C - 16}, {x + 5, C - 16 + 34 * (1 - 0.07f * float(i))}};
            pt.rect_filled(pipe, gui::Corners::same(2), key >= 0 && i == lit ? skin::alpha(BLUE, 140) : Rgba{170, 150, 100, 60});
            pt.rect_stroke(pipe, gui::Corners::same(2), {1, {190, 170, 120, 255}});
        }
    } else {
        const int open = open_holes(p, key);
        for (int k = 0; k < 8; ++k) {
            const float u = 0.25f + 0.62f * float(k) / 7;
            const Vec2 at{A + u * (B - A), C - rad(u) - 1};
            // Holes open from the far end toward the mouth: with 3 open, k = 5, 6 and 7 are drawn
            // as rings and the rest stay filled.
            if (7 - k < open) pt.circle_stroke(at, 3.6f, {1.4f, brisk_ui::toward(body, device::WHITE, 0.3)});
            else pt.circle_filled(at, 4.2f, brisk_ui::toward(body, device::WHITE, 0.15));
        }
    }
    // mouthpiece and breath
    const float g = shown.breath, e = shown.mouth;
    // A faint stream at low breath grows denser and wider as the breath rises; the opacity helper
    // takes care of a breath above 1.
    const Rgba stream = skin::alpha(BREATH, air_opacity(160 * g + 60));
    const float stream_w = 1 + 3 * g;
    if (cls == Bore::Brass) {
        const std::vector<Vec2> cup{{A - 30, C - 16}, {A - 18, C - 16}, {A, C - 11}, {A, C + 11}, {A - 18, C + 16}, {A - 30, C + 16}};
        pt.convex(cup, skin::alpha(BRASS, 120));
        pt.polyline(cup, {1.4f, BRASS}, true);
        // Half the opening between the lips, from 0.5 to 4 points. The mouth value is clamped to
        // 0..1 here and for the reed, but to -1..1 for the jet, where its sign gives a direction.
        const float d = (7 * std::clamp(e, 0.0f, 1.0f) + 1) / 2;
        pt.circle_filled({A - 42, C - 4 - d}, 6.5f, LIPS);
        pt.circle_filled({A - 42, C + 4 + d}, 6.5f, LIPS);
        if (g > 0.01f) pt.line({L, C}, {A - 26, C}, {stream_w, stream});
    } else if (cls == Bore::Clarinet || cls == Bore::Conical) {
        const std::vector<Vec2> beak{{L + 22, C - 8}, {A, C - 13}, {A, C}, {L + 22, C}};
        pt.convex(beak, {30, 30, 34, 255});
        pt.polyline(beak, {1, {90, 90, 98, 255}}, true);
        // The reed's gap at its tip. Without breath the mouth value counts only 0.4, so the reed
        // rests nearer the beak: at most 5.1 points away, against 10.5 when blown.
        const float q = 1.5f + 9 * std::clamp(e, 0.0f, 1.0f) * (g > 0.01f ? 1.0f : 0.4f);
        pt.line({L + 22, C + q}, {A, C + 0.5f}, {3.5f, {222, 196, 120, 255}});
        if (g > 0.01f) pt.line({L + 12, C + q / 2}, {L + 36, C + q / 2}, {stream_w, stream});
    } else {
        const float r0 = rad(0);
        pt.rect_filled({{L + 46, C - r0}, {A, C + r0}}, gui::Corners::same(2), skin::alpha(body, 70));
        pt.rect_stroke({{L + 46, C - r0}, {A + 1, C + r0}}, gui::Corners::same(2), {1.6f, body});
        pt.convex({{A - 14, C - r0}, {A - 2, C - r0 - 8}, {A, C - r0}}, brisk_ui::toward(body, device::WHITE, 0.2));
        pt.circle_filled({L + 30, C - r0 - 20}, 9, LIPS);
        if (g > 0.01f) {
            std::vector<Vec2> jet(13);
            for (int j = 0; j <= 12; ++j) {
                const float z = float(j) / 12;
                // The jet falls 18 points on its way to the edge, and the mouth value bends it by
                // up to 6 more either way. The bend grows with z squared, so it leaves the lips in
                // the same direction and spreads out near the edge.
                jet[std::size_t(j)] = {L + 39 + z * (A - L - 44), C - r0 - 20 + 18 * z + z * z * 6 * std::clamp(e, -1.0f, 1.0f)};
            }
            pt.polyline(jet, {stream_w, stream});
        }
    }
    // labels
    const Vec2 name = studio::text(cv, {r.min.x + 8, r.min.y + 6}, {HAlign::Left, VAlign::Top},
                                   briskair::display_name(p.model), "proportional", 12, {214, 214, 222, 255});
    if (key >= 0)
        studio::text(cv, {r.min.x + 8 + name.x + 10, r.min.y + 6 + name.y / 2}, {HAlign::Left, VAlign::Center},
                     note_label(key, shown.cents), "proportional", 11, BLUE);
    // the two meters
    const float top = r.min.y, bottom = r.max.y;
    // Draws one upright meter. The caller scales and clamps its value to 0..1 first; the fill's
    // height is not limited here.
    auto meter = [&](float x0, const char* title, float fraction, Rgba colour) {
        studio::text(cv, {x0 + 8, top + 8}, {HAlign::Center, VAlign::Top}, title, "proportional", 8.5f, METER_TITLE);
        pt.rect_filled({{x0, top + 22}, {x0 + 16, bottom - 10}}, gui::Corners::same(3), WELL);
        const float well = (bottom - 10) - (top + 22), h = well * fraction;
        // The fill's lower edge sits 1 point above the well's floor, so a height of 1 or less
        // would give an empty or inverted rectangle.
        if (h > 1) pt.rect_filled({{x0 + 2, bottom - 10 - h}, {x0 + 14, bottom - 11}}, gui::Corners::same(2), colour);
        for (int k = 1; k <= 4; ++k) {
            const float y = bottom - 10 - float(k) * well / 5;
            pt.line({x0, y}, {x0 + 3, y}, {1, METER_TITLE});
        }
    };
    // Full scale is a breath of 1.2, so 0.6 fills half the well. The level is multiplied by 2.2
    // instead and fills its well from about 0.45.
    meter(r.max.x - 74, "BREATH", std::clamp(g, 0.0f, 1.2f) / 1.2f, BREATH);
    meter(r.max.x - 36, "LEVEL", std::clamp(2.2f * shown.level, 0.0f, 1.0f), BLUE);
}

void breath_view(gui::Ui& ui, const Rect& r, const BriskAirParams& p) {
    const gui::Painter pt = ui.painter().with_clip(r);
    // The picture's time axis uses square roots, so a short attack stays visible beside a long
    // release. 40 ms and 120 ms become 0.2 and 0.35; with the fixed hold of 0.9 the sum is about
    // 1.45, and the attack takes some 14% of the width.
    const double wa = std::sqrt(std::clamp(double(p.attack_ms), 1.0, 2000.0) / 1000),
                 wr = std::sqrt(std::clamp(double(p.release_ms), 5.0, 3000.0) / 1000), S = wa + 0.9 + wr;
    const float X0 = r.min.x + 6, Wp = r.width() - 12, Yb = r.max.y - 6, Hp = r.height() - 14;
    std::vector<Vec2> pts;
    for (int i = 0; i <= 40; ++i) {
        const double u = double(i) / 40;
        // The rise ends at 0.85, the level of the hold. Tonguing adds a bump of up to 0.25 centred
        // on point 6 of 40; it has died away by the end of the attack, so the curve joins the hold
        // without a step.
        const double y = std::min(0.85 * std::pow(u, 0.7) + 0.25 * double(p.tongue) * std::exp(-double((i - 6) * (i - 6)) / 8), 1.0);
        pts.push_back({X0 + Wp * float(wa * u / S), Yb - Hp * float(y)});
    }
    pts.push_back({X0 + Wp * float((wa + 0.9) / S), Yb - 0.85f * Hp});
    for (int j = 1; j <= 30; ++j) {
        const double z = double(j) / 30;
        // The release is a straight fall from the hold to zero, starting at j = 1 because the
        // hold's end point is already in the list.
        pts.push_back({X0 + Wp * float((wa + 0.9 + wr * z) / S), Yb - 0.85f * Hp * float(1 - z)});
    }
    device::curve(pt, pts, BREATH, Yb);
    studio::text(air_canvas(ui, pt), {r.max.x - 5, r.min.y + 3}, {HAlign::Right, VAlign::Top},
                 ms(p.attack_ms) + " in \xC2\xB7 " + ms(p.release_ms) + " out", "proportional", 8.5f, AIR_TEXT);
}

// Plots the pitch in semitones over the first 2 seconds of a note, 12.5 ms between points, from
// the same settings the dials below edit. The fall at the note's end is not part of this picture.
void vibrato_view(gui::Ui& ui, const Rect& r, const BriskAirParams& p) {
    const gui::Painter pt = ui.painter().with_clip(r);
    const float Ya = (r.min.y + r.max.y) / 2, k = 0.4f * r.height(), W = r.width();
    pt.line({r.min.x + 4, Ya}, {r.max.x - 4, Ya}, {1, {60, 62, 70, 255}});
    std::vector<Vec2> pts(161);
    for (int n = 0; n <= 160; ++n) {
        const double tau = 2.0 * n / 160;
        // Vibrato starts after its delay and takes another 0.45 s to reach full depth: with a
        // delay of 0.35 s it is complete at 0.8 s.
        const double ramp = std::clamp((tau - double(p.vib_delay)) / 0.45, 0.0, 1.0);
        // The depth is in cents, hence the division by 100, while the scoop is already in
        // semitones. The scoop starts that far below the note and has shrunk to about 5% after
        // scoop_ms, since the exponent is then -3. The floor of 5 ms avoids a division by zero.
        double v = double(p.vib_depth) / 100 * ramp * std::sin(6.283185307179586 * double(p.vib_rate) * tau) -
                   double(p.scoop) * std::exp(-3000 * tau / std::max(double(p.scoop_ms), 5.0));
        v = std::clamp(v, -1.5, 1.5);
        pts[std::size_t(n)] = {r.min.x + 4 + (W - 8) * float(n) / 160, Ya - k * float(v)};
    }
    pt.polyline(pts, {1.5f, EXPRESSION});
    // The axis spans 2 s, so half the delay is its fraction of the width; the upright line marks
    // where the vibrato sets in.
    const float x = r.min.x + 4 + (W - 8) * std::min(p.vib_delay / 2, 1.0f);
    pt.line({x, r.min.y + 4}, {x, r.max.y - 4}, {1, skin::alpha(EXPRESSION, 80)});
    studio::text(air_canvas(ui, pt), {r.max.x - 5, r.min.y + 3}, {HAlign::Right, VAlign::Top}, "pitch, first 2 s", "proportional",
                 8.5f, AIR_TEXT);
}

void players_view(gui::Ui& ui, const BriskAirParams& p, float width, float height) {
    const Rect r = ui.allocate_space({width, height});
    const gui::Painter pt = ui.painter().with_clip(r);
    const studio::Canvas cv = air_canvas(ui, pt);
    const float Xc = (r.min.x + r.max.x) / 2, Yc = (r.min.y + r.max.y) / 2, W = r.width();
    pt.line({r.min.x + 10, Yc + 10}, {r.max.x - 10, Yc + 10}, {1, {70, 72, 80, 255}});
    studio::text(cv, {r.min.x + 2, Yc + 10}, {HAlign::Left, VAlign::Center}, "L", "proportional", 8.5f, {120, 122, 130, 255});
    studio::text(cv, {r.max.x - 2, Yc + 10}, {HAlign::Right, VAlign::Center}, "R", "proportional", 8.5f, {120, 122, 130, 255});
    // A count of 0 is drawn as one player, and the cap at 4 matches the length of PAN.
    const int n = p.players == 0 ? 1 : std::min<int>(p.players, 4);
    // Places in units of half the stage: the first player in the middle, the second left, the
    // third right, the fourth between middle and right.
    static constexpr std::array<float, 4> PAN{0, -1, 1, 0.45f};
    for (int i = 0; i < n; ++i) {
        float x = Xc, o = 0;
        // A lone player stays centred whatever the width and spread. With more, width scales the
        // distance from the middle and spread shifts each figure by up to 3 points up or down; the
        // first keeps its place because sin(0) is 0.
        if (p.players >= 2) {
            x = Xc + (W / 2 - 24) * p.width * PAN[std::size_t(i)];
            o = 3 * p.spread * std::sin(0.7f * float(i));
        }
        pt.circle_filled({x, Yc - 7 + o}, 4.5f, PLAYING);
        pt.convex({{x - 6, Yc + 8 + o}, {x + 6, Yc + 8 + o}, {x + 3, Yc - 2 + o}, {x - 3, Yc - 2 + o}}, skin::alpha(PLAYING, 180));
    }
}

// Draws the combined response of low cut and brightness, computed here from the two settings, on a
// logarithmic axis from 20 Hz to 20 kHz.
void eq_view(gui::Ui& ui, const Rect& r, const BriskAirParams& p) {
    const gui::Painter pt = ui.painter().with_clip(r);
    const float midY = (r.min.y + r.max.y) / 2;
    std::vector<Vec2> pts(61);
    for (int n = 0; n <= 60; ++n) {
        const double u = double(n) / 60, phi = 20 * std::pow(1000.0, u);
        const double c = phi / std::max(double(p.low_cut), 10.0);
        // A second-order low cut: at the cut frequency c is 1, the gain 1/2 and the curve about 6
        // dB down, and further below it falls by 12 dB per octave.
        const double cut = 20 * std::log10(c * c / (c * c + 1));
        const double b = std::clamp(double(p.bright), -1.0, 1.0);
        // The weight of the highs, one half at 1400 Hz and nearing 1 above; the lows get the rest.
        const double beta = 1 / (std::pow(phi / 1400, -1.5) + 1);
        // Brightness tilts the two halves against each other: at +1 the highs gain 1.9 (+5.6 dB)
        // and the lows 0.65 (-3.7 dB). Its effect on the highs stops at -0.8, where they keep
        // 0.28, and the floor of 0.001 keeps the logarithm finite.
        const double G = std::max((0.9 * std::max(b, -0.8) + 1) * beta + (1 - 0.35 * b) * (1 - beta), 0.001);
        const double db = std::clamp(cut + 20 * std::log10(G), -18.0, 12.0);
        // The view's full height stands for 40 dB, with 0 dB 4 points below the middle; the
        // negative divisor turns gains upward on a y axis that grows downward.
        pts[std::size_t(n)] = {r.min.x + 4 + float(u) * (r.width() - 8), midY + 4 + r.height() * float(db) / -40};
    }
    device::curve(pt, pts, GREEN, r.max.y);
}

void room_view(gui::Ui& ui, const Rect& r, const BriskAirParams& p) {
    const gui::Painter pt = ui.painter().with_clip(r);
    // The room amount sets only the opacity, from 60 when dry to 255 when full; the bars keep
    // their heights.
    const Rgba c = skin::alpha(GREEN, air_opacity(195 * std::clamp(double(p.room), 0.0, 1.0) + 60));
    for (int i = 0; i <= 25; ++i) {
        const float x = r.min.x + 6 + (r.width() - 12) * float(i) / 26;
        // The bars fall off as a decaying tail. The remainder by 13 roughens them with a factor
        // between 0.6 and 0.97 that depends on the index alone, so the pattern stays still from
        // frame to frame where random numbers would flicker.
        const double h = (r.height() - 16) * std::pow(1 - i / 26.0, 1.3) * (0.6 + 0.4 * double((7919 * i) % 13) / 13);
        pt.line({x, r.max.y - 4}, {x, r.max.y - 4 - float(h)}, {2.5f, c});
    }
    // The time shown grows with the square of the size, from 0.4 s to 4.0 s. Size 0.45 and room
    // 0.22 read "1.1 s" and "22%".
    const std::string text = brisk_ui::decimals(3.6 * double(p.room_size) * double(p.room_size) + 0.4, 1) + " s \xC2\xB7 " +
                             brisk_ui::decimals(double(p.room) * 100, 0) + "%";
    studio::text(air_canvas(ui, pt), {r.max.x - 5, r.min.y + 3}, {HAlign::Right, VAlign::Top}, text, "proportional", 8.5f, AIR_TEXT);
}

void meter_view(gui::Ui& ui, const Rect& r) {
    const gui::Painter pt = ui.painter().with_clip(r);
    const float m = briskair::shown().level;
    // The floor of 0.00001, or -100 dB, keeps the logarithm finite in silence; the caption shows a
    // dash at or below the same value.
    const double db = 20 * std::log10(std::max(double(m), 0.00001));
    // The bar covers -48 to +6 dB, so 0 dB sits at 48 / 54, about 89% of its length.
    const double fraction = std::clamp((db + 48) / 54, 0.0, 1.0);
    const float midY = (r.min.y + r.max.y) / 2;
    pt.rect_filled({{r.min.x + 8, midY - 6}, {r.max.x - 8, midY + 6}}, gui::Corners::same(3), WELL);
    if (fraction > 0) {
        // The tests run from the loudest down: above -1 dB red, above -9 dB yellow, otherwise
        // green. Swapping them would hide the red.
        const Rgba c = db > -1 ? Rgba{240, 110, 90, 255} : db > -9 ? Rgba{240, 210, 110, 255} : GREEN;
        pt.rect_filled({{r.min.x + 8, midY - 6}, {r.min.x + 8 + (r.width() - 16) * float(fraction), midY + 6}}, gui::Corners::same(3), c);
    }
    studio::text(air_canvas(ui, pt), {(r.min.x + r.max.x) / 2, r.max.y - 3}, {HAlign::Center, VAlign::Bottom},
                 m > 0.00001f ? brisk_ui::decimals(db, 0) + " dB" : "\xE2\x80\x94", "proportional", 8.5f, AIR_TEXT);
}

// Builds the device frame as a callback and hands it to the shared sound shell, which gets the
// record and commit as well. The dials report through both flags, while choosers and toggles set
// only commit, as their edits are finished at once.
void editor(app::App& a, gui::Ui& ui, BriskAirParams& p, std::uint64_t track, bool& changed, bool& commit) {
    static const instrument_ui::ShellKind KIND{"bqx-browsing", true, "A", "BRISKAIR", "wind instruments, synthesized", BLUE,
                                               "BriskAir", AIR_CATEGORIES, "Saved BriskAir sound "};
    const std::uint64_t t = track;
    // Captures by reference, locals of this call included, so it must not be kept or run after the
    // editor returns.
    const auto body = [&](gui::Ui& ui2) {
        static constexpr unsigned COUNTS[] = {6, 5, 5};
        const float W = device::row_width(COUNTS);
        // each row's boxes share its extra width by units
        auto widths = [&](std::initializer_list<unsigned> units) {
            float natural = 0;
            unsigned total = 0;
            for (unsigned u : units) natural += 48.0f * float(u) + 16, total += u;
            natural += 8.0f * float(units.size() - 1);
            const float extra = std::max(W - natural, 0.0f);
            std::vector<float> out;
            for (unsigned u : units) out.push_back(48.0f * float(u) + 16 + float(u) * extra / float(std::max(total, 1u)));
            return out;
        };
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            device::module(row, "BORE", BLUE, W, 150, [&](gui::Ui&, gui::Ui& b) {
                // The scope keeps the small, faint text style to this one label.
                b.scope([&](gui::Ui& s) {
                    s.style().text_size = 10;
                    s.style().text = skin::ON ? skin::current().faint_print : device::shade(100);
                    s.label(source_of(p.model));
                });
                // The sounding state is read afresh each frame and passed along with the view,
                // which takes its own reading when it draws.
                brisk_ui::live_screen(b, 114, sounding(briskair::shown()), [&](const Rect& r) { bore_view(b, r, p); });
            });
        });
        const std::vector<float> w2 = widths({6, 5, 5}), w3 = widths({6, 4, 3, 3});
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            device::module(row, "INSTRUMENT", BLUE, w2[0], 224, [&](gui::Ui&, gui::Ui& b) { instrument_box(b, p, t, changed, commit); });
            device::module(row, "BREATH", BREATH, w2[1], 224, [&](gui::Ui&, gui::Ui& b) { breath_box(b, p, t, changed, commit); });
            device::module(row, "EXPRESSION", EXPRESSION, w2[2], 224, [&](gui::Ui&, gui::Ui& b) { expression_box(b, p, t, changed, commit); });
        });
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            device::module(row, "PLAYING", PLAYING, w3[0], 178, [&](gui::Ui&, gui::Ui& b) { playing_box(b, p, t, changed, commit); });
            device::module(row, "TONE", GREEN, w3[1], 178, [&](gui::Ui&, gui::Ui& b) {
                const device::Screen s = device::screen(b, b.available().x, 46);
                eq_view(b, s.rect, p);
                device::dials(b, device::key(t, "eq"), GREEN, changed, commit,
                              {{"Bright", p.bright, device::fmt::signed2, -1, 1, 0},
                               {"Low cut", p.low_cut, [](float v) { return brisk_ui::decimals(double(v), 0) + " Hz"; }, 10, 400, 40, true}});
            });
            device::module(row, "ROOM", GREEN, w3[2], 178, [&](gui::Ui&, gui::Ui& b) {
                const device::Screen s = device::screen(b, b.available().x, 46);
                room_view(b, s.rect, p);
                device::dials(b, device::key(t, "room"), GREEN, changed, commit,
                              {{"Room", p.room, brisk_ui::percent, 0, 1, 0.22f}, {"Size", p.room_size, brisk_ui::percent, 0, 1, 0.45f}});
            });
            device::module(row, "OUTPUT", GREEN, w3[3], 178, [&](gui::Ui&, gui::Ui& b) {
                const device::Screen s = device::screen(b, b.available().x, 46);
                meter_view(b, s.rect);
                device::dials(b, device::key(t, "out"), GREEN, changed, commit,
                              {{"Output", p.volume_db, device::fmt::signed_db, -24, 12, 0}});
            });
        });
    };
    instrument_ui::typed_shell<BriskAirParams>(a.status, ui, track, KIND, briskair_presets::user(), p, commit, sound_menu::menu_of<briskair_ui::sounds>, body);
}

}  // namespace briskair_ui
