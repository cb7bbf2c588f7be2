// Stretch jobs: making them from the project, running them, and keeping the
// project's cache of finished renders.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "arrange/stretch.hpp"
#include "arrange/vocoder.hpp"
#include "model/model.hpp"
#include "base/sat.hpp"

namespace stretch {

namespace {

// Floor for the divisor in frames_per_beat, so a tempo of zero or below gives a huge but finite
// length instead of a division by zero.
constexpr double least_bpm = 0.000001;

tempo::Map map_of(const Job& j) { return tempo::Map{j.points, j.sample_rate, j.base_bpm}; }

// At 48000 Hz and 120 BPM a beat is 48000 * 60 / 120 = 24000 frames.
double frames_per_beat(double rate, double bpm) { return rate * 60.0 / std::max(bpm, least_bpm); }

std::int64_t source_frames(const Job& j) {
    return j.source ? static_cast<std::int64_t>(j.source->frames()) : 0;
}

// Renders longer than this many times their source (plus a second) are not
// made: no real tempo pair asks for it, and the memory would run out first.
constexpr double longest_ratio = 64.0;

}  // namespace

// Measures the source in beats at its own tempo, then asks the project's map when that many beats
// after the anchor have passed. With 96000 source frames at 100 BPM and 48000 Hz, Z is 28800 and
// the source lasts 3.33 beats; under a steady 120 BPM that is 80000 frames. The result is at least
// 1, even without a source.
std::int64_t Job::out_frames() const {
    const tempo::Map m = map_of(*this);
    const double X = m.beat_at(static_cast<double>(anchor));
    const double Z = frames_per_beat(source_rate, source_bpm);
    const double T = m.time_at(X + static_cast<double>(source_frames(*this)) / Z);
    return std::max<std::int64_t>(tempo::round_frame(T - static_cast<double>(anchor)), 1);
}

// Counts the samples of the finished render only, not the source or working memory. A missing
// source counts as one lane.
std::size_t Job::bytes() const {
    const std::size_t ch = source ? std::max<std::size_t>(source->lanes(), 1) : 1;
    return ch * static_cast<std::size_t>(out_frames()) * sizeof(float);
}

// Uses the job up: points and source are released, so it can run only once. With no tempo points
// and equal tempos the channels are copied unchanged, skipping the vocoder; an empty result there
// becomes one lane holding a single silent frame.
std::pair<std::uint64_t, model::AudioRef> Job::run() && {
    const std::vector<std::vector<float>> none;
    // Audio read in place is decoded whole for as long as the render lasts.
    const model::AudioRef lists = model::with_lists(source);
    // A reference into lists or none, so both must stay alive until the render is done.
    const auto& chans = lists ? lists->channels : none;
    const std::string name = source ? source->name : std::string();
    std::vector<std::vector<float>> out;
    if (points.empty() && std::abs(base_bpm - source_bpm) < 0.000000001) {
        out = chans;
        if (out.empty()) out.emplace_back(1, 0.0f);
    } else {
        const tempo::Map m = map_of(*this);
        const double X = m.beat_at(static_cast<double>(anchor));
        const double Z = frames_per_beat(source_rate, source_bpm);
        const std::int64_t L = out_frames();
        const std::int64_t anc = anchor;
        // Maps an output frame to a source position. Continuing the 100 to 120 BPM example, frame
        // 24000 is one beat in and reads source frame 28800. Before frame 0 the beat is held at
        // the anchor and F is added as it is, so -100 maps to -100.
        out = vocode(chans, L, [&](std::int64_t F) {
            const double b = m.beat_at(static_cast<double>(anc + std::max<std::int64_t>(F, 0)));
            return Z * (b - X) + static_cast<double>(std::min<std::int64_t>(F, 0));
        });
    }
    const std::uint64_t k = key;
    points = {};
    source.reset();
    return {k, std::make_shared<const model::Audio>(model::Audio::make(name, std::move(out)))};
}

// Gives no job when the clip has no key, its stretch tempo is not finite, its source is not
// decoded or the render would be too long. Reading c.stretch relies on key giving no value for a
// clip without one.
std::optional<Job> job(const model::Project& p, const model::Clip& c) {
    const auto k = key(p, c);
    if (!k || !std::isfinite(*c.stretch)) return std::nullopt;
    const auto it = p.decoded_audio.find(c.source);
    if (it == p.decoded_audio.end() || !it->second) return std::nullopt;
    Job j;
    j.points = p.tempo_map;
    j.sample_rate = p.sample_rate;
    j.base_bpm = p.bpm;
    j.source = it->second;
    j.key = *k;
    j.source_rate = p.sample_rate;
    j.source_bpm = *c.stretch;
    // The timeline frame where the source's first frame would fall, which may be negative: start
    // 1000 with offset 4000 gives -3000. The render covers the whole source from there, not just
    // the part the clip plays.
    j.anchor = sat::sub(c.start, c.offset);
    // For 1000 source frames at 48000 Hz the limit is 64000 + 48000 = 112000 output frames.
    const double limit = longest_ratio * static_cast<double>(std::max<std::int64_t>(source_frames(j), 1)) +
                         static_cast<double>(p.sample_rate);
    if (static_cast<double>(j.out_frames()) > limit) return std::nullopt;
    return j;
}

// Lists one clip for each key that still needs a render, so clips sharing a key cause one job. The
// pointers lead into the project and hold only while its tracks and clips are not moved or
// removed.
std::vector<const model::Clip*> stale(const model::Project& p) {
    std::vector<const model::Clip*> out;
    if (p.decoded_audio.empty()) return out;
    std::unordered_set<std::uint64_t> seen;
    for (const auto& t : p.tracks)
        for (const auto& c : t.clips) {
            const auto k = key(p, c);
            if (!k || p.stretched_audio.contains(*k) || !seen.insert(*k).second) continue;
            const auto src = p.decoded_audio.find(c.source);
            if (src == p.decoded_audio.end() || !src->second) continue;
            out.push_back(&c);
        }
    return out;
}

// Stores the render, then drops every cached one that no clip's key asks for. That includes the
// new one if the project changed while it was being made.
void install(model::Project& p, std::uint64_t k, model::AudioRef audio) {
    p.stretched_audio[k] = std::move(audio);
    std::unordered_set<std::uint64_t> used;
    for (const auto& t : p.tracks)
        for (const auto& c : t.clips)
            if (const auto ck = key(p, c)) used.insert(*ck);
    std::erase_if(p.stretched_audio, [&](const auto& e) { return !used.contains(e.first); });
}

// Renders everything in turn on the calling thread. Unlike install, it leaves unused renders in
// the cache.
void ensure_all(model::Project& p) {
    std::vector<Job> jobs;
    for (const model::Clip* c : stale(p))
        if (auto j = job(p, *c)) jobs.push_back(std::move(*j));
    for (auto& j : jobs) {
        auto [k, audio] = std::move(j).run();
        p.stretched_audio[k] = std::move(audio);
    }
}

// A job may start alone whatever its size, or one over the budget would wait forever. Otherwise
// the sum must fit: with 60 of 100 in use, 40 may start and 41 may not. The size is compared first
// so the unsigned subtraction cannot wrap.
bool may_start(std::size_t in_flight_bytes, std::size_t job_bytes, std::size_t budget) {
    if (in_flight_bytes == 0) return true;
    return job_bytes <= budget && in_flight_bytes <= budget - job_bytes;
}

bool InFlight::has(std::uint64_t k) const {
    return std::any_of(running.begin(), running.end(), [&](const auto& r) { return r.first == k; });
}

std::size_t InFlight::bytes() const {
    std::size_t sum = 0;
    for (const auto& r : running) sum += r.second;
    return sum;
}

void InFlight::finish(std::uint64_t k) {
    std::erase_if(running, [&](const auto& r) { return r.first == k; });
}

// Each job returned is already entered in flight, so the caller must call finish with its key
// afterwards or its place and bytes stay taken.
std::vector<Job> next_jobs(const model::Project& p, InFlight& flight, bool live_tempo_change, std::size_t budget) {
    std::vector<Job> out;
    if (live_tempo_change) return out;
    for (const model::Clip* c : stale(p)) {
        if (flight.running.size() >= InFlight::most) break;
        const auto k = key(p, *c);
        if (!k || flight.has(*k)) continue;
        auto j = job(p, *c);
        if (!j) continue;
        const std::size_t size = j->bytes();
        // Stops rather than trying the next clip, so smaller jobs do not keep overtaking a large
        // one.
        if (!may_start(flight.bytes(), size, budget)) break;
        flight.running.emplace_back(*k, size);
        out.push_back(std::move(*j));
    }
    return out;
}

// Turns a stretched clip into an unstretched one over the same source material, keeping its start.
// Offset and length go from timeline to source frames by way of beats: at a steady 120 BPM and
// 48000 Hz, a clip of 48000 frames with a stretch of 100 spans 2 beats and becomes 57600.
void to_plain(const model::Project& p, model::Clip& c) {
    if (!c.stretch) return;
    const double s = *c.stretch;
    c.stretch.reset();
    const double Z = frames_per_beat(p.sample_rate, s);
    const tempo::Map m = p.tempo_view();
    // All three beats are read before offset and len are overwritten, since they depend on the old
    // values.
    const double b0 = m.beat_at(static_cast<double>(c.start));
    const double bA = m.beat_at(static_cast<double>(sat::sub(c.start, c.offset)));
    const double b1 = m.beat_at(static_cast<double>(sat::add(c.start, c.len)));
    c.offset = tempo::round_frame(Z * (b0 - bA));
    const std::int64_t len = std::max<std::int64_t>(tempo::round_frame(Z * (b1 - b0)), 1);
    const double ratio = static_cast<double>(len) / static_cast<double>(std::max<std::int64_t>(c.len, 1));
    c.len = len;
    // Fades scale with the length, so 1000 becomes 1200 at a ratio of 1.2. The fade-out gets only
    // what the fade-in leaves, so the two never overlap.
    c.fade_in = std::clamp<std::int64_t>(tempo::round_frame(static_cast<double>(c.fade_in) * ratio), 0, len);
    c.fade_out =
        std::clamp<std::int64_t>(tempo::round_frame(static_cast<double>(c.fade_out) * ratio), 0, len - c.fade_in);
}

void job_thread(Sender sender, Job job) {
    auto [k, audio] = std::move(job).run();
    if (sender) (void)sender(k, std::move(audio));
    // Lets go of whatever the sender holds as soon as the result is handed over.
    sender = nullptr;
}

}  // namespace stretch
