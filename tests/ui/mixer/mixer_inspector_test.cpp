// The dock's pages under their tabs, headless: the tabs a channel gets, the
// channel shown (the one picked last, a summing folder's bus), a click on a
// tab, the instrument page while editors float, and the channel page's
// order choices and compressor, each gesture one undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>

#include "../gui/harness.hpp"
#include "screen.hpp"
#include "app/start.hpp"
#include "instruments/padmora/params.hpp"
#include "model/project_file.hpp"
#include "null_app.hpp"
#include "ui/inspector.hpp"
#include "ui/instruments/piano_roll.hpp"
#include "ui/main_view.hpp"
#include "ui/mixer/compare.hpp"
#include "ui/mixer/mixer.hpp"
#include "support/env.hpp"
#include "support/project_setup.hpp"
#include "wait_for.hpp"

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
        audio = setup::project(*a).add_track();
        synth = setup::project(*a).add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
        bus = setup::project(*a).add_bus();
        setup::commit(*a);
    }
    bool drawn = false;
    void draw(gui::Ui& ui) { drawn = mixer::inspector(*a, ui, {{0, 0}, h.in.screen}, t, nullptr); }
    void frame() {
        h.frame([&](gui::Ui& ui) { draw(ui); });
    }
    void click(gui::Vec2 p) {
        h.click(p, [&](gui::Ui& ui) { draw(ui); });
    }
    // Presses at `from`, moves `dy` points a frame for `steps` frames (calling
    // `each` with the step after it), releases.
    void drag(gui::Vec2 from, float dy, int steps, const std::function<void(int)>& each = {}) {
        h.move(from);
        frame();
        h.press();
        for (int i = 1; i <= steps; ++i) {
            h.move({from.x, from.y + dy * float(i)});
            frame();
            if (each) each(i);
        }
        h.release();
        frame();
    }
    // The channel page of a track, laid out.
    void show_channel(std::uint64_t track) {
        a->selected_track = track;
        a->editor_page = mixer::PAGE_CHANNEL;
        frame();
        frame();
    }
    // Where the last frame put the control of a section ("eq", "comp").
    std::optional<gui::Vec2> control(const char* section, const std::string& label) const {
        if (const auto* placed = h.ctx.find<std::vector<std::pair<std::string, Rect>>>(mixer::channel_page_id().with(section)))
            for (const auto& [l, r] : *placed)
                if (l == label) return r.center();
        return std::nullopt;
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
        click(it->second.center());
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
};

}  // namespace

TEST(InspectorPages, TabsOfEachKindOfChannel) {
    Dock d;
    model::Project& p = setup::project(*d.a);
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

// The clip page by the selection: the clip's fields (they measure their
// height for the audio editor below) or the piano roll alone, the first
// selected clip deciding when both kinds are selected.
TEST(InspectorPages, ClipPageFollowsTheFirstSelectedClip) {
    model::Clip audio_clip;
    audio_clip.len = 1000;
    model::Clip notes_a = audio_clip, notes_b = audio_clip;
    notes_a.notes = notes_b.notes = std::make_shared<const std::vector<midi::Note>>();
    notes_b.start = 2000;
    enum Sel { AUDIO, NOTES_A, NOTES_B };
    struct Case {
        const char* what;
        std::vector<Sel> selected;
        std::optional<Sel> roll;  // the clip the piano roll shows; none: the clip's fields instead
    };
    for (const Case& c : {Case{"nothing selected", {}, std::nullopt}, Case{"an audio clip", {AUDIO}, std::nullopt},
                          Case{"a MIDI clip", {NOTES_A}, NOTES_A},
                          Case{"an audio clip, then a MIDI clip", {AUDIO, NOTES_A}, std::nullopt},
                          Case{"a MIDI clip, then an audio clip", {NOTES_A, AUDIO}, NOTES_A},
                          Case{"the later of two MIDI clips first", {NOTES_B, NOTES_A}, NOTES_B}}) {
        SCOPED_TRACE(c.what);
        Dock d;
        model::Project& p = setup::project(*d.a);
        std::uint64_t ids[3] = {};
        for (auto [sel, clip, track] : {std::tuple{AUDIO, audio_clip, d.audio}, std::tuple{NOTES_A, notes_a, d.synth},
                                        std::tuple{NOTES_B, notes_b, d.synth}}) {
            clip.id = ids[sel] = p.take_id();
            std::uint64_t next = p.next_id;
            p.track(track)->insert(clip, next);
            p.next_id = next;
        }
        d.a->selected_track = d.synth;
        d.a->dock_view = 1;
        d.a->editor_page = mixer::PAGE_CLIP;
        for (Sel s : c.selected) d.a->selected_clips.push_back(ids[s]);
        screen::Rig rig;
        gui::RecordingSink sink;
        for (int i = 0; i < 3; ++i) {
            gui::Input in = rig.input();
            in.screen = d.h.in.screen;
            rig.layer_frame(d.h.ctx, sink, in, [&](gui::Ui& ui) { mixer::inspector(*d.a, ui, {{0, 0}, in.screen}, d.t, &rig.kit); });
        }
        const float* fields_h = d.h.ctx.find<float>(gui::Id::root().with("inspector-clip-fields-h"));
        const bool fields = fields_h && *fields_h > 0;
        const auto& roll = instrument_ui::piano_roll_state(d.h.ctx);
        if (c.roll) {
            EXPECT_FALSE(fields) << "the piano roll takes the page alone";
            EXPECT_TRUE(rig.find("clip-muted") == std::nullopt);
            EXPECT_EQ(roll.clip, ids[*c.roll]);
        } else {
            EXPECT_TRUE(fields) << "the clip's fields are drawn";
            EXPECT_FALSE(roll.clip) << "no piano roll";
        }
        // (the fields of one audio clip have its mute switch; of several, a note saying so)
        if (c.selected.size() == 1) EXPECT_EQ(rig.find("clip-muted").has_value(), !c.roll);
    }
}

TEST(InspectorPages, ShowsTheChannelPickedLast) {
    Dock d;
    app::App& a = *d.a;
    EXPECT_FALSE(mixer::inspected(a)) << "nothing picked";
    // an effect shown on the inserts page before a channel is picked: its channel
    model::Channel& verb = setup::project(a).bus(d.bus)->ch;
    verb.inserts.push_back({setup::project(a).take_id(), true, *insert::Fx::of_kind("Echo"), {}});
    a.shown_insert = verb.inserts.back().id;
    a.editor_page = mixer::PAGE_INSERTS;
    a.selected_track = d.audio;
    ASSERT_TRUE(mixer::inspected(a));
    EXPECT_EQ(*mixer::inspected(a), model::Node(model::NodeBus{d.bus}));
    a.selected_track.reset();
    a.shown_insert.reset();
    a.editor_page = 0;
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
    const std::uint64_t folder = setup::project(a).make_folder({d.audio}, "Group", true);
    a.focus = model::NodeTrack{folder};
    const model::Track* f = a.project.track(folder);
    ASSERT_TRUE(f && f->folder && f->folder->bus);
    EXPECT_EQ(*mixer::inspected(a), model::Node(model::NodeBus{*f->folder->bus}));
    a.focus = model::NodeBus{987654};
    a.selected_track.reset();
    EXPECT_FALSE(mixer::inspected(a));
}

// A track selected in the arrangement while the dock shows the mixer is
// not taken for a new selection later: the channel whose EQ key is pressed
// in the mixer afterwards is the one the dock shows, and its instrument
// page, however it is opened, shows that track's instrument.
TEST(InspectorPages, AChannelPickedInTheMixerAfterASelectionIsShown) {
    Dock d;
    app::App& a = *d.a;
    const std::uint64_t other = setup::project(a).add_instrument_track(app::default_instrument(*app::instrument_kind("Padmora")));
    setup::commit(a);
    auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, d.t); };
    d.h.in.screen = {1480, 920};
    a.dock_open = true;
    a.show_instrument(d.synth);
    d.h.frame(draw);
    d.h.frame(draw);
    ASSERT_EQ(mixer::inspected(a), model::Node(model::NodeTrack{d.synth}));
    // the dock switched to the mixer; another track selected in the arrangement
    a.dock_view = 0;
    d.h.frame(draw);
    a.selected_track = other;
    d.h.frame(draw);
    // the first track's EQ key in the mixer
    a.focus = model::NodeTrack{d.synth};
    a.editor_page = mixer::PAGE_CHANNEL;
    a.dock_view = 1;
    d.h.frame(draw);
    d.h.frame(draw);
    ASSERT_EQ(mixer::inspected(a), model::Node(model::NodeTrack{d.synth})) << "the channel picked last is shown";
    ASSERT_EQ(a.selected_track, other);
    // the instrument page opened by another view, the selection left as it was:
    // the page is the inspected track's, whose instrument names its tab
    a.editor_page = mixer::PAGE_INSTRUMENT;
    d.h.frame(draw);
    EXPECT_EQ(d.labels(model::NodeTrack{d.synth})[2], "Ferrovox");
    const std::optional<mixer::Shown> first = mixer::shown(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, d.synth);
    EXPECT_EQ(first->title, "Ferrovox");
    a.editor_page = mixer::PAGE_CHANNEL;
    d.h.frame(draw);
    const auto* placed = d.h.ctx.find<std::vector<std::pair<std::uint8_t, Rect>>>(mixer::page_tabs_id());
    ASSERT_TRUE(placed);
    const auto tab = std::find_if(placed->begin(), placed->end(), [](const auto& p) { return p.first == mixer::PAGE_INSTRUMENT; });
    ASSERT_NE(tab, placed->end()) << "the inspected track has an instrument tab";
    d.h.click(tab->second.center(), draw);
    d.h.frame(draw);
    EXPECT_EQ(a.editor_page, mixer::PAGE_INSTRUMENT);
    EXPECT_EQ(mixer::inspected(a), model::Node(model::NodeTrack{d.synth}));
    const std::optional<mixer::Shown> s = mixer::shown(a);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, d.synth) << "the instrument page shows the inspected track's instrument";
    EXPECT_EQ(s->title, "Ferrovox");
}

