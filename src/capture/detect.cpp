// Take detection and judging: the input meter, the room's noise floor, the
// onset of a played note (or the note played over MIDI), the end of a take,
// and the trimming, fading, judging and looping of a finished take.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/midi.hpp"
#include "capture/capture.hpp"
#include "tutora/tutora_build.hpp"

namespace tutora_capture {

namespace {

float max_abs(std::span<const float> v) {
    float m = 0.0f;
    for (const float x : v) m = std::max(m, std::fabs(x));
    return m;
}

std::uint64_t sat_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Mean square over every channel of frames [a, b).
double mean_square(const std::vector<std::vector<float>>& ch, std::uint64_t a, std::uint64_t b) {
    double sum = 0.0;
    std::uint64_t count = 0;
    for (const auto& c : ch)
        for (std::uint64_t i = a; i < b && i < c.size(); ++i) {
            sum += double(c[i]) * double(c[i]);
            ++count;
        }
    return count ? sum / double(count) : 0.0;
}

// The frames of an upward zero crossing: x[i - 1] <= 0 < x[i].
bool rises(const std::vector<float>& x, std::uint64_t i) { return i > 0 && i < x.size() && x[i - 1] <= 0 && x[i] > 0; }

// A MIDI data byte for a key (a session file may hold keys above 127).
std::uint8_t key_byte(std::uint8_t note) { return std::min<std::uint8_t>(note, 127); }

using Channels = std::vector<std::vector<float>>;

// Every channel as long as the first, its mean taken away.
void remove_offsets(Channels& ch) {
    const std::uint64_t L = ch[0].size();
    for (auto& c : ch) {
        c.resize(L, 0.0f);
        double sum = 0.0;
        for (const float x : c) sum += x;
        const float mean = L ? static_cast<float>(sum / double(L)) : 0.0f;
        for (float& x : c) x -= mean;
    }
}

std::size_t clipped_samples(const Channels& ch) {
    std::size_t clips = 0;
    for (const auto& c : ch)
        for (const float x : c) clips += std::fabs(x) >= 0.99f;
    return clips;
}

// The first frame where any channel rises above `threshold`; 0 when none does.
std::uint64_t first_loud(const Channels& ch, float threshold) {
    const std::uint64_t L = ch[0].size();
    for (std::uint64_t i = 0; i < L; ++i) {
        bool loud = false;
        for (const auto& c : ch) loud = loud || std::fabs(c[i]) > threshold;
        if (loud) return i;
    }
    return 0;
}

// Where the held note gives way to its release: near the release's note-off
// (or the middle of the take), the 10 ms window loudest against the one
// 50 ms after it.
std::uint64_t release_start(const Session& s, const Channels& ch) {
    const std::uint64_t L = ch[0].size();
    const std::uint64_t w = std::max<std::uint64_t>(s.frames(0.01f), 1);
    const std::uint64_t R = s.release_at ? *s.release_at : L / 2;
    const std::uint64_t lo = sat_sub(R, s.frames(0.3f));
    std::uint64_t hi = std::min(R + s.frames(1.2f), sat_sub(L, 6 * w));
    hi = std::min(std::max(hi, lo + 6 * w), L);
    double best = 0.0;
    std::uint64_t at = R;
    for (std::uint64_t c = lo; c + 6 * w < hi; c += std::max<std::uint64_t>(w / 2, 1)) {
        const double e1 = mean_square(ch, c, c + w), e2 = mean_square(ch, c + 5 * w, c + 6 * w);
        const double score = (e1 + 1e-12) / (e2 + 1e-12);
        if (score > best) {
            best = score;
            at = c;
        }
    }
    return at;
}

// The end of the take from `A` on: the last stretch above the quiet level
// `quiet`, plus a little.
std::uint64_t take_end(const Session& s, const Channels& ch, std::uint64_t A, float quiet) {
    const std::uint64_t L = ch[0].size();
    const std::uint64_t w = std::max<std::uint64_t>(s.frames(0.01f), 1);
    std::uint64_t B = L;
    while (B > A + w) {
        if (std::sqrt(mean_square(ch, B - w, B)) >= 1.2 * quiet) break;
        B -= w;
    }
    return std::min(B + s.frames(0.08f), L);
}

// Frames [A, B) kept, faded in up to the first loud frame F (at most 2 ms)
// and faded out over the last quarter (at most 60 ms).
void trim_and_fade(const Session& s, Channels& ch, std::uint64_t A, std::uint64_t B, std::uint64_t F) {
    for (auto& c : ch) c = std::vector<float>(c.begin() + std::ptrdiff_t(A), c.begin() + std::ptrdiff_t(B));
    const std::uint64_t n = B - A;
    const std::uint64_t f1 = std::max<std::uint64_t>(1, std::min(sat_sub(F, A), s.frames(0.002f)));
    const std::uint64_t f2 = std::max<std::uint64_t>(1, std::min(n / 4, s.frames(0.06f)));
    for (auto& c : ch) {
        for (std::uint64_t i = 0; i < std::min(f1, n); ++i) c[i] *= static_cast<float>(i) / static_cast<float>(f1);
        for (std::uint64_t j = 0; j < std::min(f2, n); ++j)
            c[n - 1 - j] *= static_cast<float>(j) / static_cast<float>(f2);
    }
}

// The lowest and highest sample of each of 240 equal stretches of `x`.
std::vector<std::pair<float, float>> overview(const std::vector<float>& x) {
    const std::uint64_t n = x.size();
    std::vector<std::pair<float, float>> wave(240, {0.0f, 0.0f});
    for (std::uint64_t i = 0; i < 240; ++i) {
        const std::uint64_t a = std::min(i * n / 240, n);
        const std::uint64_t b = std::min(std::max(i * n / 240 + 1, (i + 1) * n / 240), n);
        for (std::uint64_t j = a; j < b; ++j) {
            wave[i].first = std::min(wave[i].first, x[j]);
            wave[i].second = std::max(wave[i].second, x[j]);
        }
    }
    return wave;
}

// What a sustained note sounded as when it missed the step's note (in any
// octave) by more than 0.6 semitones, from frame `from` on: "heard D4 (+70 ct
// off C4)"; empty when it was the note, or no pitch was found.
std::string note_heard(const Session& s, const Channels& ch, std::uint64_t from, std::uint8_t note) {
    const std::uint64_t n = ch[0].size();
    std::vector<float> mix(n, 0.0f);
    for (const auto& c : ch)
        for (std::uint64_t i = 0; i < n; ++i) mix[i] += c[i];
    for (float& x : mix) x /= static_cast<float>(ch.size());
    from = std::min(from, n);
    if (const auto p = tutora_build::detect_pitch(mix.data() + from, n - from, s.sr)) {
        const float d = *p - static_cast<float>(note);
        const float o = std::round(d / 12.0f) * 12.0f;
        if (std::fabs(d - o) > 0.6f) {
            const auto key = static_cast<std::uint8_t>(std::clamp(std::round(*p), 0.0f, 127.0f));
            char cents[32];
            std::snprintf(cents, sizeof cents, "%+.0f", static_cast<double>(100.0f * (d - o)));
            return "heard " + midi::note_name(key) + " (" + cents + " ct off " + midi::note_name(note) + ")";
        }
    }
    return {};
}

// The loop of a sustained sound trimmed from frame A of the take: its end at
// an upward zero crossing just before the level falls away, its start at
// the crossing whose lead-in matches the end's best; the channels crossfade
// into the loop's end. None where the sound holds too short a steady part.
std::optional<std::pair<std::uint64_t, std::uint64_t>> loop_points(const Session& s, Channels& ch, std::uint64_t A) {
    const std::uint64_t n = ch[0].size();
    const auto& x = ch[0];
    if (n < s.frames(0.8f)) return std::nullopt;
    const std::uint64_t h = std::max<std::uint64_t>(s.frames(0.02f), 1);
    const std::uint64_t len = n / h;
    std::vector<float> env(len);
    for (std::uint64_t j = 0; j < len; ++j) {
        float sum = 0.0f;
        for (std::uint64_t i = j * h; i < (j + 1) * h; ++i) sum += x[i] * x[i];
        env[j] = std::sqrt(sum / static_cast<float>(h));
    }
    const std::uint64_t a = std::min(s.frames(0.25f) / h, len);
    const std::uint64_t b = s.note_on ? std::min(sat_sub(s.frames(s.set.hold), A) / h, len) : len;
    if (b <= a + 4) return std::nullopt;
    std::vector<float> sorted(env.begin() + std::ptrdiff_t(a), env.begin() + std::ptrdiff_t(b));
    std::sort(sorted.begin(), sorted.end());
    const float M = sorted[(b - a) / 2];
    std::uint64_t e = b;
    for (std::uint64_t j = a; j < b; ++j)
        if (env[j] < 0.35f * M) {
            e = j;
            break;
        }
    const std::uint64_t s0 = h * a, s1 = h * e;
    if (s1 < s0 + s.frames(0.5f)) return std::nullopt;
    std::optional<std::uint64_t> e1;
    for (std::uint64_t i = std::max<std::uint64_t>(sat_sub(s1, s.frames(0.1f)), 1); i < std::min(s1, n); ++i)
        if (rises(x, i)) e1 = i;
    if (!e1) return std::nullopt;
    const std::uint64_t E1 = *e1;
    const std::uint64_t V = std::min<std::uint64_t>(E1 / 4, 256);
    const std::uint64_t lo = s0 + std::max<std::uint64_t>(sat_sub(E1, s0), 1) / 5;
    const std::uint64_t hi = sat_sub(E1, s.frames(0.3f));
    if (hi <= lo) return std::nullopt;
    std::optional<std::uint64_t> e0;
    double best = 0.0;
    for (std::uint64_t c = std::max<std::uint64_t>(lo, 1); c < std::min(hi, n); ++c) {
        if (!rises(x, c) || c <= V) continue;
        double cost = 0.0;
        for (std::uint64_t k = 0; k < V; ++k) {
            const double dd = double(x[E1 - V + k]) - double(x[c - V + k]);
            cost += dd * dd;
        }
        if (!e0 || cost < best) {
            best = cost;
            e0 = c;
        }
    }
    if (!e0) return std::nullopt;
    const std::uint64_t E0 = *e0;
    const std::uint64_t X = std::min({s.frames(0.05f), (E1 - E0) / 3, E0});
    for (auto& c : ch)
        for (std::uint64_t k = 0; k < X; ++k) {
            const float t = static_cast<float>(std::numbers::pi / 2.0) * static_cast<float>(k) /
                            static_cast<float>(X);
            c[E1 - X + k] = std::cos(t) * c[E1 - X + k] + std::sin(t) * c[E0 - X + k];
        }
    return std::pair{E0, E1};
}

// The step after `current` (round the list) that has no take yet; the
// list's size when every step has one.
std::size_t next_without_take(const std::vector<Step>& steps, std::size_t current) {
    const std::size_t count = steps.size();
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t j = (current + i) % count;
        if (!steps[j].file) return j;
    }
    return count;
}

}  // namespace

