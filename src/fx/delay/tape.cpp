/*
 * Runs stereo blocks through a biased tanh stage, four filters per channel and a delay line whose
 * read point wanders, then blends the result with a dry line that is late by a fixed amount.
 * `make` must come first, since it sizes the lines and sets the rate that the filters and delays
 * are worked out from. Both channels share one write index and one modulation, and the filters are
 * designed again only when the speed or the bump changes. The remaining code gives the settings
 * their JSON form and builds the presets from a table of bases and a list of variants.
 */
#include "fx/delay/tape.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "json/codec.hpp"

// Must stand ahead of the record functions below, which could otherwise instantiate the general
// template first.
template <>
struct json::EnumNames<fx_master::TapeSpeed> {
    static constexpr const char* name = "TapeSpeed";
    static constexpr std::array<const char*, 3> values = fx_master::tape_speed_names;
};

namespace fx_master {

namespace {

using mathconst::PI;
// These three tables are indexed by speed. A slower tape has a lower and stronger bump and an
// earlier roll-off: Slow takes 45 Hz, 2.5 dB and 11 kHz, Fast takes 110 Hz, 1.5 dB and 21 kHz.
constexpr double BUMP_HZ[3] = {45.0, 65.0, 110.0};
constexpr double BUMP_DB[3] = {2.5, 2.0, 1.5};
constexpr double ROLL_HZ[3] = {11000.0, 16000.0, 21000.0};

// A value past Fast counts as Fast, which keeps lookups inside the three-entry tables.
std::size_t speed_index(TapeSpeed s) { return std::min<std::size_t>(static_cast<std::size_t>(s), 2); }

}  // namespace

std::string TapeParams::detail() const {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%s \xC2\xB7 %+.0f dB drive", tape_speed_labels[speed_index(speed)],
                                static_cast<double>(drive_db));
    // `snprintf` returns a negative count on failure, which becomes an empty string here. The
    // longest finite drive has 39 digits and makes 60 bytes in all, so the count stays within
    // `buf`.
    return std::string(buf, static_cast<std::size_t>(std::max(n, 0)));
}

std::uint64_t tape_delay(std::uint32_t sample_rate) {
    // 48000 Hz gives 192 samples; 44100 Hz gives 176.4, rounded to 176.
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(sample_rate) * 0.004));
}

TapeState TapeState::make(std::uint32_t sample_rate) {
    TapeState s;
    s.fs = static_cast<double>(sample_rate);
    for (auto* lines : {&s.wet, &s.dry})
        for (auto& l : *lines) l.assign(LINE, 0.0f);
    return s;
}

// A xorshift step: a nonzero state never becomes zero, while a zero one would stay there, so the
// seed must not be 0. The result lies just above -1 up to 1. Drift and hiss draw from the same
// sequence.
double TapeState::next_noise() {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return static_cast<double>(random) / 4294967295.0 * 2.0 - 1.0;
}

