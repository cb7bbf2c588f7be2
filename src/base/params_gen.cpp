#include "base/params_gen.hpp"

#include <array>

namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- Ferrovox
constexpr std::array synth{
    r("Osc 1 · Semi", -24, 24, N, "osc1.semi"),
    r("Osc 1 · Fine", -50, 50, N, "osc1.fine"),
    u("Osc 1 · Pos", "osc1.pos"),
    r("Osc 1 · Pw", 0.05f, 0.95f, N, "osc1.pw"),
    u("Osc 1 · Level", "osc1.level"),
    u("Sub", "sub"),
    r("Osc 2 · Semi", -24, 24, N, "osc2.semi"),
    r("Osc 2 · Fine", -50, 50, N, "osc2.fine"),
    u("Osc 2 · Pos", "osc2.pos"),
    r("Osc 2 · Pw", 0.05f, 0.95f, N, "osc2.pw"),
    u("Osc 2 · Level", "osc2.level"),
    u("Fm", "fm"),
    r("Cutoff", 20, 20000, L, "cutoff"),
    u("Reso", "reso"),
    u("Drive", "drive"),
    r("Env amt", -6, 6, N, "env_amt"),
    u("Key track", "key_track"),
    u("Detune", "detune"),
    u("Spread", "spread"),
    u("Glide", "glide"),
    r("Bend range", 0, 24, N, "bend_range"),
    r("Volume", -36, 6, N, "volume_db"),
    u("Noise", "noise"),
    u("Ring", "ring"),
    u("Hyper", "hyper"),
    r("Fenv · A", 0.0005f, 10, L, "fenv.a"),
    r("Fenv · D", 0.005f, 10, L, "fenv.d"),
    u("Fenv · S", "fenv.s"),
    r("Fenv · R", 0.005f, 10, L, "fenv.r"),
    r("Aenv · A", 0.0005f, 10, L, "aenv.a"),
    r("Aenv · D", 0.005f, 10, L, "aenv.d"),
    u("Aenv · S", "aenv.s"),
    r("Aenv · R", 0.005f, 10, L, "aenv.r"),
    u("Vel amp", "vel_amp"),
    u("Fm Op · Amount", "fm_op.amount"),
    r("Fm Op · Fine", -100, 100, N, "fm_op.fine"),
    u("Fm Op · Feedback", "fm_op.feedback"),
    u("Fm Op · Vel", "fm_op.vel"),
    r("Fm Op Env · A", 0.0005f, 10, L, "fm_op.env.a"),
    r("Fm Op Env · D", 0.005f, 10, L, "fm_op.env.d"),
    u("Fm Op Env · S", "fm_op.env.s"),
    r("Fm Op Env · R", 0.005f, 10, L, "fm_op.env.r"),
    u("Character · Jitter", "character.jitter"),
    u("Character · Wobble", "character.wobble"),
    u("Character · Drift", "character.drift"),
    u("Character · Vary", "character.vary"),
    c("A", "pedals", 0, 1, N, "pedals[].a"),
    c("B", "pedals", 0, 1, N, "pedals[].b"),
    c("C", "pedals", 0, 1, N, "pedals[].c"),
    c("Mix", "pedals", 0, 1, N, "pedals[].mix"),
    r("Sc · Attack", 0.1f, 200, L, "sc.attack"),
    r("Sc · Release", 5, 2000, L, "sc.release"),
    r("Sc · Gain", -12, 24, N, "sc.gain"),
    r("Sc · Cutoff", -6, 6, N, "sc.cutoff"),
    u("Sc · Duck", "sc.duck"),
    r("Sc · Pitch", -12, 12, N, "sc.pitch"),
    r("Sc · Fm", -1, 1, N, "sc.fm"),
    u("Sc · FX duck", "sc.fx"),
    u("Nebulo · Mix", "nebulo.mix"),
    r("Nebulo · Decay", 0.2f, 30, L, "nebulo.decay"),
    u("Nebulo · Size", "nebulo.size"),
    r("Nebulo · Pre-delay", 0, 0.5f, N, "nebulo.predelay"),
    u("Nebulo · Tone", "nebulo.tone"),
    r("Nebulo · Low cut", 20, 1000, L, "nebulo.low_cut"),
    u("Nebulo · Mod", "nebulo.modulation"),
    u("Out · Spread", "out.spread"),
    r("Out · Hpf", 20, 2000, L, "out.hpf"),
    r("Out · High cut", 200, 20000, L, "out.lpf"),
    u("Out · FX amount", "out.amount"),
    r("Osc 3 · Semi", -24, 24, N, "osc3.semi"),
    r("Osc 3 · Fine", -50, 50, N, "osc3.fine"),
    u("Osc 3 · Pos", "osc3.pos"),
    r("Osc 3 · Pw", 0.05f, 0.95f, N, "osc3.pw"),
    u("Osc 3 · Level", "osc3.level"),
    r("Filter 2 · Cutoff", 20, 20000, L, "filter2.cutoff"),
    u("Filter 2 · Reso", "filter2.reso"),
    u("Filter 2 · Drive", "filter2.drive"),
    r("Filter 2 · Env", -6, 6, N, "filter2.env"),
    u("Filter 2 · Key", "filter2.key"),
    r("Menv · Delay", 0, 4, N, "menv.delay"),
    r("Menv · A", 0.0005f, 10, L, "menv.a"),
    r("Menv · Hold", 0, 4, N, "menv.hold"),
    r("Menv · D", 0.005f, 10, L, "menv.d"),
    u("Menv · S", "menv.s"),
    r("Menv · R", 0.005f, 10, L, "menv.r"),
    r("Menv · Curve", -1, 1, N, "menv.curve"),
    r("Mpe bend", 1, 96, N, "mpe_bend"),
    r("Arp Arp · Gate", 0.05f, 2, N, "arp.arp.gate"),
    r("Arp Arp · Swing", 0.5f, 0.75f, N, "arp.arp.swing"),
    r("Arp Arp · Rate", 0.5f, 30, L, "arp.arp.hz"),
};
static_assert(synth.size() == 90);

