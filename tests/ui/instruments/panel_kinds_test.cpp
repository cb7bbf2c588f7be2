// The instrument panel by the kind of the track's instrument: which kinds it
// shows to the engine (the observed-track slot, for the editors' held keys
// and scope) before their editor runs, and which run in the panel finish.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "../gui/harness.hpp"
#include "ui/gui/menu.hpp"
#include "engine/shared.hpp"
#include "instruments/brisk_air/params.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/briskbeat/params.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/params.hpp"
#include "instruments/ringmoss/params.hpp"
#include "instruments/skyrell/params.hpp"
#include "instruments/tutora/params.hpp"
#include "null_app.hpp"
#include "support/project_setup.hpp"
#include "ui/instruments/kinds.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/kit/finish.hpp"

namespace panel_kinds_test {

// Every kind but Plyra is shown to the engine (Padmora by its pad grid,
// which watches its own track for the pads' lights; the others by the
// panel); Ringmoss draws its own look, so the panel neither sets up the
// finish for it nor runs it in one.
TEST(InstrumentPanel, ObservedTrackAndFinishByKind) {
    struct Case {
        const char* kind;
        std::function<instrument::Instrument()> make;
        bool shows, skinned;
    };
    const Case cases[] = {
        {"Ferrovox", [] { return instrument::Instrument::of(synth::SynthParams::defaults()); }, true, true},
        {"Plyra", [] { return instrument::Instrument::of(sampler::SamplerParams{}); }, false, true},
        {"Padmora", [] { return instrument::Instrument::of(sampler::KitParams::defaults()); }, true, true},
        {"Tutora", [] { return instrument::Instrument::of(tutora::TutoraParams{}); }, true, true},
        {"Briskbeat", [] { return instrument::Instrument::of(briskbeat::BriskParams::defaults()); }, true, true},
        {"BriskBass", [] { return instrument::Instrument::of(briskbass::BriskBassParams{}); }, true, true},
        {"BriskKeys", [] { return instrument::Instrument::of(briskkeys::BriskKeysParams{}); }, true, true},
        {"BriskGuitar", [] { return instrument::Instrument::of(briskguitar::BriskGuitarParams{}); }, true, true},
        {"BriskAir", [] { return instrument::Instrument::of(briskair::BriskAirParams{}); }, true, true},
        {"Skyrell", [] { return instrument::Instrument::of(skyrell::SkyrellParams::defaults()); }, true, true},
        {"Ringmoss", [] { return instrument::Instrument::of(ringmoss::RingmossParams::defaults()); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        nullapp::Scope s{"panel-kinds"};
        app::App a(s.quiet());
        harness::Harness h;
        h.in.screen = {1400, 800};
        const std::uint64_t track = setup::project(a).add_instrument_track(c.make());
        const std::uint64_t other = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        setup::commit(a);
        ASSERT_EQ(std::string(a.project.track(track)->instrument->kind()), c.kind);
        a.shared->observed_track.store(other);
        // the finish the settings name ("Midnight", 2), not the one the thread was left with
        a.settings.ferrovox_finish = "Midnight";
        skin::THEME = 6;
        bool shown = false;
        h.frame([&](gui::Ui& ui) { shown = instrument_ui::instrument_panel(a, ui, track); });
        EXPECT_TRUE(shown);
        EXPECT_EQ(a.shared->observed_track.load(), c.shows ? track : other);
        EXPECT_EQ(int(skin::THEME), c.skinned ? 2 : 6);
        EXPECT_FALSE(skin::ON) << "the look is switched off again after the editor";
    }
    skin::THEME = 1;
}

}  // namespace panel_kinds_test

namespace panel_kinds_test {

// The MIDI-effect strip (its "+ MIDI effect" button, the one that drops down
// the list of effects) stands above every kind's editor: the panel-kit ones,
// the emulated machines', an external instrument's and a hosted plug-in's.
TEST(InstrumentPanel, MidiEffectStripAboveEveryKind) {
    for (const char* kind : {"Ferrovox", "Kestrin", "Gear", "External", "AudioUnit"}) {
        SCOPED_TRACE(kind);
        nullapp::Scope s{"panel-strip"};
        app::App a(s.quiet());
        harness::Harness h;
        h.in.screen = {1400, 800};
        instrument::Instrument inst = instrument::Instrument::of(synth::SynthParams::defaults());
        if (std::string_view(kind) != "Ferrovox") {
            inst = instrument::Instrument{};
            inst.data.kind = kind;
        }
        const std::uint64_t track = setup::project(a).add_instrument_track(inst);
        setup::commit(a);
        ASSERT_NE(instrument_ui::kind_ui(a.project.track(track)->instrument->kind()), nullptr);
        auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(a, ui, track); };
        const gui::Id add_menu = gui::Id::root().with("midifx-add-menu").with(track);
        const auto clickable = harness::rects_where(h, [&] { h.frame(draw); },
                                                    [](const gui::Context::Interaction& i) { return i.sense == gui::Sense::Click; });
        std::optional<gui::Rect> add;
        for (const gui::Rect& r : clickable) {
            h.click(r.center(), draw);
            if (gui::menu_is_open(h.ctx, add_menu)) {
                add = r;
                break;
            }
        }
        ASSERT_TRUE(add) << "a button drops down the list of effects";
        EXPECT_LT(add->max.y, 40.0f) << "at the top of the panel";
    }
}

}  // namespace panel_kinds_test
