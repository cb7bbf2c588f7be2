// The channel page's EQ curve is the curve heard: at thirty of its drawn
// points the level read back from the picture equals the level of a sine
// through the running EQ, within 0.1 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "null_app.hpp"
#include "ui/mixer/mixer.hpp"
#include "support/project_setup.hpp"

namespace {

// The level change of the running EQ for a sine at `hz`, in dB, measured
// over whole cycles after the filters have settled.
double measured_db(const eq::Eq& settings, double hz, double rate) {
    eq::EqState st = eq::EqState::make();
    const std::size_t settle = std::size_t(rate * 0.6);
    const double cycles = std::max(20.0, std::ceil(hz * 0.25));
    const std::size_t n = std::size_t(std::llround(cycles * rate / hz));
    std::vector<float> l(settle + n), r(settle + n);
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = float(0.25 * std::sin(2 * M_PI * hz * double(i) / rate));
    std::vector<float> in = l;
    for (std::size_t at = 0; at < l.size(); at += 512) {
        const std::size_t m = std::min<std::size_t>(512, l.size() - at);
        st.process(settings, l.data() + at, r.data() + at, m, float(rate));
    }
    double e_in = 0, e_out = 0;
    for (std::size_t i = settle; i < l.size(); ++i) {
        e_in += double(in[i]) * in[i];
        e_out += double(l[i]) * l[i];
    }
    return 10.0 * std::log10(e_out / e_in);
}

}  // namespace

TEST(MixerEqGraph, DrawnCurveIsTheMeasuredResponse) {
    nullapp::Scope s{"mixer-eq"};
    app::App a(s.quiet());
    setup::project(a).sample_rate = 48000;
    setup::project(a).add_track();
    eq::Eq& e = setup::project(a).tracks[0].ch.eq;
    e.on = true;
    e.hq = true;
    e.bands[0] = {eq::Kind::HighPass, true, 45.0f, 0.0f, 0.7f, 2};
    e.bands[1] = {eq::Kind::LowShelf, true, 150.0f, -4.0f, 0.7f, 1};
    e.bands[2] = {eq::Kind::Bell, true, 900.0f, 7.5f, 1.6f, 1};
    e.bands[3] = {eq::Kind::Bell, true, 3200.0f, -5.0f, 4.0f, 1};
    e.bands[6] = {eq::Kind::HighShelf, true, 9000.0f, 3.0f, 0.7f, 1};
    e.out_db = -1.5f;
    a.focus = model::NodeTrack{a.project.tracks[0].id};

    gui::Context ctx;
    ctx.fonts().add_defaults();
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    gui::Input in;
    in.time = 1;
    in.screen = {1200, 400};
    ctx.begin_frame(in);
    gui::RecordingSink sink;
    gui::Ui ui(ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root(), theme::style(t));
    mixer::channel_page(a, ui, {{0, 0}, in.screen}, t);
    ctx.end_frame();

    const auto* curve = ctx.find<std::vector<gui::Vec2>>(mixer::channel_page_id().with("eq-curve"));
    const auto* plot = ctx.find<gui::Rect>(mixer::channel_page_id().with("eq-plot"));
    ASSERT_TRUE(curve && plot);
    ASSERT_GE(curve->size(), 60u);
    int checked = 0;
    double worst = 0;
    for (int k = 0; k < 30; ++k) {
        const gui::Vec2 pt = (*curve)[std::size_t(k) * (curve->size() - 1) / 29];
        // back from the picture: x to frequency, y to level
        const double hz = 20.0 * std::pow(1000.0, double(pt.x - plot->min.x) / plot->width());
        const double drawn = double(plot->center().y - pt.y) / (plot->height() * 0.5) * 24.0;
        if (std::fabs(drawn) > 28.7) continue;  // beyond what the plot draws
        const double heard = measured_db(e, hz, 48000);
        EXPECT_NEAR(drawn, heard, 0.1) << hz << " Hz";
        worst = std::max(worst, std::fabs(drawn - heard));
        ++checked;
    }
    EXPECT_GE(checked, 27);
    RecordProperty("worst_db", std::to_string(worst));
}

