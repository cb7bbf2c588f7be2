// The modulation effects' settings in files, their summaries and their
// built-in presets.
#include <algorithm>
#include <cstdio>

#include "fx/modulation/mod.hpp"
#include "json/codec.hpp"

// Declared at global scope because a specialization must stand in a namespace enclosing json, and
// ahead of the code below that uses the codec. Names are matched by position, so division_names
// must keep the enumerators' order.
template <>
struct json::EnumNames<fx_mod::Division> {
    static constexpr const char* name = "Division";
    static constexpr auto values = fx_mod::division_names;
};
// Covers the phaser's and flanger's shape settings; a new shape needs its name at the same
// position in lfo_shape_names.
template <>
struct json::EnumNames<fx_mod::LfoShape> {
    static constexpr const char* name = "LfoShape";
    static constexpr auto values = fx_mod::lfo_shape_names;
};
// Used by the rotary record's speed. The summary in RotaryParams::detail indexes the same table,
// so a renamed entry changes both.
template <>
struct json::EnumNames<fx_mod::RotorSpeed> {
    static constexpr const char* name = "RotorSpeed";
    static constexpr auto values = fx_mod::rotor_speed_names;
};

namespace fx_mod {

// ---------------------------------------------------------------- files
// Every key may be missing and then takes the record's default.

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, PhaserParams>
void describe(V& v, S& s) {
    // A default-built record supplies the third argument of every line. Changing a default in
    // mod.hpp therefore also changes what older files without that key load as.
    const PhaserParams d;
    // The quoted keys are the stored names and stand apart from the members': a member may be
    // renamed freely, a key may not without losing that setting in existing files. No range is
    // checked here; process holds stages to 2..12 when it runs.
    v.def("stages", s.stages, d.stages);
    v.def("rate_hz", s.rate_hz, d.rate_hz);
    v.def("sync", s.sync, d.sync);
    v.def("division", s.division, d.division);
    v.def("shape", s.shape, d.shape);
    v.def("depth", s.depth, d.depth);
    v.def("centre_hz", s.centre_hz, d.centre_hz);
    v.def("feedback", s.feedback, d.feedback);
    v.def("stereo_deg", s.stereo_deg, d.stereo_deg);
    v.def("mix", s.mix, d.mix);
}

// All six describe templates take the same arguments, so the constraint is what picks one. It
// strips const from S, which lets one key list serve a const record being written and a mutable
// one being read.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, FlangerParams>
void describe(V& v, S& s) {
    const FlangerParams d;
    v.def("rate_hz", s.rate_hz, d.rate_hz);
    v.def("sync", s.sync, d.sync);
    v.def("division", s.division, d.division);
    v.def("shape", s.shape, d.shape);
    v.def("depth", s.depth, d.depth);
    // Stored even when through_zero is set, although process and detail then ignore it, so
    // switching the mode off brings the old value back.
    v.def("manual_ms", s.manual_ms, d.manual_ms);
    v.def("feedback", s.feedback, d.feedback);
    v.def("stereo_deg", s.stereo_deg, d.stereo_deg);
    v.def("through_zero", s.through_zero, d.through_zero);
    v.def("mix", s.mix, d.mix);
}

// There is no shape key, since the chorus computes its voices' LFOs as sines. A setting added to
// ChorusParams needs a line here, or it would silently stay out of the files.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, ChorusParams>
void describe(V& v, S& s) {
    const ChorusParams d;
    v.def("voices", s.voices, d.voices);
    v.def("rate_hz", s.rate_hz, d.rate_hz);
    v.def("sync", s.sync, d.sync);
    v.def("division", s.division, d.division);
    v.def("depth", s.depth, d.depth);
    v.def("delay_ms", s.delay_ms, d.delay_ms);
    v.def("width", s.width, d.width);
    v.def("darken", s.darken, d.darken);
    v.def("warmth", s.warmth, d.warmth);
    v.def("mix", s.mix, d.mix);
}

// Has no sync or division key: both rates are free, and EnsembleState::process takes no tempo.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, EnsembleParams>
void describe(V& v, S& s) {
    const EnsembleParams d;
    v.def("rate_hz", s.rate_hz, d.rate_hz);
    v.def("vibrato_hz", s.vibrato_hz, d.vibrato_hz);
    v.def("depth", s.depth, d.depth);
    v.def("shimmer", s.shimmer, d.shimmer);
    v.def("delay_ms", s.delay_ms, d.delay_ms);
    v.def("width", s.width, d.width);
    v.def("tone", s.tone, d.tone);
    v.def("mono_input", s.mono_input, d.mono_input);
    v.def("mix", s.mix, d.mix);
}

// Speed picks between the slow and fast pairs, yet all four rates are stored, so changing the
// speed loses none of them.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, RotaryParams>
void describe(V& v, S& s) {
    const RotaryParams d;
    v.def("speed", s.speed, d.speed);
    v.def("horn_slow_hz", s.horn_slow_hz, d.horn_slow_hz);
    v.def("horn_fast_hz", s.horn_fast_hz, d.horn_fast_hz);
    v.def("drum_slow_hz", s.drum_slow_hz, d.drum_slow_hz);
    v.def("drum_fast_hz", s.drum_fast_hz, d.drum_fast_hz);
    v.def("inertia", s.inertia, d.inertia);
    v.def("crossover_hz", s.crossover_hz, d.crossover_hz);
    // Signed, unlike the amounts around it: -1 is the drum alone and +1 the horn alone, with 0 as
    // the default.
    v.def("balance", s.balance, d.balance);
    v.def("horn_am", s.horn_am, d.horn_am);
    v.def("horn_doppler", s.horn_doppler, d.horn_doppler);
    v.def("drum_am", s.drum_am, d.drum_am);
    v.def("drum_doppler", s.drum_doppler, d.drum_doppler);
    v.def("spread", s.spread, d.spread);
    v.def("distance", s.distance, d.distance);
    v.def("drive", s.drive, d.drive);
    v.def("mix", s.mix, d.mix);
}

// Bits is a float here and may be fractional, as in the preset with 2.5 bits.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, CrusherParams>
void describe(V& v, S& s) {
    const CrusherParams d;
    v.def("bits", s.bits, d.bits);
    v.def("rate_hz", s.rate_hz, d.rate_hz);
    v.def("anti_alias", s.anti_alias, d.anti_alias);
    v.def("jitter", s.jitter, d.jitter);
    v.def("dither", s.dither, d.dither);
    v.def("drive", s.drive, d.drive);
    v.def("tone", s.tone, d.tone);
    v.def("mix", s.mix, d.mix);
}

// A record is built only when it reads whole: a failure leaves `v` as it was.
#define TDL_FX_MOD_JSON(T)                                                    \
    void json_write(json::Out& o, const T& v) { json::write_record(o, v); } \
    void json_read(json::In& in, T& v) {                                      \
        T r;                                                                  \
        json::read_record(in, r);                                             \
        v = r;                                                                \
    }
// Each line defines the json_write and json_read pair that mod.hpp declares. As the reader fills a
// default-built record and then assigns it whole, a missing key resets to its default instead of
// keeping what v held. A new record needs a describe, its declarations and a line here.
TDL_FX_MOD_JSON(PhaserParams)
TDL_FX_MOD_JSON(FlangerParams)
TDL_FX_MOD_JSON(ChorusParams)
TDL_FX_MOD_JSON(EnsembleParams)
TDL_FX_MOD_JSON(RotaryParams)
TDL_FX_MOD_JSON(CrusherParams)
#undef TDL_FX_MOD_JSON

// ---------------------------------------------------------------- summaries

namespace {

// Builds short summary pieces with printf rules. The arguments go through C varargs, so their
// types must match the format exactly; callers widen float to double themselves.
template <class... A>
std::string format(const char* f, A... a) {
    char buf[96];
    const int n = std::snprintf(buf, sizeof buf, f, a...);
    // snprintf returns the length it wanted, not what fitted. An error (-1) becomes an empty
    // string, and a wanted length of 200 is held to 95, the characters that fit before the
    // terminator.
    return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

// A middle dot in UTF-8 with a space on either side. The space after the second escape also ends
// it; a hex digit there would be read as part of the escape.
constexpr const char* DOT = " \xC2\xB7 ";

}  // namespace

std::string PhaserParams::detail() const {
    // Shows the count process will really use, so a stored 0 reads "2 st" and a stored 20 reads
    // "12 st". The two clamps must be changed together.
    return format("%d st", std::clamp<int>(stages, 2, 12)) + DOT + rate_text(sync, division, rate_hz);
}

std::string FlangerParams::detail() const {
    // In through-zero mode manual_ms has no effect on the sound, so the summary shows the mode in
    // its place.
    const std::string head = through_zero ? std::string("TZ") : format("%.1f ms", static_cast<double>(manual_ms));
    return head + DOT + rate_text(sync, division, rate_hz);
}

std::string ChorusParams::detail() const {
    // The same 1..4 limit as ChorusState::process applies, so a stored 9 reads "4 v".
    return format("%d v", std::clamp<int>(voices, 1, 4)) + DOT + rate_text(sync, division, rate_hz);
}

std::string RotaryParams::detail() const {
    // A speed outside the enum reads as the last name, "Stop", instead of indexing past the table.
    const std::string s = rotor_speed_names[std::min<std::size_t>(static_cast<std::size_t>(speed), 2)];
    // Drive at or below 0.01 is left out of the summary; 0.4 reads "drive 40%".
    if (drive > 0.01f) return s + DOT + format("drive %.0f%%", static_cast<double>(drive) * 100.0);
    return s;
}

std::string CrusherParams::detail() const {
    // Holds the shown depth to 1..24 bits; the stored setting is untouched.
    const std::string b = format("%.1f bit", std::clamp(static_cast<double>(bits), 1.0, 24.0));
    const double r = rate_hz;
    // The unit follows the stored rate before rounding: 12000 gives "12.0 kHz", 400 gives "400 Hz"
    // and 999.6 gives "1000 Hz".
    return b + DOT + (r >= 1000.0 ? format("%.1f kHz", r / 1000.0) : format("%.0f Hz", r));
}

// ---------------------------------------------------------------- presets

namespace {

// One base preset before its variations. The tables fill it by position, so the member order is
// fixed by the rows. The texts are bare pointers, which hold because the rows pass string
// literals.
template <class R>
struct Row {
    const char* category;
    const char* name;
    R settings;
};

template <class R>
using Var = preset_variants::Variant<R>;

// The rate variations: a synced rate steps the division, a free one scales.
template <class R>
void slower_rate(R& p, double f, double lo, double hi) {
    // A synced record moves one division and ignores f, lo and hi. A free rate is multiplied and
    // held to the limits: 0.5 Hz times 0.4 gives 0.2 Hz. Callers pass 1e9 as hi, so in practice
    // only the lower limit acts.
    if (p.sync)
        p.division = slower(p.division);
    else
        p.rate_hz = static_cast<float>(std::clamp(static_cast<double>(p.rate_hz) * f, lo, hi));
}
// The mirror of slower_rate: here the callers pass 0.0 as lo and the upper limit matters. The
// phaser's 5 Hz preset times 2.5 would be 12.5 Hz and is held to 10, the highest free rate its
// process accepts.
template <class R>
void faster_rate(R& p, double f, double lo, double hi) {
    if (p.sync)
        p.division = faster(p.division);
    else
        p.rate_hz = static_cast<float>(std::clamp(static_cast<double>(p.rate_hz) * f, lo, hi));
}

// Feedback moved away from zero by `by`, within ±0.95.
float resonant(float fb, float by) { return std::clamp(fb < 0.0f ? fb - by : fb + by, -0.95f, 0.95f); }

// Short names that keep a preset row on one line.
constexpr Division Bar1 = Division::Bar1, Bars2 = Division::Bars2, Quarter = Division::Quarter,
                   Eighth = Division::Eighth;
constexpr LfoShape Sine = LfoShape::Sine, Tri = LfoShape::Triangle;

// Spells out a whole record for one table row. The braces fill PhaserParams by position, so
// reordering its members would mix up neighbouring floats without a compile error; this function
// has to follow any such change.
PhaserParams ph(std::uint8_t stages, float rate, bool sync, Division div, LfoShape shape, float depth, float centre,
                float fb, float stereo, float mix) {
    return {stages, rate, sync, div, shape, depth, centre, fb, stereo, mix};
}

// Same positional rule as ph, with the through-zero flag standing between stereo and mix, as in
// FlangerParams.
FlangerParams fl(float rate, bool sync, Division div, LfoShape shape, float depth, float manual, float fb,
                 float stereo, bool tz, float mix) {
    return {rate, sync, div, shape, depth, manual, fb, stereo, tz, mix};
}

// Takes no shape, because ChorusParams has none. Six floats follow the division, so two swapped
// values in a row would compile and show up just as a different sound.
ChorusParams ch(std::uint8_t voices, float rate, bool sync, Division div, float depth, float delay, float width,
                float darken, float warmth, float mix) {
    return {voices, rate, sync, div, depth, delay, width, darken, warmth, mix};
}

// The ensemble has no tempo sync, so the row starts with its two free rates in Hz.
EnsembleParams en(float rate, float vib, float depth, float shimmer, float delay, float width, float tone, bool mono,
                  float mix) {
    return {rate, vib, depth, shimmer, delay, width, tone, mono, mix};
}

// Rate is in Hz and the other floats after bits are amounts, so a row reads bits, rate, then the
// flags between their amounts.
CrusherParams cr(float bits, float rate, bool aa, float jitter, bool dither, float drive, float tone, float mix) {
    return {bits, rate, aa, jitter, dither, drive, tone, mix};
}

}  // namespace

// The base table and the variants are built on the first call and kept; expand returns a new
// vector each time. Synced rows still carry a rate_hz, which has no effect until sync is switched
// off.
std::vector<preset_variants::Preset<PhaserParams>> phaser_factory_presets() {
    using P = PhaserParams;
    // clang-format off
    static const Row<P> bases[] = {
        {"Guitar", "Classic Four Stage", ph(4, 0.5f, false, Bar1, Sine, 0.7f, 800, 0.2f, 90, 0.5f)},
        {"Guitar", "Funk Phase", ph(4, 1.2f, false, Bar1, Sine, 0.6f, 1200, 0.5f, 90, 0.5f)},
        {"Guitar", "Slow Swirl", ph(6, 0.15f, false, Bar1, Sine, 0.9f, 600, 0.6f, 90, 0.5f)},
        {"Guitar", "Vintage Phase", ph(4, 0.35f, false, Bar1, Tri, 0.5f, 700, 0.05f, 90, 0.5f)},
        {"Keys", "Electric Piano Phase", ph(6, 0.4f, false, Bar1, Sine, 0.6f, 900, 0.35f, 120, 0.5f)},
        {"Keys", "Organ Phase", ph(8, 0.8f, false, Bar1, Sine, 0.7f, 1000, 0.5f, 90, 0.5f)},
        {"Keys", "Clav Wah", ph(4, 3, false, Bar1, Sine, 0.8f, 1500, 0.6f, 90, 0.5f)},
        {"Synths", "Synced Quarter", ph(8, 0.5f, true, Quarter, Sine, 0.8f, 900, 0.6f, 90, 0.5f)},
        {"Synths", "Synced Bar Sweep", ph(12, 0.5f, true, Bar1, Tri, 0.9f, 800, 0.7f, 90, 0.5f)},
        {"Synths", "Jet Pad", ph(12, 0.08f, false, Bar1, Sine, 0.9f, 500, 0.85f, 90, 0.5f)},
        {"Drums", "Hat Shimmer", ph(6, 0.5f, true, Eighth, Sine, 0.5f, 4000, 0.4f, 90, 0.5f)},
        {"Drums", "Drum Bus Phase", ph(4, 0.25f, false, Bar1, Sine, 0.4f, 800, 0.3f, 90, 0.35f)},
        {"Drums", "Breakbeat Sweep", ph(8, 0.5f, true, Bars2, Sine, 0.9f, 1000, 0.6f, 90, 0.5f)},
        {"Creative", "Vibrato", ph(4, 5, false, Bar1, Sine, 0.4f, 1000, 0, 90, 1)},
        {"Creative", "Negative Feedback", ph(8, 0.3f, false, Bar1, Sine, 0.8f, 900, -0.8f, 90, 0.5f)},
        {"Creative", "Twelve Stage Scream", ph(12, 0.6f, false, Bar1, Sine, 0.9f, 1200, 0.9f, 90, 0.5f)},
    };
    // Every edit takes a mutable record, so it works on a copy and never on the const base rows.
    // Slow turns the synced Quarter row into QuarterD, 1 beat into 1.5. Resonant takes feedback 0
    // to 0.3, and holds -0.8 - 0.3 at -0.95. Wide and Mono set the stereo offset outright,
    // whatever the base had.
    static const Var<P> variants[] = {
        {"", nullptr},
        {"Slow", [](P& p) { slower_rate(p, 0.4, 0.01, 1e9); }},
        {"Fast", [](P& p) { faster_rate(p, 2.5, 0.0, 10.0); }},
        {"Deep", [](P& p) { p.depth = std::min(p.depth + 0.25f, 1.0f); }},
        {"Subtle", [](P& p) { p.depth *= 0.5f; p.mix = std::max(p.mix * 0.6f, 0.2f); }},
        {"Wide", [](P& p) { p.stereo_deg = 180.0f; }},
        {"Resonant", [](P& p) { p.feedback = resonant(p.feedback, 0.3f); }},
        {"Mono", [](P& p) { p.stereo_deg = 0.0f; }},
    };
    // clang-format on
    return preset_variants::expand(bases, variants);
}

// The two through-zero rows use mix 1 because their wet signal already contains the fixed path
// that the swept one crosses; dry signal would add a third, undelayed path. Their manual value is
// not heard in that mode.
std::vector<preset_variants::Preset<FlangerParams>> flanger_factory_presets() {
    using P = FlangerParams;
    // clang-format off
    static const Row<P> bases[] = {
        {"Guitar", "Classic Flange", fl(0.2f, false, Bars2, Tri, 0.7f, 0.6f, 0.55f, 90, false, 0.5f)},
        {"Guitar", "Metallic Jet", fl(0.1f, false, Bars2, Tri, 0.9f, 0.3f, 0.85f, 90, false, 0.5f)},
        {"Guitar", "Subtle Flange", fl(0.3f, false, Bars2, Sine, 0.4f, 1.5f, 0.2f, 90, false, 0.35f)},
        {"Guitar", "Chorus Flange", fl(0.8f, false, Bars2, Sine, 0.5f, 3, 0.1f, 90, false, 0.5f)},
        {"Drums", "Drum Bus Jet", fl(0.2f, true, Bars2, Tri, 0.8f, 0.5f, 0.6f, 90, false, 0.5f)},
        {"Drums", "Hat Flange", fl(0.2f, true, Quarter, Tri, 0.6f, 0.2f, 0.5f, 90, false, 0.5f)},
        {"Drums", "Through-Zero Bus", fl(0.15f, false, Bars2, Tri, 0.8f, 0.6f, 0.3f, 90, true, 1)},
        {"Synths", "Synced Sweep", fl(0.2f, true, Bar1, Tri, 0.8f, 0.7f, 0.7f, 90, false, 0.5f)},
        {"Synths", "Negative Flange", fl(0.25f, false, Bars2, Tri, 0.7f, 0.8f, -0.7f, 90, false, 0.5f)},
        {"Synths", "Through-Zero Pad", fl(0.08f, false, Bars2, Tri, 0.9f, 0.6f, 0.4f, 90, true, 1)},
        {"Vocals", "Vocal Air", fl(0.25f, false, Bars2, Sine, 0.3f, 2, 0.2f, 90, false, 0.25f)},
        {"Vocals", "Robot Comb", fl(0.03f, false, Bars2, Tri, 0.05f, 1, 0.85f, 90, false, 0.5f)},
        {"Vocals", "Radio Flange", fl(0.5f, false, Bars2, Tri, 0.5f, 4, 0.4f, 90, false, 0.4f)},
        {"Creative", "Laser", fl(4, false, Bars2, Tri, 0.9f, 0.2f, 0.9f, 90, false, 0.5f)},
        {"Creative", "Seasick", fl(2.5f, false, Bars2, Sine, 0.9f, 1, 0.3f, 150, false, 0.5f)},
        {"Creative", "Ring Comb", fl(0.05f, false, Bars2, Tri, 0.2f, 0.1f, 0.9f, 90, false, 0.5f)},
    };
    // Subtle keeps the mix at 0.2 or more: the row at 0.25 would fall to 0.15 and stops at 0.2.
    // Negative flips the sign, so the base with feedback -0.7 becomes a positive one. Deep holds
    // depth at 1, so a row at 0.9 gains just 0.1.
    static const Var<P> variants[] = {
        {"", nullptr},
        {"Slow", [](P& p) { slower_rate(p, 0.4, 0.01, 1e9); }},
        {"Fast", [](P& p) { faster_rate(p, 2.5, 0.0, 10.0); }},
        {"Deep", [](P& p) { p.depth = std::min(p.depth + 0.25f, 1.0f); }},
        {"Subtle", [](P& p) { p.depth *= 0.5f; p.mix = std::max(p.mix * 0.6f, 0.2f); }},
        {"Wide", [](P& p) { p.stereo_deg = 180.0f; }},
        {"Resonant", [](P& p) { p.feedback = resonant(p.feedback, 0.25f); }},
        {"Negative", [](P& p) { p.feedback = -p.feedback; }},
    };
    // clang-format on
    return preset_variants::expand(bases, variants);
}

// The free rates span 0.15 to 6.5 Hz, inside the 0.02..8 Hz that ChorusState::process allows. The
// synced row's rate of 1 is a placeholder until sync is turned off.
std::vector<preset_variants::Preset<ChorusParams>> chorus_factory_presets() {
    using P = ChorusParams;
    // clang-format off
    static const Row<P> bases[] = {
        {"Guitar", "Clean Chorus", ch(2, 0.6f, false, Bar1, 0.45f, 8, 0.8f, 0.25f, 0.2f, 0.5f)},
        {"Guitar", "Bright Wide Chorus", ch(2, 0.9f, false, Bar1, 0.6f, 7, 1, 0.1f, 0.1f, 0.5f)},
        {"Guitar", "Slow Warble", ch(1, 0.25f, false, Bar1, 0.7f, 12, 0.6f, 0.4f, 0.3f, 0.5f)},
        {"Keys", "Electric Piano Chorus", ch(2, 0.5f, false, Bar1, 0.4f, 9, 0.9f, 0.3f, 0.25f, 0.45f)},
        {"Keys", "String Machine", ch(3, 0.7f, false, Bar1, 0.55f, 10, 1, 0.2f, 0.2f, 0.6f)},
        {"Keys", "Organ Chorus", ch(2, 6.5f, false, Bar1, 0.2f, 4, 0.5f, 0.1f, 0.1f, 0.5f)},
        {"Synths", "Wide Synth", ch(4, 0.4f, false, Bar1, 0.5f, 14, 1, 0.05f, 0.05f, 0.5f)},
        {"Synths", "Analog Dimension", ch(2, 0.3f, false, Bar1, 0.25f, 6, 1, 0.5f, 0.3f, 0.5f)},
        {"Synths", "Quad Thick", ch(4, 0.8f, false, Bar1, 0.6f, 18, 0.9f, 0.2f, 0.2f, 0.6f)},
        {"Vocals", "Vocal Thickener", ch(2, 0.3f, false, Bar1, 0.25f, 20, 0.9f, 0.05f, 0.05f, 0.3f)},
        {"Vocals", "Doubler", ch(1, 0.15f, false, Bar1, 0.15f, 28, 1, 0.05f, 0.05f, 0.4f)},
        {"Vocals", "Airy Vocal", ch(3, 0.45f, false, Bar1, 0.35f, 12, 0.9f, 0.05f, 0.1f, 0.25f)},
        {"Bass", "Bass Chorus", ch(1, 0.5f, false, Bar1, 0.35f, 7, 0.3f, 0.3f, 0.3f, 0.4f)},
        {"Bass", "Fretless Shimmer", ch(2, 0.8f, false, Bar1, 0.5f, 9, 0.5f, 0.2f, 0.2f, 0.45f)},
        {"Creative", "Seasick Chorus", ch(2, 3.5f, false, Bar1, 0.95f, 15, 1, 0.3f, 0.3f, 0.6f)},
        {"Creative", "Synced Wobble", ch(2, 1, true, Quarter, 0.8f, 10, 1, 0.2f, 0.2f, 0.6f)},
    };
    // The limits 0.02 and 8.0 are the chorus's own, so Fast holds 6.5 * 2 = 13 Hz at 8. Subtle has
    // no floor on the mix here: 0.25 goes to 0.175. Narrow scales width, so 0.8 becomes 0.24 and
    // the channels' LFOs end up 0.12 of a cycle apart.
    static const Var<P> variants[] = {
        {"", nullptr},
        {"Slow", [](P& p) { slower_rate(p, 0.45, 0.02, 1e9); }},
        {"Fast", [](P& p) { faster_rate(p, 2.0, 0.0, 8.0); }},
        {"Deep", [](P& p) { p.depth = std::min(p.depth + 0.25f, 1.0f); }},
        {"Subtle", [](P& p) { p.depth *= 0.5f; p.mix *= 0.7f; }},
        {"Dark", [](P& p) { p.darken = std::min(p.darken + 0.5f, 1.0f); }},
        {"Warm", [](P& p) { p.warmth = std::min(p.warmth + 0.5f, 1.0f); }},
        {"Narrow", [](P& p) { p.width *= 0.3f; }},
    };
    // clang-format on
    return preset_variants::expand(bases, variants);
}

std::vector<preset_variants::Preset<EnsembleParams>> ensemble_factory_presets() {
    using P = EnsembleParams;
    // clang-format off
    static const Row<P> bases[] = {
        {"Strings", "Classic Strings", en(0.6f, 6, 0.65f, 0.4f, 6, 1, 0.2f, true, 0.6f)},
        {"Strings", "Lush Strings", en(0.4f, 5.5f, 0.8f, 0.5f, 8, 1.4f, 0.3f, true, 0.7f)},
        {"Strings", "Thin Strings", en(0.8f, 6.5f, 0.5f, 0.3f, 5, 0.9f, 0.1f, true, 0.5f)},
        {"Keys", "Electric Piano Ensemble", en(0.5f, 6, 0.45f, 0.25f, 7, 1.1f, 0.25f, false, 0.4f)},
        {"Keys", "Organ Ensemble", en(0.7f, 6.8f, 0.4f, 0.5f, 5, 1, 0.2f, false, 0.5f)},
        {"Synths", "Poly Pad Ensemble", en(0.35f, 5, 0.75f, 0.35f, 9, 1.6f, 0.2f, true, 0.6f)},
        {"Synths", "Brass Ensemble", en(0.9f, 6.2f, 0.5f, 0.3f, 6, 1.2f, 0.15f, false, 0.45f)},
        {"Synths", "Wide Analog", en(0.25f, 4.5f, 0.7f, 0.2f, 10, 2, 0.3f, true, 0.6f)},
        {"Guitar", "Clean Guitar Ensemble", en(0.6f, 6, 0.5f, 0.3f, 7, 1.2f, 0.15f, false, 0.4f)},
        {"Guitar", "Shimmer Guitar", en(0.45f, 7.5f, 0.6f, 0.6f, 6, 1.3f, 0.1f, false, 0.5f)},
        {"Vocals", "Vocal Spread", en(0.3f, 5, 0.35f, 0.15f, 12, 1.4f, 0.1f, false, 0.3f)},
        {"Vocals", "Choir Ensemble", en(0.5f, 5.5f, 0.6f, 0.35f, 9, 1.5f, 0.2f, true, 0.55f)},
        {"Creative", "Warble", en(2.5f, 9, 0.95f, 0.6f, 15, 1.8f, 0.4f, true, 0.7f)},
        {"Creative", "Mono to Wide", en(0.4f, 6, 0.6f, 0.4f, 8, 2, 0.2f, true, 0.8f)},
        {"Creative", "Underwater", en(0.15f, 3, 0.9f, 0.5f, 18, 1.5f, 0.8f, true, 0.8f)},
        {"Creative", "Worn Tape Strings", en(1.2f, 7, 0.7f, 0.55f, 6, 1, 0.6f, true, 0.6f)},
    };
    // With no sync to respect, Slow and Fast edit both rates directly: the slow one by a factor,
    // the vibrato by a step. From 0.6 and 6 Hz, Slow gives 0.3 and 4.5, Fast 1.08 and 7.5. The
    // limits act at the extremes: 2.5 * 1.8 = 4.5 is held to 3, and 3 - 1.5 to 2. Dark raises tone
    // and Bright lowers it, the reverse of the crusher.
    static const Var<P> variants[] = {
        {"", nullptr},
        {"Slow", [](P& p) { p.rate_hz = std::max(p.rate_hz * 0.5f, 0.05f); p.vibrato_hz = std::max(p.vibrato_hz - 1.5f, 2.0f); }},
        {"Fast", [](P& p) { p.rate_hz = std::min(p.rate_hz * 1.8f, 3.0f); p.vibrato_hz = std::min(p.vibrato_hz + 1.5f, 12.0f); }},
        {"Deep", [](P& p) { p.depth = std::min(p.depth + 0.25f, 1.0f); }},
        {"Subtle", [](P& p) { p.depth *= 0.5f; p.mix *= 0.7f; }},
        {"Dark", [](P& p) { p.tone = std::min(p.tone + 0.4f, 1.0f); }},
        {"Bright", [](P& p) { p.tone *= 0.3f; }},
        {"Shimmer", [](P& p) { p.shimmer = std::min(p.shimmer + 0.35f, 1.0f); }},
    };
    // clang-format on
    return preset_variants::expand(bases, variants);
}

std::vector<preset_variants::Preset<RotaryParams>> rotary_factory_presets() {
    using P = RotaryParams;
    // Local names for the rows; a function scope keeps Fast and Slow from clashing with anything
    // else in the namespace.
    constexpr RotorSpeed Slow = RotorSpeed::Slow, Fast = RotorSpeed::Fast, Stop = RotorSpeed::Stop;
    // Starts from RotaryParams' defaults, sets the speed and lets f change what differs; f may be
    // null. Unlike the other effects' rows, which state every field, these follow any later change
    // of a default in mod.hpp.
    auto rot = [](RotorSpeed s, void (*f)(P&)) {
        P p;
        p.speed = s;
        if (f) f(p);
        return p;
    };
    // clang-format off
    const Row<P> bases[] = {
        {"Organ", "Classic Chorale", rot(Slow, nullptr)},
        {"Organ", "Classic Tremolo", rot(Fast, nullptr)},
        {"Organ", "Gospel Fast", rot(Fast, [](P& p) { p.horn_fast_hz = 7.2f; p.drum_fast_hz = 6.2f; p.drive = 0.4f; })},
        {"Organ", "Smoky Club", rot(Slow, [](P& p) { p.distance = 0.5f; p.drive = 0.55f; })},
        {"Organ", "Overdriven Cabinet", rot(Fast, [](P& p) { p.drive = 0.85f; })},
        {"Organ", "Stopped Rotors", rot(Stop, [](P& p) { p.drive = 0.3f; })},
        {"Keys", "Electric Piano Rotor", rot(Slow, [](P& p) { p.balance = 0.2f; p.drive = 0.1f; p.mix = 0.7f; })},
        {"Keys", "Electric Piano Spin", rot(Fast, [](P& p) { p.drive = 0.2f; p.mix = 0.6f; })},
        {"Guitar", "Guitar Rotary", rot(Slow, [](P& p) { p.crossover_hz = 1200; p.drive = 0.3f; p.mix = 0.8f; })},
        {"Guitar", "Guitar Fast Spin", rot(Fast, [](P& p) { p.crossover_hz = 1200; p.drive = 0.35f; p.mix = 0.8f; })},
        {"Vocals", "Vocal Rotor", rot(Slow, [](P& p) { p.distance = 0.6f; p.drive = 0.05f; p.mix = 0.45f; })},
        {"Vocals", "Dreamy Vocal Spin", rot(Fast, [](P& p) { p.inertia = 2; p.drive = 0.05f; p.mix = 0.35f; })},
        {"Creative", "Horn Only", rot(Fast, [](P& p) { p.balance = 0.9f; p.drive = 0.1f; })},
        {"Creative", "Drum Only", rot(Slow, [](P& p) { p.drum_slow_hz = 1.2f; p.balance = -1; p.drive = 0.1f; })},
        {"Creative", "Close Miked Wide", rot(Fast, [](P& p) { p.spread = 0.95f; p.distance = 0.05f; p.drive = 0.1f; })},
        {"Creative", "Slow Motion Ramp", rot(Fast, [](P& p) { p.horn_fast_hz = 4; p.drum_fast_hz = 3; p.inertia = 3.5f; p.drive = 0.1f; })},
    };
    // Additive edits stop at 1, so Driven takes 0.85 to 1 and not 1.15. Heavy doubles inertia up
    // to 4, which holds the row at 3.5; Quick cuts it to 0.4 of its value, 1 to 0.4, and never
    // below 0.1. Close and Narrow multiply, so a zero stays zero.
    static const Var<P> variants[] = {
        {"", nullptr},
        {"Driven", [](P& p) { p.drive = std::min(p.drive + 0.3f, 1.0f); }},
        {"Far", [](P& p) { p.distance = std::min(p.distance + 0.35f, 1.0f); }},
        {"Close", [](P& p) { p.distance *= 0.3f; }},
        {"Wide", [](P& p) { p.spread = std::min(p.spread + 0.25f, 1.0f); }},
        {"Narrow", [](P& p) { p.spread *= 0.3f; }},
        {"Quick", [](P& p) { p.inertia = std::max(p.inertia * 0.4f, 0.1f); }},
        {"Heavy", [](P& p) { p.inertia = std::min(p.inertia * 2.0f, 4.0f); }},
    };
    // clang-format on
    return preset_variants::expand(bases, variants);
}

// Rates are in Hz and drive is an amount from 0 to 1 in these rows. Most of the rows with a mix
// below 1 keep some of the dry signal under the crushed one on purpose of blending.
std::vector<preset_variants::Preset<CrusherParams>> crusher_factory_presets() {
    using P = CrusherParams;
    // clang-format off
    static const Row<P> bases[] = {
        {"Drums", "Twelve Bit Drums", cr(12, 26000, true, 0, false, 0.2f, 0.9f, 1)},
        {"Drums", "Crunchy Snare", cr(6, 11000, false, 0, false, 0.4f, 0.8f, 0.7f)},
        {"Drums", "Drum Bus Grit", cr(10, 22050, true, 0, false, 0.3f, 0.95f, 0.4f)},
        {"Bass", "Bass Fuzz Crush", cr(5, 8000, true, 0, false, 0.6f, 0.6f, 0.5f)},
        {"Bass", "Bass Bit Edge", cr(8, 16000, true, 0, false, 0.3f, 0.8f, 0.35f)},
        {"Synths", "Eight Bit Lead", cr(8, 12000, false, 0, false, 0, 0.95f, 1)},
        {"Synths", "Chip Tune", cr(4, 6000, false, 0, false, 0, 0.9f, 1)},
        {"Synths", "Synth Grit", cr(10, 18000, true, 0.1f, false, 0.25f, 0.85f, 0.5f)},
        {"Vocals", "Telephone Crush", cr(8, 8000, true, 0, true, 0.3f, 0.35f, 1)},
        {"Vocals", "Vocal Grit", cr(12, 16000, true, 0, false, 0.3f, 0.8f, 0.3f)},
        {"Vocals", "Walkie Talkie", cr(6, 6000, true, 0.2f, true, 0.5f, 0.3f, 1)},
        {"Lo-Fi", "Old Sampler", cr(12, 26040, true, 0.05f, false, 0.1f, 0.7f, 1)},
        {"Lo-Fi", "Cassette Dust", cr(14, 22050, true, 0.3f, true, 0.15f, 0.55f, 1)},
        {"Lo-Fi", "Dusty Beats", cr(10, 14000, true, 0.15f, false, 0.2f, 0.6f, 0.8f)},
        {"Creative", "Radio Static", cr(3, 4000, false, 0.6f, true, 0.4f, 0.5f, 0.8f)},
        {"Creative", "Total Destruction", cr(2.5f, 2000, false, 0.4f, false, 0.8f, 0.5f, 1)},
    };
    // Tone 1 is fully open here, so Darker halves it. Brighter raises the rate as well: 12000 Hz
    // becomes 15600. Fewer Bits stops at 2, which catches the rows at 4, 3 and 2.5 bits, and More
    // Bits stops at 24. Lower Rate halves down to 50 Hz at the least.
    static const Var<P> variants[] = {
        {"", nullptr},
        {"Darker", [](P& p) { p.tone *= 0.5f; }},
        {"Brighter", [](P& p) { p.tone = std::min(p.tone + 0.3f, 1.0f); p.rate_hz = std::min(p.rate_hz * 1.3f, 96000.0f); }},
        {"Fewer Bits", [](P& p) { p.bits = std::max(p.bits - 3.0f, 2.0f); }},
        {"More Bits", [](P& p) { p.bits = std::min(p.bits + 4.0f, 24.0f); }},
        {"Lower Rate", [](P& p) { p.rate_hz = std::max(p.rate_hz * 0.5f, 50.0f); }},
        {"Driven", [](P& p) { p.drive = std::min(p.drive + 0.3f, 1.0f); }},
        {"Gentle", [](P& p) { p.mix *= 0.5f; }},
    };
    // clang-format on
    return preset_variants::expand(bases, variants);
}

}  // namespace fx_mod
