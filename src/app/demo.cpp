/*
 * Computes the demo song's samples from formulas and assembles them into a project of stems,
 * sampled drums, notes, buses and effects. Stems and clip positions both derive from one fixed
 * tempo, and the build steps share the project, which hands out ids as they go, so their order
 * shapes the result. The rendering to a file and the device probe each build the song afresh at
 * 48000 Hz and hand it to the engine. Listing devices is separate and only formats text.
 */
#include "app/demo.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cmath>
#include <memory>
#include <numbers>

#include "audio/audio.hpp"
#include "engine/offline.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/ferrovox/presets.hpp"

namespace demo {

namespace {

// The stems, the grid and the project's bpm are all taken from this value; the audio is rendered
// at it and is not stretched here, so the three have to change together.
constexpr double TEMPO = 124.0;
constexpr double TWO_PI = 2.0 * std::numbers::pi;

// The drums' noise: a 32-bit xorshift, one value in [-1, 1) per step.
struct Noise {
    // The state must start non-zero: shifts and exclusive-ors of zero give zero, and the output
    // would then stay at -1. The seeds used here are 7 and 11.
    std::uint32_t x;
    float next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The scaling runs in double because a float's 24-bit mantissa cannot hold every 32-bit
        // state; the result is narrowed once, at the end.
        return static_cast<float>(static_cast<double>(x) * (1.0 / 4294967296.0) * 2.0 - 1.0);
    }
};

// Frames per beat, left fractional: at 48000 Hz it is 2880000 / 124 = 23225.8. Callers multiply
// first and round afterwards, so the rounding error does not pile up from beat to beat.
double beat_len(std::uint32_t rate) { return static_cast<double>(rate) * 60.0 / TEMPO; }

// Renders sixteen beats into one mono buffer, 371612 frames at 48000 Hz. Hits are added over each
// other, so overlapping tails sum. One noise generator feeds both the snare and the hat, which
// makes the order of the calls part of the sound.
std::vector<float> drum_loop(std::uint32_t rate) {
    const double beat = beat_len(rate);
    const double sr = static_cast<double>(rate);
    std::vector<float> out(static_cast<std::size_t>(std::floor(16.0 * beat)), 0.0f);
    Noise noise{7};
    auto add = [&](std::size_t from, std::size_t count, auto&& sample) {
        // Stops at the hit's length or at the buffer's end, whichever comes first. The noise
        // advances once per frame written, so changing a hit's length also changes the noise of
        // the hits after it.
        for (std::size_t i = 0; i < count && from + i < out.size(); ++i)
            out[from + i] += static_cast<float>(sample(static_cast<double>(i) / sr));
    };
    for (int k = 0; k < 16; ++k) {
        const auto s = static_cast<std::size_t>(std::floor(k * beat));
        // The kick's pitch starts at 50 + 120 = 170 Hz and settles towards 50 Hz as the inner
        // exponential dies away.
        add(s, static_cast<std::size_t>(std::floor(0.3 * sr)), [](double t) {
            return 0.9 * std::exp(-9.0 * t) * std::sin(TWO_PI * t * (50.0 + 120.0 * std::exp(-30.0 * t)));
        });
        // Counting beats from zero, the odd ones are the second and fourth of a four-beat bar. The
        // snare draws its noise before the hat of the same beat.
        if (k % 2 == 1)
            add(s, static_cast<std::size_t>(std::floor(0.18 * sr)),
                [&](double t) { return noise.next() * 0.45 * std::exp(-22.0 * t); });
        add(s + static_cast<std::size_t>(std::floor(0.5 * beat)), static_cast<std::size_t>(std::floor(0.05 * sr)),
            [&](double t) { return noise.next() * 0.22 * std::exp(-90.0 * t); });
    }
    return out;
}

// Writes the fixed settings along with the passed ones, so the listed fields do not depend on what
// the channel held before. Used for the drum bus and, in another mode, for the bass.
void bus_compressor(comp::Comp& c, comp::Mode mode, float threshold, float ratio, float attack, float release,
                    float makeup, float sc_hpf) {
    c.on = true;
    c.mode = mode;
    c.threshold_db = threshold;
    c.ratio = ratio;
    c.knee_db = 6.0f;
    c.attack_ms = attack;
    c.release_ms = release;
    c.makeup_db = makeup;
    c.sc_hpf_hz = sc_hpf;
    c.mix = 1.0f;
    c.drive = 0.0f;
    c.sc_lpf_hz = 0.0f;
    c.input_db = 0.0f;
    c.range_db = 60.0f;
    c.lookahead_ms = 0.0f;
    c.link = 1.0f;
    c.sc_bell_hz = 3000.0f;
    c.sc_bell_db = 0.0f;
    c.sidechain.reset();
    c.sc_pad.reset();
    c.stereo_link = true;
    c.auto_release = false;
    c.auto_gain = false;
    c.sc_listen = false;
    c.mid_side = false;
    c.delta = false;
}

// Switches the band on and sets its frequency and gain, keeping its present Q when none is given.
// A caller that wants to leave the frequency or gain alone passes the band's own value back in. A
// number of 0 wraps around and makes at() throw, as does one past the last band.
void band(eq::Eq& e, std::size_t n, float hz, float db, std::optional<float> q = std::nullopt) {
    eq::Band& b = e.bands.at(n - 1);  // counted from 1
    b.on = true;
    b.hz = hz;
    b.db = db;
    if (q) b.q = *q;
}

model::Clip audio_clip(std::uint64_t id, std::uint64_t source, std::int64_t start, std::int64_t len,
                       std::int64_t stem_len, std::int64_t fade_in, std::int64_t fade_out) {
    model::Clip c;
    c.id = id;
    c.source = source;
    c.start = start;
    // A clip is not made longer than its stem. At 48000 Hz the pad asks for 8 bars, 743224 frames,
    // but its stem has 720774, so the clip gets 720774.
    c.len = std::min(len, stem_len);
    c.fade_in = fade_in;
    c.fade_out = fade_out;
    // Comes after the length and both fades are set, since the length may just have been cut.
    c.clamp_fades();
    return c;
}

model::Clip midi_clip(std::uint64_t id, std::string name, std::int64_t start, std::int64_t len,
                      std::vector<midi::Note> notes) {
    model::Clip c;
    c.id = id;
    c.name = std::move(name);
    c.start = start;
    c.len = len;
    // The notes are moved into a shared, constant list: whoever holds the clip can share it, and
    // an edit needs a new list.
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    return c;
}

// An insert of the settings, switched on, with the project's next id.
insert::Insert effect(model::Project& p, insert::Fx fx) {
    insert::Insert ins;
    ins.id = p.take_id();
    ins.on = true;
    ins.fx = std::move(fx);
    return ins;
}

// The song's time grid at the project's rate.
struct Grid {
    double beat;       // frames per beat
    std::int64_t bar;  // frames per bar, rounded
};

Grid grid(const model::Project& p) {
    // Takes the beat from the fixed tempo, not from the project's bpm. With four beats to a bar at
    // 48000 Hz, 92903.2 frames round to a bar of 92903.
    const double beat = beat_len(p.sample_rate);
    return {beat, static_cast<std::int64_t>(std::llround(beat * p.beats_per_bar))};
}

// The four stems of the audio tracks, in track order: drums, bass, pad and lead.
std::array<std::pair<const char*, std::vector<float>>, 4> stems(std::uint32_t sample_rate) {
    const auto sr = static_cast<float>(sample_rate);
    const auto spb = static_cast<float>(beat_len(sample_rate));
    std::vector<Tone> bass, pad, lead;
    // One note every second beat, 1.6 beats long: eight at the first pitch, then four at each of
    // the other two, filling 32 beats.
    for (int b = 0; b < 16; b += 2) bass.push_back({float(b), 1.6f, 65.4064f});
    for (int b = 16; b < 24; b += 2) bass.push_back({float(b), 1.6f, 97.9988f});
    for (int b = 24; b < 32; b += 2) bass.push_back({float(b), 1.6f, 87.3071f});
    // Four notes sounding together for 30 beats, so their levels add up; the pad therefore gets
    // the lowest gain of the three synthesised stems.
    for (float hz : {261.626f, 329.628f, 391.995f, 493.883f}) pad.push_back({0.0f, 30.0f, hz});
    const float melody[] = {523.251f, 587.33f, 659.255f, 783.991f, 659.255f, 587.33f, 523.251f, 391.995f};
    for (int b = 0; b < 8; ++b) lead.push_back({float(b), 0.8f, melody[b]});
    // The order has to match the track indices used when mixing, and the names become the track
    // names that the envelope step of the demo scene looks up.
    return {{
        {"Drums", drum_loop(sample_rate)},
        {"Bass", synth(bass, true, sr, spb, 0.005f, 0.4f)},
        {"Pad", synth(pad, false, sr, spb, 1.5f, 0.12f)},
        {"Lead", synth(lead, false, sr, spb, 0.01f, 0.25f)},
    }};
}

struct Buses {
    std::uint64_t drums, fx_return;
};

// The drum bus, glued by a bus compressor, and the effect return, its top
// band taken down.
Buses add_buses(model::Project& p) {
    // The drum bus is made first and the return second; later code reaches the return as buses[1].
    // Each new bus is set up through back() before the next one is added.
    const std::uint64_t drum_bus = p.add_bus();
    p.buses.back().name = "Drum Bus";
    bus_compressor(p.buses.back().ch.comp, comp::Mode::Bus, -14.0f, 4.0f, 8.0f, 90.0f, 3.0f, 80.0f);
    const std::uint64_t fx_return = p.add_bus();
    p.buses.back().name = "FX Return";
    // Band 7 is bands[6]; passing its own frequency back changes nothing but the gain and the
    // switch.
    band(p.buses.back().ch.eq, 7, p.buses.back().ch.eq.bands[6].hz, -6.0f);
    return {drum_bus, fx_return};
}

// The project's four audio tracks named after the stems, each playing its
// stem in one or two clips; clip ids count from 10000, 100 per track.
void add_stem_tracks(model::Project& p, const Grid& g,
                     const std::array<std::pair<const char*, std::vector<float>>, 4>& stems) {
    struct Place {
        std::int64_t start, len, fade_in, fade_out;
    };
    const std::int64_t bar = g.bar;
    // One row per stem, in stem order, in frames of the timeline. The drum loop is placed twice in
    // a row: four rounded bars are 371612 frames at 48000 Hz, exactly the loop's length, so the
    // two clips meet without a gap.
    const std::array<std::vector<Place>, 4> places{{
        {{0, 4 * bar, 0, 0}, {4 * bar, 4 * bar, 0, 0}},
        {{2 * bar, 6 * bar, 0, 0}},
        {{0, 8 * bar, 2 * bar, bar}},
        {{4 * bar, 2 * bar, 0, bar / 8}, {6 * bar, 2 * bar, 0, bar / 8}},
    }};
    std::uint64_t last_clip = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& [name, samples] = stems[k];
        const auto stem_len = static_cast<std::int64_t>(samples.size());
        const std::uint64_t source =
            p.add_source("", std::make_shared<const model::Audio>(model::Audio::make(name, {samples})));
        // The new project must already hold at least four tracks, since at() throws otherwise;
        // these tracks are filled, not created.
        model::Track& t = p.tracks.at(k);
        t.name = name;
        // The drums get 10000 and 10001, the bass 10100, the pad 10200, the lead 10300 and 10301.
        std::uint64_t id = 10000 + 100 * k;
        for (const Place& at : places[k]) {
            t.insert(audio_clip(id, source, at.start, at.len, stem_len, at.fade_in, at.fade_out), p.next_id);
            last_clip = id++;
        }
    }
    // Lifts the counter past the fixed clip ids, here to at least 10302, and does not lower it. It
    // has to happen before the later steps draw ids for their effects, tracks and clips.
    p.next_id = std::max(p.next_id, last_clip + 1);
}

