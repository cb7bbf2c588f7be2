/*
 * Gives the tablet remote callbacks for drawing studio panels in a tablet's GUI context, with one
 * instrument or insert panel chosen by the kind of request.
 */
#include "ui/remote_panel.hpp"

#include "ui/instruments/panel.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/themes.hpp"

namespace remote_panel {

void draw(app::App& a, gui::Ui& ui, const remote::Show& s) {
    if (const auto* i = std::get_if<remote::ShowInstrument>(&s)) {
        const auto focus = a.focus;
        const auto selected = a.selected_track;
        a.focus = model::NodeTrack{i->track};
        instrument_ui::instrument_panel(a, ui, i->track);
        // The panel gets the whole application by reference, so the selected track is put back as
        // well as the focus set here.
        a.focus = focus;
        a.selected_track = selected;
    } else if (const auto* n = std::get_if<remote::ShowInsert>(&s)) {
        mixer::insert_body(a, ui, theme::current(), n->node, n->id);
    }
}

void install() {
    remote::PanelHost& host = remote::panel_host();
    // The callbacks capture nothing and look the theme up on each call, so a theme change needs no
    // second install.
    host.font_set = [] { return std::uint64_t(theme::current().font_set); };
    host.install_fonts = [](gui::Context& ctx) { theme::install_fonts(ctx.fonts(), theme::current()); };
    host.style = [] { return theme::style(theme::current()); };
    host.ground = [] { return theme::grey(theme::current(), 1); };
    host.draw = draw;
}

}  // namespace remote_panel
