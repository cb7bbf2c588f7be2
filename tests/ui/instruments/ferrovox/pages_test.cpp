// The Ferrovox SIDE CHAIN, ARP and FM pages, headless: the key chooser and its
// face, the key follower's curve, and the arpeggiator's choosers, switches,
// step keys and the numbers it writes back, and the FM recipe keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../gui/harness.hpp"
#include "ui/instruments/ferrovox/pages.hpp"
#include "ui/kit/finish.hpp"

namespace fvx_pages {

using gui::Vec2;

constexpr std::uint64_t TRACK = 7;

// The points of the controls drawn inside `area`, top down and left to right.
std::vector<Vec2> points_in(harness::Harness& h, const std::function<void(gui::Ui&)>& draw, gui::Rect area) {
    return harness::control_points(h, draw, area, false);
}

TEST(FerrovoxSideChain, KeyFaceAndFollower) {
    const std::vector<instrument_ui::ScKey> keys{
        {3, std::nullopt, "Drums"}, {3, 36, "    Drums \xC2\xB7 Kick"}, {5, std::nullopt, "   "}, {9, std::nullopt, "Bass"}};
    struct Case {
        std::optional<std::uint64_t> source;
        std::optional<std::uint8_t> pad;
        const char* face;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "None"},
        {3, std::nullopt, "Drums"},
        {3, 36, "Drums \xC2\xB7 Kick"},         // a pad's name without its indent
        {3, 38, "Drums"},                       // a pad not in the list: its track's name
        {5, std::nullopt, ""},                  // a name of spaces only
        {11, std::nullopt, "Missing track"},    // a track that is gone
        {std::nullopt, 36, "None"},
    };
    for (const Case& c : cases) {
        synth::SideChain sc;
        sc.source = c.source;
        sc.pad = c.pad;
        EXPECT_EQ(instrument_ui::sc_key_name(keys, sc), c.face);
    }
    // the follower against its shape worked out here: rises to 1 - e^-3 over
    // the attack, then falls with the release; the picture is A + 3R long
    auto want = [](double a, double r, double p) {
        a = std::max(a, 0.1), r = std::max(r, 1.0);
        const double t = p * (a + 3 * r);
        return t < a ? 1 - std::exp(-3 * t / a) : (1 - std::exp(-3.0)) * std::exp(-(t - a) / r);
    };
    for (const auto [a, r] : {std::pair{5.0f, 160.0f}, {0.1f, 1.0f}, {200.0f, 2000.0f}})
        for (const float p : {0.0f, 0.001f, 0.02f, 0.25f, 0.5f, 1.0f})
            EXPECT_NEAR(instrument_ui::sc_follower(a, r, p), want(a, r, p), 1e-5) << a << " " << r << " at " << p;
    EXPECT_NEAR(instrument_ui::sc_follower(5, 160, 5.0f / 485), 1 - std::exp(-3.0), 1e-5) << "joined at the attack's end";
    for (const float p : {0.1f, 0.6f})
        EXPECT_EQ(instrument_ui::sc_follower(0.01f, 1, p), instrument_ui::sc_follower(0.1f, 1, p)) << "attack held to 0.1 ms";
}

// KEY INPUT's chooser: "None" and every key; a pick sets the source and
// its pad (none for a whole track) as a finished edit.
TEST(FerrovoxSideChain, TheKeyIsPickedInTheBox) {
    harness::Harness h;
    h.in.screen = {1400, 700};
    const std::vector<instrument_ui::ScKey> keys{{3, std::nullopt, "Drums"}, {3, 36, "    Drums \xC2\xB7 Kick"}, {9, std::nullopt, "Bass"}};
    synth::SynthParams p = synth::SynthParams::defaults();
    p.sc.source.reset();
    p.sc.pad.reset();
    bool changed = false, finished = false;
    auto draw = [&](gui::Ui& ui) { skin::with([&] { instrument_ui::sidechain_page(ui, p, TRACK, keys, changed, finished, 1300); }); };
    const std::vector<Vec2> in_key = points_in(h, draw, {{0, 0}, {430, 400}});
    ASSERT_FALSE(in_key.empty());
    const Vec2 face = in_key.front();
    struct Step {
        std::size_t row;
        std::optional<std::uint64_t> source;
        std::optional<std::uint8_t> pad;
    };
    const Step steps[] = {{2, 3, 36}, {1, 3, std::nullopt}, {3, 9, std::nullopt}, {0, std::nullopt, std::nullopt}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.row);
        h.click(face, draw);
        const std::vector<gui::Rect> rows = harness::popup_rows(h, [&] { h.frame(draw); });
        ASSERT_EQ(rows.size(), 4u) << "None and the three keys";
        finished = false;
        h.click(rows[s.row].center(), draw);
        EXPECT_EQ(p.sc.source, s.source);
        EXPECT_EQ(p.sc.pad, s.pad);
        EXPECT_TRUE(finished);
        EXPECT_FALSE(h.ctx.any_popup());
    }
}

