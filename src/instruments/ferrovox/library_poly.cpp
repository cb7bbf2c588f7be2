// The Poly category of the generated factory patches: chord stabs and
// polyphonic patches built on one base record of their own.
#include <array>

#include "instruments/ferrovox/library.hpp"
#include "instruments/ferrovox/library_edit.hpp"

namespace synth_library_poly {

using namespace synth_library::edit;

// Builds the Poly category by overlaying small sets of edits on one shared starting patch. The
// starting patch is made anew for each row of a constant table, the row's edits then overwrite the
// few fields that differ, and the volume is settled last from the result and the row's own offset.
// The finished patches leave as a vector in table order. Nothing mutable is shared between calls,
// but the order base, edits, volume matters, and a change to a base value reaches each row that
// does not set that field itself.
synth::SynthParams base() {
    // Fields not assigned below keep what SynthParams itself starts with, among them unison,
    // osc1.wave, osc2.semi, osc2.level and the amplifier release. Rows such as "Bright Poly",
    // which changes only cutoff, reso and env_amt, sound with those starting values.
    P p{};
    // "Rave Chord Stab", "Dub Chord" and "Garage Stab" write nebulo fields directly and never
    // touch this switch, so they depend on it being set here.
    p.nebulo.on = true;
    p.nebulo.mix = 0.18f;
    p.nebulo.decay = 1.4f;
    // "Garage Stab" changes mix and decay but not the mode, so it stays on Room; a new mode here
    // would change that row too.
    p.nebulo.mode = N::Room;
    p.osc1.level = 0.75f;
    // A small offset between the two oscillators for rows that leave osc2 alone. Each row that
    // sets osc2.semi also sets fine again, "Rave Chord Stab" to 6 and the others to 0, so that
    // this 8 does not add to their interval.
    p.osc2.fine = 8;
    // Rows that want another filter contour give all four values again, through this helper or
    // field by field, so none of them mixes its own filter times with these.
    fenv(p, 0.002f, 0.45f, 0.35f, 0.35f);
    // Set field by field because the release is left at its starting value. In adsr_coefs the
    // attack's time constant is 0.75 * 0.003 = 0.00225 s, above the 0.0005 s floor; as the attack
    // aims at 1.25 and stops at 1, it lasts about 1.61 time constants, or 3.6 ms, when the time is
    // not varied per note.
    p.aenv.a = 0.003f;
    // The decay's time constant is a quarter of this, 0.15 s: by then the level has fallen from 1
    // to about 0.75 + 0.25 * 0.37 = 0.84. "Warm Poly" sets the other three amplifier values but
    // not this one, so it takes its decay from here.
    p.aenv.d = 0.6f;
    p.aenv.s = 0.75f;
    // The engine smooths cutoff as a base-2 logarithm, here log2(1400), about 10.45, so a step of
    // 1 is an octave. An automation value for cutoff, reso or env_amt takes the place of the
    // patch's value while it is present.
    p.cutoff = 1400;
    p.reso = 0.18f;
    p.env_amt = 1.8f;
    // No row sets either velocity amount, so these two lines fix the velocity response of the
    // whole category.
    p.vel_filter = 0.4f;
    p.vel_amp = 0.5f;
    // Unison is not raised here, but rows that raise it without a detune of their own, such as
    // "Trance Stab" with unison 2, take this value.
    p.detune = 0.1f;
    p.spread = 0.5f;
    // The volume that poly() hands to level() unless a row replaces it; "Unison Poly" and
    // "Supersaw Chords" start from -11 instead. Moving it shifts the input of the level step for
    // the other 62 rows.
    p.volume_db = -9;
    // No row turns this back on, so it holds for the whole category.
    p.legato = false;
    // "80s Poly Brass", "Synthwave Chords" and "Soul Chords" call pedal with the same number 3
    // after this call has run, the last with Tremolo in place of Chorus.
    pedal(p, 3, K::Chorus, 0.3f, 0.4f, 0.8f, 0.3f);
    return p;
}

namespace {

const std::array<Row, 64> rows{{
    TDL_ROW("House Organ Stab", 4.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.wave = W::Sine;
            p.osc2.semi = 12; p.osc2.fine = 0; p.osc2.level = 0.4f; fenv(p, 0.001f, 0.15f, 0.1f, 0.1f);
            aenv(p, 0.001f, 0.3f, 0.2f, 0.15f); p.cutoff = 1800; p.env_amt = 2.4f;),
    TDL_ROW("Rave Chord Stab", 13.4f, p.nebulo.mix = 0.25f; p.nebulo.decay = 2.5f; p.nebulo.mode = N::Hall;
            p.osc1.level = 0.8f; p.osc2.semi = 7; p.osc2.fine = 6; p.osc2.level = 0.55f; p.fenv.a = 0.001f;
            p.fenv.d = 0.27f; p.fenv.s = 0; p.fenv.r = 0.18f; p.aenv.a = 0.001f; p.aenv.d = 0.45f; p.aenv.s = 0;
            p.aenv.r = 0.225f; p.cutoff = 1100; p.reso = 0.3f; p.env_amt = 2.6f; p.detune = 0.15f; p.unison = 2;
            pedal(p, 5, K::TapeEcho, 0.375f, 0.35f, 0.3f, 0.25f);),
    TDL_ROW("Detroit Stab", 5.0f, p.osc2.fine = 5; p.osc2.level = 0.55f; fenv(p, 0.001f, 0.25f, 0, 0.2f);
            aenv(p, 0.001f, 0.45f, 0, 0.25f); p.cutoff = 900; p.reso = 0.35f; p.env_amt = 2.6f;
            verb(p, N::Hall, 0.3f, 3);),
    TDL_ROW("Dub Chord", 16.6f, p.nebulo.mix = 0.35f; p.nebulo.decay = 4.5f; p.nebulo.mode = N::Hall;
            p.osc1.level = 0.7f; p.osc2.fine = -6; p.osc2.pw = 0.4f; p.osc2.level = 0.5f; p.osc2.wave = W::Pulse;
            p.fenv.a = 0.001f; p.fenv.d = 0.24f; p.fenv.s = 0; p.fenv.r = 0.16f; p.aenv.a = 0.001f;
            p.aenv.d = 0.4f; p.aenv.s = 0; p.aenv.r = 0.2f; p.out.hpf = 120; p.cutoff = 700; p.reso = 0.3f;
            p.env_amt = 1.6f; pedal(p, 5, K::TapeEcho, 0.66f, 0.65f, 0.5f, 0.45f);),
    TDL_ROW("Minor Stab", 4.5f, p.osc2.semi = 3; p.osc2.fine = 0; p.osc2.level = 0.5f;
            fenv(p, 0.001f, 0.2f, 0, 0.15f); aenv(p, 0.001f, 0.4f, 0, 0.2f); p.cutoff = 1000; p.env_amt = 2.5f;),
    TDL_ROW("Brass Section Stab", 0.0f, fenv(p, 0.01f, 0.3f, 0.2f, 0.2f); aenv(p, 0.01f, 0.35f, 0.3f, 0.2f);
            p.cutoff = 1100; p.env_amt = 2.8f; p.unison = 3; p.detune = 0.14f;),
    TDL_ROW("Garage Stab", 3.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.35f; fenv(p, 0.001f, 0.18f, 0.05f, 0.12f);
            aenv(p, 0.001f, 0.3f, 0.05f, 0.15f); p.cutoff = 1200; p.reso = 0.3f; p.env_amt = 2.4f;
            p.nebulo.mix = 0.2f; p.nebulo.decay = 1.2f;),
    TDL_ROW("Trance Stab", 1.0f, p.osc1.wave = W::Hypersaw; p.hyper = 0.7f; fenv(p, 0.001f, 0.25f, 0, 0.2f);
            aenv(p, 0.001f, 0.4f, 0, 0.3f); p.cutoff = 1200; p.env_amt = 3; p.unison = 2;
            pedal(p, 5, K::TapeEcho, 0.45f, 0.45f, 0.3f, 0.3f); verb(p, N::Hall, 0.3f, 3);),
    TDL_ROW("Rave Piano Stab", 2.0f, p.osc1.wave = W::Triangle; p.osc2.semi = 12; p.osc2.fine = 0; p.osc2.level = 0.4f;
            fmop(p, 1, 0.3f, T::Osc1); openv(p, 0.001f, 0.5f, 0, 0.3f); aenv(p, 0.001f, 0.9f, 0.1f, 0.3f);
            p.cutoff = 2500; p.env_amt = 1.2f;),
    TDL_ROW("Hardcore Stab", -2.0f, p.osc2.semi = 7; p.osc2.fine = 0; p.drive = 0.55f; p.cutoff = 1600; p.reso = 0.4f;
            p.env_amt = 2.8f; fenv(p, 0.001f, 0.2f, 0, 0.15f); aenv(p, 0.001f, 0.35f, 0, 0.2f); p.unison = 2;
            pedal(p, 1, K::Tube, 0.6f, 0.5f, 0.5f, 1);),
    TDL_ROW("Funk Clav Stab", 3.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.2f; p.osc2.level = 0.25f;
            fenv(p, 0.001f, 0.12f, 0.1f, 0.08f); aenv(p, 0.001f, 0.25f, 0.2f, 0.08f); p.cutoff = 1100;
            p.reso = 0.45f; p.env_amt = 3; pedal(p, 2, K::EnvFilter, 0.5f, 0.55f, 0.4f, 1);),
    TDL_ROW("Disco Strings Stab", 0.5f, p.osc2.fine = -7; aenv(p, 0.01f, 0.35f, 0.2f, 0.4f); p.cutoff = 3500;
            p.env_amt = 0.8f; p.unison = 3;),
    TDL_ROW("Acid Chord Stab", 1.0f, p.mode = F::Acid; p.cutoff = 500; p.reso = 0.7f; p.drive = 0.35f;
            p.env_amt = 3.4f; fenv(p, 0.001f, 0.25f, 0, 0.15f); aenv(p, 0.001f, 0.4f, 0.1f, 0.2f);),
    TDL_ROW("Vocal Chord Stab", 2.5f, p.mode = F::Formant; p.cutoff = 700; p.reso = 0.5f;
            fenv(p, 0.001f, 0.3f, 0.2f, 0.2f); aenv(p, 0.001f, 0.5f, 0.2f, 0.3f);),
    TDL_ROW("Sub Stab", 3.0f, p.osc2.semi = -12; p.osc2.fine = 0; p.sub = 0.4f; p.cutoff = 800;
            aenv(p, 0.001f, 0.4f, 0, 0.2f); fenv(p, 0.001f, 0.2f, 0, 0.15f);),
    TDL_ROW("Reverse Stab", 3.0f, pedal(p, 2, K::Reverse, 0.5f, 0.4f, 0.6f, 0.6f); aenv(p, 0.001f, 0.5f, 0, 0.4f);),
    TDL_ROW("Warm Poly", 1.3f, p.fenv.a = 0.01f; p.fenv.d = 0.8f; p.fenv.s = 0.5f; p.fenv.r = 0.5f; p.aenv.a = 0.01f;
            p.aenv.s = 0.85f; p.aenv.r = 0.5f; p.character.drift = 0.3f; p.cutoff = 1100; p.env_amt = 1;
            p.unison = 2;),
    TDL_ROW("Brass Poly", -0.1f, p.fenv.a = 0.06f; p.fenv.d = 0.5f; p.fenv.s = 0.45f; p.fenv.r = 0.3f;
            p.aenv.a = 0.03f; p.aenv.d = 0.4f; p.aenv.s = 0.85f; p.aenv.r = 0.3f; p.cutoff = 700; p.env_amt = 2.4f;
            p.detune = 0.14f; p.unison = 3; pedal(p, 6, K::Exciter, 0.3f, 0.5f, 0.3f, 0.5f);),
    TDL_ROW("Sync Poly", -2.0f, p.sync = true; p.osc2.semi = 12; p.osc2.fine = 0; p.osc2.level = 0.5f;
            p.cutoff = 2500; p.env_amt = 1.4f;),
    TDL_ROW("PWM Poly", 0.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.45f; p.osc2.wave = W::Pulse; p.osc2.pw = 0.4f;
            p.lfo1.pw = 0.3f; p.lfo1.rate = 0.7f; p.cutoff = 2000;),
    TDL_ROW("Bright Poly", -2.0f, p.cutoff = 5000; p.reso = 0.1f; p.env_amt = 1;),
    TDL_ROW("80s Poly Brass", -1.0f, p.osc2.wave = W::Pulse; p.osc2.pw = 0.4f; fenv(p, 0.05f, 0.5f, 0.5f, 0.3f);
            aenv(p, 0.03f, 0.4f, 0.85f, 0.3f); p.cutoff = 900; p.env_amt = 2.4f;
            pedal(p, 3, K::Chorus, 0.35f, 0.6f, 0.9f, 0.45f);),
    TDL_ROW("Plushen Poly", -1.5f, p.character.drift = 0.3f; pedal(p, 1, K::Tube, 0.35f, 0.45f, 0.5f, 1);
            p.cutoff = 1600; aenv(p, 0.01f, 0.8f, 0.8f, 0.8f); p.unison = 2;),
    TDL_ROW("Analog Chords", 0.5f, p.character.drift = 0.25f; p.osc2.fine = 6; p.cutoff = 1500;
            aenv(p, 0.005f, 0.8f, 0.7f, 0.5f);),
    TDL_ROW("Wide Poly", -2.5f, p.unison = 3; p.spread = 1; p.out.spread = 0.6f; p.detune = 0.16f;),
    TDL_ROW("Poly Sweep", 1.0f, fenv(p, 0.8f, 2, 0.3f, 1); p.env_amt = 3; p.cutoff = 400; p.reso = 0.35f;
            aenv(p, 0.01f, 1, 0.85f, 0.8f);),
    TDL_ROW("Resonant Poly", 0.0f, p.reso = 0.6f; p.cutoff = 900; p.env_amt = 2.2f;),
    TDL_ROW("Square Poly", -0.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.wave = W::Pulse; p.osc2.pw = 0.5f;
            p.cutoff = 1800;),
    TDL_ROW("Hollow Poly", 1.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.15f; p.osc2.wave = W::Pulse; p.osc2.pw = 0.2f;
            p.mode = F::Bp; p.cutoff = 1500; p.reso = 0.3f;),
    TDL_ROW("Glass Poly", 3.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.semi = 12; p.osc2.fine = 0;
            p.fm = 0.3f; p.cutoff = 5000; verb(p, N::Plate, 0.3f, 2.5f);),
    TDL_ROW("FM Poly", 1.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; fmop(p, 2, 0.4f, T::Osc1);
            openv(p, 0.001f, 0.6f, 0.3f, 0.4f); p.cutoff = 5000;),
    TDL_ROW("Detuned Poly", -1.5f, p.osc2.fine = 18; p.detune = 0.25f; p.unison = 2;),
    TDL_ROW("Tape Poly", 0.0f, p.character.wobble = 0.4f; pedal(p, 4, K::Warp, 0.4f, 0.35f, 0.4f, 1);
            p.out.lpf = 7000;),
    TDL_ROW("Ladder Poly", 0.0f, p.mode = F::Ladder; p.cutoff = 900; p.reso = 0.4f; p.env_amt = 2.2f;),
    TDL_ROW("Unison Poly", 4.0f, p.volume_db = -11; p.cutoff = 2000; p.detune = 0.2f; p.spread = 1; p.unison = 6;),
    TDL_ROW("Soft Poly", 3.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Triangle; p.cutoff = 1100;
            p.env_amt = 0.8f; aenv(p, 0.05f, 1, 0.8f, 0.8f);),
    TDL_ROW("Phased Poly", -0.5f, pedal(p, 2, K::Phaser, 0.3f, 0.65f, 0.5f, 0.55f);),
    TDL_ROW("Flanged Poly", -0.5f, pedal(p, 2, K::Flanger, 0.25f, 0.6f, 0.6f, 0.5f);),
    TDL_ROW("Rotary Poly", -0.5f, pedal(p, 4, K::Rotary, 0.6f, 0.35f, 0.6f, 1);),
    TDL_ROW("Lo-Fi Chords", 1.0f, pedal(p, 1, K::LoFi, 0.5f, 0.4f, 0.5f, 0.6f); p.character.wobble = 0.35f;
            p.cutoff = 1200; p.out.lpf = 6000;),
    TDL_ROW("Dusty Chords", 1.5f, pedal(p, 1, K::LoFi, 0.6f, 0.5f, 0.5f, 0.7f); p.character.wobble = 0.45f;
            p.character.drift = 0.2f; p.cutoff = 1000; p.out.hpf = 150; p.out.lpf = 4500;),
    TDL_ROW("Soul Chords", 2.0f, p.osc1.wave = W::Sine; p.osc2.level = 0.2f; p.osc2.wave = W::Triangle;
            fmop(p, 1, 0.3f, T::Osc1); openv(p, 0.001f, 0.9f, 0.2f, 0.5f);
            pedal(p, 3, K::Tremolo, 0.3f, 0.3f, 0.2f, 1);),
    TDL_ROW("Synthwave Chords", -1.0f, p.osc2.fine = 9; pedal(p, 3, K::Chorus, 0.35f, 0.6f, 0.9f, 0.55f);
            verb(p, N::Hall, 0.35f, 4); aenv(p, 0.01f, 1, 0.8f, 1);),
    TDL_ROW("Future Bass Chord", -3.0f, p.osc1.wave = W::Hypersaw; p.hyper = 0.65f; p.unison = 3; p.detune = 0.18f;
            p.lfo1.shape = L::Saw; p.lfo1.sync = true; p.lfo1.div = 6; p.lfo1.amp = 0.6f; p.cutoff = 3000;
            verb(p, N::Hall, 0.3f, 2.5f);),
    TDL_ROW("Supersaw Chords", -3.0f, p.volume_db = -11; p.osc1.wave = W::Hypersaw; p.hyper = 0.75f; p.unison = 4;
            p.detune = 0.2f; p.cutoff = 4000; verb(p, N::Hall, 0.3f, 3);),
    TDL_ROW("Trance Chords", -3.0f, p.osc1.wave = W::Hypersaw; p.hyper = 0.7f; p.unison = 3; p.cutoff = 2800;
            pedal(p, 5, K::TapeEcho, 0.45f, 0.45f, 0.3f, 0.3f); verb(p, N::Hall, 0.35f, 3.5f);),
    TDL_ROW("Gated Chords 1/16", 1.5f, p.lfo1.shape = L::Square; p.lfo1.sync = true; p.lfo1.div = 12; p.lfo1.amp = 1;
            aenv(p, 0.003f, 0.3f, 1, 0.1f); p.cutoff = 2200;),
    TDL_ROW("Gated Chords 1/8", 1.5f, p.lfo1.shape = L::Square; p.lfo1.sync = true; p.lfo1.div = 9; p.lfo1.amp = 1;
            aenv(p, 0.003f, 0.3f, 1, 0.1f); p.cutoff = 2200;),
    TDL_ROW("Pumping Chords", 1.0f, p.lfo1.shape = L::Saw; p.lfo1.sync = true; p.lfo1.div = 6; p.lfo1.amp = 0.8f;
            aenv(p, 0.01f, 0.5f, 0.9f, 0.4f); p.cutoff = 2500;),
    TDL_ROW("Sidechain Pad Chords", 1.0f, p.lfo1.shape = L::Saw; p.lfo1.sync = true; p.lfo1.div = 6;
            p.lfo1.amp = 0.9f; aenv(p, 0.3f, 1, 0.9f, 1); verb(p, N::Hall, 0.35f, 4); p.cutoff = 2000;),
    TDL_ROW("Bouncy Chords", 2.0f, fenv(p, 0.001f, 0.2f, 0.2f, 0.15f); aenv(p, 0.001f, 0.3f, 0.4f, 0.15f);
            p.cutoff = 1200; p.env_amt = 2.6f; p.reso = 0.3f;),
    TDL_ROW("Pluck Chords", 4.0f, fenv(p, 0.001f, 0.2f, 0, 0.2f); aenv(p, 0.001f, 0.5f, 0, 0.3f); p.cutoff = 900;
            p.env_amt = 3;),
    TDL_ROW("Chord Swell", 1.5f, aenv(p, 1.2f, 1, 0.9f, 1.2f); fenv(p, 1.2f, 1.5f, 0.5f, 1); p.cutoff = 800;
            p.env_amt = 2;),
    TDL_ROW("Glimmer Chords", 3.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.semi = 12;
            p.osc2.fine = 0; verb(p, N::Bloom, 0.45f, 6); pedal(p, 4, K::Warp, 0.25f, 0.25f, 0.3f, 1);
            p.cutoff = 3000;),
    TDL_ROW("Jazz Poly", 3.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.fine = 3; p.cutoff = 1600;
            p.env_amt = 1; aenv(p, 0.005f, 1.2f, 0.4f, 0.4f);),
    TDL_ROW("Gospel Organ Chords", -2.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 12;
            p.osc2.fine = 0; p.osc2.level = 0.5f; p.sub = 0.3f; aenv(p, 0.003f, 0.1f, 1, 0.08f); p.env_amt = 0;
            p.cutoff = 6000; pedal(p, 4, K::Rotary, 0.5f, 0.35f, 0.6f, 1);),
    TDL_ROW("Electro Chords", -1.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.3f; p.osc2.fine = 10; p.cutoff = 1400;
            p.reso = 0.35f; p.env_amt = 2.2f; fenv(p, 0.001f, 0.3f, 0.2f, 0.2f);),
    TDL_ROW("Minimal Chord", 6.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Triangle; p.osc2.level = 0.4f;
            fenv(p, 0.001f, 0.15f, 0, 0.1f); aenv(p, 0.001f, 0.25f, 0, 0.15f); p.cutoff = 800; p.env_amt = 2;
            pedal(p, 5, K::TapeEcho, 0.55f, 0.5f, 0.5f, 0.35f);),
    TDL_ROW("Deep House Chords", 3.0f, p.osc2.fine = 6; p.cutoff = 700; p.reso = 0.3f; p.env_amt = 2;
            fenv(p, 0.001f, 0.35f, 0.1f, 0.3f); aenv(p, 0.001f, 0.6f, 0.2f, 0.4f); verb(p, N::Hall, 0.3f, 3);),
    TDL_ROW("Chime Chords", 4.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 0;
            p.osc2.level = 0.25f; fmop(p, 3.5f, 0.25f, T::Osc1); openv(p, 0.001f, 0.6f, 0, 0.5f);
            aenv(p, 0.001f, 1.5f, 0, 1); p.cutoff = 6000; p.env_amt = 0;),
    TDL_ROW("Wobble Chords", 1.0f, p.lfo1.shape = L::Sine; p.lfo1.sync = true; p.lfo1.div = 9; p.lfo1.cutoff = 2;
            p.cutoff = 500; p.reso = 0.45f;),
    TDL_ROW("Stepped Filter Chords", 1.0f, p.lfo1.shape = L::Random; p.lfo1.sync = true; p.lfo1.div = 12;
            p.lfo1.cutoff = 2; p.cutoff = 700; p.reso = 0.45f;),
    TDL_ROW("Ice Chords", 2.0f, p.osc1.wave = W::Triangle; pedal(p, 2, K::Ice, 0.55f, 0.55f, 0.5f, 0.45f);
            verb(p, N::Shimmer, 0.35f, 5); p.cutoff = 2500;),
    TDL_ROW("Cosmic Poly", 0.0f, verb(p, N::Cloud, 0.5f, 9); p.lfo2.cutoff = 0.6f; p.lfo2.rate = 0.1f; p.cutoff = 1800;
            p.out.spread = 0.5f;),
}};

}  // namespace

// Turns the table into library entries, one per row and in the same order, so reordering rows
// reorders the result. Each call builds the patches again and hands the caller a vector of its
// own.
std::vector<synth_library::Entry> poly() {
    std::vector<synth_library::Entry> out;
    // Room for all 64 entries at once, so that the vector does not reallocate and move finished
    // patches while it grows.
    out.reserve(rows.size());
    for (const Row& row : rows) {
        // A fresh base for each row. Were one patch reused, the unison of 2 from "Rave Chord Stab"
        // would carry over into "Detroit Stab", which does not set unison.
        P p = base();
        row.apply(p);
        // Must come after apply: two rows assign volume_db themselves, and their assignment would
        // otherwise wipe out the levelled value. "House Organ Stab" passes -9 and 4 here, "Unison
        // Poly" -11 and 4.
        p.volume_db = level(p.volume_db, row.offset);
        // The patch is moved, since p is not read again and the next pass declares a new one; the
        // name comes from the constant table, which stays unchanged for later calls.
        out.push_back({synth_library::poly_category, row.name, std::move(p)});
    }
    return out;
}

}  // namespace synth_library_poly
