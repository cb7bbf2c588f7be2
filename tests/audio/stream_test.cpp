// Samples read in place played in real time through the null device while
// their reader is held back, as a slow disk would hold it: the audio thread
// never reads a part the reader has not made ready (the samples lie in
// pages that cannot be read until the reader's hook opens them, so such a
// read would fault), plays silence there and counts it, and once the
// reader has caught up plays the same bits as an offline render.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "audio_fixture.hpp"
#include "engine/offline.hpp"
#include "engine/stream.hpp"
#include "float_bits.hpp"
#include "support/gate.hpp"

using platform::audio::NullHost;

namespace {

// 16-bit stereo samples in an anonymous mapping of their own, unreadable
// once `shut` until `open` lets parts of them be read.
struct Guarded {
    std::size_t frames = 0;
    std::size_t size = 0;
    unsigned char* base = nullptr;
    std::shared_ptr<model::Pcm> pcm;

    Guarded(const std::vector<float>& l, const std::vector<float>& r) : frames(l.size()) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        size = (frames * 4 + 4 + page - 1) / page * page;
        void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::runtime_error("no memory for the samples");
        base = static_cast<unsigned char*>(m);
        for (std::size_t i = 0; i < frames; ++i) {
            const auto a = static_cast<std::int16_t>(std::lround(l[i] * 32767.0f));
            const auto b = static_cast<std::int16_t>(std::lround(r[i] * 32767.0f));
            std::memcpy(base + i * 4, &a, 2);
            std::memcpy(base + i * 4 + 2, &b, 2);
        }
        const std::size_t bytes = size;
        pcm = std::make_shared<model::Pcm>();
        pcm->keep = std::shared_ptr<void>(m, [bytes](void* p) { ::munmap(p, bytes); });
        pcm->data = base;
        pcm->frames = frames;
        pcm->channels = 2;
        pcm->stride = 4;
        pcm->format = model::Pcm::Format::s16;
        pcm->resident = std::make_shared<model::Resident>(frames);
    }
    void shut() { ASSERT_EQ(::mprotect(base, size, PROT_NONE), 0); }
    // Frames [from, to) readable, with the word read at the last one.
    void open(std::size_t from, std::size_t to) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t a = from * 4 / page * page;
        const std::size_t b = std::min(size, (to * 4 + 4 + page - 1) / page * page);
        if (::mprotect(base + a, b - a, PROT_READ) != 0) std::abort();
    }
};

template <class Done>
void until(Done done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(Streaming, ASlowReaderNeverMakesTheAudioThreadReadWhatIsNotReady) {
    rig::NullScope scope(NullHost::Mode::Paced);
    const std::size_t frames = 3 * 48000;
    Guarded g(sig::sine(440.0, 48000, frames, 0.5), sig::sine(660.0, 48000, frames, 0.4));

        // A clip of the whole file; one of its middle with fades, a gain and an
    // envelope; the file as a frozen track's print; and a comp of two takes
    // of it.
    model::Project p = model::Project::empty(48000);
    const std::uint64_t src = p.add_source("", std::make_shared<const model::Audio>(model::Audio::in_place("tones", g.pcm)));
    const std::uint64_t a = p.add_track(), b = p.add_track(), frozen = p.add_track(), comped = p.add_track();
    projects::clip(p, a, src, 0);
    model::Clip& c = projects::clip(p, b, src, 7000);
    c.offset = 20000;
    c.len = 90000;
    c.fade_in = 3000;
    c.fade_out = 9000;
    c.gain_db = -3.0f;
    c.env = {{0, -6.0f}, {60000, 0.0f}};
    p.tracks[1].ch.pan = -0.5f;
    p.track(frozen)->freeze = model::Freeze{src, src, false};
    model::Clip& k = projects::clip(p, comped, src, 3000);
    k.len = 100000;
    k.takes = {takes::Take{src, 0, "one"}, takes::Take{src, -25000, "two"}};
    k.comp = {takes::CompSeg{0, 0}, takes::CompSeg{50000, 1}};
    const std::int64_t len = 110000;
    g.shut();

    tf::Gate gate;
    rig::Studio st(p, true);
    engine::Reader reader(st.shared);
    reader.set_hook([&](const model::Pcm& pcm, std::size_t from, std::size_t to) {
        EXPECT_EQ(&pcm, g.pcm.get());
        gate.wait_here();
        g.open(from, to);
    });
    reader.follow(engine::Snapshot::make(p));

    auto r = audio::start(rig::info(NullHost::null_device()), std::move(*st.engine));
    ASSERT_TRUE(r) << r.error;
    audio::Output out = std::move(*r.value);

    // The reader waits on its first read; the song plays on over every
    // track's sound, in silence, each block of each a miss.
    // The start holds the song for a second of blocks first.
    gate.entered.get_future().wait();
    until([&] { return st.shared->position.load() >= 20000; });
    EXPECT_GE(st.shared->rendered.load(), 48000u + 20000u);
    EXPECT_GE(st.shared->stream_misses.load(), 4u * 10);
    st.shared->playing.store(false);
    st.shared->seek.store(0);
    until([&] { return st.shared->seek.load() == engine::NO_POS; });
    gate.open.count_down();
    until([&] { return g.pcm->resident->ready(0, frames); });
    EXPECT_GT(reader.ready_bytes(), frames * 4 - 1);

    // From the start again with everything ready: no block misses, and the
    // tracks come out as an offline render reading the samples directly.
    {
        const std::lock_guard hold(st.shared->captures_lock);
        st.shared->captures.push_back(engine::Capture::make(a, 0, len, true));
        st.shared->captures.push_back(engine::Capture::make(b, 0, len, true));
        st.shared->captures.push_back(engine::Capture::make(frozen, 0, len, true));
        st.shared->captures.push_back(engine::Capture::make(comped, 0, len, true));
    }
    const std::uint64_t missed = st.shared->stream_misses.load();
    st.shared->playing.store(true);
    until([&] { return st.shared->position.load() >= len; });
    st.shared->playing.store(false);
    EXPECT_EQ(st.shared->stream_misses.load(), missed);

    std::vector<engine::Capture> got;
    {
        const std::lock_guard hold(st.shared->captures_lock);
        got = st.shared->captures;
    }
    const auto want = engine::bounce_tracks(p, {a, b, frozen, comped}, 0, len, true);
    ASSERT_EQ(got.size(), 4u);
    ASSERT_EQ(want.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].filled, len);
        EXPECT_GT(rig::rms(want[i].left, 0, 1, 0, std::size_t(len)), 0.05);
        EXPECT_TRUE(float_bits::same_bits(got[i].left, want[i].left));
        EXPECT_TRUE(float_bits::same_bits(got[i].right, want[i].right));
    }
}

