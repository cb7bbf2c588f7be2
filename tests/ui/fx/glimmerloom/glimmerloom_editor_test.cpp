// The guitar multi-effect's editor through the headless harness: its page
// tabs, section switches, knobs and loom LEDs change what the running chain
// does to a signal (measured before and after), its looper transport
// records and plays a loop, the impulse-response row takes a file, and the
// arithmetic of its widgets and displays (drag law, chip grids, the loom's
// order, the echo strip, the previews, the looper's texts).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../gui/harness.hpp"
#include "fx/glimmerloom/chain.hpp"
#include "fx/glimmerloom/params.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/space/insert.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/glimmerloom/editor.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"
#include "ui/themes.hpp"
#include "support/env.hpp"

// (a namespace of its own: the test files are built in batches)
namespace glx_editor_test {

using glimmerloom::GlimmerloomParams;
using gui::Vec2;
namespace gu = glimmerloom_ui;

constexpr float GLX_RATE = 48000.0f;
constexpr double GLX_PI = 3.14159265358979323846;

// The chain as plain as it goes: no amp, cabinet, compressor, modulation,
// delay or reverb, so one stage's work shows alone.
GlimmerloomParams plain() {
    GlimmerloomParams g = GlimmerloomParams::fresh();
    g.amp = 0, g.cab = 0, g.comp = 0, g.mod_on = 0, g.delay_on = 0, g.verb_on = 0, g.room = 0;
    return g;
}

insert::Fx fx_of(const GlimmerloomParams& g) {
    insert::Fx fx = *insert::Fx::by_name("Glimmerloom");
    *fx.get<GlimmerloomParams>() = g;
    return fx;
}

// A running insert: its state fed block by block with the record as it is then.
struct Running {
    std::uint64_t id;
    insert::FxSlot slot;
    insert::FxScratch scratch = insert::FxScratch::make(512);
    Running(const insert::Fx& fx, std::uint64_t id_) : id(id_) {
        slot.current = insert::build_state(fx, std::uint32_t(GLX_RATE), nullptr);
        slot.wet = 1.0f;
    }
    std::vector<float> run(const insert::Fx& fx, const std::function<float(std::size_t)>& in, std::size_t frames) {
        std::vector<float> l(frames), r(frames);
        for (std::size_t i = 0; i < frames; ++i) l[i] = r[i] = in(i);
        for (std::size_t at = 0; at < frames; at += 512) {
            const std::size_t n = std::min<std::size_t>(512, frames - at);
            slot.process_fx(id, true, fx, l.data() + at, r.data() + at, n, scratch, nullptr, nullptr, GLX_RATE, 120.0);
        }
        return l;
    }
};

// The amplitude of `hz` in the last 0.1 s of `x`, by correlation.
double amplitude(const std::vector<float>& x, double hz) {
    const std::size_t len = std::size_t(GLX_RATE / 10);
    double si = 0, co = 0;
    for (std::size_t i = x.size() - len; i < x.size(); ++i) {
        const double ph = 2 * GLX_PI * hz * double(i) / GLX_RATE;
        si += x[i] * std::sin(ph);
        co += x[i] * std::cos(ph);
    }
    return 2.0 * std::sqrt(si * si + co * co) / double(len);
}
double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(std::max<std::size_t>(to - from, 1)));
}
float sine(std::size_t i) { return float(0.3 * std::sin(2 * GLX_PI * 500.0 * double(i) / GLX_RATE)); }

