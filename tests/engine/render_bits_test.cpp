// Whole renders pinned to their bits: a busy mix through the output callback
// and the offline engine, and a little song through small device buffers.
// Any change to what the block does, in any order of any step, changes a
// hash here; a change that is meant to alter the sound updates the pins.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"

using namespace engine;

namespace {

std::uint64_t fnv(std::uint64_t h, const float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t b;
        std::memcpy(&b, &x[i], 4);
        for (int k = 0; k < 4; ++k) {
            h ^= (b >> (8 * k)) & 0xFFu;
            h *= 0x100000001b3ULL;
        }
    }
    return h;
}
constexpr std::uint64_t fnv_start = 0xcbf29ce484222325ULL;

// An instrument that plays its patch: a tone whose level follows the record's
// cutoff, whose pitch follows the notes it is given, plus the automated
// synthesizer values it is handed. What reaches the record is heard.
struct PatchProbe final : instrument::InstState {
    double phase = 0.0;
    double hz = 0.0;
    void process(const instrument::Instrument& rec, const instrument::AudioTable&, const midi::EvList& events,
                 std::optional<instrument::Pair> key, const instrument::Context& ctx, float* l, float* r,
                 std::size_t n, float sr, double) override {
        const synth::SynthParams* p = rec.record<synth::SynthParams>();
        const float level = p ? p->cutoff / 40000.0f : 0.1f;
        const float reso = p ? p->reso : 0.0f;
        const float pedal = p && !p->pedals.empty() ? p->pedals[0].mix : 0.0f;
        float extra = 0.0f;
        for (const auto& a : ctx.automated) extra += a.value * 0.001f;
        std::size_t next = 0;
        for (std::size_t i = 0; i < n; ++i) {
            for (; next < events.size() && (events.begin() + next)->offset <= i; ++next) {
                const midi::Ev& e = *(events.begin() + next);
                if (e.kind == midi::NOTE_ON) hz = 440.0 * std::pow(2.0, (e.d1 - 69) / 12.0);
                if (e.kind == midi::NOTE_OFF || e.kind == midi::ALL_NOTES_OFF) hz = 0.0;
            }
            phase += hz / sr;
            phase -= std::floor(phase);
            const float s = static_cast<float>(std::sin(2.0 * rig::kPi * phase));
            const float k = key ? 0.1f * key->left[i] : 0.0f;
            l[i] += level * s + extra + k;
            r[i] += level * s * (1.0f - reso) + pedal * 0.01f;
        }
    }
    Kind kind() const override { return Kind::Other; }
};

struct Half final : insert::FxState {
    const char* kind() const override { return "Gain"; }
    void process(const insert::Fx&, float* l, float* r, std::size_t n, float, double) override {
        for (std::size_t i = 0; i < n; ++i) {
            l[i] *= 0.5f;
            r[i] *= 0.6f;
        }
    }
};

automation::Lane lane(model::Project& p, automation::Target target, std::vector<automation::Point> points) {
    automation::Lane l;
    l.id = p.take_id();
    l.target = target;
    l.points = std::move(points);
    return l;
}

struct Busy {
    model::Project p;
    std::uint64_t inst = 0, insert = 0, bus_insert = 0;
};