// The effect return's reverb: the built-in hall response, all wet.
space::Space return_hall() {
    space::Space hall;
    hall.ir.v = space::Builtin::Hall;
    // The dry sound already reaches the mix through the sending tracks, so the return adds nothing
    // but reverb.
    hall.mix = 1.0f;
    hall.predelay_ms = 20.0f;
    hall.low_cut_hz = 80.0f;
    hall.high_cut_hz = 16000.0f;
    hall.stretch = 1.0f;
    hall.length = 1.0f;
    hall.width = 1.0f;
    hall.gain_db = 0.0f;
    hall.decay = 1.0f;
    hall.damping = 0.0f;
    hall.balance = 0.0f;
    hall.modulation = 0.0f;
    hall.duck = 0.0f;
    hall.reverse = false;
    return hall;
}

// The lead's delay: tape repeats on a dotted eighth, bouncing left and right.
echo::Echo lead_delay() {
    echo::Echo e;
    e.mode = echo::EchoMode::Tape;
    e.sync = true;
    e.note = echo::Note::Eighth;
    e.feel = echo::Feel::Dotted;
    // A dotted eighth is 0.75 beat, 362.9 ms at 124 BPM; 375 ms is the same note at 120 BPM.
    e.time_ms = 375.0f;
    e.feedback = 0.35f;
    e.mix = 0.22f;
    e.width = 1.0f;
    e.low_cut_hz = 120.0f;
    e.high_cut_hz = 6000.0f;
    e.drive = 0.15f;
    e.mod_rate_hz = 0.6f;
    e.mod_depth = 0.15f;
    e.duck = 0.0f;
    e.diffusion = 0.0f;
    e.offset_ms = 0.0f;
    e.ping_pong = true;
    e.freeze = false;
    return e;
}

