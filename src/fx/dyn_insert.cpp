/*
 * Reads equaliser, compressor and limiter records from parsed JSON, and wraps their running states
 * as insert effects. A reader hands each field to a typed `get` through `walk`, which returns a
 * bit per field seen; the reader then checks the required bits and reports success or failure as a
 * bool alone. The insert classes keep only running state and fetch their record from the slot's
 * settings at each block. Building picks a class by the record held, and the latency functions
 * work from the record without needing a state.
 */
#include "fx/dyn_insert.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "json/value.hpp"

namespace dyn {

namespace {

using Kind = json::Value::Kind;

// Accepts only true and false, not 0 or 1, and leaves `out` alone on failure.
bool get(const json::Value& v, bool& out) {
    if (v.kind == Kind::True) return out = true, true;
    if (v.kind == Kind::False) return out = false, true;
    return false;
}

// The value holds a number as text. Parsing must use up all of it, so trailing characters fail, as
// does a number too large for a double. `from_chars` neither allocates nor depends on the locale.
bool get_number(const json::Value& v, double& d) {
    if (v.kind != Kind::Number) return false;
    const char* b = v.text.data();
    const char* e = b + v.text.size();
    const auto r = std::from_chars(b, e, d);
    return r.ec == std::errc() && r.ptr == e;
}

bool get(const json::Value& v, float& out) {
    double d = 0.0;
    if (!get_number(v, d)) return false;
    out = static_cast<float>(d);
    return true;
}

// Takes integers written plainly: "3.0" and "3e2" stop the parse early and fail, as does a number
// outside the range of `U`. `out` is set only after both checks.
template <class U>
bool get_whole(const json::Value& v, U& out) {
    if (v.kind != Kind::Number) return false;
    const char* b = v.text.data();
    const char* e = b + v.text.size();
    U u{};
    const auto r = std::from_chars(b, e, u);
    if (r.ec != std::errc() || r.ptr != e) return false;
    out = u;
    return true;
}

// Null is a valid value here and clears the option; other values must be whole numbers.
template <class U>
bool get(const json::Value& v, std::optional<U>& out) {
    if (v.kind == Kind::Null) return out.reset(), true;
    U u{};
    if (!get_whole(v, u)) return false;
    out = u;
    return true;
}

// The matching position becomes the enumerator, so `names` must list the enumerators in order,
// counting from 0.
template <class E, std::size_t N>
bool get_enum(const json::Value& v, E& out, const std::array<const char*, N>& names) {
    const std::string* name = json::variant_name(v);
    if (!name) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (*name == names[i]) return out = static_cast<E>(i), true;
    return false;
}

// Walks a record in object or array form: `field(i, value)` reads field i
// of `keys`; unknown keys are skipped. Returns the set of fields seen, or
// none when a field fails or appears twice.
template <std::size_t N, class F>
std::optional<std::uint64_t> walk(const json::Value& v, const std::array<std::string_view, N>& keys, F&& field) {
    // One bit per field limits a record to 64 keys.
    std::uint64_t seen = 0;
    if (v.kind == Kind::Object) {
        for (const auto& [k, val] : v.members) {
            std::size_t i = 0;
            while (i < N && keys[i] != k) ++i;
            // A key not in the list is passed over without being read, so its value can be of any
            // kind.
            if (i == N) continue;
            if (seen & (1ull << i)) return std::nullopt;
            seen |= 1ull << i;
            if (!field(i, val)) return std::nullopt;
        }
    } else if (v.kind == Kind::Array) {
        // An array gives its fields by position. A longer one than the key list fails, while a
        // shorter one passes with the later bits unset, and the caller decides whether those were
        // required.
        if (v.items.size() > N) return std::nullopt;
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            seen |= 1ull << i;
            if (!field(i, v.items[i])) return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return seen;
}

// In these lists a key's position is its bit in the returned set, its place in the array form and
// its case number in the reader's switch. A new key therefore goes at the end, with its own case;
// one put in the middle would shift all that follow.
constexpr std::array<std::string_view, 6> band_keys{"kind", "on", "hz", "db", "q", "slope"};
constexpr std::array<std::string_view, 4> eq_keys{"on", "hq", "bands", "out_db"};
constexpr std::array<std::string_view, 26> comp_keys{
    "on",          "mode",      "threshold_db", "ratio",     "knee_db",   "attack_ms",    "release_ms",
    "auto_release", "makeup_db", "auto_gain",    "sc_hpf_hz", "mix",       "drive",        "stereo_link",
    "sidechain",   "sc_pad",    "sc_lpf_hz",    "sc_listen", "input_db",  "range_db",     "lookahead_ms",
    "link",        "mid_side",  "sc_bell_hz",   "sc_bell_db", "delta"};

constexpr std::array<std::string_view, 17> limiter_keys{
    "gain_db", "ceiling_db", "release_ms", "true_peak", "lookahead_ms", "character", "punch",     "warmth",
    "glue",    "tone_db",    "width",      "mono_bass_hz", "target_lufs", "lufs_reset", "knee_db", "link", "dither"};

// A band has no optional fields: all six bits must be set, which is 0x3F.
bool read_band(const json::Value& v, eq::Band& b) {
    const auto seen = walk(v, band_keys, [&](std::size_t i, const json::Value& x) {
        switch (i) {
            case 0: return get_enum(x, b.kind, eq::kind_names);
            case 1: return get(x, b.on);
            case 2: return get(x, b.hz);
            case 3: return get(x, b.db);
            case 4: return get(x, b.q);
            default: return get_whole(x, b.slope);
        }
    });
    return seen && *seen == 0x3F;
}

}  // namespace

// Fills `out` as it goes, so after a failure it may hold a mix of old and new values and should
// not be used. The caller must have reserved room for the bands beforehand.
bool read_eq_quiet(const json::Value& v, eq::Eq& out) {
    // The one key that may be left out is set first; the other three are required and so get
    // overwritten.
    out.hq = true;
    const auto seen = walk(v, eq_keys, [&](std::size_t i, const json::Value& x) {
        switch (i) {
            case 0: return get(x, out.on);
            case 1: return get(x, out.hq);
            case 2: {
                // More bands than the reserved capacity fail the read, so the resize does not have
                // to allocate. An empty array is accepted and leaves no bands.
                if (x.kind != Kind::Array || x.items.size() > out.bands.capacity()) return false;
                out.bands.resize(x.items.size());  // within the reserved room
                for (std::size_t k = 0; k < x.items.size(); ++k)
                    if (!read_band(x.items[k], out.bands[k])) return false;
                return true;
            }
            default: return get(x, out.out_db);
        }
    });
    // Bits 0, 2 and 3 stand for `on`, `bands` and `out_db`.
    return seen && (*seen & 0b1101) == 0b1101;
}

// Starts from the defaults, so an optional key left out does not keep what `out` held before. A
// failed read leaves `out` partly filled.
bool read_comp_quiet(const json::Value& v, comp::Comp& out) {
    out = comp::Comp::defaults();
    const auto seen = walk(v, comp_keys, [&](std::size_t i, const json::Value& x) {
        switch (i) {
            case 0: return get(x, out.on);
            case 1: return get_enum(x, out.mode, comp::mode_names);
            case 2: return get(x, out.threshold_db);
            case 3: return get(x, out.ratio);
            case 4: return get(x, out.knee_db);
            case 5: return get(x, out.attack_ms);
            case 6: return get(x, out.release_ms);
            case 7: return get(x, out.auto_release);
            case 8: return get(x, out.makeup_db);
            case 9: return get(x, out.auto_gain);
            case 10: return get(x, out.sc_hpf_hz);
            case 11: return get(x, out.mix);
            case 12: return get(x, out.drive);
            case 13: return get(x, out.stereo_link);
            // A null clears the sidechain, and `CompInsert::keyed` then answers false.
            case 14: return get(x, out.sidechain);
            case 15: return get(x, out.sc_pad);
            case 16: return get(x, out.sc_lpf_hz);
            case 17: return get(x, out.sc_listen);
            case 18: return get(x, out.input_db);
            case 19: return get(x, out.range_db);
            case 20: return get(x, out.lookahead_ms);
            case 21: return get(x, out.link);
            case 22: return get(x, out.mid_side);
            case 23: return get(x, out.sc_bell_hz);
            case 24: return get(x, out.sc_bell_db);
            default: return get(x, out.delta);
        }
    });
    // on, threshold, ratio, attack, release and make-up are required.
    constexpr std::uint64_t required = 1u | 1u << 2 | 1u << 3 | 1u << 5 | 1u << 6 | 1u << 8;
    // The last required field is at position 8, so a record in array form needs at least nine
    // entries.
    return seen && (*seen & required) == required;
}

// The five required fields come first in the key list, so an array of just those five is enough
// and the rest keep their defaults.
bool read_limiter_quiet(const json::Value& v, fx_master::LimiterParams& out) {
    out = fx_master::LimiterParams{};
    const auto seen = walk(v, limiter_keys, [&](std::size_t i, const json::Value& x) {
        switch (i) {
            case 0: return get(x, out.gain_db);
            case 1: return get(x, out.ceiling_db);
            case 2: return get(x, out.release_ms);
            case 3: return get(x, out.true_peak);
            case 4: return get(x, out.lookahead_ms);
            case 5: return get_enum(x, out.character, fx_master::limit_character_names);
            case 6: return get(x, out.punch);
            case 7: return get(x, out.warmth);
            case 8: return get(x, out.glue);
            case 9: return get(x, out.tone_db);
            case 10: return get(x, out.width);
            case 11: return get(x, out.mono_bass_hz);
            case 12: return get(x, out.target_lufs);
            case 13: return get_whole(x, out.lufs_reset);
            case 14: return get(x, out.knee_db);
            case 15: return get(x, out.link);
            default: return get_enum(x, out.dither, fx_master::limit_dither_names);
        }
    });
    // gain, ceiling, release, true peak and look-ahead are required.
    return seen && (*seen & 0x1F) == 0x1F;
}

namespace {

class EqInsert final : public insert::FxState {
public:
    EqInsert() : st_(eq::EqState::make()) {}
    const char* kind() const override { return "Eq"; }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float sr, double) override {
        // Settings that hold another kind of record leave the audio as it came.
        if (const eq::Eq* e = fx.get<eq::Eq>()) st_.process(*e, l, r, n, sr);
    }

private:
    eq::EqState st_;
};

// Both ways of processing share one path: `process` is `process_keyed` with null key pointers.
class CompInsert final : public insert::FxState {
public:
    CompInsert() : st_(comp::CompState::make()) {}
    const char* kind() const override { return "Comp"; }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float sr, double t) override {
        process_keyed(fx, l, r, n, nullptr, nullptr, sr, t);
    }
    void process_keyed(const insert::Fx& fx, float* l, float* r, std::size_t n, const float* kl, const float* kr,
                       float sr, double) override {
        if (const comp::Comp* c = fx.get<comp::Comp>()) st_.process_keyed(*c, l, r, n, kl, kr, sr);
    }
    std::optional<float> gain_reduction() const override { return st_.gain_reduction_db; }
    // A view into the state, not a copy: it must not outlive this object, and later blocks may
    // change what it shows.
    std::span<const comp::HistEntry> history() const override { return {st_.history.data(), st_.history_size()}; }
    // True only when the settings hold a compressor record that names a sidechain.
    bool keyed(const insert::Fx& fx) const override {
        const comp::Comp* c = fx.get<comp::Comp>();
        return c && c->sidechain.has_value();
    }

private:
    comp::CompState st_;
};

// The rate is fixed when the state is made, so `process` ignores the rate and tempo it is given; a
// new rate needs a new object.
class LimiterInsert final : public insert::FxState {
public:
    explicit LimiterInsert(std::uint32_t sample_rate) : st_(fx_master::LimiterState::make(sample_rate)) {}
    const char* kind() const override { return "Limiter"; }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float, double) override {
        if (const auto* p = fx.get<fx_master::LimiterParams>()) st_.process(*p, l, r, n);
    }
    std::optional<float> gain_reduction() const override { return st_.reduction_db; }
    std::optional<std::array<float, 4>> bands() const override {
        const auto& m = st_.loudness;
        // These four are meter readings, not frequency bands, and readers depend on their order:
        // momentary, short-term and integrated loudness, then peak.
        return std::array<float, 4>{m.momentary, m.short_term, m.integrated, st_.peak_db};
    }

private:
    fx_master::LimiterState st_;
};

}  // namespace

