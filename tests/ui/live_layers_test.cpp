// The live patch's layer cards, sound panel and colour picker, and the live
// screen's number fields (the song's and the patch's tempo, the program,
// the footswitches), driven headless on the demo show: every gesture is
// heard at once and recorded as one undo step; a card's volume, switch and
// transposition change what the layer's track plays (rendered and
// measured); the cards' formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "../engine/engine_fixture.hpp"
#include "app/router.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/hosted/machines.hpp"
#include "kestrin/rom_import.hpp"
#include "live_rig.hpp"
#include "pitch_measure.hpp"
#include "signal.hpp"
#include "ui/live_draw.hpp"
#include "ui/instruments/gear/rom_window.hpp"
#include "ui/live_layers.hpp"
#include "support/env.hpp"
#include "rom_targets.hpp"

namespace {

using liverig::Live;
using liverig::Show;

// The patch view's column on the 1480-point window: the centre between the
// setlist (300) and the library (270), 24 points in; its cards start under
// the header, the note, the key map of `layers` bars and the heading.
constexpr float VIEW_L = 300 + 24, VIEW_R = 1480 - 270 - 24;
float cards_top(std::size_t layers) { return 96 + 18 + 64 + 6 + 34 + 14 + 22.0f * float(std::max<std::size_t>(layers, 1)) + 76 + 14 + 18; }

const live::LivePatch& current(const app::App& a) { return *live::patch(a.project.live, *a.project.live.current); }

// The layouts of the current patch's cards as the last frame drew them,
// with the centre scrolled by `scrolled` points and its content ending at
// `right` (short of the scroll bar when that shows).
std::vector<live::CardLayout> cards(Live& l, app::App& a, float scrolled = 0, float right = VIEW_R) {
    std::vector<live::CardLayout> out;
    l.frame(a, [&](gui::Ui& ui) {
        const live::LivePatch& p = current(a);
        float y = cards_top(p.layers.size()) - scrolled;
        for (const live::Layer& layer : p.layers) {
            const model::Track* t = a.project.track(layer.track);
            out.push_back(live::card_layout(ui, {{VIEW_L, y}, {right, y + 400}}, t->name, t->instrument ? t->instrument->name() : ""));
            y += out.back().height + 4;
        }
    });
    return out;
}

// A drag from `from` by `by`, in `steps` frames; `during` looks at the
// project before the button is let go.
template <class During>
void drag(Live& l, app::App& a, gui::Vec2 from, gui::Vec2 by, int steps, During&& during) {
    l.pointer = from;
    l.frame(a);
    l.down = true;
    l.frame(a);
    for (int i = 1; i <= steps; ++i) {
        l.pointer = from + by * (float(i) / float(steps));
        l.frame(a);
    }
    during();
    l.down = false;
    l.frame(a);
    l.frame(a);
}

// A click, and a frame after it for what it opened.
void click(Live& l, app::App& a, gui::Vec2 at) {
    l.pointer = at;
    l.press([&] { l.frame(a); });
    l.frame(a);
}

}  // namespace

TEST(LiveCards, Formats) {
    struct Note {
        int v;
        const char* text;
    };
    for (const Note& n : {Note{0, "C-2"}, {60, "C3"}, {61, "C#3"}, {127, "G8"}, {36, "C1"}, {59, "B2"}, {300, "D#19"}})
        EXPECT_EQ(live::note_name(n.v), n.text) << n.v;
    for (const Note& n : {Note{0, "0"}, {12, "+1 oct"}, {-12, "-1 oct"}, {-24, "-2 oct"}, {48, "+4 oct"}, {7, "+7"}, {5, "+5"}, {-7, "-7"}})
        EXPECT_EQ(live::transpose_text(n.v), n.text) << n.v;
    struct Typed {
        const char* text;
        std::optional<int> (*read)(const std::string&);
        std::optional<int> value;
    };
    const Typed typed[] = {
        {"C3", live::read_note, 60},        {" c#3 ", live::read_note, 61},    {"Db3", live::read_note, 61},
        {"C-2", live::read_note, 0},        {"36", live::read_note, 36},       {"H3", live::read_note, std::nullopt},
        {"", live::read_note, std::nullopt}, {"+1 oct", live::read_transpose, 12}, {"-2 oct", live::read_transpose, -24},
        {"-7", live::read_transpose, -7},   {"+5", live::read_transpose, 5},   {"up", live::read_transpose, std::nullopt},
        {"100", live::read_number, 100},    {"1.5", live::read_number, std::nullopt},
    };
    for (const Typed& t : typed) EXPECT_EQ(t.read(t.text), t.value) << '"' << t.text << '"';
}

TEST(LiveCards, MeterFillAndVolumeLength) {
    struct Level {
        float left, right, fill;
        bool red;
    };
    const Level levels[] = {
        {0.5f, 0.0f, 0.8995f, false}, {0.0f, 0.7f, 0.9484f, false}, {0.71f, 0.2f, 0.9504f, true},
        {1.0f, 1.0f, 1.0f, true},     {0.001f, 0.0f, 0.0f, false},  {0.0f, 0.0f, 0.0f, false},
    };
    for (const Level& l : levels) {
        const float f = live::meter_level(l.left, l.right);
        EXPECT_NEAR(f, l.fill, 1e-3) << l.left << " " << l.right;
        EXPECT_EQ(f > 0.95f, l.red) << l.left << " " << l.right;
    }
    EXPECT_EQ(live::volume_length(100), 60);
    EXPECT_EQ(live::volume_length(250), 130);
    EXPECT_EQ(live::volume_length(900), 160);
}

