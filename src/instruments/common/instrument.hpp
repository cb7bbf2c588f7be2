// The saved settings of a track's instrument: one kind out of fifteen, with
// that kind's settings.
//
// The records are built, edited and written on the GUI thread (and the
// threads that read documents) and allocate; the render plan holds a copy
// that the audio thread only reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/midi.hpp"
#include "instruments/brisk_air/params.hpp"
#include "instruments/briskbeat/params.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/ringmoss/params.hpp"
#include "instruments/plyra/params.hpp"
#include "instruments/skyrell/params.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/tutora/params.hpp"
#include "json/tagged.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace instrument {

inline constexpr std::array<const char*, 15> kind_names{
    "Ferrovox",  "Plyra",     "Padmora",    "Kestrin",     "Gear",     "External", "Tutora", "AudioUnit",
    "Briskbeat", "BriskBass", "BriskKeys",  "BriskGuitar", "BriskAir", "Skyrell",  "Ringmoss"};

// The kind is `data.kind`. A Ferrovox synthesizer keeps its patch as a typed
// record (`synth_params`), a Briskbeat drum machine its kit (`brisk_params`);
// every other kind keeps its settings exactly as they were read
// (`data.settings`) until it reads them into a record of its own, so
// projects holding it keep every value.
struct Instrument {
    json::Tagged data;
    // The Ferrovox patch. A Ferrovox record without one plays and saves as
    // the Init patch; unused for every other kind.
    std::optional<synth::SynthParams> synth_params;
    // The Briskbeat kit. A Briskbeat record without one plays and saves as
    // the starting kit; unused for every other kind.
    std::optional<briskbeat::BriskParams> brisk_params;
    // The BriskKeys sound. A BriskKeys record without one plays and saves as
    // the default sound; unused for every other kind.
    std::optional<briskkeys::BriskKeysParams> keys_params;
    // The BriskAir record. A BriskAir record without one plays and saves as
    // the default record; unused for every other kind.
    std::optional<briskair::BriskAirParams> air_params;
    // The BriskGuitar sound. A BriskGuitar record without one plays and saves
    // as the default record; unused for every other kind.
    std::optional<briskguitar::BriskGuitarParams> guitar_params;
    // The BriskBass sound, likewise.
    std::optional<briskbass::BriskBassParams> bass_params;
    // The Plyra sampler's settings. A Plyra record without them plays and
    // saves as a new sampler without a sample; unused for every other kind.
    std::optional<sampler::SamplerParams> plyra_params;
    // The Padmora kit. A Padmora record without one plays and saves as the
    // empty kit; unused for every other kind.
    std::optional<sampler::KitParams> kit_params;
    // The Ringmoss sound. A Ringmoss record without one plays and saves as
    // the default record; unused for every other kind.
    std::optional<ringmoss::RingmossParams> ringmoss_params;
    // The Skyrell sound. A Skyrell record without one plays and saves as the
    // default record; unused for every other kind.
    std::optional<skyrell::SkyrellParams> sky_params;
    // The Tutora multisampler's settings. A Tutora record without them plays
    // and saves as the default record; unused for every other kind.
    std::optional<tutora::TutoraParams> tutora_params;

    // A Ferrovox instrument holding `patch`.
    static Instrument ferrovox(synth::SynthParams patch = synth::SynthParams::defaults());

    // A Briskbeat drum machine holding `kit`.
    static Instrument briskbeat(briskbeat::BriskParams kit = briskbeat::BriskParams::defaults());
    // A BriskKeys keyboard holding `sound`.
    static Instrument briskkeys(briskkeys::BriskKeysParams sound);

    // A BriskAir wind instrument holding `params`.
    static Instrument briskair(briskair::BriskAirParams params);
    // A BriskGuitar holding `sound`.
    static Instrument brisk_guitar(briskguitar::BriskGuitarParams sound = briskguitar::first());
    // A BriskBass holding `sound`.
    static Instrument brisk_bass(briskbass::BriskBassParams sound = briskbass::first());

    // A Plyra sampler holding `p`.
    static Instrument plyra_sampler(sampler::SamplerParams p = {});
    // A Padmora drum sampler holding `kit`.
    static Instrument padmora(sampler::KitParams kit = sampler::KitParams::defaults());
    // A Ringmoss synthesizer holding `sound`.
    static Instrument ringmoss(ringmoss::RingmossParams sound);
    // A Skyrell pad holding `sound`.
    static Instrument skyrell(skyrell::SkyrellParams sound);
    // A Tutora multisampler holding `settings`.
    static Instrument tutora_sampler(tutora::TutoraParams settings = {});