// Switched off, the channel page still draws what the settings would do
// (in grey), output gain included, rather than a flat line.
TEST(MixerEqGraph, AnEqSwitchedOffStillDrawsItsSettingsResponse) {
    nullapp::Scope s{"mixer-eq-off"};
    app::App a(s.quiet());
    setup::project(a).sample_rate = 48000;
    setup::project(a).add_track();
    eq::Eq& e = setup::project(a).tracks[0].ch.eq;
    e.bands[2] = {eq::Kind::Bell, true, 1000.0f, 6.0f, 1.0f, 1};
    e.out_db = -1.5f;
    a.focus = model::NodeTrack{a.project.tracks[0].id};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    for (const bool on : {true, false}) {
        e.on = on;
        gui::Context ctx;
        ctx.fonts().add_defaults();
        gui::Input in;
        in.time = 1;
        in.screen = {1200, 400};
        ctx.begin_frame(in);
        gui::RecordingSink sink;
        gui::Ui ui(ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root(), theme::style(t));
        mixer::channel_page(a, ui, {{0, 0}, in.screen}, t);
        ctx.end_frame();
        const auto* curve = ctx.find<std::vector<gui::Vec2>>(mixer::channel_page_id().with("eq-curve"));
        const auto* plot = ctx.find<gui::Rect>(mixer::channel_page_id().with("eq-plot"));
        ASSERT_TRUE(curve && plot);
        ASSERT_EQ(curve->size(), 241u);
        const auto level = [&](const gui::Vec2& pt) { return double(plot->center().y - pt.y) / (plot->height() * 0.5) * 24.0; };
        double top = -100;
        for (const gui::Vec2& pt : *curve) top = std::max(top, level(pt));
        EXPECT_NEAR(level(curve->front()), -1.5, 0.05) << "on " << on << ": the output gain at 20 Hz";
        EXPECT_NEAR(top, 4.5, 0.1) << "on " << on << ": the bell's peak less the output gain";
    }
}

// The strip's thumbnail in the flat look: an EQ that does nothing says
// "EQ" (no curve); one that works is drawn from the same response, read
// back at its points within 0.1 dB of the running EQ, +-18 dB filling the
// plot and a bigger boost held at its top.
TEST(MixerEqGraph, ThumbnailCurve) {
    const gui::Rect r{{10, 20}, {82, 46}};
    const float top = r.min.y + 3, bottom = r.max.y - 3, mid = (top + bottom) / 2;
    struct Case {
        const char* what;
        std::function<void(eq::Eq&)> set;
        bool drawn;
    };
    const std::vector<Case> flat = {
        {"off", [](eq::Eq& e) { e.on = false, e.bands[2] = {eq::Kind::Bell, true, 900.0f, 6.0f, 1.0f, 1}; }, false},
        {"every band off", [](eq::Eq& e) { for (auto& b : e.bands) b.on = false; }, false},
        {"a bell at 0 dB", [](eq::Eq& e) { e.bands[2] = {eq::Kind::Bell, true, 900.0f, 0.0f, 1.0f, 1}; }, false},
        {"a high-pass at any frequency", [](eq::Eq& e) { e.bands[0] = {eq::Kind::HighPass, true, 30.0f, 0.0f, 0.7f, 1}; }, true},
        {"the output gain alone", [](eq::Eq& e) { e.out_db = -3.0f; }, true},
    };
    for (const Case& c : flat) {
        SCOPED_TRACE(c.what);
        eq::Eq e;
        e.on = true;
        for (auto& b : e.bands) b.on = false;
        c.set(e);
        EXPECT_EQ(mixer::eq_active(e), c.drawn);
        EXPECT_EQ(mixer::eq_thumb_curve(r, e, 48000).size(), c.drawn ? 61u : 0u);
    }
    eq::Eq e;
    e.on = true;
    for (auto& b : e.bands) b.on = false;
    e.bands[1] = {eq::Kind::LowShelf, true, 150.0f, -6.0f, 0.7f, 1};
    e.bands[2] = {eq::Kind::Bell, true, 2000.0f, 24.0f, 1.0f, 1};
    const auto curve = mixer::eq_thumb_curve(r, e, 48000);
    ASSERT_EQ(curve.size(), 61u);
    EXPECT_FLOAT_EQ(curve.front().x, r.min.x + 4);
    EXPECT_FLOAT_EQ(curve.back().x, r.max.x - 4);
    int held = 0, checked = 0;
    for (std::size_t j = 0; j < curve.size(); j += 4) {
        const double hz = std::exp(std::log(20.0) + (std::log(20000.0) - std::log(20.0)) * double(j) / 60.0);
        const double drawn = double(mid - curve[j].y) / double((bottom - top) / 2) * 18.0;
        EXPECT_GE(curve[j].y, top - 1e-3f);
        if (curve[j].y <= top + 1e-3f) {
            ++held;  // the +24 dB bell is held at the top
            continue;
        }
        EXPECT_NEAR(drawn, measured_db(e, hz, 48000), 0.1) << hz << " Hz";
        ++checked;
    }
    EXPECT_GT(held, 0);
    EXPECT_GE(checked, 10);
}

