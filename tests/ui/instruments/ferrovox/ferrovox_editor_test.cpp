// The Ferrovox editor, headless: its scope's trace, spectrum and peak hold,
// the knobs' modulation (spans, chips, handles, menus, the amount bar and
// the matrix's choosers), and its pages' ratios, recipes and wavetable shapes.
#include <gtest/gtest.h>

#include "../instrument_rig.hpp"

namespace {

// A sine of `period` samples, half a sample late (so its zero crossings
// fall between samples), scaled so its largest sample is `amplitude`.
std::vector<float> sine(float amplitude, double period, std::size_t n = 4096) {
    std::vector<double> v(n);
    double top = 0;
    for (std::size_t i = 0; i < n; ++i) top = std::max(top, std::fabs(v[i] = std::sin(2 * M_PI * (double(i) + 0.5) / period)));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = float(amplitude * v[i] / top);
    return out;
}

// The SYNTH page with the cutoff at 800 Hz and the given routings, the
// cutoff knob found by its hover text; and where the lines of the knob's
// menu lie once a right-click at the knob opened it there (the menu's first
// line is a routing's: 8 points of margin, the title, then its row).
struct Routed : Panel {
    std::function<void(gui::Ui&)> draw = [this](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); };
    std::optional<Vec2> knob;
    explicit Routed(const std::array<modmatrix::Slot, 8>& matrix) {
        synth::SynthParams sp = params();
        sp.matrix = matrix;
        sp.cutoff = 800;
        a->session.set_instrument_live(track, instrument::Instrument::of(sp));
        a->session.end_value_gesture();
        frame();
        knob = harness::find_hover(h, "Cutoff", draw, {{690, 365}, {740, 395}}, {8, 6});
    }
    // The menu's box opens 4 points right of the pointer, its lines 8 points
    // in: the title (16.5 high), then 4 points apart a routing's line (18)
    // or the note that nothing moves the knob (15.5), the separator (13),
    // "Modulate with" and "Assign to macro" (20 each); a submenu opens with
    // its first entry 2 points above its row, 6 points right of the menu.
    static constexpr float LINE_Y = 8 + 16.5f + 4 + 9, SLIDER_X0 = 12 + 68 + 4, SLIDER_W = 90, REMOVE_X = 12 + 216 + 9;
    static constexpr float MACRO_ROW_Y = 8 + 16.5f + 4 + 15.5f + 4 + 13 + 4 + 20 + 4 + 10, SUB_X = 4 + 250 - 2 + 6;
    Vec2 at(float dx, float dy) const { return *knob + Vec2{dx, dy}; }
    void rest(Vec2 p) {
        h.move(p);
        frame();
        h.in.time += 2.0;
        frame();
    }
    // The track's first beat: its level and how much of it is in the
    // first difference (a brighter sound has more).
    std::pair<double, double> level_and_edge() const {
        const auto caps = engine::bounce_tracks(a->project, {track}, 0, BEAT, false);
        const std::vector<float>& l = caps.at(0).left;
        double sum = 0, diff = 0;
        for (std::size_t i = 1; i < l.size(); ++i) {
            sum += double(l[i]) * l[i];
            diff += double(l[i] - l[i - 1]) * (l[i] - l[i - 1]);
        }
        return {std::sqrt(sum / double(l.size())), std::sqrt(diff / std::max(sum, 1e-12))};
    }
};

