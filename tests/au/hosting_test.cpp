// Plug-ins played by the engine: effects in inserts, automation, latency,
// saved state and instruments.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "au_support.hpp"
#include "engine/offline.hpp"
#include "json/codec.hpp"
#include "projects.hpp"
#include "signal.hpp"
#include "wait_for.hpp"

namespace {

constexpr std::uint32_t HOST_RATE = 48000;

std::vector<float> left(model::Project p) { return engine::render_song(std::move(p)).first; }

// How far the strongest partial within a semitone of `hz`, between 0.2 s
// and 0.6 s, lies from it, in cents.
double cents_off(const std::vector<float>& out, double hz) {
    double best = 0, best_hz = 0;
    for (int cents = -100; cents <= 100; cents += 2) {
        const double f = hz * std::pow(2.0, cents / 1200.0);
        const double pw = sig::amplitude_at(out, f, HOST_RATE, 9600, 28800);
        if (pw > best) {
            best = pw;
            best_hz = f;
        }
    }
    return 1200.0 * std::log2(best_hz / hz);
}

// Level of the tone between 0.25 s and 0.75 s, in dB against `ref`.
double level_db(const std::vector<float>& x, double ref) { return sig::db(sig::rms(x, 12000, 36000) / ref); }

TEST(Effect, GainPluginSetsTheLevelItsParameterSays) {
    TDL_NEED_PLUGIN(hosted::AMP);
    const double dry = sig::rms(left(projects::tone(HOST_RATE, 1000, 0.25f, HOST_RATE)), 12000, 36000);
    ASSERT_GT(dry, 0.1);
    for (float gain : {-12.0f, 6.0f}) {
        model::Project p = projects::tone(HOST_RATE, 1000, 0.25f, HOST_RATE);
        hosted::add_insert(p, hosted::effect(hosted::with_controls(*found_plugin, {{0, gain}})));
        EXPECT_NEAR(level_db(left(std::move(p)), dry), gain, 0.2) << gain;
    }
}

TEST(Effect, EqBandLiftsItsOwnFrequencyOnly) {
    TDL_NEED_PLUGIN(hosted::EQ);
    // Section 1 at 160 Hz raised by 12 dB; a tone far above it stays.
    const auto rec = hosted::with_controls(*found_plugin, {{17, 160.0f}, {19, 12.0f}});
    for (auto [hz, want] : {std::pair{160.0, 12.0}, std::pair{6000.0, 0.0}}) {
        const double dry = sig::rms(left(projects::tone(HOST_RATE, hz, 0.05f, HOST_RATE)), 12000, 36000);
        model::Project p = projects::tone(HOST_RATE, hz, 0.05f, HOST_RATE);
        hosted::add_insert(p, hosted::effect(rec));
        EXPECT_NEAR(level_db(left(std::move(p)), dry), want, 1.0) << hz;
    }
}

TEST(Effect, AutomationOfAPluginParameterReachesIt) {
    TDL_NEED_PLUGIN(hosted::AMP);
    const double dry = sig::rms(left(projects::tone(HOST_RATE, 1000, 0.25f, HOST_RATE)), 12000, 36000);
    model::Project p = projects::tone(HOST_RATE, 1000, 0.25f, HOST_RATE);
    const au::AuParams rec = au::params_for(*found_plugin);
    const std::uint64_t ins = hosted::add_insert(p, hosted::effect(rec));
    // The gain lane (port 0) holds -20 dB over the whole song: 0.25 of -70..70 dB... as a normalised value.
    automation::Lane lane;
    lane.id = p.take_id();
    lane.target = automation::Fx{{ins, params::au_id(0)}};
    params::Info info;
    info.id = params::au_id(0);
    info.name = "gain";
    info.lo = -70.0f;
    info.hi = 70.0f;
    lane.info = info;
    const float norm = (-20.0f + 70.0f) / 140.0f;
    lane.points = {{0, norm, 0.0f}, {HOST_RATE * 2, norm, 0.0f}};
    p.tracks.front().auto_.push_back(lane);
    EXPECT_NEAR(level_db(left(std::move(p)), dry), -20.0, 0.3);
}

// A one-sample click at `at` on a track of its own.
model::Project click_at(std::int64_t at, std::size_t len) {
    model::Project p = model::Project::empty(HOST_RATE);
    const std::uint64_t t = p.add_track();
    std::vector<float> x(len, 0.0f);
    x[static_cast<std::size_t>(at)] = 0.5f;
    projects::clip(p, t, projects::source(p, {x}), 0);
    return p;
}

std::size_t loudest(const std::vector<float>& x) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

TEST(Effect, ReportedLatencyIsCompensated) {
    TDL_NEED_PLUGIN(hosted::DELAY);
    // A delay of 300 frames that reports itself as latency: the click still
    // comes out where the clip has it, against an uncompensated track beside it.
    const auto rec = hosted::with_controls(*found_plugin, {{0, 300.0f}, {1, 1.0f}});
    model::Project p = click_at(1000, HOST_RATE / 2);
    hosted::add_insert(p, hosted::effect(rec));
    const auto out = left(p);
    EXPECT_EQ(loudest(out), 1000u);
    EXPECT_NEAR(out[1000], 0.5f, 0.01f);

    // Told not to report it, the same delay shows: the compensation comes from the report.
    model::Project q = click_at(1000, HOST_RATE / 2);
    hosted::add_insert(q, hosted::effect(hosted::with_controls(*found_plugin, {{0, 300.0f}, {1, 0.0f}})));
    EXPECT_EQ(loudest(left(std::move(q))), 1300u);
}

TEST(State, SavedStateRestoresTheSameSound) {
    TDL_NEED_PLUGIN(hosted::EQ);
    hosted::ready();
    // A running insert changed by hand, captured into the project, then
    // played from the saved project by a fresh instance.
    model::Project p = projects::tone(HOST_RATE, 160, 0.05f, HOST_RATE);
    au::AuParams rec = au::params_for(*found_plugin);
    const std::uint64_t ins = hosted::add_insert(p, hosted::effect(rec));
    insert::ImpulseLoader none = [](const insert::ImpulseSource&) -> insert::Impulse { return nullptr; };
    auto running = insert::build_state(p.tracks.front().ch.inserts.front().fx, HOST_RATE, none);
    ASSERT_TRUE(running);
    auto unit = au::live(rec.uid);
    ASSERT_TRUE(unit);
    // Its parameters as automation lists them: the plug-in's control ports with their names and ranges.
    const auto infos = au::param_infos(rec.uid);
    const auto band = std::find_if(infos.begin(), infos.end(), [](const params::Info& i) { return i.name == "Gain 1"; });
    ASSERT_NE(band, infos.end());
    EXPECT_EQ(band->id, params::au_id(19));
    EXPECT_EQ(band->lo, -18.0f);
    EXPECT_EQ(band->hi, 18.0f);
    const auto& ps = unit->params();
    const auto gain1 = std::find_if(ps.begin(), ps.end(), [](const au::Param& q) { return q.id == 19; });
    ASSERT_NE(gain1, ps.end());
    EXPECT_EQ(gain1->unit, "dB");
    EXPECT_EQ(gain1->def, 0.0f);
    unit->set_param(17, 160.0f);
    unit->set_param(19, -9.0f);
    EXPECT_TRUE(au::capture_states(p));
    EXPECT_FALSE(au::capture_states(p));  // nothing changed since
    const auto saved = au::from_value(p.tracks.front().ch.inserts.front().fx.kept_data()->settings);
    ASSERT_TRUE(saved && saved->state);
    EXPECT_EQ(saved->uid, rec.uid);
    (void)ins;

    // Reopened: the project's text read back, played without the first instance.
    std::string text;
    ASSERT_TRUE(json::write_document(text, p.tracks.front().ch.inserts.front().fx.kept_data()->settings, true));
    running.reset();
    unit.reset();
    const double dry = sig::rms(left(projects::tone(HOST_RATE, 160, 0.05f, HOST_RATE)), 12000, 36000);
    EXPECT_NEAR(level_db(left(std::move(p)), dry), -9.0, 1.0);
}

TEST(State, RefusedStateIsReportedAndKept) {
    TDL_NEED_PLUGIN(hosted::AMP);
    for (const char* bad : {"not base64 at all!", "AAECAwQFBgc="}) {
        model::Project p = projects::tone(HOST_RATE, 1000, 0.25f, HOST_RATE);
        au::AuParams rec = au::params_for(*found_plugin);
        rec.state = bad;
        hosted::add_insert(p, hosted::effect(rec));
        insert::ImpulseLoader none = [](const insert::ImpulseSource&) -> insert::Impulse { return nullptr; };
        auto running = insert::build_state(p.tracks.front().ch.inserts.front().fx, HOST_RATE, none);
        ASSERT_TRUE(running);
        ASSERT_FALSE(au::live(rec.uid)->refused().empty());
        std::vector<std::string> notes;
        EXPECT_FALSE(au::capture_states(p, &notes));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("kept"), std::string::npos) << notes[0];
        const auto after = au::from_value(p.tracks.front().ch.inserts.front().fx.kept_data()->settings);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->state, std::optional<std::string>(bad));
    }
}

