// A quiet synthesizer whose blocks are left out (rested) sounds the same to
// the bit once it plays again as one that renders every block: what runs on
// through silence (the arpeggiator's clock, the pedals' LFOs, smoothed
// knobs, slices and the positions of their lines) steps through the rested
// frames as rendering would step it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth_rig.hpp"

namespace {

// Gives the index of the first sample whose bits differ, or SIZE_MAX when the two buffers match in
// full. Comparing bits is stricter than ==: 0.0f and -0.0f are equal as floats but differ here, so
// a rendered block that fades to negative zeros does not pass as silence.
std::size_t rest_difference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return i;
    // Buffers that agree as far as the shorter one goes but differ in length count as different
    // from there: lengths 512 and 480 with the same start give 480.
    return a.size() == b.size() ? SIZE_MAX : std::min(a.size(), b.size());
}

// One row of the table in the test. The rows are filled by position, so the order of the fields
// matters, and a row may stop early and take the defaults for the rest.
struct RestCase {
    const char* what;
    // Called once on each of the two synthesizers before the first block, so it must set both
    // alike and depend on nothing but p.
    void (*patch)(synth::SynthParams& p);
    // Null when nothing is turned. Otherwise it runs on both synthesizers just before block 7 of
    // the script and may rely on what the patch of the same row has set up.
    void (*turn)(synth::SynthParams& p) = nullptr;  // as the keys are let go
    bool playing = false;  // the song plays through it all
    int quality = 0;
    // When false, the test demands that not a single block was left out, rather than merely
    // allowing it.
    bool rests = true;  // whether it may leave blocks out at all
};

void rest_arp_free(synth::SynthParams& p) {
    p.arp.on = true;
    p.arp.arp.sync = false;
    p.arp.arp.hz = 7.3f;
    p.arp.arp.gate = 0.4f;
    p.arp.arp.steps = 2;
    p.arp.arp.style = midifx::ArpStyle::UpDown;
}

// The pattern is five steps long, with step 1 silent and step 3 accented, against a restart every
// three beats, so the place in the pattern and the place in the beat both have to survive a rest.
void rest_arp_swing(synth::SynthParams& p) {
    p.arp.on = true;
    p.arp.arp.sync = true;
    p.arp.arp.div = midifx::Div::Eighth;
    p.arp.arp.swing = 0.63f;
    p.arp.arp.retrigger = midifx::Retrig::Beat;
    p.arp.arp.retrig_beats = 3;
    p.arp.steps = 5;
    p.arp.pattern[1].on = false;
    p.arp.pattern[3].accent = true;
}

// Starts from the free-running patch and replaces its style and gate, keeping the rate of 7.3 and
// arp.arp.steps at 2. The steps set here are those of the pattern, a different field.
void rest_arp_ties(synth::SynthParams& p) {
    rest_arp_free(p);
    p.arp.arp.style = midifx::ArpStyle::Random;
    p.arp.arp.gate = 1.2f;
    p.arp.steps = 3;
    p.arp.pattern[0].tie = true;
    p.arp.pattern[2].tie = true;
}

// The test compares a row's patch with this very function to choose the latched script. Another
// patch that sets hold needs to be added to that comparison, or its script has no all-notes-off.
void rest_arp_hold(synth::SynthParams& p) {
    rest_arp_swing(p);
    p.arp.arp.hold = true;
}

using synthfx::Pedal;
using synthfx::PedalKind;