// The oscilloscope: the caption, the gain (held for quiet signals), the
// trigger on the last rising zero crossing before the middle (the middle
// when there is none), and a trace that swings peak x gain of the well.
TEST(FerrovoxScope, TraceGainTriggerAndPeak) {
    const gui::Rect well{{100, 50}, {600, 376}};
    // -0.5 up to a rise to 0.5 at `at`
    auto step = [](std::size_t at) {
        std::vector<float> v(4096, -0.5f);
        std::fill(v.begin() + std::ptrdiff_t(at), v.end(), 0.5f);
        return v;
    };
    struct Case {
        const char* name;
        std::vector<float> samples;
        const char* caption;
        float gain;
        std::size_t trigger;
    };
    // 128 samples a cycle: the last rising crossing at or below 2047 is at 1920
    const Case cases[] = {
        {"full scale", sine(1.0f, 128), "peak +0.0 dB", 0.45f, 1920},
        {"a tenth", sine(0.1f, 128), "peak -20.0 dB", 1.8f, 1920},
        {"a fifth", sine(0.2f, 128), "peak -14.0 dB", 1.8f, 1920},
        {"a half", sine(0.5f, 128), "peak -6.0 dB", 0.9f, 1920},
        {"silent", std::vector<float>(4096, 0.0f), "silent", 0.45f, 1024},
        {"one rise at 700", step(700), "peak -6.0 dB", 0.9f, 700},
        {"one rise at 512", step(512), "peak -6.0 dB", 0.9f, 512},
        {"one rise at 300, before the range", step(300), "peak -6.0 dB", 0.9f, 1024},
        {"one rise at 2048, after it", step(2048), "peak -6.0 dB", 0.9f, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const instrument_ui::Trace t = instrument_ui::scope_trace(c.samples, well);
        EXPECT_EQ(instrument_ui::peak_text(t.peak), c.caption);
        EXPECT_NEAR(t.gain, c.gain, 1e-5);
        EXPECT_EQ(t.trigger, c.trigger);
        ASSERT_EQ(t.points.size(), 768u);
        EXPECT_FLOAT_EQ(t.points.front().x, well.min.x);
        EXPECT_NEAR(t.points.back().x, well.min.x + well.width() * 1534 / 1536, 1e-3);
        float swing = 0;
        for (const auto& pt : t.points) swing = std::max(swing, std::fabs(pt.y - well.center().y));
        EXPECT_NEAR(swing, c.samples[0] == 0 ? 0.0f : well.height() * std::min(0.45f, t.peak * t.gain), 0.05f);
    }
}

// The spectrum: a full-scale sine on a bin reads 0 dB in its band and far
// less an octave away; silence sits at -90 dB everywhere.
TEST(FerrovoxScope, SpectrumBands) {
    const double hz = 85 * 48000.0 / 4096;  // on bin 85: 996 Hz
    const auto bands = instrument_ui::spectrum_bands(sine(1.0f, 48000.0 / hz));
    std::size_t band = 0;
    for (std::size_t j = 0; j < instrument_ui::SCOPE_BANDS; ++j)
        if (20 * std::pow(1000.0, double(j) / 96) <= hz) band = j;
    EXPECT_NEAR(bands[band], 0.0f, 0.05f);
    EXPECT_EQ(std::max_element(bands.begin(), bands.end()) - bands.begin(), std::ptrdiff_t(band));
    EXPECT_LT(bands[band - 32], -60.0f) << "an octave below";
    EXPECT_LT(bands[band + 32], -60.0f) << "an octave above";
    const auto half = instrument_ui::spectrum_bands(sine(0.5f, 48000.0 / hz));
    EXPECT_NEAR(half[band], -6.02f, 0.05f);
    for (const float v : instrument_ui::spectrum_bands(std::vector<float>(4096, 0.0f))) EXPECT_EQ(v, -90.0f);
}

// The page keeps a peak hold per track: it rises at once, falls 1.2 dB a
// drawn frame after the sound stops, and two tracks do not share it.
TEST(FerrovoxScope, PeakHoldFallsPerFrameAndPerTrack) {
    harness::Harness h;
    h.in.screen = {1400, 500};
    engine::ScopeRing tone, quiet;
    const std::vector<float> s = sine(1.0f, 4096.0 / 85);
    tone.append(s.data(), s.data(), s.size());
    auto draw = [&](const engine::ScopeRing& ring, std::uint64_t track) {
        h.frame([&](gui::Ui& ui) { skin::with([&] { instrument_ui::scope_page(ui, &ring, track, 1300); }); });
    };
    auto held = [&](std::uint64_t track) { return *h.ctx.find<instrument_ui::Bands>(gui::Id::root().with("fvx-spec").with(track)); };
    draw(tone, 1);
    draw(quiet, 2);
    const instrument_ui::Bands lit = held(1);
    const std::size_t band = std::size_t(std::max_element(lit.begin(), lit.end()) - lit.begin());
    EXPECT_NEAR(lit[band], 0.0f, 0.05f);
    // the other track's hold starts at the floor, -90, and falls from it:
    // silent, it alternates between -91.2 and -90
    for (const float v : held(2)) EXPECT_FLOAT_EQ(v, -91.2f) << "the other track's hold";
    draw(quiet, 2);
    for (const float v : held(2)) EXPECT_FLOAT_EQ(v, -90.0f);
    for (int frame = 1; frame <= 5; ++frame) {
        draw(quiet, 1);
        EXPECT_NEAR(held(1)[band], lit[band] - 1.2f * float(frame), 1e-4) << frame;
    }
}

// How far routings move a knob: bipolar sources both ways, the others in
// the direction of their amount, macro links by their sign; switched-off
// rows and amounts of 0 not at all; and where the sums take a value.
TEST(KnobModulation, SpansAndDisplacedValues) {
    using modmatrix::Dst;
    using modmatrix::Src;
    struct Case {
        const char* name;
        std::vector<modmatrix::Slot> slots;
        std::vector<modmatrix::Link> links;  // of the first macro
        float lo, hi;
    };
    const Case cases[] = {
        {"an LFO swings both ways", {{true, Src::Lfo1, Dst::Cutoff, -0.5f, Src::None}}, {}, -0.5f, 0.5f},
        {"velocity only down", {{true, Src::Velocity, Dst::Cutoff, -0.5f, Src::None}}, {}, -0.5f, 0.0f},
        {"a macro up and velocity down", {{true, Src::Velocity, Dst::Cutoff, -0.2f, Src::None}}, {{Dst::Cutoff, 0.6f}}, -0.2f, 0.6f},
        {"off rows and other targets", {{false, Src::Lfo1, Dst::Cutoff, 0.5f, Src::None}, {true, Src::Lfo2, Dst::Reso, 0.5f, Src::None}}, {}, 0, 0},
        {"an amount of 0", {{true, Src::Lfo1, Dst::Cutoff, 0.0f, Src::None}}, {}, 0, 0},
        {"two rows add", {{true, Src::ModWheel, Dst::Cutoff, 0.25f, Src::None}, {true, Src::Key, Dst::Cutoff, 0.25f, Src::None}}, {}, -0.25f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<modmatrix::Macro> macros(1);
        macros[0].links = c.links;
        const auto [lo, hi] = modui::span(c.slots, macros, Dst::Cutoff);
        EXPECT_FLOAT_EQ(lo, c.lo);
        EXPECT_FLOAT_EQ(hi, c.hi);
    }
    EXPECT_FLOAT_EQ(modui::displaced(Dst::Cutoff, 1000, -0.5f), 125.0f) << "2^-3";
    EXPECT_FLOAT_EQ(modui::displaced(Dst::Cutoff, 1000, 0.5f), 8000.0f);
    EXPECT_FLOAT_EQ(modui::displaced(Dst::Osc1Pitch, 0, 0.5f), 12.0f);
    EXPECT_FLOAT_EQ(modui::displaced(Dst::Osc2Pw, 0.5f, 0.2f), 0.59f);
    EXPECT_FLOAT_EQ(modui::displaced(Dst::Lfo1Rate, 2, 1), 16.0f);
    EXPECT_FLOAT_EQ(modui::displaced(Dst::Reso, 0.3f, 0.2f), 0.5f);
    EXPECT_EQ(modui::target("flt", "Cutoff"), Dst::Cutoff);
    EXPECT_EQ(modui::target("osc2", "FM"), Dst::Fm);
    EXPECT_EQ(modui::target("flt", "cutoff"), std::nullopt) << "labels match exactly";
    EXPECT_EQ(modui::target("", "Cutoff"), std::nullopt);
    modmatrix::Macro blank;
    blank.name = "   ";
    EXPECT_EQ(modui::macro_name(blank, 1), "Macro 2");
    blank.name = " Air";
    EXPECT_EQ(modui::macro_name(blank, 1), " Air");
}

// A frame's queued edits applied to the record: rows taken lowest free
// first and emptied in place, links held to four per macro and one per
// target, amounts held to -1..1, and what each reports.
TEST(KnobModulation, EditsApplyAfterTheFrame) {
    using modmatrix::Dst;
    using modmatrix::Src;
    synth::SynthParams p = synth::SynthParams::defaults();
    p.matrix = {};
    p.macros.resize(2);
    auto flags = [&](std::vector<modui::Edit> e) { return modui::apply(p, e); };
    EXPECT_EQ(flags({}), std::make_pair(false, false));
    EXPECT_EQ(p.macros.size(), 4u) << "filled up to four, no flag";
    p.matrix[0] = {false, Src::Lfo2, Dst::Reso, 0.9f, Src::None};  // off: free
    EXPECT_EQ(flags({modui::Add{Dst::Cutoff, Src::Lfo1}}), std::make_pair(false, true));
    EXPECT_EQ(p.matrix[0], (modmatrix::Slot{true, Src::Lfo1, Dst::Cutoff, 0.35f, Src::None}));
    flags({modui::Add{Dst::Cutoff, Src::Lfo1}, modui::Add{Dst::Osc1Pitch, Src::Velocity}});
    EXPECT_EQ(p.matrix[1].dst, Dst::Cutoff) << "the same routing again is a second row";
    EXPECT_FLOAT_EQ(p.matrix[2].amount, 1.0f / 24);
    EXPECT_EQ(flags({modui::SetAmount{1, 3.0f, false}}), std::make_pair(true, false));
    EXPECT_EQ(p.matrix[1].amount, 1.0f);
    EXPECT_EQ(flags({modui::SetAmount{1, -0.25f, true}}), std::make_pair(true, true));
    EXPECT_EQ(flags({modui::SetAmount{8, 0.5f, true}, modui::Remove{9}}), std::make_pair(false, false)) << "no such rows";
    EXPECT_EQ(flags({modui::Remove{0}}), std::make_pair(false, true));
    EXPECT_EQ(p.matrix[0], modmatrix::Slot{});
    EXPECT_EQ(p.matrix[1].src, Src::Lfo1) << "the others stay where they are";
    for (std::size_t i = 0; i < 8; ++i) p.matrix[i] = {true, Src::ModWheel, Dst::Drive, 0.1f, Src::None};
    const auto full = p.matrix;
    EXPECT_EQ(flags({modui::Add{Dst::Cutoff, Src::Lfo1}}), std::make_pair(false, false)) << "every row in use";
    EXPECT_EQ(p.matrix, full);

    EXPECT_EQ(flags({modui::Link{Dst::Reso, 7}}), std::make_pair(false, true));
    EXPECT_EQ(p.macros[3].links, (std::vector<modmatrix::Link>{{Dst::Reso, 0.4f}})) << "index 7 is the fourth macro";
    EXPECT_EQ(flags({modui::Link{Dst::Reso, 3}}), std::make_pair(false, false)) << "already linked";
    flags({modui::Link{Dst::Drive, 3}, modui::Link{Dst::Noise, 3}, modui::Link{Dst::Ring, 3}});
    EXPECT_EQ(flags({modui::Link{Dst::Hyper, 3}}), std::make_pair(false, false)) << "four already";
    EXPECT_EQ(flags({modui::SetLinkAmount{3, 1, -2.0f, true}}), std::make_pair(true, true));
    EXPECT_EQ(p.macros[3].links[1].amount, -1.0f);
    EXPECT_EQ(flags({modui::Unlink{3, 0}}), std::make_pair(false, true));
    EXPECT_EQ(p.macros[3].links.front().dst, Dst::Drive);
    EXPECT_EQ(flags({modui::Unlink{3, 9}, modui::SetLinkAmount{9, 0, 0.5f, true}}), std::make_pair(false, false));
}

// A source chip dragged from the MOD page onto the cutoff knob routes it
// there as one undo step, and the knob then shows its arcs and names what
// moves it; the LFO on the cutoff changes the sound.
TEST(KnobModulation, AChipDroppedOnAKnobRoutesItInOneStep) {
    Panel p;
    auto page = [&](std::uint8_t n) { p.h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track)) = n; };
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    synth::SynthParams quiet = p.params();
    quiet.matrix = {};
    quiet.cutoff = 800;
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(quiet));
    p.a->session.end_value_gesture();
    const double before = p.rms();
    page(6);
    p.frame();
    const auto chip = harness::find_hover(p.h, "LFO 1: Swings", draw, {{40, 270}, {90, 300}}, {10, 5});
    ASSERT_TRUE(chip);
    // the cutoff knob of the SYNTH page, found by what its hover text names
    page(0);
    p.frame();
    const auto knob = harness::find_hover(p.h, "Cutoff", draw, {{690, 365}, {740, 395}}, {8, 6});
    ASSERT_TRUE(knob);
    const std::size_t steps = p.steps();
    // the drag starts on the MOD page and ends on the SYNTH page's knob
    page(6);
    p.h.move(*chip);
    p.frame();
    p.h.press();
    p.frame();
    p.h.move(*chip + gui::Vec2{30, 0});
    p.frame();
    page(0);
    for (int i = 1; i <= 4; ++i) {
        p.h.move(*chip + (*knob - *chip) * (float(i) / 4));
        p.frame();
    }
    p.h.release();
    p.frame();
    p.frame();
    ASSERT_EQ(p.params().matrix[0], (modmatrix::Slot{true, modmatrix::Src::Lfo1, modmatrix::Dst::Cutoff, 0.35f, modmatrix::Src::None}));
    EXPECT_EQ(p.steps(), steps + 1);
    p.h.move(*knob);
    p.frame();
    p.h.in.time += 2.0;
    p.frame();
    EXPECT_NE(p.h.out.tooltip.find("LFO 1: "), std::string::npos) << p.h.out.tooltip;
    EXPECT_GT(std::fabs(p.rms() - before), 0.02 * before) << "the LFO moves the cutoff";
    p.a->session.undo();
    EXPECT_EQ(p.params().matrix[0], modmatrix::Slot{});
}

