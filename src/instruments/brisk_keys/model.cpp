/*
 * Turns the sound parameters and a key into what a note is made of: hammer contact and loudness,
 * then either a short list of modes or a long list of stretched string partials. Piano levels come
 * from a table of three velocity layers, thirty key regions and 48 partials, filled once at
 * start-up and only read afterwards. The last function runs the same calculations for one fixed
 * note and scales the result to a peak of 1.
 */
#include "instruments/brisk_keys/model.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>

namespace briskkeys {

namespace {

using mathconst::PI;

// Limits to 0..1; a value that is not a number counts as 0.
using mathconst::clamp01;

// ------------------------------------------------------------- piano spectrum
// Measured rows (the medium layer of four regions, the first partials of the
// soft and hard layers in two of them) and a shape between them: every row
// peaks at 0 dB, falls with the partial number, faster in the treble, and
// the hard layer stands well above the soft one in the upper partials.

using PartialRow = std::array<double, 48>;

// A row from its first sixteen partials and partials 24, 32, 40, 48 (the
// ones in between on straight lines).
PartialRow row_from(const std::array<double, 16>& first, const std::array<double, 4>& later) {
    PartialRow r{};
    for (int n = 0; n < 16; ++n) r[n] = first[n];
    double prev = first[15];
    int prev_n = 16;
    for (int k = 0; k < 4; ++k) {
        const int to = 24 + 8 * k;
        for (int n = prev_n + 1; n <= to; ++n)
            r[n - 1] = prev + (later[k] - prev) * (n - prev_n) / static_cast<double>(to - prev_n);
        prev = later[k];
        prev_n = to;
    }
    return r;
}

Spectrum build_spectrum() {
    PartialRow anchors[4];
    anchors[0] = row_from({-42, -14, 0, 0, -2, -5, -9, -15, -18, -15, -12, -9, -10, -7, -16, -25}, {-23, -20, -32, -47});
    anchors[1] = row_from({0, -1, -8, -12, -12, -17, -18, -21, -24, -21, -27, -29, -28, -34, -36, -35}, {-51, -60, -69, -79});
    anchors[2] = row_from({0, -17, -29, -34, -42, -48, -52, -55, -55, -63, -67, -69, -71, -73, -75, -76},
                          {-120, -120, -120, -120});
    // Overwrites the straight line from row_from for partials 17 to 25 with 2 dB per partial, -78
    // down to -94; from 26 on the row stays at -120.
    for (int n = 17; n <= 25; ++n) anchors[2][n - 1] = -76.0 - 2.0 * (n - 16);
    anchors[3].fill(-120);
    const double top[] = {0, -24, -42, -56, -82, -112};
    for (int n = 0; n < 6; ++n) anchors[3][n] = top[n];
    const int anchor_region[] = {0, 10, 20, 29};

    // How far the soft layer lies under, and the hard layer over, the medium
    // one at partial 48, by anchor.
    const double soft_drop[] = {13, 1, 6, 6};
    const double hard_lift[] = {20, 23, 20, 15};

    Spectrum s{};
    for (int r = 0; r < 30; ++r) {
        int a = 0;
        while (a < 2 && r > anchor_region[a + 1]) ++a;
        // Region 15 lies between the anchors at 10 and 20, so a = 1 and f = 0.5. Region 10 keeps a
        // = 0 and gets f = 1, which reproduces its anchor exactly. Stopping a at 2 keeps a + 1
        // inside the four anchors.
        const double f = static_cast<double>(r - anchor_region[a]) / (anchor_region[a + 1] - anchor_region[a]);
        PartialRow mid{};
        double peak = -1e9;
        for (int n = 0; n < 48; ++n) {
            mid[n] = (1 - f) * anchors[a][n] + f * anchors[a + 1][n];
            peak = std::max(peak, mid[n]);
        }
        const double sd = (1 - f) * soft_drop[a] + f * soft_drop[a + 1];
        const double hl = (1 - f) * hard_lift[a] + f * hard_lift[a + 1];
        double layers[3][48];
        double top[3] = {-1e9, -1e9, -1e9};
        for (int n = 0; n < 48; ++n) {
            const double m = mid[n] - peak;
            // Runs from 0 at partial 1 to 1 at partial 48, so the layers agree at the bottom and
            // differ by the full drop or lift at the top.
            const double shape = std::pow(n / 47.0, 0.7);
            layers[0][n] = m - sd * shape;
            layers[1][n] = m;
            layers[2][n] = m + hl * shape;
            // Each layer needs its own peak, since the lift can move the loudest partial upwards.
            for (int l = 0; l < 3; ++l) top[l] = std::max(top[l], layers[l][n]);
        }
        // Each row peaks at 0 dB.
        for (int l = 0; l < 3; ++l)
            for (int n = 0; n < 48; ++n)
                s[l][r][n] = static_cast<std::int8_t>(std::clamp(std::lround(layers[l][n] - top[l]), -120L, 0L));
    }
    // The measured starts of the soft and hard layers.
    const std::int8_t soft10[] = {0, -1, -9, -14, -17, -22};
    const std::int8_t hard10[] = {0, -1, -8, -11, -10, -16};
    // Written after the scaling to 0 dB, so these values stand as they are; each list holds a 0 to
    // keep the row's peak there.
    for (int n = 0; n < 6; ++n) {
        s[0][10][n] = soft10[n];
        s[2][10][n] = hard10[n];
    }
    // Partial 48 also sets how row_level continues the row, through its distance from partial 24.
    s[0][10][47] = -80;
    s[2][10][47] = -56;
    const std::int8_t soft0[] = {-37, -6, 0};
    const std::int8_t hard0[] = {-19, -10, 0};
    for (int n = 0; n < 3; ++n) {
        s[0][0][n] = soft0[n];
        s[2][0][n] = hard0[n];
    }
    s[0][0][47] = -60;
    s[2][0][47] = -27;
    return s;
}

// Filled by a run-time initialiser, so another file's static initialiser must not rely on it being
// ready.
const Spectrum SPECTRUM = build_spectrum();

// A row's level at partial n (1-based); beyond 48 the row goes on falling by
// at least 9 dB per octave.
double row_level(const std::array<std::int8_t, 48>& row, int n) {
    // The slope beyond is the fall from partial 24 to 48. In the medium layer of region 10 that is
    // -51 to -79, so partial 96 gets -79 - 28 = -107 dB.
    if (n <= 48) return row[n - 1];
    const double r48 = row[47];
    return r48 + std::log2(n / 48.0) * std::min(r48 - row[23], -9.0);
}

}  // namespace

const Spectrum& piano_spectrum() { return SPECTRUM; }

// The base contact time shrinks towards the treble: 2.4 at key 21 on the grand, 1.2 at key 51.
HammerShape hammer(const BriskKeysParams& p, bool soft, double key, double velocity) {
    double base = 0;
    switch (p.model) {
        case Model::Grand: base = 2.4 * std::exp2((21 - key) / 30); break;
        case Model::Upright: base = 2.2 * std::exp2((21 - key) / 30); break;
        case Model::Tine: base = 1.8 * std::exp2((28 - key) / 40); break;
        case Model::Reed: base = 1.3 * std::exp2((28 - key) / 40); break;
        case Model::Clav: base = 0.7 * std::exp2((36 - key) / 30); break;
        case Model::Celesta: base = 1.1 * std::exp2((60 - key) / 40); break;
        default: base = 0.45; break;
    }
    const double f = 440.0 * std::exp2((key - 69) / 12);
    const double m = clamp01(p.dynamics);
    // With dynamics at 0 every velocity counts as 0.6 here; with dynamics at 1 the velocity is
    // used unchanged.
    const double o = clamp01(m * velocity + (1 - m) * 0.6);
    const double u = clamp01(clamp01(p.hardness) - (soft ? 0.3 : 0.0));
    HammerShape h;
    // 450 / f is 45% of the note's period in milliseconds, so contact ends within the first half
    // cycle; the 0.06 floor is applied last and wins.
    h.contact_ms = std::max(std::min(std::exp(-2.2 * o) * (1.6 - 1.1 * u) * base * 3, 450 / f), 0.06);
    const bool struck_string = is_piano(p.model) || p.model == Model::Clav;
    h.knock = u * o * o * (struck_string ? 0.6 : 0.25);
    // Velocity 1 gives 1 before the soft factor at any dynamics. Velocity 0.5 gives 0.575 at
    // dynamics 0 and about 0.25 at dynamics 1, where the exponent is 2.5.
    h.loudness = (soft ? 0.7 : 1.0) * std::pow(0.85 * velocity + 0.15, 1 + 1.5 * m);
    h.hardness = u;
    return h;
}

ModeList mode_list(Model model, const BriskKeysParams& p, const std::array<double, 3>& jitter, double key) {
    const double e = 0.3 + 1.4 * clamp01(p.decay);
    const double b = clamp01(p.bell);
    const double d = clamp01(p.detune);
    // Five is the longest list a case below fills; a sixth mode needs a larger array.
    Mode c[5];
    std::size_t n = 0;
    switch (model) {
        case Model::Tine: {
            const double D = 6 * e * std::exp(-0.03 * (key - 36));
            const double x = clamp01((key - 40) / 50);
            c[n++] = {1, 1, D};
            // Sits just above the fundamental so the two beat: at 440 Hz with full detune, 0.0028
            // * 440 is about 1.2 beats per second.
            c[n++] = {1.0008 + 0.002 * d, 0.16, 1.4 * D};
            c[n++] = {2, 0.05, 0.4 * D};
            // The ratio slides from 7.05 at key 40 and below to 6.35 at key 90 and above.
            c[n++] = {7.05 - 0.7 * x, 2.2 * b, 0.08 + 0.2 * (1 - x)};
            c[n++] = {17.6, 0.7 * b, 0.025};
            break;
        }
        case Model::Reed: {
            const double D = 3.6 * e * std::exp(-0.025 * (key - 36));
            c[n++] = {1, 1, D};
            c[n++] = {6.27, b + 0.25, 0.12};
            c[n++] = {17.55, 0.35 * b, 0.02};
            break;
        }
        case Model::Celesta: {
            const double D = 3.2 * e * std::exp(-0.02 * (key - 60));
            c[n++] = {1, 1, D};
            c[n++] = {2.756, 0.15 + 0.5 * b, 0.3 * D};
            c[n++] = {5.404, 0.05 + 0.25 * b, 0.12 * D};
            c[n++] = {8.933, 0.02 + 0.1 * b, 0.06 * D};
            break;
        }
        default: {
            const double D = 1.3 * e * std::exp(-0.02 * (key - 60));
            c[n++] = {1, 1, D};
            c[n++] = {2, 0.08, 0.5 * D};
            // Only this case reads the jitter; at full detune a jitter of 1 raises the ratio by
            // 4%.
            c[n++] = {6.267 * (1 + 0.04 * d * jitter[0]), 0.3 + 0.7 * b, 0.35 * D};
            c[n++] = {17.55 * (1 + 0.04 * d * jitter[1]), 0.15 + 0.4 * b, 0.12 * D};
            c[n++] = {34.39 * (1 + 0.04 * d * jitter[2]), 0.05 + 0.2 * b, 0.05};
            break;
        }
    }
    ModeList out;
    for (std::size_t i = 0; i < n && out.count < ModeList::max; ++i)
        if (c[i].ratio > 0) out.items[out.count++] = c[i];
    return out;
}

// Replaces the list in out and advances rng, so the result depends on the generator's state as
// well as on the parameters.
void piano_partials(const BriskKeysParams& p, Model model, int strings, std::uint32_t& rng, double key, double f0,
                    double sample_rate, double velocity, double hardness, double strike, PartialList& out) {
    out.count = 0;
    const bool upright = model == Model::Upright;
    const double u = hardness, v = velocity, t = key - 21, d = clamp01(p.detune);
    // Inharmonicity of the stiff string.
    const double s = clamp01(p.stiffness);
    // Stiffness is lowest at key 48, where m is 1; it grows 2.7 times per octave above and reaches
    // 1.8 at key 21.
    const double m = key >= 48 ? std::pow(2.7, (key - 48) / 12) : 1 + 0.8 * std::pow((48 - key) / 27, 2);
    const double B = (1.3 * s + 0.35) * m * 0.00015 * (upright ? 2.2 : 1.0);
    const double spread = strings >= 2 ? (upright ? 1.6 : 1.0) * (0.4 + 2.6 * d + 9 * std::pow(d, 4)) : 0.12 + 0.3 * d;
    const double H = (0.3 + 1.4 * clamp01(p.decay)) / 1.07;
    const double g = upright ? 0.62 : 1.0;
    // The fast decay halves every 30 keys, the slow one below every 40, with a further halving per
    // 20 keys above key 84.
    const double t_fast = g * 5.5 * std::exp2(-t / 30) * H;
    const double w_top = key > 84 ? std::exp2(-(key - 84) / 20) : 1.0;
    const double t_slow = g * 30 * std::exp2(-t / 40) * w_top * H;
    const double M = std::max(0.48 * std::exp2(-t / 16), 0.05);
    const double q = clamp01(p.damper);
    // The key factor is 1 from key 64 up and 2 from key 24 down, so bass notes ring on longer once
    // damped.
    const double Dm = (1 + clamp01((64 - key) / 40)) * (0.9 * q * q + 0.06);
    const double f_max = std::min(0.45 * sample_rate, 18000.0);
    // Velocity layers.
    int lo = 0, hi = 1;
    // Velocity 0.43 is the pure soft layer, 0.62 the pure medium and 0.81 the pure hard one; both
    // formulas meet at 0.62. The clamp allows some extrapolation, down to about 0.32 and up to
    // about 0.89.
    double e = (v - 0.43) / 0.19;
    if (v > 0.62) {
        lo = 1;
        hi = 2;
        e = (v - 0.62) / 0.19;
    }
    e = std::clamp(e, -0.6, 1.4);
    // Key region.
    const double r = std::clamp(t / 3, 0.0, 29.0);
    // A region spans three keys. Key 108 gives r = 29, and the cap at 28 with phi = 1 keeps j + 1
    // inside the table.
    const int j = std::min(static_cast<int>(std::floor(r)), 28);
    const double phi = r - j;
    const Spectrum& sp = piano_spectrum();
    auto layer_level = [&](int region, int n) {
        const double a = row_level(sp[lo][region], n), b = row_level(sp[hi][region], n);
        return a + e * (b - a);
    };
    double peak = 0;
    for (int n = 1; n <= static_cast<int>(PartialList::max); ++n) {
        // Dividing by 1 + B keeps partial 1 exactly at f0, so stiffness stretches only the
        // partials above it.
        const double F = n * f0 * std::sqrt((1 + B * n * n) / (1 + B));
        // Written negated so that a frequency that is not a number also ends the loop.
        if (!(F <= f_max)) break;
        double L = (1 - phi) * layer_level(j, n) + phi * layer_level(j + 1, n);
        // The fundamental is held at -32 dB or above, then hardness tilts the row by -6 to +6 dB
        // per octave around 0.5.
        L = std::max(L, n == 1 ? -32.0 : -200.0) + (u - 0.5) * 12 * std::log2(static_cast<double>(n));
        // The upright gains up to 7.5 dB in the upper partials and loses bass: 3 dB at 55 Hz,
        // about 12 dB at 27.5 Hz.
        if (upright) L += 2.5 * std::min(std::log2(static_cast<double>(n)), 3.0) - 10 * std::log10(std::pow(55 / F, 4) + 1);
        PianoPartial& pp = out.items[out.count++];
        pp.freq = F;
        // Striking at 1/8 of the string would cancel partial 8; the 0.08 floor leaves it at about
        // 0.22 instead.
        pp.level = std::pow(10.0, L / 20) * std::pow(std::max(std::fabs(std::sin(PI * n * strike)), 0.08), 0.6);
        const double X = 1 / (1 + (F / 9000) * (F / 9000));
        pp.fast = t_fast * std::pow(n, -0.03) * X;
        // Keeps the slow decay longer than the fast one even where the treble factors shrink it.
        pp.slow = std::max(t_slow * std::pow(n, -0.08) * X, 1.5 * pp.fast);
        const double dcap = Dm * std::sqrt(f0 / F);
        // Taking the smaller value means the damper can shorten a decay but never lengthen it.
        pp.damped_fast = std::min(pp.fast, dcap);
        pp.damped_slow = std::min(pp.slow, dcap);
        // Three draws per partial, in this order, even for those dropped later; changing the
        // number or order alters every following partial for the same seed.
        const double r1 = unit(rng), r2 = unit(rng), r3 = unit(rng);
        pp.detune_cents = spread * (0.6 + 0.4 * r1) * (r2 < 0.5 ? -1.0 : 1.0);
        pp.mix = std::min(M * std::pow(n, -0.15) * (0.8 + 0.4 * r3), 0.6);
        peak = std::max(peak, pp.level);
    }
    // Partials too faint to matter go; the others keep their order.
    std::size_t kept = 0;
    // The peak is known only now, so the faint ones, about 66 dB below it, are removed in place;
    // kept never passes i.
    for (std::size_t i = 0; i < out.count; ++i)
        if (out.items[i].level > 0.0005 * peak) out.items[kept++] = out.items[i];
    out.count = kept;
}

// Uses key 52 at its equal-tempered frequency, and a fixed seed and jitter, so equal parameters
// give equal lists.
std::vector<std::pair<double, double>> partials(const BriskKeysParams& p) {
    constexpr double f0 = 164.81377845643496;
    const HammerShape h = hammer(p, false, 52, 0.75);
    const double tau = h.contact_ms / 3.5 / 1000;
    auto lowpass = [&](double ratio) {
        // The gain falls to one half where x reaches 1, so a longer contact darkens the list.
        const double x = 2 * PI * f0 * ratio * tau;
        return 1 / (1 + x * x);
    };
    std::vector<std::pair<double, double>> out;
    if (is_piano(p.model)) {
        std::uint32_t seed = 1;
        PartialList list;
        piano_partials(p, p.model, 2, seed, 52, f0, 48000, 0.7, clamp01(p.hardness), 0.06 + 0.12 * clamp01(p.strike),
                       list);
        for (std::size_t i = 0; i < std::min<std::size_t>(list.count, 24); ++i)
            out.emplace_back(list.items[i].freq / f0, list.items[i].level);
    } else if (p.model == Model::Clav) {
        const double hh = 0.0002 + 0.0014 * clamp01(p.stiffness);
        // Stays between 0.06 and 0.18, so the division by sin(PI * pp) below never meets zero.
        const double pp = 0.06 + 0.12 * clamp01(p.strike);
        for (int n = 1; n <= 24; ++n) {
            const double ratio = n * std::sqrt((1 + hh * n * n) / (1 + hh));
            out.emplace_back(ratio, std::fabs(std::sin(PI * n * pp)) * lowpass(ratio) / std::sin(PI * pp) / std::sqrt(n));
        }
    } else {
        const ModeList modes = mode_list(p.model, p, {0.3, -0.4, 0.6}, 52);
        for (std::size_t i = 0; i < modes.count; ++i)
            out.emplace_back(modes.items[i].ratio, modes.items[i].level * lowpass(modes.items[i].ratio));
    }
    // The small floor keeps the division defined when the list is empty or all its levels are
    // zero.
    double top = 1e-9;
    for (const auto& e : out) top = std::max(top, e.second);
    for (auto& e : out) e.second /= top;
    return out;
}

}  // namespace briskkeys