void rest_fuzz_tube(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Fuzz, 0.7f, 0.4f, 0.6f, 0.8f, true),
                Pedal::make(PedalKind::Tube, 0.5f, 0.3f, 0.2f, 1.0f, true)};
}
// Like the other turns, this writes knobs into the pedals already there, so the number, kinds and
// order of the pedals stay as the patch made them. It needs a patch with at least two pedals.
void rest_fuzz_tube_turned(synth::SynthParams& p) {
    p.pedals[0].a = 0.2f;
    p.pedals[1].c = 0.9f;
}
void rest_octafuzz_exciter(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::OctaFuzz, 0.6f, 0.7f, 0.3f, 0.7f, true),
                Pedal::make(PedalKind::Exciter, 0.4f, 0.8f, 0.6f, 1.0f, true)};
}
void rest_env_filter(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::EnvFilter, 0.8f, 0.6f, 0.3f, 1.0f, true)};
}
// The one pedal here made with a seventh argument. The table runs it twice, with the song playing
// and with it stopped.
void rest_auto_filter_synced(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::AutoFilter, 0.3f, 0.9f, 0.7f, 1.0f, true, true)};
}
void rest_phaser(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Phaser, 0.35f, 0.8f, 0.7f, 1.0f, true)};
}
// Touches only the first pedal, which lets the phaser and the ring modulator share it.
void rest_rate_turned(synth::SynthParams& p) { p.pedals[0].a = 0.9f; }
void rest_vibe_tremolo(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Vibe, 0.6f, 0.7f, 0.5f, 1.0f, true),
                Pedal::make(PedalKind::Tremolo, 0.45f, 0.9f, 0.6f, 1.0f, true)};
}
void rest_tremolo_slowed(synth::SynthParams& p) {
    p.pedals[0].a = 0.1f;
    p.pedals[1].a = 0.95f;
    p.pedals[1].c = 0.2f;
}
void rest_ring_mod(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::RingMod, 0.4f, 0.6f, 0.3f, 0.8f, true)};
}
void rest_swell(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Swell, 0.5f, 0.5f, 0.5f, 1.0f, true)};
}
void rest_swell_slower(synth::SynthParams& p) { p.pedals[0].a = 1.0f; }
void rest_flanger_chorus(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Flanger, 0.3f, 0.6f, 0.7f, 0.8f, true),
                Pedal::make(PedalKind::Chorus, 0.5f, 0.5f, 0.5f, 1.0f, true)};
}
void rest_flanger_faster(synth::SynthParams& p) { p.pedals[0].a = 0.8f; }
void rest_echo(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::TapeEcho, 0.0f, 0.1f, 0.4f, 0.5f, true)};
}
void rest_echo_darker(synth::SynthParams& p) { p.pedals[0].c = 0.8f; }
void rest_reverse(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Reverse, 0.2f, 0.0f, 0.5f, 0.7f, true)};
}
void rest_rotary(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Rotary, 0.2f, 0.4f, 0.6f, 1.0f, true)};
}
void rest_rotary_fast(synth::SynthParams& p) { p.pedals[0].a = 0.9f; }
void rest_cabinet(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Cabinet, 0.3f, 0.3f, 0.5f, 1.0f, true)};
}
void rest_cabinet_turned(synth::SynthParams& p) {
    p.pedals[0].a = 0.8f;
    p.pedals[0].b = 0.9f;
}
void rest_whammy(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Whammy, 0.5f, 0.5f, 0.5f, 1.0f, true)};
}
void rest_whammy_turned(synth::SynthParams& p) {
    p.pedals[0].a = 0.9f;
    p.pedals[0].b = 0.8f;
}
void rest_ice(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Ice, 0.5f, 0.5f, 0.5f, 1.0f, true)};
}
// Longer allpasses, their gain high enough to hold the least float.
void rest_ice_turned(synth::SynthParams& p) {
    p.pedals[0].a = 0.7f;
    p.pedals[0].b = 0.6f;
    p.pedals[0].c = 0.0f;
}
void rest_ice_short(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Ice, 0.1f, 0.9f, 0.3f, 0.8f, true)};
}
// Shorter allpasses: what the longer ones held beyond must be zeros too.
void rest_ice_shortened(synth::SynthParams& p) { p.pedals[0].b = 0.0f; }
void rest_stutter(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Stutter, 0.4f, 0.9f, 0.5f, 1.0f, true)};
}
void rest_stutter_turned(synth::SynthParams& p) {
    p.pedals[0].a = 0.95f;
    p.pedals[0].c = 1.0f;
}
void rest_resonator(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Resonator, 0.5f, 0.2f, 0.3f, 1.0f, true)};
}
void rest_resonator_turned(synth::SynthParams& p) {
    p.pedals[0].a = 0.2f;
    p.pedals[0].c = 0.9f;
}
void rest_lofi(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::LoFi, 0.5f, 0.5f, 0.5f, 1.0f, true)};
}
void rest_warp(synth::SynthParams& p) {
    p.pedals = {Pedal::make(PedalKind::Warp, 0.5f, 0.5f, 0.5f, 1.0f, true)};
}