// A right-click on the cutoff knob opens its menu of what moves it; the
// routing's slider previews its amount live while it is dragged and leaves
// one undo step; the "×" removes the routing in one step more.
TEST(KnobModulation, MenuSliderDragIsOneStep) {
    using modmatrix::Dst;
    using modmatrix::Src;
    std::array<modmatrix::Slot, 8> m{};
    m[2] = {true, Src::Lfo1, Dst::Cutoff, 0.35f, Src::None};
    Routed p(m);
    ASSERT_TRUE(p.knob);
    p.h.right_click(*p.knob, p.draw);
    p.frame();
    p.rest(p.at(Routed::REMOVE_X, Routed::LINE_Y));
    ASSERT_EQ(p.h.out.tooltip, "Remove") << "the menu lists the routing";
    p.rest(p.at(14, Routed::LINE_Y));
    EXPECT_EQ(p.h.out.tooltip, "Swings up and down at the LFO's rate") << "its source";
    const std::size_t steps = p.steps();
    const Vec2 mid = p.at(Routed::SLIDER_X0 + Routed::SLIDER_W / 2, Routed::LINE_Y);
    p.h.move(mid);
    p.frame();
    p.h.press();
    p.frame();
    p.frame();
    EXPECT_NEAR(p.params().matrix[2].amount, 0.0f, 0.02f) << "a press puts the amount under the pointer";
    for (int i = 1; i <= 3; ++i) {
        p.h.move(mid + Vec2{7.5f * float(i), 0});
        p.frame();
        EXPECT_EQ(p.steps(), steps) << "no step while the slider moves";
    }
    p.frame();
    EXPECT_NEAR(p.params().matrix[2].amount, 0.5f, 0.02f) << "heard while it moves";
    p.h.release();
    p.frame();
    p.frame();
    EXPECT_EQ(p.steps(), steps + 1);
    EXPECT_NEAR(p.params().matrix[2].amount, 0.5f, 0.02f);
    EXPECT_EQ(p.params().matrix[2].src, Src::Lfo1) << "only the amount moved";
    // the remove key empties the row in place
    p.h.click(p.at(Routed::REMOVE_X, Routed::LINE_Y), p.draw);
    p.frame();
    EXPECT_EQ(p.params().matrix[2], modmatrix::Slot{});
    EXPECT_EQ(p.steps(), steps + 2);
    p.a->session.undo();
    p.a->session.undo();
    EXPECT_FLOAT_EQ(p.params().matrix[2].amount, 0.35f);
}

