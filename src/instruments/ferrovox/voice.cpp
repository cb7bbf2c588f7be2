/*
 * Turns a block's MIDI events into voice state and drives the rendering of that block.
 * `process_auto` stores the transport, sends the events through the arpeggiator while it is on or
 * has just been switched, and hands the result to `process_keyed`, which runs `voices_block` and
 * then `render_output`. `voices_block` cuts the block at the event offsets: between two cuts the
 * notes and controllers stand still while the voices are written into the mix buffers that the
 * output stage reads afterwards. `rest` moves the same state on without making sound, and `quiet`
 * tells whether anything is still ringing. Events have to come sorted by offset.
 */
#include "instruments/ferrovox/voice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/wavetable.hpp"

namespace synth {

namespace {

// Marks a cached value as not yet set: NaN compares unequal to every number, itself included.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Seeds of the oscillator phases of a fresh start: multiplier and offset per
// oscillator.
constexpr std::array<std::uint64_t, 3> PHASE_MUL{31, 57, 83};
constexpr std::array<std::uint64_t, 3> PHASE_ADD{0, 0x2F7412BC39CDFC1Full, 0x538454127B096493ull};
constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;

midi::Ev make_event(std::uint8_t kind, std::uint8_t d1, std::uint8_t d2, std::uint64_t offset) {
    midi::Ev e;
    e.kind = kind;
    e.d1 = d1;
    e.d2 = d2;
    e.offset = offset;
    return e;
}

// The oversampling factor and its log2 for a quality setting.
std::pair<std::size_t, std::size_t> oversampling(std::uint8_t quality) {
    // Every setting other than 0 and 2 means twofold. At 48000 Hz, quality 2 gives a voice rate of
    // 192000 Hz.
    if (quality == 0) return {1, 0};
    if (quality == 2) return {4, 2};
    return {2, 1};
}

// Events that end sounding notes: they pass every event limit.
bool ends_sound(const midi::Ev& e) {
    // Controller 64 at 63 or below is the sustain pedal going up, the same threshold `event` uses.
    // Dropping it would leave `sustain` set and the voices waiting on the pedal sounding on.
    return midi::ends_notes(e) || (e.kind == midi::CONTROLLER && e.d1 == 64 && e.d2 <= 63);
}

}  // namespace

// ------------------------------------------------------------- building

Voice Voice::make(std::uint64_t index, std::size_t line) {
    // The index seeds the noise generator, so two voices playing together do not start with the
    // same noise. The filters get a line of at least 4 samples, however short the one asked for.
    Voice v;
    const std::size_t len = std::max<std::size_t>(line, 4);
    for (auto& f : v.filter1) f = Fst::make(len);
    for (auto& f : v.filter2) f = Fst::make(len);
    v.noise_rng = index + 0x12345678ull;
    v.env_scale = NaN;
    return v;
}

// Nothing is allocated here; `make` builds a usable state. The NaN in `out_gain` tells
// `render_output` that there is no earlier block, so the first one starts at its own gain instead
// of ramping up from zero.
SynthState::SynthState()
    : cutoff_log2(NaN),
      macro_cache{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()},
      out_gain(std::numeric_limits<float>::quiet_NaN()) {}

SynthState SynthState::make(double sample_rate) {
    // Written as a negated range so that a NaN rate is refused too.
    if (!(sample_rate >= 1.0 && sample_rate <= 1.0e6))
        throw std::invalid_argument("The synthesizer needs a sample rate between 1 Hz and 1 MHz.");
    // Shared tables first: the oscillators and the oversamplers read them.
    wavetable::tables();
    oversample::coefs::C();

    SynthState st;
    st.sample_rate = sample_rate;
    st.kernels = &kern::kernels();
    st.wide_voices = wide_voice_build();
    // 0.16 seconds of samples plus 4 spare: 48000 Hz gives 7680 + 4 = 7684.
    const std::size_t line = static_cast<std::size_t>(std::floor(sample_rate * 4.0 / 25.0)) + 4;
    st.voices.reserve(VOICES);
    for (std::size_t i = 0; i < VOICES; ++i) st.voices.push_back(Voice::make(i, line));

    // `arp_pass` counts on ARP_ROOM entries when it keeps two places free for note-offs.
    st.arp_in.reserve(ARP_ROOM);
    st.arp_out.reserve(ARP_ROOM);

    // The mix buffers may still grow in `voices_block` when a block needs more than this.
    st.sc_levels.assign(SC_ROOM, 0.0);
    st.mix_left.assign(MIX_ROOM, 0.0);
    st.mix_right.assign(MIX_ROOM, 0.0);
    for (auto& o : st.oversamplers) o = oversample::Oversampler::make();
    // Six is also the cap in `pedal_count`, so every pedal that runs has a state of its own.
    st.pedal_states.reserve(6);
    for (std::size_t i = 0; i < 6; ++i) st.pedal_states.push_back(synthfx::PedalState::make(sample_rate));
    st.nebulo_state = nebulo::NebuloState::make(sample_rate);
    st.out_state = synthfx::OutState::make(sample_rate);
    return st;
}

// ------------------------------------------------------------- notes

const Voice* SynthState::latest_voice() const {
    // Start numbers rise with each note, so the highest one is the newest. The result is null when
    // no voice sounds.
    const Voice* best = nullptr;
    for (const Voice& v : voices)
        if (v.sounding() && (!best || v.start_seq >= best->start_seq)) best = &v;
    return best;
}

// Picks a voice for the note and sets it going. A silent voice is reset completely; one that still
// sounds keeps its phases, filter memories and envelope levels, so that taking it over does not
// make the signal jump.
void SynthState::start(const SynthParams& p, std::uint8_t note, std::uint8_t velocity, bool glide_from,
                       double from_pitch) {
    // The count serves both as the voice's age and as the seed of its phases, so the same
    // succession of notes from a new state gives the same phases again.
    const std::uint64_t n = ++note_counter;

    // A new phrase restarts the LFOs that ask for it.
    const bool phrase = std::none_of(voices.begin(), voices.end(), [](const Voice& v) { return v.sounding() && v.held; });
    // This is decided before the new voice is marked held. Voices that sound only through the
    // pedal or their release do not count, so a note played over them still begins a phrase.
    if (phrase) {
        if (p.lfo1.retrig) lfo1_phase = 0.0;
        if (p.lfo2.retrig) lfo2_phase = 0.0;
    }

    Voice* chosen = nullptr;
    if (p.mono) {
        chosen = &voices[0];
    } else {
        // The choice in falling order of preference: the voice already sounding this note, so a
        // repeated key does not stack up; a silent voice; the released voice with the lowest
        // amplitude level; and, with every key still down, the oldest voice. Of released voices at
        // 0.3 and 0.1, the one at 0.1 is taken.
        for (Voice& v : voices)
            if (v.sounding() && v.note == note) {
                chosen = &v;
                break;
            }
        if (!chosen)
            for (Voice& v : voices)
                if (!v.sounding()) {
                    chosen = &v;
                    break;
                }
        if (!chosen)
            for (Voice& v : voices)
                if (!v.held && (!chosen || v.aenv_level < chosen->aenv_level)) chosen = &v;
        if (!chosen)
            for (Voice& v : voices)
                if (!chosen || v.start_seq < chosen->start_seq) chosen = &v;
    }
    Voice& v = *chosen;

    // All three numbers are drawn for every note, though the last two are used only on a fresh
    // start. The random sequence therefore does not depend on which voice was free.
    const double u1 = next_unit(rand_state);
    const double u2 = next_unit(rand_state);
    const double u3 = next_unit(rand_state);

    // Read before the voice is changed, since it has to describe the state the note found.
    const bool fresh = !v.sounding();
    v.note = note;
    v.velocity = velocity / 127.0;
    v.held = true;
    v.start_seq = n;
    v.pitch = glide_from ? from_pitch : static_cast<double>(note);
    v.note_time = 0.0;
    // Stretches the draw to both sides of zero: 0.25 becomes -0.5.
    v.note_random = 2.0 * u1 - 1.0;
    v.note_pressure = v.note_bend = v.note_glide = v.note_slide = 0.0;

    if (fresh) {
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t j = 0; j < UNISON_MAX; ++j) {
                // Each unison line of each oscillator gets its own seed from the note count. The
                // final `| 1` keeps the seed odd and so never zero.
                std::uint64_t s = ((PHASE_MUL[k] * n + j) * GOLDEN + PHASE_ADD[k]) | 1ull;
                for (double& ph : v.oscs[k][j].phase) ph = next_unit(s);
            }
        for (auto& f : v.filter1) f.reset();
        for (auto& f : v.filter2) f.reset();
        v.aenv_level = 0.0;
        v.openv_level = 0.0;
        v.menv_level = 0.0;
        v.sub_phase = 0.0;
        v.fm_phase.fill(0.0);
        v.fm_out.fill(0.0);
        v.jitter = v.jitter_target = 0.0;
        v.jitter_count = 0;
        std::uint64_t s = (n * 0x538454127B096493ull + 0xDAA66D2C7DDF743Full) | 1ull;
        v.vary_pitch = 2.0 * next_unit(s) - 1.0;
        v.vary_cutoff = 2.0 * u2 - 1.0;
        v.vary_time = 2.0 * u3 - 1.0;
    }