TEST(InspectorPages, TabClicksAndTheFloatingInstrument) {
    Dock d;
    app::App& a = *d.a;
    d.show_channel(d.synth);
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
    d.show_channel(d.audio);
    const auto* placed = d.h.ctx.find<std::vector<Rect>>(mixer::channel_page_id().with("order"));
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->size(), 4u);
    const std::vector<Rect> at = *placed;
    const model::Channel& ch = a.project.track(d.audio)->ch;
    auto click = [&](std::size_t i) { d.click(at[i].center()); };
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

// The compressor's knob texts at the ends and the turning points of their ranges.
TEST(InspectorPages, CompressorKnobTexts) {
    struct Case {
        const char* label;
        float value;
        const char* text;
    };
    const auto& knobs = mixer::comp_knobs();
    for (const Case& c : {Case{"Attack", 0.5f, "500 \u00B5s"}, Case{"Attack", 10, "10.0 ms"}, Case{"Attack", 1, "1.0 ms"},
                          Case{"Range", 60, "Off"}, Case{"Range", 12, "12.0 dB"}, Case{"Look", 0, "Off"}, Case{"SC HPF", 0, "Off"},
                          Case{"SC HPF", 120, "120 Hz"}, Case{"SC LPF", 0, "Off"}, Case{"SC LPF", 8000, "8.0 kHz"}, Case{"Bell dB", 0.04f, "Off"},
                          Case{"Bell dB", -3, "-3.0"}, Case{"Thresh", -60, "-inf"}, Case{"Thresh", -18, "-18.0 dB"}, Case{"Ratio", 4, "4.0:1"},
                          Case{"Mix", 0.5f, "50%"}}) {
        const auto k = std::find_if(knobs.begin(), knobs.end(), [&](const mixer::CompKnob& k) { return std::string(k.label) == c.label; });
        ASSERT_NE(k, knobs.end()) << c.label;
        EXPECT_EQ(k->text(c.value), c.text) << c.label << " " << c.value;
    }
    EXPECT_EQ(knobs.size(), 16u);
    // a clean compressor at -20 dB, 4:1, no knee: unity below, a quarter of the slope above
    comp::Comp c;
    c.on = true;
    c.mode = comp::Mode::Clean;
    c.threshold_db = -20;
    c.ratio = 4;
    c.knee_db = 0;
    for (double in : {-50.0, -30.0, -21.0}) EXPECT_NEAR(mixer::comp_curve_db(c, in), in, 1e-3) << in;
    EXPECT_NEAR(mixer::comp_curve_db(c, 0), -15.0, 1e-3);
    EXPECT_NEAR(mixer::comp_curve_db(c, -8), -17.0, 1e-3);
}

