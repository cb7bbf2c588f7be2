// The parameter catalogue of a track's instrument and of an insert effect:
// the lists their records give and the values read from and written to them.
//
// The GUI thread, and the thread that builds a render plan (which reads the
// current values of automated parameters); allocates. Never on the audio
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/params.hpp"

namespace instrument {
struct Instrument;
}
namespace insert {
struct Fx;
struct Insert;
}
namespace synth {
struct SynthParams;
}
namespace briskbeat {
struct BriskParams;
}
namespace briskkeys {
struct BriskKeysParams;
}
namespace briskair {
struct BriskAirParams;
}
namespace briskguitar {
struct BriskGuitarParams;
}
namespace briskbass {
struct BriskBassParams;
}
namespace sampler {
struct SamplerParams;
struct KitParams;
}
namespace skyrell {
struct SkyrellParams;
}

namespace ringmoss {
struct RingmossParams;
}

namespace tutora {
struct TutoraParams;
}

namespace params {

// The elements of a settings record kept as read from a project file.
std::vector<Element> inst_elements(const instrument::Instrument& inst);
std::vector<Element> fx_elements(const insert::Fx& fx);

// The catalogue of a track's instrument and of an insert effect (Bypass
// first). An Audio Unit lists nothing until running units are known to the
// catalogue; a kind name that is no kind lists nothing (effects: Bypass only).
std::vector<Info> inst_list(const instrument::Instrument& inst);
std::vector<Info> fx_list(const insert::Fx& fx);

// The current value of a parameter: the number at the field the id resolves
// to (a flag reads as 0 or 1). A Ferrovox patch and a Briskbeat kit are read
// from their typed records (none for a pedal, pad or send they do not have). For settings kept as read:
// none when the kind has no such parameter, or the record does not hold the
// field as an object member or list element with a number in it (a member
// left out for its default included); a Padmora kit stored from its base
// note up (fewer than 128 pads) is addressed as the full kit it stands for.
std::optional<float> inst_get(const instrument::Instrument& inst, std::uint32_t id);

// Writes an automated value into the field of a Ferrovox patch, a
// Briskbeat kit or a Brisk instrument's sound the id names (a flag is on from 0.5). True when written;
// false for other kinds, ids that name nothing (or a pedal, pad or send the
// record does not have) and a record that holds no patch or kit of its own.
// Allocates nothing: the engine calls it on the audio thread.
bool inst_set(instrument::Instrument& inst, std::uint32_t id, float value);
// A float or flag field of a record; both null for none.
struct Slot {
    float* f = nullptr;
    bool* b = nullptr;
};

// A parameter resolved once to the field it drives, so that writing it later
// is a direct selection: no lookup of the kind or of a path. Resolved off
// the audio thread; `write` allocates nothing.
struct InstField {
    // The Ferrovox member, for pedal `element` where it is a pedal's.
    Slot (*synth)(synth::SynthParams&, std::uint32_t element) = nullptr;
    // The Briskbeat member, for pad `element` (and its send `second`) where
    // it is a pad's.
    Slot (*brisk)(briskbeat::BriskParams&, std::uint32_t element, std::uint32_t second) = nullptr;
    std::uint32_t element = 0;
    std::uint32_t second = 0;
    // The BriskKeys member.
    Slot (*keys)(briskkeys::BriskKeysParams&) = nullptr;
    // The BriskAir member.
    float briskair::BriskAirParams::*air = nullptr;
    // A float member of a BriskGuitar sound.
    float briskguitar::BriskGuitarParams::*guitar = nullptr;
    // A float member of a BriskBass sound.
    float briskbass::BriskBassParams::*bass = nullptr;
    // The Plyra member.
    Slot (*plyra)(sampler::SamplerParams&) = nullptr;
    // The Padmora member, for pad `element` (and its send `second`).
    Slot (*kit)(sampler::KitParams&, std::uint32_t element, std::uint32_t second) = nullptr;
    // A number of a Ringmoss sound.
    float ringmoss::RingmossParams::*rgm = nullptr;
    // A number of a Skyrell sound.
    float skyrell::SkyrellParams::*sky = nullptr;
    // The Tutora member.
    Slot (*tutora)(tutora::TutoraParams&) = nullptr;
    explicit operator bool() const {
        return synth != nullptr || brisk != nullptr || keys != nullptr || air != nullptr || guitar != nullptr ||
               bass != nullptr || plyra != nullptr || kit != nullptr || rgm != nullptr || sky != nullptr ||
               tutora != nullptr;
    }
    // Writes the value (a flag is on from 0.5); false when nothing was
    // written: a pedal, pad or send the record does not have, or a record
    // that holds no patch or kit of its own.
    bool write(instrument::Instrument& inst, float value) const;
};
// Empty for ids that name nothing and for kinds whose settings are kept as read.
InstField inst_field(const instrument::Instrument& inst, std::uint32_t id);

struct FxField {
    Slot (*field)(insert::Fx&, std::uint32_t element) = nullptr;
    std::uint32_t element = 0;
    explicit operator bool() const { return field != nullptr; }
    bool write(insert::Fx& fx, float value) const;
};
// The field of a typed effect record the id names; empty for ids that name
// nothing and for kinds whose settings are kept as read.
FxField fx_field(const insert::Fx& fx, std::uint32_t id);
// The current value of an insert slot's parameter: Bypass reads 1 when the
// slot is switched off and 0 when it is on; every other id reads the slot's
// effect settings.
std::optional<float> fx_get(const insert::Insert& slot, std::uint32_t id);

}  // namespace params