// Nearly every path of the block at once.
Busy busy_mix() {
    Busy b;
    model::Project& p = b.p;
    p = model::Project::empty(48000);
    p.delay_comp = true;
    p.metronome = true;
    p.click.pan = -0.5f;
    p.tempo_map.push_back(tempo::TempoPoint{3.0, 100.0, false, 0});
    const std::uint64_t bus_a = p.add_bus();
    const std::uint64_t bus_b = p.add_bus();
    const std::uint64_t bus_c = p.add_bus();
    p.bus(bus_a)->ch.output = model::DestBus{bus_b};
    p.bus(bus_a)->ch.comp.on = true;
    p.bus(bus_a)->ch.comp.lookahead_ms = 1.5f;
    p.bus(bus_b)->ch.pan = 0.3f;
    p.bus(bus_c)->ch.mute = true;
    const std::uint64_t src = rig::source(p, {rig::sine(60000, 220.0, 0.3f), rig::sine(60000, 331.0, 0.25f)});
    const std::uint64_t mono = rig::source(p, {rig::sine(30000, 97.0, 0.4f)});
    std::vector<std::uint64_t> t;
    for (int i = 0; i < 8; ++i) {
        t.push_back(p.add_track());
        model::Clip& c = rig::clip(p, t.back(), i % 3 == 2 ? mono : src, 300 * i);
        c.fade_in = 400 + 50 * i;
        c.fade_out = 900;
        c.gain_db = -1.5f * static_cast<float>(i);
        p.track(t.back())->ch.pan = -0.8f + 0.2f * static_cast<float>(i);
        p.track(t.back())->ch.volume_db = -static_cast<float>(i % 4);
    }
    // 0: look-ahead compressor and EQ gain.
    p.track(t[0])->ch.comp.on = true;
    p.track(t[0])->ch.comp.threshold_db = -24.0f;
    p.track(t[0])->ch.comp.lookahead_ms = 2.0f;
    p.track(t[0])->ch.eq.bands[1].db = 6.0f;
    // 1: pre and post sends, a hardware send, an insert with a Bypass lane.
    {
        model::Channel& ch = p.track(t[1])->ch;
        model::SendSlot pre;
        pre.bus = bus_a;
        pre.level_db = -4.0f;
        pre.pre_fader = true;
        model::SendSlot post;
        post.bus = bus_b;
        post.level_db = -8.0f;
        model::SendSlot hw;
        hw.hw = model::HwOut{2, true};
        hw.level_db = -2.0f;
        model::SendSlot hw_mono;
        hw_mono.hw = model::HwOut{3, false};
        ch.sends = {pre, post, hw, hw_mono};
        insert::Insert ins;
        ins.id = b.insert = p.take_id();
        ins.fx = gain::GainParams{};
        ch.inserts.push_back(ins);
        p.track(t[1])->auto_.push_back(
            lane(p, automation::Fx{{ins.id, params::bypass_number}}, {{0, 0.0f, 0.0f}, {30000, 1.0f, 0.0f}}));
    }
    // 2: phase, width, dynamics after the inserts, compressor first.
    {
        model::Channel& ch = p.track(t[2])->ch;
        ch.phase_invert = true;
        ch.width = 0.4f;
        ch.dyn_post = true;
        ch.comp_first = true;
        ch.comp.on = true;
        ch.output = model::DestBus{bus_a};
    }
    // 3: keyed by track 4.
    p.track(t[3])->ch.comp.on = true;
    p.track(t[3])->ch.comp.threshold_db = -30.0f;
    p.track(t[3])->ch.comp.sidechain = p.track(t[4])->id;
    // 4: lanes of every strip target.
    {
        model::Track& tr = *p.track(t[4]);
        model::SendSlot s;
        s.bus = bus_c;
        tr.ch.sends.push_back(s);
        model::SendSlot s2;
        s2.bus = bus_a;
        tr.ch.sends.push_back(s2);
        tr.auto_.push_back(lane(p, automation::Volume{}, {{0, 0.9f, 0.0f}, {40000, 0.6f, 0.0f}}));
        tr.auto_.push_back(lane(p, automation::Pan{}, {{0, 0.2f, 0.0f}, {50000, 0.8f, 0.3f}}));
        tr.auto_.push_back(lane(p, automation::Width{}, {{0, 0.1f, 0.0f}, {50000, 0.9f, 0.0f}}));
        tr.auto_.push_back(lane(p, automation::Send{1}, {{0, 0.3f, 0.0f}, {20000, 0.95f, 0.0f}}));
        tr.auto_.push_back(lane(p, automation::CompThreshold{}, {{0, 0.2f, 0.0f}}));
        tr.ch.comp.on = true;
    }
    // 5: frozen; 6: muted; 7: soloed-off neighbour feeding a bus.
    {
        std::vector<float> print(50000);
        for (std::size_t i = 0; i < print.size(); ++i) print[i] = 0.2f * std::sin(0.01f * static_cast<float>(i));
        p.track(t[5])->freeze = model::Freeze{rig::source(p, {print}), 1, false};
        p.track(t[6])->ch.mute = true;
        p.track(t[7])->ch.output = model::DestBus{bus_b};
        p.track(t[7])->listen = true;
        p.track(t[7])->input = 1;
        p.track(t[7])->stereo_in = true;
    }
    // A bus and the master automated by tracks of their own.
    {
        const std::uint64_t ab = p.add_track();
        p.track(ab)->automates = model::NodeBus{bus_b};
        p.track(ab)->auto_.push_back(lane(p, automation::Volume{}, {{0, 0.8f, 0.0f}, {60000, 0.95f, 0.0f}}));
        insert::Insert ins;
        ins.id = b.bus_insert = p.take_id();
        ins.fx = gain::GainParams{};
        ins.on = false;
        p.bus(bus_b)->ch.inserts.push_back(ins);
        p.track(ab)->auto_.push_back(
            lane(p, automation::Fx{{ins.id, params::bypass_number}}, {{20000, 1.0f, 0.0f}, {40000, 0.0f, 0.0f}}));
        const std::uint64_t am = p.add_track();
        p.track(am)->automates = model::NodeMaster{};
        p.track(am)->auto_.push_back(lane(p, automation::Pan{}, {{0, 0.4f, 0.0f}, {60000, 0.6f, 0.0f}}));
        p.master.volume_db = -1.0f;
        p.master.comp.on = true;
        p.master.comp.threshold_db = -10.0f;
    }
    // An instrument track: notes, synthesizer lanes, parameters by number.
    {
        synth::SynthParams patch;
        patch.pedals.resize(2);
        b.inst = p.add_instrument_track(instrument::Instrument::of(patch));
        model::Track& it = *p.track(b.inst);
        model::Clip mc;
        mc.id = p.take_id();
        mc.start = 1000;
        mc.len = 60000;
        std::vector<midi::Note> notes;
        for (int k = 0; k < 40; ++k) notes.push_back({static_cast<std::uint8_t>(48 + k % 24), 100, k * 1500, 1000});
        mc.notes = std::make_shared<const std::vector<midi::Note>>(notes);
        it.insert(mc, p.next_id);
        it.auto_.push_back(lane(p, automation::Inst{12}, {{0, 0.2f, 0.0f}, {60000, 0.9f, 0.0f}}));
        it.auto_.push_back(lane(p, automation::Inst{13}, {{0, 0.1f, 0.0f}, {60000, 0.7f, 0.0f}}));
        it.auto_.push_back(lane(p, automation::Inst{params::make_id(49, 0)}, {{0, 0.0f, 0.0f}, {60000, 1.0f, 0.0f}}));
        it.auto_.push_back(lane(p, automation::SynthCutoff{}, {{0, 0.5f, 0.0f}}));
        it.auto_.push_back(lane(p, automation::SynthVolume{}, {{0, 0.25f, 0.0f}, {30000, 0.75f, 0.0f}}));
        it.ch.comp.sidechain = p.track(t[0])->id;
        it.ch.comp.on = true;
    }
    return b;
}