// The strip of macros and patch tools stands 130 points high in the
// skinned look; in the plain one it asks for 112, so its content decides.
TEST(FerrovoxStrip, HeightFollowsTheLook) {
    const bool was = skin::ON;
    for (const auto& [skinned, want] : {std::pair{true, 130.0f}, std::pair{false, 112.0f}}) {
        harness::Harness h;
        h.in.screen = {1400, 700};
        synth::SynthParams p = synth::SynthParams::defaults();
        bool changed = false, finished = false;
        float tall = 0;
        auto draw = [&](gui::Ui& ui) {
            skin::ON = skinned;
            const float top = ui.cursor().y;
            instrument_ui::fvx_strip(ui, p, TRACK, changed, finished, 1300, "All", "");
            tall = ui.min_rect().max.y - top;
            skin::ON = was;
        };
        for (int i = 0; i < 3; ++i) h.frame(draw);
        if (skinned) {
            EXPECT_FLOAT_EQ(tall, want) << "skinned";
        } else {
            EXPECT_GE(tall, want) << "plain";
            EXPECT_LT(tall, 130.0f) << "plain: no taller than its content";
        }
        EXPECT_EQ(p.macros.size(), 4u) << "the strip fills up the macros";
    }
}

// In the key list a pad's entry is printed small in the finish's faint
// print, under its track's entry in the list's own ink.
TEST(FerrovoxSideChain, PadEntriesArePrintedFaint) {
    harness::Harness h;
    h.in.screen = {1400, 700};
    const std::vector<instrument_ui::ScKey> keys{{3, std::nullopt, "Drums"}, {3, 36, "    Drums \xC2\xB7 Kick"}};
    synth::SynthParams p = synth::SynthParams::defaults();
    p.sc.source.reset();
    bool changed = false, finished = false;
    std::uint32_t faint = 0;
    auto draw = [&](gui::Ui& ui) {
        skin::with([&] {
            const skin::Finish& f = skin::current();
            faint = gui::painted(f.light ? device::dim_text() : skin::alpha(f.faint_print, 170));
            instrument_ui::sidechain_page(ui, p, TRACK, keys, changed, finished, 1300);
        });
    };
    // (a dark finish prints it in its faint print; a light one's faint print
    // is too dark for the list's dark ground, so the list's dim ink there)
    const std::uint8_t was = skin::THEME;
    for (const std::uint8_t finish : {std::uint8_t(0), std::uint8_t(1)}) {
        SCOPED_TRACE(int(finish));
        skin::THEME = finish;
        const std::vector<Vec2> in_key = points_in(h, draw, {{0, 0}, {430, 400}});
        ASSERT_FALSE(in_key.empty());
        h.click(in_key.front(), draw);
        const std::vector<gui::Rect> rows = harness::popup_rows(h, [&] { h.frame(draw); });
        ASSERT_EQ(rows.size(), 3u);
        h.frame(draw);
        const auto inked = [&](const gui::Rect& row) {
            std::size_t n = 0;
            for (const auto& e : h.sink.entries)
                for (const gui::Vertex& v : e.mesh.vertices)
                    if (v.color == faint && row.shrink(1).contains(v.pos)) ++n;
            return n;
        };
        EXPECT_GT(inked(rows[2]), 0u) << "the pad's entry in the faint ink";
        EXPECT_EQ(inked(rows[1]), 0u) << "the track's entry in the list's ink";
        h.key(gui::Key::Escape);
        h.frame(draw);
    }
    skin::THEME = was;
}

