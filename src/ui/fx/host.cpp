#include "ui/fx/host.hpp"

#include "ui/fx/editors.hpp"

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

}  // namespace

bool show_insert(app::App& a, gui::Ui& ui, std::uint64_t insert) {
    const insert::Insert* ins = find(a.project, insert);
    if (!ins) return false;
    const Editor editor = editor_for(ins->fx.kind());
    if (!editor) return false;
    insert::Fx copy = ins->fx;
    Panel panel{insert, copy, float(a.project.sample_rate), a.project.bpm};
    editor(ui, panel);
    if (panel.changed || panel.finished) a.session.set_insert_live(insert, copy);
    if (panel.finished) a.session.end_value_gesture();
    return true;
}

}  // namespace fxui