    // Only the stages restart here. On a voice that was still sounding the levels stay, so the
    // attack climbs from where the envelope stands instead of from zero.
    v.fenv_stage = v.aenv_stage = v.openv_stage = ENV_ATTACK;
    v.menv_stage = MENV_DELAY;
    v.menv_time = 0.0;
    v.menv_release_level = 0.0;
}

// Leaves `held` alone: callers come here with the key already up. The modulation envelope stores
// its present level because its release can begin in any stage, and an idle one stays idle.
void SynthState::release(Voice& v) {
    v.fenv_stage = v.aenv_stage = v.openv_stage = ENV_RELEASE;
    if (v.menv_stage != MENV_IDLE) {
        v.menv_release_level = v.menv_level;
        v.menv_stage = MENV_RELEASE;
        v.menv_time = 0.0;
    }
}

// In mono mode `held_notes` lists the keys that are down, newest last, so that `note_off` can fall
// back to an earlier one.
void SynthState::note_on(const SynthParams& p, std::uint8_t note, std::uint8_t velocity) {
    if (!p.mono) {
        start(p, note, velocity, false);
        return;
    }
    // Taken before the new note joins the list; afterwards the list could no longer show whether
    // another key was down.
    const bool was_empty = held_count == 0;
    // Removing the note first keeps it in the list once and moves a repeated key to the end. When
    // the list is full the note still plays, but is not remembered for falling back.
    auto end = std::remove(held_notes.begin(), held_notes.begin() + held_count, note);
    held_count = static_cast<std::size_t>(end - held_notes.begin());
    if (held_count < HELD_ROOM) held_notes[held_count++] = note;

    Voice& v0 = voices[0];
    if (!v0.sounding()) {
        start(p, note, velocity, false);
    } else if (p.legato && v0.held && !was_empty) {
        // Legato changes the note alone; envelopes, velocity and phases run on. With 60 held and
        // 64 pressed, `note` becomes 64 and, without glide, the pitch jumps there at once. With
        // glide, `pitch` is left at its old value as the starting point.
        v0.note = note;
        if (!(p.glide > 0.0f)) v0.pitch = note;
    } else if (p.glide > 0.0f) {
        start(p, note, velocity, true, v0.pitch);
    } else {
        start(p, note, velocity, false);
    }
}

