// The Skyrell editor headless: the night scene's rules (hash, ridges,
// travel of the objects, size, hover override, point lists, targets), its
// stars, moon, volume and octave driven by the pointer, the curtains'
// memory following the played notes, the volume heard in the track's sound
// as one undo step, and sounds loaded from the library keeping the track's
// volume.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../gui/harness.hpp"
#include "engine/offline.hpp"
#include "instruments/skyrell/engine.hpp"
#include "null_app.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/skyrell/skyrell.hpp"
#include "ui/kit/finish.hpp"
#include "support/project_setup.hpp"

namespace skyrell_editor_tests {

using gui::Rect;
using gui::Vec2;
using skyrell::SkyrellParams;

TEST(SkyrellScene, Rules) {
    for (std::uint32_t n : {0u, 1u, 41u, 0xFFFFFFFFu}) {
        EXPECT_GE(skyrell_ui::hash01(n), 0.0f);
        EXPECT_LT(skyrell_ui::hash01(n), 1.0f);
    }
    EXPECT_NE(skyrell_ui::hash01(1), skyrell_ui::hash01(2));
    // every ridge stays above its base line, the far range highest
    for (float x = 0; x <= 1.0f; x += 0.05f) {
        EXPECT_LE(skyrell_ui::ridge(0, x), 0.49f);
        EXPECT_GE(skyrell_ui::ridge(0, x), 0.49f - 0.16f);
        EXPECT_LE(skyrell_ui::ridge(1, x), 0.615f);
        EXPECT_LE(skyrell_ui::ridge(2, x), 0.628f);
        EXPECT_GT(skyrell_ui::ridge(2, x), skyrell_ui::ridge(0, x));
    }
    // the objects' travel: logarithmic rows by their geometric middle, NaN at 0
    EXPECT_NEAR(skyrell_ui::value_at(skyrell::ATTACK, 0.5f), 126.49f, 0.05f);
    EXPECT_FLOAT_EQ(skyrell_ui::normalised(skyrell::ATTACK, 8000), 1);
    EXPECT_FLOAT_EQ(skyrell_ui::normalised(skyrell::GLOW, NAN), 0);
    EXPECT_FLOAT_EQ(skyrell_ui::normalised(skyrell::VOLUME, -12), 0.5f);
    EXPECT_FLOAT_EQ(skyrell_ui::normalised(skyrell::GLOW, 4), 1);
    struct Size {
        Vec2 room;
        bool floating;
        Vec2 size;
    };
    for (const Size s : {Size{{1000, 900}, false, {1000, 460}}, Size{{300, 200}, false, {420, 320}}, Size{{3000, 2000}, false, {1500, 600}},
                         Size{{1400, 350}, false, {1400, 350}}, Size{{300, 100}, true, {800, 368}}}) {
        const Vec2 got = skyrell_ui::scene_size(s.room, s.floating);
        EXPECT_FLOAT_EQ(got.x, s.size.x) << s.room.x;
        EXPECT_FLOAT_EQ(got.y, s.size.y) << s.room.y;
    }
    struct Hover {
        const char* text;
        std::optional<std::uint64_t> kind;
    };
    for (const Hover h : {Hover{"9", 9}, Hover{"+9", 9}, Hover{"-9", std::nullopt}, Hover{"9a", std::nullopt}, Hover{"", std::nullopt},
                          Hover{"+", std::nullopt}, Hover{"99999999999999999999999", std::nullopt}, Hover{nullptr, std::nullopt}})
        EXPECT_EQ(skyrell_ui::hover_override(h.text), h.kind) << (h.text ? h.text : "unset");
    // the moon's path: from dusk on the left over its top at midnight's half
    const Rect r{{0, 0}, {1000, 500}};
    const auto path = skyrell_ui::moon_path(r);
    ASSERT_EQ(path.size(), 41u);
    EXPECT_NEAR(path.front().x, 120, 1e-3);
    EXPECT_NEAR(path.back().x, 880, 1e-3);
    EXPECT_NEAR(path[20].y, 0.275f * 500, 1e-3);
    EXPECT_EQ(skyrell_ui::ridge_points(r, 1).size(), 141u);
    EXPECT_EQ(skyrell_ui::floe_points({0, 0}, 10).size(), 7u);
    // the targets: fourteen stars, the moon (sideways), cabin, ripples, ice and volume
    const auto list = skyrell_ui::targets(r, SkyrellParams{});
    ASSERT_EQ(list.size(), 21u);
    int sideways = 0;
    for (const auto& t : list) sideways += t.horizontal;
    EXPECT_EQ(sideways, 1);
    EXPECT_EQ(list[14].kind, 0u);
    EXPECT_TRUE(list[14].horizontal);
    EXPECT_EQ(list.back().kind, 19u);
}

// The scene drawn at the top left of a 1200 x 800 area.
struct Scene {
    harness::Harness h;
    SkyrellParams p = skyrell::first();
    bool changed = false, committed = false;
    Rect r;
    Scene() {
        h.in.screen = {1200, 800};
        frame();
        r = *skyrell_ui::placed(h.ctx, 5);
    }
    void draw(gui::Ui& ui) { skyrell_ui::scene(ui, p, 5, changed, committed, false); }
    auto drawer() {
        return [this](gui::Ui& ui) { draw(ui); };
    }
    void frame() {
        changed = committed = false;
        h.frame(drawer());
    }
    Vec2 centre(std::uint64_t kind) const {
        for (const auto& t : skyrell_ui::targets(r, p))
            if (t.kind == kind) return t.rect.center();
        return {};
    }
    void double_click(Vec2 at) {
        h.click(at, drawer());
        committed = false;
        h.click(at, drawer());
    }
};

TEST(SkyrellScene, DragsResetsAndOctave) {
    Scene s;
    EXPECT_FLOAT_EQ(s.r.width(), 1190);
    EXPECT_NEAR(s.r.height(), 0.46f * 1190, 1e-3);
    // the Attack star from its minimum: 220 points up reach the top, Shift five times finer
    s.p.attack_ms = 2;
    const Vec2 attack = s.centre(skyrell::ATTACK);
    s.h.drag(attack, attack + Vec2{0, -110}, s.drawer(), 5);
    EXPECT_NEAR(std::log(s.p.attack_ms / 2) / std::log(4000.0f), 0.5f, 0.03f);
    EXPECT_TRUE(s.committed || s.changed);
    s.p.glow = 0;
    s.h.in.mods = gui::Shift;
    s.h.drag(s.centre(skyrell::GLOW), s.centre(skyrell::GLOW) + Vec2{0, -110}, s.drawer(), 5);
    s.h.in.mods = gui::NoMods;
    EXPECT_NEAR(s.p.glow, 0.1f, 0.02f);
    // the moon sideways over 0.76 W covers the whole night
    s.p.night = 0;
    const Vec2 moon = s.centre(skyrell::NIGHT);
    s.h.drag(moon, moon + Vec2{0.76f * s.r.width() + 40, 0}, s.drawer(), 6);
    EXPECT_FLOAT_EQ(s.p.night, 1);
    // double clicks put the defaults back
    struct Reset {
        std::uint64_t kind;
        float def;
    };
    for (const Reset r : {Reset{skyrell::ATTACK, 600}, Reset{skyrell::NIGHT, 0.5f}, Reset{skyrell::VOLUME, 0}}) {
        s.p.number(std::size_t(r.kind)) = r.def + 1;
        s.double_click(s.centre(r.kind));
        EXPECT_FLOAT_EQ(s.p.number(std::size_t(r.kind)), r.def) << r.kind;
        EXPECT_TRUE(s.committed);
    }
    // the octave stops at +3, and a click there still reports the edit
    const Vec2 plus{s.r.max.x - 150, s.r.max.y - 12};
    for (int i = 0; i < 5; ++i) s.h.click(plus, s.drawer());
    EXPECT_EQ(s.p.octave, 3);
    s.committed = false;
    s.h.move(plus);
    s.h.frame(s.drawer());
    s.h.press();
    s.h.frame(s.drawer());
    s.h.release();
    s.h.frame(s.drawer());
    EXPECT_TRUE(s.committed);
    EXPECT_EQ(s.p.octave, 3);
    for (int i = 0; i < 8; ++i) s.h.click({s.r.max.x - 238, s.r.max.y - 12}, s.drawer());
    EXPECT_EQ(s.p.octave, -3);
}

// Each sounding voice's slot takes its note and a seed, rises toward its
// level and keeps its seed while the note holds; silence fades it.
TEST(SkyrellScene, CurtainsFollowTheNotes) {
    Scene s;
    skyrell_ui::play_chord(s.p, {48, 60, 67}, 0.3);
    for (int i = 0; i < 15; ++i) s.frame();
    const auto* m = s.h.ctx.find<skyrell_ui::Curtains>(gui::Id::root().with("skx-curtains").with(std::uint64_t(5)));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->slots.size(), skyrell::voice_count);
    std::vector<float> notes, seeds;
    for (const auto& slot : m->slots)
        if (slot.brightness > 0.01f) {
            notes.push_back(slot.note);
            seeds.push_back(slot.offset);
        }
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<float>{48, 60, 67}));
    for (int i = 0; i < 15; ++i) s.frame();
    std::vector<float> later;
    for (const auto& slot : m->slots)
        if (slot.brightness > 0.01f) later.push_back(slot.offset);
    EXPECT_EQ(later, seeds) << "held notes keep their curtains' shape";
    // a silent engine lets the curtains fade
    skyrell_ui::play_chord(s.p, {}, 0.05);
    const float before = std::max_element(m->slots.begin(), m->slots.end(), [](auto& a, auto& b) { return a.brightness < b.brightness; })->brightness;
    for (int i = 0; i < 40; ++i) s.frame();
    const float after = std::max_element(m->slots.begin(), m->slots.end(), [](auto& a, auto& b) { return a.brightness < b.brightness; })->brightness;
    EXPECT_LT(after, before * 0.25f);
}