// ---------------------------------------------------------------- Padmora
constexpr std::array kit{
    c("Level", "pads", -36, 12, N, "pads[].gain_db"),
    c("Pan", "pads", -1, 1, N, "pads[].pan"),
    c("Tune", "pads", -24, 24, N, "pads[].tune"),
    c("Sweep", "pads", -24, 24, N, "pads[].sweep"),
    c("Attack", "pads", 0, 1, N, "pads[].attack"),
    c("Decay", "pads", 0.02f, 10, L, "pads[].decay"),
    c("Start", "pads", 0, 0.9f, N, "pads[].start"),
    c("Velocity", "pads", 0, 1, N, "pads[].vel"),
    c("Cutoff", "pads", 20, 20000, L, "pads[].cutoff"),
    c("Reso", "pads", 0, 1, N, "pads[].reso"),
    r("Kit level", -36, 12, N, "volume_db"),
};
static_assert(kit.size() == 11);

// ---------------------------------------------------------------- Briskbeat
constexpr std::array brisk_switches{
    flag("Sequencer on", "seq.on"),
    flag("Master · Punch on", "master.punch_on"),
    flag("Master · Tape on", "master.tape_on"),
    flag("Master · Reverb on", "master.verb_on"),
    flag("Master · Delay on", "master.delay_on"),
};

