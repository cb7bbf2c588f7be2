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
#include <utility>
#include <vector>

#include "ui/fx/editors.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/hwpanel.hpp"

namespace opto {
struct OptoParams;
}
namespace space {
struct Space;
struct IrSource;
}
namespace gui {
class Menu;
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
namespace plushen {
struct PlushenParams;
struct SensBand;
struct View;
}
namespace fx_master {
struct MultibandParams;
struct PassiveEqParams;
}
namespace tuner {
struct Tuning;
}
namespace fx_pitch {
enum class PitchQuality : std::uint8_t;
enum class Scale : std::uint8_t;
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
// The tape's record drive: signed, whole decibels ("+6 dB").
std::string drive_db_text(float v);
namespace tape {
// The 61 points of the tape's saturation curve across `r`, input -1 at the
// left to 1 at the right: tanh(b + g·a) less tanh(b), over the slope `k`
// at the middle so that it leans as the reference line v = a does there;
// ±1.5 reaches the top and bottom edges, and no point lies beyond them.
std::vector<gui::Vec2> curve_points(double g, double b, double k, const gui::Rect& r);
}  // namespace tape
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
void glimmerloom_editor(gui::Ui& ui, Panel& panel);
// The convolution reverb's source menu: "Built in" and its rooms, the
// recent files under "Recent" (when there are any, each named without its
// extension and showing its path on hover), and "Load IR file…", which sets
// `ask_file`. The entry picked is returned; the one `now` is shows selected.
std::optional<space::IrSource> ir_source_menu(gui::Menu& m, const space::IrSource& now, const std::vector<std::string>& recent,
                                              bool& ask_file);

// What the editors' screens draw, apart from the drawing.
// The phaser's screen at frequency f (linear gain): `stages` all-passes of
// phase -2 atan(f / centre) each, fed back by `feedback` and mixed by `mix`
// with the dry signal. The flanger's: a comb at `delay_ms` with feedback.
// Their divisors never fall below 0.001.
double phaser_response(double stages, double centre_hz, double feedback, double mix, double f);
double comb_response(double delay_ms, double feedback, double f);
// The labels of their screens: "3 notches" for 6 or 7 stages (held to 2..12),
// "comb at 3.7 ms" for the delay the comb is drawn at (`comb_ms`: 1.6 ms
// through zero, else the manual delay and three times the depth).
std::string notches_label(int stages);
float comb_ms(const fx_mod::FlangerParams& p);
std::string comb_label(const fx_mod::FlangerParams& p);
// The rotary speaker's Inertia text ("1.0x") and the gain its cabinet screen
// draws at `f` for the horn and drum split at `crossover_hz`: the drum's
// branch and the horn's at 0.7.
std::string inertia_text(float v);
// The chorus's darkening curve (linear gain at `f`) and the ensemble's voice
// traces across `area`, one point per point of its width.
double darken_gain(float darken, double f);
// The crusher's tone picture: open at 0.999 and above, else a 12 dB/octave
// low-pass at 400 Hz x 50^tone; its label ("open", "2.8k").
double crusher_tone_gain(float tone, double f);
std::string crusher_tone_label(float tone);
std::vector<gui::Vec2> ensemble_points(const gui::Rect& area, double phase, float depth, float shimmer);
double crossover_gain(double crossover_hz, double f);
// The pitch shifter's keyboard lights C and the note C is shifted to by `n`
// semitones; pitch correction's lights the classes of the scale on `key`.
bool shift_keys_lit(int n, int pitch_class);
bool in_scale(std::uint16_t classes, int key, int pitch_class);
// The lists of pitch correction's key and scale drop-downs: the twelve note
// names (a click stores the pitch class, the current one marked) and the
// scales in table order (a click on another stores it); a click raises
// `finished`.
void key_list(gui::Menu& m, std::uint8_t& key, bool& finished);
void scale_list(gui::Menu& m, fx_pitch::Scale& scale, bool& finished);
// The shifter's latency by quality, as its ABOUT box states it (ms at 48 kHz).
double shift_latency_ms(fx_pitch::PitchQuality q);
// Value texts: Retune ("snap" below 1 ms), the amp's Gate ("Off" at -90 dB
// and below) and Mic ("on-axis" below 0.15, "off-axis" above 0.85).
std::string retune_text(float v);
std::string gate_text(float v);
std::string mic_text(float v);
// The Gain's Pan ("C", "L25", "R40") and Width ("Mono" below 0.005, "150%") texts.
std::string pan_text(float v);
std::string width_text(float v);
// The passive EQ's response screen: its curve over 20 Hz..20 kHz (evaluated
// at 48 kHz), ±18 dB spanning ±46 % of the height, the area to 0 dB filled,
// with frequency and ±12 dB labels.
void passive_curve(gui::Ui& ui, const fx_master::PassiveEqParams& e, gui::Rgba accent, float width, float height);
// The curve's points across `r`, n + 1 of them, evenly spaced in log frequency.
std::vector<gui::Vec2> passive_curve_points(const fx_master::PassiveEqParams& e, const gui::Rect& r, unsigned n);
// The passive EQ's value texts: a frequency in its shortest form ("1.5k Hz",
// "250 Hz"), a high cut ("off" above 25 kHz), a low cut ("off" below 20 Hz),
// the MID and HIGH BOOST steps ("700", "1.5k", "16k") and the bandwidth.
std::string passive_hz(float v);
std::string passive_cut_hz(float v);
std::string hz_or_off(float v);
std::string mid_step_hz(float step);
std::string boost_step_hz(float step);
std::string bandwidth_word(float v);
// The Plushen's Width ("Q 1.0") and Balance ("centre", "25% R") texts.
std::string q_text(float v);
std::string balance_text(float v);
// The Plushen's spectrum screen `r`: frequency and band level to points and
// back, the curves it draws (the analysis's points up to 20 kHz, the
// sensitivity at 201 frequencies) and the band handle nearest a point
// within 16 points (the lower band of two as near).
namespace plushen_screen {
float x_of(const gui::Rect& r, double hz);
double hz_at(const gui::Rect& r, float x);
float y_of(const gui::Rect& r, double sens_db);
double sens_at(const gui::Rect& r, float y);
std::size_t drawn_points(const plushen::View& v);
std::vector<gui::Vec2> spectrum_points(const plushen::View& v, const gui::Rect& r);
std::vector<gui::Vec2> cut_points(const plushen::View& v, const gui::Rect& r);
std::vector<gui::Vec2> band_points(const plushen::PlushenParams& e, const gui::Rect& r);
gui::Vec2 handle(const plushen::SensBand& b, const gui::Rect& r);
std::optional<std::size_t> pick(const plushen::PlushenParams& e, const gui::Rect& r, gui::Vec2 at);
}  // namespace plushen_screen
// The multiband's band edges as its screen draws them (20 Hz, the three
// crossovers held apart and in range, 20 kHz), whether a band is heard
// (not muted, and soloed when any is) and its Ratio text ("Off" at 1).
std::array<float, 5> band_edges(const fx_master::MultibandParams& m);
bool band_heard(const fx_master::MultibandParams& m, std::size_t band);
std::string mb_ratio_text(float v);
// A hosted plug-in's parameter is shown under a filter whose text its name
// holds, either in any case; its slider reads the value with its unit.
bool parameter_shown(std::string_view name, std::string_view filter);
std::string parameter_text(float v, std::string_view unit);
// The amp's tone-stack picture: the linear gain at `f` of the four settings
// (bass, mid and treble neutral at 0.5, presence at 0.4).
double tone_stack_gain(float bass, float mid, float treble, float presence, double f);
// The Space decay screen's curve inside the screen rectangle `r`, from the
// first channel of the response as the reverb plays it at `rate` (after the
// pre-delay, stretched, shortened to its kept length, reversed as the record
// says): one point a column, 0 dB at the top and -66 dB at the baseline
// (inset 4 points at the sides and 5 at the top and bottom), the first at the
// baseline's left end. Also the length it plays (pre-delay included) and the
// seconds the screen spans.
struct DecayPlot {
    std::vector<gui::Vec2> points;
    double shown = 0;  // seconds
    double span = 0;   // seconds
};
DecayPlot space_decay_plot(const std::vector<float>& first, const space::Space& s, double rate, const gui::Rect& r);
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
// What the tuner's editor shows, kept from frame to frame: the last reading
// stays for 1.2 s after the last clear pitch, and readings of one note that
// follow each other within 0.4 s are smoothed. Times are the GUI toolkit's
// input clock in seconds.
struct TunerView {
    double last = -1e9;  // when the last reading was taken
    double prev = 0;     // the previous frame
    double hz = 0;
    int note = 0;
    float cents = 0;
    float phase = 0;  // the strobe's, 0 <= phase < 1
};
// Moves the view on to `now` with this frame's reading (none without a clear
// pitch); true while a pitch counts as heard.
bool tuner_update(TunerView& v, const std::optional<TunerReading>& fresh, double now);
// The tuner's Reference text ("A 440.0 Hz") and the string of a tuning
// nearest a pitch (MIDI note and fraction; the earlier of two as near).
std::string reference_text(float v);
std::optional<std::size_t> target_string(const tuner::Tuning& t, double pitch);
// A MIDI note's name with its octave as the tuner writes it: 69 is A4, 40 is E2.
std::string note_name(int midi);

// The Doriv's front panel: its controls by id ("limit", "analog", "peak",
// "gain", "hf", "mix", "trim"), each an integer over its own range, mapped
// onto the record; the front-panel renderer drives it through this host.
class DorivHost final : public hwpanel::Host {
public:
    explicit DorivHost(opto::OptoParams& record) : r(record) {}
    std::optional<hwpanel::PVal> param(const std::string& id) override;  // none for an id not on the panel
    void set(const std::string& id, std::int32_t v) override;            // held to the control's range
    std::string text(const std::string& id, std::int32_t v) override;    // the value as the panel prints it
    std::string name(const std::string& id) override;                    // the control's label

private:
    opto::OptoParams& r;
};
namespace doriv {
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
// The five readouts of the limiter's meters, in order: momentary, short-term
// and integrated loudness ("-14.2", or "–" when not live or at -69 LUFS and
// below), true peak ("-1.0", or "–" when not live) and the reduction
// ("-3.5", always; "0.0" when there is none).
std::array<std::string, 5> limiter_readouts(const LimiterMeters& m);
// The knee's text: "hard" below 0.05 dB, else "1.5 dB".
std::string knee_text(float v);
namespace limiter {
// The loudness line over the history area: one point per entry (reduction
// dB, momentary LUFS; oldest first) whose loudness is above -60 LUFS, from
// -40 LUFS at the bottom to 0 at the top; entry i stands at
// left + width x (i + 240 - n) / 239, so the newest is at the right edge.
std::vector<gui::Vec2> meter_points(const std::vector<std::pair<float, float>>& hist, const gui::Rect& area, std::size_t n);
}  // namespace limiter
// A bar `width` wide growing leftwards with the reduction (24 dB fills it), labelled.
void gr_bar(gui::Ui& ui, gui::Rgba colour, float width, float gr_db);

// The chooser of what keys a compressor: its own signal, a track or a pad
// of a drum track from `keys`; true when the pick changed.
bool key_chooser(gui::Ui& ui, std::uint64_t insert, std::optional<std::uint64_t>& sidechain, std::optional<std::uint8_t>& pad,
                 const std::vector<device::lists::Source>& keys);

// A switch, chooser or menu pick ends an edit in one click: no value moved
// through the gesture, so it raises the finished flag alone.
inline void clicked(Panel& p) { p.finished = true; }
// An edit that both moves values on a screen and ends in the same frame
// (the EQ's quality switch, flat key, band switch, graph double-click and
// wheel; a compressor's key pick) or that wakes an effect left switched
// off: both flags at once.
inline void moved_and_finished(Panel& p) { p.changed = p.finished = true; }

}  // namespace fxui