TEST(FerrovoxArp, KnobTexts) {
    EXPECT_EQ(instrument_ui::arp_swing_text(0.5f), "0%");
    EXPECT_EQ(instrument_ui::arp_swing_text(0.625f), "50%");
    EXPECT_EQ(instrument_ui::arp_swing_text(0.75f), "100%");
    EXPECT_EQ(instrument_ui::arp_rate_text(8), "8.0 Hz");
    EXPECT_EQ(instrument_ui::arp_rate_text(0.5f), "0.5 Hz");
    EXPECT_EQ(instrument_ui::count_text(2.4f), "2");
    EXPECT_EQ(instrument_ui::count_text(2.5f), "3");
    EXPECT_EQ(instrument_ui::count_text(1), "1");
}

// The OUTPUT box's cut knobs read "Off" where they leave the sound alone,
// and elsewhere show the frequency as the editor's other knobs do.
TEST(FerrovoxOutput, CutKnobTexts) {
    struct Case {
        float v;
        const char* low;
        const char* high;
    };
    for (const Case& c : std::initializer_list<Case>{{20, "Off", "20 Hz"},
                                                     {21, "Off", "21 Hz"},
                                                     {80, "80 Hz", "80 Hz"},
                                                     {999.6f, "1000 Hz", "1000 Hz"},
                                                     {2500, "2.5k", "2.5k"},
                                                     {19499, "19.5k", "19.5k"},
                                                     {19500, "19.5k", "Off"},
                                                     {20000, "20.0k", "Off"}}) {
        EXPECT_EQ(instrument_ui::low_cut_text(c.v), c.low) << c.v;
        EXPECT_EQ(instrument_ui::high_cut_text(c.v), c.high) << c.v;
    }
}

// The ARPEGGIATOR box: Latch and Sync answer only while it is on; the two
// style rows are one chooser of twelve; numbers out of range are written
// back held, without an edit; STEP PATTERN's keys past the length still
// flip their steps.
TEST(FerrovoxArp, SwitchesStylesStepsAndWriteBacks) {
    harness::Harness h;
    h.in.screen = {1400, 700};
    synth::SynthParams p = synth::SynthParams::defaults();
    synth::SynthArp& arp = p.arp;
    arp.on = false;
    arp.arp.sync = false;
    arp.arp.hold = false;
    arp.arp.steps = 9;
    arp.arp.distance = 100;
    arp.steps = 20;
    bool changed = false, finished = false;
    auto draw = [&](gui::Ui& ui) { skin::with([&] { instrument_ui::arp_page(ui, p, TRACK, changed, finished, 1300); }); };
    h.frame(draw);
    EXPECT_EQ(arp.arp.steps, 4) << "octaves held to 1..4";
    EXPECT_EQ(arp.arp.distance, 48) << "the interval held to -48..48";
    EXPECT_EQ(arp.steps, 16) << "the length held to 1..16";
    EXPECT_FALSE(changed || finished);

    // the header's switches share the top row: On, Sync, Latch from the
    // left, Sync and Latch taking no clicks while the arpeggiator is off
    auto header = [&] {
        std::vector<Vec2> all = points_in(h, draw, {{0, 0}, {515, 400}}), head;
        for (const Vec2 v : all)
            if (v.y == all.front().y) head.push_back(v);
        return std::pair{all, head};
    };
    ASSERT_EQ(header().second.size(), 1u) << "only On answers while off";
    h.click(header().second[0], draw);
    EXPECT_TRUE(arp.on);
    EXPECT_TRUE(finished);
    const auto [left, head] = header();
    ASSERT_EQ(head.size(), 3u);
    ASSERT_GE(left.size(), 3u + 12u + 5u);
    h.click(head[1], draw);
    h.click(head[2], draw);
    EXPECT_TRUE(arp.arp.sync && arp.arp.hold);
    h.click(head[0], draw);
    EXPECT_FALSE(arp.on);
    finished = false;
    h.click(head[1], draw);
    h.click(head[2], draw);
    EXPECT_TRUE(arp.arp.sync && arp.arp.hold) << "Latch and Sync do nothing while it is off";
    EXPECT_FALSE(finished);

    // the styles: two rows of six under the switches
    const std::vector<Vec2> keys(left.begin() + 3, left.begin() + 15);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(keys[i].y, keys[0].y);
        EXPECT_EQ(keys[6 + i].y, keys[6].y);
    }
    EXPECT_GT(keys[6].y, keys[0].y);
    finished = false;
    h.click(keys[11], draw);
    EXPECT_EQ(arp.arp.style, midifx::ArpStyle::Chord);
    EXPECT_TRUE(finished);
    finished = false;
    h.click(keys[11], draw);
    EXPECT_FALSE(finished) << "the lit key again changes nothing";
    h.click(keys[4], draw);
    EXPECT_EQ(arp.arp.style, midifx::ArpStyle::UpAndDown);
    EXPECT_TRUE(finished);

    // STEP PATTERN: three rows of sixteen keys, cells past the length still flip
    arp.steps = 4;
    for (synth::ArpStep& st : arp.pattern) st = {false, false, false};
    h.frame(draw);
    std::vector<Vec2> cells;
    for (const Vec2 v : points_in(h, draw, {{528, 0}, {1300, 400}}))
        if (v.y > 30) cells.push_back(v);
    ASSERT_GE(cells.size(), 48u);
    // the step numbers over every fourth PLAY key, in the screen colour at
    // alpha 140 (the text's vertices hold it premultiplied)
    std::vector<float> xs;
    h.frame(draw);
    for (const auto& e : h.sink.entries)
        for (const auto& v : e.mesh.vertices)
            if ((std::uint32_t(v.color) >> 24) == 140 && v.pos.y < cells[0].y - 12 && v.pos.y > cells[0].y - 22) xs.push_back(v.pos.x);
    for (const std::size_t i : {0u, 4u, 8u, 12u})
        EXPECT_TRUE(std::any_of(xs.begin(), xs.end(), [&](float x) { return std::abs(x - cells[i].x) < 6; })) << "step " << i + 1;
    for (const std::size_t i : {2u, 6u, 10u, 14u})
        EXPECT_FALSE(std::any_of(xs.begin(), xs.end(), [&](float x) { return std::abs(x - cells[i].x) < 6; })) << "step " << i + 1;
    finished = false;
    h.click(cells[10], draw);
    EXPECT_TRUE(arp.pattern[10].on);
    EXPECT_TRUE(finished);
    h.click(cells[16 + 2], draw);
    EXPECT_TRUE(arp.pattern[2].accent);
    h.click(cells[32 + 15], draw);
    EXPECT_TRUE(arp.pattern[15].tie);
    EXPECT_EQ(arp.steps, 4);
}

