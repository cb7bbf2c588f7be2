// Built-in settings of the EQ and the compressor.
#include <algorithm>

#include "fx/dynamics/comp.hpp"
#include "fx/eq/eq.hpp"

namespace eq {

namespace {

// One bell of a row: frequency in Hz, gain in dB and quality. A bell at 0 dB is flat but still
// sets the frequency and quality its band starts from.
struct BellRow {
    float hz, db, q;
};
// One EQ setting in compact form. Rows are filled by position, so a member added, removed or moved
// here has to be matched in every row of `kBases`.
struct Base {
    const char* category;
    const char* name;
    float hp;  // 0 = off
    std::uint8_t hp_slope;
    float ls_hz, ls_db;
    // These become bands 2 to 5, in this order.
    BellRow bells[4];
    float hs_hz, hs_db;
    float lp;  // 0 = off
    std::uint8_t lp_slope;
};

// clang-format off
constexpr Base kBases[] = {
    {"Vocals", "Vocal Presence", 90, 2, 100, 0, {{250, -2, 1.2f}, {800, 0, 0.9f}, {3000, 2.5f, 0.9f}, {6000, 0, 0.9f}}, 12000, 2.5f, 0, 2},
    {"Vocals", "Vocal Warmth", 80, 2, 150, 1.5f, {{400, -1, 1}, {1000, 0, 0.9f}, {2500, 1, 0.9f}, {6000, 0, 0.9f}}, 10000, 1, 0, 2},
    {"Vocals", "Vocal De-Mud", 100, 2, 80, 0, {{300, -4, 1.5f}, {600, -1.5f, 1.2f}, {2500, 1, 0.9f}, {6000, 0, 0.9f}}, 12000, 1, 0, 2},
    {"Vocals", "Radio Voice", 400, 3, 100, 0, {{800, 0, 0.9f}, {1500, 4, 1}, {2500, 0, 0.9f}, {5000, 0, 0.9f}}, 10000, 0, 4000, 3},
    {"Drums", "Kick Punch", 30, 2, 60, 3, {{150, 0, 0.9f}, {350, -4, 1.4f}, {3500, 3, 1.2f}, {8000, 0, 0.9f}}, 10000, -1, 0, 2},
    {"Drums", "Snare Crack", 80, 2, 100, 0, {{200, 2, 1}, {900, -2, 1.2f}, {5000, 3, 0.9f}, {8000, 0, 0.9f}}, 10000, 2, 0, 2},
    {"Drums", "Overheads Air", 150, 2, 100, 0, {{400, -2, 1}, {1000, 0, 0.9f}, {3000, 0, 0.9f}, {6000, 1, 0.9f}}, 12000, 3, 0, 2},
    {"Drums", "Drum Bus Shape", 0, 2, 70, 1.5f, {{400, -1.5f, 1}, {1000, 0, 0.9f}, {4000, 1, 0.9f}, {8000, 0, 0.9f}}, 12000, 1.5f, 0, 2},
    {"Bass", "Bass Weight", 30, 2, 80, 3, {{250, -2, 1}, {800, 1.5f, 1}, {2500, 1, 0.9f}, {5000, 0, 0.9f}}, 10000, 0, 0, 2},
    {"Bass", "Bass Clarity", 35, 2, 80, 0, {{200, -2, 1}, {700, 2, 1}, {2000, 2, 0.9f}, {5000, 0, 0.9f}}, 10000, 0, 8000, 2},
    {"Guitar", "Guitar Cut Through", 100, 2, 80, 0, {{300, -2, 1}, {800, 0, 0.9f}, {2500, 2.5f, 0.9f}, {5000, 0, 0.9f}}, 10000, -1, 12000, 2},
    {"Guitar", "Acoustic Sparkle", 80, 2, 100, 0, {{200, -3, 1}, {800, 0, 0.9f}, {2500, 0, 0.9f}, {5000, 2, 0.9f}}, 12000, 3, 0, 2},
    {"Keys & Synths", "Piano Clarity", 40, 2, 80, 0, {{300, -2, 1}, {1000, 0, 0.9f}, {2500, 1.5f, 0.9f}, {6000, 0, 0.9f}}, 10000, 2, 0, 2},
    {"Keys & Synths", "Pad Space", 200, 2, 100, 0, {{500, -2, 1}, {1000, 0, 0.9f}, {3000, -1, 0.9f}, {6000, 0, 0.9f}}, 8000, -2, 0, 2},
    {"Keys & Synths", "Synth Lead Bite", 150, 2, 80, 0, {{400, 0, 0.9f}, {1200, 2, 1}, {3500, 3, 1}, {6000, 0, 0.9f}}, 10000, 0, 0, 2},
    {"Mix & Master", "Mix Smile", 25, 2, 80, 2, {{200, 0, 0.9f}, {600, -1, 0.7f}, {2000, 0, 0.9f}, {5000, 0, 0.9f}}, 10000, 2, 0, 2},
};
// clang-format on

Eq base_eq(const Base& b) {
    // Whatever a row has no column for keeps its default: output gain, `hq`, and the quality of
    // the shelves and pass bands.
    Eq e = Eq::defaults();
    // The fixed positions below rely on `default_bands` returning at least eight bands in its
    // documented order.
    auto& x = e.bands;
    // A row with 0 leaves the band off at its default 30 Hz; writing the 0 through would lose that
    // frequency.
    if (b.hp > 0) {
        x[0].on = true;
        x[0].hz = b.hp;
    }
    // Set even when the band is off, so that a variation which switches it on finds a slope. "Drum
    // Bus Shape" has no high-pass, yet its Leaner form filters at 60 Hz with slope 2, which is 24
    // dB per octave.
    x[0].slope = b.hp_slope;
    x[1].hz = b.ls_hz;
    x[1].db = b.ls_db;
    for (std::size_t i = 0; i < 4; ++i) {
        x[2 + i].hz = b.bells[i].hz;
        x[2 + i].db = b.bells[i].db;
        x[2 + i].q = b.bells[i].q;
    }
    x[6].hz = b.hs_hz;
    x[6].db = b.hs_db;
    // As with the high-pass, 0 leaves the band off at its default 18000 Hz, while the slope is
    // stored either way.
    if (b.lp > 0) {
        x[7].on = true;
        x[7].hz = b.lp;
    }
    x[7].slope = b.lp_slope;
    return e;
}

// True for the kinds that use `db`. The scaling variations go through this test, so the pass bands
// are left alone.
bool gain_band(const Band& b) { return b.kind == Kind::LowShelf || b.kind == Kind::Bell || b.kind == Kind::HighShelf; }

// A name ending and the edit that goes with it. `change` is a plain function pointer, so the
// lambdas in the table can't capture anything.
struct Variant {
    const char* suffix;
    void (*change)(Eq&);
};

// Each edit works on a fresh copy of the base, so variations don't add up. Those that shift or
// replace values by position need the same band order as `base_eq`.
const Variant kVariants[] = {
    {"", [](Eq&) {}},
    {"Stronger",
     [](Eq& e) {
         // Scaling deepens cuts as well as raising boosts and leaves flat bands flat: the -4 dB
         // bell of "Vocal De-Mud" becomes -6 dB. The clamp holds the result within 24 dB either
         // way.
         for (auto& b : e.bands)
             if (gain_band(b)) b.db = std::clamp(b.db * 1.5f, -24.0f, 24.0f);
     }},
    {"Gentle",
     [](Eq& e) {
         // Halving moves each gain towards 0, so no clamp is needed: -4 dB becomes -2 dB.
         for (auto& b : e.bands)
             if (gain_band(b)) b.db *= 0.5f;
     }},
    {"Brighter", [](Eq& e) { e.bands[6].db += 2.0f; }},
    {"Darker", [](Eq& e) { e.bands[6].db -= 3.0f; }},
    {"Warmer", [](Eq& e) { e.bands[1].db += 2.0f; }},
    {"Leaner",
     [](Eq& e) {
         // Relative to the base, so a boosted shelf may stay a boost: "Kick Punch" goes from 3 dB
         // to 1 dB.
         e.bands[1].db -= 2.0f;
         // A running high-pass moves up by half, e.g. 90 Hz to 135 Hz.
         if (e.bands[0].on) {
             e.bands[0].hz *= 1.5f;
         } else {
             // Switching the band on alone would leave it at the default 30 Hz, so a frequency is
             // set too.
             e.bands[0].on = true;
             e.bands[0].hz = 60.0f;
         }
     }},
    {"Smooth Top",
     [](Eq& e) {
         // A running low-pass moves down by a fifth, so "Radio Voice" goes from 4000 Hz to 3200
         // Hz.
         if (e.bands[7].on) {
             e.bands[7].hz *= 0.8f;
         } else {
             // With no low-pass in the base there is nothing to scale, so the band starts at a
             // fixed frequency.
             e.bands[7].on = true;
             e.bands[7].hz = 14000.0f;
         }
     }},
};

}  // namespace

// Variations of one base stay together, in table order, and the bases follow in the order of
// `kBases`.
std::vector<Preset> factory_presets() {
    std::vector<Preset> out;
    out.reserve(std::size(kBases) * std::size(kVariants));
    for (const Base& b : kBases) {
        for (const Variant& v : kVariants) {
            // Built anew for each variation, since `change` edits the record in place.
            Eq e = base_eq(b);
            v.change(e);
            std::string name = b.name;
            // The space is added only with a suffix, so a bare name has none trailing.
            if (*v.suffix) name = name + " " + v.suffix;
            // Name and record are moved out and not used again in this pass of the loop.
            out.push_back({b.category, std::move(name), std::move(e)});
        }
    }
    return out;
}

}  // namespace eq