// Side-chain sources: every other track, a drum machine's pads and a
// sampler kit's filled pads by note, indented under their track.
TEST(InspectorPages, SideChainSources) {
    Dock d;
    model::Project& p = setup::project(*d.a);
    p.tracks[0].name = "Vox";
    sampler::KitParams kit = sampler::KitParams::defaults();
    kit.pads[36].source = 7;
    kit.pads[38].source = 8;
    kit.pads[38].name = "Snare";
    kit.pads[40].name = "No sample";
    const std::uint64_t drums = p.add_instrument_track(instrument::Instrument::of(kit));
    p.track(drums)->name = "Kit";
    const auto sources = mixer::sidechain_sources(p, d.audio);
    std::vector<std::string> labels;
    for (const auto& s : sources) labels.push_back(s.label);
    const std::string synth = p.track(d.synth)->name;
    EXPECT_EQ(labels, (std::vector<std::string>{synth, "Kit", "    Kit \u00B7 C1", "    Kit \u00B7 Snare (D1)"}));
    EXPECT_EQ(sources[3].pad, std::optional<std::uint8_t>(38));
    EXPECT_EQ(mixer::sidechain_sources(p, std::nullopt).front().label, "Vox") << "a bus or the master hears every track";
    comp::Comp c;
    EXPECT_EQ(mixer::sidechain_text(sources, c), "None (own signal)");
    c.sidechain = drums;
    c.sc_pad = 38;
    EXPECT_EQ(mixer::sidechain_text(sources, c), "Kit \u00B7 Snare (D1)");
    c.sidechain = 424242;
    EXPECT_EQ(mixer::sidechain_text(sources, c), "Missing track");
}

// The channel page's compressor lays its controls out in a narrow column:
// the character keys at least 52 x 20 in rows that wrap within 250 points,
// the knobs 42 wide, the switches wrapping too, and no control over another.
TEST(InspectorPages, CompressorColumnWraps) {
    Dock d;
    d.show_channel(d.audio);
    const auto* placed = d.h.ctx.find<std::vector<std::pair<std::string, Rect>>>(mixer::channel_page_id().with("comp"));
    ASSERT_TRUE(placed);
    std::map<std::string, Rect> at;
    for (const auto& [l, r] : *placed) at[l] = r;
    ASSERT_FALSE(placed->empty());
    float x0 = placed->front().second.min.x;  // the section's left edge
    for (const auto& [l, r] : *placed) x0 = std::min(x0, r.min.x);
    std::set<float> key_rows;
    for (const mixer::CompMode& m : mixer::comp_modes()) {
        ASSERT_TRUE(at.count(m.label)) << m.label;
        const Rect r = at[m.label];
        EXPECT_GE(r.width(), 52) << m.label;
        EXPECT_GE(r.height(), 20) << m.label;
        EXPECT_LE(r.max.x, x0 + 250) << m.label << " runs past the row's width";
        key_rows.insert(r.min.y);
    }
    EXPECT_GT(key_rows.size(), 1u) << "six keys of 52 points need more than one row of 250";
    for (const mixer::CompKnob& k : mixer::comp_knobs()) {
        ASSERT_TRUE(at.count(k.label)) << k.label;
        EXPECT_EQ(at[k.label].width(), 42) << k.label;
    }
    std::set<float> switch_rows;
    for (const char* l : {"Auto release", "Auto gain", "Stereo link", "Mid/Side", "Delta"}) {
        ASSERT_TRUE(at.count(l)) << l;
        EXPECT_LE(at[l].max.x, x0 + 250) << l;
        switch_rows.insert(at[l].min.y);
    }
    EXPECT_GT(switch_rows.size(), 1u);
    for (std::size_t i = 0; i < placed->size(); ++i)
        for (std::size_t j = i + 1; j < placed->size(); ++j) {
            const Rect& a = (*placed)[i].second;
            const Rect& b = (*placed)[j].second;
            const bool apart = a.max.x <= b.min.x || b.max.x <= a.min.x || a.max.y <= b.min.y || b.max.y <= a.min.y;
            EXPECT_TRUE(apart) << (*placed)[i].first << " over " << (*placed)[j].first;
        }
}

// The channel page's compressor: a knob drag is heard at once and is one
// undo step, a double-click resets, a character or a switch is a step.
TEST(InspectorPages, CompressorGestures) {
    Dock d;
    app::App& a = *d.a;
    d.show_channel(d.audio);
    std::map<std::string, gui::Vec2> where;
    for (const char* l : {"Thresh", "VCA", "Auto gain", "Off"}) {
        const auto at = d.control("comp", l);
        ASSERT_TRUE(at) << l;
        where[l] = *at;
    }
    const comp::Comp& c = a.project.track(d.audio)->ch.comp;
    const std::size_t before = d.steps();
    const float start = c.threshold_db;
    d.drag(where["Thresh"], -6, 5, [&](int i) {
        if (i == 3) {
            EXPECT_GT(c.threshold_db, start) << "heard while dragging";
        }
    });
    EXPECT_GT(c.threshold_db, start);
    EXPECT_EQ(d.steps(), before + 1) << "one step for the drag";
    d.click(where["Thresh"]);
    d.click(where["Thresh"]);
    EXPECT_FLOAT_EQ(c.threshold_db, -18.0f) << "double-click resets";
    EXPECT_EQ(d.steps(), before + 2);
    d.h.in.time += 1;
    d.click(where["VCA"]);
    EXPECT_EQ(c.mode, comp::Mode::Vca);
    d.click(where["Auto gain"]);
    EXPECT_TRUE(c.auto_gain);
    d.click(where["Off"]);
    EXPECT_TRUE(c.on);
    EXPECT_EQ(d.steps(), before + 5);
    a.session.undo();
    EXPECT_FALSE(a.project.track(d.audio)->ch.comp.on);
}