// FILTER 2's "?" beside its switches names the mode and what serial and
// parallel mean.
TEST(FerrovoxFilter2, HelpNamesTheMode) {
    harness::Harness h;
    h.in.screen = {1400, 700};
    synth::SynthParams p = synth::SynthParams::defaults();
    bool changed = false, finished = false;
    auto draw = [&](gui::Ui& ui) { skin::with([&] { instrument_ui::osc3_page(ui, p, TRACK, changed, finished, 1300); }); };
    const std::string tail = "\n\nSerial: filter 2 after filter 1. Parallel: both side by side, mixed.";
    for (const auto& [mode, first] : {std::pair{synth::FilterMode::Lp24, "LP24: Low-pass, 24 dB/oct"}, {synth::FilterMode::Notch, "Notch: Notch"},
                                      {synth::FilterMode::Formant, "Vowel: Vowel filter: the cutoff moves through A, E, I, O and U; resonance sharpens it"}}) {
        p.filter2.mode = mode;
        const std::string want = first + tail;
        EXPECT_TRUE(harness::find_hover(h, want, draw, {{560, 0}, {1300, 40}})) << want;
    }
    EXPECT_FALSE(changed || finished);
}

}  // namespace fvx_pages

namespace fvx_pages {

// The FM RECIPES keys: eight push buttons of one width and 26 high, four to
// a row 6 points apart in the recipes' order, filling the box's width. A
// click applies its recipe as one finished edit (never a moving one): the
// operator is switched on, and its release, target and velocity stay.
TEST(FerrovoxFmRecipes, KeysApplyTheirRecipes) {
    harness::Harness h;
    h.in.screen = {1400, 600};
    synth::SynthParams p;
    bool changed = false, finished = false;
    const auto draw = [&](gui::Ui& ui) { instrument_ui::fm_page(ui, p, TRACK, changed, finished, 1300); };
    std::vector<gui::Context::Interaction> seen;
    h.ctx.interactions = &seen;
    h.frame(draw);
    h.ctx.interactions = nullptr;
    std::vector<gui::Rect> keys;
    for (const auto& i : seen)
        if (std::fabs(i.rect.height() - 26) < 0.01f) keys.push_back(i.rect);
    std::stable_sort(keys.begin(), keys.end(), [](const gui::Rect& a, const gui::Rect& b) {
        return a.min.y != b.min.y ? a.min.y < b.min.y : a.min.x < b.min.x;
    });
    ASSERT_EQ(keys.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(keys[i].width(), keys[0].width(), 0.01f) << i;
        EXPECT_NEAR(keys[i].min.y, keys[i / 4 * 4].min.y, 0.01f) << i;
        if (i % 4) {
            EXPECT_NEAR(keys[i].min.x - keys[i - 1].max.x, 6, 0.01f) << i;
        }
    }
    EXPECT_NEAR(keys[4].min.y - keys[0].max.y, 6, 0.01f) << "the second row under the first";
    EXPECT_GT(keys[0].width(), 90.0f) << "four keys share the box's width";
    for (std::size_t i = 0; i < 8; ++i) {
        const instrument_ui::FmRecipe& r = instrument_ui::FM_RECIPES[i];
        p.fm_op = {};
        p.fm_op.on = false;
        p.fm_op.env.r = 1.25f;
        p.fm_op.target = synth::FmTarget::Osc2;
        p.fm_op.vel = 0.2f;
        changed = finished = false;
        h.click(keys[i].center(), draw);
        EXPECT_TRUE(finished) << r.name;
        EXPECT_FALSE(changed) << r.name;
        const synth::FmOp& op = p.fm_op;
        EXPECT_TRUE(op.on) << r.name;
        EXPECT_EQ(op.ratio, r.ratio) << r.name;
        EXPECT_EQ(op.fine, r.fine) << r.name;
        EXPECT_EQ(op.amount, r.amount) << r.name;
        EXPECT_EQ(op.feedback, r.feedback) << r.name;
        EXPECT_EQ(op.env.a, r.a) << r.name;
        EXPECT_EQ(op.env.d, r.d) << r.name;
        EXPECT_EQ(op.env.s, r.s) << r.name;
        EXPECT_EQ(op.env.r, 1.25f) << r.name;
        EXPECT_EQ(op.target, synth::FmTarget::Osc2) << r.name;
        EXPECT_EQ(op.vel, 0.2f) << r.name;
        EXPECT_EQ(instrument_ui::ratio_at(instrument_ui::ratio_index(op.ratio)), r.ratio) << r.name << ": the stepper shows it exactly";
    }
    EXPECT_STREQ(instrument_ui::FM_RECIPES[0].name, "Bell");
    EXPECT_STREQ(instrument_ui::FM_RECIPES[7].name, "Noise fizz");
}

}  // namespace fvx_pages

