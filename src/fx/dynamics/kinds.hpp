// The dynamics family's effect kinds: compressor, optical levelling amplifier
// (Doriv), four-band compressor and mastering limiter. Each kind is named by a
// description the registry's list (fx/kinds.hpp) holds: its name in files, its
// typed record (none for a kind kept as read) and its entry.
//
// Any thread: the entries are constants, defined in kinds.cpp beside this file.
#pragma once

#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/limiter_params.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"

namespace insert {
struct EffectKind;
}  // namespace insert

namespace fx_kinds {

extern const insert::EffectKind comp_kind;
extern const insert::EffectKind opto_kind;
extern const insert::EffectKind multiband_kind;
extern const insert::EffectKind limiter_kind;

struct Comp {
    static constexpr const char* name = "Comp";
    using Record = comp::Comp;
    static constexpr const insert::EffectKind* entry = &comp_kind;
};
struct Opto {
    static constexpr const char* name = "Opto";
    using Record = opto::OptoParams;
    static constexpr const insert::EffectKind* entry = &opto_kind;
};
struct Multiband {
    static constexpr const char* name = "Multiband";
    using Record = fx_master::MultibandParams;
    static constexpr const insert::EffectKind* entry = &multiband_kind;
};
struct Limiter {
    static constexpr const char* name = "Limiter";
    using Record = fx_master::LimiterParams;
    static constexpr const insert::EffectKind* entry = &limiter_kind;
};

}  // namespace fx_kinds