// The channel page's compressor key is a drop-down: its own signal, then
// every source by label (a drum kit's pads under their track), at least 220
// points wide. A click on a
// row keys the compressor in one undo step, End and Enter the last source,
// and Escape closes the list without a change.
TEST(InspectorPages, CompressorKeyIsPickedFromADropDown) {
    Dock d;
    app::App& a = *d.a;
    sampler::KitParams kit = sampler::KitParams::defaults();
    kit.pads[38].source = 8;
    kit.pads[38].name = "Snare";
    const std::uint64_t drums = setup::project(a).add_instrument_track(instrument::Instrument::of(kit));
    setup::commit(a);
    const auto sources = mixer::sidechain_sources(a.project, d.audio);
    ASSERT_GE(sources.size(), 3u);
    d.show_channel(d.audio);
    const auto key = d.control("comp", "Side chain");
    ASSERT_TRUE(key);
    const comp::Comp& c = a.project.track(d.audio)->ch.comp;
    const auto rows = [&] { return harness::popup_rows(d.h, [&] { d.frame(); }); };
    d.click(*key);
    ASSERT_TRUE(d.h.ctx.any_popup());
    EXPECT_EQ(rows().size(), sources.size() + 1) << "its own signal and every source";
    EXPECT_GE(rows().front().width(), 220 - 8) << "the list is at least 220 points wide, its rows 4 points inside";
    d.h.key(gui::Key::Escape);
    d.frame();
    EXPECT_FALSE(d.h.ctx.any_popup());
    EXPECT_FALSE(c.sidechain) << "Escape changes nothing";
    const std::size_t before = d.steps();
    for (std::size_t i = 1; i <= sources.size(); ++i) {
        d.click(*key);
        ASSERT_TRUE(d.h.ctx.any_popup());
        d.click(rows()[i].center());
        EXPECT_FALSE(d.h.ctx.any_popup()) << "a pick closes the list";
        ASSERT_TRUE(c.sidechain) << "row " << i;
        EXPECT_EQ(*c.sidechain, sources[i - 1].track) << "row " << i;
        EXPECT_EQ(c.sc_pad, sources[i - 1].pad) << "row " << i;
        EXPECT_EQ(d.steps(), before + 1) << "row " << i << ": one undo step";
        a.session.undo();
        EXPECT_FALSE(a.project.track(d.audio)->ch.comp.sidechain);
    }
    d.click(*key);
    d.h.key(gui::Key::End);
    d.frame();
    d.h.key(gui::Key::Enter);
    d.frame();
    ASSERT_TRUE(c.sidechain);
    EXPECT_EQ(*c.sidechain, drums);
    EXPECT_EQ(c.sc_pad, std::optional<std::uint8_t>(38)) << "the last: the kit's snare pad";
    EXPECT_EQ(d.steps(), before + 1);
}

// The flags the compressor's controls raise in the frame of a click: a key
// or a switch is a whole edit (both), a pick from the key's drop-down ends
// the edit alone (finished) and is still kept, in one undo step.
TEST(InspectorPages, CompressorClicksRaiseTheirFlags) {
    Dock d;
    app::App& a = *d.a;
    d.show_channel(d.audio);
    const comp::Comp& c = a.project.track(d.audio)->ch.comp;
    const auto flags = [&] {
        const auto* f = d.h.ctx.find<mixer::SectionFlags>(mixer::channel_page_id().with("comp").with("flags"));
        return f ? *f : mixer::SectionFlags{true, false};
    };
    struct Case {
        const char* control;
        std::function<bool()> done;  // the click's edit is in the project
    };
    const std::vector<Case> keys{
        {"Off", [&] { return c.on; }},
        {"FET", [&] { return c.mode == comp::Mode::Fet; }},
        {"Listen", [&] { return c.sc_listen; }},
        {"Auto release", [&] { return c.auto_release; }},
        {"Mid/Side", [&] { return c.mid_side; }},
    };
    for (const Case& k : keys) {
        SCOPED_TRACE(k.control);
        const auto at = d.control("comp", k.control);
        ASSERT_TRUE(at);
        const std::size_t before = d.steps();
        d.click(*at);
        ASSERT_TRUE(k.done());
        EXPECT_TRUE(flags().changed);
        EXPECT_TRUE(flags().finished);
        EXPECT_EQ(d.steps(), before + 1);
        d.h.in.time += 1;  // no double-click with the next
    }
    const auto sources = mixer::sidechain_sources(a.project, d.audio);
    ASSERT_FALSE(sources.empty());
    const auto key = d.control("comp", "Side chain");
    ASSERT_TRUE(key);
    const std::size_t before = d.steps();
    d.click(*key);
    ASSERT_TRUE(d.h.ctx.any_popup());
    EXPECT_FALSE(flags().changed) << "opening the list edits nothing";
    EXPECT_FALSE(flags().finished);
    const auto rows = harness::popup_rows(d.h, [&] { d.frame(); });
    ASSERT_GE(rows.size(), 2u);
    d.click(rows[1].center());
    ASSERT_TRUE(c.sidechain);
    EXPECT_EQ(*c.sidechain, sources.front().track);
    EXPECT_FALSE(flags().changed) << "a pick moves nothing through a gesture";
    EXPECT_TRUE(flags().finished);
    EXPECT_EQ(d.steps(), before + 1);
}

// The channel page's EQ: a band's key selects it, its knobs and the graph's
// handle edit it (one undo step each), a double-click on the handle switches
// the band, Reset flattens every band and keeps On and HQ; a pass band has
// a slope and no gain.
TEST(InspectorPages, EqBandsAndSwitches) {
    Dock d;
    app::App& a = *d.a;
    eq::Eq& live = setup::project(a).track(d.audio)->ch.eq;
    live.bands[3].db = 5;
    live.hq = false;
    setup::commit(a);
    d.show_channel(d.audio);
    auto at = [&](const std::string& label) { return d.control("eq", label); };
    const eq::Eq& e = a.project.track(d.audio)->ch.eq;
    const std::size_t before = d.steps();
    // the second bell is band 3, "2"
    ASSERT_TRUE(at("2"));
    d.click(*at("2"));
    EXPECT_TRUE(at("Gain") && at("Q") && at("Freq"));
    EXPECT_FALSE(at("Slope")) << "a bell has no slope";
    d.drag(*at("Gain"), 5, 4);
    EXPECT_LT(e.bands[3].db, 5.0f) << "dragged down";
    EXPECT_EQ(d.steps(), before + 1);
    // the handle: a double-click switches the band off
    const auto* plot = d.h.ctx.find<Rect>(mixer::channel_page_id().with("eq-plot"));
    ASSERT_TRUE(plot);
    EXPECT_FLOAT_EQ(plot->width(), 480.0f);
    EXPECT_FLOAT_EQ(plot->height(), 150.0f);
    const gui::Vec2 handle{mixer::graph_x(*plot, e.bands[3].hz), mixer::graph_y(*plot, e.bands[3].db)};
    d.h.in.time += 1;
    d.click(handle);
    d.click(handle);
    EXPECT_FALSE(e.bands[3].on);
    EXPECT_EQ(d.steps(), before + 2);
    // the handle dragged far up and far down: the gain goes over the whole
    // ±24 dB the Gain knob turns, the band back on
    for (const float to : {24.0f, -24.0f}) {
        d.h.in.time += 1;
        const gui::Vec2 from{mixer::graph_x(*plot, e.bands[3].hz), mixer::graph_y(*plot, e.bands[3].db)};
        d.h.move(from);
        d.frame();
        d.h.press();
        d.frame();
        for (int i = 1; i <= 10; ++i) {
            d.h.move({from.x, from.y + (to > 0 ? -1.0f : 1.0f) * plot->height() / 4 * float(i)});
            d.frame();
        }
        d.h.release();
        d.frame();
        EXPECT_FLOAT_EQ(e.bands[3].db, to);
        EXPECT_TRUE(e.bands[3].on);
    }
    // (both drags undone: the band off again)
    d.a->session.undo();
    d.a->session.undo();
    ASSERT_FALSE(e.bands[3].on);
    // the low-pass band: a slope, no gain
    d.h.in.time += 1;
    d.click(*at("LP"));
    EXPECT_FALSE(at("Gain"));
    // its slope from a drop-down: the four slopes, the band's own chosen
    ASSERT_TRUE(at("Slope"));
    const auto rows = [&] { return harness::popup_rows(d.h, [&] { d.frame(); }); };
    d.click(*at("Slope"));
    ASSERT_TRUE(d.h.ctx.any_popup());
    ASSERT_EQ(rows().size(), 4u) << "12, 24, 36 and 48 dB/oct";
    ASSERT_EQ(e.bands[7].slope, 2) << "a new low-pass falls 24 dB/oct";
    d.click(rows()[2].center());
    EXPECT_FALSE(d.h.ctx.any_popup()) << "a pick closes the list";
    EXPECT_EQ(e.bands[7].slope, 3) << "36 dB/oct";
    EXPECT_EQ(d.steps(), before + 3) << "the pick is one undo step";
    // Reset: every band flat as new, On and HQ as they were
    d.click(*at("Reset"));
    EXPECT_EQ(e.bands, eq::default_bands());
    EXPECT_FALSE(e.hq);
    EXPECT_EQ(d.steps(), before + 4);
    d.click(*at("HQ"));
    EXPECT_TRUE(e.hq);
}

