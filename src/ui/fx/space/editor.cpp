// The reverb editors and the tape: Space (the room it convolves with, its
// decay and tone), Nebulo (the algorithmic reverb's modes) and the tape
// machine (speed, saturation and movement).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "fx/delay/tape.hpp"
#include "fx/insert.hpp"
#include "fx/space/nebulo.hpp"
#include "fx/space/space.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba SPC_SPACE{0x6E, 0xAA, 0xFF, 255};
constexpr gui::Rgba SPC_NEBULO{0x78, 0xAA, 0xFF, 255};
constexpr gui::Rgba SPC_TAPE{0xE6, 0xAF, 0x5F, 255};
constexpr gui::Rgba SPC_TONE{0x46, 0xD2, 0xF0, 255};
constexpr gui::Rgba SPC_STEREO{0xAF, 0x78, 0xFF, 255};


// The built-in rooms in the order the source chooser steps through them.
constexpr std::array<space::Builtin, space::builtin_count> ROOMS{
    space::Builtin::Ambience, space::Builtin::Studio,     space::Builtin::Room, space::Builtin::Chamber,
    space::Builtin::VocalPlate, space::Builtin::Plate,    space::Builtin::Hall, space::Builtin::LargeHall,
    space::Builtin::Cathedral, space::Builtin::Gated,     space::Builtin::Spring};

// The nominal decay (seconds to -60 dB) of each room, as the rooms are made.
double room_seconds(const space::IrSource& ir) {
    const space::Builtin* b = ir.room();
    if (!b) return 2.0;
    static constexpr std::array<double, space::builtin_count> RT{0.6, 1.2, 1.8, 2.4, 4.5, 0.5, 1.4, 3.6, 0.35, 0.4, 1.6};
    return RT[std::size_t(*b) % RT.size()];
}

}  // namespace

// The level in dB of a Space's tail `t` seconds after the sound: flat during
// the pre-delay, then falling 60 dB over the room's decay as stretched and
// scaled, and gone after the kept length.
double space_tail_db(const space::Space& s, double t) {
    const double pre = s.predelay_ms / 1000.0;
    const double rt = std::max(0.05, room_seconds(s.ir) * std::max(0.1f, s.stretch) * std::max(0.1f, s.decay));
    const double end = pre + room_seconds(s.ir) * std::max(0.1f, s.stretch) * std::clamp(s.length, 0.0f, 1.0f) * 2.0;
    if (t < pre) return -90.0;
    if (t > end) return -90.0;
    return -60.0 * (t - pre) / rt;
}

// The impulse response's source: the built-in rooms, then the files used
// so far (and the current one), stepped through; "Load IR file…" asks for
// another.
void source_row(gui::Ui& b, Panel& p, space::Space& e) {
    std::vector<space::IrSource> sources;
    for (space::Builtin r : ROOMS) sources.push_back(space::IrSource::builtin(r));
    if (e.ir.path() && (!p.recent_impulses || std::find(p.recent_impulses->begin(), p.recent_impulses->end(),
                                                        *e.ir.path()) == p.recent_impulses->end()))
        sources.push_back(e.ir);
    if (p.recent_impulses)
        for (const std::string& f : *p.recent_impulses) sources.push_back(space::IrSource::file(f));
    std::int32_t at = 0;
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i] == e.ir) at = std::int32_t(i);
    b.horizontal([&](gui::Ui& row) {
        const std::int32_t was = at;
        device::stepper(row, device::key(p.insert, "ir"), at, 0, std::int32_t(sources.size()) - 1,
                        [&](std::int32_t n) { return sources[std::size_t(n)].label(); }, 240);
        if (at != was) {
            e.ir = sources[std::size_t(at)];
            clicked(p);
        }
        row.add_space(6);
        if (device::button(row, "Load IR file\u2026").clicked) p.ask_impulse = true;
    });
}