std::uint64_t Session::frames(float seconds) const {
    const float v = sr * seconds;
    return v > 0 ? static_cast<std::uint64_t>(v) : 0;
}

bool Session::self_played() const { return is_synth(set.prof().kind) && !set.midi_out.empty(); }

void Session::reset_take() {
    take_l.clear();
    take_r.clear();
    release_at.reset();
    note_on.reset();
    release_due = false;
    note_off_sent = false;
    tail = 0;
    quiet = 0;
    since_onset = 0;
}

void Session::next_phase_after_pause() {
    reset_take();
    phase = {current < steps.size() ? Phase::Wait : Phase::Done, 0};
}

void Session::feed(std::span<const float> left, std::span<const float> right, std::vector<Event>& events) {
    const std::size_t n = std::min(left.size(), right.size());
    left = left.first(n);
    right = right.first(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float m = std::max(std::fabs(left[i]), std::fabs(right[i]));
        if (m > level) level = m;
        if (m >= 0.999f) clipped = true;
    }
    const float T = std::max({3.0f * floor_peak, 10.0f * floor, 0.004f});
    // A step moved past the end from outside (or a session without steps)
    // has nothing left to record.
    if ((phase.name == Phase::Wait || phase.name == Phase::Record) && current >= steps.size()) {
        current = steps.size();
        reset_take();
        phase = {Phase::Done, 0};
        return;
    }
    switch (phase.name) {
        case Phase::Floor: {
            take_l.insert(take_l.end(), left.begin(), left.end());
            take_r.insert(take_r.end(), right.begin(), right.end());
            if (phase.left > n) {
                phase.left -= n;
                break;
            }
            double sum = 0.0;
            for (const float x : take_l) sum += double(x) * double(x);
            floor = static_cast<float>(std::sqrt(sum / double(std::max<std::size_t>(take_l.size(), 1))));
            floor_peak = max_abs(take_l);
            next_phase_after_pause();
            break;
        }
        case Phase::Wait: {
            if (self_played()) {
                const float p = std::max(max_abs(left), max_abs(right));
                if (p < T)
                    quiet += n;
                else
                    quiet = 0;
                if (sr * 0.4f <= static_cast<float>(quiet)) {
                    const Step& s = steps.at(current);
                    unsigned v = (127u * (s.layer + 1u)) / std::max<unsigned>(s.layers, 1);
                    if (v <= 1) v = 1;
                    events.push_back(Midi{{static_cast<std::uint8_t>(0x90 + channel_nibble(set.channel)), key_byte(s.note),
                                           static_cast<std::uint8_t>(std::min(v, 127u))}});
                    take_l.clear();
                    take_r.clear();
                    note_on = 0;
                    note_off_sent = false;
                    phase = {Phase::Record, 0};
                }
                break;
            }
            const std::uint64_t P = frames(0.25f);
            for (std::size_t i = 0; i < n; ++i) {
                pre_l.push_back(left[i]);
                pre_r.push_back(right[i]);
                if (std::max(std::fabs(left[i]), std::fabs(right[i])) > T) {
                    phase = {Phase::Record, 0};
                    const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(pre_l.size(), P));
                    take_l.assign(pre_l.end() - std::ptrdiff_t(keep), pre_l.end());
                    take_r.assign(pre_r.end() - std::ptrdiff_t(keep), pre_r.end());
                    const auto after_l = left.subspan(i + 1), after_r = right.subspan(i + 1);
                    take_l.insert(take_l.end(), after_l.begin(), after_l.end());
                    take_r.insert(take_r.end(), after_r.begin(), after_r.end());
                    since_onset = after_l.size();
                    pre_l.clear();
                    pre_r.clear();
                    after_samples(after_l, after_r, events);
                    return;
                }
            }
            if (pre_l.size() > 4 * P) {
                pre_l.erase(pre_l.begin(), pre_l.end() - std::ptrdiff_t(P));
                pre_r.erase(pre_r.begin(), pre_r.end() - std::ptrdiff_t(P));
            }
            break;
        }
        case Phase::Record:
            take_l.insert(take_l.end(), left.begin(), left.end());
            take_r.insert(take_r.end(), right.begin(), right.end());
            if (note_on) *note_on += n;
            since_onset += n;
            after_samples(left, right, events);
            break;
        case Phase::Gap:
            if (phase.left > n) {
                phase.left -= n;
                break;
            }
            next_phase_after_pause();
            break;
        case Phase::Paused:
        case Phase::Done: break;
    }
}

