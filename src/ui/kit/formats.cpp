// Value formats and integer labels of knobs and steppers.
#include <cmath>
#include <cstdio>

#include "instruments/ferrovox/mod.hpp"
#include "ui/kit/device.hpp"

namespace device {

namespace fmt {

namespace {

std::string f(const char* pattern, double v) {
    char b[48];
    std::snprintf(b, sizeof b, pattern, v);
    return b;
}
// "+" before non-negative values, "-" before negative ones; a negative
// value that prints as zero, -0.0 included, keeps its minus.
std::string sign(const char* pattern, double v) {
    std::string s = f(pattern, std::fabs(v));
    return (std::signbit(v) ? "-" : "+") + s;
}
double whole_of(float v) { return double(std::lround(v)); }

}  // namespace

std::string signed_db(float v) { return sign("%.1f dB", v); }
std::string signed_oct(float v) { return sign("%.1f oct", v); }
std::string oct(float v) { return f("%.1f oct", v); }
std::string hz(float v) {
    if (v < 100.0f) return f("%.1f Hz", v);
    if (v < 1000.0f) return f("%.0f Hz", v);
    if (v < 10000.0f) return f("%.2f kHz", v / 1000.0);
    return f("%.1f kHz", v / 1000.0);
}
std::string secs(float v) {
    if (v < 0.1f) return f("%.1f ms", v * 1000.0);
    if (v < 1.0f) return f("%.0f ms", v * 1000.0);
    return f("%.2f s", v);
}
std::string hz2(float v) { return f("%.2f Hz", v); }
std::string hz1(float v) { return f("%.1f Hz", v); }
std::string ms1(float v) { return f("%.1f ms", v); }
std::string ms(float v) { return f("%.0f ms", v); }
std::string s_as_ms(float v) { return f("%.0f ms", double(v) * 1000.0); }
std::string percent(float v) { return f("%.0f%%", double(v) * 100.0); }
std::string detune_span(float v) { return "\xC2\xB1" + f("%.0f ct", double(v) * 40.0); }
std::string cents_span(float v) { return f("%.1f ct", double(v) * 2.2); }
std::string signed_cents(float v) { return sign("%.0f ct", v); }
std::string st2(float v) { return f("%.2f st", v); }
std::string signed_st(float v) { return sign("%.1f st", v); }
// The value as it is, printed with no decimals (an exact half goes to the
// even neighbour) and always its sign: a negative value that prints as
// nought keeps its minus ("-0 st").
std::string whole_signed_st(float v) { return f("%+.0f st", v); }
std::string st_span(float v) { return "\xC2\xB1" + f("%.0f st", whole_of(v)); }
std::string signed2(float v) { return sign("%.2f", v); }
std::string whole(float v) { return f("%.0f", whole_of(v)); }
std::string seconds(float v) { return f("%.1f s", v); }
std::string sync_division(float v) {
    // the divisions the synthesizer's LFOs lock to
    const long last = long(synth::LFO_DIVS.size()) - 1;
    return synth::LFO_DIVS[std::size_t(std::clamp(std::lround(v), 0L, last))].label;
}

}  // namespace fmt

namespace labels {

std::string note_name(std::int32_t n) {
    static constexpr const char* NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const std::int32_t pc = ((n % 12) + 12) % 12;
    const std::int32_t octave = (n - pc) / 12 - 2;
    return std::string(NAMES[pc]) + std::to_string(octave);
}
std::string dynamics(std::int32_t n) { return std::to_string(n) + " DYNAMIC" + (n == 1 ? "" : "S"); }
std::string note_spacing(std::int32_t n) { return n == 1 ? "EVERY NOTE" : "EVERY " + std::to_string(n); }
std::string round_robins(std::int32_t n) { return n == 1 ? "1 TAKE" : std::to_string(n) + " ROUND ROBINS"; }
std::string range_start(std::int32_t n) { return "FROM " + note_name(n); }
std::string range_end(std::int32_t n) { return "TO " + note_name(n); }
std::string audio_input(std::int32_t n) { return "IN " + std::to_string(n); }
std::string midi_channel(std::int32_t n) { return "CH " + std::to_string(n); }
std::string hits(std::int32_t n) { return std::to_string(n) + " HITS"; }
std::string fm_ratio(std::int32_t n) {
    static constexpr const char* RATIOS[18] = {"0.25", "0.5", "1", "1.5", "2", "2.5", "3", "3.5", "4",
                                               "5",    "6",   "7", "8", "9",   "10", "11", "12", "16"};
    return std::string("Ratio  x") + RATIOS[std::clamp(n, 0, 17)];
}

}  // namespace labels

}  // namespace device
