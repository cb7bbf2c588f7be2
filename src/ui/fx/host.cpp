#include "ui/fx/host.hpp"

#include <cstdlib>

#include "instruments/briskbeat/params.hpp"
#include "instruments/padmora/params.hpp"
#include "fx/registry.hpp"
#include "ui/fx/editors.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"

namespace fxui {

namespace {

const insert::Insert* find(const model::Project& p, std::uint64_t id) {
    auto in = [&](const model::Channel& ch) -> const insert::Insert* {
        for (const auto& ins : ch.inserts)
            if (ins.id == id) return &ins;
        return nullptr;
    };
    for (const auto& t : p.tracks)
        if (auto* i = in(t.ch)) return i;
    for (const auto& b : p.buses)
        if (auto* i = in(b.ch)) return i;
    return in(p.master);
}

// The track whose channel holds the insert; none on a bus or the master.
std::optional<std::uint64_t> owner(const model::Project& p, std::uint64_t id) {
    for (const auto& t : p.tracks)
        for (const auto& ins : t.ch.inserts)
            if (ins.id == id) return t.id;
    return std::nullopt;
}

}  // namespace

std::vector<device::lists::Source> key_sources(const model::Project& p, std::optional<std::uint64_t> own) {
    std::vector<device::lists::Source> out;
    for (const auto& t : p.tracks) {
        if (own && t.id == *own) continue;
        out.push_back({t.id, std::nullopt, t.name});
        if (!t.instrument) continue;
        // a drum track's pads, each a key of its own (a sampler's pads that hold a sound)
        if (const auto* k = t.instrument->record<briskbeat::BriskParams>()) {
            for (std::size_t i = 0; i < k->pads.size() && i < 256; ++i)
                out.push_back({t.id, std::uint8_t(i), t.name + " \u00B7 " + k->pads[i].name});
        } else if (const auto* s = t.instrument->record<sampler::KitParams>()) {
            for (std::size_t i = 0; i < s->pads.size() && i < 256; ++i)
                if (s->pads[i].source) out.push_back({t.id, std::uint8_t(i), t.name + " \u00B7 " + s->pads[i].name});
        }
    }
    return out;
}

bool show_insert(app::App& a, gui::Ui& ui, std::uint64_t insert) {
    const insert::Insert* ins = find(a.project, insert);
    if (!ins) return false;
    const Editor editor = editor_for(ins->fx.kind());
    if (!editor) return false;
    insert::Fx copy = ins->fx;
    Panel panel{insert, copy, float(a.project.sample_rate), a.project.bpm};
    panel.playing = a.shared->playing.load();
    std::vector<device::lists::Source> keys;
    if (insert::effect_kind(copy.kind()) && insert::effect_kind(copy.kind())->side_chain) {
        keys = key_sources(a.project, owner(a.project, insert));
        panel.keys = &keys;
    }
    panel.recent_impulses = &a.recent_impulses;
    panel.impulses = a.impulses.get();
    panel.preset = ins->preset;
    // the panel finish again right before the editor; a finish picked in
    // its finish list is kept with the settings
    skin::setup(std::getenv("TDL_FVXTHEME"), a.settings.ferrovox_finish, a.settings.ferrovox_theme);
    draw_skinned(ui, editor, panel);
    if (auto picked = skin::take_asked()) a.settings.ferrovox_finish = *picked;
    if (panel.changed || panel.finished) a.session.set_insert_live(insert, copy);
    if (panel.finished) a.session.end_value_gesture();
    if (panel.ask_impulse) {
        // the chooser answers in a later frame, into this insert
        a.impulse_insert = insert;
        a.edit(app::Edit::LoadImpulse);
    }
    return true;
}

}  // namespace fxui
