// The engine end to end: a project goes in, the output buffer is measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/engine.hpp"
#include "engine_fixture.hpp"

using namespace engine;

namespace {

// An instrument state that records the events of every block and plays a
// constant value into the track.
struct Probe final : instrument::InstState {
    std::vector<std::vector<midi::Ev>>* log = nullptr;
    float value = 0.0f;
    void process(const instrument::Instrument&, const instrument::AudioTable&, const midi::EvList& events,
                 std::optional<instrument::Pair>, const instrument::Context&, float* l, float* r, std::size_t n,
                 float, double) override {
        if (log) log->emplace_back(events.begin(), events.end());
        for (std::size_t i = 0; i < n; ++i) {
            l[i] += value;
            r[i] += value;
        }
    }
    Kind kind() const override { return Kind::Other; }
};

// An effect state that counts where it is destroyed.
struct Counted final : insert::FxState {
    std::atomic<int>* alive;
    explicit Counted(std::atomic<int>* a) : alive(a) { ++*alive; }
    ~Counted() override { --*alive; }
    const char* kind() const override { return "Gain"; }
    void process(const insert::Fx&, float* l, float* r, std::size_t n, float, double) override {
        for (std::size_t i = 0; i < n; ++i) {
            l[i] *= 0.5f;
            r[i] *= 0.5f;
        }
    }
};

instrument::Instrument engine_ferrovox() {
    instrument::Instrument i;
    i.data.kind = "Ferrovox";
    return i;
}

model::Project tone_project(float amp = 0.5f, std::size_t frames = 48000) {
    return projects::tone(48000, 1000.0, amp, frames);
}

// Plays p in an engine that renders every track every block (each one
// tapped) and in one that leaves silent tracks out: first `head` frames,
// then under the plan `next` 2048 and `tail` frames more. Both play the same
// to the bit, and there is sound from frame `sound_from` on.
void expect_tapped_and_plain_alike(const model::Project& p, std::size_t head, const model::Project& next,
                                   std::size_t tail, std::size_t sound_from) {
    rig::Studio plain(p), tapped(p);
    {
        std::lock_guard<std::mutex> g(tapped.shared->captures_lock);
        for (const auto& tr : p.tracks) tapped.shared->captures.push_back(Capture::make(tr.id, 0, 48000, false));
    }
    std::vector<float> a = plain.run(head), b = tapped.run(head);
    plain.plan(next);
    tapped.plan(next);
    for (const auto& [x, y] : {std::pair{plain.run(2048), tapped.run(2048)}, {plain.run(tail), tapped.run(tail)}}) {
        a.insert(a.end(), x.begin(), x.end());
        b.insert(b.end(), y.begin(), y.end());
    }
    plain.garbage.drain();
    tapped.garbage.drain();
    ASSERT_EQ(a.size(), b.size());
    double energy = 0.0;
    for (std::size_t i = 2 * sound_from; i < a.size(); ++i) energy += double(a[i]) * a[i];
    EXPECT_GT(energy, 1.0);
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
}

}  // namespace

TEST(EngineLevels, FaderAndPanFollowTheBalanceLaw) {
    struct Case {
        float vol, pan;
        double left, right;  // expected gain of each side
    };
    const double g6 = std::pow(10.0, -6.0 / 20.0);
    const Case cases[] = {
        {0.0f, 0.0f, 1.0, 1.0},    {-6.0f, 0.0f, g6, g6},    {0.0f, -1.0f, 1.0, 0.0},
        {0.0f, 0.5f, 0.5, 1.0},
        // the law follows the fader to its floor: quiet levels still pass, the floor is silent
        {-50.0f, 0.0f, std::pow(10.0, -50.0 / 20.0), std::pow(10.0, -50.0 / 20.0)},
        {-59.9f, 0.0f, std::pow(10.0, -59.9 / 20.0), std::pow(10.0, -59.9 / 20.0)},
        {-60.0f, 0.0f, 0.0, 0.0},
        {-120.0f, 0.0f, 0.0, 0.0},
    };
    const double src = 0.5 / std::sqrt(2.0);
    for (const Case& c : cases) {
        model::Project p = tone_project();
        p.tracks[0].ch.volume_db = c.vol;
        p.tracks[0].ch.pan = c.pan;
        rig::Studio st(std::move(p));
        auto out = st.run(4096);
        // within 1% of the expected level (quiet ones too), silence to the bit
        EXPECT_NEAR(rig::rms(out, 0, 2, 1024, 4096), src * c.left, src * c.left * 0.01) << c.vol << " " << c.pan;
        EXPECT_NEAR(rig::rms(out, 1, 2, 1024, 4096), src * c.right, src * c.right * 0.01) << c.vol << " " << c.pan;
    }
}

