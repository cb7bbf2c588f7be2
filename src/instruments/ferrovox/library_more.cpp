// The second list of generated factory patches: 48 more per category, styles
// and instruments built on the same eight category base records.
#include <array>
#include <span>

#include "instruments/ferrovox/library.hpp"
#include "instruments/ferrovox/library_edit.hpp"

namespace synth_library_more {

using namespace synth_library::edit;

namespace {

// ------------------------------------------------------------- Bass

const std::array<Row, 48> bass{{
    TDL_ROW("Plushen Sub", -5.6f, p.osc1.level = 0.9f; p.osc1.wave = W::Sine; p.osc2.semi = 12; p.osc2.fine = 0;
            p.osc2.pw = 0.5f; p.osc2.level = 0.15f; p.osc2.wave = W::Triangle; p.sub = 0.2f; p.cutoff = 900;
            p.drive = 0.15f; p.env_amt = 0.3f; pedal(p, 1, K::Tube, 0.3f, 0.6f, 0.4f, 1);),
    TDL_ROW("Techno Rumble", 2.2f, p.nebulo.mix = 0.35f; p.nebulo.decay = 4; p.nebulo.on = true; p.osc1.level = 0.7f;
            p.osc2.level = 0.3f; p.fenv.a = 0.001f; p.fenv.d = 0.12f; p.fenv.s = 0; p.fenv.r = 0.1f;
            p.aenv.a = 0.001f; p.aenv.d = 0.5f; p.aenv.s = 0.2f; p.aenv.r = 0.3f; p.out.hpf = 35; p.cutoff = 220;
            p.reso = 0.3f; p.env_amt = 1.2f; pedal(p, 1, K::Tube, 0.7f, 0.5f, 0.4f, 1);),
    TDL_ROW("Hardgroove Drive", -6.5f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 8; p.drive = 0.65f;
            p.cutoff = 600; p.reso = 0.35f; p.env_amt = 2; fenv(p, 0.001f, 0.14f, 0.05f, 0.1f);
            aenv(p, 0.001f, 0.3f, 0.4f, 0.1f); pedal(p, 1, K::Tube, 0.6f, 0.5f, 0.5f, 1);),
    TDL_ROW("Rolling Offbeat", 2.5f, fenv(p, 0.001f, 0.12f, 0, 0.08f); aenv(p, 0.001f, 0.22f, 0, 0.1f);
            p.cutoff = 480; p.reso = 0.35f; p.env_amt = 3.2f; p.osc2.level = 0.3f;),
    TDL_ROW("Psy Gallop", 3.0f, p.osc2.level = 0; p.sub = 0.3f; fenv(p, 0.001f, 0.09f, 0, 0.05f);
            aenv(p, 0.001f, 0.16f, 0, 0.06f); p.cutoff = 350; p.reso = 0.3f; p.env_amt = 4; p.key_track = 0.6f;),
    TDL_ROW("Neuro Snarl", -9.0f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 15; p.fm = 0.45f;
            p.drive = 0.8f; p.reso = 0.55f; p.cutoff = 900; p.lfo1.sync = true; p.lfo1.div = 12;
            p.lfo1.cutoff = 1.8f; p.lfo1.shape = L::Square; pedal(p, 1, K::Fuzz, 0.55f, 0.5f, 0.5f, 0.8f);
            p.unison = 2; p.detune = 0.15f;),
    TDL_ROW("Liquid Sub", 0.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Triangle; p.osc2.semi = 0; p.osc2.fine = 0;
            p.osc2.level = 0.3f; p.sub = 0.25f; p.cutoff = 1600; p.reso = 0.1f; p.drive = 0.1f; p.env_amt = 0.4f;
            p.glide = 0.06f;),
    TDL_ROW("Jungle Sine", 0.8f, p.osc1.wave = W::Sine; p.osc1.level = 0.95f; p.osc2.level = 0; p.sub = 0;
            p.cutoff = 3000; p.env_amt = 0; aenv(p, 0.001f, 0.9f, 0.6f, 0.15f); p.glide = 0.1f; p.drive = 0.2f;),
    TDL_ROW("Synthwave Eighths", -2.0f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 6;
            fenv(p, 0.001f, 0.16f, 0.1f, 0.1f); aenv(p, 0.001f, 0.25f, 0.3f, 0.1f); p.cutoff = 700; p.reso = 0.2f;
            p.env_amt = 2.4f; pedal(p, 3, K::Chorus, 0.2f, 0.3f, 0.6f, 0.25f);),
    TDL_ROW("Outrun Octaves", -3.0f, p.osc2.wave = W::Saw; p.osc2.semi = 12; p.osc2.fine = 0; p.osc2.level = 0.45f;
            p.sub = 0.2f; p.cutoff = 900; p.env_amt = 2.2f; fenv(p, 0.001f, 0.2f, 0.1f, 0.12f);),
    TDL_ROW("G-Funk Bottom", 0.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Triangle; p.osc2.semi = 0; p.osc2.fine = 0;
            p.osc2.level = 0.35f; p.sub = 0.4f; p.glide = 0.12f; p.cutoff = 1000; p.env_amt = 0.8f;
            p.lfo1.pitch = 0.08f; p.lfo1.rate = 5;),
    TDL_ROW("Trap 808 Long", -0.5f, p.osc1.wave = W::Sine; p.osc1.level = 1; p.osc2.level = 0; p.sub = 0;
            p.cutoff = 2500; p.env_amt = 0; aenv(p, 0.001f, 3, 0.2f, 0.6f); p.glide = 0.09f; p.drive = 0.3f;),
    TDL_ROW("808 Distorted", -6.5f, p.osc1.wave = W::Sine; p.osc1.level = 1; p.osc2.level = 0; p.sub = 0;
            p.cutoff = 3000; p.env_amt = 0; aenv(p, 0.001f, 2.2f, 0.2f, 0.4f); p.glide = 0.08f; p.drive = 0.7f;
            pedal(p, 1, K::Tube, 0.75f, 0.5f, 0.5f, 1);),
    TDL_ROW("Boom Bap Thump", 1.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Triangle; p.osc2.semi = 0;
            p.osc2.fine = 0; p.osc2.level = 0.3f; p.sub = 0.2f; aenv(p, 0.001f, 0.5f, 0.2f, 0.15f); p.cutoff = 800;
            p.env_amt = 1; pedal(p, 1, K::LoFi, 0.3f, 0.3f, 0.4f, 0.5f);),
    TDL_ROW("Electro Pulse Bass", -2.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.35f; p.osc2.level = 0.3f;
            fenv(p, 0.001f, 0.12f, 0.05f, 0.1f); p.cutoff = 500; p.reso = 0.45f; p.env_amt = 3;),
    TDL_ROW("Miami Boom", -1.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; p.sub = 0.2f;
            aenv(p, 0.001f, 1.6f, 0.3f, 0.3f); p.glide = 0.05f; p.cutoff = 1800; p.env_amt = 0.3f; p.drive = 0.4f;),
    TDL_ROW("Eurodance Bounce", -3.0f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 7;
            fenv(p, 0.001f, 0.14f, 0.05f, 0.1f); aenv(p, 0.001f, 0.2f, 0.2f, 0.08f); p.cutoff = 650;
            p.reso = 0.3f; p.env_amt = 2.8f; p.mono = false; p.unison = 2; p.detune = 0.12f;),
    TDL_ROW("Italo Pulse", -2.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.45f; p.osc2.semi = 0; p.osc2.fine = 5;
            fenv(p, 0.001f, 0.15f, 0.1f, 0.1f); aenv(p, 0.001f, 0.25f, 0.2f, 0.1f); p.cutoff = 800;
            p.env_amt = 2; pedal(p, 5, K::TapeEcho, 0.35f, 0.3f, 0.3f, 0.2f);),
    TDL_ROW("Dub Rooted", 0.5f, p.osc1.wave = W::Sine; p.osc2.wave = W::Triangle; p.osc2.semi = 0; p.osc2.fine = 0;
            p.osc2.level = 0.25f; p.sub = 0.4f; p.cutoff = 500; p.reso = 0.1f; p.env_amt = 0.5f; p.drive = 0.2f;),
    TDL_ROW("Slap Synth Bass", -2.5f, fenv(p, 0.001f, 0.1f, 0.2f, 0.1f); aenv(p, 0.001f, 0.4f, 0.45f, 0.1f);
            p.cutoff = 650; p.reso = 0.35f; p.env_amt = 3.6f; p.vel_filter = 0.8f; p.osc2.semi = 0;
            p.osc2.wave = W::Saw;),
    TDL_ROW("Clavi Bass", -1.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.2f; p.osc2.level = 0.2f;
            fenv(p, 0.001f, 0.1f, 0.1f, 0.08f); aenv(p, 0.001f, 0.3f, 0.3f, 0.08f); p.cutoff = 900; p.reso = 0.3f;
            p.env_amt = 2.8f; p.mode = F::Lp12;),
    TDL_ROW("Fat Unison Saw", -3.5f, p.volume_db = -11; p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 9;
            p.unison = 4; p.detune = 0.22f; p.spread = 0.5f; p.cutoff = 800; p.env_amt = 1.6f; p.drive = 0.35f;),
    TDL_ROW("Hoover Low", -8.0f, p.osc1.wave = W::Hypersaw; p.hyper = 0.8f; p.osc2.wave = W::Saw; p.osc2.fine = 0;
            p.cutoff = 1400; p.reso = 0.15f; p.env_amt = 0.8f; p.glide = 0.2f; p.lfo1.pitch = 0.2f;
            p.lfo1.rate = 4;),
    TDL_ROW("Dark Reese", -5.5f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 25; p.osc2.level = 0.75f;
            p.sub = 0.3f; p.cutoff = 400; p.reso = 0.2f; p.env_amt = 0.3f; p.unison = 2; p.detune = 0.3f;
            p.lfo2.cutoff = 0.3f; p.lfo2.rate = 0.15f;),
    TDL_ROW("Reese Pressure", -8.0f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 20; p.osc2.level = 0.7f;
            p.drive = 0.55f; p.cutoff = 600; p.reso = 0.35f; p.env_amt = 0.5f; p.unison = 2; p.detune = 0.35f;
            pedal(p, 4, K::Warp, 0.3f, 0.3f, 0.3f, 1);),
    TDL_ROW("Foghorn", -6.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.3f; p.osc2.wave = W::Saw; p.osc2.fine = 8;
            p.osc2.level = 0.6f; p.drive = 0.6f; p.cutoff = 380; p.reso = 0.3f; p.env_amt = 0.6f;
            aenv(p, 0.05f, 0.6f, 0.9f, 0.4f); fenv(p, 0.08f, 0.8f, 0.4f, 0.4f);),
    TDL_ROW("Slow Wub", -2.5f, p.lfo1.shape = L::Sine; p.lfo1.sync = true; p.lfo1.div = 6; p.lfo1.cutoff = 2.8f;
            p.cutoff = 250; p.reso = 0.55f; p.drive = 0.4f; p.env_amt = 0.3f; p.osc2.wave = W::Saw;),
    TDL_ROW("Yoi Bass", -5.0f, p.mode = F::Formant; p.cutoff = 400; p.reso = 0.6f; p.lfo1.shape = L::Sine;
            p.lfo1.sync = true; p.lfo1.div = 9; p.lfo1.cutoff = 1.6f; p.osc2.wave = W::Saw; p.osc2.semi = 0;
            p.osc2.fine = 12; p.drive = 0.5f; p.env_amt = 0;),
    TDL_ROW("Talking Bass", -3.0f, p.mode = F::Formant; p.cutoff = 300; p.reso = 0.5f; p.env_amt = 2.4f;
            fenv(p, 0.01f, 0.3f, 0.2f, 0.2f); p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 6;),
    TDL_ROW("Metal Bass", -9.5f, p.fm = 0.5f; p.ring = 0.3f; p.drive = 0.7f; p.cutoff = 1200; p.reso = 0.3f;
            p.env_amt = 1.4f; p.osc2.wave = W::Saw; p.osc2.semi = 7; p.osc2.fine = 0;
            pedal(p, 1, K::Fuzz, 0.45f, 0.5f, 0.5f, 0.6f);),
    TDL_ROW("FM Slap", -2.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; fmop(p, 2, 0.55f, T::Osc1);
            p.fm_op.feedback = 0.2f; openv(p, 0.001f, 0.12f, 0.05f, 0.1f); p.fm_op.vel = 0.8f; p.cutoff = 3000;
            p.env_amt = 0.5f; aenv(p, 0.001f, 0.4f, 0.4f, 0.1f);),
    TDL_ROW("DX Solid Bass", -3.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; p.sub = 0.2f; fmop(p, 1, 0.4f, T::Osc1);
            p.fm_op.feedback = 0.35f; openv(p, 0.001f, 0.5f, 0.25f, 0.2f); p.cutoff = 4000; p.env_amt = 0;),
    TDL_ROW("Bell Bass", -1.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 12; p.osc2.fine = 0;
            p.osc2.level = 0.3f; fmop(p, 3.5f, 0.3f, T::Osc1); openv(p, 0.001f, 0.4f, 0, 0.3f); p.cutoff = 4000;
            p.env_amt = 0; aenv(p, 0.001f, 0.9f, 0.4f, 0.2f);),
    TDL_ROW("Drawbar Bass", -3.5f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 12; p.osc2.fine = 0;
            p.osc2.level = 0.4f; p.sub = 0.4f; p.cutoff = 5000; p.env_amt = 0; aenv(p, 0.003f, 0.1f, 1, 0.06f);
            pedal(p, 1, K::Tube, 0.35f, 0.4f, 0.6f, 1);),
    TDL_ROW("House Stab Bass", 0.0f, p.osc2.wave = W::Saw; p.osc2.semi = 12; p.osc2.fine = 0; p.osc2.level = 0.4f;
            fenv(p, 0.001f, 0.15f, 0, 0.1f); aenv(p, 0.001f, 0.3f, 0, 0.12f); p.cutoff = 700; p.reso = 0.3f;
            p.env_amt = 3; p.mono = false; verb(p, N::Room, 0.15f, 1);),
    TDL_ROW("Acid Squelch", -5.0f, p.mode = F::Acid; p.osc2.level = 0; p.sub = 0; p.cutoff = 300; p.reso = 0.85f;
            p.drive = 0.55f; p.env_amt = 4.5f; fenv(p, 0.001f, 0.18f, 0, 0.1f); p.glide = 0.06f;
            pedal(p, 1, K::Tube, 0.55f, 0.5f, 0.5f, 1);),
    TDL_ROW("Acid Drift", -3.0f, p.mode = F::Acid; p.osc2.level = 0; p.sub = 0; p.cutoff = 500; p.reso = 0.7f;
            p.drive = 0.35f; p.env_amt = 2; p.lfo2.cutoff = 0.8f; p.lfo2.rate = 0.1f; p.glide = 0.04f;
            pedal(p, 5, K::TapeEcho, 0.4f, 0.45f, 0.4f, 0.25f);),
    TDL_ROW("Phat Square", -6.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.pw = 0.5f; p.osc2.semi = 0;
            p.osc2.fine = 10; p.sub = 0.45f; p.cutoff = 700; p.env_amt = 1.8f; p.drive = 0.4f;),
    TDL_ROW("Drifting Moog", -3.5f, p.mode = F::Ladder; p.cutoff = 450; p.reso = 0.35f; p.drive = 0.4f;
            p.env_amt = 2.2f; p.character.drift = 0.35f; p.character.wobble = 0.15f; p.osc2.wave = W::Saw;
            p.osc2.fine = 6;),
    TDL_ROW("Tape Saturated", -6.0f, p.drive = 0.5f; p.cutoff = 700; pedal(p, 1, K::Tube, 0.55f, 0.5f, 0.5f, 1);
            pedal(p, 4, K::Warp, 0.3f, 0.25f, 0.3f, 1); p.character.wobble = 0.25f; p.out.lpf = 8000;),
    TDL_ROW("Crushed Sub", -2.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; p.sub = 0.4f; p.cutoff = 2200;
            p.env_amt = 0.2f; pedal(p, 1, K::LoFi, 0.6f, 0.5f, 0.5f, 0.7f);),
    TDL_ROW("Garage Organ Bass", -2.0f, p.osc1.wave = W::Sine; p.osc2.semi = 12; p.osc2.fine = 0; p.osc2.pw = 0.5f;
            p.osc2.level = 0.3f; p.sub = 0.3f; aenv(p, 0.002f, 0.3f, 0.7f, 0.06f); p.cutoff = 1500;
            p.env_amt = 1.2f; fenv(p, 0.001f, 0.15f, 0.3f, 0.1f);),
    TDL_ROW("Grime Square", -5.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.level = 0; p.sub = 0.3f;
            aenv(p, 0.001f, 0.5f, 0.5f, 0.08f); p.cutoff = 2500; p.env_amt = 0.5f; p.glide = 0.03f;
            p.drive = 0.4f;),
    TDL_ROW("Funk Fingers", 0.5f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 0;
            p.osc2.level = 0.25f; fenv(p, 0.001f, 0.2f, 0.2f, 0.1f); aenv(p, 0.001f, 0.6f, 0.4f, 0.08f);
            p.cutoff = 600; p.reso = 0.15f; p.env_amt = 1.6f; p.vel_filter = 0.6f;),
    TDL_ROW("Disco Octaves", -3.5f, p.osc2.wave = W::Saw; p.osc2.semi = 12; p.osc2.fine = 0; fenv(p, 0.001f, 0.15f, 0.2f, 0.1f);
            aenv(p, 0.001f, 0.25f, 0.5f, 0.08f); p.cutoff = 900; p.reso = 0.2f; p.env_amt = 2; p.mono = false;),
    TDL_ROW("Zap Bass", -3.0f, p.osc2.level = 0; fmop(p, 2, 0.8f, T::Both); openv(p, 0.001f, 0.06f, 0, 0.05f);
            p.cutoff = 1500; p.reso = 0.4f; p.env_amt = 4; fenv(p, 0.001f, 0.08f, 0.1f, 0.1f);),
    TDL_ROW("Upright Synth", 2.5f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.semi = 0; p.osc2.fine = 0;
            p.osc2.level = 0.3f; p.sub = 0.2f; fenv(p, 0.001f, 0.25f, 0, 0.2f); aenv(p, 0.001f, 0.9f, 0, 0.25f);
            p.cutoff = 500; p.env_amt = 2; p.vel_amp = 0.8f; p.mono = false;),
    TDL_ROW("Cinematic Low End", -3.5f, p.osc2.wave = W::Saw; p.osc2.fine = 6; p.osc2.level = 0.6f; p.sub = 0.45f;
            aenv(p, 0.3f, 1.5f, 0.9f, 2); fenv(p, 0.5f, 2, 0.5f, 2); p.cutoff = 300; p.reso = 0.2f;
            p.env_amt = 1.5f; verb(p, N::Hall, 0.3f, 5); p.mono = false;),
}};

// ------------------------------------------------------------- Lead

const std::array<Row, 48> lead{{
    TDL_ROW("Supersaw Anthem", 0.3f, p.nebulo.on = true; p.osc1.wave = W::Hypersaw; p.osc2.semi = 12; p.osc2.fine = 5;
            p.osc2.level = 0.3f; p.hyper = 0.7f; p.cutoff = 5500; p.detune = 0.2f; p.mono = false; p.unison = 4;
            pedal(p, 3, K::Chorus, 0.25f, 0.4f, 0.9f, 0.3f);),
    TDL_ROW("Trance Pluck Lead", 3.2f, p.nebulo.mix = 0.25f; p.nebulo.decay = 2.5f; p.nebulo.mode = N::Plate;
            p.nebulo.on = true; p.osc1.wave = W::Hypersaw; p.fenv.a = 0.001f; p.fenv.d = 0.25f; p.fenv.s = 0.15f;
            p.fenv.r = 0.2f; p.aenv.a = 0.001f; p.aenv.d = 0.5f; p.aenv.s = 0.3f; p.aenv.r = 0.3f; p.cutoff = 900;
            p.env_amt = 3; p.mono = false; pedal(p, 5, K::TapeEcho, 0.45f, 0.45f, 0.2f, 0.35f);),
    TDL_ROW("Synthwave Hero", -4.0f, p.osc2.fine = 7; p.cutoff = 3000; pedal(p, 3, K::Chorus, 0.3f, 0.6f, 0.8f, 0.4f);
            verb(p, N::Hall, 0.3f, 3); p.lfo1.pitch = 0.08f;),
    TDL_ROW("Retro Brass Lead", -2.5f, fenv(p, 0.05f, 0.5f, 0.5f, 0.3f); p.aenv.a = 0.03f; p.cutoff = 1200;
            p.env_amt = 2; p.unison = 1; p.osc2.fine = 6;),
    TDL_ROW("G-Funk Whine", 2.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; p.unison = 1; p.glide = 0.15f;
            p.lfo1.pitch = 0.25f; p.lfo1.rate = 5; p.cutoff = 3000; p.env_amt = 0;),
    TDL_ROW("Acid Lead", -4.0f, p.mode = F::Acid; p.cutoff = 600; p.reso = 0.75f; p.drive = 0.4f; p.env_amt = 3;
            fenv(p, 0.001f, 0.25f, 0.1f, 0.2f); p.unison = 1; p.osc2.level = 0;),
    TDL_ROW("Detroit Sync", -4.0f, p.sync = true; p.osc2.semi = 5; p.osc2.fine = 0; p.cutoff = 3500; p.mono = false;
            p.unison = 1; verb(p, N::Plate, 0.2f, 1.8f);),
    TDL_ROW("Mono Sync Scream", -8.5f, p.sync = true; p.osc2.semi = 19; p.osc2.fine = 0; p.drive = 0.6f;
            p.cutoff = 5000; p.reso = 0.35f; pedal(p, 1, K::Tube, 0.6f, 0.5f, 0.5f, 1);),
    TDL_ROW("Lucky Lead", -3.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.3f; p.osc2.fine = 6; p.cutoff = 2200;
            p.glide = 0.12f; p.lfo1.pitch = 0.1f; p.mode = F::Ladder;),
    TDL_ROW("Funky Squarewave", -1.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.level = 0; p.unison = 1;
            fenv(p, 0.001f, 0.2f, 0.3f, 0.15f); p.cutoff = 1500; p.reso = 0.35f; p.env_amt = 2.4f;
            p.glide = 0.02f;),
    TDL_ROW("Pipe Flute", 2.5f, p.osc1.wave = W::Sine; p.osc2.wave = W::Triangle; p.osc2.semi = 12; p.osc2.fine = 0;
            p.osc2.level = 0.2f; p.noise = 0.08f; p.unison = 1; aenv(p, 0.04f, 0.3f, 0.9f, 0.3f); p.cutoff = 4000;
            p.env_amt = 0; p.lfo1.pitch = 0.08f;),
    TDL_ROW("Pan Flute Breath", 3.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; p.noise = 0.18f; p.unison = 1;
            aenv(p, 0.06f, 0.3f, 0.85f, 0.35f); p.cutoff = 5000; p.env_amt = 0.5f; verb(p, N::Room, 0.25f, 1.5f);
            p.lfo1.pitch = 0.06f;),
    TDL_ROW("Ocarina", 3.5f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 12; p.osc2.fine = 0;
            p.osc2.level = 0.1f; p.noise = 0.04f; p.unison = 1; aenv(p, 0.03f, 0.2f, 0.95f, 0.2f); p.cutoff = 3000;
            p.env_amt = 0; p.lfo1.pitch = 0.1f;),
    TDL_ROW("Theremin", 3.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; p.unison = 1; p.glide = 0.3f;
            p.lfo1.pitch = 0.3f; p.lfo1.rate = 6; p.cutoff = 8000; p.env_amt = 0; aenv(p, 0.08f, 0.3f, 1, 0.4f);
            verb(p, N::Hall, 0.3f, 3);),
    TDL_ROW("Hard Techno Screech", -6.0f, p.volume_db = -11; p.drive = 0.85f; p.reso = 0.65f; p.cutoff = 2500;
            p.fm = 0.4f; pedal(p, 1, K::Fuzz, 0.7f, 0.6f, 0.5f, 0.8f); p.unison = 1;),
    TDL_ROW("Rave Siren", -5.0f, p.lfo1.pitch = 1.5f; p.lfo1.rate = 0.6f; p.lfo1.shape = L::Triangle; p.osc2.semi = 12;
            p.osc2.fine = 0; p.cutoff = 3500; verb(p, N::Hall, 0.3f, 3);),
    TDL_ROW("Neuro Lead", -8.0f, p.fm = 0.55f; p.drive = 0.65f; p.cutoff = 1800; p.reso = 0.45f; p.lfo1.sync = true;
            p.lfo1.div = 12; p.lfo1.cutoff = 1.5f; p.lfo1.shape = L::Square;
            pedal(p, 4, K::Warp, 0.4f, 0.35f, 0.35f, 1);),
    TDL_ROW("Chiptune Arp Lead", -4.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.125f; p.osc2.level = 0; p.unison = 1;
            p.glide = 0; p.cutoff = 14000; p.env_amt = 0; p.reso = 0; p.drive = 0;
            aenv(p, 0.001f, 0.15f, 0.6f, 0.05f);),
    TDL_ROW("Gameboy Square", -4.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.level = 0; p.unison = 1;
            p.glide = 0; p.cutoff = 10000; p.env_amt = 0; p.drive = 0; pedal(p, 1, K::LoFi, 0.6f, 0.5f, 0.3f, 0.7f);),
    TDL_ROW("Saw Unison Lead", -8.0f, p.unison = 5; p.detune = 0.22f; p.spread = 0.7f; p.cutoff = 3500;
            p.osc2.level = 0.3f;),
    TDL_ROW("Big Room Lead", -6.0f, p.volume_db = -11; p.osc1.wave = W::Hypersaw; p.hyper = 0.75f; p.unison = 4;
            p.detune = 0.2f; p.spread = 0.8f; p.cutoff = 5000; p.drive = 0.4f; verb(p, N::Hall, 0.35f, 3.5f);
            p.mono = false;),
    TDL_ROW("Future Bass Lead", -6.5f, p.osc1.wave = W::Hypersaw; p.hyper = 0.6f; p.unison = 3; p.cutoff = 3500;
            p.lfo1.pitch = 0.12f; p.glide = 0.06f; pedal(p, 3, K::Chorus, 0.3f, 0.5f, 0.8f, 0.35f);
            verb(p, N::Plate, 0.25f, 2.2f);),
    TDL_ROW("Vocal Chop Lead", -2.5f, p.mode = F::Formant; p.cutoff = 700; p.reso = 0.55f; p.env_amt = 1;
            fenv(p, 0.005f, 0.2f, 0.4f, 0.15f); aenv(p, 0.002f, 0.2f, 0.7f, 0.1f); p.unison = 1;
            p.lfo1.cutoff = 0.5f; p.lfo1.rate = 4;),
    TDL_ROW("Mini Bright Lead", -3.5f, p.mode = F::Ladder; p.cutoff = 4500; p.reso = 0.3f; p.env_amt = 1.2f;
            p.unison = 1; p.osc2.semi = 12; p.osc2.fine = 3; p.osc2.level = 0.4f;),
    TDL_ROW("Hollow Triangle", 2.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Triangle; p.osc2.semi = 12;
            p.osc2.fine = 0; p.osc2.level = 0.3f; p.cutoff = 5000; p.env_amt = 0.5f; p.unison = 1;),
    TDL_ROW("Phaser Lead", -3.0f, pedal(p, 2, K::Phaser, 0.35f, 0.7f, 0.5f, 0.6f); p.cutoff = 3000;),
    TDL_ROW("Flanged Lead", -3.0f, pedal(p, 2, K::Flanger, 0.3f, 0.6f, 0.6f, 0.5f); p.cutoff = 3200;),
    TDL_ROW("Ring Lead", -3.5f, p.ring = 0.5f; p.osc2.semi = 7; p.osc2.fine = 0; p.cutoff = 4500; p.unison = 1;),
    TDL_ROW("Cosmic Glide", -1.0f, p.glide = 0.25f; p.lfo1.pitch = 0.2f; verb(p, N::Shimmer, 0.4f, 6);
            pedal(p, 5, K::TapeEcho, 0.6f, 0.5f, 0.45f, 0.35f); p.cutoff = 3000; p.osc1.wave = W::Triangle;),
    TDL_ROW("Starlight Lead", 0.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.semi = 12;
            p.osc2.fine = 0; p.osc2.level = 0.3f; verb(p, N::Bloom, 0.4f, 5); p.cutoff = 5000;
            p.out.spread = 0.5f;),
    TDL_ROW("FM Wood Lead", 1.5f, p.osc1.wave = W::Sine; p.osc2.level = 0; p.unison = 1; fmop(p, 3, 0.3f, T::Osc1);
            p.fm_op.feedback = 0.1f; openv(p, 0.001f, 0.3f, 0.2f, 0.2f); p.fm_op.vel = 0.6f; p.cutoff = 5000;
            p.env_amt = 0; aenv(p, 0.01f, 0.3f, 0.8f, 0.2f);),
    TDL_ROW("Oboe Synth", -0.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.15f; p.osc2.level = 0; p.unison = 1;
            p.mode = F::Bp; p.cutoff = 1400; p.reso = 0.35f; p.env_amt = 0.5f; aenv(p, 0.04f, 0.3f, 0.9f, 0.2f);
            p.lfo1.pitch = 0.08f;),
    TDL_ROW("Clarinet Synth", -1.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.level = 0; p.unison = 1;
            p.cutoff = 1800; p.env_amt = 0.4f; p.reso = 0.1f; aenv(p, 0.03f, 0.2f, 0.95f, 0.2f);
            p.lfo1.pitch = 0.05f;),
    TDL_ROW("Harmonica Lead", -2.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.3f; p.osc2.wave = W::Pulse;
            p.osc2.pw = 0.35f; p.osc2.fine = 12; p.mode = F::Bp; p.cutoff = 1500; p.reso = 0.4f; p.lfo1.amp = 0.2f;
            p.lfo1.rate = 5; aenv(p, 0.02f, 0.3f, 0.8f, 0.2f); p.unison = 1;),
    TDL_ROW("Guitar Lead Synth", -7.5f, p.drive = 0.6f; pedal(p, 1, K::Tube, 0.65f, 0.5f, 0.55f, 1);
            pedal(p, 6, K::Cabinet, 0.3f, 0.5f, 0.3f, 1); p.cutoff = 3000; p.reso = 0.3f; p.lfo1.pitch = 0.15f;
            p.unison = 1;),
    TDL_ROW("Wailing Fifth", -5.0f, p.osc2.semi = 7; p.osc2.fine = 0; p.osc2.level = 0.55f; p.glide = 0.1f;
            p.lfo1.pitch = 0.15f; p.cutoff = 3000; p.drive = 0.4f;),
    TDL_ROW("Euro Hook", -6.0f, p.osc2.semi = 12; p.osc2.fine = 4; p.unison = 3; p.detune = 0.18f; p.mono = false;
            fenv(p, 0.001f, 0.25f, 0.3f, 0.2f); p.cutoff = 2200; p.env_amt = 2; verb(p, N::Hall, 0.25f, 2.5f);),
    TDL_ROW("Dirty Hip-Hop Lead", -4.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.4f; p.osc2.level = 0.3f;
            pedal(p, 1, K::LoFi, 0.5f, 0.4f, 0.5f, 0.7f); p.drive = 0.45f; p.cutoff = 2000; p.unison = 1;
            p.glide = 0.08f;),
    TDL_ROW("Bell Lead", 0.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 0;
            p.osc2.level = 0.25f; fmop(p, 3.5f, 0.35f, T::Osc1); openv(p, 0.001f, 0.6f, 0.15f, 0.4f);
            p.cutoff = 8000; p.env_amt = 0; p.unison = 1;),
    TDL_ROW("Tape Lead", -3.5f, p.character.wobble = 0.45f; p.character.drift = 0.2f;
            pedal(p, 4, K::Warp, 0.45f, 0.35f, 0.4f, 1); p.cutoff = 2200; p.out.lpf = 7500;),
    TDL_ROW("Breathy Pulse", -2.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.35f; p.noise = 0.15f; p.cutoff = 2000;
            p.unison = 1; aenv(p, 0.03f, 0.3f, 0.85f, 0.3f);),
    TDL_ROW("Resonant Sweep Lead", -4.5f, p.reso = 0.65f; p.cutoff = 800; p.env_amt = 3;
            fenv(p, 0.2f, 1.2f, 0.3f, 0.5f);),
    TDL_ROW("Stutter Lead", -3.5f, pedal(p, 1, K::Stutter, 0.5f, 0.5f, 0.3f, 1); p.cutoff = 3000;),
    TDL_ROW("Detuned Mono", -5.0f, p.osc2.fine = 22; p.detune = 0.3f; p.cutoff = 2400;),
    TDL_ROW("Blade Runner Lead", -2.5f, p.osc2.fine = 12; p.glide = 0.12f; p.lfo1.pitch = 0.12f;
            verb(p, N::Hall, 0.45f, 7); pedal(p, 3, K::Chorus, 0.25f, 0.4f, 0.8f, 0.35f); p.cutoff = 2000;
            p.unison = 1;),
    TDL_ROW("Mod Wheel Wah", -2.5f, p.mode = F::Bp; p.cutoff = 1200; p.reso = 0.55f; p.lfo1.cutoff = 1.2f;
            p.lfo1.rate = 3.5f; p.env_amt = 0.6f;),
    TDL_ROW("Sine Squeal", 2.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 0;
            p.osc2.level = 0.2f; p.unison = 1; p.drive = 0.3f; p.glide = 0.1f; p.lfo1.pitch = 0.2f;
            p.cutoff = 9000; p.env_amt = 0;),
    TDL_ROW("Ice Lead", -1.5f, p.osc1.wave = W::Triangle; pedal(p, 2, K::Ice, 0.5f, 0.5f, 0.5f, 0.4f);
            verb(p, N::Shimmer, 0.35f, 5); p.cutoff = 4500;),
}};

// ------------------------------------------------------------- Pad

const std::array<Row, 48> pad{{
    TDL_ROW("Synthwave Sunset", 5.1f, p.nebulo.mix = 0.4f; p.nebulo.decay = 6; p.osc1.wave = W::Saw; p.osc2.semi = 0;
            p.osc2.fine = 9; p.osc2.level = 0.6f; p.cutoff = 1500; p.unison = 4;
            pedal(p, 3, K::Chorus, 0.3f, 0.7f, 1, 0.55f);),
    TDL_ROW("Trance Pad", 6.9f, p.nebulo.mix = 0.4f; p.aenv.a = 0.3f; p.aenv.d = 1; p.aenv.s = 0.9f; p.aenv.r = 1.8f;
            p.hyper = 0.75f; p.cutoff = 3000; p.unison = 4;),
    TDL_ROW("Gated Trance Pad", 1.0f, p.lfo1.shape = L::Square; p.lfo1.sync = true; p.lfo1.div = 12; p.lfo1.amp = 1;
            aenv(p, 0.01f, 0.5f, 1, 0.3f); p.hyper = 0.7f; p.cutoff = 3500;),
    TDL_ROW("Sidechain Pump Pad", 1.5f, p.lfo1.shape = L::Saw; p.lfo1.sync = true; p.lfo1.div = 6; p.lfo1.amp = 0.8f;
            aenv(p, 0.05f, 1, 0.9f, 0.6f); p.cutoff = 2800;),
    TDL_ROW("Ambient Wash", 1.5f, verb(p, N::Cloud, 0.6f, 12); aenv(p, 2.5f, 3, 0.9f, 5); p.cutoff = 1400;
            p.lfo2.cutoff = 0.5f; p.lfo2.rate = 0.06f;),
    TDL_ROW("Endless Shimmer", 0.5f, verb(p, N::Shimmer, 0.6f, 16); p.nebulo.shimmer = 0.8f;
            aenv(p, 2, 3, 0.9f, 6); p.cutoff = 2500;),
    TDL_ROW("Fifth Shimmer", 0.0f, p.osc2.semi = 7; p.osc2.fine = 0; p.osc2.level = 0.4f; verb(p, N::Shimmer, 0.5f, 10);
            p.nebulo.interval = 7; p.cutoff = 2200;),
    TDL_ROW("Blade Pad", -1.5f, p.osc1.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 12; p.osc2.level = 0.6f;
            p.nebulo.mix = 0.55f; p.nebulo.decay = 9; p.lfo2.cutoff = 0.5f; p.lfo2.rate = 0.1f; p.cutoff = 1500;
            p.env_amt = 1.5f; fenv(p, 2, 3, 0.4f, 3);),
    TDL_ROW("Interstellar Organ", 1.5f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.fine = 0;
            p.osc2.level = 0.4f; p.sub = 0.3f; p.unison = 1; p.cutoff = 6000; p.env_amt = 0;
            p.nebulo.mix = 0.5f; p.nebulo.decay = 9; aenv(p, 0.8f, 1, 1, 2.5f);),
    TDL_ROW("Dune Pad", 0.5f, p.osc1.wave = W::Saw; p.mode = F::Bp; p.cutoff = 900; p.reso = 0.35f;
            p.lfo2.cutoff = 0.8f; p.lfo2.rate = 0.07f; p.character.drift = 0.3f; verb(p, N::Cloud, 0.45f, 8);),
    TDL_ROW("Tension Strings Pad", -1.0f, p.osc1.wave = W::Saw; p.osc2.semi = 1; p.osc2.fine = 0; p.osc2.level = 0.4f;
            p.cutoff = 1800; p.lfo1.pitch = 0.08f; p.lfo1.rate = 6; aenv(p, 1, 1, 0.9f, 2);),
    TDL_ROW("Heavenly Choir", -0.5f, p.mode = F::Formant; p.cutoff = 800; p.reso = 0.4f; p.nebulo.mix = 0.55f;
            p.nebulo.decay = 8; p.osc1.wave = W::Saw; aenv(p, 1.2f, 2, 0.9f, 3);),
    TDL_ROW("Aah Vocal Pad", -0.5f, p.mode = F::Formant; p.cutoff = 650; p.reso = 0.5f; p.osc1.wave = W::Saw;
            p.osc2.semi = 0; p.osc2.fine = 9; p.osc2.level = 0.5f;),
    TDL_ROW("Ooh Vocal Pad", 2.0f, p.mode = F::Formant; p.cutoff = 300; p.reso = 0.5f; p.osc1.wave = W::Triangle;
            p.osc2.wave = W::Triangle; p.osc2.semi = 0; p.osc2.fine = 7; p.osc2.level = 0.5f;),
    TDL_ROW("Polysynth 80s", -1.0f, p.osc1.wave = W::Saw; p.osc2.wave = W::Pulse; p.osc2.semi = 0; p.osc2.fine = 7;
            p.osc2.pw = 0.35f; p.osc2.level = 0.5f; aenv(p, 0.2f, 1, 0.8f, 1.2f); fenv(p, 0.2f, 1, 0.4f, 1);
            p.env_amt = 1.4f; p.cutoff = 1600; pedal(p, 3, K::Chorus, 0.35f, 0.6f, 0.9f, 0.5f);),
    TDL_ROW("PWM Strings Pad", -1.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.4f; p.osc2.wave = W::Pulse;
            p.osc2.pw = 0.45f; p.osc2.semi = 0; p.osc2.level = 0.5f; p.lfo1.pw = 0.3f; p.lfo1.rate = 0.5f;
            p.cutoff = 2200;),
    TDL_ROW("Glimmer Pop Haze", 2.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.cutoff = 3000;
            verb(p, N::Bloom, 0.5f, 7); pedal(p, 4, K::Warp, 0.3f, 0.25f, 0.3f, 1); p.character.wobble = 0.2f;),
    TDL_ROW("Lo-Fi Cassette Pad", 1.0f, p.character.wobble = 0.6f; p.character.drift = 0.4f;
            pedal(p, 1, K::LoFi, 0.5f, 0.4f, 0.5f, 0.6f); pedal(p, 4, K::Warp, 0.6f, 0.5f, 0.6f, 1);
            p.cutoff = 1300; p.out.lpf = 5000; p.out.hpf = 100;),
    TDL_ROW("Granular Ice", 1.5f, p.noise = 0.15f; pedal(p, 2, K::Ice, 0.7f, 0.65f, 0.6f, 0.55f);
            verb(p, N::Cloud, 0.55f, 11); p.osc1.wave = W::Triangle; p.cutoff = 3500;),
    TDL_ROW("Frozen Bloom", 0.5f, verb(p, N::Bloom, 0.6f, 14); pedal(p, 2, K::Ice, 0.5f, 0.5f, 0.5f, 0.4f);
            aenv(p, 1.8f, 2, 0.9f, 4.5f); p.cutoff = 2600;),
    TDL_ROW("Analog Strings Pad", -1.0f, p.osc1.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = -6; p.osc2.level = 0.6f;
            p.cutoff = 2000; p.character.drift = 0.3f; aenv(p, 0.7f, 1, 0.9f, 1.8f);),
    TDL_ROW("Dark Matter", 3.0f, p.osc2.semi = -12; p.osc2.level = 0.5f; p.cutoff = 350; p.reso = 0.35f; p.ring = 0.15f;
            verb(p, N::Cloud, 0.55f, 12); p.lfo2.cutoff = 0.8f; p.lfo2.rate = 0.04f;),
    TDL_ROW("Horror Cluster", 0.0f, p.osc2.semi = 1; p.osc2.fine = 0; p.osc2.level = 0.6f; p.ring = 0.3f;
            p.cutoff = 900; p.lfo1.pitch = 0.3f; p.lfo1.rate = 0.3f; p.nebulo.mix = 0.5f; p.nebulo.decay = 9;),
    TDL_ROW("Northern Lights", 0.5f, p.osc1.wave = W::Table; p.osc1.table = 5; p.osc1.pos = 0.3f;
            p.lfo2.cutoff = 0.6f; p.lfo2.rate = 0.1f; verb(p, N::Shimmer, 0.5f, 9); p.cutoff = 3000;),
    TDL_ROW("Ocean Floor", 2.0f, p.cutoff = 500; p.noise = 0.2f; p.lfo2.cutoff = 1.2f; p.lfo2.rate = 0.08f;
            verb(p, N::Cloud, 0.5f, 10); p.out.lpf = 4000;),
    TDL_ROW("Wide Analog Pad", -3.0f, p.osc1.wave = W::Saw; p.unison = 4; p.detune = 0.22f; p.spread = 1;
            p.out.spread = 0.6f; p.cutoff = 1800;),
    TDL_ROW("Hollow Pulse Pad", -1.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.2f; p.osc2.wave = W::Pulse;
            p.osc2.pw = 0.25f; p.cutoff = 2000; p.reso = 0.2f;),
    TDL_ROW("Ethereal Sine", 4.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.fine = 4; p.unison = 2;
            p.cutoff = 8000; p.env_amt = 0; verb(p, N::Shimmer, 0.55f, 10);),
    TDL_ROW("FM Glass Pad", 3.5f, p.osc1.wave = W::Sine; p.osc2.level = 0; fmop(p, 3, 0.3f, T::Osc1);
            openv(p, 1, 2, 0.4f, 2); p.cutoff = 6000; p.env_amt = 0;),
    TDL_ROW("Evolving FM Pad", 2.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 7; p.osc2.fine = 0;
            fmop(p, 2.5f, 0.4f, T::Both); p.fm_op.feedback = 0.2f; openv(p, 2, 4, 0.3f, 3); p.lfo2.cutoff = 0.5f;
            p.lfo2.rate = 0.05f; p.cutoff = 4000;),
    TDL_ROW("Swirling Pad", -1.0f, pedal(p, 2, K::Phaser, 0.2f, 0.7f, 0.5f, 0.6f); p.lfo2.cutoff = 0.6f;
            p.lfo2.rate = 0.15f; p.out.spread = 0.5f;),
    TDL_ROW("Rotary Pad", -1.0f, pedal(p, 4, K::Rotary, 0.4f, 0.3f, 0.6f, 1); p.osc1.wave = W::Saw; p.cutoff = 2200;),
    TDL_ROW("Breathing Pad", 0.5f, p.lfo1.shape = L::Sine; p.lfo1.amp = 0.5f; p.lfo1.rate = 0.25f;
            p.lfo2.cutoff = 0.6f; p.lfo2.rate = 0.25f; p.noise = 0.1f;),
    TDL_ROW("Sub Swell", 2.5f, p.osc1.wave = W::Sine; p.osc2.wave = W::Triangle; p.osc2.semi = -12; p.osc2.fine = 0;
            p.osc2.level = 0.5f; p.sub = 0.4f; p.unison = 1; aenv(p, 1.5f, 2, 1, 2.5f); p.cutoff = 600;
            p.env_amt = 1;),
    TDL_ROW("Resonant Drift Pad", -1.5f, p.reso = 0.6f; p.cutoff = 900; p.lfo2.cutoff = 1; p.lfo2.rate = 0.07f;
            p.character.drift = 0.3f;),
    TDL_ROW("Morning Mist", 2.5f, p.osc1.wave = W::Triangle; p.noise = 0.1f; p.cutoff = 2500;
            verb(p, N::Cloud, 0.5f, 9); aenv(p, 2, 2, 0.85f, 3.5f);),
    TDL_ROW("Hyperdrive Pad", -5.5f, p.volume_db = -11; p.hyper = 0.9f; p.unison = 5; p.detune = 0.28f;
            p.drive = 0.55f; p.cutoff = 2500; pedal(p, 1, K::Tube, 0.55f, 0.5f, 0.5f, 1);),
    TDL_ROW("Square Choir", -0.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.mode = F::Formant; p.cutoff = 600;
            p.reso = 0.4f;),
    TDL_ROW("Tempo Filter Pad", 0.0f, p.lfo1.shape = L::Triangle; p.lfo1.sync = true; p.lfo1.div = 9;
            p.lfo1.cutoff = 1.5f; p.cutoff = 900; p.reso = 0.4f;),
    TDL_ROW("Stepped Filter Pad", 0.0f, p.lfo1.shape = L::Random; p.lfo1.sync = true; p.lfo1.div = 12;
            p.lfo1.cutoff = 1.8f; p.cutoff = 900; p.reso = 0.45f;),
    TDL_ROW("Pluck Pad Layer", 0.5f, fenv(p, 0.001f, 0.4f, 0.3f, 1.5f); aenv(p, 0.002f, 1.2f, 0.6f, 2);
            p.env_amt = 2.5f; p.cutoff = 900;),
    TDL_ROW("Warm Tape Strings", -1.0f, p.osc1.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = -7; p.osc2.level = 0.6f;
            p.character.wobble = 0.35f; pedal(p, 4, K::Warp, 0.35f, 0.3f, 0.4f, 1); p.cutoff = 1800;
            aenv(p, 0.6f, 1, 0.9f, 1.6f);),
    TDL_ROW("Crystal Cave", 2.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 0;
            p.osc2.level = 0.2f; verb(p, N::Shimmer, 0.55f, 12); pedal(p, 2, K::Resonator, 0.5f, 0.7f, 0.6f, 0.35f);
            p.cutoff = 5000;),
    TDL_ROW("Sacred Space", -0.5f, p.nebulo.mix = 0.65f; p.nebulo.decay = 16; p.nebulo.size = 1;
            aenv(p, 1.5f, 2, 0.9f, 5); p.mode = F::Formant; p.cutoff = 900; p.osc1.wave = W::Saw;),
    TDL_ROW("Exciter Air Pad", -2.0f, pedal(p, 6, K::Exciter, 0.5f, 0.6f, 0.4f, 0.6f); p.cutoff = 3500;
            p.out.hpf = 150;),
    TDL_ROW("Bitcrushed Pad", -2.5f, pedal(p, 1, K::LoFi, 0.75f, 0.6f, 0.6f, 0.8f); p.cutoff = 2500;),
    TDL_ROW("Reverse Swell Pad", 0.0f, pedal(p, 2, K::Reverse, 0.55f, 0.4f, 0.7f, 0.5f); aenv(p, 2, 1, 1, 0.5f);
            p.cutoff = 2000;),
    TDL_ROW("Mellow Fifths", 2.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Triangle; p.osc2.semi = 7;
            p.osc2.fine = 0; p.osc2.level = 0.5f; p.cutoff = 1500; p.unison = 2;),
}};

// ------------------------------------------------------------- Keys

const std::array<Row, 48> keys{{
    TDL_ROW("Suitcase Tines", 1.0f, p.fm_op.env.d = 0.9f; p.fm_op.env.s = 0.1f; p.fm_op.ratio = 1;
            p.fm_op.amount = 0.55f; p.fm_op.feedback = 0.15f; p.fm_op.target = T::Osc1; p.fm_op.on = true;
            p.osc1.wave = W::Sine; p.osc2.level = 0; pedal(p, 1, K::Tube, 0.3f, 0.6f, 0.5f, 1);
            pedal(p, 3, K::Tremolo, 0.4f, 0.45f, 0.1f, 1);),
    TDL_ROW("Bright DX Piano", 0.5f, p.fm_op.env.d = 0.2f; p.fm_op.env.s = 0; p.fm_op.env.r = 0.2f;
            p.fm_op.ratio = 14; p.fm_op.amount = 0.35f; p.fm_op.target = T::Osc1; p.fm_op.on = true;
            p.osc1.wave = W::Sine; p.osc2.level = 0; p.aenv.a = 0.001f; p.aenv.d = 1.6f; p.aenv.s = 0.15f;
            p.aenv.r = 0.5f; pedal(p, 3, K::Chorus, 0.3f, 0.5f, 0.8f, 0.35f);),
    TDL_ROW("80s Ballad EP", 0.5f, p.osc1.wave = W::Sine; p.osc2.level = 0; fmop(p, 14, 0.25f, T::Osc1);
            openv(p, 0.001f, 0.5f, 0.05f, 0.4f); pedal(p, 3, K::Chorus, 0.35f, 0.6f, 0.9f, 0.45f);
            verb(p, N::Hall, 0.3f, 2.5f);),
    TDL_ROW("Neo-Soul Keys", 0.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; fmop(p, 1, 0.35f, T::Osc1);
            p.fm_op.feedback = 0.1f; openv(p, 0.001f, 0.9f, 0.15f, 0.5f);
            pedal(p, 3, K::Tremolo, 0.25f, 0.2f, 0.15f, 1); p.character.drift = 0.15f;),
    TDL_ROW("Lo-Fi Hip-Hop Piano", 1.0f, aenv(p, 0.002f, 2, 0.1f, 0.5f); p.cutoff = 1800;
            pedal(p, 1, K::LoFi, 0.5f, 0.4f, 0.5f, 0.7f); p.character.wobble = 0.4f;
            pedal(p, 4, K::Warp, 0.35f, 0.3f, 0.4f, 1);),
    TDL_ROW("Upright Felt", 4.0f, p.cutoff = 900; p.env_amt = 0.6f; aenv(p, 0.005f, 2.8f, 0, 0.5f);
            p.nebulo.mix = 0.22f; p.nebulo.decay = 1.4f;),
    TDL_ROW("Grand Synth Piano", -1.5f, p.osc1.wave = W::Saw; p.osc1.level = 0.6f; p.osc2.wave = W::Triangle;
            p.osc2.level = 0.4f; fenv(p, 0.001f, 1.2f, 0.1f, 0.5f); aenv(p, 0.001f, 3, 0, 0.8f); p.cutoff = 1500;
            p.env_amt = 2.4f; verb(p, N::Hall, 0.25f, 2.5f);),
    TDL_ROW("House Piano", -2.0f, p.osc1.wave = W::Saw; p.osc1.level = 0.6f; p.osc2.wave = W::Pulse; p.osc2.pw = 0.3f;
            fenv(p, 0.001f, 0.5f, 0.1f, 0.3f); aenv(p, 0.001f, 1.2f, 0.1f, 0.3f); p.cutoff = 2500;
            p.env_amt = 1.8f;),
    TDL_ROW("Rave Organ", -5.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.wave = W::Pulse; p.osc2.fine = 0;
            p.osc2.level = 0.5f; aenv(p, 0.002f, 0.1f, 1, 0.08f); p.cutoff = 4000; p.env_amt = 0; p.drive = 0.3f;),
    TDL_ROW("Gospel Drawbars", -4.0f, p.osc1.wave = W::Sine; p.osc2.fine = 0; p.osc2.level = 0.55f; p.sub = 0.35f;
            aenv(p, 0.003f, 0.1f, 1, 0.1f); p.env_amt = 0; p.cutoff = 7000;
            pedal(p, 4, K::Rotary, 0.55f, 0.35f, 0.6f, 1);),
    TDL_ROW("Jazz Organ", -3.0f, p.osc1.wave = W::Sine; p.osc2.semi = 19; p.osc2.fine = 0; p.osc2.level = 0.3f;
            p.sub = 0.4f; aenv(p, 0.003f, 0.1f, 1, 0.06f); p.env_amt = 0; p.cutoff = 5000;
            pedal(p, 4, K::Rotary, 0.3f, 0.3f, 0.5f, 1);),
    TDL_ROW("Church Organ", -4.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.fine = 0; p.osc2.level = 0.5f;
            p.sub = 0.4f; aenv(p, 0.05f, 0.1f, 1, 0.6f); p.env_amt = 0; p.cutoff = 4000;
            verb(p, N::Hall, 0.45f, 6);),
    TDL_ROW("Combo Organ", -3.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.3f; p.osc2.wave = W::Triangle; p.osc2.fine = 0;
            p.osc2.level = 0.4f; aenv(p, 0.002f, 0.1f, 1, 0.05f); p.env_amt = 0; p.cutoff = 3500;
            p.lfo1.pitch = 0.1f; p.lfo1.rate = 6;),
    TDL_ROW("Funk Clav", -2.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.2f; p.osc2.level = 0.2f;
            fenv(p, 0.001f, 0.15f, 0.2f, 0.08f); aenv(p, 0.001f, 0.5f, 0.25f, 0.08f); p.cutoff = 1300;
            p.reso = 0.45f; p.env_amt = 3.2f; pedal(p, 2, K::EnvFilter, 0.55f, 0.6f, 0.4f, 1);),
    TDL_ROW("Muted Clav", 3.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.25f; p.osc2.level = 0.1f;
            fenv(p, 0.001f, 0.08f, 0, 0.05f); aenv(p, 0.001f, 0.18f, 0, 0.05f); p.cutoff = 900; p.reso = 0.3f;
            p.env_amt = 2.6f;),
    TDL_ROW("Baroque Harpsichord", -3.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.12f; p.osc2.wave = W::Saw;
            p.osc2.level = 0.35f; aenv(p, 0.001f, 2, 0, 0.4f); p.cutoff = 5000; p.env_amt = 0.8f; p.vel_amp = 0.15f;
            p.nebulo.mix = 0.25f; p.nebulo.decay = 1.6f;),
    TDL_ROW("Celesta", 3.0f, p.osc1.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 0; p.osc2.level = 0.2f;
            fmop(p, 4, 0.2f, T::Osc1); openv(p, 0.001f, 0.5f, 0, 0.4f); aenv(p, 0.001f, 1.6f, 0, 0.8f);
            p.cutoff = 8000; p.env_amt = 0;),
    TDL_ROW("Music Box", 4.0f, p.osc1.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 5; p.osc2.level = 0.25f;
            aenv(p, 0.001f, 1.2f, 0, 1); p.cutoff = 9000; p.env_amt = 0; verb(p, N::Plate, 0.3f, 2.5f);),
    TDL_ROW("Marimba Keys", 4.0f, p.osc1.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 0; p.osc2.level = 0.15f;
            aenv(p, 0.001f, 0.6f, 0, 0.3f); fmop(p, 4, 0.15f, T::Osc1); openv(p, 0.001f, 0.1f, 0, 0.1f);
            p.cutoff = 4000; p.env_amt = 0;),
    TDL_ROW("Xylophone", 4.5f, p.osc1.wave = W::Sine; p.osc2.wave = W::Triangle; p.osc2.semi = 31; p.osc2.fine = 0;
            p.osc2.level = 0.2f; aenv(p, 0.001f, 0.35f, 0, 0.2f); p.cutoff = 7000; p.env_amt = 0;),
    TDL_ROW("Vibes Motor", 3.0f, p.osc1.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 0; p.osc2.level = 0.12f;
            aenv(p, 0.001f, 3, 0, 1.5f); p.lfo1.amp = 0.5f; p.lfo1.rate = 6; p.cutoff = 7000; p.env_amt = 0;),
    TDL_ROW("Steel Pan Keys", 2.0f, p.osc1.wave = W::Sine; fmop(p, 2.76f, 0.3f, T::Osc1);
            openv(p, 0.001f, 0.6f, 0.1f, 0.4f); aenv(p, 0.001f, 1.4f, 0, 0.5f); p.cutoff = 5000; p.env_amt = 0;),
    TDL_ROW("Synthwave Keys", -2.0f, p.osc1.wave = W::Saw; p.osc1.level = 0.6f; p.osc2.wave = W::Saw; p.osc2.semi = 0;
            p.osc2.fine = 8; p.osc2.level = 0.5f; pedal(p, 3, K::Chorus, 0.3f, 0.6f, 0.9f, 0.5f);
            fenv(p, 0.001f, 0.7f, 0.2f, 0.4f); p.cutoff = 1800; p.env_amt = 1.8f; verb(p, N::Hall, 0.3f, 3);),
    TDL_ROW("Poly Stab Keys", 0.0f, p.osc1.wave = W::Saw; p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 7;
            p.osc2.level = 0.6f; fenv(p, 0.001f, 0.2f, 0, 0.15f); aenv(p, 0.001f, 0.35f, 0, 0.2f); p.cutoff = 1100;
            p.env_amt = 2.8f;),
    TDL_ROW("Dub Chord Keys", 2.5f, p.osc1.wave = W::Saw; p.osc2.wave = W::Pulse; p.osc2.semi = 0; p.osc2.fine = -6;
            p.osc2.level = 0.5f; fenv(p, 0.001f, 0.25f, 0, 0.15f); aenv(p, 0.001f, 0.4f, 0, 0.2f); p.cutoff = 800;
            p.reso = 0.3f; p.env_amt = 1.8f; pedal(p, 5, K::TapeEcho, 0.6f, 0.6f, 0.5f, 0.4f); p.out.hpf = 120;),
    TDL_ROW("Detroit Chord", -1.0f, p.osc1.wave = W::Saw; p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 5;
            p.osc2.level = 0.5f; fenv(p, 0.001f, 0.3f, 0.1f, 0.2f); aenv(p, 0.001f, 0.6f, 0.2f, 0.3f);
            p.cutoff = 1200; p.reso = 0.35f; p.env_amt = 2; verb(p, N::Hall, 0.3f, 3.5f);),
    TDL_ROW("Glass Rhodes", 1.5f, p.osc1.wave = W::Sine; p.osc2.level = 0; fmop(p, 7, 0.2f, T::Osc1);
            openv(p, 0.001f, 0.4f, 0.05f, 0.3f); pedal(p, 3, K::Chorus, 0.3f, 0.5f, 0.8f, 0.35f);
            verb(p, N::Plate, 0.3f, 3);),
    TDL_ROW("Broken Toy Piano", 2.0f, p.osc1.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 18; p.osc2.level = 0.3f;
            p.character.jitter = 0.3f; p.character.wobble = 0.45f; pedal(p, 1, K::LoFi, 0.45f, 0.4f, 0.5f, 0.6f);
            aenv(p, 0.001f, 0.8f, 0, 0.4f);),
    TDL_ROW("Kalimba Keys", 3.5f, p.osc1.wave = W::Sine; p.osc2.semi = 24; p.osc2.level = 0.1f;
            fmop(p, 5, 0.15f, T::Osc1); openv(p, 0.001f, 0.08f, 0, 0.06f); aenv(p, 0.001f, 0.9f, 0, 0.5f);
            p.cutoff = 5000; p.env_amt = 0;),
    TDL_ROW("Analog Brass Keys", -2.5f, p.osc1.wave = W::Saw; p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 6;
            p.osc2.level = 0.6f; fenv(p, 0.05f, 0.5f, 0.45f, 0.3f); aenv(p, 0.02f, 0.5f, 0.8f, 0.3f);
            p.cutoff = 900; p.env_amt = 2;),
    TDL_ROW("Chorus Piano", 1.0f, pedal(p, 3, K::Chorus, 0.35f, 0.5f, 1, 0.55f); aenv(p, 0.002f, 2, 0.1f, 0.5f);),
    TDL_ROW("Phased Tines", 0.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; fmop(p, 1, 0.4f, T::Osc1);
            openv(p, 0.001f, 0.8f, 0.1f, 0.4f); pedal(p, 2, K::Phaser, 0.3f, 0.6f, 0.4f, 0.5f);),
    TDL_ROW("Wurly Grit", -4.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.4f; p.drive = 0.55f;
            pedal(p, 1, K::Tube, 0.6f, 0.5f, 0.5f, 1); pedal(p, 3, K::Tremolo, 0.4f, 0.3f, 0.2f, 1);
            p.cutoff = 2200;),
    TDL_ROW("Airy Synth Piano", 1.0f, p.noise = 0.06f; p.cutoff = 4500; verb(p, N::Hall, 0.35f, 4);
            p.out.spread = 0.45f;),
    TDL_ROW("Pluck Organ", -1.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Pulse; p.osc2.fine = 0; p.osc2.pw = 0.5f;
            p.osc2.level = 0.3f; aenv(p, 0.001f, 0.4f, 0.3f, 0.15f); fenv(p, 0.001f, 0.2f, 0.2f, 0.1f);
            p.env_amt = 2;),
    TDL_ROW("Spring Keys", 0.0f, verb(p, N::Spring, 0.35f, 2.2f); p.osc1.wave = W::Sine; fmop(p, 1, 0.3f, T::Osc1);
            openv(p, 0.001f, 0.7f, 0.1f, 0.4f);),
    TDL_ROW("Vintage Keys Wobble", 0.0f, p.character.wobble = 0.5f; p.character.drift = 0.25f; p.osc1.wave = W::Sine;
            fmop(p, 1, 0.3f, T::Osc1); openv(p, 0.001f, 0.8f, 0.1f, 0.4f);
            pedal(p, 4, K::Warp, 0.45f, 0.35f, 0.4f, 1);),
    TDL_ROW("Square Keys", -2.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.wave = W::Pulse; p.osc2.fine = 0;
            p.osc2.level = 0.3f; p.cutoff = 2200; p.env_amt = 1.5f;),
    TDL_ROW("Saw Keys", -3.0f, p.osc1.wave = W::Saw; p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 6;
            p.osc2.level = 0.5f; p.cutoff = 2000; p.env_amt = 1.6f;),
    TDL_ROW("Bell Piano", 1.0f, p.osc1.wave = W::Sine; fmop(p, 3.5f, 0.3f, T::Osc1); openv(p, 0.001f, 1, 0.05f, 0.6f);
            p.osc2.level = 0.25f; aenv(p, 0.001f, 2, 0.1f, 0.6f);),
    TDL_ROW("Electric Grand", -2.0f, p.osc1.wave = W::Saw; p.osc1.level = 0.5f; p.osc2.wave = W::Triangle;
            p.osc2.level = 0.45f; fmop(p, 2, 0.15f, T::Osc1); openv(p, 0.001f, 0.6f, 0.1f, 0.4f); p.cutoff = 2500;
            aenv(p, 0.001f, 2.5f, 0.05f, 0.6f); pedal(p, 3, K::Chorus, 0.25f, 0.4f, 0.6f, 0.3f);),
    TDL_ROW("Tremolo Keys", 1.0f, p.osc1.wave = W::Sine; pedal(p, 3, K::Tremolo, 0.55f, 0.5f, 0.2f, 1);),
    TDL_ROW("Rotary Pulse Organ", -4.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.45f; p.osc2.fine = 0;
            p.osc2.level = 0.4f; aenv(p, 0.003f, 0.1f, 1, 0.07f); p.env_amt = 0; p.cutoff = 4000;
            pedal(p, 4, K::Rotary, 0.8f, 0.4f, 0.6f, 1);),
    TDL_ROW("Reed Organ", -2.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.2f; p.osc2.wave = W::Pulse; p.osc2.semi = 0;
            p.osc2.fine = 5; p.osc2.pw = 0.25f; p.osc2.level = 0.4f; aenv(p, 0.04f, 0.1f, 1, 0.15f); p.env_amt = 0;
            p.mode = F::Bp; p.cutoff = 1600; p.reso = 0.3f;),
    TDL_ROW("Soft Mallet Keys", 4.5f, p.osc1.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 0; p.osc2.level = 0.1f;
            aenv(p, 0.003f, 1, 0, 0.5f); p.cutoff = 2000; p.env_amt = 0.5f;),
    TDL_ROW("Space Piano", 1.0f, verb(p, N::Shimmer, 0.45f, 8); pedal(p, 5, K::TapeEcho, 0.5f, 0.5f, 0.4f, 0.3f);),
    TDL_ROW("Plushen EP", -1.5f, p.osc1.wave = W::Sine; p.osc2.level = 0; fmop(p, 1, 0.5f, T::Osc1);
            p.fm_op.feedback = 0.12f; openv(p, 0.001f, 1, 0.15f, 0.5f); p.fm_op.vel = 0.8f;
            pedal(p, 1, K::Tube, 0.4f, 0.5f, 0.5f, 1); pedal(p, 3, K::Tremolo, 0.3f, 0.3f, 0.15f, 1);),
    TDL_ROW("Funk Wah Keys", -2.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.35f;
            pedal(p, 2, K::EnvFilter, 0.65f, 0.65f, 0.45f, 1); p.cutoff = 1500; p.reso = 0.3f;),
}};

// ------------------------------------------------------------- Pluck

const std::array<Row, 48> pluck{{
    TDL_ROW("Trance Lead Pluck", 10.3f, p.nebulo.mix = 0.35f; p.nebulo.decay = 3.5f; p.nebulo.mode = N::Hall;
            p.osc1.wave = W::Hypersaw; p.fenv.d = 0.22f; p.hyper = 0.6f; p.cutoff = 600; p.env_amt = 3.8f;
            p.unison = 3; pedal(p, 5, K::TapeEcho, 0.45f, 0.45f, 0.2f, 0.35f);),
    TDL_ROW("Future Pluck", 7.1f, p.volume_db = -2; p.nebulo.mix = 0.3f; p.nebulo.decay = 2.5f; p.osc1.level = 0.95f;
            p.osc2.fine = 8; p.osc2.pw = 0.5f; p.osc2.level = 0.65f; p.osc2.wave = W::Saw; p.cutoff = 1300;
            p.env_amt = 3.6f; p.detune = 0.2f; p.unison = 4; pedal(p, 3, K::Chorus, 0.3f, 0.5f, 1, 0.4f);),
    TDL_ROW("Deep House Stab", 3.0f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 7; p.osc2.level = 0.6f;
            p.cutoff = 500; p.reso = 0.35f; p.env_amt = 2.5f; fenv(p, 0.001f, 0.25f, 0, 0.2f);
            aenv(p, 0.001f, 0.45f, 0, 0.25f); verb(p, N::Hall, 0.25f, 2.5f);),
    TDL_ROW("Dub Techno Chord", 4.0f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = -5; p.osc2.level = 0.5f;
            p.cutoff = 600; p.reso = 0.35f; p.env_amt = 1.8f; pedal(p, 5, K::TapeEcho, 0.7f, 0.65f, 0.55f, 0.45f);
            verb(p, N::Hall, 0.35f, 5); p.out.hpf = 140;),
    TDL_ROW("Rave Stab", 0.5f, p.osc2.wave = W::Saw; p.osc2.semi = 7; p.osc2.fine = 5; p.osc2.level = 0.55f;
            p.cutoff = 900; p.env_amt = 2.8f; aenv(p, 0.001f, 0.5f, 0, 0.25f); p.unison = 2; p.detune = 0.15f;),
    TDL_ROW("Minor Rave Stab", 0.5f, p.osc2.wave = W::Saw; p.osc2.semi = 3; p.osc2.level = 0.55f; p.cutoff = 900;
            p.env_amt = 2.8f; aenv(p, 0.001f, 0.5f, 0, 0.25f); p.unison = 2; p.detune = 0.15f;),
    TDL_ROW("Euro Piano Stab", 1.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Saw; p.osc2.level = 0.4f;
            fmop(p, 1, 0.25f, T::Osc1); openv(p, 0.001f, 0.4f, 0, 0.3f); aenv(p, 0.001f, 0.8f, 0, 0.3f);
            p.cutoff = 2200; p.env_amt = 1.5f;),
    TDL_ROW("Arp Pluck", 3.5f, aenv(p, 0.001f, 0.25f, 0, 0.15f); fenv(p, 0.001f, 0.12f, 0, 0.1f); p.cutoff = 700;
            p.env_amt = 3; pedal(p, 5, K::TapeEcho, 0.5f, 0.45f, 0.3f, 0.3f);),
    TDL_ROW("Sequence Pluck", 4.0f, p.osc2.level = 0.2f; aenv(p, 0.001f, 0.2f, 0, 0.1f);
            fenv(p, 0.001f, 0.1f, 0, 0.08f); p.reso = 0.4f; p.cutoff = 500; p.env_amt = 3.6f;),
    TDL_ROW("Berlin Sequence", 2.0f, p.mode = F::Ladder; p.cutoff = 400; p.reso = 0.5f; p.env_amt = 3.2f;
            p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 5; aenv(p, 0.001f, 0.3f, 0, 0.15f);
            pedal(p, 5, K::TapeEcho, 0.55f, 0.5f, 0.4f, 0.3f);),
    TDL_ROW("Synthwave Arp", 1.5f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 8; p.osc2.level = 0.5f;
            p.cutoff = 800; p.env_amt = 2.6f; pedal(p, 3, K::Chorus, 0.3f, 0.6f, 0.8f, 0.45f);
            pedal(p, 5, K::TapeEcho, 0.45f, 0.5f, 0.3f, 0.3f); verb(p, N::Hall, 0.25f, 2.5f);),
    TDL_ROW("Bright Mallet Pluck", 5.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 24;
            p.osc2.level = 0.25f; p.cutoff = 4000; p.env_amt = 1; aenv(p, 0.001f, 0.6f, 0, 0.4f);),
    TDL_ROW("Nylon Guitar", 4.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.level = 0.2f;
            aenv(p, 0.001f, 1.4f, 0, 0.4f); fenv(p, 0.001f, 0.3f, 0, 0.2f); p.cutoff = 900; p.env_amt = 2;
            verb(p, N::Room, 0.2f, 1.2f);),
    TDL_ROW("Funk Guitar Pluck", 3.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.3f; p.osc2.level = 0.2f; p.mode = F::Bp;
            p.cutoff = 1100; p.reso = 0.45f; p.env_amt = 2.5f; aenv(p, 0.001f, 0.18f, 0, 0.08f);
            pedal(p, 2, K::EnvFilter, 0.5f, 0.6f, 0.4f, 1);),
    TDL_ROW("Banjo Twang", 3.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.1f; p.osc2.wave = W::Saw; p.osc2.level = 0.25f;
            aenv(p, 0.001f, 0.5f, 0, 0.2f); fenv(p, 0.001f, 0.1f, 0, 0.1f); p.cutoff = 2000; p.env_amt = 2;
            p.mode = F::Bp; p.reso = 0.35f;),
    TDL_ROW("Sitar Drone Pluck", 0.0f, p.mode = F::Comb; p.cutoff = 261.6f; p.key_track = 1; p.reso = 0.7f;
            aenv(p, 0.001f, 2, 0, 1); p.osc2.level = 0.2f; p.noise = 0.1f; p.env_amt = 0;),
    TDL_ROW("Harp Glissando", 4.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.level = 0.2f;
            aenv(p, 0.001f, 1.6f, 0, 1.2f); p.cutoff = 1600; p.env_amt = 1.5f; verb(p, N::Hall, 0.35f, 3.5f);),
    TDL_ROW("Pizz Ostinato", 2.0f, p.osc2.wave = W::Saw; p.osc2.semi = 0; p.osc2.fine = 5; p.osc2.level = 0.4f;
            aenv(p, 0.001f, 0.25f, 0, 0.15f); p.cutoff = 800; p.env_amt = 2.4f; verb(p, N::Hall, 0.25f, 2);),
    TDL_ROW("Hip-Hop Bell Pluck", 2.5f, p.osc1.wave = W::Sine; fmop(p, 3.5f, 0.3f, T::Osc1);
            openv(p, 0.001f, 0.3f, 0, 0.3f); p.osc2.wave = W::Sine; p.osc2.semi = 24; p.osc2.level = 0.15f;
            p.cutoff = 4000; p.env_amt = 0; aenv(p, 0.001f, 0.9f, 0, 0.5f);
            pedal(p, 1, K::LoFi, 0.35f, 0.3f, 0.4f, 0.4f);),
    TDL_ROW("Trap Pluck", 4.5f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.level = 0.2f;
            aenv(p, 0.001f, 0.35f, 0, 0.3f); p.cutoff = 2000; p.env_amt = 1.5f; p.nebulo.mix = 0.25f;
            p.nebulo.decay = 2.2f;),
    TDL_ROW("Drill Bell", 3.0f, p.osc1.wave = W::Sine; fmop(p, 4, 0.35f, T::Osc1); openv(p, 0.001f, 0.4f, 0, 0.3f);
            aenv(p, 0.001f, 1.2f, 0, 0.6f); p.cutoff = 6000; p.env_amt = 0; p.osc2.level = 0.1f;
            p.osc2.wave = W::Sine; p.osc2.semi = 24;),
    TDL_ROW("Tropical Pluck", 4.5f, p.osc1.wave = W::Sine; p.osc2.wave = W::Triangle; p.osc2.level = 0.25f;
            aenv(p, 0.001f, 0.3f, 0, 0.2f); p.cutoff = 2500; p.env_amt = 1.2f; p.nebulo.mix = 0.3f;
            pedal(p, 5, K::TapeEcho, 0.4f, 0.35f, 0.3f, 0.25f);),
    TDL_ROW("Marimba Hook", 5.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 24; p.osc2.level = 0.15f;
            aenv(p, 0.001f, 0.5f, 0, 0.3f); p.cutoff = 3000; p.env_amt = 0.8f;),
    TDL_ROW("DnB Stab", -1.0f, p.osc2.wave = W::Saw; p.osc2.semi = 5; p.osc2.level = 0.5f;
            aenv(p, 0.001f, 0.3f, 0, 0.15f); p.cutoff = 1000; p.reso = 0.4f; p.env_amt = 3; p.drive = 0.4f;),
    TDL_ROW("Liquid Pluck", 3.0f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.level = 0.25f;
            aenv(p, 0.001f, 0.7f, 0, 0.5f); p.cutoff = 1100; p.env_amt = 2; verb(p, N::Hall, 0.35f, 3.5f);
            pedal(p, 3, K::Chorus, 0.25f, 0.4f, 0.8f, 0.35f);),
    TDL_ROW("Ambient Drops", 4.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 19; p.osc2.level = 0.15f;
            aenv(p, 0.001f, 1, 0, 1.5f); verb(p, N::Cloud, 0.5f, 9);
            pedal(p, 5, K::TapeEcho, 0.6f, 0.55f, 0.5f, 0.4f);),
    TDL_ROW("Shimmer Pluck", 2.5f, verb(p, N::Shimmer, 0.45f, 7); aenv(p, 0.001f, 0.6f, 0, 0.6f); p.cutoff = 900;),
    TDL_ROW("Square Pluck", 1.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.level = 0; p.cutoff = 800;),
    TDL_ROW("Sync Pluck", 0.0f, p.sync = true; p.osc2.wave = W::Saw; p.osc2.semi = 19; p.osc2.level = 0.55f;
            p.cutoff = 1500; p.env_amt = 2.5f;),
    TDL_ROW("FM Pluck Wood", 5.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; fmop(p, 3, 0.4f, T::Osc1);
            openv(p, 0.001f, 0.08f, 0, 0.05f); aenv(p, 0.001f, 0.3f, 0, 0.15f); p.cutoff = 4000; p.env_amt = 0;),
    TDL_ROW("Rubber Band", 3.0f, p.osc1.wave = W::Sine; p.fm = 0.35f; p.osc2.wave = W::Sine; p.osc2.semi = 0;
            p.glide = 0.05f; p.cutoff = 1200; p.reso = 0.5f; aenv(p, 0.001f, 0.3f, 0, 0.2f);),
    TDL_ROW("Muted Picks", 6.0f, aenv(p, 0.001f, 0.12f, 0, 0.06f); fenv(p, 0.001f, 0.06f, 0, 0.05f); p.cutoff = 600;
            p.env_amt = 2.5f; p.osc2.level = 0.2f;),
    TDL_ROW("Chime Pluck", 3.5f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 24; p.osc2.fine = 8;
            fmop(p, 7, 0.15f, T::Osc1); openv(p, 0.001f, 0.3f, 0, 0.3f); aenv(p, 0.001f, 1.2f, 0, 0.8f);
            p.cutoff = 8000; p.env_amt = 0;),
    TDL_ROW("Noise Snap", 3.0f, p.noise = 0.5f; p.osc1.level = 0.5f; p.osc2.level = 0; aenv(p, 0.001f, 0.1f, 0, 0.06f);
            p.mode = F::Bp; p.cutoff = 2000; p.env_amt = 2;),
    TDL_ROW("Resonant Blip", 4.0f, p.osc1.wave = W::Sine; p.reso = 0.8f; p.cutoff = 500; p.env_amt = 4;
            aenv(p, 0.001f, 0.12f, 0, 0.08f); fenv(p, 0.001f, 0.06f, 0, 0.05f);),
    TDL_ROW("Pingpong Pluck", 3.0f, pedal(p, 5, K::TapeEcho, 0.5f, 0.55f, 0.8f, 0.4f); p.out.spread = 0.6f;
            p.cutoff = 700;),
    TDL_ROW("Reverse Glass Pluck", 3.5f, p.osc1.wave = W::Triangle; p.osc2.wave = W::Sine; p.osc2.semi = 24;
            p.osc2.level = 0.2f; pedal(p, 2, K::Reverse, 0.6f, 0.4f, 0.7f, 0.6f); verb(p, N::Hall, 0.35f, 4);
            p.cutoff = 2500; p.env_amt = 1.5f;),
    TDL_ROW("Lo-Fi Pluck", 2.5f, pedal(p, 1, K::LoFi, 0.55f, 0.45f, 0.5f, 0.6f); p.character.wobble = 0.35f;
            p.out.lpf = 5000; p.cutoff = 900;),
    TDL_ROW("Ice Pluck", 3.0f, p.osc1.wave = W::Triangle; pedal(p, 2, K::Ice, 0.55f, 0.6f, 0.5f, 0.45f);
            verb(p, N::Shimmer, 0.35f, 5); p.cutoff = 1500;),
    TDL_ROW("Phaser Pluck", 2.5f, pedal(p, 2, K::Phaser, 0.3f, 0.6f, 0.5f, 0.55f); p.cutoff = 800;),
    TDL_ROW("Flanger Pluck", 2.5f, pedal(p, 2, K::Flanger, 0.25f, 0.6f, 0.6f, 0.5f); p.cutoff = 800;),
    TDL_ROW("Ringing Pluck", 2.5f, p.ring = 0.4f; p.osc2.wave = W::Sine; p.osc2.semi = 7; p.osc2.level = 0.4f;
            p.reso = 0.5f; aenv(p, 0.001f, 0.9f, 0, 0.6f); p.cutoff = 1200;),
    TDL_ROW("Dulcimer", 1.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.2f; p.osc2.wave = W::Saw; p.osc2.fine = 6;
            p.osc2.level = 0.35f; aenv(p, 0.001f, 1.6f, 0, 0.8f); p.cutoff = 2500; p.env_amt = 1.5f; p.unison = 2;
            p.detune = 0.08f;),
    TDL_ROW("Oud Pluck", 3.0f, p.osc2.wave = W::Triangle; p.osc2.semi = 0; p.mode = F::Bp; p.reso = 0.35f;
            p.cutoff = 900; aenv(p, 0.001f, 0.8f, 0, 0.3f); p.env_amt = 2; p.glide = 0.02f;),
    TDL_ROW("Pluck Bassline", 1.0f, p.osc2.semi = -12; p.osc2.level = 0.5f; p.sub = 0.3f; p.cutoff = 350;
            p.reso = 0.35f; p.mono = true; aenv(p, 0.001f, 0.3f, 0, 0.1f); p.nebulo.on = false;),
    TDL_ROW("Unison Spike", -3.0f, p.unison = 5; p.detune = 0.25f; p.spread = 0.9f; p.cutoff = 700;),
    TDL_ROW("Stutter Chord", 1.0f, pedal(p, 1, K::Stutter, 0.35f, 0.5f, 0.3f, 1); p.osc2.wave = W::Saw;
            p.osc2.semi = 7; p.osc2.level = 0.5f; p.cutoff = 800;),
    TDL_ROW("Rotary Pluck", 2.0f, pedal(p, 4, K::Rotary, 0.7f, 0.4f, 0.6f, 1); p.cutoff = 800;),
}};

// ------------------------------------------------------------- Bell & FM

const std::array<Row, 48> bell{{
    TDL_ROW("Crystal Bowl", -2.6f, p.fm_op.ratio = 2; p.fm_op.fine = 6; p.fm_op.amount = 0.15f; p.nebulo.mix = 0.45f;
            p.nebulo.decay = 10; p.nebulo.mode = N::Hall; p.aenv.a = 0.05f; p.aenv.d = 7; p.aenv.s = 0.3f;
            p.aenv.r = 6;),
    TDL_ROW("Cathedral Bells", -0.8f, p.fm_op.env.d = 3.5f; p.fm_op.env.s = 0.1f; p.fm_op.env.r = 2.5f;
            p.fm_op.ratio = 3; p.fm_op.fine = 35; p.fm_op.amount = 0.7f; p.nebulo.mix = 0.5f; p.nebulo.decay = 12;
            p.nebulo.size = 1; p.nebulo.predelay = 0.06f; p.nebulo.mode = N::Hall; p.aenv.d = 7; p.aenv.r = 5;),
    TDL_ROW("Handbell Choir", -2.0f, p.fm_op.ratio = 3; p.fm_op.amount = 0.4f; p.unison = 2; p.detune = 0.1f;
            aenv(p, 0.002f, 2.5f, 0, 1.5f); verb(p, N::Hall, 0.35f, 4);),
    TDL_ROW("Sleigh Glitter", 1.0f, p.fm_op.ratio = 11; p.fm_op.amount = 0.35f; p.noise = 0.08f;
            aenv(p, 0.001f, 0.4f, 0, 0.3f); p.osc2.level = 0.2f; p.osc2.semi = 36;),
    TDL_ROW("Music Box Bell", 2.0f, p.fm_op.ratio = 4; p.fm_op.amount = 0.2f; p.osc2.level = 0.2f; p.osc2.semi = 24;
            aenv(p, 0.001f, 1.2f, 0, 1); p.character.wobble = 0.15f;),
    TDL_ROW("Celestial Chime", 0.0f, p.fm_op.ratio = 7; p.fm_op.amount = 0.25f; verb(p, N::Shimmer, 0.5f, 9);
            aenv(p, 0.001f, 3, 0, 3);),
    TDL_ROW("DX Marimba", 3.0f, p.fm_op.ratio = 4; p.fm_op.amount = 0.3f; p.fm_op.env.d = 0.1f; p.fm_op.env.r = 0.1f;
            aenv(p, 0.001f, 0.5f, 0, 0.3f);),
    TDL_ROW("Log Drum", 3.0f, p.fm_op.ratio = 2; p.fm_op.amount = 0.3f; p.fm_op.env.d = 0.08f; p.fm_op.env.r = 0.05f;
            aenv(p, 0.001f, 0.35f, 0, 0.2f); p.osc1.semi = -12;),
    TDL_ROW("Amapiano Log", 2.5f, p.fm_op.ratio = 1.5f; p.fm_op.amount = 0.35f; p.fm_op.env.d = 0.1f;
            aenv(p, 0.001f, 0.45f, 0, 0.3f); p.osc1.semi = -12; p.glide = 0.02f; p.drive = 0.2f;),
    TDL_ROW("Electric Bell Piano", 0.0f, p.fm_op.ratio = 1; p.fm_op.amount = 0.35f; p.fm_op.env.s = 0.15f;
            p.osc2.level = 0.2f; p.osc2.semi = 24; aenv(p, 0.001f, 2, 0.1f, 0.6f);
            pedal(p, 3, K::Chorus, 0.3f, 0.4f, 0.8f, 0.3f);),
    TDL_ROW("FM Clav", -2.0f, p.fm_op.ratio = 3; p.fm_op.amount = 0.6f; p.fm_op.feedback = 0.3f; p.fm_op.env.d = 0.2f;
            aenv(p, 0.001f, 0.5f, 0.2f, 0.1f);),
    TDL_ROW("FM Harp", 1.0f, p.fm_op.ratio = 2; p.fm_op.amount = 0.25f; p.fm_op.env.d = 0.4f;
            aenv(p, 0.001f, 1.8f, 0, 1.2f);),
    TDL_ROW("FM Bass Bell", -1.0f, p.osc1.semi = -12; p.fm_op.ratio = 3; p.fm_op.amount = 0.4f;
            aenv(p, 0.001f, 1.5f, 0.2f, 0.5f); p.mono = true;),
    TDL_ROW("FM Organ", -3.0f, p.fm_op.ratio = 2; p.fm_op.amount = 0.3f; openv(p, 0.001f, 0.1f, 1, 0.1f);
            aenv(p, 0.003f, 0.1f, 1, 0.08f); p.osc2.level = 0.3f;),
    TDL_ROW("FM Strings", -2.0f, p.fm_op.ratio = 1; p.fm_op.amount = 0.35f; openv(p, 0.4f, 1, 0.6f, 1);
            aenv(p, 0.5f, 1, 0.9f, 1.5f); p.unison = 2; p.detune = 0.12f; p.lfo1.pitch = 0.05f; p.lfo1.rate = 5;),
    TDL_ROW("FM Choir", -1.0f, p.fm_op.ratio = 2; p.fm_op.amount = 0.3f; openv(p, 0.6f, 1.5f, 0.5f, 1.5f);
            aenv(p, 0.6f, 1, 0.9f, 2); p.mode = F::Formant; p.cutoff = 900; p.reso = 0.3f;),
    TDL_ROW("FM Flute", 1.0f, p.fm_op.ratio = 1; p.fm_op.amount = 0.15f; openv(p, 0.05f, 0.3f, 0.4f, 0.3f);
            aenv(p, 0.05f, 0.3f, 0.9f, 0.3f); p.noise = 0.05f; p.lfo1.pitch = 0.06f; p.lfo1.rate = 5; p.mono = true;
            p.glide = 0.03f;),
    TDL_ROW("FM Sax", -3.0f, p.fm_op.ratio = 1; p.fm_op.amount = 0.55f; p.fm_op.feedback = 0.3f;
            openv(p, 0.04f, 0.3f, 0.7f, 0.2f); aenv(p, 0.03f, 0.3f, 0.9f, 0.2f); p.mono = true; p.glide = 0.05f;
            p.lfo1.pitch = 0.08f; p.lfo1.rate = 5;),
    TDL_ROW("FM Growl Bass", -6.0f, p.osc1.semi = -12; p.fm_op.ratio = 1; p.fm_op.amount = 0.7f;
            p.fm_op.feedback = 0.5f; openv(p, 0.001f, 0.3f, 0.5f, 0.2f); aenv(p, 0.001f, 0.5f, 0.8f, 0.1f);
            p.drive = 0.4f; p.mono = true;),
    TDL_ROW("FM Metallic Lead", -4.0f, p.fm_op.ratio = 3.14f; p.fm_op.amount = 0.6f; p.fm_op.env.s = 0.5f;
            aenv(p, 0.002f, 0.5f, 0.8f, 0.3f); p.mono = true; p.glide = 0.04f; p.drive = 0.3f;),
    TDL_ROW("Thin Glass", 2.5f, p.fm_op.ratio = 9; p.fm_op.amount = 0.15f; p.osc1.semi = 12;
            aenv(p, 0.001f, 1.4f, 0, 1); p.out.hpf = 300;),
    TDL_ROW("Anvil", -5.0f, p.fm_op.ratio = 1.73f; p.fm_op.amount = 0.9f; p.fm_op.feedback = 0.5f;
            p.fm_op.env.d = 0.2f; aenv(p, 0.001f, 1.2f, 0, 0.6f); p.noise = 0.1f; p.drive = 0.35f;),
    TDL_ROW("Cowbell FM", -1.0f, p.fm_op.ratio = 1.48f; p.fm_op.amount = 0.5f; p.fm_op.env.d = 0.15f;
            aenv(p, 0.001f, 0.3f, 0, 0.15f); p.osc2.level = 0.4f; p.osc2.semi = 8;),
    TDL_ROW("Kettle Gong", -3.0f, p.fm_op.ratio = 1.19f; p.fm_op.amount = 0.75f; p.fm_op.env.d = 4;
            aenv(p, 0.001f, 6, 0, 4); verb(p, N::Hall, 0.4f, 8); p.osc1.semi = -12;),
    TDL_ROW("Temple Gong", -3.0f, p.fm_op.ratio = 1.41f; p.fm_op.amount = 0.6f; openv(p, 0.3f, 5, 0.1f, 4);
            aenv(p, 0.005f, 8, 0, 6); verb(p, N::Hall, 0.5f, 12); p.osc1.semi = -12;),
    TDL_ROW("Vibraphone Halo", 1.5f, p.fm_op.ratio = 4; p.fm_op.amount = 0.15f; p.lfo1.amp = 0.35f; p.lfo1.rate = 5.5f;
            aenv(p, 0.001f, 3, 0, 2); verb(p, N::Shimmer, 0.35f, 6);),
    TDL_ROW("Kalimba Shimmer", 2.5f, p.fm_op.ratio = 5; p.fm_op.amount = 0.2f; p.fm_op.env.d = 0.08f;
            p.fm_op.env.r = 0.06f; aenv(p, 0.001f, 0.9f, 0, 0.6f); verb(p, N::Shimmer, 0.4f, 6);),
    TDL_ROW("Lo-Fi Bell", 0.0f, pedal(p, 1, K::LoFi, 0.55f, 0.45f, 0.5f, 0.6f); p.character.wobble = 0.35f;
            p.out.lpf = 5000;),
    TDL_ROW("Tape Chimes", 0.0f, p.character.wobble = 0.45f; pedal(p, 4, K::Warp, 0.45f, 0.35f, 0.4f, 1);
            p.fm_op.ratio = 6; p.fm_op.amount = 0.3f; aenv(p, 0.001f, 2.5f, 0, 2);),
    TDL_ROW("Wine Glass", 2.0f, p.fm_op.ratio = 2; p.fm_op.amount = 0.1f; openv(p, 0.5f, 2, 0.4f, 1.5f);
            aenv(p, 0.6f, 2, 0.7f, 2); p.lfo1.amp = 0.15f; p.lfo1.rate = 4;),
    TDL_ROW("Sci-Fi Beacon", -2.0f, p.fm_op.ratio = 6; p.fm_op.amount = 0.6f; p.lfo1.pitch = 0.5f; p.lfo1.rate = 2;
            p.lfo1.shape = L::Square; aenv(p, 0.001f, 1, 0.5f, 1);
            pedal(p, 5, K::TapeEcho, 0.55f, 0.5f, 0.6f, 0.35f);),
    TDL_ROW("Digital Harp", 1.0f, p.fm_op.ratio = 2; p.fm_op.amount = 0.35f; p.fm_op.env.d = 0.3f;
            aenv(p, 0.001f, 1.4f, 0, 1); p.osc2.level = 0.15f; pedal(p, 5, K::TapeEcho, 0.4f, 0.4f, 0.4f, 0.25f);),
    TDL_ROW("Bell Pad", -1.0f, openv(p, 0.8f, 3, 0.3f, 3); aenv(p, 0.8f, 2, 0.8f, 3); p.fm_op.amount = 0.35f;
            p.unison = 2; p.detune = 0.12f; verb(p, N::Hall, 0.45f, 7);),
    TDL_ROW("Pitched Gamelan", -0.5f, p.fm_op.ratio = 2.76f; p.fm_op.amount = 0.45f; p.fm_op.fine = 10;
            aenv(p, 0.001f, 2.2f, 0, 1.4f); p.osc2.level = 0.25f; p.osc2.semi = 24;),
    TDL_ROW("Resonant Bell Hit", 0.0f, p.mode = F::Bp; p.reso = 0.7f; p.cutoff = 2500; p.fm_op.amount = 0.6f;
            aenv(p, 0.001f, 1.2f, 0, 0.8f);),
    TDL_ROW("Feedback Chime", -1.0f, p.fm_op.feedback = 0.5f; p.fm_op.ratio = 7; p.fm_op.amount = 0.4f;
            aenv(p, 0.001f, 1.6f, 0, 1.2f);),
    TDL_ROW("Inharmonic Shimmer", -1.0f, p.fm_op.ratio = 3.33f; p.fm_op.fine = 40; p.fm_op.amount = 0.5f;
            verb(p, N::Shimmer, 0.5f, 9); aenv(p, 0.001f, 4, 0, 3);),
    TDL_ROW("Swell Bells", 1.0f, aenv(p, 1.2f, 2, 0.8f, 2.5f); openv(p, 1, 2, 0.3f, 2);
            pedal(p, 1, K::Swell, 0.6f, 0.5f, 0.5f, 1);),
    TDL_ROW("Reverse Bells", 0.5f, pedal(p, 2, K::Reverse, 0.6f, 0.4f, 0.7f, 0.6f); aenv(p, 0.001f, 2, 0, 1.5f);),
    TDL_ROW("Ice Bells", 1.0f, pedal(p, 2, K::Ice, 0.6f, 0.6f, 0.55f, 0.45f); p.fm_op.ratio = 7;
            p.fm_op.amount = 0.3f; verb(p, N::Shimmer, 0.4f, 7);),
    TDL_ROW("Sub Bell", -1.0f, p.osc1.semi = -12; p.osc2.level = 0.3f; p.sub = 0.4f; p.fm_op.amount = 0.3f;
            aenv(p, 0.001f, 2, 0, 1);),
    TDL_ROW("Pluck Bell", 3.0f, p.fm_op.env.d = 0.2f; p.fm_op.env.r = 0.2f; aenv(p, 0.001f, 0.4f, 0, 0.3f);),
    TDL_ROW("Chorused Bell", -1.0f, pedal(p, 3, K::Chorus, 0.35f, 0.5f, 0.9f, 0.5f);),
    TDL_ROW("Phased Bell", -0.5f, pedal(p, 2, K::Phaser, 0.3f, 0.6f, 0.5f, 0.5f);),
    TDL_ROW("Tremolo Bell", 0.0f, pedal(p, 3, K::Tremolo, 0.5f, 0.45f, 0.2f, 1);),
    TDL_ROW("Tuned Glass Harp", 2.0f, p.fm_op.ratio = 2; p.fm_op.amount = 0.12f; aenv(p, 0.3f, 2, 0.7f, 2);
            p.lfo1.amp = 0.12f; p.lfo1.rate = 3.5f; verb(p, N::Hall, 0.4f, 6);),
    TDL_ROW("Brass Bell", -3.0f, p.fm_op.ratio = 1; p.fm_op.amount = 0.6f; p.fm_op.feedback = 0.25f;
            openv(p, 0.03f, 1, 0.2f, 0.6f); aenv(p, 0.01f, 1.5f, 0.3f, 0.8f);),
    TDL_ROW("Pocket Calculator", -3.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.fm_op.ratio = 2;
            p.fm_op.amount = 0.2f; aenv(p, 0.001f, 0.2f, 0.6f, 0.05f); pedal(p, 1, K::LoFi, 0.7f, 0.6f, 0.4f, 0.7f);
            p.nebulo.on = false;),
}};

// ------------------------------------------------------------- Strings & Brass

const std::array<Row, 48> strings{{
    TDL_ROW("Film Violins", -1.0f, p.nebulo.mix = 0.4f; p.nebulo.decay = 5; p.osc1.semi = 12; p.osc1.level = 0.7f;
            p.osc2.semi = 12; p.osc2.fine = -6; p.osc2.level = 0.6f; p.aenv.a = 0.4f; p.aenv.d = 0.8f;
            p.aenv.s = 0.9f; p.aenv.r = 1.2f; p.lfo1.rate = 5.4f; p.lfo1.pitch = 0.06f; p.cutoff = 3500;
            p.unison = 4;),
    TDL_ROW("Low Strings Ostinato", 0.6f, p.osc1.semi = -12; p.osc2.semi = -12; p.fenv.a = 0.01f; p.fenv.d = 0.25f;
            p.fenv.s = 0.3f; p.fenv.r = 0.2f; p.aenv.a = 0.01f; p.aenv.d = 0.3f; p.aenv.s = 0.6f; p.aenv.r = 0.2f;
            p.cutoff = 1000; p.env_amt = 1.5f;),
    TDL_ROW("Spiccato Strings", 2.0f, fenv(p, 0.005f, 0.12f, 0.1f, 0.1f); aenv(p, 0.005f, 0.15f, 0, 0.12f);
            p.cutoff = 1800; p.env_amt = 1.5f;),
    TDL_ROW("Viola Section", 0.0f, p.osc2.fine = -5; p.cutoff = 2000; p.lfo1.pitch = 0.06f;
            aenv(p, 0.3f, 0.6f, 0.9f, 0.8f);),
    TDL_ROW("Contrabass Swell", 1.0f, p.osc1.semi = -24; p.osc2.semi = -24; aenv(p, 0.8f, 1, 0.9f, 1); p.cutoff = 900;
            p.sub = 0.2f;),
    TDL_ROW("Disco Strings", -2.0f, p.osc1.semi = 12; p.osc2.semi = 12; aenv(p, 0.1f, 0.4f, 0.85f, 0.5f);
            p.cutoff = 4000; pedal(p, 3, K::Chorus, 0.3f, 0.55f, 0.9f, 0.45f);),
    TDL_ROW("Disco Fall", -1.0f, p.osc1.semi = 12; p.osc2.semi = 12; p.glide = 0.25f; aenv(p, 0.01f, 0.6f, 0, 0.5f);
            p.cutoff = 4000; p.lfo1.pitch = 0; p.nebulo.mix = 0.3f; p.nebulo.decay = 2.5f;),
    TDL_ROW("80s Polystrings", -1.5f, p.osc2.wave = W::Pulse; p.osc2.pw = 0.35f;
            pedal(p, 3, K::Chorus, 0.35f, 0.6f, 0.9f, 0.5f); p.cutoff = 2800; p.unison = 2;),
    TDL_ROW("Solina Ensemble", -1.5f, pedal(p, 3, K::Chorus, 0.4f, 0.7f, 1, 0.6f); p.cutoff = 3500; p.reso = 0;
            p.unison = 2; aenv(p, 0.3f, 0.5f, 0.9f, 0.8f);),
    TDL_ROW("Mellotron Strings", 0.5f, p.character.wobble = 0.35f; p.character.drift = 0.2f;
            aenv(p, 0.1f, 0.5f, 0.9f, 0.4f); p.cutoff = 2200; p.unison = 1;
            pedal(p, 1, K::LoFi, 0.25f, 0.3f, 0.4f, 0.35f); p.out.lpf = 7000;),
    TDL_ROW("Mellotron Flute", 3.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Triangle; p.osc2.semi = 12;
            p.osc2.fine = 0; p.osc2.level = 0.2f; p.noise = 0.06f; p.unison = 1; p.character.wobble = 0.35f;
            aenv(p, 0.08f, 0.4f, 0.9f, 0.4f); p.cutoff = 3500; p.env_amt = 0;),
    TDL_ROW("Mellotron Choir", 1.0f, p.mode = F::Formant; p.cutoff = 700; p.reso = 0.4f; p.character.wobble = 0.35f;
            p.unison = 1; aenv(p, 0.15f, 0.5f, 0.9f, 0.6f);),
    TDL_ROW("French Horns", 1.0f, p.osc2.wave = W::Triangle; p.osc2.fine = -4; p.cutoff = 700; p.env_amt = 1.4f;
            fenv(p, 0.15f, 0.8f, 0.5f, 0.5f); aenv(p, 0.12f, 0.6f, 0.9f, 0.6f); p.unison = 2;),
    TDL_ROW("Trombone Section", -1.0f, p.osc1.semi = -12; p.osc2.semi = -12; p.cutoff = 700; p.env_amt = 2;
            fenv(p, 0.08f, 0.5f, 0.5f, 0.3f); aenv(p, 0.06f, 0.5f, 0.85f, 0.3f);),
    TDL_ROW("Trumpet Lead", 0.0f, p.unison = 1; p.mono = true; p.osc2.level = 0.3f; p.cutoff = 1500; p.env_amt = 2;
            fenv(p, 0.04f, 0.4f, 0.55f, 0.25f); aenv(p, 0.03f, 0.3f, 0.9f, 0.25f); p.glide = 0.03f;
            p.lfo1.pitch = 0.06f;),
    TDL_ROW("Funk Brass Hits", -2.0f, fenv(p, 0.01f, 0.2f, 0.3f, 0.12f); aenv(p, 0.01f, 0.25f, 0.6f, 0.12f);
            p.cutoff = 1200; p.env_amt = 2.6f; p.unison = 2; p.drive = 0.3f;),
    TDL_ROW("Jump Brass", -2.5f, fenv(p, 0.03f, 0.4f, 0.5f, 0.2f); aenv(p, 0.02f, 0.3f, 0.85f, 0.2f); p.cutoff = 1400;
            p.env_amt = 2.2f; p.osc2.fine = -9; pedal(p, 3, K::Chorus, 0.25f, 0.4f, 0.8f, 0.3f);),
    TDL_ROW("Synth Brass 84", -1.0f, p.osc2.wave = W::Pulse; p.osc2.pw = 0.4f; fenv(p, 0.06f, 0.6f, 0.4f, 0.4f);
            aenv(p, 0.04f, 0.5f, 0.85f, 0.4f); p.cutoff = 900; p.env_amt = 2.4f; p.unison = 2;),
    TDL_ROW("Brassy Fanfare", -4.0f, fenv(p, 0.05f, 0.5f, 0.6f, 0.4f); aenv(p, 0.04f, 0.5f, 0.9f, 0.5f);
            p.cutoff = 1300; p.env_amt = 2; p.drive = 0.3f; p.nebulo.mix = 0.35f; p.nebulo.decay = 3.5f;
            p.unison = 4;),
    TDL_ROW("Dark Brass Pad", 1.0f, fenv(p, 0.8f, 1.5f, 0.4f, 1.5f); aenv(p, 0.8f, 1.2f, 0.9f, 1.5f); p.cutoff = 500;
            p.env_amt = 1.5f; p.osc1.semi = -12; p.osc2.semi = -12;),
    TDL_ROW("Braam", -8.9f, p.osc1.semi = -12; p.osc2.semi = -24; p.drive = 0.7f; p.cutoff = 600; p.env_amt = 2.5f;
            fenv(p, 0.3f, 2, 0.5f, 1.5f); aenv(p, 0.2f, 2, 0.9f, 1.5f); pedal(p, 1, K::Tube, 0.7f, 0.5f, 0.5f, 1);
            p.nebulo.mix = 0.45f; p.nebulo.decay = 6; p.unison = 4; p.detune = 0.25f;),
    TDL_ROW("Epic Choir Strings", -2.0f, p.mode = F::Formant; p.cutoff = 900; p.reso = 0.3f;
            aenv(p, 0.6f, 1, 0.9f, 1.5f); p.nebulo.mix = 0.45f; p.nebulo.decay = 6; p.unison = 4;),
    TDL_ROW("Hybrid Ostinato", -1.0f, fenv(p, 0.001f, 0.15f, 0.1f, 0.1f); aenv(p, 0.001f, 0.2f, 0.2f, 0.1f);
            p.cutoff = 900; p.env_amt = 2.5f; p.drive = 0.4f; pedal(p, 5, K::TapeEcho, 0.4f, 0.45f, 0.4f, 0.25f);
            p.osc1.semi = -12; p.osc2.semi = -12;),
    TDL_ROW("Tense Tremolo", 0.0f, p.lfo1.amp = 0.7f; p.lfo1.rate = 9; p.lfo1.pitch = 0; p.cutoff = 1600;
            p.reso = 0.2f; aenv(p, 0.4f, 1, 0.9f, 0.8f);),
    TDL_ROW("Col Legno", 4.0f, p.noise = 0.3f; fenv(p, 0.001f, 0.05f, 0, 0.05f); aenv(p, 0.001f, 0.12f, 0, 0.1f);
            p.mode = F::Bp; p.cutoff = 1500; p.reso = 0.4f; p.env_amt = 1.5f;),
    TDL_ROW("Harmonics Strings", 3.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc1.semi = 12;
            p.osc2.semi = 24; p.osc2.fine = 0; p.osc2.level = 0.4f; p.cutoff = 6000; aenv(p, 0.3f, 1, 0.9f, 1.2f);),
    TDL_ROW("Sul Ponticello", 1.5f, p.mode = F::Hp; p.cutoff = 1500; p.reso = 0.3f; p.lfo1.amp = 0.3f; p.lfo1.rate = 7;
            p.noise = 0.05f;),
    TDL_ROW("Erhu", 1.0f, p.unison = 1; p.mono = true; p.mode = F::Bp; p.cutoff = 1400; p.reso = 0.4f; p.glide = 0.12f;
            p.lfo1.pitch = 0.18f; p.lfo1.rate = 5.5f; aenv(p, 0.08f, 0.4f, 0.9f, 0.3f); p.osc2.level = 0.2f;),
    TDL_ROW("Fiddle", 0.5f, p.unison = 1; p.mono = true; p.cutoff = 2800; p.reso = 0.2f; p.lfo1.pitch = 0.1f;
            p.glide = 0.04f; aenv(p, 0.05f, 0.3f, 0.9f, 0.25f); p.osc2.level = 0.3f;),
    TDL_ROW("Accordion", -1.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.3f; p.osc2.wave = W::Pulse; p.osc2.pw = 0.3f;
            p.osc2.fine = 12; p.unison = 1; aenv(p, 0.04f, 0.2f, 0.95f, 0.15f); p.cutoff = 2500; p.env_amt = 0;
            p.lfo1.pitch = 0; p.lfo1.amp = 0.1f; p.lfo1.rate = 6;),
    TDL_ROW("Bandoneon", -1.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.4f; p.osc2.fine = 8; p.unison = 1;
            aenv(p, 0.06f, 0.3f, 0.9f, 0.2f); p.cutoff = 1800; p.env_amt = 0.3f; p.lfo1.pitch = 0;),
    TDL_ROW("Bagpipe Drone", -3.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.2f; p.osc2.semi = -12; p.osc2.fine = 0;
            p.osc2.level = 0.5f; p.mode = F::Bp; p.cutoff = 1500; p.reso = 0.4f; p.drive = 0.4f;
            aenv(p, 0.1f, 0.3f, 1, 0.3f); p.unison = 1; p.lfo1.pitch = 0;),
    TDL_ROW("Saxophone Section", -2.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.35f; p.osc2.fine = -5; p.mode = F::Bp;
            p.cutoff = 1400; p.reso = 0.3f; p.drive = 0.35f; p.unison = 2; fenv(p, 0.05f, 0.4f, 0.6f, 0.2f);
            aenv(p, 0.04f, 0.3f, 0.9f, 0.2f);),
    TDL_ROW("Sax Growl", -5.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.3f; p.osc2.level = 0.3f; p.mode = F::Bp;
            p.cutoff = 1200; p.reso = 0.35f; p.drive = 0.65f; pedal(p, 1, K::Fuzz, 0.35f, 0.5f, 0.4f, 0.4f);
            p.unison = 1; p.mono = true; p.glide = 0.04f; p.lfo1.pitch = 0.08f;),
    TDL_ROW("Synthwave Strings", -3.0f, pedal(p, 3, K::Chorus, 0.35f, 0.6f, 0.9f, 0.5f); p.nebulo.mix = 0.4f;
            p.nebulo.decay = 4.5f; p.unison = 4; p.detune = 0.18f; p.cutoff = 2500;),
    TDL_ROW("Wide Ensemble", -2.5f, p.volume_db = -11; p.unison = 6; p.detune = 0.22f; p.spread = 1;
            p.out.spread = 0.6f; p.cutoff = 2500;),
    TDL_ROW("Chamber Quartet", 2.0f, p.unison = 1; p.osc2.fine = -3; p.osc2.level = 0.4f; p.cutoff = 2600;
            p.lfo1.pitch = 0.08f; verb(p, N::Room, 0.25f, 1.5f);),
    TDL_ROW("Analog Strings Swell", 0.0f, aenv(p, 1.2f, 1, 1, 1.5f); fenv(p, 1.2f, 1.5f, 0.6f, 1.5f);
            p.env_amt = 1.6f; p.cutoff = 1000; p.character.drift = 0.25f;),
    TDL_ROW("Swell Strings FX", 0.0f, pedal(p, 1, K::Swell, 0.6f, 0.5f, 0.5f, 1); aenv(p, 0.8f, 1, 0.9f, 1.5f);
            verb(p, N::Cloud, 0.45f, 8);),
    TDL_ROW("Shimmer Strings", -0.5f, verb(p, N::Shimmer, 0.5f, 9); aenv(p, 0.6f, 1, 0.9f, 2.5f); p.cutoff = 2600;),
    TDL_ROW("Tape Choir Strings", 0.0f, p.mode = F::Formant; p.cutoff = 800; p.reso = 0.35f;
            p.character.wobble = 0.45f; pedal(p, 4, K::Warp, 0.4f, 0.3f, 0.4f, 1);),
    TDL_ROW("Brass Swell FX", -1.0f, fenv(p, 1.5f, 1, 1, 1); aenv(p, 1.5f, 1, 1, 1); p.env_amt = 2.5f; p.cutoff = 500;
            pedal(p, 1, K::Swell, 0.6f, 0.5f, 0.5f, 1); p.nebulo.mix = 0.4f; p.nebulo.decay = 5;),
    TDL_ROW("Hyper Strings", -1.5f, p.volume_db = -11; p.osc1.wave = W::Hypersaw; p.hyper = 0.7f; p.unison = 2;
            p.cutoff = 3000;),
    TDL_ROW("Phaser Strings", -1.0f, pedal(p, 2, K::Phaser, 0.2f, 0.7f, 0.5f, 0.6f);),
    TDL_ROW("Flanged Strings", -1.0f, pedal(p, 2, K::Flanger, 0.2f, 0.6f, 0.6f, 0.5f);),
    TDL_ROW("Lo-Fi Orchestra", 0.5f, pedal(p, 1, K::LoFi, 0.5f, 0.45f, 0.5f, 0.6f); p.character.wobble = 0.4f;
            p.out.lpf = 5000; p.out.hpf = 150;),
    TDL_ROW("Pulse Brass", -1.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.4f; p.osc2.wave = W::Pulse; p.osc2.pw = 0.45f;
            fenv(p, 0.04f, 0.5f, 0.45f, 0.3f); aenv(p, 0.03f, 0.4f, 0.85f, 0.3f); p.cutoff = 900; p.env_amt = 2.2f;),
    TDL_ROW("Octave Strings", -1.5f, p.osc2.semi = 12; p.osc2.fine = -5; p.osc2.level = 0.5f; p.cutoff = 3000;),
}};

// ------------------------------------------------------------- FX & Texture

const std::array<Row, 48> fx{{
    TDL_ROW("White Noise Riser", 11.1f, p.nebulo.decay = 5; p.nebulo.mode = N::Hall; p.osc1.level = 0;
            p.osc2.level = 0; p.fenv.a = 5; p.fenv.d = 0.1f; p.fenv.s = 1; p.fenv.r = 1; p.aenv.a = 5;
            p.aenv.d = 0.1f; p.aenv.s = 1; p.aenv.r = 1; p.lfo1.rate = 0.2f; p.lfo1.cutoff = 0;
            p.lfo1.shape = L::Sine; p.noise = 0.9f; p.cutoff = 150; p.env_amt = 5; p.mode = F::Hp;),
    TDL_ROW("Pitch Riser", 2.1f, p.nebulo.mix = 0.45f; p.nebulo.decay = 5; p.nebulo.mode = N::Hall;
            p.osc1.wave = W::Hypersaw; p.lfo1.rate = 0.25f; p.lfo1.pitch = 12; p.lfo1.cutoff = 2;
            p.lfo1.shape = L::Saw; p.cutoff = 800;),
    TDL_ROW("Snare Roll Riser", 3.0f, p.noise = 0.9f; p.osc1.level = 0; p.osc2.level = 0; p.lfo1.shape = L::Square;
            p.lfo1.sync = true; p.lfo1.div = 12; p.lfo1.amp = 1; p.lfo1.cutoff = 0; aenv(p, 4, 0.1f, 1, 1);
            p.mode = F::Hp; p.cutoff = 800;),
    TDL_ROW("Impact Boom", -11.5f, p.volume_db = 0; p.osc1.wave = W::Sine; p.osc1.semi = -24; p.osc2.level = 0;
            p.noise = 0.4f; aenv(p, 0.001f, 2.5f, 0, 2); fenv(p, 0.001f, 0.8f, 0, 1); p.env_amt = 3; p.cutoff = 300;
            p.lfo1.cutoff = 0; verb(p, N::Hall, 0.5f, 7); p.drive = 0.5f;),
    TDL_ROW("Sub Drop", 4.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; p.noise = 0; p.glide = 0.8f;
            aenv(p, 0.001f, 3, 0, 1); p.cutoff = 2000; p.lfo1.cutoff = 0; p.env_amt = 0; p.mono = true;),
    TDL_ROW("Whoosh", 5.0f, p.noise = 0.9f; p.osc1.level = 0; p.osc2.level = 0; fenv(p, 0.6f, 0.8f, 0, 0.8f);
            aenv(p, 0.6f, 0.8f, 0, 0.8f); p.mode = F::Bp; p.cutoff = 400; p.env_amt = 4; p.lfo1.cutoff = 0;),
    TDL_ROW("Tape Stop FX", -1.0f, pedal(p, 4, K::Warp, 0.9f, 0.8f, 0.9f, 1); p.character.wobble = 0.8f;
            p.glide = 0.5f; p.cutoff = 2000;),
    TDL_ROW("Vinyl Crackle Bed", 2.0f, p.noise = 0.5f; p.osc1.level = 0.3f; p.osc2.level = 0;
            pedal(p, 1, K::LoFi, 0.8f, 0.7f, 0.6f, 0.9f); p.out.hpf = 300; p.out.lpf = 6000; p.cutoff = 4000;
            p.lfo1.cutoff = 0.5f; p.lfo1.rate = 16;),
    TDL_ROW("Rain Texture", 3.0f, p.noise = 0.8f; p.osc1.level = 0; p.osc2.level = 0; p.mode = F::Hp; p.cutoff = 3000;
            p.lfo1.rate = 20; p.lfo1.cutoff = 0.8f; aenv(p, 1, 1, 1, 2);),
    TDL_ROW("Ocean Waves", 4.0f, p.noise = 0.85f; p.osc1.level = 0; p.osc2.level = 0; p.lfo1.shape = L::Sine;
            p.lfo1.rate = 0.12f; p.lfo1.amp = 0.7f; p.lfo1.cutoff = 1.5f; p.cutoff = 900; aenv(p, 2, 1, 1, 3);),
    TDL_ROW("Thunder Rumble", 5.0f, p.noise = 0.8f; p.osc1.level = 0; p.osc2.level = 0; p.cutoff = 200; p.reso = 0.3f;
            p.lfo1.rate = 2; p.lfo1.cutoff = 1.5f; aenv(p, 0.3f, 4, 0, 4); verb(p, N::Hall, 0.5f, 8);
            p.drive = 0.4f;),
    TDL_ROW("Sci-Fi Computer", -2.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.3f; p.lfo1.pitch = 2; p.lfo1.rate = 10;
            p.lfo1.cutoff = 0; p.noise = 0; aenv(p, 0.001f, 0.2f, 0.8f, 0.1f); p.cutoff = 6000; p.env_amt = 0;
            verb(p, N::Room, 0.2f, 1);),
    TDL_ROW("Transporter", 0.0f, p.noise = 0.5f; p.lfo1.shape = L::Sine; p.lfo1.rate = 9; p.lfo1.amp = 0.6f;
            p.lfo1.pitch = 1; verb(p, N::Shimmer, 0.5f, 8); aenv(p, 1, 2, 0.8f, 3); p.mode = F::Bp;
            p.cutoff = 3000;),
    TDL_ROW("UFO Hover", 0.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 0; p.osc2.fine = 30;
            p.fm = 0.3f; p.lfo1.shape = L::Sine; p.lfo1.rate = 3; p.lfo1.pitch = 1.5f; p.lfo1.cutoff = 0;
            p.noise = 0; p.cutoff = 4000;),
    TDL_ROW("Dial-Up Modem", -3.0f, p.osc1.wave = W::Pulse; p.osc2.wave = W::Sine; p.osc2.semi = 19; p.ring = 0.5f;
            p.lfo1.rate = 14; p.lfo1.pitch = 2; p.lfo1.cutoff = 0; p.noise = 0.3f; p.nebulo.on = false;
            aenv(p, 0.001f, 0.1f, 1, 0.05f); p.cutoff = 3500;),
    TDL_ROW("Geiger Clicks", 1.0f, p.noise = 0.9f; p.osc1.level = 0; p.osc2.level = 0; p.lfo1.rate = 18;
            p.lfo1.amp = 1; p.lfo1.cutoff = 0; p.mode = F::Hp; p.cutoff = 4000; p.nebulo.on = false;),
    TDL_ROW("Heartbeat Pulse", 4.0f, p.osc1.wave = W::Sine; p.osc1.semi = -24; p.osc2.level = 0; p.noise = 0;
            p.lfo1.shape = L::Square; p.lfo1.sync = true; p.lfo1.div = 6; p.lfo1.amp = 1; p.lfo1.cutoff = 0;
            p.cutoff = 400; p.env_amt = 0;),
    TDL_ROW("Clock Ticker", 2.0f, p.noise = 0.6f; p.osc1.wave = W::Sine; p.osc1.semi = 24; p.lfo1.shape = L::Square;
            p.lfo1.sync = true; p.lfo1.div = 9; p.lfo1.amp = 1; p.lfo1.cutoff = 0; p.mode = F::Bp; p.cutoff = 5000;
            p.reso = 0.6f; p.nebulo.on = false;),
    TDL_ROW("Evil Drone", -5.0f, p.osc2.semi = 6; p.osc2.level = 0.6f; p.drive = 0.6f; p.cutoff = 500; p.reso = 0.5f;
            p.lfo1.shape = L::Sine; p.lfo1.rate = 0.1f; p.lfo1.cutoff = 1.2f; aenv(p, 2, 2, 1, 4);
            pedal(p, 1, K::Fuzz, 0.4f, 0.5f, 0.4f, 0.5f);),
    TDL_ROW("Haunted Music Box", 2.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 24;
            p.osc2.fine = 25; p.osc2.level = 0.3f; p.character.wobble = 0.6f; aenv(p, 0.001f, 1.5f, 0, 1.5f);
            p.cutoff = 6000; p.lfo1.cutoff = 0; p.noise = 0; verb(p, N::Hall, 0.5f, 7);),
    TDL_ROW("Creepy Whisper", 3.0f, p.noise = 0.8f; p.osc1.level = 0.1f; p.osc2.level = 0; p.mode = F::Formant;
            p.cutoff = 600; p.reso = 0.6f; p.lfo1.shape = L::Sine; p.lfo1.rate = 0.4f; p.lfo1.cutoff = 1.8f;),
    TDL_ROW("Metallic Scrape", -3.0f, p.noise = 0.6f; p.ring = 0.6f; p.mode = F::Comb; p.cutoff = 300; p.reso = 0.8f;
            p.lfo1.shape = L::Saw; p.lfo1.rate = 0.5f; p.lfo1.cutoff = 2; p.drive = 0.4f;),
    TDL_ROW("Cyber Glitch", -1.0f, pedal(p, 1, K::Stutter, 0.8f, 0.7f, 0.5f, 1); pedal(p, 4, K::Warp, 0.6f, 0.5f, 0.6f, 1);
            p.lfo1.rate = 15; p.lfo1.pitch = 2; aenv(p, 0.001f, 0.3f, 0.5f, 0.1f);),
    TDL_ROW("Data Stream", -3.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.1f; p.lfo1.sync = true; p.lfo1.div = 14;
            p.lfo1.pitch = 2; p.lfo1.cutoff = 0; p.noise = 0; aenv(p, 0.001f, 0.1f, 0.9f, 0.05f); p.cutoff = 5000;
            p.env_amt = 0; pedal(p, 5, K::TapeEcho, 0.3f, 0.5f, 0.5f, 0.3f);),
    TDL_ROW("Robot Talk", -2.0f, p.mode = F::Formant; p.cutoff = 500; p.reso = 0.5f; p.lfo1.rate = 7;
            p.lfo1.cutoff = 2; p.ring = 0.4f; p.osc1.wave = W::Pulse; p.osc1.pw = 0.3f;),
    TDL_ROW("Vocoder Drone", -2.0f, p.mode = F::Formant; p.cutoff = 400; p.reso = 0.55f; p.osc2.wave = W::Saw;
            p.osc2.semi = 0; p.osc2.fine = 8; p.lfo1.shape = L::Sine; p.lfo1.rate = 0.08f; p.lfo1.cutoff = 1.5f;
            aenv(p, 1.5f, 2, 1, 3); p.unison = 3;),
    TDL_ROW("Detuned Radio", 1.0f, p.noise = 0.4f; pedal(p, 1, K::LoFi, 0.6f, 0.6f, 0.5f, 0.7f);
            p.character.wobble = 0.7f; p.character.drift = 0.6f; p.mode = F::Bp; p.cutoff = 1800; p.out.hpf = 400;
            p.out.lpf = 3500;),
    TDL_ROW("Shortwave", -1.0f, p.noise = 0.5f; p.lfo1.shape = L::Sine; p.lfo1.rate = 0.3f; p.lfo1.pitch = 2;
            p.ring = 0.5f; p.mode = F::Bp; p.cutoff = 2000; p.reso = 0.5f;),
    TDL_ROW("Wind Tunnel", 3.5f, p.noise = 0.9f; p.osc1.level = 0; p.osc2.level = 0; p.mode = F::Bp; p.cutoff = 500;
            p.reso = 0.7f; p.lfo1.shape = L::Sine; p.lfo1.rate = 0.08f; p.lfo1.cutoff = 2; aenv(p, 2, 1, 1, 3);),
    TDL_ROW("Black Hole", 2.0f, p.osc1.semi = -24; p.osc2.semi = -17; p.drive = 0.5f; p.cutoff = 250; p.reso = 0.5f;
            p.nebulo.mix = 0.65f; p.nebulo.decay = 20; aenv(p, 3, 2, 1, 6); p.lfo1.shape = L::Sine;
            p.lfo1.rate = 0.05f; p.lfo1.cutoff = 1.5f;),
    TDL_ROW("Starfield", 1.0f, p.osc1.wave = W::Sine; p.osc2.wave = W::Sine; p.osc2.semi = 24; p.lfo1.rate = 6;
            p.lfo1.pitch = 1; verb(p, N::Shimmer, 0.6f, 12); aenv(p, 0.001f, 0.4f, 0.3f, 2); p.cutoff = 7000;),
    TDL_ROW("Nebula", -2.0f, p.osc1.wave = W::Hypersaw; p.hyper = 0.9f; p.nebulo.mix = 0.7f; p.nebulo.decay = 18;
            aenv(p, 2.5f, 2, 1, 5); p.cutoff = 1200; p.lfo1.shape = L::Sine; p.lfo1.rate = 0.1f;
            p.lfo1.cutoff = 1.5f; p.unison = 3;),
    TDL_ROW("Granular Cloud", -1.0f, pedal(p, 1, K::Stutter, 0.3f, 0.7f, 0.6f, 0.6f);
            pedal(p, 2, K::Ice, 0.6f, 0.6f, 0.6f, 0.5f); p.nebulo.mix = 0.6f; p.nebulo.decay = 12;
            aenv(p, 1, 2, 0.9f, 3);),
    TDL_ROW("Reverse Cymbal", 4.0f, p.noise = 0.95f; p.osc1.level = 0; p.osc2.level = 0; p.mode = F::Hp;
            p.cutoff = 3000; fenv(p, 3, 0.1f, 1, 0.1f); aenv(p, 3, 0.1f, 1, 0.05f); p.lfo1.cutoff = 0;),
    TDL_ROW("Zipper", -1.0f, p.osc1.wave = W::Pulse; p.lfo1.shape = L::Saw; p.lfo1.rate = 12; p.lfo1.pitch = 2;
            p.lfo1.cutoff = 2; aenv(p, 0.001f, 0.5f, 0, 0.2f);),
    TDL_ROW("Arcade Coin", -3.0f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.level = 0; p.noise = 0;
            p.lfo1.shape = L::Square; p.lfo1.rate = 14; p.lfo1.pitch = 2; p.lfo1.cutoff = 0;
            aenv(p, 0.001f, 0.4f, 0, 0.1f); p.cutoff = 8000; p.env_amt = 0; p.nebulo.on = false;),
    TDL_ROW("8-Bit Explosion", 2.0f, p.noise = 0.9f; p.osc1.level = 0.2f; pedal(p, 1, K::LoFi, 0.85f, 0.7f, 0.6f, 0.9f);
            aenv(p, 0.001f, 1.5f, 0, 0.8f); fenv(p, 0.001f, 1, 0, 0.5f); p.env_amt = 3; p.cutoff = 300;
            p.lfo1.cutoff = 0;),
    TDL_ROW("Laser Zap", -2.0f, p.osc2.level = 0; p.noise = 0; fmop(p, 3, 0.8f, T::Both);
            openv(p, 0.001f, 0.12f, 0, 0.1f); aenv(p, 0.001f, 0.25f, 0, 0.15f); p.lfo1.shape = L::Saw;
            p.lfo1.rate = 10; p.lfo1.pitch = 2; p.lfo1.cutoff = 0; p.cutoff = 5000; p.env_amt = 0;),
    TDL_ROW("Kick Thump FX", -7.5f, p.volume_db = 0; p.osc1.wave = W::Sine; p.osc1.semi = -24; p.osc2.level = 0;
            p.noise = 0.1f; fmop(p, 1, 0.6f, T::Osc1); openv(p, 0.001f, 0.05f, 0, 0.05f);
            aenv(p, 0.001f, 0.4f, 0, 0.2f); p.cutoff = 800; p.lfo1.cutoff = 0; p.env_amt = 0; p.nebulo.on = false;
            p.drive = 0.4f;),
    TDL_ROW("Hi-Hat Shimmer", 5.0f, p.noise = 0.9f; p.osc1.level = 0; p.osc2.level = 0; p.mode = F::Hp;
            p.cutoff = 7000; aenv(p, 0.001f, 0.3f, 0, 0.3f); verb(p, N::Shimmer, 0.4f, 5); p.lfo1.cutoff = 0;),
    TDL_ROW("Clap Burst", 5.0f, p.noise = 0.9f; p.osc1.level = 0; p.osc2.level = 0; p.mode = F::Bp; p.cutoff = 1500;
            p.reso = 0.3f; aenv(p, 0.001f, 0.25f, 0, 0.2f); pedal(p, 1, K::Stutter, 0.2f, 0.3f, 0.2f, 0.5f);
            verb(p, N::Room, 0.35f, 1.2f); p.lfo1.cutoff = 0;),
    TDL_ROW("Siren Wail", -2.0f, p.osc2.level = 0; p.lfo1.shape = L::Triangle; p.lfo1.rate = 0.5f; p.lfo1.pitch = 2;
            p.lfo1.cutoff = 0; p.noise = 0; aenv(p, 0.05f, 1, 1, 0.5f); p.cutoff = 3000; p.mono = true;),
    TDL_ROW("Alarm Beep", -3.5f, p.osc1.wave = W::Pulse; p.osc1.pw = 0.5f; p.osc2.level = 0; p.noise = 0;
            p.lfo1.shape = L::Square; p.lfo1.sync = true; p.lfo1.div = 9; p.lfo1.amp = 1; p.lfo1.cutoff = 0;
            aenv(p, 0.001f, 0.1f, 1, 0.05f); p.cutoff = 5000; p.env_amt = 0; p.nebulo.on = false;),
    TDL_ROW("Submarine Ping", -5.0f, p.volume_db = -2; p.osc1.wave = W::Sine; p.osc2.level = 0; p.noise = 0;
            aenv(p, 0.001f, 2, 0, 2); p.cutoff = 3000; p.env_amt = 0; p.lfo1.cutoff = 0;
            pedal(p, 5, K::TapeEcho, 0.75f, 0.65f, 0.5f, 0.45f); verb(p, N::Hall, 0.5f, 8);),
    TDL_ROW("Wobble Machine", -3.0f, p.lfo1.shape = L::Sine; p.lfo1.sync = true; p.lfo1.div = 9; p.lfo1.cutoff = 2.5f;
            p.reso = 0.6f; p.cutoff = 300; p.drive = 0.5f; p.noise = 0; p.osc2.wave = W::Saw;),
    TDL_ROW("Bit Rain", 0.0f, p.osc1.wave = W::Pulse; p.noise = 0.3f; p.lfo1.rate = 10; p.lfo1.pitch = 2;
            pedal(p, 1, K::LoFi, 0.75f, 0.6f, 0.5f, 0.8f); pedal(p, 5, K::TapeEcho, 0.5f, 0.5f, 0.6f, 0.35f);
            aenv(p, 0.001f, 0.2f, 0.3f, 0.5f);),
    TDL_ROW("Glass Shatter", 1.0f, p.noise = 0.6f; fmop(p, 9, 0.7f, T::Both); openv(p, 0.001f, 0.3f, 0, 0.3f);
            aenv(p, 0.001f, 0.9f, 0, 0.8f); p.mode = F::Hp; p.cutoff = 2500; p.lfo1.cutoff = 0;
            verb(p, N::Plate, 0.4f, 3);),
    TDL_ROW("Eerie Theremin", 4.0f, p.osc1.wave = W::Sine; p.osc2.level = 0; p.noise = 0; p.glide = 0.35f;
            p.lfo1.shape = L::Sine; p.lfo1.rate = 5.5f; p.lfo1.pitch = 0.35f; p.lfo1.cutoff = 0;
            aenv(p, 0.2f, 0.5f, 1, 0.8f); p.cutoff = 5000; p.env_amt = 0; p.mono = true; verb(p, N::Hall, 0.45f, 6);),
}};

// Row tables by category index, in the order of category_names: bass is 0, lead 1, and so on up to
// fx at 7. This position is the only tie between a table and its category, so swapping two entries
// here would file 48 patches under the wrong name and edit them from the wrong base record, with
// no compile error. The spans own nothing; they view the constant arrays above, which live as long
// as the program, so they never dangle.
const std::array<std::span<const Row>, synth_library::category_count> second_list{bass,  lead, pad,     keys,
                                                                                 pluck, bell, strings, fx};

}  // namespace

// Builds each patch as a full record: take the category's base record, let the row's edit change
// it, add the row's level offset, then store it with its two names. It keeps nothing between
// calls, so each call allocates and returns a new list. The tables must stay full: an array of 48
// rows given fewer initialisers still compiles, but its remaining rows get a null name and a null
// apply pointer, and the loop below would call through that null pointer. A 49th row is rejected
// by the compiler.
std::vector<synth_library::Entry> more() {
    std::vector<synth_library::Entry> out;
    // 8 categories times 48 rows is 384, so the vector allocates its storage once and never has to
    // move finished records while it grows. The number is only a capacity, not a limit: if the
    // table sizes change and this line does not, the result is still right but may reallocate or
    // hold spare room. The counts promised in library.hpp (384 here, and 576 = 8 * 16 + 384 + 64
    // for the whole library) would need changing as well.
    out.reserve(384);
    // The one index c picks the row table, the base record and the category text, which keeps the
    // three in step. Categories run in ascending order and rows in table order, so row r of
    // category c lands at position c * 48 + r. Supersaw Anthem, the first lead row, is therefore
    // entry 48, Synthwave Sunset, the first pad row, is entry 96, and White Noise Riser, the first
    // fx row, is entry 336. Reordering rows in a table changes the position of their patches in
    // the result.
    for (unsigned c = 0; c < synth_library::category_count; ++c)
        for (const Row& row : second_list[c]) {
            // A new base record for each row, not one per category, because the edits write
            // straight into it. With a shared record the changes would pile up: Phased Bell sets
            // only pedal slot 2 and Tremolo Bell only slot 3, so the later patch would also carry
            // the earlier one's phaser. c stays between 0 and 7 here, so the fallback that base()
            // has for larger indexes is not relied on.
            P p = synth_library::base(c);
            // The edit is a plain function pointer made from a lambda without captures, so the
            // record passed in is its only input from this loop. Whatever a row doesn't write
            // keeps the base record's value, so a change to a base record is heard in each row
            // that leaves that field alone. For example, Thin Glass sets fm_op.ratio and
            // fm_op.amount but not fm_op.on, while rows that call fmop() switch the operator on
            // themselves. A pedal() call for a slot beyond the base record's board does nothing
            // and gives no error.
            row.apply(p);
            // Must come after the edit, because some rows set volume_db themselves. Impact Boom
            // sets 0 dB and has an offset of -11.5, which gives -11.5 dB; with the offset applied
            // first, the edit would overwrite it and leave 0 dB. Likewise Fat Unison Saw ends at
            // -11 - 3.5 = -14.5 dB and Future Pluck at -2 + 7.1 = 5.1 dB. level() caps the sum at
            // 6 dB, so the 11.1 dB offset of White Noise Riser takes full effect only if the level
            // before it is -5.1 dB or lower.
            p.volume_db = level(p.volume_db, row.offset);
            // Both texts are stored as bare pointers. They point at string literals, which last
            // for the whole program, so an entry can be copied or outlive this call without owning
            // them; a name built at run time would not be valid here. The record is moved, which
            // lets members that hold their own memory hand it over instead of duplicating it.
            // After this line p must not be read, and the next pass starts with a new one.
            out.push_back({synth_library::category_names[c], row.name, std::move(p)});
        }
    // The caller owns the returned list, and returning the local by name moves it or builds it in
    // place, so the 384 records are not copied. Each category forms one unbroken block, category c
    // filling positions c * 48 to c * 48 + 47. The library's overall order, with a category's
    // sixteen first-list patches followed by its 48 from here, depends on these blocks staying
    // whole and in category order if they are taken by position.
    return out;
}

}  // namespace synth_library_more