// The script of a case: block lengths and their events. A chord of two
// keys let go after a few blocks, a long silence in blocks of many lengths,
// a key in the block after it and another, both let go, and silence again.
// A latched arpeggio plays on until an all-notes-off clears it.
struct RestBlock {
    std::size_t n;
    std::vector<midi::Ev> events;
};
// The third argument of an event is its frame within the block, so it has to stay below the
// block's n. Block 7 is the one that lets the first chord go, after one block of 512 and six of
// 480; the test counts on that index when it turns the knobs.
std::vector<RestBlock> rest_script(bool latched) {
    std::vector<RestBlock> s;
    s.push_back({512, {rig::on(60, 100, 37), rig::on(67, 90, 300)}});
    for (int i = 0; i < 6; ++i) s.push_back({480, {}});
    s.push_back({512, {rig::off(60, 11), rig::off(67, 200)}});
    for (int i = 0; i < 12; ++i) s.push_back({512, {}});
    if (latched) s.push_back({64, {rig::all_off(5)}});
    // One round of the seven lengths is 8063 frames, so forty rounds give 322520 frames in 280
    // blocks. The lengths range from a single frame to 4096, so a rest that only steps rightly by
    // whole blocks of one size would show up at the next key.
    for (int k = 0; k < 40; ++k)
        for (const std::size_t n : {512u, 333u, 1024u, 1u, 4096u, 97u, 2000u}) s.push_back({n, {}});
    // The first sound after the long silence: any clock, LFO or line position that the rests
    // stepped wrongly can be heard from here on.
    s.push_back({512, {rig::on(64, 110, 129)}});
    for (int i = 0; i < 8; ++i) s.push_back({512, {}});
    s.push_back({512, {rig::on(71, 80, 5)}});
    for (int i = 0; i < 10; ++i) s.push_back({512, {}});
    s.push_back({512, {rig::off(64, 400), rig::off(71, 401)}});
    if (latched) s.push_back({512, {rig::all_off(0)}});
    // A second silence of 400 blocks, 310800 frames, this time after the knobs have been turned
    // and the pedals have sounded again.
    for (int i = 0; i < 400; ++i) s.push_back({777, {}});
    // The key falls on the last frame of its block, so nearly all of its sound comes in the six
    // blocks that follow. It is never let go.
    s.push_back({300, {rig::on(62, 120, 299)}});
    for (int i = 0; i < 6; ++i) s.push_back({512, {}});
    return s;
}

