// The dynamics editors through the headless harness: the multiband's band
// edges, screen and meters, the compressor's meter and key chooser, the
// limiter's meters and target, and the Doriv's panel and controls.
#include <gtest/gtest.h>

#include <set>

#include "../fx_boxes_rig.hpp"
#include "../fx_panels_rig.hpp"
#include "../fx_editors_rig.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxboxes_test {

TEST(FxBoxes, MultibandEdgesAndWhatIsHeard) {
    fx_master::MultibandParams m;
    m.split_hz = {1000.0f, 1200.0f, 1500.0f};
    const auto e = fxui::band_edges(m);
    EXPECT_FLOAT_EQ(e[1], 1000.0f);
    EXPECT_FLOAT_EQ(e[2], 1500.0f);
    EXPECT_FLOAT_EQ(e[3], 2250.0f);
    m.bands[2].mute = true;
    EXPECT_TRUE(fxui::band_heard(m, 0));
    EXPECT_FALSE(fxui::band_heard(m, 2));
    m.bands[1].solo = true;
    EXPECT_FALSE(fxui::band_heard(m, 0));
    EXPECT_TRUE(fxui::band_heard(m, 1));
    m.bands[1].mute = true;  // soloed and muted: not heard
    EXPECT_FALSE(fxui::band_heard(m, 1));
}

// A click on the multiband's band screen selects the band under it (no
// edit); its Solo switch then acts on that band.
TEST(FxBoxes, MultibandScreenPicksTheBand) {
    Editor e(*insert::Fx::of_kind("Multiband"));
    e.draw();
    const gui::Id sel = device::key(e.id, "mb-band");
    ASSERT_TRUE(e.h.ctx.find<std::int32_t>(sel));
    EXPECT_EQ(*e.h.ctx.find<std::int32_t>(sel), 1) << "the low mid band first";
    std::optional<Vec2> high;
    for (float y = 60; y < 200 && !high; y += 10)
        for (float x = 300; x < 500 && !high; x += 10) {
            e.click({x, y});
            if (*e.h.ctx.find<std::int32_t>(sel) == 3) high = Vec2{x, y};
            EXPECT_FALSE(e.changed || e.finished) << "picking is no edit";
        }
    ASSERT_TRUE(high) << "no click picks the high band";
    const auto solo = e.click_where([](const insert::Fx& f) { return f.get<fx_master::MultibandParams>()->bands[3].solo; });
    EXPECT_TRUE(solo) << "Solo acts on the band picked";
}

}  // namespace fxboxes_test