constexpr std::array brisk{
    c("Tune", "pads", -24, 24, N, "pads[].tune"),
    c("Decay", "pads", 0, 1, N, "pads[].decay"),
    c("Tone", "pads", 0, 1, N, "pads[].tone"),
    c("Snap", "pads", 0, 1, N, "pads[].snap"),
    c("Color", "pads", 0, 1, N, "pads[].color"),
    c("Sweep", "pads", 0, 1, N, "pads[].sweep"),
    c("Level", "pads", -36, 6, N, "pads[].level"),
    c("Pan", "pads", -1, 1, N, "pads[].pan"),
    c("Drive", "pads", 0, 1, N, "pads[].drive"),
    c("Crush", "pads", 0, 1, N, "pads[].crush"),
    c("Filter", "pads", -1, 1, N, "pads[].filter"),
    c("Reso", "pads", 0, 1, N, "pads[].reso"),
    c("Velocity", "pads", 0, 1, N, "pads[].vel"),
    c("Attack", "pads", 0, 1, N, "pads[].attack"),
    c("Transient", "pads", -1, 1, N, "pads[].transient"),
    c("Noise", "pads", 0, 1, N, "pads[].noise"),
    c("Ring", "pads", 0, 1, N, "pads[].ring"),
    c("Ring Hz", "pads", 0, 1, N, "pads[].ring_hz"),
    c("Low", "pads", -12, 12, N, "pads[].low"),
    c("High", "pads", -12, 12, N, "pads[].high"),
    c("Width", "pads", 0, 1, N, "pads[].width"),
    c("Verb", "pads", 0, 1, N, "pads[].verb"),
    c("Delay", "pads", 0, 1, N, "pads[].delay"),
    c("Punch send", "pads", 0, 1, N, "pads[].punch_send"),
    c("Tape send", "pads", 0, 1, N, "pads[].tape_send"),
    r("Seq · Swing", 0, 0.7f, N, "seq.swing"),
    u("Seq · Accent", "seq.accent"),
    r("Master · Tune all", -12, 12, N, "master.tune_all"),
    r("Master · Decay all", -1, 1, N, "master.decay_all"),
    r("Master · Tone", -1, 1, N, "master.tone_all"),
    r("Master · Drive all", -1, 1, N, "master.drive_all"),
    u("Master · Punch", "master.punch"),
    u("Master · Tape", "master.tape"),
    u("Master · Size", "master.verb_size"),
    u("Master · Verb", "master.verb"),
    r("Master · Feedback", 0, 0.92f, N, "master.delay_fb"),
    u("Master · Delay", "master.delay"),
    r("Master · Width", 0, 2, N, "master.width"),
    r("Master · Volume", -24, 6, N, "master.volume_db"),
    r("Master · Punch bus", 0, 1.5f, N, "master.punch_ret"),
    r("Master · Tape bus", 0, 1.5f, N, "master.tape_ret"),
};
static_assert(brisk.size() == 41);

// ---------------------------------------------------------------- Plyra
constexpr std::array plyra{
    u("Start", "start"),
    u("End", "end"),
    u("Loop in", "loop_start"),
    u("Loop out", "loop_end"),
    r("X-fade", 0, 0.5f, N, "xfade"),
    r("Tune", -24, 24, N, "tune"),
    u("Glide", "glide"),
    r("Volume", -36, 12, N, "volume_db"),
    r("Cutoff", 20, 20000, L, "cutoff"),
    u("Reso", "reso"),
    u("Drive", "drive"),
    r("Env", -6, 6, N, "env_amt"),
    u("Key", "key_track"),
    r("Aenv · A", 0.0005f, 10, L, "aenv.a"),
    r("Aenv · D", 0.005f, 10, L, "aenv.d"),
    u("Aenv · S", "aenv.s"),
    r("Aenv · R", 0.005f, 10, L, "aenv.r"),
    r("Fenv · A", 0.0005f, 10, L, "fenv.a"),
    r("Fenv · D", 0.005f, 10, L, "fenv.d"),
    u("Fenv · S", "fenv.s"),
    r("Fenv · R", 0.005f, 10, L, "fenv.r"),
    r("Lfo · Pitch", 0, 2, N, "lfo.pitch"),
    r("Lfo · Cutoff", 0, 4, N, "lfo.cutoff"),
    u("Lfo · Tremolo", "lfo.amp"),
    u("Lfo · Pan", "lfo.pan"),
    r("Lfo · Fade", 0, 5, N, "lfo.fade"),
    r("Lfo · Rate", 0.02f, 30, L, "lfo.rate"),
    u("Level", "vel_amp"),
    u("Filter", "vel_filter"),
    u("Vel start", "vel_start"),
};
static_assert(plyra.size() == 30);