TEST(EngineLevels, SendsReachBusesAndMutingRampsThemDown) {
    model::Project p = tone_project(0.25f);
    std::uint64_t bus = p.add_bus();
    model::SendSlot s;
    s.bus = bus;
    s.level_db = 0.0f;
    p.tracks[0].ch.sends.push_back(s);
    rig::Studio st(p);
    auto out = st.run(4096);
    const double src = 0.25 / std::sqrt(2.0);
    // Direct output plus the bus return.
    EXPECT_NEAR(rig::rms(out, 0, 2, 1024, 4096), 2 * src, 1e-3);

    // A pre-fader send keeps sending with the fader down; muting stops it.
    p.tracks[0].ch.volume_db = -100.0f;
    p.tracks[0].ch.sends[0].pre_fader = true;
    st.plan(p);
    st.run(512);  // the fader ramps down in this block
    out = st.run(2048);
    EXPECT_NEAR(rig::rms(out, 0, 2, 0, 2048), src, 1e-3);
    p.tracks[0].ch.mute = true;
    st.plan(p);
    st.run(512);
    out = st.run(2048);
    EXPECT_LT(rig::rms(out, 0, 2, 0, 2048), 1e-6);
}

TEST(EngineDelayComp, LatentChannelIsLinedUpSampleExactly) {
    // Two tracks play the same click; the first's compressor looks 120
    // frames ahead, so its click comes 120 frames late and the second is
    // held back by as much.
    model::Project p = model::Project::empty(48000);
    std::vector<float> click(2000, 0.0f);
    click[1000] = 0.5f;
    std::uint64_t src = rig::source(p, {click});
    std::uint64_t a = p.add_track();
    std::uint64_t b = p.add_track();
    rig::clip(p, a, src, 0);
    rig::clip(p, b, src, 0);
    p.track(a)->ch.comp.on = true;
    p.track(a)->ch.comp.lookahead_ms = 2.5f;
    p.track(a)->ch.pan = -1.0f;  // a on the left, b on the right
    p.track(b)->ch.pan = 1.0f;
    for (bool dc : {true, false}) {
        p.delay_comp = dc;
        rig::Studio st(p);
        auto out = st.run(2048);
        auto peak_at = [&](std::size_t ch) {
            std::size_t best = 0;
            for (std::size_t i = 0; i < 2048; ++i)
                if (std::fabs(out[i * 2 + ch]) > std::fabs(out[best * 2 + ch])) best = i;
            return best;
        };
        EXPECT_EQ(peak_at(0), 1120u);
        EXPECT_EQ(peak_at(1), dc ? 1120u : 1000u);
        EXPECT_NEAR(out[peak_at(1) * 2 + 1], 0.5f, 1e-6);
    }
}

TEST(EngineTransport, DeviceBuffersSplitIntoBlocksAndStopAtTheLoopEnd) {
    model::Project p = tone_project();
    rig::Studio st(p);
    st.run(1200);
    EXPECT_EQ(st.shared->rendered.load(), 1200u);
    EXPECT_EQ(st.shared->position.load(), 1200);

    p.loop_on = true;
    p.loop_start = 10000;
    p.loop_end = 10100;
    rig::Studio lp(p);
    lp.shared->position.store(9900);
    lp.run(512);
    // 200 frames to the loop end, three passes of 100, then 12 more.
    EXPECT_EQ(lp.shared->position.load(), 10012);
    EXPECT_EQ(lp.shared->rendered.load(), 512u);
}

