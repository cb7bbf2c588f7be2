/*
 * Maps the stored on/off setting and the shared link record to one of four states, then derives
 * the hover text, the colours and the effect of a click from that state. button_ui runs once a
 * frame: it takes the look, draws one of two styles, and passes the state it drew to button_click,
 * so a click acts on what was on screen. Switching control goes through set_control, which writes
 * the setting and the link together. Reads use existing_link and allow for null; writes go through
 * link().
 */
#include "ui/controller_button.hpp"

#include "ui/imgui_glue.hpp"
#include "ui/studio.hpp"
#include "wmc/link.hpp"

namespace wmc {

namespace {

constexpr float KEY_W = 84, KEY_H = 28, PLAIN_H = 22, PLAIN_SIZE = 11.5f;
// The leading spaces make room for the dot, which button_ui centres 11 points from the left edge
// with a radius of 4, so it covers points 7 to 15.
constexpr const char* PLAIN_CAPTION = "     Controller";
constexpr const char* TAKEOVER[3] = {"Scale (smooth)", "Jump", "Pickup"};

// Control on or off, through the setting the frame loop copies into the link every frame.
void set_control(app::App& a, bool on, bool claim) {
    // Writing the link's flag alone would not last: the next copy from the setting would put the
    // old value back.
    a.settings.controller_off = !on;
    LinkState& l = link();
    l.enabled.store(on, std::memory_order_relaxed);
    // Only raised here, never lowered, so a call with claim false leaves a claim that is still
    // waiting as it was.
    if (claim) l.claim.store(true, std::memory_order_relaxed);
}

// was_on is the value from the start of the frame, so the entry's label and its effect agree even
// when a primary click has changed the setting in between.
void context_menu(app::App& a, ui::Toolkit& kit, bool open, bool was_on) {
    if (!kit.begin_menu("##wickmere-controller-menu", open)) return;
    if (kit.entry(was_on ? "Turn control off" : "Turn control on", true, false, false, "")) set_control(a, !was_on, false);
    kit.label("Knobs take over", nullptr);
    // The stored mode is capped at 2 for the comparison, so a value such as 7 shows "Pickup" as
    // selected; the setting itself changes only when a row is picked.
    for (std::uint8_t m = 0; m < 3; ++m)
        if (kit.radio(TAKEOVER[m], std::min<std::uint8_t>(a.settings.controller_takeover, 2) == m)) {
            a.settings.controller_takeover = m;
            kit.close_menu();
        }
    kit.end_menu();
}

}  // namespace

// The order of the tests decides: the off setting wins over any holder, and a named holder wins
// over the owned flag. Owned without connected, or no link at all, ends as NotConnected.
ButtonState button_state(const app::App& a) {
    // Before the first frame's controller logic there is no link yet: nothing owned, nobody else.
    const LinkState* l = existing_link();
    if (a.settings.controller_off) return ButtonState::Off;
    if (l && !l->holder().empty()) return ButtonState::HeldElsewhere;
    if (l && l->owned.load(std::memory_order_relaxed) && l->connected.load(std::memory_order_relaxed))
        return ButtonState::Working;
    return ButtonState::NotConnected;
}

std::string button_hover(const app::App& a) {
    switch (button_state(a)) {
        case ButtonState::Off: return "The Wickmere Controller is off. Click to control the studio with it.";
        case ButtonState::HeldElsewhere:
            // The pointer needs no test, as button_state gives HeldElsewhere only after it found a
            // link.
            return "The Wickmere Controller is in use by " + existing_link()->holder() +
                   ". Click to take it back; right-click to turn control off.";
        case ButtonState::Working:
            return "The Wickmere Controller plays the studio: its nine top buttons pick the section (mix, channel, "
                   "instrument, inserts, buses, live, master, song, master effects), EFFECT the page and the eight knobs "
                   "under the screens its controls; the transport is on its buttons. Click to turn control off.";
        case ButtonState::NotConnected: break;
    }
    return "Control by the Wickmere Controller is on, but the controller is not connected. Plug it in (its USB port, not "
           "COM). Click to turn control off.";
}

ButtonLook button_look(const app::App& a, const theme::Theme& t) {
    ButtonLook b;
    b.state = button_state(a);
    b.hover = button_hover(a);
    switch (b.state) {
        case ButtonState::Off: b.colour = theme::grey(t, 10); break;
        case ButtonState::HeldElsewhere: b.colour = {235, 170, 40, 255}, b.selected = true; break;
        case ButtonState::Working: b.colour = {90, 210, 110, 255}, b.selected = true; break;
        case ButtonState::NotConnected: b.colour = theme::grey(t, 9); break;
    }
    return b;
}

// HeldElsewhere raises the claim and leaves the setting alone, because that state is reached only
// with control already on.
void button_click(app::App& a, ButtonState state) {
    switch (state) {
        case ButtonState::Off:
            set_control(a, true, true);
            a.status = "Wickmere Controller on";
            return;
        case ButtonState::HeldElsewhere: {
            // Copied before the claim is raised, since the status text needs the old holder's name
            // and a claim may change it.
            const std::string holder = link().holder();
            link().claim.store(true, std::memory_order_relaxed);
            a.status = "Took the Wickmere Controller back from " + holder;
            return;
        }
        case ButtonState::Working:
        case ButtonState::NotConnected:
            set_control(a, false, false);
            a.status = "Wickmere Controller off";
            return;
    }
}

// button_ui allocates the plain style with this same width, so a layout that asks beforehand
// reserves what is drawn.
float button_width(gui::Context& ctx, bool key_style) {
    if (key_style) return KEY_W;
    return studio::measure(ctx, PLAIN_CAPTION, "proportional", PLAIN_SIZE).x + 12;
}

void button_ui(app::App& a, gui::Ui& ui, const theme::Theme& t, bool key_style, ui::Toolkit* kit) {
    const bool was_on = !a.settings.controller_off;
    const ButtonLook look = button_look(a, t);
    gui::Response r;
    if (key_style) {
        r = studio::key_flow(ui, t, "CONTROLLER", look.selected, look.colour, KEY_W, KEY_H, look.hover);
    } else {
        r = ui.allocate(ui.make_id("wickmere-controller"), {button_width(ui.ctx(), false), PLAIN_H}, gui::Sense::Click);
        const gui::Corners round = gui::Corners::same(t.widget_radius);
        // Selected like the bar's other buttons: filled with the accent.
        if (look.selected) {
            ui.painter().rect_filled(r.rect, round, theme::accent(t));
        } else {
            ui.painter().rect_filled(r.rect, round, r.hovered ? theme::grey(t, 3) : theme::grey(t, 0));
            ui.painter().rect_stroke(r.rect, round, {1.0f, theme::grey(t, 5)});
        }
        studio::text({ui.painter(), ui.ctx(), t}, r.rect.center(), {studio::HAlign::Center, studio::VAlign::Center},
                     PLAIN_CAPTION, "proportional", PLAIN_SIZE, look.selected ? theme::rgba(t.on_accent) : theme::grey(t, 9));
        ui.painter().circle_filled({r.rect.min.x + 11, r.rect.center().y}, 4, look.colour);
        ui.ctx().hover_text(r, look.hover);
    }
    if (r.clicked) button_click(a, look.state);
    // Called every frame and not just on the right-click: the flag opens the menu, and the later
    // calls draw it while it stays open.
    if (kit) context_menu(a, *kit, r.secondary_clicked, was_on);
}

}  // namespace wmc