// The busy mix through the output callback, in device buffers of 256 frames
// of four channels, with input, a preview and live notes along the way.
// Renders below use this many worker threads (none: the calling thread alone).
std::size_t workers = 0;

std::uint64_t callback_render() {
    Busy b = busy_mix();
    rig::Studio st(b.p);
    st.eng->set_workers(workers, true);
    auto& sh = *st.shared;
    st.tx.send(cmd::Inst{b.inst, std::make_unique<PatchProbe>()});
    st.tx.send(cmd::Fx{b.insert, std::make_unique<Half>()});
    st.tx.send(cmd::Fx{b.bus_insert, std::make_unique<Half>()});
    sh.input_channels.store(3);
    std::uint64_t written = 0;
    std::uint64_t h = fnv_start;
    std::vector<float> out(256 * 4);
    for (int cb = 0; cb < 280; ++cb) {
        for (std::size_t f = 0; f < 256; ++f, ++written) {
            float* frame = &sh.input_ring[(written % RING_FRAMES) * INPUT_SLOTS];
            frame[1] = 0.05f * std::sin(0.003f * static_cast<float>(written));
            frame[2] = -0.04f;
        }
        sh.input_written.store(written, std::memory_order_release);
        if (cb == 40)
            st.tx.send(cmd::Preview{std::make_shared<const std::vector<std::vector<float>>>(
                std::vector<std::vector<float>>{rig::sine(5000, 660.0, 0.3f)})});
        if (cb % 30 == 7) st.tx.send(cmd::Event{b.inst, midi::Ev{midi::NOTE_ON, 76, 100, 0, 0.0f, 0}});
        if (cb == 150) sh.seek.store(20000);
        st.eng->fill(out.data(), out.size(), 4);
        h = fnv(h, out.data(), out.size());
        st.garbage.drain();
    }
    return h;
}