// A start from the stop and a seek while playing hold the play position, in
// silence and counting no miss, while the reader has not yet made ready what
// the first block plays; once it has, the song is heard from the sample at
// the play position on, as an offline render from there plays it.
TEST(Streaming, AStartOrASeekWaitsForTheReaderAndPlaysFromItsFirstSample) {
    rig::NullScope scope(NullHost::Mode::Paced);
    const std::int64_t rate = 48000, frames = 12 * rate, len = rate;
    Guarded g(sig::sine(440.0, 48000, std::size_t(frames), 0.5), sig::sine(660.0, 48000, std::size_t(frames), 0.4));

    // The whole file from the song's start, and a part of it with fades, a
    // gain and an envelope over the place the seek lands on.
    model::Project p = model::Project::empty(48000);
    const std::uint64_t src = p.add_source("", std::make_shared<const model::Audio>(model::Audio::in_place("tones", g.pcm)));
    const std::uint64_t a = p.add_track(), b = p.add_track();
    projects::clip(p, a, src, 0);
    const std::int64_t at = 10 * rate + 12345;
    model::Clip& c = projects::clip(p, b, src, at - 20000);
    c.offset = 30000;
    c.len = 90000;
    c.fade_in = 3000;
    c.fade_out = 9000;
    c.gain_db = -3.0f;
    c.env = {{0, -6.0f}, {60000, 0.0f}};
    p.tracks[1].ch.pan = -0.5f;
    g.shut();

    // The reader stops before each read while `held`.
    std::atomic<bool> held{true};
    std::atomic<int> waiting{0};
    rig::Studio st(p, false);
    engine::Reader reader(st.shared);
    reader.set_hook([&](const model::Pcm&, std::size_t from, std::size_t to) {
        waiting.store(1);
        while (held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waiting.store(0);
        g.open(from, to);
    });
    reader.follow(engine::Snapshot::make(p));
    auto r = audio::start(rig::info(NullHost::null_device()), std::move(*st.engine));
    ASSERT_TRUE(r) << r.error;
    audio::Output out = std::move(*r.value);

    struct Case {
        const char* what;
        std::int64_t from;
    };
    for (const Case& k : {Case{"start", 0}, Case{"seek", at}}) {
        SCOPED_TRACE(k.what);
        {
            const std::lock_guard hold(st.shared->captures_lock);
            st.shared->captures.clear();
            st.shared->captures.push_back(engine::Capture::make(a, k.from, k.from + len, true));
            st.shared->captures.push_back(engine::Capture::make(b, k.from, k.from + len, true));
        }
        const std::uint64_t missed = st.shared->stream_misses.load();
        held.store(true);
        st.shared->playing.store(true);
        if (k.from != 0) st.shared->seek.store(k.from);
        // The reader waits on a part the block needs; fifty blocks later
        // the song has not moved.
        until([&] { return waiting.load() == 1 && st.shared->seek.load() == engine::NO_POS; });
        const std::uint64_t blocks = st.shared->blocks.load();
        until([&] { return st.shared->blocks.load() >= blocks + 2 * 50; });
        EXPECT_EQ(st.shared->position.load(), k.from);
        EXPECT_EQ(st.shared->stream_misses.load(), missed);
        held.store(false);
        until([&] { return st.shared->position.load() >= k.from + len; });
        EXPECT_EQ(st.shared->stream_misses.load(), missed);

        std::vector<engine::Capture> got;
        {
            const std::lock_guard hold(st.shared->captures_lock);
            got = st.shared->captures;
        }
        const auto want = engine::bounce_tracks(p, {a, b}, k.from, k.from + len, true);
        ASSERT_EQ(got.size(), 2u);
        ASSERT_EQ(want.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].filled, k.from + len);
            if (i == 0 || k.from != 0) {
                EXPECT_GT(rig::rms(want[i].left, 0, 1, 0, std::size_t(len)), 0.05);
            }
            EXPECT_TRUE(float_bits::same_bits(got[i].left, want[i].left));
            EXPECT_TRUE(float_bits::same_bits(got[i].right, want[i].right));
        }
    }
    st.shared->playing.store(false);
}