// The editor of one insert in a 1000-point wide harness: the panel is 1000
// wide, its content 956 from x 22.
struct Editor : harness::Harness {
    std::uint64_t id;
    insert::Fx fx;
    bool changed = false, finished = false, asked = false;
    std::vector<std::string> recent;
    Editor(const GlimmerloomParams& g, std::uint64_t id_) : id(id_), fx(fx_of(g)) {
        in.screen = {1000, 1000};
        theme::install_fonts(ctx.fonts(), device::plain_theme());
    }
    GlimmerloomParams& g() { return *fx.get<GlimmerloomParams>(); }
    void body(gui::Ui& ui) {
        fxui::Panel p{id, fx, GLX_RATE};
        p.recent_impulses = &recent;
        fxui::editor_for("Glimmerloom")(ui, p);
        changed |= p.changed;
        finished |= p.finished;
        asked |= p.ask_impulse;
    }
    void draw() {
        frame([&](gui::Ui& ui) { body(ui); });
    }
    void tap(Vec2 at) {
        click(at, [&](gui::Ui& ui) { body(ui); });
    }
    void drag_by(Vec2 from, Vec2 by) {
        drag(from, from + by, [&](gui::Ui& ui) { body(ui); });
    }
    std::string hover(Vec2 at) {
        move(at);
        draw();
        in.time += 2.0;
        draw();
        return out.tooltip;
    }
    int page() {
        const int* p = ctx.find<int>(gui::Id::root().with("glx-page").with(id));
        return p ? *p : -1;
    }
    void reset_flags() { changed = finished = asked = false; }
    // The layout's places: tab i, a knob of the page card's first knob row
    // (column k of `cols`), and the right end of the card's header row.
    static Vec2 tab(int i) {
        const float tw = (956.0f - 60) / 11;
        return {22 + float(i) * (tw + 6) + tw / 2, 300};
    }
    static Vec2 card_knob(int k, int cols, float radius, float below_header) {
        const float col = 924.0f / float(cols);
        return {38 + col * (float(k) + 0.5f), 586 + below_header + radius + 6};
    }
    // The switch `index` from the right of the page header (labels right to left).
    Vec2 header_switch(std::initializer_list<const char*> labels_right_to_left, std::size_t index) {
        float x = 962;
        std::size_t i = 0;
        for (const char* l : labels_right_to_left) {
            const float w = studio::measure(ctx, l, "glx", 10.5f).x + 40;
            if (i == index) return {x - w + 14, 596};
            x -= w + 8;
            ++i;
        }
        return {};
    }
    static Vec2 transport(int i) {
        const float bw = gu::transport_width(515.52f);
        return {446.48f + float(i) * (bw + 6) + bw / 2, 377};
    }
};

// A page's switch and knob, through the editor, change the running chain:
// the Drive page's switch and Drive knob bring up the odd harmonics of a
// sine; the Unit page's Output knob moves the level by what it shows.
TEST(GlimmerloomEditor, PagesChangeTheRunningChain) {
    {
        Editor e(plain(), 301);
        e.draw();
        e.tap(Editor::tab(2));
        EXPECT_EQ(e.page(), 2);
        const insert::Fx before = e.fx;
        e.reset_flags();
        e.tap(e.header_switch({"On"}, 0));
        EXPECT_TRUE(e.finished) << "a switch is a whole edit";
        EXPECT_EQ(e.g().drive_on, 1.0f);
        // the Drive knob, under the chips of the drive types
        const Vec2 k = Editor::card_knob(0, 4, 19, 18 + 8 - 2 + 24 + 8);
        ASSERT_EQ(e.hover(k).rfind("Drive:", 0), 0u) << e.hover(k);
        e.drag_by(k, {0, -95});
        EXPECT_NEAR(e.g().drive, 0.8f, 0.01f) << "half the travel up from 0.3";
        Running a(before, 1), b(e.fx, 2);
        const auto dry = a.run(before, sine, std::size_t(GLX_RATE / 2));
        const auto driven = b.run(e.fx, sine, std::size_t(GLX_RATE / 2));
        const double h3_before = amplitude(dry, 1500) / amplitude(dry, 500);
        const double h3_after = amplitude(driven, 1500) / amplitude(driven, 500);
        EXPECT_GT(20 * std::log10(h3_after / std::max(h3_before, 1e-9)), 20.0) << h3_before << " " << h3_after;
    }
    {
        Editor e(plain(), 302);
        e.draw();
        const Vec2 k = Editor::card_knob(4, 5, 19, 18 + 8 - 2);
        ASSERT_EQ(e.hover(k).rfind("Output:", 0), 0u) << e.hover(k);
        const insert::Fx before = e.fx;
        e.reset_flags();
        e.drag_by(k, {0, 60});
        EXPECT_TRUE(e.changed && e.finished);
        const float db = e.g().output_db;
        EXPECT_LT(db, -5.0f);
        Running a(before, 3), b(e.fx, 4);
        const auto x = a.run(before, sine, std::size_t(GLX_RATE / 2)), y = b.run(e.fx, sine, std::size_t(GLX_RATE / 2));
        EXPECT_NEAR(20 * std::log10(amplitude(y, 500) / amplitude(x, 500)), db, 0.5);
        // a double click puts the table's default back
        e.tap(k);
        e.tap(k);
        EXPECT_EQ(e.g().output_db, 0.0f);
    }
}