// A channel name of any length leaves the EQ header's switches and output
// gain their room in the section: the name is shortened to what is left.
TEST(InspectorPages, ALongChannelNameLeavesTheEqSwitchesTheirRoom) {
    for (const std::size_t length : {std::size_t(5), std::size_t(90)}) {
        Dock d;
        app::App& a = *d.a;
        setup::project(a).track(d.audio)->name = std::string(length, 'W');
        setup::commit(a);
        d.show_channel(d.audio);
        const auto* placed = d.h.ctx.find<std::vector<std::pair<std::string, Rect>>>(mixer::channel_page_id().with("eq"));
        ASSERT_TRUE(placed) << length;
        auto rect = [&](const std::string& label) {
            for (const auto& [l, r] : *placed)
                if (l == label) return r;
            return Rect{};
        };
        const Rect hq = rect("HQ"), reset = rect("Reset"), out = rect("Out");
        EXPECT_FLOAT_EQ(hq.width(), 34.0f) << length;
        EXPECT_FLOAT_EQ(out.width(), 64.0f) << length << ": the output gain keeps its width";
        EXPECT_GT(out.min.x, reset.max.x) << length;
        EXPECT_GT(hq.min.x, 0.0f) << length;
    }
}

// The EQ graph's points: each names its frequency, level and Q on hover;
// the wheel narrows a band by 0.4 % a point of scroll, Q held to 0.1..18,
// one undo step a turn; a dragged point lies under the pointer (held to the
// graph's left edge, 20 Hz), and a high-pass point only moves sideways.
TEST(InspectorPages, EqGraphPoints) {
    Dock d;
    eq::Eq& live = setup::project(*d.a).track(d.audio)->ch.eq;
    live.bands[3] = {eq::Kind::Bell, true, 1000.0f, 3.5f, 1.0f, 1};
    live.bands[0] = {eq::Kind::HighPass, true, 30.0f, 0.0f, 0.71f, 2};
    setup::commit(*d.a);
    d.show_channel(d.audio);
    const eq::Eq& e = d.a->project.track(d.audio)->ch.eq;
    const auto* plot = d.h.ctx.find<Rect>(mixer::channel_page_id().with("eq-plot"));
    ASSERT_TRUE(plot);
    auto point = [&](std::size_t k) {
        const eq::Band& b = e.bands[k];
        const bool pass = b.kind == eq::Kind::HighPass || b.kind == eq::Kind::LowPass;
        return gui::Vec2{mixer::graph_x(*plot, b.hz), mixer::graph_y(*plot, pass ? 0.0 : b.db)};
    };
    auto hover = [&](gui::Vec2 at) {
        d.h.move(at);
        d.frame();
        d.h.in.time += 2;
        d.frame();
        return d.h.out.tooltip;
    };
    EXPECT_EQ(hover(point(3)), "1.0 kHz +3.5 dB  Q 1.00");
    EXPECT_EQ(hover(point(0)), "30 Hz 24 dB/oct  Q 0.71");

    struct Turn {
        float points;  // of scroll, up
        float q;       // after it
    };
    const std::size_t before = d.steps();
    std::size_t turns = 0;
    for (const Turn turn : {Turn{100, 1.4f}, Turn{-100, 0.84f}, Turn{1000, 4.2f}, Turn{4000, 18.0f}, Turn{-300, 0.1f}}) {
        d.h.move(point(3));
        d.h.in.wheel = {0, turn.points / gui::Context::WHEEL_STEP};
        d.frame();
        ++turns;
        EXPECT_NEAR(e.bands[3].q, turn.q, 1e-4) << turn.points << " points";
        EXPECT_EQ(d.steps(), before + turns);
    }

    // dragged past the left edge and down: 20 Hz at -6 dB, one step
    d.h.in.time += 1;
    d.h.move(point(3));
    d.frame();
    d.h.press();
    d.frame();
    for (const gui::Vec2 to : {gui::Vec2{plot->center().x, float(mixer::graph_y(*plot, 0))},
                               gui::Vec2{plot->min.x - 40, float(mixer::graph_y(*plot, -6))}}) {
        d.h.move(to);
        d.frame();
    }
    d.h.release();
    d.frame();
    EXPECT_NEAR(e.bands[3].hz, 20.0f, 1e-3);
    EXPECT_NEAR(e.bands[3].db, -6.0f, 1e-3);
    EXPECT_EQ(d.steps(), before + turns + 1);
    // the high-pass dragged up and to the right: its frequency only
    d.h.in.time += 1;
    d.h.move(point(0));
    d.frame();
    d.h.press();
    d.frame();
    const float x = mixer::graph_x(*plot, 100);
    d.h.move({x, float(mixer::graph_y(*plot, 12))});
    d.frame();
    d.h.release();
    d.frame();
    EXPECT_NEAR(e.bands[0].hz, 100.0f, 0.5f);
    EXPECT_EQ(e.bands[0].db, 0.0f);
}

