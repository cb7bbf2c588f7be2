// The generated factory patches: the eight category base records, the first
// sixteen patches of each category, and the whole list in browser order.
#include "instruments/ferrovox/library.hpp"

#include <array>
#include <span>

#include "instruments/ferrovox/library_edit.hpp"

namespace synth_library {

using namespace edit;

// Returns the starting record that the rows of one category then edit. The case numbers must
// follow the order of first_list and category_names: 4 is Pluck here and pluck is element 4 there.
// A row states just its differences, so a number changed in a case alters each patch of that
// category whose row doesn't set the same field. The first row of each category makes no edit and
// is the base itself, apart from its level offset.
synth::SynthParams base(unsigned category) {
    // Fields that a case doesn't mention keep the value they get here. Lead, for example, sets no
    // osc2.level, so rows that don't set it either depend on the record's own initial value.
    P p{};
    switch (category) {
        // Monophonic with a second oscillator below the first. Nebulo isn't switched on here, and
        // no Bass row does so either.
        case 0:  // Bass
            // Twelve semitones down, one octave. Reese, Fuzz Bass, Glide Sub and Growl return it
            // to 0 and Sync Bass moves it to 7; the other rows stay an octave down.
            p.osc2.semi = -12;
            p.osc2.fine = 3;
            // Stays in the record even when a row changes the wave: Reese switches to Saw and
            // still carries 0.4. Hollow Pulse is the one Bass row that replaces it, with 0.2.
            p.osc2.pw = 0.4f;
            // Sub Floor, Acid Line, Deep FM Bass and Ducking 808 set this to 0 to take the second
            // oscillator out, which leaves its tuning and wave above without a part in their
            // sound.
            p.osc2.level = 0.5f;
            p.osc2.wave = W::Pulse;
            fenv(p, 0.002f, 0.25f, 0.15f, 0.15f);
            // The decay is not assigned, so it keeps the record's initial value. Folding these
            // three lines into the four-value aenv call would need a number for it.
            p.aenv.a = 0.002f;
            p.aenv.s = 0.85f;
            p.aenv.r = 0.12f;
            // Rows that want no sub layer have to clear it, as Acid Line and Ducking 808 do.
            p.sub = 0.35f;
            // Analog Mono is the one Bass patch that keeps 520; the other fifteen rows set their
            // own cutoff. The envelope amount below is inherited more widely, by Fuzz Bass, Growl
            // and Tape Bass too, so a change there is heard over different cutoffs.
            p.cutoff = 520;
            p.reso = 0.25f;
            p.drive = 0.3f;
            p.env_amt = 2.6f;
            p.key_track = 0.4f;
            // Not the final volume: library() passes it through level() together with the row's
            // offset, so Analog Mono goes in as -5 and -7. A change here moves the input of all
            // sixteen Bass patches, because none of their rows sets volume_db.
            p.volume_db = -5;
            // No Bass row clears this, so all sixteen patches are mono, and glides such as the
            // 0.15 of Glide Sub are meant for a single line.
            p.mono = true;
            break;
        // Mono like Bass, but with two unison voices and an echo pedal. Nebulo is left alone, so
        // the two rows that want it, Distant Lead and Glass Lead, call verb themselves.
        case 1:  // Lead
            // A slight offset between the oscillators. Rows that tune the second one to a clear
            // interval reset it: Octave Lead uses 12 semitones with fine 0, and Glass Lead uses 19
            // with fine 0.
            p.osc2.fine = 9;
            // Attack, sustain and release are set while the decay keeps its initial value. Talkbox
            // replaces the whole envelope with a fenv call.
            p.fenv.a = 0.003f;
            p.fenv.s = 0.4f;
            p.fenv.r = 0.3f;
            aenv(p, 0.003f, 0.2f, 0.9f, 0.25f);
            // The rate and shape are prepared here but no depth is assigned. Screamer, Sync Lead,
            // Whistle and Portamento Sine set just lfo1.pitch and so run at this 5.6; Talkbox,
            // Pulse Width Lead and Wah Lead bring their own rate.
            p.lfo1.rate = 5.6f;
            p.lfo1.shape = L::Sine;
            // Saw Lead alone keeps 2600, since each of the other Lead rows sets a cutoff. Tuning
            // this number therefore changes one patch of the list, unlike the resonance and drive
            // below it.
            p.cutoff = 2600;
            p.reso = 0.25f;
            p.drive = 0.25f;
            p.env_amt = 1.4f;
            // Belongs with the unison count further down. Six rows, among them Whistle and Chip
            // Lead, set unison to 1 and leave this 0.12 in the record; Hyper Lead raises both.
            p.detune = 0.12f;
            // Inherited by rows that say nothing about glide. Chip Lead writes 0 to get immediate
            // steps, and Portamento Sine goes up to 0.2.
            p.glide = 0.04f;
            p.volume_db = -7;
            p.mono = true;
            p.unison = 2;
            // Runs before the row's edits, so every Lead patch begins with the echo. Distant Lead
            // calls pedal with 5 again and its own values, while Screamer, Chip Lead and Wah Lead
            // use 1 or 2.
            pedal(p, 5, K::TapeEcho, 0.45f, 0.35f, 0.3f, 0.22f);
            break;
        // Slow envelopes, three unison voices, chorus and Nebulo together make the wide sound that
        // the Pad rows start from.
        case 2:  // Pad
            // Glass Pad depends on this line: it sets the mix, decay and mode of Nebulo but never
            // switches it on. The mode isn't chosen in this case, so Warm Pad has the record's
            // initial one.
            p.nebulo.on = true;
            p.nebulo.mix = 0.35f;
            p.nebulo.decay = 5;
            p.osc1.level = 0.7f;
            // Wide Supersaw changes hyper to 0.8 without naming a wave, so it needs Hypersaw to be
            // set here. Hyper Lead and Hyper Pluck start from other bases and therefore set both.
            p.osc1.wave = W::Hypersaw;
            // One octave up, against the octave down of Bass. Dark Drone and Sub Pad turn it to
            // -12 yet keep the fine value of 6 from the next line.
            p.osc2.semi = 12;
            p.osc2.fine = 6;
            p.osc2.level = 0.3f;
            // Long times for both envelopes. A row that calls fenv or aenv gives all four numbers
            // again, so a change here doesn't reach it: Swell Pad calls both and takes nothing
            // from these two lines.
            fenv(p, 1.2f, 2, 0.5f, 2);
            aenv(p, 0.9f, 1.5f, 0.85f, 2.2f);
            // A slow sweep of the cutoff that rows inherit unless they say otherwise. Dark Drone
            // slows it to 0.05 and deepens it to 0.6; Bloom Pad sets neither and keeps 0.18 and
            // 0.35.
            p.lfo2.rate = 0.18f;
            p.lfo2.cutoff = 0.35f;
            // Kept by Warm Pad alone; each later Pad row sets its own cutoff.
            p.cutoff = 1700;
            p.reso = 0.12f;
            p.drive = 0.05f;
            p.env_amt = 0.9f;
            p.key_track = 0.3f;
            // Wide Supersaw replaces this, the spread and the unison count as a group, with 0.25,
            // 1 and 5. The other Pad rows keep all three.
            p.detune = 0.18f;
            p.spread = 0.9f;
            p.volume_db = -9;
            p.unison = 3;
            // The Pad rows that add pedals use 1, 2 and 4, so none of them repeats the number 3
            // given to this chorus.
            pedal(p, 3, K::Chorus, 0.25f, 0.5f, 0.9f, 0.45f);
            break;
        // Velocity has a strong effect and Nebulo is a short room. FM isn't switched on, which is
        // why Electric Piano sets fm_op.on and its target itself.
        case 3:  // Keys
            p.nebulo.on = true;
            p.nebulo.mix = 0.18f;
            p.nebulo.decay = 1.2f;
            // No Keys row picks another mode or calls verb, so all sixteen patches use Room. Felt
            // Piano just raises the mix to 0.25 and the decay to 1.6.
            p.nebulo.mode = N::Room;
            // Soft Keys, Felt Piano and Dusty Keys keep the triangle; the other rows change this
            // oscillator to a sine or a pulse.
            p.osc1.wave = W::Triangle;
            // Organ uses this octave as it is and merely resets the fine value to 0, while
            // Vibraphone, Toy Piano and Mallet go up to 24 semitones.
            p.osc2.semi = 12;
            p.osc2.fine = 2;
            p.osc2.level = 0.35f;
            p.osc2.wave = W::Sine;
            // The release is the field left at its initial value here. Clavinet, Harpsichord and
            // Mallet supply a complete envelope through fenv.
            p.fenv.a = 0.002f;
            p.fenv.d = 0.9f;
            p.fenv.s = 0.25f;
            aenv(p, 0.002f, 1.4f, 0.35f, 0.45f);
            p.cutoff = 3200;
            p.reso = 0.1f;
            p.env_amt = 1.2f;
            // No row in this file's lists touches key_track, so the base decides it for the whole
            // category. Bass, Pad, Keys and Pluck set it; the other four leave the record's
            // initial value.
            p.key_track = 0.7f;
            // Unlike vel_amp on the next line, vel_filter has no row in the automation table, so
            // the patch is where it gets its value. Clavinet raises it to 0.8.
            p.vel_filter = 0.6f;
            p.vel_amp = 0.7f;
            p.volume_db = -7;
            break;
        // A low cutoff opened by a short envelope: 450 is the lowest starting cutoff of the eight
        // bases and 3.4 the largest envelope amount.
        case 4:  // Pluck
            // Because Nebulo is already on with a plate, Chord Pluck can change just its mix and
            // decay. Pizzicato calls verb to move to a hall.
            p.nebulo.on = true;
            p.nebulo.mix = 0.2f;
            p.nebulo.decay = 1.8f;
            p.nebulo.mode = N::Plate;
            p.osc2.semi = 12;
            // Written out although it is zero, so the octave doesn't depend on the record's
            // initial fine value. Synth Guitar, Chord Pluck and Pizzicato set 6 for a thicker
            // pair.
            p.osc2.fine = 0;
            p.osc2.pw = 0.3f;
            p.osc2.level = 0.3f;
            p.osc2.wave = W::Pulse;
            // The third number is 0 in both envelope calls, and the rows that call these helpers
            // keep it so, except Synth Guitar, which gives aenv 0.2. Marimba Pluck calls neither
            // and shares these exact shapes.
            fenv(p, 0.001f, 0.18f, 0, 0.2f);
            aenv(p, 0.001f, 0.4f, 0, 0.3f);
            // Basic Pluck and Chord Pluck keep this value. Rows with a higher cutoff often lower
            // the envelope amount with it: Marimba Pluck pairs 3000 with 1, and Kalimba pairs 5000
            // with 0.
            p.cutoff = 450;
            p.reso = 0.3f;
            p.env_amt = 3.4f;
            p.key_track = 0.6f;
            p.vel_filter = 0.5f;
            p.volume_db = -7;
            // Dub Pluck calls pedal with the same 5 and stronger values; the rows that use 1, 2 or
            // 3 don't repeat this number.
            pedal(p, 5, K::TapeEcho, 0.4f, 0.4f, 0.3f, 0.25f);
            break;
        // The FM operator does the main work here, with a sine as its target and the filter nearly
        // out of the way.
        case 5:  // Bell & FM
            // The Bell rows change ratio, amount and feedback but never the switch or the target,
            // so all of them rely on this line and on the Osc1 target below.
            p.fm_op.on = true;
            // The operator's attack is not assigned and keeps its initial value. FM Brass is the
            // Bell row that replaces the envelope as a whole, through openv.
            p.fm_op.env.d = 1.2f;
            p.fm_op.env.s = 0;
            p.fm_op.env.r = 0.8f;
            // A modulator at 3.5 times the carrier puts its first sidebands at 2.5 and 4.5 times
            // the carrier, which aren't whole multiples, hence the bell-like tone. Classic FM
            // Bell, Tubular Bell and Detuned Bells keep it, while FM Brass uses 1 for a harmonic
            // spectrum.
            p.fm_op.ratio = 3.5f;
            p.fm_op.amount = 0.5f;
            p.fm_op.target = T::Osc1;
            p.nebulo.on = true;
            p.nebulo.mix = 0.28f;
            p.nebulo.decay = 3;
            p.nebulo.mode = N::Plate;
            p.osc1.wave = W::Sine;
            // Tuned and shaped but silent, since its level is set to 0 just below. A row brings it
            // in by raising the level: Detuned Bells sets 0.3 and fine 9 and gets the octave and
            // the sine from here, while Glockenspiel also moves it to 24 semitones.
            p.osc2.semi = 12;
            p.osc2.fine = 0;
            p.osc2.level = 0;
            p.osc2.wave = W::Sine;
            // Tubular Bell replaces just the decay and release, with 4 and 2.5, and keeps the rest
            // of this call. Most other rows pass a complete set.
            aenv(p, 0.001f, 2.2f, 0, 1.5f);
            // FM Brass, with 6000, is the one Bell row that changes the cutoff.
            p.cutoff = 9000;
            p.reso = 0.05f;
            // No Bell row raises this, and neither this case nor the rows set up fenv. A new row
            // that wants the filter to move has to supply both.
            p.env_amt = 0;
            p.volume_db = -8;
            break;
        // Two nearly equal oscillators, gentle vibrato and three unison voices. Their waves aren't
        // assigned, so String Ensemble plays with the record's initial ones.
        case 6:  // Strings & Brass
            // The mode stays at its initial value for all sixteen patches, as no row here sets it
            // or calls verb. Epic Brass changes the mix and decay alone and depends on this
            // switch.
            p.nebulo.on = true;
            p.nebulo.mix = 0.25f;
            p.nebulo.decay = 3;
            p.osc1.level = 0.75f;
            // Detuned downwards, where the other bases use zero or a positive offset. Synth
            // Strings goes on to -9, and Sync Brass returns to 0.
            p.osc2.fine = -7;
            p.osc2.level = 0.65f;
            fenv(p, 0.3f, 0.8f, 0.6f, 0.6f);
            aenv(p, 0.35f, 0.6f, 0.85f, 0.7f);
            p.lfo1.rate = 5.2f;
            // This vibrato is inherited, so a row that wants none must clear it: Tremolo Strings
            // sets the pitch depth to 0 and uses the same LFO on the level at rate 8.
            p.lfo1.pitch = 0.04f;
            p.lfo1.shape = L::Sine;
            // String Ensemble, Tremolo Strings, Ensemble Pad and Tape Strings keep this cutoff;
            // the brass rows go lower and raise the envelope amount instead, as Brass Section does
            // with 900 and 1.8.
            p.cutoff = 2200;
            p.reso = 0.08f;
            p.env_amt = 1;
            p.spread = 0.7f;
            p.volume_db = -9;
            // Solo rows such as Cello and Saxish set 1. The detune isn't assigned in this case, so
            // Synth Strings and Ensemble Pad set it when they go up to 4 voices.
            p.unison = 3;
            break;
        // Serves category 7 and also every number above it, so base(9) returns this same record
        // rather than failing. A ninth category would silently get it until it has a case of its
        // own.
        default:  // FX & Texture
            p.nebulo.on = true;
            p.nebulo.mix = 0.4f;
            p.nebulo.decay = 6;
            // Space Drone raises the mix to 0.65 and the decay to 16 and keeps Cloud; Sonar and
            // Frozen Texture choose another mode through verb.
            p.nebulo.mode = N::Cloud;
            p.osc1.level = 0.6f;
            // Seven semitones, a fifth, with the fine value fixed at 0. Space Drone and Hoover
            // replace it with -12 and Metal Ring with 13.
            p.osc2.semi = 7;
            p.osc2.fine = 0;
            p.osc2.level = 0.4f;
            p.osc2.wave = W::Pulse;
            fenv(p, 0.5f, 1.5f, 0.5f, 1.5f);
            // Here the sustain is the field left at its initial value. Riser assigns all four
            // fields, so nothing of this envelope remains in it.
            p.aenv.a = 0.4f;
            p.aenv.d = 1;
            p.aenv.r = 2;
            p.lfo1.rate = 4;
            // Random cutoff jumps are part of the base, so patches with a steady filter have to
            // remove them: Riser, Downlifter, Laser, Sonar, Metal Ring and Hoover all set this
            // depth to 0. Glitch doesn't, so its faster rate of 12 drives these jumps along with
            // its pitch.
            p.lfo1.cutoff = 1;
            p.lfo1.shape = L::Random;
            // Mixed into each patch that doesn't set it. Laser, Sonar and Hoover clear it, and
            // Wind turns it up to 0.9 with both oscillators at 0.
            p.noise = 0.2f;
            p.cutoff = 1500;
            p.reso = 0.4f;
            p.env_amt = 1;
            // The lowest of the base volumes. Sonar overrides it with -2, the one volume_db
            // written by a row in these lists.
            p.volume_db = -10;
            break;
    }
    return p;
}

namespace {

// ------------------------------------------------------------- Bass

const std::array<Row, 16> bass{{
    TDL_ROW("Analog Mono", -7.0f, (void)p;),
    TDL_ROW("Sub Floor", -0.6f, p.osc1.level = 0.9f; p.osc1.wave = W::Sine; p.osc2.level = 0; p.sub = 0.5f;
            p.cutoff = 300; p.reso = 0.05f; p.drive = 0.1f; p.env_amt = 0.6f;),
    TDL_ROW("Acid Line", -3.0f, p.mode = F::Acid; p.osc2.level = 0; p.sub = 0; p.cutoff = 380; p.reso = 0.78f;
            p.drive = 0.45f; p.env_amt = 3.8f; fenv(p, 0.001f, 0.2f, 0, 0.12f); p.glide = 0.05f;),
    TDL_ROW("Reese", -6.5f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 18; p.osc2.level = 0.75f;
            p.sub = 0.25f; p.cutoff = 750; p.reso = 0.15f; p.env_amt = 0.6f; p.unison = 2; p.detune = 0.3f;
            p.lfo2.cutoff = 0.35f; p.lfo2.rate = 0.2f;),
    TDL_ROW("Wobble 1/8", -2.5f, p.lfo1.shape = L::Sine; p.lfo1.sync = true; p.lfo1.div = 9; p.lfo1.cutoff = 2.5f;
            p.cutoff = 300; p.reso = 0.5f; p.drive = 0.45f; p.env_amt = 0.4f; p.osc2.wave = W::Saw;),
    TDL_ROW("Rubber Pluck", 1.5f, fenv(p, 0.001f, 0.15f, 0, 0.1f); aenv(p, 0.001f, 0.35f, 0, 0.12f);
            p.cutoff = 600; p.reso = 0.4f; p.env_amt = 3.4f; p.osc2.level = 0.35f; p.glide = 0.03f;),
    TDL_ROW("Deep FM Bass", -1.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; fmop(p, 1, 0.35f, T::Osc1);
            p.fm_op.feedback = 0.15f; openv(p, 0.001f, 0.3f, 0.1f, 0.2f); p.cutoff = 1800; p.env_amt = 0.5f;
            p.sub = 0.3f;),
    TDL_ROW("Fuzz Bass", -7.5f, pedal(p, 1, K::Fuzz, 0.6f, 0.5f, 0.4f, 1); pedal(p, 6, K::Cabinet, 0.2f, 0.4f, 0.2f, 1);
            p.cutoff = 1100; p.osc2.semi = 0;),
    TDL_ROW("Square Bottom", -3.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.level = 0.3f; p.sub = 0.5f;
            p.cutoff = 650; p.reso = 0.2f; p.env_amt = 1.6f;),
    TDL_ROW("Glide Sub", 0.5f, p.osc1.wave = W::Sine; p.osc1.level = 0.9f; p.osc2.wave = W::Triangle; p.osc2.semi = 0;
            p.osc2.fine = 0; p.osc2.level = 0.2f; p.sub = 0.2f; p.cutoff = 1200; p.env_amt = 0.3f; p.glide = 0.15f;),
    TDL_ROW("Growl", -6.0f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 10; p.drive = 0.7f; p.reso = 0.45f;
            p.cutoff = 480; p.lfo1.shape = L::Saw; p.lfo1.rate = 6; p.lfo1.cutoff = 1.2f; p.fm = 0.2f;),
    TDL_ROW("Funk Envelope", -2.0f, fenv(p, 0.002f, 0.18f, 0.1f, 0.1f); p.cutoff = 350; p.reso = 0.55f;
            p.env_amt = 4.2f; p.vel_filter = 0.7f; p.osc2.wave = W::Saw;),
    TDL_ROW("Tape Bass", -3.0f, p.character.wobble = 0.4f; p.character.drift = 0.2f;
            pedal(p, 1, K::LoFi, 0.35f, 0.3f, 0.5f, 0.6f); pedal(p, 4, K::Warp, 0.35f, 0.3f, 0.4f, 1);
            p.cutoff = 800; p.out.lpf = 6000;),
    TDL_ROW("Hollow Pulse", -3.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.2f; p.osc2.pw = 0.2f; p.osc2.level = 0.4f;
            p.sub = 0.15f; p.cutoff = 900; p.reso = 0.3f; p.env_amt = 1.8f; p.mode = F::Lp12;),
    TDL_ROW("Sync Bass", -5.0f, p.sync = true; p.osc2.wave = W::Saw; p.osc2.semi = 7; p.osc2.fine = 0;
            p.osc2.level = 0.6f; p.cutoff = 1400; p.env_amt = 1.4f; p.drive = 0.35f;),
    TDL_ROW("Ducking 808", 1.0f, p.osc1.wave = W::Sine; p.osc1.level = 1; p.osc2.level = 0; p.sub = 0;
            p.cutoff = 2000; p.env_amt = 0; aenv(p, 0.001f, 1.8f, 0, 0.4f); p.drive = 0.25f; p.glide = 0.08f;
            pedal(p, 1, K::Tube, 0.45f, 0.4f, 0.5f, 1);),
}};

// ------------------------------------------------------------- Lead

const std::array<Row, 16> lead{{
    TDL_ROW("Saw Lead", -3.0f, (void)p;),
    TDL_ROW("Square Lead", -5.9f, p.osc1.wave = W::Pulse; p.osc2.semi = 12; p.osc2.fine = 4; p.osc2.pw = 0.3f;
            p.osc2.level = 0.3f; p.osc2.wave = W::Pulse; p.cutoff = 3000;),
    TDL_ROW("Hyper Lead", -6.0f, p.osc1.wave = W::Hypersaw; p.hyper = 0.65f; p.osc2.level = 0.3f; p.unison = 3;
            p.detune = 0.18f; p.cutoff = 4000;),
    TDL_ROW("Screamer", -9.5f, p.drive = 0.75f; p.reso = 0.5f; p.cutoff = 1800; p.env_amt = 2;
            pedal(p, 1, K::Fuzz, 0.5f, 0.55f, 0.5f, 0.7f); p.lfo1.pitch = 0.1f;),
    TDL_ROW("Sync Lead", -4.0f, p.sync = true; p.osc2.semi = 12; p.osc2.fine = 0; p.cutoff = 4500;
            p.lfo1.pitch = 0.1f; p.env_amt = 1;),
    TDL_ROW("Whistle", 3.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; p.unison = 1; p.noise = 0.05f; p.cutoff = 6000;
            p.env_amt = 0; p.lfo1.pitch = 0.15f; p.glide = 0.08f;),
    TDL_ROW("Chip Lead", -3.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.25f; p.osc2.level = 0; p.unison = 1;
            p.cutoff = 12000; p.env_amt = 0; p.reso = 0; p.drive = 0; p.glide = 0;
            pedal(p, 1, K::LoFi, 0.5f, 0.4f, 0.3f, 0.6f);),
    TDL_ROW("FM Lead", -1.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.fine = 0; p.osc2.level = 0.4f;
            p.fm = 0.45f; p.cutoff = 5000; p.unison = 1;),
    TDL_ROW("Vintage Mono", -2.5f, p.mode = F::Ladder; p.cutoff = 1600; p.reso = 0.35f; p.env_amt = 2; p.unison = 1;
            p.osc2.fine = 5; p.character.drift = 0.2f;),
    TDL_ROW("Portamento Sine", 2.5f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 12; p.osc2.fine = 0;
            p.osc2.level = 0.15f; p.unison = 1; p.glide = 0.2f; p.cutoff = 5000; p.env_amt = 0;
            p.lfo1.pitch = 0.12f;),
    TDL_ROW("Talkbox", -3.0f, p.mode = F::Formant; p.cutoff = 500; p.reso = 0.6f; p.env_amt = 1.6f;
            fenv(p, 0.02f, 0.4f, 0.3f, 0.3f); p.lfo1.cutoff = 0.4f; p.lfo1.rate = 3;),
    TDL_ROW("Distant Lead", -0.5f, verb(p, N::Hall, 0.45f, 4.5f); p.cutoff = 2000;
            pedal(p, 5, K::TapeEcho, 0.55f, 0.5f, 0.4f, 0.35f);),
    TDL_ROW("Pulse Width Lead", -3.5f, p.osc1.wave = W::Pulse; p.osc2.wave = W::Pulse; p.osc1.pw = 0.4f;
            p.lfo1.pw = 0.3f; p.lfo1.rate = 1.5f; p.cutoff = 3200;),
    TDL_ROW("Octave Lead", -4.5f, p.osc2.semi = 12; p.osc2.fine = 0; p.osc2.level = 0.5f; p.cutoff = 3500;),
    TDL_ROW("Glass Lead", 1.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.semi = 19; p.osc2.fine = 0;
            p.osc2.level = 0.25f; p.fm = 0.2f; p.cutoff = 7000; verb(p, N::Plate, 0.3f, 2.5f); p.unison = 1;),
    TDL_ROW("Wah Lead", -2.0f, p.mode = F::Bp; p.cutoff = 900; p.reso = 0.6f; p.lfo1.cutoff = 1.5f; p.lfo1.rate = 2.5f;
            p.env_amt = 1; pedal(p, 2, K::EnvFilter, 0.5f, 0.6f, 0.4f, 1);),
}};

// ------------------------------------------------------------- Pad

const std::array<Row, 16> pad{{
    TDL_ROW("Warm Pad", 0.0f, (void)p;),
    TDL_ROW("Glass Pad", 5.2f, p.fm_op.env.a = 0.8f; p.fm_op.env.d = 2; p.fm_op.env.r = 2; p.fm_op.ratio = 4;
            p.fm_op.amount = 0.25f; p.fm_op.target = T::Osc1; p.fm_op.on = true; p.nebulo.mix = 0.4f;
            p.nebulo.decay = 7; p.nebulo.mode = N::Shimmer; p.osc1.level = 0.6f; p.osc1.wave = W::Triangle;
            p.osc2.semi = 19; p.osc2.fine = 0; p.osc2.wave = W::Sine; p.cutoff = 5000;),
    TDL_ROW("Strings Pad", -1.5f, p.osc1.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = -8; p.osc2.level = 0.6f;
            p.cutoff = 2400; p.lfo1.pitch = 0.04f; p.lfo1.rate = 5; aenv(p, 0.6f, 1, 0.9f, 1.8f);),
    TDL_ROW("Dark Drone", 2.0f, p.cutoff = 400; p.reso = 0.3f; p.osc2.semi = -12; p.osc2.level = 0.5f;
            aenv(p, 2, 2, 1, 4); p.lfo2.cutoff = 0.6f; p.lfo2.rate = 0.05f; verb(p, N::Cloud, 0.5f, 10);),
    TDL_ROW("Bloom Pad", 0.5f, verb(p, N::Bloom, 0.5f, 8); aenv(p, 1.5f, 2, 0.9f, 3); p.cutoff = 2200;),
    TDL_ROW("Choir Pad", -1.0f, p.mode = F::Formant; p.cutoff = 700; p.reso = 0.45f; p.osc1.wave = W::Saw;
            p.osc2.semi = 0; p.osc2.fine = 8; p.osc2.level = 0.5f; p.lfo2.cutoff = 0.5f; p.lfo2.rate = 0.12f;),
    TDL_ROW("Analog Brass Pad", -1.5f, p.osc1.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 7; p.osc2.level = 0.6f;
            fenv(p, 0.25f, 1, 0.5f, 1); aenv(p, 0.2f, 1, 0.85f, 1); p.cutoff = 1100; p.env_amt = 1.8f;),
    TDL_ROW("Ice Pad", 3.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.semi = 19; p.osc2.fine = 0;
            pedal(p, 2, K::Ice, 0.55f, 0.55f, 0.5f, 0.45f); verb(p, N::Shimmer, 0.45f, 7); p.cutoff = 4000;),
    TDL_ROW("Tape Pad", 0.0f, p.character.wobble = 0.5f; p.character.drift = 0.3f;
            pedal(p, 4, K::Warp, 0.5f, 0.4f, 0.5f, 1); pedal(p, 1, K::LoFi, 0.3f, 0.3f, 0.5f, 0.5f);
            p.cutoff = 1500; p.out.lpf = 6000;),
    TDL_ROW("Phase Sweep", -1.0f, pedal(p, 2, K::Phaser, 0.15f, 0.8f, 0.6f, 0.7f); p.cutoff = 2500;
            p.lfo2.cutoff = 0.6f; p.lfo2.rate = 0.08f;),
    TDL_ROW("Vowel Pad", -0.5f, p.mode = F::Formant; p.cutoff = 500; p.reso = 0.5f; p.lfo2.cutoff = 1;
            p.lfo2.rate = 0.1f; p.osc1.wave = W::Saw;),
    TDL_ROW("Wide Supersaw", -4.5f, p.hyper = 0.8f; p.unison = 5; p.detune = 0.25f; p.spread = 1; p.cutoff = 3500;
            p.out.spread = 0.5f;),
    TDL_ROW("Sub Pad", -2.0f, p.osc1.wave = W::Saw; p.osc2.semi = -12; p.osc2.level = 0.5f; p.sub = 0.4f;
            p.cutoff = 900; p.reso = 0.1f;),
    TDL_ROW("Swell Pad", 1.0f, aenv(p, 2.5f, 2, 1, 2.5f); fenv(p, 2.5f, 2, 0.7f, 2.5f); p.env_amt = 1.6f;
            p.cutoff = 800; pedal(p, 1, K::Swell, 0.6f, 0.5f, 0.5f, 1);),
    TDL_ROW("Noise Pad", 1.0f, p.noise = 0.4f; p.osc1.level = 0.4f; p.osc2.level = 0.15f; p.mode = F::Bp;
            p.cutoff = 1500; p.reso = 0.4f; p.lfo2.cutoff = 1.2f; p.lfo2.rate = 0.1f;),
    TDL_ROW("Frozen Hall", -1.0f, verb(p, N::Hall, 0.6f, 14); p.nebulo.size = 0.95f; aenv(p, 1.2f, 2, 0.9f, 4);
            p.cutoff = 2000;),
}};

// ------------------------------------------------------------- Keys

const std::array<Row, 16> keys{{
    TDL_ROW("Soft Keys", 0.0f, (void)p;),
    TDL_ROW("Electric Piano", -2.2f, p.fm_op.env.d = 0.8f; p.fm_op.env.s = 0.1f; p.fm_op.ratio = 1;
            p.fm_op.amount = 0.45f; p.fm_op.feedback = 0.1f; p.fm_op.target = T::Osc1; p.fm_op.on = true;
            p.osc1.wave = W::Sine; p.osc2.level = 0; pedal(p, 3, K::Tremolo, 0.35f, 0.3f, 0.2f, 1);),
    TDL_ROW("Tine Piano", 0.5f, p.osc1.wave = W::Sine; p.osc2.level = 0; fmop(p, 14, 0.2f, T::Osc1);
            openv(p, 0.001f, 0.3f, 0, 0.3f);),
    TDL_ROW("Organ", -3.0f, p.osc1.wave = W::Sine; p.osc2.fine = 0; p.osc2.level = 0.5f; p.sub = 0.3f;
            aenv(p, 0.003f, 0.1f, 1, 0.06f); p.env_amt = 0; p.cutoff = 6000;),
    TDL_ROW("Rotary Organ", -4.0f, p.osc1.wave = W::Sine; p.osc2.fine = 0; p.osc2.level = 0.5f; p.sub = 0.3f;
            aenv(p, 0.003f, 0.1f, 1, 0.06f); p.env_amt = 0; p.cutoff = 6000;
            pedal(p, 4, K::Rotary, 0.7f, 0.35f, 0.6f, 1); pedal(p, 1, K::Tube, 0.35f, 0.4f, 0.6f, 1);),
    TDL_ROW("Clavinet", -2.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.25f; p.osc2.level = 0.2f; p.osc2.wave = W::Pulse;
            fenv(p, 0.001f, 0.2f, 0.15f, 0.1f); aenv(p, 0.001f, 0.7f, 0.2f, 0.1f); p.cutoff = 1800; p.reso = 0.35f;
            p.env_amt = 2.6f; p.vel_filter = 0.8f;),
    TDL_ROW("Harpsichord", -3.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.15f; p.osc2.wave = W::Saw; p.osc2.fine = 0;
            p.osc2.level = 0.3f; aenv(p, 0.001f, 1.6f, 0, 0.3f); fenv(p, 0.001f, 0.6f, 0.1f, 0.3f);
            p.cutoff = 4500; p.env_amt = 1; p.vel_amp = 0.2f;),
    TDL_ROW("Lo-Fi Keys", 0.0f, pedal(p, 1, K::LoFi, 0.45f, 0.35f, 0.5f, 0.6f); p.character.wobble = 0.35f;
            p.out.lpf = 5000; p.osc1.wave = W::Sine;),
    TDL_ROW("Vibraphone", 2.5f, p.osc1.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 0; p.osc2.level = 0.15f;
            aenv(p, 0.001f, 2.5f, 0, 1.2f); p.lfo1.amp = 0.3f; p.lfo1.rate = 5.5f; p.cutoff = 6000; p.env_amt = 0;),
    TDL_ROW("Wurly", -1.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.4f; p.osc2.wave = W::Triangle; p.osc2.level = 0.3f;
            p.cutoff = 2000; p.env_amt = 1.6f; p.drive = 0.3f; pedal(p, 3, K::Tremolo, 0.45f, 0.35f, 0.2f, 1);),
    TDL_ROW("Felt Piano", 3.5f, p.cutoff = 1200; p.env_amt = 0.8f; aenv(p, 0.004f, 2.5f, 0, 0.6f);
            p.osc2.level = 0.15f; p.nebulo.mix = 0.25f; p.nebulo.decay = 1.6f;),
    TDL_ROW("Digital Piano", 0.0f, p.osc1.wave = W::Sine; fmop(p, 1, 0.3f, T::Osc1); openv(p, 0.001f, 1.2f, 0.1f, 0.5f);
            p.cutoff = 5000; aenv(p, 0.001f, 2, 0.15f, 0.5f);),
    TDL_ROW("Toy Piano", 2.0f, p.osc1.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 12; p.osc2.level = 0.3f;
            fmop(p, 5.4f, 0.3f, T::Osc1); openv(p, 0.001f, 0.4f, 0, 0.3f); aenv(p, 0.001f, 0.9f, 0, 0.4f);),
    TDL_ROW("Stage Keys", -2.0f, p.osc1.wave = W::Sine; fmop(p, 1, 0.35f, T::Osc1); p.fm_op.feedback = 0.05f;
            openv(p, 0.001f, 0.8f, 0.2f, 0.4f); pedal(p, 3, K::Chorus, 0.25f, 0.4f, 0.8f, 0.3f);
            pedal(p, 1, K::Tube, 0.35f, 0.3f, 0.6f, 1);),
    TDL_ROW("Mallet", 3.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Triangle; p.osc2.semi = 24; p.osc2.fine = 0;
            p.osc2.level = 0.15f; aenv(p, 0.001f, 0.7f, 0, 0.4f); p.cutoff = 4000; p.env_amt = 1.6f;
            fenv(p, 0.001f, 0.15f, 0, 0.2f);),
    TDL_ROW("Dusty Keys", 0.5f, pedal(p, 1, K::LoFi, 0.55f, 0.45f, 0.6f, 0.7f); p.character.wobble = 0.4f;
            p.character.drift = 0.2f; p.cutoff = 1800; p.out.hpf = 120; p.out.lpf = 4500;),
}};

// ------------------------------------------------------------- Pluck

const std::array<Row, 16> pluck{{
    TDL_ROW("Basic Pluck", 3.0f, (void)p;),
    TDL_ROW("Marimba Pluck", 4.4f, p.osc1.wave = W::Sine; p.osc2.semi = 24; p.osc2.pw = 0.5f; p.osc2.level = 0.2f;
            p.osc2.wave = W::Triangle; p.cutoff = 3000; p.env_amt = 1;),
    TDL_ROW("Harp Pluck", 4.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.level = 0.2f;
            aenv(p, 0.001f, 1.2f, 0, 0.8f); fenv(p, 0.001f, 0.4f, 0, 0.5f); p.cutoff = 1200; p.env_amt = 2;),
    TDL_ROW("Synth Guitar", -2.5f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 6; p.osc2.level = 0.5f;
            p.drive = 0.45f; aenv(p, 0.001f, 0.9f, 0.2f, 0.3f); p.cutoff = 900;
            pedal(p, 1, K::Tube, 0.45f, 0.5f, 0.5f, 1);),
    TDL_ROW("Hyper Pluck", -1.0f, p.osc1.wave = W::Hypersaw; p.hyper = 0.65f; p.unison = 2; p.cutoff = 600;),
    TDL_ROW("Kalimba", 5.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 24; p.osc2.level = 0.1f;
            fmop(p, 5, 0.2f, T::Osc1); openv(p, 0.001f, 0.06f, 0, 0.05f); aenv(p, 0.001f, 0.8f, 0, 0.5f);
            p.cutoff = 5000; p.env_amt = 0;),
    TDL_ROW("Stab", 1.0f, p.osc2.wave = W::Saw; p.osc2.semi = 7; p.osc2.level = 0.5f; aenv(p, 0.001f, 0.25f, 0, 0.15f);
            p.cutoff = 800; p.env_amt = 3;),
    TDL_ROW("Chord Pluck", 13.9f, p.nebulo.mix = 0.3f; p.nebulo.decay = 2.2f; p.osc2.fine = 6; p.osc2.pw = 0.5f;
            p.osc2.level = 0.6f; p.osc2.wave = W::Saw; pedal(p, 3, K::Chorus, 0.3f, 0.4f, 0.8f, 0.4f);),
    TDL_ROW("Dub Pluck", 3.0f, pedal(p, 5, K::TapeEcho, 0.65f, 0.6f, 0.5f, 0.45f); p.cutoff = 600; p.reso = 0.35f;
            p.out.hpf = 100;),
    TDL_ROW("Koto", 3.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.15f; p.osc2.level = 0.15f;
            aenv(p, 0.001f, 1, 0, 0.4f); fenv(p, 0.001f, 0.3f, 0, 0.2f); p.cutoff = 1500; p.env_amt = 2;
            p.lfo1.pitch = 0.05f;),
    TDL_ROW("Water Drop", 5.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; aenv(p, 0.001f, 0.2f, 0, 0.2f);
            p.reso = 0.7f; p.cutoff = 300; p.env_amt = 5; fenv(p, 0.001f, 0.08f, 0, 0.05f); p.mode = F::Bp;),
    TDL_ROW("Bit Pluck", 1.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.25f; pedal(p, 1, K::LoFi, 0.7f, 0.5f, 0.5f, 0.7f);
            p.cutoff = 2000; p.env_amt = 1.5f;),
    TDL_ROW("Resonant Pluck", 2.0f, p.reso = 0.7f; p.cutoff = 350; p.env_amt = 4.2f;),
    TDL_ROW("Stutter Pluck", 3.0f, pedal(p, 1, K::Stutter, 0.5f, 0.5f, 0.3f, 1); p.cutoff = 700;),
    TDL_ROW("Pizzicato", 2.0f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 6; p.osc2.level = 0.4f;
            aenv(p, 0.001f, 0.3f, 0, 0.2f); fenv(p, 0.001f, 0.12f, 0, 0.15f); p.cutoff = 700; p.env_amt = 2.5f;
            verb(p, N::Hall, 0.3f, 2.2f);),
    TDL_ROW("Reverse Pluck", 2.0f, pedal(p, 2, K::Reverse, 0.5f, 0.35f, 0.6f, 0.6f); p.cutoff = 700;),
}};

// ------------------------------------------------------------- Bell & FM

const std::array<Row, 16> bell{{
    TDL_ROW("Classic FM Bell", 0.0f, (void)p;),
    TDL_ROW("Tubular Bell", -3.2f, p.fm_op.fine = 12; p.fm_op.amount = 0.6f; p.aenv.d = 4; p.aenv.r = 2.5f;),
    TDL_ROW("Glockenspiel", 2.0f, p.fm_op.ratio = 5; p.fm_op.amount = 0.3f; p.fm_op.env.d = 0.5f;
            aenv(p, 0.001f, 1.2f, 0, 0.8f); p.osc2.level = 0.2f; p.osc2.semi = 24;),
    TDL_ROW("Church Bell", -2.0f, p.fm_op.ratio = 2.4f; p.fm_op.amount = 0.7f; p.fm_op.env.d = 3;
            aenv(p, 0.001f, 5, 0, 3); verb(p, N::Hall, 0.45f, 8);),
    TDL_ROW("Metal Hit", -4.0f, p.fm_op.ratio = 1.41f; p.fm_op.amount = 0.85f; p.fm_op.feedback = 0.4f;
            p.fm_op.env.d = 0.3f; aenv(p, 0.001f, 0.6f, 0, 0.4f); p.drive = 0.3f;),
    TDL_ROW("FM Brass", -3.0f, p.fm_op.ratio = 1; p.fm_op.amount = 0.5f; openv(p, 0.06f, 0.4f, 0.6f, 0.3f);
            aenv(p, 0.04f, 0.3f, 0.85f, 0.3f); p.fm_op.feedback = 0.2f; p.cutoff = 6000;),
    TDL_ROW("Crystal", 1.0f, p.fm_op.ratio = 7; p.fm_op.amount = 0.3f; p.fm_op.env.d = 0.8f; p.osc2.level = 0.15f;
            p.osc2.semi = 24; verb(p, N::Shimmer, 0.35f, 5);),
    TDL_ROW("Wind Chime", 1.0f, p.fm_op.ratio = 6.3f; p.fm_op.amount = 0.35f; aenv(p, 0.001f, 3, 0, 2.5f);
            verb(p, N::Hall, 0.4f, 6); p.character.drift = 0.2f;),
    TDL_ROW("Gamelan", -1.0f, p.fm_op.ratio = 2.76f; p.fm_op.amount = 0.55f; p.fm_op.fine = 20;
            aenv(p, 0.001f, 3, 0, 2); p.osc2.level = 0.2f; p.osc2.semi = 19;),
    TDL_ROW("Rhodes Bell", -1.0f, p.fm_op.ratio = 1; p.fm_op.amount = 0.4f; p.fm_op.env.d = 1; p.fm_op.env.s = 0.1f;
            aenv(p, 0.001f, 2, 0.2f, 0.6f); pedal(p, 3, K::Tremolo, 0.3f, 0.3f, 0.2f, 1);),
    TDL_ROW("Steel Drum", 0.0f, p.fm_op.ratio = 2.5f; p.fm_op.amount = 0.45f; p.fm_op.env.d = 0.4f;
            aenv(p, 0.001f, 1, 0, 0.5f); p.osc2.level = 0.15f; p.osc2.semi = 24;),
    TDL_ROW("Bowl", 1.0f, p.fm_op.ratio = 2.7f; p.fm_op.amount = 0.15f; aenv(p, 0.02f, 5, 0.3f, 4); p.lfo1.amp = 0.2f;
            p.lfo1.rate = 3; verb(p, N::Hall, 0.4f, 8);),
    TDL_ROW("Feedback Bell", -3.0f, p.fm_op.feedback = 0.6f; p.fm_op.amount = 0.55f; p.fm_op.ratio = 2;
            aenv(p, 0.001f, 2.5f, 0, 1.5f);),
    TDL_ROW("Digital Lead Bell", -2.0f, p.fm_op.ratio = 4; p.fm_op.amount = 0.45f; p.fm_op.env.s = 0.3f;
            aenv(p, 0.002f, 0.8f, 0.6f, 0.4f); p.mono = true; p.glide = 0.04f;),
    TDL_ROW("Detuned Bells", -2.0f, p.unison = 2; p.detune = 0.2f; p.osc2.level = 0.3f; p.osc2.fine = 9;),
    TDL_ROW("Icicle", 2.0f, p.fm_op.ratio = 9; p.fm_op.amount = 0.25f; p.fm_op.env.d = 0.3f;
            aenv(p, 0.001f, 0.8f, 0, 1); pedal(p, 2, K::Ice, 0.5f, 0.5f, 0.5f, 0.35f);
            verb(p, N::Shimmer, 0.35f, 5);),
}};

// ------------------------------------------------------------- Strings & Brass

const std::array<Row, 16> strings{{
    TDL_ROW("String Ensemble", 0.0f, (void)p;),
    TDL_ROW("Brass Section", -1.0f, fenv(p, 0.06f, 0.5f, 0.5f, 0.3f); p.aenv.a = 0.05f; p.aenv.d = 0.4f;
            p.aenv.r = 0.3f; p.cutoff = 900; p.env_amt = 1.8f; p.unison = 2;),
    TDL_ROW("Solo Violin", 2.0f, p.unison = 1; p.mono = true; p.osc2.level = 0.3f; p.lfo1.pitch = 0.12f;
            p.lfo1.rate = 5.6f; aenv(p, 0.15f, 0.5f, 0.9f, 0.4f); p.cutoff = 3000; p.mode = F::Lp12;
            p.glide = 0.03f;),
    TDL_ROW("Cello", 2.0f, p.unison = 1; p.osc1.semi = -12; p.osc2.semi = -12; p.cutoff = 1500; p.lfo1.pitch = 0.08f;
            aenv(p, 0.2f, 0.5f, 0.9f, 0.5f);),
    TDL_ROW("Synth Strings", -2.5f, p.osc2.fine = -9; p.unison = 4; p.detune = 0.2f;
            pedal(p, 3, K::Chorus, 0.3f, 0.6f, 0.9f, 0.5f); p.cutoff = 2600;),
    TDL_ROW("Horn Swell", 0.0f, fenv(p, 0.6f, 1, 0.6f, 0.6f); aenv(p, 0.5f, 1, 0.9f, 0.6f); p.cutoff = 800;
            p.env_amt = 1.6f; p.unison = 2; p.osc2.wave = W::Pulse; p.osc2.pw = 0.4f;),
    TDL_ROW("Brass Stab", 0.0f, fenv(p, 0.01f, 0.25f, 0.2f, 0.2f); aenv(p, 0.01f, 0.3f, 0.5f, 0.2f); p.cutoff = 1000;
            p.env_amt = 2.5f; p.unison = 2;),
    TDL_ROW("Tremolo Strings", -0.5f, p.lfo1.amp = 0.6f; p.lfo1.rate = 8; p.lfo1.pitch = 0;),
    TDL_ROW("Muted Trumpet", 1.0f, p.unison = 1; p.mono = true; p.mode = F::Bp; p.cutoff = 1200; p.reso = 0.35f;
            fenv(p, 0.03f, 0.3f, 0.4f, 0.2f); aenv(p, 0.03f, 0.3f, 0.85f, 0.2f); p.env_amt = 1.2f;
            p.osc2.level = 0.3f;),
    TDL_ROW("Orchestra Hit", -2.0f, fenv(p, 0.001f, 0.3f, 0, 0.5f); aenv(p, 0.001f, 0.5f, 0, 0.6f); p.cutoff = 2500;
            p.env_amt = 2; p.noise = 0.15f; p.osc2.semi = 12; p.nebulo.mix = 0.4f;),
    TDL_ROW("Sync Brass", -3.0f, p.sync = true; p.osc2.semi = 7; p.osc2.fine = 0; fenv(p, 0.05f, 0.5f, 0.5f, 0.3f);
            p.cutoff = 1800; p.env_amt = 1.5f; p.unison = 2;),
    TDL_ROW("Ensemble Pad", -1.5f, aenv(p, 0.8f, 1, 0.9f, 1.5f); pedal(p, 3, K::Chorus, 0.3f, 0.6f, 0.9f, 0.5f);
            p.unison = 4; p.detune = 0.2f;),
    TDL_ROW("Pizz Strings", 2.5f, fenv(p, 0.001f, 0.15f, 0, 0.15f); aenv(p, 0.001f, 0.3f, 0, 0.25f); p.cutoff = 1100;
            p.env_amt = 2.2f; p.unison = 2;),
    TDL_ROW("Saxish", -1.0f, p.unison = 1; p.mono = true; p.osc1.wave = W::Pulse; p.osc1.pw = 0.35f;
            p.osc2.level = 0.2f; p.mode = F::Bp; p.cutoff = 1300; p.reso = 0.3f; p.drive = 0.35f;
            aenv(p, 0.03f, 0.3f, 0.9f, 0.2f); fenv(p, 0.04f, 0.3f, 0.5f, 0.2f); p.glide = 0.04f;),
    TDL_ROW("Tape Strings", -0.5f, p.character.wobble = 0.4f; pedal(p, 4, K::Warp, 0.4f, 0.3f, 0.4f, 1);
            p.out.lpf = 6000;),
    TDL_ROW("Epic Brass", -5.0f, fenv(p, 0.1f, 0.8f, 0.6f, 0.5f); aenv(p, 0.08f, 0.8f, 0.9f, 0.6f); p.cutoff = 1200;
            p.env_amt = 2; p.drive = 0.35f; p.unison = 4; p.nebulo.mix = 0.35f; p.nebulo.decay = 4.5f;),
}};

// ------------------------------------------------------------- FX & Texture

const std::array<Row, 16> fx{{
    TDL_ROW("Random Bleeps", 0.0f, (void)p;),
    TDL_ROW("Riser", 5.7f, p.fenv.a = 4; p.fenv.d = 0.1f; p.fenv.s = 1; p.fenv.r = 1; p.aenv.a = 4; p.aenv.d = 0.1f;
            p.aenv.s = 1; p.aenv.r = 1; p.lfo1.rate = 0.2f; p.lfo1.cutoff = 0; p.lfo1.shape = L::Sine;
            p.noise = 0.5f; p.cutoff = 100; p.env_amt = 4; p.mode = F::Hp;),
    TDL_ROW("Downlifter", 4.0f, fenv(p, 0.001f, 4, 0, 1); aenv(p, 0.001f, 4, 0, 1); p.env_amt = 4; p.cutoff = 200;
            p.noise = 0.5f; p.mode = F::Hp; p.lfo1.cutoff = 0;),
    TDL_ROW("Laser", 1.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; p.noise = 0; fmop(p, 2, 0.8f, T::Both);
            openv(p, 0.001f, 0.2f, 0, 0.1f); aenv(p, 0.001f, 0.3f, 0, 0.2f); p.lfo1.shape = L::Saw;
            p.lfo1.rate = 8; p.lfo1.pitch = 2; p.lfo1.cutoff = 0; p.cutoff = 8000; p.env_amt = 0;),
    TDL_ROW("Radio Static", 1.0f, p.noise = 0.7f; p.osc1.level = 0.2f; p.osc2.level = 0; p.mode = F::Bp;
            p.cutoff = 2500; p.reso = 0.5f; pedal(p, 1, K::LoFi, 0.7f, 0.6f, 0.5f, 0.8f); p.lfo1.cutoff = 1.5f;
            p.lfo1.rate = 8;),
    TDL_ROW("Alien Choir", -1.0f, p.mode = F::Formant; p.cutoff = 600; p.reso = 0.55f; p.lfo1.cutoff = 1.5f;
            p.lfo1.rate = 0.5f; p.lfo1.shape = L::Sine; p.lfo1.pitch = 0.3f; p.ring = 0.3f; p.unison = 3;
            p.detune = 0.3f;),
    TDL_ROW("Wind", 4.0f, p.noise = 0.9f; p.osc1.level = 0; p.osc2.level = 0; p.mode = F::Bp; p.cutoff = 800;
            p.reso = 0.6f; p.lfo1.shape = L::Sine; p.lfo1.rate = 0.15f; p.lfo1.cutoff = 1.5f;
            aenv(p, 1.5f, 1, 1, 3);),
    TDL_ROW("Robot Voice", -2.0f, p.mode = F::Formant; p.ring = 0.5f; p.cutoff = 700; p.reso = 0.5f;
            p.lfo1.shape = L::Square; p.lfo1.rate = 6; p.lfo1.cutoff = 1.2f; p.osc2.wave = W::Saw;),
    TDL_ROW("Broken Tape", 0.0f, p.character.wobble = 0.9f; p.character.jitter = 0.4f;
            pedal(p, 4, K::Warp, 0.8f, 0.7f, 0.8f, 1); pedal(p, 1, K::LoFi, 0.5f, 0.5f, 0.5f, 0.6f);),
    TDL_ROW("Space Drone", 1.5f, aenv(p, 3, 2, 1, 5); p.nebulo.mix = 0.65f; p.nebulo.decay = 16; p.cutoff = 600;
            p.lfo1.shape = L::Sine; p.lfo1.rate = 0.05f; p.lfo1.cutoff = 1.5f; p.osc2.semi = -12;),
    TDL_ROW("Glitch", 0.0f, pedal(p, 1, K::Stutter, 0.7f, 0.6f, 0.5f, 1); p.lfo1.rate = 12; p.lfo1.pitch = 1;
            aenv(p, 0.001f, 0.2f, 0.3f, 0.1f);),
    TDL_ROW("Sonar", -6.0f, p.volume_db = -2; p.osc1.wave = W::Sine; p.osc2.level = 0; p.noise = 0;
            aenv(p, 0.001f, 1.5f, 0, 1.5f); pedal(p, 5, K::TapeEcho, 0.7f, 0.6f, 0.6f, 0.45f); p.lfo1.cutoff = 0;
            p.cutoff = 6000; p.env_amt = 0; verb(p, N::Hall, 0.45f, 6);),
    TDL_ROW("Metal Ring", -1.0f, p.ring = 0.8f; p.osc2.wave = W::Sine; p.osc2.semi = 13; p.osc1.wave = W::Sine;
            aenv(p, 0.001f, 3, 0, 2); p.cutoff = 5000; p.lfo1.cutoff = 0;),
    TDL_ROW("Frozen Texture", 0.5f, pedal(p, 2, K::Ice, 0.7f, 0.7f, 0.6f, 0.55f); verb(p, N::Shimmer, 0.6f, 15);
            aenv(p, 2, 2, 0.9f, 4);),
    TDL_ROW("Underwater", 3.0f, p.mode = F::Lp24; p.cutoff = 300; p.reso = 0.55f; p.lfo1.shape = L::Sine;
            p.lfo1.rate = 0.3f; p.lfo1.cutoff = 1.2f; pedal(p, 2, K::Phaser, 0.2f, 0.7f, 0.6f, 0.6f);
            p.out.lpf = 2500;),
    TDL_ROW("Hoover", -6.0f, p.osc1.wave = W::Hypersaw; p.hyper = 0.85f; p.osc2.wave = W::Saw; p.osc2.semi = -12;
            p.osc2.level = 0.5f; p.glide = 0.25f; p.lfo1.shape = L::Sine; p.lfo1.pitch = 0.3f; p.lfo1.rate = 4.5f;
            p.lfo1.cutoff = 0; p.mono = true; p.noise = 0; p.cutoff = 3000; aenv(p, 0.01f, 0.5f, 0.9f, 0.3f);
            p.unison = 3;),
}};

// The position is the category number that library() passes to base() and uses in category_names,
// so all three orders must change together. The spans point at the static arrays above and copy
// nothing. If category_count grew without a new list here, the last span would be empty and that
// category would add no patches from this list.
const std::array<std::span<const Row>, category_count> first_list{bass, lead, pad, keys, pluck, bell, strings, fx};

}  // namespace

// Builds the complete list again on each call and hands it to the caller by value. The first list
// is made from bases and rows, then merged by category with the second, and the Poly patches
// follow at the end.
std::vector<Entry> library() {
    // The first list: sixteen patches per category.
    std::vector<Entry> first;
    // Eight categories of sixteen rows make 128. It just saves reallocations; with more rows the
    // vector would grow as usual.
    first.reserve(128);
    for (unsigned c = 0; c < category_count; ++c)
        for (const Row& row : first_list[c]) {
            // A new base for every row, so the edits of one patch can't carry over into the next.
            P p = base(c);
            row.apply(p);
            // Has to come after apply, because a row may set the volume itself: Sonar enters here
            // with -2 and its offset of -6, not with the -10 of the base.
            p.volume_db = level(p.volume_db, row.offset);
            // The record is moved because p isn't used again; the next pass of the loop makes its
            // own.
            first.push_back({category_names[c], row.name, std::move(p)});
        }
    // Both lists are fetched before merging so that their sizes are known for the reservation
    // below.
    std::vector<Entry> second = synth_library_more::more();
    std::vector<Entry> poly = synth_library_poly::poly();

    // Per category its first-list patches, then its second-list patches;
    // the Poly patches close the list.
    std::vector<Entry> all;
    // The sum is an upper bound on what the loops append, so the entries are not relocated while
    // the list is filled.
    all.reserve(first.size() + second.size() + poly.size());
    // Walks both lists once per category instead of sorting, which keeps the order inside each
    // list. Pad, category 2, gets its patches from Warm Pad to Frozen Hall and then the second
    // list's pads.
    for (unsigned c = 0; c < category_count; ++c) {
        const std::string_view cat = category_names[c];
        // An entry matches in a single pass as long as the category names differ from each other,
        // so none is moved out twice.
        for (Entry& e : first)
            if (e.category == cat) all.push_back(std::move(e));
        // The match is by exact text. An entry whose category equals none of the names is appended
        // in no pass and doesn't reach the result, so the spelling must follow category_names.
        for (Entry& e : second)
            if (e.category == cat) all.push_back(std::move(e));
    }
    // No category test here: all Poly entries are appended, in the order in which they were
    // delivered.
    for (Entry& e : poly) all.push_back(std::move(e));
    return all;
}

}  // namespace synth_library