void space_editor(gui::Ui& ui, Panel& p) {
    space::Space* e = p.fx.get<space::Space>();
    if (!e) return;
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "DECAY", SPC_SPACE, 448, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "reverse"), e->reverse, "Reverse", SPC_SPACE)) clicked(p);
                source_row(b, p, *e);
                const double span = std::clamp(room_seconds(e->ir) * e->stretch * e->decay * 1.3 + e->predelay_ms / 1000.0, 0.5, 12.0);
                sweep(b, SPC_SPACE, 432, 46, span, [&](double t) {
                    const double db = space_tail_db(*e, e->reverse ? span - t : t);
                    return std::max(0.0, 1.0 + db / 60.0);
                });
                knobs(b, p, "decay", SPC_SPACE,
                      {{"Mix"}, {"Pre-delay", 0, ms}, {"Decay", 0, [](float v) { return text_of("%.2fx", v); }},
                       {"Damping"}, {"Stretch", 0, device::fmt::percent}, {"Length", 0, device::fmt::percent}});
            });
            device::module(row, "TONE", SPC_TONE, 208, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "On the reverb only");
                band_curve(b, e->low_cut_hz, e->high_cut_hz, SPC_TONE, 192, 46);
                knobs(b, p, "tone", SPC_TONE,
                      {{"Low cut", 0, [](float v) { return v <= 10.5f ? std::string("Off") : hz(v); }},
                       {"High cut", 0, [](float v) { return v >= 19999.0f ? std::string("Off") : hz(v); }}});
            });
            device::module(row, "OUTPUT", SPC_STEREO, 208, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Stereo width and level");
                stereo_field(b, SPC_STEREO, 192, 46, e->width);
                knobs(b, p, "out", SPC_STEREO, {{"Width", 0, device::fmt::percent}, {"Level", 0, device::fmt::signed_db}});
            });
        });
        device::module(body, "CHARACTER", SPC_SPACE, 352, 138, [&](gui::Ui&, gui::Ui& b) {
            wrapped(b, "Early reflections against the tail, a slow chorus on the wet, and ducking under the dry", 336, 9.5f,
                    device::text());
            knobs(b, p, "char", SPC_SPACE,
                  {{"Early/late", 0,
                    [](float v) {
                        if (std::abs(v) < 0.02f) return std::string("as is");
                        return v < 0 ? text_of("early %.0f%%", -100.0f * v) : text_of("late %.0f%%", 100.0f * v);
                    }},
                   {"Modulation"},
                   {"Duck"}});
        });
    });
}

void nebulo_editor(gui::Ui& ui, Panel& p) {
    nebulo::Nebulo* e = p.fx.get<nebulo::Nebulo>();
    if (!e) return;
    static constexpr std::array<const char*, nebulo::mode_count> DESCRIPTIONS{
        "a tight, natural room",          "a big concert hall",
        "dense and bright, a studio plate", "the boing of a spring tank",
        "a diffuse, drifting wash with no edges", "the reverb swells up after each note",
        "the tail climbs in pitch into a halo", "notes fade into the reverb, no attack"};
    static constexpr std::array<float, 6> INTERVALS{-12, 5, 7, 12, 19, 24};
    static constexpr std::array<nebulo::Mode, nebulo::mode_count> MODES{
        nebulo::Mode(0), nebulo::Mode(1), nebulo::Mode(2), nebulo::Mode(3),
        nebulo::Mode(4), nebulo::Mode(5), nebulo::Mode(6), nebulo::Mode(7)};
    // the insert's slot switches it: an editor opened on one left off wakes it
    if (!e->on) {
        e->on = true;
        clicked(p);
    }
    const std::size_t m = std::size_t(e->mode) % nebulo::mode_count;
    const std::string header = std::string(nebulo::mode_names[m]) + " \u00B7 " + DESCRIPTIONS[m];
    frame(ui, p, [&](gui::Ui& body) {
        device::module(body, "SPACE", SPC_NEBULO, 784, 218, [&](gui::Ui& head, gui::Ui& b) {
            if (device::toggle(head, device::key(p.insert, "nbl-fz"), e->freeze, "Freeze", SPC_NEBULO)) clicked(p);
            if (e->mode == nebulo::Mode::Shimmer) {
                std::int32_t at = 3;  // +12 unless the interval is one of the six
                for (std::size_t i = INTERVALS.size(); i-- > 0;)
                    if (std::abs(INTERVALS[i] - e->interval) <= 0.1f) at = std::int32_t(i);
                const std::int32_t was = at;
                device::stepper(head, device::key(p.insert, "nbl-int"), at, 0, 5,
                                [](std::int32_t n) { return text_of("Shift %+.0f st", INTERVALS[std::size_t(n)]); }, 110);
                if (at != was) {
                    e->interval = INTERVALS[std::size_t(at)];
                    clicked(p);
                }
            }
            const float w = 768;
            const nebulo::Mode was = e->mode;
            bool pick = false;
            device::segmented(b, device::key(p.insert, "nbl-mode"), e->mode, std::span<const nebulo::Mode>(MODES),
                              [](nebulo::Mode md) { return nebulo::mode_names[std::size_t(md) % nebulo::mode_count]; }, nullptr,
                              SPC_NEBULO, w, pick);
            if (e->mode != was) p.finished = true;
            // the tail: the pre-delay, then the decay (held while frozen)
            const double span = std::clamp(double(e->decay) * 1.2 + e->predelay, 0.5, 30.0);
            sweep(b, SPC_NEBULO, w, 70, span, [&](double t) {
                if (t < e->predelay) return 0.0;
                if (e->freeze) return 0.8;
                return std::max(0.0, 1.0 - (t - e->predelay) / std::max(0.2f, e->decay));
            });
            device::dials(b, device::key(p.insert, "nbl"), SPC_NEBULO, p.changed, p.finished,
                          {{"Mix", e->mix, device::fmt::percent, 0, 1, 0.3f, false},
                           {"Decay", e->decay, [](float v) { return text_of("%.1f s", v); }, 0.2f, 30, 3.5f, true},
                           {"Size", e->size, device::fmt::percent, 0, 1, 0.6f, false},
                           {"Pre-delay", e->predelay, [](float v) { return text_of("%.0f ms", v * 1000.0f); }, 0, 0.5f, 0.02f,
                            false},
                           {"Tone", e->tone, device::fmt::percent, 0, 1, 0.6f, false},
                           {"Low cut", e->low_cut, [](float v) { return hz(v); }, 20, 1000, 120, true},
                           {"Mod", e->modulation, device::fmt::percent, 0, 1, 0.4f, false},
                           {e->mode == nebulo::Mode::Bloom ? "Bloom" : "Shimmer", e->shimmer, device::fmt::percent, 0, 1,
                            0.5f, false}});
        });
    }, header);
}

