#include "ui/instruments/panel.hpp"

#include <cstdlib>
#include <utility>

#include "au/au.hpp"
#include "au/external.hpp"
#include "edit/emu_record.hpp"
#include "engine/shared.hpp"
#include "json/value.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/shared.hpp"
#include "ui/instruments/audition.hpp"
#include "ui/instruments/ferrovox/editor.hpp"
#include "ui/instruments/hosted/external.hpp"
#include "ui/instruments/kinds.hpp"
#include "ui/instruments/midifx_strip.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"

namespace instrument_ui {

namespace {

// The editor of an external hardware instrument: the record's copy stored
// when it moved (one undo step when an edit ended), its controller values sent.
void external_editor(app::App& a, gui::Ui& e, std::uint64_t track, const instrument::Instrument& inst) {
    external::ExtParams rec = external::params_of(inst);
    bool changed = false, committed = false;
    external_ui::Sends sends;
    external_ui::editor(a, e, rec, track, changed, committed, sends);
    for (const auto& [cc, value] : sends) a.send_controller(track, cc, value);
    if (!changed && !committed) return;
    app::set_external_settings(a.session, track, external::to_value(rec), committed);
}

// The panel of a hosted plug-in instrument, as an effect's: the running
// plug-in moves while a slider is dragged, and its state goes into the
// track's record when the gesture ends (one undo step).
void hosted_editor(app::App& a, gui::Ui& ui, std::uint64_t track, const instrument::Instrument& inst) {
    const auto rec = au::from_value(inst.data.settings);
    if (!rec) {
        fxui::note(ui, "The plug-in's saved reference does not read: it names no plug-in.", 700, 11, true);
        return;
    }
    std::string state;
    if (!fxui::hosted_panel(ui, track, *rec, state)) return;
    au::AuParams next = *rec;
    next.state = std::move(state);
    app::set_hosted_settings(a.session, track, au::to_value(next), true);
}

}  // namespace

bool instrument_panel(app::App& a, gui::Ui& ui, std::uint64_t track) {
    const model::Track* t = a.project.track(track);
    if (!t || !t->instrument) return false;
    const KindUi* kind = kind_ui(t->instrument->kind());
    if (!kind) return false;
    // the track's MIDI effects stand above its instrument's editor, whatever its kind
    const bool kit = kind->kit && kind->holds && kind->holds(*t->instrument);
    if (!kind->window && !kind->external && !kind->hosted && !kit) return false;
    midifx_ui::strip(a, ui, track);
    ui.add_space(6);
    t = a.project.track(track);
    if (!t || !t->instrument) return true;
    if (kind->window) {
        kind->window(a, ui, track);
        return true;
    }
    if (kind->external) {
        external_editor(a, ui, track, *t->instrument);
        return true;
    }
    if (kind->hosted) {
        hosted_editor(a, ui, track, *t->instrument);
        return true;
    }
    instrument::Instrument work = *t->instrument;
    bool changed = false, finished = false;
    // the engine keeps this track's held keys (and scope) for the editor
    if (kind->shows_track) a.shared->observed_track.store(track, std::memory_order_relaxed);
    // the panel finish again right before the editor, so a finish stored
    // earlier in this frame shows at once
    if (kind->skinned) skin::setup(std::getenv("TDL_FVXTHEME"), a.settings.ferrovox_finish, a.settings.ferrovox_theme);
    const bool drawn = kind->kit(a, ui, work, track, changed, finished);
    // a finish picked in the editor's finish list is kept with the settings
    if (auto picked = skin::take_asked()) a.settings.ferrovox_finish = *picked;
    if (!drawn) return false;

    // a patch picked in the browser asks for an audition for one frame only
    const bool audition = std::exchange(ui.ctx().data<bool>(audition_request_id()), false);
    // the editor's own UNDO and REDO keys: the edit of this frame gives way
    std::int8_t& undo = ui.ctx().data<std::int8_t>(undo_request_id());
    if (undo != 0) {
        const bool back = undo > 0;
        undo = 0;
        a.session.end_value_gesture();
        if (back) a.session.undo();
        else a.session.redo();
        return true;
    }
    if (changed || finished) a.session.set_instrument_live(track, work);
    if (finished) a.session.end_value_gesture();
    // the track plays the new patch before its notes come
    if (audition && audition_mode(ui.ctx()) != AuditionOff) start_patch_audition(a, ui.ctx(), track, audition_mode(ui.ctx()));
    return true;
}

}  // namespace instrument_ui