// Each band that acts draws its own curve in its colour, faint, the
// selected band's less so: the bell's curve tops out at its gain over its
// frequency, a bell at 0 dB and a band that is off draw none.
TEST(MixerEqGraph, EachActingBandDrawsItsOwnCurve) {
    nullapp::Scope s{"mixer-eq-bands"};
    app::App a(s.quiet());
    setup::project(a).sample_rate = 48000;
    setup::project(a).add_track();
    eq::Eq& e = setup::project(a).tracks[0].ch.eq;
    e.on = true;
    e.bands[2] = {eq::Kind::Bell, true, 900.0f, 7.5f, 1.6f, 1};
    e.bands[3] = {eq::Kind::Bell, true, 3200.0f, -5.0f, 4.0f, 1};
    e.bands[4] = {eq::Kind::Bell, true, 6000.0f, 0.0f, 1.0f, 1};
    e.bands[5] = {eq::Kind::Bell, false, 8000.0f, 9.0f, 1.0f, 1};
    a.focus = model::NodeTrack{a.project.tracks[0].id};

    gui::Context ctx;
    ctx.fonts().add_defaults();
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ctx.data<std::size_t>(mixer::channel_page_id().with("band"), true) = 2;
    gui::Input in;
    in.time = 1;
    in.screen = {1200, 400};
    ctx.begin_frame(in);
    gui::RecordingSink sink;
    gui::Ui ui(ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root(), theme::style(t));
    mixer::channel_page(a, ui, {{0, 0}, in.screen}, t);
    ctx.end_frame();
    const auto* plot = ctx.find<gui::Rect>(mixer::channel_page_id().with("eq-plot"));
    ASSERT_TRUE(plot);

    // the vertices drawn in a band's colour at an opacity, inside the plot
    auto drawn = [&](std::size_t band, std::uint8_t alpha) {
        gui::Rgba c = mixer::band_colour(band);
        c.a = alpha;
        const std::uint32_t want = gui::premultiplied(c);
        std::vector<gui::Vec2> out;
        for (const auto& entry : sink.entries)
            for (const auto& v : entry.mesh.vertices)
                if (v.color == want && plot->contains(v.pos)) out.push_back(v.pos);
        return out;
    };
    const auto selected = drawn(2, 150);
    ASSERT_GT(selected.size(), 100u) << "the selected bell's curve";
    const auto top = *std::min_element(selected.begin(), selected.end(), [](gui::Vec2 p, gui::Vec2 q) { return p.y < q.y; });
    EXPECT_NEAR(top.y, mixer::graph_y(*plot, 7.5), 1.5) << "at the bell's gain";
    EXPECT_NEAR(top.x, mixer::graph_x(*plot, 900), plot->width() / 60) << "over its frequency";
    const auto other = drawn(3, 70);
    ASSERT_GT(other.size(), 100u) << "the other bell's curve";
    const auto low = *std::max_element(other.begin(), other.end(), [](gui::Vec2 p, gui::Vec2 q) { return p.y < q.y; });
    EXPECT_NEAR(low.y, mixer::graph_y(*plot, -5.0), 1.5);
    EXPECT_TRUE(drawn(4, 70).empty()) << "a bell at 0 dB";
    EXPECT_TRUE(drawn(5, 70).empty()) << "a band that is off";
}