// A narrow card puts a 60-point slider and wraps its second row; a wide one
// has a 160-point slider and one row.
TEST(LiveCards, NarrowCardsWrap) {
    Live l;
    live::CardLayout wide, middle, narrow;
    float names = 0;
    l.layer_frame(l.ctx, l.sink, l.input(), [&](gui::Ui& ui) {
        wide = live::card_layout(ui, {{0, 0}, {900, 400}}, "Sub Bass", "BriskBass");
        middle = live::card_layout(ui, {{0, 0}, {560, 400}}, "Sub Bass", "BriskBass");
        narrow = live::card_layout(ui, {{0, 0}, {300, 400}}, "Sub Bass", "BriskBass");
        names = 12 + 36 + live::text_size(ui, "Sub Bass", 15).x;
    });
    EXPECT_FLOAT_EQ(wide.volume.width(), 160);
    EXPECT_FLOAT_EQ(narrow.volume.width(), 60);
    // between the two: the width left between the names and the meter, less 120
    const float room = middle.meter.min.x - 6 - (names + 6);
    ASSERT_GT(room - 120, 60);
    ASSERT_LT(room - 120, 160);
    EXPECT_FLOAT_EQ(middle.volume.width(), room - 120);
    EXPECT_LE(middle.volume.max.x, middle.meter.min.x) << "the rail and its value stay left of the meter";
    EXPECT_FLOAT_EQ(wide.fields[4].min.y, wide.fields[0].min.y) << "one row of fields";
    EXPECT_GT(narrow.fields[4].min.y, narrow.fields[0].min.y) << "the transposition wraps";
    EXPECT_GT(narrow.height, wide.height);
    EXPECT_FLOAT_EQ(wide.fields[0].min.x - wide.labels[0].x, narrow.fields[0].min.x - narrow.labels[0].x);
}

// Row 1 of a card at every width from the smallest window's centre (a card
// 370 points wide beside the scroll bar) up: its parts stand left to right
// inside the card without touching (the slider's knob reaching 7 points
// past its rail, its value after the rail or under it, clear of the knob),
// and the demo's names are shown whole (the longest, "Bright Lead", from a
// card of 382 points, the centre at the smallest without a scroll bar).
TEST(LiveCards, RowOneFitsWithNamesWholeAtEveryWidth) {
    struct Names {
        const char* track;
        const char* instrument;
        float whole_from;
    };
    for (const Names n : {Names{"Sub Bass", "BriskBass", 370}, Names{"Glass Pad", "Ferrovox", 370}, Names{"Bright Lead", "Ferrovox", 382}}) {
        for (const float width : {370.0f, 382.0f, 430.0f, 560.0f, 900.0f}) {
            SCOPED_TRACE(std::string(n.track) + " at " + std::to_string(width));
            Live l;
            live::CardLayout c;
            float name_w = 0, value_w = 0, value_h = 0;
            l.layer_frame(l.ctx, l.sink, l.input(), [&](gui::Ui& ui) {
                c = live::card_layout(ui, {{0, 0}, {width, 400}}, n.track, n.instrument);
                name_w = std::max(live::text_size(ui, n.track, 15).x, live::text_size(ui, n.instrument, 11).x);
                value_w = live::text_size(ui, "-60.0 dB", 12).x;
                value_h = live::text_size(ui, "-60.0 dB", 12).y;
            });
            const float L = 12, R = width - 12, names_left = L + 36;
            if (width >= n.whole_from) EXPECT_GE(c.names, names_left + name_w) << "the names whole";
            EXPECT_LT(c.names, c.volume.min.x - 7) << "the names stop before the knob's reach";
            const float value_right = c.value_below ? c.value.x + value_w / 2 : c.value.x + value_w;
            const float value_left = c.value_below ? c.value.x - value_w / 2 : c.value.x;
            EXPECT_GE(value_left, c.volume.min.x - 7) << "the value beside or under the rail";
            if (c.value_below) {
                EXPECT_GE(c.value.y - value_h / 2, c.volume.center().y + 7 - 2) << "under the knob";
                EXPECT_LE(c.value.y + value_h / 2, 8 + 34 + 2) << "inside the row";
                EXPECT_LE(c.volume.max.x + 7, c.meter.min.x) << "the knob short of the meter";
            } else {
                EXPECT_GT(value_left, c.volume.max.x) << "after the rail";
            }
            EXPECT_LE(value_right, c.meter.min.x);
            EXPECT_LE(c.meter.max.x, c.sound.min.x);
            EXPECT_LE(c.sound.max.x, c.remove.min.x);
            EXPECT_LE(c.remove.max.x, R + 0.01f);
            EXPECT_GE(c.volume.width(), 60);
        }
    }
}

// On a card as narrow as the smallest window's centre, a long track name is
// cut short before the volume slider: no letter of it is painted under the
// rail or its knob.
TEST(LiveCards, LongNamesStopShortOfTheSlider) {
    Show show("live-long-name");
    app::App& a = show.a;
    const std::uint64_t id = a.project.tracks[0].id;
    a.session.rename_track(id, "Quick Poly with a long name");
    a.session.set_volume_live(id, 12);  // the knob at the rail's right end
    a.session.end_value_gesture();
    for (const float width : {382.0f, 430.0f, 560.0f}) {
        Live l;
        const gui::Rect area{{0, 0}, {width, 400}};
        live::CardLayout c;
        gui::Rgba ink{};
        l.layer_frame(l.ctx, l.sink, l.input(), [&](gui::Ui& ui) {
            live::Layer copy = current(a).layers[0];
            std::optional<std::size_t> remove;
            bool ended = false;
            live::layer_card(a, ui, TH, area, current(a).id, 0, 0, copy, remove, ended);
            c = live::card_layout(ui, area, a.project.tracks[0].name, "");
            ink = ui.style().text;
        });
        const std::uint32_t colour = gui::premultiplied(ink);
        float right = 0;
        for (const auto& e : l.sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == colour && v.pos.y < c.volume.center().y && v.pos.x < c.volume.max.x - 8)
                    right = std::max(right, v.pos.x);
        ASSERT_GT(right, 48) << width << ": the name is painted";
        EXPECT_LT(right, c.volume.min.x - 7) << width << ": the name stops before the knob's reach";
    }
}

