/*
 * Draws a node's automation mode as a small coloured button and turns a click on it into a request
 * for the mode menu. The mode is read from the project on each call, so the button follows changes
 * without being told. The one piece of shared state it writes is the context's open-menu slot,
 * which it replaces as a whole.
 */
#include "ui/arrange/automode.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "ui/arrange/hooks.hpp"
#include "ui/studio.hpp"

namespace ui::arrange {

bool mode_button(app::App& a, gui::Ui& ui, const theme::Theme& t, const model::Node& node, float width) {
    gui::Context& ctx = ui.ctx();
    const autorec::Mode mode = node_mode(a.project, node);
    const std::string label = mode_name(mode);
    const gui::Vec2 ts = studio::measure(ctx, label, "proportional", 9.5f);
    const float w = std::max(width, ts.x + 8);
    const gui::Rect cell = ui.allocate_space({w, 17});
    const gui::Rect r{{cell.min.x, cell.min.y + 1}, {cell.max.x, cell.min.y + 16}};
    // The high bits keep the id ranges apart: a track uses its bare value, a bus adds bit 62 and
    // the remaining case is bit 63 alone, so track 5 and bus 5 get different widget ids.
    std::uint64_t key = 0;
    if (const auto* nt = std::get_if<model::NodeTrack>(&node)) key = nt->value;
    else if (const auto* nb = std::get_if<model::NodeBus>(&node)) key = (1ull << 62) | nb->value;
    else key = 1ull << 63;
    const gui::Response resp = ui.interact(ui.make_id("auto-mode").with(key), r, gui::Sense::Click);
    const bool loud = mode == autorec::Mode::Touch || mode == autorec::Mode::Latch || mode == autorec::Mode::Write;
    const gui::Rgba colour = mode_colour(t, mode);
    const gui::Rgba fill = loud ? colour : std::string_view(t.key) == "graphite" ? theme::rgba(0x666666) : theme::grey(t, 0);
    const gui::Rgba text = loud ? theme::rgba(t.on_accent) : colour;
    ui.painter().rect_filled(r, gui::Corners::same(3), resp.hovered ? studio::lighten(fill, 0.1f) : fill);
    studio::text({ui.painter(), ctx, t}, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, label, "proportional",
                 9.5f, text);
    ctx.hover_text(resp, std::string("Automation: ") + mode_hover(mode));
    if (!resp.clicked) return false;
    auto& open = open_menu(ctx);
    // A menu that replaces an open one takes the next serial (4 becomes 5); with none open the
    // count starts at 1.
    const std::uint64_t serial = open ? open->serial + 1 : 1;
    OpenMenu m;
    m.kind = MenuKind::AutomationMode;
    m.node = node;
    m.at = {r.min.x, r.max.y + 2};
    m.fresh = true;
    m.serial = serial;
    open = m;
    return true;
}

}  // namespace ui::arrange
