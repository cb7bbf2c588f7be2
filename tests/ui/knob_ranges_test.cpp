// Every knob of every instrument and effect editor against its parameter
// row: each control the editor lays out is dragged far up and far down
// through the headless harness, and whichever parameter of the kind's list
// it moved must end at the row's top and bottom: no knob goes past what an
// automation lane, the recorder and the remote read as the parameter's
// range, and none stops short of it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../gui/harness.hpp"
#include "app/app.hpp"
#include "fx/insert.hpp"
#include "fx/registry.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/kinds.hpp"
#include "model/catalogue.hpp"
#include "null_app.hpp"
#include "ui/fx/editors.hpp"
#include "ui/instruments/panel.hpp"
#include "support/project_setup.hpp"

// (a namespace of its own: the test files are built in batches)
namespace knobranges_test {

using gui::Vec2;

// The middles of the controls one frame lays out that take a drag.
std::vector<Vec2> drag_points(harness::Harness& h, const std::function<void()>& frame) {
    std::vector<gui::Context::Interaction> seen;
    h.ctx.interactions = &seen;
    frame();
    h.ctx.interactions = nullptr;
    std::vector<Vec2> out;
    const gui::Rect screen{{0, 0}, h.in.screen};
    for (const auto& i : seen) {
        if (!i.enabled || (i.sense != gui::Sense::Drag && i.sense != gui::Sense::ClickAndDrag)) continue;
        const gui::Rect part = i.rect.intersect(screen);
        if (part.width() <= 0 || part.height() <= 0) continue;
        const Vec2 c = part.center();
        bool dup = false;
        for (const Vec2 p : out) dup |= p.x == c.x && p.y == c.y;
        if (!dup) out.push_back(c);
    }
    return out;
}

// What a scan needs of one editor: its parameter list, the values now, a
// frame, and a way back to the record it started from.
struct Subject {
    std::string name;
    std::function<std::vector<params::Info>()> list;
    std::function<std::optional<float>(std::uint32_t id)> get;
    std::function<void()> frame;
    std::function<void()> restore;
};

// Drags each control of the subject up and down by far more than any
// knob's whole sweep; a parameter it moves must stay inside its row, and a
// control that moves exactly one parameter must reach the row's end.
void scan(harness::Harness& h, const Subject& s, std::vector<std::string>& faults, int& knobs) {
    h.in.mods = gui::NoMods;
    const std::vector<params::Info> list = s.list();
    auto values = [&] {
        std::vector<std::optional<float>> v;
        for (const auto& i : list) v.push_back(s.get(i.id));
        return v;
    };
    s.restore();
    s.frame();
    const auto start = values();
    const auto points = drag_points(h, s.frame);
    for (const Vec2 at : points) {
        for (const float dy : {-2400.0f, 2400.0f}) {
            s.restore();
            h.move(at);
            s.frame();
            h.press();
            s.frame();
            for (int i = 1; i <= 3; ++i) {
                h.move(at + Vec2{0, dy * float(i) / 3.0f});
                s.frame();
            }
            const auto now = values();
            h.release();
            s.frame();
            h.move({-100, -100});
            s.frame();
            std::vector<std::size_t> moved;
            for (std::size_t k = 0; k < list.size(); ++k) {
                if (list[k].switch_ || !now[k] || !start[k]) continue;
                // a point placed under the pointer where it already was moves
                // only by the rounding of its position, which is no move
                if (std::abs(*now[k] - *start[k]) <= 1e-6f * std::max(1.0f, std::abs(*start[k]))) continue;
                moved.push_back(k);
            }
            for (const std::size_t k : moved) {
                const auto& row = list[k];
                const float v = *now[k];
                // where a value lies on the row's sweep (log rows by ratio)
                auto pos = [&](float x) {
                    return row.log && row.lo > 0 && x > 0 ? std::log(x / row.lo) / std::log(row.hi / row.lo)
                                                          : (x - row.lo) / (row.hi - row.lo);
                };
                constexpr float tol = 1e-3f;
                const std::string where = s.name + " \"" + row.name + "\" at (" + std::to_string(int(at.x)) + ", " +
                                          std::to_string(int(at.y)) + ")";
                if (pos(v) > 1 + tol || pos(v) < -tol || pos(*start[k]) > 1 + tol || pos(*start[k]) < -tol)
                    faults.push_back(where + " reaches " + std::to_string(v) + " from " + std::to_string(*start[k]) + ", outside its row " +
                                     std::to_string(row.lo) + " .. " + std::to_string(row.hi));
                else if (moved.size() == 1) {
                    const float end = dy < 0 ? row.hi : row.lo;
                    if (std::abs(pos(v) - pos(end)) > tol)
                        faults.push_back(where + " stops at " + std::to_string(v) + ", short of its row's " +
                                         (dy < 0 ? "top " : "bottom ") + std::to_string(end));
                }
            }
            if (moved.size() == 1) ++knobs;
        }
    }
    s.restore();
}

}  // namespace knobranges_test

