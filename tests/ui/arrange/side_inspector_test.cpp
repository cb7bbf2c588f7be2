// The side inspector driven by the pointer through the toolkit: the clip
// section's switches, picks and sliders, and the track section's switches,
// each an undo step (a slider one step when its drag ends).
#include <gtest/gtest.h>

#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/arrange/inspector.hpp"
#include "ui/imgui_glue.hpp"
#include "support/project_setup.hpp"

namespace inspector_test {

namespace si = ui::side_inspector;

// The inspector over (0, 0)-(260, 900), frame by frame.
struct Host : screen::Rig {
    gui::Context ctx;
    Host() : Rig({600, 600}) {}
    void frame(app::App& a) {
        gui::Input in = input();
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        si::show(a, ctx, kit, TH, {{0, 0}, {260, 900}});
        kit.render();
        ctx.end_frame();
    }
    // Clicks the middle of the item drawn with that label in the last frame.
    void click(app::App& a, const std::string& label) {
        const auto r = kit.rect_of(label);
        ASSERT_TRUE(r) << label;
        pointer = r->center();
        press([&] { frame(a); });
    }
    bool shows(const std::string& label) const { return kit.rect_of(label).has_value(); }
};

std::size_t steps(const app::App& a) { return a.session.history.undo_list().size(); }

model::Clip clip(app::App& a, std::int64_t start, std::int64_t len, bool midi) {
    model::Clip c;
    c.id = setup::project(a).next_id++;
    c.name = "Clip";
    c.start = start;
    c.len = len;
    if (midi) c.notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>{{60, 100, 0, 1000}});
    return c;
}

TEST(SideInspector, NothingSelectedShowsTheHintOnly) {
    nullapp::Scope s("inspector-empty");
    app::App a(s.quiet());
    Host h;
    h.frame(a);
    EXPECT_FALSE(h.shows("Muted"));
    EXPECT_FALSE(h.shows("Mute"));
    h.click(a, "\u00AB");
    EXPECT_FALSE(a.show_inspector) << "the header's button hides it";
}

TEST(SideInspector, ClipSectionFollowsWhatIsSelected) {
    nullapp::Scope s("inspector-clips");
    app::App a(s.quiet());
    setup::project(a).add_track();
    const auto audio = clip(a, 0, 48000, false), notes = clip(a, 96000, 48000, true);
    a.session.project.tracks[0].insert(audio, a.session.project.next_id);
    a.session.project.tracks[0].insert(notes, a.session.project.next_id);
    a.session.project.tracks[0].clips[0].muted = true;
    setup::commit(a);
    Host h;

    a.selected_clips = {audio.id};
    h.frame(a);
    EXPECT_TRUE(h.shows("##Gain dB"));
    EXPECT_FALSE(h.shows("Quantize")) << "an audio clip alone";
    a.selected_clips = {notes.id};
    h.frame(a);
    EXPECT_FALSE(h.shows("##Gain dB")) << "a MIDI clip alone";
    EXPECT_TRUE(h.shows("Quantize"));

    // some muted: shown unticked, ticking mutes both in one step
    a.selected_clips = {audio.id, notes.id};
    h.frame(a);
    auto before = steps(a);
    h.click(a, "Muted");
    EXPECT_TRUE(a.project.tracks[0].clips[0].muted);
    EXPECT_TRUE(a.project.tracks[0].clips[1].muted);
    EXPECT_EQ(steps(a), before + 1);

    // transpose the MIDI clip by an octave
    before = steps(a);
    h.click(a, "+12");
    EXPECT_EQ((*a.project.tracks[0].clips[1].notes)[0].pitch, 72);
    EXPECT_EQ(steps(a), before + 1);

    // "Track colour" with no clip coloured records nothing
    before = steps(a);
    h.click(a, "Track colour");
    EXPECT_EQ(steps(a), before);

    // the gain slider: a drag is one step when it ends, for the audio clips only
    const auto r = h.kit.rect_of("##Gain dB");
    ASSERT_TRUE(r);
    before = steps(a);
    h.pointer = {r->min.x + 10, r->center().y};
    h.frame(a);
    h.down = true;
    h.frame(a);
    for (int i = 0; i < 5; ++i) {
        h.pointer.x += 4;
        h.frame(a);
    }
    EXPECT_EQ(steps(a), before) << "nothing recorded while dragging";
    h.down = false;
    h.frame(a);
    h.frame(a);
    EXPECT_EQ(steps(a), before + 1);
    EXPECT_LT(a.project.tracks[0].clips[0].gain_db, 0.0f);
    EXPECT_EQ(a.project.tracks[0].clips[1].gain_db, 0.0f);
}