TEST(EngineTransport, SeeksStopsAndLiveNotesReachTheInstrument) {
    model::Project p = model::Project::empty(48000);
    std::uint64_t t = p.add_instrument_track(engine_ferrovox());
    projects::notes(p, t, 0, 48000, {{60, 100, 100, 200}, {62, 90, 300, 100}});
    rig::Studio st(p);
    std::vector<std::vector<midi::Ev>> log;
    auto probe = std::make_unique<Probe>();
    probe->log = &log;
    st.tx.send(cmd::Inst{t, std::move(probe)});
    st.tx.send(cmd::Event{t, midi::Ev{midi::NOTE_ON, 64, 80, 0, 0, 0}});
    st.tx.send(cmd::Event{t, midi::Ev{midi::NOTE_ON, 65, 81, 0, 0, 0}});
    st.run(512);
    ASSERT_EQ(log.size(), 1u);
    const auto& b0 = log[0];
    // Live notes in arrival order, at offset 0, ahead of the clip's events.
    // At frame 300 one note ends and the next starts: the note-off comes first.
    ASSERT_EQ(b0.size(), 6u);
    EXPECT_EQ(b0[0].d1, 64);
    EXPECT_EQ(b0[1].d1, 65);
    EXPECT_EQ(b0[2].kind, midi::NOTE_ON);
    EXPECT_EQ(b0[2].offset, 100u);
    EXPECT_EQ(b0[3].kind, midi::NOTE_OFF);
    EXPECT_EQ(b0[3].offset, 300u);
    EXPECT_EQ(b0[4].kind, midi::NOTE_ON);
    EXPECT_EQ(b0[4].offset, 300u);
    EXPECT_EQ(b0[5].offset, 400u);

    st.shared->seek.store(5000);
    st.run(512);
    ASSERT_EQ(log.size(), 2u);
    ASSERT_FALSE(log[1].empty());
    EXPECT_EQ(log[1][0].kind, midi::ALL_NOTES_OFF);
    EXPECT_EQ(st.shared->position.load(), 5512);

    st.shared->playing.store(false);
    st.run(512);
    st.run(512);
    ASSERT_EQ(log.size(), 4u);
    ASSERT_EQ(log[2].size(), 1u);  // the first stopped block ends every note
    EXPECT_EQ(log[2][0].kind, midi::ALL_NOTES_OFF);
    EXPECT_TRUE(log[3].empty());

    // A new MIDI-effect chain puts an all-notes-off at the very front.
    st.tx.send(cmd::MidiFx{t, {}});
    st.tx.send(cmd::Event{t, midi::Ev{midi::NOTE_ON, 70, 80, 0, 0, 0}});
    st.run(512);
    ASSERT_EQ(log.size(), 5u);
    ASSERT_EQ(log[4].size(), 2u);
    EXPECT_EQ(log[4][0].kind, midi::ALL_NOTES_OFF);
    EXPECT_EQ(log[4][1].d1, 70);
}

TEST(EngineTransport, FullLiveListDropsNoteOnsButNeverANoteOff) {
    model::Project p = model::Project::empty(48000);
    std::uint64_t t = p.add_instrument_track(engine_ferrovox());
    rig::Studio st(p, false);
    std::vector<std::vector<midi::Ev>> log;
    auto probe = std::make_unique<Probe>();
    probe->log = &log;
    st.tx.send(cmd::Inst{t, std::move(probe)});
    for (int i = 0; i < 2049; ++i)
        st.tx.send(cmd::Event{t, midi::Ev{midi::NOTE_ON, static_cast<std::uint8_t>(i % 128), 100, 0, 0, 0}});
    st.tx.send(cmd::Event{t, midi::Ev{midi::NOTE_OFF, 5, 0, 0, 0, 0}});
    st.run(64);
    ASSERT_EQ(log.size(), 1u);
    const auto& ev = log[0];
    EXPECT_EQ(ev.size(), MAX_LIVE_EVENTS);
    EXPECT_EQ(ev.back().kind, midi::NOTE_OFF);
    EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const midi::Ev& e) { return e.kind == midi::NOTE_ON; }),
              static_cast<long>(MAX_LIVE_EVENTS - 1));
}

TEST(EngineGarbage, ReplacedAndRemovedStatesEndOnTheReceivingThread) {
    model::Project p = tone_project();
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = gain::GainParams{};
    p.tracks[0].ch.inserts.push_back(ins);
    std::uint64_t t = p.tracks[0].id;
    std::uint64_t t2 = p.add_instrument_track(engine_ferrovox());
    // Outlives the studio, whose engine destroys the effect state last.
    std::atomic<int> alive{0};
    rig::Studio st(p);
    st.tx.send(cmd::Fx{ins.id, std::make_unique<Counted>(&alive)});
    midifx::MidiFxStates chain;
    struct Pass final : midifx::MidiFxState {
        std::atomic<int>* alive;
        explicit Pass(std::atomic<int>* a) : alive(a) { ++*alive; }
        ~Pass() override { --*alive; }
        void run(const midifx::MidiFx&, const midifx::BlockTime&, midi::EvList&, bool) override {}
    };
    chain.push_back(std::make_unique<Pass>(&alive));
    st.tx.send(cmd::MidiFx{t2, std::move(chain)});
    st.run(512);
    EXPECT_EQ(alive.load(), 2);
    // The insert fades in over 10 ms from the dry signal, then halves it.
    auto out = st.run(2048);
    EXPECT_NEAR(rig::rms(out, 0, 2, 1024, 2048), 0.5 * 0.5 / std::sqrt(2.0), 1e-3);

    // A plan without the insert and without the instrument track.
    model::Project q = p;
    q.tracks[0].ch.inserts.clear();
    q.tracks.pop_back();
    st.plan(q);
    st.run(512);
    EXPECT_EQ(alive.load(), 2) << "the engine must not free what it lets go of";
    st.garbage.drain();
    EXPECT_EQ(alive.load(), 0);
    (void)t;
}