// The zone and transposition fields: a drag is heard at once and is one undo
// step when it lets go, held to its range; a typed value is one step.
TEST(LiveCards, FieldsDragAndTypeInOneUndoStepEach) {
    Show show("live-fields");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    const std::uint64_t verse = current(a).id;
    auto layer = [&](std::size_t i) { return current(a).layers[i]; };
    auto c = cards(l, a);
    ASSERT_EQ(c.size(), 2u);

    // the bass's transposition, -12, dragged 40 points right: +10 steps
    auto edits = a.revision;
    drag(l, a, c[0].fields[4].center(), {40, 0}, 8, [&] {
        EXPECT_EQ(layer(0).transpose, -2) << "heard while dragging";
        EXPECT_EQ(a.revision, edits) << "no step while dragging";
        EXPECT_TRUE(a.replan);
    });
    EXPECT_EQ(layer(0).transpose, -2);
    EXPECT_EQ(a.revision, edits + 1) << "one step for the drag";
    // far up and right: it stops at +48 (four octaves)
    drag(l, a, c[0].fields[4].center(), {300, -200}, 10, [] {});
    EXPECT_EQ(layer(0).transpose, 48);
    EXPECT_EQ(a.revision, edits + 2);

    // the bass's top key (59) dragged far down stops at its bottom key (0)
    drag(l, a, c[0].fields[1].center(), {-200, 400}, 10, [] {});
    EXPECT_EQ(layer(0).hi, 0);
    EXPECT_EQ(layer(0).lo, 0);
    // the pad's lowest velocity cannot go below 1
    drag(l, a, c[1].fields[2].center(), {-100, 100}, 6, [] {});
    EXPECT_EQ(layer(1).vlo, 1);
    EXPECT_EQ(a.revision, edits + 3) << "a drag that changed nothing records nothing";

    // the pad's bottom key typed as a note name
    edits = a.revision;
    click(l, a, c[1].fields[0].center());
    l.typed = "C1";
    l.frame(a);
    EXPECT_EQ(layer(1).lo, 60) << "nothing before Enter";
    l.keys = {{gui::Key::Enter}};
    l.frame(a);
    l.frame(a);
    EXPECT_EQ(layer(1).lo, 36);
    EXPECT_EQ(a.revision, edits + 1);
    // a typed value past the top key is held to it
    click(l, a, c[1].fields[0].center());
    l.typed = "200";
    l.frame(a);
    l.keys = {{gui::Key::Enter}};
    l.frame(a);
    EXPECT_EQ(layer(1).lo, 127) << "held to the top key";
    // Escape leaves it as it was
    click(l, a, c[1].fields[4].center());
    l.typed = "+7";
    l.frame(a);
    l.keys = {{gui::Key::Escape}};
    l.frame(a);
    l.frame(a);
    EXPECT_EQ(layer(1).transpose, 0);
    EXPECT_EQ(a.revision, edits + 2);

    // undo takes back the held value: the typed C1 again
    a.session.undo();
    EXPECT_EQ(live::patch(a.project.live, verse)->layers[1].lo, 36);
}

