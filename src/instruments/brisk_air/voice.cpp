/*
 * Renders a wind instrument by simulating the wave in a blown tube: a delay line holds the
 * travelling wave, a loss filter damps it, and a mouthpiece formula feeds it again each sample. A
 * block is cut into chunks at event offsets, so notes and controllers act between chunks while the
 * settings taken from the parameters stay fixed. In a chunk the active voices follow their
 * envelopes and run one tube per player into a shared stereo mix, which then passes a tone filter,
 * an optional room and the volume before being added to the caller's buffers. Each block ends by
 * storing display values in global atomics, which another thread can read without touching the
 * voices.
 */
#include "instruments/brisk_air/voice.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace briskair {

// One object for the whole program: with several instruments running, whichever published last is
// the one shown.
Published SHOWN;

// The model table's types; a name of their own, as the voice's block holds them.
namespace wind_models {

// The class picks the branch in player_coeffs() and bore_sample(). Jet and Vessel share one,
// differing in line length and in the sign of the reflection.
enum class Excite : std::uint8_t { Jet, Vessel, Clarinet, Reed, Brass };

// One instrument's fixed numbers, scaled by the player's controls. Mouth pressure runs from base
// to full with the breath, tuning is in semitones added to the pitch, and octave is the amount of
// second harmonic. The role of shape depends on the class: a jet offset, the split between two
// lines, or the lips' rest opening.
struct ModelRow {
    Excite cls;
    double gain, full, shape, loss, reflect, base, emphasis, out_gain, tuning, chiff, octave;
};

}  // namespace wind_models

namespace {

using mathconst::PI;
using mathconst::TWO_PI;
using wind_models::Excite;
using wind_models::ModelRow;
// Samples per coefficient update, and the most a chunk renders at once.
constexpr std::size_t update_every = 16;
// Also the size of the mix buffers, so process() must never pass chunk() a longer stretch.
constexpr std::size_t chunk_max = 1024;

// Clamps; a value that is not a number takes the lower bound.
double clampd(double x, double lo, double hi) { return x > lo ? (x < hi ? x : hi) : lo; }
// Sets tiny filter states to zero, so that decaying feedback does not linger in very small numbers
// that are slow to compute. NaN passes through unchanged.
double flush(double x) { return std::fabs(x) < 1e-20 ? 0.0 : x; }

// Rows are picked by the number of the Wind value, so their order must follow that enum. The
// clarinets' gain is negative because their branch takes bore minus mouth pressure, where the
// reeds take mouth minus bore.
constexpr std::array<ModelRow, wind_count> model_rows{{
    {Excite::Jet, 0.25, 1.0, 0.3, 0.3, 0.975, 0.2, 0.35, 0.27, -0.055, 0.5, 0.5},       // Flute
    {Excite::Jet, 0.25, 1.0, 0.22, 0.45, 0.975, 0.2, 0.25, 0.28, -0.055, 0.4, 0.4},     // AltoFlute
    {Excite::Jet, 0.25, 1.0, 0.32, 0.22, 0.97, 0.2, 0.3, 0.26, -0.055, 0.45, 0.45},     // Piccolo
    {Excite::Jet, 0.28, 0.9, 0.42, 0.3, 0.975, 0.25, 0.35, 0.26, -0.055, 0.7, 0.7},     // Recorder
    {Excite::Vessel, 0.25, 1.0, 0.15, 0.4, 0.97, 0.2, 0.2, 0.28, -0.11, 0.8, 0.15},     // PanPipes
    {Excite::Vessel, 0.25, 0.9, 0.05, 0.72, 0.975, 0.2, 0.0, 0.37, -0.11, 0.5, 0.05},   // Vessel
    {Excite::Jet, 0.24, 1.0, 0.18, 0.4, 0.97, 0.2, 0.3, 0.28, -0.055, 1.0, 0.35},       // EndBlown
    {Excite::Clarinet, -0.3, 0.98, 0.0, 0.25, 0.95, 0.56, 0.45, 0.4, 0, 0, 0},           // Clarinet
    {Excite::Clarinet, -0.32, 0.95, 0.0, 0.4, 0.95, 0.56, 0.35, 0.42, 0, 0, 0},          // BassClarinet
    {Excite::Reed, 0.36, 0.95, 0.35, 0.16, 0.95, 0.62, 0.6, 0.4, 0.03, 0, 0},                // Oboe
    {Excite::Reed, 0.3, 0.97, 0.4, 0.16, 0.95, 0.62, 0.5, 0.29, 0, 0, 0},                // SopranoSax
    {Excite::Reed, 0.3, 0.97, 0.4, 0.22, 0.95, 0.62, 0.45, 0.3, 0, 0, 0},                // AltoSax
    {Excite::Reed, 0.3, 0.97, 0.4, 0.28, 0.95, 0.62, 0.4, 0.31, 0, 0, 0},                // TenorSax
    {Excite::Reed, 0.3, 0.97, 0.4, 0.34, 0.95, 0.62, 0.35, 0.31, 0, 0, 0},               // BaritoneSax
    {Excite::Brass, 20, 1.2, 0.3, 0.12, 0.9, 0.85, 0.65, 3.45, 0, 0, 0},                 // Trumpet
    {Excite::Brass, 20, 1.12, 0.34, 0.42, 0.9, 0.85, 0.25, 3.7, 0, 0, 0},                // Flugel
    {Excite::Brass, 20, 1.18, 0.3, 0.22, 0.9, 0.85, 0.5, 3.6, 0, 0, 0},                  // Trombone
    {Excite::Brass, 20, 1.12, 0.32, 0.48, 0.9, 0.85, 0.2, 3.7, 0, 0, 0},                 // Horn
    {Excite::Brass, 20, 1.12, 0.32, 0.38, 0.9, 0.85, 0.25, 3.85, 0, 0, 0},               // Tuba
}};

// A model number outside the table falls back to the first row instead of reading past the end.
const ModelRow& model_row(Wind w) {
    const auto i = static_cast<std::size_t>(w);
    return model_rows[i < wind_count ? i : 0];
}

bool flute_like(Excite c) { return c == Excite::Jet || c == Excite::Vessel; }

// Four-point cubic read of a line `len` samples behind the write position.
inline double read_line(const float* buf, std::size_t mask, std::size_t pos, double len) {
    // Adding the buffer length keeps the position positive, and the mask then wraps it, which
    // needs a power-of-two length. With a buffer of 16, pos 10 and len 5.25, at is 20.75, so the
    // read lies three quarters of the way from slot 4 to slot 5.
    const double at = static_cast<double>(pos + mask + 1) - len;  // kept positive
    const double fl = std::floor(at);
    const double u = at - fl;
    const auto i = static_cast<std::size_t>(fl);
    const double x0 = buf[(i - 1) & mask];
    const double x1 = buf[i & mask];
    const double x2 = buf[(i + 1) & mask];
    const double x3 = buf[(i + 2) & mask];
    // The cubic passes through x1 at u = 0 and x2 at u = 1, so a sliding length gives no jumps. A
    // len of at least 2 keeps the slot at pos, not yet written, from affecting the result.
    const double c1 = 0.5 * (x2 - x0);
    const double c2 = x0 - 2.5 * x1 + 2.0 * x2 - 0.5 * x3;
    const double c3 = 1.5 * (x1 - x2) + 0.5 * (x3 - x0);
    return ((c3 * u + c2) * u + c1) * u + x1;
}

// Phase delay in samples of a one-pole filter with pole x at ω.
inline double phase_delay(double x, double w) { return std::atan2(std::sin(w) * x, 1.0 - std::cos(w) * x) / w; }

}  // namespace

