// Rendering on worker threads: a song of real instruments, side-chain keys
// read before and after their sources, sends and chains of buses comes out
// the same to the bit with any number of workers, in real time and offline,
// and so do audio tracks with ramping faders and sends into buses and out to
// hardware, with a dozen tracks or a hundred, and the bounce of a summing
// folder whose tracks render in different chunks, and an instrument's state
// replaced and a note played live while the song plays; a worker that never
// turns up holds no block back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "float_bits.hpp"
#include "engine/offline.hpp"
#include "engine/pool.hpp"
#include "engine_fixture.hpp"

using namespace engine;

namespace {

// Three Ferrovox tracks and five of audio, the third keyed by the fifth (a
// source that renders after it), the first keying the fourth's compressor
// and the second instrument, drums keying a track by a pad, sends into a
// chain of three buses and a bus sending back into the first of them.
model::Project workers_song() {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t a = p.add_bus(), b = p.add_bus(), c = p.add_bus();
    p.bus(a)->ch.output = model::DestBus{b};
    p.bus(b)->ch.output = model::DestBus{c};
    p.bus(b)->ch.comp.on = true;
    model::SendSlot back;
    back.bus = a;
    back.level_db = -12.0f;
    p.bus(c)->ch.sends.push_back(back);
    std::vector<std::uint64_t> t;
    const std::uint64_t tone = rig::source(p, {rig::sine(30000, 210.0, 0.3f), rig::sine(30000, 317.0, 0.3f)});
    for (int i = 0; i < 8; ++i) {
        if (i < 3) {
            synth::SynthParams patch;
            patch.cutoff = 2000.0f + 700.0f * static_cast<float>(i);
            t.push_back(p.add_instrument_track(instrument::Instrument::of(patch)));
            std::vector<midi::Note> notes;
            for (int k = 0; k < 24; ++k)
                notes.push_back({static_cast<std::uint8_t>(40 + (k * 5 + i * 3) % 36), 100, k * 2000 + i * 37, 1500});
            projects::notes(p, t.back(), 0, 60000, notes);
        } else {
            t.push_back(p.add_track());
            rig::clip(p, t.back(), tone, 100 * i).gain_db = -2.0f * static_cast<float>(i);
        }
        model::Channel& ch = p.track(t.back())->ch;
        ch.pan = -0.7f + 0.2f * static_cast<float>(i);
        model::SendSlot s;
        s.bus = i % 2 ? a : b;
        s.level_db = -6.0f;
        s.pre_fader = i % 3 == 0;
        ch.sends.push_back(s);
        if (i % 4 == 1) ch.output = model::DestBus{c};
    }
    p.track(t[3])->ch.comp.on = true;
    p.track(t[3])->ch.comp.threshold_db = -30.0f;
    p.track(t[3])->ch.comp.sidechain = p.track(t[0])->id;
    p.track(t[2])->ch.comp.on = true;
    p.track(t[2])->ch.comp.lookahead_ms = 1.0f;
    p.track(t[2])->ch.comp.sidechain = p.track(t[5])->id;
    p.track(t[5])->ch.comp.on = true;
    p.track(t[5])->ch.comp.sidechain = p.track(t[6])->id;
    p.track(t[1])->instrument->edit<synth::SynthParams>()->sc.source = p.track(t[0])->id;
    p.delay_comp = true;

    briskbeat::BriskParams kit = briskbeat::BriskParams::defaults();
    kit.pads[0].sends = {{a, -6.0f, true}};
    const std::uint64_t drums = p.add_instrument_track(instrument::Instrument::of(kit));
    std::vector<midi::Note> hits;
    for (int k = 0; k < 60; ++k) hits.push_back({static_cast<std::uint8_t>(36 + k % 4), 110, k * 1000, 100});
    projects::notes(p, drums, 0, 60000, hits);
    p.track(t[7])->ch.comp.on = true;
    p.track(t[7])->ch.comp.sidechain = drums;
    p.track(t[7])->ch.comp.sc_pad = 0;
    return p;
}

// The song through the output callback in buffers of 300 frames (blocks of
// 300 and of the loop's remainders) of `channels` interleaved channels, every
// instrument state built for it.
std::vector<float> played(const model::Project& p, std::size_t workers, std::size_t buffers,
                          std::size_t channels = 2) {
    rig::Studio st(p);
    st.eng->set_workers(workers, true);
    for (const auto& t : p.tracks)
        if (t.instrument) st.tx.send(cmd::Inst{t.id, instrument::InstState::make(*t.instrument, 48000)});
    std::vector<float> all, out(300 * channels);
    for (std::size_t k = 0; k < buffers; ++k) {
        st.eng->fill(out.data(), out.size(), channels);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

std::vector<float> offline(const model::Project& p, std::size_t workers, std::size_t blocks,
                           std::size_t frames = BLOCK) {
    Offline off = offline_engine(p);
    off.engine->set_workers(workers, true);
    std::vector<float> all;
    for (std::size_t k = 0; k < blocks; ++k) {
        off.engine->render(frames);
        all.insert(all.end(), off.engine->master_left(), off.engine->master_left() + frames);
        all.insert(all.end(), off.engine->master_right(), off.engine->master_right() + frames);
    }
    return all;
}

using float_bits::same_bits;

double level(const std::vector<float>& x) {
    double m = 0.0;
    for (float v : x) m = std::max(m, static_cast<double>(std::fabs(v)));
    return m;
}

}  // namespace

TEST(Workers, TheGraphWaitsOnlyWhereKeysOrBusesMakeItWait) {
    const model::Project p = workers_song();
    const auto snap = Snapshot::make(p);
    const Plan& pl = snap->plan;
    ASSERT_EQ(pl.track_waits.size(), pl.track_order.size());
    // Key sources first in the order: 0 (keys 3 and the second synth), 5
    // (keys 2), 6 (keys 5) and the drums (keys 7 by a pad).
    auto position = [&](std::size_t track) {
        return static_cast<std::uint32_t>(
            std::find(pl.track_order.begin(), pl.track_order.end(), track) - pl.track_order.begin());
    };
    auto waits_for = [&](std::size_t later, std::size_t earlier) {
        const auto& next = pl.track_next[position(earlier)];
        return std::find(next.begin(), next.end(), position(later)) != next.end();
    };
    EXPECT_TRUE(waits_for(3, 0));
    EXPECT_TRUE(waits_for(1, 0));
    EXPECT_TRUE(waits_for(2, 5));
    EXPECT_TRUE(waits_for(7, 8));
    // 5 reads the key of 6, which renders after it: 6 waits until 5 has read.
    EXPECT_TRUE(waits_for(6, 5));
    // Tracks that touch no key wait for nothing.
    EXPECT_EQ(pl.track_waits[position(4)], 0u);
    EXPECT_TRUE(pl.track_next[position(4)].empty());
    // Bus b waits for a; c for b; a, fed back by c, waits for nobody.
    ASSERT_EQ(pl.bus_order, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(pl.bus_waits, (std::vector<std::uint32_t>{0, 1, 1}));
}

TEST(Workers, EveryWorkerCountRendersTheSameBits) {
    const model::Project p = workers_song();
    const std::vector<float> one = played(p, 0, 60);
    EXPECT_GT(level(one), 0.01);
    for (const std::size_t w : {1, 2, 3, 8}) EXPECT_TRUE(same_bits(played(p, w, 60), one)) << w << " workers";
    const std::vector<float> bounced = offline(p, 0, 30);
    EXPECT_GT(level(bounced), 0.01);
    for (const std::size_t w : {1, 3, 8}) EXPECT_TRUE(same_bits(offline(p, w, 30), bounced)) << w << " workers";
}

namespace {

// Audio tracks whose faders and a send follow lanes, so that their gains
// ramp within every block; sends go pre and post fader into a chain of buses
// and out to hardware outputs, mono and stereo. Past twelve tracks, the
// second track's compressor is keyed by the last.
model::Project ramp_song(int tracks = 12) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t a = p.add_bus(), b = p.add_bus(), c = p.add_bus();
    p.bus(a)->ch.output = model::DestBus{b};
    p.bus(c)->ch.pan = 0.4f;
    const std::uint64_t tone = rig::source(p, {rig::sine(48000, 190.0, 0.3f), rig::sine(48000, 283.0, 0.3f)});
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < tracks; ++i) {
        const std::uint64_t t = p.add_track();
        ids.push_back(t);
        rig::clip(p, t, tone, 70 * i).gain_db = -0.5f * static_cast<float>(i);
        model::Track& tr = *p.track(t);
        tr.ch.pan = std::sin(1.3f * static_cast<float>(i));
        for (int k = 0; k < 2; ++k) {
            model::SendSlot s;
            s.bus = k == 0 ? a : (i % 2 ? b : c);
            s.level_db = -3.0f - static_cast<float>(i + k);
            s.pre_fader = (i + k) % 3 == 0;
            if (i == 4 && k == 1) s.hw = model::HwOut{0, false};
            if (i == 7 && k == 1) s.hw = model::HwOut{0, true};
            tr.ch.sends.push_back(s);
        }
        if (i % 3 == 0) {
            automation::Lane vol;
            vol.id = p.take_id();
            vol.target = automation::Volume{};
            vol.points = {{0, 0.2f, 0.0f}, {30000, 0.9f, 0.0f}};
            tr.auto_.push_back(vol);
        }
        if (i == 5) {
            automation::Lane send;
            send.id = p.take_id();
            send.target = automation::Send{0};
            send.points = {{0, 0.9f, 0.0f}, {30000, 0.1f, 0.0f}};
            tr.auto_.push_back(send);
        }
    }
    if (tracks > 12) {
        model::Channel& keyed = p.track(ids[1])->ch;
        keyed.comp.on = true;
        keyed.comp.threshold_db = -30.0f;
        keyed.comp.sidechain = ids.back();
    }
    return p;
}

}  // namespace

// Through the output callback in blocks of 300 frames and offline in blocks
// of 512, the same bits as the calling thread alone renders; with many
// tracks, workers take long runs of them while the rendering thread sums.
TEST(Workers, RampingGainsIntoBusesAndHardwareRenderTheSameBits) {
    const model::Project p = ramp_song();
    const std::vector<float> one = played(p, 0, 60);
    EXPECT_GT(level(one), 0.05);
    for (const std::size_t w : {1, 2, 3, 8}) EXPECT_TRUE(same_bits(played(p, w, 60), one)) << w << " workers";
    const std::vector<float> bounced = offline(p, 0, 30);
    EXPECT_GT(level(bounced), 0.05);
    for (const std::size_t w : {1, 3, 8}) EXPECT_TRUE(same_bits(offline(p, w, 30), bounced)) << w << " workers";
    for (const int tracks : {40, 130}) {
        const model::Project many = ramp_song(tracks);
        const std::vector<float> alone = offline(many, 0, 20);
        EXPECT_GT(level(alone), 0.05);
        for (const std::size_t w : {1, 3, 7})
            EXPECT_TRUE(same_bits(offline(many, w, 20), alone)) << tracks << " tracks, " << w << " workers";
    }
}

// The chunks' sums are folded in a slice of the sums for each thread, and
// where there are fewer sums than threads, in stretches of whole cache
// lines: blocks too short for a stretch a thread, and blocks whose frames
// fall unevenly into stretches, keep the bits that the calling thread alone
// renders, for a song of many sums and for a song whose tracks feed the
// master alone. (With more chunks left than threads the folds are shared
// out, as on one and three workers here; on seven the rendering thread
// takes the chunks left whole, which must give the same bits too.)
TEST(Workers, BlocksOfAnyLengthFoldTheSameBitsOnAnyNumberOfThreads) {
    model::Project master_only = ramp_song(40);
    for (model::Track& tr : master_only.tracks) tr.ch.sends.clear();
    for (const model::Project& p : {ramp_song(40), master_only}) {
        ASSERT_GE(Snapshot::make(p)->plan.chunk_from.size(), 3u);
        for (const std::size_t frames : {16, 48, 100, 333}) {
            const std::size_t blocks = 9600 / frames;
            const std::vector<float> alone = offline(p, 0, blocks, frames);
            EXPECT_GT(level(alone), 0.05) << frames << " frames";
            for (const std::size_t w : {1, 3, 7})
                EXPECT_TRUE(same_bits(offline(p, w, blocks, frames), alone))
                    << frames << " frames, " << w << " workers, " << p.tracks[0].ch.sends.size() << " sends";
        }
    }
}

// Tracks of several chunks send out to the third and fourth hardware
// outputs, which carry nothing of the master: the chunks after the first
// hand their hardware sums over to be folded, and the two outputs come out
// to the bit as the calling thread alone plays them.
TEST(Workers, HardwareOutputsOfSeveralChunksPlayTheSameBits) {
    model::Project p = ramp_song(40);
    auto to_hw = [](std::size_t track) { return track % 4 == 2; };
    for (std::size_t i = 0; i < p.tracks.size(); ++i)
        if (to_hw(i)) p.tracks[i].ch.sends.at(1).hw = model::HwOut{2, i % 8 == 6};
    const auto snap = Snapshot::make(p);
    const Plan& pl = snap->plan;
    ASSERT_GE(pl.chunk_from.size(), 3u);
    ASSERT_EQ(pl.hw_channels, 4u);
    std::size_t sending = 0;  // chunks after the first with a track sending to hardware
    for (std::size_t c = 1; c < pl.chunk_from.size(); ++c) {
        const std::size_t end = c + 1 < pl.chunk_from.size() ? pl.chunk_from[c + 1] : pl.track_order.size();
        bool sends = false;
        for (std::size_t pos = pl.chunk_from[c]; pos < end; ++pos) sends = sends || to_hw(pl.track_order[pos]);
        sending += sends;
    }
    EXPECT_GE(sending, 2u);
    // Channels 2 and 3 of each frame, one after the other.
    auto outputs = [](const std::vector<float>& all) {
        std::vector<float> hw;
        for (std::size_t f = 0; f + 4 <= all.size(); f += 4) hw.insert(hw.end(), {all[f + 2], all[f + 3]});
        return hw;
    };
    const std::vector<float> one = outputs(played(p, 0, 60, 4));
    ASSERT_EQ(one.size(), 2u * 300 * 60);
    std::vector<float> third, fourth;
    for (std::size_t f = 0; f < one.size(); f += 2) {
        third.push_back(one[f]);
        fourth.push_back(one[f + 1]);
    }
    EXPECT_GT(level(third), 0.01);
    EXPECT_GT(level(fourth), 0.01);
    EXPECT_LT(level(one), 0.99);  // short of full scale, where the device would clip differences away
    for (const std::size_t w : {1, 3, 8})
        EXPECT_TRUE(same_bits(outputs(played(p, w, 60, 4)), one)) << w << " workers";
}

namespace {

// The song through the output callback as `played` plays it, the tracks
// `parked` parked from the 20th buffer to the 40th.
std::vector<float> played_parking(const model::Project& p, std::size_t workers,
                                  const std::vector<std::uint64_t>& parked) {
    rig::Studio st(p);
    st.eng->set_workers(workers, true);
    std::vector<float> all, out(300 * 2);
    for (std::size_t k = 0; k < 60; ++k) {
        if (k == 20) st.tx.send(cmd::Parked{parked});
        if (k == 40) st.tx.send(cmd::Parked{{}});
        st.eng->fill(out.data(), out.size(), 2);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

}  // namespace

// Tracks of three chunks parked while the song plays, and brought back:
// the graph's layout follows the parked list from the block it comes in,
// to the bit as the calling thread alone plays it.
TEST(Workers, ParkingTracksWhilePlayingKeepsTheBits) {
    const model::Project p = ramp_song(40);
    ASSERT_GE(Snapshot::make(p)->plan.chunk_from.size(), 3u);
    const std::vector<std::uint64_t> parked = {p.tracks[3].id, p.tracks[17].id, p.tracks[30].id};
    const std::vector<float> playing = played_parking(p, 0, {});
    const std::vector<float> one = played_parking(p, 0, parked);
    const std::size_t from = 20 * 600, to = 40 * 600;
    EXPECT_TRUE(same_bits({one.begin(), one.begin() + from}, {playing.begin(), playing.begin() + from}));
    EXPECT_FALSE(same_bits({one.begin() + from, one.begin() + to}, {playing.begin() + from, playing.begin() + to}));
    for (const std::size_t w : {1, 3, 8})
        EXPECT_TRUE(same_bits(played_parking(p, w, parked), one)) << w << " workers";
}

namespace {

// Forty tracks of audio (three chunks and more) and two Ferrovox tracks
// after them, the first playing notes, the second only what is played live.
model::Project live_song() {
    model::Project p = ramp_song(40);
    for (int i = 0; i < 2; ++i) {
        synth::SynthParams patch;
        patch.cutoff = 1500.0f + 1500.0f * static_cast<float>(i);
        const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(patch));
        if (i == 0) {
            std::vector<midi::Note> notes;
            for (int k = 0; k < 30; ++k)
                notes.push_back({static_cast<std::uint8_t>(45 + (k * 7) % 24), 100, k * 600, 2400});
            projects::notes(p, t, 0, 18000, notes);
        }
    }
    return p;
}

// The song through the output callback in buffers of 300 frames. With
// `changes`, the first synth's running state is replaced by a new one of
// another patch before buffer 10 and the second synth takes a live note
// before buffer 20.
std::vector<float> played_live(const model::Project& p, std::size_t workers, bool changes) {
    rig::Studio st(p);
    st.eng->set_workers(workers, true);
    const std::uint64_t first = p.tracks[40].id, second = p.tracks[41].id;
    for (const auto& t : p.tracks)
        if (t.instrument) st.tx.send(cmd::Inst{t.id, instrument::InstState::make(*t.instrument, 48000)});
    synth::SynthParams other;
    other.cutoff = 6000.0f;
    other.reso = 0.6f;
    std::vector<float> all, out(300 * 2);
    for (std::size_t k = 0; k < 60; ++k) {
        if (changes && k == 10)
            st.tx.send(cmd::Inst{first, instrument::InstState::make(instrument::Instrument::of(other), 48000)});
        if (changes && k == 20) st.tx.send(cmd::Event{second, midi::Ev{midi::NOTE_ON, 64, 110, 0, 0.0f, 0}});
        st.eng->fill(out.data(), out.size(), 2);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

}  // namespace

// While a song of several chunks plays on workers, an instrument's state
// replaced and a note played live are heard from the block they come in, to
// the bit as the calling thread alone plays them: the tracks that play an
// instrument look up its state and the live events every block.
TEST(Workers, ReplacedInstrumentsAndLiveNotesPlayTheSameBits) {
    const model::Project p = live_song();
    ASSERT_GE(Snapshot::make(p)->plan.chunk_from.size(), 3u);
    const std::vector<float> still = played_live(p, 0, false);
    const std::vector<float> one = played_live(p, 0, true);
    // Each change is heard (buffers of 600 samples).
    auto part = [](const std::vector<float>& v, std::size_t from, std::size_t to) {
        return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(from * 600),
                                  v.begin() + static_cast<std::ptrdiff_t>(to * 600));
    };
    EXPECT_TRUE(same_bits(part(one, 0, 10), part(still, 0, 10)));
    EXPECT_FALSE(same_bits(part(one, 10, 20), part(still, 10, 20)));
    for (const std::size_t w : {1, 3, 8})
        EXPECT_TRUE(same_bits(played_live(p, w, true), one)) << w << " workers";
}

namespace {

// Twenty audio tracks sending into a chain of two buses, one out to a mono
// and one to a stereo hardware output, then a summing folder holding a tone
// track and an external instrument. The tone keys a compressor, so it
// renders among the first tracks and the external instrument among the
// last: the folder's bus takes sums from different chunks of the tracks.
struct FolderSong {
    model::Project p = model::Project::empty(48000);
    std::uint64_t folder = 0, folder_bus = 0, tone = 0, ext = 0;
    FolderSong() {
        const std::uint64_t room = p.add_bus(), echo = p.add_bus();
        p.bus(echo)->ch.output = model::DestBus{room};
        const std::uint64_t src = rig::source(p, {rig::sine(48000, 230.0, 0.2f), rig::sine(48000, 347.0, 0.2f)});
        std::vector<std::uint64_t> t;
        for (int i = 0; i < 20; ++i) {
            t.push_back(p.add_track());
            rig::clip(p, t.back(), src, 40 * i).gain_db = -0.3f * static_cast<float>(i);
            model::Channel& ch = p.track(t.back())->ch;
            ch.pan = std::sin(0.7f * static_cast<float>(i));
            model::SendSlot s;
            s.bus = i % 2 ? room : echo;
            s.level_db = -4.0f - static_cast<float>(i % 5);
            s.pre_fader = i % 3 == 0;
            if (i == 6) s.hw = model::HwOut{0, false};
            if (i == 15) s.hw = model::HwOut{2, true};
            ch.sends.push_back(s);
        }
        folder_bus = p.add_bus();
        folder = p.add_track();
        tone = p.add_track();
        ext = p.add_track();
        p.track(folder)->folder = model::Folder{true, folder_bus, false};
        for (const std::uint64_t id : {tone, ext}) {
            p.track(id)->parent = folder;
            p.track(id)->ch.output = model::DestBus{folder_bus};
        }
        rig::clip(p, tone, rig::source(p, {rig::sine(48000, 500.0, 0.4f)}), 300);
        instrument::Instrument rec;
        rec.data.kind = "External";
        p.track(ext)->instrument = rec;
        model::SendSlot s;
        s.bus = echo;
        s.level_db = -6.0f;
        p.track(ext)->ch.sends.push_back(s);
        p.track(t[3])->ch.comp.on = true;
        p.track(t[3])->ch.comp.threshold_db = -30.0f;
        p.track(t[3])->ch.comp.sidechain = tone;
        p.track(t[12])->ch.comp.on = true;
        p.track(t[12])->ch.comp.sidechain = t[19];
    }

    // The folder's bounce and the master over 40 blocks, offline as a
    // bounce renders them, on the rendering thread and `workers` workers.
    std::pair<std::vector<float>, std::vector<float>> bounce(std::size_t workers) const {
        Offline off = offline_engine(p);
        // The external instrument as the engine hears it: a steady level,
        // opposite on the two sides.
        off.engine->install_inst(ext, std::make_unique<rig::Steady>(0.125f, -0.125f));
        off.engine->set_workers(workers, true);
        const std::int64_t end = 40 * static_cast<std::int64_t>(BLOCK);
        {
            std::lock_guard<std::mutex> g(off.shared->captures_lock);
            off.shared->captures = {Capture::make(folder_bus, 0, end, true)};
        }
        std::vector<float> master;
        for (std::int64_t done = 0; done < end; done += BLOCK) {
            off.engine->render(BLOCK);
            master.insert(master.end(), off.engine->master_left(), off.engine->master_left() + BLOCK);
            master.insert(master.end(), off.engine->master_right(), off.engine->master_right() + BLOCK);
        }
        std::lock_guard<std::mutex> g(off.shared->captures_lock);
        const Capture& c = off.shared->captures.at(0);
        std::vector<float> folder_out = c.left;
        folder_out.insert(folder_out.end(), c.right.begin(), c.right.end());
        return {folder_out, master};
    }
};

}  // namespace

// The folder's tracks fall in different chunks: on any number of threads its
// bounce holds both of them, to the bit as one thread renders it, and so
// does the master.
TEST(Workers, ASummingFolderWithAnExternalInstrumentBouncesTheSameOnAnyNumberOfThreads) {
    const FolderSong song;
    const auto snap = Snapshot::make(song.p);
    const Plan& pl = snap->plan;
    ASSERT_GE(pl.chunk_from.size(), 2u);
    auto chunk_of = [&](std::uint64_t id) {
        std::size_t index = 0;
        while (song.p.tracks[index].id != id) ++index;
        const auto pos = static_cast<std::uint32_t>(
            std::find(pl.track_order.begin(), pl.track_order.end(), index) - pl.track_order.begin());
        return std::upper_bound(pl.chunk_from.begin(), pl.chunk_from.end(), pos) - pl.chunk_from.begin();
    };
    EXPECT_EQ(chunk_of(song.tone), 1);
    EXPECT_EQ(chunk_of(song.ext), static_cast<std::ptrdiff_t>(pl.chunk_from.size()));

    const auto [folder, master] = song.bounce(0);
    ASSERT_EQ(folder.size(), 2 * 40 * BLOCK);
    // Both of the folder's tracks are heard in it: the tone's 500 Hz and the
    // external instrument's level, opposite on the two sides.
    double dc = 0.0;
    for (std::size_t i = 0; i < 40 * BLOCK; ++i) dc += folder[i] - folder[40 * BLOCK + i];
    EXPECT_NEAR(dc / (40.0 * BLOCK), 0.25, 0.02);
    EXPECT_GT(level(folder), 0.3);
    EXPECT_GT(level(master), 0.1);
    for (const std::size_t w : {1, 2, 3, 7}) {
        const auto [f, m] = song.bounce(w);
        EXPECT_TRUE(same_bits(f, folder)) << w << " workers";
        EXPECT_TRUE(same_bits(m, master)) << w << " workers";
    }
}

namespace {
std::atomic<bool> stalled{false}, release{false};
void stall(std::size_t) {
    stalled.store(true);
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
}  // namespace

TEST(Workers, AStalledWorkerHoldsNoBlockBack) {
    const model::Project p = workers_song();
    const std::vector<float> want = played(p, 0, 60);

    // The one worker wakes for the first block and then hangs: the rendering
    // thread renders everything itself, without waiting for it.
    static const WorkerHooks hooks{nullptr, nullptr, stall};
    set_worker_hooks(&hooks);
    rig::Studio st(p);
    st.eng->set_workers(1, true);
    set_worker_hooks(nullptr);
    for (const auto& t : p.tracks)
        if (t.instrument) st.tx.send(cmd::Inst{t.id, instrument::InstState::make(*t.instrument, 48000)});
    std::vector<float> got, out(300 * 2);
    auto buffer = [&] {
        st.eng->fill(out.data(), out.size(), 2);
        got.insert(got.end(), out.begin(), out.end());
    };
    buffer();
    for (int k = 0; k < 5000 && !stalled.load(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(stalled.load()) << "the worker never woke";
    while (got.size() < want.size() / 2) buffer();
    // Back at work: it joins the blocks that follow.
    release.store(true);
    while (got.size() < want.size()) buffer();
    EXPECT_TRUE(same_bits(got, want));
}