TEST(Instrument, PlaysAMidiClipInTune) {
    TDL_NEED_PLUGIN(hosted::SYNTH);
    model::Project p = model::Project::empty(HOST_RATE);
    const std::uint64_t t = p.add_instrument_track(hosted::instrument_of(au::params_for(*found_plugin)));
    projects::notes(p, t, 0, HOST_RATE, {{69, 110, 4800, 24000}});  // A4 from 0.1 s for 0.5 s
    const auto out = left(std::move(p));
    ASSERT_GT(out.size(), 28800u);
    EXPECT_GT(sig::rms(out, 9600, 28800), 0.001);
    EXPECT_LT(sig::rms(out, 0, 4800), 1e-4);  // nothing before the note
    // The strongest partial near A4 lies within 10 cents of 440 Hz.
    EXPECT_NEAR(cents_off(out, 440.0), 0.0, 10.0);
}

// A plug-in's writable number properties are parameters beside its control
// ports: set, saved in its state, and heard. The synthesizer tuned to a
// reference pitch of 432 Hz plays A4 there.
TEST(Instrument, PatchParametersAreSetSavedAndHeard) {
    TDL_NEED_PLUGIN(hosted::SYNTH);
    au::AuParams rec = au::params_for(*found_plugin);
    std::string error;
    auto unit = au::AuUnit::make(rec, HOST_RATE, error);
    ASSERT_TRUE(unit) << error;
    const auto& ps = unit->params();
    auto named = [&](const std::string& name) {
        return std::find_if(ps.begin(), ps.end(), [&](const au::Param& q) { return q.name == name; });
    };
    const auto enabled = named("P201 Tuning Enabled");
    const auto pitch = named("P202 Tuning Reference Pitch");
    ASSERT_NE(enabled, ps.end());
    ASSERT_NE(pitch, ps.end());
    EXPECT_EQ(enabled->min, 0.0f);
    EXPECT_EQ(enabled->max, 1.0f);
    EXPECT_EQ(pitch->min, 20.0f);
    EXPECT_EQ(pitch->max, 8000.0f);
    EXPECT_EQ(pitch->def, 440.0f);
    EXPECT_EQ(unit->param(pitch->id), 440.0f);
    unit->set_param(enabled->id, 1.0f);
    unit->set_param(pitch->id, 432.0f);
    EXPECT_EQ(unit->param(pitch->id), 432.0f);
    std::vector<float> l(512), r(512);
    unit->process(l.data(), r.data(), l.size());  // the messages reach the plug-in
    rec.state = unit->capture(error);
    ASSERT_TRUE(rec.state) << error;

    model::Project p = model::Project::empty(HOST_RATE);
    const std::uint64_t t = p.add_instrument_track(hosted::instrument_of(rec));
    projects::notes(p, t, 0, HOST_RATE, {{69, 110, 4800, 24000}});
    const auto out = left(std::move(p));
    ASSERT_GT(sig::rms(out, 9600, 28800), 0.001);
    EXPECT_NEAR(cents_off(out, 432.0), 0.0, 10.0);
}