// ------------------------------------------------------------- construction

Tube::Tube() : line(main_len, 0.0f), second(second_len, 0.0f) {}

// Keeps the buffers' sizes and so allocates nothing, which lets start() and voice_end() call it
// while rendering.
void Tube::clear() {
    std::fill(line.begin(), line.end(), 0.0f);
    std::fill(second.begin(), second.end(), 0.0f);
    pos = pos2 = 0;
    loss = dc_in = dc_out = dp1 = dp2 = lip1 = lip2 = opening = follower = out = out_prev = 0;
}

Voice::Voice() = default;

// The longest delay finish_chunk() asks for is 0.0437 s times 1.85, about 0.081 s, well inside
// these 0.2 s lines. All four must be equally long, since that code takes the length from the
// first.
Room::Room(double rate) {
    const auto len = static_cast<std::size_t>(std::floor(0.2 * rate)) + 8;
    for (auto& l : lines) l.assign(len, 0.0f);
    ap1.assign(std::max<std::size_t>(static_cast<std::size_t>(std::floor(rate * 0.0047)), 2), 0.0f);
    ap2.assign(std::max<std::size_t>(static_cast<std::size_t>(std::floor(rate * 0.0017)), 2), 0.0f);
}

// A sample rate of 0 is raised to 1, as the rate is a divisor throughout.
BriskAirState::BriskAirState(std::uint32_t sample_rate)
    : rate_(static_cast<double>(std::max<std::uint32_t>(sample_rate, 1))),
      mix_l_(chunk_max, 0.0f),
      mix_r_(chunk_max, 0.0f),
      room_(std::make_unique<Room>(rate_)) {
    // No room tail before the first note.
    idle_ = static_cast<std::uint64_t>(std::ceil(4.5 * rate_));
}

// ------------------------------------------------------------- events

double BriskAirState::fold(std::int32_t octave, Wind model, std::uint8_t key) {
    // Shifts by whole octaves, so the note name is kept. If lo were 60, a note of 40 would be 20
    // short, (20 + 11) / 12 gives 2 octaves, and it becomes 64. The downward shift comes last, so
    // the upper bound wins if a range is narrower than an octave.
    const Range r = range(model);
    const std::int32_t o = std::clamp(octave, -3, 3);
    std::int32_t n = static_cast<std::int32_t>(key) + 12 * o;
    if (n < r.lo) n += 12 * ((r.lo - n + 11) / 12);
    if (n > r.hi) n -= 12 * ((n - r.hi + 11) / 12);
    return static_cast<double>(n);
}

// An xorshift generator: a state of zero would stay zero for good, so random_ must start at
// something else. Notes and noise draw from this one sequence, so an extra draw anywhere changes
// all the noise after it.
std::uint32_t BriskAirState::draw() {
    std::uint32_t x = random_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random_ = x;
    return x;
}

// Sets the amount voice_follow() takes off the level per sample. At 48000 Hz and 200 ms that is
// 1/9600, so a fall from level 1 takes the full time and one from 0.5 takes half of it.
void BriskAirState::release(Voice& v, const BriskAirParams& p) {
    v.held = v.sustained = false;
    v.release = 1.0 / (rate_ * clampd(p.release_ms, 5.0, 5000.0) / 1000.0);
    v.fall = 0;
    v.attack = 0;
}

namespace {

// Sensitivity 0 gives 1 for every velocity. At sensitivity 1, velocity 64 gives about 0.44 and 127
// gives 1; the floor of 0.05 keeps the softest notes from vanishing.
double velocity_gain(const BriskAirParams& p, std::uint8_t vel) {
    const double s = clampd(p.vel_sens, 0.0, 1.0);
    return clampd(1.0 - s + s * std::pow(vel / 127.0, 1.2), 0.05, 1.0);
}

// The time is per octave, as voice_follow() moves 12 semitones times this value per sample. With
// 100 ms at 48000 Hz that is 0.0025 semitones a sample, so a fifth of 7 semitones takes 2800
// samples. Times up to 0.5 ms use 12 ms instead.
double legato_glide(const BriskAirParams& p, double rate) {
    const double g = p.glide_ms > 0.5f ? p.glide_ms / 1000.0 : 0.012;
    return 1.0 / (rate * g);
}

}  // namespace

// Begins a note on a voice that may still be sounding. In that case the wave in the tubes and the
// players' breath are kept and the pitch slides over at 4 ms per octave, since clearing them would
// click.
void BriskAirState::start(Voice& v, std::uint8_t key, double note, std::uint8_t vel, const BriskAirParams& p) {
    const bool again = v.active && v.level >= 0.002;
    if (again) {
        v.glide = 1.0 / (rate_ * 0.004);
    } else {
        for (Tube& t : v.tubes) t.clear();
        // Resetting the coefficients makes voice_sample() compute new ones on the player's first
        // sample, through its k.len1 == 0 test, rather than use those of the last note.
        for (Player& pl : v.players) pl.k = Coeffs{};
        v.peak = 0;
        v.pitch = note;
        v.glide = 0;
    }
    v.active = v.held = true;
    v.sustained = false;
    v.key = key;
    v.target = note;
    v.vel_gain = velocity_gain(p, vel);
    const double a = clampd(p.attack_ms, 1.0, 2000.0) / 1000.0;
    // The rise per sample. Velocity 127 shortens the attack to half the set time and the softest
    // notes stretch it to nearly 1.7 times; a minimum of one sample keeps the step at 1 or less.
    v.attack = 1.0 / std::max(1.0, rate_ * a * (1.7 - 1.2 * vel / 127.0));
    v.release = 0;
    v.age = 0;
    // The sample clock at the note's start, by which note_on() finds the oldest voice.
    v.stamp = clock_;
    v.quiet = 0;
    // Semitones below the note, so never positive; voice_follow() shrinks it towards 0.
    v.scoop = -clampd(p.scoop, 0.0, 12.0);
    v.fall = v.pressure = v.note_pitch = 0;
    v.tongue = clampd(p.tongue, 0.0, 1.0) * (0.4 + 0.6 * vel / 127.0);
    // Length in samples of the 6 ms tonguing burst, which voice_sample() counts down per player.
    const auto countdown = static_cast<std::uint64_t>(std::floor(rate_ * 0.006));
    for (Player& pl : v.players) pl.tongue = countdown;
    if (again) {
        const double l = std::min(v.level, 1.0);
        // A repeated note needs less of a burst the louder it still is: a tenth at level 1, a
        // quarter at level 0.5. The level dips too, from 0.5 to 0.25 but from 1 not at all, so the
        // attack has something to climb.
        v.tongue *= 0.1 + 0.3 * (1.0 - l);
        v.level *= l;
    }

    // The section players: twelve draws, the last one left as the state.
    std::array<double, 12> u{};
    // Drawn before the player count is looked at, so a note uses twelve numbers either way and the
    // later noise does not depend on that setting.
    for (double& x : u) x = draw() / 4294967295.0;
    // Counts from 1 and maps the draw to -1 .. 1. The vibrato phases reuse the draws behind s(10)
    // to s(12).
    auto s = [&](std::size_t k) { return 2.0 * u[k - 1] - 1.0; };
    const double sp = clampd(p.spread, 0.0, 1.0);
    const double w = clampd(p.width, 0.0, 1.0);
    const std::array<double, 4> phases{0.0, u[9], u[10], u[11]};
    // A single player sits in the middle, at about 0.707 per side, with no detune or delay.
    if (p.players <= 1) {
        for (std::size_t k = 0; k < player_count; ++k) {
            Player& pl = v.players[k];
            pl.detune = 0;
            pl.delay = 0;
            pl.left = pl.right = std::cos(PI / 4);
            pl.phase = phases[k];
            pl.rate = 1.0;
        }
    } else {
        // In semitones. At full spread the second player lies 0.08 to 0.14 above the note and the
        // third as far below, while the first stays within 0.03.
        const std::array<double, 4> detune{0.03 * s(1) * sp, (0.11 + 0.03 * s(2)) * sp, (-0.11 + 0.03 * s(3)) * sp,
                                           (0.055 + 0.03 * s(4)) * sp};
        // In samples. At full spread the later entries come 8 to 35.6 ms after the first player,
        // who is never late.
        const std::array<double, 4> delay{0.0, rate_ * sp * (0.0144 + 0.01 * std::fabs(s(6))),
                                          rate_ * sp * (0.0256 + 0.01 * std::fabs(s(7))),
                                          rate_ * sp * (0.008 + 0.01 * std::fabs(s(8)))};
        // Angle 0 is hard left and PI / 2 hard right; cosine and sine keep the power equal at
        // every place. Width 0 puts all in the middle, and width 1 puts the second and third
        // players at the two edges.
        const std::array<double, 4> angle{PI / 4, (1 - w) * PI / 4, (1 + w) * PI / 4, (1 + 0.45 * w) * PI / 4};
        const std::array<double, 4> rates{1 + 0.06 * s(9), 1 + 0.06 * s(10), 1 + 0.06 * s(11), 1 + 0.06 * s(12)};
        for (std::size_t k = 0; k < player_count; ++k) {
            Player& pl = v.players[k];
            pl.detune = detune[k];
            pl.delay = delay[k];
            pl.left = std::cos(angle[k]);
            pl.right = std::sin(angle[k]);
            pl.phase = phases[k];
            pl.rate = rates[k];
        }
    }
    if (!again)
        for (Player& pl : v.players) pl.breath = 0;
}

