// The running state of a Ferrovox synthesizer: its sixteen voices, how note
// events become voice starts and releases (allocation and stealing, the
// monophonic note stack with legato and glide, the sustain pedal, pitch bend,
// controllers, channel and per-note pressure and the per-note expressions),
// the synthesizer's own step arpeggiator, and the block flow that applies the
// events at their frame offsets and runs the voices at the oversampled rate.
//
// A state is made for one sample rate off the audio thread (`SynthState::make`
// allocates every buffer). Everything else runs on the audio thread, which
// owns the state; nothing there allocates, locks or throws for blocks of up to
// 4096 frames (the engine's hold at most 512). The patch (`SynthParams`) is
// passed to every call and never kept, so an edited patch acts on the next call.
//
// The sound path of one voice-sample (oscillators, mixing, drive, filters and
// gain) and the output stage (downsampling, pedals, reverb, output filters and
// volume) are `render_voice` and `render_output` below; they live with the
// rendering code (render.hpp/.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "base/midi.hpp"
#include "fx/space/nebulo_state.hpp"
#include "fx/synthfx/state.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/ferrovox/filter.hpp"
#include "instruments/ferrovox/kernels.hpp"
#include "instruments/ferrovox/mod.hpp"
#include "instruments/ferrovox/osc.hpp"
#include "midifx/arp.hpp"
#include "sound/oversample.hpp"

namespace synth {

struct SynthParams;

// Fixed sizes of the running state.
inline constexpr std::size_t VOICES = 16;
inline constexpr std::size_t HELD_ROOM = 128;       // notes of the monophonic stack
inline constexpr std::size_t ARP_ROOM = 8704;       // events of each arpeggiator buffer
inline constexpr std::size_t ARP_INPUT = ARP_ROOM / 3;  // incoming events the arpeggiator takes per block
inline constexpr std::size_t MIX_ROOM = 16384;      // voice-rate samples per mix channel
inline constexpr std::size_t SC_ROOM = 8192;        // frames of side-chain levels
inline constexpr std::size_t UNISON_MAX = 8;

// The block's automation and transport record: the eight automated patch
// values (indices AUTO_CUTOFF ... AUTO_VOLUME), the song position of the
// block's first frame and the playing flag.
struct Transport {
    std::array<std::optional<float>, AUTO_COUNT> synth{};
    std::int64_t position = 0;
    bool playing = false;
};

// The record of a block's context: its automated values read by parameter id
// (AUTO_PARAMS), its position and playing flag.
Transport transport_of(const instrument::Context& ctx);

// Voice-rate samples the voices render at a time: long enough that each
// voice's fixed work per run is small beside its samples' work, short
// enough that the run's room stays in a core's second-level cache.
inline constexpr std::size_t RUN = 128;
inline constexpr double NaN_PITCH = std::numeric_limits<double>::quiet_NaN();
template <std::size_t N>
constexpr std::array<double, N> nan_array() {
    std::array<double, N> a{};
    a.fill(NaN_PITCH);
    return a;
}

// What a voice's filter keeps of its last run for the fast render: the last
// log2 cutoff argument (with its scale and top limit) and its cutoff, and the
// last cutoff, resonance, mode and rate with their state-variable
// coefficients. Each kept value is what the run loops give for its inputs.
struct FilterMemo {
    double arg = NaN_PITCH, scale = NaN_PITCH, top = NaN_PITCH, cut = 0.0;
    FilterMode mode = FilterMode::Comb;  // not a state-variable mode: nothing kept yet
    double rate = NaN_PITCH, c_cut = NaN_PITCH, c_res = NaN_PITCH;
    double k = 0, a1 = 0, a2 = 0, a3 = 0, b1 = 0, b2 = 0, b3 = 0;
};

// One voice.
struct Voice {
    std::array<Fst, 2> filter1;  // left, right
    std::array<Fst, 2> filter2;
    std::array<FilterMemo, 2> memo{};  // filters 1 and 2
    double fenv_level = 0;
    std::uint8_t fenv_stage = ENV_IDLE;
    double aenv_level = 0;
    std::uint8_t aenv_stage = ENV_IDLE;  // the voice sounds while this is not idle
    double openv_level = 0;              // envelope of the FM operator
    std::uint8_t openv_stage = ENV_IDLE;
    double menv_time = 0;  // seconds in the modulation envelope's current stage
    double menv_level = 0;
    double menv_release_level = 0;
    std::uint8_t menv_stage = MENV_IDLE;
    double velocity = 0;  // 0 ... 1
    double pitch = 0;     // semitones on the MIDI note scale; glides toward `note`
    std::array<std::array<OscState, UNISON_MAX>, 3> oscs{};  // oscillator k, unison member u
    double sub_phase = 0;
    std::uint64_t start_seq = 0;  // sequence number of the latest start
    std::uint64_t noise_rng = 0;  // the voice's own generator (noise, jitter)
    std::array<double, UNISON_MAX> fm_phase{};
    std::array<double, UNISON_MAX> fm_out{};
    double jitter = 0;  // smoothed random pitch offset, semitones
    double jitter_target = 0;
    double vary_pitch = 0;   // per-note random values, -1 ... 1
    double vary_cutoff = 0;
    double vary_time = 0;
    double note_time = 0;    // seconds since the latest start
    double note_random = 0;  // -1 ... 1, the "Random" modulation source
    double note_pressure = 0;
    double note_bend = 0;
    double note_glide = 0;  // semitones
    double note_slide = 0;
    std::uint32_t jitter_count = 0;  // samples until the next jitter target
    bool held = false;               // the key is down
    std::uint8_t note = 0;

