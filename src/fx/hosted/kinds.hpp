// The hosted plug-in effect kind ("AudioUnit"): its state and latency come from
// the functions the plug-in host installs (insert::set_hosted). Each kind is
// named by a description the registry's list (fx/kinds.hpp) holds: its name in
// files, its typed record (none for a kind kept as read) and its entry.
//
// Any thread: the entries are constants, defined in kinds.cpp beside this file.
#pragma once

namespace insert {
struct EffectKind;
}  // namespace insert

namespace fx_kinds {

extern const insert::EffectKind audio_unit_kind;

struct AudioUnit {
    static constexpr const char* name = "AudioUnit";
    static constexpr const insert::EffectKind* entry = &audio_unit_kind;
};

}  // namespace fx_kinds