TEST(EngineOutput, PreviewClampAndHardwareSends) {
    model::Project p = model::Project::empty(48000);
    std::uint64_t t = p.add_instrument_track(engine_ferrovox());
    model::SendSlot hw;
    hw.hw = model::HwOut{2, true};
    p.track(t)->ch.sends.push_back(hw);
    model::SendSlot far;
    far.hw = model::HwOut{5, false};
    p.track(t)->ch.sends.push_back(far);
    rig::Studio st(p, false);
    auto probe = std::make_unique<Probe>();
    probe->value = 1.7f;
    st.tx.send(cmd::Inst{t, std::move(probe)});
    st.tx.send(cmd::Preview{std::make_shared<const std::vector<std::vector<float>>>(
        std::vector<std::vector<float>>{std::vector<float>(100, 0.4f)})});
    st.run(512, 4);  // sends ramp up from silence in the first block
    auto out = st.run(512, 4);
    // Master clamped to 1; hardware sends clamped to 1 and added on channels 2 and 3.
    EXPECT_FLOAT_EQ(out[200 * 4 + 0], 1.0f);
    EXPECT_FLOAT_EQ(out[200 * 4 + 2], 1.0f);
    EXPECT_FLOAT_EQ(out[200 * 4 + 3], 1.0f);
    EXPECT_EQ(st.eng->plan().plan.hw_channels, 6u);
    // The preview was still audible over the clamp: check it on a quiet project.
    model::Project quiet = model::Project::empty(48000);
    rig::Studio pv(quiet, false);
    pv.tx.send(cmd::Preview{std::make_shared<const std::vector<std::vector<float>>>(
        std::vector<std::vector<float>>{std::vector<float>(100, 0.4f)})});
    auto o2 = pv.run(256);
    EXPECT_FLOAT_EQ(o2[0], 0.2f);
    EXPECT_FLOAT_EQ(o2[1], 0.2f);
    EXPECT_FLOAT_EQ(o2[99 * 2], 0.2f);
    EXPECT_FLOAT_EQ(o2[100 * 2], 0.0f);
    EXPECT_EQ(pv.shared->preview_position.load(), -1);
}

// Tracks whose faders and sends hold still are faded and summed in one
// pass; a stereo hardware send (into outputs of its own) makes them fade
// first and sum after, as while their gains move. Both ways the master,
// the buses it hears and the meters take the same bits, through blocks
// where the faders hold, move and hold again.
TEST(EngineOutput, FadingWithTheSumsKeepsTheBits) {
    auto song = [](bool hw, float lift) {
        model::Project p = model::Project::empty(48000);
        const std::uint64_t buses[] = {p.add_bus(), p.add_bus()};
        const std::uint64_t src = rig::source(p, {rig::sine(48000, 110.0, 0.3f), rig::sine(48000, 173.0, 0.25f)});
        struct Sends {
            int pre, post;
        };
        const Sends shapes[] = {{1, 1}, {0, 2}, {2, 0}, {0, 0}, {1, 2}};
        for (int i = 0; i < 5; ++i) {
            const std::uint64_t t = p.add_track();
            rig::clip(p, t, src, i * 300).gain_db = -1.5f;
            model::Track& tr = *p.track(t);
            tr.ch.pan = 0.37f * static_cast<float>(i - 2);
            tr.ch.volume_db = lift - static_cast<float>(i);
            for (int k = 0; k < shapes[i].pre + shapes[i].post; ++k) {
                model::SendSlot s;
                s.bus = buses[(i + k) % 2];
                s.level_db = -4.0f - static_cast<float>(k);
                s.pre_fader = k < shapes[i].pre;
                tr.ch.sends.push_back(s);
            }
            if (hw) {
                model::SendSlot s;
                s.hw = model::HwOut{2, true};
                s.level_db = -6.0f;
                tr.ch.sends.push_back(s);
            }
        }
        return p;
    };
    rig::Studio one(song(false, 0.0f)), apart(song(true, 0.0f));
    std::vector<float> a, b;
    for (int block = 0; block < 12; ++block) {
        if (block == 4 || block == 7) {
            one.plan(song(false, block == 4 ? -3.0f : 1.0f));
            apart.plan(song(true, block == 4 ? -3.0f : 1.0f));
        }
        const std::vector<float> x = one.run(512, 4), y = apart.run(512, 4);
        for (std::size_t i = 0; i < 512; ++i)
            for (std::size_t c = 0; c < 2; ++c) {
                a.push_back(x[i * 4 + c]);
                b.push_back(y[i * 4 + c]);
            }
    }
    float loudest = 0.0f;
    for (float v : a) loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 0.1f);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    for (std::size_t node = 0; node < 7; ++node)
        for (std::size_t side = 0; side < 2; ++side)
            EXPECT_EQ(one.shared->meters[node][side].load(), apart.shared->meters[node][side].load())
                << "node " << node << " side " << side;
    one.garbage.drain();
    apart.garbage.drain();
}

