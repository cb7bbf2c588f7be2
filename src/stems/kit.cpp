/*
 * Builds a drum kit out of separated drum stems: it finds the hits in each stem, cuts one good
 * example per drum into a WAV file and turns the hits into a note pattern. build_kit() fills an
 * Analysis step by step, and pad() needs all of it, because judging one hit means looking at the
 * hits of the other stems. Where a hit sounds alone in the unseparated source, the cut is taken
 * from there, otherwise from the stem. classify() is a simpler way to get stems, sorting the hits
 * of one recording into four by their spectrum and decay.
 */
#include "stems/kit.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "edit/session.hpp"
#include "base/text.hpp"

namespace stems {

namespace {

float peak_of(std::span<const float> x) {
    float p = 0;
    for (float v : x) p = std::max(p, std::abs(v));
    return p;
}

float largest_peak(const std::vector<Hit>& h) {
    float p = 0;
    for (const auto& x : h) p = std::max(p, x.peak);
    return p;
}

// Works on [from, to) clipped to the signal; an empty range gives 0, which clean() relies on for a
// hit at the very start.
double rms_over(std::span<const float> x, std::size_t from, std::size_t to) {
    to = std::min(to, x.size());
    if (from >= to) return 0.0;
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

// Working state of one build_kit() call. monos, hits and used run parallel to stems, index for
// index. stems and source are references, so they must outlive it.
struct Analysis {
    const std::vector<NamedAudio>& stems;
    const model::AudioRef& source;
    std::uint32_t rate;
    std::string folder, song;
    std::vector<std::vector<float>> monos{};
    std::vector<std::vector<Hit>> hits{};
    std::vector<bool> used{};
    std::vector<float> source_mono{};
    bool aligned = false;
    std::int64_t sixteenth = 1;
    std::size_t from_source = 0;
    Kit kit{};

    float fr() const { return float(rate); }

    // Whether hit `h` of stem `i` (cut `len` frames long) sounds alone in the
    // unseparated drums.
    bool clean(std::size_t i, const Hit& h, std::uint64_t len, bool lenient) const {
        const auto near = std::uint64_t(fr() * 0.02f);
        // The window runs from about 20 ms before the hit to the end of its cut; a hit of another
        // used stem inside it would be heard in the sample.
        const std::uint64_t ws = h.start > near ? h.start - near : 0, we = h.start + len;
        for (std::size_t j = 0; j < stems.size(); ++j) {
            if (j == i || !used[j]) continue;
            const float top = largest_peak(hits[j]);
            for (const auto& g : hits[j]) {
                if (g.start < ws || g.start >= we) continue;
                const auto apart = g.start > h.start ? g.start - h.start : h.start - g.start;
                // The lenient pass forgives a near-simultaneous hit weaker than half of its own
                // stem's loudest, which may be mere bleed.
                if (lenient && apart < near && g.peak < 0.5f * top) continue;
                return false;
            }
        }
        const auto n = source_mono.size();
        const auto s = std::size_t(h.start);
        const auto post_end = std::min<std::size_t>(s + std::size_t(fr() * 0.03f), n);
        if (s >= post_end) return false;
        const auto back = std::size_t(fr() * 0.03f), gap = std::size_t(fr() * 0.02f) / 10;
        const std::size_t pre_from = std::min(s > back ? s - back : 0, n), pre_to = std::min(s > gap ? s - gap : 0, n);
        // The source must also jump at the hit: the level from 30 ms to 2 ms before it has to be
        // under an eighth of the level in the 30 ms after. A hit at frame 0 has nothing before it
        // and passes, while a silent source fails because 0 is not below 0.
        return rms_over(source_mono, pre_from, pre_to) < 0.125 * rms_over(source_mono, s, post_end);
    }

    // One pad of stem `i` from its hits `group`; an error text ends the kit.
    std::optional<std::string> pad(std::size_t i, std::uint8_t key, const std::string& name,
                                   const std::vector<Hit>& group, float nominal, std::uint8_t choke) {
        // No hits means no pad, which is not an error.
        if (group.empty()) return std::nullopt;
        // The floor keeps the velocity division below from dividing by zero.
        const float mx = std::max(largest_peak(group), 1e-9f);
        std::vector<Hit> candidates;
        // Hit positions can be used in the source only if it lines up with the stems. The strict
        // pass goes first, and the lenient one runs only if that found nothing.
        if (aligned)
            for (bool lenient : {false, true}) {
                for (const auto& h : group)
                    if (h.peak > 0.5f * mx && clean(i, h, pad_length(monos[i], nominal, h.start, h.len, rate), lenient))
                        candidates.push_back(h);
                if (!candidates.empty()) break;
            }
        const auto& pool = candidates.empty() ? group : candidates;
        const float top = largest_peak(pool);
        const Hit* chosen = nullptr;
        float best = 0;
        for (const auto& h : pool) {
            if (!(h.peak > 0.3f * top)) continue;
            // Favours loud hits with little sound before them and enough length. Peak 0.8, pre 0.1
            // and half the nominal length score 0.8 * 0.8 * 0.65 = 0.416. Neither penalty can
            // reach zero, so a flawed hit can still be chosen, and on a tie the later one wins.
            const float score = h.peak * (1.0f - std::min(2.0f * h.pre, 0.9f)) *
                                (0.3f + 0.7f * std::min(float(h.len) / fr() / nominal, 1.0f));
            if (!chosen || score >= best) chosen = &h, best = score;
        }
        if (!chosen) return std::nullopt;
        const bool whole = !candidates.empty();
        const model::Audio& cut_from = whole ? *source : *stems[i].second;
        // Counts pads that come from unseparated audio, including the case where the stem is the
        // source itself.
        if (whole || stems[i].second == source) ++from_source;
        // The length is measured on the stem even when the cut comes from the source, so other
        // instruments do not stretch it.
        const auto e = pad_length(monos[i], nominal, chosen->start, chosen->len, rate);
        auto channels = cut_note(cut_from, chosen->start, chosen->start + e, rate, 0.0005f, 0.04f);
        const std::string path = (std::filesystem::path(folder) / (name + " - " + text::file_safe(song) + ".wav")).string();
        // Has to happen before the channels are moved into the pad.
        const std::string error = app::write_wav_float(path, channels, rate);
        if (!error.empty()) return "Could not write " + path + ": " + error;
        kit.pads.push_back({name, path,
                            std::make_shared<const model::Audio>(model::Audio::make(
                                std::filesystem::path(path).stem().string(), std::move(channels))),
                            key, choke});
        // Every hit of the group becomes a note, not just those considered for the cut. The
        // loudest gets velocity 127, and one at a quarter of its peak gets 0.5 * 97 + 30, rounded
        // to 79.
        for (const auto& h : group) {
            const auto vel = std::min(std::round(std::sqrt(h.peak / mx) * 97.0f + 30.0f), 127.0f);
            kit.pattern.push_back({key, std::uint8_t(vel), std::int64_t(h.start), std::max<std::int64_t>(1, sixteenth)});
        }
        return std::nullopt;
    }

    // Splits one tom stem into up to three drums by pitch. Hits without a detectable pitch are
    // left out of both pads and pattern.
    std::optional<std::string> toms(std::size_t i) {
        std::vector<std::pair<float, Hit>> pitched;
        for (const auto& h : hits[i]) {
            const auto from = std::min<std::size_t>(h.start, monos[i].size());
            const auto to = std::min<std::size_t>(h.start + h.len, monos[i].size());
            if (const auto p = pitch_of(std::span<const float>(monos[i]).subspan(from, to - from), rate))
                pitched.emplace_back(p->first, h);
        }
        if (pitched.empty()) return std::nullopt;
        std::stable_sort(pitched.begin(), pitched.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<float, std::size_t>> steps;  // size and the index after it
        for (std::size_t k = 1; k < pitched.size(); ++k) {
            // The distance in semitones between neighbours in pitch order: 100 to 150 is about 7.
            // Steps above 2 may separate two drums, and only the two largest are used.
            const float st = 12.0f * std::log2(pitched[k].first / pitched[k - 1].first);
            if (st > 2.0f) steps.emplace_back(st, k);
        }
        std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        if (steps.size() > 2) steps.resize(2);
        std::vector<std::size_t> cuts;
        for (const auto& s : steps) cuts.push_back(s.second);
        std::sort(cuts.begin(), cuts.end());
        std::vector<std::vector<Hit>> groups(1);
        for (std::size_t k = 0; k < pitched.size(); ++k) {
            // A cut is the index of the first hit of a new group: cuts 2 and 4 among six hits give
            // 0-1, 2-3 and 4-5.
            if (std::find(cuts.begin(), cuts.end(), k) != cuts.end()) groups.emplace_back();
            groups.back().push_back(pitched[k].second);
        }
        // Each group's hits back in time order for its pattern notes.
        for (auto& g : groups)
            std::stable_sort(g.begin(), g.end(), [](const Hit& a, const Hit& b) { return a.start < b.start; });
        struct Row {
            std::uint8_t key;
            const char* name;
        };
        std::vector<Row> rows;
        // Groups run from low to high pitch, so the rows must be listed the same way.
        if (groups.size() == 1) rows = {{45, "Tom"}};
        else if (groups.size() == 2) rows = {{41, "Floor Tom"}, {48, "High Tom"}};
        else rows = {{41, "Floor Tom"}, {45, "Mid Tom"}, {48, "High Tom"}};
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (auto e = pad(i, rows[g].key, rows[g].name, groups[g], 0.5f, 0)) return e;
        return std::nullopt;
    }
};

// One-pole low-pass run from rest.
std::vector<float> low_pass(std::span<const float> x, double hz, std::uint32_t rate) {
    const double a = std::exp(-2.0 * std::numbers::pi * hz / double(rate));
    std::vector<float> y(x.size());
    double v = 0;
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = float(v = a * v + (1.0 - a) * x[i]);
    return y;
}

}  // namespace

// Copies each detected hit into one of four stems as long as the source and otherwise silent, so
// positions stay comparable with the source.
std::vector<NamedAudio> classify(const model::Audio& source, std::uint32_t rate) {
    const auto m = mono(source);
    const std::size_t frames = source.channels.empty() ? 0 : source.channels[0].size();
    const char* names[] = {"kick", "snare", "hihat", "cymbals"};
    std::vector<std::vector<std::vector<float>>> bufs(
        4, std::vector<std::vector<float>>(source.channels.size(), std::vector<float>(frames, 0.0f)));
    for (const auto& h : hits(m, rate, 2.0f)) {
        const auto from = std::min<std::size_t>(h.start, m.size());
        const auto to = std::min<std::size_t>(h.start + h.len, m.size());
        // At most the first 60 ms decide the kind, though the whole hit is copied.
        const std::size_t n = std::min<std::size_t>(to - from, std::size_t(float(rate) * 0.06f));
        if (n == 0) continue;
        const auto w = std::span<const float>(m).subspan(from, n);
        // The cap at 0.45 of the rate keeps the cutoff under half the sample rate when that is
        // low.
        const auto lp1 = low_pass(w, std::min(double(rate) * 0.45, 150.0), rate);
        const auto lp2 = low_pass(w, std::min(double(rate) * 0.45, 20000.0), rate);
        const auto lp3 = low_pass(lp2, 6000.0, rate);
        double low = 0, high = 0, ms = 0;
        for (std::size_t i = 0; i < n; ++i) {
            low += double(lp1[i]) * lp1[i];
            // The high band is what a 20 kHz low-pass lets through minus what a further 6 kHz one
            // keeps.
            high += double(lp2[i] - lp3[i]) * (lp2[i] - lp3[i]);
            ms += double(w[i]) * w[i];
        }
        low /= double(n), high /= double(n), ms = std::max(ms / double(n), 1e-12);
        // The one-pole split passes at most (2a / (1 + a))^2 of the power
        // above 6 kHz (a third of it at 48 kHz), so the high band's share is
        // measured against that most, or no sound could ever be a cymbal.
        const double a3 = std::exp(-2.0 * std::numbers::pi * 6000.0 / double(rate));
        const double most = std::pow(2.0 * a3 / (1.0 + a3), 2.0);
        // Low energy is tested first, so a kick with a bright click is still a kick. Bright hits
        // split by decay into cymbals and hi-hat, and whatever is left is a snare.
        const std::size_t kind = low / ms > 0.45 ? 0 : high / (ms * most) > 0.45 ? (h.decay > 0.4f ? 3 : 2) : 1;
        for (std::size_t c = 0; c < source.channels.size(); ++c)
            for (std::size_t k = from; k < to && k < source.channels[c].size(); ++k) bufs[kind][c][k] = source.channels[c][k];
    }
    std::vector<NamedAudio> out;
    for (std::size_t k = 0; k < 4; ++k)
        out.emplace_back(names[k], std::make_shared<const model::Audio>(model::Audio::make(names[k], std::move(bufs[k]))));
    return out;
}

std::uint64_t pad_length(std::span<const float> stem_mono, float nominal, std::uint64_t start, std::uint64_t len,
                         std::uint32_t rate) {
    const auto reach = std::uint64_t(nominal * 2.5f * float(rate));
    if (nominal < 0.4f) return std::min(len, reach);
    const auto from = std::min<std::size_t>(start, stem_mono.size());
    const auto env = window_rms(stem_mono.subspan(from, std::min<std::size_t>(reach, stem_mono.size() - from)), 256);
    float m = 0;
    for (std::size_t k = 0; k < 8 && k < env.size(); ++k) m = std::max(m, env[k]);
    std::size_t end = env.size();
    for (std::size_t k = 8; k < env.size(); ++k)
        if (env[k] < m * 0.01f) {
            end = k;
            break;
        }
    return std::max<std::uint64_t>(256, std::min<std::uint64_t>(reach, 256 * end));
}

std::variant<Kit, std::string> build_kit(const std::vector<NamedAudio>& stems, const model::AudioRef& source,
                                         std::uint32_t rate, double bpm, const std::string& folder,
                                         const std::string& song, bool drums_only, bool from_model,
                                         const Report& progress) {
    if (progress) progress("Cutting the drum hits…", 0.88f);
    // Filled by position, so the order of the first five fields of Analysis matters.
    Analysis a{stems, source, rate, folder, song};
    float g = 1e-6f;
    for (const auto& [name, audio] : stems) {
        // A null stem still gets an empty entry, which keeps the indices in step.
        a.monos.push_back(audio ? mono(*audio) : std::vector<float>{});
        g = std::max(g, peak_of(a.monos.back()));
    }
    // At 120 bpm and 48 kHz this is 6000 frames; without a tempo the notes are one frame long.
    a.sixteenth = bpm > 0 ? std::int64_t(double(rate) * 60.0 / bpm * 0.25) : 1;
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const float p = peak_of(a.monos[i]);
        std::vector<Hit> kept;
        // A stem far below the loudest one probably holds only leftovers, so it gets no hits. With
        // a loudest peak of 0.5 the limit is 0.03.
        if (!(p < 0.02f || p < 0.06f * g)) {
            const auto all = hits(a.monos[i], rate, stems[i].first == "cymbals" ? 4.0f : 1.6f);
            const float top = largest_peak(all);
            for (const auto& h : all)
                if (h.peak > 0.18f * top) kept.push_back(h);
        }
        a.hits.push_back(std::move(kept));
    }
    const auto near = std::uint64_t(float(rate) * 0.03f);
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const auto& name = stems[i].first;
        bool use = !a.hits[i].empty();
        // Toms and cymbals are dropped if at least 80% of their hits are shadows, lying within 30
        // ms of a hit more than twice as loud in another stem. Of 10 hits, 7 shadows keep the stem
        // and 8 drop it.
        if (use && (name == "toms" || name == "cymbals")) {
            std::size_t shadows = 0;
            for (const auto& h : a.hits[i]) {
                bool shadow = false;
                for (std::size_t j = 0; j < stems.size() && !shadow; ++j)
                    if (j != i)
                        for (const auto& o : a.hits[j])
                            if ((o.start > h.start ? o.start - h.start : h.start - o.start) < near && o.peak > 2.0f * h.peak)
                                shadow = true;
                shadows += shadow;
            }
            use = shadows * 10 < a.hits[i].size() * 8;
        }
        // Must be complete for all stems before the first pad is made, since clean() reads the
        // other stems' entries.
        a.used.push_back(use);
    }
    if (source) a.source_mono = mono(*source);
    // Equal length with the first stem is taken as being aligned.
    a.aligned = source && !a.monos.empty() && a.source_mono.size() == a.monos[0].size();