void Session::after_samples(std::span<const float> left, std::span<const float> right, std::vector<Event>& events) {
    const Step& s = steps.at(current);
    const float Q = std::max(2.0f * floor, 0.0004f);
    const std::uint64_t H = frames(set.hold);
    if (note_on && *note_on >= H && !note_off_sent) {
        events.push_back(Midi{{static_cast<std::uint8_t>(0x80 + channel_nibble(set.channel)), key_byte(s.note), 0}});
        note_off_sent = true;
    }
    if (s.part.kind == PartKind::Release && !release_at && since_onset >= H) {
        release_at = take_l.size();
        release_due = true;
    }
    const std::size_t k = std::min(left.size(), right.size());
    const std::size_t w20 = std::max<std::size_t>(frames(0.02f), 1);
    for (std::size_t a = 0; a < k; a += w20) {
        const std::size_t m = std::min(w20, k - a);
        float sum = 0.0f;
        for (std::size_t i = a; i < a + m; ++i) sum += left[i] * left[i] + right[i] * right[i];
        const float r = std::sqrt(sum / static_cast<float>(std::max<std::size_t>(2 * m, 1)));
        if (r < Q)
            tail += m;
        else
            tail = 0;
    }
    const float L = static_cast<float>(take_l.size());
    const float E = sr * (set.max_secs + (note_on ? set.hold : 0.0f));
    const std::uint64_t N = s.part.is_noise() ? frames(0.35f) : frames(0.6f);
    const bool holding = note_on && !note_off_sent;
    const bool awaiting_release = s.part.kind == PartKind::Release && !release_at;
    const bool ended = L > E || (!holding && !awaiting_release && since_onset > frames(0.15f) && tail >= N);
    if (ended) finish(events);
}

