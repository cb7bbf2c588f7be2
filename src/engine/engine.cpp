// The real-time renderer: command intake, the block loop of the output
// callback, and the rendering of one block (tracks, channel strips, buses,
// master, metronome, preview, transport).
//
// Everything here that runs on the audio thread works on storage allocated
// when the engine is made, or handed over ready-made with a plan (strip states
// and delay rings, see `Provider`). Locks are only ever tried.
#include "engine/engine.hpp"

// GCC 12 reports moved-from std::variant storage as maybe-uninitialized here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <variant>
#include <sched.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/clips.hpp"
#include "engine/pool.hpp"
#include "instruments/external_clock.hpp"
#include "model/automation_eval.hpp"
#include "sound/cpu.hpp"

namespace engine {

// ------------------------------------------------------------------ statics

bool silent_output() {
    static const bool silent = std::getenv("TDL_PLAY") != nullptr;
    return silent;
}

// ------------------------------------------------------------------ IdMap

namespace {
std::uint64_t mix_id(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}
std::size_t pow2_at_least(std::size_t n) {
    std::size_t p = 16;
    while (p < n) p <<= 1;
    return p;
}
}  // namespace

template <class V>
IdMap<V>::IdMap(std::size_t room) : slots_(pow2_at_least(room * 2)) {}

template <class V>
std::size_t IdMap<V>::index(std::uint64_t id) const {
    return static_cast<std::size_t>(mix_id(id)) & (slots_.size() - 1);
}

template <class V>
std::size_t IdMap<V>::locate(std::uint64_t id) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = index(id), k = 0; k < slots_.size(); i = (i + 1) & mask, ++k) {
        const Slot& s = slots_[i];
        if (!s.full) break;
        if (s.key == id) return i;
    }
    return slots_.size();
}

template <class V>
V* IdMap<V>::find(std::uint64_t id) {
    const std::size_t i = locate(id);
    return i < slots_.size() ? &slots_[i].value : nullptr;
}

template <class V>
void IdMap<V>::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_ = std::vector<Slot>(old.size() * 2);
    count_ = 0;
    for (auto& s : old)
        if (s.full) put(s.key, std::move(s.value));
}

template <class V>
V IdMap<V>::put(std::uint64_t id, V value) {
    if (V* v = find(id)) {
        V old = std::move(*v);
        *v = std::move(value);
        return old;
    }
    // Keep at most half the slots full.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = index(id);; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (!s.full) {
            s.key = id;
            s.value = std::move(value);
            s.full = true;
            ++count_;
            return V{};
        }
    }
}

template <class V>
V IdMap<V>::take(std::uint64_t id) {
    std::size_t hole = locate(id);
    if (hole == slots_.size()) return V{};
    V out = std::move(slots_[hole].value);
    // Linear probing without tombstones: every later entry of the run that
    // could not be found past the gap moves back into it.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = (hole + 1) & mask; slots_[j].full; j = (j + 1) & mask) {
        const std::size_t home = index(slots_[j].key);
        // The entry stays when its home lies cyclically in (hole, j].
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        slots_[hole].key = slots_[j].key;
        slots_[hole].value = std::move(slots_[j].value);
        hole = j;
    }
    slots_[hole].value = V{};
    slots_[hole].full = false;
    --count_;
    return out;
}

// ------------------------------------------------------------------ storage

namespace {

using Buf = std::vector<float>;

Buf buf() { return Buf(BLOCK, 0.0f); }

std::vector<Buf> bufs(std::size_t count) {
    std::vector<Buf> v;
    v.reserve(count);
    for (std::size_t i = 0; i < count; ++i) v.push_back(buf());
    return v;
}

inline void zero(float* x, std::size_t n) { std::fill_n(x, n, 0.0f); }

// A gain that moves from p (last block) to q (this block): frame i of n
// gets p + (q - p) * (i + 1) / n, the last frame q exactly.
struct Ramp {
    float p, step, q;
    std::size_t n;
    Ramp(float from, float to, std::size_t frames)
        : p(from), step((to - from) / static_cast<float>(frames)), q(to), n(frames) {}
    bool flat() const { return p == q; }
    float at(std::size_t i) const { return i + 1 == n ? q : p + step * static_cast<float>(i + 1); }
};

// The loops of the faders, peaks and sums, built for AVX2 beside the
// baseline and chosen once at start-up. Every product and sum stays a
// separate operation (never fused) and a peak is the same largest magnitude
// whichever way it is searched, so that both builds give the same bits.
[[gnu::always_inline]] inline void scaled_loop(float* __restrict dst, const float* __restrict src, std::size_t n,
                                               float q) {
    for (std::size_t i = 0; i < n; ++i) dst[i] += q * src[i];
}

// Frame i's gain is p + step * (i + 1), the frame number held in 32 bits
// (exactly the same number below 2^24) so that it converts on vectors.
[[gnu::always_inline]] inline void ramped_loop(float* __restrict dst, const float* __restrict src, std::size_t n,
                                               float p, float step) {
    for (std::size_t i = 0; i < n; ++i)
        dst[i] += (p + step * static_cast<float>(static_cast<std::int32_t>(i) + 1)) * src[i];
}

[[gnu::always_inline]] inline void added_loop(float* __restrict dl, float* __restrict dr, const float* __restrict l,
                                              const float* __restrict r, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        dl[i] += l[i];
        dr[i] += r[i];
    }
}

// x[i] *= the gain that ramps from p by step a frame (frame i: p + step *
// (i + 1)), the last frame's gain q; a flat gain when step is 0 and p is q.
[[gnu::always_inline]] inline void faded_loop(float* __restrict x, std::size_t n, float p, float step, float q) {
    if (p == q) {
        for (std::size_t i = 0; i < n; ++i) x[i] *= q;
        return;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) x[i] *= p + step * static_cast<float>(static_cast<std::int32_t>(i) + 1);
    x[n - 1] *= q;
}

// The largest |x[i]|, passing over samples that are not numbers (maxps
// returns its second operand when either is not a number).
float peak_base(const float* x, std::size_t n) {
    std::size_t i = 0;
    float pk = 0.0f;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8) {
        a = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(x + i)), a);
        b = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(x + i + 4)), b);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(a, b));
    pk = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#endif
    for (; i < n; ++i) pk = std::fabs(x[i]) > pk ? std::fabs(x[i]) : pk;
    return pk;
}

struct SumLoops {
    void (*scaled)(float*, const float*, std::size_t, float);
    void (*ramped)(float*, const float*, std::size_t, float, float);
    void (*added)(float*, float*, const float*, const float*, std::size_t);
    void (*faded)(float*, std::size_t, float, float, float);
    float (*peak)(const float*, std::size_t);
};

void scaled_base(float* d, const float* x, std::size_t n, float q) { scaled_loop(d, x, n, q); }
void ramped_base(float* d, const float* x, std::size_t n, float p, float s) { ramped_loop(d, x, n, p, s); }
void added_base(float* dl, float* dr, const float* l, const float* r, std::size_t n) { added_loop(dl, dr, l, r, n); }
void faded_base(float* x, std::size_t n, float p, float step, float q) { faded_loop(x, n, p, step, q); }
const SumLoops BASE_SUMS{scaled_base, ramped_base, added_base, faded_base, peak_base};

#if defined(__x86_64__)
__attribute__((target("avx2"))) void scaled_avx2(float* d, const float* x, std::size_t n, float q) {
    scaled_loop(d, x, n, q);
}
__attribute__((target("avx2"))) void ramped_avx2(float* d, const float* x, std::size_t n, float p, float s) {
    ramped_loop(d, x, n, p, s);
}
__attribute__((target("avx2"))) void added_avx2(float* dl, float* dr, const float* l, const float* r, std::size_t n) {
    added_loop(dl, dr, l, r, n);
}
__attribute__((target("avx2"))) void faded_avx2(float* x, std::size_t n, float p, float step, float q) {
    faded_loop(x, n, p, step, q);
}
__attribute__((target("avx2"))) float peak_avx2(const float* x, std::size_t n) {
    std::size_t i = 0;
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
    for (; i + 16 <= n; i += 16) {
        a = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(x + i)), a);
        b = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(x + i + 8)), b);
    }
    const __m256 m = _mm256_max_ps(a, b);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1)));
    float pk = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; i < n; ++i) pk = std::fabs(x[i]) > pk ? std::fabs(x[i]) : pk;
    return pk;
}
const SumLoops AVX2_SUMS{scaled_avx2, ramped_avx2, added_avx2, faded_avx2, peak_avx2};
const SumLoops* const WIDE_SUMS = &AVX2_SUMS;
#else
const SumLoops* const WIDE_SUMS = nullptr;
#endif

const SumLoops& sum_loops() { return cpu::chosen(BASE_SUMS, WIDE_SUMS, cpu::avx2); }

// The largest finite |x[i]|: infinities and samples that are not numbers are
// passed over, so that meters stay finite. Blocks holding an infinity are
// rare enough to be looked at twice.
inline float peak_abs(const float* x, std::size_t n) {
    const float pk = sum_loops().peak(x, n);
    if (std::isfinite(pk)) return pk;
    float finite = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = std::fabs(x[i]);
        if (v > finite && std::isfinite(v)) finite = v;
    }
    return finite;
}

// x[i] *= gain ramp; the peak of |x| afterwards.
inline float scale_peak(float* x, std::size_t n, const Ramp& g) {
    sum_loops().faded(x, n, g.p, g.step, g.q);
    return peak_abs(x, n);
}

// dst[i] += gain ramp * src[i].
inline void add_scaled(float* dst, const float* src, const Ramp& g) {
    const SumLoops& k = sum_loops();
    if (g.flat()) {
        k.scaled(dst, src, g.n, g.q);
    } else {
        k.ramped(dst, src, g.n - 1, g.p, g.step);
        dst[g.n - 1] += g.q * src[g.n - 1];
    }
}

std::int64_t round_half_away(double x) { return static_cast<std::int64_t>(std::llround(x)); }