// Levels, the bass's EQ and compressor, the sends and the two effects.
void mix(model::Project& p, const Buses& buses) {
    // The drum bus's make-up and the sum of the stems peak near +6 dBFS; the
    // master fader takes 7.5 dB off, leaving the bounce's true peak near -1.6 dBTP.
    p.master.volume_db = -7.5f;
    // Tracks are addressed by position: 0 drums, 1 bass, 2 pad, 3 lead. The buses and the stem
    // tracks must exist before this runs.
    model::Channel& drums = p.tracks[0].ch;
    drums.output = model::DestBus{buses.drums};
    drums.volume_db = -3.0f;
    model::Channel& bass_ch = p.tracks[1].ch;
    // Passes the band's own gain, so its frequency moves and its gain stays.
    band(bass_ch.eq, 1, 35.0f, bass_ch.eq.bands[0].db);
    band(bass_ch.eq, 2, 90.0f, 3.0f);
    band(bass_ch.eq, 4, 400.0f, -4.0f, 1.4f);
    band(bass_ch.eq, 6, 2800.0f, 2.5f);
    bus_compressor(bass_ch.comp, comp::Mode::Opto, -20.0f, 3.0f, 10.0f, 120.0f, 0.0f, 0.0f);
    p.tracks[2].ch.sends.push_back({buses.fx_return, -4.0f, false, true, std::nullopt});
    p.tracks[2].ch.pan = -0.3f;
    p.tracks[3].ch.sends.push_back({buses.fx_return, -10.0f, true, true, std::nullopt});
    p.tracks[3].ch.pan = 0.25f;
    model::Bus& ret = p.buses[1];
    ret.ch.volume_db = -6.0f;
    // The reverb draws its id before the delay does; swapping the two lines would swap the ids.
    ret.ch.inserts.push_back(effect(p, return_hall()));
    p.tracks[3].ch.inserts.push_back(effect(p, lead_delay()));
}