// A section note takes a free voice, else the quietest whose key is up, else the one started
// longest ago. Solo mode plays everything on the first voice and keeps the held keys in a stack.
void BriskAirState::note_on(std::uint8_t key, std::uint8_t vel, const BriskAirParams& p) {
    const double note = fold(p.octave, p.model, key);
    if (p.mode == PlayMode::Section) {
        Voice* pick = nullptr;
        for (Voice& v : voices_)
            if (!v.active) {
                pick = &v;
                break;
            }
        if (!pick)
            for (Voice& v : voices_)
                if (!v.held && (!pick || v.level < pick->level)) pick = &v;
        if (!pick)
            for (Voice& v : voices_)
                if (!pick || v.stamp < pick->stamp) pick = &v;
        start(*pick, key, note, vel, p);
        return;
    }
    // Solo: the key goes on top of the held keys.
    const std::size_t before = [&] {
        // Taking the key out before it is pushed keeps it in the stack at most once. The count
        // returned covers other keys only, so repeating a lone key is a fresh attack and not
        // legato.
        std::size_t w = 0;
        for (std::size_t i = 0; i < stack_count_; ++i)
            if (stack_[i] != key) stack_[w++] = stack_[i];
        return stack_count_ = w;
    }();
    stack_[stack_count_++] = key;
    Voice& v = voices_[0];
    // Slurs by moving the target of the running voice: start() is skipped, so there is no tonguing
    // and the envelope carries on.
    if (p.legato && before > 0 && v.active && v.level > 0.02) {
        v.key = key;
        v.target = note;
        v.held = true;
        v.sustained = false;
        v.glide = legato_glide(p, rate_);
        // Goes halfway to the new velocity's gain, which softens the jump in loudness inside the
        // slur.
        v.vel_gain = 0.5 * (v.vel_gain + velocity_gain(p, vel));
        v.fall = 0;
        // Vibrato fades in afresh for the new note, but 0.12 s is past the chiff (0.06 s) and the
        // breath boost (0.07 s), so those do not sound again.
        v.age = std::min(v.age, 0.12);
        return;
    }
    start(v, key, note, vel, p);
}

void BriskAirState::note_off(std::uint8_t key, const BriskAirParams& p) {
    if (p.mode == PlayMode::Section) {
        for (Voice& v : voices_) {
            // No break after a match, as the same key may sound on several voices. One already
            // released is skipped, so its fade is not restarted.
            if (!v.active || !v.held || v.key != key) continue;
            if (sustain_) {
                v.held = false;
                v.sustained = true;
            } else {
                release(v, p);
            }
        }
        return;
    }
    const bool was_top = stack_count_ > 0 && stack_[stack_count_ - 1] == key;
    std::size_t w = 0;
    for (std::size_t i = 0; i < stack_count_; ++i)
        if (stack_[i] != key) stack_[w++] = stack_[i];
    stack_count_ = w;
    // A key beneath the top one is not sounding, so leaving the stack is all it needs.
    if (!was_top) return;
    Voice& v = voices_[0];
    // Slurs back to the most recent key still down. The note is folded again because the octave
    // setting or the model may have changed since it was pressed.
    if (stack_count_ > 0 && p.legato && v.active) {
        const std::uint8_t top = stack_[stack_count_ - 1];
        v.key = top;
        v.target = fold(p.octave, p.model, top);
        v.glide = legato_glide(p, rate_);
        return;
    }
    // Reached when no key is left, or without legato: then the note ends even if lower keys are
    // still held.
    if (sustain_) {
        v.held = false;
        v.sustained = true;
    } else if (v.key == key || stack_count_ == 0) {
        release(v, p);
    }
}