struct LiveEvent {
    std::uint64_t track = 0;
    midi::Ev ev;
};

const automation::Values no_values{};

}  // namespace

// What one thread needs of its own to render nodes: the event list of an
// instrument, the side-chain keys of a strip, the scratch of its inserts and
// the effect states they let go of (handed back after the block).
struct Lane {
    static constexpr std::size_t GARBAGE = 1024;
    midi::EvList events{MAX_EVENTS};
    Buf kin_l = buf(), kin_r = buf();
    std::vector<Buf> ik_l = bufs(8), ik_r = bufs(8);
    std::vector<std::pair<std::uint64_t, std::uint8_t>> ik_assign;
    insert::FxScratch scratch = insert::FxScratch::make(BLOCK);
    std::vector<std::unique_ptr<insert::FxState>> done;

    Lane() {
        ik_assign.reserve(8);
        done.reserve(GARBAGE);
    }
};

namespace {

// One node of the block's graph: a track (by position in the plan's track
// order) or a bus (by position in its bus order), with what its job needs.
struct NodeRun {
    dsp::StripState* st = nullptr;
    instrument::InstState* inst = nullptr;
    std::uint32_t node = 0;  // track or bus index
    bool run = false;
    bool pads = false;  // its pad outputs go straight into buses
};

// Graphs beyond this many nodes render on the one thread.
constexpr std::size_t MAX_GRAPH = 8192;

// The block's graph as the threads share it. Ready jobs are claimed from a
// list that grows while the block runs; every word carries the block's
// round, so a worker that comes late can never take a job of another block.
struct Graph final : Crew {
    std::vector<NodeRun> runs;
    std::unique_ptr<std::atomic<std::uint32_t>[]> waits{new std::atomic<std::uint32_t>[MAX_GRAPH]};
    std::unique_ptr<std::atomic<std::uint32_t>[]> done{new std::atomic<std::uint32_t>[MAX_GRAPH]};
    std::unique_ptr<std::atomic<std::uint64_t>[]> ready{new std::atomic<std::uint64_t>[MAX_GRAPH]};
    // Each word the threads write on its own cache line: claims, listings
    // and the time spent do not slow one another down.
    alignas(64) std::atomic<std::uint64_t> head{0};  // round << 32 | next index to claim
    alignas(64) std::atomic<std::uint32_t> tail{0};  // jobs listed this round
    alignas(64) std::atomic<std::uint64_t> work{0};  // time spent in jobs this round
    alignas(64) std::uint32_t round = 0;
    std::size_t tracks = 0;  // positions below are tracks
    const Plan* plan = nullptr;
    void* renderer = nullptr;
    void (*job)(void* renderer, std::size_t pos, Lane& lane) = nullptr;
    std::vector<std::unique_ptr<Lane>>* lanes = nullptr;
    Pool* pool = nullptr;
    std::uint32_t pool_round = 0;

    Graph() {
        runs.reserve(MAX_GRAPH);
        for (std::size_t i = 0; i < MAX_GRAPH; ++i) {
            waits[i].store(0, std::memory_order_relaxed);
            done[i].store(0, std::memory_order_relaxed);
            ready[i].store(0, std::memory_order_relaxed);
        }
    }

    // A new round: nothing listed yet.
    void begin() {
        if (++round == 0) round = 1;
        work.store(0, std::memory_order_relaxed);
        tail.store(0, std::memory_order_relaxed);
        head.store(std::uint64_t{round} << 32, std::memory_order_release);
    }

    void push(std::size_t pos) {
        const std::uint32_t i = tail.fetch_add(1, std::memory_order_acq_rel);
        ready[i].store(std::uint64_t{round} << 32 | (pos + 1), std::memory_order_release);
    }

    // Runs one ready job on this thread; false when none was ready.
    bool run_one(Lane& lane) {
        std::uint64_t h = head.load(std::memory_order_acquire);
        for (;;) {
            const auto r = static_cast<std::uint32_t>(h >> 32);
            const auto idx = static_cast<std::uint32_t>(h);
            if (idx >= tail.load(std::memory_order_acquire)) return false;
            if (!head.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            std::uint64_t v;
            while (static_cast<std::uint32_t>((v = ready[idx].load(std::memory_order_acquire)) >> 32) != r) spin();
            const std::size_t pos = static_cast<std::uint32_t>(v) - 1;
            const std::uint64_t t0 = host_now();
            job(renderer, pos, lane);
            work.fetch_add(host_now() - t0, std::memory_order_relaxed);
            if (pos < tracks)
                for (std::uint32_t next : plan->track_next[pos])
                    if (waits[next].fetch_sub(1, std::memory_order_acq_rel) == 1) push(next);
            done[pos].store(r, std::memory_order_release);
            return true;
        }
    }

    bool is_done(std::size_t pos) const { return done[pos].load(std::memory_order_acquire) == round; }

    // The calling thread helps until the node's job is done: it never waits
    // for work nobody has started.
    void wait_done(std::size_t pos, Lane& lane) {
        for (unsigned idle = 0; !is_done(pos);)
            if (run_one(lane))
                idle = 0;
            else
                back_off(idle);
    }

    // A worker stays while there is work; after a while with none it goes
    // back to sleep (the rendering thread wakes it when more comes). While
    // it waits it offers its core now and then to whoever holds a job.
    void help(std::size_t lane, std::uint32_t r) override {
        if (lane >= lanes->size()) return;
        Lane& own = *(*lanes)[lane];
        std::uint64_t since = 0;
        for (unsigned idle = 0; pool->is_open(r);) {
            if (run_one(own)) {
                idle = 0;
                since = 0;
                continue;
            }
            spin();
            if (++idle % 64 != 0) continue;
            const std::uint64_t now = host_now();
            if (since == 0)
                since = now;
            else if (now - since > IDLE_NS)
                return;
            sched_yield();
        }
    }
    static constexpr std::uint64_t IDLE_NS = 10'000;

    static void spin() {
#if defined(__SSE2__)
        _mm_pause();
#endif
    }

    // Waiting for other threads: a short spin, then the core is offered to
    // whoever holds the job (on a busy machine it may have been put aside).
    static void back_off(unsigned& idle) {
        if (++idle < 256)
            spin();
        else
            sched_yield();
    }
};

}  // namespace

struct Engine::Storage {
    std::uint64_t fill_offset = 0;  // frames of the device request before this block
    std::vector<Buf> input = bufs(INPUT_SLOTS);
    std::uint64_t in_read = 0;
    bool in_valid = false;
    bool input_dirty = false;  // the input buffers hold something
    std::int64_t in_block_pos = NO_POS;

    Buf ml = buf(), mr = buf();
    std::vector<Buf> acc_l = bufs(MAX_BUSES), acc_r = bufs(MAX_BUSES);
    std::vector<Buf> key_l = bufs(KEY_SLOTS), key_r = bufs(KEY_SLOTS);
    std::vector<Buf> hw = bufs(HW_CHANNELS);

    std::vector<std::uint64_t> removal;
    std::vector<std::uint64_t> reset_queue;
    std::vector<LiveEvent> live;
    Click click;
    std::vector<std::uint64_t> parked;

    IdMap<std::unique_ptr<dsp::StripState>> strips{3584};
    IdMap<insert::FxSlot> slots{1792};
    IdMap<std::unique_ptr<instrument::InstState>> insts{896};
    IdMap<midifx::MidiFxStates> mfx{896};

    Preview preview;
    std::size_t preview_pos = 0;
    std::int64_t last_end = 0;
    bool was_playing = false;

    // Lane 0 is the rendering thread's, lanes 1.. the workers'. The pool goes
    // first when the storage goes, so no worker outlives what it uses.
    std::vector<std::unique_ptr<Lane>> lanes;
    Graph graph;
    std::unique_ptr<Pool> pool;
    bool every_block = false;
    std::uint64_t work_ns = 0;  // what the last block's nodes took, on all threads together

    // A pool of `workers` threads (none: every block renders on the calling thread).
    void staff(std::size_t workers, bool realtime) {
        pool.reset();
        lanes.clear();
        for (std::size_t k = 0; k <= workers; ++k) lanes.push_back(std::make_unique<Lane>());
        graph.lanes = &lanes;
        if (workers > 0) pool = std::make_unique<Pool>(workers, realtime);
        graph.pool = pool.get();
    }

