// Rooms are built on worker threads while other parts of the program plan
// their own transforms: the room's transforms must wait their turn.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fx/space/space.hpp"
#include "sound/fft.hpp"

TEST(SpaceRooms, BuildWhileOthersPlanTransforms) {
    const space::Channels alone = space::generate(space::Builtin::Room, 48000);
    std::atomic<bool> done{false};
    std::atomic<int> failed_plans{0};
    // Another owner of double-precision transforms (the synthesizer's
    // wavetables are one) planning and dropping plans the whole time.
    std::thread other([&] {
        std::vector<double> in(8192);
        std::vector<fftw_complex> out(8192 / 2 + 1);
        while (!done.load()) {
            std::lock_guard lock(fft::planner_lock());
            fftw_plan p = fftw_plan_dft_r2c_1d(8192, in.data(), out.data(), FFTW_ESTIMATE);
            if (!p) ++failed_plans;
            else fftw_destroy_plan(p);
        }
    });
    bool same = true;
    for (int i = 0; i < 4 && same; ++i) {
        try {
            same = space::generate(space::Builtin::Room, 48000) == alone;
        } catch (const std::exception&) {
            same = false;
        }
    }
    done = true;
    other.join();
    EXPECT_TRUE(same) << "a room built beside other planners came out different or failed";
    EXPECT_EQ(failed_plans.load(), 0);
}
