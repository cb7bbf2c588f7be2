// The GUI entry of the Ferrovox synthesizer: how the instrument panel draws
// a track of the kind.
#include "ui/instruments/kinds.hpp"

#include <cstdlib>

#include "app/app.hpp"
#include "engine/offline.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "ui/instruments/ferrovox/editor.hpp"
#include "ui/instruments/kind_entry.hpp"
#include "ui/mixer/mixer.hpp"

namespace instrument_ui {

namespace {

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
    const engine::ScopeRing* scope = &scope_ring(a, track);
    fvx_patches::current(a.wake_frame);  // a new patch list wakes the frame
    std::vector<ScKey> keys;
    for (mixer::KeySource& k : mixer::sidechain_sources(a.project, track)) keys.push_back({k.track, k.pad, std::move(k.label)});
    ferrovox(ui, r, track, keys, changed, finished, scope);
}

}  // namespace

std::span<const KindUi> ferrovox_kinds() {
    static const KindUi list[] = {showing_track(kit_entry<synth::SynthParams, ferrovox_editor>())};
    return list;
}

}  // namespace instrument_ui