// The loom's LED switches a stage in place without changing the page; a
// click on a node opens its page in the same frame.
TEST(GlimmerloomEditor, LoomNodesOpenPagesAndLedsSwitchStages) {
    GlimmerloomParams g = plain();
    g.delay_on = 1, g.delay_mix = 0.5f, g.delay_fb = 0.3f;
    Editor e(g, 303);
    e.draw();
    // IN LOOP DRIVE AMP PITCH MOD DELAY VERB OUT: DELAY is node 6 of 9
    const float x = 22 + 52 + 852.0f * 6 / 8, y = 88 + 107.88f + 18 * std::sin(-float(GLX_PI) * 6 / 8);
    const Vec2 led{x + 14.04f, y - 14.04f};
    EXPECT_EQ(e.hover(led), "DELAY: on (click to switch off)");
    const insert::Fx before = e.fx;
    e.tap(led);
    EXPECT_EQ(e.g().delay_on, 0.0f);
    EXPECT_EQ(e.page(), 0) << "the LED does not open the page";
    // the echo 420 ms after a burst is there before and gone after
    auto burst = [](std::size_t i) { return i < 2400 ? sine(i) : 0.0f; };
    Running a(before, 5), b(e.fx, 6);
    const auto with = a.run(before, burst, std::size_t(GLX_RATE * 0.6)), without = b.run(e.fx, burst, std::size_t(GLX_RATE * 0.6));
    const std::size_t e0 = std::size_t(0.42 * GLX_RATE), e1 = e0 + 2400;
    EXPECT_GT(rms(with, e0, e1), 0.02);
    EXPECT_LT(rms(without, e0, e1), 0.001);
    e.tap({x, y + 8});
    EXPECT_EQ(e.page(), 7) << "the DELAY node opens the Delay page";
}

// Rec, Play, Stop and Clear drive the running looper: what was played while
// recording comes back while the input is silent, and stops with Stop.
TEST(GlimmerloomEditor, LooperRecordsAndPlaysByItsTransport) {
    Editor e(plain(), 304);
    e.draw();
    EXPECT_EQ(e.hover(Editor::transport(0)), "Rec");
    Running run(e.fx, e.id);
    const std::size_t half = std::size_t(GLX_RATE / 2);
    e.tap(Editor::transport(1));
    EXPECT_EQ(e.g().loop_state, 0.0f) << "Play waits for a loop";
    e.reset_flags();
    e.tap(Editor::transport(0));
    EXPECT_EQ(e.g().loop_state, 1.0f);
    EXPECT_TRUE(e.finished);
    run.run(e.fx, sine, half);
    EXPECT_EQ(glimmerloom::status_of(e.id).loop_mode, 1u);
    e.tap(Editor::transport(1));
    EXPECT_EQ(e.g().loop_state, 2.0f);
    const auto played = run.run(e.fx, [](std::size_t) { return 0.0f; }, half);
    const glimmerloom::Status st = glimmerloom::status_of(e.id);
    EXPECT_EQ(st.loop_mode, 2u);
    EXPECT_NEAR(st.loop_seconds, 0.5f, 0.02f);
    EXPECT_NEAR(amplitude(played, 500), 0.3, 0.06) << "the loop plays the recorded sine";
    e.tap(Editor::transport(3));
    EXPECT_EQ(e.g().loop_state, 4.0f);
    const auto stopped = run.run(e.fx, [](std::size_t) { return 0.0f; }, half);
    EXPECT_LT(rms(stopped, half / 2, half), 0.001);
    const float clear = e.g().loop_clear;
    e.tap(Editor::transport(5));
    EXPECT_NE(e.g().loop_clear, clear);
    EXPECT_EQ(e.g().loop_state, 0.0f);
    run.run(e.fx, [](std::size_t) { return 0.0f; }, 4096);
    EXPECT_EQ(glimmerloom::status_of(e.id).loop_seconds, 0.0f) << "Clear empties the loop";
}