// The Ferrovox chords: a glass pad playing four chords from bar 5.
void add_chords(model::Project& p, const Grid& g) {
    const auto table = synth::presets();
    // Takes the fifth preset by position, and at() throws if the table is shorter.
    const std::uint64_t id = p.add_instrument_track(instrument::Instrument::of(table.at(4).params));
    model::Track& t = *p.track(id);
    t.name = "Glass Pad";
    t.ch.volume_db = -12.0f;
    // As MIDI notes these are A, F, C and G major, one chord per four beats.
    const std::array<std::array<std::uint8_t, 4>, 4> chords{{{57, 64, 69, 73}, {53, 60, 65, 69}, {60, 67, 72, 76},
                                                             {55, 62, 67, 71}}};
    std::vector<midi::Note> notes;
    // Note times count from the clip's start. At 48000 Hz the chords begin 92903.2 frames apart,
    // floored, and last 88258, leaving a gap of about 0.2 beat before the next.
    for (std::size_t c = 0; c < chords.size(); ++c)
        for (std::uint8_t pitch : chords[c])
            notes.push_back({pitch, 90, static_cast<std::int64_t>(std::floor(4.0 * double(c) * g.beat)),
                             static_cast<std::int64_t>(std::floor(3.8 * g.beat))});
    t.insert(midi_clip(p.take_id(), "Chords", 4 * g.bar, 4 * g.bar, std::move(notes)), p.next_id);
}