void BriskAirState::event(std::uint8_t kind, std::uint8_t d1, std::uint8_t d2, float value, const BriskAirParams& p) {
    const BreathCtl b = p.breath_ctl;
    switch (kind) {
        case midi::NOTE_ON:
            // A note-on with velocity 0 means note-off in MIDI, hence the fall through to the next
            // case.
            if (d2 > 0) {
                note_on(d1 & 127, std::min<std::uint8_t>(d2, 127), p);
                break;
            }
            [[fallthrough]];
        case midi::NOTE_OFF: note_off(d1 & 127, p); break;
        case midi::PITCH_BEND:
            // The bend in semitones as the event carries it (the wheel gives
            // -2 .. just under 2), held to eight octaves either way; a value
            // that is not a number bends nothing.
            bend_ = std::isfinite(value) ? std::clamp(static_cast<double>(value), -96.0, 96.0) : 0.0;
            break;
        case midi::CONTROLLER: {
            const double v = std::min<std::uint8_t>(d2, 127) / 127.0;
            // From the first such message on, chunk() follows this value instead of full breath.
            auto set_breath = [&] {
                breath_cc_ = v;
                breath_set_ = true;
            };
            // The wheel controls either breath or vibrato, never both at once.
            if (d1 == 1) {
                if (b == BreathCtl::ModWheel || b == BreathCtl::Any)
                    set_breath();
                else
                    mod_wheel_ = v;
            } else if (d1 == 2) {
                if (b == BreathCtl::Breath || b == BreathCtl::Any) set_breath();
            } else if (d1 == 11) {
                if (b == BreathCtl::Any) set_breath();
            } else if (d1 == 64) {
                // Lifting the pedal releases the voices whose keys went up while it was down; held
                // keys play on.
                sustain_ = d2 >= 64;
                if (!sustain_)
                    for (Voice& vo : voices_)
                        if (vo.active && vo.sustained && !vo.held) release(vo, p);
            }
            break;
        }
        case midi::ALL_NOTES_OFF:
            // Ends the notes even with the pedal down and empties the solo stack, so that no later
            // note-off can slur back to an old key.
            stack_count_ = 0;
            for (Voice& v : voices_)
                if (v.active) release(v, p);
            break;
        case midi::CHANNEL_PRESSURE:
            if (b == BreathCtl::Aftertouch || b == BreathCtl::Any) pressure_ = std::min<std::uint8_t>(d1, 127) / 127.0;
            break;
        // Per-note control, with d1 as the key and d2 as the kind: 0 and 2 are pressure, 1 is
        // pitch as a share of 48 semitones (0.25 bends up 12), and 4 or more is pitch in
        // semitones. It also reaches voices that are fading out.
        case midi::EXPRESSION: {
            const double x = std::isfinite(value) ? value : 0.0;
            for (Voice& v : voices_) {
                if (!v.active || v.key != d1) continue;
                if (d2 == 0 || d2 == 2) {
                    if (b == BreathCtl::Aftertouch || b == BreathCtl::Any) v.pressure = x;
                } else if (d2 == 1) {
                    v.note_pitch = x * 48.0;
                } else if (d2 >= 4) {
                    v.note_pitch = x;
                }
            }
            break;
        }
        default: break;
    }
}

// ------------------------------------------------------------- rendering

struct BriskAirState::Block {
    // The parameters of one block, clamped and turned into filter coefficients once so that the
    // sample loops needn't repeat it. Everything but D stays fixed for the block.
    const ModelRow* m;
    Excite cls;
    bool flutey;
    double e, t, noise, growl, flutter, vib_breath, room_size;
    double depth, vib_rate, vib_delay, scoop_coef, fall;
    double low_e, e1400, bright;
    std::size_t players;
    double gain, wet;
    bool room_on;
    double breath_coef, player_coef, c2600, c450;
    // D is the vibrato depth in semitones, L the damping set by model and tone, a the loss
    // filter's pole for bores that are not flute-like, A the pressure scale, J the jet line's
    // length in periods, and W the weight of one player.
    double D, L, a, A, J, W;
    double noise_w;
};

// Adds to the caller's buffers rather than overwriting them, so they must hold valid audio or
// zeros. Events are taken in list order and should be sorted by offset: one out of place waits for
// those before it.
void BriskAirState::process(const BriskAirParams& params, const midi::Ev* events, std::size_t count, float* left,
                            std::size_t nl, float* right, std::size_t nr) {
    // With either channel missing nothing is rendered, yet the events below still apply, so no
    // note is left hanging.
    const std::size_t n = (left && right) ? std::min(nl, nr) : 0;
    Block b{};
    b.m = &model_row(params.model);
    b.cls = b.m->cls;
    b.flutey = flute_like(b.cls);
    const double b0 = clampd(params.breath, 0.0, 1.0);
    b.e = clampd(params.embouchure, 0.0, 1.0);
    b.t = clampd(params.tone, 0.0, 1.0);
    b.noise = clampd(params.noise, 0.0, 1.0);
    b.growl = clampd(params.growl, 0.0, 1.0);
    b.flutter = clampd(params.flutter, 0.0, 1.0);
    b.vib_breath = clampd(params.vib_breath, 0.0, 1.0);
    b.room_size = clampd(params.room_size, 0.0, 1.0);
    b.depth = clampd(params.vib_depth, 0.0, 200.0) / 100.0;
    b.vib_rate = clampd(params.vib_rate, 0.5, 12.0);
    b.vib_delay = clampd(params.vib_delay, 0.0, 5.0);
    // About 5 % of the scoop is left after scoop_ms, since a decay of 3 / N per sample reaches
    // e^-3 after N samples.
    b.scoop_coef = 1.0 - 3.0 / (clampd(params.scoop_ms, 5.0, 1000.0) / 1000.0 * rate_);
    b.fall = clampd(params.fall, 0.0, 24.0);
    b.low_e = std::exp(-TWO_PI * clampd(params.low_cut, 10.0, 1000.0) / rate_);
    b.e1400 = std::exp(-TWO_PI * 1400.0 / rate_);
    b.bright = clampd(params.bright, -1.0, 1.0);
    b.players = params.players == 0 ? 1 : std::min<std::size_t>(params.players, player_count);
    b.gain = std::pow(10.0, clampd(params.volume_db, -60.0, 24.0) / 20.0);
    b.room_on = params.room > 0.001f;
    b.wet = std::min(static_cast<double>(params.room), 1.0);
    b.breath_coef = 1.0 - std::exp(-1.0 / (0.012 * rate_));
    b.player_coef = 1.0 - std::exp(-1.0 / (0.004 * rate_));
    b.c2600 = 1.0 - std::exp(-TWO_PI * 2600.0 / rate_);
    b.c450 = 1.0 - std::exp(-TWO_PI * 450.0 / rate_);
    const double loss = b.m->loss;
    // Tone 0.5 leaves the model's own loss. For 0.3, tone 0 raises it to 0.475 and tone 0.75
    // lowers it to 0.1375; the brighter half has an extra term and drops faster.
    b.L = clampd(loss + (0.5 - b.t) * 0.5 * (1.0 - loss) + (b.t > 0.5 ? loss * (0.5 - b.t) : 0.0), 0.0, 0.92);
    b.a = std::min(std::pow(b.L, rate_ / 48000.0), 0.95);
    b.A = 0.55 + 0.45 * b0;
    b.J = 0.5 - 0.05 * b0;
    // Players are out of step and add up by power, so four of them get 0.5 each. Section mode
    // takes a further 0.6 to leave headroom for chords.
    b.W = (params.mode == PlayMode::Section ? 0.6 : 1.0) / std::sqrt(static_cast<double>(b.players));
    b.noise_w = b.flutey ? 0.08 : 0.02;

    std::size_t next = 0;
    std::size_t cur = 0;
    while (cur < n) {
        // Events due now come before the sound, so each acts from its own sample on. With events
        // at 0 and 100 in a block of 512, the chunks are 0 to 100 and 100 to 512.
        while (next < count && events[next].offset <= cur) {
            const midi::Ev& e = events[next++];
            event(e.kind, e.d1, e.d2, e.value, params);
        }
        std::size_t end = std::min(n, cur + chunk_max);
        // At least one sample per round, so the loop always moves on.
        if (next < count && events[next].offset < end) end = std::max<std::size_t>(events[next].offset, cur + 1);
        // Worked out per chunk, because an event may just have moved the wheel.
        b.D = std::max(b.depth, 0.35 * mod_wheel_);
        chunk(b, left + cur, right + cur, end - cur);
        clock_ += end - cur;
        cur = end;
    }
    // Events at or past the end of the block still count; dropping a note-off here would leave its
    // note sounding.
    while (next < count) {
        const midi::Ev& e = events[next++];
        event(e.kind, e.d1, e.d2, e.value, params);
    }
    publish(left, n, right, n);
}

