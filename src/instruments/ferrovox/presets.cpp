/*
 * Builds the built-in sounds in code: two banks of named patches, one of which opens with a patch
 * read from JSON text. A coded entry starts from a default SynthParams and overwrites only the
 * fields its sound changes, so a changed default reaches the fields an entry leaves alone.
 * File-local helpers fill whole envelopes, matrix slots, macros and arp steps, while pedal_board
 * pads a chosen chain with pedals that are switched off. Nothing is cached: each call builds a new
 * vector, and the JSON text is a constant.
 */
#include "instruments/ferrovox/presets.hpp"

#include <initializer_list>
#include <utility>

namespace synth {

namespace {

using W = Wave;
using F = FilterMode;
using L = LfoShape;
using N = nebulo::Mode;
using K = synthfx::PedalKind;
using S = modmatrix::Src;
using D = modmatrix::Dst;

// Settings of a pedal that fills a board, by kind.
synthfx::Pedal filler(K kind) {
    // The pedal starts switched off, so it only takes up a place on the board, but it carries
    // usable settings for the moment somebody turns it on. pedal_board is the caller and passes
    // one of six kinds.
    synthfx::Pedal p;
    p.kind = kind;
    p.on = false;
    p.sync = false;
    switch (kind) {
        case K::Chorus: p.a = 0.3f, p.b = 0.5f, p.c = 0.8f, p.mix = 0.5f; break;
        case K::Phaser: p.a = 0.3f, p.b = 0.7f, p.c = 0.4f, p.mix = 0.5f; break;
        case K::TapeEcho: p.a = 0.55f, p.b = 0.45f, p.c = 0.4f, p.mix = 0.35f; break;
        case K::Cabinet: p.a = 0.25f, p.b = 0.5f, p.c = 0.2f, p.mix = 1.0f; break;
        case K::Tube: p.a = 0.4f, p.b = 0.3f, p.c = 0.7f, p.mix = 1.0f; break;
        // Warp has no case of its own and lands here, as would a kind newly added to the filler
        // list in pedal_board. Give such a kind its own case unless these values suit it.
        default: p.a = 0.4f, p.b = 0.3f, p.c = 0.3f, p.mix = 1.0f; break;  // Warp
    }
    return p;
}

// Builds one macro with its knob at 0. The links say which destinations the knob reaches and by
// how much, and a negative amount moves the destination down. An empty list is allowed: the macro
// can then still act as the via source of a matrix route.
modmatrix::Macro mac(const char* name, std::initializer_list<modmatrix::Link> links) {
    modmatrix::Macro m;
    m.name = name;
    m.value = 0.0f;
    m.links.assign(links);
    return m;
}

// Replaces the patch's whole macro list with exactly four. Their order matters, because matrix
// routes refer to a macro by its position: S::Macro1 is m1 and S::Macro3 is m3. The arguments are
// taken by value and moved on, so the names and links are not copied again here.
void macros(SynthParams& p, modmatrix::Macro m1, modmatrix::Macro m2, modmatrix::Macro m3, modmatrix::Macro m4) {
    p.macros = macro_list({std::move(m1), std::move(m2), std::move(m3), std::move(m4)});
}

// Fills the modulation slots in order, from the first.
void routes(SynthParams& p, std::initializer_list<modmatrix::Slot> slots) {
    // The index is not compared with the size of the matrix, so a list must not hold more slots
    // than p.matrix; the longest list in this code has four. Slots after the last one given keep
    // what they held before.
    std::size_t i = 0;
    for (const modmatrix::Slot& s : slots) p.matrix[i++] = s;
}
// Makes a slot that is switched on. The braces fill the slot by position, so the order has to stay
// that of the fields in modmatrix::Slot. Without a fourth argument the route has no via source.
modmatrix::Slot route(S src, D dst, float amount, S via = S::None) { return {true, src, dst, amount, via}; }

// Sets all four stages at once, in the order attack, decay, sustain, release. Patches that change
// only some stages assign the single fields instead, which leaves the others at their defaults.
void fenv(SynthParams& p, float a, float d, float s, float r) { p.fenv = {a, d, s, r}; }
// Same order and same full replacement as fenv, for the other envelope. The third value is a level
// and not a time: 0 lets a held note die away, 1 keeps it at full level after the attack.
void aenv(SynthParams& p, float a, float d, float s, float r) { p.aenv = {a, d, s, r}; }

// Steps counted from 1.
void accent(SynthParams& p, std::initializer_list<int> steps) {
    // Step s lives at index s - 1, so {1, 7, 9, 13} marks entries 0, 6, 8 and 12. A step must be
    // at least 1, since 0 would turn into a huge index after the cast, and at most the size of the
    // pattern. The flags are set without regard to p.arp.steps, the number of steps in use.
    for (int s : steps) p.arp.pattern[static_cast<std::size_t>(s - 1)].accent = true;
}
// Clears only the on flag; an accent or tie on the same step stays as it was. The limits on step
// numbers are those of accent.
void rest(SynthParams& p, std::initializer_list<int> steps) {
    for (int s : steps) p.arp.pattern[static_cast<std::size_t>(s - 1)].on = false;
}
// Sets only the tie flag and does not switch the step on, so a step that is listed in rest as well
// would stay off. The limits on step numbers are those of accent.
void tie(SynthParams& p, std::initializer_list<int> steps) {
    for (int s : steps) p.arp.pattern[static_cast<std::size_t>(s - 1)].tie = true;
}

// "Belliverse", as a whole patch written out with two spaces per level.
constexpr std::string_view belliverse_json = R"json({
  "osc1": {
    "wave": "Saw",
    "semi": 24.0,
    "fine": 0.0,
    "pw": 0.5,
    "level": 0.8,
    "table": 0,
    "pos": 0.0
  },
  "osc2": {
    "wave": "Sine",
    "semi": 36.0,
    "fine": 5.0,
    "pw": 0.5,
    "level": 0.15,
    "table": 0,
    "pos": 0.0
  },
  "sync": false,
  "fm": 0.0,
  "sub": 0.0,
  "noise": 0.0,
  "ring": 0.53216153,
  "hyper": 0.7478732,
  "mode": "Lp24",
  "cutoff": 919.9879,
  "reso": 0.4313584,
  "drive": 0.1,
  "env_amt": 3.6395664,
  "key_track": 0.7,
  "vel_filter": 0.6,
  "fenv": {
    "a": 0.0005,
    "d": 0.9,
    "s": 0.25,
    "r": 0.4
  },
  "aenv": {
    "a": 0.0005,
    "d": 1.6,
    "s": 0.0,
    "r": 1.0
  },
  "vel_amp": 0.7,
  "lfo1": {
    "shape": "Triangle",
    "rate": 5.0,
    "pitch": 0.0,
    "cutoff": 0.0,
    "pw": 0.0,
    "amp": 0.0,
    "sync": false,
    "div": 6,
    "retrig": false,
    "fade": 0.0
  },
  "lfo2": {
    "shape": "Sine",
    "rate": 0.3,
    "pitch": 0.0,
    "cutoff": 0.0,
    "pw": 0.0,
    "amp": 0.0,
    "sync": false,
    "div": 6,
    "retrig": false,
    "fade": 0.0
  },
  "unison": 4,
  "detune": 0.18947484,
  "spread": 0.618598,
  "mono": false,
  "legato": true,
  "glide": 0.01751285,
  "bend_range": 0.0,
  "volume_db": -8.5,
  "fm_op": {
    "on": false,
    "ratio": 2.0,
    "fine": 0.0,
    "amount": 0.47395843,
    "feedback": 0.0,
    "target": "Both",
    "env": {
      "a": 0.0005,
      "d": 0.6,
      "s": 0.3,
      "r": 0.4
    },
    "vel": 0.5
  },
  "character": {
    "jitter": 0.31293422,
    "wobble": 0.22441405,
    "drift": 0.1,
    "vary": 0.0
  },
  "pedals": [
    {
      "kind": "Tube",
      "on": true,
      "a": 0.0,
      "b": 0.3,
      "c": 0.7,
      "mix": 1.0
    },
    {
      "kind": "AutoFilter",
      "on": false,
      "a": 0.35,
      "b": 0.6,
      "c": 0.5,
      "mix": 1.0
    },
    {
      "kind": "Chorus",
      "on": false,
      "a": 0.3,
      "b": 0.5,
      "c": 0.8,
      "mix": 0.5
    },
    {
      "kind": "Warp",
      "on": false,
      "a": 0.4,
      "b": 0.3,
      "c": 0.3,
      "mix": 1.0
    },
    {
      "kind": "TapeEcho",
      "on": false,
      "a": 0.55,
      "b": 0.45,
      "c": 0.4,
      "mix": 0.35
    },
    {
      "kind": "Cabinet",
      "on": false,
      "a": 0.25,
      "b": 0.5,
      "c": 0.2,
      "mix": 1.0
    }
  ],
  "nebulo": {
    "on": true,
    "mode": "Shimmer",
    "mix": 0.576998,
    "decay": 13.447246,
    "size": 0.6,
    "predelay": 0.02,
    "tone": 0.6,
    "low_cut": 120.0,
    "modulation": 0.4,
    "shimmer": 0.5,
    "interval": 12.0,
    "freeze": false
  },
  "out": {
    "spread": 0.0,
    "hpf": 20.0,
    "lpf": 20000.0,
    "amount": 1.0
  },
  "sc": {
    "source": null,
    "attack": 5.0,
    "release": 160.0,
    "gain": 0.0,
    "cutoff": 0.0,
    "duck": 0.0,
    "pitch": 0.0,
    "fm": 0.0,
    "fx": 0.0
  },
  "patch": "",
  "osc3": {
    "wave": "Saw",
    "semi": -12.0,
    "fine": 0.0,
    "pw": 0.5,
    "level": 0.0,
    "table": 0,
    "pos": 0.0
  },
  "filter2": {
    "on": false,
    "mode": "Hp",
    "cutoff": 200.0,
    "reso": 0.1,
    "drive": 0.0,
    "env": 0.0,
    "key": 0.0,
    "parallel": false
  },
  "menv": {
    "delay": 0.0,
    "a": 0.005,
    "hold": 0.0,
    "d": 0.25,
    "s": 0.0,
    "r": 0.3,
    "curve": 0.5
  },
  "matrix": [
    {
      "on": false,
      "src": "None",
      "dst": "None",
      "amount": 0.0,
      "via": "None"
    },
    {
      "on": false,
      "src": "None",
      "dst": "None",
      "amount": 0.0,
      "via": "None"
    },
    {
      "on": false,
      "src": "None",
      "dst": "None",
      "amount": 0.0,
      "via": "None"
    },
    {
      "on": false,
      "src": "None",
      "dst": "None",
      "amount": 0.0,
      "via": "None"
    },
    {
      "on": false,
      "src": "None",
      "dst": "None",
      "amount": 0.0,
      "via": "None"
    },
    {
      "on": false,
      "src": "None",
      "dst": "None",
      "amount": 0.0,
      "via": "None"
    },
    {
      "on": false,
      "src": "None",
      "dst": "None",
      "amount": 0.0,
      "via": "None"
    },
    {
      "on": false,
      "src": "None",
      "dst": "None",
      "amount": 0.0,
      "via": "None"
    }
  ],
  "macros": [
    {
      "name": "Macro 1",
      "value": 0.0,
      "links": []
    },
    {
      "name": "Macro 2",
      "value": 0.0,
      "links": []
    },
    {
      "name": "Macro 3",
      "value": 0.0,
      "links": []
    },
    {
      "name": "Macro 4",
      "value": 0.0,
      "links": []
    }
  ],
  "arp": {
    "on": false,
    "arp": {
      "style": "Up",
      "sync": true,
      "div": "Sixteenth",
      "feel": "Straight",
      "hz": 8.0,
      "gate": 0.5,
      "steps": 1,
      "distance": 12,
      "swing": 0.5,
      "retrigger": "Off",
      "retrig_beats": 4,
      "repeats": 0,
      "vel_fixed": false,
      "vel": 100,
      "hold": false
    },
    "steps": 8,
    "pattern": [
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      },
      {
        "on": true,
        "accent": false,
        "tie": false
      }
    ]
  },
  "mpe": false,
  "mpe_bend": 48.0,
  "quality": 1
})json";

}  // namespace