    Storage() {
        (void)sum_loops();  // chosen here rather than on the audio thread
        (void)silent_output();  // read here too: the first call reads the environment
        staff(usable_cores() - 1, true);
        removal.reserve(1024);
        reset_queue.reserve(64);
        live.reserve(MAX_LIVE_EVENTS);
    }
};

// ------------------------------------------------------------------ lifetime

Engine::Engine(std::shared_ptr<const Snapshot> plan, CmdReceiver commands, GarbageSender garbage,
               std::shared_ptr<Shared> shared, Provider* provider)
    : s_(std::make_unique<Storage>()),
      plan_(std::move(plan)),
      shared_(std::move(shared)),
      commands_(std::move(commands)),
      garbage_(std::move(garbage)) {
    Provider own;
    Provider& p = provider ? *provider : own;
    if (plan_) {
        auto prov = p.for_plan(*plan_);
        if (prov) apply_provision(*prov);
    }
}

Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

void Engine::set_offline(bool on) {
    offline_ = on;
    if (s_->pool) s_->pool->set_realtime(!on);
}

void Engine::set_workers(std::size_t workers, bool every_block) {
    s_->staff(workers, !offline_);
    s_->every_block = every_block;
}

std::size_t Engine::workers() const { return s_->pool ? s_->pool->size() : 0; }

const float* Engine::master_left() const { return s_->ml.data(); }
const float* Engine::master_right() const { return s_->mr.data(); }

void Engine::install_inst(std::uint64_t track_id, std::unique_ptr<instrument::InstState> state) {
    auto old = s_->insts.put(track_id, std::move(state));
    if (old) garbage_.send(Garbage{std::move(old)});
}

void Engine::install_fx(std::uint64_t insert_id, std::unique_ptr<insert::FxState> state, bool fully_on) {
    float sr = plan_ ? static_cast<float>(plan_->project.sample_rate) : 48000.0f;
    if (insert::FxSlot* slot = s_->slots.find(insert_id)) {
        if (slot->old) garbage_.send(Garbage{std::move(slot->old)});
        slot->old = std::move(slot->current);
        slot->current = std::move(state);
        slot->fade = static_cast<std::uint64_t>(sr * 0.05f);
        return;
    }
    insert::FxSlot slot;
    slot.current = std::move(state);
    slot.wet = fully_on ? 1.0f : 0.0f;
    s_->slots.put(insert_id, std::move(slot));
}

// ------------------------------------------------------------------ provisions

namespace {

template <class F>
void each_delay_line(const Snapshot& s, F&& f) {
    const auto& p = s.project;
    const auto& plan = s.plan;
    for (std::size_t i = 0; i < plan.tracks(); ++i) {
        std::uint64_t id = p.tracks[i].id;
        if (plan.track_delay[i] > 0) f(id, 0, 0);
        for (std::size_t j = 0; j < plan.track_send_delays[i].size(); ++j)
            if (plan.track_send_delays[i][j] > 0) f(id, 1 + j, 0);
        // Kit pads that play straight into buses whose input is delayed.
        if (p.tracks[i].instrument) {
            auto sends = instrument::pad_send_buses(*p.tracks[i].instrument);
            for (const auto& pad : sends)
                for (std::uint64_t bus : pad) {
                    BusIndex b = plan.bus_of(p, bus);
                    if (b && plan.bus_in_latency[*b] > 0) f(id, 9, bus);
                }
        }
    }
    for (std::size_t b = 0; b < plan.buses(); ++b) {
        std::uint64_t id = p.buses[b].id;
        if (plan.bus_delay[b] > 0) f(id, 0, 0);
        for (std::size_t j = 0; j < plan.bus_send_delays[b].size(); ++j)
            if (plan.bus_send_delays[b][j] > 0) f(id, 1 + j, 0);
    }
}

}  // namespace

std::unique_ptr<Provision> Provider::for_plan(const Snapshot& s) {
    auto prov = std::make_unique<Provision>();
    // Nodes that left the project lose their strips (and rings) when the
    // engine takes this plan; should they come back, they get new ones.
    const auto& keys = s.plan.node_keys;
    auto gone = [&](std::uint64_t id) { return !std::binary_search(keys.begin(), keys.end(), id); };
    if (!keys.empty()) {
        std::erase_if(strips, gone);
        std::erase_if(rings, [&](const std::array<std::uint64_t, 3>& r) { return gone(r[0]); });
    }
    auto give_strip = [&](std::uint64_t id) {
        auto it = std::lower_bound(strips.begin(), strips.end(), id);
        if (it != strips.end() && *it == id) return;
        strips.insert(it, id);
        prov->strips.emplace_back(id, std::make_unique<dsp::StripState>(dsp::StripState::make()));
    };
    for (const auto& t : s.project.tracks) give_strip(t.id);
    for (std::size_t b = 0; b < s.plan.buses(); ++b) give_strip(s.project.buses[b].id);
    give_strip(0);
    each_delay_line(s, [&](std::uint64_t node, std::uint64_t line, std::uint64_t bus) {
        const std::array<std::uint64_t, 3> k{node, line, bus};
        auto it = std::lower_bound(rings.begin(), rings.end(), k);
        if (it != rings.end() && *it == k) return;
        rings.insert(it, k);
        Provision::Rings r;
        r.node = node;
        r.line = static_cast<std::uint8_t>(line);
        r.bus = bus;
        r.delay.left.assign(dsp::Delay::RING, 0.0f);
        r.delay.right.assign(dsp::Delay::RING, 0.0f);
        prov->rings.push_back(std::move(r));
    });
    if (prov->strips.empty() && prov->rings.empty()) return nullptr;
    return prov;
}

void Engine::provide(const Snapshot& plan) {
    Provider p;
    auto prov = p.for_plan(plan);
    if (prov) apply_provision(*prov);
}

void Engine::apply_provision(Provision& p) {
    for (auto& [id, st] : p.strips) {
        if (!st || s_->strips.find(id)) continue;
        s_->strips.put(id, std::move(st));
    }
    for (auto& r : p.rings) {
        auto* held = s_->strips.find(r.node);
        if (!held || !*held) continue;
        dsp::StripState* st = held->get();
        dsp::Delay* line = nullptr;
        if (r.line == 0) {
            line = &st->out_delay;
        } else if (r.line <= 8) {
            line = &st->send_delays[r.line - 1];
        } else {
            bool found = false;
            for (auto& bd : st->bus_delays)
                if (bd.bus == r.bus) {
                    line = &bd.delay;
                    found = true;
                    break;
                }
            if (!found && st->bus_delays.size() < st->bus_delays.capacity() &&
                st->bus_delays.size() < dsp::StripState::MAX_BUS_DELAYS) {
                st->bus_delays.push_back(dsp::BusDelay{r.bus, std::move(r.delay)});
                continue;
            }
        }
        if (line && !line->has_rings()) {
            line->left.swap(r.delay.left);
            line->right.swap(r.delay.right);
            line->write = 0;
        }
    }
}

// ------------------------------------------------------------------ intake

namespace {

// Keeps a note-off when the live list is full: the newest note-on goes.
bool push_live(std::vector<LiveEvent>& live, const LiveEvent& e) {
    if (live.size() < MAX_LIVE_EVENTS) {
        live.push_back(e);
        return true;
    }
    if (!midi::ends_notes(e.ev)) return false;
    for (std::size_t i = live.size(); i-- > 0;) {
        if (live[i].ev.kind == midi::NOTE_ON) {
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            live.push_back(e);
            return true;
        }
    }
    for (std::size_t i = live.size(); i-- > 0;) {
        if (!midi::ends_notes(live[i].ev)) {
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            live.push_back(e);
            return true;
        }
    }
    return false;
}

bool sorted_has(const std::vector<std::uint64_t>& keys, std::uint64_t k) {
    return std::binary_search(keys.begin(), keys.end(), k);
}

// One call operator per command type, for std::visit.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

void Engine::take_plan(cmd::Plan& c) {
    if (!c.plan) return;
    std::shared_ptr<const Snapshot> old = std::move(plan_);
    plan_ = std::move(c.plan);
    if (old) garbage_.send(Garbage{std::move(old)});
    if (c.provision) {
        apply_provision(*c.provision);
        garbage_.send(Garbage{std::move(c.provision)});
    }
    const Plan& plan = plan_->plan;
    // Everything kept under a key the new plan no longer has goes back.
    auto prune = [&](auto& map, const std::vector<std::uint64_t>& keys, auto&& give_back) {
        auto& removal = s_->removal;
        removal.clear();
        map.for_each([&](std::uint64_t key, auto&) {
            if (!sorted_has(keys, key) && removal.size() < removal.capacity()) removal.push_back(key);
        });
        for (std::uint64_t key : removal) give_back(map.take(key));
        removal.clear();
    };
    auto give_back = [&](auto value) {
        if (value) garbage_.send(Garbage{std::move(value)});
    };
    prune(s_->slots, plan.fx_keys, [&](insert::FxSlot slot) {
        give_back(std::move(slot.current));
        give_back(std::move(slot.old));
    });
    prune(s_->insts, plan.inst_keys, give_back);
    // Strips and MIDI-effect states of tracks and buses that left the project
    // go back too (a node that comes back later starts afresh).
    if (!plan.node_keys.empty()) {
        prune(s_->strips, plan.node_keys, give_back);
        prune(s_->mfx, plan.node_keys, [&](midifx::MidiFxStates list) { garbage_.send(Garbage{std::move(list)}); });
    }
}

void Engine::intake() {
    for (Cmd& c : commands_.take()) {
        std::visit(Overload{
                       [&](cmd::Plan& m) { take_plan(m); },
                       [&](cmd::Preview& m) {
                           if (s_->preview) garbage_.send(Garbage{std::move(s_->preview)});
                           s_->preview = std::move(m.audio);
                           s_->preview_pos = 0;
                       },
                       [&](cmd::Fx& m) { install_fx(m.insert, std::move(m.state), false); },
                       [&](cmd::Inst& m) { install_inst(m.track, std::move(m.state)); },
                       [&](cmd::Event& m) { push_live(s_->live, LiveEvent{m.track, m.ev}); },
                       [&](cmd::MidiFx& m) {
                           if (m.states.empty()) {
                               garbage_.send(Garbage{s_->mfx.take(m.track)});
                               garbage_.send(Garbage{std::move(m.states)});
                           } else {
                               garbage_.send(Garbage{s_->mfx.put(m.track, std::move(m.states))});
                           }
                           if (s_->reset_queue.size() < 64) s_->reset_queue.push_back(m.track);
                       },
                       [&](cmd::Parked& m) {
                           std::swap(s_->parked, m.tracks);
                           garbage_.send(Garbage{std::move(m.tracks)});
                       },
                   },
                   c);
    }
}

// ------------------------------------------------------------------ fill

void Engine::fill(float* output, std::size_t length, std::size_t channels) {
    std::uint64_t t0 = host_now();
    intake();
    std::size_t ch = std::max<std::size_t>(channels, 1);
    std::fill(output, output + length, 0.0f);
    std::size_t frames = length / ch;
    const model::Project& p = plan_->project;
    if (ch <= length) {
        std::size_t pos = 0;
        while (pos < frames) {
            std::size_t n = std::min<std::size_t>(frames - pos, BLOCK);
            if (!offline_ && shared_->playing.load(std::memory_order_relaxed) && p.loop_on &&
                p.loop_end > p.loop_start) {
                // The block ends at the loop end when that falls inside it.
                const std::int64_t q = shared_->position.load(std::memory_order_relaxed);
                if (q < p.loop_end) {
                    const std::uint64_t to_end = static_cast<std::uint64_t>(p.loop_end) - static_cast<std::uint64_t>(q);
                    if (to_end < n) n = static_cast<std::size_t>(to_end);
                }
            }
            n = std::max<std::size_t>(n, 1);
            s_->fill_offset = pos;
            render(n);
            if (!offline_) shared_->monitor->write(s_->ml.data(), s_->mr.data(), n);
            std::size_t base = pos * ch;
            // The device takes nothing beyond full scale.
            for (std::size_t k = 0; k < n; ++k) {
                output[base + k * ch] = std::clamp(s_->ml[k], -1.0f, 1.0f);
                if (ch >= 2) output[base + k * ch + 1] = std::clamp(s_->mr[k], -1.0f, 1.0f);
            }
            std::size_t hw = std::min<std::size_t>(plan_->plan.hw_channels, ch);
            for (std::size_t c = 0; c < hw; ++c)
                for (std::size_t k = 0; k < n; ++k)
                    output[base + k * ch + c] += std::clamp(s_->hw[c][k], -1.0f, 1.0f);
            pos += n;
        }
    }
    if (silent_output()) std::fill(output, output + length, 0.0f);
    shared_->monitor->sample_rate.store(p.sample_rate, std::memory_order_relaxed);
    float secs = static_cast<float>(frames) / static_cast<float>(std::max<std::uint32_t>(p.sample_rate, 1));
    // The load is the time this thread took for the buffer: with workers,
    // the busiest path through each block's graph, not the sum of its nodes.
    if (secs > 0.0f) {
        std::uint64_t t1 = host_now();
        double elapsed = t1 >= t0 ? static_cast<double>(t1 - t0) / host_ticks_per_sec() : 0.0;
        shared_->load.store(static_cast<float>(elapsed / secs * 100.0), std::memory_order_relaxed);
    }
    garbage_.flush();
}

// ------------------------------------------------------------------ callbacks

void DirectCallback::operator()(float* out, std::size_t length, std::uint64_t now, std::uint64_t instant) {
    if (!alive || !alive->load(std::memory_order_relaxed)) {
        std::fill(out, out + length, 0.0f);
        return;
    }
    (void)now;
    engine.shared()->publish_clock(instant, instant);
    engine.fill(out, length, channels);
}

void ConvertingCallback::operator()(float* out, std::size_t length, std::uint64_t now, std::uint64_t instant) {
    if (!alive || !alive->load(std::memory_order_relaxed)) {
        std::fill(out, out + length, 0.0f);
        return;
    }
    (void)now;
    engine.shared()->publish_clock(instant, instant);
    std::fill(out, out + length, 0.0f);
    std::size_t ch = std::max<std::size_t>(channels, 1);
    if (ch > length) return;
    std::size_t frames = std::max<std::size_t>(length / ch, 1);
    for (std::size_t k = 0; k < frames; ++k) {
        while (phase >= 1.0) {
            if (read >= avail) {
                engine.fill(scratch.data(), scratch.size(), 2);
                read = 0;
                avail = scratch.size() / 2;
            }
            prev_l = cur_l;
            prev_r = cur_r;
            cur_l = scratch[read * 2];
            cur_r = scratch[read * 2 + 1];
            ++read;
            phase -= 1.0;
        }
        float t = static_cast<float>(phase);
        out[k * ch] = prev_l + (cur_l - prev_l) * t;
        if (ch > 1) out[k * ch + 1] = prev_r + (cur_r - prev_r) * t;
        phase += step;
    }
}

// ------------------------------------------------------------------ the block

namespace {

// What one strip call needs besides the channel and its pair.
struct StripArgs {
    const model::Channel* ch = nullptr;
    dsp::StripState* st = nullptr;
    float* l = nullptr;
    float* r = nullptr;
    std::size_t n = 0;
    bool audible = true;
    BusIndex route;
    const std::vector<BusIndex>* sends = nullptr;
    std::size_t node = 0;
    const automation::Values* av = nullptr;
    Capture* capture = nullptr;
    std::int64_t capture_pos = 0;
    std::uint64_t out_delay = 0;
    const std::vector<std::uint64_t>* send_delays = nullptr;
    float* key_out_l = nullptr;
    float* key_out_r = nullptr;
    bool frozen = false;
    bool key_loaded = false;
    Lane* lane = nullptr;
};

// A fader's gain for each side.
struct Gains {
    float l = 0.0f, r = 0.0f;
};

// Peaks of a pair after its fader.
struct Peaks {
    float l = 0.0f, r = 0.0f;
};

constexpr std::uint8_t external_kind = inst_kind("External");

// A beat number as a whole number of beats; 0 where it is no number or out of range.
std::int64_t whole_beat(double beat) {
    constexpr double lim = 9223372036854775808.0;  // 2^63
    return std::isfinite(beat) && beat >= -lim && beat < lim ? static_cast<std::int64_t>(beat) : 0;
}

// Writes a plug-in parameter's new value, marking it changed when its bits differ.
void set_plugin(std::vector<PluginParam>& list, std::uint32_t k, float v) {
    if (k >= list.size()) return;
    PluginParam& e = list[k];
    std::uint32_t a, c;
    std::memcpy(&a, &v, 4);
    std::memcpy(&c, &e.value, 4);
    e.changed = a != c ? 1 : 0;
    e.value = v;
}

void write_binding(LiveInst& h, const Binding& b, float v) {
    if (b.apply == Apply::Field)
        b.inst.write(h.record, v);
    else if (b.apply == Apply::Plugin)
        set_plugin(h.plugin, b.plugin, v);
}

void write_binding(LiveFx& h, const Binding& b, float v) {
    switch (b.apply) {
        case Apply::Field: b.fx.write(h.record, v); break;
        case Apply::Bypass: h.on = v < 0.5f; break;
        case Apply::Plugin: set_plugin(h.plugin, b.plugin, v); break;
        case Apply::None: break;
    }
}

// What every step of one block reads: the plan, the block's length and its
// place in the song, worked out once in the prologue.
struct Block {
    const Snapshot& snap;
    const model::Project& p;
    const Plan& plan;
    const std::size_t n;
    const float sr;
    const double srd;
    const tempo::Map tmap;
    const bool has_map;
    std::uint64_t F = 0;  // number of the block's first frame since the engine started
    bool playing = false;
    std::int64_t pos = 0;  // play position
    std::int64_t mid = 0;  // where automation is read
    double tempo = 0.0;
    std::int64_t tpos = 0;  // the position as the tempo-synced parts count it
    bool discontinuity = false;
    bool recording = false;
    std::uint64_t observed = 0;
    bool captures = false;  // the capture lock is held
    std::uint64_t block_host = 0;  // for MIDI sent out to hardware, on every thread
    double ticks_per_frame = 0.0;

