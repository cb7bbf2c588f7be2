// BriskGuitar and BriskBass tracks in the engine: their MIDI clips sound at
// the clips' frames, the bounce and the real-time engine agree, automation
// writes their fields, and their records travel in the project file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "automation/automation.hpp"
#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "json/codec.hpp"
#include "model/catalogue.hpp"

using namespace engine;

namespace {

std::size_t first_above(const std::vector<float>& x, float threshold, std::size_t from) {
    for (std::size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return i;
    return x.size();
}

// A dry guitar: no amp, no effects.
instrument::Instrument dry_guitar() {
    briskguitar::BriskGuitarParams g;
    g.amp = briskguitar::AmpKind::Direct;
    g.verb_on = false;
    return instrument::Instrument::of(g);
}

// A dry bass: no amp, no compressor.
instrument::Instrument dry_bass() {
    briskbass::BriskBassParams b;
    b.amp = briskbass::AmpKind::Di;
    b.comp = 0.0f;
    return instrument::Instrument::of(b);
}

// Notes at 0.25 s and 1.25 s, each held half a second, in a clip that starts
// at frame 12000.
model::Project song(const instrument::Instrument& inst, std::uint64_t* track = nullptr) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_instrument_track(inst);
    projects::notes(p, t, 12000, 96000, {{52, 110, 0, 24000}, {57, 60, 48000, 24000}});
    if (track) *track = t;
    return p;
}

// The first frame of each of the two notes, found by the quiet before it.
void expect_onsets(const std::vector<float>& out, const char* what) {
    ASSERT_GE(out.size(), 120000u) << what;
    const std::size_t a = first_above(out, 1e-4f, 0);
    EXPECT_GE(a, 12000u) << what;
    EXPECT_LE(a, 12008u) << what;
    // The first note is released at frame 36000; the second starts at 60000.
    std::size_t b = first_above(out, static_cast<float>(0.05 * sig::peak(out, 60000, 64000)), 58000);
    EXPECT_GE(b, 60000u) << what;
    EXPECT_LE(b, 60064u) << what;
    EXPECT_GT(sig::peak(out, 12000, 16000), sig::peak(out, 60000, 64000)) << what << ": the louder note";
}

}  // namespace

TEST(StringInstruments, ClipNotesSoundAtTheirFrames) {
    const auto [left, right] = render_song(song(dry_guitar()));
    expect_onsets(left, "guitar");
    EXPECT_EQ(left, right) << "a dry guitar is mono";
    const auto [bl, br] = render_song(song(dry_bass()));
    expect_onsets(bl, "bass");
    EXPECT_EQ(bl, br) << "a dry bass is mono";
}

TEST(StringInstruments, BounceAndRealTimeEngineAgree) {
  // The first factory sounds.
  for (const instrument::Instrument& inst : {instrument::Instrument::of(briskguitar::first()), instrument::Instrument::of(briskbass::first())}) {
    const auto bounced = render_song(song(inst));
    std::uint64_t track = 0;
    const model::Project p = song(inst, &track);
    rig::Studio studio(p);
    studio.tx.send(cmd::Inst{track, instrument::InstState::make(*p.track(track)->instrument, 48000)});
    const std::size_t frames = 100000;
    const auto live = studio.run(frames);
    std::vector<float> l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        l[i] = live[2 * i];
        r[i] = live[2 * i + 1];
    }
    EXPECT_EQ(l, std::vector<float>(bounced.first.begin(), bounced.first.begin() + frames));
    EXPECT_EQ(r, std::vector<float>(bounced.second.begin(), bounced.second.begin() + frames));
    EXPECT_GT(sig::peak(l), 0.01) << inst.kind();
  }
}

TEST(StringInstruments, AutomationWritesTheOutputLevel) {
  // The guitar's "Output" row and the bass's "Volume" row (-24 .. 12 dB) held
  // at their bottom: 24 dB below the record's 0 dB.
  for (auto [inst, row] : {std::pair{dry_guitar(), 32u}, std::pair{dry_bass(), 12u}}) {
    const auto plain = render_song(song(inst));
    model::Project p = song(inst);
    const std::uint32_t id = params::make_id(row, 0);
    ASSERT_EQ(params::inst_get(*p.tracks[0].instrument, id), 0.0f);
    automation::Lane lane;
    lane.id = p.take_id();
    lane.target = automation::Inst{id};
    lane.info = params::Info{id, "Output", -24.0f, 12.0f};
    lane.points = {{0, 0.0f, 0.0f}, {200000, 0.0f, 0.0f}};
    p.tracks[0].auto_.push_back(lane);
    const auto quiet = render_song(p);
    const double ratio = sig::peak(quiet.first, 12000, 30000) / sig::peak(plain.first, 12000, 30000);
    EXPECT_NEAR(20.0 * std::log10(ratio), -24.0, 0.1) << inst.kind();
  }
}