// ---------------------------------------------------------------- Tutora
constexpr std::array tutora{
    r("Aenv · A", 0.0005f, 10, L, "aenv.a"),
    r("Aenv · D", 0.005f, 20, L, "aenv.d"),
    u("Aenv · S", "aenv.s"),
    r("Aenv · R", 0.005f, 10, L, "aenv.r"),
    r("Attack", 0.1f, 4, L, "attack"),
    r("Release", 0.1f, 4, L, "release"),
    r("Cutoff", 20, 20000, L, "cutoff"),
    u("Reso", "reso"),
    r("Env", -6, 6, N, "env_amt"),
    u("Key", "key_track"),
    u("Velocity", "vel_filter"),
    r("Fenv · A", 0.0005f, 10, L, "fenv.a"),
    r("Fenv · D", 0.005f, 10, L, "fenv.d"),
    u("Fenv · S", "fenv.s"),
    r("Fenv · R", 0.005f, 10, L, "fenv.r"),
    u("Lfo · Vibrato", "lfo.pitch"),
    r("Lfo · Filter", 0, 4, N, "lfo.cutoff"),
    u("Lfo · Tremolo", "lfo.amp"),
    u("Lfo · Pan", "lfo.pan"),
    r("Lfo · Fade in", 0, 5, N, "lfo.fade"),
    r("Lfo · Rate", 0.05f, 20, L, "lfo.rate"),
    r("Range", 0, 1.5f, N, "velocity"),
    r("Curve", -1, 1, N, "curve"),
    r("Level", -24, 12, N, "gain_db"),
    r("Tune", -100, 100, N, "tune_cents"),
    r("Tone", -1, 1, N, "tone"),
    r("Width", 0, 1.5f, N, "width"),
    r("Bend", 0, 24, N, "bend_range"),
};
static_assert(tutora.size() == 28);

// ---------------------------------------------------------------- BriskBass
constexpr std::array brisk_bass{
    u("Attack", "attack"),       u("Pluck pos", "pluck_pos"),     u("Humanize", "humanize"),
    r("Slide", 0, 400, N, "slide_ms"),                             u("Sustain", "sustain"),
    u("Bright", "bright"),       u("Mute", "mute"),               u("Fret buzz", "buzz"),
    u("Tension", "tension"),     u("Noise", "noise"),             u("Pickup", "pickup"),
    u("Tone", "tone"),           r("Volume", -24, 12, N, "volume_db"),
    u("Comp", "comp"),           u("Drive", "drive"),             u("Bass", "bass"),
    u("Mid", "mid"),             u("Treble", "treble"),           u("Blend", "blend"),
    u("Mic", "mic"),
};
static_assert(brisk_bass.size() == 20);

// ---------------------------------------------------------------- BriskKeys
constexpr std::array brisk_keys{
    u("Hardness", "hardness"),   u("Dynamics", "dynamics"),       u("Strike", "strike"),
    u("Mechanics", "mechanics"), u("Decay", "decay"),             u("Detune", "detune"),
    u("Stiffness", "stiffness"), u("Damper", "damper"),           u("Resonance", "resonance"),
    u("Stretch", "stretch"),     u("Body", "body"),               u("Lid", "lid"),
    u("Tone", "tone"),           u("Width", "width"),             r("Volume", -24, 12, N, "volume_db"),
    u("Bell", "bell"),           u("Pickup", "pickup"),           u("Bark", "bark"),
    u("Tremolo", "trem"),        r("Rate", 0.5f, 12, N, "trem_rate"),
    u("Chorus", "chorus"),       u("Phaser", "phaser"),           u("Room", "room"),
    u("Size", "size"),
};
static_assert(brisk_keys.size() == 24);

// ---------------------------------------------------------------- BriskGuitar
constexpr std::array brisk_guitar{
    u("Attack", "attack"),
    u("Pick pos", "pick_pos"),
    u("Palm mute", "palm_mute"),
    u("Humanize", "humanize"),
    r("Strum", 5, 150, N, "strum_ms"),
    r("Slide", 0, 400, N, "slide_ms"),
    u("Sustain", "sustain"),
    u("Bright", "bright"),
    u("Vibrato", "vibrato"),
    u("Fret noise", "noise"),
    u("Feedback", "feedback"),
    u("Tone", "tone"),
    u("Volume", "pu_volume"),
    u("Squash", "comp"),
    u("Drive", "drive"),
    u("Od tone", "od_tone"),
    u("Chorus", "chorus"),
    r("Chorus rate", 0.05f, 6, L, "chorus_rate"),
    u("Trem", "trem"),
    r("Trem rate", 0.5f, 12, N, "trem_rate"),
    u("Delay mix", "delay_mix"),
    r("Time", 20, 2000, L, "delay_ms"),
    r("Repeats", 0, 0.92f, N, "delay_fb"),
    u("Verb", "verb"),
    u("Decay", "verb_decay"),
    u("Gain", "gain"),
    u("Bass", "bass"),
    u("Mid", "mid"),
    u("Treble", "treble"),
    u("Presence", "presence"),
    u("Master", "master"),
    u("Mic", "mic"),
    r("Output", -24, 12, N, "volume_db"),
};
static_assert(brisk_guitar.size() == 33);