    Block(const Snapshot& s, std::size_t frames)
        : snap(s),
          p(s.project),
          plan(s.plan),
          n(frames),
          sr(static_cast<float>(s.project.sample_rate)),
          srd(static_cast<double>(s.project.sample_rate)),
          tmap(s.project.tempo_view()),
          has_map(!s.project.tempo_map.empty()) {}

    // Samples per beat at frame t.
    double spb(std::int64_t t) const {
        const double bpm = has_map ? tmap.bpm_at(static_cast<double>(t)) : p.bpm;
        return srd * 60.0 / std::max(bpm, 0.000001);
    }
};

// The steps of one block, in the order `Engine::render` runs them.
struct Renderer {
    Engine::Storage& s;
    Shared& sh;
    GarbageSender& garbage;
    const bool offline;
    Block b;

    // ---------------------------------------------------------- prologue

    void prologue() {
        const std::int64_t seek = sh.seek.exchange(NO_POS);
        const bool seeked = seek != NO_POS;
        if (seeked) {
            sh.position.store(seek, std::memory_order_relaxed);
            s.click.silence();
        }
        b.F = sh.rendered.fetch_add(b.n);
        sh.master_latency.store(b.plan.master_latency, std::memory_order_relaxed);
        // The instant the block is heard, for MIDI sent out to hardware.
        external::TICKS_PER_FRAME = host_ticks_per_sec() / std::max(b.srd, 1.0);
        const std::uint64_t host = sh.host_time.load(std::memory_order_relaxed);
        external::BLOCK_HOST =
            offline || host == 0
                ? 0
                : host + static_cast<std::uint64_t>(static_cast<double>(s.fill_offset + b.plan.master_latency) *
                                                    external::TICKS_PER_FRAME);
        s.fill_offset = 0;
        b.block_host = external::BLOCK_HOST;
        b.ticks_per_frame = external::TICKS_PER_FRAME;
        b.playing = sh.playing.load(std::memory_order_relaxed);
        b.pos = sh.position.load(std::memory_order_relaxed);
        b.mid = frames_after(b.pos, b.n / 2);
        b.tempo = b.has_map ? b.tmap.bpm_at(static_cast<double>(b.pos)) : b.p.bpm;
        b.tpos = b.has_map ? round_half_away(b.tmap.beat_at(static_cast<double>(b.pos)) * b.srd * 60.0 /
                                             std::max(b.tempo, 0.000001))
                           : b.pos;
        if (seeked)
            b.discontinuity = true;
        else if (b.playing)
            b.discontinuity = s.last_end != b.pos;
        else
            b.discontinuity = s.was_playing;
        b.observed = sh.observed_track.load(std::memory_order_relaxed);
        b.recording = sh.recording.load(std::memory_order_relaxed);
    }

    // ---------------------------------------------------------- input

