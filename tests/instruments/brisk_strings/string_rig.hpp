// Renders a BriskGuitar or BriskBass state straight from timed events, in
// blocks as the engine runs it, and the measures their tests share.
// Thread rule: test thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../../support/midi_events.hpp"
#include "../../support/pitch_measure.hpp"
#include "../../support/signal.hpp"
#include "base/midi.hpp"

namespace strings_rig {

inline constexpr double SAMPLE_RATE = 48000.0;

// An event at a frame of the whole render.
struct At {
    std::uint64_t frame = 0;
    midi::Ev ev;
};

inline At on_at(std::uint64_t frame, std::uint8_t note, std::uint8_t vel = 100) {
    return {frame, events::on(note, vel)};
}
inline At off_at(std::uint64_t frame, std::uint8_t note) { return {frame, events::off(note)}; }
inline At bend_at(std::uint64_t frame, float semis) { return {frame, events::ev(midi::PITCH_BEND, 0, 0, semis)}; }
inline At cc_at(std::uint64_t frame, std::uint8_t num, std::uint8_t value) {
    return {frame, events::cc(num, value)};
}

// Adds `frames` frames of the state's sound, block by block, into a stereo
// pair that starts at `fill`.
template <class State, class Params>
sig::Stereo render_strings(State& st, const Params& p, std::vector<At> evs, std::size_t frames, std::size_t block = 512,
                   float fill = 0.0f) {
    std::stable_sort(evs.begin(), evs.end(), [](const At& a, const At& b) { return a.frame < b.frame; });
    sig::Stereo out(frames, fill);
    std::vector<midi::Ev> list;
    std::size_t next = 0;
    for (std::size_t start = 0; start < frames; start += block) {
        const std::size_t n = std::min(block, frames - start);
        list.clear();
        while (next < evs.size() && evs[next].frame < start + n) {
            midi::Ev e = evs[next].ev;
            e.offset = evs[next].frame >= start ? evs[next].frame - start : 0;
            list.push_back(e);
            ++next;
        }
        st.process(p, list.data(), list.size(), out.l.data() + start, out.r.data() + start, n);
    }
    return out;
}

using sig::mono;

using pm::note_hz;

// Amplitude of the component at hz over [from, to) under a Hann window,
// turning one phasor instead of taking a sine per sample.
inline double level_at(const std::vector<float>& v, double hz, double fs, std::size_t from, std::size_t to) {
    const std::size_t n = to - from;
    const double step = 2.0 * sig::PI * hz / fs, wstep = 2.0 * sig::PI / static_cast<double>(n);
    double c = 1.0, s = 0.0, wc = std::cos(0.5 * wstep), ws = std::sin(0.5 * wstep);
    const double dc = std::cos(step), ds = std::sin(step), dwc = std::cos(wstep), dws = std::sin(wstep);
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * wc;
        re += w * v[from + i] * c;
        im -= w * v[from + i] * s;
        wsum += w;
        const double c2 = c * dc - s * ds;
        s = s * dc + c * ds;
        c = c2;
        const double w2 = wc * dwc - ws * dws;
        ws = ws * dwc + wc * dws;
        wc = w2;
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// The fundamental near `hz` (within a semitone) over [from, to): the
// strongest component there, found on a coarse grid and refined by golden
// section to well under a cent.
inline double strings_fundamental(const std::vector<float>& v, double fs, double hz, std::size_t from, std::size_t to) {
    const double lo = hz * 0.944, hi = hz * 1.059, step = (hi - lo) / 40.0;
    double best = lo, amp = -1.0;
    for (double f = lo; f <= hi; f += step) {
        const double a = level_at(v, f, fs, from, to);
        if (a > amp) amp = a, best = f;
    }
    double a = best - step, b = best + step;
    const double g = 0.6180339887498949;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = level_at(v, c, fs, from, to), fd = level_at(v, d, fs, from, to);
    for (int i = 0; i < 30; ++i) {
        if (fc > fd) {
            b = d, d = c, fd = fc, c = b - g * (b - a), fc = level_at(v, c, fs, from, to);
        } else {
            a = c, c = d, fc = fd, d = a + g * (b - a), fd = level_at(v, d, fs, from, to);
        }
    }
    return 0.5 * (a + b);
}

// The first frame where |x| rises above `threshold`.
inline std::size_t first_above(const std::vector<float>& x, float threshold, std::size_t from = 0) {
    for (std::size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return i;
    return x.size();
}

}  // namespace strings_rig
