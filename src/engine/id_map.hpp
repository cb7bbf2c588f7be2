// Fixed-capacity map from 64-bit ids to owned values, reserved up front (the
// engine keeps its strip, insert, instrument and MIDI-effect states in them).
//
// Thread rule: one thread at a time. `find`, `take` and `for_each` allocate
// nothing (the audio thread uses them); `put` allocates only when the map
// holds more than its room at once, and the constructor allocates (made off
// the audio thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

// Fixed-capacity map from 64-bit ids to owned values, reserved up front.
// Taking a value out leaves no mark behind (the entries after it move back
// into the gap), so however many ids come and go, the map only grows when
// it holds more than its room at once (never reached by ordinary projects).
template <class V>
class IdMap {
public:
    explicit IdMap(std::size_t room = 0);
    V* find(std::uint64_t id);
    // Puts the value under the id; returns what it replaced.
    V put(std::uint64_t id, V value);
    // Takes the value out; a default value when absent.
    V take(std::uint64_t id);
    std::size_t size() const { return count_; }
    template <class F>
    void for_each(F&& f) {
        for (auto& s : slots_)
            if (s.full) f(s.key, s.value);
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        V value{};
        bool full = false;
    };
    std::size_t index(std::uint64_t id) const;
    // The slot holding the id, or the size when absent.
    std::size_t locate(std::uint64_t id) const;
    void grow();
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

namespace id_map_detail {
inline std::uint64_t mix_id(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}
inline std::size_t pow2_at_least(std::size_t n) {
    std::size_t p = 16;
    while (p < n) p <<= 1;
    return p;
}
}  // namespace id_map_detail

template <class V>
IdMap<V>::IdMap(std::size_t room) : slots_(id_map_detail::pow2_at_least(room * 2)) {}

template <class V>
std::size_t IdMap<V>::index(std::uint64_t id) const {
    return static_cast<std::size_t>(id_map_detail::mix_id(id)) & (slots_.size() - 1);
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

}  // namespace engine