// The Padmora beat: three synthesised drum samples on an empty kit, played
// from bar 5.
void add_beat(model::Project& p, const Grid& g) {
    sampler::KitParams kit = sampler::KitParams::defaults();
    const double rate = static_cast<double>(p.sample_rate);
    Noise noise{11};  // shared by the snare and the hat, in that order
    // Renders a mono sample, registers it as a source of the project and points the pad of that
    // note number at it.
    auto sample = [&](std::uint8_t note, const char* name, double seconds, auto&& at) {
        std::vector<float> s(static_cast<std::size_t>(std::floor(seconds * rate)));
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(at(static_cast<double>(i) / rate));
        kit.pads[note].source =
            p.add_source("", std::make_shared<const model::Audio>(model::Audio::make(name, {std::move(s)})));
        kit.pads[note].name = name;
    };
    sample(36, "Kick", 0.4, [](double t) {
        return 0.9 * std::exp(-7.0 * t) * std::sin(TWO_PI * t * (45.0 + 110.0 * std::exp(-28.0 * t)));
    });
    // Divided by two pi, 1193.8053 is a tone of about 190 Hz; one noise value is drawn per frame
    // on top of it.
    sample(38, "Snare", 0.25, [&](double t) {
        return 0.4 * std::exp(-30.0 * t) * std::sin(1193.8053 * t) + 0.5 * std::exp(-18.0 * t) * noise.next();
    });
    sample(42, "Hat", 0.08, [&](double t) { return 0.3 * std::exp(-70.0 * t) * noise.next(); });
    // The kit is moved away here, and the lambda above writes into it, so the samples must be
    // finished first.
    const std::uint64_t id = p.add_instrument_track(instrument::Instrument::of(std::move(kit)));
    model::Track& t = *p.track(id);
    t.name = "Padmora";
    t.ch.volume_db = -9.0f;
    const double beat = g.beat;
    // Fractions of a beat, not note values: at 48000 Hz they are 5806, 2903 and 11612 frames.
    const auto quarter = static_cast<std::int64_t>(std::floor(0.25 * beat));
    const auto eighth = static_cast<std::int64_t>(std::floor(0.125 * beat));
    const auto half = static_cast<std::int64_t>(std::floor(0.5 * beat));
    std::vector<midi::Note> notes;
    // The kick falls on even beats, the snare on beats 2, 6, 10 and 14 counted from zero, and a
    // hat half a beat after every beat. At k = 2 kick and snare sound together and the hat follows
    // at velocity 70; after odd beats it is 100.
    for (int k = 0; k < 16; ++k) {
        const auto step = static_cast<std::int64_t>(std::floor(k * beat));
        if (k % 2 == 0) notes.push_back({36, 120, step, quarter});
        if (k % 4 == 2) notes.push_back({38, 110, step, quarter});
        notes.push_back({42, static_cast<std::uint8_t>(k % 2 == 0 ? 70 : 100), step + half, eighth});
    }
    t.insert(midi_clip(p.take_id(), "Beat", 4 * g.bar, 4 * g.bar, std::move(notes)), p.next_id);
}

}  // namespace

std::vector<float> synth(const std::vector<Tone>& notes, bool saw, float sample_rate, float samples_per_beat,
                         float attack, float gain) {
    float end = 0;
    for (const auto& n : notes) end = std::max(end, n.start + n.length);
    // Half a second beyond the last note's end leaves room for the 0.3 second release. With no
    // notes the result is half a second of silence.
    const auto len = static_cast<std::size_t>(std::floor(end * samples_per_beat) + std::floor(sample_rate * 0.5f));
    std::vector<float> out(len, 0.0f);
    for (const auto& n : notes) {
        const auto h = static_cast<std::size_t>(std::floor(n.start * samples_per_beat));
        const auto held = static_cast<std::size_t>(std::floor(n.length * samples_per_beat));
        const std::size_t count = held + static_cast<std::size_t>(std::floor(sample_rate * 0.3f));
        const float step = n.hz / sample_rate;
        float phase = 0;
        for (std::size_t i = 0; i < count && h + i < len; ++i) {
            // The phase counts cycles and is wrapped into [0, 1), so it keeps its precision over
            // long notes.
            phase += step;
            phase -= std::floor(phase);
            // Rises from 0 to 1 over the attack: 0.005 s at 48000 Hz is 240 frames. The attack
            // must be above zero, or the first frame would be 0 / 0.
            float env = std::min(static_cast<float>(i) / sample_rate / attack, 1.0f);
            // The release multiplies the attack's level, and after its 0.3 seconds about 2.7
            // percent is left when the note is cut.
            if (i > held) env *= std::exp(-12.0f * static_cast<float>(i - held) / sample_rate);
            const float pi2 = static_cast<float>(TWO_PI);
            const float wave = saw ? 2.0f * phase - 1.0f : std::sin(pi2 * phase) + 0.3f * std::sin(2.0f * pi2 * phase);
            out[h + i] += env * wave * gain;
        }
    }
    if (saw) {
        float y = 0;
        for (auto& x : out) {
            // A one-pole low-pass over the finished sum: a step from 0 to 1 gives 0.18, then
            // 0.3276. The factor is per frame, so the corner frequency rises with the sample rate.
            y += (x - y) * 0.18f;
            x = y;
        }
    }
    return out;
}

