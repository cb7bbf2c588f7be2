/*
 * Turns one list of fields into a numbered parameter table, then uses those numbers to read,
 * format, summarise and store a settings record. The field macro is expanded twice here, into
 * member pointers and key strings, so index n means the same field in both, and the table takes
 * each default and key from that index. Control edits go through a number to a member pointer,
 * display text goes through the table row, and the JSON functions walk the same order. Choices are
 * stored as floats and become text only through the rounding in `choice`.
 */
#include "fx/glimmerloom/params.hpp"

#include <cmath>
#include <cstdio>

#include "json/codec.hpp"

namespace glimmerloom {

namespace {

using T = const char* const;
// The position of a text is the number stored in the record, here and in the lists below.
// Inserting or reordering entries changes what saved files and the factory presets select: a
// stored 2 reads as "Wash" only while that text stays third.
constexpr T kOrder[] = {"Classic", "Delay first", "Wash"};
constexpr T kOffOn[] = {"Off", "On"};
constexpr T kDriveType[] = {"Warm", "Edge", "Bloom", "Boost"};
constexpr T kAmp[] = {"Off", "Sparkle", "Clean", "Edge", "Crunch"};
constexpr T kCab[] = {"No cab", "1x12 open", "2x12 open", "4x12 closed", "Your IR"};
constexpr T kPitch[] = {"Octave up", "Octave down", "Octaves", "Fifth", "Fifth + octave", "Detune", "Crystal",
                        "Sub + fifth"};
constexpr T kMod[] = {"Chorus", "Vibrato", "Phaser", "Flanger", "Tremolo", "Harmonic", "Vibe", "Rotary", "Ensemble"};
constexpr T kDelay[] = {"Tape", "Analog", "Crystal", "Reverse", "Ping-pong"};
constexpr T kDiv[] = {"1/2", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16"};
constexpr T kVerb[] = {"Room", "Hall", "Plate", "Spring", "Cloud", "Bloom", "Shimmer", "Swell"};
constexpr T kInterval[] = {"-12", "+5", "+7", "+12", "+19", "+24"};
constexpr T kLfoTarget[] = {"Off",       "Mod Depth", "Mod Rate",  "Delay Time", "Delay Fbk", "Delay Mix",
                            "Verb Mix",  "Verb Tone", "Pitch Mix", "Shuttle",    "Volume",    "Drive"};
constexpr T kLfoShape[] = {"Sine", "Triangle", "Random", "Rise"};
constexpr T kLoopState[] = {"Off", "Record", "Play", "Overdub", "Stop"};
constexpr T kLoopPlace[] = {"Pre FX", "Post FX"};
constexpr T kLoopSpeed[] = {"Normal", "Half", "Reverse", "Half reverse"};
constexpr T kLofi[] = {"Radio", "VHS", "Toy speaker", "Telephone", "Gramophone", "Walkie", "Cassette", "Broken"};
constexpr T kLofiPlace[] = {"After amp", "At the end"};
constexpr T kOdd[] = {"Tin can",    "Glass vase",  "Metal pipe",  "Piano strings", "Spring tank",
                      "Gong",       "Sewer tunnel", "Grain silo", "Bottle",        "Stairwell",
                      "Reverse bloom", "Frozen lake", "Rock slap", "Canyon slap",  "Canyon rim",
                      "Echo gully", "Canyon call", "Canyon wash", "Far canyon",   "Dark ravine"};

// The member of each parameter number.
using Member = float GlimmerloomParams::*;
constexpr Member kMembers[] = {
#define TDL_GLX_PTR(name, def) &GlimmerloomParams::name,
    TDL_GLIMMERLOOM_FIELDS(TDL_GLX_PTR)
#undef TDL_GLX_PTR
};
// Catches a field added to the macro without raising PARAM_COUNT, or the reverse; the bounds
// checks below rely on the two being equal.
static_assert(std::size(kMembers) == PARAM_COUNT);

// The member name itself becomes the key, so renaming a member in the macro also changes the key
// that files are read and written with.
constexpr const char* kKeys[] = {
#define TDL_GLX_KEY(name, def) #name,
    TDL_GLIMMERLOOM_FIELDS(TDL_GLX_KEY)
#undef TDL_GLX_KEY
};

using D = Display;
constexpr D P = D::Percent;

// A row whose default is the record's.
constexpr Param row(std::size_t n, const char* name, float lo, float hi, bool log = false, D d = P) {
    // Both the default and the key come from `n`, not from the row's place in the table. For n = 3
    // the default is `input_db`, 0, and the key is "input_db"; only the label, range and format
    // are given by hand.
    return Param{name, {}, lo, hi, GlimmerloomParams{}.*kMembers[n], log, kKeys[n], d};
}
template <std::size_t N>
constexpr Param pick(std::size_t n, const char* name, const char* const (&texts)[N]) {
    // The top of the range is the last index, so the five delay types give 0 to 4. The span points
    // at the static text array and copies nothing.
    return Param{name, texts, 0.0f, static_cast<float>(N - 1), GlimmerloomParams{}.*kMembers[n], false, kKeys[n], P};
}
constexpr Param unit(std::size_t n, const char* name) { return row(n, name, 0.0f, 1.0f); }

}  // namespace

// The first argument of each row must equal its position, because `show`, `detail` and the reader
// index the table by parameter number. The compiler does not check this; a row out of place would
// pair one field's value with another field's texts and default.
const std::array<Param, PARAM_COUNT> PARAMS{{
    unit(0, "Glimmer"),
    unit(1, "Shuttle"),
    pick(2, "Order", kOrder),
    row(3, "Input", -24, 12, false, D::Level),
    row(4, "Gate", -96, -30, false, D::Gate),
    unit(5, "Compress"),
    unit(6, "Width"),
    row(7, "Output", -24, 12, false, D::Level),
    pick(8, "Drive On", kOffOn),
    pick(9, "Drive Type", kDriveType),
    unit(10, "Drive"),
    unit(11, "Drive Tone"),
    row(12, "Drive Level", -12, 12, false, D::Level),
    pick(13, "Amp", kAmp),
    unit(14, "Amp Gain"),
    unit(15, "Bass"),
    unit(16, "Middle"),
    unit(17, "Treble"),
    unit(18, "Presence"),
    unit(19, "Master"),
    pick(20, "Cabinet", kCab),
    unit(21, "Mic"),
    unit(22, "Room"),
    row(23, "Amp Level", -24, 12, false, D::Level),
    pick(24, "Pitch On", kOffOn),
    pick(25, "Pitch Type", kPitch),
    unit(26, "Pitch Mix"),
    unit(27, "Pitch Tone"),
    unit(28, "Swell"),
    row(29, "Swell Time", 30, 3000, true, D::Time),
    unit(30, "Dust"),
    unit(31, "Dust Size"),
    pick(32, "Mod On", kOffOn),
    pick(33, "Mod Type", kMod),
    row(34, "Mod Rate", 0.03f, 12, true, D::Rate),
    unit(35, "Mod Depth"),
    unit(36, "Intensity"),
    unit(37, "Mod Tone"),
    pick(38, "Mod Sync", kOffOn),
    unit(39, "Mod Mix"),
    pick(40, "Delay On", kOffOn),
    pick(41, "Delay Type", kDelay),
    row(42, "Delay Time", 20, 2000, true, D::Time),
    pick(43, "Delay Sync", kOffOn),
    pick(44, "Division", kDiv),
    unit(45, "Feedback"),
    unit(46, "Delay Tone"),
    unit(47, "Delay Mix"),
    pick(48, "Verb On", kOffOn),
    pick(49, "Verb Type", kVerb),
    row(50, "Decay", 0.3f, 30, true, D::Decay),
    unit(51, "Size"),
    row(52, "Pre-delay", 0, 300, false, D::Time),
    unit(53, "Verb Tone"),
    unit(54, "Shimmer"),
    unit(55, "Verb Mix"),
    pick(56, "Interval", kInterval),
    unit(57, "Verb Mod"),
    row(58, "Low Cut", 20, 600, true, D::Cut),
    pick(59, "Freeze", kOffOn),
    unit(60, "Delay Wobble"),
    unit(61, "Delay Smear"),
    unit(62, "Mod Width"),
    unit(63, "Drive Blend"),
    pick(64, "LFO 1 Target", kLfoTarget),
    pick(65, "LFO 1 Shape", kLfoShape),
    row(66, "LFO 1 Rate", 0.01f, 10, true, D::Rate),
    unit(67, "LFO 1 Depth"),
    pick(68, "LFO 2 Target", kLfoTarget),
    pick(69, "LFO 2 Shape", kLfoShape),
    row(70, "LFO 2 Rate", 0.01f, 10, true, D::Rate),
    unit(71, "LFO 2 Depth"),
    pick(72, "Looper", kLoopState),
    row(73, "Loop Level", 0, 1.5f),
    pick(74, "Loop Place", kLoopPlace),
    pick(75, "Loop Speed", kLoopSpeed),
    unit(76, "Loop Fade"),
    unit(77, "Loop Drift"),
    pick(78, "Undo Layer", kOffOn),
    pick(79, "Clear Loop", kOffOn),
    pick(80, "Lo-Fi On", kOffOn),
    pick(81, "Lo-Fi Type", kLofi),
    unit(82, "Lo-Fi Amount"),
    unit(83, "Lo-Fi Noise"),
    unit(84, "Lo-Fi Wobble"),
    unit(85, "Lo-Fi Tone"),
    unit(86, "Lo-Fi Mix"),
    pick(87, "Lo-Fi Place", kLofiPlace),
    pick(88, "Odd On", kOffOn),
    pick(89, "Odd Space", kOdd),
    unit(90, "Odd Mix"),
    row(91, "Odd Length", 0.25f, 1),
    row(92, "Odd Pre-delay", 0, 500, false, D::Time),
    unit(93, "Odd Tone"),
    unit(94, "Odd Width"),
    row(95, "Odd Low Cut", 20, 900, true, D::Cut),
}};

// Differs from the member defaults in six values, for example `amp` 1 instead of 2 and `verb_mix`
// 0.25 instead of 0.3. Reading starts from the member defaults, so a change here leaves the
// reading of files as it was.
GlimmerloomParams GlimmerloomParams::fresh() {
    GlimmerloomParams p;
    p.amp = 1.0f;
    p.amp_gain = 0.3f;
    p.room = 0.12f;
    p.mod_mix = 0.35f;
    p.delay_mix = 0.2f;
    p.verb_mix = 0.25f;
    return p;
}

// The pointer refers into `p` and is valid only as long as that record. Writes through it are not
// limited to the row's range.
float* field(GlimmerloomParams& p, std::size_t n) { return n < PARAM_COUNT ? &(p.*kMembers[n]) : nullptr; }

float value(const GlimmerloomParams& p, std::size_t n) { return n < PARAM_COUNT ? p.*kMembers[n] : 0.0f; }

// Exact, case-sensitive match by linear scan. "ir_file" has no parameter number and gives none.
std::optional<std::size_t> param_index(std::string_view key) {
    for (std::size_t i = 0; i < PARAM_COUNT; ++i)
        if (key == kKeys[i]) return i;
    return std::nullopt;
}

std::size_t choice(float v, std::size_t last) {
    if (!(v > 0.0f)) return 0;  // negative, zero or NaN
    if (std::isinf(v)) return last;
    const double r = std::round(static_cast<double>(v));
    // The limit is compared in double before the cast, since converting a float too large for
    // size_t is undefined. With `last` 4, 2.5 gives 3 and 1e30 gives 4.
    return r >= static_cast<double>(last) ? last : static_cast<std::size_t>(r);
}

namespace {

std::string format(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Text i of a row with texts.
const char* text_of(const Param& p, float v) { return p.texts[choice(v, p.texts.size() - 1)]; }

}  // namespace

std::string show(std::size_t n, float x) {
    if (n >= PARAM_COUNT) return {};
    const Param& p = PARAMS[n];
    // Rows with texts return here, so the `display` of a `pick` row is not consulted.
    if (!p.texts.empty()) return text_of(p, x);
    const double v = x;
    switch (p.display) {
    case D::Level: return format("%+.1f dB", v);
    // The row spans -96 to -30, and its lowest stretch, up to and including -90, reads "Off"; the
    // default of -96 therefore shows as "Off".
    case D::Gate: return v <= -90.0 ? std::string("Off") : format("%.0f dB", v);
    // The unit is chosen before rounding: 420 gives "420 ms", 1400 gives "1.40 s", and 999.6 still
    // gives "1000 ms".
    case D::Time: return v < 1000.0 ? format("%.0f ms", v) : format("%.2f s", v / 1000.0);
    case D::Rate: return v < 1.0 ? format("%.2f Hz", v) : format("%.1f Hz", v);
    case D::Decay: return format("%.1f s", v);
    case D::Cut: return format("%.0f Hz", v);
    case D::Percent: break;
    }
    // Percent is not capped at 100: a Loop Level of 1.5 shows as "150%".
    return format("%.0f%%", static_cast<double>(x * 100.0f));
}

std::string GlimmerloomParams::detail() const {
    std::string out;
    auto add = [&](std::size_t n) {
        // The separator is a middle dot in UTF-8, added only between entries. A `fresh` record
        // gives "Sparkle · Chorus · Tape · Hall".
        if (!out.empty()) out += " \xC2\xB7 ";
        out += text_of(PARAMS[n], value(*this, n));
    };
    // The literals passed to `add` are parameter numbers of the type rows, so they must move with
    // any renumbering of the fields.
    if (is_on(drive_on)) add(9);
    // The amp has no switch of its own; index 0 is "Off", and the 4 is the last index of its
    // texts.
    if (choice(amp, 4) >= 1) add(13);
    if (is_on(pitch_on)) add(25);
    if (is_on(mod_on)) add(33);
    if (is_on(delay_on)) add(41);
    if (is_on(verb_on)) add(49);
    if (is_on(odd_on)) add(89);
    if (is_on(lofi_on)) add(81);
    return out.empty() ? std::string("dry") : out;
}

// ---------------------------------------------------------------------------
// Files

// The record's members for the reader: every number with its default (a null
// reads as the default, so a record saved with a number that was not finite
// opens again), the path last.
template <class V>
void describe(V& v, GlimmerloomParams& p) {
    for (std::size_t i = 0; i < PARAM_COUNT; ++i) v.def(kKeys[i], p.*kMembers[i], PARAMS[i].def);
    v.skip("ir_file", p.ir_file, std::optional<std::string>{});
}

void json_write(json::Out& o, const GlimmerloomParams& v) {
    o.begin_object();
    for (std::size_t i = 0; i < PARAM_COUNT; ++i) {
        o.key(kKeys[i]);
        o.f32(v.*kMembers[i]);
    }
    if (v.ir_file) {
        o.key("ir_file");
        o.path(*v.ir_file);
    }
    o.end_object();
}

// Reads into a record holding the defaults and assigns it at the end, so nothing of the old `v`
// survives in fields the input leaves out, and an exception during reading leaves `v` unchanged.
void json_read(json::In& in, GlimmerloomParams& v) {
    GlimmerloomParams r;
    json::read_record(in, r);
    v = std::move(r);
}

}  // namespace glimmerloom
