// Offline renders whose tracks run ahead: the tracks' chunks on the workers
// up to a ring of blocks ahead, the rest of each block on the rendering
// thread.
//
// A block of a few synth tracks takes about as long as a sleeping worker
// needs to wake, and its chunks differ in length from block to block: over
// the workers block by block, a block costs two or three chunks' time and
// the threads wait in between. Where no track needs anything of the block but
// what its own chunk makes, the tracks can run ahead of the buses and the
// master: each chunk renders its blocks one after another, each block into
// sums of its own, and each block every chunk is through folds its chunks'
// sums in chunk order and renders its buses and master as `Engine::render`
// does. Every addition is the one a block by block render makes, in the
// same order, so the bits are the same.
#include <algorithm>
#include <optional>

// GCC 12 reports moved-from std::variant storage as maybe-uninitialized here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "engine/renderer.hpp"
#include "engine/storage.hpp"
#include "instruments/common/external_clock.hpp"

namespace engine {

namespace {

// The most memory the ring's sums may take.
constexpr std::size_t AHEAD_BYTES = std::size_t{24} << 20;

// What the chunks of a run read: the ring of blocks' renderers, runs and
// the sums each chunk writes in each block.
struct Run {
    std::optional<Renderer>* rd = nullptr;
    std::size_t ring = 0;
    std::size_t tracks = 0;
    std::size_t chunks = 0;
    Engine::Storage* s = nullptr;
};

ChunkSums& sums_of(Engine::Storage& s, std::size_t chunks, std::size_t slot, std::size_t chunk) {
    return s.ahead_sums[slot * chunks + chunk];
}

// Block `block` of chunk c: its tracks one after another, each track's
// sends and output into the block's sums of the chunk.
void run_chunk(void* context, std::size_t c, std::uint64_t block, Lane& lane) {
    const Run& run = *static_cast<const Run*>(context);
    Engine::Storage& s = *run.s;
    const auto j = static_cast<std::size_t>(block % run.ring);
    Renderer& rd = *run.rd[j];
    const Plan& pl = rd.b.plan;
    external::BLOCK_HOST = rd.b.block_host;
    external::TICKS_PER_FRAME = rd.b.ticks_per_frame;
    ChunkSums& part = sums_of(s, run.chunks, j, c);
    part.clear();
    const std::size_t from = c > 0 ? std::min<std::size_t>(pl.chunk_from[c], run.tracks) : 0;
    const std::size_t to = c + 1 < run.chunks ? std::min<std::size_t>(pl.chunk_from[c + 1], run.tracks) : run.tracks;
    for (std::size_t pos = from; pos < to; ++pos) {
        NodeRun nr = s.ahead_runs[j * run.tracks + pos];
        if (!nr.run) continue;
        rd.track_job(nr, lane);
        if (nr.silent) continue;
        rd.ready_sums(nr, false);
        rd.add_sums(nr, false, SumRange{0, rd.b.n, part.held.data(), &part});
    }
}

// Every sum of the block (each bus, the master, then each hardware output
// in use) from its chunks' sums in chunk order: the first chunk's as the
// block's own (what a block by block render adds into them directly), the
// others folded onto it.
void fold_block(Renderer& rd, std::size_t j, std::size_t chunks) {
    Engine::Storage& s = rd.s;
    const std::size_t B = rd.b.plan.buses();
    const std::size_t n = rd.b.n;
    const SumLoops& loops = sum_loops();
    const std::size_t sums = B + 1 + std::min<std::size_t>(rd.b.plan.hw_channels, HW_CHANNELS);
    for (std::size_t d = 0; d < sums; ++d) {
        const bool hw = d > B;
        const std::size_t h = hw ? d - B - 1 : 0;
        const std::size_t mark = Engine::Storage::sum_mark(d, B);
        float* dl = s.block_sum(mark, 0);
        float* dr = s.block_sum(mark, 1);
        ChunkSums& first = sums_of(s, chunks, j, 0);
        bool held = false;
        if (first.held[mark]) {
            std::copy_n(hw ? first.hw(h) : first.left(mark), n, dl);
            if (!hw) std::copy_n(first.right(mark), n, dr);
            held = true;
        }
        const float* left[MAX_CHUNKS];
        const float* right[MAX_CHUNKS];
        std::size_t count = 0;
        for (std::size_t c = 1; c < chunks; ++c) {
            ChunkSums& part = sums_of(s, chunks, j, c);
            if (!part.held[mark]) continue;
            left[count] = hw ? part.hw(h) : part.left(mark);
            right[count++] = hw ? nullptr : part.right(mark);
        }
        if (count > 0) {
            // The hardware outputs were cleared with the block.
            loops.sum_into(dl, !hw && !held, left, count, 0, n);
            if (!hw) loops.sum_into(dr, !held, right, count, 0, n);
            held = true;
        }
        if (held && !hw) s.sum_held[mark] = 1;
    }
}

}  // namespace

std::uint64_t Engine::blocks_ahead() const { return s_->ahead_blocks; }

// How many blocks the tracks may render ahead (below 2: none). Only an
// offline engine that plays, with workers and a plan of several chunks
// whose tracks wait for no key, feed none and read none, with no instrument
// or effect parameter automated (they are written into shared holders
// block by block), no capture taken and the buses light beside the tracks.
std::size_t Engine::ahead_run(std::size_t most) const {
    const Storage& s = *s_;
    if (most < 2 || !offline_ || !plan_ || !s.pool || s.pool->size() == 0 || !shared_->playing.load()) return 0;
    const Plan& pl = plan_->plan;
    const std::size_t T = pl.track_order.size(), B = pl.bus_order.size();
    if (T + B > MAX_GRAPH || pl.track_next.size() != T || pl.bus_next.size() != B) return 0;
    const std::size_t chunks = std::clamp<std::size_t>(pl.chunk_from.size(), 1, MAX_CHUNKS);
    if (chunks < 2) return 0;
    for (std::uint32_t w : pl.track_waits)
        if (w != 0) return 0;
    auto keyed = [](const std::vector<KeySlot>& v) {
        return std::any_of(v.begin(), v.end(), [](const KeySlot& k) { return k.has_value(); });
    };
    if (pl.master_key || keyed(pl.track_key_out) || keyed(pl.track_comp_key) || keyed(pl.bus_comp_key) ||
        keyed(pl.inst_key) || !pl.insert_keys.empty())
        return 0;
    for (const auto& pads : pl.pad_keys)
        if (!pads.empty()) return 0;
    for (const auto& h : plan_->live.insts)
        if (h && !h->binds.empty()) return 0;
    for (const auto& [id, h] : plan_->live.fx)
        if (h && !h->binds.empty()) return 0;
    if (!s.live.empty() || !s.reset_queue.empty() || !s.parked.empty()) return 0;
    // The buses and the master render on this thread alone, beside the
    // chunks on every thread: by the work the plan expects of each node (as
    // it cuts the chunks), no more than one thread's share of the tracks'.
    const model::Project& p = plan_->project;
    auto inserts = [](const model::Channel& ch) {
        return 2 * static_cast<std::uint64_t>(std::min<std::size_t>(ch.inserts.size(), 64));
    };
    std::uint64_t tracks_work = 0, buses_work = 1 + inserts(p.master);
    for (const std::uint32_t ti : pl.track_order) {
        if (ti >= p.tracks.size()) continue;
        tracks_work += track_weight(p.tracks[ti]);
    }
    for (const std::uint32_t k : pl.bus_order)
        if (k < p.buses.size()) buses_work += 1 + inserts(p.buses[k].ch);
    if (buses_work * std::min(chunks, s.lanes.size()) > tracks_work) return 0;
    // The ring's sums: a set for each chunk of each block.
    const std::size_t set = (2 * (pl.buses() + 1) + std::min<std::size_t>(pl.hw_channels, HW_CHANNELS)) *
                            ChunkSums::STRIDE * sizeof(float);
    return std::min({most, AHEAD, AHEAD_BYTES / (set * chunks)});
}

bool Engine::render_run(std::int64_t frames, const std::function<bool(std::size_t)>& after, std::size_t most) {
    if (frames <= 0) return true;
    std::size_t ring = ahead_run(most);
    if (ring >= 2) {
        // Whether a capture is taken is looked at once: a render of
        // captures takes them from its first block.
        std::unique_lock<std::mutex> g(shared_->captures_lock, std::try_to_lock);
        if (!g.owns_lock() || !shared_->captures.empty()) ring = 0;
    }
    if (ring < 2) {
        for (std::int64_t done = 0; done < frames;) {
            const auto m = static_cast<std::size_t>(std::min<std::int64_t>(frames - done, BLOCK));
            render(m);
            done += static_cast<std::int64_t>(m);
            if (!after(m)) return false;
        }
        return true;
    }
    // Made once, before the first block: the render allocates nothing.
    const Plan& pl = plan_->plan;
    const std::size_t chunks = std::clamp<std::size_t>(pl.chunk_from.size(), 1, MAX_CHUNKS);
    const std::size_t sets = ring * chunks;
    auto fits = [&](const ChunkSums& sums) {
        return sums.pairs == std::min(pl.buses(), MAX_BUSES) + 1 &&
               sums.floats == (2 * sums.pairs + std::min<std::size_t>(pl.hw_channels, HW_CHANNELS)) * ChunkSums::STRIDE;
    };
    if (s_->ahead_sums.size() != sets || !fits(s_->ahead_sums[0])) {
        s_->ahead_sums.clear();
        s_->ahead_sums.reserve(sets);
        for (std::size_t k = 0; k < sets; ++k) {
            s_->ahead_sums.emplace_back(pl.buses(), pl.hw_channels);
            s_->ahead_sums.back().touch();
        }
    }
    s_->ahead_runs.assign(ring * pl.track_order.size(), NodeRun{});
    return render_ahead(frames, ring, after);
}

// The blocks of the render: the rendering thread makes each block ready
// (its prologue, then the transport moves on, as after each block
// rendered) while the ring has room, finishes each block every chunk is
// through (the folds, the buses, the master and the block's end, handed to
// `after`), and between the two renders blocks of chunks as the workers do.
bool Engine::render_ahead(std::int64_t frames, std::size_t ring, const std::function<bool(std::size_t)>& after) {
    std::shared_ptr<const Snapshot> hold = plan_;  // keeps the plan for the whole render
    Storage& s = *s_;
    const Plan& pl = hold->plan;
    const std::size_t T = pl.track_order.size(), B = pl.bus_order.size();
    const std::size_t chunks = std::clamp<std::size_t>(pl.chunk_from.size(), 1, MAX_CHUNKS);
    const auto total = static_cast<std::uint64_t>((frames + static_cast<std::int64_t>(BLOCK) - 1) /
                                                  static_cast<std::int64_t>(BLOCK));
    std::optional<Renderer> rd[AHEAD];
    Run run{rd, ring, T, chunks, &s};
    Ahead& crew = s.ahead;
    crew.run = &run_chunk;
    const std::size_t share = std::min(chunks, s.lanes.size());
    crew.open(chunks, share, total, &run);
    s.pool->open(crew, share - 1);
    // The workers leave before the ring goes, even should `after` throw.
    struct Closing {
        Pool& pool;
        Ahead& crew;
        Closing(Pool& p, Ahead& c) : pool(p), crew(c) {}
        Closing(const Closing&) = delete;
        Closing& operator=(const Closing&) = delete;
        ~Closing() {
            pool.close();
            crew.close();
        }
    };
    std::optional<Closing> closing;
    closing.emplace(*s.pool, crew);
    Lane& lane0 = *s.lanes[0];
    bool whole = true;
    std::uint64_t ready = 0, done = 0;
    for (unsigned idle = 0; done < total;) {
        bool busy = false;
        if (ready < total && ready - done < ring) {
            const auto j = static_cast<std::size_t>(ready % ring);
            const std::int64_t at = static_cast<std::int64_t>(ready) * static_cast<std::int64_t>(BLOCK);
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(frames - at, BLOCK));
            rd[j].emplace(Renderer{s, *shared_, garbage_, offline_, Block(*hold, n)});
            Renderer& r = *rd[j];
            r.prologue();
            // Playing: the block is never left out at rest.
            r.automate();
            for (std::size_t p = 0; p < T; ++p) s.ahead_runs[j * T + p] = r.prepare_track(p);
            r.advance();
            crew.made(++ready);
            busy = true;
        }
        if (done < ready && crew.finished(done)) {
            const auto j = static_cast<std::size_t>(done % ring);
            Renderer& r = *rd[j];
            external::BLOCK_HOST = r.b.block_host;
            external::TICKS_PER_FRAME = r.b.ticks_per_frame;
            r.clear();
            for (std::size_t p = 0; p < T; ++p)
                if (s.ahead_runs[j * T + p].run) r.took_reset(s.ahead_runs[j * T + p]);
            fold_block(r, j, chunks);
            s.live.clear();
            for (std::size_t q = 0; q < B; ++q) {
                NodeRun nr = r.prepare_bus(q);
                if (!nr.run) continue;
                r.bus_job(nr, lane0, true);
                r.sum(nr, true);
            }
            r.master();
            r.sanitize();
            r.count_quiet(true);
            s.resting = false;
            s.woken = false;
            ++s.ahead_blocks;
            ++done;
            if (!after(r.b.n)) {
                whole = false;
                break;
            }
            busy = true;
        }
        if (!busy && crew.take(0, crew.round, lane0)) busy = true;
        if (busy)
            idle = 0;
        else
            Ahead::back_off(idle);
    }
    closing.reset();
    // What the inserts let go of, once no thread renders.
    if (done > 0) rd[(done - 1) % ring]->hand_back();
    return whole;
}

}  // namespace engine
