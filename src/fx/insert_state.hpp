// Running insert effects: the state of one effect, the engine's slot that
// crossfades a replaced state and fades the insert on and off, and the
// scratch memory the slot works in.
//
// `build_state`, `set_hosted` and `FxScratch::make` run off the audio thread
// and allocate. `FxState::process` and `FxSlot::process_fx` run on the audio
// thread and allocate, lock and block on nothing (a finished old state goes
// back to the caller to be freed elsewhere). The meter tables are atomics
// written on the audio thread and read on the GUI thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fx/dynamics/comp.hpp"

namespace insert {

struct Fx;

// An impulse response: channels of samples.
using Impulse = std::shared_ptr<const std::vector<std::vector<float>>>;
// Where an impulse comes from: a file path, or a built-in room by its kind.
struct ImpulseSource {
    std::string path;             // empty for a built-in room
    std::uint8_t room = 0;
    bool operator==(const ImpulseSource&) const = default;
};
using ImpulseLoader = std::function<Impulse(const ImpulseSource&)>;

// The running state of one insert effect.
class FxState {
public:
    virtual ~FxState() = default;
    // The kind's name, as in `kind_names`.
    virtual const char* kind() const = 0;
    // Processes n frames in place. Settings of another kind leave the block unchanged.
    virtual void process(const Fx& settings, float* left, float* right, std::size_t n, float sample_rate,
                         double tempo) = 0;
    // A compressor keyed from a side-chain; the default ignores the key.
    virtual void process_keyed(const Fx& settings, float* left, float* right, std::size_t n, const float* key_left,
                               const float* key_right, float sample_rate, double tempo) {
        (void)key_left;
        (void)key_right;
        process(settings, left, right, n, sample_rate, tempo);
    }
    // Gain reduction of the last block in dB (0 or negative) for the
    // meters, or none for kinds without one.
    virtual std::optional<float> gain_reduction() const { return std::nullopt; }
    // Whether this state is a compressor that takes a key when its settings name a source.
    virtual bool keyed(const Fx& settings) const {
        (void)settings;
        return false;
    }
    // A hosted plug-in's parameter by its own id (automation); other kinds ignore it.
    virtual void set_plugin_param(std::uint32_t id, float value) {
        (void)id;
        (void)value;
    }
    // Tells a state that publishes data of its own (a tuner's ring, a
    // suppressor's editor view) the id of its insert; the slot calls it
    // before every block.
    virtual void set_insert_id(std::uint64_t insert_id) { (void)insert_id; }
    // Four values for the band meters after a block: a multiband
    // compressor's band reductions, or a limiter's momentary, short-term and
    // integrated loudness and true peak; none for other kinds.
    virtual std::optional<std::array<float, 4>> bands() const { return std::nullopt; }
    // A compressor's meter history entries recorded in the last block
    // (input level, output level, gain reduction, in dB).
    virtual std::span<const comp::HistEntry> history() const { return {}; }
    // How many frames of silent input the effect rings out in: after that
    // many, its output stays silent for as long as its input does, and
    // blocks of silence left out (with `rest` in their place) would change
    // nothing it plays later. None for kinds and states that cannot promise
    // it (noise, memories not yet settled), which keeps the engine running
    // them.
    virtual std::optional<std::uint64_t> tail(const Fx& settings, float sample_rate, double tempo) const {
        (void)settings;
        (void)sample_rate;
        (void)tempo;
        return std::nullopt;
    }
    // Takes the place of `process` on a block of n frames of silence the
    // engine leaves out once the tail has run out: a kind whose modulation
    // runs on in silence moves it on as processing the block would have,
    // to the bit; the rest of the state stays as it is. Kinds without such
    // clocks do nothing.
    virtual void rest(const Fx& settings, std::size_t n, float sample_rate, double tempo) {
        (void)settings;
        (void)n;
        (void)sample_rate;
        (void)tempo;
    }
};

// Hosted plug-in effects are built, and report their latency, through
// functions installed once at start; until then such an insert gets no state.
struct HostedFx {
    std::unique_ptr<FxState> (*build)(const Fx& settings, std::uint32_t sample_rate) = nullptr;
    std::uint64_t (*latency)(const Fx& settings, std::uint32_t sample_rate) = nullptr;
};
void set_hosted(HostedFx hosted);

// Builds the running state of an effect; none when it cannot be built (and
// for the kinds whose processing is not built yet: such an insert passes the
// signal unchanged).
std::unique_ptr<FxState> build_state(const Fx& settings, std::uint32_t sample_rate, const ImpulseLoader& loader);

// Latency in frames that the effect adds at the sample rate.
std::uint64_t latency(const Fx& settings, std::uint32_t sample_rate);

// Working memory of the slots: dry and old copies of one block.
struct FxScratch {
    std::vector<float> dry_left, dry_right, old_left, old_right;
    static FxScratch make(std::size_t frames);
    std::size_t frames() const { return dry_left.size(); }
};

// Gain reduction of inserts for the meters: word (id mod 64) holds the low
// 32 bits of the insert id above the bits of the reduction in dB (a float).
extern std::array<std::atomic<std::uint64_t>, 64> INSERT_GR;
// The reduction the table holds for the insert, 0 when another insert wrote last.
float insert_gr(std::uint64_t insert_id);
// Publishes the insert's reduction in dB (0 or negative) as one word.
void store_insert_gr(std::uint64_t insert_id, float db);

// Band meters of inserts: entry (id mod 64) holds four values of the insert
// that wrote it last (see FxState::bands).
extern std::array<std::array<std::atomic<float>, 4>, 64> INSERT_BANDS;

// Compressor history of inserts: slot (id mod 16) holds the entries of the
// insert named by `owner`, entry k at k mod 1024; `counter` counts the
// entries ever written and is stored after them (release), so a reader
// loads it (acquire) and reads backwards from it.
struct CompHistory {
    static constexpr std::size_t SIZE = 1024;
    std::array<std::array<std::atomic<float>, 3>, SIZE> entries{};
    std::atomic<std::uint64_t> owner{0};
    std::atomic<std::uint64_t> counter{0};
};
extern std::array<CompHistory, 16> COMP_HIST;

struct FxSlot {
    std::unique_ptr<FxState> current;
    std::unique_ptr<FxState> old;  // being crossfaded out
    std::uint64_t fade = 0;        // crossfade samples still to run
    float wet = 0.0f;              // on/off ramp: 1 fully on, 0 bypassed
    // Frames in a row the insert, fully on, took in silence (every sample
    // +0) and gave silence back. Once they reach the state's tail, silent
    // input rests the state instead of running it: the block stays silence,
    // the same bits the run would give, and the first sound runs it again.
    std::uint64_t quiet = 0;

    // Runs the insert over one block in place (a block longer than the
    // scratch runs in pieces of the scratch length).
    // Returns the old state once its crossfade has finished, for the caller
    // to hand back for freeing.
    std::unique_ptr<FxState> process_fx(std::uint64_t insert_id, bool on, const Fx& settings, float* left,
                                        float* right, std::size_t n, FxScratch& scratch, const float* key_left,
                                        const float* key_right, float sample_rate, double tempo);
};

}  // namespace insert
