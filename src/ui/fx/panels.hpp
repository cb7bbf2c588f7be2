// The editors the dispatch hands out, one per effect kind, and the small
// helpers they share. Each draws the whole panel for `panel.fx` and reports
// through the panel's flags.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/fx/editors.hpp"
#include "ui/kit/device.hpp"

namespace opto {
struct OptoParams;
}
namespace space {
struct Space;
}
namespace echo {
struct Echo;
}
namespace comp {
struct Comp;
}
namespace device::lists {
struct Source;
}
namespace fx_mod {
struct PhaserParams;
struct FlangerParams;
}

namespace fxui {

void eq_editor(gui::Ui& ui, Panel& panel);
void comp_editor(gui::Ui& ui, Panel& panel);
void limiter_editor(gui::Ui& ui, Panel& panel);
void echo_editor(gui::Ui& ui, Panel& panel);
void space_editor(gui::Ui& ui, Panel& panel);
void nebulo_editor(gui::Ui& ui, Panel& panel);
void tape_editor(gui::Ui& ui, Panel& panel);
void phaser_editor(gui::Ui& ui, Panel& panel);
void flanger_editor(gui::Ui& ui, Panel& panel);
void chorus_editor(gui::Ui& ui, Panel& panel);
void ensemble_editor(gui::Ui& ui, Panel& panel);
void rotary_editor(gui::Ui& ui, Panel& panel);
void crusher_editor(gui::Ui& ui, Panel& panel);
void amp_editor(gui::Ui& ui, Panel& panel);
void pitch_editor(gui::Ui& ui, Panel& panel);
void tune_editor(gui::Ui& ui, Panel& panel);
void multiband_editor(gui::Ui& ui, Panel& panel);
void opto_editor(gui::Ui& ui, Panel& panel);
void passive_editor(gui::Ui& ui, Panel& panel);
void plushen_editor(gui::Ui& ui, Panel& panel);
void gain_editor(gui::Ui& ui, Panel& panel);
void tuner_editor(gui::Ui& ui, Panel& panel);
void audio_unit_editor(gui::Ui& ui, Panel& panel);

// What the editors' screens draw, apart from the drawing.
// The level in dB at `hz` of the phaser and of the flanger where their
// sweeps are centred, from the running effects' own filters at rate `fs`.
double phaser_db(const fx_mod::PhaserParams& p, double fs, double hz);
double flanger_db(const fx_mod::FlangerParams& p, double fs, double hz);
// The level in dB of a Space's tail `t` seconds after the sound.
double space_tail_db(const space::Space& s, double t);
// The frequency of a point of the resonance suppressor's published analysis
// (48 to the octave from 20 Hz), where its spectrum screen draws it.
double analysis_hz(std::size_t point);
// The echo's delay time in seconds: the note value at the tempo when synced,
// else its milliseconds; 1 ms to 4 s.
double echo_seconds(const echo::Echo& e, double tempo);
// The repeats the echo's screen draws: time in seconds and level (1 the dry
// sound's), as many as fit the window or stay above the floor.
struct Tap {
    double t = 0, level = 0;
};
std::vector<Tap> echo_taps(const echo::Echo& e, double tempo, double window);
// The multiband's reductions as its running insert meters them, positive dB per band.
std::array<float, 4> band_reductions(std::uint64_t insert);

// The pitch the running tuner of the insert hears: its frequency, the
// nearest note (MIDI number) and how far off it is; none without a clear pitch.
struct TunerReading {
    double hz = 0;
    int note = 0;
    float cents = 0;
};
std::optional<TunerReading> tuner_reading(std::uint64_t insert, float ref_hz);
// A MIDI note's name with its octave as the tuner writes it: 69 is A4, 40 is E2.
std::string note_name(int midi);

// The Doriv's front panel: its controls by id ("limit", "analog", "peak",
// "gain", "hf", "mix", "trim"), each an integer over its own range, mapped
// onto the record.
namespace doriv {
struct Value {
    int min = 0, max = 0, value = 0;
    std::uint16_t reset = 0;
    bool centred = false;
};
struct Host {
    opto::OptoParams& r;
    std::optional<Value> param(std::string_view id) const;  // none for an id not on the panel
    void set(std::string_view id, int v);                   // held to the control's range
    std::string text(std::string_view id, int v) const;     // the value as the panel prints it
    std::string name(std::string_view id) const;            // the control's label
};
// The panel's title from a preset name ("Factory/Warm Vocal" gives "WARM VOCAL").
std::string title(std::string_view name);
// The reduction readout ("GR -3.3 dB").
std::string readout(float gr_db);
}  // namespace doriv

// The compressor's recent past as its running insert publishes it, oldest
// first, at most 400 points; empty while its history belongs to another insert.
struct CompPoint {
    float in_db = -120, out_db = -120, gr_db = 0;
};
std::vector<CompPoint> comp_history(std::uint64_t insert);
// The compressor's screen: input, output and reduction over time beside the
// static curve with the newest level on it.
void comp_display(gui::Ui& ui, const comp::Comp& c, const std::vector<CompPoint>& hist, gui::Rgba accent, float gr_db,
                  float width, float height);
// The limiter's meters as its running insert publishes them: whether they
// are its own, the reduction (0 or negative dB) and the loudness (LUFS) and
// true peak (dBTP); all 0 when they are another insert's.
struct LimiterMeters {
    bool live = false;
    float gr = 0, momentary = 0, short_term = 0, integrated = 0, true_peak = 0;
};
LimiterMeters limiter_meters(std::uint64_t insert);
// "+1.1 LU from target" for a live integrated loudness above -69 LUFS, else empty.
std::string integrated_text(const LimiterMeters& m, float target);
// A bar `width` wide growing leftwards with the reduction (24 dB fills it), labelled.
void gr_bar(gui::Ui& ui, gui::Rgba colour, float width, float gr_db);

// The chooser of what keys a compressor: its own signal, a track or a pad
// of a drum track from `keys`; true when the pick changed.
bool key_chooser(gui::Ui& ui, std::uint64_t insert, std::optional<std::uint64_t>& sidechain, std::optional<std::uint8_t>& pad,
                 const std::vector<device::lists::Source>& keys);

// A switch or chooser pick is a whole gesture: both flags at once.
inline void clicked(Panel& p) { p.changed = p.finished = true; }

}  // namespace fxui
