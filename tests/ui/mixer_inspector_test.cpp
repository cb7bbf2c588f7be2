// The dock's pages under their tabs, headless: the tabs a channel gets, the
// channel shown (the one picked last, a summing folder's bus), a click on a
// tab, the instrument page while editors float, and the channel page's
// order choices, each one undo step.
#include <gtest/gtest.h>

#include <algorithm>

#include "../gui/harness.hpp"
#include "null_app.hpp"
#include "ui/inspector.hpp"
#include "ui/mixer/mixer.hpp"

namespace {

using gui::Rect;

// An audio track, a Ferrovox track and a bus; the dock 1200 x 380 points.
struct Dock {
    nullapp::Scope s{"mixer-inspector"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    std::uint64_t audio = 0, synth = 0, bus = 0;
    Dock() {
        h.in.screen = {1200, 380};
        audio = a->project.add_track();
        synth = a->project.add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
        bus = a->project.add_bus();
        a->commit();
    }
    bool drawn = false;
    void frame() {
        h.frame([&](gui::Ui& ui) { drawn = mixer::inspector(*a, ui, {{0, 0}, h.in.screen}, t, nullptr); });
    }
    std::vector<std::string> labels(const model::Node& n) const {
        std::vector<std::string> out;
        for (const auto& tab : mixer::page_tabs(*a, n)) out.push_back(tab.label);
        return out;
    }
    // Clicks the tab of a page where the last frame drew it.
    void click_tab(std::uint8_t page) {
        const auto* placed = h.ctx.find<std::vector<std::pair<std::uint8_t, Rect>>>(mixer::page_tabs_id());
        ASSERT_TRUE(placed);
        const auto it = std::find_if(placed->begin(), placed->end(), [&](const auto& p) { return p.first == page; });
        ASSERT_NE(it, placed->end()) << "no tab for page " << int(page);
        h.click(it->second.center(), [&](gui::Ui& ui) { mixer::inspector(*a, ui, {{0, 0}, h.in.screen}, t, nullptr); });
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
};

}  // namespace

TEST(InspectorPages, TabsOfEachKindOfChannel) {
    Dock d;
    model::Project& p = d.a->project;
    p.tracks[0].name = "Vox";
    p.bus(d.bus)->name = "Verb";
    p.tracks[0].ch.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Echo"), {}}, {p.take_id(), true, *insert::Fx::of_kind("Eq"), {}}};
    struct Case {
        model::Node node;
        std::vector<std::string> want;
    };
    const std::string synth_name = p.track(d.synth)->name;
    for (const Case& c : {Case{model::NodeTrack{d.audio}, {"Channel  \u00B7  Vox", "Inserts (2)", "Clip"}},
                          Case{model::NodeTrack{d.synth}, {"Channel  \u00B7  " + synth_name, "Inserts (0)", "Ferrovox", "Clip"}},
                          Case{model::NodeBus{d.bus}, {"Channel  \u00B7  Verb", "Inserts (0)", "Clip"}},
                          Case{model::NodeMaster{}, {"Channel  \u00B7  Master", "Inserts (0)", "Clip"}}})
        EXPECT_EQ(d.labels(c.node), c.want);
    // the first selected clip decides between Clip and Note
    model::Clip notes;
    notes.id = p.take_id();
    notes.len = 1000;
    notes.notes = std::make_shared<const std::vector<midi::Note>>();
    std::uint64_t next = p.next_id;
    p.track(d.synth)->insert(notes, next);
    p.next_id = next;
    d.a->selected_clips = {notes.id};
    EXPECT_EQ(d.labels(model::NodeMaster{}).back(), "Note");
}

TEST(InspectorPages, ShowsTheChannelPickedLast) {
    Dock d;
    app::App& a = *d.a;
    EXPECT_FALSE(mixer::inspected(a)) << "nothing picked";
    d.frame();
    EXPECT_FALSE(d.drawn);
    a.selected_track = d.synth;
    ASSERT_TRUE(mixer::inspected(a));
    EXPECT_EQ(*mixer::inspected(a), model::Node(model::NodeTrack{d.synth}));
    a.dock_view = 1;
    a.editor_page = mixer::PAGE_INSTRUMENT;
    d.frame();
    EXPECT_TRUE(d.drawn);
    // the bus picked in the mixer: no instrument page, the channel page instead
    a.focus = model::NodeBus{d.bus};
    d.frame();
    EXPECT_EQ(a.editor_page, mixer::PAGE_CHANNEL);
    // a track selected in the arrangement since is the one shown
    a.selected_track = d.audio;
    d.frame();
    EXPECT_EQ(*a.focus, model::Node(model::NodeTrack{d.audio}));
    // a folder that sums to a bus stands for its bus; a deleted channel for nothing
    const std::uint64_t folder = a.project.make_folder({d.audio}, "Group", true);
    a.focus = model::NodeTrack{folder};
    const model::Track* f = a.project.track(folder);
    ASSERT_TRUE(f && f->folder && f->folder->bus);
    EXPECT_EQ(*mixer::inspected(a), model::Node(model::NodeBus{*f->folder->bus}));
    a.focus = model::NodeBus{987654};
    a.selected_track.reset();
    EXPECT_FALSE(mixer::inspected(a));
}

TEST(InspectorPages, TabClicksAndTheFloatingInstrument) {
    Dock d;
    app::App& a = *d.a;
    a.selected_track = d.synth;
    a.editor_page = mixer::PAGE_CHANNEL;
    d.frame();
    d.frame();
    const std::size_t before = d.steps();
    d.click_tab(mixer::PAGE_INSERTS);
    EXPECT_EQ(a.editor_page, mixer::PAGE_INSERTS);
    d.click_tab(mixer::PAGE_CLIP);
    EXPECT_EQ(a.editor_page, mixer::PAGE_CLIP);
    // editors in windows of their own: the tab opens the instrument's window once
    a.settings.plugin_windows = app::PluginWindows::Floating;
    d.click_tab(mixer::PAGE_INSTRUMENT);
    EXPECT_EQ(a.editor_page, mixer::PAGE_INSTRUMENT);
    d.click_tab(mixer::PAGE_INSTRUMENT);
    ASSERT_EQ(a.float_wins.size(), 1u);
    EXPECT_EQ(a.float_wins[0], prefs::FloatWin::inst(d.synth));
    EXPECT_EQ(d.steps(), before) << "changing pages records nothing";
}

TEST(InspectorPages, OrderChoicesAreOneStepEach) {
    Dock d;
    app::App& a = *d.a;
    a.selected_track = d.audio;
    a.editor_page = mixer::PAGE_CHANNEL;
    d.frame();
    d.frame();
    const auto* placed = d.h.ctx.find<std::vector<Rect>>(mixer::channel_page_id().with("order"));
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->size(), 4u);
    const std::vector<Rect> at = *placed;
    const model::Channel& ch = a.project.track(d.audio)->ch;
    auto click = [&](std::size_t i) {
        d.h.click(at[i].center(), [&](gui::Ui& ui) { mixer::inspector(a, ui, {{0, 0}, d.h.in.screen}, d.t, nullptr); });
    };
    const std::size_t before = d.steps();
    click(1);  // "Comp > EQ"
    EXPECT_TRUE(ch.comp_first);
    EXPECT_EQ(d.steps(), before + 1);
    click(1);  // already chosen: nothing
    EXPECT_EQ(d.steps(), before + 1);
    click(3);  // "Post inserts"
    EXPECT_TRUE(ch.dyn_post);
    EXPECT_TRUE(ch.comp_first) << "the other choice stays";
    EXPECT_EQ(d.steps(), before + 2);
    a.session.undo();
    EXPECT_FALSE(a.project.track(d.audio)->ch.dyn_post);
    EXPECT_TRUE(a.project.track(d.audio)->ch.comp_first);
}