namespace fxpanels_test {

// The multiband's meters show the reduction heard: a 350 Hz sine well over
// the second band's threshold at 4:1 comes out quieter by what the band's
// meter says; the other bands show none.
TEST(FxPanels, MultibandMetersShowTheReductionHeard) {
    insert::Fx fx = *insert::Fx::of_kind("Multiband");
    auto& m = rec<fx_master::MultibandParams>(fx);
    m.split_hz = {60.0f, 2000.0f, 8000.0f};  // the sine far from every split
    m.bands[1].threshold_db = -30.0f;
    m.bands[1].ratio = 4.0f;
    m.attack_ms = 20.0f;
    m.release_ms = 400.0f;
    const std::uint64_t id = 31;
    const auto sine = [](std::size_t i) { return float(std::pow(10.0, -12.0 / 20.0) * std::sin(2 * PI * 350.0 * double(i) / RATE)); };
    insert::Fx flat = fx;
    rec<fx_master::MultibandParams>(flat).bands[1].ratio = 1.0f;
    const double heard = level_db(render(flat, sine, 1.0, id + 64), 350.0) - level_db(render(fx, sine, 1.0, id), 350.0);
    EXPECT_GT(heard, 8.0);
    const auto shown = fxui::band_reductions(id);
    EXPECT_NEAR(shown[1], heard, 0.5);
    EXPECT_LT(shown[0], 0.5f);
    EXPECT_LT(shown[3], 0.5f);
    // another insert sharing the slot reads none of it, nor does this one once a limiter took it over
    for (const float v : fxui::band_reductions(id + 64)) EXPECT_EQ(v, 0.0f) << "the slot is the other insert's";
    insert::Fx limiter = *insert::Fx::of_kind("Limiter");
    render(limiter, sine, 0.5, id + 128);
    for (const float v : fxui::band_reductions(id)) EXPECT_EQ(v, 0.0f) << "a limiter's loudness is no reduction";
}

// What can key a compressor: every track but its own, and each pad of a
// drum track by name; the chooser in its window picks one as one undo step.
TEST(FxPanels, CompressorKeysAreTheOtherTracksAndTheirPads) {
    Window w(*insert::Fx::of_kind("Comp"));
    const std::uint64_t drums = setup::project(w.a).add_instrument_track(app::default_instrument(*app::instrument_kind("Briskbeat")));
    setup::project(w.a).track(drums)->name = "Beat";
    const std::uint64_t other = setup::project(w.a).add_track();
    setup::commit(w.a);  // the tracks stay when the scan below undoes what it hit
    const auto keys = fxui::key_sources(w.a.project, w.track);
    ASSERT_GE(keys.size(), 3u);
    for (const auto& k : keys) EXPECT_NE(k.node, w.track) << "not its own track";
    EXPECT_EQ(keys[0].node, drums);
    EXPECT_FALSE(keys[0].pad);
    ASSERT_TRUE(keys[1].pad);
    EXPECT_EQ(*keys[1].pad, 0);
    EXPECT_EQ(keys[1].name.rfind("Beat \u00B7 ", 0), 0u) << keys[1].name;
    EXPECT_EQ(keys.back().node, other);
    EXPECT_EQ(fxui::key_sources(w.a.project, std::nullopt).size(), keys.size() + 1) << "a bus's lists every track";
    // the key's drop-down, wherever it is: its row after the own signal is
    // the first other track, which keys it in one undo step
    w.draw();
    bool keyed = false;
    const auto draw = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    for (const Vec2 p : harness::control_points(w.h, draw, {{300, 300}, {700, 700}}, false)) {
        const std::size_t steps = w.steps();
        w.h.click(p, draw);
        if (w.h.ctx.any_popup()) {
            const auto rows = harness::popup_rows(w.h, [&] { w.h.frame(draw); });
            ASSERT_EQ(rows.size(), std::min<std::size_t>(keys.size() + 1, 12)) << "its own signal and the sources, twelve rows shown";
            w.h.click(rows[1].center(), draw);
            keyed = rec<comp::Comp>(w.fx()).sidechain.has_value();
            EXPECT_EQ(w.steps(), steps + 1);
            break;
        }
        while (w.steps() > steps) w.a.session.undo();
    }
    ASSERT_TRUE(keyed);
    EXPECT_EQ(*rec<comp::Comp>(w.fx()).sidechain, drums);
    EXPECT_FALSE(rec<comp::Comp>(w.fx()).sc_pad);
    // resting on the drop-down tells what it chooses
    EXPECT_TRUE(harness::find_hover(w.h, "What the compressor listens to: its own signal, another track, or one pad of a Padmora or Briskbeat",
                                    draw, {{300, 300}, {700, 700}}, {8, 8}))
        << "the key's drop-down has its hover text";
}

// The Doriv's front panel: its Gain knob, found by its hover text and
// dragged up, raises the running leveller's output by what the knob's text
// says, in one undo step; and its meter shows the reduction heard.
TEST(FxPanels, DorivPanelDrivesTheRunningLeveller) {
    insert::Fx fx = *insert::Fx::of_kind("Opto");
    rec<opto::OptoParams>(fx).peak = 0;  // no levelling: the output stage alone
    Window w(fx);
    ASSERT_TRUE(w.draw());
    const auto at = harness::find_hover(w.h, "Gain:", [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); },
                                        {{500, 40}, {900, 400}}, {10, 10});
    ASSERT_TRUE(at) << "no Gain knob on the panel";
    const insert::Fx before = w.fx();
    const std::size_t steps = w.steps();
    w.drag(*at, {0, -40});
    const float was = rec<opto::OptoParams>(const_cast<insert::Fx&>(before)).gain, now = rec<opto::OptoParams>(w.fx()).gain;
    EXPECT_GT(now, was + 1.0f) << "dragged up, the gain rises";
    EXPECT_EQ(w.steps(), steps + 1) << "one undo step";
    opto::OptoParams o;
    fxui::DorivHost host(o);
    auto db_of = [&](float knob) { return std::stod(host.text("gain", int(std::lround(knob * 10)))); };
    const auto quiet = [](std::size_t i) { return float(0.01 * std::sin(2 * PI * 1000.0 * double(i) / RATE)); };
    const double raised = level_db(render(w.fx(), quiet, 0.5), 1000.0) - level_db(render(before, quiet, 0.5), 1000.0);
    EXPECT_NEAR(raised, db_of(now) - db_of(was), 0.2) << "the output rises by what the knob reads";
    w.a.session.undo();
    EXPECT_EQ(w.fx(), before);

