#include "ui/instruments/panel.hpp"

#include "au/external.hpp"
#include "edit/emu_record.hpp"
#include "instruments/brisk_air/params.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/ferrovox/params.hpp"
#include "json/value.hpp"
#include "ui/emu/editors.hpp"
#include "ui/instruments/brisk.hpp"
#include "ui/instruments/ferrovox/editor.hpp"
#include "ui/instruments/midifx_strip.hpp"
#include "ui/instruments/padmora.hpp"
#include "ui/instruments/plyra.hpp"
#include "ui/instruments/ringmoss/ringmoss.hpp"
#include "ui/instruments/skyrell/skyrell.hpp"
#include "ui/kit/external.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"

namespace instrument_ui {

namespace {

// The editor of a kind built on the panel kit, run on the copy `work`
// (the kinds `instrument_panel` lets through).
bool kit_editor(app::App& a, gui::Ui& ui, instrument::Instrument& work, std::uint64_t track, bool& changed, bool& finished) {
    if (auto* fvx = work.edit<synth::SynthParams>()) {
        skin::with([&] { ferrovox(ui, *fvx, track, changed, finished); });
        return true;
    }
    if (auto* plyra_rec = work.edit<sampler::SamplerParams>()) {
        skin::with([&] { plyra(a, ui, *plyra_rec, track, changed, finished); });
        return true;
    }
    if (auto* kit = work.edit<sampler::KitParams>()) {
        skin::with([&] { padmora(a, ui, *kit, track, changed, finished); });
        return true;
    }
    if (auto* moss = work.edit<ringmoss::RingmossParams>()) {
        skin::with([&] { ringmoss_ui::editor(a, ui, *moss, track, changed, finished); });
        return true;
    }
    if (auto* sky = work.edit<skyrell::SkyrellParams>()) {
        skin::with([&] { skyrell_ui::editor(a, ui, *sky, track, changed, finished); });
        return true;
    }
    if (auto* guitar = work.edit<briskguitar::BriskGuitarParams>()) {
        skin::with([&] { briskguitar_ui::editor(a, ui, *guitar, track, changed, finished); });
        return true;
    }
    if (auto* bass = work.edit<briskbass::BriskBassParams>()) {
        skin::with([&] { briskbass_ui::editor(a, ui, *bass, track, changed, finished); });
        return true;
    }
    if (auto* keys = work.edit<briskkeys::BriskKeysParams>()) {
        skin::with([&] { briskkeys_ui::editor(a, ui, *keys, track, changed, finished); });
        return true;
    }
    if (auto* air = work.edit<briskair::BriskAirParams>()) {
        skin::with([&] { briskair_ui::editor(a, ui, *air, track, changed, finished); });
        return true;
    }
    return false;
}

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

}  // namespace

bool instrument_panel(app::App& a, gui::Ui& ui, std::uint64_t track) {
    const model::Track* t = a.project.track(track);
    if (!t || !t->instrument) return false;
    if (t->instrument->kind() == "Gear") {
        gear_ui::editor(a, ui, track);
        return true;
    }
    if (t->instrument->kind() == "Kestrin") {
        kestrin_ui::editor(a, ui, track);
        return true;
    }
    if (t->instrument->kind() == "External") {
        external_editor(a, ui, track, *t->instrument);
        return true;
    }
    const instrument::Instrument& inst = *t->instrument;
    if (!inst.record<synth::SynthParams>() && !inst.record<sampler::SamplerParams>() && !inst.record<sampler::KitParams>() &&
        !inst.record<ringmoss::RingmossParams>() && !inst.record<skyrell::SkyrellParams>() &&
        !inst.record<briskguitar::BriskGuitarParams>() && !inst.record<briskbass::BriskBassParams>() &&
        !inst.record<briskkeys::BriskKeysParams>() && !inst.record<briskair::BriskAirParams>())
        return false;
    // the track's MIDI effects stand above its instrument's editor
    midifx_ui::strip(a, ui, track);
    ui.add_space(6);
    t = a.project.track(track);
    if (!t || !t->instrument) return true;
    instrument::Instrument work = *t->instrument;
    bool changed = false, finished = false;
    if (!kit_editor(a, ui, work, track, changed, finished)) return false;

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
    // a patch picked in the browser asks for an audition for one frame only
    ui.ctx().data<bool>(audition_request_id()) = false;
    if (changed || finished) a.session.set_instrument_live(track, work);
    if (finished) a.session.end_value_gesture();
    return true;
}

}  // namespace instrument_ui