    // The last pitches (oscillators 1 to 3, FM operator) and their
    // frequencies in Hz.
    std::array<double, 4> hz_pitch = nan_array<4>();
    std::array<double, 4> hz{};
    // The last detune exponent of each unison member and its ratio.
    std::array<double, UNISON_MAX> detune_in = nan_array<UNISON_MAX>();
    std::array<double, UNISON_MAX> detune_ratio{};

    // Envelope coefficients for this voice's time scale (filter, amplifier),
    // worked out again whenever the scale or the block changes.
    double env_scale = 0;
    AdsrCoefs fenv_coefs{};
    AdsrCoefs aenv_coefs{};

    // Voice `index` with comb lines of `line` samples (at least 4).
    static Voice make(std::uint64_t index, std::size_t line);

    bool sounding() const { return aenv_stage != ENV_IDLE; }
};

// The last drive gain of a drive stage and its normalising factor.
struct DriveNorm {
    double g = std::numeric_limits<double>::quiet_NaN();  // none yet
    double norm = 1.0;
};

struct SynthState {
    double sample_rate = 0;  // the rate the state was made for
    // Render the voices with the C library's functions throughout: the
    // reference the faster render is measured against (slower; for tests).
    bool reference = false;
    // The build of the run loops this processor takes (set by `make`).
    const kern::Kernels* kernels = &kern::baseline();
    // The fast voice render in its AVX2 build (set by `make` where the
    // processor runs it, `wide_voice_build`); the same bits as the baseline.
    bool wide_voices = false;
    // Calls of the AVX2 build of the fast voice render so far (each renders
    // a span of samples): shows which build ran.
    std::uint64_t wide_spans = 0;

    // ---- notes
    std::vector<Voice> voices;  // always VOICES
    std::array<std::uint8_t, HELD_ROOM> held_notes{};  // monophonic stack, in the order pressed
    std::size_t held_count = 0;
    std::uint64_t note_counter = 0;  // starts so far; a start's sequence number
    double bend = 0;                 // semitones
    double bend_amount = 0;          // -1 ... 1
    double mod_wheel = 0;            // controller 1 / 127
    double pressure = 0;             // channel pressure / 127
    double brightness = 0;           // controller 74 / 127
    std::optional<double> macro_override;  // controller 3 / 127
    bool sustain = false;
    double lfo1_phase = 0;
    double lfo2_phase = 0;
    std::uint64_t rand_state = 0x0B0B1E5EED000001ull;