TEST(EngineOutput, NonFiniteSamplesNeverLeave) {
    model::Project p = model::Project::empty(48000);
    std::uint64_t t = p.add_instrument_track(engine_ferrovox());
    rig::Studio st(p, false);
    auto probe = std::make_unique<Probe>();
    probe->value = std::nanf("");
    st.tx.send(cmd::Inst{t, std::move(probe)});
    auto out = st.run(256);
    for (float x : out) EXPECT_EQ(x, 0.0f);
}

TEST(EngineOutput, ParkedTracksMakeNoSoundAndNoMeters) {
    model::Project p = tone_project();
    rig::Studio st(p);
    st.tx.send(cmd::Parked{{p.tracks[0].id}});
    auto out = st.run(2048);
    EXPECT_EQ(rig::rms(out, 0, 2, 0, 2048), 0.0);
    EXPECT_EQ(st.shared->meters[0][0].load(), 0.0f);
}

TEST(EngineOutput, FrozenTrackPlaysItsPrintAndInputIsMonitored) {
    model::Project p = model::Project::empty(48000);
    std::uint64_t t = p.add_track();
    std::uint64_t print = rig::source(p, {std::vector<float>(48000, 0.25f)});
    p.track(t)->freeze = model::Freeze{print, 1, false};
    std::uint64_t u = p.add_track();
    p.track(u)->listen = true;
    p.track(u)->input = 1;
    rig::Studio st(p);
    // One frame of input: channel 1 holds 0.125.
    auto& sh = *st.shared;
    for (std::size_t f = 0; f < 4096; ++f) sh.input_ring[f * INPUT_SLOTS + 1] = 0.125f;
    sh.input_channels.store(2);
    sh.input_written.store(4096);
    auto out = st.run(512);
    EXPECT_FLOAT_EQ(out[300 * 2], 0.25f + 0.125f);
    EXPECT_FLOAT_EQ(out[300 * 2 + 1], 0.25f + 0.125f);
}

TEST(Metronome, ClicksLandOnTheTempoMapsBeats) {
    model::Project p = model::Project::empty(48000);
    p.metronome = true;
    p.click.accent = true;
    p.tempo_map.push_back(tempo::TempoPoint{4.0, 90.0, false, 0});
    rig::Studio st(p);
    const std::size_t frames = 48000 * 5;
    auto out = st.run(frames);
    std::vector<std::size_t> onsets;
    for (std::size_t i = 0; i < frames; ++i) {
        bool now = out[i * 2] != 0.0f;
        bool before = i > 0 && out[(i - 1) * 2] != 0.0f;
        // A click starts at a beat with phase 0, so its first sample is 0:
        // an onset is the first non-zero sample after at least 100 silent ones.
        if (now && !before) {
            bool quiet = true;
            for (std::size_t k = 2; k <= 100 && k <= i; ++k)
                if (out[(i - k) * 2] != 0.0f) quiet = false;
            if (quiet) onsets.push_back(i);
        }
    }
    auto tmap = p.tempo_view();
    ASSERT_GE(onsets.size(), 7u);
    for (std::size_t b = 0; b < onsets.size(); ++b) {
        std::int64_t at = tmap.frame_at(static_cast<double>(b));
        EXPECT_EQ(static_cast<std::int64_t>(onsets[b]) - 1, at) << "beat " << b;
    }
    // Beats 0 and 4 are accented: 1760 Hz at full level against 1320 Hz at 0.75.
    auto peak = [&](std::size_t from) {
        float m = 0;
        for (std::size_t i = from; i < from + 200; ++i) m = std::max(m, std::fabs(out[i * 2]));
        return m;
    };
    EXPECT_NEAR(peak(onsets[1]) / peak(onsets[0]), 0.75, 0.03);
    EXPECT_NEAR(peak(onsets[4]) / peak(onsets[0]), 1.0, 0.03);
}