// "Assign to macro" links the knob to the first macro in one step, and
// then turning that macro opens the filter: the render is brighter.
TEST(KnobModulation, AssignToMacroMakesTheMacroDriveTheKnob) {
    Routed p({});
    ASSERT_TRUE(p.knob);
    const double dark = p.level_and_edge().second;
    p.h.right_click(*p.knob, p.draw);
    p.frame();
    const std::size_t steps = p.steps();
    // the pointer rests on "Assign to macro", then clicks the first macro
    p.rest(p.at(60, Routed::MACRO_ROW_Y));
    p.h.click(p.at(Routed::SUB_X + 60, Routed::MACRO_ROW_Y - 2), p.draw);
    p.frame();
    ASSERT_EQ(p.params().macros.at(0).links, (std::vector<modmatrix::Link>{{modmatrix::Dst::Cutoff, 0.35f}}));
    EXPECT_EQ(p.steps(), steps + 1);
    p.frame();
    synth::SynthParams turned = p.params();
    turned.macros[0].value = 1;
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(turned));
    p.a->session.end_value_gesture();
    const double bright = p.level_and_edge().second;
    EXPECT_GT(bright, 1.5 * dark) << "the macro raises the cutoff by two octaves";
}

// The knob's menu is a context menu of the popup layer worked by the keys:
// Down lights "Modulate with", Right opens it on its first source, Down
// and Enter pick the second (one undo step, the menu gone); Escape closes
// the submenu and then the menu, and the keys never reach the editor's own
// commands while it shows; a press outside closes it and reaches nothing.
TEST(KnobModulation, TheKnobMenuTakesTheKeysAndItsSubmenusNest) {
    using modmatrix::Dst;
    using modmatrix::Src;
    Routed p({});
    ASSERT_TRUE(p.knob);
    const auto menu_shows = [&] {
        std::vector<gui::Context::Interaction> seen;
        p.h.ctx.interactions = &seen;
        p.frame();
        p.h.ctx.interactions = nullptr;
        std::size_t n = 0;
        for (const auto& i : seen) n += i.popup ? 1 : 0;
        return n;
    };
    const auto key = [&](gui::Key k) {
        p.h.key(k);
        p.frame();
    };
    const std::size_t steps = p.steps();
    p.h.right_click(*p.knob, p.draw);
    p.h.move(*p.knob + Vec2{-60, 0});  // the pointer rests beside the menu
    const std::size_t first = menu_shows();
    ASSERT_GT(first, 2u) << "the menu is on the popup layer";
    key(gui::Key::Down);
    key(gui::Key::Right);
    EXPECT_EQ(menu_shows(), first + 17) << "the seventeen sources beside it";
    key(gui::Key::Escape);
    EXPECT_EQ(menu_shows(), first) << "Escape closes the submenu alone";
    key(gui::Key::Right);
    key(gui::Key::Down);
    key(gui::Key::Enter);
    EXPECT_EQ(p.params().matrix[0], (modmatrix::Slot{true, Src::Lfo2, Dst::Cutoff, 0.35f, Src::None}));
    EXPECT_EQ(p.steps(), steps + 1);
    EXPECT_EQ(menu_shows(), 0u) << "a pick closes the menu";
    // a second knob menu, now listing the routing: its "Assign to macro" by keys, then Escape twice
    p.h.right_click(*p.knob, p.draw);
    p.h.move(*p.knob + Vec2{-60, 0});
    const std::size_t second = menu_shows();
    key(gui::Key::Down);
    key(gui::Key::Down);
    key(gui::Key::Right);
    EXPECT_EQ(menu_shows(), second + 4) << "the four macros";
    key(gui::Key::Escape);
    key(gui::Key::Escape);
    EXPECT_EQ(menu_shows(), 0u);
    EXPECT_EQ(p.steps(), steps + 1) << "nothing picked";
    // a press outside closes it and goes no further
    p.h.right_click(*p.knob, p.draw);
    p.h.click(*p.knob, p.draw);
    EXPECT_EQ(menu_shows(), 0u);
    EXPECT_EQ(p.steps(), steps + 1);
}