void TapeState::process(const TapeParams& p, float* left, float* right, std::size_t n) {
    const double s = fs;
    const std::size_t sp = speed_index(p.speed);
    const float bump = held(p.bump, 0.0f, 2.0f, 0.0f);
    // The bump is compared in whole hundredths, so a move from 1.001 to 1.009 keeps the present
    // filters.
    const int hundredths = static_cast<int>(std::floor(100.0f * bump));
    // The initial `designed_speed` of 3 matches no index, so the first block always designs the
    // filters.
    if (designed_speed != sp || designed_bump != hundredths) {
        const double F = ROLL_HZ[sp];
        for (auto& ch : sections) {
            Bq::peaking(ch[0], s, BUMP_HZ[sp], BUMP_DB[sp] * bump, 1.0);
            Bq::highpass(ch[1], s, 18.0, 0.7);
            Bq::lowpass(ch[2], s, F, 0.6);
            Bq::lowpass(ch[3], s, 1.4 * F, 0.5);
        }
        for (auto& h : hiss_hp) Bq::highpass(h, s, 3000.0, 0.5);
        designed_speed = static_cast<std::uint8_t>(sp);
        designed_bump = hundredths;
    }

    const double K = std::pow(10.0, static_cast<double>(p.drive_db) / 20.0);
    const double b = 0.35 * held(p.bias, 0.0f, 1.0f, 0.0f);
    const double t = std::tanh(b);
    // `t` is the curve's value at silence and `norm` its slope there. Subtracting the one and
    // dividing by the other leaves silence at zero and quiet signals at their own level, whatever
    // the drive. With 6 dB and a bias of 0.3, `b` is 0.105 and `norm` about 1.97.
    const double norm = K * (1.0 - t * t);
    // The output gain is held to the editor's range.
    const double G = std::pow(10.0, static_cast<double>(held(p.out_db, -18.0f, 18.0f, 0.0f)) / 20.0);
    const double m = held(p.mix, 0.0f, 1.0f, 0.0f);
    const double H = held(p.hiss, 0.0f, 1.0f, 0.0f) * 0.0007943282347242813;
    // Modulation depths are in samples: at 48 kHz full wow gives 57.6 and full flutter 5.76.
    const double W = s * 0.0012 * held(p.wow, 0.0f, 1.0f, 0.0f);
    const double Fl = s * 0.00012 * held(p.flutter, 0.0f, 1.0f, 0.0f);
    const double D0 = s * 0.004;
    const std::size_t Dd = static_cast<std::size_t>(tape_delay(static_cast<std::uint32_t>(s)));
    // Masking wraps an index only because `LINE` is a power of two.
    constexpr std::size_t MASK = LINE - 1;
    float* io[2] = {left, right};

    for (std::size_t i = 0; i < n; ++i) {
        // Picks a new drift target about four times a second.
        if (static_cast<double>(++counter) > 0.25 * s) {
            counter = 0;
            target = next_noise();
        }
        // Glides towards the target over some 20000 samples, so the delay moves without a jump.
        // The factor is per sample, which makes the glide quicker in time at higher rates.
        drift += (target - drift) * 0.00005;
        wow_phase += 0.6 / s;
        // Phases count cycles and are wrapped to 0..1, so they lose no precision over a long run.
        wow_phase -= std::floor(wow_phase);
        flutter_phase += 7.0 / s;
        flutter_phase -= std::floor(flutter_phase);
        // At 48 kHz the delay stays between about 117 and 267 samples, so the read point neither
        // overtakes the write index nor runs off the line.
        const double delay =
            D0 + W * (0.4 * drift + 0.8 * std::sin(2.0 * PI * wow_phase)) + Fl * std::sin(2.0 * PI * flutter_phase);
        double pos = static_cast<double>(write) - delay;
        // With `write` at 100 and a delay of 192.5, the position -92.5 becomes 4003.5: entry 4003
        // and a fraction of 0.5.
        if (pos < 0.0) pos += static_cast<double>(LINE);
        const double jf = std::floor(pos);
        const double frac = pos - jf;
        // The mask also covers a tiny negative position that rounds to exactly `LINE` after the
        // wrap.
        const std::size_t j = static_cast<std::size_t>(jf) & MASK;
        for (std::size_t c = 0; c < 2; ++c) {
            // Taken before the output overwrites the same sample, as the block is processed in
            // place.
            const double x = io[c][i];
            double y = (std::tanh(K * x + b) - t) / norm;
            auto& sec = sections[c];
            y = sec[3].process(sec[2].process(sec[1].process(sec[0].process(y))));
            float* wl = wet[c].data();
            float* dl = dry[c].data();
            wl[write] = static_cast<float>(y);
            dl[write] = static_cast<float>(x);
            double w = wl[j] + frac * (static_cast<double>(wl[(j + 1) & MASK]) - wl[j]);
            // Hiss joins after the line is read, so wow and flutter do not move it, but mix and
            // output gain scale it. Each channel draws its own noise.
            if (H > 0.0) w += H * hiss_hp[c].process(next_noise());
            // Adding `LINE` first keeps the unsigned index from going below zero: 100 + 4096 - 192
            // gives 4004.
            io[c][i] = static_cast<float>(G * (m * w + (1.0 - m) * dl[(write + LINE - Dd) & MASK]));
        }
        write = (write + 1) & MASK;
    }
    for (auto& ch : sections)
        for (auto& q : ch) q.flush();
    for (auto& q : hiss_hp) q.flush();
}

// ---------------------------------------------------------------------------
// Settings in files: a member left out (by an earlier build) takes the
// value of a new record.

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, TapeParams>
void describe(V& v, S& s) {
    // The constraint admits both a const and a mutable record, so one list can serve writing and
    // reading. The keys are the names used in files.
    v.def("speed", s.speed, json::defaults<TapeParams>().speed);
    v.def("drive_db", s.drive_db, json::defaults<TapeParams>().drive_db);
    v.def("bias", s.bias, json::defaults<TapeParams>().bias);
    v.def("bump", s.bump, json::defaults<TapeParams>().bump);
    v.def("wow", s.wow, json::defaults<TapeParams>().wow);
    v.def("flutter", s.flutter, json::defaults<TapeParams>().flutter);
    v.def("hiss", s.hiss, json::defaults<TapeParams>().hiss);
    v.def("out_db", s.out_db, json::defaults<TapeParams>().out_db);
    v.def("mix", s.mix, json::defaults<TapeParams>().mix);
}