// The inserts page's list: a row per effect in order; "+ Insert" and
// "Channel strip" open their menus; a click on a name shows its editor
// beside the list, ON switches it, Up, Down and Remove
// move and take it out, each one undo step; the ends' Up and Down do
// nothing. In a compare each row has its A/B key; in a blind compare a
// marked row hides its name and switch.
TEST(InspectorPages, InsertListRows) {
    Dock d;
    // the add-effect menu lists the installed plug-ins too: none here, so
    // that no plug-in of this machine is read
    const testenv::Scoped no_plugins("LV2_PATH", (d.s.dir / "no-plugins").string());
    app::App& a = *d.a;
    model::Project& p = setup::project(a);
    const model::Node vox{model::NodeTrack{d.audio}};
    p.track(d.audio)->ch.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Eq"), {}},
                                    {p.take_id(), true, *insert::Fx::of_kind("Echo"), {}},
                                    {p.take_id(), true, *insert::Fx::of_kind("Comp"), {}}};
    setup::commit(a);
    const model::Channel& ch = p.track(d.audio)->ch;
    const std::vector<std::uint64_t> ids{ch.inserts[0].id, ch.inserts[1].id, ch.inserts[2].id};
    auto order = [&] {
        std::vector<std::uint64_t> out;
        for (const auto& i : ch.inserts) out.push_back(i.id);
        return out;
    };
    a.selected_track = d.audio;
    a.editor_page = mixer::PAGE_INSERTS;
    d.frame();
    d.frame();
    auto list = [&] { return *d.h.ctx.find<mixer::InsertList>(mixer::inserts_row_id()); };
    ASSERT_EQ(list().rows.size(), 3u);
    EXPECT_EQ(a.shown_insert, ids[0]) << "the first is the current one at first";
    EXPECT_LE(list().rows[0].frame.max.x, 10 + mixer::LIST_W + 0.5f) << "the list lies 10 points in from the dock's left";
    EXPECT_TRUE(list().rows[0].ab.width() == 0) << "no A/B keys without a compare";
    d.click(list().rows[1].name.center());
    EXPECT_EQ(a.shown_insert, ids[1]);
    // the header's menus: the add-effect menu and the strip's menu of this channel
    d.click(list().add.center());
    EXPECT_EQ(mixer::open_menu(d.h.ctx).kind, mixer::OpenMenu::AddFx);
    EXPECT_EQ(mixer::open_menu(d.h.ctx).node, vox);
    d.click(list().strip.center());
    EXPECT_EQ(mixer::open_menu(d.h.ctx).kind, mixer::OpenMenu::None) << "a press outside the menu only closes it";
    d.click(list().strip.center());
    EXPECT_EQ(mixer::open_menu(d.h.ctx).kind, mixer::OpenMenu::Strip);
    mixer::open_menu(d.h.ctx) = {};
    struct Case {
        const char* what;
        std::size_t row;
        gui::Rect mixer::InsertRow::*button;
        std::vector<std::uint64_t> after;
        bool on1;  // the second in the list's original order
    };
    const std::vector<Case> cases = {
        {"ON switches it off", 1, &mixer::InsertRow::on, ids, false},
        {"Up", 1, &mixer::InsertRow::up, {ids[1], ids[0], ids[2]}, true},
        {"Down", 1, &mixer::InsertRow::down, {ids[0], ids[2], ids[1]}, true},
        {"Remove", 1, &mixer::InsertRow::remove, {ids[0], ids[2]}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t steps = d.steps();
        d.click((list().rows[c.row].*c.button).center());
        d.frame();
        EXPECT_EQ(order(), c.after);
        EXPECT_EQ(d.steps(), steps + 1);
        const auto it = std::find_if(ch.inserts.begin(), ch.inserts.end(), [&](const insert::Insert& i) { return i.id == ids[1]; });
        if (it != ch.inserts.end()) {
            EXPECT_EQ(it->on, c.on1);
        }
        a.session.undo();
        d.frame();
        EXPECT_EQ(order(), ids);
    }
    // the first row's Up and the last row's Down do nothing
    const std::size_t steps = d.steps();
    d.click(list().rows[0].up.center());
    d.click(list().rows[2].down.center());
    EXPECT_EQ(order(), ids);
    EXPECT_EQ(d.steps(), steps);
    // a compare: A/B keys mark; blind hides the marked rows' names and switches
    mixer::compares(d.h.ctx)[mixer::compare_key(vox)] = {};
    d.frame();
    d.frame();
    ASSERT_GT(list().rows[0].ab.width(), 0);
    d.click(list().rows[0].ab.center());
    d.click(list().rows[1].ab.center());
    EXPECT_EQ(mixer::compare_of(d.h.ctx, vox)->marked, (std::vector<std::uint64_t>{ids[0], ids[1]}));
    mixer::compare_blind(a, d.h.ctx, vox, true, 7);
    d.frame();
    d.frame();
    EXPECT_EQ(list().rows[0].on.width(), 0) << "a hidden row has no switch";
    EXPECT_EQ(list().rows[0].name.width(), 0);
    EXPECT_GT(list().rows[2].on.width(), 0) << "an unmarked row keeps its own";
    const auto marked = mixer::compare_of(d.h.ctx, vox)->marked;
    d.click(list().rows[0].ab.center());
    EXPECT_EQ(mixer::compare_of(d.h.ctx, vox)->marked, marked) << "blind: the keys are locked";
    // an empty channel shows no row
    a.selected_track = d.synth;
    d.frame();
    d.frame();
    EXPECT_TRUE(list().rows.empty());
}

// The add-effect menu opened while the mixer lies in its own window over
// the body and the dock shows the inserts page: the dock's page draws the
// menu under the window, and the menu, on the popup layer over both, still
// takes its clicks.
TEST(InspectorPages, AddEffectMenuOverTheMixerWindow) {
    Dock d;
    const testenv::Scoped no_plugins("LV2_PATH", (d.s.dir / "no-plugins").string());
    app::App& a = *d.a;
    a.settings.mixer_window = true;
    a.dock_open = true;
    a.dock_view = 1;
    a.selected_track = d.audio;
    a.editor_page = mixer::PAGE_INSERTS;
    d.h.in.screen = {1480, 920};
    auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, d.t); };
    d.h.frame(draw);
    d.h.frame(draw);
    ASSERT_TRUE(d.h.ctx.find<mixer::InsertList>(mixer::inserts_row_id())) << "the dock's inserts page is drawn";
    mixer::OpenMenu& open = mixer::open_menu(d.h.ctx);
    const model::Node vox{model::NodeTrack{d.audio}};
    open = {mixer::OpenMenu::AddFx, vox, 0, {400, 200}, true};
    d.h.frame(draw);
    d.h.frame(draw);
    const mixer::FxMenuShown* shown = mixer::fx_menu_shown(d.h.ctx);
    ASSERT_TRUE(shown);
    const auto echo = std::find_if(shown->items.begin(), shown->items.end(), [](const auto& i) { return i.first == "Echo"; });
    ASSERT_NE(echo, shown->items.end());
    const gui::Vec2 at = echo->second.center();
    const std::size_t steps = d.steps();
    d.h.click(at, draw);
    const model::Channel& ch = setup::project(a).track(d.audio)->ch;
    ASSERT_EQ(ch.inserts.size(), 1u) << "a click on \"Echo\" adds it";
    EXPECT_EQ(ch.inserts[0].fx.kind(), "Echo");
    EXPECT_EQ(d.steps(), steps + 1);
    EXPECT_EQ(open.kind, mixer::OpenMenu::None);
}

