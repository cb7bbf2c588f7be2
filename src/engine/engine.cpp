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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/clips.hpp"
#include "model/automation_eval.hpp"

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
V* IdMap<V>::find(std::uint64_t id) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = index(id), k = 0; k < slots_.size(); i = (i + 1) & mask, ++k) {
        Slot& s = slots_[i];
        if (s.state == 0) return nullptr;
        if (s.state == 1 && s.key == id) return &s.value;
    }
    return nullptr;
}

template <class V>
void IdMap<V>::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_ = std::vector<Slot>(old.size() * 2);
    count_ = used_ = 0;
    for (auto& s : old)
        if (s.state == 1) put(s.key, std::move(s.value));
}

template <class V>
V IdMap<V>::put(std::uint64_t id, V value) {
    if (V* v = find(id)) {
        V old = std::move(*v);
        *v = std::move(value);
        return old;
    }
    // Keep at most half the slots in use (tombstones included).
    if ((used_ + 1) * 2 > slots_.size()) grow();
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = index(id);; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.state != 1) {
            if (s.state == 0) ++used_;
            s.key = id;
            s.value = std::move(value);
            s.state = 1;
            ++count_;
            return V{};
        }
    }
}

template <class V>
V IdMap<V>::take(std::uint64_t id) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = index(id), k = 0; k < slots_.size(); i = (i + 1) & mask, ++k) {
        Slot& s = slots_[i];
        if (s.state == 0) break;
        if (s.state == 1 && s.key == id) {
            V out = std::move(s.value);
            s.value = V{};
            s.state = 2;
            --count_;
            return out;
        }
    }
    return V{};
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

// The largest |x[i]|; samples that are not numbers are passed over.
inline float peak_abs(const float* x, std::size_t n) {
    std::size_t i = 0;
    float pk = 0.0f;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8) {
        // maxps returns its second operand when either is not a number.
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

// x[i] *= gain ramp; the peak of |x| afterwards.
inline float scale_peak(float* x, std::size_t n, const Ramp& g) {
    if (g.flat()) {
        for (std::size_t i = 0; i < n; ++i) x[i] *= g.q;
    } else {
        for (std::size_t i = 0; i + 1 < n; ++i) x[i] *= g.p + g.step * static_cast<float>(i + 1);
        x[n - 1] *= g.q;
    }
    return peak_abs(x, n);
}

// dst[i] += gain ramp * src[i].
inline void add_scaled(float* dst, const float* src, std::size_t n, const Ramp& g) {
    if (g.flat()) {
        for (std::size_t i = 0; i < n; ++i) dst[i] += g.q * src[i];
    } else {
        for (std::size_t i = 0; i + 1 < n; ++i) dst[i] += (g.p + g.step * static_cast<float>(i + 1)) * src[i];
        dst[n - 1] += g.q * src[n - 1];
    }
}

std::int64_t round_half_away(double x) { return static_cast<std::int64_t>(std::llround(x)); }

struct LiveEvent {
    std::uint64_t track = 0;
    midi::Ev ev;
};

const automation::Values no_values{};

}  // namespace

struct Engine::Storage {
    std::vector<Buf> input = bufs(INPUT_SLOTS);
    std::uint64_t in_read = 0;
    bool in_valid = false;
    bool input_dirty = false;  // the input buffers hold something
    std::int64_t in_block_pos = NO_POS;

    Buf tl = buf(), tr = buf(), bl = buf(), br = buf(), ml = buf(), mr = buf();
    std::vector<Buf> acc_l = bufs(MAX_BUSES), acc_r = bufs(MAX_BUSES);
    std::vector<Buf> key_l = bufs(KEY_SLOTS), key_r = bufs(KEY_SLOTS);
    Buf kin_l = buf(), kin_r = buf();
    std::vector<Buf> ik_l = bufs(8), ik_r = bufs(8);
    std::vector<std::pair<std::uint64_t, std::uint8_t>> ik_assign;
    std::vector<Buf> hw = bufs(HW_CHANNELS);
    insert::FxScratch scratch = insert::FxScratch::make(BLOCK);

    std::vector<std::uint64_t> removal;
    midi::EvList events{MAX_EVENTS};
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