model::Project project(std::uint32_t sample_rate) {
    model::Project p = model::Project::make(sample_rate);
    p.name = "Demo";
    p.bpm = TEMPO;
    const Grid g = grid(p);
    // The steps take ids from the project in this order, which the song's
    // file keeps.
    const Buses buses = add_buses(p);
    add_stem_tracks(p, g, stems(sample_rate));
    mix(p, buses);
    add_chords(p, g);
    add_beat(p, g);
    p.loop_on = true;
    // Loops the four bars that hold the chords and the beat.
    p.loop_start = 4 * g.bar;
    p.loop_end = 8 * g.bar;
    return p;
}

std::optional<float> bounce(const std::string& path, std::string* error) {
    const auto r = engine::bounce(project(48000), path);
    if (!r.ok()) {
        // The error pointer may be null; the caller then learns of the failure from the empty
        // result alone.
        if (error) *error = r.error;
        return std::nullopt;
    }
    return r.seconds;
}

namespace {

// A rate in its shortest form: 48000 reads "48000", 44100.5 "44100.5".
std::string shortest_rate(double rate) {
    // The longest shortest-form double takes 24 characters, so the conversion cannot run out of
    // room. It writes no terminator, hence the string built from a range.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, rate);
    return std::string(buf, r.ptr);
}

// A name between quotation marks, escaped so that every character shows.
std::string debug_quoted(std::string_view name) {
    std::string out = "\"";
    for (const char ch : name) {
        // Compared as unsigned, since a plain char may be negative for bytes from 0x80 up. Those
        // bytes pass through unchanged, which keeps UTF-8 names readable.
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(u));
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

}  // namespace

std::string list_outputs(const std::vector<audio::DevInfo>& devices, const std::optional<audio::DevInfo>& fallback) {
    std::string out;
    for (const auto& d : devices)
        if (d.outputs >= 2 && d.rate > 0)
            out += d.name + " \u00b7 " + std::to_string(d.outputs) + " ch \u00b7 " + shortest_rate(d.rate) + " Hz\n";
    // Looser than the list above: a default with a single output still counts here, though it gets
    // no line of its own.
    const bool counts = fallback && fallback->outputs > 0 && fallback->rate > 0;
    return out + "default: " + (counts ? "Some(" + debug_quoted(fallback->name) + ")" : std::string("None")) + "\n";
}

std::string probe_outputs() {
    std::string out;
    for (const auto& d : audio::ca::devices()) {
        if (d.outputs < 2 || d.rate <= 0) continue;
        // Built anew for each device, because the engine is moved into the stream.
        const model::Project song = project(48000);
        // every instrument and effect state built, the transport playing
        engine::Offline off = engine::offline_engine(song);
        // Keeps a handle on the shared state before the engine is moved away; the playhead and
        // meters are read through it.
        const auto shared = off.shared;
        // The master's meter sits after those of the tracks and buses: with six tracks and two
        // buses it is slot 8.
        const std::size_t master = song.tracks.size() + song.buses.size();
        auto r = audio::start(d, std::move(*off.engine));
        // A device that does not start gets a line with its error, and the probe goes on to the
        // next.
        if (!r) {
            out += d.name + ": " + r.error + "\n";
            continue;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const std::int64_t p0 = shared->position.load();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::int64_t p1 = shared->position.load();
        // The elapsed time is measured, since a sleep may last longer than asked. 96000 frames in
        // 2.0 s at 48000 Hz print as 1.00x.
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const float peak = std::max({0.0f, shared->meters[master][0].load(), shared->meters[master][1].load()});
        char line[128];
        std::snprintf(line, sizeof line, " | playhead %.2fx real time | master meter %.3f",
                      double(p1 - p0) / double(song.sample_rate) / secs, double(peak));
        out += d.name + ": " + r.value->status() + line + "\n";
    }
    return out;
}

}  // namespace demo