// The editor's header beside the list: Bypass switches the current effect
// off and on, one undo step each.
TEST(InspectorPages, BypassHeader) {
    Dock d;
    app::App& a = *d.a;
    model::Project& p = setup::project(a);
    p.track(d.audio)->ch.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Echo"), {}}};
    setup::commit(a);
    a.selected_track = d.audio;
    a.editor_page = mixer::PAGE_INSERTS;
    d.frame();
    d.frame();
    // the header's switch lies at the editor's top left, 14 points beside
    // the list's column of 352, under the tabs' row of 24 and its 6-point gap
    const gui::Vec2 bypass{10 + 352 + 14 + 35, 10 + 24 + 6 + 13};
    const std::size_t steps = d.steps();
    d.click(bypass);
    EXPECT_FALSE(p.track(d.audio)->ch.inserts[0].on);
    d.click(bypass);
    EXPECT_TRUE(p.track(d.audio)->ch.inserts[0].on);
    EXPECT_EQ(d.steps(), steps + 2);
}

// The frame's layout at a wide and a narrow dock: the tabs from the top
// left, 10 points in, as 24-point keys in one row that wraps when the dock
// is too narrow; on the inserts page the list 10 points in and the shown
// effect's editor only where more than 40 points remain beside the list's
// column.
TEST(InspectorPages, FrameLayout) {
    struct Case {
        float width;
        bool tabs_wrap, editor;
    };
    for (const Case& c : {Case{1200, false, true}, Case{350, true, false}}) {
        SCOPED_TRACE(c.width);
        Dock d;
        d.h.in.screen = {c.width, 380};
        app::App& a = *d.a;
        model::Project& p = setup::project(a);
        p.track(d.synth)->ch.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Echo"), {}}};
        setup::commit(a);
        a.selected_track = d.synth;
        a.editor_page = mixer::PAGE_INSERTS;
        a.settings.plugin_windows = app::PluginWindows::Integrated;
        d.frame();
        d.frame();
        const auto& tabs = *d.h.ctx.find<std::vector<std::pair<std::uint8_t, Rect>>>(mixer::page_tabs_id());
        ASSERT_EQ(tabs.size(), 4u);
        EXPECT_FLOAT_EQ(tabs[0].second.min.x, 10);
        EXPECT_FLOAT_EQ(tabs[0].second.min.y, 10);
        bool wrapped = false;
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            const Rect& r = tabs[i].second;
            EXPECT_FLOAT_EQ(r.height(), 24);
            EXPECT_GE(r.width(), 90);
            EXPECT_LE(r.max.x, c.width - 10 + 0.5f) << "tab " << i << " stays inside the dock";
            if (i > 0 && r.min.y > tabs[i - 1].second.min.y) {
                wrapped = true;
                EXPECT_FLOAT_EQ(r.min.x, 10) << "a new line starts at the left";
            } else if (i > 0) {
                EXPECT_GT(r.min.x, tabs[i - 1].second.max.x) << "left to right";
            }
        }
        EXPECT_EQ(wrapped, c.tabs_wrap);
        const auto& list = *d.h.ctx.find<mixer::InsertList>(mixer::inserts_row_id());
        ASSERT_EQ(list.rows.size(), 1u);
        EXPECT_FLOAT_EQ(list.rows[0].frame.min.x, 10);
        EXPECT_GT(list.rows[0].frame.min.y, tabs.back().second.max.y) << "the page lies under the tabs";
        EXPECT_EQ(d.h.ctx.find<float>(mixer::shown_zoom_key(true)) != nullptr, c.editor) << "the effect's editor is drawn";
    }
}

// A dock too short for every row of the inserts list: the wheel over the
// list scrolls it until its last row comes into view.
TEST(InspectorPages, ShortDockScrollsTheInsertList) {
    Dock d;
    d.h.in.screen = {1200, 200};
    app::App& a = *d.a;
    model::Project& p = setup::project(a);
    for (int i = 0; i < 10; ++i) p.track(d.audio)->ch.inserts.push_back({p.take_id(), true, *insert::Fx::of_kind("Gain"), {}});
    setup::commit(a);
    a.selected_track = d.audio;
    a.editor_page = mixer::PAGE_INSERTS;
    a.settings.plugin_windows = app::PluginWindows::Integrated;
    d.frame();
    d.frame();
    auto list = [&] { return *d.h.ctx.find<mixer::InsertList>(mixer::inserts_row_id()); };
    ASSERT_EQ(list().rows.size(), 10u);
    const float first_top = list().rows.front().frame.min.y;
    ASSERT_GT(list().rows.back().frame.max.y, 200 - 10) << "the last row lies beyond the dock at first";
    d.h.move(list().rows.front().name.center());
    for (int turn = 0; turn < 40 && list().rows.back().frame.max.y > 200 - 10 + 0.5f; ++turn) {
        d.h.in.wheel = {0, -3};
        d.frame();
        d.h.in.wheel = {};
        d.frame();
    }
    EXPECT_LE(list().rows.back().frame.max.y, 200 - 10 + 0.5f) << "the last row scrolled into view";
    EXPECT_LT(list().rows.front().frame.min.y, first_top) << "the rows moved up";
}