// The round "+" handle of the LFO 1 box dragged onto the cutoff knob makes
// a matrix row in one undo step; with every row in use a drop changes
// nothing and the knob's menu says why it offers no source, as it says why a
// macro that moves four targets takes no more.
TEST(KnobModulation, HandleDroppedOnAKnobMakesARow) {
    using modmatrix::Src;
    Routed p({});
    ASSERT_TRUE(p.knob);
    const auto handle = harness::find_hover(p.h, "Drag LFO 1 onto a knob", p.draw, {{930, 443}, {975, 478}}, {4, 4});
    ASSERT_TRUE(handle);
    const std::size_t steps = p.steps();
    p.h.drag(*handle, *p.knob, p.draw, 5);
    p.frame();
    EXPECT_EQ(p.params().matrix[0], (modmatrix::Slot{true, Src::Lfo1, modmatrix::Dst::Cutoff, 0.35f, Src::None}));
    EXPECT_EQ(p.steps(), steps + 1);
    synth::SynthParams full = p.params();
    for (auto& s : full.matrix) s = {true, Src::ModWheel, modmatrix::Dst::Drive, 0.1f, Src::None};
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(full));
    p.a->session.end_value_gesture();
    const std::size_t before = p.steps();
    p.h.drag(*handle, *p.knob, p.draw, 5);
    p.frame();
    EXPECT_EQ(p.params().matrix, full.matrix);
    EXPECT_EQ(p.steps(), before);
    using modmatrix::Dst;
    full.macros[0].links = {{Dst::Reso, 0.1f}, {Dst::Drive, 0.1f}, {Dst::Noise, 0.1f}, {Dst::Ring, 0.1f}};
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(full));
    p.a->session.end_value_gesture();
    p.h.right_click(*p.knob, p.draw);
    p.frame();
    p.rest(p.at(60, Routed::MACRO_ROW_Y - 24));
    EXPECT_EQ(p.h.out.tooltip, "All eight matrix rows are in use: clear one on the MOD page");
    p.rest(p.at(60, Routed::MACRO_ROW_Y));
    p.rest(p.at(Routed::SUB_X + 60, Routed::MACRO_ROW_Y - 2));
    EXPECT_EQ(p.h.out.tooltip, "This macro already moves four targets");
    p.h.click(p.at(Routed::SUB_X + 60, Routed::MACRO_ROW_Y - 2), p.draw);
    p.frame();
    EXPECT_EQ(p.params().macros, full.macros) << "a full macro takes no link";
    EXPECT_EQ(p.steps(), before + 1) << "only the set-up's step";
}

// The amount bar: half its width moves the amount by 1, 0.15 with Shift; a
// double-click clears it as a finished edit that changed nothing while
// dragged; what it shows with and without a target.
TEST(KnobModulation, AmountBar) {
    harness::Harness h;
    float amount = 0;
    bool changed = false, finished = false;
    const auto draw = [&](gui::Ui& ui) {
        modui::amount_bar(ui, gui::Id::root().with("bar"), amount, modmatrix::Dst::Reso, changed, finished, 200);
    };
    h.drag({100, 9}, {150, 9}, draw, 5);
    EXPECT_NEAR(amount, 0.5f, 1e-4f) << "50 points of a 200-point bar";
    EXPECT_TRUE(changed && finished);
    h.in.mods = gui::Shift;
    h.drag({100, 9}, {0, 9}, draw, 5);
    EXPECT_NEAR(amount, 0.5f - 0.15f, 1e-4f) << "half the width with Shift";
    h.in.mods = gui::NoMods;
    h.drag({100, 9}, {500, 9}, draw, 5);
    EXPECT_EQ(amount, 1.0f) << "held to the range";
    changed = finished = false;
    h.click({100, 9}, draw);
    h.click({100, 9}, draw);
    EXPECT_EQ(amount, 0.0f);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(changed) << "a double-click finishes without a drag";
    using L = modmatrix::Link;
    EXPECT_EQ(instrument_ui::amount_label(L{modmatrix::Dst::None, 0.4f}), "+40%");
    EXPECT_EQ(instrument_ui::amount_label(L{modmatrix::Dst::None, -0.05f}), "-5%");
    EXPECT_EQ(instrument_ui::amount_label(L{modmatrix::Dst::None, 0}), "");
    EXPECT_EQ(instrument_ui::amount_label(L{modmatrix::Dst::Cutoff, 0.25f}), "+1.5 oct");
}

// The amount bar looks the same in the plain look as in the skinned one: a
// well, and its fill from the centre in the finish's screen colour; so does
// the kit's own bar that the modulation page's one is built on.
TEST(KnobModulation, AmountBarIsDrawnInTheScreenColourInEitherLook) {
    const bool was = skin::ON;
    using Look = std::pair<bool, bool>;  // the kit's bar, skinned
    for (const Look look : {Look{false, false}, Look{false, true}, Look{true, false}, Look{true, true}}) {
        const bool kit = look.first, skinned = look.second;
        SCOPED_TRACE(kit ? "the kit's bar" : "the modulation page's bar");
        skin::ON = skinned;
        harness::Harness h;
        float amount = 0.5f;
        bool changed = false, finished = false;
        h.frame([&](gui::Ui& ui) {
            if (kit) {
                modmatrix::Link link{modmatrix::Dst::Reso, amount};
                instrument_ui::amount_bar(ui, gui::Id::root().with("bar"), link, 200, changed, finished);
            } else {
                modui::amount_bar(ui, gui::Id::root().with("bar"), amount, modmatrix::Dst::Reso, changed, finished, 200);
            }
        });
        EXPECT_EQ(skin::ON, skinned) << "the look is put back";
        const gui::Rgba S = skin::current().screen;
        const std::uint32_t fill = skin::packed(skin::alpha(S, 110));
        const std::uint32_t ground = gui::premultiplied(skin::current().screen_bg);
        float lo = 1e9f, hi = -1e9f;
        std::size_t grounds = 0;
        for (const auto& e : h.sink.entries)
            for (const auto& v : e.mesh.vertices) {
                if (v.color == fill) {
                    lo = std::min(lo, v.pos.x);
                    hi = std::max(hi, v.pos.x);
                }
                if (v.color == ground) ++grounds;
            }
        EXPECT_NEAR(lo, 100.0f, 1.0f) << "from the centre, skinned " << skinned;
        EXPECT_NEAR(hi, 100.0f + 98.0f * 0.5f, 1.0f) << "half of the half-width, skinned " << skinned;
        EXPECT_GT(grounds, 0u) << "the well, skinned " << skinned;
    }
    skin::ON = was;
}