    // a loud sine levelled hard: the panel's meter reads the running insert's reduction,
    // which is the drop in level heard
    rec<opto::OptoParams>(w.fx()).peak = 80;
    const auto loud = [](std::size_t i) { return float(0.7 * std::sin(2 * PI * 440.0 * double(i) / RATE)); };
    const auto out = render(w.fx(), loud, 0.6, w.id);
    w.draw();
    const float gr = insert::insert_gr(w.id);
    EXPECT_LT(gr, -3.0f) << "it levels";
    EXPECT_FLOAT_EQ(hw_layouts::DORIV_GR, gr) << "the meter reads the insert's reduction";
    const double drop = level_db(out, 440.0) - 20 * std::log10(0.7);
    opto::OptoParams unity;
    EXPECT_NEAR(drop - db_of(unity.gain), gr, 0.5) << "the reduction shown is the reduction heard";

}

// The Doriv's panel controls map onto the record as the panel prints them.
TEST(FxPanels, DorivControls) {
    opto::OptoParams o;
    fxui::DorivHost host{o};
    host.set("trim", 250);
    EXPECT_FLOAT_EQ(o.trim_db, 18.0f);
    host.set("trim", -250);
    EXPECT_FLOAT_EQ(o.trim_db, -18.0f);
    host.set("mix", -5);
    EXPECT_FLOAT_EQ(o.mix, 0.0f);
    host.set("analog", 7);
    EXPECT_EQ(o.analog, opto::Analog::Hum60);
    host.set("peak", 725);
    EXPECT_FLOAT_EQ(o.peak, 72.5f);
    EXPECT_EQ(host.param("peak")->value, 725);
    EXPECT_EQ(host.param("gain")->base, 271);
    EXPECT_TRUE(host.param("trim")->centred);
    EXPECT_FALSE(host.param("volume"));
    struct Case {
        const char* id;
        int v;
        const char* text;
    };
    const Case cases[] = {{"analog", -1, "Off"},   {"analog", 1, "50 Hz"},   {"gain", 1000, "+38.8 dB"},
                          {"gain", 0, "-50.7 dB"}, {"gain", 271, "+0.0 dB"}, {"trim", -35, "-3.5 dB"},
                          {"mix", 40, "40%"},      {"limit", 1, "Limit"},    {"limit", 0, "Compress"},
                          {"peak", 555, "55.5"},   {"hf", 12, "12"},         {"volume", 3, ""}};
    for (const Case& c : cases) EXPECT_EQ(host.text(c.id, c.v), c.text) << c.id << " " << c.v;
    EXPECT_EQ(host.name("peak"), "Peak Reduction");
    EXPECT_EQ(fxui::doriv::title("Factory/Warm Vocal"), "WARM VOCAL");
    EXPECT_EQ(fxui::doriv::title(""), "DORIV");
    EXPECT_EQ(fxui::doriv::title("Mine/"), "");
    EXPECT_EQ(fxui::doriv::readout(-0.04f), "GR  0.0 dB");
    EXPECT_EQ(fxui::doriv::readout(-3.3f), "GR -3.3 dB");
}

}  // namespace fxpanels_test

