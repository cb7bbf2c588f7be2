// The plug-in insert's editor through the headless harness: its knobs
// reaching the running plug-in and its parameters filtered by name.
#include <gtest/gtest.h>

#include "../fx_panels_rig.hpp"

namespace fxpanels_test {

// A hosted plug-in's controls are sliders on its running instance: a drag sets
// the parameter the plug-in plays with at once, and when it ends the
// plug-in's state goes into the insert's record, so a plug-in made again
// from the record (a saved project) sounds the same.
TEST(FxPanels, PluginKnobsReachTheRunningPlugin) {
    TDL_NEED_PLUGIN(hosted::AMP);
    const au::AuParams rec = au::params_for(*found_plugin);
    std::string error;
    const auto unit = au::AuUnit::make(rec, RATE, error);
    ASSERT_TRUE(unit) << error;
    ASSERT_FALSE(unit->params().empty());
    au::register_unit(rec.uid, unit);
    Window w(hosted::effect(rec));
    ASSERT_TRUE(w.draw());
    const std::uint32_t gain = unit->params().front().id;
    const auto at = w.find([&] { return unit->param(gain); });
    ASSERT_TRUE(at) << "no slider moves the plug-in's gain";
    unit->set_param(gain, 0.0f);
    const insert::Fx before = w.fx();
    const std::size_t steps = w.steps();
    w.drag(*at, {60, 0});
    const float set = unit->param(gain);
    EXPECT_GT(set, 1.0f) << "the running plug-in's gain went up";
    EXPECT_EQ(w.steps(), steps + 1);
    const auto sine = [](std::size_t i) { return float(0.05 * std::sin(2 * PI * 1000.0 * double(i) / RATE)); };
    const double raised = level_db(render(w.fx(), sine, 0.5), 1000.0) - level_db(render(before, sine, 0.5), 1000.0);
    EXPECT_NEAR(raised, set, 0.3) << "the record made again plays the gain set";
}

// The filter typed over a plug-in's sliders leaves those whose names hold
// it, in either case: typed into its field, it narrows the grid to one
// parameter, whose slider then takes the first place.
TEST(FxPanels, PluginParametersAreFilteredByName) {
    EXPECT_TRUE(fxui::parameter_shown("Cutoff", "CUT"));
    EXPECT_TRUE(fxui::parameter_shown("Cutoff", ""));
    EXPECT_FALSE(fxui::parameter_shown("Resonance", "cut"));
    EXPECT_EQ(fxui::parameter_text(3.0f, ""), "3");
    EXPECT_EQ(fxui::parameter_text(-6.5f, "dB"), "-6.5 dB");
    TDL_NEED_PLUGIN(hosted::EQ);
    const au::AuParams rec = au::params_for(*found_plugin);
    std::string error;
    const auto unit = au::AuUnit::make(rec, RATE, error);
    ASSERT_TRUE(unit) << error;
    const auto& params = unit->params();
    ASSERT_GT(params.size(), 4u);
    // a parameter whose name no other holds
    std::size_t pick = params.size();
    for (std::size_t i = params.size(); i-- > 1 && pick == params.size();) {
        std::size_t holders = 0;
        for (const auto& q : params) holders += fxui::parameter_shown(q.name, params[i].name);
        if (holders == 1 && params[i].max - params[i].min >= 10.0f) pick = i;  // a wide range: no on/off switch
    }
    ASSERT_LT(pick, params.size());
    au::register_unit(rec.uid, unit);
    Window w(hosted::effect(rec));
    ASSERT_TRUE(w.draw());
    const std::uint32_t first = params.front().id;
    const auto slider = w.find([&] { return unit->param(first); });
    ASSERT_TRUE(slider) << "no slider moves the first parameter";
    // the field: where the pointer becomes a text caret
    std::optional<Vec2> field;
    for (float y = 60; y < 400 && !field; y += 6)
        for (float x = 12; x < 900 && !field; x += 12) {
            w.h.move({x, y});
            w.draw();
            if (w.h.out.cursor == gui::Cursor::Text) field = Vec2{x, y};
        }
    ASSERT_TRUE(field) << "no filter field";
    w.h.move(*field);
    w.draw();
    w.h.press();
    w.draw();
    w.h.release();
    w.draw();
    std::string typed = params[pick].name;
    for (char& c : typed) c = char(std::toupper(static_cast<unsigned char>(c)));
    w.h.type(typed);
    w.draw();
    w.draw();
    const float was_first = unit->param(first), was_picked = unit->param(params[pick].id);
    w.h.move(*slider);
    w.draw();
    w.h.in.wheel = {0, -1};
    w.draw();
    w.draw();
    EXPECT_EQ(unit->param(first), was_first) << "the first parameter is filtered out";
    EXPECT_NE(unit->param(params[pick].id), was_picked) << "the one left stands first";
}

}  // namespace fxpanels_test