void BriskAirState::chunk(const Block& b, float* left, float* right, std::size_t len) {
    bool any = false;
    for (const Voice& v : voices_) any |= v.active;
    // The longest room decay is 4 s for 60 dB, so 4.5 s of silence covers the tail.
    const auto tail = static_cast<std::uint64_t>(4.5 * rate_);
    if (!any) {
        const bool ring = idle_ < tail && b.room_on;
        idle_ += len;
        // Nothing is left to add, so the output stays as the caller filled it.
        if (!ring) return;
        std::fill_n(mix_l_.begin(), len, 0.0f);
        std::fill_n(mix_r_.begin(), len, 0.0f);
        finish_chunk(b, left, right, len);
        return;
    }
    idle_ = 0;
    std::fill_n(mix_l_.begin(), len, 0.0f);
    std::fill_n(mix_r_.begin(), len, 0.0f);
    chunk_breath_ = 0;
    chunk_mouth_ = 0;
    // Until a breath controller has spoken, the instrument blows at full breath.
    const double target = breath_set_ ? breath_cc_ : 1.0;
    for (std::size_t i = 0; i < len; ++i) {
        // Shared sources.
        smooth_breath_ += b.breath_coef * (target - smooth_breath_);
        // Growl (73 Hz) and flutter (24 Hz) are shared by all voices; wrapping to 0 .. 1 keeps the
        // phases exact over long runs.
        phase73_ += 73.0 / rate_;
        phase73_ -= std::floor(phase73_);
        phase24_ += 24.0 / rate_;
        phase24_ -= std::floor(phase24_);
        const double s1 = 2.0 * draw() / 4294967295.0 - 1.0;
        const double s2 = 2.0 * draw() / 4294967295.0 - 1.0;
        wander_ += 0.02 * (s1 - wander_);
        lp2600_ = flush(lp2600_ + b.c2600 * (s2 - lp2600_));
        lp450_ = flush(lp450_ + b.c450 * (lp2600_ - lp450_));
        // Taking off part of the lows leaves noise that is strongest in the middle, closer to
        // rushing air.
        const double noise = lp2600_ - 0.7 * lp450_;
        const double growl = 1.0 + b.growl * (0.45 * std::sin(TWO_PI * phase73_) + 0.5 * wander_);
        // The tanh flattens the sine towards a square, like a tongue opening and closing. At full
        // flutter the gain swings between about 1 and 0.25.
        const double flutter = 1.0 - 0.75 * b.flutter * (0.5 * std::tanh(3.0 * std::sin(TWO_PI * phase24_)) + 0.5);
        double l = 0, r = 0;
        for (Voice& v : voices_)
            if (v.active) voice_sample(b, v, i, noise, growl, flutter, l, r);
        mix_l_[i] = static_cast<float>(l);
        mix_r_[i] = static_cast<float>(r);
    }
    shown_breath_ = chunk_breath_;
    shown_mouth_ = chunk_mouth_;
    finish_chunk(b, left, right, len);
}

// Envelope, breath, age, glide, scoop and fall, once a sample; gives the
// voice's breath.
[[gnu::always_inline]] inline double BriskAirState::voice_follow(const Block& b, Voice& v) {
    if (v.held || v.sustained) {
        if (v.level < 1.0) v.level = std::min(v.level + std::max(v.attack, 1e-6), 1.0);
    } else {
        v.level = std::max(v.level - v.release, 0.0);
    }
    // Channel and per-note pressure do not add up: the stronger counts, and lifts the breath by up
    // to 60 % within the limit of 1.3.
    const double press = std::max(pressure_, v.pressure);
    const double Bv = clampd((press * 0.6 + 1.0) * v.level * v.vel_gain * smooth_breath_, 0.0, 1.3);
    v.age += 1.0 / rate_;
    if (v.glide > 0) {
        const double dist = v.target - v.pitch;
        const double step = 12.0 * v.glide;
        // Lands on the target when a step would reach or pass it; otherwise the pitch would keep
        // hopping around it.
        if (std::fabs(dist) <= std::max(step, 1e-9)) {
            v.pitch = v.target;
            v.glide = 0;
        } else {
            v.pitch += dist > 0 ? step : -step;
        }
    } else {
        v.pitch = v.target;
    }
    if (v.scoop < 0) {
        v.scoop *= b.scoop_coef;
        // A shrinking product never quite reaches 0, so it is ended at a thousandth of a semitone.
        if (v.scoop > -0.001) v.scoop = 0;
    }
    // The drop grows as the note dies: with fall at 12, level 0.5 gives -3 semitones and level 0
    // the full -12.
    if (b.fall > 0 && !v.held) v.fall = -b.fall * (1.0 - v.level) * (1.0 - v.level);
    return Bv;
}

