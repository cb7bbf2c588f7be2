#include "engine/dsp.hpp"

#include <algorithm>

namespace dsp {

static_assert((Delay::RING & (Delay::RING - 1)) == 0, "the ring index wraps by masking");

void Delay::make_rings() {
    left.assign(RING, 0.0f);
    right.assign(RING, 0.0f);
    held_l.assign(HELD, 0.0f);
    held_r.assign(HELD, 0.0f);
    write = 0;
}

void Delay::apply(std::uint64_t d, float* l, float* r, std::size_t n) {
    if (!has_rings()) {
        if (d == 0) return;
        make_rings();
    } else if (left.size() != RING || right.size() != RING) {
        // Rings of another length cannot be wrapped by masking; start them
        // over at the right size rather than read past their end.
        make_rings();
    }
    const std::size_t e = static_cast<std::size_t>(std::min(d, MAX));
    constexpr std::size_t mask = RING - 1;
    std::size_t w = write & mask;
    float* ringl = left.data();
    float* ringr = right.data();
    for (std::size_t i = 0; i < n; ++i) {
        ringl[w] = l[i];
        ringr[w] = r[i];
        const std::size_t at = (w - e) & mask;
        l[i] = ringl[at];
        r[i] = ringr[at];
        w = (w + 1) & mask;
    }
    write = w;
}

void Delay::apply_held(std::uint64_t d, const float* l, const float* r, std::size_t n) {
    // The rings first (as `apply` would make them), so that making them
    // cannot clear the copy.
    if ((!has_rings() && d > 0) || (has_rings() && (left.size() != RING || right.size() != RING))) make_rings();
    if (held_l.size() < n || held_r.size() < n) {
        // Rings handed over without their pair (or a longer block): the pair
        // is made here, as the rings would be.
        held_l.assign(std::max(n, HELD), 0.0f);
        held_r.assign(std::max(n, HELD), 0.0f);
    }
    std::copy_n(l, n, held_l.data());
    std::copy_n(r, n, held_r.data());
    apply(d, held_l.data(), held_r.data(), n);
}

StripState StripState::make() {
    StripState s;
    s.eq = eq::EqState::make();
    s.comp = comp::CompState::make();
    s.bus_delays.reserve(MAX_BUS_DELAYS);
    s.scratch_l.assign(512, 0.0f);
    s.scratch_r.assign(512, 0.0f);
    for (auto* v : {&s.out_l, &s.out_r, &s.pre_l, &s.pre_r, &s.post_l, &s.post_r}) v->assign(512, 0.0f);
    return s;
}

Delay* StripState::bus_delay(std::uint64_t bus, bool add) {
    for (auto& b : bus_delays)
        if (b.bus == bus) return &b.delay;
    if (!add || bus_delays.size() >= MAX_BUS_DELAYS || bus_delays.size() >= bus_delays.capacity()) return nullptr;
    bus_delays.push_back(BusDelay{bus, Delay{}});
    return &bus_delays.back().delay;
}

}  // namespace dsp