// Mono mode returns to the newest key still down. With 60, 64 and 67 held, letting go of 67 brings
// back 64, while letting go of 60 only takes it off the list.
void SynthState::note_off(const SynthParams& p, std::uint8_t note) {
    // Mono mode has dealt with voice 0 itself, and the loop below must not release it again. The
    // other voices are still searched, as they may sound from before a switch to mono.
    std::size_t first = 1;
    if (p.mono) {
        auto end = std::remove(held_notes.begin(), held_notes.begin() + held_count, note);
        held_count = static_cast<std::size_t>(end - held_notes.begin());
        Voice& v0 = voices[0];
        if (v0.sounding() && v0.note == note) {
            if (held_count > 0) {
                v0.note = held_notes[held_count - 1];
                if (!(p.glide > 0.0f)) v0.pitch = v0.note;
            } else {
                // The key is up but the pedal may hold the sound; `held` false is what lets
                // pedal-up find this voice later.
                v0.held = false;
                if (!sustain) release(v0);
            }
        }
    } else {
        first = 0;
    }
    for (std::size_t i = first; i < voices.size(); ++i) {
        Voice& v = voices[i];
        if (v.sounding() && v.note == note && v.held) {
            v.held = false;
            if (!sustain) release(v);
        }
    }
}

void SynthState::event(const SynthParams& p, const midi::Ev& e) {
    switch (e.kind) {
        case midi::NOTE_ON:
            note_on(p, e.d1, e.d2);
            break;
        case midi::NOTE_OFF:
            note_off(p, e.d1);
            break;
        case midi::PITCH_BEND: {
            if (p.mpe) break;
            // A value of 1 with a bend range of 12 gives a bend of 6 and an amount of 0.5. Only
            // the amount is clamped. A NaN passes through the clamp, which is why both results are
            // tested afterwards.
            const double b = static_cast<double>(e.value) / 2.0;
            bend = b * static_cast<double>(p.bend_range);
            bend_amount = std::clamp(b, -1.0, 1.0);
            if (!std::isfinite(bend)) bend = 0.0;
            if (!std::isfinite(bend_amount)) bend_amount = 0.0;
            break;
        }
        case midi::CONTROLLER: {
            const double v = e.d2 / 127.0;
            switch (e.d1) {
                case 1:
                    mod_wheel = v;
                    break;
                case 3:
                    macro_override = v;
                    break;
                case 64:
                    // Going up, the pedal releases only voices whose key is no longer down; keys
                    // still pressed keep sounding.
                    sustain = e.d2 > 63;
                    if (!sustain)
                        for (Voice& voice : voices)
                            if (voice.sounding() && !voice.held) release(voice);
                    break;
                case 74:
                    if (!p.mpe) brightness = v;
                    break;
                default:
                    break;
            }
            break;
        }
        case midi::ALL_NOTES_OFF:
            // The pedal is cleared along with the keys, so a later note-off is not held back by a
            // pedal from before.
            held_count = 0;
            sustain = false;
            for (Voice& v : voices)
                if (v.sounding()) {
                    v.held = false;
                    release(v);
                }
            break;
        case midi::CHANNEL_PRESSURE:
            if (!p.mpe) pressure = e.d1 / 127.0;
            break;
        case midi::EXPRESSION: {
            // `d2` selects the dimension and `d1` the note. Dimensions 1 to 3 count only in MPE
            // mode, and unknown ones leave the pointer null and are ignored. The value reaches
            // every sounding voice of that note, released ones included. `start` zeroes these
            // fields, so an expression sent ahead of its note-on has no effect on the new note.
            double Voice::*field = nullptr;
            switch (e.d2) {
                case 0: field = &Voice::note_pressure; break;
                case 1: if (p.mpe) field = &Voice::note_bend; break;
                case 2: if (p.mpe) field = &Voice::note_pressure; break;
                case 3: if (p.mpe) field = &Voice::note_slide; break;
                case 4: field = &Voice::note_glide; break;
                default: break;
            }
            if (!field) break;
            const double value = std::isfinite(e.value) ? static_cast<double>(e.value) : 0.0;
            for (Voice& v : voices)
                if (v.sounding() && v.note == e.d1) v.*field = value;
            break;
        }
        default:
            break;
    }
}

