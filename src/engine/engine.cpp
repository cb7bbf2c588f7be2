// The real-time renderer: the engine's lifetime, the block loop of the output
// callback, and the rendering of one block as the list of its steps (each
// step's code lives in the file named beside it in renderer.hpp).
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
#include <cstdlib>
#include <variant>

#include "engine/renderer.hpp"
#include "engine/storage.hpp"

namespace engine {

// ------------------------------------------------------------------ statics

bool silent_output() {
    static const bool silent = std::getenv("TDL_PLAY") != nullptr;
    return silent;
}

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

void Engine::set_resting(bool on) {
    s_->rest_on = on;
    s_->quiet = 0;
}

std::uint64_t Engine::rested_blocks() const { return s_->rested; }

std::uint64_t Engine::rested_instrument_blocks() const {
    std::uint64_t n = 0;
    for (const auto& lane : s_->lanes) n += lane->rested;
    return n;
}

const float* Engine::master_left() const { return s_->ml.data(); }
const float* Engine::master_right() const { return s_->mr.data(); }
const float* Engine::hw_output(std::size_t c) const { return s_->hw[c].data(); }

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
        slot->quiet = 0;
        return;
    }
    insert::FxSlot slot;
    slot.current = std::move(state);
    slot.wet = fully_on ? 1.0f : 0.0f;
    s_->slots.put(insert_id, std::move(slot));
}

// ------------------------------------------------------------------ fill

void Engine::fill(float* output, std::size_t length, std::size_t channels) {
    std::uint64_t t0 = host_now();
    intake();
    std::size_t ch = std::max<std::size_t>(channels, 1);
    // Two channels and whole frames: the blocks write every sample.
    if (ch != 2 || length % 2 != 0) std::fill(output, output + length, 0.0f);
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
            // The device takes nothing beyond full scale. For two channels the
            // loop clamps with max then min, the same comparisons as
            // std::clamp in the same order (so a -0 or a NaN comes out alike),
            // over a stride the compiler can vectorise.
            const float* ml = s_->ml.data();
            const float* mr = s_->mr.data();
            float* o = output + base;
            if (ch == 2) {
                for (std::size_t k = 0; k < n; ++k) {
                    o[2 * k] = std::min(std::max(ml[k], -1.0f), 1.0f);
                    o[2 * k + 1] = std::min(std::max(mr[k], -1.0f), 1.0f);
                }
            } else {
                for (std::size_t k = 0; k < n; ++k) {
                    o[k * ch] = std::clamp(ml[k], -1.0f, 1.0f);
                    if (ch >= 2) o[k * ch + 1] = std::clamp(mr[k], -1.0f, 1.0f);
                }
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

// ------------------------------------------------------------------ the block

void Engine::render(std::size_t n) {
    std::shared_ptr<const Snapshot> hold = plan_;  // keeps the plan for the whole block
    struct Span {
        std::atomic<std::uint64_t>* blocks;
        explicit Span(std::atomic<std::uint64_t>* b) : blocks(b) {
            if (blocks) blocks->fetch_add(1, std::memory_order_seq_cst);
        }
        ~Span() {
            if (blocks) blocks->fetch_add(1, std::memory_order_seq_cst);
        }
    } span{offline_ ? nullptr : &shared_->blocks};
    Renderer rd{*s_, *shared_, garbage_, offline_, Block(*hold, std::clamp<std::size_t>(n, 1, BLOCK))};
    rd.prologue();
    if (!offline_) rd.input();
    const bool stirred = rd.stirred();
    const bool rest = !stirred && rd.may_rest();
    s_->resting = rest;
    if (rest) {
        rd.rest();
    } else {
        rd.automate();
        rd.clear();
        rd.take_captures();
        rd.tracks_and_buses();
        rd.release_captures();
        rd.master();
        rd.hand_back();
    }
    if (!offline_) {
        rd.metronome();
        rd.preview();
    }
    if (!rest) rd.sanitize();
    rd.advance();
    if (!rest) rd.count_quiet(stirred);
    s_->woken = false;
}

}  // namespace engine
