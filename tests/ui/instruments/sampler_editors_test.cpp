// The sampler views, the MIDI effect strip and the library bar and browser,
// headless: the texts and rules both sampler editors share, marker drags and
// the folder list; the strip's patterns, texts and drop-downs; the bar
// stepping through the browser's filter, and the browser's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../gui/harness.hpp"
#include "engine/offline.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/params.hpp"
#include "midifx/midifx.hpp"
#include "null_app.hpp"
#include "ui/browser_view.hpp"
#include "ui/instruments/library.hpp"
#include "ui/instruments/midifx_strip.hpp"
#include "support/env_var.hpp"
#include "ui/instruments/padmora/editor.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/plyra/editor.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "support/project_setup.hpp"
#include "sampler_rig.hpp"

namespace sampler_editors_tests {

// ------------------------------------------------------------ shared texts and rules

TEST(SamplerViews, TextsAndRules) {
    using namespace instrument_ui;
    EXPECT_EQ(secs(0.25f), "250 ms");
    EXPECT_EQ(secs(0.9996f), "1000 ms") << "the second is judged before rounding";
    EXPECT_EQ(secs(1.0f), "1.00 s");
    EXPECT_EQ(secs(-0.5f), "-500 ms");
    EXPECT_EQ(hz(999.6f), "1000 Hz");
    EXPECT_EQ(hz(1000), "1.0k");
    EXPECT_EQ(hz(20000), "20.0k");
    EXPECT_EQ(note_name(60), "C3");
    EXPECT_EQ(note_name(0), "C-2");
    EXPECT_EQ(note_name(127), "G8");
    EXPECT_EQ(semis_fine(0), "+0.00 st");
    EXPECT_EQ(semis_fine(-12.5f), "-12.50 st");
    EXPECT_EQ(db(-36), "-36.0 dB");
    struct Grid {
        double length, step;
    };
    for (const Grid g : {Grid{0.33, 0.05}, Grid{100, 10}, Grid{13 * 60, 60}, Grid{0.1, 0.01}})
        EXPECT_DOUBLE_EQ(grid_step(g.length), g.step) << g.length;
    for (const auto [root, first] : {std::pair{23, 0}, {24, 0}, {60, 36}, {127, 72}}) EXPECT_EQ(strip_first_note(root), first) << root;
    EXPECT_EQ(pan_text(-0.004f), "C");
    EXPECT_EQ(pan_text(-0.5f), "50 L");
    EXPECT_EQ(pan_text(0.25f), "25 R");
    EXPECT_EQ(decay_text(10), "Full");
    EXPECT_EQ(decay_text(0.5f), "500 ms");
    EXPECT_EQ(attack_text(0), "Off");
    EXPECT_EQ(pad_tune_text(12), "+12.0 st");
}

// Which marker a press grabs: loop points above the middle while the loop
// is on, the nearer of the pair, the first on a tie.
TEST(SamplerViews, GrabbedMarker) {
    sampler::SamplerParams p;
    p.start = 0.1f;
    p.end = 0.9f;
    p.loop_start = 0.4f;
    p.loop_end = 0.6f;
    const Rect r{{0, 0}, {1000, 100}};
    struct Case {
        bool loop;
        Vec2 at;
        int want;
    };
    const Case cases[] = {{false, {120, 20}, 0}, {false, {800, 80}, 1}, {false, {500, 50}, 0} /* tie */,
                          {true, {450, 20}, 2},  {true, {590, 20}, 3},  {true, {590, 80}, 1},
                          {true, {500, 10}, 2} /* tie */};
    for (const Case& c : cases) {
        p.loop_on = c.loop;
        EXPECT_EQ(instrument_ui::grab_marker(p, r, c.at), c.want) << c.at.x << "," << c.at.y;
    }
}

// Dragging in the display moves the grabbed marker, held 0.002 from its
// partner; changed while it moves, finished once at the end.
TEST(SamplerViews, MarkerDragsStopShortOfTheirPartner) {
    harness::Harness h;
    const auto audio = model::Audio::make("a", {std::vector<float>(4800, 0.1f)});
    sampler::SamplerParams p;
    p.start = 0.1f;
    p.end = 0.5f;
    p.loop_on = true;
    p.loop_start = 0.6f;
    p.loop_end = 0.8f;
    const Rect r{{100, 100}, {600, 200}};
    bool changed = false, finished = false;
    int finishes = 0;
    auto draw = [&](gui::Ui& ui) {
        skin::with([&] {
            const gui::Response resp = ui.interact(ui.make_id("display"), r, gui::Sense::ClickAndDrag);
            finished = false;
            instrument_ui::sample_editor(ui, r, resp, p, &audio, 48000, 7, changed, finished);
            if (finished) ++finishes;
        });
    };
    h.frame(draw);
    // the start (lower half) dragged right past the end
    h.drag({150, 180}, {500, 180}, draw);
    EXPECT_TRUE(changed);
    EXPECT_EQ(finishes, 1);
    EXPECT_FLOAT_EQ(p.start, 0.5f - 0.002f);
    EXPECT_FLOAT_EQ(p.end, 0.5f);
    // the loop end (upper half) dragged left past the loop start
    h.drag({500, 120}, {150, 120}, draw);
    EXPECT_FLOAT_EQ(p.loop_end, 0.6f + 0.002f);
    EXPECT_FLOAT_EQ(p.loop_start, 0.6f);
    EXPECT_EQ(finishes, 2);
    // with no sample the display takes no drags
    changed = false;
    auto empty = [&](gui::Ui& ui) {
        skin::with([&] {
            const gui::Response resp = ui.interact(ui.make_id("display"), r, gui::Sense::ClickAndDrag);
            instrument_ui::sample_editor(ui, r, resp, p, nullptr, 48000, 7, changed, finished);
        });
    };
    h.drag({400, 180}, {120, 180}, empty);
    EXPECT_FALSE(changed);
}

// The audio files of a sample's folder in lower-cased order, and the
// arrows' steps wrapping round (the first file when the sample is gone).
TEST(SamplerViews, FolderSamplesSortAndStep) {
    nullapp::Scope s{"folder-samples"};
    const fs::path dir = s.dir / "samples";
    fs::create_directories(dir / "sub.wav");
    for (const char* n : {"b.WAV", "A.wav", "c.txt", "a.flac", ".wav"}) std::ofstream(dir / n) << "x";
    const auto f = instrument_ui::folder_samples(dir / "A.wav");
    std::vector<std::string> names;
    for (const auto& p : f.files) names.push_back(p.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a.flac", "A.wav", "b.WAV", "sub.wav"})) << "a folder of such a name stays";
    ASSERT_TRUE(f.position);
    EXPECT_EQ(*f.position, 1u);
    EXPECT_EQ(instrument_ui::folder_step(f, -1), 0u);
    EXPECT_EQ(instrument_ui::folder_step(f, 1), 2u);
    instrument_ui::FolderSamples last = f;
    last.position = 3;
    EXPECT_EQ(instrument_ui::folder_step(last, 1), 0u) << "forward from the last wraps";
    instrument_ui::FolderSamples first = f;
    first.position = 0;
    EXPECT_EQ(instrument_ui::folder_step(first, -1), 3u) << "back from the first wraps";
    const auto gone = instrument_ui::folder_samples(dir / "moved.wav");
    EXPECT_FALSE(gone.position);
    EXPECT_EQ(instrument_ui::folder_step(gone, -1), 0u);
    EXPECT_TRUE(instrument_ui::folder_samples(s.dir / "nowhere" / "x.wav").files.empty());
    // names compared in full lower case: "\u00C4b" sorts as "\u00E4b", after "\u00E4."
    const fs::path accents = s.dir / "accents";
    fs::create_directories(accents);
    for (const char* n : {"\xC3\x84" "b.wav", "\xC3\xA4.wav"}) std::ofstream(accents / n) << "x";
    std::vector<std::string> sorted;
    for (const auto& p : instrument_ui::folder_samples(accents / "x.wav").files) sorted.push_back(p.filename().string());
    EXPECT_EQ(sorted, (std::vector<std::string>{"\xC3\xA4.wav", "\xC3\x84" "b.wav"}));
    EXPECT_FALSE(instrument_ui::folder_step({}, 1));
}

// ------------------------------------------------------------ MIDI effects

// The PATTERN box's preview: what the arpeggiator plays from a held C-E-G,
// at most sixteen notes, always in straight sixteenths whatever the rate
// settings say.
TEST(MidiFxStrip, ArpPatternFromAHeldTriad) {
    using midifx::ArpStyle;
    auto arp = [](ArpStyle style, std::uint8_t octaves = 1, std::int8_t distance = 12) {
        midifx::Arp a;
        a.style = style;
        a.steps = octaves;
        a.distance = distance;
        return a;
    };
    // the notes the documented orders give, repeated to sixteen
    auto cycle = [](std::vector<std::uint8_t> turn) {
        std::vector<std::uint8_t> out;
        while (out.size() < 16) out.push_back(turn[out.size() % turn.size()]);
        return out;
    };
    struct Case {
        const char* name;
        midifx::Arp arp;
        std::vector<std::uint8_t> notes;
    };
    midifx::Arp slow = arp(ArpStyle::Up);
    slow.div = midifx::Div::Whole;
    slow.swing = 0.75f;
    slow.repeats = 2;
    slow.sync = false;
    slow.hz = 0.5f;
    const Case cases[] = {
        {"up", arp(ArpStyle::Up), cycle({60, 64, 67})},
        {"down", arp(ArpStyle::Down), cycle({67, 64, 60})},
        {"up over two octaves", arp(ArpStyle::Up, 2), cycle({60, 64, 67, 72, 76, 79})},
        {"down, the second pass a fifth up", arp(ArpStyle::Down, 2, 7), cycle({67, 64, 60, 74, 71, 67})},
        {"up and down", arp(ArpStyle::UpAndDown), cycle({60, 64, 67, 67, 64, 60})},
        {"updown", arp(ArpStyle::UpDown), cycle({60, 64, 67, 64})},
        {"downup", arp(ArpStyle::DownUp), cycle({67, 64, 60, 64})},
        {"pinky up", arp(ArpStyle::PinkyUp), cycle({60, 67, 64, 67})},
        {"thumb up", arp(ArpStyle::ThumbUp), cycle({60, 64, 60, 67})},
        {"chord: three a step, cut to sixteen", arp(ArpStyle::Chord), cycle({60, 64, 67})},
        {"the rate settings left out", slow, cycle({60, 64, 67})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(midifx_ui::arp_pattern(c.arp), c.notes);
    }
}

TEST(MidiFxStrip, SummaryTexts) {
    using midifx::MidiFx;
    midifx::Arp arp;
    EXPECT_EQ(midifx_ui::detail(MidiFx(arp)), "Up 1/16");
    arp.style = midifx::ArpStyle::UpDown;
    arp.div = midifx::Div::Eighth;
    arp.feel = midifx::Feel::Triplet;
    arp.steps = 2;
    arp.hold = true;
    EXPECT_EQ(midifx_ui::detail(MidiFx(arp)), "UpDown 1/8T ×2 hold");
    arp = {};
    arp.style = midifx::ArpStyle::Played;
    arp.sync = false;
    EXPECT_EQ(midifx_ui::detail(MidiFx(arp)), "Played 8.0 Hz");
    midifx::Chord chord;
    EXPECT_EQ(midifx_ui::detail(MidiFx(chord)), "+4 +7");
    for (auto& n : chord.notes) n.on = false;
    EXPECT_EQ(midifx_ui::detail(MidiFx(chord)), "off");
    midifx::NoteLength len;
    len.sync = false;
    EXPECT_EQ(midifx_ui::detail(MidiFx(len)), "250 ms");
    len.mode = midifx::LenMode::FromInput;
    len.gate = 1.5f;
    len.trigger = midifx::Trigger::NoteOff;
    EXPECT_EQ(midifx_ui::detail(MidiFx(len)), "played ×1.50 on release");
    EXPECT_EQ(midifx_ui::detail(MidiFx(midifx::Pitch{})), "+0 st");
    EXPECT_EQ(midifx_ui::detail(MidiFx(midifx::Random{})), "50% ×1 12");
    midifx::Scale sc;
    sc.key = 6;
    sc.scale = midifx::ScaleKind::Dorian;
    EXPECT_EQ(midifx_ui::detail(MidiFx(sc)), "F# Dorian");
    EXPECT_EQ(midifx_ui::detail(MidiFx(midifx::Velocity{})), "0..127");
}

// The velocity screen's curve: one point per played input velocity, the
// input across the plot and the rounded output (1..127) up it.
TEST(MidiFxStrip, VelocityCurvePoints) {
    using midifx::VelMode;
    const Rect plot{{10, 20}, {137, 62}};  // 127 wide, 42 high
    auto x_of = [&](int in) { return plot.min.x + float(in) / 127.0f * plot.width(); };
    auto y_of = [&](int out) { return plot.max.y - float(out) / 127.0f * plot.height(); };
    struct Case {
        const char* name;
        VelMode mode;
        std::uint8_t lowest, range, out_lo, out_hi;
        int first_in, last_in;
        int out_at_first, out_at_last;
    };
    const Case cases[] = {
        {"defaults: the identity", VelMode::Clip, 0, 127, 0, 127, 1, 127, 1, 127},
        {"gate 40..80 drops the rest", VelMode::Gate, 40, 40, 0, 127, 40, 80, 1, 127},
        {"clip 40..80 flattens both ends", VelMode::Clip, 40, 40, 20, 100, 1, 127, 20, 100},
        {"fixed at 0 plays at 1", VelMode::Fixed, 0, 127, 0, 0, 1, 127, 1, 1},
        {"gate of one velocity", VelMode::Gate, 50, 0, 0, 127, 50, 50, 127, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        midifx::Velocity v;
        v.mode = c.mode;
        v.lowest = c.lowest;
        v.range = c.range;
        v.out_lo = c.out_lo;
        v.out_hi = c.out_hi;
        const auto pts = midifx_ui::editor::velocity_points(v, plot);
        ASSERT_EQ(pts.size(), std::size_t(c.last_in - c.first_in + 1));
        EXPECT_FLOAT_EQ(pts.front().x, x_of(c.first_in));
        EXPECT_FLOAT_EQ(pts.back().x, x_of(c.last_in));
        EXPECT_FLOAT_EQ(pts.front().y, y_of(c.out_at_first));
        EXPECT_FLOAT_EQ(pts.back().y, y_of(c.out_at_last));
        for (const Vec2& q : pts) {
            EXPECT_GE(q.x, plot.min.x);
            EXPECT_LE(q.x, plot.max.x);
            EXPECT_GE(q.y, plot.min.y);
            EXPECT_LT(q.y, plot.max.y);
        }
    }
    // A driven curve lies above the identity and is rounded to whole velocities.
    midifx::Velocity driven;
    driven.drive = 32.0f;
    const auto pts = midifx_ui::editor::velocity_points(driven, plot);
    ASSERT_EQ(pts.size(), 127u);
    for (std::size_t k = 0; k < pts.size(); ++k) {
        const int in = int(k) + 1;
        const int out = int(std::lround(*driven.curve(std::uint8_t(in))));
        EXPECT_FLOAT_EQ(pts[k].y, y_of(std::clamp(out, 1, 127))) << in;
        if (in > 1 && in < 127) {
            EXPECT_GE(out, in);
        }
    }
    EXPECT_GT(plot.max.y - pts[63].y, plot.height() * 80.0f / 127.0f) << "well above the diagonal";
}

// Picks an entry of the open menu by the keys: `keys` light it (Home, End,
// Down, Up), Enter picks it, and a frame more lets the menu close.
void midifx_pick_by_keys(harness::Harness& h, const std::function<void(gui::Ui&)>& draw, std::initializer_list<gui::Key> keys) {
    for (const gui::Key k : keys) h.key(k);
    h.frame(draw);
    h.key(gui::Key::Enter);
    h.frame(draw);
    h.frame(draw);
}

// "+ MIDI effect" and a kind add an effect and open it, as one undo step; a
// knob turned in its editor is one more; the chip's menu removes it.
TEST(MidiFxStrip, AddEditAndRemove) {
    Rig r(instrument::Instrument::of(synth::SynthParams::defaults()));
    auto draw = [&](gui::Ui& ui) { midifx_ui::strip(*r.a, ui, r.track); };
    auto chain = [&]() -> const std::vector<model::MidiFxEntry>& { return r.a->project.track(r.track)->midi_fx; };
    r.h.frame(draw);
    const std::size_t steps = r.steps();
    // the add key ends the first row and drops down the list of the kinds
    bool shown = false;
    for (float x = 200; x < 700 && !shown; x += 10) {
        r.h.click({x, 9}, draw);
        shown = r.h.ctx.any_popup();
    }
    ASSERT_TRUE(shown) << "the add menu";
    EXPECT_TRUE(chain().empty()) << "opening it adds nothing";
    midifx_pick_by_keys(r.h, draw, {gui::Key::Home});
    EXPECT_FALSE(r.h.ctx.any_popup()) << "a pick closes the menu";
    ASSERT_EQ(chain().size(), 1u);
    EXPECT_EQ(midifx_ui::open_entry(r.h.ctx, r.track), std::optional<std::size_t>(0)) << "the new effect opens at once";
    EXPECT_TRUE(chain()[0].first);
    EXPECT_EQ(chain()[0].second.index(), 0u) << "the first kind: the arpeggiator";
    EXPECT_EQ(r.steps(), steps + 1);
    // the editor opened below: the wheel over a knob of its RATE box
    r.h.frame(draw);
    auto gate = [&] { return std::get<midifx::Arp>(chain()[0].second.effect).gate; };
    std::optional<Vec2> knob;
    for (float y = 60; y < 300 && !knob; y += 12)
        for (float x = 420; x < 740 && !knob; x += 14) {
            const float before = gate();
            r.h.move({x, y});
            r.h.frame(draw);
            r.h.in.wheel = {0, 1};
            r.h.frame(draw);
            if (gate() != before) knob = Vec2{x, y};
        }
    ASSERT_TRUE(knob) << "the Gate knob";
    EXPECT_EQ(r.steps(), steps + 2) << "a wheel step is one edit";
    // right-click the chip: its menu at the pointer; Remove is its last entry
    shown = false;
    for (float x = 60; x < 400 && !shown; x += 12) {
        r.h.right_click({x, 9}, draw);
        shown = r.h.ctx.any_popup();
    }
    ASSERT_TRUE(shown) << "the chip's menu";
    midifx_pick_by_keys(r.h, draw, {gui::Key::End});
    EXPECT_TRUE(chain().empty());
    EXPECT_FALSE(midifx_ui::open_entry(r.h.ctx, r.track)) << "a removal closes the editor";
    EXPECT_EQ(r.steps(), steps + 3);
    r.a->session.undo();
    EXPECT_EQ(chain().size(), 1u) << "undo brings it back";
}

// The chip's menu on [Arp, Chord] with the chord open: on the first chip
// "Move left" cannot be picked (the keys pass over it), "Move right" gives
// [Chord, Arp] with the arpeggiator, now second, open; "Turn off" keeps the
// editor open; "Remove" of a chip that is not open still closes it. Each
// pick is one undo step.
TEST(MidiFxStrip, TheChipMenuMovesTurnsOffAndRemoves) {
    Rig r(instrument::Instrument::of(synth::SynthParams::defaults()));
    setup::project(*r.a).track(r.track)->midi_fx = {{true, midifx::MidiFx(midifx::Arp{})}, {true, midifx::MidiFx(midifx::Chord{})}};
    setup::commit(*r.a);
    auto draw = [&](gui::Ui& ui) { midifx_ui::strip(*r.a, ui, r.track); };
    auto chain = [&]() -> const std::vector<model::MidiFxEntry>& { return r.a->project.track(r.track)->midi_fx; };
    auto open = [&] { return midifx_ui::open_entry(r.h.ctx, r.track); };
    r.h.frame(draw);
    ASSERT_FALSE(open()) << "no editor until a chip is clicked";
    // the chips' centres, found by the click that opens each
    std::vector<float> chips;
    for (float x = 60; x < 700 && chips.size() < 2; x += 6) {
        r.h.click({x, 9}, draw);
        if (open() && *open() == chips.size()) chips.push_back(x);
        if (open()) r.h.click({x, 9}, draw);  // a second click closes it again
        if (open()) ADD_FAILURE() << "a click on the open chip closes its editor";
    }
    ASSERT_EQ(chips.size(), 2u);
    const std::size_t steps = r.steps();
    auto menu_pick = [&](std::size_t chip, std::initializer_list<gui::Key> keys) {
        r.h.right_click({chips[chip], 9}, draw);
        ASSERT_TRUE(r.h.ctx.any_popup()) << "the menu of chip " << chip;
        midifx_pick_by_keys(r.h, draw, keys);
        EXPECT_FALSE(r.h.ctx.any_popup()) << "a pick closes the menu";
    };
    r.h.click({chips[1], 9}, draw);
    ASSERT_EQ(open(), std::optional<std::size_t>(1));
    // Home lights "Turn off"; one Down passes over the disabled "Move left"
    menu_pick(0, {gui::Key::Home, gui::Key::Down});
    ASSERT_EQ(chain().size(), 2u);
    EXPECT_EQ(chain()[0].second.index(), 1u) << "the chord first";
    EXPECT_EQ(chain()[1].second.index(), 0u);
    EXPECT_EQ(open(), std::optional<std::size_t>(1)) << "the moved arpeggiator is open";
    EXPECT_EQ(r.steps(), steps + 1);
    // turn the open arpeggiator (now chip 1) off: still open, bypassed, not removed
    menu_pick(1, {gui::Key::Home});
    ASSERT_EQ(chain().size(), 2u);
    EXPECT_FALSE(chain()[1].first);
    EXPECT_EQ(open(), std::optional<std::size_t>(1));
    EXPECT_EQ(r.steps(), steps + 2);
    // on the last chip "Move right" cannot be picked: End then Up lights "Move left"
    menu_pick(1, {gui::Key::End, gui::Key::Up});
    EXPECT_EQ(chain()[0].second.index(), 0u) << "Up passed over Move right to Move left";
    EXPECT_EQ(open(), std::optional<std::size_t>(0));
    EXPECT_EQ(r.steps(), steps + 3);
    // remove the chord (now chip 1), which is not the open one: the editor closes
    menu_pick(1, {gui::Key::End});
    ASSERT_EQ(chain().size(), 1u);
    EXPECT_EQ(chain()[0].second.index(), 0u);
    EXPECT_FALSE(open());
    EXPECT_EQ(r.steps(), steps + 4);
}

// The faces that open a list in the editor of the strip's first chip that
// has any (the chips clicked in turn along the strip): each list closed with
// Escape, which leaves `value()` at `start`; any other change is undone.
template <class Draw, class Value, class T>
std::vector<Vec2> list_faces(Rig& r, const Draw& draw, std::size_t steps, const Value& value, const T& start) {
    std::vector<Vec2> faces;
    for (float x = 10; x < 400 && faces.empty(); x += 12) {
        r.h.click({x, 9}, draw);
        for (const Vec2 p : harness::control_points(r.h, draw, {{0, 40}, {800, 200}}, false)) {
            r.h.click(p, draw);
            if (!r.h.ctx.any_popup()) {
                while (r.steps() > steps) r.a->session.undo();
                continue;
            }
            faces.push_back(p);
            r.h.key(gui::Key::Escape);
            r.h.frame(draw);
            EXPECT_FALSE(r.h.ctx.any_popup()) << "Escape closes the list";
            EXPECT_EQ(value(), start) << "and changes nothing";
        }
    }
    return faces;
}

// The scale effect's key and scale are drop-downs, the key's left of the
// scale's: twelve note names and the thirteen scales, every row shown. A
// click on a row picks it in one undo step (the row already chosen makes
// none), End and Enter the last row; Escape closes the list and changes
// nothing.
TEST(MidiFxStrip, ScaleKeyAndScaleArePickedFromDropDowns) {
    Rig r(instrument::Instrument::of(synth::SynthParams::defaults()));
    setup::project(*r.a).track(r.track)->midi_fx.push_back({true, midifx::MidiFx(midifx::Scale{})});
    setup::commit(*r.a);
    auto draw = [&](gui::Ui& ui) { midifx_ui::strip(*r.a, ui, r.track); };
    auto scale = [&]() -> const midifx::Scale& {
        return std::get<midifx::Scale>(r.a->project.track(r.track)->midi_fx[0].second.effect);
    };
    r.h.frame(draw);
    const std::size_t steps = r.steps();
    const midifx::Scale start = scale();
    // open the chip's editor, then find the faces that open a list
    std::vector<Vec2> faces = list_faces(r, draw, steps, scale, start);
    ASSERT_EQ(faces.size(), 2u) << "a drop-down of the keys and one of the scales";
    std::sort(faces.begin(), faces.end(), [](Vec2 l, Vec2 q) { return l.x < q.x; });
    struct Case {
        const char* what;
        Vec2 face;
        std::size_t count, was;
        std::function<std::size_t()> value;
    };
    const Case cases[] = {
        {"key", faces[0], 12, 0, [&] { return std::size_t(scale().key % 12); }},
        {"scale", faces[1], 13, 0, [&] { return std::size_t(scale().scale); }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.value(), c.was) << c.what;
        for (std::size_t i = 0; i < 12; ++i) {
            r.h.click(c.face, draw);
            ASSERT_TRUE(r.h.ctx.any_popup()) << c.what;
            const auto rows = harness::popup_rows(r.h, [&] { r.h.frame(draw); });
            ASSERT_EQ(rows.size(), c.count) << c.what;
            const std::size_t before = r.steps();
            r.h.click(rows[i].center(), draw);
            EXPECT_FALSE(r.h.ctx.any_popup()) << c.what << ": a pick closes the list";
            EXPECT_EQ(c.value(), i) << c.what << " row " << i;
            EXPECT_EQ(r.steps(), before + (i == c.was ? 0 : 1)) << c.what << " row " << i << ": one undo step";
            while (r.steps() > before) r.a->session.undo();
            EXPECT_EQ(c.value(), c.was) << c.what << ": undo puts it back";
        }
        r.h.click(c.face, draw);
        ASSERT_TRUE(r.h.ctx.any_popup()) << c.what;
        const std::size_t before = r.steps();
        r.h.key(gui::Key::End);
        r.h.frame(draw);
        r.h.key(gui::Key::Enter);
        r.h.frame(draw);
        EXPECT_FALSE(r.h.ctx.any_popup()) << c.what;
        EXPECT_EQ(c.value(), c.count - 1) << c.what;
        EXPECT_EQ(r.steps(), before + 1) << c.what;
        r.a->session.undo();
    }
}

// The arpeggiator's style is a drop-down of its twelve styles over the
// pattern: a click on a row picks it in one undo step, Home and Enter the
// first, and Escape closes the list without a change.
TEST(MidiFxStrip, ArpStyleIsPickedFromADropDown) {
    Rig r(instrument::Instrument::of(synth::SynthParams::defaults()));
    setup::project(*r.a).track(r.track)->midi_fx.push_back({true, midifx::MidiFx(midifx::Arp{})});
    setup::commit(*r.a);
    auto draw = [&](gui::Ui& ui) { midifx_ui::strip(*r.a, ui, r.track); };
    auto style = [&] { return std::size_t(std::get<midifx::Arp>(r.a->project.track(r.track)->midi_fx[0].second.effect).style); };
    r.h.frame(draw);
    const std::size_t steps = r.steps();
    const std::vector<Vec2> faces = list_faces(r, draw, steps, style, 0u);
    ASSERT_EQ(faces.size(), 1u) << "one drop-down: the style's";
    for (std::size_t i = 0; i < 12; ++i) {
        r.h.click(faces[0], draw);
        ASSERT_TRUE(r.h.ctx.any_popup());
        const auto rows = harness::popup_rows(r.h, [&] { r.h.frame(draw); });
        ASSERT_EQ(rows.size(), 12u) << "every style shows";
        const std::size_t before = r.steps();
        r.h.click(rows[i].center(), draw);
        EXPECT_FALSE(r.h.ctx.any_popup()) << "a pick closes the list";
        EXPECT_EQ(style(), i) << "row " << i;
        EXPECT_EQ(r.steps(), before + (i == 0 ? 0 : 1)) << "row " << i << ": one undo step";
        if (i == 11) {
            // from the last style, Home and Enter pick the first
            r.h.click(faces[0], draw);
            r.h.key(gui::Key::Home);
            r.h.frame(draw);
            r.h.key(gui::Key::Enter);
            r.h.frame(draw);
            EXPECT_FALSE(r.h.ctx.any_popup());
            EXPECT_EQ(style(), 0u) << "Home and Enter";
            EXPECT_EQ(r.steps(), before + 2) << "one more undo step";
            r.a->session.undo();
            EXPECT_EQ(style(), 11u) << "undo goes back one pick";
        }
        while (r.steps() > before) r.a->session.undo();
        EXPECT_EQ(style(), 0u) << "undo puts it back";
    }
}

// ------------------------------------------------------------ library bar and browser

patchlib::Lib test_lib() {
    patchlib::Lib lib;
    lib.kind = "TestLib";
    lib.categories = {"Bass", "Pad"};
    for (const auto& [cat, name] : std::vector<std::pair<std::string, std::string>>{
             {"Bass", "Warm Sub"}, {"Pad", "Glass"}, {"Bass", "Acid"}, {"Pad", "Choir"}, {"Bass", "Reese"}})
        lib.entries.push_back({cat + "/" + name, cat, name, "", std::nullopt, ""});
    return lib;
}

struct Bar {
    nullapp::Scope s{"lib-bar"};
    harness::Harness h;
    patchlib::Lib lib = test_lib();
    std::string current;
    bool browse = false;
    instrument_ui::LibAct act;
    void draw(gui::Ui& ui) {
        skin::with([&] {
            ui.horizontal([&](gui::Ui& row) { act = instrument_ui::lib_bar(row, 1, lib, current, "Init", false, browse, {}, "Mine"); });
        });
    }
    std::optional<std::string> click(Vec2 at) {
        std::optional<std::string> loaded;
        h.click(at, [&](gui::Ui& ui) {
            draw(ui);
            if (const auto* l = std::get_if<instrument_ui::LibLoad>(&act)) loaded = l->key;
        });
        return loaded;
    }
};

// Previous and next step through the browser's filtered list, wrapping,
// also while the browser is closed; the plate toggles the browse flag.
TEST(LibraryBar, StepsThroughTheFilteredList) {
    Bar b;
    const Vec2 prev{13, 20}, next{26 + 4 + 300 + 4 + 13, 20}, plate{180, 20};
    EXPECT_EQ(b.click(next), "Bass/Warm Sub") << "from no entry, next is the first";
    EXPECT_EQ(b.click(prev), "Bass/Reese") << "and previous the last";
    b.current = "Bass/Reese";
    EXPECT_EQ(b.click(next), "Bass/Warm Sub") << "wraps";
    b.h.ctx.data<instrument_ui::LibFilter>(gui::Id::root().with("lib-filter").with(std::string_view("TestLib"))) = {"Pad", ""};
    b.current = "Pad/Glass";
    EXPECT_EQ(b.click(next), "Pad/Choir");
    EXPECT_EQ(b.click(prev), "Pad/Choir") << "two pads: back from Glass wraps to Choir";
    EXPECT_FALSE(b.browse);
    b.click(plate);
    EXPECT_TRUE(b.browse);
}

// SAVE opens the save form under it; its category is a drop-down of the
// categories offered, starting on the current entry's. A row picked by a
// click, or the last by End and Enter, is the category the form's save
// button saves under; a press on the list keeps the form open.
TEST(LibraryBar, TheSaveFormPicksItsCategoryFromADropDown) {
    Bar b;
    b.h.in.screen = {800, 600};
    static constexpr const char* CATS[] = {"Lead", "Bass", "Pad", "Keys", "Pluck"};
    std::optional<instrument_ui::LibSave> saved;
    const auto draw = [&](gui::Ui& ui) {
        skin::with([&] {
            ui.horizontal([&](gui::Ui& row) {
                b.act = instrument_ui::lib_bar(row, 1, b.lib, b.current, "Init", false, b.browse, std::span<const char* const>(CATS), "Mine");
            });
        });
        if (const auto* s = std::get_if<instrument_ui::LibSave>(&b.act)) saved = *s;
    };
    b.current = "Bass/Acid";
    // SAVE: the lower small key left in the key column
    const Vec2 save{26 + 4 + 300 + 4 + 26 + 4 + 6 + 29, 31};
    struct Found {
        Vec2 face, button;
    };
    const auto open_form = [&]() -> std::optional<Found> {
        b.h.click(save, draw);
        const auto points = harness::control_points(b.h, draw, {{300, 44}, {800, 300}}, false);
        for (const Vec2 p : points) {
            b.h.click(p, draw);
            if (!b.h.ctx.any_popup()) continue;
            EXPECT_FALSE(points.empty());
            return Found{p, points.back()};
        }
        return std::nullopt;
    };
    const auto found = open_form();
    ASSERT_TRUE(found) << "no drop-down in the save form";
    auto rows = harness::popup_rows(b.h, [&] { b.h.frame(draw); });
    // the list's rows (the form lies on the popup layer too: the drop-down's 220-point face is left out)
    std::erase_if(rows, [](const gui::Rect& r) { return std::fabs(r.width() - 220) < 0.01f; });
    ASSERT_EQ(rows.size(), std::size(CATS)) << "every category offered";
    b.h.click(rows[2].center(), draw);
    EXPECT_FALSE(b.h.ctx.any_popup()) << "a pick closes the list";
    EXPECT_FALSE(saved) << "and saves nothing yet";
    b.h.click(found->button, draw);
    ASSERT_TRUE(saved) << "the form stayed open for its save button";
    EXPECT_EQ(saved->name, "Acid");
    EXPECT_EQ(saved->category, "Pad");
    // by keys: End and Enter, then the save button
    saved.reset();
    b.h.click(save, draw);
    b.h.click(found->face, draw);
    ASSERT_TRUE(b.h.ctx.any_popup());
    b.h.key(gui::Key::End);
    b.h.frame(draw);
    b.h.key(gui::Key::Enter);
    b.h.frame(draw);
    EXPECT_FALSE(b.h.ctx.any_popup());
    b.h.click(found->button, draw);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->category, "Pluck");
}

// The save button reads "Replace" for a name the user saved already (as
// its file stem: white space around it does not count) in the chosen
// category, and "Save" for a new name, a built-in entry's name or another
// category; without categories offered the category does not count.
TEST(LibraryBar, TheSaveButtonSaysReplaceForAUserEntry) {
    patchlib::Lib lib = test_lib();
    lib.entries.push_back({"Yours/My Bass", "Bass", "My Bass", "", std::string("/tmp/My Bass.json"), ""});
    const struct {
        const char* name;
        const char* category;
        bool offered;
        std::string_view want;
    } cases[] = {
        {"My Bass", "Bass", true, "Replace"},  {"  My Bass ", "Bass", true, "Replace"}, {"My Bass", "Pad", true, "Save"},
        {"My Bass", "Pad", false, "Replace"},  {"Acid", "Bass", true, "Save"},          {"Mine", "Bass", true, "Save"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(instrument_ui::save_word(lib, c.name, c.category, c.offered), c.want) << "'" << c.name << "' " << c.category;
}

struct Browser : Bar {
    instrument_ui::LibPick pick;
    void show(gui::Ui& ui) {
        skin::with([&] { pick = instrument_ui::lib_browser(ui, 1, lib, current, {}, 1000, 400); });
    }
    void frame() {
        h.frame([&](gui::Ui& ui) { show(ui); });
    }
    void key(gui::Key k) {
        h.in.keys.push_back({k, true, false, gui::NoMods});
        frame();
    }
};

// The search takes the keyboard on opening; Up and Down step through the
// matches; Enter in the search loads the first match and closes; Escape
// closes; the filter is kept for the bar.
TEST(LibraryBrowser, KeysStepSearchAndClose) {
    Browser b;
    b.current = "Bass/Acid";
    b.frame();
    // the list is the current entry's category: Warm Sub, Acid, Reese
    b.key(gui::Key::Down);
    EXPECT_EQ(b.pick.key, "Bass/Reese");
    EXPECT_FALSE(b.pick.close);
    b.key(gui::Key::Up);
    EXPECT_EQ(b.pick.key, "Bass/Warm Sub");
    b.key(gui::Key::Left);
    EXPECT_FALSE(b.pick.key) << "Left moves the search field's caret, not the list";
    b.h.in.text = "bass warm";
    b.frame();
    b.h.in.text.clear();
    const auto f = instrument_ui::lib_filter(b.h.ctx, b.lib, b.current);
    EXPECT_EQ(f.search, "bass warm");
    EXPECT_EQ(f.category, "Bass") << "the current entry's category by default";
    b.key(gui::Key::Enter);
    EXPECT_EQ(b.pick.key, "Bass/Warm Sub");
    EXPECT_TRUE(b.pick.close);
    b.frame();  // open again: the search has the keyboard, its caret at the end
    b.h.key(gui::Key::Left);
    b.h.type("x");
    b.h.key(gui::Key::Escape);
    b.frame();
    EXPECT_TRUE(b.pick.close);
    EXPECT_FALSE(b.pick.key);
    EXPECT_EQ(instrument_ui::lib_filter(b.h.ctx, b.lib, b.current).search, "bass warxm")
        << "typed before the last letter, and Escape closing the browser keeps the search";
}

// Enter in the search when nothing matches neither picks nor closes; the
// text "Nothing matches." stands in the list.
TEST(LibraryBrowser, EnterWithNoMatchDoesNothing) {
    Browser b;
    b.current = "Bass/Acid";
    b.frame();
    b.h.in.text = "nothing like this";
    b.frame();
    b.h.in.text.clear();
    b.key(gui::Key::Enter);
    EXPECT_FALSE(b.pick.key);
    EXPECT_FALSE(b.pick.close);
}

// A click on a category filters the list; a click on an entry picks it and
// a double click also closes.
TEST(LibraryBrowser, CategoriesAndEntries) {
    Browser b;
    b.frame();
    // the categories: All, Favourites, Bass, Pad, 23 points apart from y 28
    b.h.click({60, 28 + 23 * 3 + 11}, [&](gui::Ui& ui) { b.show(ui); });
    EXPECT_EQ(instrument_ui::lib_filter(b.h.ctx, b.lib, "").category, "Pad");
    std::optional<std::string> picked;
    bool closed = false;
    auto watch = [&](gui::Ui& ui) {
        b.show(ui);
        if (b.pick.key) picked = b.pick.key;
        closed = closed || b.pick.close;
    };
    b.h.click({230, 42 + 11}, watch);
    EXPECT_EQ(picked, "Pad/Glass");
    EXPECT_FALSE(closed);
    b.h.click({230, 42 + 11}, watch);
    EXPECT_TRUE(closed) << "a second click soon after is a double click";
}


// The variables that open the first MIDI effect and the library browsers
// count as set for any readable text, the empty text included, and as unset
// for bytes that are not text.
TEST(StartingViews, EnvironmentVariablesCountOnlyWhenTheyAreText) {
    struct Case {
        std::optional<std::string> value;
        bool open;
    };
    const Case cases[] = {{std::nullopt, false}, {"", true}, {"1", true}, {"caf\xC3\xA9", true}, {"\xFF\xFE", false}, {"a\xC3", false}};
    for (const Case& c : cases) {
        const std::string what = c.value ? "\"" + *c.value + "\"" : "unset";
        {
            testenv::Scoped env("TDL_MIDIFX", c.value);
            Rig r(instrument::Instrument::of(synth::SynthParams::defaults()));
            r.h.frame([&](gui::Ui& ui) { midifx_ui::strip(*r.a, ui, r.track); });
            EXPECT_EQ(midifx_ui::open_entry(r.h.ctx, r.track).has_value(), c.open) << "TDL_MIDIFX " << what;
        }
        testenv::Scoped env("TDL_LIBBROWSE", c.value);
        Rig r(instrument::Instrument::of(synth::SynthParams::defaults()));
        sampler::KitParams kit;
        sampler::SamplerParams sp;
        bool changed = false, finished = false;
        r.h.frame([&](gui::Ui& ui) {
            instrument_ui::padmora(*r.a, ui, kit, r.track, changed, finished);
            instrument_ui::plyra(*r.a, ui, sp, r.track, changed, finished);
        });
        for (const char* key : {"kit-browse", "plyra-browse"}) {
            const bool* browse = r.h.ctx.find<bool>(gui::Id::root().with(key).with(r.track));
            ASSERT_NE(browse, nullptr) << key;
            EXPECT_EQ(*browse, c.open) << key << " with TDL_LIBBROWSE " << what;
        }
    }
}

}  // namespace sampler_editors_tests