// ------------------------------------------------------------- step arpeggiator

void SynthState::process_auto(const SynthParams& p, std::span<const midi::Ev> events, const std::optional<Key>& key,
                              const Transport& tr, float* left, float* right, std::size_t n, float sample_rate,
                              double bpm) {
    transport = tr;
    // The previous setting is kept because the block in which the arpeggiator is switched off
    // still has to take the long way, to end its notes and clear its state.
    const bool on = p.arp.on;
    const bool was = arp_was_on;
    arp_was_on = on;
    if (!on && !was) {
        process_keyed(p, events, key, left, right, n, sample_rate, bpm);
        return;
    }

    arp_in.clear();
    arp_out.clear();
    // Goes in ahead of the input, at offset 0, so notes begun under the other setting end before
    // new ones start.
    if (on != was) arp_in.push(make_event(midi::ALL_NOTES_OFF, 0, 0, 0));
    // The arpeggiator takes a third of its room from the input; past that,
    // only the events that end notes still go in, so none is left hanging.
    for (const midi::Ev& e : events) {
        // An event the list refuses is not counted either, so `arp_keys` follows what the
        // arpeggiator was really given.
        if (arp_in.size() >= ARP_INPUT && !ends_sound(e)) continue;
        if (!arp_in.push(e)) continue;
        if (e.kind == midi::NOTE_ON)
            ++arp_keys;
        else if (e.kind == midi::NOTE_OFF && arp_keys > 0)
            --arp_keys;
        else if (e.kind == midi::ALL_NOTES_OFF)
            arp_keys = 0;
    }

    if (on) {
        midifx::BlockTime ctx;
        ctx.pos = transport.position;
        ctx.frames = n;
        ctx.bpm = bpm;
        ctx.rate = sample_rate;
        ctx.playing = transport.playing;
        arp_fx.run(p.arp.arp, ctx, arp_in, false);
        // Done before `arp_pass`, so a phrase that begins after all keys were up starts on the
        // first step of the pattern.
        if (arp_keys == 0 && !p.arp.arp.hold) arp_step = 0;
        arp_pass(p, n);
    } else {
        // Reached only in the block that switches the arpeggiator off: the events pass unchanged
        // behind the all-notes-off, and no mute or tie is left over for the next time it is
        // switched on.
        for (const midi::Ev& e : arp_in) arp_out.push(e);
        arp_tie_pending = false;
        arp_step = 0;
        arp_muted.fill(false);
        arp_tied.fill(false);
    }
    process_keyed(p, std::span<const midi::Ev>(arp_out.begin(), arp_out.end()), key, left, right, n, sample_rate,
                  bpm);
}