// Every factory sound written in the instrument record, compact and
// indented, reads back equal and writes the same bytes again.
template <class Row>
void expect_round_trips(const std::vector<Row>& rows, instrument::Instrument (*make)(decltype(Row::params)),
                        const std::string& kind) {
    for (const auto& row : rows) {
        const instrument::Instrument inst = make(row.params);
        for (bool pretty : {false, true}) {
            std::string text;
            ASSERT_TRUE(json::write_document(text, inst, pretty));
            EXPECT_EQ(text.find(pretty ? "{\n  \"" + kind + "\": {" : "{\"" + kind + "\":{"), 0u) << text.substr(0, 40);
            instrument::Instrument back;
            ASSERT_EQ(json::read_document(text, back), "") << row.name;
            EXPECT_TRUE(back == inst) << row.name;
            std::string again;
            ASSERT_TRUE(json::write_document(again, back, pretty));
            EXPECT_EQ(again, text) << row.name;
        }
    }
}

TEST(StringInstruments, RecordsTravelInTheProjectFileByteForByte) {
    instrument::Instrument bad;
    expect_round_trips(briskguitar::presets(), &instrument::Instrument::of<briskguitar::BriskGuitarParams>, "BriskGuitar");
    expect_round_trips(briskbass::presets(), &instrument::Instrument::of<briskbass::BriskBassParams>, "BriskBass");
    EXPECT_NE(json::read_document(R"({"BriskBass":{"amp":"DI"}})", bad), "");
    // A broken record fails the instrument; a record without one plays as the default.
    EXPECT_NE(json::read_document(R"({"BriskGuitar":{"body":"Banjo"}})", bad), "");
    instrument::Instrument bare;
    bare.data.kind = "BriskGuitar";
    EXPECT_TRUE(bare.record<briskguitar::BriskGuitarParams>()->eq(briskguitar::BriskGuitarParams{}));
}

TEST(StringInstruments, ParameterTableAddressesTheRecord) {
    instrument::Instrument inst = instrument::Instrument::of(briskguitar::first());
    const auto list = params::inst_list(inst);
    ASSERT_EQ(list.size(), 33u);
    // Every row reads the field it names and writes it.
    for (const auto& info : list) {
        const auto before = params::inst_get(inst, info.id);
        ASSERT_TRUE(before.has_value()) << info.name;
        ASSERT_TRUE(params::inst_set(inst, info.id, 0.125f)) << info.name;
        EXPECT_EQ(params::inst_get(inst, info.id), 0.125f) << info.name;
    }
    EXPECT_EQ(inst.record<briskguitar::BriskGuitarParams>()->volume_db, 0.125f);
    EXPECT_EQ(inst.record<briskguitar::BriskGuitarParams>()->attack, 0.125f);
    EXPECT_FALSE(params::inst_get(inst, params::make_id(33, 0)).has_value());
    // A record holding no sound of its own takes no value.
    instrument::Instrument bare;
    bare.data.kind = "BriskGuitar";
    EXPECT_FALSE(params::inst_set(bare, params::make_id(0, 0), 0.5f));
}

TEST(StringInstruments, BassParameterTableAddressesTheRecord) {
    instrument::Instrument inst = instrument::Instrument::of(briskbass::first());
    const auto list = params::inst_list(inst);
    ASSERT_EQ(list.size(), 20u);
    for (const auto& info : list) {
        ASSERT_TRUE(params::inst_get(inst, info.id).has_value()) << info.name;
        ASSERT_TRUE(params::inst_set(inst, info.id, 0.25f)) << info.name;
        EXPECT_EQ(params::inst_get(inst, info.id), 0.25f) << info.name;
    }
    EXPECT_EQ(inst.record<briskbass::BriskBassParams>()->mic, 0.25f);
    EXPECT_EQ(inst.record<briskbass::BriskBassParams>()->slide_ms, 0.25f);
    instrument::Instrument bare;
    bare.data.kind = "BriskBass";
    EXPECT_TRUE(bare.record<briskbass::BriskBassParams>()->eq(briskbass::BriskBassParams{}));
    EXPECT_FALSE(params::inst_set(bare, params::make_id(0, 0), 0.5f));
}