    const std::string& kind() const { return data.kind; }
    bool is_plyra() const { return data.kind == "Plyra"; }
    // The Plyra settings (a new sampler's while none are held); null for other kinds.
    const sampler::SamplerParams* plyra() const;
    // The Plyra settings to edit, made when none are held yet; null for other kinds.
    sampler::SamplerParams* edit_plyra();
    bool is_padmora() const { return data.kind == "Padmora"; }
    // The Padmora kit (the empty kit while none is held); null for other kinds.
    const sampler::KitParams* kit() const;
    // The Padmora kit to edit, made from the empty kit when none is held yet;
    // null for other kinds.
    sampler::KitParams* edit_kit();
    bool is_skyrell() const { return data.kind == "Skyrell"; }
    // The Skyrell sound (the default record while none is held); null for other kinds.
    const skyrell::SkyrellParams* sky() const;
    // The Skyrell sound to edit, made from the default record when none is
    // held yet; null for other kinds.
    skyrell::SkyrellParams* edit_sky();
    bool is_tutora() const { return data.kind == "Tutora"; }
    // The Tutora settings (the default record while none are held); null for other kinds.
    const tutora::TutoraParams* tutora() const;
    // The Tutora settings to edit, made when none are held yet; null for other kinds.
    tutora::TutoraParams* edit_tutora();
    bool is_ferrovox() const { return data.kind == "Ferrovox"; }
    bool is_briskbeat() const { return data.kind == "Briskbeat"; }
    // The Briskbeat kit (the starting kit while none is held); null for other kinds.
    const briskbeat::BriskParams* brisk_kit() const;
    // The Briskbeat kit to edit, made from the starting kit when none is held
    // yet; null for other kinds.
    briskbeat::BriskParams* edit_brisk_kit();
    bool is_briskkeys() const { return data.kind == "BriskKeys"; }
    // The BriskKeys sound (the default sound while none is held); null for other kinds.
    const briskkeys::BriskKeysParams* keys() const;
    // The BriskKeys sound to edit, made when none is held yet; null for other kinds.
    briskkeys::BriskKeysParams* edit_keys();
    bool is_briskair() const { return data.kind == "BriskAir"; }
    // The BriskAir record (the default record while none is held); null for other kinds.
    const briskair::BriskAirParams* air() const;
    // The BriskAir record to edit, made from the default record when none is
    // held yet; null for other kinds.
    briskair::BriskAirParams* edit_air();
    bool is_brisk_guitar() const { return data.kind == "BriskGuitar"; }
    // The BriskGuitar sound (the default record while none is held); null for other kinds.
    const briskguitar::BriskGuitarParams* guitar() const;
    // The BriskGuitar sound to edit, made from the default record when none is
    // held yet; null for other kinds.
    briskguitar::BriskGuitarParams* edit_guitar();
    bool is_brisk_bass() const { return data.kind == "BriskBass"; }
    // The BriskBass sound (the default record while none is held); null for other kinds.
    const briskbass::BriskBassParams* bass() const;
    // The BriskBass sound to edit, made from the default record when none is
    // held yet; null for other kinds.
    briskbass::BriskBassParams* edit_bass();
    // The Ferrovox patch (the Init patch while none is held); null for other kinds.
    const synth::SynthParams* patch() const;
    // The Ferrovox patch to edit, made from the Init patch when none is held
    // yet; null for other kinds.
    synth::SynthParams* edit_patch();
    bool is_ringmoss() const { return data.kind == "Ringmoss"; }
    // The Ringmoss sound (the default record while none is held); null for other kinds.
    const ringmoss::RingmossParams* ringmoss() const;
    // The Ringmoss sound to edit, made from the default record when none is
    // held yet; null for other kinds.
    ringmoss::RingmossParams* edit_ringmoss();

    // The name shown for the instrument and given to new tracks.
    std::string name() const;

    // The text that tells whether a running state built for this record at
    // `sample_rate` can be kept: equal keys keep it, a different key builds
    // a new one. Kinds built for a sample rate carry it in the key; external
    // and Tutora instruments do not.
    std::string state_key(std::uint32_t sample_rate) const;

    // Same kind and equal settings: a Ferrovox patch and a Briskbeat kit by
    // their members (a NaN equals nothing), other kinds by their settings as read.
    bool operator==(const Instrument& o) const;
};

// Where a synthesizer's side-chain key comes from: a track, and optionally
// one pad of that track's drum kit.
struct SideChainRef {
    std::optional<std::uint64_t> source;
    std::optional<std::uint8_t> pad;
    bool operator==(const SideChainRef&) const = default;
};

// Readers of the few settings the mixer needs from a record kept as read.
// Any shape is accepted: a member that is missing or holds something else
// reads as none (or, in a list, is left out).

// The bus ids of each pad's sends, per pad in the order the record lists its
// pads; empty unless the instrument is a Padmora or Briskbeat drum kit.
std::vector<std::vector<std::uint64_t>> pad_send_buses(const Instrument& inst);
// Removes every pad send (of a Padmora or Briskbeat kit) whose bus `gone`
// answers true for; a send whose bus cannot be read stays. True when one went.
bool drop_pad_sends(Instrument& inst, const std::function<bool(std::uint64_t)>& gone);
// The side-chain key of a Ferrovox synthesizer; none for every other kind.
SideChainRef side_chain(const Instrument& inst);

// {"Kind": settings}, indented or compact as the writer is. Reading takes
// only an object whose one member names a kind; the settings are read by the
// kind's own reader. On failure the record is unchanged.
void json_write(json::Out& o, const Instrument& v);
void json_read(json::In& in, Instrument& v);

// ------------------------------------------------------------- MIDI out
// The messages (channel 1) a hosted plug-in instrument receives for the
// engine's events.

struct MidiMsg {
    std::uint8_t status = 0;
    std::uint8_t d1 = 0;
    std::uint8_t d2 = 0;
    bool operator==(const MidiMsg&) const = default;
};

// Up to three messages for one event; returns how many were filled. Data
// bytes are limited to 0..127: key pressure is the value × 127 rounded
// (halves away from zero), below 0 sent as 0, above 127 as 127. Pitch bend
// gives back the 14-bit value (a value that is not a number bends to the
// centre). All notes off also sends "all sound off" and releases the sustain
// pedal. Per-note expressions other than key pressure send nothing.
std::size_t midi_messages(const midi::Ev& e, std::array<MidiMsg, 3>& out);

// The frame an event is sent at in a block of `frames` frames: its own
// offset, at most the block's last frame (0 for an empty block).
std::uint64_t send_frame(std::uint64_t offset, std::size_t frames);

}  // namespace instrument