    void input() {
        const std::size_t n = b.n;
        s.in_valid = false;
        s.in_block_pos = NO_POS;
        const std::uint64_t W = sh.input_written.load(std::memory_order_acquire);
        const std::uint32_t C = sh.input_channels.load(std::memory_order_relaxed);
        if (W < n || C == 0) {
            if (s.input_dirty) {
                for (auto& buf : s.input) std::fill(buf.begin(), buf.end(), 0.0f);
                s.input_dirty = false;
            }
            return;
        }
        std::uint64_t& R = s.in_read;
        if (R > W || W - R > 32768) R = W >= 2 * n ? W - 2 * n : 0;
        const std::uint64_t A = std::min<std::uint64_t>(W - R, n);
        const std::int64_t off = sh.input_offset.load(std::memory_order_relaxed);
        if (off != NO_POS) s.in_block_pos = frames_after(off, R);
        const std::size_t channels = std::min<std::size_t>(C, INPUT_SLOTS);
        for (std::size_t c = 0; c < INPUT_SLOTS; ++c) {
            float* dst = s.input[c].data();
            if (c >= channels) {
                std::fill_n(dst, n, 0.0f);
                continue;
            }
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = i < A ? sh.input_ring[((R + i) % RING_FRAMES) * INPUT_SLOTS + c] : 0.0f;
        }
        R += A;
        s.in_valid = true;
        s.input_dirty = true;
    }

    // ---------------------------------------------------------- automation

    // Instrument and effect parameters, at the middle of the block.
    void automate() {
        const double spb_mid = b.spb(b.mid);
        for (const auto& h : b.snap.live.insts)
            if (h) apply_bindings(*h, spb_mid);
        for (const auto& [id, h] : b.snap.live.fx)
            if (h) apply_bindings(*h, spb_mid);
    }

    const automation::Lane* lane_of(const Binding& bind) const {
        if (bind.track >= b.p.tracks.size()) return nullptr;
        const auto& lanes = b.p.tracks[bind.track].auto_;
        return bind.lane < lanes.size() ? &lanes[bind.lane] : nullptr;
    }

    // Writes each binding's value at the middle of the block into the holder.
    template <class Holder>
    void apply_bindings(Holder& h, double spb_mid) {
        if (!h.lock.try_lock()) return;
        for (const Binding& bind : h.binds) {
            if (bind.apply == Apply::None) continue;
            const automation::Lane* lane = lane_of(bind);
            if (!lane) continue;
            const std::optional<float> nv = automation::lane_value(*lane, b.mid, spb_mid);
            write_binding(h, bind, nv ? lane->from_norm(*nv) : bind.default_value);
        }
        h.lock.unlock();
    }

    // ---------------------------------------------------------- clearing

    void clear() {
        const std::size_t n = b.n;
        for (std::size_t k = 0; k < b.plan.buses(); ++k) {
            zero(s.acc_l[k].data(), n);
            zero(s.acc_r[k].data(), n);
        }
        zero(s.ml.data(), n);
        zero(s.mr.data(), n);
        for (std::size_t c = 0; c < b.plan.hw_channels && c < HW_CHANNELS; ++c) zero(s.hw[c].data(), n);
        for (const auto& pads : b.plan.pad_keys)
            for (const auto& [pad, slot] : pads)
                if (slot < KEY_SLOTS) {
                    zero(s.key_l[slot].data(), n);
                    zero(s.key_r[slot].data(), n);
                }
    }

    // ---------------------------------------------------------- captures

    // Captures are tapped only when their lock is free at once.
    void take_captures() {
        b.captures = false;
        if (b.playing && sh.captures_lock.try_lock()) {
            if (!sh.captures.empty())
                b.captures = true;
            else
                sh.captures_lock.unlock();
        }
    }

    void release_captures() {
        if (b.captures) sh.captures_lock.unlock();
        b.captures = false;
    }

    Capture* capture_of(std::uint64_t id) {
        if (!b.captures) return nullptr;
        for (auto& c : sh.captures)
            if (c.id == id) return &c;
        return nullptr;
    }

    // ---------------------------------------------------------- tracks and buses

    // Every track, then every bus. Each node's job (its sound, its strip up
    // to the fader and the output delay) may run on any thread once the
    // nodes it waits for are done; the sums into buses, the master and the
    // hardware outputs are made here, on this thread, in the plan's order,
    // so the block comes out the same to the bit whatever the number of
    // threads.
    void tracks_and_buses() {
        const Plan& pl = b.plan;
        const std::size_t T = pl.track_order.size(), B = pl.bus_order.size();
        Graph& g = s.graph;
        Lane& lane0 = *s.lanes[0];
        const bool small = !s.every_block && s.work_ns < Engine::PARALLEL_NS;
        if (!s.pool || small || T + B > MAX_GRAPH || pl.track_next.size() != T || pl.bus_next.size() != B) {
            const std::uint64_t t0 = host_now();
            for (std::size_t p = 0; p < T; ++p) {
                NodeRun nr = prepare_track(p);
                if (!nr.run) continue;
                track_job(nr, lane0);
                took_reset(nr);
                sum(nr, false);
            }
            s.live.clear();
            for (std::size_t q = 0; q < B; ++q) {
                NodeRun nr = prepare_bus(q);
                if (!nr.run) continue;
                bus_job(nr, lane0);
                sum(nr, true);
            }
            s.work_ns = host_now() - t0;
            return;
        }

        g.begin();
        g.runs.clear();
        g.tracks = T;
        g.plan = &pl;
        g.renderer = this;
        g.job = [](void* self, std::size_t pos, Lane& lane) { static_cast<Renderer*>(self)->job(pos, lane); };
        std::size_t jobs = 0;
        for (std::size_t p = 0; p < T; ++p) {
            g.runs.push_back(prepare_track(p));
            g.waits[p].store(pl.track_waits[p], std::memory_order_relaxed);
            jobs += g.runs.back().run;
        }
        for (std::size_t q = 0; q < B; ++q) {
            g.runs.push_back(prepare_bus(q));
            g.waits[T + q].store(pl.bus_waits[q], std::memory_order_relaxed);
            jobs += g.runs.back().run;
        }
        // Tracks that do not render this block wait for nobody and hold up nobody.
        for (std::size_t p = 0; p < T; ++p) {
            if (g.runs[p].run) continue;
            g.done[p].store(g.round, std::memory_order_relaxed);
            for (std::uint32_t next : pl.track_next[p]) g.waits[next].fetch_sub(1, std::memory_order_relaxed);
        }
        for (std::size_t p = 0; p < T; ++p)
            if (g.runs[p].run && g.waits[p].load(std::memory_order_relaxed) == 0) g.push(p);
        const bool crew = jobs > 1;
        if (crew) g.pool_round = s.pool->open(g, jobs - 1);

        for (std::size_t p = 0; p < T; ++p) {
            if (!g.runs[p].run) continue;
            g.wait_done(p, lane0);
            sum(g.runs[p], false);
        }
        for (std::size_t p = 0; p < T; ++p)
            if (g.runs[p].run) took_reset(g.runs[p]);
        s.live.clear();
        // Buses once every track is in: each when the buses feeding it are summed.
        std::size_t buses = 0;
        for (std::size_t q = 0; q < B; ++q)
            if (g.runs[T + q].run && g.waits[T + q].load(std::memory_order_relaxed) == 0) {
                g.push(T + q);
                ++buses;
            }
        if (crew && buses > 1) s.pool->nudge(buses - 1);
        for (std::size_t q = 0; q < B; ++q) {
            if (g.runs[T + q].run) {
                g.wait_done(T + q, lane0);
                sum(g.runs[T + q], true);
            }
            for (std::uint32_t next : pl.bus_next[q])
                if (g.waits[T + next].fetch_sub(1, std::memory_order_acq_rel) == 1 && g.runs[T + next].run)
                    g.push(T + next);
        }
        if (crew) s.pool->close();
        s.work_ns = g.work.load(std::memory_order_relaxed);
    }

    void job(std::size_t pos, Lane& lane) {
        external::BLOCK_HOST = b.block_host;
        external::TICKS_PER_FRAME = b.ticks_per_frame;
        NodeRun& nr = s.graph.runs[pos];
        if (pos < s.graph.tracks)
            track_job(nr, lane);
        else
            bus_job(nr, lane);
    }

    // What a track's job needs, looked up before any job runs.
    NodeRun prepare_track(std::size_t p) {
        NodeRun nr;
        const std::uint32_t ti = b.plan.track_order[p];
        nr.node = ti;
        if (ti >= b.p.tracks.size()) return nr;
        const model::Track& tr = b.p.tracks[ti];
        if (tr.automates) return nr;
        if (std::find(s.parked.begin(), s.parked.end(), tr.id) != s.parked.end()) return nr;
        nr.run = true;
        nr.st = &strip_state(tr.id);
        if (!tr.freeze && tr.instrument)
            if (auto* st = s.insts.find(tr.id)) nr.inst = st->get();
        if (nr.inst) record_live(ti, tr);
        return nr;
    }

    NodeRun prepare_bus(std::size_t q) {
        NodeRun nr;
        const std::uint32_t k = b.plan.bus_order[q];
        nr.node = k;
        if (k >= b.plan.buses()) return nr;
        nr.run = true;
        nr.st = &strip_state(b.p.buses[k].id);
        return nr;
    }

    // A track whose instrument ran took its reset, if one was queued.
    void took_reset(const NodeRun& nr) {
        if (!nr.inst) return;
        const std::uint64_t id = b.p.tracks[nr.node].id;
        auto& rq = s.reset_queue;
        for (std::size_t q = 0; q < rq.size(); ++q) {
            if (rq[q] != id) continue;
            rq[q] = rq.back();
            rq.pop_back();
            break;
        }
    }

    // Live notes played into a recording instrument track are kept for the take.
    void record_live(std::uint32_t ti, const model::Track& tr) {
        const Plan& pl = b.plan;
        bool recording = false;
        if (b.playing && !tr.is_folder() && b.recording) {
            if (tr.arm) {
                recording = true;
            } else if (pl.parent_index[ti]) {
                const model::Track& parent = b.p.tracks[*pl.parent_index[ti]];
                recording = parent.folder && parent.folder->stack && parent.arm;
            }
        }
        if (!recording) return;
        for (const LiveEvent& le : s.live) {
            if (le.track != tr.id) continue;
            midi::Ev e = le.ev;
            e.offset = 0;
            if (sh.notes_lock.try_lock()) {
                if (sh.recorded_notes.size() < sh.recorded_notes.capacity())
                    sh.recorded_notes.push_back(RecordedNote{tr.id, frames_before(b.pos, pl.master_latency), e});
                sh.notes_lock.unlock();
            }
        }
    }

