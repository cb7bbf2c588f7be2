#include "engine/offline.hpp"

#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>

#include "arrange/stretch.hpp"
#include "engine/graph.hpp"
#include "engine/pool.hpp"
#include "fx/space/insert.hpp"
#include "json/file.hpp"
#include "sound/import.hpp"

namespace engine {

Offline offline_engine(model::Project project) {
    // Every clip that follows the song tempo plays its stretched render.
    stretch::ensure_all(project);
    auto [cmd_tx, cmd_rx] = channel<Cmd>();
    auto [garbage_tx, garbage_rx] = garbage_channel<Garbage>();
    auto shared = Shared::make();
    const std::uint32_t rate = project.sample_rate;

    std::vector<std::pair<std::uint64_t, insert::Fx>> effects;
    auto collect = [&](const model::Channel& ch) {
        for (const auto& ins : ch.inserts) effects.emplace_back(ins.id, ins.fx);
    };
    for (const auto& t : project.tracks) collect(t.ch);
    for (const auto& b : project.buses) collect(b.ch);
    collect(project.master);
    std::vector<std::pair<std::uint64_t, instrument::Instrument>> insts;
    for (const auto& t : project.tracks)
        if (t.instrument) insts.emplace_back(t.id, *t.instrument);

    // States first: hosted plug-ins report their latency once loaded, and
    // the plan's delay compensation counts it.
    std::vector<std::pair<std::uint64_t, std::unique_ptr<instrument::InstState>>> inst_states;
    for (auto& [id, rec] : insts) inst_states.emplace_back(id, instrument::InstState::make(rec, rate));
    // Reverb responses are made here for the render's own states, at its rate.
    insert::ImpulseLoader loader = [rate](const insert::ImpulseSource& s) { return space::load_impulse(s, rate); };
    std::vector<std::pair<std::uint64_t, std::unique_ptr<insert::FxState>>> fx_states;
    for (auto& [id, fx] : effects)
        if (auto st = insert::build_state(fx, rate, loader)) fx_states.emplace_back(id, std::move(st));

    auto snap = Snapshot::make(std::move(project));
    auto eng = std::make_unique<Engine>(snap, std::move(cmd_rx), std::move(garbage_tx), shared);
    eng->set_offline(true);
    // No more workers than the graph has jobs to share beside the rendering
    // thread's: the tracks' chunks (then the buses with inserts, which run
    // after every chunk is done). A worker more would only wait for work.
    {
        const Snapshot& sn = eng->plan();
        std::size_t bus_jobs = 0;
        for (const auto& b : sn.project.buses) bus_jobs += bus_for_workers(b);
        const std::size_t jobs = std::max<std::size_t>({sn.plan.chunk_from.size(), bus_jobs, 1});
        const std::size_t workers = std::min(usable_cores() - 1, jobs - 1);
        if (workers != eng->workers()) eng->set_workers(workers);
    }
    // The receiver goes first, so that what the engine gives up is freed on
    // this thread as it happens.
    garbage_rx.close();
    for (auto& [id, st] : inst_states) eng->install_inst(id, std::move(st));
    for (auto& [id, st] : fx_states) eng->install_fx(id, std::move(st), true);
    shared->playing.store(true);
    (void)cmd_tx;  // no command is ever sent; the channel simply stays empty
    return Offline{std::move(eng), std::move(shared)};
}

namespace {

// The project as a bounce of the listed tracks and buses plays it: nothing
// soloed, the listed ones and the folders holding them unmuted.
void unmute_listed(model::Project& project, const std::vector<std::uint64_t>& ids) {
    auto listed = [&](std::uint64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    for (auto& t : project.tracks) {
        t.ch.solo = false;
        if (listed(t.id)) t.ch.mute = false;
    }
    std::vector<std::uint64_t> parents;
    for (const auto& t : project.tracks)
        if (listed(t.id) && t.parent) parents.push_back(*t.parent);
    for (auto& t : project.tracks)
        if (std::find(parents.begin(), parents.end(), t.id) != parents.end()) t.ch.mute = false;
    for (auto& b : project.buses)
        if (listed(b.id)) {
            b.ch.mute = false;
            b.ch.solo = false;
        }
}

// The longest delay of any track or bus: how far behind the render position
// a tap may write.
std::int64_t longest_delay(const Plan& plan) {
    std::uint64_t extra = 0;
    for (auto v : plan.track_latency) extra = std::max(extra, v);
    for (auto v : plan.bus_latency) extra = std::max(extra, v);
    return static_cast<std::int64_t>(std::min<std::uint64_t>(extra, INT64_MAX / 4));
}

}  // namespace

std::vector<Capture> bounce_tracks_with(model::Project project, const std::vector<std::uint64_t>& ids,
                                        std::int64_t start, std::int64_t end, bool post_fader,
                                        const Progress& progress) {
    unmute_listed(project, ids);
    Offline off = offline_engine(std::move(project));
    {
        std::vector<Capture> caps;
        caps.reserve(ids.size());
        for (std::uint64_t id : ids) caps.push_back(Capture::make(id, start, end, post_fader));
        std::lock_guard<std::mutex> g(off.shared->captures_lock);
        off.shared->captures = std::move(caps);
    }
    const std::int64_t total = end + longest_delay(off.engine->plan().plan);
    std::int64_t done = 0;
    while (done < total) {
        std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(total - done, BLOCK));
        off.engine->render(k);
        std::lock_guard<std::mutex> g(off.shared->captures_lock);
        done += static_cast<std::int64_t>(k);
        float frac = static_cast<float>(done) / static_cast<float>(std::max<std::int64_t>(total, 1));
        if (progress && !progress(off.shared->captures, frac)) break;
    }
    std::vector<Capture> out;
    {
        std::lock_guard<std::mutex> g(off.shared->captures_lock);
        out.swap(off.shared->captures);
    }
    return out;
}

std::vector<Capture> bounce_tracks(model::Project project, const std::vector<std::uint64_t>& ids,
                                   std::int64_t start, std::int64_t end, bool post_fader) {
    return bounce_tracks_with(std::move(project), ids, start, end, post_fader,
                              [](const std::vector<Capture>&, float) { return true; });
}

bool bounce_tracks_in_pieces(model::Project project, const std::vector<std::uint64_t>& ids, std::int64_t start,
                             std::int64_t end, bool post_fader, std::size_t piece, const PieceTaker& take,
                             const std::function<bool(float)>& progress) {
    if (end <= start) return true;
    unmute_listed(project, ids);
    Offline off = offline_engine(std::move(project));
    const std::int64_t extra = longest_delay(off.engine->plan().plan);
    const std::int64_t step = static_cast<std::int64_t>(std::max<std::size_t>(piece, 1));
    // Each tap spans its piece and what the render may write past it before
    // the piece is complete for every track: the longest delay and a block.
    const std::int64_t room = step + extra + static_cast<std::int64_t>(BLOCK);
    std::int64_t at = start;  // the first frame of the pieces the taps hold
    {
        std::vector<Capture> caps;
        caps.reserve(ids.size());
        for (std::uint64_t id : ids) caps.push_back(Capture::make(id, at, at + room, post_fader));
        for (auto& c : caps) c.end = std::min(c.end, end);
        std::lock_guard<std::mutex> g(off.shared->captures_lock);
        off.shared->captures = std::move(caps);
    }
    const std::int64_t total = end + extra;
    std::int64_t done = 0;
    while (at < end) {
        // A piece is whole once the render is its longest delay past it.
        const std::int64_t len = std::min(step, end - at);
        if (done < total && done < at + len + extra) {
            const auto k = static_cast<std::size_t>(std::min<std::int64_t>(total - done, BLOCK));
            off.engine->render(k);
            done += static_cast<std::int64_t>(k);
            const float frac = static_cast<float>(done) / static_cast<float>(std::max<std::int64_t>(total, 1));
            if (progress && !progress(frac)) return false;
            continue;
        }
        std::lock_guard<std::mutex> g(off.shared->captures_lock);
        for (std::size_t i = 0; i < off.shared->captures.size(); ++i) {
            const Capture& c = off.shared->captures[i];
            if (!take(i, c.left.data(), c.right.data(), static_cast<std::size_t>(len))) return false;
        }
        // The taps move on by the piece, keeping what was written past it.
        at += len;
        for (auto& c : off.shared->captures) {
            const auto keep = static_cast<std::size_t>(room - len);
            std::copy(c.left.begin() + len, c.left.end(), c.left.begin());
            std::copy(c.right.begin() + len, c.right.end(), c.right.begin());
            std::fill(c.left.begin() + static_cast<std::ptrdiff_t>(keep), c.left.end(), 0.0f);
            std::fill(c.right.begin() + static_cast<std::ptrdiff_t>(keep), c.right.end(), 0.0f);
            c.start = at;
            c.end = std::min(at + room, end);
            c.filled = std::max(c.filled, at);
        }
    }
    return true;
}

namespace {

// Renders the whole song plus two seconds: `begin(frames)` is told the length
// of the output, then `take(left, right, frames)` is handed the master output
// block by block, the plan's latency already dropped from the front, until
// the end or until it returns false.
template <class Begin, class Take>
void render_master(model::Project project, Begin&& begin, Take&& take) {
    const std::uint32_t rate = project.sample_rate;
    std::int64_t song_end = 0;
    for (const auto& t : project.tracks)
        for (const auto& c : t.clips) song_end = std::max(song_end, c.start + c.len);
    Offline off = offline_engine(std::move(project));
    const std::int64_t latency = static_cast<std::int64_t>(off.engine->plan().plan.master_latency);
    const std::int64_t tail = static_cast<std::int64_t>(2.0f * static_cast<float>(rate));
    const std::int64_t total = latency + std::max<std::int64_t>(song_end + tail, 0);
    begin(static_cast<std::size_t>(total - std::min(latency, total)));
    std::int64_t rendered = 0;
    Engine& eng = *off.engine;
    eng.render_run(total, [&](std::size_t k) {
        const std::int64_t skip = std::clamp<std::int64_t>(latency - rendered, 0, static_cast<std::int64_t>(k));
        const auto from = static_cast<std::size_t>(skip);
        rendered += static_cast<std::int64_t>(k);
        return from >= k || take(eng.master_left() + from, eng.master_right() + from, k - from);
    });
}

}  // namespace

std::pair<std::vector<float>, std::vector<float>> render_song(model::Project project) {
    std::vector<float> left, right;
    auto begin = [&](std::size_t frames) {
        left.reserve(frames);
        right.reserve(frames);
    };
    render_master(std::move(project), begin, [&](const float* l, const float* r, std::size_t n) {
        left.insert(left.end(), l, l + n);
        right.insert(right.end(), r, r + n);
        return true;
    });
    return {std::move(left), std::move(right)};
}

BounceResult bounce(model::Project project, const std::string& path) {
    const std::uint32_t rate = project.sample_rate;
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // Written under a temporary name and moved over the target only when
    // whole: a full disk or a kill leaves the old file as it was.
    std::string staged_error;
    auto staged = json::StagedFile::begin(path, staged_error);
    if (!staged) return BounceResult{0.0f, staged_error};
    const int fd = staged->fd();
    SNDFILE* f = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!f) return BounceResult{0.0f, path + ": " + import::library_reason(sf_strerror(nullptr), true)};
    staged->release_fd();
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> open_file(f, &sf_close);  // closed should the render throw
    // No PEAK chunk: it carries the time of writing, and a render of one song
    // must give the same file every time.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // The blocks gather in a buffer of 1 MiB that goes to the file in one
    // write when full: a write per block costs more than the disk does.
    constexpr std::size_t buffered = (std::size_t{1} << 20) / (2 * sizeof(float));
    std::vector<float> inter(2 * buffered);
    std::size_t held = 0;
    std::string err;
    std::int64_t written = 0;
    const auto flush = [&] {
        const auto frames = static_cast<sf_count_t>(held);
        held = 0;
        if (frames == 0) return true;
        if (sf_writef_float(f, inter.data(), frames) != frames) {
            err = sf_strerror(f);
            return false;
        }
        written += frames;
        // The disk starts on what is written while the song renders on, so
        // that the one sync at the end has little left to wait for.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        return true;
    };
    render_master(std::move(project), [](std::size_t) {}, [&](const float* l, const float* r, std::size_t n) {
        for (std::size_t done = 0; done < n;) {
            const std::size_t k = std::min(n - done, buffered - held);
            float* out = inter.data() + 2 * held;
            for (std::size_t i = 0; i < k; ++i) {
                out[2 * i] = l[done + i];
                out[2 * i + 1] = r[done + i];
            }
            held += k;
            done += k;
            if (held == buffered && !flush()) return false;
        }
        return true;
    });
    if (err.empty()) flush();
    if (sf_close(open_file.release()) != 0 && err.empty()) err = "the file could not be finished";
    if (err.empty()) err = staged->commit();
    if (!err.empty()) return BounceResult{0.0f, path + ": " + import::library_reason(err.c_str(), true)};
    return BounceResult{static_cast<float>(written) / static_cast<float>(rate), {}};
}

}  // namespace engine