namespace fxeditors_test {

TEST(FxEditors, CompressorMeterShowsTheReductionHeard) {
    insert::Fx fx = *insert::Fx::of_kind("Comp");
    comp::Comp& c = *fx.get<comp::Comp>();
    c.mode = comp::Mode::Clean;
    c.threshold_db = -24.0f;
    c.ratio = 4.0f;
    c.knee_db = 0.0f;
    c.attack_ms = 1.0f;
    c.release_ms = 50.0f;
    const std::uint64_t id = 4242;
    // a sine peaking 6 dB over the threshold: 4:1 keeps 1.5 dB of it
    const double amp = std::pow(10.0, -18.0 / 20.0);
    const double heard = gain_db(fx, 1000.0, amp, id);
    EXPECT_NEAR(heard, -4.5, 0.2);
    EXPECT_NEAR(fxui::shown_reduction(id), 4.5f, 0.1f);
    EXPECT_NEAR(fxui::shown_reduction(id), -heard, 0.2);
    // another insert's meter shows nothing of it
    EXPECT_EQ(fxui::shown_reduction(id + 1), 0.0f);

    // the screen's history is what was heard: the newest at most 400 points,
    // their reduction the meter's; an insert sharing the history slot sees none
    const auto hist = fxui::comp_history(id);
    ASSERT_GE(hist.size(), 20u);
    EXPECT_LE(hist.size(), 400u);
    EXPECT_NEAR(hist.back().gr_db, -4.5f, 0.2f);
    EXPECT_NEAR(hist.back().out_db - hist.back().in_db, hist.back().gr_db, 0.3f);
    EXPECT_TRUE(fxui::comp_history(id + insert::COMP_HIST.size()).empty());
}

// The compressor's key is a drop-down at least 220 points wide of its own
// signal, the other tracks and their drum pads (the pads indented under
// their track, the face showing a name without its indent); a key track that is gone reads as
// missing and is in no row, and a pick repairs it. A row picks by a click,
// End and Enter the last; Escape and a click on the key it has change
// nothing.
TEST(FxEditors, CompressorKeyChooser) {
    const std::vector<device::lists::Source> keys{{5, std::nullopt, "Drums"}, {5, std::uint8_t(0), "Drums \u00B7 Kick"},
                                                  {9, std::nullopt, " Bass "}};
    constexpr int ESCAPE = -1, END = -2;
    struct Case {
        std::optional<std::uint64_t> sidechain;
        std::optional<std::uint8_t> pad;
        int row;  // the row clicked, or keys
        std::optional<std::uint64_t> want;
        std::optional<std::uint8_t> want_pad;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 1, 5, std::nullopt},    // own signal to the drums
        {5, std::nullopt, 2, 5, std::uint8_t(0)},            // the drums to its kick
        {5, std::uint8_t(0), 1, 5, std::nullopt},            // the kick to the drums
        {5, std::nullopt, 0, std::nullopt, std::nullopt},    // the drums to its own signal
        {9, std::nullopt, 3, 9, std::nullopt},               // the key it has
        {42, std::nullopt, 3, 9, std::nullopt},              // a track that is gone: repaired
        {std::nullopt, std::nullopt, END, 9, std::nullopt},  // End and Enter: the last
        {5, std::nullopt, ESCAPE, 5, std::nullopt},          // Escape: no change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        harness::Harness h;
        h.in.screen = {400, 300};
        std::optional<std::uint64_t> sc = c.sidechain;
        std::optional<std::uint8_t> pad = c.pad;
        bool changed = false;
        const auto draw = [&](gui::Ui& ui) { changed |= fxui::key_chooser(ui, 7, sc, pad, keys); };
        h.click({60, 10}, draw);
        ASSERT_TRUE(h.ctx.any_popup()) << "a click opens the list";
        const auto rows = harness::popup_rows(h, [&] { h.frame(draw); });
        ASSERT_EQ(rows.size(), keys.size() + 1) << "its own signal and every source, no row for a missing one";
        EXPECT_GE(rows.front().width(), 220 - 8) << "the list is at least 220 points wide, its rows 4 points inside";
        if (c.row >= 0) {
            h.click(rows[std::size_t(c.row)].center(), draw);
        } else {
            h.key(c.row == END ? gui::Key::End : gui::Key::Escape);
            h.frame(draw);
            if (c.row == END) h.key(gui::Key::Enter);
            h.frame(draw);
        }
        EXPECT_FALSE(h.ctx.any_popup());
        EXPECT_EQ(sc, c.want);
        EXPECT_EQ(pad, c.want_pad);
        EXPECT_EQ(changed, sc != c.sidechain || pad != c.pad);
    }
}