TEST(SideInspector, TrackSwitchesAndFolders) {
    nullapp::Scope s("inspector-track");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::project(a).add_track();
    setup::commit(a);
    const auto id = a.project.tracks[0].id;
    a.selected_track = id;
    Host h;
    h.frame(a);
    EXPECT_TRUE(h.shows("##Volume dB"));
    EXPECT_TRUE(h.shows("##insp-in" + std::to_string(id))) << "an audio track's input";
    auto before = steps(a);
    h.click(a, "Mute");
    EXPECT_TRUE(a.project.tracks[0].ch.mute);
    h.click(a, "Solo");
    EXPECT_TRUE(a.project.tracks[0].ch.solo);
    EXPECT_EQ(steps(a), before + 2);
    h.click(a, "New");
    EXPECT_TRUE(a.project.tracks[0].group) << "a group of the track alone";
    h.frame(a);
    EXPECT_TRUE(h.shows("Record arm")) << "the group's links";

    // a folder: its summary and its kind
    a.session.project.tracks[1].folder = model::Folder{};
    a.session.project.tracks[0].parent = a.project.tracks[1].id;
    setup::commit(a);
    a.selected_track = a.project.tracks[1].id;
    h.frame(a);
    EXPECT_EQ(si::folder_summary(a.project, a.project.tracks[1]), "Folder only \u00B7 1 track");
    h.click(a, "Make it a summing folder");
    EXPECT_TRUE(a.project.tracks[1].folder->bus);
    EXPECT_EQ(si::folder_summary(a.project, a.project.tracks[1]), "Summing into its bus \u00B7 1 track");
    h.frame(a);
    EXPECT_TRUE(h.shows("Make it a plain folder"));
}

// The Output row: its button lists "Master" and the buses from the mixer's
// Output menu; a pick routes the track as one undo step, and picking the
// output it has already records nothing.
TEST(SideInspector, OutputRowRoutesTheTrack) {
    nullapp::Scope s("inspector-output");
    app::App a(s.quiet());
    setup::project(a).add_track();
    const std::uint64_t bus = setup::project(a).add_bus();
    setup::project(a).bus(bus)->name = "Drums";
    setup::commit(a);
    const auto id = a.project.tracks[0].id;
    a.selected_track = id;
    Host h;
    h.frame(a);
    const std::string button = "##insp-out" + std::to_string(id);
    ASSERT_TRUE(h.shows(button));
    const auto before = steps(a);
    struct Case {
        const char* pick;
        model::Dest want;
        std::size_t more_steps;
    };
    const Case cases[] = {{"Drums", model::DestBus{bus}, 1}, {"Drums", model::DestBus{bus}, 1}, {"Master", model::DestMaster{}, 2}};
    for (const Case& c : cases) {
        h.click(a, button);
        h.frame(a);
        ASSERT_TRUE(h.shows("Master") && h.shows("Drums")) << "the list is open";
        h.click(a, c.pick);
        h.frame(a);
        EXPECT_EQ(a.project.tracks[0].ch.output, c.want) << c.pick;
        EXPECT_EQ(steps(a), before + c.more_steps) << c.pick;
        EXPECT_FALSE(h.shows("Drums")) << "the list closed";
    }
}

// A summing folder's bus has its own Output row: a pick there routes the
// bus, as one undo step, and the folder's bus is not offered to itself.
TEST(SideInspector, OutputRowRoutesAFoldersBus) {
    nullapp::Scope s("inspector-bus-output");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::project(a).add_track();
    const std::uint64_t fx = setup::project(a).add_bus();
    setup::project(a).bus(fx)->name = "FX";
    setup::project(a).tracks[1].folder = model::Folder{};
    setup::project(a).tracks[0].parent = a.project.tracks[1].id;
    setup::commit(a);
    a.session.set_folder_summing(a.project.tracks[1].id, true);
    ASSERT_TRUE(a.project.tracks[1].folder->bus);
    const std::uint64_t summing = *a.project.tracks[1].folder->bus;
    a.selected_track = a.project.tracks[1].id;
    Host h;
    h.frame(a);
    const std::string button = "##insp-bus-out" + std::to_string(summing);
    ASSERT_TRUE(h.shows(button)) << "the bus's output row";
    const auto before = steps(a);
    h.click(a, button);
    h.frame(a);
    ASSERT_TRUE(h.shows("Master") && h.shows("FX")) << "the list is open";
    EXPECT_FALSE(h.shows(a.project.bus(summing)->name)) << "the bus is not its own output";
    h.click(a, "FX");
    h.frame(a);
    EXPECT_EQ(a.project.bus(summing)->ch.output, model::Dest{model::DestBus{fx}});
    EXPECT_EQ(steps(a), before + 1);
}

TEST(SideInspector, Texts) {
    model::MidiIn in;
    in.channel = 10;
    EXPECT_EQ(si::midi_note(in), "Plays from All inputs \u00B7 ch 10 when selected or armed");
    in.channel = 0;
    in.port = "Keys";
    EXPECT_EQ(si::midi_note(in), "Plays from Keys when selected or armed");
    nullapp::Scope s("inspector-texts");
    app::App a(s.quiet());
    model::Track t;
    t.input = 40;
    EXPECT_EQ(si::input_text(a, t), "In 41") << "no choice matches";
    t.input = 0;
    t.stereo_in = true;
    EXPECT_EQ(si::input_text(a, t), "In 1+2");
}

}  // namespace inspector_test