TEST(Metronome, BarOfNoBeatsClicksWithoutAccents) {
    model::Project p = model::Project::empty(48000);
    p.metronome = true;
    p.beats_per_bar = 0;
    rig::Studio st(p);
    auto out = st.run(48000);
    float first = 0, second = 0;
    for (std::size_t i = 0; i < 2000; ++i) first = std::max(first, std::fabs(out[i * 2]));
    for (std::size_t i = 24000; i < 26000; ++i) second = std::max(second, std::fabs(out[i * 2]));
    EXPECT_GT(first, 0.1f);
    EXPECT_NEAR(second / first, 1.0, 0.03);
}

// Frames of the left channel that sound: the first and one past the last.
std::pair<std::size_t, std::size_t> sounding_span(const std::vector<float>& out) {
    std::size_t first = out.size() / 2, last = 0;
    for (std::size_t i = 0; i < out.size() / 2; ++i)
        if (out[i * 2] != 0.0f) {
            first = std::min(first, i);
            last = i + 1;
        }
    return {first, last};
}

// At 120 BPM and 48000 Hz a beat lasts 24000 frames and a Beep 1920; a
// click starts with phase 0, so its first frame is silent.
TEST(Metronome, ClicksOnlyWhileRecordingWhenSetSo) {
    model::Project p = model::Project::empty(48000);
    p.metronome = true;
    p.click.record_only = true;
    rig::Studio st(p);
    EXPECT_EQ(sounding_span(st.run(30000)).second, 0u) << "no click while playing without recording";
    st.shared->recording.store(true);
    const auto [first, last] = sounding_span(st.run(24000));
    EXPECT_EQ(first, 48000u - 30000u + 1u);
    EXPECT_LE(last, 48000u - 30000u + 1920u);
}

TEST(Metronome, StartingInsideABeatClicksFirstAtTheNextBeat) {
    model::Project p = model::Project::empty(48000);
    p.metronome = true;
    rig::Studio st(p);
    st.shared->position.store(12000);
    const auto [first, last] = sounding_span(st.run(20000));
    EXPECT_EQ(first, 24000u - 12000u + 1u);
    EXPECT_LE(last, 24000u - 12000u + 1920u);
}

TEST(Metronome, StoppingLetsTheClickRingOutAndTheNextOneNeverComes) {
    model::Project p = model::Project::empty(48000);
    p.metronome = true;
    rig::Studio st(p);
    ASSERT_GT(sounding_span(st.run(1000)).second, 900u);
    st.shared->playing.store(false);
    const auto [first, last] = sounding_span(st.run(48000));
    EXPECT_EQ(first, 0u) << "the sounding click goes on after the stop";
    EXPECT_GT(last, 1920u - 1000u - 50u);
    EXPECT_LE(last, 1920u - 1000u);
}

TEST(ConvertingCallback, ResamplesTheProjectToTheDeviceRate) {
    model::Project p = tone_project(0.5f, 96000);
    auto [t, r] = channel<Cmd>();
    auto [go, gi] = garbage_channel<Garbage>();
    auto sh = Shared::make();
    sh->playing.store(true);
    ConvertingCallback cb{Engine(Snapshot::make(p), std::move(r), std::move(go), sh),
                          std::make_shared<std::atomic<bool>>(true), 2, 48000.0 / 44100.0};
    std::vector<float> out(44100 * 2);
    for (std::size_t k = 0; k < 44100; k += 441) cb(out.data() + k * 2, 441 * 2, 0, 1000 + k);
    // One second of device time consumes one second of project time.
    EXPECT_NEAR(static_cast<double>(sh->rendered.load()), 48000.0, 64.0);
    // The tone keeps its level and its pitch: 1000 Hz means 2000 sign changes per second.
    EXPECT_NEAR(rig::rms(out, 0, 2, 4410, 44100), 0.5 / std::sqrt(2.0), 5e-3);
    int crossings = 0;
    for (std::size_t i = 4411; i < 44100; ++i) crossings += (out[i * 2] >= 0) != (out[(i - 1) * 2] >= 0);
    EXPECT_NEAR(crossings, 2000 * 0.9, 4);
}

TEST(EngineOutput, MonitorRingAdvancesOnlyWhileSomebodyListens) {
    model::Project p = tone_project();
    rig::Studio st(p);
    auto& m = *st.shared->monitor;
    st.run(1000);
    EXPECT_EQ(m.written.load(), 0u);
    m.listeners.store(1);
    auto out = st.run(1000);
    EXPECT_EQ(m.written.load(), 1000u);
    for (std::size_t k = 0; k < 1000; k += 111) {
        EXPECT_EQ(m.left[k], out[k * 2]);
        EXPECT_EQ(m.right[k], out[k * 2 + 1]);
    }
    m.listeners.store(0);
    st.run(1000);
    EXPECT_EQ(m.written.load(), 1000u);
    EXPECT_EQ(m.sample_rate.load(), 48000u);
}