    void track_job(NodeRun& nr, Lane& lane) {
        const std::uint32_t ti = nr.node;
        const model::Track& tr = b.p.tracks[ti];
        float* l = nr.st->out_l.data();
        float* r = nr.st->out_r.data();
        zero(l, b.n);
        zero(r, b.n);
        std::optional<automation::Values> lanes;
        if (!tr.auto_.empty()) lanes = automation::over_at(tr, b.mid, b.spb(b.pos));
        const automation::Values& av = lanes ? *lanes : no_values;

        const bool frozen = tr.freeze.has_value();
        if (frozen) {
            if (b.playing) play_print(*tr.freeze, l, r);
        } else if (nr.inst) {
            instrument(ti, tr, *nr.inst, av, lane, l, r);
        } else if (b.playing) {
            render_clips(b.p, tr.clips, b.pos, b.n, l, r,
                         ti < b.plan.clips.size() ? std::span<const ClipPrep>(b.plan.clips[ti])
                                                  : std::span<const ClipPrep>());
        }
        if (tr.listen && !tr.instrument && !tr.is_folder() && !frozen && s.in_valid) monitor_input(tr, l, r);

        StripArgs a = node_args(ti, av, lane, nr.st);
        a.frozen = frozen;
        strip(a);
        nr.pads = a.audible && !frozen && nr.inst;
    }

    void bus_job(NodeRun& nr, Lane& lane) {
        const std::uint32_t k = nr.node;
        std::copy_n(s.acc_l[k].data(), b.n, nr.st->out_l.data());
        std::copy_n(s.acc_r[k].data(), b.n, nr.st->out_r.data());
        automation::Values av;
        if (b.plan.bus_automator[k]) av = automation::over_at(b.p.tracks[*b.plan.bus_automator[k]], b.mid, b.spb(b.pos));
        StripArgs a = node_args(b.plan.tracks() + k, av, lane, nr.st);
        strip(a);
    }

    // A frozen track plays its print.
    void play_print(const model::Freeze& freeze, float* l, float* r) {
        auto it = b.p.decoded_audio.find(freeze.source);
        if (it == b.p.decoded_audio.end() || !it->second || it->second->empty()) return;
        const model::Audio& a = *it->second;
        const auto len = static_cast<std::int64_t>(a.frames());
        for (std::size_t i = 0; i < b.n; ++i) {
            const std::int64_t f = frames_after(b.pos, i);
            if (f < 0 || f >= len) continue;
            std::tie(l[i], r[i]) = a.frame(static_cast<std::size_t>(f));
        }
    }

    void monitor_input(const model::Track& tr, float* tl, float* tr_) {
        const float* l = s.input[std::min<std::size_t>(tr.input, 63)].data();
        const float* r = tr.stereo_in ? s.input[std::min<std::size_t>(tr.input, 62) + 1].data() : l;
        for (std::size_t i = 0; i < b.n; ++i) {
            tl[i] += l[i];
            tr_[i] += r[i];
        }
    }

    // Drum pads that play straight into buses, through a delay line where
    // the bus's input is held back.
    void pad_buses(dsp::StripState& st, instrument::InstState& inst) {
        instrument::PadOutputs* pads = inst.pads();
        if (!pads) return;
        for (std::size_t k = 0; k < pads->bus_count; ++k) {
            const auto& o = pads->bus_outs[k];
            const BusIndex bus = b.plan.bus_of(b.p, o.bus);
            if (!bus) continue;
            const std::size_t m = std::min(b.n, o.frames);
            const std::uint64_t lat = b.plan.bus_in_latency[*bus];
            const float* l = o.left;
            const float* r = o.right;
            if (dsp::Delay* line = st.bus_delay(o.bus, lat > 0)) {
                std::copy_n(o.left, m, st.scratch_l.data());
                std::copy_n(o.right, m, st.scratch_r.data());
                line->apply(lat, st.scratch_l.data(), st.scratch_r.data(), m);
                l = st.scratch_l.data();
                r = st.scratch_r.data();
            }
            for (std::size_t i = 0; i < m; ++i) {
                s.acc_l[*bus][i] += l[i];
                s.acc_r[*bus][i] += r[i];
            }
        }
    }

    // ---------------------------------------------------------- master

    void master() {
        automation::Values av;
        if (b.plan.master_automator) av = automation::over_at(b.p.tracks[*b.plan.master_automator], b.mid, b.spb(b.pos));
        StripArgs a = node_args(b.plan.master_node(), av, *s.lanes[0], &strip_state(0));
        pre_inserts(a);
        const Peaks pk = apply_fader(a, fader(a));
        meter(a.node, pk, a.st->gain_reduction);
    }

    // Effect states the block's inserts let go of, handed back.
    void hand_back() {
        for (auto& lane : s.lanes) {
            for (auto& done : lane->done) garbage.send(Garbage{std::move(done)});
            lane->done.clear();
        }
    }

    // ---------------------------------------------------------- metronome and preview

    void metronome() {
        Click& ck = s.click;
        const auto& click = b.p.click;
        const std::size_t n = b.n;
        if (!b.playing || !b.p.metronome || (click.record_only && !b.recording)) {
            ck.count = 0;
            ck.render(click, s.ml.data(), s.mr.data(), 0, n, b.sr);
            return;
        }
        const std::uint64_t F = b.F;
        const std::int64_t end = frames_after(b.pos, n);
        std::int64_t beat = whole_beat(std::ceil(b.tmap.beat_at(static_cast<double>(b.pos))));
        const std::int64_t bpb = static_cast<std::int64_t>(b.p.beats_per_bar);
        for (int guard = 0; guard < 4096; ++guard) {
            const std::int64_t t = tempo::round_frame(b.tmap.time_at(static_cast<double>(beat)));
            if (t >= end) break;
            if (t >= b.pos && ck.count < MAX_CLICKS) {
                // A bar of no beats has no first beat: nothing is accented.
                const bool accent =
                    click.accent && bpb > 0 &&
                    (beat - bpb * static_cast<std::int64_t>(std::floor(static_cast<double>(beat) / bpb))) == 0;
                ck.queue[ck.count++] =
                    Click::Entry{static_cast<std::uint64_t>(t - b.pos) + b.plan.master_latency + F, accent, beat};
            }
            if (beat == INT64_MAX) break;
            ++beat;
        }
        std::size_t done = 0;
        while (true) {
            std::size_t best = MAX_CLICKS;
            for (std::size_t q = 0; q < ck.count; ++q)
                if (ck.queue[q].frame < F + n && (best == MAX_CLICKS || ck.queue[q].frame < ck.queue[best].frame))
                    best = q;
            if (best == MAX_CLICKS) break;
            const Click::Entry e = ck.queue[best];
            ck.queue[best] = ck.queue[ck.count - 1];
            --ck.count;
            const std::size_t k = e.frame > F ? static_cast<std::size_t>(e.frame - F) : 0;
            if (k > done) ck.render(click, s.ml.data(), s.mr.data(), done, k, b.sr);
            ck.start(click, e, b.sr);
            done = std::max(done, k);
        }
        ck.render(click, s.ml.data(), s.mr.data(), done, n, b.sr);
    }

    // The browser preview, after the master fader.
    void preview() {
        if (!s.preview || s.preview->empty()) return;
        const auto& chs = *s.preview;
        const auto& c0 = chs[0];
        const auto& c1 = chs.size() > 1 ? chs[1] : chs[0];
        for (std::size_t i = 0; i < b.n && s.preview_pos < c0.size(); ++i, ++s.preview_pos) {
            s.ml[i] += 0.5f * c0[s.preview_pos];
            s.mr[i] += 0.5f * (s.preview_pos < c1.size() ? c1[s.preview_pos] : 0.0f);
        }
        sh.preview_position.store(static_cast<std::int64_t>(s.preview_pos), std::memory_order_relaxed);
        if (s.preview_pos >= c0.size()) {
            garbage.send(Garbage{std::move(s.preview)});
            s.preview = nullptr;
            sh.preview_position.store(-1, std::memory_order_relaxed);
        }
    }

    // ---------------------------------------------------------- clamp and transport

    // Nothing non-finite leaves the block. Overs stay: a float render keeps
    // them, and the device output and fixed-point files clamp for themselves.
    void sanitize() {
        for (std::size_t i = 0; i < b.n; ++i) {
            s.ml[i] = std::isfinite(s.ml[i]) ? s.ml[i] : 0.0f;
            s.mr[i] = std::isfinite(s.mr[i]) ? s.mr[i] : 0.0f;
        }
    }

    // The play position moves on by the block (back to the loop start at
    // the loop end) and stops at the last position there is.
    void advance() {
        if (b.playing) {
            const std::int64_t end = frames_after(b.pos, b.n);
            std::int64_t q = end;
            const model::Project& p = b.p;
            if (!offline && p.loop_on && p.loop_end > p.loop_start && b.pos < p.loop_end && p.loop_end <= q)
                q = p.loop_start;
            if (sh.seek.load(std::memory_order_relaxed) == NO_POS) sh.position.store(q, std::memory_order_relaxed);
            s.last_end = end;
        }
        s.was_playing = b.playing;
    }

    // ---------------------------------------------------------- channel strips