// Returns null for a rate of 0. A record that is none of the three is passed on to
// `build_master_state`, whose answer is returned as it is.
std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& fx, std::uint32_t sample_rate) {
    if (sample_rate == 0) return nullptr;
    if (fx.get<eq::Eq>()) return std::make_unique<EqInsert>();
    if (fx.get<comp::Comp>()) return std::make_unique<CompInsert>();
    if (fx.get<fx_master::LimiterParams>()) return std::make_unique<LimiterInsert>(sample_rate);
    return build_master_state(fx, sample_rate);
}

std::uint64_t comp_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    const comp::Comp* c = fx.get<comp::Comp>();
    // A compressor that is switched off reports no delay, whatever its look-ahead.
    if (!c || !c->on) return 0;
    // The finite check comes first because `clamp` lets NaN through, and converting NaN to an
    // integer is undefined. A look-ahead of 5 ms at 48000 Hz gives 240 samples, and 25 ms counts
    // as 10.
    const float ms = std::isfinite(c->lookahead_ms) ? std::clamp(c->lookahead_ms, 0.0f, 10.0f) : 0.0f;
    return static_cast<std::uint64_t>(std::round(static_cast<double>(ms) * 0.001 * static_cast<double>(sample_rate)));
}

// The delay is worked out from the limiter's own settings as well as the rate, so it has to be
// asked for again when they change.
std::uint64_t limiter_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    const auto* p = fx.get<fx_master::LimiterParams>();
    return p ? fx_master::limiter_latency(*p, sample_rate) : 0;
}

}  // namespace dyn