// The Amp & Cab page's impulse-response row: the recent files' menu sets
// the file and "Your IR"; "Load IR file…" asks for the dialog.
TEST(GlimmerloomEditor, ImpulseRowPicksARecentFileOrAsksForOne) {
    GlimmerloomParams g = plain();
    g.cab = 4;
    Editor e(g, 305);
    e.recent = {"/irs/Room A.wav", "/irs/Shed.flac"};
    e.draw();
    e.tap(Editor::tab(3));
    e.draw();
    // the row under the cabinet's knobs: header, amp chips, knobs, cabinet chips, knobs
    const float row_y = 586 + 24 + 32 + 82 + 32 + 78 + 12;
    const Vec2 button{60, row_y};
    e.tap(button);
    // the menu opens under it: "Recent", the two files, a separator, then the dialog's line
    const float first = row_y + 12 + 4 + 6 + 18 + 11;
    e.tap({60, first});
    ASSERT_TRUE(e.g().ir_file);
    EXPECT_EQ(*e.g().ir_file, "/irs/Room A.wav");
    EXPECT_EQ(e.g().cab, 4.0f);
    EXPECT_TRUE(e.finished);
    e.reset_flags();
    e.tap(button);
    e.tap({60, first + 22 + 22 + 9});
    EXPECT_TRUE(e.asked) << "Load IR file\u2026 asks for the file dialog";
    EXPECT_EQ(*e.g().ir_file, "/irs/Room A.wav");
}

TEST(GlimmerloomEditor, PanelWidthAndStartPage) {
    struct Case {
        float screen, drawn;
    };
    for (const Case c : {Case{600, 640}, Case{1000, 1000}, Case{2000, 1280}}) {
        Editor e(plain(), 306);
        e.in.screen = {c.screen, 1100};
        float used = 0;
        e.frame([&](gui::Ui& ui) {
            fxui::Panel p{e.id, e.fx, GLX_RATE};
            fxui::editor_for("Glimmerloom")(ui, p);
            used = ui.min_rect().width();
        });
        EXPECT_EQ(used, c.drawn) << c.screen;
    }
    struct Env {
        const char* text;
        int page;
    };
    for (const Env c : {Env{"+3", 3}, Env{"-1", 0}, Env{"x", 0}, Env{"99", 10}, Env{"", 0}, Env{"+", 0},
                        Env{"99999999999999999999999", 0}, Env{"0000000000000000000000004", 4}}) {
        EXPECT_EQ(gu::page_from_env(c.text), c.page) << c.text;
        testenv::set("TDL_GLXPAGE", c.text, 1);
        Editor e(plain(), 307);
        e.draw();
        EXPECT_EQ(e.page(), c.page) << c.text;
        testenv::set("TDL_GLXPAGE", "5", 1);
        e.draw();
        EXPECT_EQ(e.page(), c.page) << "the remembered page wins";
    }
    testenv::unset("TDL_GLXPAGE");
}