// A card's gesture belongs to its patch: the volume slider or a zone or
// transposition field dragged, or a field being typed in, when the next
// patch is stepped to (with the Right key, or a footswitch or program
// change while the keyboard types) or the patch is removed. The pointer
// goes on over the card shown next; the patch shown next keeps its layers
// and its tracks their volumes, nothing keeps the keyboard, the gesture
// ends as one undo step of what it did (folded into the removal's when the
// patch went), and undo takes it all back.
TEST(LiveCards, ACardGestureStaysWithItsPatch) {
    enum class Do { Volume, Drag, Type };
    struct Case {
        const char* what;
        Do gesture;
        std::size_t field;  // the card field dragged or typed in
        const char* typed;
        bool remove;  // removed mid-gesture (else stepped to the next patch)
        std::size_t steps;  // undo steps after the gesture's start
    };
    const Case cases[] = {
        {"volume, stepped", Do::Volume, 0, "", false, 1},
        {"volume, removed", Do::Volume, 0, "", true, 1},
        {"transposition dragged, stepped", Do::Drag, 4, "", false, 1},
        {"bottom key dragged, removed", Do::Drag, 0, "", true, 1},
        {"bottom key typed, stepped", Do::Type, 0, "C1", false, 1},
        {"top velocity typed, removed", Do::Type, 3, "90", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show show("live-card-gone");
        app::App& a = show.a;
        Live l;
        l.frame(a);
        const auto steps = [&] { return a.session.history.undo_list().size(); };
        const auto volumes = [&] {
            std::vector<float> v;
            for (const model::Track& t : a.project.tracks) v.push_back(t.ch.volume_db);
            return v;
        };
        const live::LivePatch first = current(a);
        const std::vector<float> volumes_before = volumes();
        auto cs = cards(l, a);
        ASSERT_EQ(cs.size(), 2u);
        const std::uint64_t bass = first.layers[0].track;
        const float bass_before = a.project.track(bass)->ch.volume_db;
        const auto edits = steps();
        gui::Vec2 at;
        // the slider down from near its top, the fields up
        const float dx = c.gesture == Do::Volume ? -8.0f : 8.0f;
        if (c.gesture == Do::Volume) {
            const gui::Rect v = cs[0].volume;
            at = {v.min.x + v.width() * 0.8f, v.center().y};
        } else {
            at = cs[0].fields[c.field].center();
        }
        if (c.gesture == Do::Type) {
            click(l, a, at);
            ASSERT_TRUE(l.ctx.wants_text());
            l.typed = c.typed;
            l.frame(a);
        } else {
            l.pointer = at;
            l.frame(a);
            l.down = true;
            l.frame(a);
            for (int i = 1; i <= 4; ++i) {
                l.pointer = at + gui::Vec2{dx * float(i), 0};
                l.frame(a);
            }
        }
        const live::LivePatch moved = current(a);
        const std::vector<float> volumes_moved = volumes();
        if (c.gesture == Do::Volume) {
            ASSERT_LT(a.project.track(bass)->ch.volume_db, bass_before) << "the drag moved the bass's volume down";
        }
        if (c.gesture == Do::Drag) {
            ASSERT_NE(moved.layers, first.layers) << "the drag moved the field";
        }
        if (c.remove) {
            live::delete_patch(a.session, first.id);
        } else if (c.gesture == Do::Type) {
            live::step(a.session, +1);
        } else {
            l.keys = {{gui::Key::Right}};
        }
        l.frame(a);
        ASSERT_NE(*a.project.live.current, first.id);
        const live::LivePatch next = current(a);
        const std::vector<float> volumes_next = volumes();
        // on over the card shown now, and let go; what is typed reaches nothing
        for (int i = 1; i <= 6; ++i) {
            l.pointer = at + gui::Vec2{dx * float(4 + 2 * i), 0};
            l.frame(a);
        }
        l.down = false;
        l.typed = "7";
        l.frame(a);
        l.keys = {{gui::Key::Enter}};
        l.frame(a);
        l.frame(a);
        EXPECT_FALSE(l.ctx.wants_text()) << "no field keeps the keyboard";
        EXPECT_EQ(current(a).layers, next.layers) << "the patch shown next is untouched";
        EXPECT_EQ(volumes(), volumes_next) << "no track's volume moved after the switch";
        EXPECT_EQ(steps(), edits + c.steps);
        if (!c.remove) {
            const live::LivePatch& kept = *live::patch(a.project.live, first.id);
            if (c.gesture == Do::Type) {
                live::Layer want = first.layers[0];
                if (c.field == 0) want.lo = 36;
                EXPECT_EQ(kept.layers[0], want) << "the typed value went into its own patch";
            } else {
                EXPECT_EQ(kept.layers, moved.layers) << "it stopped where it was when its patch went";
            }
            if (c.gesture == Do::Volume) EXPECT_EQ(volumes(), volumes_moved);
        }
        // undo: the patch (and the tracks) as they were before the gesture
        a.session.undo();
        const live::LivePatch* back = live::patch(a.project.live, first.id);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->layers, first.layers);
        EXPECT_EQ(volumes(), volumes_before);
        EXPECT_EQ(steps(), edits);
    }
}

// The switch, the volume slider, the sound panel's button and Remove.
TEST(LiveCards, SwitchVolumeSoundAndRemove) {
    Show show("live-card-buttons");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    const live::LivePatch verse = current(a);
    auto c = cards(l, a);
    ASSERT_EQ(c.size(), 2u);

    // the pad's switch: off, one step
    auto edits = a.revision;
    click(l, a, c[1].on.center());
    EXPECT_FALSE(current(a).layers[1].on);
    EXPECT_EQ(a.revision, edits + 1);

    // the bass's volume dragged to the slider's left end: -60 dB, one step
    const std::uint64_t bass = verse.layers[0].track;
    edits = a.revision;
    const gui::Rect v = c[0].volume;
    const float at0 = v.min.x + (0.0f + 60) / 72 * v.width();  // 0 dB
    drag(l, a, {at0, v.center().y}, {-v.width(), 0}, 6, [&] {
        EXPECT_FLOAT_EQ(a.project.track(bass)->ch.volume_db, -60);
        EXPECT_EQ(a.revision, edits);
    });
    EXPECT_FLOAT_EQ(a.project.track(bass)->ch.volume_db, -60);
    EXPECT_EQ(a.revision, edits + 1);

    // Sound… opens the bass's panel, on the pad's card it moves there, again closes it
    edits = a.revision;
    click(l, a, c[0].sound.center());
    ASSERT_TRUE(live::ST.open_layer);
    EXPECT_EQ(*live::ST.open_layer, std::pair(verse.id, std::size_t(0)));
    EXPECT_EQ(a.selected_track, bass) << "the panel's track is the editors' target";
    // the panel takes the foot: the centre shows its scroll bar, and the
    // pad's card, below the centre's margin now, is scrolled up into view
    l.pointer = {700, 300};
    l.wheel = {0, -1};
    l.frame(a);
    l.frame(a);
    const gui::ScrollState* centre = l.ctx.scroll_state(gui::Id::root().with("live-centre"));
    ASSERT_NE(centre, nullptr);
    ASSERT_GT(centre->offset.y, 0) << "the centre scrolls with the panel open";
    // its scroll area (and bar) inside the centre's margin, 24 points at the
    // sides, 18 under the bars above and over the panel
    EXPECT_FLOAT_EQ(centre->viewport.x, VIEW_R - VIEW_L);
    EXPECT_FLOAT_EQ(centre->viewport.y, 920 - 420 - 18 - (96 + 18));
    c = cards(l, a, centre->offset.y, VIEW_R - gui::Ui::SCROLL_BAR - 6);
    ASSERT_LT(c[1].sound.max.y, 920 - 420 - 18) << "the pad's Sound… in view";
    click(l, a, c[1].sound.center());
    EXPECT_EQ(*live::ST.open_layer, std::pair(verse.id, std::size_t(1)));
    EXPECT_EQ(a.selected_track, verse.layers[1].track);
    click(l, a, c[1].sound.center());
    EXPECT_FALSE(live::ST.open_layer) << "a second click closes it";
    EXPECT_EQ(a.revision, edits);

    // Remove with the panel open: the layer goes, the panel closes, one step
    // (the whole patch shows again without the panel, unscrolled)
    c = cards(l, a);
    click(l, a, c[1].sound.center());
    ASSERT_TRUE(live::ST.open_layer);
    c = cards(l, a, l.ctx.scroll_state(gui::Id::root().with("live-centre"))->offset.y, VIEW_R - gui::Ui::SCROLL_BAR - 6);
    click(l, a, c[0].remove.center());
    EXPECT_FALSE(live::ST.open_layer);
    ASSERT_EQ(current(a).layers.size(), 1u);
    EXPECT_EQ(current(a).layers[0].track, verse.layers[1].track);
    EXPECT_NE(a.project.track(bass), nullptr) << "the track stays in the song";
    EXPECT_EQ(a.revision, edits + 1);
    a.session.undo();
    EXPECT_EQ(current(a).layers.size(), 2u);
}