// ---------------------------------------------------------------- BriskAir
constexpr std::array brisk_air{
    u("Blow", "breath"),
    u("Tone", "tone"),
    u("Breath noise", "noise"),
    u("Growl", "growl"),
    u("Flutter", "flutter"),
    r("Attack", 1, 2000, L, "attack_ms"),
    u("Tongue", "tongue"),
    r("Release", 5, 3000, L, "release_ms"),
    u("Velocity", "vel_sens"),
    r("Vibrato", 0, 100, N, "vib_depth"),
    r("Rate", 3, 9, N, "vib_rate"),
    r("Delay", 0, 2, N, "vib_delay"),
    u("Breath vib", "vib_breath"),
    r("Scoop", 0, 3, N, "scoop"),
    r("Scoop time", 10, 400, L, "scoop_ms"),
    r("Fall", 0, 12, N, "fall"),
    r("Glide", 0, 500, N, "glide_ms"),
    u("Spread", "spread"),
    u("Width", "width"),
    r("Bright", -1, 1, N, "bright"),
    r("Low cut", 10, 400, L, "low_cut"),
    u("Room", "room"),
    u("Size", "room_size"),
    r("Output", -24, 12, N, "volume_db"),
};
static_assert(brisk_air.size() == 24);

// ---------------------------------------------------------------- Skyrell (0x8500 + row)
constexpr std::array skyrell{
    u("Night", "night"),
    u("Glow", "glow"),
    u("Ripple", "ripple"),
    r("Pulse", 0.03f, 3, L, "pulse"),
    u("Shimmer", "shimmer"),
    u("Drift", "drift"),
    u("Bells", "bells"),
    u("Stars", "sparkle"),
    u("Wind", "wind"),
    u("Width", "width"),
    u("Sky", "sky"),
    r("Attack", 2, 8000, L, "attack_ms"),
    r("Release", 20, 12000, L, "release_ms"),
    u("Touch", "touch"),
    u("Cabin", "cabin"),
    u("Ice", "ice"),
    u("Echo", "echo"),
    r("Distance", 0.12f, 1.6f, L, "echo_time"),
    u("Depth", "echo_depth"),
    r("Volume", -36, 12, N, "volume_db"),
    u("Fade", "fade"),
};
static_assert(skyrell.size() == 21);

// ---------------------------------------------------------------- Ringmoss (0x8600 + row)
constexpr std::array ringmoss{
    r("Osc 1 Wave", 0, 5, N, "osc1_wave"),
    r("Osc 1 Tune", -24, 24, N, "osc1_tune"),
    r("Osc 1 Fine", -100, 100, N, "osc1_fine"),
    u("Osc 1 Detune", "osc1_detune"),
    u("Osc 1 Level", "osc1_level"),
    r("Pulse Width", 0.05f, 0.95f, N, "osc1_pw"),
    r("Osc 2 Wave", 0, 6, N, "osc2_wave"),
    r("Osc 2 Tune", -24, 24, N, "osc2_tune"),
    r("Osc 2 Fine", -100, 100, N, "osc2_fine"),
    u("Osc 2 Level", "osc2_level"),
    u("Osc 2 Detune", "osc2_detune"),
    u("Sub", "sub"),
    u("Noise", "noise"),
    r("Cutoff", 20, 16000, L, "cutoff"),
    u("Resonance", "resonance"),
    u("Drive", "drive"),
    r("Filter", 0, 4, N, "filter_type"),
    r("Filter Env", -1, 1, N, "filter_env"),
    u("Key Track", "key_track"),
    r("Pitch Env", -24, 24, N, "pitch_env"),
    r("Amp Attack", 0.001f, 4, L, "amp_a"),
    r("Amp Decay", 0.001f, 4, L, "amp_d"),
    u("Amp Sustain", "amp_s"),
    r("Amp Release", 0.001f, 4, L, "amp_r"),
    r("Filter Attack", 0.001f, 4, L, "flt_a"),
    r("Filter Decay", 0.001f, 4, L, "flt_d"),
    u("Filter Sustain", "flt_s"),
    r("Filter Release", 0.001f, 4, L, "flt_r"),
    u("LFO Rate", "lfo_rate"),
    r("LFO Shape", 0, 4, N, "lfo_shape"),
    u("LFO Sync", "lfo_sync"),
    r("LFO Division", 0, 6, N, "lfo_div"),
    u("LFO > Filter", "lfo_filter"),
    u("Vibrato", "vibrato"),
    u("PWM", "pwm"),
    u("Glide", "glide"),
    r("Play Mode", 0, 2, N, "play_mode"),
    r("Chord", 0, 5, N, "chord"),
    u("Arp", "arp"),
    r("Arp Mode", 0, 3, N, "arp_mode"),
    r("Arp Rate", 0, 6, N, "arp_rate"),
    r("Arp Octaves", 1, 3, N, "arp_oct"),
    r("Arp Gate", 0.05f, 1, N, "arp_gate"),
    u("Chorus", "chorus"),
    u("Delay", "delay_mix"),
    r("Delay Time", 0, 4, N, "delay_div"),
    u("Delay Feedback", "delay_fb"),
    u("Reverb", "reverb"),
    u("Reverb Size", "reverb_size"),
    u("Pump", "pump"),
    u("Master", "master"),
    u("Hype", "hype"),
    u("Width", "width"),
    u("Gate", "gate"),
    r("Gate Pattern", 0, 7, N, "gate_pattern"),
    r("Gate Rate", 0, 6, N, "gate_rate"),
    u("Grit", "grit"),
};
static_assert(ringmoss.size() == 57);