TEST(GlimmerloomEditor, KnobDragLawAndChipGrid) {
    // Drive 0..1, Swell Time 30..3000 ms logarithmic, Input -24..12 dB
    struct Drag {
        std::size_t n;
        float from, dy;
        bool shift;
        float want;
    };
    for (const Drag d : {Drag{10, 0.3f, -95, false, 0.8f}, Drag{10, 0.3f, -190, false, 1.0f}, Drag{10, 0.3f, 190, false, 0.0f},
                         Drag{10, 0.0f, -190, true, 0.12f}, Drag{29, 30.0f, -95, false, 300.0f}, Drag{29, 10.0f, -190, false, 3000.0f},
                         Drag{3, 0.0f, 190, false, -24.0f}})
        EXPECT_NEAR(gu::dragged(d.n, d.from, d.dy, d.shift), d.want, d.want == 0 ? 1e-6 : std::abs(d.want) * 1e-4) << d.n << " " << d.from;
    EXPECT_EQ(gu::knob_position(29, 5.0f), 0.0) << "below a logarithmic minimum: the start";
    struct Grid {
        int count, per_row, rows;
    };
    for (const Grid g : {Grid{12, 6, 2}, Grid{10, 5, 2}, Grid{9, 9, 1}, Grid{11, 6, 2}, Grid{0, 1, 1}, Grid{4, 4, 1}}) {
        const gu::ChipGrid c = gu::chip_grid(0, g.count);
        EXPECT_EQ(c.per_row, g.per_row) << g.count;
        EXPECT_EQ(c.rows, g.rows) << g.count;
    }
    struct Chip {
        float v;
        int chip;
    };
    for (const Chip c : {Chip{2.5f, 3}, Chip{-1, 0}, Chip{2.4f, 2}, Chip{40, 4}, Chip{NAN, 0}}) EXPECT_EQ(gu::chip_of(c.v, 13), c.chip) << c.v;
    struct Name {
        const char* name;
        const char* shown;
    };
    for (const Name c : {Name{"Drive Tone", "Tone"}, Name{"LFO 2 Depth", "Depth"}, Name{"Swell Time", "Swell Time"}, Name{"Odd Mix", "Mix"},
                         Name{"Glimmer", "Glimmer"}})
        EXPECT_EQ(gu::short_name(c.name), c.shown);
    EXPECT_TRUE(gu::glow_mesh({255, 0, 0, 255}, {0, 0}, 10, 0.002f).vertices.empty());
    EXPECT_TRUE(gu::glow_mesh({255, 0, 0, 255}, {0, 0}, 0.5f, 1.0f).vertices.empty());
    const gui::Mesh m = gu::glow_mesh({255, 0, 0, 255}, {5, 5}, 10, 0.5f);
    ASSERT_FALSE(m.vertices.empty());
    EXPECT_EQ(m.vertices[0].color >> 24, 127u) << "the centre at trunc(0.5 x 255)";
    EXPECT_EQ(m.vertices.back().color, 0u) << "the rim fades to nothing";
}

TEST(GlimmerloomEditor, LoomOrderFollowsTheSettings) {
    auto labels = [](const GlimmerloomParams& g) {
        std::string s;
        for (int i : gu::loom_order(g)) s += std::string(s.empty() ? "" : " ") + gu::LOOM_NODES[std::size_t(i)].label;
        return s;
    };
    struct Case {
        std::function<void(GlimmerloomParams&)> set;
        const char* order;
    };
    const Case cases[] = {
        {[](GlimmerloomParams&) {}, "IN LOOP DRIVE AMP PITCH MOD DELAY VERB OUT"},
        {[](GlimmerloomParams& g) { g.loop_place = 1, g.lofi_on = 1, g.lofi_place = 1, g.odd_on = 1; },
         "IN DRIVE AMP PITCH MOD DELAY VERB ODD LO-FI LOOP OUT"},
        {[](GlimmerloomParams& g) { g.order = 2; }, "IN LOOP DRIVE AMP PITCH DELAY VERB MOD OUT"},
        {[](GlimmerloomParams& g) { g.order = 1, g.lofi_on = 1; }, "IN LOOP DRIVE AMP LO-FI PITCH DELAY MOD VERB OUT"},
        {[](GlimmerloomParams& g) { g.order = 7, g.loop_place = 0.5f; }, "IN DRIVE AMP PITCH DELAY VERB MOD LOOP OUT"},
    };
    for (const Case& c : cases) {
        GlimmerloomParams g = GlimmerloomParams::fresh();
        c.set(g);
        EXPECT_EQ(labels(g), c.order);
    }
}

