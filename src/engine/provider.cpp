// The memory a plan needs, given with it: strip states of new nodes and the
// rings of delay lines that start delaying (`Provider`, on the sending
// thread), and the engine putting them in place (on the audio thread, without
// allocating).
#include <algorithm>
#include <array>
#include <utility>

#include "engine/storage.hpp"

namespace engine {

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
    // The binary search relies on the plan's node keys being in ascending order.
    auto gone = [&](std::uint64_t id) { return !std::binary_search(keys.begin(), keys.end(), id); };
    // With no keys every id would count as gone, so nothing is forgotten then.
    if (!keys.empty()) {
        std::erase_if(strips, gone);
        std::erase_if(rings, [&](const std::array<std::uint64_t, 3>& r) { return gone(r[0]); });
    }
    // Inserting at the lower bound keeps the ids sorted for the next search. An id already
    // recorded was provided earlier and gets no second strip.
    auto give_strip = [&](std::uint64_t id) {
        auto it = std::lower_bound(strips.begin(), strips.end(), id);
        if (it != strips.end() && *it == id) return;
        strips.insert(it, id);
        prov->strips.emplace_back(id, std::make_unique<dsp::StripState>(dsp::StripState::make()));
    };
    for (const auto& t : s.project.tracks) give_strip(t.id);
    for (std::size_t b = 0; b < s.plan.buses(); ++b) give_strip(s.project.buses[b].id);
    // Id 0 is the master's strip.
    give_strip(0);
    each_delay_line(s, [&](std::uint64_t node, std::uint64_t line, std::uint64_t bus) {
        const std::array<std::uint64_t, 3> k{node, line, bus};
        auto it = std::lower_bound(rings.begin(), rings.end(), k);
        // Also drops repeats within one plan: two pads of node 5 into bus 7 both give {5, 9, 7},
        // and one ring is made.
        if (it != rings.end() && *it == k) return;
        rings.insert(it, k);
        Provision::Rings r;
        r.node = node;
        r.line = static_cast<std::uint8_t>(line);
        r.bus = bus;
        r.delay.make_rings();
        prov->rings.push_back(std::move(r));
    });
    if (prov->strips.empty() && prov->rings.empty()) return nullptr;
    return prov;
}

// Works from a new `Provider` each time, so strips the engine already holds may be offered again;
// `apply_provision` passes over them.
void Engine::provide(const Snapshot& plan) {
    Provider p;
    auto prov = p.for_plan(plan);
    if (prov) apply_provision(*prov);
}

void Engine::apply_provision(Provision& p) {
    // Strips go in before the rings, which are looked up through them. A strip already held keeps
    // its state, and the spare stays in p.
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
            // Appending only below the reserved capacity keeps push_back from allocating.
            if (!found && st->bus_delays.size() < st->bus_delays.capacity() &&
                st->bus_delays.size() < dsp::StripState::MAX_BUS_DELAYS) {
                st->bus_delays.push_back(dsp::BusDelay{r.bus, std::move(r.delay)});
                continue;
            }
        }
        // A line that already has rings keeps them, with the audio they hold.
        if (line && !line->has_rings()) {
            // Swapping hands the line's former buffers to p, so none is freed here.
            line->left.swap(r.delay.left);
            line->right.swap(r.delay.right);
            line->held_l.swap(r.delay.held_l);
            line->held_r.swap(r.delay.held_r);
            line->write = 0;
        }
    }
}

}  // namespace engine
