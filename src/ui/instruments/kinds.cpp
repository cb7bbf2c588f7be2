// The one list of the instrument kinds' GUI entries: each row names the
// editor of one kind; a new kind adds its row here.
#include "ui/instruments/kinds.hpp"

#include <cstdlib>
#include <vector>

#include "app/app.hpp"
#include "engine/offline.hpp"
#include "instruments/kinds.hpp"
#include "instruments/brisk_air/params.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/briskbeat/params.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "ui/instruments/brisk_air/editor.hpp"
#include "ui/instruments/brisk_keys/editor.hpp"
#include "ui/instruments/brisk_strings/editor.hpp"
#include "ui/instruments/briskbeat/editor.hpp"
#include "ui/instruments/ferrovox/editor.hpp"
#include "ui/instruments/gear/editors.hpp"
#include "ui/instruments/padmora/editor.hpp"
#include "ui/instruments/plyra/editor.hpp"
#include "ui/instruments/ringmoss/ringmoss.hpp"
#include "ui/instruments/skyrell/skyrell.hpp"
#include "ui/instruments/tutora/editor.hpp"
#include "ui/kit/finish.hpp"

namespace instrument_ui {

namespace {

template <class R>
using KitDraw = void (*)(app::App& a, gui::Ui& ui, R& record, std::uint64_t track, bool& changed, bool& finished);

template <class R>
bool holds_record(const instrument::Instrument& inst) {
    return inst.record<R>() != nullptr;
}

// Draws `Draw` in the skinned look on the record of type R, when `work` holds one.
template <class R, KitDraw<R> Draw>
bool draw_on_kit(app::App& a, gui::Ui& ui, instrument::Instrument& work, std::uint64_t track, bool& changed, bool& finished) {
    R* r = work.edit<R>();
    if (!r) return false;
    skin::with([&] { Draw(a, ui, *r, track, changed, finished); });
    return true;
}

// The entry of the kind whose typed record is R, drawn by `Draw`.
template <class R, KitDraw<R> Draw>
KindUi kit_entry() {
    return {.kind = instrument::kind_of<R>().name, .holds = holds_record<R>, .kit = draw_on_kit<R, Draw>};
}

KindUi with_samples(KindUi k, bool pads_by_note) {
    k.takes_dropped_samples = true;
    k.pads_by_note = pads_by_note;
    return k;
}

KindUi with_view(KindUi k, const char* view, void (*gallery)(gui::Ui&, app::App&, bool)) {
    k.view = view;
    k.gallery = gallery;
    return k;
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

void ferrovox_editor(app::App& a, gui::Ui& ui, synth::SynthParams& r, std::uint64_t track, bool& changed, bool& finished) {
    // the engine copies this track's output into the scope ring and keeps its held keys
    a.shared->observed_track.store(track, std::memory_order_relaxed);
    const engine::ScopeRing* scope = &scope_ring(a, track);
    fvx_patches::current(a.wake_frame);  // a new patch list wakes the frame
    ferrovox(ui, r, track, changed, finished, scope);
}

std::vector<const KindUi*>& kind_entries() {
    static const KindUi list[] = {
        kit_entry<synth::SynthParams, ferrovox_editor>(),
        with_samples(kit_entry<sampler::SamplerParams, plyra>(), false),
        with_samples(kit_entry<sampler::KitParams, padmora>(), true),
        with_view(kit_entry<ringmoss::RingmossParams, ringmoss_ui::editor>(), "ringmoss", ringmoss_ui::gallery),
        with_view(kit_entry<skyrell::SkyrellParams, skyrell_ui::editor>(), "skyrell", skyrell_ui::gallery),
        kit_entry<briskguitar::BriskGuitarParams, briskguitar_ui::editor>(),
        kit_entry<briskbass::BriskBassParams, briskbass_ui::editor>(),
        kit_entry<briskkeys::BriskKeysParams, briskkeys_ui::editor>(),
        kit_entry<briskair::BriskAirParams, briskair_ui::editor>(),
        kit_entry<tutora::TutoraParams, tutora_ui::editor>(),
        kit_entry<briskbeat::BriskParams, briskbeat_ui::editor>(),
        {.kind = instrument::gear_kind.name, .window = gear_ui::editor},
        {.kind = instrument::kestrin_kind.name, .window = kestrin_ui::editor},
        {.kind = instrument::external_kind.name, .external = true},
        {.kind = instrument::audio_unit_kind.name, .hosted = true},
    };
    static std::vector<const KindUi*> entries = [] {
        std::vector<const KindUi*> out;
        for (const KindUi& k : list) out.push_back(&k);
        return out;
    }();
    return entries;
}

}  // namespace

std::span<const KindUi* const> kind_uis() { return kind_entries(); }

const KindUi* kind_ui(std::string_view kind) {
    for (const KindUi* k : kind_entries())
        if (kind == k->kind) return k;
    return nullptr;
}

bool hosted(std::string_view kind) {
    const KindUi* k = kind_ui(kind);
    return k && k->hosted;
}

bool external(std::string_view kind) {
    const KindUi* k = kind_ui(kind);
    return k && k->external;
}

bool takes_dropped_samples(std::string_view kind) {
    const KindUi* k = kind_ui(kind);
    return k && k->takes_dropped_samples;
}

bool pads_by_note(std::string_view kind) {
    const KindUi* k = kind_ui(kind);
    return k && k->pads_by_note;
}

Pictured view_of(std::string_view view) {
    const bool playing = view.ends_with("-playing");
    if (playing) view.remove_suffix(std::string_view("-playing").size());
    for (const KindUi* k : kind_entries())
        if (k->view && k->gallery && view == k->view) return {k, playing};
    return {};
}

Registered::Registered(const KindUi& entry) { kind_entries().push_back(&entry); }

}  // namespace instrument_ui
