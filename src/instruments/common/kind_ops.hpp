// The pieces a family's `kind.cpp` builds its entry of the registry from
// (`instruments/common/registry.hpp`): the description of a record type from
// its own functions, the usual kind made whole from its record and running
// state, and the pad sends of a kit.
//
// Any thread; constant expressions and pure functions. Include in a
// family's `kind.cpp` only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/common/registry.hpp"

namespace instrument {

// The description of a record type `R` from its own functions: the default
// record, the reader (no value: the body stands for the default) and the
// writer; records compare with their `==`.
template <class R, const R& (*Fallback)(), std::optional<R> (*Read)(json::In&),
          void (*Write)(json::Out&, const R&), std::size_t (*Bytes)(const R&)>
constexpr KindOps typed_ops() {
    KindOps ops;
    ops.fallback = []() -> const void* { return &Fallback(); };
    ops.read = [](json::In& in) -> std::unique_ptr<HeldRecord> {
        std::optional<R> r = Read(in);
        if (!r) return nullptr;
        return std::make_unique<Held<R>>(std::move(*r));
    };
    ops.write = [](json::Out& o, const void* r) { Write(o, *static_cast<const R*>(r)); };
    ops.equal = [](const void* a, const void* b) { return *static_cast<const R*>(a) == *static_cast<const R*>(b); };
    ops.bytes = [](const void* r) { return Bytes(*static_cast<const R*>(r)); };
    return ops;
}

// The pad sends of a kit record `R` whose pads hold `sends` with a `bus` each.
template <class R>
constexpr void add_pad_sends(KindOps& ops) {
    ops.pad_send_buses = [](const void* record) {
        const auto& pads = static_cast<const R*>(record)->pads;
        std::vector<std::vector<std::uint64_t>> out(pads.size());
        for (std::size_t i = 0; i < pads.size(); ++i)
            for (const auto& send : pads[i].sends) out[i].push_back(send.bus);
        return out;
    };
    ops.drop_pad_sends = [](void* record, const std::function<bool(std::uint64_t)>& gone) {
        bool dropped = false;
        for (auto& pad : static_cast<R*>(record)->pads)
            dropped |= std::erase_if(pad.sends, [&](const auto& s) { return gone(s.bus); }) > 0;
        return dropped;
    };
}

// The usual kind: a default-constructed record is its default; it reads
// with `Read`, writes with its `json_write`, counts its size and patch name,
// builds its running state `State` for a sample rate, and a new track starts
// from the sound `First` gives.
template <class R, class State, R (*Read)(json::In&), R (*First)()>
constexpr KindOps sound_ops() {
    KindOps ops;
    ops.fallback = []() -> const void* {
        static const R r{};
        return &r;
    };
    ops.read = [](json::In& in) -> std::unique_ptr<HeldRecord> { return std::make_unique<Held<R>>(Read(in)); };
    ops.write = [](json::Out& o, const void* r) { json_write(o, *static_cast<const R*>(r)); };
    ops.equal = [](const void* a, const void* b) { return *static_cast<const R*>(a) == *static_cast<const R*>(b); };
    ops.bytes = [](const void* r) { return sizeof(R) + static_cast<const R*>(r)->patch.capacity(); };
    ops.make_state = [](const Instrument&, std::uint32_t rate) -> std::unique_ptr<InstState> {
        return State::make(rate);
    };
    ops.new_track = [] { return Instrument::of(First()); };
    return ops;
}

}  // namespace instrument