// Appends one unlinked macro for each index from first up to, but not including, end. Names count
// from 1 while indexes count from 0: first 2 and end 4 append "Macro 3" and "Macro 4". What out
// already holds is kept, so a shorter list can be topped up by passing its size as first. Nothing
// is added when first is not below end.
void default_macros(int first, int end, std::vector<modmatrix::Macro>& out) {
    for (int i = first; i < end; ++i) {
        modmatrix::Macro m;
        m.name = "Macro " + std::to_string(i + 1);
        m.value = 0.0f;
        out.push_back(std::move(m));
    }
}

// Puts the chosen pedals first, in the given order and switched on, then fills up to six with
// pedals that are off. Ice and Chorus, for example, give Ice, Chorus, Phaser, TapeEcho, Cabinet,
// Tube. An empty choice gives the six fillers alone. More than six chosen pedals are all kept and
// get no filler, and a kind chosen twice stays twice.
std::vector<synthfx::Pedal> pedal_board(const std::vector<PedalSpec>& chosen) {
    std::vector<synthfx::Pedal> board;
    // Makes room for the final board at once: six places, or more when more were chosen.
    board.reserve(chosen.size() > 6 ? chosen.size() : 6);
    for (const PedalSpec& s : chosen) {
        synthfx::Pedal p;
        p.kind = s.kind;
        p.on = true;
        p.a = s.a;
        p.b = s.b;
        p.c = s.c;
        p.mix = s.mix;
        p.sync = false;
        board.push_back(p);
    }
    // The list has as many kinds as the board has places. Each chosen pedal can rule out at most
    // one of them, so the board reaches six for any shorter choice. Removing a kind here could
    // leave a board short. The order of the list decides which fillers come first; Warp is added
    // only when the five before it did not fill the board.
    for (K kind : {K::Chorus, K::Phaser, K::TapeEcho, K::Cabinet, K::Tube, K::Warp}) {
        if (board.size() >= 6) break;
        bool present = false;
        // Compares kinds only and also looks at the fillers already added, so a filler never
        // doubles a pedal that is on the board.
        for (const synthfx::Pedal& p : board) present = present || p.kind == kind;
        if (!present) board.push_back(filler(kind));
    }
    return board;
}