// The panel's "Close" and its top edge dragged: held between 200 and 900 points.
TEST(LiveCards, SoundPanelClosesAndResizes) {
    Show show("live-sound-panel");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    live::ST.open_layer = std::pair{current(a).id, std::size_t(1)};
    l.frame(a);
    l.frame(a);
    // the panel's top edge lies 420 points above the window's foot
    auto height = [&] { return *l.ctx.find<float>(gui::Id::root().with("live-sound-height"), true); };
    drag(l, a, {700, 920 - 420}, {0, -200}, 2, [] {});
    EXPECT_FLOAT_EQ(height(), 620);
    drag(l, a, {700, 920 - 620}, {0, -600}, 2, [] {});
    EXPECT_FLOAT_EQ(height(), 900) << "at most 900";
    // 900 points do not fit under the top bars: the edge stands at their foot
    drag(l, a, {700, 96 + 1}, {0, 900}, 2, [] {});
    EXPECT_FLOAT_EQ(height(), 200) << "at least 200";
    // an open layer past the patch's last is let go, and no panel shown
    live::ST.open_layer = std::pair{current(a).id, std::size_t(2)};
    l.frame(a);
    EXPECT_FALSE(live::ST.open_layer);
    live::ST.open_layer = std::pair{current(a).id, std::size_t(1)};
    l.frame(a);
    // Close at the header's right end
    gui::Vec2 close;
    l.frame(a, [&](gui::Ui& ui) { close = {VIEW_R + 24 - 8 - (live::text_size(ui, "Close", 12).x + 12) / 2, 920 - 200 + 8 + 12}; });
    click(l, a, close);
    EXPECT_FALSE(live::ST.open_layer);
}

// The colour button opens the toolkit's picker; the colour follows the
// pointer at once and is one undo step when the picker closes.
TEST(LiveCards, ColourPickerIsOneUndoStep) {
    Show show("live-colour");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    const live::LivePatch before = current(a);
    const auto edits = a.revision;
    click(l, a, {VIEW_R - 64 - 12 - 20, 96 + 18 + 32});
    l.frame(a);
    const auto picker = l.kit.rect_of("##live-patch-colour");
    ASSERT_TRUE(picker) << "the picker opens";
    // in its saturation and value square, near the top left (light colours)
    drag(l, a, picker->min + gui::Vec2{20, 20}, {20, 10}, 4, [&] {
        EXPECT_NE(current(a).color, before.color) << "shown while the picker is open";
        EXPECT_EQ(a.revision, edits);
    });
    const model::Colour picked = current(a).color;
    // a click beside the picker closes it
    click(l, a, {VIEW_L + 400, 880});
    l.frame(a);
    EXPECT_FALSE(l.find("live-patch-colour"));
    EXPECT_EQ(current(a).color, picked);
    EXPECT_EQ(a.revision, edits + 1);
    a.session.undo();
    EXPECT_EQ(current(a).color, before.color);
}