    // The strip arguments of node `node`: a track, a plan bus or the master.
    StripArgs node_args(std::size_t node, const automation::Values& av, Lane& lane, dsp::StripState* st) {
        const Plan& plan = b.plan;
        const std::size_t T = plan.tracks();
        StripArgs a;
        a.n = b.n;
        a.av = &av;
        a.node = node;
        a.lane = &lane;
        a.st = st;
        a.audible = node < plan.audible.size() && plan.audible[node] != 0;
        // What tracks and buses share: a pair, a destination, sends, a key and delays.
        auto routed = [&](const model::Channel& ch, float* l, float* r, BusIndex route,
                          const std::vector<BusIndex>& sends, KeySlot key, std::uint64_t out_delay,
                          const std::vector<std::uint64_t>& send_delays) {
            a.ch = &ch;
            a.l = l;
            a.r = r;
            a.route = route;
            a.sends = &sends;
            a.key_loaded = load_key(key, lane);
            a.out_delay = out_delay;
            a.send_delays = &send_delays;
        };
        if (node < T) {
            const model::Track& tr = b.p.tracks[node];
            routed(tr.ch, st->out_l.data(), st->out_r.data(), plan.track_route[node], plan.track_sends[node],
                   plan.track_comp_key[node], plan.track_delay[node], plan.track_send_delays[node]);
            a.capture = capture_of(tr.id);
            // An external instrument is heard through the input: its capture
            // follows the input's clock where that is known.
            const bool ext = plan.inst_kind[node] == external_kind;
            a.capture_pos = frames_before((ext && s.in_block_pos != NO_POS) ? s.in_block_pos : b.pos,
                                          plan.track_latency[node]);
            if (plan.track_key_out[node] && *plan.track_key_out[node] < KEY_SLOTS) {
                a.key_out_l = s.key_l[*plan.track_key_out[node]].data();
                a.key_out_r = s.key_r[*plan.track_key_out[node]].data();
            }
        } else if (node < plan.master_node()) {
            const std::size_t k = node - T;
            const model::Bus& bus = b.p.buses[k];
            routed(bus.ch, st->out_l.data(), st->out_r.data(), plan.bus_route[k], plan.bus_sends[k],
                   plan.bus_comp_key[k], plan.bus_delay[k], plan.bus_send_delays[k]);
            a.capture = capture_of(bus.id);
            a.capture_pos = frames_before(b.pos, plan.bus_latency[k]);
        } else {
            a.ch = &b.p.master;
            a.l = s.ml.data();
            a.r = s.mr.data();
            a.key_loaded = load_key(plan.master_key, lane);
        }
        load_ins_keys(*a.ch, lane);
        return a;
    }

    bool load_key(KeySlot slot, Lane& lane) {
        if (!slot || *slot >= KEY_SLOTS) return false;
        std::copy_n(s.key_l[*slot].data(), b.n, lane.kin_l.data());
        std::copy_n(s.key_r[*slot].data(), b.n, lane.kin_r.data());
        return true;
    }

    void load_ins_keys(const model::Channel& ch, Lane& lane) {
        lane.ik_assign.clear();
        for (const auto& ins : ch.inserts) {
            if (lane.ik_assign.size() >= 8) break;
            for (const auto& [id, slot] : b.plan.insert_keys) {
                if (id != ins.id) continue;
                if (slot < KEY_SLOTS) {
                    std::size_t k = lane.ik_assign.size();
                    std::copy_n(s.key_l[slot].data(), b.n, lane.ik_l[k].data());
                    std::copy_n(s.key_r[slot].data(), b.n, lane.ik_r[k].data());
                    lane.ik_assign.emplace_back(ins.id, static_cast<std::uint8_t>(k));
                }
                break;
            }
        }
    }

    void channel_dynamics(const StripArgs& a) {
        const model::Channel& ch = *a.ch;
        const float sr = b.sr;
        bool keyed = ch.comp.sidechain.has_value() && a.key_loaded;
        const float* kl = keyed ? a.lane->kin_l.data() : nullptr;
        const float* kr = keyed ? a.lane->kin_r.data() : nullptr;
        auto run_comp = [&] {
            if (a.av && a.av->comp_threshold()) {
                comp::Comp c = ch.comp;  // a plain record: copying allocates nothing
                c.threshold_db = *a.av->comp_threshold();
                a.st->comp.process_keyed(c, a.l, a.r, a.n, kl, kr, sr);
            } else {
                a.st->comp.process_keyed(ch.comp, a.l, a.r, a.n, kl, kr, sr);
            }
        };
        if (ch.comp_first) {
            run_comp();
            a.st->eq.process(ch.eq, a.l, a.r, a.n, sr);
        } else {
            a.st->eq.process(ch.eq, a.l, a.r, a.n, sr);
            run_comp();
        }
        a.st->gain_reduction = a.st->comp.gain_reduction_db;
    }

    void run_inserts(const model::Channel& ch, float* l, float* r, std::size_t n, Lane& lane) {
        for (const auto& ins : ch.inserts) {
            insert::FxSlot* slot = s.slots.find(ins.id);
            if (!slot || !slot->current) continue;
            const float* kl = nullptr;
            const float* kr = nullptr;
            for (const auto& [id, k] : lane.ik_assign)
                if (id == ins.id) {
                    kl = lane.ik_l[k].data();
                    kr = lane.ik_r[k].data();
                    break;
                }
            std::unique_ptr<insert::FxState> done;
            LiveFx* holder = b.snap.live.fx_for(ins.id);
            if (holder && holder->lock.try_lock()) {
                for (const PluginParam& pp : holder->plugin)
                    if (!std::isnan(pp.value)) slot->current->set_plugin_param(pp.id, pp.value);
                done = slot->process_fx(ins.id, holder->on, holder->record, l, r, n, lane.scratch, kl, kr, b.sr,
                                        b.tempo);
                holder->lock.unlock();
            } else {
                done = slot->process_fx(ins.id, ins.on, ins.fx, l, r, n, lane.scratch, kl, kr, b.sr, b.tempo);
            }
            // Handed back after the block; should the list ever be full, the
            // state is let go of without being freed on this thread.
            if (done) {
                if (lane.done.size() < lane.done.capacity())
                    lane.done.push_back(std::move(done));
                else
                    (void)done.release();
            }
        }
    }

    // Phase, dynamics, width and inserts, then the key output.
    void pre_inserts(const StripArgs& a) {
        const model::Channel& ch = *a.ch;
        if (a.frozen) {
            if (a.key_out_l) {
                std::copy_n(a.l, a.n, a.key_out_l);
                std::copy_n(a.r, a.n, a.key_out_r);
            }
            return;
        }
        if (ch.phase_invert)
            for (std::size_t i = 0; i < a.n; ++i) {
                a.l[i] = -a.l[i];
                a.r[i] = -a.r[i];
            }
        if (!ch.dyn_post) channel_dynamics(a);
        float w = (a.av && a.av->width()) ? *a.av->width() : ch.width;
        if (std::fabs(w - 1.0f) > 0.0001f)
            for (std::size_t i = 0; i < a.n; ++i) {
                float m = 0.5f * (a.l[i] + a.r[i]);
                float d = 0.5f * (a.l[i] - a.r[i]) * w;
                a.l[i] = m + d;
                a.r[i] = m - d;
            }
        run_inserts(ch, a.l, a.r, a.n, *a.lane);
        if (ch.dyn_post) channel_dynamics(a);
        if (a.key_out_l) {
            std::copy_n(a.l, a.n, a.key_out_l);
            std::copy_n(a.r, a.n, a.key_out_r);
        }
    }

    // The fader's gains for this block (0 while the node is not audible).
    // On the strip's first block they are the previous gains too.
    Gains fader(const StripArgs& a) {
        Gains g;
        if (a.audible) {
            const float vol = (a.av && a.av->volume()) ? *a.av->volume() : a.ch->volume_db;
            const float gain = a.st->fader_gain(vol);
            const float pan = std::clamp((a.av && a.av->pan()) ? *a.av->pan() : a.ch->pan, -1.0f, 1.0f);
            g.l = gain * std::min(1.0f - pan, 1.0f);
            g.r = gain * std::min(1.0f + pan, 1.0f);
        }
        if (a.st->first_block) {
            a.st->prev_l = g.l;
            a.st->prev_r = g.r;
            a.st->prev_send.fill(0.0f);
            a.st->first_block = false;
        }
        return g;
    }

    // Ramps the pair from the previous block's gains to these.
    Peaks apply_fader(const StripArgs& a, Gains g) {
        const Peaks pk{scale_peak(a.l, a.n, Ramp(a.st->prev_l, g.l, a.n)),
                       scale_peak(a.r, a.n, Ramp(a.st->prev_r, g.r, a.n))};
        a.st->prev_l = g.l;
        a.st->prev_r = g.r;
        return pk;
    }

    // Adds send i of the node into its bus or hardware output, through the
    // send's delay line; the gains were set by the node's job.
    void send_into(std::size_t i, BusIndex route, const std::optional<model::HwOut>& hw, dsp::StripState& st,
                   const float* l, const float* r, std::size_t n, std::uint64_t delay) {
        const float p = st.send_from[i];
        const float gain = st.send_to[i];
        const float* sl = l;
        const float* sr_ = r;
        if (route && !hw && (delay > 0 || st.send_delays[i].has_rings())) {
            std::copy_n(l, n, st.scratch_l.data());
            std::copy_n(r, n, st.scratch_r.data());
            st.send_delays[i].apply(delay, st.scratch_l.data(), st.scratch_r.data(), n);
            sl = st.scratch_l.data();
            sr_ = st.scratch_r.data();
        }
        if (gain <= 0.0f && p <= 0.0f) return;
        const Ramp g(p, gain, n);
        if (!hw) {
            if (route) {
                add_scaled(s.acc_l[*route].data(), sl, g);
                add_scaled(s.acc_r[*route].data(), sr_, g);
            }
            return;
        }
        std::size_t c = hw->ch;
        if (hw->stereo) {
            if (c + 1 < HW_CHANNELS) {
                add_scaled(s.hw[c].data(), sl, g);
                add_scaled(s.hw[c + 1].data(), sr_, g);
            }
        } else if (c < HW_CHANNELS) {
            for (std::size_t k = 0; k < n; ++k) s.hw[c][k] += g.at(k) * 0.5f * (sl[k] + sr_[k]);
        }
    }