TEST(Instrument, UnloadablePluginIsReportedAndTheTrackIsSilent) {
    hosted::ready();
    struct Case {
        au::AuParams rec;
        const char* said;
    };
    au::AuParams missing;
    missing.code = {au::TYPE_INSTRUMENT, au::SUBTYPE_LV2, 1};
    missing.name = "Gone Synth";
    missing.uid = au::new_uid();
    missing.uri = "urn:tundrel:test:not-installed";
    au::AuParams mac;
    mac.code = {au::TYPE_INSTRUMENT, au::fourcc("abcd"), au::fourcc("Mkr ")};
    mac.name = "Mac Synth";
    mac.uid = au::new_uid();
    for (const Case& c : {Case{missing, "Gone Synth is not installed"},
                          Case{mac, "Mac Synth is a macOS Audio Unit, which does not play on Linux"}}) {
        model::Project p = model::Project::empty(HOST_RATE);
        const std::uint64_t t = p.add_instrument_track(hosted::instrument_of(c.rec));
        projects::notes(p, t, 0, HOST_RATE, {{60, 100, 0, 24000}});
        const std::size_t before = au::notes().size();
        const auto out = left(p);
        EXPECT_EQ(sig::peak(out), 0.0);
        const auto said = au::notes();
        ASSERT_GT(said.size(), before);
        EXPECT_EQ(said.back(), c.said);
        // The record keeps every field as it was read.
        EXPECT_EQ(au::from_value(p.tracks.front().instrument->data.settings), c.rec);
    }
}

}  // namespace

