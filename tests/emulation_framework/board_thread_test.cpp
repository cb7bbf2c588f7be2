/*
 * Feeds BoardThread a board whose samples are consecutive numbers, so a lost, repeated or
 * reordered sample shows as a break in the count. The tests call process with a block size and a
 * latency: at zero the calling thread renders, otherwise a second thread renders ahead into a ring
 * that later calls read. What the board recorded about MIDI times and rendering threads is then
 * compared with expected sample positions. The last test covers the thread helpers: time budgets,
 * names and the process-wide workgroup.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/threads/thread_policy.hpp"
#include "synthLib/boardThread.hpp"

using namespace synthLib;
using Sample = std::pair<int32_t, int32_t>;

namespace {

// A board whose output is its own sample counter and the input it was given;
// it remembers when each MIDI event reached it and on which thread it ran.
struct CountingBoard {
    // Also the index of the sample rendered next, since renderSample returns it before adding one;
    // addMidiEvent therefore stamps an event with the first sample that follows it.
    int32_t counter = 0;
    int32_t input = 0;
    std::vector<std::pair<int32_t, uint8_t>> midiAt;  // board sample, data1
    std::atomic<int> renderedOnCaller{0};
    std::atomic<int> renderedElsewhere{0};
    // Taken when the board is constructed, so the board has to be made on the thread that will
    // call process, or the two counts lose their meaning.
    std::thread::id caller = std::this_thread::get_id();
    std::vector<SMidiEvent> out;

    void addMidiEvent(const SMidiEvent& e) {
        midiAt.emplace_back(counter, e.data1);
        if (e.data1 == 99) {  // answered on the board's MIDI output
            SMidiEvent r(MidiEventSource::Device, 0x90);
            r.data1 = 99;
            out.push_back(r);
        }
    }
    void setInput(const Sample& s) { input = s.first; }
    Sample renderSample() {
        (std::this_thread::get_id() == caller ? renderedOnCaller : renderedElsewhere)++;
        return {counter++, input};
    }
    void readMidiOut(std::vector<SMidiEvent>& o) {
        for (auto& e : out) o.push_back(e);
        out.clear();
    }
};

SMidiEvent key(uint8_t k, uint32_t offset) {
    SMidiEvent e(MidiEventSource::Host, M_NOTEON, k, 100);
    e.offset = offset;
    return e;
}

}  // namespace

TEST(BoardThread, WithoutLatencyTheCallerRendersAndMidiIsOnTime) {
    CountingBoard board;
    BoardThread<CountingBoard> bt(board, "TestBoard");
    std::vector<SMidiEvent> in, out;
    for (int b = 0; b < 10; ++b) {
        in = {key(static_cast<uint8_t>(b), 5)};
        const Sample* s = bt.process(64, 0, in, out, nullptr);
        EXPECT_EQ(s[0].first, b * 64);
        EXPECT_EQ(s[63].first, b * 64 + 63);
    }
    EXPECT_EQ(board.renderedElsewhere.load(), 0);
    EXPECT_EQ(board.renderedOnCaller.load(), 640);
    ASSERT_EQ(board.midiAt.size(), 10u);
    for (int b = 0; b < 10; ++b) EXPECT_EQ(board.midiAt[b].first, b * 64 + 5);
}

TEST(BoardThread, LatencyIsBuiltUpAndReleasedWithoutLosingAudio) {
    CountingBoard board;
    BoardThread<CountingBoard> bt(board, "TestBoard");
    std::vector<SMidiEvent> in, out, gotMidi;
    std::vector<int32_t> heard;
    std::vector<Sample> input(64);
    int block = 0;
    auto run = [&](uint32_t latency, int blocks) {
        for (int i = 0; i < blocks; ++i, ++block) {
            for (int k = 0; k < 64; ++k) input[k] = {block * 64 + k + 1, 0};
            // `in` is not emptied in this loop: the final count of two board events relies on
            // process consuming them in block 5.
            if (block == 5) in = {key(99, 10), key(1, 10)};
            out.clear();
            const Sample* s = bt.process(64, latency, in, out, input.data());
            for (int k = 0; k < 64; ++k) {
                heard.push_back(s[k].first);
                // Latency 100 begins with block 2, at host sample 128, so the delayed input starts
                // at sample 228, inside block 3. Block 4 is the first one wholly past the change:
                // its sample 256 carries 256 + 1 - 100 = 157.
                if (latency == 100 && block > 3) { EXPECT_EQ(s[k].second, s[k].first + 1 - 100) << "input arrives 100 later"; }
            }
            for (auto& e : out) gotMidi.push_back(e);
        }
    };
    run(0, 2);
    run(100, 10);
    // The board thread goes on to fill the ring 100 samples ahead.
    for (int i = 0; i < 1000 && bt.rendered() < 12u * 64 + 100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(bt.rendered(), 12u * 64 + 100) << "the ring holds 100 samples ahead";
    ASSERT_EQ(board.midiAt.size(), 2u);
    // Board sample 430: block 5 starts at 320, the offset adds 10 and the latency 100.
    EXPECT_EQ(board.midiAt[0], (std::pair<int32_t, uint8_t>{5 * 64 + 10 + 100, 99}));
    EXPECT_EQ(board.midiAt[1].second, 1) << "equal times keep their order";
    EXPECT_GT(board.renderedElsewhere.load(), 0) << "with latency the board thread renders";
    run(0, 6);
    // What the host heard: the first two blocks, then 100 samples of the
    // latency being built (the board's counter restarts nowhere), all in order.
    for (size_t i = 1; i < heard.size(); ++i) ASSERT_EQ(heard[i], heard[i - 1] + 1) << "at " << i;
    EXPECT_EQ(heard.front(), 0);
    // Only key 99 is answered, and `out` is cleared before each block, so one entry means the
    // reply came out once.
    ASSERT_EQ(gotMidi.size(), 1u);
    EXPECT_EQ(gotMidi[0].data1, 99);
}

TEST(BoardThread, LoweringLatencyDrainsTheRingFirst) {
    CountingBoard board;
    BoardThread<CountingBoard> bt(board, "TestBoard");
    std::vector<SMidiEvent> in, out;
    bt.process(64, 100, in, out, nullptr);  // requests 164
    const int before = board.renderedOnCaller.load();
    const Sample* s = bt.process(64, 0, in, out, nullptr);  // requests 0, reads 64 from the ring
    EXPECT_EQ(s[0].first, 64);
    // All 164 samples must be in the ring before the next call. Two blocks take 128 of them, which
    // leaves 36 and makes the caller render 64 - 36 = 28.
    for (int i = 0; i < 1000 && !bt.isIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(bt.rendered(), 164u);
    s = bt.process(64, 0, in, out, nullptr);  // 36 from the ring, 28 rendered here
    EXPECT_EQ(s[0].first, 128);
    EXPECT_EQ(s[63].first, 191);
    EXPECT_EQ(board.renderedOnCaller.load() - before, 28);
}

TEST(ThreadPolicy, RealtimeBudgetsAndWorkgroupGenerations) {
    using namespace platform::threads;
    // The constraint follows the period up to 50,000 µs and the computation is half the
    // constraint: 200 frames at 1,000 Hz last 200,000 µs, yet get 50,000 and 25,000. Zero rate and
    // block still give a positive budget.
    const struct {
        int rate, block;
        double period, computation, constraint;
    } cases[] = {{44100, 512, 11609.98, 5804.99, 11609.98},
                 {48000, 32, 666.67, 333.33, 666.67},
                 {1000, 200, 200000.0, 25000.0, 50000.0},
                 {0, 0, 46439.91, 23219.95, 46439.91}};
    for (const auto& c : cases) {
        const auto p = realtime_parameters(c.rate, c.block);
        EXPECT_NEAR(p.period_us, c.period, 0.01);
        EXPECT_NEAR(p.computation_us, c.computation, 0.01);
        EXPECT_NEAR(p.constraint_us, c.constraint, 0.01);
    }
    EXPECT_FALSE(set_current_thread_priority(3));
    EXPECT_FALSE(set_current_thread_priority(-3));

    // The generation is shared by the whole process and may already have moved, so only
    // differences from this reading are checked.
    const uint32_t g0 = workgroup_generation();
    set_workgroup({7, 48000, 256});
    EXPECT_EQ(workgroup_generation(), g0 + 1);
    set_workgroup({7, 48000, 256});
    EXPECT_EQ(workgroup_generation(), g0 + 1) << "the same workgroup keeps the generation";

    std::thread t([] {
        // Linux keeps at most 15 characters of a thread name plus the terminator and refuses
        // longer ones, so the name has to be cut before it is set.
        EXPECT_TRUE(set_current_thread_name("a-very-long-thread-name"));
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        EXPECT_STREQ(name, "a-very-long-thr");
        WorkgroupMember m(true);
        m.rejoin(workgroup_generation());
        EXPECT_EQ(m.joined().id, 7u);
        EXPECT_EQ(m.joined().block_size, 256);
        set_workgroup({0, 0, 0});
        m.rejoin(workgroup_generation());
        EXPECT_EQ(m.joined().id, 0u) << "no workgroup: the member leaves";
        set_current_thread_priority(0);
    });
    t.join();
}