    // The gains of the node's sends over this block; which kinds it has.
    void send_gains(const StripArgs& a, bool& any_pre, bool& any_post) {
        const model::Channel& ch = *a.ch;
        const std::size_t count = a.sends ? a.sends->size() : 0;
        for (std::size_t i = 0; i < count && i < ch.sends.size(); ++i) {
            const model::SendSlot& snd = ch.sends[i];
            float g = 0.0f;
            if (snd.on && a.audible) {
                std::optional<float> autom = (a.av && i < 8) ? a.av->send(i) : std::nullopt;
                g = a.st->send_gain[i](autom ? *autom : snd.level_db);
            }
            a.st->send_from[i] = a.st->prev_send[i];
            a.st->prev_send[i] = g;
            a.st->send_to[i] = g;
            (snd.pre_fader ? any_pre : any_post) = true;
        }
    }

    // The strip of a track or bus as far as its own state goes: inserts,
    // fader, captures, output delay and meter. Its pre-fader pair and (when
    // the output delay changes the block) its post-fader pair are kept for
    // the sums.
    void strip(StripArgs& a) {
        dsp::StripState& st = *a.st;
        pre_inserts(a);
        if (a.capture && !a.capture->post_fader) a.capture->write(a.capture_pos, a.l, a.r, a.n);
        const Gains g = fader(a);
        bool any_pre = false, any_post = false;
        send_gains(a, any_pre, any_post);
        if (any_pre) {
            std::copy_n(a.l, a.n, st.pre_l.data());
            std::copy_n(a.r, a.n, st.pre_r.data());
        }
        const Peaks pk = apply_fader(a, g);
        if (a.capture && a.capture->post_fader) a.capture->write(a.capture_pos, a.l, a.r, a.n);
        const bool delays = a.out_delay > 0 || st.out_delay.has_rings();
        st.post_copied = any_post && delays;
        if (st.post_copied) {
            std::copy_n(a.l, a.n, st.post_l.data());
            std::copy_n(a.r, a.n, st.post_r.data());
        }
        if (delays) st.out_delay.apply(a.out_delay, a.l, a.r, a.n);
        meter(a.node, pk, st.gain_reduction);
    }

    // A track's or bus's sends and output, added where they go: pre-fader
    // sends, post-fader sends, the output, then its pads' own bus outputs.
    void sum(const NodeRun& nr, bool bus) {
        const Plan& pl = b.plan;
        const std::uint32_t k = nr.node;
        const model::Channel& ch = bus ? b.p.buses[k].ch : b.p.tracks[k].ch;
        const BusIndex route = bus ? pl.bus_route[k] : pl.track_route[k];
        const std::vector<BusIndex>& sends = bus ? pl.bus_sends[k] : pl.track_sends[k];
        const std::vector<std::uint64_t>& delays = bus ? pl.bus_send_delays[k] : pl.track_send_delays[k];
        dsp::StripState& st = *nr.st;
        const std::size_t n = b.n;
        for (const bool pre : {true, false}) {
            const float* l = pre ? st.pre_l.data() : st.post_copied ? st.post_l.data() : st.out_l.data();
            const float* r = pre ? st.pre_r.data() : st.post_copied ? st.post_r.data() : st.out_r.data();
            for (std::size_t i = 0; i < sends.size() && i < ch.sends.size(); ++i) {
                const model::SendSlot& snd = ch.sends[i];
                if (snd.pre_fader != pre) continue;
                const std::uint64_t d = i < delays.size() ? delays[i] : 0;
                send_into(i, sends[i], snd.hw, st, l, r, n, d);
            }
        }
        float* dl = route ? s.acc_l[*route].data() : s.ml.data();
        float* dr = route ? s.acc_r[*route].data() : s.mr.data();
        sum_loops().added(dl, dr, st.out_l.data(), st.out_r.data(), n);
        if (!bus && nr.pads) pad_buses(st, *nr.inst);
    }

    void meter(std::size_t node, Peaks pk, float gr) {
        if (node >= METER_NODES) return;
        auto& m = sh.meters[node];
        if (pk.l > m[0].load(std::memory_order_relaxed)) m[0].store(pk.l, std::memory_order_relaxed);
        if (pk.r > m[1].load(std::memory_order_relaxed)) m[1].store(pk.r, std::memory_order_relaxed);
        sh.gain_reduction[node].store(gr, std::memory_order_relaxed);
    }

    dsp::StripState& strip_state(std::uint64_t id) {
        if (auto* st = s.strips.find(id); st && *st) return **st;
        // Not provided with the plan: made here, the one allocation the block may do.
        auto made = std::make_unique<dsp::StripState>(dsp::StripState::make());
        dsp::StripState& ref = *made;
        s.strips.put(id, std::move(made));
        return ref;
    }

    // ---------------------------------------------------------- instruments

    // The instrument path of a track: gathers the block's events, runs the
    // MIDI effects and the instrument into the track pair.
    void instrument(std::size_t ti, const model::Track& tr, instrument::InstState& inst,
                    const automation::Values& av, Lane& lane, float* left, float* right) {
        const Plan& pl = b.plan;
        const model::Project& p = b.p;
        const std::size_t n = b.n;
        midi::EvList& ev = lane.events;
        ev.clear();
        if (b.discontinuity) ev.push(midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0.0f, 0});

        // The live list is shorter than the event list: every live note fits
        // (a recording track's were kept before the jobs ran).
        for (const LiveEvent& le : s.live) {
            if (le.track != tr.id) continue;
            midi::Ev e = le.ev;
            e.offset = 0;
            ev.push(e);
        }

        if (b.playing) {
            std::size_t from = ev.size();
            midi_clip_events(tr.clips, b.pos, n, ev);
            midi::sort_block(ev, from);
        }

        // A reset queued for the track (taken off the queue after the tracks).
        const auto& rq = s.reset_queue;
        if (std::find(rq.begin(), rq.end(), tr.id) != rq.end())
            ev.push_front(midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0.0f, 0});

        if (!tr.midi_fx.empty()) {
            midifx::MidiFxStates* states = s.mfx.find(tr.id);
            if (states && states->size() == tr.midi_fx.size()) {
                midifx::BlockCtx ctx{b.tpos, n, b.tempo, b.sr, b.playing};
                for (std::size_t i = 0; i < tr.midi_fx.size(); ++i)
                    if ((*states)[i]) (*states)[i]->run(tr.midi_fx[i].second, ctx, ev, !tr.midi_fx[i].first);
            }
        }

        if (b.observed == tr.id) {
            for (const midi::Ev& e : ev) {
                if (e.kind == midi::NOTE_ON) {
                    std::uint8_t k = e.d1 % 128;
                    sh.held[k / 64].fetch_or(1ULL << (k % 64), std::memory_order_relaxed);
                    sh.note_stamps[k].store(b.F + 1 + e.offset, std::memory_order_relaxed);
                } else if (e.kind == midi::NOTE_OFF) {
                    std::uint8_t k = e.d1 % 128;
                    sh.held[k / 64].fetch_and(~(1ULL << (k % 64)), std::memory_order_relaxed);
                } else if (e.kind == midi::ALL_NOTES_OFF) {
                    sh.held[0].store(0, std::memory_order_relaxed);
                    sh.held[1].store(0, std::memory_order_relaxed);
                }
            }
        }

        std::optional<instrument::Pair> key;
        if (pl.inst_key[ti] && *pl.inst_key[ti] < KEY_SLOTS)
            key = instrument::Pair{s.key_l[*pl.inst_key[ti]].data(), s.key_r[*pl.inst_key[ti]].data()};

        instrument::PadOutputs* pads = inst.pads();
        const auto& pk = pl.pad_keys[ti];
        if (pads) {
            pads->separate_count = std::min(pk.size(), instrument::PadOutputs::max_separate);
            for (std::size_t k = 0; k < pads->separate_count; ++k) {
                pads->separate[k] = pk[k].first;
                std::size_t m = std::min(n, pads->frames);
                if (pads->sep_left[k]) std::fill_n(pads->sep_left[k], m, 0.0f);
                if (pads->sep_right[k]) std::fill_n(pads->sep_right[k], m, 0.0f);
            }
        }

        instrument::Context ctx;
        for (std::size_t k = 0; k < 8; ++k)
            ctx.synth[k] = av.v[static_cast<std::size_t>(automation::Values::Field::SynthCutoff) + k];
        ctx.position = b.tpos;
        ctx.playing = b.playing;
        ctx.input = s.in_valid ? s.input.data() : nullptr;

        LiveInst* holder = ti < b.snap.live.insts.size() ? b.snap.live.insts[ti].get() : nullptr;
        if (holder && holder->lock.try_lock()) {
            for (const PluginParam& pp : holder->plugin)
                if (!std::isnan(pp.value)) inst.set_plugin_param(pp.id, pp.value);
            inst.process(holder->record, p.decoded_audio, ev, key, ctx, left, right, n, b.sr, b.tempo);
            holder->lock.unlock();
        } else {
            inst.process(*tr.instrument, p.decoded_audio, ev, key, ctx, left, right, n, b.sr, b.tempo);
        }

        if (pads) {
            std::size_t count = std::min(pk.size(), instrument::PadOutputs::max_separate);
            for (std::size_t k = 0; k < count; ++k) {
                std::uint8_t slot = pk[k].second;
                if (slot >= KEY_SLOTS || !pads->sep_left[k] || !pads->sep_right[k]) continue;
                std::size_t m = std::min(n, pads->frames);
                std::copy_n(pads->sep_left[k], m, s.key_l[slot].data());
                std::copy_n(pads->sep_right[k], m, s.key_r[slot].data());
            }
        }
    }
};

}  // namespace

void Engine::render(std::size_t n) {
    std::shared_ptr<const Snapshot> hold = plan_;  // keeps the plan for the whole block
    Renderer rd{*s_, *shared_, garbage_, offline_, Block(*hold, std::clamp<std::size_t>(n, 1, BLOCK))};
    rd.prologue();
    if (!offline_) rd.input();
    rd.automate();
    rd.clear();
    rd.take_captures();
    rd.tracks_and_buses();
    rd.release_captures();
    rd.master();
    rd.hand_back();
    if (!offline_) {
        rd.metronome();
        rd.preview();
    }
    rd.sanitize();
    rd.advance();
}

}  // namespace engine