void Session::finish(std::vector<Event>& events) {
    const Step step = steps.at(current);
    const Profile& prof = set.prof();
    const float T = std::max({3.0f * floor_peak, 10.0f * floor, 0.004f});
    const float Q = std::max(2.0f * floor, 0.0004f);

    // 1-2. Channels without their offset.
    Channels ch;
    ch.push_back(std::move(take_l));
    if (set.right) ch.push_back(std::move(take_r));
    take_l.clear();
    take_r.clear();
    remove_offsets(ch);
    const std::uint64_t L = ch[0].size();
    // 3. Clipped samples.
    const std::size_t clips = clipped_samples(ch);
    // 4. The first loud frame.
    const std::uint64_t F = first_loud(ch, T);
    std::uint64_t A = sat_sub(F, frames(0.01f));
    // 5. A release starts where the held note gives way to the release.
    if (step.part.kind == PartKind::Release) A = sat_sub(release_start(*this, ch), frames(0.03f));
    A = std::min(A, L);
    // 6. The end: the last stretch above the quiet level, plus a little.
    const std::uint64_t B = take_end(*this, ch, A, Q);
    // 7-8. Trim and fade.
    trim_and_fade(*this, ch, A, B, F);
    const std::uint64_t n = B - A;
    // 9-10. Peak and overview.
    float peak = 0.0f;
    for (const auto& c : ch) peak = std::max(peak, max_abs(c));
    wave = overview(ch[0]);
    // 11-12. Rejections: the step is played again.
    if (clips >= 3 && !self_played()) {
        message = "That take clipped: turn the input gain down a little (or play a touch softer) and play it again.";
        reset_take();
        phase = {Phase::Gap, frames(0.8f)};
        return;
    }
    if (n < frames(0.05f) || peak < T) {
        message = "Nothing much was heard: play it again.";
        reset_take();
        phase = {Phase::Gap, frames(0.5f)};
        return;
    }
    // 13. The note heard.
    std::string heard;
    if ((step.part.kind == PartKind::Sustain || step.part.kind == PartKind::PedalDown) &&
        prof.kind != Kind::SynthKeys)
        heard = note_heard(*this, ch, sat_sub(F, A), step.note);
    // 14. Loop points of sustained sounds.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> looped;
    const bool staccato = step.part.articulation < prof.articulation_count &&
                          std::string_view(prof.articulations[step.part.articulation]) == "Staccato";
    if (step.part.kind == PartKind::Sustain &&
        (prof.kind == Kind::SynthPads || (prof.kind == Kind::StringsWinds && !staccato)))
        looped = loop_points(*this, ch, A);
    // 15-16. The verdict, and the take handed over.
    if (!heard.empty())
        message = "Saved, but " + heard + ": RETAKE if that was the wrong note.";
    else if (peak < 0.03f)
        message = "Saved. It is quiet: turn the gain up if you can.";
    else
        message.clear();
    Take take;
    take.looped = looped;
    take.channels = std::move(ch);
    take.note_heard = std::move(heard);
    take.step = current;
    take.peak = peak;
    events.emplace_back(std::move(take));
    // 17-18. On to the next step without a take.
    current = next_without_take(steps, current);
    reset_take();
    phase = {Phase::Gap, frames(0.5f)};
}

}  // namespace tutora_capture