// Lays the step pattern over the arpeggiator's notes: each note-on uses up one step, which can
// silence it, set its velocity or tie it to the next note. A tied note's note-off is held back, if
// need be across blocks, until the next played note has started.
void SynthState::arp_pass(const SynthParams& p, std::size_t n) {
    // Note-ons and other events stop two short of the room, so that a note-on
    // can still take the note-off it may bring; note-offs always go out (the
    // list makes room for them by dropping the newest note-on).
    const std::size_t limit = ARP_ROOM - 2;
    // At least one step, as the count is used as a divisor below.
    const std::size_t count = std::clamp<std::size_t>(p.arp.steps, 1, 16);
    // `h` and `m` carry the waiting tie through the loop, beginning with one left by the previous
    // block.
    bool h = arp_tie_pending;
    std::uint8_t m = arp_tied_note;

    for (const midi::Ev& e : arp_in) {
        if (e.kind == midi::NOTE_ON) {
            const std::uint8_t note = e.d1;
            if (note >= 128 || arp_out.size() >= limit) continue;
            const ArpStep& step = p.arp.pattern[arp_step % count];
            ++arp_step;
            if (!step.on) {
                // The matching note-off is swallowed later, since nothing was started. A waiting
                // tie is left as it is, so a tied note sounds on through a silent step.
                arp_muted[note] = true;
                continue;
            }
            arp_muted[note] = false;
            // Incoming velocity 100 becomes 127 with an accent (140, capped) and 80 without. The
            // floor of 1 matters for soft notes: 1 times 0.8 rounds down to 0, and a note-on with
            // velocity 0 means note-off in MIDI.
            int vel = step.accent ? std::min<int>(e.d2 + 40, 127)
                                  : std::min<int>(static_cast<int>(std::floor(static_cast<float>(e.d2) * 0.8f)), 127);
            if (vel <= 1) vel = 1;
            // The new note goes out before the old one's note-off, so the two overlap and a mono
            // legato patch slides over without a new attack. When both are the same note the
            // note-off is left out, as it would end the note just started.
            arp_out.push(make_event(midi::NOTE_ON, note, static_cast<std::uint8_t>(vel), e.offset));
            arp_tie_pending = false;
            if (h && m != note) arp_out.push(make_event(midi::NOTE_OFF, m, 0, e.offset));
            h = false;
            arp_tied[note] = step.tie;
        } else if (e.kind == midi::NOTE_OFF) {
            const std::uint8_t note = e.d1;
            if (note >= 128) {
                arp_out.push(e);
            } else if (arp_muted[note]) {
                arp_muted[note] = false;
            } else if (arp_tied[note]) {
                arp_tied[note] = false;
                // The note-off is kept back here. If another tied note was already waiting, that
                // one is ended now, because only one can wait at a time.
                arp_tie_pending = true;
                arp_tied_note = note;
                if (h) arp_out.push(make_event(midi::NOTE_OFF, m, 0, e.offset));
                m = note;
                h = true;
            } else {
                arp_out.push(e);
            }
        } else if (e.kind == midi::ALL_NOTES_OFF) {
            arp_tie_pending = false;
            h = false;
            arp_muted.fill(false);
            arp_tied.fill(false);
            arp_out.push(e);
        } else if (arp_out.size() < limit || ends_sound(e)) {
            arp_out.push(e);
        }
    }

    // With every key up (and hold off) no next note will come to end a tied
    // note: it ends with the block instead of sounding on.
    if (arp_tie_pending && arp_keys == 0 && !p.arp.arp.hold) {
        // The last frame of the block, 511 for 512 frames, or the last event's offset if that is
        // later, so the list stays in order.
        std::uint64_t at = n > 0 ? n - 1 : 0;
        if (!arp_out.empty()) at = std::max(at, arp_out[arp_out.size() - 1].offset);
        arp_out.push(make_event(midi::NOTE_OFF, arp_tied_note, 0, at));
        arp_tie_pending = false;
    }
}

