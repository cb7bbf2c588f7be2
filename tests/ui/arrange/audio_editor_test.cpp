// The audio region editor driven through the toolkit and the GUI layer: which
// page a region gets, the handle and cut drags on the warp view (snapped,
// held inside their neighbours, one undo step each), double-clicks that add
// and remove slices, the slice menu, the toolbar's reset, and the view's
// zoom and scroll limits.
#include <gtest/gtest.h>

#include <cmath>

#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/arrange/audio_editor.hpp"
#include "ui/inspector.hpp"
#include "ui/imgui_glue.hpp"
#include "support/project_setup.hpp"

namespace audio_editor_test {

namespace wu = ui::warp_ui;

using Frames = std::vector<std::int64_t>;

// The editor over (0, 0)-(1200, 500): the warp view spans x 8..1192 and
// y 70..260, its handle strip the top 18 points. A 96000-frame loop at 120
// BPM, 48 kHz: a beat is 24000 frames, the view shows 96000 frames at
// first, 81.08 frames a point.
struct Host : screen::Rig {
    gui::Context ctx;
    gui::RecordingSink sink;
    gui::Vec2 wheel;
    bool secondary = false;
    wu::Drawn drawn;
    static constexpr float LEFT = 8, RIGHT = 1192, TOP = 70, BOTTOM = 260;
    Host() : Rig({600, 400}) {}
    void frame(app::App& a) {
        gui::Input in = input();
        in.wheel = wheel;
        in.down[1] = secondary;
        layer_frame(ctx, sink, in, [&](gui::Ui& ui) { drawn = wu::audio_editor(a, ui, kit, TH, {{0, 0}, {1200, 500}}); });
        wheel = {};
    }
    static float x_of(double frame) { return LEFT + float(frame / 96000.0 * (RIGHT - LEFT)); }
    // A drag from `from` to `to` in steps, with the modifiers held.
    void drag(app::App& a, gui::Vec2 from, gui::Vec2 to, std::uint8_t with = gui::NoMods) {
        mods = with;
        pointer = from;
        frame(a);
        down = true;
        frame(a);
        for (int i = 1; i <= 6; ++i) {
            pointer = from + (to - from) * (float(i) / 6.0f);
            frame(a);
        }
        down = false;
        frame(a);
        mods = gui::NoMods;
    }
    void double_click(app::App& a, gui::Vec2 at) {
        pointer = at;
        frame(a);
        for (int i = 0; i < 2; ++i) {
            down = true;
            frame(a);
            down = false;
            frame(a);
        }
    }
    void click(app::App& a, const std::string& label) {
        frame(a);
        const auto r = kit.rect_of(label);
        ASSERT_TRUE(r) << label;
        pointer = r->center();
        press([&] { frame(a); });
    }
    bool shows(const std::string& label) const { return kit.rect_of(label).has_value(); }
};

std::shared_ptr<const model::Audio> loop_audio() {
    std::vector<float> x(96000, 0.0f);
    for (std::size_t at = 0; at < x.size(); at += 12000)
        for (std::size_t i = 0; i < 1500; ++i) x[at + i] = float(std::sin(double(i) * 0.3) * std::exp(-double(i) / 300.0));
    return std::make_shared<const model::Audio>(model::Audio::make("loop", {x, x}));
}

warp::Warp warp_of(Frames cuts, Frames places = {}) {
    warp::Warp w;
    w.bpm = w.tempo = 120;
    w.slices = std::make_shared<const Frames>(std::move(cuts));
    if (!places.empty()) w.places = std::make_shared<const Frames>(std::move(places));
    return w;
}

// A project with one track holding the loop as a warped region, selected.
struct Song {
    nullapp::Scope s{"audio-editor"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    std::uint64_t clip = 0, src = 0;
    explicit Song(std::optional<warp::Warp> w = warp_of({0, 24000, 48000, 72000})) {
        setup::project(*a).add_track();
        setup::project(*a).sample_rate = 48000;
        setup::project(*a).bpm = 120;
        src = setup::project(*a).add_source("/x/loop.wav", loop_audio());
        setup::project(*a).source(src)->bpm = 120.0;
        model::Clip c;
        c.id = setup::project(*a).take_id();
        c.name = "Loop";
        c.source = src;
        c.len = 96000;
        c.warp = w;
        clip = c.id;
        setup::project(*a).tracks[0].insert(std::move(c), setup::project(*a).next_id);
        a->selected_clips = {clip};
        setup::commit(*a);
    }
    const model::Clip& region() const { return a->project.tracks[0].clips[0]; }
    const warp::Warp& w() const { return *region().warp; }
    Frames cuts() const { return *w().slices; }
    Frames places() const { return w().places_of(0, w().slice_count()); }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
};

TEST(AudioEditor, PageFollowsTheRegion) {
    struct Case {
        const char* what;
        std::function<void(Song&)> setup;
        bool shown;
        const char* shows;  // an item of the page drawn
    };
    const Case cases[] = {
        {"a warped region", [](Song&) {}, true, "Quantize 50%"},
        {"a stretched region, warped too", [](Song& s) { setup::project(*s.a).tracks[0].clips[0].stretch = 100.0; }, true, "##played-at"},
        {"a region at its own tempo", [](Song& s) { setup::project(*s.a).tracks[0].clips[0].warp.reset(); }, true, "Stretch with the tempo"},
        {"two regions", [](Song& s) { s.a->selected_clips.push_back(999); }, false, nullptr},
        {"a MIDI region",
         [](Song& s) { setup::project(*s.a).tracks[0].clips[0].notes = std::make_shared<const std::vector<midi::Note>>(); }, false, nullptr},
        {"a region with takes", [](Song& s) { setup::project(*s.a).tracks[0].clips[0].takes.resize(2); }, false, nullptr},
        {"audio not decoded", [](Song& s) { setup::project(*s.a).decoded_audio.clear(); }, false, nullptr},
    };
    for (const Case& c : cases) {
        Song s;
        c.setup(s);
        Host h;
        h.frame(*s.a);
        EXPECT_EQ(h.drawn.shown, c.shown) << c.what;
        if (c.shows) {
            EXPECT_TRUE(h.shows(c.shows)) << c.what;
        }
        EXPECT_EQ(h.drawn.view.has_value(), std::string(c.what) == "a warped region") << c.what;
    }
}

TEST(AudioEditor, OwnTempoPageSlicesTheRegion) {
    Song s(std::nullopt);
    Host h;
    const auto before = s.steps();
    h.click(*s.a, "Follow the song tempo (slice)");
    ASSERT_TRUE(s.region().warp);
    EXPECT_GE(s.w().slice_count(), 4u);
    EXPECT_EQ(s.steps(), before + 1);
    h.frame(*s.a);
    EXPECT_TRUE(h.drawn.view) << "the warp page follows";
}

TEST(AudioEditor, NoteCountsSlicesAndMovedOnes) {
    Frames cuts, places;
    for (int i = 0; i < 12; ++i) cuts.push_back(i * 8000), places.push_back(i * 8000 + (i % 4 == 1 ? 100 : 0));
    const std::string tail =
        " \u00B7 drag a handle at the top to move a hit in time, drag a marker in the wave to move its cut \u00B7 double-click to add or remove";
    EXPECT_EQ(wu::note(warp_of(cuts, places)), "12 slices, 3 moved" + tail);
    EXPECT_EQ(wu::note(warp_of(cuts)), "12 slices" + tail);
    EXPECT_EQ(wu::note(warp_of(cuts, cuts)), "12 slices" + tail);
}

TEST(AudioEditor, HandleDragMovesAHitOnTheGrid) {
    Song s;
    Host h;
    const float handle_y = Host::TOP + 9;
    // 1/16 is 6000 frames: 31000 snaps to 30000
    auto before = s.steps();
    h.drag(*s.a, {Host::x_of(24000), handle_y}, {Host::x_of(31000), handle_y + 3});
    EXPECT_EQ(s.places(), (Frames{0, 30000, 48000, 72000}));
    EXPECT_EQ(s.cuts(), (Frames{0, 24000, 48000, 72000})) << "the cut stays";
    EXPECT_EQ(s.steps(), before + 1);
    // with Ctrl the hit follows the pointer
    before = s.steps();
    const float to = Host::x_of(40000);
    h.drag(*s.a, {Host::x_of(30000), handle_y}, {to, handle_y}, gui::Ctrl);
    EXPECT_NEAR(double(s.places()[1]), 40000, 100);
    EXPECT_NE(s.places()[1] % 6000, 0);
    EXPECT_EQ(s.steps(), before + 1);
    // undo brings the snapped place back
    s.a->session.undo();
    EXPECT_EQ(s.places()[1], 30000);
}

TEST(AudioEditor, CutDragStopsShortOfItsNeighbours) {
    Song s;
    Host h;
    const float wave_y = 180;
    auto before = s.steps();
    // slice 1 pulled far past slice 2: its cut stops a frame short, the hit follows
    h.drag(*s.a, {Host::x_of(24000), wave_y}, {Host::x_of(60000), wave_y});
    EXPECT_EQ(s.cuts(), (Frames{0, 47999, 48000, 72000}));
    EXPECT_EQ(s.places(), (Frames{0, 47999, 48000, 72000}));
    EXPECT_EQ(s.steps(), before + 1);
    // the last cut stops at the last frame of the audio
    before = s.steps();
    h.drag(*s.a, {Host::x_of(72000), wave_y}, {Host::RIGHT + 200, wave_y});
    EXPECT_EQ(s.cuts().back(), 95999);
    EXPECT_EQ(s.steps(), before + 1);
    // a press away from every marker drags nothing
    const auto print = app::fingerprint(s.a->project);
    before = s.steps();
    h.drag(*s.a, {Host::x_of(12000), wave_y}, {Host::x_of(20000), wave_y});
    EXPECT_EQ(app::fingerprint(s.a->project), print);
    EXPECT_EQ(s.steps(), before);
}

TEST(AudioEditor, DoubleClicksAddAndRemoveSlices) {
    Song s(warp_of({0, 24000, 48000, 72000}, {0, 24000, 50000, 72000}));
    Host h;
    const float wave_y = 180;
    auto before = s.steps();
    h.double_click(*s.a, {Host::x_of(0) + 1, wave_y});
    EXPECT_EQ(s.cuts().size(), 4u) << "slice 0 stays";
    EXPECT_EQ(s.steps(), before);
    // between markers: a cut where the pointer is, shifted by the slice's displacement
    h.double_click(*s.a, {Host::x_of(60000), wave_y});
    ASSERT_EQ(s.cuts().size(), 5u);
    EXPECT_NEAR(double(s.cuts()[3]), 58000, 100) << "the slice at 50000 plays from cut 48000";
    EXPECT_EQ(s.steps(), before + 1);
    // on the marker of slice 1: removed
    before = s.steps();
    h.double_click(*s.a, {Host::x_of(24000), wave_y});
    EXPECT_EQ(s.cuts().size(), 4u);
    EXPECT_EQ(s.cuts()[1], 48000);
    EXPECT_EQ(s.steps(), before + 1);
}

TEST(AudioEditor, SliceMenuAndResetTiming) {
    Song s;
    Host h;
    h.frame(*s.a);
    h.frame(*s.a);
    const auto reset = h.kit.rect_of("Reset timing");
    ASSERT_TRUE(reset);
    // disabled while no hit has moved: a click does nothing
    auto before = s.steps();
    h.pointer = reset->center();
    h.press([&] { h.frame(*s.a); });
    EXPECT_EQ(s.steps(), before);
    // a hit moved, then the right-click menu puts it back
    h.drag(*s.a, {Host::x_of(48000), Host::TOP + 9}, {Host::x_of(54000), Host::TOP + 9});
    EXPECT_EQ(s.places()[2], 54000);
    h.pointer = {Host::x_of(54000), 180};
    h.frame(*s.a);
    h.secondary = true;
    h.frame(*s.a);
    h.secondary = false;
    h.frame(*s.a);
    h.frame(*s.a);
    before = s.steps();
    h.click(*s.a, "Back where it was played");
    EXPECT_EQ(s.places()[2], 48000);
    EXPECT_EQ(s.steps(), before + 1);
    // moved again; Reset timing empties the places
    h.drag(*s.a, {Host::x_of(72000), Host::TOP + 9}, {Host::x_of(78000), Host::TOP + 9});
    before = s.steps();
    h.click(*s.a, "Reset timing");
    EXPECT_EQ(s.w().places, nullptr);
    EXPECT_EQ(s.steps(), before + 1);
}

TEST(AudioEditor, ViewZoomsAndScrollsWithinTheMaterial) {
    Song s;
    Host h;
    h.pointer = {600, 180};
    h.frame(*s.a);
    auto span = [&] {
        const auto v = wu::view_range(h.ctx, s.clip);
        return v ? v->second - v->first : 0.0;
    };
    EXPECT_DOUBLE_EQ(span(), 96000);
    // zooming in stops at 20 ms of frames
    h.mods = gui::Ctrl;
    for (int i = 0; i < 80; ++i) {
        h.wheel = {0, 3};
        h.frame(*s.a);
    }
    EXPECT_NEAR(span(), 960, 1e-6);
    // and out no further than the material and a tenth beyond it
    for (int i = 0; i < 80; ++i) {
        h.wheel = {0, -3};
        h.frame(*s.a);
    }
    // (the right end's stop at 1.1 times it takes the rest)
    EXPECT_NEAR(span(), 1.1 * 96000, 1e-6);
    h.mods = gui::NoMods;
    // scrolling at a span of a quarter stops at 0 and at 1.1 times the material
    for (int i = 0; i < 30; ++i) {
        h.mods = gui::Ctrl;
        h.wheel = {0, 3};
        h.frame(*s.a);
        if (span() <= 24000) break;
    }
    h.mods = gui::NoMods;
    for (int i = 0; i < 100; ++i) {
        h.wheel = {0, 5};
        h.frame(*s.a);
    }
    EXPECT_DOUBLE_EQ(wu::view_range(h.ctx, s.clip)->first, 0);
    for (int i = 0; i < 100; ++i) {
        h.wheel = {0, -5};
        h.frame(*s.a);
    }
    EXPECT_NEAR(wu::view_range(h.ctx, s.clip)->second, 1.1 * 96000, 1e-6);
}

// The dock's clip page of an audio region: the region's fields at the top
// and its editor 14 points under them, at every height and width of the
// dock; a dock too short for both cuts the editor off at its bottom (the
// fields never give the editor their place, nor does it stand beside them).
TEST(AudioEditor, TheClipPageStacksTheFieldsAboveTheEditorAtEveryDockSize) {
    struct Case {
        const char* what;
        gui::Vec2 dock;
        bool editor;  // its toolbar is in the dock
    };
    const Case cases[] = {
        {"tall", {1200, 700}, true},
        {"short and wide", {1500, 380}, true},
        {"tiny", {1200, 200}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song s;
        s.a->selected_track = s.a->project.tracks[0].id;
        s.a->editor_page = mixer::PAGE_CLIP;
        Host h;
        const gui::Rect dock{{0, 0}, c.dock};
        auto frame = [&] {
            gui::Input in = h.input();
            in.screen = c.dock;
            h.layer_frame(h.ctx, h.sink, in, [&](gui::Ui& ui) { mixer::inspector(*s.a, ui, dock, TH, &h.kit); });
        };
        for (int i = 0; i < 4; ++i) frame();
        const auto name = h.kit.rect_of("##clip-name"), muted = h.kit.rect_of("##clip-muted");
        ASSERT_TRUE(name) << "the fields are shown";
        ASSERT_TRUE(muted);
        EXPECT_LT(name->min.y, 90.0f) << "at the top, under the tabs";
        const auto quantize = h.kit.rect_of("Quantize 50%");
        EXPECT_EQ(quantize.has_value() && quantize->max.y <= c.dock.y, c.editor);
        if (quantize) {
            EXPECT_GT(quantize->min.y, muted->max.y + 14) << "the editor under the fields, not beside them";
        }
    }
}

}  // namespace audio_editor_test