// The key's list marks a source only when it is the key exactly: a pad
// that is no longer on the key track marks no row (the face still names
// the track, and a click on the track's row keys the track), and the
// track's own row is marked only for the track itself.
TEST(FxEditors, CompressorKeyListMarksOnlyTheExactSource) {
    const std::vector<device::lists::Source> keys{{5, std::nullopt, "Drums"}, {5, std::uint8_t(0), "Drums \u00B7 Kick"},
                                                  {9, std::nullopt, "Bass"}};
    // the colours painted inside a row of the open list
    const auto colours_in = [](const harness::Harness& h, const gui::Rect& r) {
        std::set<std::uint32_t> out;
        for (const auto& e : h.sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (r.shrink(1).contains(v.pos)) out.insert(v.color);
        return out;
    };
    struct Case {
        std::optional<std::uint8_t> pad;
        bool track_row_marked;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{std::uint8_t(7), false}}) {
        SCOPED_TRACE(c.pad ? "a pad that is gone" : "the track itself");
        harness::Harness h;
        h.in.screen = {400, 300};
        std::optional<std::uint64_t> sc = 5;
        std::optional<std::uint8_t> pad = c.pad;
        const auto draw = [&](gui::Ui& ui) { fxui::key_chooser(ui, 7, sc, pad, keys); };
        h.click({60, 10}, draw);
        ASSERT_TRUE(h.ctx.any_popup()) << "a click opens the list";
        h.move({390, 290});  // the pointer off the list, so that no row is hovered
        h.frame(draw);
        const auto rows = harness::popup_rows(h, [&] { h.frame(draw); });
        ASSERT_EQ(rows.size(), keys.size() + 1);
        h.frame(draw);
        // "Drums" (row 1) against "Bass" (row 3), which is not the key
        EXPECT_EQ(colours_in(h, rows[1]) != colours_in(h, rows[3]), c.track_row_marked);
        EXPECT_EQ(sc, std::optional<std::uint64_t>(5));
        EXPECT_EQ(pad, c.pad) << "the stored pad stays until the user picks again";
        // a click on the track's row keys the track itself
        h.click(rows[1].center(), draw);
        EXPECT_EQ(sc, std::optional<std::uint64_t>(5));
        EXPECT_EQ(pad, std::nullopt);
    }
}

// The limiter's readings are its own insert's or none; the integrated
// loudness is told against the target.
TEST(FxEditors, LimiterMetersAreItsOwn) {
    insert::Fx fx = *insert::Fx::of_kind("Limiter");
    fx.get<fx_master::LimiterParams>()->gain_db = 12.0f;
    const std::uint64_t id = 5151;
    gain_db(fx, 1000.0, 0.25, id);
    const fxui::LimiterMeters m = fxui::limiter_meters(id);
    // a sine peaking at -12 dBFS, 12 dB up into a -1 dB ceiling: about 1 dB held back
    ASSERT_TRUE(m.live);
    EXPECT_NEAR(m.gr, -1.0f, 0.4f);
    EXPECT_GT(m.momentary, -8.0f);
    EXPECT_LT(m.momentary, 0.0f);
    EXPECT_LE(m.true_peak, -0.8f);
    EXPECT_FALSE(fxui::limiter_meters(id + insert::INSERT_GR.size()).live);
    struct Case {
        float integrated;
        const char* want;
    };
    for (const Case& c : {Case{-12.9f, "+1.1 LU from target"}, Case{-15.1f, "-1.1 LU from target"}, Case{-80.0f, ""}}) {
        fxui::LimiterMeters at = m;
        at.integrated = c.integrated;
        EXPECT_EQ(fxui::integrated_text(at, -14.0f), c.want);
    }
    EXPECT_EQ(fxui::integrated_text(fxui::LimiterMeters{}, -14.0f), "");
}