// A one-layer patch on a Ferrovox track: a note played through the patch's
// route, rendered after each card gesture, follows the card: the volume
// slider lowers the level by what it shows, the transposition moves the
// pitch an octave, the switch silences the layer.
TEST(LiveCards, CardChangesAreHeard) {
    livefix::Fresh fresh;
    nullapp::Scope scope("live-card-heard");
    app::App a(scope.quiet());
    model::Project p = model::Project::empty(48000);
    const std::uint64_t track = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    live::LivePatch patch;
    patch.id = p.take_id();
    patch.name = "Lead";
    patch.layers.push_back(live::Layer{track});
    p.live.patches.push_back(patch);
    a.session.replace_project(p);
    live::set_on(a.session, true);

    struct Heard {
        double rms, hz;
    };
    auto hear = [&] {
        rig::Studio st(a.project, false);
        st.tx.send(engine::cmd::Inst{track, instrument::InstState::make(*a.project.track(track)->instrument, 48000)});
        live::Latch latch;
        const std::uint8_t raw[] = {0x90, 57, 100};
        latch.route("Keys", raw, 3, *midi::parse(raw, 3), midi::Ev{}, live::routes(a.project, true),
                    [&](std::uint64_t t, const midi::Ev& e) { st.tx.send(engine::cmd::Event{t, e}); });
        constexpr std::size_t N = 4800;
        const auto out = st.run(N);
        std::vector<float> left(N);
        for (std::size_t i = 0; i < N; ++i) left[i] = out[2 * i];
        return Heard{sig::rms(left, 1200, N), pm::peak_hz(left, 48000, 1200, N, 100, 1000)};
    };
    const Heard first = hear();
    ASSERT_GT(first.rms, 0.01) << "the note sounds";

    Live l;
    l.frame(a);
    auto c = cards(l, a);
    ASSERT_EQ(c.size(), 1u);
    // the volume from 0 dB down to about -12 dB
    const gui::Rect v = c[0].volume;
    const float at0 = v.min.x + 60.0f / 72 * v.width();
    drag(l, a, {at0, v.center().y}, {-12.0f / 72 * v.width(), 0}, 4, [] {});
    const float db = a.project.track(track)->ch.volume_db;
    EXPECT_NEAR(db, -12, 0.5);
    const Heard quieter = hear();
    EXPECT_NEAR(20 * std::log10(quieter.rms / first.rms), db, 0.5) << "the level falls by the slider's decibels";

    // +1 octave typed into the transposition
    click(l, a, c[0].fields[4].center());
    l.typed = "+1 oct";
    l.frame(a);
    l.keys = {{gui::Key::Enter}};
    l.frame(a);
    ASSERT_EQ(current(a).layers[0].transpose, 12);
    const Heard higher = hear();
    EXPECT_NEAR(pm::cents(higher.hz, first.hz), 1200, 30) << "an octave up";

    // the switch off: nothing sounds
    click(l, a, c[0].on.center());
    ASSERT_FALSE(current(a).layers[0].on);
    EXPECT_EQ(hear().rms, 0.0);
}

namespace {

// Where the number fields of the top bar, the patch's settings row and the
// library's first footswitch row lay in the last frame (their centres).
struct Fields {
    gui::Vec2 song_tempo, sets_tempo_words, patch_tempo, program, next_cc, add_layer;
};
Fields fields(Live& l, app::App& a) {
    const auto c = cards(l, a);
    Fields f;
    l.frame(a, [&](gui::Ui& ui) {
        using live::text_size;
        const float play = std::max(84.0f, text_size(ui, "\u25B6  Play", 14).x + 16);
        const float tempo_x = 14 + 58 + 8 + text_size(ui, a.project.name, 16).x + 16 + play + 8;
        f.song_tempo = {tempo_x + 48, 26};
        float y = cards_top(current(a).layers.size());
        for (const auto& card : c) y += card.height + 4;
        y += 6;
        f.add_layer = {VIEW_L + 20, y + 9};
        const float box = VIEW_L + text_size(ui, "+ Add an instrument", 14).x + 20 + 38;
        f.sets_tempo_words = {box + 6 + 10, y + 9};
        const float tx = box + 6 + text_size(ui, "Sets the tempo", 13).x + 12;
        f.patch_tempo = {tx + 48, y + 9};
        const float px = tx + 96 + 12 + text_size(ui, "Program change", 13).x + 6;
        f.program = {px + 40, y + 9};
    });
    const auto footswitches = l.footswitch_fields(a);
    EXPECT_FALSE(footswitches.empty()) << "the library's footswitch rows";
    if (!footswitches.empty()) f.next_cc = footswitches.front().center();
    return f;
}

// Types `text` into the field at `at` and presses Enter.
void type_into(Live& l, app::App& a, gui::Vec2 at, const std::string& text) {
    click(l, a, at);
    l.typed = text;
    l.frame(a);
    l.keys = {{gui::Key::Enter}};
    l.frame(a);
    l.frame(a);
}

}  // namespace