// A pass of the reader cut short by a new plan, while it waits on its first
// read, reads the rest later: the next pass reads what the song plays next
// nearest first, the parts the cut pass did not get to before the ones only
// the new pass asks for, and what it counts as ready is what it read.
TEST(Streaming, APassCutShortByANewPlanReadsTheRestOnTheNextPass) {
    const std::int64_t rate = 48000;
    const std::size_t frames = 6 * rate, chunk = model::Resident::CHUNK;
    Guarded g(sig::sine(440.0, 48000, frames, 0.5), sig::sine(660.0, 48000, frames, 0.4));
    model::Project p = model::Project::empty(48000);
    const std::uint64_t src = p.add_source("", std::make_shared<const model::Audio>(model::Audio::in_place("tones", g.pcm)));
    projects::clip(p, p.add_track(), src, 0);

    // Two seconds ahead, a second around: from the start the reader wants
    // [0, 3 s); a second in, [0, 4 s), of which the chunks from `beyond` on
    // are new.
    const std::size_t cut_end = 3 * rate, end = 4 * rate;
    const std::size_t beyond = (cut_end + chunk - 1) / chunk * chunk;
    tf::Gate gate;
    std::atomic<bool> first{true}, reached{false}, near_ready{false};
    rig::Studio st(p, false);
    engine::Reader reader(st.shared, engine::Reader::Options{2.0, std::size_t{256} << 20});
    reader.set_hook([&](const model::Pcm&, std::size_t from, std::size_t) {
        if (first.exchange(false)) gate.wait_here();
        if (from >= beyond && !reached.load()) {
            near_ready.store(g.pcm->resident->ready(0, cut_end));
            reached.store(true);
        }
    });
    reader.follow(engine::Snapshot::make(p));

    // Held in its first read, the reader is given a new plan of the same
    // song, and the song moves on a second.
    gate.entered.get_future().wait();
    reader.follow(engine::Snapshot::make(p));
    st.shared->position.store(rate);
    gate.open.count_down();

    until([&] { return reached.load(); });
    ASSERT_TRUE(near_ready.load()) << "parts the cut pass left were skipped";
    const std::size_t want = (end - 1) / chunk + 1;  // the chunks of [0, 4 s)
    until([&] { return g.pcm->resident->ready(0, end) && reader.ready_bytes() >= want * chunk * 4; });
    EXPECT_EQ(reader.ready_bytes(), want * chunk * 4);
    EXPECT_FALSE(g.pcm->resident->ready(want * chunk, want * chunk + 1));

    // A plan that no longer plays the file lets go of all of it, and of no
    // more than it read.
    reader.follow(engine::Snapshot::make(model::Project::empty(48000)));
    until([&] { return !g.pcm->resident->ready(0, 1) && reader.ready_bytes() < want * chunk * 4; });
    until([&] { return reader.ready_bytes() == 0 || reader.ready_bytes() > want * chunk * 4; });
    EXPECT_EQ(reader.ready_bytes(), 0u);
}