// The busy mix bounced by the offline engine, without the synthesizer (whose
// own sound is pinned by its own tests).
std::uint64_t offline_render() {
    Busy b = busy_mix();
    b.p.track(b.inst)->instrument.reset();
    if (workers == 0) {
        auto [l, r] = render_song(b.p);
        return fnv(fnv(fnv_start, l.data(), l.size()), r.data(), r.size());
    }
    // The same render as `render_song`, on an engine with workers.
    std::int64_t song_end = 0;
    for (const auto& t : b.p.tracks)
        for (const auto& c : t.clips) song_end = std::max(song_end, c.start + c.len);
    Offline off = offline_engine(b.p);
    off.engine->set_workers(workers, true);
    const auto latency = static_cast<std::int64_t>(off.engine->plan().plan.master_latency);
    const std::int64_t total = latency + song_end + 2 * 48000;
    std::vector<float> l, r;
    for (std::int64_t done = 0; done < total;) {
        const auto k = static_cast<std::size_t>(std::min<std::int64_t>(total - done, BLOCK));
        off.engine->render(k);
        l.insert(l.end(), off.engine->master_left(), off.engine->master_left() + k);
        r.insert(r.end(), off.engine->master_right(), off.engine->master_right() + k);
        done += static_cast<std::int64_t>(k);
    }
    l.erase(l.begin(), l.begin() + latency);
    r.erase(r.begin(), r.begin() + latency);
    return fnv(fnv(fnv_start, l.data(), l.size()), r.data(), r.size());
}

// A little song through small device buffers: a send into a bus, delay
// compensation, a tempo change, the metronome.
std::uint64_t song_render() {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t tone = p.add_track();
    rig::clip(p, tone, rig::source(p, {rig::sine(24000, 1000.0, 0.25f), rig::sine(24000, 1000.0, 0.25f)}), 0);
    p.delay_comp = true;
    p.metronome = true;
    p.click.pan = -1.0f;
    p.tempo_map.push_back(tempo::TempoPoint{4.0, 90.0, false, 0});
    p.track(tone)->ch.pan = 1.0f;
    const std::uint64_t bus = p.add_bus();
    p.bus(bus)->ch.pan = 1.0f;
    model::SendSlot send;
    send.bus = bus;
    send.level_db = 20.0f * std::log10(0.5f);
    p.track(tone)->ch.sends.push_back(send);
    const std::uint64_t latent = p.add_track();
    p.track(latent)->ch.comp.on = true;
    p.track(latent)->ch.comp.lookahead_ms = 2.5f;
    rig::Studio st(p);
    st.eng->set_workers(workers, true);
    std::uint64_t h = fnv_start;
    std::vector<float> out(256 * 2);
    for (int cb = 0; cb < 400; ++cb) {
        st.eng->fill(out.data(), out.size(), 2);
        h = fnv(h, out.data(), out.size());
    }
    return h;
}

}  // namespace