namespace comp {

namespace {

// One compressor setting. The six numbers are threshold in dB, ratio, knee in dB, attack and
// release in ms and makeup in dB; being all floats, two swapped values would still compile.
struct Row {
    const char* category;
    const char* name;
    Mode mode;
    float threshold, ratio, knee, attack, release, makeup;
    // Sets what the columns don't cover, such as side-chain filter, drive or lookahead.
    void (*other)(Comp&);
};

// Stands in for rows with nothing more to set, so `other` can be called without a null check.
void none(Comp&) {}

// clang-format off
const Row kRows[] = {
    {"Vocals", "Vocal Leveler", Mode::Opto, -24, 3, 8, 10, 120, 0, [](Comp& c) { c.auto_gain = true; c.sc_hpf_hz = 100; }},
    {"Vocals", "Vocal Upfront", Mode::Vca, -22, 4, 6, 3, 90, 4, [](Comp& c) { c.auto_release = true; c.sc_hpf_hz = 120; }},
    {"Vocals", "Vocal Grit", Mode::Fet, -26, 8, 6, 0.4f, 70, 6, [](Comp& c) { c.drive = 0.75f; }},
    {"Vocals", "De-Esser", Mode::Clean, -30, 6, 2, 0.5f, 60, 0, [](Comp& c) { c.sc_hpf_hz = 3500; c.range_db = 8; c.lookahead_ms = 1.5f; c.sc_bell_hz = 7000; c.sc_bell_db = 9; }},
    {"Drums", "Drum Bus Glue", Mode::Bus, -16, 2, 4, 10, 100, 2, [](Comp& c) { c.auto_release = true; c.sc_hpf_hz = 80; }},
    {"Drums", "Parallel Smash", Mode::Fet, -40, 20, 6, 0.2f, 60, 10, [](Comp& c) { c.mix = 0.35f; c.drive = 0.9f; }},
    {"Drums", "Kick Punch", Mode::Vca, -18, 4, 3, 15, 60, 3, none},
    {"Drums", "Snare Crack", Mode::Fet, -22, 6, 6, 3, 50, 4, none},
    {"Drums", "Room Squash", Mode::Fet, -38, 12, 6, 0.05f, 120, 12, [](Comp& c) { c.drive = 1; }},
    {"Drums", "Transient Taming", Mode::Clean, -14, 8, 0, 0.1f, 40, 0, [](Comp& c) { c.range_db = 6; c.lookahead_ms = 2; }},
    {"Bass", "Bass Control", Mode::Opto, -22, 4, 10, 15, 150, 0, [](Comp& c) { c.auto_gain = true; }},
    {"Bass", "Bass Tight", Mode::Vca, -20, 5, 6, 5, 60, 3, [](Comp& c) { c.lookahead_ms = 1; }},
    {"Guitar", "Acoustic Even", Mode::Clean, -22, 2.5f, 8, 8, 140, 2, [](Comp& c) { c.sc_hpf_hz = 120; }},
    {"Guitar", "Clean Guitar Sustain", Mode::Opto, -30, 4, 6, 10, 200, 0, [](Comp& c) { c.auto_gain = true; }},
    {"Keys", "Piano Smooth", Mode::Clean, -20, 2, 12, 20, 180, 2, [](Comp& c) { c.auto_release = true; }},
    {"Synths", "Pluck Snap", Mode::Vca, -26, 4, 6, 25, 80, 4, none},
    {"Synths", "Pad Thickener", Mode::VariMu, -26, 4, 6, 30, 400, 3, [](Comp& c) { c.drive = 0.45f; }},
    {"Mix Bus", "Mix Bus Gentle", Mode::Bus, -10, 2, 6, 30, 300, 1.5f, [](Comp& c) { c.auto_release = true; c.sc_hpf_hz = 90; }},
    {"Mix Bus", "Tube Warmth", Mode::VariMu, -20, 3, 8, 20, 300, 2, [](Comp& c) { c.drive = 0.45f; }},
    {"Mastering", "Mastering Transparent", Mode::Clean, -8, 1.5f, 12, 30, 250, 0, [](Comp& c) { c.sc_hpf_hz = 60; c.range_db = 3; c.lookahead_ms = 3; }},
    {"Mastering", "Mastering Mid/Side", Mode::Clean, -14, 2, 10, 25, 200, 0, [](Comp& c) { c.sc_hpf_hz = 60; c.range_db = 4; c.lookahead_ms = 2; c.mid_side = true; c.stereo_link = false; }},
    {"Creative", "Pumping", Mode::Vca, -32, 10, 6, 1, 250, 0, [](Comp& c) { c.auto_gain = true; }},
    {"Creative", "Hear the Squeeze", Mode::Vca, -28, 6, 6, 5, 100, 0, [](Comp& c) { c.delta = true; }},
    {"Other", "Peak Catcher", Mode::Clean, -6, 20, 0, 0.05f, 50, 0, [](Comp& c) { c.lookahead_ms = 2; }},
};
// clang-format on

}  // namespace

std::vector<Preset> factory_presets() {
    std::vector<Preset> out;
    out.reserve(std::size(kRows));
    for (const Row& r : kRows) {
        // Members that neither the columns nor `other` set keep the compressor's defaults.
        Comp c = Comp::defaults();
        // Set here so that picking a preset switches the compressor on whatever the default is.
        c.on = true;
        c.mode = r.mode;
        c.threshold_db = r.threshold;
        c.ratio = r.ratio;
        c.knee_db = r.knee;
        c.attack_ms = r.attack;
        c.release_ms = r.release;
        c.makeup_db = r.makeup;
        // Runs after the columns are copied, so a row's function has the last word on any member
        // it sets.
        r.other(c);
        out.push_back({r.category, r.name, c});
    }
    return out;
}

}  // namespace comp