// Runs the script twice, rendering every block and leaving out each block
// without events that finds the synthesizer quiet; every block must give the
// same bits (a left-out block is silence).
TEST(SynthRest, LeftOutBlocksSoundTheSameToTheBitAsRenderedOnes) {
    // A row that needs a later field has to spell out those before it: the lo-fi and warp rows
    // give nullptr, false and 0 only to reach the final false.
    const RestCase cases[] = {
        {"an arpeggio running free", rest_arp_free},
        {"a swung arpeggio restarting every three beats, stopped", rest_arp_swing},
        {"a swung arpeggio while the song plays", rest_arp_swing, nullptr, true},
        {"a random arpeggio with tied steps, oversampled", rest_arp_ties, nullptr, false, 1},
        {"a latched arpeggio cleared by an all-notes-off", rest_arp_hold},
        {"a fuzz into a tube, their knobs turned as the keys go up", rest_fuzz_tube, rest_fuzz_tube_turned},
        {"an octave fuzz into an exciter, oversampled", rest_octafuzz_exciter, nullptr, false, 1},
        {"an envelope filter", rest_env_filter},
        {"an auto-filter on the beat of the playing song", rest_auto_filter_synced, nullptr, true},
        {"an auto-filter on the beat, stopped", rest_auto_filter_synced},
        {"a phaser whose rate is turned up", rest_phaser, rest_rate_turned},
        {"a vibe into a tremolo, both slowed", rest_vibe_tremolo, rest_tremolo_slowed},
        {"a ring modulator, its rate turned", rest_ring_mod, rest_rate_turned},
        {"a swell, made slower", rest_swell, rest_swell_slower},
        {"a flanger made faster into a chorus", rest_flanger_chorus, rest_flanger_faster},
        {"a short tape echo made darker", rest_echo, rest_echo_darker},
        {"a reverse pedal without feedback", rest_reverse},
        {"a rotary speaker switched to fast as the keys go up", rest_rotary, rest_rotary_fast},
        {"a cabinet whose voice and tone are turned", rest_cabinet, rest_cabinet_turned},
        {"a whammy whose interval and detune are turned", rest_whammy, rest_whammy_turned},
        {"an ice pedal, its shift and allpasses turned up, its feedback off", rest_ice, rest_ice_turned},
        {"an ice pedal whose allpasses are shortened, oversampled", rest_ice_short, rest_ice_shortened, false, 1},
        {"a stutter on the playing song, its slices made shorter", rest_stutter, rest_stutter_turned, true},
        {"a stutter, stopped", rest_stutter},
        {"a resonator whose chord and pitch are turned", rest_resonator, rest_resonator_turned},
        {"a lo-fi pedal, whose noise sounds in silence, never rests", rest_lofi, nullptr, false, 0, false},
        {"a warp pedal, whose noise sounds in silence, never rests", rest_warp, nullptr, false, 0, false},
    };
    for (const RestCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, then kept through the whole script, so an error made in one rest
        // carries on into the later blocks.
        rig::Synth rendered, rested;
        for (rig::Synth* s : {&rendered, &rested}) {
            // Set ahead of the patch, so a patch could override it; quality and the transport are
            // set after the patch and win over it.
            s->p.aenv.r = 0.02f;
            c.patch(s->p);
            s->p.quality = static_cast<std::uint8_t>(c.quality);
            s->tr.playing = c.playing;
            s->tr.position = 48000;
        }
        std::size_t left_out = 0, b = 0;
        double energy = 0.0;
        for (const RestBlock& blk : rest_script(c.patch == rest_arp_hold)) {
            // Both synthesizers are turned before either runs the block, so the change reaches
            // them at the same frame.
            if (c.turn && b == 7) {
                c.turn(rendered.p);
                c.turn(rested.p);
            }
            rendered.run(blk.n, blk.events);
            // A block with events is always rendered, even from a quiet synthesizer, since rest is
            // given only a length and no events. The question is put to the rested synthesizer
            // alone; the other renders everything.
            if (blk.events.empty() && rested.st.quiet(rested.p)) {
                rested.st.rest(rested.p, blk.n, 48000.0f, rested.bpm);
                // This branch does not call run, so the song position is moved on by hand, by the
                // frames left out. Without it a synced patch would find itself at an earlier beat
                // when it next plays.
                if (rested.tr.playing) rested.tr.position += static_cast<std::int64_t>(blk.n);
                // Overwrites what the last rendered block left in the buffers and gives them this
                // block's length, so the comparison below is against true positive zeros.
                rested.left.assign(blk.n, 0.0f);
                rested.right.assign(blk.n, 0.0f);
                ++left_out;
            } else {
                rested.run(blk.n, blk.events);
            }
            const std::size_t l = rest_difference(rendered.left, rested.left);
            const std::size_t r = rest_difference(rendered.right, rested.right);
            EXPECT_EQ(l, SIZE_MAX) << "block " << b << ", left frame " << l;
            EXPECT_EQ(r, SIZE_MAX) << "block " << b << ", right frame " << r;
            // Once the two have parted, later blocks would only repeat the failure. This leaves
            // the script, not the test: the checks below still run, and then the next case.
            if (l != SIZE_MAX || r != SIZE_MAX) break;
            for (float x : rendered.left) energy += double(x) * x;
            ++b;
        }
        // Without this a quiet that always said no would pass every comparison, as both would
        // simply render. At least 61 blocks must be left out, of the 722 in the script that have
        // no events.
        if (c.rests) {
            EXPECT_GT(left_out, 60u) << "rested through the silences";
        } else {
            EXPECT_EQ(left_out, 0u);
        }
        // Guards against a case that matches only because both synthesizers stay silent. The sum
        // covers the left channel of the fully rendered one.
        EXPECT_GT(energy, 1.0) << "the notes sound";
    }
}

}  // namespace