// Turns a fixed array of four into the vector that a patch stores. The array type sets the count:
// a call with fewer macros in its braces still yields four, the remaining ones default-made. The
// array is the function's own copy, which is why its elements can be moved out.
std::vector<modmatrix::Macro> macro_list(std::array<modmatrix::Macro, 4> macros) {
    std::vector<modmatrix::Macro> out;
    out.reserve(4);
    for (modmatrix::Macro& m : macros) out.push_back(std::move(m));
    return out;
}

// The view points at a constant that lives as long as the program, so callers may keep it. It is
// the same text that belliverse() parses, which keeps the text and the patch from drifting apart.
std::string_view belliverse_text() { return belliverse_json; }

// Parses the built-in text on every call. No error is reported: if the text could not be read, the
// result is a default patch that still carries the Belliverse path. After editing the text, or the
// rules of from_json, check that it still parses, because a failure shows only as a changed sound.
SynthParams belliverse() {
    SynthParams p{};
    SynthParams read{};
    // Reading goes into a separate object, so a parse that fails halfway leaves p at its plain
    // defaults.
    if (from_json(belliverse_json, read).empty()) p = std::move(read);
    // Has to come after the move, which replaces the whole of p, this field included.
    p.patch = "Showcase/Belliverse";
    return p;
}