namespace {

TEST(Instances, DroppedInstancesWaitInTheGraveyardUntilReaped) {
    TDL_NEED_PLUGIN(hosted::AMP);
    au::reap(true);
    const au::AuParams rec = au::params_for(*found_plugin);
    std::string error;
    auto first = au::AuUnit::make(rec, HOST_RATE, error);
    auto second = au::AuUnit::make(rec, HOST_RATE, error);
    ASSERT_TRUE(first && second) << error;
    // The first registered instance of a uid stays the one found.
    au::register_unit(rec.uid, first);
    au::register_unit(rec.uid, second);
    EXPECT_EQ(au::live(rec.uid), first);
    first.reset();
    EXPECT_EQ(au::live(rec.uid), nullptr);
    EXPECT_EQ(au::graveyard_size(), 1u);
    au::reap(false);  // dropped just now: kept
    EXPECT_EQ(au::graveyard_size(), 1u);
    au::register_unit(rec.uid, second);
    EXPECT_EQ(au::live(rec.uid), second);
    second.reset();
    au::shutdown();
    EXPECT_EQ(au::graveyard_size(), 0u);
}

TEST(State, MasterInsertsAreCapturedToo) {
    TDL_NEED_PLUGIN(hosted::AMP);
    model::Project p = projects::tone(HOST_RATE, 1000, 0.25f, HOST_RATE);
    const au::AuParams rec = au::params_for(*found_plugin);
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = hosted::effect(rec);
    p.master.inserts.push_back(ins);
    insert::ImpulseLoader none = [](const insert::ImpulseSource&) -> insert::Impulse { return nullptr; };
    auto running = insert::build_state(ins.fx, HOST_RATE, none);
    ASSERT_TRUE(running);
    au::live(rec.uid)->set_param(0, -3.0f);
    EXPECT_TRUE(au::capture_states(p));
    const auto saved = au::from_value(p.master.inserts.front().fx.kept_data()->settings);
    ASSERT_TRUE(saved && saved->state);
    // A fresh instance from the saved record holds the value.
    std::string error;
    auto again = au::AuUnit::make(*saved, HOST_RATE, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->param(0), -3.0f);
}

}  // namespace
