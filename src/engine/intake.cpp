// Command intake on the audio thread: plans, previews, effect and instrument
// states, live events, MIDI-effect states and parked tracks; whatever they
// replace goes back through the garbage channel.
#include "engine/storage.hpp"

// GCC 12 reports moved-from std::variant storage as maybe-uninitialized here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <utility>
#include <variant>

namespace engine {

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
    ++s_->plan_serial;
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
        s_->woken = true;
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
                           ++s_->parked_serial;
                           garbage_.send(Garbage{std::move(m.tracks)});
                       },
                   },
                   c);
    }
}

}  // namespace engine
