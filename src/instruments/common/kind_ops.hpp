// The pieces a family's `kind.cpp` builds its entry of the registry from
// (`instruments/common/registry.hpp`): the description of a record type from
// its own functions, the usual kind made whole from its record and running
// state, the pad sends of a kit, and the accessors of the fields its
// parameter rows name.
//
// Any thread; constant expressions and pure functions. Include in a
// family's `kind.cpp` only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/params.hpp"
#include "base/params_gen.hpp"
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

// ------------------------------------------------------------- fields
// The field a parameter row names: the row's path and the accessor of the
// field in the kind's record; `field_by_path<entries>` finds a row's.
using FieldEntry = params::PathEntry<FieldAccess>;
using params::field_by_path;

// A member of the record itself.
template <class R, auto Member>
params::Slot member_field(void* record, std::uint32_t, std::uint32_t) {
    return params::slot_of(static_cast<R*>(record)->*Member);
}

// The member at position `I` of a record's numbered members (`Members`, an
// array of member pointers), and the accessors of all of them in order.
template <class R, const auto& Members, std::size_t I>
params::Slot numbered_field(void* record, std::uint32_t, std::uint32_t) {
    return params::slot_of(static_cast<R*>(record)->*Members[I]);
}
template <class R, const auto& Members, std::size_t... I>
constexpr std::array<FieldAccess, sizeof...(I)> numbered_fields(std::index_sequence<I...>) {
    return {&numbered_field<R, Members, I>...};
}
template <class R, const auto& Members>
inline constexpr auto numbered_fields_of =
    numbered_fields<R, Members>(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(Members)>>>{});

// A member of pad `element` of a kit record `R` (none past its pads), and
// the level of the pad's send `send`.
template <class R, auto Member>
params::Slot pad_field(void* record, std::uint32_t element, std::uint32_t) {
    auto& pads = static_cast<R*>(record)->pads;
    return element < pads.size() ? params::slot_of(pads[element].*Member) : params::Slot{};
}
template <class R>
params::Slot pad_send_level(void* record, std::uint32_t element, std::uint32_t send) {
    auto& pads = static_cast<R*>(record)->pads;
    if (element >= pads.size() || send >= pads[element].sends.size()) return {};
    return params::slot_of(pads[element].sends[send].level_db);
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