// Returns the plain bank of sixteen patches, beginning with the untouched default. These entries
// use the direct fields for their movement, such as env_amt or the depths stored in an LFO, and
// leave the modulation matrix, the macros and the arpeggiator at their defaults.
std::vector<NamedPatch> presets() {
    std::vector<NamedPatch> t;
    // Matches the number of entries below, so the vector does not reallocate while it is filled.
    // Raise it when adding a patch.
    t.reserve(16);
    // Appends a default patch and returns a reference to its parameters inside the vector. A later
    // add may move the elements and leave that reference dangling, so every patch below keeps its
    // reference in a block of its own and finishes its edits before the next add.
    auto add = [&t](const char* name) -> SynthParams& {
        t.push_back({name, SynthParams{}});
        return t.back().params;
    };

    // The returned reference is dropped on purpose: this entry is SynthParams as
    // default-constructed, the starting point that all the other coded patches share.
    add("Init");
    {
        SynthParams& p = add("Neon Stack");
        p.osc1.wave = W::Hypersaw;
        // Level 0 takes the second oscillator out of the mix; its other fields keep their
        // defaults. Many patches below do the same when one oscillator carries the sound.
        p.osc2.level = 0;
        p.hyper = 0.6f;
        p.cutoff = 5200;
        p.reso = 0.15f;
        p.env_amt = 0.8f;
        aenv(p, 0.01f, 0.4f, 0.85f, 0.5f);
        p.unison = 3;
        p.detune = 0.2f;
    }
    {
        SynthParams& p = add("Rubber Bass");
        p.osc1.level = 0.7f;
        // Replaces the whole oscillator by position: wave, semi, fine, pw, level, table, pos. This
        // one is a pulse 12 semitones up with a width of 0.35 and a level of 0.4. A change in the
        // order of the struct's fields would change what these numbers mean.
        p.osc2 = {W::Pulse, 12, 4, 0.35f, 0.4f, 0, 0};
        p.sub = 0.5f;
        p.cutoff = 900;
        p.reso = 0.35f;
        p.drive = 0.4f;
        p.env_amt = 3.2f;
        fenv(p, 0.002f, 0.22f, 0.1f, 0.2f);
        // Three single stages are set here, so the decay stays at its default, unlike a call to
        // aenv.
        p.aenv.a = 0.002f;
        p.aenv.s = 0.7f;
        p.aenv.r = 0.15f;
        p.mono = true;
        p.glide = 0.06f;
        p.volume_db = -5;
    }
    {
        SynthParams& p = add("Sync Lead");
        p.osc1.level = 0.7f;
        p.osc2.semi = 7;
        p.osc2.fine = 0;
        p.osc2.level = 0.5f;
        p.sync = true;
        p.cutoff = 6000;
        p.reso = 0.25f;
        p.env_amt = 1.5f;
        p.lfo1.shape = L::Sine;
        p.lfo1.rate = 5.5f;
        p.lfo1.pitch = 0.15f;
        p.unison = 2;
        p.detune = 0.1f;
        p.mono = true;
        p.glide = 0.08f;
    }
    {
        SynthParams& p = add("Glass Pad");
        // The two oscillators are tuned the same distance below and above the note, here 6 each
        // way. They end up 12 apart and beat against each other while the centre stays in tune.
        // Changing one side alone would shift the pitch of the whole pad.
        p.osc1.fine = -6;
        p.osc1.level = 0.6f;
        p.osc2.fine = 6;
        p.cutoff = 1800;
        p.reso = 0.1f;
        p.env_amt = 1.2f;
        fenv(p, 1.2f, 2, 0.5f, 2);
        aenv(p, 0.9f, 1, 0.9f, 2.2f);
        p.lfo2.rate = 0.2f;
        p.lfo2.cutoff = 0.6f;
        p.unison = 4;
        p.detune = 0.25f;
        p.spread = 0.9f;
    }
    {
        SynthParams& p = add("Glass Pluck");
        p.osc1.wave = W::Pulse;
        p.osc1.pw = 0.25f;
        p.osc1.level = 0.7f;
        p.osc2.level = 0;
        p.cutoff = 2400;
        p.reso = 0.3f;
        p.env_amt = 3;
        fenv(p, 0.001f, 0.18f, 0, 0.2f);
        // Sustain is 0 in both envelopes, so a held key does not hold the sound: it fades after
        // the decay of 0.35, while the shorter filter decay of 0.18 makes the brightness go first.
        aenv(p, 0.001f, 0.35f, 0, 0.3f);
    }
    {
        SynthParams& p = add("Wobble");
        p.osc1.level = 0.7f;
        p.osc2.wave = W::Pulse;
        p.osc2.semi = -12;
        p.osc2.fine = 0;
        p.osc2.level = 0.5f;
        p.cutoff = 400;
        p.reso = 0.55f;
        p.drive = 0.5f;
        p.env_amt = 0.5f;
        p.lfo1.shape = L::Sine;
        p.lfo1.rate = 3;
        // The movement comes from the depth stored in the LFO itself, not from a matrix slot.
        p.lfo1.cutoff = 2.5f;
        p.mono = true;
    }
    {
        SynthParams& p = add("FM Bell");
        p.osc1.wave = W::Sine;
        p.osc2.wave = W::Sine;
        p.osc2.semi = 19;
        p.osc2.fine = 0;
        p.osc2.level = 0.5f;
        // This is the modulation amount of the patch itself. It is a separate field from the fm_op
        // block that later patches switch on, and fm_op stays at its default here.
        p.fm = 0.6f;
        p.cutoff = 12000;
        p.reso = 0;
        p.env_amt = 0;
        aenv(p, 0.001f, 1.4f, 0, 0.8f);
    }
    {
        SynthParams& p = add("Frozen Lake");
        p.osc1.wave = W::Sine;
        p.osc1.level = 0.7f;
        p.osc2.wave = W::Triangle;
        p.osc2.semi = 12;
        p.osc2.fine = 3;
        p.osc2.level = 0.25f;
        p.cutoff = 9000;
        p.env_amt = 0;
        aenv(p, 0.002f, 2.5f, 0, 1.5f);
        // The operator block has its own switch, and the ratio, amount and envelope below only
        // describe it. Its decay of 1.6 with no sustain is shorter than the 2.5 in aenv, so the
        // added overtones fade before the note does.
        p.fm_op.on = true;
        p.fm_op.ratio = 3.5f;
        p.fm_op.amount = 0.55f;
        p.fm_op.env.d = 1.6f;
        p.fm_op.env.s = 0;
        p.fm_op.env.r = 1;
        p.character.drift = 0.4f;
        p.nebulo.on = true;
        p.nebulo.mode = N::Shimmer;
        p.nebulo.mix = 0.45f;
        p.nebulo.decay = 9;
        p.nebulo.size = 0.85f;
        p.nebulo.shimmer = 0.6f;
        // Two chosen pedals and four fillers. Chorus is among the chosen, so the filler of that
        // kind is skipped and the settings given here stand.
        p.pedals = pedal_board({{K::Ice, 0.6f, 0.6f, 0.55f, 0.5f}, {K::Chorus, 0.2f, 0.4f, 0.9f, 0.35f}});
    }
    {
        SynthParams& p = add("Murda Keys");
        p.osc1.wave = W::Sine;
        p.osc2.level = 0;
        p.cutoff = 6500;
        p.env_amt = 0;
        aenv(p, 0.002f, 1.4f, 0.25f, 0.6f);
        p.fm_op.on = true;
        p.fm_op.ratio = 1;
        p.fm_op.fine = 7;
        p.fm_op.amount = 0.45f;
        p.fm_op.feedback = 0.1f;
        // The second oscillator is silent in this patch, so the operator is aimed at the first one
        // alone.
        p.fm_op.target = FmTarget::Osc1;
        p.fm_op.env.d = 0.9f;
        p.fm_op.env.s = 0.15f;
        p.fm_op.env.r = 0.5f;
        p.fm_op.vel = 0.7f;
        p.character.jitter = 0.15f;
        p.character.wobble = 0.35f;
        p.character.drift = 0.3f;
        p.nebulo.on = true;
        p.nebulo.mode = N::Room;
        p.nebulo.mix = 0.2f;
        p.nebulo.decay = 1.2f;
        p.nebulo.size = 0.4f;
        // Four chosen pedals leave two places, which go to Chorus and Phaser. TapeEcho and Warp
        // would be candidates too, but both are already on the board.
        p.pedals = pedal_board({{K::Warp, 0.35f, 0.25f, 0.4f, 1},
                                {K::LoFi, 0.25f, 0.2f, 0.45f, 0.6f},
                                {K::Vibe, 0.3f, 0.5f, 0.2f, 0.6f},
                                {K::TapeEcho, 0.45f, 0.3f, 0.5f, 0.2f}});
    }
    {
        SynthParams& p = add("Broken Cassette");
        p.osc1.fine = -4;
        p.osc1.level = 0.55f;
        p.osc2.fine = 4;
        p.osc2.level = 0.55f;
        p.cutoff = 2200;
        p.env_amt = 0.6f;
        p.aenv.a = 0.25f;
        p.aenv.d = 0.8f;
        p.aenv.r = 1.2f;
        p.character.jitter = 0.3f;
        p.character.wobble = 0.8f;
        p.character.drift = 0.6f;
        p.nebulo.on = true;
        p.nebulo.mode = N::Plate;
        p.nebulo.mix = 0.25f;
        p.nebulo.decay = 2.5f;
        p.nebulo.size = 0.5f;
        // These two limits belong to the output block and work apart from the patch filter: 90
        // below and 7000 above narrow the band, while the cutoff of 2200 remains the setting of
        // the filter itself.
        p.out.hpf = 90;
        p.out.lpf = 7000;
        p.pedals = pedal_board({{K::Warp, 0.8f, 0.6f, 0.8f, 1},
                                {K::LoFi, 0.45f, 0.35f, 0.6f, 0.8f},
                                {K::TapeEcho, 0.6f, 0.45f, 0.8f, 0.35f}});
    }
    {
        SynthParams& p = add("Rotary Organ");
        p.osc1.wave = W::Sine;
        p.osc1.level = 0.6f;
        p.osc2.wave = W::Sine;
        p.osc2.semi = 12;
        p.osc2.fine = 0;
        p.osc2.level = 0.45f;
        p.sub = 0.35f;
        p.cutoff = 8000;
        p.env_amt = 0;
        // Sustain is 1, so a held key stays at full level and the decay of 0.1 has nothing to
        // lower. The very short decay in fm_op below then adds its overtones at the start of the
        // note only.
        aenv(p, 0.004f, 0.1f, 1, 0.08f);
        p.fm_op.on = true;
        p.fm_op.ratio = 3;
        p.fm_op.amount = 0.15f;
        p.fm_op.env.d = 0.05f;
        p.fm_op.env.s = 0;
        p.fm_op.env.r = 0.05f;
        p.nebulo.on = true;
        p.nebulo.mode = N::Room;
        p.nebulo.mix = 0.18f;
        p.nebulo.decay = 1;
        p.nebulo.size = 0.35f;
        // The board keeps this order, Tube into Rotary into Cabinet, with Chorus, Phaser and
        // TapeEcho after them, switched off.
        p.pedals = pedal_board({{K::Tube, 0.35f, 0.4f, 0.6f, 1},
                                {K::Rotary, 0.75f, 0.35f, 0.6f, 1},
                                {K::Cabinet, 0.25f, 0.5f, 0.3f, 1}});
    }
    {
        SynthParams& p = add("Fuzz Bass");
        p.osc1.level = 0.7f;
        // Positional again: a pulse 12 semitones down, no fine tuning, width 0.35 replaced by 0.4,
        // level 0.5.
        p.osc2 = {W::Pulse, -12, 0, 0.4f, 0.5f, 0, 0};
        p.cutoff = 1400;
        p.fenv.a = 0.002f;
        p.fenv.d = 0.3f;
        p.fenv.r = 0.2f;
        p.aenv.a = 0.002f;
        p.aenv.r = 0.15f;
        p.mono = true;
        p.glide = 0.04f;
        p.volume_db = -9;
        p.pedals = pedal_board({{K::OctaFuzz, 0.7f, 0.6f, 0.45f, 1},
                                {K::EnvFilter, 0.6f, 0.55f, 0.4f, 1},
                                {K::Cabinet, 0, 0.4f, 0.15f, 1}});
    }
    {
        SynthParams& p = add("Space Bell");
        p.osc1.wave = W::Sine;
        p.osc1.level = 0.7f;
        p.osc2.wave = W::Sine;
        p.osc2.semi = 24;
        p.osc2.fine = 0;
        p.osc2.level = 0.2f;
        p.cutoff = 12000;
        p.env_amt = 0;
        aenv(p, 0.001f, 3, 0, 2.5f);
        p.fm_op.on = true;
        p.fm_op.ratio = 7;
        p.fm_op.env.d = 1.2f;
        p.fm_op.env.s = 0.05f;
        p.fm_op.env.r = 1;
        p.fm_op.vel = 0.8f;
        p.nebulo.on = true;
        p.nebulo.mode = N::Bloom;
        p.nebulo.mix = 0.5f;
        p.nebulo.decay = 12;
        p.nebulo.size = 0.9f;
        p.nebulo.predelay = 0.08f;
        p.out.spread = 0.6f;
        // Neither kind is on the filler list, so the four free places go to the first four
        // fillers: Chorus, Phaser, TapeEcho and Cabinet.
        p.pedals = pedal_board({{K::Resonator, 0.5f, 0.75f, 0.6f, 0.35f}, {K::Reverse, 0.55f, 0.35f, 0.7f, 0.3f}});
    }
    {
        SynthParams& p = add("Cathedral Drift");
        p.osc1.wave = W::Hypersaw;
        p.osc1.level = 0.6f;
        p.osc2.level = 0;
        p.hyper = 0.4f;
        p.env_amt = 0.3f;
        // A slow attack and a long release make notes overlap when chords change.
        aenv(p, 1.5f, 2, 0.9f, 4);
        p.nebulo.on = true;
        p.nebulo.mode = N::Cloud;
        p.nebulo.mix = 0.6f;
        p.nebulo.decay = 14;
        p.nebulo.size = 0.95f;
        p.pedals = pedal_board({{K::AutoFilter, 0.15f, 0.7f, 0.45f, 1},
                                {K::Whammy, 0.85f, 0.4f, 0.5f, 0.3f},
                                {K::Swell, 0.6f, 0.5f, 0.5f, 1}});
    }
    {
        SynthParams& p = add("Glitch Pluck");
        p.osc1.wave = W::Pulse;
        p.osc1.pw = 0.3f;
        p.osc1.level = 0.7f;
        p.osc2.level = 0;
        p.cutoff = 3500;
        p.reso = 0.4f;
        p.env_amt = 1.5f;
        fenv(p, 0.001f, 0.15f, 0, 0.1f);
        aenv(p, 0.001f, 0.25f, 0, 0.15f);
        p.fm_op.on = true;
        p.fm_op.ratio = 9;
        p.fm_op.fine = 31;
        p.fm_op.amount = 0.35f;
        p.fm_op.feedback = 0.6f;
        p.fm_op.env.d = 0.1f;
        p.fm_op.env.s = 0;
        p.fm_op.env.r = 0.1f;
        p.nebulo.on = true;
        p.nebulo.mode = N::Spring;
        p.nebulo.mix = 0.25f;
        p.nebulo.decay = 2;
        p.nebulo.size = 0.5f;
        p.pedals = pedal_board({{K::Stutter, 0.4f, 0.5f, 0.3f, 1},
                                {K::RingMod, 0.5f, 0.4f, 0.2f, 0.35f},
                                {K::TapeEcho, 0.4f, 0.5f, 0.3f, 0.3f}});
    }
    return t;
}