constexpr std::int64_t RATE = 48000, BEAT = 24000;

double sig_db(double ratio) { return 20 * std::log10(ratio); }

// The scene on a track through the instrument panel: the volume text
// dragged down is heard at once and is one undo step; sounds loaded from
// the bar keep the track's volume; the browser hides the scene.
TEST(SkyrellEditor, VolumeIsHeardAndLoadsKeepIt) {
    nullapp::Scope scope{"skyrell-editor"};
    auto a = std::make_unique<app::App>(scope.quiet());
    setup::project(*a).sample_rate = RATE;
    const std::uint64_t track = setup::project(*a).add_instrument_track(instrument::Instrument::of(skyrell::first()));
    model::Clip c;
    c.id = setup::project(*a).next_id++;
    c.len = 8 * BEAT;
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>{{57, 110, 0, 8 * BEAT}});
    setup::project(*a).track(track)->clips.push_back(c);
    a->selected_track = track;
    setup::commit(*a);
    harness::Harness h;
    h.in.screen = {1400, 900};
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); };
    auto params = [&] { return *a->project.track(track)->instrument->record<SkyrellParams>(); };
    // the level of the held note's second second (the pad rises slowly)
    auto rms = [&] {
        const std::vector<float> v = engine::bounce_tracks(a->project, {track}, 0, 4 * BEAT, false).at(0).left;
        return nullapp::rms(std::vector<float>(v.begin() + 2 * BEAT, v.end()));
    };
    h.frame(draw);
    h.frame(draw);
    const auto r = skyrell_ui::placed(h.ctx, track);
    ASSERT_TRUE(r);
    const double loud = rms();
    ASSERT_GT(loud, 1e-4);
    const std::size_t steps = a->session.history.undo_list().size();
    const Vec2 volume{r->max.x - 74, r->max.y - 12};
    h.drag(volume, volume + Vec2{0, 110}, draw, 8);
    EXPECT_NEAR(params().volume_db, -24, 1.5f) << "half the travel of -36..12 dB down from 0 dB";
    EXPECT_EQ(a->session.history.undo_list().size(), steps + 1);
    EXPECT_NEAR(sig_db(rms() / loud), params().volume_db, 0.5) << "the level follows the volume in dB";

    // the next sound of the bar keeps the volume and takes everything else
    const float vol = params().volume_db;
    // the bar's next key, in the row above the scene
    h.click({26 + 4 + 300 + 4 + 13, r->min.y - 6 - 20}, draw);
    const SkyrellParams now = params();
    EXPECT_NE(now.patch, skyrell::first().patch);
    EXPECT_FLOAT_EQ(now.volume_db, vol);
    EXPECT_EQ(a->status, "Loaded " + now.patch.substr(now.patch.rfind('/') + 1));
    // while browsing the scene is not drawn: its memory stands still
    h.ctx.data<bool>(gui::Id::root().with("skx-browsing").with(track)) = true;
    const double last = h.ctx.find<skyrell_ui::Curtains>(gui::Id::root().with("skx-curtains").with(track))->time;
    h.frame(draw);
    h.frame(draw);
    EXPECT_EQ(h.ctx.find<skyrell_ui::Curtains>(gui::Id::root().with("skx-curtains").with(track))->time, last);
}

}  // namespace skyrell_editor_tests
