// Rendering without a device: whole songs to WAV files and taps of tracks.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "engine/offline.hpp"
#include "engine/pool.hpp"
#include "engine_fixture.hpp"
#include "float_bits.hpp"

using namespace engine;

namespace {

model::Project offline_song() { return projects::tone(48000, 500.0, 0.5f, 24000, 12000); }

std::vector<float> read_wav(const std::string& path, SF_INFO& info) {
    info = {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> v(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, v.data(), info.frames);
    sf_close(f);
    return v;
}

}  // namespace

TEST(Bounce, SongIsWrittenAsStereoFloatWavFromFrameZero) {
    auto dir = std::filesystem::temp_directory_path() / ("tdl_bounce_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "song.wav").string();

    // A latent channel (10 ms of look-ahead) gives the master 480 frames of
    // latency, and delay compensation holds the tone's track back by as much;
    // the file still starts at song frame 0.
    model::Project p = offline_song();
    std::uint64_t latent = p.add_track();
    p.track(latent)->ch.comp.on = true;
    p.track(latent)->ch.comp.lookahead_ms = 10.0f;
    auto r = bounce(p, path);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_FLOAT_EQ(r.seconds, (36000.0f + 96000.0f) / 48000.0f);

    SF_INFO info;
    auto v = read_wav(path, info);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(info.frames, 36000 + 96000);
    // Silence before the clip, the tone (through its edge fades) from frame 12000.
    double before = 0, during = 0;
    for (int i = 0; i < 12000; ++i) before = std::max(before, double(std::fabs(v[i * 2])));
    for (int i = 12100; i < 35900; ++i) during += double(v[i * 2]) * v[i * 2];
    EXPECT_EQ(before, 0.0);
    EXPECT_NEAR(std::sqrt(during / 23800), 0.5 / std::sqrt(2.0), 2e-3);
    EXPECT_NE(v[12010 * 2], 0.0f);

    // The same song straight from the renderer matches the file bit for bit.
    auto [l, rr] = render_song(p);
    ASSERT_EQ(l.size(), static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < l.size(); i += 97) ASSERT_EQ(l[i], v[i * 2]) << i;

    // No clips: exactly two seconds.
    auto empty = bounce(model::Project::empty(48000), path);
    ASSERT_TRUE(empty.ok());
    EXPECT_FLOAT_EQ(empty.seconds, 2.0f);
    read_wav(path, info);
    EXPECT_EQ(info.frames, 96000);

    auto bad = bounce(offline_song(), (dir / "no" / "such" / "folder.wav").string());
    EXPECT_FALSE(bad.ok());
    std::filesystem::remove_all(dir);
}

// A float render carries overs: a tone at 1.8 comes back at 1.8 from the
// renderer and from the bounced file; the device output alone is clamped.
TEST(Bounce, FloatRendersKeepOversTheDeviceClamps) {
    auto dir = std::filesystem::temp_directory_path() / ("tdl_bounce_overs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const model::Project p = projects::tone(48000, 500.0, 1.8f, 24000, 0);
    auto peak = [](const float* x, std::size_t n, std::size_t step) {
        double m = 0;
        for (std::size_t i = 0; i < n; i += step) m = std::max(m, double(std::fabs(x[i])));
        return m;
    };
    const auto [l, r] = render_song(p);
    EXPECT_NEAR(peak(l.data(), l.size(), 1), 1.8, 1e-3);
    EXPECT_NEAR(peak(r.data(), r.size(), 1), 1.8, 1e-3);

    const std::string path = (dir / "overs.wav").string();
    ASSERT_TRUE(bounce(p, path).ok());
    SF_INFO info;
    const auto v = read_wav(path, info);
    ASSERT_EQ(v.size(), 2 * l.size());
    EXPECT_NEAR(peak(v.data(), v.size(), 1), 1.8, 1e-3);
    for (std::size_t i = 0; i < l.size(); i += 31) ASSERT_EQ(v[2 * i], l[i]) << i;

    rig::Studio st(p);
    double device = 0;
    for (int b = 0; b < 20; ++b) {
        const auto out = st.run(512);
        device = std::max(device, peak(out.data(), out.size(), 1));
    }
    EXPECT_EQ(device, 1.0);
    std::filesystem::remove_all(dir);
}

// More latency than one block: the file still starts at song frame 0, and
// every sample of both channels is the renderer's own.
TEST(Bounce, LatencyLongerThanABlockIsDroppedFromTheFront) {
    auto dir = std::filesystem::temp_directory_path() / ("tdl_bounce_latent_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "song.wav").string();
    model::Project p = offline_song();
    const std::uint64_t bus = p.add_bus();
    p.bus(bus)->ch.comp.on = true;
    p.bus(bus)->ch.comp.lookahead_ms = 10.0f;
    model::Track& tone = p.tracks.front();
    tone.ch.output = model::DestBus{bus};
    tone.ch.comp.on = true;
    tone.ch.comp.lookahead_ms = 10.0f;
    tone.ch.pan = 0.4f;
    ASSERT_GT(offline_engine(p).engine->plan().plan.master_latency, BLOCK);

    ASSERT_TRUE(bounce(p, path).ok());
    SF_INFO info;
    const auto v = read_wav(path, info);
    const auto [l, r] = render_song(p);
    ASSERT_EQ(l.size(), static_cast<std::size_t>(info.frames));
    ASSERT_EQ(info.frames, 36000 + 96000);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < l.size(); ++i) differ += (l[i] != v[i * 2]) + (r[i] != v[i * 2 + 1]);
    EXPECT_EQ(differ, 0u);
    float before = 0.0f;
    for (std::size_t i = 0; i < 12000; ++i) before = std::max(before, std::fabs(l[i]));
    EXPECT_EQ(before, 0.0f);
    EXPECT_NE(l[12010], 0.0f);
    std::filesystem::remove_all(dir);
}

// A render's workers share the tracks' chunks, then the buses with inserts:
// it staffs one worker fewer than the larger count of the two (within the
// cores), and none where everything is one job. Every track sounds (a tone
// or a note) and feeds the buses with inserts through sends; the render on
// the workers it staffs is the same to the bit as on the rendering thread
// alone and with one worker.
TEST(Bounce, StaffsNoMoreWorkersThanItsGraphHasJobsToShare) {
    instrument::Instrument synth;
    synth.data.kind = "Ferrovox";
    struct Case {
        const char* what;
        int audio, synths, buses_with_inserts;
        std::size_t chunks, jobs;
    };
    const Case cases[] = {
        {"one audio track", 1, 0, 0, 1, 1},
        {"three audio tracks", 3, 0, 0, 1, 1},
        {"eight synth tracks", 0, 8, 0, 8, 8},
        {"24 synth tracks", 0, 24, 0, 24, 24},
        {"two audio tracks sending into five buses with inserts", 2, 0, 5, 1, 5},
        {"eight synth tracks and three buses with inserts", 0, 8, 3, 8, 8},
    };
    constexpr std::size_t BLOCKS = 6;
    // Each block's left samples, then its right ones.
    auto render = [](Offline& off) {
        std::vector<float> out;
        for (std::size_t k = 0; k < BLOCKS; ++k) {
            off.engine->render(BLOCK);
            out.insert(out.end(), off.engine->master_left(), off.engine->master_left() + BLOCK);
            out.insert(out.end(), off.engine->master_right(), off.engine->master_right() + BLOCK);
        }
        return out;
    };
    const std::size_t cores = usable_cores();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::Project p = model::Project::empty(48000);
        std::vector<std::uint64_t> tracks;
        for (int k = 0; k < c.audio; ++k) {
            tracks.push_back(p.add_track());
            const auto tone = sig::sine(300.0 + 110.0 * k, 48000, BLOCKS * BLOCK, 0.2f);
            projects::clip(p, tracks.back(), projects::source(p, {tone}), 0);
        }
        for (int k = 0; k < c.synths; ++k) {
            tracks.push_back(p.add_instrument_track(synth));
            const midi::Note note{static_cast<std::uint8_t>(40 + 3 * k), 100, 0, BLOCKS * BLOCK};
            projects::notes(p, tracks.back(), 0, BLOCKS * BLOCK, {note});
        }
        for (int k = 0; k < c.buses_with_inserts; ++k) {
            const std::uint64_t bus = p.add_bus();
            insert::Insert ins;
            ins.id = p.take_id();
            ins.fx = gain::GainParams{};
            p.bus(bus)->ch.inserts.push_back(ins);
            model::SendSlot send;
            send.bus = bus;
            p.track(tracks[static_cast<std::size_t>(k) % tracks.size()])->ch.sends.push_back(send);
        }
        // A plain bus: no job of its own for the workers.
        p.add_bus();
        Offline off = offline_engine(p);
        ASSERT_EQ(off.engine->plan().plan.chunk_from.size(), c.chunks);
        const std::size_t workers = off.engine->workers();
        EXPECT_EQ(workers, std::min(cores - 1, c.jobs - 1));
        // Every block over the workers, not only those the pace finds faster.
        off.engine->set_workers(workers, true);
        const std::vector<float> out = render(off);
        float peak = 0.0f;
        for (float x : out) peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.01f);
        for (const std::size_t alone : {0, 1}) {
            SCOPED_TRACE(alone);
            Offline ref = offline_engine(p);
            ref.engine->set_workers(alone, true);
            const std::vector<float> want = render(ref);
            ASSERT_EQ(want.size(), out.size());
            EXPECT_EQ(std::memcmp(want.data(), out.data(), out.size() * sizeof(float)), 0);
        }
    }
}

// The song shapes an offline render's tracks may run ahead of its buses and
// master in, and three they may not (a side-chain key from one track to
// another, buses that would keep the rendering thread busier than the
// others, an automated effect parameter), each rendered block by block on
// the rendering thread alone and with the tracks running ahead over one,
// three and seven workers, by two, five and 32 blocks at most: the master
// output, the hardware outputs and the meters (as RunHeard takes them) the
// same to the bit, and the shapes that can run ahead do.
struct RunShape {
    const char* what;
    bool ahead;
    void (*make)(model::Project& p, const std::vector<std::uint64_t>& synths);
};

constexpr std::size_t RUN_FRAMES = 41 * BLOCK + 123;

model::Project run_song(const RunShape& shape) {
    model::Project p = model::Project::empty(48000);
    instrument::Instrument synth;
    synth.data.kind = "Ferrovox";
    std::vector<std::uint64_t> synths;
    for (int k = 0; k < 8; ++k) {
        synths.push_back(p.add_instrument_track(synth));
        // Notes that start and end inside the runs, at different places.
        std::vector<midi::Note> notes;
        for (int n = 0; n < 6; ++n)
            notes.push_back(midi::Note{static_cast<std::uint8_t>(40 + 3 * k + n), 100, n * 3700 + 511 * k, 2900});
        projects::notes(p, synths.back(), 0, RUN_FRAMES, notes);
        p.track(synths.back())->ch.pan = -0.7f + 0.2f * static_cast<float>(k);
    }
    shape.make(p, synths);
    return p;
}

insert::Insert run_gain(model::Project& p) {
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = gain::GainParams{};
    return ins;
}

automation::Lane run_lane(model::Project& p, automation::Target target, std::vector<automation::Point> points) {
    automation::Lane l;
    l.id = p.take_id();
    l.target = target;
    l.points = std::move(points);
    return l;
}

const RunShape RUN_SHAPES[] = {
    {"eight synth tracks", true, [](model::Project&, const std::vector<std::uint64_t>&) {}},
    {"audio tracks with fades, sends before and after the fader into buses with inserts, a hardware output", true,
     [](model::Project& p, const std::vector<std::uint64_t>& synths) {
         const std::uint64_t bus_a = p.add_bus(), bus_b = p.add_bus();
         p.bus(bus_a)->ch.inserts.push_back(run_gain(p));
         p.bus(bus_b)->ch.inserts.push_back(run_gain(p));
         p.bus(bus_a)->ch.output = model::DestBus{bus_b};
         p.bus(bus_b)->ch.pan = 0.4f;
         for (int k = 0; k < 3; ++k) {
             const std::uint64_t t = p.add_track();
             const auto tone = sig::sine(300.0 + 110.0 * k, 48000, RUN_FRAMES - 2000, 0.2f);
             model::Clip& c = projects::clip(p, t, projects::source(p, {tone, tone}), 700 * k);
             c.fade_in = 900;
             c.fade_out = 1300;
             if (k == 1) p.track(t)->ch.output = model::DestBus{bus_a};
         }
         model::SendSlot pre;
         pre.bus = bus_a;
         pre.pre_fader = true;
         pre.level_db = -3.0f;
         model::SendSlot post;
         post.bus = bus_b;
         post.level_db = -6.0f;
         model::SendSlot hw;
         hw.hw = model::HwOut{2, true};
         p.track(synths[1])->ch.sends = {pre, post};
         p.track(synths[5])->ch.sends = {post, hw};
         p.track(synths[6])->ch.inserts.push_back(run_gain(p));
         p.track(synths[7])->ch.output = model::DestBus{bus_b};
     }},
    {"tempo changes, volume and pan lanes, a look-ahead compressor the others wait for, a muted track", true,
     [](model::Project& p, const std::vector<std::uint64_t>& synths) {
         p.delay_comp = true;
         p.tempo_map = {tempo::TempoPoint{0.0, 120.0}, tempo::TempoPoint{6.0, 95.0}, tempo::TempoPoint{14.0, 140.0}};
         model::Track& t0 = *p.track(synths[0]);
         t0.auto_.push_back(run_lane(p, automation::Volume{}, {{0, 0.9f, 0.0f}, {15000, 0.5f, 0.0f}}));
         t0.auto_.push_back(run_lane(p, automation::Pan{}, {{0, 0.2f, 0.0f}, {20000, 0.8f, 0.3f}}));
         p.track(synths[2])->ch.comp.on = true;
         p.track(synths[2])->ch.comp.threshold_db = -24.0f;
         p.track(synths[2])->ch.comp.lookahead_ms = 2.0f;
         p.track(synths[4])->ch.mute = true;
         const std::uint64_t bus = p.add_bus();
         p.bus(bus)->ch.comp.on = true;
         p.bus(bus)->ch.comp.lookahead_ms = 1.5f;
         model::SendSlot send;
         send.bus = bus;
         p.track(synths[3])->ch.sends.push_back(send);
     }},
    {"a side-chain key from one synth to another's compressor", false,
     [](model::Project& p, const std::vector<std::uint64_t>& synths) {
         p.track(synths[3])->ch.comp.on = true;
         p.track(synths[3])->ch.comp.threshold_db = -30.0f;
         p.track(synths[3])->ch.comp.sidechain = synths[6];
     }},
    {"twelve buses of four inserts each, more work than a thread's share of the tracks", false,
     [](model::Project& p, const std::vector<std::uint64_t>& synths) {
         for (std::size_t k = 0; k < 12; ++k) {
             const std::uint64_t bus = p.add_bus();
             for (int i = 0; i < 4; ++i) p.bus(bus)->ch.inserts.push_back(run_gain(p));
             model::SendSlot send;
             send.bus = bus;
             send.level_db = -12.0f;
             p.track(synths[k % synths.size()])->ch.sends.push_back(send);
         }
     }},
    {"an effect's switch automated", false,
     [](model::Project& p, const std::vector<std::uint64_t>& synths) {
         const insert::Insert ins = run_gain(p);
         p.track(synths[2])->ch.inserts.push_back(ins);
         p.track(synths[2])->auto_.push_back(
             run_lane(p, automation::Fx{{ins.id, params::bypass_number}}, {{0, 0.0f, 0.0f}, {9000, 1.0f, 0.0f}}));
     }},
};

// The master output (left, right) and every hardware output in use, each
// block's taken after it; the meters of the buses and the master (rendered
// block by block on the calling thread in both renders) after every block;
// every meter after the render. A track's meter, written by a worker up to a
// ring's worth of blocks ahead, only meets the other render's at the end:
// peaks held since the start and the last block's gain reduction.
struct RunHeard {
    std::vector<float> left, right;
    std::vector<float> hw;
    std::vector<float> mix_meters;
    std::vector<float> meters;
};

std::vector<float> run_meters(const Shared& sh) {
    std::vector<float> out;
    for (const auto& m : sh.meters) out.insert(out.end(), {m[0].load(), m[1].load()});
    for (const auto& g : sh.gain_reduction) out.push_back(g.load());
    return out;
}

bool ahead_same(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Appends the block of k frames just rendered.
void run_take(RunHeard& h, const Offline& off, std::size_t k) {
    const Engine& e = *off.engine;
    h.left.insert(h.left.end(), e.master_left(), e.master_left() + k);
    h.right.insert(h.right.end(), e.master_right(), e.master_right() + k);
    for (std::size_t c = 0; c < e.plan().plan.hw_channels; ++c)
        h.hw.insert(h.hw.end(), e.hw_output(c), e.hw_output(c) + k);
    const Shared& sh = *off.shared;
    for (std::size_t node = e.plan().plan.tracks(); node <= e.plan().plan.master_node(); ++node)
        h.mix_meters.insert(h.mix_meters.end(),
                            {sh.meters[node][0].load(), sh.meters[node][1].load(), sh.gain_reduction[node].load()});
}

RunHeard run_by_blocks(const model::Project& p) {
    Offline off = offline_engine(p);
    off.engine->set_workers(0);
    RunHeard h;
    for (std::size_t done = 0; done < RUN_FRAMES;) {
        const std::size_t k = std::min(RUN_FRAMES - done, BLOCK);
        off.engine->render(k);
        run_take(h, off, k);
        done += k;
    }
    h.meters = run_meters(*off.shared);
    return h;
}

TEST(Bounce, TracksRunAheadOfTheBusesWithTheSameBits) {
    for (const RunShape& shape : RUN_SHAPES) {
        SCOPED_TRACE(shape.what);
        const model::Project p = run_song(shape);
        ASSERT_GE(offline_engine(p).engine->plan().plan.chunk_from.size(), 2u);
        const RunHeard want = run_by_blocks(p);
        float peak = 0.0f;
        for (float x : want.left) peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.01f);
        if (std::string_view(shape.what).find("hardware output") != std::string_view::npos) {
            float hw_peak = 0.0f;
            for (float x : want.hw) hw_peak = std::max(hw_peak, std::fabs(x));
            EXPECT_GT(hw_peak, 0.01f);
        }
        for (const std::size_t workers : {1, 3, 7})
            for (const std::size_t most : {2, 5, 32}) {
                SCOPED_TRACE(testing::Message() << workers << " workers, " << most << " blocks ahead");
                Offline off = offline_engine(p);
                off.engine->set_workers(workers);
                RunHeard got;
                std::size_t blocks = 0;
                const bool whole = off.engine->render_run(
                    RUN_FRAMES,
                    [&](std::size_t k) {
                        run_take(got, off, k);
                        ++blocks;
                        return true;
                    },
                    most);
                got.meters = run_meters(*off.shared);
                EXPECT_TRUE(whole);
                EXPECT_EQ(blocks, (RUN_FRAMES + BLOCK - 1) / BLOCK);
                EXPECT_EQ(off.engine->blocks_ahead() > 0, shape.ahead);
                if (shape.ahead) {
                    EXPECT_EQ(off.engine->blocks_ahead(), blocks);
                }
                EXPECT_TRUE(ahead_same(got.left, want.left));
                EXPECT_TRUE(ahead_same(got.right, want.right));
                EXPECT_TRUE(ahead_same(got.hw, want.hw));
                EXPECT_TRUE(ahead_same(got.mix_meters, want.mix_meters));
                EXPECT_TRUE(ahead_same(got.meters, want.meters));
            }
    }
}

// A render whose tracks run ahead stops at the block it is told to: nothing
// more is handed over, and what was is what a render block by block gives.
TEST(Bounce, RunAheadStopsAtTheBlockItIsTold) {
    const model::Project p = run_song(RUN_SHAPES[0]);
    const RunHeard want = run_by_blocks(p);
    for (const std::size_t stop : {1, 7, 32, 39}) {
        SCOPED_TRACE(stop);
        Offline off = offline_engine(p);
        off.engine->set_workers(3);
        std::vector<float> left;
        std::size_t blocks = 0;
        const bool whole = off.engine->render_run(static_cast<std::int64_t>(RUN_FRAMES), [&](std::size_t k) {
            left.insert(left.end(), off.engine->master_left(), off.engine->master_left() + k);
            return ++blocks < stop;
        });
        EXPECT_FALSE(whole);
        EXPECT_EQ(blocks, stop);
        ASSERT_EQ(left.size(), stop * BLOCK);
        EXPECT_EQ(std::memcmp(left.data(), want.left.data(), left.size() * sizeof(float)), 0);
    }
}

// A render whose tracks run ahead and whose `after` throws at some block hands
// the exception on once the workers have left the ring: the call returns, with
// no hang and no crash.
TEST(Bounce, RunAheadPassesOnAnExceptionFromAfter) {
    const model::Project p = run_song(RUN_SHAPES[0]);
    struct Stop {};
    for (const std::size_t workers : {1, 3, 7})
        for (const std::size_t at : {1, 2, 9, 40}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, thrown at block " << at);
            Offline off = offline_engine(p);
            off.engine->set_workers(workers);
            std::size_t blocks = 0;
            EXPECT_THROW(off.engine->render_run(static_cast<std::int64_t>(RUN_FRAMES),
                                                [&](std::size_t) {
                                                    if (++blocks == at) throw Stop{};
                                                    return true;
                                                }),
                         Stop);
            EXPECT_EQ(blocks, at);
            EXPECT_GT(off.engine->blocks_ahead(), 0u);
        }
}

// Two renders of one song are the same file, byte for byte: nothing in it
// depends on when it was written (no PEAK chunk with its time stamp).
TEST(Bounce, SameSongGivesTheSameBytes) {
    auto dir = std::filesystem::temp_directory_path() / ("tdl_bounce_same_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto bytes = [](const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    ASSERT_TRUE(bounce(offline_song(), (dir / "a.wav").string()).ok());
    ASSERT_TRUE(bounce(offline_song(), (dir / "b.wav").string()).ok());
    const std::string a = bytes(dir / "a.wav"), b = bytes(dir / "b.wav");
    ASSERT_GT(a.size(), 44u);
    EXPECT_EQ(a.find("PEAK"), std::string::npos);
    EXPECT_TRUE(a == b);
    std::filesystem::remove_all(dir);
}

TEST(BounceTracks, TapsChosenTracksUnmutedAndUnsoloed) {
    model::Project p = offline_song();
    std::uint64_t a = p.tracks[0].id;
    p.tracks[0].ch.mute = true;       // listed: unmuted for the render
    p.tracks[0].ch.volume_db = -6.0f;  // post-fader taps hear it
    std::uint64_t other = p.add_track();
    p.track(other)->ch.solo = true;  // every solo is cleared
    auto caps = bounce_tracks(p, {a, 999}, 12000, 24000, false);
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(caps[0].id, a);
    EXPECT_EQ(caps[0].filled, 24000);
    ASSERT_EQ(caps[0].left.size(), 12000u);
    EXPECT_GT(std::fabs(caps[0].left[6000]), 0.0f);
    // Pre-fader: the clip's own level.
    double e = 0;
    for (int i = 1000; i < 11000; ++i) e += double(caps[0].left[i]) * caps[0].left[i];
    EXPECT_NEAR(std::sqrt(e / 10000), 0.5 / std::sqrt(2.0), 2e-3);
    // An id that is neither track nor bus stays silent.
    for (float x : caps[1].left) ASSERT_EQ(x, 0.0f);

    auto post = bounce_tracks(p, {a}, 12000, 24000, true);
    e = 0;
    for (int i = 1000; i < 11000; ++i) e += double(post[0].left[i]) * post[0].left[i];
    EXPECT_NEAR(std::sqrt(e / 10000), std::pow(10.0, -6.0 / 20.0) * 0.5 / std::sqrt(2.0), 2e-3);

    auto none = bounce_tracks(p, {a}, 5000, 5000, false);
    EXPECT_TRUE(none[0].left.empty());
}

TEST(BounceTracks, StoppingEarlyKeepsWhatWasWritten) {
    model::Project p = offline_song();
    int calls = 0;
    auto caps = bounce_tracks_with(p, {p.tracks[0].id}, 0, 48000, false,
                                   [&](const std::vector<Capture>& c, float frac) {
                                       ++calls;
                                       EXPECT_EQ(c.size(), 1u);
                                       EXPECT_GT(frac, 0.0f);
                                       return false;
                                   });
    EXPECT_EQ(calls, 1);
    EXPECT_LE(caps[0].filled, 512);
}

TEST(BounceTracks, ListedTrackInAMutedFolderIsHeard) {
    model::Project p = offline_song();
    std::uint64_t a = p.tracks[0].id;
    std::uint64_t folder = p.make_folder({a}, "F", false);
    p.track(folder)->ch.mute = true;
    auto caps = bounce_tracks(p, {a}, 0, 36000, true);
    EXPECT_GT(std::fabs(caps[0].left[20000]), 0.0f);
}

// Tracks with nothing to play in a block (between clips, before the first,
// or no clips at all) are left out of the block's sums; tapping a track
// makes it render in full. What the buses and the master hear is the same
// to the bit either way, over blocks where tracks fall silent and play
// again, with fades, pans, pre- and post-fader sends, an EQ left flat, one
// that shapes, a narrowed track and tracks that never play.
TEST(BounceTracks, TracksLeftOutWhileSilentAddWhatRenderedOnesDo) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t bus_a = p.add_bus(), bus_b = p.add_bus();
    const std::uint64_t src = projects::source(p, {rig::sine(3000, 330.0, 0.4f), rig::sine(3000, 495.0, 0.3f)});
    std::vector<std::uint64_t> tracks;
    for (int i = 0; i < 24; ++i) {
        const std::uint64_t t = p.add_track();
        tracks.push_back(t);
        if (i % 6 != 5)
            for (std::int64_t at = 700 + 333 * i; at < 40000; at += 9000 + 1000 * (i % 4)) {
                model::Clip& c = rig::clip(p, t, src, at);
                c.fade_in = 100;
                c.fade_out = 300;
            }
        model::Track& tr = *p.track(t);
        tr.ch.pan = std::sin(static_cast<float>(i));
        tr.ch.volume_db = -static_cast<float>(i % 5);
        tr.ch.output = model::DestBus{i % 2 ? bus_a : bus_b};
        const std::uint64_t other = i % 2 ? bus_b : bus_a;
        if (i % 4 == 1 || i % 4 == 2) tr.ch.sends.push_back({other, -9.0f, true, true, std::nullopt});
        if (i % 4 == 2 || i % 4 == 3) tr.ch.sends.push_back({other, -3.0f, false, true, std::nullopt});
        if (i % 7 == 3) tr.ch.width = 0.5f;
        if (i % 8 == 4) tr.ch.eq.bands[3].db = 6.0f;
    }
    const std::int64_t end = 46000;
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "post-fader" : "pre-fader");
        const auto left_out = bounce_tracks(p, {bus_a, bus_b}, 0, end, post);
        std::vector<std::uint64_t> all{bus_a, bus_b};
        all.insert(all.end(), tracks.begin(), tracks.end());
        const auto rendered = bounce_tracks(p, all, 0, end, post);
        for (std::size_t k = 0; k < 2; ++k) {
            ASSERT_EQ(left_out[k].left.size(), rendered[k].left.size());
            double energy = 0.0;
            for (float x : left_out[k].left) energy += double(x) * x;
            EXPECT_GT(energy, 1.0) << "bus " << k << " hears the tracks";
            EXPECT_EQ(0, std::memcmp(left_out[k].left.data(), rendered[k].left.data(), left_out[k].left.size() * 4));
            EXPECT_EQ(0, std::memcmp(left_out[k].right.data(), rendered[k].right.data(), left_out[k].right.size() * 4));
        }
    }
}

