// The pitch editors through the headless harness: the keys they light,
// the shifter's rounding and formants, and pitch correction's key and scale
// drop-downs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "../fx_boxes_rig.hpp"
#include "../fx_panels_rig.hpp"

namespace fxboxes_test {

// The keyboards light what the settings make: the shifter C and its target,
// pitch correction the scale's notes on the key.
TEST(FxBoxes, KeysLit) {
    auto lit = [](const std::function<bool(int)>& rule) {
        std::vector<int> out;
        for (int pc = 0; pc < 12; ++pc)
            if (rule(pc)) out.push_back(pc);
        return out;
    };
    using V = std::vector<int>;
    EXPECT_EQ(lit([](int pc) { return fxui::shift_keys_lit(7, pc); }), (V{0, 7}));
    EXPECT_EQ(lit([](int pc) { return fxui::shift_keys_lit(8, pc); }), (V{0, 8}));  // 7 st and +50 ct
    EXPECT_EQ(lit([](int pc) { return fxui::shift_keys_lit(-5, pc); }), (V{0, 7}));
    EXPECT_EQ(lit([](int pc) { return fxui::shift_keys_lit(12, pc); }), (V{0}));
    EXPECT_EQ(lit([](int pc) { return fxui::shift_keys_lit(-24, pc); }), (V{0}));
    const auto scale = [&](fx_pitch::Scale s, int key) {
        const std::uint16_t c = fx_pitch::scale_classes(s);
        return lit([&](int pc) { return fxui::in_scale(c, key, pc); });
    };
    EXPECT_EQ(scale(fx_pitch::Scale::Chromatic, 0).size(), 12u);
    EXPECT_EQ(scale(fx_pitch::Scale::WholeTone, 0), (V{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(scale(fx_pitch::Scale::PentatonicMinor, 9), (V{0, 2, 4, 7, 9}));  // A C D E G
    EXPECT_EQ(scale(fx_pitch::Scale::Major, 2), (V{1, 2, 4, 6, 7, 9, 11}));     // D E F# G A B C#
    EXPECT_EQ(fxui::shift_latency_ms(fx_pitch::PitchQuality::Vocal), 32.3);
}

// The shifter keeps whole semitones without a gesture, and its Keep
// formants switch takes no click while the quality is Fast.
TEST(FxBoxes, PitchShifterRoundsAndKeepsFormantsOnlyWhenItCan) {
    for (const auto& [stored, whole] : {std::pair{4.6f, 5.0f}, std::pair{-2.5f, -3.0f}}) {
        insert::Fx fx = *insert::Fx::of_kind("Pitch");
        fx.get<fx_pitch::PitchParams>()->semitones = stored;
        Editor e(fx);
        e.draw();
        EXPECT_EQ(e.fx.get<fx_pitch::PitchParams>()->semitones, whole);
        EXPECT_FALSE(e.changed || e.finished) << "the rounding alone is no edit";
    }
    insert::Fx fx = *insert::Fx::of_kind("Pitch");
    auto* pp = fx.get<fx_pitch::PitchParams>();
    pp->quality = fx_pitch::PitchQuality::Vocal;
    Editor e(fx);
    e.draw();
    const auto keep = e.click_where([](const insert::Fx& f) { return f.get<fx_pitch::PitchParams>()->formant; });
    ASSERT_TRUE(keep);
    // the switch and the quality chooser end an edit in one click, no move
    const auto high = e.click_where([](const insert::Fx& f) { return f.get<fx_pitch::PitchParams>()->quality == fx_pitch::PitchQuality::High; });
    ASSERT_TRUE(high);
    for (const Vec2 at : {*keep, *high}) {
        const insert::Fx was = e.fx;
        e.click(at);
        EXPECT_NE(e.fx, was) << at.x << "," << at.y;
        EXPECT_TRUE(e.finished) << at.x << "," << at.y;
        EXPECT_FALSE(e.changed) << at.x << "," << at.y << ": a click raises only the finished flag";
        e.fx = was;
    }
    e.fx.get<fx_pitch::PitchParams>()->quality = fx_pitch::PitchQuality::Fast;
    e.draw();
    e.click(*keep);
    EXPECT_FALSE(e.fx.get<fx_pitch::PitchParams>()->formant) << "dimmed at Fast";
    EXPECT_FALSE(e.finished);
}

}  // namespace fxboxes_test

namespace fxpanels_test {

// Pitch correction's key and scale are drop-downs, the key's left of the
// scale's: the key's lists the twelve note names, the scale's the fourteen
// scales in table order, twelve rows shown and the rest scrolled to. A
// click on a row picks it in one undo step, Down and Enter the next one,
// End and Enter the last; Escape closes the list and changes nothing.
TEST(FxPanels, TuneKeyAndScaleArePickedFromDropDowns) {
    Window w(*insert::Fx::of_kind("Tune"));
    w.draw();
    const auto draw = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    const auto tune = [&]() -> fx_pitch::TuneParams& { return rec<fx_pitch::TuneParams>(w.fx()); };
    std::vector<Vec2> faces = list_faces(w, draw, {{12, 60}, {700, 300}});
    ASSERT_EQ(faces.size(), 2u) << "a drop-down of the keys and one of the scales";
    std::sort(faces.begin(), faces.end(), [](Vec2 l, Vec2 r) { return l.x < r.x; });
    struct Case {
        const char* what;
        Vec2 face;
        std::size_t count;
        std::function<std::size_t()> value;
    };
    const Case cases[] = {
        {"key", faces[0], 12, [&] { return std::size_t(tune().key % 12); }},
        {"scale", faces[1], fx_pitch::scale_count, [&] { return std::size_t(tune().scale); }},
    };
    for (const Case& c : cases) {
        // by click: every row shown another value, each in one undo step
        const std::size_t was = c.value();
        ASSERT_EQ(was, 0u) << c.what;
        // (the scale list shows all fourteen names)
        for (std::size_t i = 0; i < c.count; ++i) {
            w.h.click(c.face, draw);
            ASSERT_TRUE(w.h.ctx.any_popup()) << c.what;
            const auto rows = harness::popup_rows(w.h, [&] { w.h.frame(draw); });
            ASSERT_EQ(rows.size(), c.count) << c.what;
            const std::size_t before = w.steps();
            w.h.click(rows[i].center(), draw);
            EXPECT_FALSE(w.h.ctx.any_popup()) << c.what << ": a pick closes the list";
            EXPECT_EQ(c.value(), i) << c.what << " row " << i;
            EXPECT_EQ(w.steps(), before + (i == was ? 0 : 1)) << c.what << " row " << i << ": one undo step";
            while (w.steps() > before) w.a.session.undo();
            EXPECT_EQ(c.value(), was) << c.what << ": undo puts it back";
        }
        // by keys
        for (const auto& [k, want] : {std::pair{gui::Key::Down, was + 1}, std::pair{gui::Key::End, c.count - 1}}) {
            w.h.click(c.face, draw);
            ASSERT_TRUE(w.h.ctx.any_popup()) << c.what;
            const std::size_t before = w.steps();
            w.h.key(k);
            w.h.frame(draw);
            w.h.key(gui::Key::Enter);
            w.h.frame(draw);
            EXPECT_FALSE(w.h.ctx.any_popup()) << c.what;
            EXPECT_EQ(c.value(), want) << c.what;
            EXPECT_EQ(w.steps(), before + 1) << c.what;
            w.a.session.undo();
        }
    }
}

// The lists of the key and scale drop-downs name what they store: letters
// typed into the open list light the first entry they begin and Enter
// picks it in one undo step. The list opens lit on the current entry, so
// Down picks the next one. A click on the current entry raises the finished
// flag but adds no undo step, a press outside the list (also on its face)
// closes it and changes nothing, and Enter on the face that has the keys
// opens the list again without picking from it.
TEST(FxPanels, TuneListsPickByNameFromTheCurrentEntry) {
    Window w(*insert::Fx::of_kind("Tune"));
    bool finished = false;
    const auto draw = [&](gui::Ui& ui) {
        insert::Fx copy = w.fx();
        fxui::Panel p{w.id, copy, float(RATE)};
        fxui::tune_editor(ui, p);
        finished |= p.finished;
        if (p.changed || p.finished) w.a.session.set_insert_live(w.id, copy);
        if (p.finished) w.a.session.end_value_gesture();
    };
    const auto tune = [&]() -> fx_pitch::TuneParams& { return rec<fx_pitch::TuneParams>(w.fx()); };
    w.h.frame(draw);
    std::vector<Vec2> faces = list_faces(w, draw, {{12, 60}, {700, 300}});
    ASSERT_EQ(faces.size(), 2u) << "a drop-down of the keys and one of the scales";
    std::sort(faces.begin(), faces.end(), [](Vec2 l, Vec2 r) { return l.x < r.x; });
    const std::function<std::size_t()> value[] = {[&] { return std::size_t(tune().key); },
                                                  [&] { return std::size_t(tune().scale); }};
    const auto open = [&](std::size_t f) {
        w.h.click(faces[f], draw);
        ASSERT_TRUE(w.h.ctx.any_popup()) << "face " << f;
    };
    struct Typed {
        std::size_t face;
        const char* letters;
        std::size_t want;
    };
    const Typed typed[] = {
        {0, "f#", 6}, {0, "b", 11}, {0, "a", 9}, {0, "a#", 10}, {0, "c", 0}, {0, "c#", 1}, {0, "g", 7},
        {1, "whole", 13}, {1, "pentatonic mi", 6}, {1, "pentatonic", 5}, {1, "ph", 9}, {1, "harm", 3},
        {1, "me", 4}, {1, "mix", 11}, {1, "lo", 12}, {1, "ly", 10}, {1, "bl", 7}, {1, "d", 8}, {1, "mi", 2},
        {1, "c", 0}, {1, "ma", 1},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.letters);
        const std::size_t before = w.steps(), was = value[t.face]();
        open(t.face);
        w.h.type(t.letters);
        w.h.frame(draw);
        w.h.key(gui::Key::Enter);
        w.h.frame(draw);
        EXPECT_FALSE(w.h.ctx.any_popup()) << "a pick closes the list";
        EXPECT_EQ(value[t.face](), t.want);
        EXPECT_EQ(w.steps(), before + (t.want == was ? 0 : 1)) << "one undo step";
    }
    // Down from the current entry (G, Major)
    for (const auto& [f, want] : {std::pair{std::size_t(0), std::size_t(8)}, std::pair{std::size_t(1), std::size_t(2)}}) {
        const std::size_t before = w.steps();
        open(f);
        w.h.key(gui::Key::Down);
        w.h.frame(draw);
        w.h.key(gui::Key::Enter);
        w.h.frame(draw);
        EXPECT_EQ(value[f](), want) << "face " << f;
        EXPECT_EQ(w.steps(), before + 1);
    }
    const insert::Fx settled = w.fx();
    for (std::size_t f = 0; f < faces.size(); ++f) {
        SCOPED_TRACE(f);
        const std::size_t before = w.steps();
        // a click on the current entry
        open(f);
        const auto rows = harness::popup_rows(w.h, [&] { w.h.frame(draw); });
        ASSERT_EQ(rows.size(), f == 0 ? 12u : fx_pitch::scale_count);
        finished = false;
        w.h.click(rows[value[f]()].center(), draw);
        EXPECT_FALSE(w.h.ctx.any_popup());
        EXPECT_TRUE(finished) << "the click on the current entry ends a gesture";
        EXPECT_EQ(w.fx(), settled);
        EXPECT_EQ(w.steps(), before) << "and adds no undo step";
        // a press outside the list
        open(f);
        w.h.click({1300, 700}, draw);
        EXPECT_FALSE(w.h.ctx.any_popup()) << "a press outside closes the list";
        open(f);
        w.h.click(faces[f], draw);
        EXPECT_FALSE(w.h.ctx.any_popup()) << "a press on the face closes it too";
        // Enter on the face: the list opens again, and Escape closes it
        open(f);
        w.h.key(gui::Key::Escape);
        w.h.frame(draw);
        ASSERT_FALSE(w.h.ctx.any_popup());
        w.h.key(gui::Key::Enter);
        w.h.frame(draw);
        EXPECT_TRUE(w.h.ctx.any_popup()) << "Enter on the face opens the list";
        w.h.frame(draw);
        EXPECT_TRUE(w.h.ctx.any_popup()) << "and picks nothing from it";
        w.h.key(gui::Key::Escape);
        w.h.frame(draw);
        EXPECT_FALSE(w.h.ctx.any_popup());
        EXPECT_EQ(w.fx(), settled);
        EXPECT_EQ(w.steps(), before);
    }
}

}  // namespace fxpanels_test