namespace knobranges_test {

// Each effect kind that has an editor and a parameter table, on its new
// insert's settings.
TEST(KnobRanges, EffectKnobsSpanTheirRows) {
    std::vector<std::string> faults;
    int kinds = 0, knobs = 0;
    for (const insert::EffectKind* kind : insert::effect_kinds()) {
        if (!kind->params || kind->params->rows.empty() || !kind->field) continue;
        const fxui::Editor editor = fxui::editor_for(kind->name);
        if (!editor) continue;
        const std::optional<insert::Fx> made = insert::Fx::of_kind(kind->name);
        ASSERT_TRUE(made) << kind->name;
        harness::Harness h;
        h.in.screen = {1600, 1000};
        insert::Fx fx = *made;
        Subject s;
        s.name = kind->name;
        s.list = [&] { return params::fx_list(fx); };
        s.get = [&](std::uint32_t id) -> std::optional<float> {
            const params::FxField f = params::fx_field(fx, id);
            if (!f) return std::nullopt;
            const params::Slot slot = f.field(fx, f.element);
            if (slot.f) return *slot.f;
            if (slot.b) return *slot.b ? 1.0f : 0.0f;
            return std::nullopt;
        };
        s.frame = [&] {
            h.frame([&](gui::Ui& ui) {
                fxui::Panel p{91, fx, 48000.0f};
                editor(ui, p);
            });
        };
        s.restore = [&] { fx = *made; };
        scan(h, s, faults, knobs);
        ++kinds;
    }
    EXPECT_GE(kinds, 15);
    EXPECT_GE(knobs, 100) << "the scan found the knobs";
    for (const auto& f : faults) ADD_FAILURE() << f;
}

// Each instrument kind with a parameter table, on a new track of the kind,
// through the instrument panel (its edits go through the session, undone
// after each gesture); every page of the Ferrovox editor.
TEST(KnobRanges, InstrumentKnobsSpanTheirRows) {
    nullapp::Scope scope{"knob-ranges"};
    std::vector<std::string> faults;
    int kinds = 0, knobs = 0;
    for (const instrument::InstrumentKind* kind : instrument::kinds) {
        if (!kind->params || kind->params->rows.empty() || !kind->ops || !kind->ops->new_track || !kind->ops->field)
            continue;
        auto a = std::make_unique<app::App>(scope.quiet());
        // (a new Ferrovox track plays the showcase patch, whose second
        // oscillator sits three octaves up, past what its knob turns; the
        // Init patch has every value inside its row)
        const bool ferrovox = std::string_view(kind->name) == "Ferrovox";
        const std::uint64_t track = setup::project(*a).add_instrument_track(
            ferrovox ? instrument::Instrument::of(synth::SynthParams::defaults()) : kind->ops->new_track());
        a->selected_track = track;
        setup::commit(*a);
        const std::size_t base = a->session.history.undo_list().size();
        harness::Harness h;
        h.in.screen = {1600, 1000};
        Subject s;
        s.list = [&] { return params::inst_list(*a->project.track(track)->instrument); };
        s.get = [&](std::uint32_t id) { return params::inst_get(*a->project.track(track)->instrument, id); };
        bool shown = false;
        s.frame = [&] { h.frame([&](gui::Ui& ui) { shown = instrument_ui::instrument_panel(*a, ui, track); }); };
        s.restore = [&] {
            while (a->session.history.undo_list().size() > base) a->session.undo();
        };
        const int pages = ferrovox ? 8 : 1;
        for (int page = 0; page < pages; ++page) {
            s.name = std::string(kind->name) + (ferrovox ? " page " + std::to_string(page) : "");
            if (ferrovox) h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(track)) = std::uint8_t(page);
            scan(h, s, faults, knobs);
        }
        EXPECT_TRUE(shown) << kind->name;
        ++kinds;
    }
    EXPECT_GE(kinds, 8);
    EXPECT_GE(knobs, 150) << "the scan found the knobs";
    for (const auto& f : faults) ADD_FAILURE() << f;
}

}  // namespace knobranges_test