// The overlay's context: while none is open a knob of a row tagged as a
// destination group has no destination (no arcs, no hint) and pushed edits
// are lost; while one is open the knob draws an arc to where its routing
// takes it each way and a dot under it, and its hover text names what moves
// it. A context a frame left open is dropped with its edits.
TEST(KnobModulation, TheContextOpensForOneFrame) {
    using modmatrix::Dst;
    using modmatrix::Src;
    const bool was = skin::ON;
    skin::ON = true;
    EXPECT_FALSE(modui::is_open());
    modui::push(modui::Remove{1});
    EXPECT_TRUE(modui::end().empty()) << "no context: nothing queued";

    harness::Harness h;
    synth::SynthParams sp = synth::SynthParams::defaults();
    sp.matrix = {};
    sp.matrix[3] = {true, Src::Lfo1, Dst::Cutoff, 0.5f, Src::None};
    float cutoff = 1000;
    bool open = false;
    const auto draw = [&](gui::Ui& ui) {
        if (open) modui::begin(ui.ctx(), sp, gui::Id::root().with("ctx-test"));
        device::TAG = "flt";
        bool changed = false, finished = false;
        std::vector<device::Dial> row{device::Dial{"Cutoff", cutoff, nullptr, 20, 20000, 1000, true}};
        device::dials(ui, gui::Id::root().with("row"), {200, 100, 50, 255}, changed, finished, row);
        if (open) modui::end();
    };
    const Vec2 centre{400, 39.5f};
    const float R = 20 + 9.5f;
    const gui::Rgba S = skin::current().screen;
    struct Seen {
        float lo = 2, hi = -1;  // positions along the sweep reached by the arcs
        std::size_t arcs = 0, off_ring = 0, dot = 0;
        std::string tooltip;
    };
    const auto look = [&] {
        h.move(centre);
        h.frame(draw);
        h.in.time += 2.0;
        h.frame(draw);
        Seen seen;
        seen.tooltip = h.out.tooltip;
        const std::uint32_t arc = gui::premultiplied(skin::alpha(S, 230));
        for (const auto& e : h.sink.entries)
            for (const auto& v : e.mesh.vertices) {
                const Vec2 d = v.pos - centre;
                const float r = std::sqrt(d.x * d.x + d.y * d.y);
                if (v.color == arc) {
                    ++seen.arcs;
                    if (std::fabs(r - R) > 1.5f) ++seen.off_ring;
                    float ang = std::atan2(d.y, d.x);
                    if (ang < 0.75f * 3.14159265f) ang += 2 * 3.14159265f;
                    const float at = (ang - 0.75f * 3.14159265f) / (1.5f * 3.14159265f);
                    seen.lo = std::min(seen.lo, at);
                    seen.hi = std::max(seen.hi, at);
                }
                const Vec2 dd = v.pos - Vec2{centre.x, centre.y + 20 + 5.5f};
                if (v.color == gui::premultiplied(S) && std::sqrt(dd.x * dd.x + dd.y * dd.y) < 2.5f) ++seen.dot;
            }
        return seen;
    };
    const Seen closed = look();
    EXPECT_EQ(closed.arcs, 0u);
    EXPECT_EQ(closed.dot, 0u);
    EXPECT_EQ(closed.tooltip.find("right-click to modulate"), std::string::npos) << closed.tooltip;
    EXPECT_EQ(closed.tooltip.find("Modulated by"), std::string::npos) << closed.tooltip;

    open = true;
    const Seen shown = look();
    EXPECT_FALSE(modui::is_open()) << "closed again at the frame's end";
    ASSERT_GT(shown.arcs, 8u);
    EXPECT_EQ(shown.off_ring, 0u) << "the arcs lie just outside the knob";
    // the LFO swings both ways: 1000 Hz down to 125 Hz and up to 8000 Hz
    const auto at = [](float hz) { return std::log(hz / 20) / std::log(1000.0f); };
    EXPECT_NEAR(shown.lo, at(125), 0.015f);
    EXPECT_NEAR(shown.hi, at(8000), 0.015f);
    EXPECT_GT(shown.dot, 0u);
    EXPECT_NE(shown.tooltip.find("right-click to modulate"), std::string::npos) << shown.tooltip;
    EXPECT_NE(shown.tooltip.find("Modulated by:\nLFO 1: +3.0 oct"), std::string::npos) << shown.tooltip;

    // edits come back in the order they were pushed; a second begin drops the first context's
    modui::begin(h.ctx, sp, gui::Id::root().with("ctx-test"));
    modui::push(modui::Remove{1});
    modui::begin(h.ctx, sp, gui::Id::root().with("ctx-test"));
    EXPECT_TRUE(modui::is_open());
    modui::push(modui::Remove{2});
    modui::push(modui::Add{Dst::Reso, Src::Key});
    const std::vector<modui::Edit> edits = modui::end();
    ASSERT_EQ(edits.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<modui::Remove>(edits[0]));
    EXPECT_EQ(std::get<modui::Remove>(edits[0]).slot, 2u);
    ASSERT_TRUE(std::holds_alternative<modui::Add>(edits[1]));
    EXPECT_EQ(std::get<modui::Add>(edits[1]).dst, Dst::Reso);
    EXPECT_EQ(device::MODULATION, nullptr) << "no knob hook is left behind";
    EXPECT_TRUE(modui::end().empty());
    skin::ON = was;
}