    // ---- step arpeggiator
    midifx::ArpState arp_fx;
    midi::EvList arp_in;   // room ARP_ROOM
    midi::EvList arp_out;  // room ARP_ROOM
    std::array<bool, 128> arp_muted{};  // the note-on fell on a rest step
    std::array<bool, 128> arp_tied{};   // the note-on fell on a tied step
    std::uint64_t arp_step = 0;
    std::uint64_t arp_keys = 0;  // keys held at the arpeggiator's input
    bool arp_tie_pending = false;
    std::uint8_t arp_tied_note = 0;
    bool arp_was_on = false;
    Transport transport{};

    // ---- modulation
    std::vector<double> sc_levels;  // side-chain level per frame of the block
    double sc_level = 0;
    double cutoff_log2;  // smoothed log2 of the effective cutoff; NaN until the first block
    double lfo1_rate = 1.0;
    double lfo2_rate = 1.0;
    double lfo1_random = 0;
    double lfo2_random = 0;
    bool lfos_aligned = false;
    double drift_phase = 0;
    double drift_speed = 0.5;
    std::array<Route, 8> routes{};
    std::size_t route_count = 0;
    std::array<float, 4> macro_cache;       // first four macro values of the last block; NaN at first
    std::array<double, 4> macro_values{};   // source values of Macro1 ... Macro4 for the block
    DstValues macro_sums{};
    DstValues global_mods{};
    std::uint64_t mod_epoch = 0;  // counts the sub-blocks; a new one makes voices take the sums afresh
    BlockMod block{};
    SampleMod sample{};

    // Working room of the voice render: the shared values of up to RUN
    // samples and the voices' sums over them (zeros between runs).
    struct Run {
        std::array<SampleMod, RUN> sample{};
        std::array<double, RUN> cutoff_log2{};
        std::array<double, RUN> left{};
        std::array<double, RUN> right{};
        // One voice's run through its filters: the inputs of each sample
        // (mixed oscillators, log2 cutoff, resonance, drive, filter 2's
        // octaves and settings, gain) and the stages' working values.
        std::array<double, RUN> in_l{}, in_r{}, cut_arg{}, res1{}, half_drive{}, norm1{};
        std::array<double, RUN> oct2{}, res2{}, g2{}, norm2{}, gain{};
        std::array<double, RUN> cut1{}, cut2{}, y_l{}, y_r{}, o_l{}, o_r{}, x_l{}, x_r{};
        std::array<double, RUN> k{}, a1{}, a2{}, a3{}, b1{}, b2{}, b3{};
        // Phases of the shared wobble and LFOs, and their sines.
        std::array<double, RUN> wobble_phase{}, lfo1_phase{}, lfo2_phase{}, sine{};
        // One voice's run through its oscillators: the settings of each
        // sample (operator index, pulse widths, FM depth, pitches of the
        // operator and oscillators, levels, table positions, hypersaw spread,
        // ring, detune, pan, sub, noise and the noise draw), the frequencies,
        // and the working values of one unison member.
        std::array<double, RUN> index{}, pw1{}, pw2{}, pw3{}, fmd{}, p0{}, p1{}, p2{}, p3{};
        std::array<double, RUN> lv1{}, lv2{}, lv3{}, pos1{}, pos2{}, pos3{}, hyper{}, ring{}, detune{};
        std::array<double, RUN> pan{}, sub{}, noise{}, draw{};
        std::array<double, RUN> f0{}, f1{}, f2{}, f3{};
        std::array<double, RUN> c1{}, c2{}, s1{}, s2{}, off{}, wrap{}, val{}, q{}, t{};
        std::array<double, RUN> sub_q{};  // the sub-oscillator's phases
        std::array<std::array<double, RUN>, UNISON_MAX> ratios{}, ops{};  // each member's detune ratio and operator
        std::array<double, RUN> c3{}, e_pw{}, e_hyper{}, e_pos{};
        // One voice's modulation of each sample, while no route acts on
        // single voices: glided pitch, jitter, wobble, the LFOs times their
        // fades, side-chain level and ducking, the envelopes and the LFO
        // level factor.
        std::array<double, RUN> m_pitch{}, m_jitter{}, m_wobble{}, m_lfo1{}, m_lfo2{}, m_sc{}, m_duck{};
        std::array<double, RUN> m_fenv{}, m_aenv{}, m_openv{}, m_amp{};
        std::array<double, RUN> m_time{}, m_fade1{}, m_fade2{};  // note time and LFO fade factors
        // The modulation of each sample of filter 1's cutoff and the three
        // table positions while every route aims at them, and a route's
        // source and via values.
        std::array<std::array<double, RUN>, 4> d_run{};
        std::array<double, RUN> r_src{}, r_via{};
        // A voice waiting for the next ones, so that their filters run side
        // by side: its driven input, gains, filter coefficients (each
        // sample's, or one set at step 0) and filter output over n samples.
        struct Waiting {
            std::array<double, RUN> y_l{}, y_r{}, o_l{}, o_r{}, gain{};
            std::array<double, RUN> k{}, a1{}, a2{}, a3{}, b1{}, b2{}, b3{};
            std::size_t step = 1;
            std::size_t n = 0;
            bool mono = false;  // its right input is its left one
            Voice* voice = nullptr;  // none waiting
        };
        std::array<Waiting, 3> waiting;  // the first waiting_count wait
        std::size_t waiting_count = 0;
        // The sub-block (`mod_epoch`) whose run-long settings fill the room.
        std::uint64_t filled = ~std::uint64_t{0};
        bool held = false;  // the oscillators' levels and settings hold for the voice's run
        bool mono = false;  // the voice's run left in_r out: it is in_l to the bit
        // While the voices of one run render: the shared m_ arrays (wobble,
        // LFOs, side-chain level, ducking, level factor) hold over
        // `settled_len` samples the values of a voice whose LFO fade
        // factors are all 1 (a settled voice, or one past its LFO fades or
        // without them), which are those of every such voice of the run.
        // Only the voice loop of a run (`share_settled`) keeps them for the
        // next voice; cleared before and after each run.
        bool share_settled = false;
        bool settled_shared = false;
        std::size_t settled_len = 0;
    };
    Run run;
    DriveNorm drive_norm1;  // filter 1's drive
    DriveNorm drive_norm2;  // filter 2's drive