// The limiter's readouts: loudness only above -69 LUFS, the true peak
// whenever the meters are the insert's own, the reduction always.
TEST(FxEditors, LimiterReadouts) {
    struct Case {
        const char* name;
        fxui::LimiterMeters m;
        std::array<const char*, 5> want;
    };
    const char* none = "\u2013";
    const Case cases[] = {
        {"another insert's", {}, {none, none, none, none, "0.0"}},
        {"playing", {true, -3.46f, -9.04f, -11.5f, -14.0f, -1.04f}, {"-9.0", "-11.5", "-14.0", "-1.0", "-3.5"}},
        {"silent", {true, 0.0f, -120.0f, -120.0f, -70.0f, -120.0f}, {none, none, none, "-120.0", "0.0"}},
        {"a trace of reduction", {true, -0.02f, -68.9f, -69.0f, -40.0f, 0.3f}, {"-68.9", none, "-40.0", "0.3", "0.0"}},
    };
    for (const Case& c : cases) {
        const std::array<std::string, 5> got = fxui::limiter_readouts(c.m);
        for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(got[k], c.want[k]) << c.name << ", readout " << k;
    }
    EXPECT_EQ(fxui::knee_text(0.04f), "hard");
    EXPECT_EQ(fxui::knee_text(1.5f), "1.5 dB");
}

// The limiter's history: the loudness line from -40 LUFS at the bottom to
// 0 at the top, the newest entry at the right edge, quiet entries left out;
// drawn in the limiter's own pink in the panel look too, under the target
// line and inside the outline, both faint light.
TEST(FxEditors, LimiterHistoryLineAndTarget) {
    const gui::Rect area{{100, 10}, {339, 90}};
    using H = std::vector<std::pair<float, float>>;
    struct Case {
        const char* name;
        H hist;
        std::vector<Vec2> want;
    };
    const Case cases[] = {
        {"one entry: no line, one step left of the edge", {{-3, -20}}, {{338, 50}}},
        {"two entries at the edge", {{0, -40}, {0, 0}}, {{338, 90}, {339, 10}}},
        {"quiet ones skipped", {{0, -10}, {0, -60}, {0, -61}, {0, 5}}, {{336, 30}, {339, 10}}},
        {"louder than 0 held at the top, quieter than -40 at the bottom", {{0, 3}, {0, -50}}, {{338, 10}, {339, 90}}},
    };
    for (const Case& c : cases) {
        const std::vector<Vec2> got = fxui::limiter::meter_points(c.hist, area, c.hist.size());
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.want[i].x, 1e-3) << c.name << " " << i;
            EXPECT_NEAR(got[i].y, c.want[i].y, 1e-3) << c.name << " " << i;
        }
    }
    H full(240, {0, -20});
    full.front().second = 0;
    const std::vector<Vec2> wide = fxui::limiter::meter_points(full, area, full.size());
    ASSERT_EQ(wide.size(), 240u);
    EXPECT_FLOAT_EQ(wide.front().x, area.min.x) << "a full history spans the whole width";
    EXPECT_FLOAT_EQ(wide.front().y, area.min.y);

    Rig g(*insert::Fx::of_kind("Limiter"));
    g.fx.get<fx_master::LimiterParams>()->target_lufs = -14.0f;
    auto& kept = g.ctx.data<H>(device::key(g.id, "lim-hist"));
    kept.assign(40, {-2.0f, -20.0f});
    auto packed_at = [&](studio::Packed want) {
        std::vector<Vec2> out;
        for (const auto& e : g.sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == want) out.push_back(v.pos);
        return out;
    };
    g.frame([&](gui::Ui& ui) {
        skin::with([&] {
            fxui::Panel p{g.id, g.fx, RATE};
            fxui::editor_for(g.fx.kind())(ui, p);
        });
    });
    // the target line: a thin shape in its colour (the frame's ground may share the colour)
    std::vector<Vec2> target;
    for (const auto& e : g.sink.entries) {
        std::vector<Vec2> shape;
        for (const auto& v : e.mesh.vertices)
            if (v.color == studio::pm(133, 133, 133, 60)) shape.push_back(v.pos);
        if (shape.empty()) continue;
        const auto [lo, hi] = std::minmax_element(shape.begin(), shape.end(), [](Vec2 a, Vec2 b) { return a.y < b.y; });
        if (hi->y - lo->y <= 2) target.insert(target.end(), shape.begin(), shape.end());
    }
    ASSERT_FALSE(target.empty()) << "the target line, faint light";
    EXPECT_FALSE(packed_at(studio::pm(79, 79, 79, 20)).empty()) << "the outline, fainter";
    float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f, line_y = 0;
    for (const Vec2 v : target) top = std::min(top, v.y), bottom = std::max(bottom, v.y), left = std::min(left, v.x), right = std::max(right, v.x);
    // the pink across the history area (the frame's badge keeps its colour too)
    std::vector<Vec2> line;
    for (const Vec2 v : packed_at(skin::packed({0xFF, 0x78, 0x96, 255})))
        if (v.x >= left - 2 && v.x <= right + 2 && std::abs(v.y - top) < 60) line.push_back(v);
    ASSERT_FALSE(line.empty()) << "the loudness line in the limiter's pink";
    for (const Vec2 v : line) line_y += v.y / float(line.size());
    for (const Vec2 v : line) EXPECT_NEAR(v.y, line_y, 1.5f) << "one loudness: one height";
    // -20 LUFS lies 6 LU under the -14 target: 6/40 of the area's height lower
    const float target_y = (top + bottom) / 2;
    EXPECT_GT(line_y, target_y);
    const float height = (line_y - target_y) * 40 / 6;
    EXPECT_NEAR(height, 88, 1.5f) << "the history is the screen less 8 points above and below";
}