// The MOD MATRIX rows: a source picked from an empty row's list switches
// the row on in one undo step; the switch light of an empty row does
// nothing; a row's clear key and CLEAR empty rows, each one step.
TEST(KnobModulation, MatrixRowChoosers) {
    using modmatrix::Dst;
    using modmatrix::Src;
    std::array<modmatrix::Slot, 8> m{};
    m[0] = {true, Src::Lfo1, Dst::Cutoff, 0.35f, Src::None};
    m[3] = {false, Src::None, Dst::Reso, 0.2f, Src::None};  // emptied: keeps its target and amount
    Routed p(m);
    p.h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track)) = 6;
    p.frame();
    const auto light = harness::find_hover(p.h, "Switch this row on or off", p.draw, {{370, 250}, {410, 280}}, {4, 4});
    ASSERT_TRUE(light);
    // the first point found lies near the light's top: rows are 22 points apart
    const auto row = [&](int i) { return *light + Vec2{0, 6 + 22.0f * float(i)}; };
    const std::size_t steps = p.steps();
    p.h.click(row(3), p.draw);
    p.frame();
    EXPECT_EQ(p.params().matrix[3], m[3]) << "an empty row has nothing to switch";
    EXPECT_EQ(p.steps(), steps);
    p.h.click(row(0), p.draw);
    p.frame();
    EXPECT_FALSE(p.params().matrix[0].on);
    EXPECT_EQ(p.steps(), steps + 1);
    // the source list of row 4 opens by its chooser (above it, as the screen has no room below); Velocity is
    // found by its hover text
    p.h.click(row(3) + Vec2{75, 0}, p.draw);
    p.frame();
    const auto velocity = harness::find_hover(p.h, "How hard the key", p.draw, {row(3) + Vec2{40, -320}, row(3) + Vec2{110, 200}}, {20, 5});
    ASSERT_TRUE(velocity) << "the list is open";
    p.h.click(*velocity, p.draw);
    p.frame();
    EXPECT_EQ(p.params().matrix[3], (modmatrix::Slot{true, Src::Velocity, Dst::Reso, 0.2f, Src::None})) << "switched on, the rest kept";
    EXPECT_EQ(p.steps(), steps + 2);
    // the row's clear key, right of its scaling chooser, and then CLEAR
    const auto clear_row = harness::find_hover(p.h, "Clear this row", p.draw, {row(3) + Vec2{800, 0}, row(3) + Vec2{1000, 4}}, {4, 4});
    ASSERT_TRUE(clear_row);
    p.h.click(*clear_row, p.draw);
    p.frame();
    EXPECT_EQ(p.params().matrix[3], modmatrix::Slot{});
    const auto clear = harness::find_hover(p.h, "Empty every row", p.draw, {*clear_row + Vec2{-40, -115}, *clear_row + Vec2{40, -80}}, {6, 4});
    ASSERT_TRUE(clear);
    p.h.click(*clear, p.draw);
    p.frame();
    EXPECT_EQ(p.params().matrix, (std::array<modmatrix::Slot, 8>{}));
    EXPECT_EQ(p.steps(), steps + 4);
}

// A MOD MATRIX row's target chooser opens its drop-down on the popup
// layer; a pick from it retargets the row in one undo step and closes it.
// The scaling chooser's list closes on Escape and on a press outside,
// changing nothing; the keys move in the lists from the row's value, and
// letters typed find an entry.
TEST(KnobModulation, MatrixListsAreDropDowns) {
    using modmatrix::Dst;
    using modmatrix::Src;
    std::array<modmatrix::Slot, 8> m{};
    m[0] = {true, Src::Lfo1, Dst::Cutoff, 0.35f, Src::None};
    Routed p(m);
    p.h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track)) = 6;
    p.frame();
    const auto light = harness::find_hover(p.h, "Switch this row on or off", p.draw, {{370, 250}, {410, 280}}, {4, 4});
    ASSERT_TRUE(light);
    const Vec2 row0 = *light + Vec2{0, 6};
    const std::size_t steps = p.steps();
    // the target chooser lies 110 points right of the source chooser
    p.h.click(row0 + Vec2{200, 0}, p.draw);
    const std::vector<Rect> rows = harness::popup_rows(p.h, [&] { p.frame(); });
    ASSERT_GE(rows.size(), 3u) << "the list is open on the popup layer";
    // OSCILLATORS, then Pitch and Osc 1 pitch
    p.h.click(rows[1].center(), p.draw);
    p.frame();
    EXPECT_EQ(p.params().matrix[0], (modmatrix::Slot{true, Src::Lfo1, Dst::Osc1Pitch, 0.35f, Src::None})) << "the amount kept";
    EXPECT_EQ(p.steps(), steps + 1);
    EXPECT_TRUE(harness::popup_rows(p.h, [&] { p.frame(); }).empty()) << "a pick closes it";
    // the scaling chooser, 78 wide, left of the row's clear key: Escape, then a press outside
    const auto clear = harness::find_hover(p.h, "Clear this row", p.draw, {row0 + Vec2{800, 0}, row0 + Vec2{1000, 4}}, {4, 4});
    ASSERT_TRUE(clear);
    const std::optional<Vec2> via = *clear - Vec2{9 + 4 + 39, 0};
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "a press outside");
        p.h.click(*via, p.draw);
        ASSERT_FALSE(harness::popup_rows(p.h, [&] { p.frame(); }).empty());
        if (escape) {
            p.h.key(gui::Key::Escape);
            p.frame();
        } else {
            p.h.click(row0 + Vec2{0, 22 * 5}, p.draw);  // the light of row 6, an empty row
        }
        EXPECT_TRUE(harness::popup_rows(p.h, [&] { p.frame(); }).empty());
        EXPECT_EQ(p.params().matrix[0].via, Src::None);
        EXPECT_EQ(p.steps(), steps + 1);
    }
    // by the keys, from the row's value: Down and Enter in the source list
    // pick the next source; End and Enter in the target list the last
    // target, scrolled into view; one step each
    const auto keys = [&](std::initializer_list<gui::Key> ks) {
        for (const gui::Key k : ks) {
            p.h.key(k);
            p.frame();
        }
    };
    p.h.click(row0 + Vec2{75, 0}, p.draw);
    keys({gui::Key::Down, gui::Key::Enter});
    EXPECT_EQ(p.params().matrix[0].src, Src::Lfo2);
    EXPECT_EQ(p.steps(), steps + 2);
    p.h.click(row0 + Vec2{200, 0}, p.draw);
    keys({gui::Key::End, gui::Key::Enter});
    EXPECT_EQ(p.params().matrix[0].dst, Dst::Reverb);
    EXPECT_EQ(p.steps(), steps + 3);
    EXPECT_TRUE(harness::popup_rows(p.h, [&] { p.frame(); }).empty());
    // letters typed find a scaling source
    p.h.click(*via, p.draw);
    p.h.type("mod w");
    p.frame();
    keys({gui::Key::Enter});
    EXPECT_EQ(p.params().matrix[0].via, Src::ModWheel);
    EXPECT_EQ(p.steps(), steps + 4);
}