    // ---- output
    std::vector<double> mix_left;  // summed voices of the block at the voice rate
    std::vector<double> mix_right;
    std::array<oversample::Oversampler, 4> oversamplers;  // 2x left, 2x right, 4x left, 4x right
    std::array<float, 2> dc_left{};   // previous input, previous output
    std::array<float, 2> dc_right{};
    std::vector<synthfx::PedalState> pedal_states;  // six
    nebulo::NebuloState nebulo_state;
    synthfx::OutState out_state;
    float out_gain;  // volume gain of the last block; NaN at first

    // A state for a sample rate (1 Hz ... 1 MHz; anything else throws
    // std::invalid_argument with a plain message). Builds the shared
    // wavetables and oversampling coefficients first if needed.
    static SynthState make(double sample_rate);

    // Applies one event (its frame offset is not used here).
    void event(const SynthParams& p, const midi::Ev& e);
    // Starts a note on the voice the allocation rules choose. With
    // `glide_from` the voice's pitch starts at `from_pitch`, else at the note.
    void start(const SynthParams& p, std::uint8_t note, std::uint8_t velocity, bool glide_from,
               double from_pitch = 0.0);
    // Releases a voice's envelopes.
    static void release(Voice& v);

    // The block entry: the events pass the step arpeggiator (when it is or
    // was on) and then `process_keyed`. Adds n frames into left and right.
    void process_auto(const SynthParams& p, std::span<const midi::Ev> events, const std::optional<Key>& key,
                      const Transport& tr, float* left, float* right, std::size_t n, float sample_rate, double bpm);
    // Renders a block: applies each event at its frame offset, runs the
    // voices at the rate the patch's quality chooses and hands the sum to the
    // output stage, which adds into left and right. Uses `transport` as the
    // last `process_auto` left it.
    void process_keyed(const SynthParams& p, std::span<const midi::Ev> events, const std::optional<Key>& key,
                       float* left, float* right, std::size_t n, float sample_rate, double bpm);