// ---------------------------------------------------------------- kinds
using std::span;
constexpr span<const Row> none{};

const std::array<Table, 15> insts{{
    {"Ferrovox", none, 0, synth},
    {"Plyra", none, 0, plyra},
    {"Padmora", none, 0, kit, 0, Label::Note, Extras::Sends, true},
    {"Kestrin", none, 0, none},
    {"Gear", none, 0, none},
    {"External", none, 0, none},
    {"Tutora", none, 0, tutora},
    {"AudioUnit", none, 0, none, 0, Label::Coll, Extras::None, false, false, true},
    {"Briskbeat", brisk_switches, 0, brisk, 0, Label::Brisk, Extras::MuteSends},
    {"BriskBass", none, 0, brisk_bass},
    {"BriskKeys", none, 0, brisk_keys},
    {"BriskGuitar", none, 0, brisk_guitar},
    {"BriskAir", none, 0, brisk_air},
    {"Skyrell", none, 0x8500, skyrell, 0, Label::Coll, Extras::None, false, true},
    {"Ringmoss", none, 0x8600, ringmoss, 0, Label::Coll, Extras::None, false, true},
}};


constexpr std::pair<std::string_view, std::string_view> brisk_models[] = {
    {"Kick", "Kick"},     {"FmKick", "FM kick"}, {"Snare", "Snare"},   {"Clap", "Clap"},
    {"ClosedHat", "Closed hat"}, {"OpenHat", "Open hat"}, {"Cymbal", "Cymbal"}, {"Tom", "Tom"},
    {"Cowbell", "Cowbell"}, {"Rim", "Rim"},     {"Clave", "Clave"},   {"Zap", "Zap"},
    {"Noise", "Noise"},   {"FmPerc", "FM perc"}, {"Modal", "Modal"},  {"Shaker", "Shaker"},
};

constexpr std::string_view brisk_start_pads[] = {
    "Kick", "Snare", "Clap",    "Closed hat", "Open hat", "Tom",     "Tom", "Cymbal",
    "Rim",  "Cowbell", "Clave", "Shaker",     "FM perc",  "Modal",   "Zap", "Noise",
};

}  // namespace

const std::span<const Row> synth_rows = synth;
const std::span<const Row> kit_rows = kit;
const std::span<const Row> brisk_rows = brisk;
const std::span<const Row> plyra_rows = plyra;

const Table* inst_table(std::string_view kind) {
    for (const auto& t : insts)
        if (t.kind == kind) return &t;
    return nullptr;
}

std::span<const Table> inst_tables() { return insts; }

std::string_view brisk_model_display(std::string_view model) {
    for (const auto& [name, display] : brisk_models)
        if (name == model) return display;
    return {};
}

std::span<const std::string_view> brisk_default_pads() { return brisk_start_pads; }

}  // namespace params_gen