// The song's tempo in the top bar and the patch's tempo and program:
// dragged (heard at once, one undo step when let go) or typed (one step);
// the patch's tempo switch clicked on its words (one step each way); a
// footswitch's controller dragged (one step when let go) or typed.
TEST(LiveFields, TempoProgramAndFootswitchDragOrType) {
    Show show("live-number-fields");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    const Fields f = fields(l, a);

    auto edits = a.revision;
    type_into(l, a, f.song_tempo, "100");
    EXPECT_DOUBLE_EQ(a.project.bpm, 100);
    EXPECT_EQ(a.revision, edits + 1);
    drag(l, a, f.song_tempo, {50, 0}, 5, [&] {
        EXPECT_DOUBLE_EQ(a.project.bpm, 110) << "0.2 BPM a point, heard at once";
        EXPECT_EQ(a.revision, edits + 1);
    });
    EXPECT_EQ(a.revision, edits + 2) << "one step for the drag";

    // the verse sets 92: 96 typed sets the patch and the song
    edits = a.revision;
    type_into(l, a, f.patch_tempo, "96 BPM");
    EXPECT_EQ(current(a).tempo, 96.0);
    EXPECT_DOUBLE_EQ(a.project.bpm, 96);
    EXPECT_EQ(a.revision, edits + 1);
    // program 1 is the first program change
    type_into(l, a, f.program, "1");
    EXPECT_EQ(current(a).program, 0);
    EXPECT_EQ(a.revision, edits + 2);
    drag(l, a, f.program, {20, 0}, 5, [&] {
        EXPECT_EQ(current(a).program, 5);
        EXPECT_EQ(a.revision, edits + 2);
    });
    EXPECT_EQ(a.revision, edits + 3);
    type_into(l, a, f.program, "by place");
    EXPECT_FALSE(current(a).program);

    // a click on the checkbox's words switches it, an undo step each way; on,
    // it starts from the song's tempo
    a.session.project.bpm = 120;
    for (const std::optional<double> after : {std::optional<double>{}, std::optional<double>{120.0}}) {
        edits = a.revision;
        click(l, a, f.sets_tempo_words);
        EXPECT_EQ(current(a).tempo, after);
        EXPECT_EQ(a.revision, edits + 1);
    }

    // the next-patch footswitch dragged up to controller 10 (stored at once,
    // one undo step when let go, which undo takes back whole), then typed
    edits = a.revision;
    drag(l, a, f.next_cc, {0, -40}, 5, [&] {
        EXPECT_EQ(a.project.live.next_cc, 10);
        EXPECT_EQ(a.revision, edits);
    });
    EXPECT_EQ(a.revision, edits + 1) << "one step for the drag";
    a.session.undo();
    EXPECT_EQ(a.project.live.next_cc, 0);
    a.session.redo();
    EXPECT_EQ(a.project.live.next_cc, 10);
    edits = a.revision;
    type_into(l, a, f.next_cc, "CC 64");
    EXPECT_EQ(a.project.live.next_cc, 64);
    type_into(l, a, f.next_cc, "off");
    EXPECT_EQ(a.project.live.next_cc, 0);
    type_into(l, a, f.next_cc, "pedal");
    EXPECT_EQ(a.project.live.next_cc, 0) << "a text that is no number leaves it";
    EXPECT_EQ(a.revision, edits + 2);
}

TEST(LiveFields, TypedDecimals) {
    struct Typed {
        const char* text;
        std::optional<double> value;
    };
    for (const Typed& t : {Typed{"96", 96.0}, {" 92.5 ", 92.5}, {"+7", 7.0}, {"-3.25", -3.25}, {"", std::nullopt},
                           {"9x", std::nullopt}, {"1e3", std::nullopt}, {"nan", std::nullopt}})
        EXPECT_EQ(live::read_decimal(t.text), t.value) << '"' << t.text << '"';
}

// A new instrument from "+ Add an instrument": its track is named after
// the patch, layered full range and opened in the sound panel; undo takes
// back the layer, then the track.
TEST(LiveFields, ANewInstrumentOpensInTheSoundPanel) {
    Show show("live-add-layer");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    const live::LivePatch verse = current(a);
    const std::size_t tracks = a.project.tracks.size();
    const auto kind = std::find_if(app::instrument_kinds().begin(), app::instrument_kinds().end(),
                                   [](const app::KindEntry& k) { return k.name() == "Ferrovox"; });
    ASSERT_NE(kind, app::instrument_kinds().end());
    // the menu lists the installed plug-in instruments too: none here, so
    // that no plug-in of this machine is scanned
    const testenv::Scoped no_plugins("LV2_PATH", (show.scope.dir / "no-plugins").string());
    click(l, a, fields(l, a).add_layer);
    l.click_label(kind->short_label, [&] { l.frame(a); });
    l.frame(a);
    ASSERT_EQ(a.project.tracks.size(), tracks + 1);
    const model::Track& made = a.project.tracks.back();
    EXPECT_EQ(made.name.rfind(verse.name + " \u00B7 Ferrovox", 0), 0u) << made.name;
    ASSERT_EQ(current(a).layers.size(), 3u);
    EXPECT_EQ(current(a).layers[2], live::Layer{made.id}) << "a full-range layer";
    ASSERT_TRUE(live::ST.open_layer);
    EXPECT_EQ(*live::ST.open_layer, std::pair(verse.id, std::size_t(2)));
    EXPECT_EQ(a.selected_track, made.id) << "its sound panel is open";
    a.session.undo();
    EXPECT_EQ(current(a).layers.size(), 2u);
    EXPECT_EQ(a.project.tracks.size(), tracks + 1);
    a.session.undo();
    EXPECT_EQ(a.project.tracks.size(), tracks);
}

// An emulated machine from "+ Add an instrument" that finds no ROM opens
// the "Import ROM" window for that emulator and its new track; another
// kind opens none.
TEST(LiveFields, AMachineWithoutItsRomAsksForOne) {
    Show show("live-add-machine");
    app::App& a = show.a;
    a.session.rom_for_machine = [](const instrument::Machine&) { return std::string(); };  // no ROM anywhere
    const testenv::Scoped no_plugins("LV2_PATH", (show.scope.dir / "no-plugins").string());
    Live l;
    l.frame(a);
    const std::size_t tracks = a.project.tracks.size();
    std::vector<std::pair<const char*, std::optional<rom_import::Target>>> cases(rom_targets::MACHINES.begin(),
                                                                              rom_targets::MACHINES.end());
    cases.emplace_back("Ferrovox", std::nullopt);
    for (const auto& [name, target] : cases) {
        SCOPED_TRACE(name);
        ui::emu::window().reset();
        const app::KindEntry* kind = app::instrument_kind(name);
        ASSERT_TRUE(kind);
        click(l, a, fields(l, a).add_layer);
        l.click_label(kind->short_label, [&] { l.frame(a); });
        l.frame(a);
        ASSERT_EQ(a.project.tracks.size(), tracks + 1);
        const model::Track& made = a.project.tracks.back();
        ASSERT_EQ(current(a).layers.back(), live::Layer{made.id});
        if (!target) {
            EXPECT_FALSE(ui::emu::window().has_value());
        } else {
            ASSERT_TRUE(ui::emu::window().has_value());
            EXPECT_EQ(ui::emu::window()->target, *target);
            EXPECT_EQ(ui::emu::window()->track, made.id);
            EXPECT_FALSE(ui::emu::window()->result.has_value());
        }
        a.session.undo();  // the layer
        a.session.undo();  // the track
        ASSERT_EQ(a.project.tracks.size(), tracks);
        l.frame(a);
    }
    ui::emu::window().reset();
}

