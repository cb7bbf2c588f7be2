#include "edit/live_patch_cmd.hpp"

#include "edit/live_cmd.hpp"

namespace live {

namespace {

// A gesture of the patch view or a footswitch row changed the project since it began.
thread_local bool CARD_EDIT = false;

LivePatch* patch_mut(model::Project& p, std::uint64_t id) {
    for (LivePatch& x : p.live.patches)
        if (x.id == id) return &x;
    return nullptr;
}

// An edit of a patch or layer that is gone meanwhile: nothing done, but the
// gesture's end still commits (what else it changed, or the colour waiting
// for the next commit, reaches the history then).
bool dropped() {
    CARD_EDIT = true;
    return false;
}

}  // namespace

bool set_layer_live(app::Session& s, std::uint64_t patch, std::size_t index, const Layer& layer) {
    LivePatch* p = patch_mut(s.project, patch);
    if (!p || index >= p->layers.size()) return dropped();
    if (p->layers[index] == layer) return false;
    p->layers[index] = layer;
    CARD_EDIT = true;
    s.replan = true;
    return true;
}

bool set_colour_live(app::Session& s, std::uint64_t patch, model::Colour colour) {
    LivePatch* p = patch_mut(s.project, patch);
    if (!p) return dropped();
    if (p->color == colour) return false;
    p->color = colour;
    CARD_EDIT = true;
    s.replan = true;
    return true;
}

bool set_tempo_program_live(app::Session& s, std::uint64_t patch, std::optional<double> tempo,
                            std::optional<std::uint8_t> program) {
    LivePatch* p = patch_mut(s.project, patch);
    if (!p) return dropped();
    if (p->tempo == tempo && p->program == program) return false;
    p->tempo = tempo;
    p->program = program;
    if (tempo) s.project.bpm = *tempo;
    CARD_EDIT = true;
    s.replan = true;
    return true;
}

bool set_footswitch_live(app::Session& s, bool next, std::uint8_t cc) {
    std::uint8_t& stored = next ? s.project.live.next_cc : s.project.live.prev_cc;
    if (stored == cc) return false;
    stored = cc;
    CARD_EDIT = true;
    return true;
}

void end_card_edit(app::Session& s) {
    if (!CARD_EDIT) return;
    CARD_EDIT = false;
    s.commit();
}

void remove_layer(app::Session& s, std::uint64_t patch, std::size_t index) {
    LivePatch* p = patch_mut(s.project, patch);
    if (p && index < p->layers.size()) p->layers.erase(p->layers.begin() + static_cast<std::ptrdiff_t>(index));
    ST.open_layer.reset();
    s.commit();
}

}  // namespace live