namespace fvx_pages {

// OSCILLATOR 3's Semi knob reads its value rounded half away from zero,
// with its sign, as the other oscillators' do: half a semitone either way
// is one, a little below nought keeps its minus.
TEST(FerrovoxOsc3, SemiReadsWholeSemitonesHalfAwayFromZero) {
    harness::Harness h;
    h.in.screen = {1400, 700};
    synth::SynthParams p = synth::SynthParams::defaults();
    bool changed = false, finished = false;
    auto draw = [&](gui::Ui& ui) { skin::with([&] { instrument_ui::osc3_page(ui, p, TRACK, changed, finished, 1300); }); };
    for (const auto& [semi, text] : {std::pair{0.5f, "Semi: +1 st"}, {-0.5f, "Semi: -1 st"}, {2.5f, "Semi: +3 st"}, {-0.3f, "Semi: -0 st"}}) {
        p.osc3.semi = semi;
        EXPECT_TRUE(harness::find_hover(h, text, draw, {{0, 0}, {700, 300}}, {8, 6})) << text;
    }
}

// The semitone text every oscillator's Semi knob reads.
TEST(FerrovoxOsc3, SemitoneText) {
    for (const auto& [v, text] : {std::pair{12.0f, "+12 st"}, {0.0f, "+0 st"}, {0.5f, "+1 st"}, {-0.5f, "-1 st"}, {2.5f, "+3 st"},
                                  {-2.5f, "-3 st"}, {-0.3f, "-0 st"}, {-24.0f, "-24 st"}})
        EXPECT_EQ(instrument_ui::semis(v), text) << v;
}

}  // namespace fvx_pages