// Returns the bank of fifteen patches that show the modulation matrix, the macros, the second
// filter, the wavetables and the arpeggiator. Belliverse comes whole from its JSON text; each of
// the others starts from the defaults and ends up with four macros of its own.
std::vector<NamedPatch> showcase() {
    std::vector<NamedPatch> t;
    // Counts the parsed patch and the fourteen coded ones. Raise it with each new entry.
    t.reserve(15);
    // The entry's name is the bare title, while the patch field inside the parameters holds the
    // path with its folder. A rename has to change both places.
    t.push_back({"Belliverse", belliverse()});
    // The same pattern as in presets(): the reference holds only until the next add, hence one
    // block for each patch.
    auto add = [&t](const char* name) -> SynthParams& {
        t.push_back({name, SynthParams{}});
        return t.back().params;
    };
    {
        SynthParams& p = add("Acid Pattern");
        p.osc2.level = 0;
        p.mode = F::Acid;
        p.cutoff = 380;
        p.reso = 0.82f;
        p.drive = 0.45f;
        // With env_amt at 0 the usual filter envelope has no say over the cutoff. The sweep comes
        // from menv instead, through the first matrix route below, so the menv stages are the ones
        // to edit for a different contour.
        p.env_amt = 0;
        p.key_track = 0.3f;
        p.aenv.a = 0.002f;
        p.aenv.s = 0.9f;
        p.aenv.r = 0.06f;
        p.mono = true;
        p.glide = 0.045f;
        p.volume_db = -8;
        p.menv.a = 0.001f;
        p.menv.d = 0.22f;
        p.menv.r = 0.1f;
        p.menv.curve = 0.7f;
        p.arp.on = true;
        p.arp.arp.style = midifx::ArpStyle::UpDown;
        p.arp.arp.gate = 0.55f;
        // Two different counts: arp.arp.steps belongs to the inner arpeggiator settings, while
        // arp.steps on the next line is the length of the pattern. It is set to 16 so that the
        // marks below, up to step 15, fall inside it.
        p.arp.arp.steps = 2;
        p.arp.steps = 16;
        routes(p, {route(S::ModEnv, D::Cutoff, 0.55f), route(S::Velocity, D::Cutoff, 0.2f)});
        macros(p, mac("Squelch", {{D::Reso, 0.15f}, {D::Cutoff, 0.25f}}), mac("Grit", {{D::Drive, 0.55f}}),
               mac("Decay", {{D::FilterEnv, 0.4f}}), mac("Glide", {{D::Detune, 0.3f}}));
        // The three lists do not share a step: 1, 7, 9 and 13 are accented, 4, 11 and 15 are
        // silent, 5 and 12 are tied. The other steps keep the default pattern.
        accent(p, {1, 7, 9, 13});
        rest(p, {4, 11, 15});
        tie(p, {5, 12});
    }
    {
        SynthParams& p = add("Wavetable Choir");
        p.osc1.wave = W::Table;
        p.osc1.level = 0.7f;
        p.osc1.table = 2;
        p.osc2.wave = W::Table;
        p.osc2.semi = 12;
        p.osc2.fine = 6;
        p.osc2.level = 0.45f;
        p.osc2.table = 1;
        p.osc2.pos = 0.3f;
        p.cutoff = 6000;
        p.reso = 0.1f;
        p.env_amt = 0;
        aenv(p, 1.4f, 2, 0.9f, 3);
        p.lfo1.shape = L::Sine;
        p.lfo1.rate = 2;
        p.lfo1.sync = true;
        p.lfo1.div = 2;
        p.lfo2.shape = L::Triangle;
        p.lfo2.rate = 0.08f;
        p.unison = 3;
        p.detune = 0.18f;
        p.spread = 0.9f;
        p.nebulo.on = true;
        p.nebulo.mode = N::Cloud;
        p.nebulo.mix = 0.5f;
        p.nebulo.decay = 10;
        p.nebulo.size = 0.9f;
        // Each oscillator's table position gets its own LFO, so the two drift independently. Key
        // pressure adds to the first one, which is why that destination appears twice.
        routes(p, {route(S::Lfo2, D::Osc1Table, 0.5f), route(S::Lfo1, D::Osc2Table, 0.25f),
                   route(S::Pressure, D::Osc1Table, 0.3f)});
        macros(p, mac("Vowel", {{D::Osc1Table, 0.5f}}), mac("Shine", {{D::Osc2Table, 0.6f}, {D::Cutoff, 0.15f}}),
               mac("Width", {{D::Detune, 0.4f}}), mac("Space", {{D::Reverb, 0.4f}}));
    }
    {
        SynthParams& p = add("Ladder Bass");
        p.osc1.level = 0.75f;
        p.osc2 = {W::Pulse, -12, 0, 0.35f, 0.5f, 0, 0};
        p.sub = 0.35f;
        p.mode = F::Ladder;
        p.cutoff = 220;
        p.reso = 0.45f;
        p.drive = 0.35f;
        p.env_amt = 0;
        aenv(p, 0.002f, 0.4f, 0.85f, 0.12f);
        p.mono = true;
        p.glide = 0.03f;
        p.volume_db = -7;
        p.menv.a = 0.001f;
        p.menv.d = 0.35f;
        p.menv.s = 0.15f;
        p.menv.r = 0.2f;
        p.menv.curve = 0.6f;
        // One envelope feeds two destinations by very different amounts, 0.6 to the cutoff and
        // 0.04 to the pitch. A change to the decay of menv therefore alters both the filter sweep
        // and the small pitch drop at the start of a note.
        routes(p, {route(S::ModEnv, D::Cutoff, 0.6f), route(S::Velocity, D::Cutoff, 0.25f),
                   route(S::ModEnv, D::Pitch, 0.04f)});
        macros(p, mac("Cutoff", {{D::Cutoff, 0.5f}}), mac("Punch", {{D::Pitch, 0.06f}}), mac("Reso", {{D::Reso, 0.4f}}),
               mac("Sub", {{D::Sub, 0.5f}}));
    }
    {
        SynthParams& p = add("Talking Lead");
        p.osc1.level = 0.7f;
        p.osc2.fine = 9;
        p.osc2.level = 0.55f;
        p.mode = F::Formant;
        p.cutoff = 180;
        p.reso = 0.55f;
        p.env_amt = 0;
        aenv(p, 0.02f, 0.5f, 0.9f, 0.3f);
        p.lfo1.rate = 2;
        p.lfo1.sync = true;
        p.lfo1.div = 9;
        p.lfo2.rate = 5.2f;
        p.lfo2.fade = 0.6f;
        p.mono = true;
        p.glide = 0.09f;
        p.nebulo.on = true;
        p.nebulo.mode = N::Plate;
        p.nebulo.mix = 0.2f;
        p.nebulo.decay = 2;
        p.nebulo.size = 0.5f;
        // The first route has the mod wheel as its via source, so the wheel has a part in how far
        // the LFO moves the cutoff. The other two have no via source.
        routes(p, {route(S::Lfo1, D::Cutoff, 0.35f, S::ModWheel), route(S::Slide, D::Cutoff, 0.6f),
                   route(S::Lfo2, D::Pitch, 0.012f)});
        macros(p, mac("Vowel", {{D::Cutoff, 0.55f}}), mac("Sharp", {{D::Reso, 0.35f}}),
               mac("Detune", {{D::Detune, 0.4f}}), mac("Space", {{D::Reverb, 0.4f}}));
    }
    {
        SynthParams& p = add("Comb Harp");
        p.osc1.wave = W::Pulse;
        p.osc1.pw = 0.2f;
        p.osc1.level = 0.7f;
        p.osc2.level = 0;
        p.noise = 0.25f;
        p.mode = F::Comb;
        p.cutoff = 261.6f;
        p.reso = 0.75f;
        p.env_amt = 0;
        p.key_track = 1;
        aenv(p, 0.001f, 1.6f, 0, 1.2f);
        p.nebulo.on = true;
        // The second filter has its own switch and must be turned on for its settings, and for the
        // "Body" macro that pulls its cutoff down, to matter.
        p.filter2.on = true;
        p.filter2.mode = F::Lp12;
        p.filter2.cutoff = 5000;
        p.menv.a = 0.001f;
        p.menv.d = 0.12f;
        p.menv.r = 0.1f;
        p.menv.curve = 0.8f;
        routes(p, {route(S::ModEnv, D::Noise, 0.4f)});
        macros(p, mac("Ring", {{D::Reso, 0.2f}}), mac("Body", {{D::Cutoff2, -0.4f}}), mac("Breath", {{D::Noise, 0.4f}}),
               mac("Space", {{D::Reverb, 0.4f}}));
    }
    {
        SynthParams& p = add("Pressure Strings");
        // Tuned evenly around the note, 5 below and 5 above, so the pair stays centred.
        p.osc1.fine = -5;
        p.osc1.level = 0.6f;
        p.osc2.fine = 5;
        p.cutoff = 900;
        p.reso = 0.15f;
        p.env_amt = 0.8f;
        fenv(p, 0.6f, 1.5f, 0.6f, 1.5f);
        aenv(p, 0.5f, 1, 0.95f, 1.8f);
        p.lfo1.shape = L::Sine;
        p.unison = 2;
        p.detune = 0.2f;
        p.nebulo.on = true;
        p.nebulo.decay = 4;
        p.nebulo.size = 0.7f;
        p.osc3.wave = W::Triangle;
        p.osc3.semi = 12;
        // The third oscillator gets its level here as a base; slide and the "Octave" macro then
        // act on that same level, so lowering it shifts the range of both.
        p.osc3.level = 0.3f;
        routes(p, {route(S::Pressure, D::Cutoff, 0.45f), route(S::Pressure, D::Amp, 0.25f),
                   route(S::Lfo1, D::Pitch, 0.012f, S::Pressure), route(S::Slide, D::Osc3Level, 0.5f)});
        macros(p, mac("Bow", {{D::Cutoff, 0.35f}, {D::Drive, 0.2f}}), mac("Octave", {{D::Osc3Level, 0.6f}}),
               mac("Width", {{D::Detune, 0.35f}}), mac("Space", {{D::Reverb, 0.4f}}));
    }
    {
        SynthParams& p = add("MPE Glass Lead");
        p.osc1.wave = W::Table;
        p.osc1.level = 0.75f;
        p.osc1.pos = 0.15f;
        p.osc2.level = 0.4f;
        p.cutoff = 1200;
        p.reso = 0.25f;
        p.env_amt = 0.6f;
        aenv(p, 0.01f, 0.6f, 0.85f, 0.5f);
        p.nebulo.on = true;
        p.nebulo.mode = N::Plate;
        p.nebulo.mix = 0.25f;
        p.nebulo.decay = 2.5f;
        p.nebulo.size = 0.5f;
        // Set together with the routes below, which take slide and pressure as sources and so
        // depend on a controller that sends them for each note.
        p.mpe = true;
        routes(p, {route(S::Slide, D::Cutoff, 0.55f), route(S::Pressure, D::Osc1Table, 0.6f),
                   route(S::Pressure, D::Amp, 0.3f), route(S::Key, D::Cutoff, 0.15f)});
        macros(p, mac("Tone", {{D::Osc1Table, 0.5f}}), mac("Bright", {{D::Cutoff, 0.4f}}), mac("Grit", {{D::Drive, 0.5f}}),
               mac("Space", {{D::Reverb, 0.4f}}));
    }
    {
        SynthParams& p = add("Trance Gate");
        p.osc1.wave = W::Hypersaw;
        p.osc1.level = 0.7f;
        p.osc2.level = 0;
        p.hyper = 0.55f;
        p.cutoff = 7000;
        p.reso = 0.1f;
        p.env_amt = 0;
        p.aenv.a = 0.003f;
        p.aenv.s = 1;
        p.aenv.r = 0.4f;
        p.lfo1.shape = L::Square;
        p.lfo1.rate = 2;
        p.lfo1.sync = true;
        p.lfo1.div = 12;
        p.lfo1.retrig = true;
        p.unison = 2;
        p.detune = 0.2f;
        p.nebulo.on = true;
        p.nebulo.mix = 0.35f;
        p.nebulo.decay = 4.5f;
        p.nebulo.size = 0.75f;
        // Both routes send the same LFO to the level by -0.5, together -1.0. The second names
        // Macro1 as its via source, which ties it to the first macro.
        routes(p, {route(S::Lfo1, D::Amp, -0.5f), route(S::Lfo1, D::Amp, -0.5f, S::Macro1)});
        // "Gate" has to stay first, because the route above refers to it by position. Its own link
        // has amount 0 and adds nothing; the knob acts through the route.
        macros(p, mac("Gate", {{D::Amp, 0.0f}}), mac("Bright", {{D::Cutoff, 0.3f}}), mac("Wide", {{D::Detune, 0.4f}}),
               mac("Space", {{D::Reverb, 0.45f}}));
    }
    {
        SynthParams& p = add("Laser Drop");
        p.osc1.wave = W::Sine;
        p.osc1.level = 0.85f;
        p.osc2.level = 0;
        p.cutoff = 16000;
        p.env_amt = 0;
        aenv(p, 0.001f, 0.45f, 0, 0.3f);
        p.mono = true;
        p.fm_op.on = true;
        p.fm_op.ratio = 1.5f;
        p.fm_op.amount = 0.25f;
        p.fm_op.env.d = 0.12f;
        p.fm_op.env.s = 0;
        p.fm_op.env.r = 0.1f;
        p.menv.a = 0.0005f;
        p.menv.d = 0.18f;
        p.menv.r = 0.1f;
        p.menv.curve = 0.9f;
        // The full amount of 1 puts the whole of menv on the pitch. Its attack of 0.0005 and decay
        // of 0.18 shape the drop, and aenv lasts longer at 0.45, so the fall is heard before the
        // note ends.
        routes(p, {route(S::ModEnv, D::Pitch, 1), route(S::Velocity, D::FmOp, 0.4f)});
        macros(p, mac("Zap", {{D::Pitch, 0.5f}}), mac("Snap", {{D::FmOp, 0.6f}}), mac("Body", {{D::Sub, 0.5f}}),
               mac("Drive", {{D::Drive, 0.8f}}));
    }
    {
        SynthParams& p = add("Digital Bells");
        p.osc1.wave = W::Table;
        p.osc1.level = 0.7f;
        p.osc1.table = 4;
        p.osc1.pos = 0.2f;
        p.osc2.wave = W::Sine;
        p.osc2.semi = 24;
        p.osc2.fine = 0;
        p.osc2.level = 0.2f;
        p.cutoff = 12000;
        p.env_amt = 0;
        aenv(p, 0.001f, 2.8f, 0, 2);
        p.nebulo.on = true;
        p.nebulo.mode = N::Shimmer;
        p.nebulo.mix = 0.35f;
        p.nebulo.decay = 7;
        p.nebulo.size = 0.8f;
        p.menv.a = 0.001f;
        p.menv.d = 1.6f;
        p.menv.r = 1;
        p.menv.curve = 0.4f;
        // Envelope and velocity share one destination, the table position, on top of the base of
        // 0.2 set above. Harder notes therefore start further along the table.
        routes(p, {route(S::ModEnv, D::Osc1Table, 0.7f), route(S::Velocity, D::Osc1Table, 0.25f)});
        macros(p, mac("Metal", {{D::Osc1Table, 0.6f}}), mac("Shine", {{D::Osc2Level, 0.5f}}),
               mac("Ring", {{D::Ring, 0.5f}}), mac("Space", {{D::Reverb, 0.45f}}));
    }
    {
        SynthParams& p = add("Fold Bass");
        p.osc1.wave = W::Table;
        p.osc1.table = 7;
        p.osc2.level = 0;
        p.sub = 0.3f;
        p.reso = 0.15f;
        p.env_amt = 0;
        aenv(p, 0.002f, 0.4f, 0.9f, 0.1f);
        p.lfo1.shape = L::Sine;
        p.lfo1.rate = 2;
        p.lfo1.sync = true;
        p.lfo1.div = 9;
        p.mono = true;
        p.glide = 0.04f;
        p.volume_db = -8;
        p.menv.a = 0.002f;
        p.menv.d = 0.5f;
        p.menv.s = 0.25f;
        p.menv.r = 0.2f;
        routes(p, {route(S::ModEnv, D::Osc1Table, 0.6f), route(S::Lfo1, D::Osc1Table, 0.3f, S::Macro3)});
        // "Wobble" has no links on purpose: it is the via source of the LFO route above, which
        // names Macro3. Moving it out of third place would tie that route to another knob.
        macros(p, mac("Fold", {{D::Osc1Table, 0.6f}}), mac("Cutoff", {{D::Cutoff, -0.4f}}), mac("Wobble", {}),
               mac("Sub", {{D::Sub, 0.5f}}));
    }
    {
        SynthParams& p = add("Drawbar Organ");
        p.osc1.wave = W::Table;
        p.osc1.level = 0.75f;
        p.osc1.table = 3;
        p.osc1.pos = 0.45f;
        p.osc2.level = 0;
        p.cutoff = 9000;
        p.env_amt = 0;
        aenv(p, 0.004f, 0.1f, 1, 0.08f);
        p.nebulo.on = true;
        p.nebulo.mode = N::Room;
        p.nebulo.mix = 0.18f;
        p.nebulo.decay = 1;
        p.nebulo.size = 0.35f;
        // Only the switch of the first default pedal is changed; its kind and settings come from
        // the default board. That board must not be empty, and a new order in the defaults would
        // turn on a different pedal here.
        p.pedals[0].on = true;
        macros(p, mac("Drawbars", {{D::Osc1Table, 0.55f}}), mac("Click", {{D::Noise, 0.15f}}),
               mac("Drive", {{D::Drive, 0.6f}}), mac("Room", {{D::Reverb, 0.4f}}));
    }
    {
        SynthParams& p = add("Shimmer Arp");
        p.osc1.wave = W::Table;
        p.osc1.level = 0.6f;
        p.osc1.table = 1;
        p.osc1.pos = 0.6f;
        p.osc2.wave = W::Triangle;
        p.osc2.semi = 12;
        p.osc2.fine = 0;
        p.osc2.level = 0.3f;
        p.cutoff = 5000;
        p.env_amt = 1;
        fenv(p, 0.001f, 0.25f, 0.2f, 0.3f);
        aenv(p, 0.001f, 0.4f, 0, 0.4f);
        p.nebulo.on = true;
        p.nebulo.mode = N::Shimmer;
        p.nebulo.mix = 0.4f;
        p.nebulo.decay = 8;
        p.nebulo.size = 0.85f;
        p.arp.on = true;
        p.arp.arp.gate = 0.4f;
        p.arp.arp.steps = 3;
        macros(p, mac("Bright", {{D::Osc1Table, 0.4f}, {D::Cutoff, 0.3f}}), mac("Length", {{D::FilterEnv, 0.3f}}),
               mac("Width", {{D::Detune, 0.4f}}), mac("Space", {{D::Reverb, 0.4f}}));
        // Marks every fourth step, entries 0, 4, 8 and 12 of the pattern. The length of the
        // pattern itself is left at its default.
        accent(p, {1, 5, 9, 13});
    }
    {
        SynthParams& p = add("Dual Filter Choir");
        p.osc1.level = 0.6f;
        p.osc2.fine = 8;
        p.osc2.level = 0.5f;
        p.mode = F::Bp;
        p.cutoff = 700;
        p.reso = 0.5f;
        p.env_amt = 0;
        aenv(p, 0.6f, 1, 0.9f, 2);
        p.lfo2.rate = 0.12f;
        p.unison = 3;
        p.spread = 0.8f;
        p.character.vary = 0.6f;
        p.nebulo.on = true;
        p.nebulo.mode = N::Cloud;
        p.nebulo.mix = 0.45f;
        p.nebulo.decay = 8;
        p.nebulo.size = 0.9f;
        p.filter2.on = true;
        p.filter2.mode = F::Formant;
        p.filter2.cutoff = 900;
        p.filter2.reso = 0.6f;
        // Sets the two filters side by side, so each takes the oscillators directly; in series the
        // second would receive only what the first lets through.
        p.filter2.parallel = true;
        // One LFO drives both cutoffs with opposite signs, so one filter rises while the other
        // falls. The second filter gets 0.4 and the first -0.2, which makes the second move by
        // twice the amount.
        routes(p, {route(S::Lfo2, D::Cutoff2, 0.4f), route(S::Lfo2, D::Cutoff, -0.2f)});
        macros(p, mac("Vowel", {{D::Cutoff2, 0.5f}}), mac("Band", {{D::Cutoff, 0.5f}}), mac("Width", {{D::Detune, 0.4f}}),
               mac("Space", {{D::Reverb, 0.4f}}));
    }
    return t;
}

}  // namespace synth