// Coefficients from the pitch, the breath and the controls, every few
// samples; kept out of the per-sample loop.
void BriskAirState::player_coeffs(const Block& b, const Voice& v, Player& pl, double br,
                                  double V) {
    const ModelRow& m = *b.m;
    Coeffs& k = pl.k;
    k.vib = V * std::sin(TWO_PI * pl.phase);
    // Everything here is in semitones. Vibrato is shared out by vib_breath: this part bends the
    // pitch and voice_sample() puts the rest into the pressure.
    const double pitch = v.pitch + pl.detune + v.scoop + v.fall + bend_ + v.note_pitch +
                         b.D * k.vib * (1.0 - b.vib_breath) + m.tuning;
    // The upper limit keeps a period at 5 samples or more, so a line has room for the filter
    // delays.
    const double f = clampd(440.0 * std::exp2((pitch - 69.0) / 12.0), 15.0, 0.2 * rate_);
    const double P0 = rate_ / f;
    const double w = TWO_PI * f / rate_;
    double a = b.a;
    // Here the damping follows the pitch, so the tone stays alike from low to high notes: with L
    // at 0.3 the cutoff is 3.6 times the note's frequency.
    if (b.flutey) a = std::exp(-TWO_PI * std::min((1.5 + 3.0 * (1.0 - b.L)) * f, 0.45 * rate_) / rate_);
    k.loss = a;
    const double max1 = static_cast<double>(Tube::main_len - 4);
    const double max2 = static_cast<double>(Tube::second_len - 4);
    switch (b.cls) {
        case Excite::Jet:
        case Excite::Vessel: {
            k.dc = 1.0 - TWO_PI * std::min(f / 30.0, 4.0) / rate_;
            // A Vessel's reflection is inverted, so the wave needs two trips to repeat and the
            // line is half a period long.
            const double B = b.cls == Excite::Jet ? P0 : P0 / 2.0;
            // The filters in the loop delay the wave too, so their delay comes off the line or the
            // note would be flat. The DC blocker's share is negative and lengthens it again. The
            // bounds keep read_line() inside the buffer.
            k.len1 = std::min(
                std::max(B - phase_delay(a, w) - (phase_delay(k.dc, w) - phase_delay(1.0, w)), 2.0), max1);
            k.len2 = std::min(std::max(b.J * P0, 2.0), max2);
            k.gain = (0.7 + 0.6 * b.e) * m.gain;
            k.shape = (b.e - 0.5) * 0.25 + m.shape;
            break;
        }
        case Excite::Clarinet:
            // The reflection is inverted here too, so at 48000 Hz a 200 Hz note (240 samples)
            // needs a line of 120 less the filter's delay.
            k.len1 = std::min(std::max(P0 / 2.0 - phase_delay(a, w), 2.0), max1);
            k.gain = (0.75 + 0.5 * b.e) * m.gain;
            break;
        case Excite::Reed: {
            // The full period is divided at the blowing point: with shape 0.4, 60 % goes to the
            // main line and 40 % to the second.
            const double total = std::max(P0 - phase_delay(a, w), 4.0);
            k.len1 = std::min((1.0 - m.shape) * total, max1);
            k.len2 = std::min(m.shape * total, max2);
            k.gain = (0.85 + 0.3 * b.e) * m.gain;
            break;
        }
        case Excite::Brass: {
            k.dc = 1.0 - TWO_PI * std::min(f / 8.0, 20.0) / rate_;
            k.len1 = std::min(
                std::max(P0 - phase_delay(a, w) - (phase_delay(k.dc, w) - phase_delay(1.0, w)), 2.0), max1);
            // The lips are a resonator tuned to the note with a bandwidth of a twentieth of its
            // frequency. The factor 1 - rho² in the gain makes up for a narrower peak ringing
            // louder, so the response is alike at all pitches.
            const double rho = 1.0 - PI * f / (20.0 * rate_);
            k.lip_c1 = -2.0 * rho * std::cos(w);
            k.lip_c2 = rho * rho;
            k.gain = 0.5 * m.gain * (1.0 - rho * rho);
            k.shape = (1.15 - 0.3 * b.e) * m.shape;
            break;
        }
    }
    const double bb = std::min(br, 1.2);
    double q = 0, kk = 1.0;
    switch (b.cls) {
        case Excite::Jet:
        case Excite::Vessel: q = 9.0 * bb + 3.0; break;
        case Excite::Clarinet:
        case Excite::Reed: q = 14.0 * bb + 2.5; break;
        case Excite::Brass:
            q = 14.0 * bb * std::sqrt(bb) + 1.3;
            kk = m.emphasis + 0.45;
            break;
    }
    // Harder blowing opens the output filter. A Jet at 440 Hz with tone 0.5 and breath 1 gets 12
    // times the pitch, 5280 Hz; Brass rises more steeply, with breath to the power 1.5.
    const double corner = std::min(f * (0.6 + 0.8 * b.t) * q * kk, 0.45 * rate_);
    k.out_c = std::exp(-TWO_PI * corner / rate_);
    // Powers of the breath are costly, so voice_sample() reuses these until the next update.
    k.b06 = std::pow(br, 0.6);
    k.b15 = br * std::sqrt(br);
    k.bsq = std::sqrt(br);
}

// The bore for one sample: the excitation into the main line (and the
// second line where the bore has one); gives the bore's output and its
// opening.
[[gnu::always_inline]] inline double BriskAirState::bore_sample(const Block& b, Tube& tb, const Coeffs& k, double P,
                                                                double bx, double N, double T, double& opening) {
    const ModelRow& m = *b.m;
    double y = 0;
    float* line = tb.line.data();
    constexpr std::size_t mask = Tube::main_len - 1;
    constexpr std::size_t mask2 = Tube::second_len - 1;
    // Every bore starts from its main line's wave through the loss filter.
    const double y1 = read_line(line, mask, tb.pos, k.len1);
    const double s = flush((1.0 - k.loss) * y1 + k.loss * tb.loss);
    tb.loss = s;
    switch (b.cls) {
        case Excite::Jet:
        case Excite::Vessel: {
            // Removes the steady part of the wave, which would otherwise build up on its trips
            // round the loop.
            const double h = flush(s - tb.dc_in + k.dc * tb.dc_out);
            tb.dc_in = s;
            tb.dc_out = h;
            const double rr = b.cls == Excite::Jet ? m.reflect : -m.reflect;
            // Read before the new sample is stored below, so len2 always counts from the same
            // point.
            const double y2 = read_line(tb.second.data(), mask2, tb.pos2, k.len2);
            tb.second[tb.pos2] = static_cast<float>(rr * h);
            tb.pos2 = (tb.pos2 + 1) & mask2;
            // The small addend keeps the divisions by vj valid when there is no pressure.
            const double vj = 0.4 * P + 1e-5;
            const double x = k.shape - (0.85 + 0.3 * bx) * k.gain * y2 / vj;
            const double sig = std::fabs(x) <= 3.0 ? x * (x * x + 27.0) / (9.0 * x * x + 27.0) : (x > 0 ? 1.0 : -1.0);
            const double jet = vj * sig + N;
            opening = jet / vj;
            // The limit stops the feedback from running away when controls are set to extremes.
            line[tb.pos] = static_cast<float>(clampd(rr * h + jet + T, -4.0, 4.0));
            y = 0.27 * y1;
            break;
        }
        case Excite::Clarinet: {
            const double d = -m.reflect * s - P;
            // How much of the wave the reed reflects. With gain -0.3, d = 0 gives 0.7 and an
            // opening of 0.15; d = -1 gives 1, the reed is shut, and apart from T and N just the
            // returning wave goes on.
            const double x = clampd(k.gain * d + 0.7, -1.0, 1.0);
            opening = (1.0 - x) / 2.0;
            line[tb.pos] = static_cast<float>(clampd(P + d * x + T + N, -3.0, 3.0));
            y = y1;
            break;
        }
        case Excite::Reed: {
            const double y2 = read_line(tb.second.data(), mask2, tb.pos2, k.len2);
            const double rr = -m.reflect * s;
            // The bore pressure at the reed is the difference of the waves back from the two
            // parts; it is also the output.
            const double pb = rr - y2;
            const double dp = P - pb;
            const double x = clampd(k.gain * dp + 0.7, -1.0, 1.0);
            opening = (1.0 - x) / 2.0;
            tb.second[tb.pos2] = static_cast<float>(rr);
            tb.pos2 = (tb.pos2 + 1) & mask2;
            line[tb.pos] = static_cast<float>(clampd(P - dp * x - rr + T + N, -3.0, 3.0));
            y = pb;
            break;
        }
        case Excite::Brass: {
            const double rr = -m.reflect * s;
            const double dp = 0.3 * P - rr;
            // Run before the histories shift below, as it needs the pressure and lip values from
            // one and two samples ago.
            const double lip = flush(k.gain * (dp - tb.dp2) - k.lip_c1 * tb.lip1 - k.lip_c2 * tb.lip2);
            tb.dp2 = tb.dp1;
            tb.dp1 = dp;
            tb.lip2 = tb.lip1;
            tb.lip1 = lip;
            opening = clampd(k.shape + lip, 0.0, 1.0);
            // The flow goes with the square of the opening, so closed lips let through none of the
            // pressure difference.
            const double u = N + T + rr + dp * opening * opening;
            const double h = flush(u - tb.dc_in + k.dc * tb.dc_out);
            tb.dc_in = u;
            tb.dc_out = h;
            line[tb.pos] = static_cast<float>(clampd(h, -3.0, 3.0));
            y = 0.6 * y1;
            break;
        }
    }
    tb.pos = (tb.pos + 1) & mask;
    return y;
}