TEST(FerrovoxPages, RatiosRecipesAndPedalKinds) {
    using namespace instrument_ui;
    EXPECT_EQ(ratio_index(1.004f), 2);
    EXPECT_EQ(ratio_index(1.7f), 4);
    EXPECT_EQ(ratio_at(17), 16.0f);
    EXPECT_EQ(ratio_at(40), 16.0f);
    synth::FmOp op;
    op.on = false;
    op.env.r = 1.25f;
    op.target = synth::FmTarget::Osc2;
    apply_recipe(op, FM_RECIPES[7]);
    EXPECT_TRUE(op.on);
    EXPECT_EQ(op.ratio, 9.0f);
    EXPECT_EQ(op.fine, 31.0f);
    EXPECT_EQ(op.feedback, 0.9f);
    EXPECT_EQ(op.env.r, 1.25f) << "release, target and velocity stay";
    EXPECT_EQ(op.target, synth::FmTarget::Osc2);
    synthfx::Pedal pd = synthfx::Pedal::make(synthfx::PedalKind::Chorus, 0.9f, 0.9f, 0.9f, 0.9f, true, true);
    device::menus::pick_pedal_kind(pd, synthfx::PedalKind::Chorus);
    EXPECT_EQ(pd.a, 0.3f) << "the same kind again resets its knobs";
    EXPECT_EQ(pd.mix, 0.5f);
    EXPECT_FALSE(pd.sync);
    EXPECT_TRUE(pd.on);
    synth::Osc hyper;
    hyper.wave = synth::Wave::Hypersaw;
    EXPECT_NEAR(osc_value(hyper, 0), (-1 + (2 * 0.31 - 1) + (2 * 0.67 - 1)) / 2.2, 1e-4);
}

// A wavetable oscillator is drawn from the cycle it plays: the editor's
// shape at a phase is the oscillator's own sample there at a low note (the
// richest level), for every table, between frames and at the ends of the
// sweep, with an index past the last table reading the last one.
TEST(FerrovoxPages, WavetableShapesAreTheStoredCycles) {
    using namespace instrument_ui;
    struct Case {
        unsigned wave;  // a stored waveform value: 5 is Table, above it too
        std::uint8_t table;
        float pos;
    };
    const Case cases[] = {{5, 0, 0.0f},  {5, 1, 0.25f}, {5, 2, 0.5f},  {5, 3, 1.0f},  {5, 4, 0.77f},
                          {5, 5, 0.1f},  {5, 6, 0.93f}, {5, 7, 0.6f},  {5, 9, 0.4f},  {8, 2, 0.33f},
                          {5, 1, -0.5f}, {5, 4, 1.5f}};
    for (const Case& c : cases) {
        synth::Osc osc;
        osc.wave = synth::Wave(c.wave);
        osc.table = c.table;
        osc.pos = c.pos;
        double worst = 0.0, swing = 0.0;
        for (int k = 0; k < 64; ++k) {
            const float phase = float((k + 0.37) / 64.0);
            synth::OscState st;
            st.phase[0] = double(phase);
            const double want = st.tick(synth::Wave::Table, c.table, 1e-4, 0.5, 0.0, 0.0, c.pos).sample;
            worst = std::max(worst, std::abs(double(osc_value(osc, phase)) - want));
            swing = std::max(swing, std::abs(want));
        }
        EXPECT_LT(worst, 1e-5) << "table " << int(c.table) << " at " << c.pos;
        EXPECT_GT(swing, 0.5) << "table " << int(c.table) << " at " << c.pos << " draws a cycle";
    }
    for (std::size_t i = 0; i < WAVETABLE_NAMES.size(); ++i)
        EXPECT_EQ(std::string_view(WAVETABLE_NAMES[i]), wavetable::NAMES[i]);
}

// The FILTER box's modes are one row of nine keys of equal width, in the
// order of the modes: a click on the lit one changes nothing, a click on
// another stores that mode as one undo step, and a click on "VOX" is the
// formant filter.
TEST(FerrovoxFilter, NineModeKeysInOneRow) {
    Panel p;
    const auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    p.frame();
    const std::vector<gui::Rect> keys = harness::rects_where(p.h, [&] { p.frame(); }, [](const gui::Context::Interaction& i) {
        return i.sense == gui::Sense::Click && std::fabs(i.rect.height() - 22) < 0.01f;
    });
    std::vector<gui::Rect> row;
    for (const gui::Rect& r : keys) {
        std::vector<gui::Rect> same;
        for (const gui::Rect& q : keys)
            if (q.min.y == r.min.y && std::fabs(q.width() - r.width()) < 0.01f) same.push_back(q);
        if (same.size() == 9) {
            row = same;
            break;
        }
    }
    ASSERT_EQ(row.size(), 9u) << "nine keys side by side";
    std::sort(row.begin(), row.end(), [](const gui::Rect& l, const gui::Rect& r) { return l.min.x < r.min.x; });
    for (std::size_t i = 1; i < 9; ++i) EXPECT_FLOAT_EQ(row[i].min.x, row[i - 1].max.x) << "they touch";
    const std::size_t steps = p.steps();
    const synth::FilterMode start = p.params().mode;
    p.h.click(row[std::size_t(start)].center(), draw);
    EXPECT_EQ(p.params().mode, start);
    EXPECT_EQ(p.steps(), steps) << "the lit key changes nothing";
    p.h.click(row[7].center(), draw);
    EXPECT_EQ(p.params().mode, synth::FilterMode::Formant);
    EXPECT_EQ(p.steps(), steps + 1);
    p.h.click(row[8].center(), draw);
    EXPECT_EQ(p.params().mode, synth::FilterMode::Comb);
    EXPECT_EQ(p.steps(), steps + 2);
    p.a->session.undo();
    EXPECT_EQ(p.params().mode, synth::FilterMode::Formant);
}

}  // namespace