TEST(RenderBits, WholeRendersKeepTheirBits) {
    struct Case {
        const char* name;
        std::uint64_t (*render)();
        std::uint64_t pinned;
    };
    const Case cases[] = {
        {"callback", callback_render, 0xef7c018bd1df6ceaULL},
        {"offline", offline_render, 0x876fd91b195d96a8ULL},
        {"song", song_render, 0x5916985b385edf0eULL},
    };
    // The same bits on the calling thread alone and with any number of workers.
    for (const std::size_t w : {0, 1, 2, 3, 8}) {
        workers = w;
        for (const Case& c : cases) {
            const std::uint64_t h = c.render();
            std::printf("%s, %zu workers: %016llx\n", c.name, w, static_cast<unsigned long long>(h));
            EXPECT_EQ(h, c.pinned) << c.name << " with " << w << " workers";
        }
    }
    workers = 0;
}

// Blocks that a clip plays at its level throughout are read in place where
// nothing before the fader changes them: every strip comes out the same to
// the bit as when the clips carry a flat envelope at 0 dB, which scales
// their frames by exactly 1 and has the clips always write them. Tracks
// whose strips change the pair (phase, width, an EQ with something to do, a
// compressor), a mono source and plain tracks, with pre- and post-fader sends;
// and songs in which something reads the pair or the fader moves, so that
// the block read in place has to be written after all: volume or pan
// automated across the block, an insert, a key for another track, captures
// before and after the fader, an output delay, a delayed send, a sample that
// is not finite.
TEST(RenderBits, BlocksReadInPlaceKeepTheBitsOfWrittenBlocks) {
    // The shaped track, the other track and the bus both send to.
    struct Song {
        model::Project& p;
        std::uint64_t self, other, bus;
    };
    enum class Tap { None, PreFader, PostFader };
    struct Variant {
        const char* name;
        void (*shape)(model::Channel&);
        bool mono = false;
        void (*song)(const Song&) = nullptr;
        Tap tap = Tap::None;  // a capture of the shaped track
    };
    auto none = [](model::Channel&) {};
    const Variant variants[] = {
        {"plain", [](model::Channel&) {}},
        {"a mono source", [](model::Channel&) {}, true},
        {"phase inverted", [](model::Channel& ch) { ch.phase_invert = true; }},
        {"narrowed", [](model::Channel& ch) { ch.width = 0.4f; }},
        {"an EQ boost", [](model::Channel& ch) { ch.eq.bands[3].db = 6.0f; }},
        {"the EQ's output gain", [](model::Channel& ch) { ch.eq.out_db = 3.0f; }},
        {"a compressor", [](model::Channel& ch) {
             ch.comp.on = true;
             ch.comp.threshold_db = -30.0f;
         }},
        {"volume automated across each block", none, false, [](const Song& s) {
             s.p.track(s.self)->auto_.push_back(
                 lane(s.p, automation::Volume{}, {{0, 0.9f, 0.0f}, {40000, 0.6f, 0.0f}}));
         }},
        {"pan automated across each block", none, false, [](const Song& s) {
             s.p.track(s.self)->auto_.push_back(lane(s.p, automation::Pan{}, {{0, 0.2f, 0.0f}, {40000, 0.8f, 0.0f}}));
         }},
        {"an insert", none, false, [](const Song& s) {
             insert::Insert ins;
             ins.id = s.p.take_id();
             gain::GainParams g;
             g.gain_db = -5.0f;
             ins.fx = g;
             s.p.track(s.self)->ch.inserts.push_back(ins);
         }},
        {"a key for the other track's compressor", none, false, [](const Song& s) {
             model::Channel& ch = s.p.track(s.other)->ch;
             ch.comp.on = true;
             ch.comp.threshold_db = -30.0f;
             ch.comp.sidechain = s.p.track(s.self)->id;
         }},
        {"a capture before the fader", none, false, nullptr, Tap::PreFader},
        {"a capture after the fader", none, false, nullptr, Tap::PostFader},
        {"an output delay", none, false, [](const Song& s) {
             // The other track, late by its look-ahead, goes only to the master.
             s.p.delay_comp = true;
             model::Channel& ch = s.p.track(s.other)->ch;
             ch.comp.on = true;
             ch.comp.lookahead_ms = 2.0f;
             ch.sends.clear();
         }},
        {"delayed sends", none, false, [](const Song& s) {
             // The other track, late by its look-ahead, sends to the bus;
             // the shaped track goes out through a bus of its own, on time.
             s.p.delay_comp = true;
             model::Channel& ch = s.p.track(s.other)->ch;
             ch.comp.on = true;
             ch.comp.lookahead_ms = 2.0f;
             s.p.track(s.self)->ch.output = model::DestBus{s.p.add_bus()};
         }},
        {"a sample that is not finite", none, false, [](const Song& s) {
             std::vector<float> l = rig::sine(48000, 220.0, 0.3f), r = rig::sine(48000, 330.0, 0.3f);
             l[20000] = std::numeric_limits<float>::infinity();
             s.p.track(s.self)->clips[0].source = rig::source(s.p, {l, r});
         }},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        model::Project p = model::Project::empty(48000);
        const std::uint64_t bus = p.add_bus();
        const std::uint64_t src =
            v.mono ? rig::source(p, {rig::sine(48000, 440.0, 0.3f)})
                   : rig::source(p, {rig::sine(48000, 220.0, 0.3f), rig::sine(48000, 330.0, 0.3f)});
        std::vector<std::uint64_t> tracks;
        for (int k = 0; k < 2; ++k) {
            const std::uint64_t t = p.add_track();
            tracks.push_back(t);
            model::Clip& c = rig::clip(p, t, src, 300 * k);
            c.gain_db = -2.0f;
            c.fade_in = 500;
            model::Track& tr = *p.track(t);
            if (k == 0) v.shape(tr.ch);
            tr.ch.pan = k == 0 ? -0.4f : 0.7f;
            for (const bool pre : {true, false}) {
                model::SendSlot s;
                s.bus = bus;
                s.level_db = pre ? -6.0f : -9.0f;
                s.pre_fader = pre;
                tr.ch.sends.push_back(s);
            }
        }
        if (v.song) v.song(Song{p, tracks[0], tracks[1], bus});
        auto render = [&](const model::Project& song) {
            engine::Offline off = engine::offline_engine(song);
            if (v.tap != Tap::None) {
                std::lock_guard<std::mutex> g(off.shared->captures_lock);
                off.shared->captures = {Capture::make(tracks[0], 0, 40000, v.tap == Tap::PostFader)};
            }
            std::vector<float> out, meters;
            for (std::size_t done = 0; done < 40000; done += 64) {
                off.engine->render(64);
                for (std::size_t i = 0; i < 64; ++i) {
                    out.push_back(off.engine->master_left()[i]);
                    out.push_back(off.engine->master_right()[i]);
                }
                // The shaped track's meter, taken as the screen takes it.
                for (auto& side : off.shared->meters[0]) meters.push_back(side.exchange(0.0f));
            }
            out.insert(out.end(), meters.begin(), meters.end());
            if (v.tap != Tap::None) {
                std::lock_guard<std::mutex> g(off.shared->captures_lock);
                const Capture& c = off.shared->captures.at(0);
                EXPECT_EQ(c.filled, 40000);
                for (std::size_t i = 0; i < c.left.size(); ++i) {
                    out.push_back(c.left[i]);
                    out.push_back(c.right[i]);
                }
            }
            return out;
        };
        model::Project flat = p;
        for (const std::uint64_t t : tracks)
            for (model::Clip& c : flat.track(t)->clips) c.env = {{0, 0.0f}};
        const std::vector<float> in_place = render(p), written = render(flat);
        std::size_t i = 0;
        while (i < in_place.size() && std::bit_cast<std::uint32_t>(in_place[i]) == std::bit_cast<std::uint32_t>(written[i]))
            ++i;
        // Past the song's frames, the meter's readings (two a block), then the capture's frames.
        EXPECT_EQ(i, in_place.size()) << "first differing at frame " << i / 2 << (i % 2 ? " right" : " left");
    }
}
