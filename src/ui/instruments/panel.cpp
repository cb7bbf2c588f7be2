#include "ui/instruments/panel.hpp"

#include <cstdlib>
#include <utility>

#include "au/au.hpp"
#include "au/external.hpp"
#include "engine/offline.hpp"
#include "edit/emu_record.hpp"
#include "instruments/brisk_air/params.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/briskbeat/params.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "json/value.hpp"
#include "ui/instruments/gear/editors.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/shared.hpp"
#include "ui/instruments/audition.hpp"
#include "ui/instruments/brisk_air/editor.hpp"
#include "ui/instruments/brisk_keys/editor.hpp"
#include "ui/instruments/brisk_strings/editor.hpp"
#include "ui/instruments/briskbeat/editor.hpp"
#include "ui/instruments/ferrovox/editor.hpp"
#include "ui/instruments/midifx_strip.hpp"
#include "ui/instruments/padmora/editor.hpp"
#include "ui/instruments/plyra/editor.hpp"
#include "ui/instruments/ringmoss/ringmoss.hpp"
#include "ui/instruments/skyrell/skyrell.hpp"
#include "ui/instruments/tutora/editor.hpp"
#include "ui/instruments/hosted/external.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"

namespace instrument_ui {

namespace {

// Runs `draw` in the skinned look on the record of type R, when `work` holds one.
template <class R, class F>
bool skinned(instrument::Instrument& work, F&& draw) {
    R* r = work.edit<R>();
    if (!r) return false;
    skin::with([&] { draw(*r); });
    return true;
}

// Whether the instrument holds a record of one of the kinds.
template <class... R>
bool holds_any(const instrument::Instrument& inst) {
    return ((inst.record<R>() != nullptr) || ...);
}

// The kinds whose editors are built on the panel kit.
bool has_kit_editor(const instrument::Instrument& inst) {
    return holds_any<synth::SynthParams, sampler::SamplerParams, sampler::KitParams, ringmoss::RingmossParams,
                     skyrell::SkyrellParams, briskguitar::BriskGuitarParams, briskbass::BriskBassParams,
                     briskkeys::BriskKeysParams, briskair::BriskAirParams, tutora::TutoraParams,
                     briskbeat::BriskParams>(inst);
}

// The ring the Ferrovox SCOPE page shows: the engine's, or with
// TDL_SCOPESTILL a ring filled once per track with a quarter second into
// its first clip rendered off-line, so that the page's picture holds still.
const engine::ScopeRing& scope_ring(app::App& a, std::uint64_t track) {
    if (!std::getenv("TDL_SCOPESTILL")) return a.shared->scope;
    static engine::ScopeRing still;
    static std::uint64_t filled = 0;
    const model::Track* t = a.project.track(track);
    if (filled != track && t) {
        filled = track;
        const std::int64_t from = (t->clips.empty() ? 0 : t->clips.front().start) + std::int64_t(a.project.sample_rate / 4);
        const auto caps = engine::bounce_tracks(a.project, {track}, from, from + std::int64_t(engine::ScopeRing::SIZE), false);
        if (!caps.empty() && caps[0].left.size() == caps[0].right.size())
            still.append(caps[0].left.data(), caps[0].right.data(), caps[0].left.size());
    }
    return still;
}

// The editor of a kind built on the panel kit, run on the copy `work`
// (the kinds `instrument_panel` lets through).
bool kit_editor(app::App& a, gui::Ui& ui, instrument::Instrument& work, std::uint64_t track, bool& changed, bool& finished) {
    const engine::ScopeRing* scope = nullptr;
    if (work.record<synth::SynthParams>()) {
        // the engine copies this track's output into the scope ring and keeps its held keys
        a.shared->observed_track.store(track, std::memory_order_relaxed);
        scope = &scope_ring(a, track);
        fvx_patches::current(a.wake_frame);  // a new patch list wakes the frame
    }
    return skinned<synth::SynthParams>(work, [&](auto& r) { ferrovox(ui, r, track, changed, finished, scope); }) ||
           skinned<sampler::SamplerParams>(work, [&](auto& r) { plyra(a, ui, r, track, changed, finished); }) ||
           skinned<sampler::KitParams>(work, [&](auto& r) { padmora(a, ui, r, track, changed, finished); }) ||
           skinned<ringmoss::RingmossParams>(work, [&](auto& r) { ringmoss_ui::editor(a, ui, r, track, changed, finished); }) ||
           skinned<skyrell::SkyrellParams>(work, [&](auto& r) { skyrell_ui::editor(a, ui, r, track, changed, finished); }) ||
           skinned<briskguitar::BriskGuitarParams>(work, [&](auto& r) { briskguitar_ui::editor(a, ui, r, track, changed, finished); }) ||
           skinned<briskbass::BriskBassParams>(work, [&](auto& r) { briskbass_ui::editor(a, ui, r, track, changed, finished); }) ||
           skinned<briskkeys::BriskKeysParams>(work, [&](auto& r) { briskkeys_ui::editor(a, ui, r, track, changed, finished); }) ||
           skinned<briskair::BriskAirParams>(work, [&](auto& r) { briskair_ui::editor(a, ui, r, track, changed, finished); }) ||
           skinned<tutora::TutoraParams>(work, [&](auto& r) { tutora_ui::editor(a, ui, r, track, changed, finished); }) ||
           skinned<briskbeat::BriskParams>(work, [&](auto& r) { briskbeat_ui::editor(a, ui, r, track, changed, finished); });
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
    if (t->instrument->kind() == "AudioUnit") {
        midifx_ui::strip(a, ui, track);
        ui.add_space(6);
        t = a.project.track(track);
        if (t && t->instrument) hosted_editor(a, ui, track, *t->instrument);
        return true;
    }
    const instrument::Instrument& inst = *t->instrument;
    if (!has_kit_editor(inst)) return false;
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
    const bool audition = std::exchange(ui.ctx().data<bool>(audition_request_id()), false);
    if (changed || finished) a.session.set_instrument_live(track, work);
    if (finished) a.session.end_value_gesture();
    // the track plays the new patch before its notes come
    if (audition && audition_mode(ui.ctx()) != AuditionOff) start_patch_audition(a, ui.ctx(), track, audition_mode(ui.ctx()));
    return true;
}

}  // namespace instrument_ui