// ------------------------------------------------------------- block flow

void SynthState::process_keyed(const SynthParams& p, std::span<const midi::Ev> events,
                               const std::optional<Key>& key, float* left, float* right, std::size_t n,
                               float sample_rate, double bpm) {
    // Events take effect even in a block of no frames. The returned rate is the one really used,
    // so both stages agree on it.
    const double sr = voices_block(p, events, key, n, sample_rate, bpm);
    if (n > 0) render_output(*this, p, left, right, n, static_cast<float>(sr), bpm);
}

// Takes no transport: `rest_output` reads the one already stored in the state.
void SynthState::rest(const SynthParams& p, std::size_t n, float sample_rate, double bpm) {
    if (p.arp.on) {
        // An arpeggiator waiting for keys: its clock runs on, so the steps of
        // the next phrase fall where they would have.
        arp_was_on = true;
        arp_in.clear();
        arp_out.clear();
        arp_fx.arp_rest(p.arp.arp, n);
        if (arp_keys == 0 && !p.arp.arp.hold) arp_step = 0;
    }
    const double sr = voices_block(p, {}, std::nullopt, n, sample_rate, bpm, true);
    rest_output(*this, p, n, static_cast<float>(sr), bpm);
}

// True only when nothing is left to ring out. A changed arpeggiator switch also counts as not
// quiet, since `process_auto` still has to handle the change.
bool SynthState::quiet(const SynthParams& p) const {
    if (p.arp.on != arp_was_on || !nebulo_state.silent()) return false;
    if (p.arp.on && (arp_tie_pending || !arp_fx.arp_idle())) return false;
    for (const Voice& v : voices)
        if (v.sounding()) return false;
    const std::size_t pedals = pedal_count(*this, p);
    for (std::size_t i = 0; i < pedals; ++i)
        if (!pedal_states[i].silent(p.pedals[i])) return false;
    // Comparing with exact zero works because `dc_block` flushes tiny memories to zero.
    if (dc_left[0] != 0.0f || dc_left[1] != 0.0f || dc_right[0] != 0.0f || dc_right[1] != 0.0f) return false;
    auto zeros = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; });
    };
    for (const oversample::Oversampler& o : oversamplers)
        for (const oversample::Chains* c : {&o.up_chain, &o.down_chain})
            if (!zeros(c->last_in) || !zeros(c->last_out)) return false;
    return out_state.silent();
}

