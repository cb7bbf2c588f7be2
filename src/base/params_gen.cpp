#include "base/params_gen.hpp"

#include <array>

namespace params_gen {

namespace {

constexpr Row r(std::string_view name, float lo, float hi, bool log, std::string_view path) {
    return Row{name, {}, lo, hi, log, false, path};
}
constexpr Row u(std::string_view name, std::string_view path) { return r(name, 0.0f, 1.0f, false, path); }
constexpr Row c(std::string_view name, std::string_view coll, float lo, float hi, bool log, std::string_view path) {
    return Row{name, coll, lo, hi, log, false, path};
}
// An on/off parameter of a one-byte flag field.
constexpr Row flag(std::string_view name, std::string_view path) {
    return Row{name, {}, 0.0f, 1.0f, false, true, path, true};
}
constexpr bool L = true;
constexpr bool N = false;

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

// ================================================================= effects
constexpr std::array echo{
    r("Feedback", 0, 1.2f, N, "feedback"),
    u("Mix", "mix"),
    r("Width", 0, 2, N, "width"),
    u("Duck", "duck"),
    r("Time", 1, 4000, L, "time_ms"),
    r("Low cut", 10, 2000, L, "low_cut_hz"),
    r("High cut", 500, 20000, L, "high_cut_hz"),
    u("Diffusion", "diffusion"),
    u("Drive", "drive"),
    r("Offset", -50, 50, N, "offset_ms"),
    r("Rate", 0.05f, 8, L, "mod_rate_hz"),
    u("Depth", "mod_depth"),
};
static_assert(echo.size() == 12);

constexpr std::array space{
    u("Mix", "mix"),
    r("Pre-delay", 0, 250, N, "predelay_ms"),
    r("Decay", 0.25f, 2, L, "decay"),
    u("Damping", "damping"),
    r("Stretch", 0.5f, 2, L, "stretch"),
    r("Length", 0.05f, 1, N, "length"),
    r("Low cut", 10, 2000, L, "low_cut_hz"),
    r("High cut", 500, 20000, L, "high_cut_hz"),
    r("Width", 0, 2, N, "width"),
    r("Level", -24, 12, N, "gain_db"),
    r("Early/late", -1, 1, N, "balance"),
    u("Modulation", "modulation"),
    u("Duck", "duck"),
};
static_assert(space.size() == 13);

constexpr std::array phaser{
    r("Centre", 50, 8000, L, "centre_hz"), u("Depth", "depth"),
    r("Feedback", -0.95f, 0.95f, N, "feedback"), r("Rate", 0.01f, 10, L, "rate_hz"),
    r("Stereo", 0, 180, N, "stereo_deg"), u("Mix", "mix"),
};
constexpr std::array flanger{
    r("Manual", 0.05f, 10, L, "manual_ms"), u("Depth", "depth"),
    r("Feedback", -0.95f, 0.95f, N, "feedback"), r("Rate", 0.01f, 10, L, "rate_hz"),
    r("Stereo", 0, 180, N, "stereo_deg"), u("Mix", "mix"),
};
constexpr std::array chorus{
    u("Depth", "depth"), r("Delay", 1.5f, 40, L, "delay_ms"), r("Rate", 0.02f, 8, L, "rate_hz"),
    u("Width", "width"), u("Darken", "darken"), u("Warmth", "warmth"), u("Mix", "mix"),
};
constexpr std::array ensemble{
    r("Rate", 0.05f, 3, L, "rate_hz"), u("Depth", "depth"), r("Vibrato", 2, 12, N, "vibrato_hz"),
    u("Shimmer", "shimmer"), r("Delay", 3, 20, N, "delay_ms"), r("Width", 0, 2, N, "width"),
    u("Tone", "tone"), u("Mix", "mix"),
};
constexpr std::array rotary{
    r("Horn slow", 0.2f, 2.5f, N, "horn_slow_hz"),
    r("Horn fast", 3, 10, N, "horn_fast_hz"),
    r("Drum slow", 0.1f, 2.5f, N, "drum_slow_hz"),
    r("Drum fast", 2, 9, N, "drum_fast_hz"),
    r("Inertia", 0.1f, 4, L, "inertia"),
    r("Balance", -1, 1, N, "balance"),
    u("Spread", "spread"),
    u("Distance", "distance"),
    u("Drive", "drive"),
    u("Horn AM", "horn_am"),
    u("Horn Dop.", "horn_doppler"),
    u("Drum AM", "drum_am"),
    u("Drum Dop.", "drum_doppler"),
    r("X-over", 200, 3000, L, "crossover_hz"),
    u("Mix", "mix"),
};
static_assert(rotary.size() == 15);
constexpr std::array crusher{
    r("Bits", 1, 24, N, "bits"), r("Rate", 50, 96000, L, "rate_hz"), u("Jitter", "jitter"),
    u("Drive", "drive"),         u("Tone", "tone"),                   u("Mix", "mix"),
};
constexpr std::array amp{
    u("Gain", "gain"),     u("Bass", "bass"),     u("Mid", "mid"),
    u("Treble", "treble"), u("Presence", "presence"), u("Master", "master"),
    u("Mic", "mic"),       r("Gate", -100, -20, N, "gate_db"), r("Level", -24, 12, N, "level_db"),
};
constexpr std::array pitch{
    r("Semitones", -24, 24, N, "semitones"), r("Fine", -100, 100, N, "cents"), u("Mix", "mix"),
};
constexpr std::array tune{
    r("Retune", 0, 400, N, "retune_ms"), u("Humanize", "humanize"), u("Mix", "mix"),
    r("A4", 415, 466, N, "ref_hz"),      r("Threshold", 0.1f, 18, L, "threshold_db"),
};
// EQ: 0x8200 + row, one group per band.
constexpr std::array eq{
    Row{"On", "bands", 0, 1, N, true, "bands[].on", true},
    c("Frequency", "bands", 20, 20000, L, "bands[].hz"),
    c("Gain", "bands", -24, 24, N, "bands[].db"),
    c("Q", "bands", 0.1f, 18, L, "bands[].q"),
};
// Compressor: 0x8100 + row.
constexpr std::array comp{
    r("Threshold", -60, 0, N, "threshold_db"),
    r("Ratio", 1, 20, L, "ratio"),
    r("Knee", 0, 24, N, "knee_db"),
    r("Attack", 0.05f, 200, L, "attack_ms"),
    r("Release", 5, 2000, L, "release_ms"),
    r("Makeup", -12, 24, N, "makeup_db"),
    u("Mix", "mix"),
    u("Drive", "drive"),
    r("Side-chain high-pass", 20, 500, L, "sc_hpf_hz"),
    r("Input", -24, 24, N, "input_db"),
    r("Range", 0, 60, N, "range_db"),
    u("Stereo link", "link"),
    r("Side-chain low-pass", 1000, 20000, L, "sc_lpf_hz"),
    r("Side-chain bell frequency", 40, 16000, L, "sc_bell_hz"),
    r("Side-chain bell gain", -18, 18, N, "sc_bell_db"),
};
static_assert(comp.size() == 15);
constexpr std::array multiband{
    c("Level", "bands", -18, 18, N, "bands[].gain_db"),
    c("Threshold", "bands", -60, 0, N, "bands[].threshold_db"),
    c("Ratio", "bands", 1, 20, N, "bands[].ratio"),
    r("Attack", 0.1f, 200, L, "attack_ms"),
    r("Release", 5, 2000, L, "release_ms"),
    r("Output", -18, 18, N, "out_db"),
};
constexpr std::array limiter{
    r("Gain", 0, 24, N, "gain_db"),         r("Ceiling", -12, 0, N, "ceiling_db"),
    r("Release", 1, 1000, L, "release_ms"), r("Look-ahead", 0.5f, 10, N, "lookahead_ms"),
    u("Punch", "punch"),                    u("Warmth", "warmth"),
    u("Glue", "glue"),                      r("Tone", -6, 6, N, "tone_db"),
    r("Width", 0, 2, N, "width"),           r("Mono bass", 0, 300, N, "mono_bass_hz"),
    u("Link", "link"),                      r("Knee", 0, 6, N, "knee_db"),
};
static_assert(limiter.size() == 12);
constexpr std::array tape{
    r("Drive", 0, 24, N, "drive_db"), u("Bias", "bias"),           u("Wow", "wow"),
    u("Flutter", "flutter"),          u("Hiss", "hiss"),           r("Bump", 0, 2, N, "bump"),
    r("Output", -18, 18, N, "out_db"), u("Mix", "mix"),
};
constexpr std::array passive{
    r("Low boost", 0, 10, N, "low_boost"),
    r("Low atten", 0, 10, N, "low_atten"),
    r("Peak/Dip", -10, 10, N, "mid_db"),
    r("High boost", 0, 10, N, "high_boost"),
    u("Bandwidth", "high_bw"),
    r("High atten", 0, 10, N, "high_atten"),
    u("Drive", "drive"),
    r("Output", -12, 12, N, "out_db"),
    c("Gain", "bands", -20, 20, N, "bands[].gain_db"),
    c("Width", "bands", 0, 1, N, "bands[].width"),
    r("Low cut", 10, 300, L, "hpf_hz"),
};
static_assert(passive.size() == 11);
constexpr std::array nebulo_freeze{flag("Freeze", "freeze")};
constexpr std::array nebulo{
    u("Mix", "mix"),   r("Decay", 0.2f, 30, L, "decay"),   u("Size", "size"),
    r("Pre-delay", 0, 0.5f, N, "predelay"),                 u("Tone", "tone"),
    r("Low cut", 20, 1000, L, "low_cut"),                   u("Mod", "modulation"),
};
// Doriv: 0x8300 + row.
constexpr std::array opto{
    flag("Limit", "limit"),       r("Peak Reduction", 0, 100, N, "peak"), r("Gain", 0, 100, N, "gain"),
    r("HF", 0, 100, N, "hf"),     u("Mix", "mix"),                        r("Trim", -18, 18, N, "trim_db"),
};
constexpr std::array plushen{
    r("Depth", 0, 20, N, "depth"),
    r("Sharpness", 0, 10, N, "sharpness"),
    r("Selectivity", 0, 10, N, "selectivity"),
    r("Attack", 0.5f, 200, L, "attack_ms"),
    r("Release", 5, 2000, L, "release_ms"),
    r("Max cut", 0, 60, N, "max_cut_db"),
    r("Tilt", -12, 12, N, "tilt_db"),
    r("Low", 20, 2000, L, "lo_hz"),
    r("High", 1000, 20000, L, "hi_hz"),
    c("Freq", "bands", 20, 20000, L, "bands[].hz"),
    c("Sensitivity", "bands", -12, 12, N, "bands[].sens_db"),
    c("Width", "bands", 0.3f, 8, L, "bands[].q"),
    u("Link", "link"),
    r("Balance", -1, 1, N, "balance"),
    u("Mix", "mix"),
    r("Trim", -12, 12, N, "trim_db"),
};
static_assert(plushen.size() == 16);
// Gain: 0x8400 + row.
constexpr std::array gain{
    r("Gain", -48, 24, N, "gain_db"),  r("Pan", -1, 1, N, "pan"),   r("Width", 0, 2, N, "width"),
    flag("Invert left", "invert_l"),   flag("Invert right", "invert_r"), flag("Swap", "swap"),
};
// Tuner: 0x8500 + row.
constexpr std::array tuner{r("Reference", 415, 466, N, "ref_hz"), flag("Mute", "mute")};

// Glimmerloom: 0x8700 + row. The record holds every parameter as a 32-bit
// float; the on/off rows carry the choices "Off", "On" and are listed as
// switches.
constexpr std::string_view off_on[] = {"Off", "On"};
constexpr std::string_view loop_place[] = {"Pre FX", "Post FX"};
constexpr std::string_view lofi_place[] = {"After amp", "At the end"};
constexpr Row g(std::string_view name, float lo, float hi, bool log, std::string_view path) {
    return r(name, lo, hi, log, path);
}
constexpr Row gu(std::string_view name, std::string_view path) { return u(name, path); }
constexpr Row gs(std::string_view name, std::string_view path) {
    return Row{name, {}, 0, 1, N, true, path, false, off_on};
}
constexpr Row gc(std::string_view name, std::string_view path, std::span<const std::string_view> choices) {
    return Row{name, {}, 0, 1, N, false, path, false, choices};
}
constexpr std::array glimmerloom{
    gu("Glimmer", "glimmer"),
    gu("Shuttle", "shuttle"),
    g("Order", 0, 2, N, "order"),
    g("Input", -24, 12, N, "input_db"),
    g("Gate", -96, -30, N, "gate_db"),
    gu("Compress", "comp"),
    gu("Width", "width"),
    g("Output", -24, 12, N, "output_db"),
    gs("Drive On", "drive_on"),
    g("Drive Type", 0, 3, N, "drive_type"),
    gu("Drive", "drive"),
    gu("Drive Tone", "drive_tone"),
    g("Drive Level", -12, 12, N, "drive_level"),
    g("Amp", 0, 4, N, "amp"),
    gu("Amp Gain", "amp_gain"),
    gu("Bass", "amp_bass"),
    gu("Middle", "amp_mid"),
    gu("Treble", "amp_treble"),
    gu("Presence", "amp_presence"),
    gu("Master", "amp_master"),
    g("Cabinet", 0, 4, N, "cab"),
    gu("Mic", "mic"),
    gu("Room", "room"),
    g("Amp Level", -24, 12, N, "amp_level"),
    gs("Pitch On", "pitch_on"),
    g("Pitch Type", 0, 7, N, "pitch_type"),
    gu("Pitch Mix", "pitch_mix"),
    gu("Pitch Tone", "pitch_tone"),
    gu("Swell", "swell"),
    g("Swell Time", 30, 3000, L, "swell_ms"),
    gu("Dust", "dust"),
    gu("Dust Size", "dust_size"),
    gs("Mod On", "mod_on"),
    g("Mod Type", 0, 8, N, "mod_type"),
    g("Mod Rate", 0.03f, 12, L, "mod_rate"),
    gu("Mod Depth", "mod_depth"),
    gu("Intensity", "mod_intensity"),
    gu("Mod Tone", "mod_tone"),
    gs("Mod Sync", "mod_sync"),
    gu("Mod Mix", "mod_mix"),
    gs("Delay On", "delay_on"),
    g("Delay Type", 0, 4, N, "delay_type"),
    g("Delay Time", 20, 2000, L, "delay_ms"),
    gs("Delay Sync", "delay_sync"),
    g("Division", 0, 7, N, "delay_div"),
    gu("Feedback", "delay_fb"),
    gu("Delay Tone", "delay_tone"),
    gu("Delay Mix", "delay_mix"),
    gs("Verb On", "verb_on"),
    g("Verb Type", 0, 7, N, "verb_type"),
    g("Decay", 0.3f, 30, L, "verb_decay"),
    gu("Size", "verb_size"),
    g("Pre-delay", 0, 300, N, "verb_predelay"),
    gu("Verb Tone", "verb_tone"),
    gu("Shimmer", "verb_shimmer"),
    gu("Verb Mix", "verb_mix"),
    g("Interval", 0, 5, N, "verb_interval"),
    gu("Verb Mod", "verb_mod"),
    g("Low Cut", 20, 600, L, "verb_lowcut"),
    gs("Freeze", "freeze"),
    gu("Delay Wobble", "delay_mod"),
    gu("Delay Smear", "delay_diffuse"),
    gu("Mod Width", "mod_width"),
    gu("Drive Blend", "drive_mix"),
    g("LFO 1 Target", 0, 11, N, "lfo1_target"),
    g("LFO 1 Shape", 0, 3, N, "lfo1_shape"),
    g("LFO 1 Rate", 0.01f, 10, L, "lfo1_rate"),
    gu("LFO 1 Depth", "lfo1_depth"),
    g("LFO 2 Target", 0, 11, N, "lfo2_target"),
    g("LFO 2 Shape", 0, 3, N, "lfo2_shape"),
    g("LFO 2 Rate", 0.01f, 10, L, "lfo2_rate"),
    gu("LFO 2 Depth", "lfo2_depth"),
    g("Looper", 0, 4, N, "loop_state"),
    g("Loop Level", 0, 1.5f, N, "loop_level"),
    gc("Loop Place", "loop_place", loop_place),
    g("Loop Speed", 0, 3, N, "loop_speed"),
    gu("Loop Fade", "loop_fade"),
    gu("Loop Drift", "loop_drift"),
    gs("Undo Layer", "loop_undo"),
    gs("Clear Loop", "loop_clear"),
    gs("Lo-Fi On", "lofi_on"),
    g("Lo-Fi Type", 0, 7, N, "lofi_type"),
    gu("Lo-Fi Amount", "lofi_amount"),
    gu("Lo-Fi Noise", "lofi_noise"),
    gu("Lo-Fi Wobble", "lofi_wobble"),
    gu("Lo-Fi Tone", "lofi_tone"),
    gu("Lo-Fi Mix", "lofi_mix"),
    gc("Lo-Fi Place", "lofi_place", lofi_place),
    gs("Odd On", "odd_on"),
    g("Odd Space", 0, 19, N, "odd_ir"),
    gu("Odd Mix", "odd_mix"),
    g("Odd Length", 0.25f, 1, N, "odd_length"),
    g("Odd Pre-delay", 0, 500, N, "odd_predelay"),
    gu("Odd Tone", "odd_tone"),
    gu("Odd Width", "odd_width"),
    g("Odd Low Cut", 20, 900, L, "odd_lowcut"),
};
static_assert(glimmerloom.size() == 96);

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

const std::array<Table, 24> fxs{{
    {"Echo", none, 0, echo},
    {"Space", none, 0, space},
    {"Phaser", none, 0, phaser},
    {"Flanger", none, 0, flanger},
    {"Chorus", none, 0, chorus},
    {"Ensemble", none, 0, ensemble},
    {"Rotary", none, 0, rotary},
    {"Crusher", none, 0, crusher},
    {"Amp", none, 0, amp},
    {"Pitch", none, 0, pitch},
    {"Tune", none, 0, tune},
    {"Eq", none, 0x8200, eq},
    {"Comp", none, 0x8100, comp},
    {"Multiband", none, 0, multiband, 4},
    {"Limiter", none, 0, limiter},
    {"Tape", none, 0, tape},
    {"AudioUnit", none, 0, none, 0, Label::Coll, Extras::None, false, false, true},
    {"Passive", none, 0, passive, 4},
    {"Nebulo", nebulo_freeze, 0, nebulo},
    {"Opto", none, 0x8300, opto},
    {"Plushen", none, 0, plushen, 4},
    {"Gain", none, 0x8400, gain},
    {"Tuner", none, 0x8500, tuner},
    {"Glimmerloom", none, 0x8700, glimmerloom, 0, Label::Coll, Extras::None, false, true},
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

const Table* fx_table(std::string_view kind) {
    for (const auto& t : fxs)
        if (t.kind == kind) return &t;
    return nullptr;
}

std::span<const Table> inst_tables() { return insts; }
std::span<const Table> fx_tables() { return fxs; }

std::string_view brisk_model_display(std::string_view model) {
    for (const auto& [name, display] : brisk_models)
        if (name == model) return display;
    return {};
}

std::span<const std::string_view> brisk_default_pads() { return brisk_start_pads; }

}  // namespace params_gen
