/*
 * Builds the page lists that say what the eight page knobs control. `pages` chooses a builder by
 * section, the builders collect targets from the project, and `page8` lays them out in eight
 * slots. Lists are assembled afresh on each call, so they follow selection, bank and edits, and a
 * page number stored earlier may lie past the end of the new list. Where there is nothing to
 * control, a titled page without targets stands in, so the list is not empty. The menu texts and
 * the opening of the section's panel on the computer's screen are here too.
 */
#include <algorithm>

#include "app/app.hpp"
#include "controller/controller.hpp"
#include "fx/glimmerloom/params.hpp"
#include "model/catalogue.hpp"

namespace wmc {

namespace {



// One page per control and one knob per node, so a knob stays with its node while the pages change
// from volume to pan. Without nodes the five titled pages still come out, with no targets.
std::vector<Page> node_pages(const app::App& a, const std::vector<model::Node>& nodes) {
    const char* titles[] = {"VOLUME", "PAN", "WIDTH", "MUTE", "SOLO"};
    const TK kinds[] = {TK::Volume, TK::Pan, TK::Width, TK::Mute, TK::Solo};
    std::vector<Page> out;
    for (int k = 0; k < 5; ++k) {
        std::vector<Target> t;
        for (const auto& n : nodes) t.push_back(Target::on(kinds[k], n));
        out.push_back(page8(titles[k], t));
    }
    std::size_t sends = 0;
    // The node with the most sends decides how many send pages there are, up to eight.
    for (const auto& n : nodes)
        if (const auto* ch = a.project.channel(n)) sends = std::max(sends, ch->sends.size());
    sends = std::min<std::size_t>(sends, 8);
    for (std::size_t s = 1; s <= sends; ++s) {
        std::vector<Target> t;
        // Nodes with fewer sends get a target as well; skipping them would shift the following
        // nodes to other knobs.
        for (const auto& n : nodes) t.push_back(Target::send(n, std::uint8_t(s - 1)));
        out.push_back(page8("SEND " + std::to_string(s), t));
    }
    return out;
}

std::vector<Page> insert_pages(const app::App& a, const model::Node& n) {
    const auto* ch = a.project.channel(n);
    const auto id = insert_of(a, n);
    if (!ch || !id) return {page8("NO INSERTS", {})};
    const auto it = std::find_if(ch->inserts.begin(), ch->inserts.end(), [&](const auto& i) { return i.id == *id; });
    // An id that is not among the channel's inserts is shown like having no insert.
    if (it == ch->inserts.end()) return {page8("NO INSERTS", {})};
    const auto list = fx_params(a, n, *id);
    auto out = params_pages(upper(it->fx.name()), list, [&](std::uint32_t p) { return Target::fx(n, *id, p); });
    if (it->fx.get<glimmerloom::GlimmerloomParams>()) {
        static const char* GLX[12] = {"GLX UNIT",  "GLX DRIVE & AMP", "GLX TONE & CAB", "GLX PITCH & DUST",
                                      "GLX MODULATION", "GLX DELAY",  "GLX REVERB",   "GLX SPACE & MORE",
                                      "GLX LFOS",  "GLX LOOPER",      "GLX LO-FI",    "GLX ODD SPACES"};
        // These titles go by page position, so they fit only while the catalogue keeps its order
        // and `params_pages` groups it by eight.
        for (std::size_t i = 0; i < out.size() && i < 12; ++i) out[i].title = GLX[i];
    }
    return out;
}

}  // namespace

// Targets past the eighth are dropped. Slots without one stay empty, and `pot_target` then returns
// none for that knob.
Page page8(std::string title, const std::vector<Target>& targets) {
    Page p;
    p.title = std::move(title);
    for (std::size_t i = 0; i < targets.size() && i < 8; ++i) p.targets[i] = targets[i];
    return p;
}

// Groups the controls by eight in catalogue order: 17 ids give (17 + 7) / 8 = 3 pages holding 8, 8
// and 1. `maker` turns an id into a target, which lets instruments and inserts share this code.
std::vector<Page> params_pages(const std::string& name, const std::vector<params::Info>& list,
                               const std::function<Target(std::uint32_t)>& maker) {
    std::vector<std::uint32_t> ids;
    // Entries with id 65535 are left out before grouping, so they leave no gap on a page.
    for (const auto& e : list)
        if (e.id != 65535) ids.push_back(e.id);
    if (ids.empty()) return {page8(name + ": NO CONTROLS", {})};
    const std::size_t count = (ids.size() + 7) / 8;
    std::vector<Page> out;
    for (std::size_t p = 0; p < count; ++p) {
        std::vector<Target> t;
        for (std::size_t i = p * 8; i < ids.size() && i < p * 8 + 8; ++i) t.push_back(maker(ids[i]));
        // The page number is added only when there is more than one page.
        out.push_back(page8(count == 1 ? name : name + " " + std::to_string(p + 1), t));
    }
    return out;
}

std::vector<Page> strip_pages(const app::App& a, const model::Node& n) {
    const auto* ch = a.project.channel(n);
    if (!ch) return {page8("NO CHANNEL", {})};
    const std::size_t sends = ch->sends.size(), bands = ch->eq.bands.size();
    std::vector<Page> out;
    std::vector<Target> strip = {Target::on(TK::Volume, n), Target::on(TK::Pan, n), Target::on(TK::Width, n),
                                 Target::on(TK::Mute, n), Target::on(TK::Solo, n)};
    // Five fixed controls and up to three sends fill the eight slots; the "SENDS" page starts
    // again from the first send and holds up to eight.
    for (std::uint8_t s = 0; s < 3 && s < sends; ++s) strip.push_back(Target::send(n, s));
    out.push_back(page8("STRIP", strip));
    if (sends >= 1) {
        std::vector<Target> t;
        for (std::uint8_t s = 0; s < std::min<std::size_t>(sends, 8); ++s) t.push_back(Target::send(n, s));
        out.push_back(page8("SENDS", t));
    }
    // Two bands of four fields share a page: five bands give "EQ 1-2", "EQ 3-4" and "EQ 5", the
    // last with its upper four slots empty.
    for (std::size_t c = 0; c < bands; c += 2) {
        std::vector<Target> t;
        for (std::uint8_t f = 0; f < 4; ++f) t.push_back(Target::band(n, std::uint8_t(c), f));
        std::string title = "EQ " + std::to_string(c + 1);
        if (c + 1 < bands) {
            for (std::uint8_t f = 0; f < 4; ++f) t.push_back(Target::band(n, std::uint8_t(c + 1), f));
            title += "-" + std::to_string(c + 2);
        }
        out.push_back(page8(title, t));
    }
    std::vector<Target> comp;
    for (std::uint8_t f = 0; f < 7; ++f) comp.push_back(Target::comp(n, f));
    // The eighth slot, after the seven compressor fields.
    comp.push_back(Target::on(TK::Comp, n));
    out.push_back(page8("COMP", comp));
    return out;
}

// Call this without the controller state borrowed, since section 4 borrows it for the bank.
std::vector<Page> pages(const app::App& a, std::size_t section) {
    switch (section) {
        case 0: {
            std::vector<model::Node> nodes;
            for (auto id : bank(a)) nodes.push_back(model::NodeTrack{id});
            return node_pages(a, nodes);
        }
        case 4: {
            std::vector<model::Node> all;
            for (const auto& b : a.project.buses) all.push_back(model::NodeBus{b.id});
            all.push_back(model::NodeMaster{});
            const std::size_t first = with_surf([](Surf& s) { return s.bus_bank; });
            std::vector<model::Node> nodes;
            // The master follows the last bus in the same row: with 9 buses and a bank starting at
            // 8, the page holds the ninth bus and the master. A start past the end leaves the
            // pages without targets.
            for (std::size_t i = first; i < all.size() && nodes.size() < 8; ++i) nodes.push_back(all[i]);
            return node_pages(a, nodes);
        }
        case 1: return strip_pages(a, sel_node(a));
        case 6: return strip_pages(a, model::NodeMaster{});
        case 2: {
            const model::Node n = sel_node(a);
            const auto* t = std::get_if<model::NodeTrack>(&n);
            const auto* tr = t ? a.project.track(t->value) : nullptr;
            if (!tr || !tr->instrument) return {page8("NO INSTRUMENT", {})};
            const std::uint64_t id = tr->id;
            return params_pages(upper(tr->instrument->name()), inst_params(a, id),
                                [id](std::uint32_t p) { return Target::inst(id, p); });
        }
        case 3: return insert_pages(a, sel_node(a));
        case 8: return insert_pages(a, model::NodeMaster{});
        case 5: return {page8("LIVE", {Target::song(TK::LivePatch)})};
        default:
            return {page8("SONG", {Target::song(TK::Tempo), Target::song(TK::TempoFine), Target::song(TK::Click),
                                   Target::song(TK::ClickLevel), Target::song(TK::Loop), Target::song(TK::DelayComp)})};
    }
}

std::vector<std::string> menu_items() {
    const std::uint8_t mode = with_surf([](Surf& s) { return s.knob_mode; });
    const char* names[] = {"Scale", "Jump", "Pickup"};
    // The names follow the mode numbers that `param_knob` tests: 0, 1 and 2. A larger number shows
    // as "Pickup" instead of reading past the array.
    return {std::string("Knobs: ") + names[std::min<std::uint8_t>(mode, 2)],
            "Save project", "Redo", "Stop", "Show the panel", "Turn control off", "Close"};
}

// Sections 2, 3 and 8 open the instrument or insert they control. When that is missing, the
// function returns without opening the dock in its place; the remaining sections go to the dock.
void show_panel(app::App& a) {
    const std::size_t section = with_surf([](Surf& s) { return s.section; });
    const model::Node n = sel_node(a);
    if (section == 2) {
        const auto* t = std::get_if<model::NodeTrack>(&n);
        const auto* tr = t ? a.project.track(t->value) : nullptr;
        if (!tr || !tr->instrument) return;
        a.show_instrument(tr->id);
        return;
    }
    if (section == 3 || section == 8) {
        const model::Node node = section == 8 ? model::Node{model::NodeMaster{}} : n;
        if (!a.project.channel(node)) return;
        const auto id = insert_of(a, node);
        if (!id) return;
        a.show_insert(node, *id);
        return;
    }
    a.dock_view = 0;
    a.dock_open = true;
}

}  // namespace wmc