    Storage() {
        ik_assign.reserve(8);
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

const float* Engine::master_left() const { return s_->ml.data(); }
const float* Engine::master_right() const { return s_->mr.data(); }
const float* Engine::hw_out(std::size_t c) const { return c < HW_CHANNELS ? s_->hw[c].data() : nullptr; }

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
    auto& cmds = commands_.take();
    for (Cmd& c : cmds) {
        switch (c.index()) {
            case 0: take_plan(std::get<0>(c)); break;
            case 1: {
                auto& p = std::get<1>(c);
                if (s_->preview) garbage_.send(Garbage{std::move(s_->preview)});
                s_->preview = std::move(p.audio);
                s_->preview_pos = 0;
                break;
            }
            case 2: {
                auto& f = std::get<2>(c);
                install_fx(f.insert, std::move(f.state), false);
                break;
            }
            case 3: {
                auto& i = std::get<3>(c);
                install_inst(i.track, std::move(i.state));
                break;
            }
            case 4: {
                auto& e = std::get<4>(c);
                push_live(s_->live, LiveEvent{e.track, e.ev});
                break;
            }
            case 5: {
                auto& m = std::get<5>(c);
                if (m.states.empty()) {
                    auto removed = s_->mfx.take(m.track);
                    garbage_.send(Garbage{std::move(removed)});
                    garbage_.send(Garbage{std::move(m.states)});
                } else {
                    auto replaced = s_->mfx.put(m.track, std::move(m.states));
                    garbage_.send(Garbage{std::move(replaced)});
                }
                if (s_->reset_queue.size() < 64) s_->reset_queue.push_back(m.track);
                break;
            }
            case 6: {
                auto& p = std::get<6>(c);
                std::swap(s_->parked, p.tracks);
                garbage_.send(Garbage{std::move(p.tracks)});
                break;
            }
        }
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
                std::int64_t q = shared_->position.load(std::memory_order_relaxed);
                if (q < p.loop_end && p.loop_end < q + static_cast<std::int64_t>(n))
                    n = static_cast<std::size_t>(p.loop_end - q);
            }
            n = std::max<std::size_t>(n, 1);
            block_offset_ = pos;
            render(n);
            if (!offline_) {
                Monitor& m = *shared_->monitor;
                if (m.listeners.load(std::memory_order_relaxed) != 0) {
                    std::uint64_t w = m.written.load(std::memory_order_relaxed);
                    for (std::size_t k = 0; k < n; ++k) {
                        m.left[(w + k) % RING_FRAMES] = s_->ml[k];
                        m.right[(w + k) % RING_FRAMES] = s_->mr[k];
                    }
                    m.written.store(w + n, std::memory_order_release);
                }
            }
            std::size_t base = pos * ch;
            for (std::size_t k = 0; k < n; ++k) {
                output[base + k * ch] = s_->ml[k];
                if (ch >= 2) output[base + k * ch + 1] = s_->mr[k];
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
};

}  // namespace

struct Renderer {
    Engine::Storage& s;
    const Snapshot& snap;
    Shared& sh;
    GarbageSender& garbage;
    float sr;
    double tempo;

    const Plan& plan() const { return snap.plan; }
    const model::Project& project() const { return snap.project; }

    bool load_key(KeySlot slot, std::size_t n) {
        if (!slot || *slot >= KEY_SLOTS) return false;
        std::copy_n(s.key_l[*slot].data(), n, s.kin_l.data());
        std::copy_n(s.key_r[*slot].data(), n, s.kin_r.data());
        return true;
    }

    void load_ins_keys(const model::Channel& ch, std::size_t n) {
        s.ik_assign.clear();
        for (const auto& ins : ch.inserts) {
            if (s.ik_assign.size() >= 8) break;
            for (const auto& [id, slot] : plan().insert_keys) {
                if (id != ins.id) continue;
                if (slot < KEY_SLOTS) {
                    std::size_t k = s.ik_assign.size();
                    std::copy_n(s.key_l[slot].data(), n, s.ik_l[k].data());
                    std::copy_n(s.key_r[slot].data(), n, s.ik_r[k].data());
                    s.ik_assign.emplace_back(ins.id, static_cast<std::uint8_t>(k));
                }
                break;
            }
        }
    }

    void channel_dynamics(const StripArgs& a) {
        const model::Channel& ch = *a.ch;
        bool keyed = ch.comp.sidechain.has_value() && a.key_loaded;
        const float* kl = keyed ? s.kin_l.data() : nullptr;
        const float* kr = keyed ? s.kin_r.data() : nullptr;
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

    void run_inserts(const model::Channel& ch, float* l, float* r, std::size_t n) {
        for (const auto& ins : ch.inserts) {
            insert::FxSlot* slot = s.slots.find(ins.id);
            if (!slot || !slot->current) continue;
            const float* kl = nullptr;
            const float* kr = nullptr;
            for (const auto& [id, k] : s.ik_assign)
                if (id == ins.id) {
                    kl = s.ik_l[k].data();
                    kr = s.ik_r[k].data();
                    break;
                }
            std::unique_ptr<insert::FxState> done;
            LiveFx* holder = snap.live.fx_for(ins.id);
            if (holder && holder->lock.try_lock()) {
                done = slot->process_fx(ins.id, holder->on, holder->record, l, r, n, s.scratch, kl, kr, sr, tempo);
                holder->lock.unlock();
            } else {
                done = slot->process_fx(ins.id, ins.on, ins.fx, l, r, n, s.scratch, kl, kr, sr, tempo);
            }
            if (done) garbage.send(Garbage{std::move(done)});
        }
    }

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
        run_inserts(ch, a.l, a.r, a.n);
        if (ch.dyn_post) channel_dynamics(a);
        if (a.key_out_l) {
            std::copy_n(a.l, a.n, a.key_out_l);
            std::copy_n(a.r, a.n, a.key_out_r);
        }
    }