TEST(EngineInput, ReaderFarBehindTheWriterJumpsToTwoBlocksBehind) {
    model::Project p = model::Project::empty(48000);
    std::uint64_t t = p.add_track();
    p.track(t)->listen = true;
    rig::Studio st(p);
    auto& sh = *st.shared;
    // Frame f of input channel 0 holds f / 1e6: what the block reads tells where it read.
    const std::uint64_t written = 40000;
    for (std::uint64_t f = 0; f < written; ++f)
        sh.input_ring[(f % RING_FRAMES) * INPUT_SLOTS] = static_cast<float>(f) / 1e6f;
    sh.input_channels.store(1);
    sh.input_written.store(written, std::memory_order_release);
    auto out = st.run(256);
    // 40000 frames behind: the block starts 2 x 256 frames behind the writer.
    EXPECT_FLOAT_EQ(out[0], static_cast<float>(written - 512) / 1e6f);
    EXPECT_FLOAT_EQ(out[255 * 2], static_cast<float>(written - 512 + 255) / 1e6f);
    // The next block goes on from there.
    out = st.run(256);
    EXPECT_FLOAT_EQ(out[0], static_cast<float>(written - 256) / 1e6f);
    // Nothing new written: the block is padded with silence after what is left.
    out = st.run(256);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
}

// A switched-off insert under a Bypass lane stays off while the lane gives no
// value of its own (switched off, or without points), and plays once the
// lane says so.
TEST(EngineAutomation, SwitchedOffInsertStaysOffUntilItsBypassLaneSaysOtherwise) {
    struct Case {
        const char* what;
        bool lane_on;
        std::vector<automation::Point> points;
        bool plays;
    };
    const std::vector<Case> cases{
        {"lane switched off", false, {{0, 0.0f, 0.0f}}, false},
        {"lane without points", true, {}, false},
        {"lane at bypass", true, {{0, 1.0f, 0.0f}}, false},
        {"lane at on", true, {{0, 0.0f, 0.0f}}, true},
    };
    const double src = 0.5 / std::sqrt(2.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::Project p = tone_project();
        insert::Insert ins;
        ins.id = p.take_id();
        ins.on = false;
        ins.fx = gain::GainParams{};
        p.tracks[0].ch.inserts.push_back(ins);
        automation::Lane bypass;
        bypass.id = p.take_id();
        bypass.target = automation::Fx{{ins.id, params::bypass_number}};
        bypass.on = c.lane_on;
        bypass.points = c.points;
        p.tracks[0].auto_.push_back(bypass);
        // Outlives the studio, whose engine destroys the effect state last.
        std::atomic<int> alive{0};
        rig::Studio st(p);
        st.tx.send(cmd::Fx{ins.id, std::make_unique<Counted>(&alive)});
        const auto out = st.run(8192);
        EXPECT_NEAR(rig::rms(out, 0, 2, 1024, 8192), c.plays ? 0.5 * src : src, 1e-3);
    }
}

TEST(EngineAutomation, BypassLaneSwitchesTheInsertOffAndLanesMoveTheFader) {
    model::Project p = tone_project();
    model::Track& tr = p.tracks[0];
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = gain::GainParams{};
    tr.ch.inserts.push_back(ins);
    automation::Lane bypass;
    bypass.id = p.take_id();
    bypass.target = automation::Fx{{ins.id, params::bypass_number}};
    bypass.points = {{0, 0.0f, 0.0f}, {8191, 0.0f, 0.0f}, {8192, 1.0f, 0.0f}};
    tr.auto_.push_back(bypass);
    // Outlives the studio, whose engine destroys the effect state last.
    std::atomic<int> alive{0};
    rig::Studio st(p);
    st.tx.send(cmd::Fx{ins.id, std::make_unique<Counted>(&alive)});
    const double src = 0.5 / std::sqrt(2.0);
    auto out = st.run(8192);
    EXPECT_NEAR(rig::rms(out, 0, 2, 4096, 8192), 0.5 * src, 1e-3);  // on: halved
    out = st.run(8192);
    EXPECT_NEAR(rig::rms(out, 0, 2, 1024, 8192), src, 1e-3);  // bypassed: dry

    // A volume lane replaces the fader: halfway up its -60..6 dB range is -27 dB.
    automation::Lane vol;
    vol.id = p.take_id();
    vol.target = automation::Volume{};
    vol.points = {{0, 0.5f, 0.0f}};
    p.tracks[0].auto_ = {vol};
    p.tracks[0].ch.inserts.clear();
    rig::Studio quiet(p);
    out = quiet.run(4096);
    EXPECT_NEAR(rig::rms(out, 0, 2, 1024, 4096), src * std::pow(10.0, -27.0 / 20.0), 1e-4);
    p.tracks[0].auto_mode = autorec::Mode::Off;  // lanes of a track in Off mode do nothing
    rig::Studio off(p);
    out = off.run(4096);
    EXPECT_NEAR(rig::rms(out, 0, 2, 1024, 4096), src, 1e-3);
}