void json_write(json::Out& o, const TapeParams& v) { json::write_record(o, v); }
void json_read(json::In& in, TapeParams& v) { json::read_record(in, v); }

// ---------------------------------------------------------------------------
// Built-in settings

namespace {

struct TapeRow {
    const char* category;
    const char* name;
    TapeParams settings;
};

TapeParams tape(TapeSpeed speed, float drive, float bias, float bump, float wow, float flutter, float hiss, float out,
                float mix) {
    // Filled by position, so the arguments must follow the member order of `TapeParams`. Eight of
    // them are floats, and the compiler would not notice a swap.
    return {speed, drive, bias, bump, wow, flutter, hiss, out, mix};
}

constexpr TapeSpeed Slow = TapeSpeed::Slow, Medium = TapeSpeed::Medium, Fast = TapeSpeed::Fast;

// Variants that add an amount cap it at the top of the range: "Wobble" on a wow of 0.8 gives 1,
// not 1.05. "Cleaner" halves the decibels, so 14 dB becomes 7.
const preset_variants::Variant<TapeParams> kTapeVariants[] = {
    {"", nullptr},
    {"Hotter", [](TapeParams& p) { p.drive_db = std::min(p.drive_db + 4.0f, 24.0f); }},
    {"Cleaner", [](TapeParams& p) { p.drive_db *= 0.5f; }},
    {"More Bump", [](TapeParams& p) { p.bump = std::min(p.bump + 0.4f, 2.0f); }},
    {"Wobble", [](TapeParams& p) { p.wow = std::min(p.wow + 0.25f, 1.0f); }},
    {"Flutter", [](TapeParams& p) { p.flutter = std::min(p.flutter + 0.25f, 1.0f); }},
    {"Hiss", [](TapeParams& p) { p.hiss = std::min(p.hiss + 0.2f, 1.0f); }},
    {"Blend", [](TapeParams& p) { p.mix = 0.5f; }},
};

}  // namespace

std::vector<TapePreset> tape_factory_presets() {
    // clang-format off
    const TapeRow bases[] = {
        {"Mastering", "Mastering Tape", tape(Fast, 3, 0.2f, 0.8f, 0.02f, 0.02f, 0, 0, 1)},
        {"Mastering", "Subtle Glue", tape(Medium, 2, 0.25f, 0.7f, 0.03f, 0.03f, 0, 0, 1)},
        {"Mastering", "Fast Tape Sheen", tape(Fast, 5, 0.3f, 0.6f, 0.02f, 0.03f, 0, 0, 1)},
        {"Mix Bus", "Warm Mix Bus", tape(Medium, 6, 0.3f, 1, 0.1f, 0.08f, 0, 0, 1)},
        {"Mix Bus", "Fat Mix Bus", tape(Slow, 8, 0.35f, 1.3f, 0.1f, 0.08f, 0, 0, 1)},
        {"Drums", "Drum Tape Smash", tape(Medium, 14, 0.4f, 1.2f, 0.05f, 0.05f, 0, -3, 1)},
        {"Drums", "Kick Bump", tape(Slow, 8, 0.3f, 1.8f, 0.03f, 0.02f, 0, 0, 1)},
        {"Drums", "Room Tape", tape(Slow, 12, 0.5f, 1, 0.1f, 0.1f, 0.05f, 0, 1)},
        {"Vocals", "Vocal Tape Warmth", tape(Medium, 5, 0.3f, 0.8f, 0.05f, 0.05f, 0, 0, 1)},
        {"Vocals", "Vintage Vocal", tape(Slow, 8, 0.4f, 0.9f, 0.15f, 0.12f, 0.05f, 0, 1)},
        {"Instruments", "Bass Saturation", tape(Slow, 10, 0.4f, 1.5f, 0.05f, 0.03f, 0, 0, 1)},
        {"Instruments", "Guitar Tape", tape(Medium, 9, 0.35f, 1, 0.1f, 0.1f, 0, 0, 1)},
        {"Instruments", "Keys Tape", tape(Medium, 6, 0.3f, 0.9f, 0.2f, 0.12f, 0, 0, 1)},
        {"Lo-Fi", "Worn Cassette", tape(Slow, 10, 0.5f, 0.8f, 0.5f, 0.4f, 0.25f, 0, 1)},
        {"Lo-Fi", "Warbly Tape", tape(Slow, 6, 0.3f, 1, 0.8f, 0.3f, 0.1f, 0, 1)},
        {"Lo-Fi", "Old Reel", tape(Slow, 12, 0.6f, 1.2f, 0.35f, 0.25f, 0.4f, 0, 1)},
    };
    // clang-format on
    return preset_variants::expand(bases, kTapeVariants);
}

}  // namespace fx_master