// Taps handed over a piece at a time carry what whole taps hold, to the bit,
// whatever the piece: tracks held back to line up with a look-ahead
// compressor, a bus fed by a send, a range that starts late and ends inside
// a block; the pieces come in turn, and a taker that says stop ends it.
TEST(BounceTracks, InPiecesGiveWhatWholeTapsHold) {
    model::Project p = offline_song();
    const std::uint64_t a = p.tracks[0].id;
    const std::uint64_t ahead = p.add_track();
    rig::clip(p, ahead, projects::source(p, {rig::sine(30000, 700.0, 0.3f)}), 9000);
    p.track(ahead)->ch.comp.on = true;
    p.track(ahead)->ch.comp.lookahead_ms = 2.5f;  // 120 frames: everything else waits for it
    const std::uint64_t bus = p.add_bus();
    model::SendSlot send;
    send.bus = bus;
    send.level_db = -6.0f;
    p.track(a)->ch.sends.push_back(send);
    const std::vector<std::uint64_t> ids{a, ahead, bus};
    const std::int64_t start = 1234, end = 47001;
    const auto whole = bounce_tracks(p, ids, start, end, true);
    ASSERT_EQ(whole.size(), ids.size());
    for (std::size_t piece : {std::size_t{1} << 16, std::size_t{4096}, std::size_t{777}, std::size_t{100}, std::size_t{1}}) {
        SCOPED_TRACE(piece);
        std::vector<std::vector<float>> l(ids.size()), r(ids.size());
        std::size_t calls = 0;
        bool in_turn = true;
        const bool all = bounce_tracks_in_pieces(
            p, ids, start, end, true, piece,
            [&](std::size_t k, const float* left, const float* right, std::size_t n) {
                in_turn = in_turn && k == calls++ % ids.size() && n >= 1 && n <= piece;
                l[k].insert(l[k].end(), left, left + n);
                r[k].insert(r[k].end(), right, right + n);
                return true;
            },
            nullptr);
        EXPECT_TRUE(all);
        EXPECT_TRUE(in_turn);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(float_bits::same_bits(l[k], whole[k].left));
            EXPECT_TRUE(float_bits::same_bits(r[k], whole[k].right));
        }
    }
    EXPECT_GT(rig::rms(whole[1].left, 0, 1, 9000, 30000), 0.1);
    std::size_t calls = 0;
    EXPECT_FALSE(bounce_tracks_in_pieces(
        p, ids, start, end, true, 4096, [&](std::size_t, const float*, const float*, std::size_t) { return ++calls < 4; },
        nullptr));
    EXPECT_EQ(calls, 4u);
}
