// The running state of a track's instrument, as the engine drives it.
//
// A state is built off the audio thread (`InstState::make`), handed to the
// engine, run block by block on the audio thread and handed back to be freed
// on the GUI thread. Kinds whose sound engine is not built yet get a silent
// state, so a project holding them plays (silently) and keeps its records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/midi.hpp"

namespace model {
struct Audio;
}

namespace instrument {

struct Instrument;

// Decoded audio by source id, as the project keeps it.
using AudioTable = std::unordered_map<std::uint64_t, std::shared_ptr<const model::Audio>>;

// A value the track's automation supplies for one of the instrument's
// parameters this block: the parameter's id in its kind's table and the value
// in the parameter's own unit.
struct AutoValue {
    std::uint32_t param = 0;
    float value = 0.0f;
};

// What the block hands the instrument besides its events.
struct Context {
    // The instrument's automated parameters, each listed only while automated
    // (the caller's storage, valid for the call).
    std::span<const AutoValue> automated{};
    std::int64_t position = 0;  // tempo-equivalent song position of the block
    bool playing = false;
    // The block's audio input (64 channels of the block's length), null when
    // the block has no real input: external instruments hear their return here.
    const std::vector<float>* input = nullptr;

    // The automated value of parameter `param`; none while it is not automated.
    std::optional<float> automated_value(std::uint32_t param) const {
        for (const AutoValue& a : automated)
            if (a.param == param) return a.value;
        return std::nullopt;
    }
};

// A stereo pair of n frames.
struct Pair {
    const float* left = nullptr;
    const float* right = nullptr;
};

// Drum machines render pads that go to mixer buses or to separate outputs.
struct PadOutputs {
    static constexpr std::size_t max_separate = 8;
    struct BusOut {
        const float* left = nullptr;
        const float* right = nullptr;
        std::size_t frames = 0;
        std::uint64_t bus = 0;
    };
    // Outputs to buses filled by the last block; `bus_count` of them are valid.
    const BusOut* bus_outs = nullptr;
    std::size_t bus_count = 0;
    // Pads whose sound goes to a separate output instead of the track; set by
    // the engine before each block.
    std::array<std::uint8_t, max_separate> separate{};
    std::size_t separate_count = 0;
    // One output pair per separate pad (by position in `separate`), each
    // `frames` long.
    std::array<float*, max_separate> sep_left{};
    std::array<float*, max_separate> sep_right{};
    std::size_t frames = 0;
};

class InstState {
public:
    enum class Kind : std::uint8_t { Silent, Synth, Kit, Drums, External, AudioUnit, Other };

    virtual ~InstState() = default;

    // The running state for the record at the sample rate; always a state.
    static std::unique_ptr<InstState> make(const Instrument& record, std::uint32_t sample_rate);

    // Adds n frames of the instrument's sound into left and right. A state
    // whose kind does not match the record's leaves the buffers unchanged.
    virtual void process(const Instrument& record, const AudioTable& audio, const midi::EvList& events,
                         std::optional<Pair> key, const Context& ctx, float* left, float* right, std::size_t n,
                         float sample_rate, double tempo) = 0;

    virtual Kind kind() const = 0;
    // Whether the state is at rest: a block without events would add nothing
    // and leave the state as it is but for the clocks `rest` moves on, so the
    // engine may leave such blocks out. Kinds that cannot tell (voices in
    // release, effects still ringing) say no, which is always safe.
    virtual bool at_rest() const { return false; }
    // Takes the place of `process` on a block of n frames the engine leaves
    // out while the state is at rest: a kind whose LFOs or drift run on in
    // silence moves them on as processing the block without events would
    // have, to the bit; nothing else changes. Kinds without such clocks do
    // nothing.
    virtual void rest(const Instrument& record, std::size_t n, float sample_rate, double tempo) {
        (void)record;
        (void)n;
        (void)sample_rate;
        (void)tempo;
    }
    // The same while the transport plays, in the place of `process` on a
    // block without events and without a key: `ctx` is the context the
    // block would have been processed with (its play position and automated
    // values), and the state moves on as processing it would have, to the
    // bit. False, with nothing changed, from a kind whose resting clocks
    // cannot follow the transport: the engine then processes the block.
    virtual bool rest_playing(const Instrument& record, const Context& ctx, std::size_t n, float sample_rate,
                              double tempo) {
        (void)record;
        (void)ctx;
        (void)n;
        (void)sample_rate;
        (void)tempo;
        return false;
    }
    // The drum machine's pad outputs; null for every other kind.
    virtual PadOutputs* pads() { return nullptr; }
    // A hosted plug-in's parameter by its own id (automation); other kinds ignore it.
    virtual void set_plugin_param(std::uint32_t id, float value) {
        (void)id;
        (void)value;
    }
};

// The builder of the kinds hosted outside this area (plug-ins, external
// instruments), installed once at start; until then they get silent states.
using HostedMaker = std::unique_ptr<InstState> (*)(const Instrument& record, std::uint32_t sample_rate);
void set_hosted_maker(HostedMaker maker);
// The builder of the Virus machine's states, which run outside this area;
// installed once at start, until then its tracks are silent.
void set_kestrin_maker(HostedMaker maker);
// Whether a Virus ROM is of the TI family (its tracks are then shown as
// KesTIrin), installed with the maker; until then every one shows as Kestrin.
using RomIsTi = bool (*)(const std::string& rom);
void set_kestrin_ti_test(RomIsTi test);

// A state that makes no sound: the kinds whose engines are not built yet.
class SilentState final : public InstState {
public:
    void process(const Instrument&, const AudioTable&, const midi::EvList&, std::optional<Pair>, const Context&,
                 float*, float*, std::size_t, float, double) override {}
    Kind kind() const override { return Kind::Silent; }
    bool at_rest() const override { return true; }
};

}  // namespace instrument