// The loom's cables carry the level of the stage they leave whether or not
// that stage is on: the sound reaches the next stage all the same, and the
// cable shines as brightly as the next stage lets it.
TEST(GlimmerloomEditor, LoomCablesCarryTheLevelTheyLeave) {
    const std::uint64_t key = 4097;
    glimmerloom::StatusSlot& slot = glimmerloom::STATUS[key & 31];
    slot.drive.store(1.0f);
    slot.id.store(key);
    // the DRIVE to AMP cable: the two colours' mean, its strands at 0.25 + 0.45 x level less 0.08 each
    const gui::Rgba mean{255, 183, 110, 255};
    struct Case {
        const char* name;
        float drive_on;
        float amp;
        std::array<float, 3> alpha;  // of the three strands
    };
    const Case cases[] = {
        {"drive on, amp on", 1, 1, {0.25f + 0.45f, 0.25f + 0.45f - 0.08f, 0.25f + 0.45f - 0.16f}},
        {"drive off, amp on: its level all the same", 0, 1, {0.25f + 0.45f, 0.25f + 0.45f - 0.08f, 0.25f + 0.45f - 0.16f}},
        {"amp off: faint", 1, 0, {0.08f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        GlimmerloomParams g = GlimmerloomParams::fresh();
        g.drive_on = c.drive_on;
        *glimmerloom::field(g, 13) = c.amp;
        *glimmerloom::field(g, 22) = 0;
        harness::Harness h;
        h.frame([&](gui::Ui& ui) { gu::loom(ui, g, key, 2, 900); });
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t want = gui::premultiplied(mean.alpha(c.alpha[k]));
            std::size_t seen = 0;
            for (const auto& e : h.sink.entries)
                for (const auto& v : e.mesh.vertices) seen += v.color == want;
            if (c.alpha[k] > 0) EXPECT_GT(seen, 80u) << c.name << ", strand " << k;
        }
    }
    slot.id.store(0);
}

TEST(GlimmerloomEditor, EchoStripAndLooperTexts) {
    gu::EditorValues v{};
    for (std::size_t n = 0; n < v.size(); ++n) v[n] = glimmerloom::PARAMS[n].def;
    // synced "1/4." at 120 BPM: 750 ms, echoes every 750 ms up to the edge
    v[43] = 1, v[44] = 1, v[45] = 0.9f;
    EXPECT_NEAR(gu::echo_ms(v, 120), 750, 1e-9);
    const auto e = gu::echoes(v, 120);
    ASSERT_EQ(e.size(), 5u);
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(e[i].first, 750.0 * double(i + 1), 1e-6);
    EXPECT_NEAR(gu::echo_ms(v, 10), 60000.0 / 20 * 1.5, 1e-9) << "a tempo under 20 counts as 20";
    v[43] = 0, v[42] = 4000;
    EXPECT_TRUE(gu::echoes(v, 120).empty());
    EXPECT_EQ(gu::echo_text(gu::echo_ms(v, 120)), "4.00 s");
    v[42] = 420, v[45] = 0;
    EXPECT_EQ(gu::echoes(v, 120).size(), 1u) << "no feedback: one echo";
    EXPECT_EQ(gu::echo_text(420), "420 ms");
    v[42] = 20, v[45] = 1;
    EXPECT_EQ(gu::echoes(v, 120).size(), 40u) << "feedback held to 0.95, at most 40";

    struct Status {
        int state;
        float seconds;
        std::uint32_t layers;
        const char* text;
    };
    for (const Status s : {Status{1, 2.26f, 0, "recording  2.3 s"}, Status{2, 4.0f, 1, "4.0 s loop  \u00B7  1 layer"},
                           Status{2, 4.0f, 3, "4.0 s loop  \u00B7  3 layers"}, Status{4, 4.0f, 0, "4.0 s loop  \u00B7  1 layer"},
                           Status{0, 0, 0, "empty: press Rec to start a loop"}})
        EXPECT_EQ(gu::looper_status(s.state, s.seconds, s.layers), s.text);
    for (const auto& [avail, w] : {std::pair{500.0f, 78.0f}, {200.0f, 30.0f}, {800.0f, 84.0f}}) EXPECT_FLOAT_EQ(gu::transport_width(avail), w);
    // Rec while recording plays; Undo and Clear flip their values both ways
    gu::EditorValues t{};
    gu::transport_click(0, 1, t);
    EXPECT_EQ(t[72], 2.0f);
    gu::transport_click(0, 2, t);
    EXPECT_EQ(t[72], 1.0f);
    gu::transport_click(4, 0, t);
    gu::transport_click(4, 0, t);
    EXPECT_EQ(t[78], 0.0f);
    t[72] = 1;
    gu::transport_click(5, 1, t);
    EXPECT_EQ(t[79], 1.0f);
    EXPECT_EQ(t[72], 0.0f);
    EXPECT_FALSE(gu::transport_state(1, 0, false, 0).enabled) << "Play before a recording";
    EXPECT_TRUE(gu::transport_state(1, 1, false, 0).enabled);
    EXPECT_FALSE(gu::transport_state(4, 2, true, 1).enabled) << "Undo with one layer";
    EXPECT_TRUE(gu::transport_state(5, 1, false, 0).enabled) << "Clear while recording";
}

TEST(GlimmerloomEditor, OddSpacesPreviewAndImpulseTexts) {
    for (const auto& [v, space] : {std::pair{12.4f, 12}, {11.5f, 12}, {25.0f, 19}, {-3.0f, 0}}) EXPECT_EQ(gu::odd_space(v), space) << v;
    const gui::Rect R{{0, 0}, {228, 40}};
    // "Reverse bloom" at L = 1: a cube up to 90 % of the strip, then the floor
    const auto rb = gu::object_preview_points(10, 1.0f, R);
    ASSERT_EQ(rb.size(), 121u);
    const float floor_y = 40 - 6, top_y = 40 - 6 - 28;
    EXPECT_FLOAT_EQ(rb[108].y, top_y);
    EXPECT_FLOAT_EQ(rb[109].y, floor_y);
    EXPECT_NEAR(rb[54].y, floor_y - 28 * 0.125f, 1e-4) << "half way up the rise, an eighth of the height";
    EXPECT_FLOAT_EQ(rb[0].x, 14);
    EXPECT_FLOAT_EQ(rb[120].x, 228 - 14);
    // a canyon contour at Length 1 stays as it is; at 0.25 it ends half way, lowered
    std::array<float, 120> c{};
    for (std::size_t j = 0; j < c.size(); ++j) c[j] = -0.25f * float(j);
    const auto full = gu::canyon_preview_points(c, 1.0f, R);
    ASSERT_EQ(full.size(), 120u);
    EXPECT_NEAR(full[40].y, floor_y - 28 * (c[40] + 60) / 60, 1e-4);
    const auto cut = gu::canyon_preview_points(c, 0.25f, R);
    EXPECT_FLOAT_EQ(cut[60].y, floor_y) << "past sqrt(0.25) of the strip";
    EXPECT_NEAR(cut[20].y, floor_y - 28 * std::clamp((c[20] - 180.0f * 20 / 119 + 60) / 60, 0.0f, 1.0f), 1e-4);
    // the row's texts
    EXPECT_EQ(gu::ir_button_text(std::nullopt), "IR: No IR loaded  \u25BE");
    EXPECT_EQ(gu::ir_button_text(std::string("/a/b/Cab 57.wav")), "IR: Cab 57  \u25BE");
    EXPECT_EQ(gu::ir_display_name("/a/.hidden"), ".hidden");
    EXPECT_EQ(gu::ir_display_name("/a/b/"), "");
    EXPECT_EQ(gu::ir_display_name("/a/Cab\xff 2.wav"), "Cab\uFFFD 2") << "a name that is not UTF-8 shows a replacement mark";
    struct State {
        bool has, made, empty, failed;
        std::uint8_t state;
    };
    for (const State s : {State{false, false, false, false, 3}, State{true, false, false, false, 1}, State{true, true, false, false, 0},
                          State{true, true, true, false, 2}, State{true, false, false, true, 2}})
        EXPECT_EQ(gu::ir_state_of(s.has, s.made, s.empty, s.failed), s.state);
    // the cache the state is read from remembers a file that did not read, until it does
    space::ImpulseCache cache;
    const insert::ImpulseSource missing{"/nonexistent/cab.wav", 0}, room{"", 1};
    EXPECT_FALSE(cache.get(missing, 48000));
    EXPECT_TRUE(cache.failed(missing, 48000));
    EXPECT_FALSE(cache.failed(missing, 44100)) << "another rate was never tried";
    EXPECT_TRUE(cache.get(room, 48000));
    EXPECT_FALSE(cache.failed(room, 48000));
    GlimmerloomParams g;
    gu::EditorValues v{};
    gu::Flags f;
    g.ir_file = "/x.wav";
    gu::pick_ir(g, v, "/x.wav", f);
    EXPECT_EQ(g.cab, 4.0f);
    EXPECT_EQ(v[20], 4.0f);
    EXPECT_TRUE(f.finished) << "the same file again is still an edit";
}

}  // namespace glx_editor_test