// The voice's share of the mix, and its end once it has long been quiet.
[[gnu::always_inline]] inline void BriskAirState::voice_end(Voice& v, double sum_l, double sum_r, double& out_l,
                                                            double& out_r) {
    out_l += sum_l;
    out_r += sum_r;
    // Jumps up with the signal and decays slowly, so a zero crossing does not pass for silence.
    // publish() also uses it to choose the voice to show.
    v.peak = std::max(v.peak, (std::fabs(sum_l) + std::fabs(sum_r)) / 2.0) * 0.9995;
    if (!v.held && !v.sustained && v.level == 0) {
        // The tube rings on after the envelope has reached 0, so the voice is freed after 257
        // quiet samples in a row. From a peak of 1 the decay to 2e-5 alone takes about 21600
        // samples.
        v.quiet = v.peak < 2e-5 ? v.quiet + 1 : 0;
        if (v.quiet >= 257) {
            v.active = false;
            for (Tube& t : v.tubes) t.clear();
        }
    }
}

void BriskAirState::voice_sample(const Block& b, Voice& v, std::size_t index, double n, double growl,
                                 double flutter, double& out_l, double& out_r) {
    const ModelRow& m = *b.m;
    const double Bv = voice_follow(b, v);
    // Vibrato fades in over 0.45 s once the delay has passed; the mod wheel can bring it in
    // sooner.
    const double fade = clampd((v.age - b.vib_delay) / 0.45, 0.0, 1.0);
    const double V = std::max(fade, mod_wheel_);
    const double chiff_now = b.flutey ? m.chiff * (1.0 - std::min(v.age / 0.06, 1.0)) : 0.0;
    // Steepens the jet at the start of a note to help it speak: 3.5 at age 0, 2.25 at 35 ms and 1
    // from 70 ms.
    const double bx_boost = b.flutey ? 1.0 + 2.5 * (1.0 - std::min(v.age / 0.07, 1.0)) : 1.0;
    const double span = m.full - m.base;

    double sum_l = 0, sum_r = 0, open_sum = 0;
    for (std::size_t p = 0; p < b.players; ++p) {
        Player& pl = v.players[p];
        Tube& tb = v.tubes[p];
        Coeffs& k = pl.k;
        // A late player is silent and keeps its tonguing burst whole until it comes in.
        if (pl.delay > 0) {
            pl.delay -= 1.0;
            continue;
        }
        double burst = 0;
        if (pl.tongue > 0) {
            --pl.tongue;
            burst = static_cast<double>(pl.tongue) / (0.006 * rate_) * v.tongue;
        }
        pl.phase += b.vib_rate / rate_ * pl.rate;
        pl.phase -= std::floor(pl.phase);
        pl.breath += b.player_coef * (Bv - pl.breath);
        if (pl.breath < 0) pl.breath = 0;
        const double br = pl.breath;

        // The index restarts with each chunk, so a bend or a new note is picked up on its own
        // sample. The second test serves a player whose delay ends between two updates.
        if (index % update_every == 0 || k.len1 == 0) player_coeffs(b, v, pl, br, V);

        // Mouth pressure and the excitation's inputs.
        const double gate = std::min(br / 0.03, 1.0);
        const double beta = 1.0 + 0.25 * b.D * k.vib * b.vib_breath;
        const double P = gate * (b.A * span * k.b06 + m.base) * growl * flutter * beta;
        const double bx = br * bx_boost;
        const double N = b.noise_w * b.noise * n * P;
        const double T = burst * P;

        double opening = 0;
        double y = bore_sample(b, tb, k, P, bx, N, T, opening);
        tb.opening = opening;

        if (m.octave > 0) {
            // Squaring a tone doubles its frequency. Dividing by the followed peak keeps the
            // amount in step with the loudness, and for a sine the average of y² / mm is half of
            // mm, which the last term takes off.
            tb.follower = std::max(tb.follower * 0.9995, std::fabs(y));
            const double mm = std::max(tb.follower, 1e-4);
            y += (0.6 + 0.8 * b.e) * m.octave * (y * y / mm - 0.5 * mm);
        }
        const double o = flush((1.0 - k.out_c) * y + k.out_c * tb.out_prev);
        // Adds the change since the last sample, which lifts the highs, the more so the harder the
        // player blows.
        const double z = o + (1.4 * br + 0.8) * m.emphasis * (o - tb.out_prev);
        tb.out_prev = o;
        tb.out = z;
        const double sig =
            b.W * ((0.4 * gate + 0.6) * k.b15 * m.out_gain * z + k.bsq * n * (0.05 * b.noise + 0.12 * chiff_now));
        sum_l += sig * pl.left;
        sum_r += sig * pl.right;
        open_sum += opening;
        // For the display, the first player stands for the voice, at its highest pressure in the
        // chunk.
        if (p == 0) chunk_breath_ = std::max(chunk_breath_, P / std::max(m.full, 1e-6));
    }
    chunk_mouth_ = std::max(chunk_mouth_, open_sum / static_cast<double>(b.players));

    voice_end(v, sum_l, sum_r, out_l, out_r);
}