void tape_editor(gui::Ui& ui, Panel& p) {
    fx_master::TapeParams* e = p.fx.get<fx_master::TapeParams>();
    if (!e) return;
    static constexpr std::array<fx_master::TapeSpeed, 3> SPEEDS{fx_master::TapeSpeed::Slow, fx_master::TapeSpeed::Medium,
                                                               fx_master::TapeSpeed::Fast};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "RECORD", SPC_TAPE, 304, 178, [&](gui::Ui&, gui::Ui& b) {
                bool pick = false;
                device::segmented(b, device::key(p.insert, "speed"), e->speed, std::span<const fx_master::TapeSpeed>(SPEEDS),
                                  [](fx_master::TapeSpeed s) { return fx_master::tape_speed_labels[std::size_t(s)]; }, nullptr,
                                  SPC_TAPE, 288, pick);
                if (pick) clicked(p);
                // the saturation's transfer: a sine driven into the tape
                const double k = std::pow(10.0, e->drive_db / 20.0) * (0.6 + 0.8 * e->bias);
                sweep(b, SPC_TAPE, 288, 46, 2.0, [&](double t) {
                    return 0.5 + 0.45 * std::tanh(k * std::sin(PI * t)) / std::tanh(k);
                });
                knobs(b, p, "sat", SPC_TAPE, {{"Drive", 0, device::fmt::signed_db}, {"Bias"}});
            });
            device::module(row, "TRANSPORT", SPC_STEREO, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                // the speed's drift: slow wow with the quick flutter on it
                sweep(b, SPC_STEREO, 240, 46, 2.0, [&](double t) {
                    return 0.5 + 0.35 * e->wow * std::sin(2 * PI * 0.55 * t) + 0.1 * e->flutter * std::sin(2 * PI * 9.0 * t);
                });
                knobs(b, p, "tr", SPC_STEREO, {{"Wow"}, {"Flutter"}, {"Hiss"}});
            });
            device::module(row, "PLAYBACK", SPC_TONE, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                knobs(b, p, "out", SPC_TONE,
                      {{"Bump", 0, [](float v) { return text_of("%.1f", v); }}, {"Output", 0, device::fmt::signed_db}, {"Mix"}});
            });
        });
    });
}

}  // namespace fxui
