// Building blocks of the instrument kinds' GUI entries, for the families'
// `kinds.cpp`: the entry of a kind whose typed record has an editor on the
// panel kit, and the facts an entry adds to that (dropped samples, a
// scripted picture, the floating window's size, the sound menu).
//
// Any thread may call these; the entries they build are constants once the
// family's list holds them.
#pragma once

#include <cstdint>

#include "instruments/common/registry.hpp"
#include "instruments/common/instrument.hpp"
#include "ui/instruments/kinds.hpp"
#include "ui/instruments/skin_look.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/sound_menu.hpp"

namespace instrument_ui {

template <class R>
using KitDraw = void (*)(app::App& a, gui::Ui& ui, R& record, std::uint64_t track, bool& changed, bool& finished);

template <class R>
bool holds_record(const instrument::Instrument& inst) {
    return inst.record<R>() != nullptr;
}

// Draws `Draw` in the skinned look on the record of type R, when `work` holds
// one. The editors' widget style stays inside the call: what the caller draws
// after it keeps its own.
template <class R, KitDraw<R> Draw>
bool draw_on_kit(app::App& a, gui::Ui& ui, instrument::Instrument& work, std::uint64_t track, bool& changed, bool& finished) {
    R* r = work.edit<R>();
    if (!r) return false;
    ui.scope([&](gui::Ui& e) { skin::with(e, [&] { Draw(a, e, *r, track, changed, finished); }); });
    return true;
}

// The entry of the kind whose typed record is R, drawn by `Draw`.
template <class R, KitDraw<R> Draw>
KindUi kit_entry() {
    return {.kind = instrument::kind_of<R>().name, .holds = holds_record<R>, .kit = draw_on_kit<R, Draw>};
}

// Draws `Draw` in its own look on the record of type R, when `work` holds one.
template <class R, KitDraw<R> Draw>
bool draw_plain(app::App& a, gui::Ui& ui, instrument::Instrument& work, std::uint64_t track, bool& changed, bool& finished) {
    R* r = work.edit<R>();
    if (!r) return false;
    Draw(a, ui, *r, track, changed, finished);
    return true;
}

// The entry of a kind whose editor draws its own look (no panel finish).
template <class R, KitDraw<R> Draw>
KindUi plain_kit_entry() {
    return {.kind = instrument::kind_of<R>().name, .holds = holds_record<R>, .kit = draw_plain<R, Draw>, .skinned = false};
}

// The panel shows the track to the engine before the editor runs.
inline KindUi showing_track(KindUi k) {
    k.shows_track = true;
    return k;
}

inline KindUi with_samples(KindUi k, bool pads_by_note) {
    k.takes_dropped_samples = true;
    k.pads_by_note = pads_by_note;
    return k;
}

inline KindUi with_view(KindUi k, const char* view, void (*gallery)(gui::Ui&, app::App&, bool)) {
    k.view = view;
    k.gallery = gallery;
    return k;
}

// Its floating window opens `factor` times `w` by `h` until its editor is measured.
inline KindUi with_window(KindUi k, float w, float h, float factor) {
    k.window_w = w;
    k.window_h = h;
    k.window_factor = factor;
    return k;
}

inline KindUi with_sound_menu(KindUi k, const sound_menu::Kind& (*menu)()) {
    k.sound_menu = menu;
    return k;
}

}  // namespace instrument_ui