void BriskAirState::finish_chunk(const Block& b, float* left, float* right, std::size_t len) {
    // Tone stage: two high-passes at the low cut, then a tilt about 1400 Hz.
    const double lo_gain = 1.0 - 0.35 * b.bright;
    // With bright at 0 both gains are 1 and the two bands add up to the unchanged signal. At 1 the
    // lows get 0.65 and the highs 1.9; at -1 it is 1.35 and 0.28.
    const double hi_gain = 1.0 + 0.9 * std::max(b.bright, -0.8);
    std::array<float*, 2> mix{mix_l_.data(), mix_r_.data()};
    for (std::size_t c = 0; c < 2; ++c) {
        double l1 = lp1_[c], l2 = lp2_[c], l3 = lp3_[c];
        float* x = mix[c];
        for (std::size_t i = 0; i < len; ++i) {
            const double in = x[i];
            l1 = flush(l1 + (1.0 - b.low_e) * (in - l1));
            const double h1 = in - l1;
            l2 = flush(l2 + (1.0 - b.low_e) * (h1 - l2));
            const double h2 = h1 - l2;
            l3 = flush(l3 + (1.0 - b.e1400) * (h2 - l3));
            x[i] = static_cast<float>(lo_gain * l3 + hi_gain * (h2 - l3));
        }
        lp1_[c] = l1;
        lp2_[c] = l2;
        lp3_[c] = l3;
    }

    if (b.room_on) {
        Room& rm = *room_;
        const std::size_t line_len = rm.lines[0].size();
        static constexpr std::array<double, 4> times{0.0297, 0.0371, 0.0411, 0.0437};
        const double size = 0.45 + 1.4 * b.room_size;
        const double t60 = 0.4 + 3.6 * b.room_size * b.room_size;
        const double wd = std::exp(-TWO_PI * ((1.0 - b.room_size) * 5000.0 + 2500.0) / rate_);
        std::array<std::size_t, 4> D{};
        std::array<double, 4> g{};
        for (std::size_t j = 0; j < 4; ++j) {
            D[j] = std::clamp<std::size_t>(static_cast<std::size_t>(std::floor(times[j] * size * rate_)), 8,
                                           line_len - 1);
            // The gain per trip that gives 60 dB of decay in t60 whatever the line's length: 0.04
            // s with a t60 of 1 s gives about 0.76.
            g[j] = std::pow(10.0, -3.0 * static_cast<double>(D[j]) / (t60 * rate_));
        }
        const std::size_t n1 = rm.ap1.size();
        const std::size_t n2 = rm.ap2.size();
        for (std::size_t i = 0; i < len; ++i) {
            const double x = 0.5 * (static_cast<double>(mix_l_[i]) + mix_r_[i]);
            // Two all-pass filters smear the sound in time before the lines without colouring it.
            // The slot read is the oldest, so it must be read before it is overwritten.
            double v = rm.ap1[rm.ap1_pos];
            double w = x + 0.6 * v;
            rm.ap1[rm.ap1_pos] = static_cast<float>(w);
            double y = v - 0.6 * w;
            rm.ap1_pos = rm.ap1_pos + 1 == n1 ? 0 : rm.ap1_pos + 1;
            v = rm.ap2[rm.ap2_pos];
            w = y + 0.6 * v;
            rm.ap2[rm.ap2_pos] = static_cast<float>(w);
            y = v - 0.6 * w;
            rm.ap2_pos = rm.ap2_pos + 1 == n2 ? 0 : rm.ap2_pos + 1;
            std::array<double, 4> r{}, q{};
            for (std::size_t j = 0; j < 4; ++j) {
                // Adding the length first keeps the unsigned subtraction from going below zero.
                const std::size_t at = (rm.pos[j] + line_len - D[j]) % line_len;
                r[j] = rm.lines[j][at];
                rm.damp[j] = flush(rm.damp[j] + (1.0 - wd) * (r[j] - rm.damp[j]));
                q[j] = g[j] * rm.damp[j];
            }
            // Taking half the sum off each line mixes the four without changing the total energy:
            // 1, 0, 0, 0 becomes 0.5 and three times -0.5. The decay is therefore left to g and
            // the damping.
            const double mm = 0.5 * (q[0] + q[1] + q[2] + q[3]);
            const std::array<double, 4> in{y + q[0] - mm, q[1] - y - mm, y + q[2] - mm, q[3] - y - mm};
            for (std::size_t j = 0; j < 4; ++j) {
                rm.lines[j][rm.pos[j]] = static_cast<float>(clampd(in[j], -8.0, 8.0));
                rm.pos[j] = rm.pos[j] + 1 == line_len ? 0 : rm.pos[j] + 1;
            }
            // The sides tap different lines, which widens the mono input; the dry sound stays at
            // full level.
            mix_l_[i] += static_cast<float>(0.5 * b.wet * (r[0] - r[2] + 0.5 * r[1]));
            mix_r_[i] += static_cast<float>(0.5 * b.wet * (r[1] - r[3] + 0.5 * r[2]));
        }
    }

    const auto g = static_cast<float>(b.gain);
    for (std::size_t i = 0; i < len; ++i) {
        left[i] += mix_l_[i] * g;
        right[i] += mix_r_[i] * g;
    }
}

void BriskAirState::publish(const float* left, std::size_t nl, const float* right, std::size_t nr) {
    double peak = 0;
    for (std::size_t i = 0; i < nl; ++i) peak = std::max(peak, static_cast<double>(std::fabs(left[i])));
    for (std::size_t i = 0; i < nr; ++i) peak = std::max(peak, static_cast<double>(std::fabs(right[i])));
    // A meter that rises at once and drops by 15 % per block. It reads the finished buffers, so
    // anything the caller had in them counts too.
    level_ = std::max(0.85 * level_, peak);
    // An infinite peak would never decay, so the meter starts again from 0.
    if (!std::isfinite(level_)) level_ = 0;
    const Voice* loud = nullptr;
    for (const Voice& v : voices_)
        if (v.active && (!loud || v.peak >= loud->peak)) loud = &v;
    constexpr auto relaxed = std::memory_order_relaxed;
    SHOWN.level.store(static_cast<float>(std::min(level_, 1.5)), relaxed);
    if (!loud) {
        SHOWN.breath.store(0.0f, relaxed);
        SHOWN.note.store(-1.0f, relaxed);
        SHOWN.cents.store(0.0f, relaxed);
        SHOWN.mouth.store(0.0f, relaxed);
        for (auto& w : SHOWN.wave) w.store(0.0f, relaxed);
        return;
    }
    SHOWN.breath.store(static_cast<float>(shown_breath_), relaxed);
    SHOWN.mouth.store(static_cast<float>(shown_mouth_), relaxed);
    SHOWN.note.store(static_cast<float>(loud->key), relaxed);
    // How far the controls bend the note; glide, vibrato and the players' detune are left out.
    SHOWN.cents.store(static_cast<float>((loud->scoop + loud->fall + bend_ + loud->note_pitch) * 100.0), relaxed);
    const Tube& t = loud->tubes[0];
    // Shows the latest trip along the first player's main line, oldest sample first. The length
    // may still be 0 if the note has not been rendered yet, hence the minimum.
    const double lw = std::max(loud->players[0].k.len1, 4.0);
    std::array<double, wave_points> pts{};
    double big = 1e-6;
    for (std::size_t i = 0; i < wave_points; ++i) {
        // The last point comes out at 0 samples back, a slot not yet written, so the newest sample
        // is taken there.
        const double back = lw * (1.0 - static_cast<double>(i) / (wave_points - 1));
        pts[i] = back > 0 ? read_line(t.line.data(), Tube::main_len - 1, t.pos, back)
                          : static_cast<double>(t.line[(t.pos - 1) & (Tube::main_len - 1)]);
        big = std::max(big, std::fabs(pts[i]));
    }
    // Scaled so the largest point is 1; the floor in big keeps an empty line at zero.
    for (std::size_t i = 0; i < wave_points; ++i) SHOWN.wave[i].store(static_cast<float>(pts[i] / big), relaxed);
}

// The values are loaded one by one without locking, so a read during publish() may mix two
// neighbouring blocks, which a display can bear.
Shown shown() {
    constexpr auto relaxed = std::memory_order_relaxed;
    Shown s;
    s.breath = SHOWN.breath.load(relaxed);
    s.level = SHOWN.level.load(relaxed);
    const float key = SHOWN.note.load(relaxed);
    // Negative or non-finite keys mean no note. The cap is the largest float below 2^31, so the
    // conversion stays in range.
    s.note = std::isfinite(key) && !(key < 0.0f) ? static_cast<std::int32_t>(std::min(key, 2147483520.0f)) : -1;
    s.cents = SHOWN.cents.load(relaxed);
    s.mouth = SHOWN.mouth.load(relaxed);
    for (std::size_t i = 0; i < wave_points; ++i) s.wave[i] = SHOWN.wave[i].load(relaxed);
    return s;
}

}  // namespace briskair