    // A stem with a name not handled here makes no pad, but its hits still count when clean()
    // looks for neighbours.
    for (std::size_t i = 0; i < stems.size(); ++i) {
        if (!a.used[i]) continue;
        const auto& name = stems[i].first;
        std::optional<std::string> error;
        if (name == "kick") error = a.pad(i, 36, "Kick", a.hits[i], 0.35f, 0);
        else if (name == "snare") error = a.pad(i, 38, "Snare", a.hits[i], 0.3f, 0);
        else if (name == "cymbals") error = a.pad(i, 49, "Crash", a.hits[i], 1.5f, 0);
        else if (name == "toms") error = a.toms(i);
        else if (name == "hihat") {
            std::vector<Hit> open, closed;
            for (const auto& h : a.hits[i]) (h.decay > 0.18f ? open : closed).push_back(h);
            const std::size_t all = std::max<std::size_t>(1, a.hits[i].size());
            // A kind needs two hits or a sixth of them all: a lone open hat among 6 passes, among
            // 7 it is dropped along with its note.
            auto enough = [&](const std::vector<Hit>& v) { return v.size() > 1 || 6 * v.size() >= all; };
            if (enough(closed)) error = a.pad(i, 42, "Closed Hat", closed, 0.12f, 1);
            if (!error && enough(open)) error = a.pad(i, 46, "Open Hat", open, 0.4f, 1);
        }
        // Stops at the first failure; files written for earlier pads remain on disk.
        if (error) return *error;
    }
    // Notes were added pad by pad, so they are put in time order here, with equal starts ordered
    // by key.
    std::stable_sort(a.kit.pattern.begin(), a.kit.pattern.end(), [](const midi::Note& x, const midi::Note& y) {
        return x.start != y.start ? x.start < y.start : x.pitch < y.pitch;
    });
    if (a.kit.pads.empty()) a.kit.notes.push_back("No clear drum hits were found");
    else if (from_model)
        a.kit.notes.push_back(std::to_string(a.from_source) + " of " + std::to_string(a.kit.pads.size()) +
                              " pads cut straight from the " + (drums_only ? "source" : "drum stem") + ", unseparated");
    return std::move(a.kit);
}

}  // namespace stems