// The limiter's loudness target is dragged a tenth of an LU a point, from
// -30 to -5 LUFS, and every change of it only finishes (the metering reads
// it; the sound does not change).
TEST(FxEditors, LimiterTargetDragsInTenths) {
    Rig g(*insert::Fx::of_kind("Limiter"));
    auto target = [&]() -> float& { return g.fx.get<fx_master::LimiterParams>()->target_lufs; };
    // the control that a drag to the right moves the target with
    std::optional<Vec2> at;
    for (const Vec2 c : harness::control_points(g, [&] { g.draw_once(); }, {{0, 0}, {1400, 700}}, false)) {
        g.fx = *insert::Fx::of_kind("Limiter");
        g.drag(c, {8, 0});
        if (target() != -14.0f) {
            at = c;
            break;
        }
    }
    ASSERT_TRUE(at) << "no control drags the target";
    struct Case {
        float start;
        float by;    // points dragged to the right (negative: left)
        float want;  // LUFS
    };
    // (each drag moves in eight equal steps of 3 points or more, past the
    // toolkit's drag threshold from the first)
    const Case cases[] = {
        {-14.0f, 24.0f, -11.6f},    // 24 points: 2.4 LU
        {-14.0f, -32.0f, -17.2f},   // and down
        {-14.0f, 240.0f, -5.0f},    // held at the top
        {-20.0f, -240.0f, -30.0f},  // and at the bottom
        {-40.0f, 24.0f, -27.6f},    // a stored value below the range starts from its bottom
    };
    for (const Case& c : cases) {
        g.fx = *insert::Fx::of_kind("Limiter");
        target() = c.start;
        g.draw_once();
        g.changed = g.finished = false;
        g.drag(*at, {c.by, 0});
        EXPECT_NEAR(target(), c.want, 0.051f) << c.start << " by " << c.by;
        EXPECT_NEAR(target() * 10.0f, std::round(target() * 10.0f), 1e-3f) << "a whole number of tenths";
        EXPECT_TRUE(g.changed) << c.by << ": live while it moves";
        EXPECT_TRUE(g.finished) << c.by << ": complete when the drag ends";
    }
}

}  // namespace fxeditors_test
