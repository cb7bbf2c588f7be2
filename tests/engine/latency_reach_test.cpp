// Delay compensation when the latency of a path sums past what a delay line
// reaches: stand-in hosted effects delay the signal by the latency their
// settings name, and clicks show where each track lands in the bounce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp.hpp"
#include "engine/offline.hpp"
#include "engine/plan.hpp"
#include "fx/insert_state.hpp"
#include "json/value.hpp"
#include "support/projects.hpp"

namespace {

constexpr std::uint32_t LATENCY_REACH_RATE = 48000;
constexpr std::uint64_t REACH = dsp::Delay::MAX;

std::uint64_t named_latency(const insert::Fx& settings, std::uint32_t) {
    const json::Tagged* data = settings.kept_data();
    if (!data) return 0;
    return json::whole_number(data->settings.find("latency"), 1u << 20).value_or(0);
}

// Delays both channels by exactly the latency it reports.
class LateFx : public insert::FxState {
public:
    explicit LateFx(std::uint64_t frames) : left_(frames + 1, 0.0f), right_(frames + 1, 0.0f) {}
    const char* kind() const override { return "AudioUnit"; }
    void process(const insert::Fx&, float* left, float* right, std::size_t n, float, double) override {
        for (std::size_t i = 0; i < n; ++i) {
            left_[at_] = left[i];
            right_[at_] = right[i];
            at_ = at_ + 1 == left_.size() ? 0 : at_ + 1;
            left[i] = left_[at_];
            right[i] = right_[at_];
        }
    }

private:
    std::vector<float> left_, right_;
    std::size_t at_ = 0;
};

std::unique_ptr<insert::FxState> build_late(const insert::Fx& settings, std::uint32_t rate) {
    return std::make_unique<LateFx>(named_latency(settings, rate));
}

struct StandIns {
    StandIns() { insert::set_hosted({build_late, named_latency}); }
    ~StandIns() { insert::set_hosted({}); }
};

void add_late(model::Project& p, model::Channel& ch, std::uint64_t frames) {
    json::Value v = json::Value::object();
    json::Value n;
    n.kind = json::Value::Kind::Number;
    n.text = std::to_string(frames);
    v.members.emplace_back("latency", std::move(n));
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = *insert::Fx::kept("AudioUnit", std::move(v));
    ch.inserts.push_back(std::move(ins));
}

std::size_t click_track(model::Project& p, std::size_t at, std::size_t len) {
    p.add_track();
    std::vector<float> x(len, 0.0f);
    x[at] = 0.5f;
    projects::clip(p, p.tracks.back().id, projects::source(p, {x}), 0);
    return p.tracks.size() - 1;
}

std::vector<std::size_t> clicks(const std::vector<float>& x) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > 0.25f) at.push_back(i);
    return at;
}

// Paths whose latency sums past the reach: the dry track and a track within
// reach stay on their beat, lined up with each other; only the slowest path
// plays late, by what is beyond the reach, and the plan says how slow it is.
TEST(LatencyReach, PathsPastTheReachLeaveTheOtherTracksInPlace) {
    StandIns stand_ins;
    constexpr std::uint64_t L = 40000;
    static_assert(2 * L > REACH && L < REACH);
    struct Case {
        const char* what;
        bool through_bus;  // the second 40000 frames on a bus the slow track plays into
    };
    const Case cases[] = {{"two inserts on one track", false}, {"a track's insert and its bus's", true}};
    for (const auto& c : cases) {
        model::Project p = model::Project::empty(LATENCY_REACH_RATE);
        const std::size_t len = 4 * LATENCY_REACH_RATE;
        const std::size_t slow = click_track(p, 1000, len);
        add_late(p, p.tracks[slow].ch, L);
        if (c.through_bus) {
            const std::uint64_t bus = p.add_bus();
            p.tracks[slow].ch.output = model::DestBus{bus};
            add_late(p, p.buses.back().ch, L);
        } else {
            add_late(p, p.tracks[slow].ch, L);
        }
        const std::size_t within = click_track(p, LATENCY_REACH_RATE, len);
        add_late(p, p.tracks[within].ch, L);
        click_track(p, 2 * LATENCY_REACH_RATE, len);  // dry

        const engine::Plan pl = engine::plan(p);
        EXPECT_EQ(pl.latency_beyond, 2 * L) << c.what;
        EXPECT_EQ(pl.master_latency, REACH) << c.what;
        const auto out = engine::render_song(std::move(p)).first;
        const std::size_t late = 1000 + 2 * L - REACH;
        EXPECT_EQ(clicks(out), (std::vector<std::size_t>{late, LATENCY_REACH_RATE, 2 * LATENCY_REACH_RATE})) << c.what;
    }
}

// Within reach, or without delay compensation, the plan has nothing to say.
TEST(LatencyReach, NothingBeyondWithinReachOrWithoutCompensation) {
    StandIns stand_ins;
    struct Case {
        std::uint64_t a, b;
        bool dc;
        std::uint64_t beyond;
    };
    const Case cases[] = {
        {REACH, 0, true, 0},
        {REACH, 1, true, REACH + 1},
        {40000, 40000, false, 0},
    };
    for (const auto& c : cases) {
        model::Project p = model::Project::empty(LATENCY_REACH_RATE);
        p.delay_comp = c.dc;
        p.add_track();
        add_late(p, p.tracks.back().ch, c.a);
        if (c.b) add_late(p, p.tracks.back().ch, c.b);
        p.add_track();
        const engine::Plan pl = engine::plan(p);
        EXPECT_EQ(pl.latency_beyond, c.beyond) << c.a << " + " << c.b << " dc " << c.dc;
        EXPECT_LE(pl.track_delay[1], REACH) << c.a << " + " << c.b;
    }
}

// The status line is told once while the project stays beyond reach, and
// again after it has been within reach.
TEST(LatencyReach, TheStatusLineIsToldOnce) {
    StandIns stand_ins;
    auto project = [](std::uint64_t a, std::uint64_t b) {
        model::Project p = model::Project::empty(LATENCY_REACH_RATE);
        p.add_track();
        add_late(p, p.tracks.back().ch, a);
        add_late(p, p.tracks.back().ch, b);
        p.add_track();
        return p;
    };
    engine::Snapshot::make(project(10, 10));
    engine::take_plan_messages();
    const std::string said =
        "A path to the master has a latency of 80000 frames; the studio compensates at most 65535 frames, so the "
        "tracks on it play the rest late";
    engine::Snapshot::make(project(40000, 40000));
    EXPECT_EQ(engine::take_plan_messages(), std::vector<std::string>{said});
    engine::Snapshot::make(project(40000, 40000));
    engine::Snapshot::make(project(30000, 50000));
    EXPECT_EQ(engine::take_plan_messages(), std::vector<std::string>{});
    engine::Snapshot::make(project(100, 100));
    engine::Snapshot::make(project(50000, 30000));
    EXPECT_EQ(engine::take_plan_messages(), std::vector<std::string>{said});
}

}  // namespace
