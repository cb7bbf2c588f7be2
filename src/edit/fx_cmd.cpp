// Insert effect settings from the effect editors.
#include "edit/session.hpp"

namespace app {

namespace {

insert::Insert* find_insert(model::Project& p, std::uint64_t id) {
    auto in = [&](model::Channel& ch) -> insert::Insert* {
        for (auto& ins : ch.inserts)
            if (ins.id == id) return &ins;
        return nullptr;
    };
    for (auto& t : p.tracks)
        if (auto* i = in(t.ch)) return i;
    for (auto& b : p.buses)
        if (auto* i = in(b.ch)) return i;
    return in(p.master);
}

}  // namespace

// Writes into the open project without calling commit(), so the call itself stores no undo state.
// Kinds must match: this changes an effect's settings and cannot swap the effect.
bool Session::set_insert_live(std::uint64_t insert, const insert::Fx& fx) {
    insert::Insert* ins = find_insert(project, insert);
    if (!ins || ins->fx.kind() != fx.kind()) return false;
    // Equal settings count as success but request no replan.
    if (ins->fx == fx) return true;
    ins->fx = fx;
    value_gesture_ = true;
    replan = true;
    return true;
}

}  // namespace app