    // Whether a block without events would add nothing and change nothing
    // but what `rest` moves on: no voice sounding, the arpeggiator off or
    // holding no keys and sounding nothing, each pedal off or holding zeros
    // (`PedalState::silent`), the reverb off or rung out to zeros, and the
    // oversamplers, DC blockers and output stage holding zeros. For the
    // patch the last block ran with.
    bool quiet(const SynthParams& p) const;
    // A block of n frames without events in place of `process_keyed` while
    // `quiet`: the arpeggiator's clock, the side chain, modulation, LFOs,
    // drift, cutoff smoothing, the pedals' knobs and LFOs, the reverb's
    // clocks and the output gain step as rendering the block would step
    // them; nothing is added.
    void rest(const SynthParams& p, std::size_t n, float sample_rate, double bpm);

    // The voice the modulation's global sources read: the sounding voice
    // started last (the later one in the list on a tie); none when silent.
    const Voice* latest_voice() const;

private:
    SynthState();  // empty: only `make` gives a state that runs

    void note_on(const SynthParams& p, std::uint8_t note, std::uint8_t velocity);
    void note_off(const SynthParams& p, std::uint8_t note);
    void arp_pass(const SynthParams& p, std::size_t n);
    // The events, modulation and voices of a block into `mix_left` and
    // `mix_right`; the rate the block ran at. `resting` (while `quiet`, with
    // no events) moves the voices' shared values on without filling the sums.
    double voices_block(const SynthParams& p, std::span<const midi::Ev> events, const std::optional<Key>& key,
                        std::size_t n, float sample_rate, double bpm, bool resting = false);
};

// ------------------------------------------------------------- the sound path
// Defined with the rendering code.

// Whether this build has an AVX2 build of the fast voice render and the
// processor runs it.
bool wide_voice_build();

// One sample of a sounding voice at the voice rate, after `mod_voice`: FM
// operator, unison oscillators, sub-oscillator and noise, panning, drive,
// filters and the voice gain. Adds the voice's output to left and right
// (nothing when it is not finite) and resets blown-up filter stages.
void render_voice(SynthState& st, Voice& v, const SynthParams& p, const VoiceMod& m, double& left, double& right);
// Samples [from, to) of the block at the voice rate, from the first sample
// of a sub-block on: the shared values of each sample (`mod_sample`), then
// `mod_voice` and `render_voice` of every sounding voice, summed and written
// to `mix_left`/`mix_right` (which need no clearing before). `vm` is the caller's working record, kept across
// calls of one block.
void render_voices(SynthState& st, const SynthParams& p, VoiceMod& vm, std::size_t from, std::size_t to);
// `render_voices` over samples no voice sounds in (while `quiet`): moves on
// what rendering them would move, without running the voices or filling
// the block's sums.
void rest_voices(SynthState& st, const SynthParams& p, VoiceMod& vm, std::size_t from, std::size_t to);

// The output stage of a block of n frames (n at least 1): brings
// `mix_left`/`mix_right` (n * F samples at the voice rate) back to the sample
// rate, removes DC, runs the pedals, the reverb and the output filters and
// adds the result into left and right with the volume ramp.
void render_output(SynthState& st, const SynthParams& p, float* left, float* right, std::size_t n, float sample_rate,
                   double bpm);
// `render_output` over n frames of silence (while `quiet`): the pedals'
// knobs and LFOs, the reverb's clocks and the volume move on as rendering
// them would move them; nothing is added.
void rest_output(SynthState& st, const SynthParams& p, std::size_t n, float sample_rate, double bpm);
// The pedals the output stage runs: the patch's first six, as far as the
// state has room.
std::size_t pedal_count(const SynthState& st, const SynthParams& p);
// The gain the output stage ends a block on: the effective volume (the
// block's automation, else the patch's) as a factor, 0 at -96 dB or below.
float output_gain(const SynthState& st, const SynthParams& p);

}  // namespace synth