double SynthState::voices_block(const SynthParams& p, std::span<const midi::Ev> events,
                                const std::optional<Key>& key, std::size_t n, float sample_rate, double bpm,
                                bool resting) {
    // A rate that is NaN, infinite or below 1 is replaced by the one the state was built for.
    const double sr = (std::isfinite(sample_rate) && sample_rate >= 1.0f) ? static_cast<double>(sample_rate)
                                                                           : this->sample_rate;

    // Side chain, routes, macros, global modulation, LFO rates.
    mod_block(*this, p, key, n, sr, bpm);

    const auto [factor, shift] = oversampling(p.quality);
    const std::size_t samples = n * factor;
    // The buffers only grow: 512 frames at fourfold need 2048 samples, and later smaller blocks
    // leave the size alone.
    if (mix_left.size() < samples) mix_left.resize(samples);
    if (mix_right.size() < samples) mix_right.resize(samples);

    block.frames = n;
    block.factor = factor;
    block.shift = shift;
    block.sample_rate = sr;
    block.rate = sr * static_cast<double>(factor);
    block.inv_rate = 1.0 / block.rate;
    block.unison = std::clamp<std::size_t>(p.unison, 1, UNISON_MAX);
    // Keeps the loudness about even as detuned voices are added: four voices are each scaled by
    // 0.5.
    block.unison_gain = 1.0 / std::sqrt(static_cast<double>(block.unison));
    mod_coefs(*this, p);

    // With 512 frames and events at 0, 100, 100 and 600, the first is applied before anything
    // sounds, frames 0 to 99 are rendered, both events at 100 follow, then frames 100 to 511. The
    // event at 600 is applied after the loop, so it is not lost but shapes the next block.
    std::size_t e = 0;
    std::size_t pos = 0;
    VoiceMod vm;
    while (pos < n) {
        while (e < events.size() && events[e].offset <= pos) event(p, events[e++]);
        std::size_t end = n;
        if (e < events.size()) end = static_cast<std::size_t>(std::min<std::uint64_t>(events[e].offset, n));
        // A stretch is never empty, so the loop always moves on.
        const std::size_t len = std::max<std::size_t>(end - pos, 1);

        // Runs after the events at this position, so the stretch is rendered with the notes and
        // controllers they set.
        mod_subblock(*this, p);
        if (resting)
            rest_voices(*this, p, vm, pos * factor, (pos + len) * factor);
        else
            render_voices(*this, p, vm, pos * factor, (pos + len) * factor);
        pos += len;
    }
    while (e < events.size()) event(p, events[e++]);
    return sr;
}

}  // namespace synth