    void send_into(std::size_t i, BusIndex route, const std::optional<model::HwOut>& hw, dsp::StripState& st,
                   const float* l, const float* r, std::size_t n, float gain, std::uint64_t delay) {
        float p = st.prev_send[i];
        st.prev_send[i] = gain;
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
                add_scaled(s.acc_l[*route].data(), sl, n, g);
                add_scaled(s.acc_r[*route].data(), sr_, n, g);
            }
            return;
        }
        std::size_t c = hw->ch;
        if (hw->stereo) {
            if (c + 1 < HW_CHANNELS) {
                add_scaled(s.hw[c].data(), sl, n, g);
                add_scaled(s.hw[c + 1].data(), sr_, n, g);
            }
        } else if (c < HW_CHANNELS) {
            for (std::size_t k = 0; k < n; ++k) s.hw[c][k] += g.at(k) * 0.5f * (sl[k] + sr_[k]);
        }
    }

    void sends(const StripArgs& a, bool pre) {
        const model::Channel& ch = *a.ch;
        std::size_t count = a.sends ? a.sends->size() : 0;
        for (std::size_t i = 0; i < count && i < ch.sends.size(); ++i) {
            const model::SendSlot& snd = ch.sends[i];
            if (snd.pre_fader != pre) continue;
            float g = 0.0f;
            if (snd.on && a.audible) {
                std::optional<float> autom = (a.av && i < 8) ? a.av->send(i) : std::nullopt;
                g = a.st->send_gain[i](autom ? *autom : snd.level_db);
            }
            std::uint64_t d = (a.send_delays && i < a.send_delays->size()) ? (*a.send_delays)[i] : 0;
            send_into(i, (*a.sends)[i], snd.hw, *a.st, a.l, a.r, a.n, g, d);
        }
    }

    void strip(StripArgs& a) {
        const model::Channel& ch = *a.ch;
        pre_inserts(a);
        if (a.capture && !a.capture->post_fader) a.capture->write(a.capture_pos, a.l, a.r, a.n);
        float gl = 0.0f, gr = 0.0f;
        if (a.audible) {
            float vol = (a.av && a.av->volume()) ? *a.av->volume() : ch.volume_db;
            float g = a.st->fader_gain(vol);
            float pan = std::clamp((a.av && a.av->pan()) ? *a.av->pan() : ch.pan, -1.0f, 1.0f);
            gl = g * std::min(1.0f - pan, 1.0f);
            gr = g * std::min(1.0f + pan, 1.0f);
        }
        if (a.st->first_block) {
            a.st->prev_l = gl;
            a.st->prev_r = gr;
            a.st->prev_send.fill(0.0f);
            a.st->first_block = false;
        }
        sends(a, true);
        const float pk_l = scale_peak(a.l, a.n, Ramp(a.st->prev_l, gl, a.n));
        const float pk_r = scale_peak(a.r, a.n, Ramp(a.st->prev_r, gr, a.n));
        a.st->prev_l = gl;
        a.st->prev_r = gr;
        if (a.capture && a.capture->post_fader) a.capture->write(a.capture_pos, a.l, a.r, a.n);
        sends(a, false);
        if (a.out_delay > 0 || a.st->out_delay.has_rings()) a.st->out_delay.apply(a.out_delay, a.l, a.r, a.n);
        float* dl = a.route ? s.acc_l[*a.route].data() : s.ml.data();
        float* dr = a.route ? s.acc_r[*a.route].data() : s.mr.data();
        for (std::size_t i = 0; i < a.n; ++i) {
            dl[i] += a.l[i];
            dr[i] += a.r[i];
        }
        meter(a.node, pk_l, pk_r, a.st->gain_reduction);
    }

    void meter(std::size_t node, float pk_l, float pk_r, float gr) {
        if (node >= METER_NODES) return;
        auto& m = sh.meters[node];
        if (pk_l > m[0].load(std::memory_order_relaxed)) m[0].store(pk_l, std::memory_order_relaxed);
        if (pk_r > m[1].load(std::memory_order_relaxed)) m[1].store(pk_r, std::memory_order_relaxed);
        sh.gain_reduction[node].store(gr, std::memory_order_relaxed);
    }

    // The instrument path of a track: gathers the block's events, runs the
    // MIDI effects and the instrument into the track pair.
    void instrument(std::size_t ti, const model::Track& tr, instrument::InstState& inst, const automation::Values& av,
                    std::size_t n, std::int64_t pos, std::uint64_t F, std::int64_t tpos, bool playing,
                    bool discontinuity, bool recording_flag, std::uint64_t observed) {
        const Plan& pl = plan();
        const model::Project& p = project();
        midi::EvList& ev = s.events;
        ev.clear();
        if (discontinuity) ev.push(midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0.0f, 0});

        bool recording = false;
        if (playing && !tr.is_folder() && recording_flag) {
            if (tr.arm) {
                recording = true;
            } else if (pl.parent_index[ti]) {
                const model::Track& parent = p.tracks[*pl.parent_index[ti]];
                recording = parent.folder && parent.folder->stack && parent.arm;
            }
        }

        for (const LiveEvent& le : s.live) {
            if (le.track != tr.id) continue;
            midi::Ev e = le.ev;
            e.offset = 0;
            if (!ev.push(e)) continue;
            if (recording && sh.notes_lock.try_lock()) {
                if (sh.recorded_notes.size() < sh.recorded_notes.capacity())
                    sh.recorded_notes.push_back(
                        RecordedNote{tr.id, pos - static_cast<std::int64_t>(pl.master_latency), e});
                sh.notes_lock.unlock();
            }
        }

        if (playing) {
            std::size_t from = ev.size();
            midi_clip_events(tr.clips, pos, n, ev);
            midi::sort_block(ev, from);
        }

        auto& rq = s.reset_queue;
        for (std::size_t q = 0; q < rq.size(); ++q) {
            if (rq[q] != tr.id) continue;
            rq[q] = rq.back();
            rq.pop_back();
            ev.push_front(midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0.0f, 0});
            break;
        }

        if (!tr.midi_fx.empty()) {
            midifx::MidiFxStates* states = s.mfx.find(tr.id);
            if (states && states->size() == tr.midi_fx.size()) {
                midifx::BlockCtx ctx{tpos, n, tempo, sr, playing};
                for (std::size_t i = 0; i < tr.midi_fx.size(); ++i)
                    if ((*states)[i]) (*states)[i]->run(tr.midi_fx[i].second, ctx, ev, !tr.midi_fx[i].first);
            }
        }

        if (observed == tr.id) {
            for (const midi::Ev& e : ev) {
                if (e.kind == midi::NOTE_ON) {
                    std::uint8_t k = e.d1 % 128;
                    sh.held[k / 64].fetch_or(1ULL << (k % 64), std::memory_order_relaxed);
                    sh.note_stamps[k].store(F + 1 + e.offset, std::memory_order_relaxed);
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
        for (std::size_t k = 0; k < 8; ++k) ctx.synth[k] = av.v[static_cast<std::size_t>(automation::Values::Field::SynthCutoff) + k];
        ctx.position = tpos;
        ctx.playing = playing;

        LiveInst* holder = ti < snap.live.insts.size() ? snap.live.insts[ti].get() : nullptr;
        if (holder && holder->lock.try_lock()) {
            inst.process(holder->record, p.decoded_audio, ev, key, ctx, s.tl.data(), s.tr.data(), n, sr, tempo);
            holder->lock.unlock();
        } else {
            inst.process(*tr.instrument, p.decoded_audio, ev, key, ctx, s.tl.data(), s.tr.data(), n, sr, tempo);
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

    dsp::StripState& strip_state(std::uint64_t id) {
        if (auto* st = s.strips.find(id); st && *st) return **st;
        // Not provided with the plan: made here, the one allocation the block may do.
        auto made = std::make_unique<dsp::StripState>(dsp::StripState::make());
        dsp::StripState& ref = *made;
        s.strips.put(id, std::move(made));
        return ref;
    }
};

namespace {

// Automated values reach records field by field; kinds whose settings are
// still kept as read (every effect kind, for now) take no automated values.
void write_inst_param(instrument::Instrument& record, std::uint32_t param, float value) {
    params::inst_set(record, param, value);
}
void write_fx_param(insert::Fx&, std::uint32_t, float) {}

// Writes an automated value into a holder's records.
template <class Holder, class SetField>
void store_binding(Holder& h, std::size_t& au_seen, const Binding& b, float v, SetField&& set_field) {
    if (params::is_au(b.param)) {
        std::size_t k = au_seen++;
        if (k < h.plugin.size()) {
            PluginParam& e = h.plugin[k];
            std::uint32_t a, c;
            std::memcpy(&a, &v, 4);
            std::memcpy(&c, &e.value, 4);
            e.changed = a != c ? 1 : 0;
            e.value = v;
        }
        return;
    }
    set_field(v);
}

}  // namespace

void Engine::render(std::size_t n) {
    n = std::clamp<std::size_t>(n, 1, BLOCK);
    std::shared_ptr<const Snapshot> hold = plan_;  // keeps the plan for the whole block
    const Snapshot& snap = *hold;
    const model::Project& p = snap.project;
    const Plan& plan = snap.plan;
    Storage& s = *s_;
    Shared& sh = *shared_;
    const float sr = static_cast<float>(p.sample_rate);
    const double srd = static_cast<double>(p.sample_rate);

    // Prologue.
    std::int64_t seek = sh.seek.exchange(NO_POS);
    bool seeked = seek != NO_POS;
    if (seeked) {
        sh.position.store(seek, std::memory_order_relaxed);
        s.click.silence();
    }
    const std::uint64_t F = sh.rendered.fetch_add(n);
    sh.master_latency.store(plan.master_latency, std::memory_order_relaxed);
    const bool playing = sh.playing.load(std::memory_order_relaxed);
    const std::int64_t pos = sh.position.load(std::memory_order_relaxed);
    const std::int64_t mid = pos + static_cast<std::int64_t>(n / 2);
    const tempo::Map tmap = p.tempo_view();
    const bool has_map = !p.tempo_map.empty();
    auto spb = [&](std::int64_t t) {
        double bpm = has_map ? tmap.bpm_at(static_cast<double>(t)) : p.bpm;
        return srd * 60.0 / std::max(bpm, 0.000001);
    };
    const double tempo = has_map ? tmap.bpm_at(static_cast<double>(pos)) : p.bpm;
    const std::int64_t tpos =
        has_map ? round_half_away(tmap.beat_at(static_cast<double>(pos)) * srd * 60.0 / std::max(tempo, 0.000001))
                : pos;
    bool discontinuity;
    if (seeked)
        discontinuity = true;
    else if (playing)
        discontinuity = s.last_end != pos;
    else
        discontinuity = s.was_playing;

    // Input.
    s.in_valid = false;
    s.in_block_pos = NO_POS;
    if (!offline_) {
        std::uint64_t W = sh.input_written.load(std::memory_order_acquire);
        std::uint32_t C = sh.input_channels.load(std::memory_order_relaxed);
        if (W < n || C == 0) {
            if (s.input_dirty) {
                for (auto& b : s.input) std::fill(b.begin(), b.end(), 0.0f);
                s.input_dirty = false;
            }
        } else {
            std::uint64_t& R = s.in_read;
            if (R > W || W - R > 32768) R = W >= 2 * n ? W - 2 * n : 0;
            std::uint64_t A = std::min<std::uint64_t>(W - R, n);
            std::int64_t off = sh.input_offset.load(std::memory_order_relaxed);
            if (off != NO_POS) s.in_block_pos = off + static_cast<std::int64_t>(R);
            std::size_t cc = std::min<std::size_t>(C, INPUT_SLOTS);
            for (std::size_t c = 0; c < INPUT_SLOTS; ++c) {
                float* dst = s.input[c].data();
                if (c >= cc) {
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
    }

    // Automation of instrument and effect parameters, at the middle of the block.
    {
        const double spb_mid = spb(mid);
        auto lane_of = [&](const Binding& b) -> const automation::Lane* {
            if (b.track >= p.tracks.size()) return nullptr;
            const auto& lanes = p.tracks[b.track].auto_;
            return b.lane < lanes.size() ? &lanes[b.lane] : nullptr;
        };
        // Writes each binding's value at mid into the holder's records.
        auto pass = [&](auto& h, auto&& set_field) {
            if (!h.lock.try_lock()) return;
            std::size_t au_seen = 0;
            for (const Binding& b : h.binds) {
                const automation::Lane* lane = lane_of(b);
                if (!lane) continue;
                std::optional<float> nv = automation::lane_value(*lane, mid, spb_mid);
                float v = nv ? lane->from_norm(*nv) : b.default_value;
                store_binding(h, au_seen, b, v, [&](float x) { set_field(h, b.param, x); });
            }
            h.lock.unlock();
        };
        for (const auto& hp : snap.live.insts)
            if (hp) pass(*hp, [](LiveInst& h, std::uint32_t param, float x) { write_inst_param(h.record, param, x); });
        for (const auto& [id, hp] : snap.live.fx)
            if (hp)
                pass(*hp, [](LiveFx& h, std::uint32_t param, float x) {
                    if (param == params::bypass_number)
                        h.on = x < 0.5f;
                    else
                        write_fx_param(h.record, param, x);
                });
    }

    // Clearing.
    const std::size_t T = plan.tracks();
    const std::size_t B = plan.buses();
    for (std::size_t b = 0; b < B; ++b) {
        zero(s.acc_l[b].data(), n);
        zero(s.acc_r[b].data(), n);
    }
    std::fill_n(s.ml.data(), n, 0.0f);
    std::fill_n(s.mr.data(), n, 0.0f);
    for (std::size_t c = 0; c < plan.hw_channels && c < HW_CHANNELS; ++c) std::fill_n(s.hw[c].data(), n, 0.0f);
    for (const auto& pads : plan.pad_keys)
        for (const auto& [pad, slot] : pads)
            if (slot < KEY_SLOTS) {
                std::fill_n(s.key_l[slot].data(), n, 0.0f);
                std::fill_n(s.key_r[slot].data(), n, 0.0f);
            }

    // Captures are tapped only when their lock is free at once.
    bool captures = false;
    if (playing && sh.captures_lock.try_lock()) {
        if (!sh.captures.empty())
            captures = true;
        else
            sh.captures_lock.unlock();
    }
    auto capture_of = [&](std::uint64_t id) -> Capture* {
        if (!captures) return nullptr;
        for (auto& c : sh.captures)
            if (c.id == id) return &c;
        return nullptr;
    };

    Renderer rd{s, snap, sh, garbage_, sr, tempo};
    const std::uint64_t observed = sh.observed_track.load(std::memory_order_relaxed);
    const bool recording_flag = sh.recording.load(std::memory_order_relaxed);

    // Tracks.
    StripArgs a;
    for (std::uint32_t ti : plan.track_order) {
        if (ti >= p.tracks.size()) continue;
        const model::Track& tr = p.tracks[ti];
        if (tr.automates) continue;
        if (std::find(s.parked.begin(), s.parked.end(), tr.id) != s.parked.end()) continue;
        zero(s.tl.data(), n);
        zero(s.tr.data(), n);
        std::optional<automation::Values> lanes;
        if (!tr.auto_.empty()) lanes = automation::over_at(tr, mid, spb(pos));
        const automation::Values& av = lanes ? *lanes : no_values;

        const bool frozen = tr.freeze.has_value();
        instrument::InstState* inst = nullptr;
        if (!frozen && tr.instrument)
            if (auto* st = s.insts.find(tr.id)) inst = st->get();
        if (frozen) {
            if (playing) {
                auto it = p.decoded_audio.find(tr.freeze->source);
                if (it != p.decoded_audio.end() && it->second && !it->second->channels.empty()) {
                    const auto& chs = it->second->channels;
                    const auto& c0 = chs[0];
                    const auto& c1 = chs.size() > 1 ? chs[1] : chs[0];
                    std::int64_t len = static_cast<std::int64_t>(c0.size());
                    for (std::size_t i = 0; i < n; ++i) {
                        std::int64_t f = pos + static_cast<std::int64_t>(i);
                        if (f < 0 || f >= len) continue;
                        s.tl[i] = c0[static_cast<std::size_t>(f)];
                        s.tr[i] = c1[static_cast<std::size_t>(f)];
                    }
                }
            }
        } else if (inst) {
            rd.instrument(ti, tr, *inst, av, n, pos, F, tpos, playing, discontinuity, recording_flag, observed);
        } else if (playing) {
            render_clips(p, tr.clips, pos, n, s.tl.data(), s.tr.data(),
                         ti < plan.clips.size() ? std::span<const ClipPrep>(plan.clips[ti])
                                                : std::span<const ClipPrep>());
        }

        if (tr.listen && !tr.instrument && !tr.is_folder() && !frozen && s.in_valid) {
            const float* a = s.input[std::min<std::size_t>(tr.input, 63)].data();
            const float* b = tr.stereo_in ? s.input[std::min<std::size_t>(tr.input, 62) + 1].data() : a;
            for (std::size_t i = 0; i < n; ++i) {
                s.tl[i] += a[i];
                s.tr[i] += b[i];
            }
        }

        dsp::StripState& st = rd.strip_state(tr.id);
        a.ch = &tr.ch;
        a.st = &st;
        a.l = s.tl.data();
        a.r = s.tr.data();
        a.n = n;
        a.audible = ti < plan.audible.size() && plan.audible[ti] != 0;
        a.route = plan.track_route[ti];
        a.sends = &plan.track_sends[ti];
        a.node = ti;
        a.av = &av;
        a.key_loaded = rd.load_key(plan.track_comp_key[ti], n);
        rd.load_ins_keys(tr.ch, n);
        a.capture = capture_of(tr.id);
        bool ext = tr.instrument && tr.instrument->kind() == "External";
        a.capture_pos = ((ext && s.in_block_pos != NO_POS) ? s.in_block_pos : pos) -
                        static_cast<std::int64_t>(plan.track_latency[ti]);
        a.out_delay = plan.track_delay[ti];
        a.send_delays = &plan.track_send_delays[ti];
        a.key_out_l = a.key_out_r = nullptr;
        if (plan.track_key_out[ti] && *plan.track_key_out[ti] < KEY_SLOTS) {
            a.key_out_l = s.key_l[*plan.track_key_out[ti]].data();
            a.key_out_r = s.key_r[*plan.track_key_out[ti]].data();
        }
        a.frozen = frozen;
        rd.strip(a);

        // Drum pads that play straight into buses.
        if (a.audible && !frozen && inst) {
            if (instrument::PadOutputs* pads = inst->pads()) {
                for (std::size_t k = 0; k < pads->bus_count; ++k) {
                    const auto& o = pads->bus_outs[k];
                    BusIndex b = plan.bus_of(p, o.bus);
                    if (!b) continue;
                    std::size_t m = std::min(n, o.frames);
                    std::uint64_t lat = plan.bus_in_latency[*b];
                    dsp::BusDelay* rec = nullptr;
                    for (auto& bd : st.bus_delays)
                        if (bd.bus == o.bus) rec = &bd;
                    if ((lat > 0 || rec) && !rec && st.bus_delays.size() < dsp::StripState::MAX_BUS_DELAYS) {
                        st.bus_delays.push_back(dsp::BusDelay{o.bus, {}});
                        rec = &st.bus_delays.back();
                    }
                    const float* l = o.left;
                    const float* r = o.right;
                    if (rec) {
                        std::copy_n(o.left, m, st.scratch_l.data());
                        std::copy_n(o.right, m, st.scratch_r.data());
                        rec->delay.apply(lat, st.scratch_l.data(), st.scratch_r.data(), m);
                        l = st.scratch_l.data();
                        r = st.scratch_r.data();
                    }
                    for (std::size_t i = 0; i < m; ++i) {
                        s.acc_l[*b][i] += l[i];
                        s.acc_r[*b][i] += r[i];
                    }
                }
            }
        }
    }
    s.live.clear();

    // Buses.
    for (std::uint32_t b : plan.bus_order) {
        if (b >= B) continue;
        const model::Bus& bus = p.buses[b];
        std::copy_n(s.acc_l[b].data(), n, s.bl.data());
        std::copy_n(s.acc_r[b].data(), n, s.br.data());
        automation::Values av;
        if (plan.bus_automator[b]) av = automation::over_at(p.tracks[*plan.bus_automator[b]], mid, spb(pos));
        dsp::StripState& st = rd.strip_state(bus.id);
        StripArgs a;
        a.ch = &bus.ch;
        a.st = &st;
        a.l = s.bl.data();
        a.r = s.br.data();
        a.n = n;
        std::size_t node = T + b;
        a.audible = node < plan.audible.size() && plan.audible[node] != 0;
        a.route = plan.bus_route[b];
        a.sends = &plan.bus_sends[b];
        a.node = node;
        a.av = &av;
        a.key_loaded = rd.load_key(plan.bus_comp_key[b], n);
        rd.load_ins_keys(bus.ch, n);
        a.capture = capture_of(bus.id);
        a.capture_pos = pos - static_cast<std::int64_t>(plan.bus_latency[b]);
        a.out_delay = plan.bus_delay[b];
        a.send_delays = &plan.bus_send_delays[b];
        rd.strip(a);
    }
    if (captures) sh.captures_lock.unlock();

    // Master.
    {
        dsp::StripState& st = rd.strip_state(0);
        automation::Values av;
        if (plan.master_automator) av = automation::over_at(p.tracks[*plan.master_automator], mid, spb(pos));
        StripArgs a;
        a.ch = &p.master;
        a.st = &st;
        a.l = s.ml.data();
        a.r = s.mr.data();
        a.n = n;
        a.av = &av;
        a.key_loaded = rd.load_key(plan.master_key, n);
        rd.load_ins_keys(p.master, n);
        rd.pre_inserts(a);
        std::size_t M = plan.master_node();
        float gl = 0.0f, gr = 0.0f;
        if (M < plan.audible.size() && plan.audible[M]) {
            float g = st.fader_gain(av.volume() ? *av.volume() : p.master.volume_db);
            float pan = std::clamp(av.pan() ? *av.pan() : p.master.pan, -1.0f, 1.0f);
            gl = g * std::min(1.0f - pan, 1.0f);
            gr = g * std::min(1.0f + pan, 1.0f);
        }
        if (st.first_block) {
            st.prev_l = gl;
            st.prev_r = gr;
            st.first_block = false;
        }
        const float pk_l = scale_peak(s.ml.data(), n, Ramp(st.prev_l, gl, n));
        const float pk_r = scale_peak(s.mr.data(), n, Ramp(st.prev_r, gr, n));
        st.prev_l = gl;
        st.prev_r = gr;
        rd.meter(M, pk_l, pk_r, st.gain_reduction);
    }

    if (!offline_) {
        // Metronome.
        Click& ck = s.click;
        const auto& click = p.click;
        if (!playing || !p.metronome || (click.record_only && !recording_flag)) {
            ck.count = 0;
            ck.render(click, s.ml.data(), s.mr.data(), 0, n, sr);
        } else {
            const std::int64_t end = pos + static_cast<std::int64_t>(n);
            double bf = std::ceil(tmap.beat_at(static_cast<double>(pos)));
            std::int64_t b = std::isfinite(bf) ? static_cast<std::int64_t>(bf) : 0;
            const std::int64_t bpb = static_cast<std::int64_t>(p.beats_per_bar);
            for (int guard = 0; guard < 4096; ++guard) {
                std::int64_t t = tempo::round_frame(tmap.time_at(static_cast<double>(b)));
                if (t >= end) break;
                if (t >= pos && ck.count < MAX_CLICKS) {
                    // A bar of no beats has no first beat: nothing is accented.
                    bool accent = click.accent && bpb > 0 && (b - bpb * static_cast<std::int64_t>(std::floor(
                                                                   static_cast<double>(b) / bpb))) == 0;
                    ck.queue[ck.count++] = Click::Entry{
                        static_cast<std::uint64_t>(t - pos) + plan.master_latency + F, accent, b};
                }
                ++b;
            }
            std::size_t done = 0;
            while (true) {
                std::size_t best = MAX_CLICKS;
                for (std::size_t q = 0; q < ck.count; ++q)
                    if (ck.queue[q].frame < F + n && (best == MAX_CLICKS || ck.queue[q].frame < ck.queue[best].frame))
                        best = q;
                if (best == MAX_CLICKS) break;
                Click::Entry e = ck.queue[best];
                ck.queue[best] = ck.queue[ck.count - 1];
                --ck.count;
                std::size_t k = e.frame > F ? static_cast<std::size_t>(e.frame - F) : 0;
                if (k > done) ck.render(click, s.ml.data(), s.mr.data(), done, k, sr);
                ck.start(click, e, sr);
                done = std::max(done, k);
            }
            ck.render(click, s.ml.data(), s.mr.data(), done, n, sr);
        }

        // Browser preview, after the master fader.
        if (s.preview && !s.preview->empty()) {
            const auto& chs = *s.preview;
            const auto& c0 = chs[0];
            const auto& c1 = chs.size() > 1 ? chs[1] : chs[0];
            std::size_t i = 0;
            for (; i < n && s.preview_pos < c0.size(); ++i, ++s.preview_pos) {
                s.ml[i] += 0.5f * c0[s.preview_pos];
                s.mr[i] += 0.5f * (s.preview_pos < c1.size() ? c1[s.preview_pos] : 0.0f);
            }
            sh.preview_position.store(static_cast<std::int64_t>(s.preview_pos), std::memory_order_relaxed);
            if (s.preview_pos >= c0.size()) {
                garbage_.send(Garbage{std::move(s.preview)});
                s.preview = nullptr;
                sh.preview_position.store(-1, std::memory_order_relaxed);
            }
        }
    }

    // Nothing non-finite or beyond full scale leaves the block.
    for (std::size_t i = 0; i < n; ++i) {
        s.ml[i] = std::isfinite(s.ml[i]) ? std::clamp(s.ml[i], -1.0f, 1.0f) : 0.0f;
        s.mr[i] = std::isfinite(s.mr[i]) ? std::clamp(s.mr[i], -1.0f, 1.0f) : 0.0f;
    }

    // Transport.
    if (playing) {
        std::int64_t q = pos + static_cast<std::int64_t>(n);
        if (!offline_ && p.loop_on && p.loop_end > p.loop_start && pos < p.loop_end && p.loop_end <= q)
            q = p.loop_start;
        if (sh.seek.load(std::memory_order_relaxed) == NO_POS) sh.position.store(q, std::memory_order_relaxed);
        s.last_end = pos + static_cast<std::int64_t>(n);
    }
    s.was_playing = playing;
}

}  // namespace engine