// Track ids start afresh in every project, so the channel and the editors
// of the song open before name other tracks of the one opened after: a
// song opened from a file, or one started from the start screen, shows its
// own first track in the dock, and the old song's floating editors close.
TEST(InspectorPages, AnotherSongShowsItsOwnFirstTrack) {
    enum class Way { OpenFile, StartScreen };
    for (const Way way : {Way::OpenFile, Way::StartScreen}) {
        SCOPED_TRACE(int(way));
        Dock d;
        app::App& a = *d.a;
        auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, d.t); };
        d.h.in.screen = {1480, 920};
        // the other song: the same ids, other tracks (a kit where the synth was, a synth where the audio track was)
        model::Project other = a.project;
        other.buses.clear();
        for (model::Track& t : other.tracks) {
            if (t.id == d.synth) t.name = "Kit", t.instrument = app::default_instrument(*app::instrument_kind("Padmora"));
            if (t.id == d.audio) t.name = "Lead", t.instrument = app::default_instrument(*app::instrument_kind("Ferrovox"));
        }
        std::stable_partition(other.tracks.begin(), other.tracks.end(), [&](const model::Track& t) { return t.id == d.synth; });
        const std::string song = (d.s.dir / "Other.tdl").string();
        ASSERT_EQ(project_file::save(other, song), "");
        // this song: the synth selected, the audio track's channel picked in the mixer, the synth's editor floating
        a.dock_open = true;
        a.show_instrument(d.synth);
        d.h.frame(draw);
        a.focus = model::NodeTrack{d.audio};
        a.editor_page = mixer::PAGE_CHANNEL;
        a.open_win(prefs::FloatWin::inst(d.synth));
        d.h.frame(draw);
        ASSERT_EQ(mixer::inspected(a), model::Node(model::NodeTrack{d.audio}));
        switch (way) {
            case Way::OpenFile:
                a.load(song);
                ASSERT_TRUE(wait_for(
                    [&] {
                        a.update();
                        return a.loading == 0;
                    },
                    std::chrono::milliseconds(10000), std::chrono::milliseconds(2)));
                ASSERT_EQ(a.status, "Opened " + song);
                break;
            case Way::StartScreen: start::new_from_kind(a, 3, 120, 4); break;
        }
        ASSERT_FALSE(a.project.tracks.empty());
        const model::Track& first = a.project.tracks.front();
        a.dock_open = true;
        a.dock_view = 1;
        a.editor_page = mixer::PAGE_INSTRUMENT;
        d.h.frame(draw);
        d.h.frame(draw);
        EXPECT_EQ(a.selected_track, first.id);
        EXPECT_EQ(mixer::inspected(a), model::Node(model::NodeTrack{first.id})) << "the new song's first track, not a channel of the old one";
        const std::optional<mixer::Shown> shown = mixer::shown(a);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->id, first.id);
        EXPECT_EQ(shown->owner, first.name);
        EXPECT_TRUE(a.float_wins.empty()) << "no window of the old song's editors stays open on the new song's tracks";
    }
}

// The full-size knob in both looks: 160 points up sweep its range, Shift
// moves 0.15 as far, the value never leaves its range, a double-click sets
// the default; under it the label, or the value's text while the pointer is
// on it; its hover text names both.
TEST(MixerKnob, DragsDoubleClicksAndTexts) {
    for (const char* look : {"slate", "graphite"}) {
        SCOPED_TRACE(look);
        const theme::Theme& t = theme::THEMES[*theme::find(look)];
        harness::Harness h;
        h.in.screen = {200, 200};
        const gui::Vec2 at{50, 40};
        const Rect r = Rect::from_size(at, mixer::KNOB_SIZE);
        float value = -18;
        const auto text = [](float v) { return mixer::send_level_text(v); };
        const auto draw = [&](gui::Ui& ui) {
            mixer::knob(ui, t, at, gui::Id::root().with("k"), value, "Thresh", text, false, -60, 0, -18);
        };
        // the width of what is written under the knob this frame
        const auto written = [&] {
            Rect b = Rect::nothing();
            for (const auto& e : h.sink.entries) {
                if (e.mesh.texture == 0) continue;
                for (const auto& v : e.mesh.vertices)
                    if (v.pos.y > r.min.y + 36) b = b.unite({v.pos, v.pos});
            }
            return b.width();
        };
        const float size = std::string_view(look) == "graphite" ? 9.5f : 9.0f;
        h.frame(draw);
        EXPECT_NEAR(written(), studio::measure(h.ctx, "Thresh", "proportional", size).x, 1.5f) << "the label at rest";
        struct Drag {
            float start, dy;
            bool shift;
            float want;
        };
        const Drag drags[] = {
            {-60, -80, false, -30},  // half the travel up: half the range
            {-30, 40, false, -45},   // down
            {-30, -80, true, -30 + 0.15f * 30},
            {-10, -160, false, 0},  // held at the top
            {-50, 200, false, -60},  // and the bottom
        };
        for (const Drag& d : drags) {
            value = d.start;
            h.in.mods = d.shift ? gui::Shift : gui::NoMods;
            h.drag(r.center(), {r.center().x, r.center().y + d.dy}, draw, 8);
            h.in.mods = gui::NoMods;
            EXPECT_NEAR(value, d.want, 0.01f) << "from " << d.start << " by " << d.dy;
        }
        // on the knob its value is written instead of the label, and named in the hover text
        value = -6;
        h.move(r.center());
        h.frame(draw);
        h.in.time += 2.0;
        h.frame(draw);
        EXPECT_NEAR(written(), studio::measure(h.ctx, "-6.0 dB", "proportional", size).x, 1.5f) << "the value while hovered";
        EXPECT_EQ(h.out.tooltip, "Thresh: -6.0 dB");
        h.click(r.center(), draw);
        h.click(r.center(), draw);
        EXPECT_EQ(value, -18.0f) << "a double-click sets the default";
    }
}

// Placed by its area: knobs named by a text or a number take the area's next
// places one after another, each keeping its own value and gesture.
TEST(MixerKnob, AreaPlacedKnobsTakeTheirOwnPlaces) {
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    harness::Harness h;
    h.in.screen = {300, 300};
    float a = 0, b = 0;
    Rect ra, rb;
    const auto text = [](float v) { return mixer::send_level_text(v); };
    const auto draw = [&](gui::Ui& ui) {
        ra = mixer::knob(ui, t, "gain", a, "Gain", text, false, 0, 1, 0).rect;
        rb = mixer::knob(ui, t, std::uint64_t{7}, b, "Mix", text, false, 0, 1, 0).rect;
    };
    h.frame(draw);
    EXPECT_EQ(ra.size().x, mixer::KNOB_SIZE.x);
    EXPECT_EQ(ra.size().y, mixer::KNOB_SIZE.y);
    EXPECT_EQ(rb.size().y, mixer::KNOB_SIZE.y);
    const Rect both = ra.intersect(rb);
    EXPECT_TRUE(both.width() <= 0 || both.height() <= 0) << "each knob has a place of its own";
    h.drag(rb.center(), {rb.center().x, rb.center().y - 80}, draw, 8);
    EXPECT_NEAR(b, 0.5f, 0.01f);
    EXPECT_EQ(a, 0.0f) << "the other knob kept its value";
    h.drag(ra.center(), {ra.center().x, ra.center().y - 160}, draw, 8);
    EXPECT_NEAR(a, 1.0f, 0.01f);
    EXPECT_NEAR(b, 0.5f, 0.01f);
}