// A track left out of the block's sums while it has nothing to play still
// moves its fader and sends on: moved while the track is silent, they ramp
// from where they were when its clip comes in, as they do for a track that
// renders every block (a tapped one). Both engines play the same to the bit.
TEST(Engine, SilentTracksFollowTheirFadersAndSendsAsRenderedOnes) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t bus = p.add_bus();
    const std::uint64_t src = rig::source(p, {rig::sine(4000, 220.0, 0.5f), rig::sine(4000, 330.0, 0.5f)});
    for (int i = 0; i < 6; ++i) {
        const std::uint64_t t = p.add_track();
        rig::clip(p, t, src, 200 + 150 * i);
        rig::clip(p, t, src, 9000 + 150 * i);
        model::Track& tr = *p.track(t);
        tr.ch.pan = 0.2f * static_cast<float>(i) - 0.5f;
        tr.ch.sends.push_back({bus, -6.0f, i % 2 == 0, true, std::nullopt});
    }
    // Silent from about 5,000 to 9,000 (after the first 6,000 frames): the
    // faders, pans and sends move.
    model::Project moved = p;
    for (std::size_t i = 0; i < moved.tracks.size(); ++i) {
        model::Channel& ch = moved.tracks[i].ch;
        ch.volume_db = -12.0f + 2.0f * static_cast<float>(i);
        ch.pan = -ch.pan;
        ch.sends[0].level_db = -20.0f + static_cast<float>(i);
        if (i == 3) ch.sends[0].on = false;
    }
    expect_tapped_and_plain_alike(p, 6000, moved, 8000, 9000);
}

// A silent track whose EQ was found at rest is looked at again under a new
// plan: an EQ that a new plan shapes while its track is silent glides as
// it does in a track that renders every block (a tapped one), and the
// clip that comes in next sounds the same to the bit in both engines.
TEST(Engine, SilentTracksTakeANewPlansEqAsRenderedOnes) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t src = rig::source(p, {rig::sine(3000, 220.0, 0.5f), rig::sine(3000, 330.0, 0.5f)});
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t t = p.add_track();
        rig::clip(p, t, src, 100 + 100 * i);
        rig::clip(p, t, src, 12000 + 100 * i);
    }
    // Silent from about 3,400 on, long enough in the first 8,192 frames for
    // every EQ to come to rest.
    model::Project shaped = p;
    shaped.tracks[0].ch.eq.bands[3].db = 9.0f;
    shaped.tracks[1].ch.eq.bands[1].db = -6.0f;
    shaped.tracks[2].ch.eq.out_db = 4.0f;
    expect_tapped_and_plain_alike(p, 8192, shaped, 8192, 12000);
}

// Each node's meter reads its own level after its fader: a track feeding a
// bus that doubles it, with and without a send, alone on the calling thread
// and with workers (tracks first, then buses, in the meters).
TEST(EngineOutput, MetersReadEachNodeAfterItsFader) {
    for (const bool send : {false, true})
        for (const std::size_t workers : {0u, 3u}) {
            SCOPED_TRACE(std::string(send ? "with a send" : "no send") + ", " + std::to_string(workers) + " workers");
            model::Project p = model::Project::empty(48000);
            const std::uint64_t bus = p.add_bus(), other = p.add_bus();
            p.bus(bus)->ch.volume_db = 20.0f * std::log10(2.0f);
            const std::uint64_t t = p.add_track();
            rig::clip(p, t, rig::source(p, {std::vector<float>(48000, 0.25f), std::vector<float>(48000, 0.25f)}), 0);
            p.track(t)->ch.output = model::DestBus{bus};
            if (send) {
                model::SendSlot s;
                s.bus = other;
                s.level_db = 20.0f * std::log10(0.5f);
                p.track(t)->ch.sends.push_back(s);
            }
            rig::Studio st(p);
            st.eng->set_workers(workers, true);
            st.run(4096);
            for (std::size_t side = 0; side < 2; ++side) {
                EXPECT_FLOAT_EQ(st.shared->meters[0][side].load(), 0.25f) << "the track";
                EXPECT_NEAR(st.shared->meters[1][side].load(), 0.5f, 1e-5) << "the bus";
                EXPECT_NEAR(st.shared->meters[2][side].load(), send ? 0.125f : 0.0f, 1e-6) << "the other bus";
            }
        }
}
