// What automation shows in words: target names, lane values in their unit,
// pattern cycle lengths; and the normalising of a value in a target's unit.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "automation/automation.hpp"

namespace automation {
namespace {

using detail::clamp01;

// The format must take exactly one double; output beyond 63 characters is cut off by snprintf.
std::string print(const char* format, double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, x);
    return buf;
}

// A signed number with one decimal; a value that rounds to zero reads +0.0.
std::string signed1(double x) {
    // Assigning 0.0 also drops a minus sign: -0.04 would otherwise print as -0.0.
    if (std::fabs(x) < 0.05) x = 0.0;
    return print("%+.1f", x);
}

}  // namespace

// Turns a plain value back into 0..1, the way opposite to from_norm. A description's range takes
// precedence over the target's built-in one.
float target_to_norm(const Target& target, const std::optional<params::Info>& info, float v) {
    float x = v;
    if (info) {
        // On a logarithmic range of 20 to 20000, 200 gives log(10) / log(1000), about 0.333.
        // Raising v to at least lo keeps the logarithm away from zero and negative input. The
        // straight branch floors its divisor, so a range with equal ends does not divide by zero.
        if (info->log && info->lo > 0.0f)
            x = std::log(std::fmax(v, info->lo) / info->lo) / std::log(info->hi / info->lo);
        else
            x = (v - info->lo) / std::fmax(info->hi - info->lo, 1e-9f);
        return clamp01(x);
    }
    // These ranges mirror target_from_norm and have to change together with it: Volume at -27 dB
    // gives 33 / 66 = 0.5.
    switch (target.index()) {
        case target_kind<Volume>:
        case target_kind<Send>: x = (v + 60.0f) / 66.0f; break;
        case target_kind<Pan>: x = (v + 1.0f) / 2.0f; break;
        case target_kind<Width>: x = v / 2.0f; break;
        case target_kind<CompThreshold>: x = (v + 60.0f) / 60.0f; break;
        // 6.9077554 is the natural logarithm of 1000, which undoes 20 * 1000^x: 20 Hz gives 0 and
        // 20000 Hz gives 1.
        case target_kind<SynthCutoff>: x = std::log(std::fmax(v, 20.0f) / 20.0f) / 6.9077554f; break;
        case target_kind<SynthEnv>: x = (v + 6.0f) / 12.0f; break;
        case target_kind<SynthVolume>: x = (v + 36.0f) / 42.0f; break;
        default: break;
    }
    return clamp01(x);
}

std::string target_label(const Target& t) {
    switch (t.index()) {
        case target_kind<Volume>: return "Volume";
        case target_kind<Pan>: return "Pan";
        case target_kind<Width>: return "Width";
        // Sends are stored from 0 and shown from 1.
        case target_kind<Send>: return "Send " + std::to_string(std::get<Send>(t).value + 1);
        case target_kind<CompThreshold>: return "Comp threshold";
        case target_kind<SynthCutoff>: return "Ferrovox cutoff";
        case target_kind<SynthReso>: return "Ferrovox resonance";
        case target_kind<SynthDrive>: return "Ferrovox drive";
        case target_kind<SynthEnv>: return "Ferrovox filter env";
        case target_kind<SynthFm>: return "Ferrovox FM";
        case target_kind<SynthFx>: return "Ferrovox FX amount";
        case target_kind<SynthReverb>: return "Ferrovox Nebulo mix";
        case target_kind<SynthVolume>: return "Ferrovox volume";
        case target_kind<Inst>: return "Instrument parameter " + std::to_string(std::get<Inst>(t).value);
        // Reached by Fx alone; a new target kind needs its own case, because std::get throws on
        // any other alternative.
        default: return "Effect parameter " + std::to_string(std::get<Fx>(t).param());
    }
}

std::string Lane::format(float v) const {
    if (info) {
        if (info->switch_) return v >= 0.5f ? "On" : "Off";
        const double x = from_norm(v);
        const double a = std::fabs(x);
        // Decimals shrink as the size grows: 1.234 reads 1.23, 12.34 reads 12.3 and 123.4 reads
        // 123. The choice is made before rounding, so 99.97 reads 100.0.
        return print(a >= 100.0 ? "%.0f" : (a >= 10.0 ? "%.1f" : "%.2f"), x);
    }
    const double x = target_from_norm(target, clamp01(v));
    switch (target.index()) {
        case target_kind<Volume>:
        case target_kind<Send>:
        case target_kind<CompThreshold>:
        case target_kind<SynthVolume>:
            // Ranges that start at -60 dB show their lowest half decibel as silence; SynthVolume
            // ends at -36 and does not get here.
            if (x <= -59.5) return "-inf dB";
            return signed1(x) + " dB";
        case target_kind<Pan>:
            if (std::fabs(x) < 0.01) return "C";
            // A pan of -0.25 reads "25 L"; the sign survives only as the letter.
            return print("%.0f", std::fabs(x) * 100.0) + (x < 0 ? " L" : " R");
        case target_kind<SynthCutoff>:
            if (x >= 1000.0) return print("%.1f kHz", x / 1000.0);
            return print("%.0f Hz", x);
        case target_kind<SynthEnv>:
            return signed1(x) + " oct";
        default:  // Width, the 0..1 targets, Inst and Fx without a description
            return print("%.0f", x * 100.0) + "%";
    }
}

namespace {

struct Division {
    double beats;
    const char* name;
};
// One beat is a quarter note and a bar is four beats. A triplet lasts two thirds of its plain
// note: 1/8 T is 0.5 * 2 / 3. division_lengths keeps this order.
constexpr Division DIVISIONS[] = {
    {0.125, "1/32"}, {1.0 / 6.0, "1/16 T"}, {0.25, "1/16"}, {1.0 / 3.0, "1/8 T"},
    {0.5, "1/8"},    {2.0 / 3.0, "1/4 T"},  {1.0, "1/4"},   {2.0, "1/2"},
    {4.0, "1 bar"},  {8.0, "2 bars"},       {16.0, "4 bars"}, {32.0, "8 bars"},
};

}  // namespace

std::string division_name(double beats) {
    for (const auto& n : DIVISIONS)
        if (std::fabs(beats - n.beats) <= 0.000001) return n.name;
    return print("%.2f beats", beats);
}

std::span<const double> division_lengths() {
    // Built on the first call and static, so the returned span stays valid after the function
    // returns.
    static const auto lengths = [] {
        std::array<double, std::size(DIVISIONS)> out{};
        for (std::size_t k = 0; k < out.size(); ++k) out[k] = DIVISIONS[k].beats;
        return out;
    }();
    return lengths;
}

}  // namespace automation
