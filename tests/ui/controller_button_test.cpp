// The main window's controller button through the toolkit and the GUI
// layer: its four states and their looks, what a click does in each, and its
// right-click menu, which turns control on or off without taking the
// controller from another holder and picks how the knobs take over.
#include <gtest/gtest.h>

#include <cstdlib>

#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/controller_button.hpp"
#include "ui/imgui_glue.hpp"
#include "wmc/link.hpp"
#include "support/env.hpp"

namespace controller_button_test {

// Puts the button on its own through real GUI frames. Input goes in through the pointer, time and
// button fields, and results come back in two ways: `out` holds the last frame's output, such as
// the tooltip, and `kit` gives the rectangles of drawn labels, which `shows` and `click` look up.
struct Host : screen::Rig {
    gui::Context ctx;
    gui::RecordingSink sink;
    gui::Output out;
    bool secondary = false;
    bool key_style = true;
    Host() : Rig({40, 14}) { theme::install_fonts(ctx.fonts(), TH); }
    void frame(app::App& a) {
        gui::Input in = input();
        // The right button is a level copied into each frame's input, so a press or release exists
        // only as a change of `secondary` between two frames.
        in.down[1] = secondary;
        out = layer_frame(ctx, sink, in, [&](gui::Ui& ui) { wmc::button_ui(a, ui, TH, key_style, &kit); });
    }
    void click_button(app::App& a) {
        pointer = {40, 14};
        press([&] { frame(a); });
    }
    // Runs one frame with the button up, one down and one up, so the press and the release each
    // fall in a frame of their own over the button. One more frame follows before a test looks for
    // the menu's labels.
    void right_click(app::App& a) {
        pointer = {40, 14};
        frame(a);
        secondary = true;
        frame(a);
        secondary = false;
        frame(a);
        frame(a);
    }
    // Draws first so that the label's rectangle is current. The ASSERT leaves only this helper,
    // not the calling test, which goes on to its own checks.
    void click(app::App& a, const std::string& label) {
        frame(a);
        const auto r = kit.rect_of(label);
        ASSERT_TRUE(r) << "no \"" << label << "\" in the menu";
        pointer = r->center();
        press([&] { frame(a); });
        frame(a);  // the frame after the choice: a closed menu is drawn no more
    }
    bool shows(const std::string& label) const { return kit.rect_of(label).has_value(); }
};

// Members are destroyed in reverse order: the app goes before the scope it was built from, and the
// environment variable is restored last.
struct ControllerButton : ::testing::Test {
    std::optional<testenv::Scoped> no_controller;
    std::unique_ptr<nullapp::Scope> scope;
    std::unique_ptr<app::App> a;
    wmc::LinkState* l = nullptr;
    void SetUp() override {
        // Must be set before the app is constructed and `wmc::link()` is first used here.
        no_controller.emplace("TDL_NO_CONTROLLER", "1");  // the record without a link thread
        scope = std::make_unique<nullapp::Scope>("controller-button");
        a = std::make_unique<app::App>(scope->quiet());
        l = &wmc::link();
        state(false, "", false, false);
    }
    // Writes the setting and the link record together, keeping `enabled` the opposite of
    // `controller_off`. `claim` is always cleared, so a claim seen after a click was made by that
    // click.
    void state(bool off, const std::string& holder, bool owned, bool connected) {
        a->settings.controller_off = off;
        l->enabled = !off;
        l->claim = false;
        l->set_holder(holder);
        l->owned = owned;
        l->connected = connected;
    }
};

TEST_F(ControllerButton, EachStateHasItsLook) {
    // The rows also fix the precedence. Off wins even with a holder, ownership and a connection
    // all set; a named holder wins whether or not the controller is connected; the two rows
    // without a connection give NotConnected for either value of `owned`.
    struct Case {
        bool off;
        const char* holder;
        bool owned, connected;
        wmc::ButtonState want;
        gui::Rgba colour;
        bool selected;
        const char* says;
    } cases[] = {
        {true, "Studio Pro", true, true, wmc::ButtonState::Off, theme::grey(TH, 10), false, "is off"},
        {false, "Studio Pro", false, true, wmc::ButtonState::HeldElsewhere, {235, 170, 40, 255}, true, "in use by Studio Pro."},
        {false, "another instrument", false, false, wmc::ButtonState::HeldElsewhere, {235, 170, 40, 255}, true,
         "in use by another instrument."},
        {false, "", true, true, wmc::ButtonState::Working, {90, 210, 110, 255}, true, "plays the studio"},
        {false, "", true, false, wmc::ButtonState::NotConnected, theme::grey(TH, 9), false, "not connected"},
        {false, "", false, false, wmc::ButtonState::NotConnected, theme::grey(TH, 9), false, "not connected"},
    };
    for (const auto& k : cases) {
        state(k.off, k.holder, k.owned, k.connected);
        const auto look = wmc::button_look(*a, TH);
        EXPECT_EQ(look.state, k.want) << k.says;
        EXPECT_EQ(look.colour, k.colour) << k.says;
        EXPECT_EQ(look.selected, k.selected) << k.says;
        EXPECT_NE(look.hover.find(k.says), std::string::npos) << look.hover;
    }
    // The hover text shows over the drawn key.
    state(false, "", true, false);
    Host h;
    h.frame(*a);
    // Moves the clock on by 1.0 between two frames with the pointer at rest, so the hover has
    // lasted long enough for the tooltip.
    h.t += 1.0;
    h.frame(*a);
    EXPECT_NE(h.out.tooltip.find("Plug it in"), std::string::npos) << h.out.tooltip;
}

TEST_F(ControllerButton, AClickDoesTheNextThing) {
    // Each key style gets a fresh Host, but the app and link are shared, so `state` must come
    // before every click.
    for (const bool key : {true, false}) {
        Host h;
        h.key_style = key;
        // Off: on, and the controller claimed even from another holder.
        state(true, "", false, false);
        h.click_button(*a);
        EXPECT_FALSE(a->settings.controller_off);
        EXPECT_TRUE(l->enabled && l->claim);
        EXPECT_EQ(a->status, "Wickmere Controller on");
        // Held elsewhere: taken back, control stays on.
        state(false, "Studio Pro", false, true);
        h.click_button(*a);
        EXPECT_TRUE(l->claim);
        EXPECT_FALSE(a->settings.controller_off);
        EXPECT_EQ(a->status, "Took the Wickmere Controller back from Studio Pro");
        // Working or waiting for the controller: off.
        for (const bool connected : {true, false}) {
            state(false, "", true, connected);
            h.click_button(*a);
            EXPECT_TRUE(a->settings.controller_off);
            EXPECT_FALSE(l->enabled || l->claim);
            EXPECT_EQ(a->status, "Wickmere Controller off");
        }
    }
}

TEST_F(ControllerButton, TheMenuTurnsControlOnWithoutClaimingAndPicksTheTakeOver) {
    Host h;
    state(true, "", false, false);
    h.right_click(*a);
    ASSERT_TRUE(h.shows("Turn control on"));
    EXPECT_FALSE(h.shows("Turn control off"));
    EXPECT_TRUE(h.shows("Scale (smooth)") && h.shows("Jump") && h.shows("Pickup"));
    h.click(*a, "Turn control on");
    EXPECT_FALSE(a->settings.controller_off);
    EXPECT_TRUE(l->enabled);
    EXPECT_FALSE(l->claim) << "the link takes the controller only if it is free or stale";
    EXPECT_FALSE(h.shows("Jump")) << "the menu closed";

    // Each choice after the first differs from the value left before it, 2 to 1 and then 1 to 0,
    // so one that wrote nothing would fail.
    const std::pair<const char*, std::uint8_t> modes[] = {{"Pickup", 2}, {"Jump", 1}, {"Scale (smooth)", 0}};
    for (const auto& [label, mode] : modes) {
        h.right_click(*a);
        // Relies on control having been turned on above; picking a take-over mode must leave it on
        // for the last step too.
        ASSERT_TRUE(h.shows("Turn control off"));
        h.click(*a, label);
        EXPECT_EQ(a->settings.controller_takeover, mode) << label;
        EXPECT_FALSE(h.shows("Jump")) << "the menu closed";
    }
    h.right_click(*a);
    h.click(*a, "Turn control off");
    EXPECT_TRUE(a->settings.controller_off);
    EXPECT_FALSE(l->enabled);
}

}  // namespace controller_button_test