// The patch's program being typed in when the next patch is stepped to (a
// footswitch or program change while the keyboard types) or the patch is
// removed: the typed number goes into its own patch as one undo step (none
// of its own when the patch went), the field closes and lets the keyboard
// go, and coming back to the patch finds it closed.
TEST(LiveFields, ATypedProgramStaysWithItsPatch) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "its patch removed" : "stepped to the next patch");
        Show show("live-program-gone");
        app::App& a = show.a;
        Live l;
        l.frame(a);
        const auto steps = [&] { return a.session.history.undo_list().size(); };
        const Fields f = fields(l, a);
        const live::LivePatch first = current(a);
        const auto edits = steps();
        click(l, a, f.program);
        ASSERT_TRUE(l.ctx.wants_text());
        l.typed = "9";
        l.frame(a);
        if (remove) live::delete_patch(a.session, first.id);
        else live::step(a.session, +1);
        const live::LivePatch next = current(a);
        ASSERT_NE(next.id, first.id);
        l.frame(a);
        l.typed = "7";
        l.frame(a);
        l.keys = {{gui::Key::Enter}};
        l.frame(a);
        EXPECT_FALSE(l.ctx.wants_text()) << "no field keeps the keyboard";
        EXPECT_EQ(current(a).program, next.program) << "the patch shown next keeps its program";
        EXPECT_EQ(steps(), edits + 1);
        if (!remove) {
            EXPECT_EQ(live::patch(a.project.live, first.id)->program, std::optional<std::uint8_t>(8)) << "program 9";
            // back on the patch, its field is closed: what is typed goes nowhere
            live::select(a.session, first.id);
            l.frame(a);
            l.typed = "7";
            l.frame(a);
            l.keys = {{gui::Key::Enter}};
            l.frame(a);
            EXPECT_FALSE(l.ctx.wants_text());
            EXPECT_EQ(live::patch(a.project.live, first.id)->program, std::optional<std::uint8_t>(8));
            EXPECT_EQ(steps(), edits + 1);
        }
        a.session.undo();
        ASSERT_NE(live::patch(a.project.live, first.id), nullptr);
        EXPECT_EQ(live::patch(a.project.live, first.id)->program, first.program);
        EXPECT_EQ(steps(), edits);
    }
}

// Escape ends the program field's typing with nothing taken and lets its
// gesture go (nothing is left held for a later step to end): a card's transposition dragged afterwards, with the next patch
// stepped to mid-drag, is the one undo step of that drag (nothing left over
// from the field ends the drag early or adds a step of its own).
TEST(LiveFields, AProgramTypingLeftWithEscapeHoldsNothing) {
    Show show("live-program-escape");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    const auto steps = [&] { return a.session.history.undo_list().size(); };
    const Fields f = fields(l, a);
    const live::LivePatch first = current(a);
    const auto cs = cards(l, a);
    ASSERT_FALSE(cs.empty());
    const auto edits = steps();
    click(l, a, f.program);
    ASSERT_TRUE(l.ctx.wants_text());
    l.typed = "9";
    l.frame(a);
    l.keys = {{gui::Key::Escape}};
    l.frame(a);
    l.frame(a);
    l.frame(a);
    EXPECT_FALSE(l.ctx.wants_text()) << "Escape lets the keyboard go";
    EXPECT_EQ(steps(), edits) << "Escape takes nothing";
    EXPECT_FALSE(live::held(l.ctx).on) << "the field holds no gesture once Escape ended its typing";


    const gui::Vec2 at = cs[0].fields[4].center();
    l.pointer = at;
    l.frame(a);
    l.down = true;
    l.frame(a);
    for (int i = 1; i <= 4; ++i) {
        l.pointer = at + gui::Vec2{8.0f * float(i), 0};
        l.frame(a);
    }
    const live::LivePatch moved = current(a);
    ASSERT_NE(moved.layers, first.layers) << "the drag moved the field";
    live::step(a.session, +1);
    l.frame(a);
    ASSERT_NE(*a.project.live.current, first.id);
    EXPECT_EQ(steps(), edits) << "the drag is still held";
    for (int i = 1; i <= 3; ++i) {
        l.pointer = at + gui::Vec2{8.0f * float(4 + i), 0};
        l.frame(a);
    }
    l.down = false;
    l.frame(a);
    l.frame(a);
    EXPECT_EQ(steps(), edits + 1) << "one step for the drag";
    const live::LivePatch& kept = *live::patch(a.project.live, first.id);
    EXPECT_EQ(kept.program, first.program) << "the program as it was";
    EXPECT_EQ(kept.layers, moved.layers);
    a.session.undo();
    EXPECT_EQ(live::patch(a.project.live, first.id)->layers, first.layers);
    EXPECT_EQ(steps(), edits);
}
