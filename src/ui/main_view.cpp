/*
 * Draws the main window once per frame and turns clicks and drags on its bars into changes of the
 * app and its session. main_view lays out from the outside in: the side panels move a running left
 * edge, the dock takes its height from the bottom, the arrangement gets the rest, and the top bar
 * comes after them. The theme picks one of two top bars, the hardware strip or the flat control
 * bar, which share the transport keys, the menu bar, the tempo fields and the popup state. What
 * must outlive a frame (open popup, typed text, dragged sizes, measured widths) sits in the gui
 * context under ids, so the functions here keep almost no state of their own. The hardware strip
 * measures its groups while it draws them, and the next frame uses those widths to decide which
 * groups fit and which go to the MORE popup.
 */
#include "ui/main_view.hpp"
#include "ui/own_windows.hpp"

#include <charconv>
#include "ui/reel/reel.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/templates.hpp"
#include "base/tempo.hpp"
#include "ui/arrange/audio_editor.hpp"
#include "ui/arrange/inspector.hpp"
#include "ui/arrange/view.hpp"
#include "ui/browser_view.hpp"
#include "ui/controller_button.hpp"
#include "ui/droprep_view.hpp"
#include "ui/hmeter.hpp"
#include "ui/inspector.hpp"
#include "ui/instruments/audition.hpp"
#include "ui/instruments/briskbeat/editor.hpp"
#include "ui/instruments/piano_roll.hpp"
#include "ui/instruments/tutora/editor.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/mixer/strips.hpp"
#include "ui/panel_edge.hpp"
#include "ui/rename.hpp"
#include "ui/scripted.hpp"
#include "ui/studio.hpp"
#include "ui/transport_icons.hpp"

namespace ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::Anchor;
using studio::HAlign;
using studio::VAlign;

// The id hangs off the root and not off a Ui, so main_view and more_popup_box reach the same
// Popups whichever Ui or context user asks.
gui::Id popups_id() { return gui::Id::root().with("main-window-popups"); }

// ------------------------------------------------------------ values

Position position_of(const model::Project& p, std::int64_t frame) {
    // Bars, beats and sixteenths count from 1, so frame 0 reads 1.1.1 when it lies on beat 0. With
    // four beats a bar, beat 9.75 gives bar floor(2.4375) + 1 = 3, beat floor(1.75) + 1 = 2 and
    // sixteenth floor(0.75 * 4) + 1 = 4.
    Position o;
    const double b = p.tempo_view().beat_at(static_cast<double>(frame));
    // A project with 0 beats per bar counts as 1 here, which keeps the division and the fmod below
    // away from zero.
    const double n = std::max<double>(p.beats_per_bar, 1.0);
    o.bar = static_cast<std::int64_t>(std::floor(b / n)) + 1;
    // fmod keeps the sign of b, so a beat before zero needs one bar added: beat -1 in a bar of
    // four becomes 3 and shows as beat 4, while the floor above puts it in bar 0.
    double in_bar = std::fmod(b, n);
    if (in_bar < 0) in_bar += n;
    o.beat = static_cast<std::int64_t>(std::floor(in_bar)) + 1;
    o.sixteenth = static_cast<std::int64_t>(std::floor((b - std::trunc(b)) * 4.0)) + 1;
    // The rate is held at 1 or more for the same reason as the bar length: a rate of 0 would make
    // the time infinite or NaN, and casting that to an integer is undefined.
    const double t = double(frame) / double(std::max<std::uint32_t>(p.sample_rate, 1));
    o.minutes = static_cast<std::int64_t>(std::floor(t / 60.0));
    double s = std::fmod(t, 60.0);
    if (s < 0) s += 60.0;
    o.seconds = static_cast<std::int64_t>(std::floor(s));
    // The milliseconds are cut, not rounded, so 1.9996 s gives 999 and can't spill over to a
    // fourth digit that the seconds know nothing of. A time of 75.25 s comes out as 1 minute, 15
    // seconds and 250.
    o.millis = static_cast<std::int64_t>((t - std::trunc(t)) * 1000.0);
    return o;
}

// The bar is padded to three places, so in a monospaced face the beat and the sixteenth stay where
// they are from bar 1 to bar 999.
std::string bars_text(const Position& p) {
    char b[64];
    std::snprintf(b, sizeof b, "%3lld.%lld.%lld", static_cast<long long>(p.bar), static_cast<long long>(p.beat),
                  static_cast<long long>(p.sixteenth));
    return b;
}

// position_of gives the milliseconds the sign of the time; llabs drops it so that no minus sign
// can land behind the point. 75.25 s reads 1:15.250.
std::string clock_text(const Position& p) {
    char b[64];
    std::snprintf(b, sizeof b, "%lld:%02lld.%03lld", static_cast<long long>(p.minutes), static_cast<long long>(p.seconds),
                  static_cast<long long>(std::llabs(p.millis)));
    return b;
}

// Walks the tempo map to its end and keeps the last change at or before the frame's beat, so the
// map has to be in order of beats. Before the first change, or with an empty map, the project's
// own tempo holds. The slack of 1e-9 beats lets a frame that sits on a change count as past it
// when the conversion to beats comes out a hair low.
double tempo_at(const model::Project& p, std::int64_t frame) {
    const double b = p.tempo_view().beat_at(static_cast<double>(frame));
    double bpm = p.bpm;
    for (const auto& pt : p.tempo_map)
        if (pt.beat <= b + 1e-9) bpm = pt.bpm;
    return bpm;
}

// The label falls back to the unsaved name when the path yields no file name: a path that ends in
// a separator gives an empty one, and "." and ".." name folders.
std::string project_label(const std::optional<std::string>& path, std::uint32_t rate) {
    std::string name = "Unsaved project";
    if (path) {
        const std::string f = std::filesystem::path(*path).filename().string();
        if (!f.empty() && f != "." && f != "..") name = f;
    }
    return name + " \u00B7 " + std::to_string(rate) + " Hz";
}

// Hands out the room left beside the fixed parts in the order of the index, so a low index is a
// high priority. A group that doesn't fit takes nothing, and later ones are still tried: with 150
// points left and needs of 200 and 120, the first is left out, the second is shown and 30 points
// remain. The result has to be applied with the same numbering in top_strip and more_popup.
std::array<bool, 8> hw_fit(float width, float base, const std::array<float, 8>& seen) {
    std::array<bool, 8> f{};
    // The fixed parts count as at least 934 points, so a base that was measured too small, or not
    // yet, can't promise room that isn't there.
    float rest = width - std::max(934.0f, base);
    for (std::size_t i = 0; i < HW_WIDTHS.size(); ++i) {
        // The larger of the planned and the last drawn width is used, so a group that turned out
        // wider than planned isn't squeezed in again on the next frame.
        const float w = std::max(HW_WIDTHS[i], seen[i]);
        f[i] = rest >= w;
        if (f[i]) rest -= w;
    }
    return f;
}

// Stops before index 7, the name plate: it has no controls, so leaving it out gives no reason for
// a MORE key.
bool hw_needs_more(const std::array<bool, 8>& f) {
    for (std::size_t i = 0; i < 7; ++i)
        if (!f[i]) return true;
    return false;
}

// The position is stored as well as the seek value because the time display and the tempo field
// read shared->position directly and show the start at once. The playing flag isn't touched, so a
// running song goes on from the start.
void return_to_start(app::App& a) {
    a.shared->position.store(0);
    a.shared->seek.store(0);
    a.locator = 0;
    a.play_start = 0;
    a.scroll = 0;
}

void loop_key(app::App& a) { a.session.toggle_loop(a.selection_span()); }

void metronome_key(app::App& a) { a.session.toggle_metronome(); }

// One point is worth 0.2 BPM: a drag of 10 points from 120 gives 122. The result stays within 20
// to 300, the range that typed_tempo keeps too.
double tempo_drag(double from, float points) { return std::clamp(from + 0.2 * double(points), 20.0, 300.0); }

// Takes a comma for the decimal point, trims spaces at both ends and demands that the rest is one
// whole number: " 128,456 " gives 128.46, while "12x", "1.2.3" and an empty text give nothing. A
// number out of range is moved to the nearest limit and not refused, so 5 gives 20.
std::optional<double> typed_tempo(std::string_view text) {
    std::string t(text);
    std::replace(t.begin(), t.end(), ',', '.');
    const auto begin = t.find_first_not_of(' '), end = t.find_last_not_of(' ');
    if (begin == std::string::npos) return std::nullopt;
    t = t.substr(begin, end - begin + 1);
    double v = 0;
    const auto [rest, err] = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars stops at the first character it can't use without calling that an error, hence
    // the test that it reached the end. It also reads words such as "inf" and "nan", which the
    // last test turns away before the clamp.
    if (err != std::errc() || rest != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    // Rounding to hundredths keeps the stored tempo equal to what the field shows with its two
    // decimals.
    return std::round(std::clamp(v, 20.0, 300.0) * 100.0) / 100.0;
}

// Cuts the fraction and holds the result within 1 to 16: 4.9 gives 4, 0 gives 1 and 20 gives 16.
// NaN and infinity give 4 before the cast, since converting them to an integer is undefined.
std::uint32_t signature_of(double v) {
    if (!std::isfinite(v)) return 4;
    return static_cast<std::uint32_t>(std::clamp(std::trunc(v), 1.0, 16.0));
}

// Reads text by the same rules as typed_tempo, then leaves the range to signature_of: "3,7" gives
// 3 and "99" gives 16, while text that isn't a number gives nothing.
std::optional<std::uint32_t> typed_signature(std::string_view text) {
    std::string t(text);
    std::replace(t.begin(), t.end(), ',', '.');
    const auto begin = t.find_first_not_of(' '), end = t.find_last_not_of(' ');
    if (begin == std::string::npos) return std::nullopt;
    t = t.substr(begin, end - begin + 1);
    double v = 0;
    const auto [rest, err] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (err != std::errc() || rest != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return signature_of(v);
}

// ------------------------------------------------------------ drawing

namespace {

// What the drawing functions of one frame share. It holds references and lives on main_view's
// stack, so nothing may keep it past the frame. `hw` picks between the two looks, and `kit` may be
// null, so it is tested before use.
struct Chrome {
    app::App& a;
    const theme::Theme& t;
    Popups& pop;
    bool hw;
    Toolkit* kit = nullptr;
    bool more_key = false;  // the hardware row drew its MORE key
};

// The hardware row's overflow popup as the last pass laid it out, its MORE
// key, and whether a button was down in the last frame.
struct MoreBox {
    Rect box;
    Rect key;
    bool down = false;
};
// The row writes the key's place, the popup writes its own box and main_view reads that box on the
// next pass; a single id under the root brings the three together.
MoreBox& more_box(gui::Context& ctx) { return ctx.data<MoreBox>(gui::Id::root().with("more-popup-box"), true); }

studio::Canvas canvas(gui::Ui& ui, const theme::Theme& t) { return {ui.painter(), ui.ctx(), t}; }

// One key of the transport as both looks need it: the icon's number for draw_icon, whether it is
// lit, its hover text and the colour of its light.
struct TransportKey {
    std::uint8_t icon;
    bool lit;
    const char* hover;
    Rgba light;
};

// The order of this array is the order of the cases in run_transport; a key added or moved in one
// must be moved in the other. The icon and the light of the play key come from a single read of
// the playing flag, so they agree even if the flag changes meanwhile.
std::array<TransportKey, 6> transport_keys(const app::App& a, const theme::Theme& t) {
    const bool playing = a.shared->playing.load();
    const Rgba acc = theme::accent(t);
    return {{{0, false, "Return to start (Enter)", acc},
             {1, false, "Stop (twice: to start)", acc},
             {playing ? ICON_PAUSE : ICON_PLAY, playing, "Play / pause (Space)", theme::rgba(0x60D680)},
             {6, a.recording, "Record (R). With Loop on, each pass is a take", theme::rgba(t.error)},
             {4, a.project.loop_on, "Loop (L)", acc},
             {5, a.project.metronome, "Metronome (M)", acc}}};
}

// Runs the key at index i of transport_keys. The last key, the metronome, is the default case, so
// an index beyond the array would toggle it too.
void run_transport(app::App& a, std::size_t i) {
    switch (i) {
        case 0: return_to_start(a); break;
        case 1: a.stop(); break;
        case 2: a.toggle_play(); break;
        case 3: a.toggle_record(); break;
        case 4: loop_key(a); break;
        default: metronome_key(a); break;
    }
}

// The menu bar: five text buttons that drop their menus down; inside an open
// menu of the toolkit, five submenus of it.
void menu_bar(Chrome& c, gui::Ui& row, Rgba text, float size) {
    if (c.kit && c.kit->in_menu()) {
        menu_bar_in_menu(c.a, *c.kit, c.t);
        return;
    }
    // Clicking a name opens its menu even if it is open already, unlike popup_below, which closes
    // on the second click. `open` holds the index in menus::BAR, so the values in Popups for these
    // menus have to follow the bar's order.
    for (std::size_t i = 0; i < menus::BAR.size(); ++i) {
        const std::string_view name = menus::BAR[i];
        const Vec2 ts = studio::measure(row.ctx(), name, "proportional", size);
        // The id is made from the name and not from its place, so it stays the same when groups to
        // the left come and go.
        gui::Response r = row.allocate(row.make_id("menu").with(name), {ts.x + 10, std::max(ts.y + 6, 22.0f)}, gui::Sense::Click);
        if (r.clicked) {
            c.pop.open = int(i);
            c.pop.fresh = true;
        }
        const bool open = c.pop.open == int(i);
        if (open || r.hovered) row.painter().rect_filled(r.rect, gui::Corners::same(4), theme::rgba(0xFFFFFF, open ? 36 : 20));
        studio::text(studio::Canvas{row.painter(), row.ctx(), c.t}, r.rect.center(), {HAlign::Center, VAlign::Center}, name,
                     "proportional", size, text);
        // The anchor is written anew in each frame while the menu is open, so the menu follows its
        // name when the bar's contents shift.
        if (open) c.pop.at = {r.rect.min.x, r.rect.max.y + 2};
    }
}

// Opens a popup of the bar below a response.
void popup_below(Chrome& c, const gui::Response& r, int which) {
    // The second click on the same key closes the popup, and a click on another key's popup
    // replaces the open one, as `open` holds one value. `fresh` is set just for an opening: it
    // lets the popup tell the press that opened it from a later press outside.
    if (r.clicked) {
        c.pop.open = c.pop.open == which ? int(Popups::None) : which;
        c.pop.fresh = c.pop.open == which;
    }
    if (c.pop.open == which) c.pop.at = {r.rect.min.x, r.rect.max.y + 2};
}

// A numeric field dragged sideways or up: the tempo and the signature.
gui::Response drag_field(gui::Ui& ui, std::string_view key, const std::string& text, Vec2 size, Rgba fg, Rgba bg, float text_size,
                         const std::string& family = "monospace", gui::Sense sense = gui::Sense::Drag) {
    // A background with alpha 0 draws no face at all, which the hardware strip uses to let its
    // glass show through. The caller reads the drag and the click from the returned response; the
    // field itself changes no value.
    gui::Response r = ui.allocate(ui.make_id(key), size, sense);
    if (bg.a) ui.painter().rect_filled(r.rect, gui::Corners::same(3), bg);
    studio::text(studio::Canvas{ui.painter(), ui.ctx(), theme::THEMES[0]}, r.rect.center(), {HAlign::Center, VAlign::Center},
                 text, family, text_size, fg);
    if (r.hovered) ui.ctx().set_cursor(gui::Cursor::ResizeH);
    return r;
}

// The tempo being typed into the tempo field.
struct TempoTyping {
    // The signature field uses this type as well, under an id of its own, so the two fields don't
    // share their text.
    bool on = false;
    std::string text;
};

// The top row's number field while it is typed into: the text typed when
// Enter or a click elsewhere ends it (Escape ends it with none), digits,
// a point or a comma at most `max_chars` long.
std::optional<std::string> typed_field(gui::Ui& row, TempoTyping& typing, gui::Id text_id, float width, std::size_t max_chars) {
    // Draws the field for one frame and returns a value just on the frame that ends the typing;
    // until then the answer is empty. The caller can't tell a running edit from a cancelled one by
    // the answer, only by typing.on.
    gui::TextFieldOptions o;
    o.width = width;
    o.max_chars = max_chars;
    // The filter works one character at a time, so "1..2" can still be typed; the number is judged
    // as a whole by typed_tempo or typed_signature.
    o.accepts = [](char32_t ch) { return (ch >= '0' && ch <= '9') || ch == '.' || ch == ','; };
    const gui::TextResponse t = row.text_field(text_id, typing.text, o);
    // Cancel is tested first because it must win over the loss of focus that may come in the same
    // frame, which would otherwise hand the text back to be applied.
    if (t.cancelled) {
        typing = {};
    } else if (t.submitted || t.lost_focus || (!t.editing && row.ctx().focused() != text_id)) {
        // The last test of the condition catches a field that is neither edited nor focused
        // without having reported a loss of focus; without it `on` would stay set and the drag
        // field wouldn't return. The text is moved out before the reset clears it.
        std::string text = std::move(typing.text);
        typing = {};
        return text;
    }
    return std::nullopt;
}

// Declared ahead because tempo_controls calls it on both of its ways out, so that TAP and the
// signature stay in the row while a tempo is typed.
void tempo_tap_and_signature(Chrome& c, gui::Ui& row, Rgba fg, Rgba bg, float size, Rgba tap_fg);

// The tempo field, TAP and the signature field; `tap_ink` is TAP's ink (the
// fields' ink when none is given).
void tempo_controls(Chrome& c, gui::Ui& row, Rgba fg, Rgba bg, float size, std::optional<Rgba> tap_ink = std::nullopt) {
    const Rgba tap_fg = tap_ink.value_or(fg);
    app::App& a = c.a;
    // The field shows the tempo at the playhead, so during playback over tempo changes the number
    // moves, and a drag starts from the value at that place.
    const std::int64_t pos = a.shared->position.load();
    const double bpm = tempo_at(a.project, pos);
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", bpm);
    const Vec2 field_size{c.hw ? 50.0f : 56.0f, 22};
    // a click types a tempo into the field: Enter or a click elsewhere sets it, Escape leaves it
    TempoTyping& typing = row.ctx().data<TempoTyping>(row.make_id("tempo-typing"), true);
    const gui::Id text_id = row.make_id("tempo-text");
    // While typing, the text field stands in for the drag field at the same width, so the rest of
    // the row doesn't shift.
    if (typing.on) {
        if (const auto text = typed_field(row, typing, text_id, field_size.x, 8)) {
            if (const auto typed = typed_tempo(*text)) {
                // The selection is handed to the session before the command and read back after
                // it, the same frame as around the drag below; a command placed outside the pair
                // would work with a selection the app no longer has. Ending the change right after
                // setting it makes the typed value a complete gesture of one step.
                a.selection_to_session();
                a.session.set_tempo_live(*typed);
                a.session.end_tempo_change();
                a.selection_from_session();
                a.replan = true;
            } else {
                // This is reached by text that isn't a number, an empty field among it. A number
                // outside the range doesn't come here, since typed_tempo has moved it to 20 or
                // 300.
                a.status = "The tempo is a number of beats per minute from 20 to 300";
            }
        }
        row.add_space(4);
        tempo_tap_and_signature(c, row, fg, bg, size, tap_fg);
        return;
    }
    gui::Response r = drag_field(row, "tempo", b, field_size, fg, bg, size, "monospace", gui::Sense::ClickAndDrag);
    row.ctx().hover_text(r, "The tempo at the playhead (from the tempo track, if it has changes there). Drag or type to change "
                            "it; everything stays on its bars and beats.");
    // The text starts as the shown value with two decimals. The focus has to be requested in the
    // same step: without it typed_field would find the field unfocused on the next frame and end
    // the typing at once.
    if (r.clicked) {
        typing.on = true;
        typing.text = b;
        row.ctx().focus(text_id);
    }
    if (r.dragged) {
        // Up counts as negative y, so subtracting it makes both right and up raise the tempo: 10
        // points right and 5 up are 15 points, or 3 BPM. The step is added to the tempo read in
        // this frame, since drag_delta covers one frame and not the whole drag.
        const float pts = r.drag_delta.x - r.drag_delta.y;
        if (pts != 0) {
            a.selection_to_session();
            a.session.set_tempo_live(tempo_drag(bpm, pts));
            a.selection_from_session();
            a.replan = true;
        }
    }
    // The drag sets the tempo live on many frames and closes the change once here, when the button
    // is let go.
    if (r.drag_stopped) {
        a.selection_to_session();
        a.session.end_tempo_change();
        a.selection_from_session();
    }
    tempo_tap_and_signature(c, row, fg, bg, size, tap_fg);
}

// Draws the rest of the tempo group. Both typing and dragging change the signature through the
// session's live setter and close with end_value_gesture, as the tempo does with its own pair.
void tempo_tap_and_signature(Chrome& c, gui::Ui& row, Rgba fg, Rgba bg, float size, Rgba tap_fg) {
    app::App& a = c.a;
    gui::Response tap = row.allocate(row.make_id("tap"), {c.hw ? 24.0f : 32.0f, 22}, gui::Sense::Click);
    // in the hardware row's glass the button has no face in any state: the glass shows through
    const Rgba face = tap.hovered && !c.hw ? theme::rgba(0xFFFFFF, 30) : bg;
    if (face.a) row.painter().rect_filled(tap.rect, gui::Corners::same(3), face);
    studio::text(canvas(row, c.t), tap.rect.center(), {HAlign::Center, VAlign::Center}, "TAP", "proportional", c.hw ? 8.0f : 9.5f, tap_fg);
    row.ctx().hover_text(tap, "Tap tempo: click on the beat (or press Shift+T); two taps or more set the tempo");
    if (tap.clicked) a.edit(app::Edit::TapTempo);
    if (c.hw) row.add_space(6);
    const std::string sig = std::to_string(a.project.beats_per_bar) + "/4";
    const Vec2 sig_size{c.hw ? 34.0f : 40.0f, 22};
    // a click types the beats of a bar: Enter or a click elsewhere sets them, Escape leaves them
    TempoTyping& typing = row.ctx().data<TempoTyping>(row.make_id("signature-typing"), true);
    const gui::Id text_id = row.make_id("signature-text");
    if (typing.on) {
        // Text that isn't a number is dropped without a message, and a value equal to the present
        // one sends no command, so opening the field and leaving it changes nothing. Five
        // characters are enough for the largest value, 16, with a fraction that gets cut.
        if (const auto text = typed_field(row, typing, text_id, sig_size.x, 5))
            if (const auto v = typed_signature(*text); v && *v != a.project.beats_per_bar) {
                a.session.set_beats_per_bar_live(*v);
                a.session.end_value_gesture();
            }
        return;
    }
    gui::Response s = drag_field(row, "signature", sig, sig_size, fg, bg, size, "monospace", gui::Sense::ClickAndDrag);
    if (s.clicked) {
        typing.on = true;
        typing.text = std::to_string(a.project.beats_per_bar);
        row.ctx().focus(text_id);
    }
    // Four points of drag make one beat. The part that doesn't fill a beat is kept in the context
    // between frames: at 3 points a frame the sum goes 0.75, then 1.5, which adds one beat and
    // keeps 0.5. Without it a slow drag would be cut to zero on each frame.
    if (s.dragged) {
        float& acc = row.ctx().data<float>(row.make_id("signature-drag"));
        acc += (s.drag_delta.x - s.drag_delta.y) * 0.25f;
        const std::uint32_t v = signature_of(double(a.project.beats_per_bar) + std::trunc(acc));
        // trunc goes toward zero in both directions, so the sum left after this line lies between
        // -1 and 1 and keeps its sign when dragging down.
        if (std::trunc(acc) != 0) acc -= std::trunc(acc);
        a.session.set_beats_per_bar_live(v);
    }
    if (s.drag_stopped) a.session.end_value_gesture();
}

// ---- the hardware-look top strip

void time_display_hw(Chrome& c, gui::Ui& row) {
    // The bars at the left and the clock at the right come from one Position, read once, so they
    // describe the same frame of the song even while it plays.
    const Rect r = row.allocate_space({206, 36});
    const studio::Canvas cv = canvas(row, c.t);
    skin::well(cv, r, 3);
    const Rgba disp = theme::display_colour(c.t);
    const Rgba cap{disp.r, disp.g, disp.b, 150};
    studio::text(cv, {r.min.x + 8, r.min.y + 3}, {HAlign::Left, VAlign::Top}, "BAR  BEAT  16TH", "monospace", 7, cap);
    studio::text(cv, {r.max.x - 8, r.min.y + 3}, {HAlign::Right, VAlign::Top}, "TIME", "monospace", 7, cap);
    const Position p = position_of(c.a.project, c.a.shared->position.load());
    studio::glow_text(cv, {r.min.x + 8, r.max.y - 3}, {HAlign::Left, VAlign::Bottom}, bars_text(p), "monospace", 19, disp);
    studio::glow_text(cv, {r.max.x - 8, r.max.y - 5}, {HAlign::Right, VAlign::Bottom}, clock_text(p), "monospace", 12, disp);
}

// The keys of group 0. They are drawn in the strip when the group fits and in the MORE popup when
// it doesn't, so the function has to work in either row. A key is lit just when the dock is open
// on its view: 1 is the editor, 0 the mixer.
void hw_views_main(Chrome& c, gui::Ui& row, Rgba lit) {
    app::App& a = c.a;
    if (studio::key_flow(row, c.t, "EDITOR", a.dock_open && a.dock_view == 1, lit, 58, 28,
                         "The editor below: the selected instrument, channel, inserts or clip")
            .clicked)
        menus::dock_editor(a);
    if (studio::key_flow(row, c.t, "MIXER", a.dock_open && a.dock_view == 0, lit, 58, 28, "The mixer below").clicked)
        menus::dock_mixer(a);
}

// The keys of group 1, drawn in the strip or in the MORE popup like those of hw_views_main.
void hw_views_side(Chrome& c, gui::Ui& row, Rgba lit) {
    app::App& a = c.a;
    if (studio::key_flow(row, c.t, "BROWSER", a.show_browser, lit, 64, 28, "Show or hide the browser (Ctrl+Alt+B)").clicked)
        a.show_browser = !a.show_browser;
    if (studio::key_flow(row, c.t, "INSPECTOR", a.show_inspector, lit, 70, 28, "Show or hide the inspector (Ctrl+Alt+I)").clicked)
        a.show_inspector = !a.show_inspector;
}

// The cell below the key keeps its 74 by 15 points whether it shows the latency or "off", so
// toggling the compensation doesn't change the group's measured width.
void hw_delay(Chrome& c, gui::Ui& row, Rgba lit) {
    app::App& a = c.a;
    row.vertical([&](gui::Ui& col) {
        col.style().spacing = {3, 3};
        if (studio::key_flow(col, c.t, "DELAY COMP", a.project.delay_comp, lit, 74, 15, a.delay_comp_tip()).clicked)
            a.session.toggle_delay_comp();
        const Rect box = col.allocate_space({74, 15});
        char b[32];
        if (a.project.delay_comp) std::snprintf(b, sizeof b, "%.1f ms", a.latency_ms());
        else std::snprintf(b, sizeof b, "off");
        studio::text(canvas(col, c.t), box.center(), {HAlign::Center, VAlign::Center}, b, "proportional", 9, theme::grey(c.t, 10));
    });
}

// A control's printed legend above it in its column: size 7, grey 140, 8 points above the control.
void legend(const Chrome& c, gui::Ui& col, std::string_view text, float width) {
    col.style().spacing = {1, 1};
    const Rect top = col.allocate_space({width, 8});
    studio::print(canvas(col, c.t), {HAlign::Left, VAlign::Center}, text, top.min.x + 2, top.min.y + 4, 7,
                  theme::gc(c.t, 140, 140, 140));
    col.add_space(8);
}

// SNAP inside the overflow popup: a plain label and a wrapping row of the
// choices, 260 points wide, the current one selected.
void hw_snap_narrow(Chrome& c, gui::Ui& col) {
    // Lays the choices out by hand: x and y run through the block, `line` holds the height of the
    // tallest choice in the current row, and each choice is placed in a rectangle of its own.
    const studio::Canvas cv = canvas(col, c.t);
    const Rgba legend_colour = theme::gc(c.t, 140, 140, 140);
    const Vec2 ls = studio::measure(col.ctx(), "SNAP", "proportional", 9);
    const Rect l = col.allocate_space(ls);
    studio::text(cv, l.min, {}, "SNAP", "proportional", 9, legend_colour);
    const float left = col.cursor().x, right = left + 260, top = col.cursor().y;
    float x = left, y = top, line = 0;
    for (const auto& s : menus::SNAPS) {
        const Vec2 ts = studio::measure(col.ctx(), s.label, "proportional", 12);
        const Vec2 size{ts.x + 12, std::max(ts.y + 4, 20.0f)};
        // A choice that would pass the right edge starts a new row: at 200 points in, one of 70
        // would end at 270 of 260 and wraps. The test for x > left lets a choice wider than the
        // whole row stay where it is, as a new row wouldn't help it.
        if (x > left && x + size.x > right) {
            x = left;
            y += line + 3;
            line = 0;
        }
        const Rect r{{x, y}, {x + size.x, y + size.y}};
        x += size.x + 3;
        line = std::max(line, size.y);
        const bool on = c.a.session.snap == s.value;
        const gui::Response resp = col.interact(col.make_id("snap-choice").with(s.label), r, gui::Sense::Click);
        if (on || resp.hovered)
            col.painter().rect_filled(r, gui::Corners::same(3), on ? theme::accent(c.t) : theme::rgba(0xFFFFFF, 24));
        studio::text(cv, r.center(), {HAlign::Center, VAlign::Center}, s.label, "proportional", 12,
                     on ? theme::rgba(c.t.on_accent) : theme::gc(c.t, 210, 210, 210));
        if (resp.clicked) menus::set_snap(c.a, s.value);
    }
    // The choices were placed at fixed rectangles, so the space they cover is taken from the
    // column here in one piece; this is what puts the next row of the popup below them.
    col.allocate_space({right - left, y + line - top});
}

// `narrow` is for the MORE popup, where the choices stand open in rows. A chooser that drops a
// popup can't work there: Popups::open holds one popup at a time, so opening Snap would close MORE
// around it.
void hw_snap(Chrome& c, gui::Ui& row, bool narrow = false) {
    if (narrow) {
        hw_snap_narrow(c, row);
        return;
    }
    row.vertical([&](gui::Ui& col) {
        legend(c, col, "SNAP", 80);
        gui::Response r = col.allocate(col.make_id("snap-chooser"), {80, 20}, gui::Sense::Click);
        col.painter().rect_filled(r.rect, gui::Corners::same(3), theme::rgba(0x000000, r.hovered ? 110 : 80));
        studio::text(canvas(col, c.t), {r.rect.min.x + 6, r.rect.center().y}, {HAlign::Left, VAlign::Center},
                     menus::snap_label(c.a.session.snap), "proportional", 11, theme::gc(c.t, 210, 210, 210));
        col.painter().convex({{r.rect.max.x - 12, r.rect.center().y - 2}, {r.rect.max.x - 6, r.rect.center().y - 2},
                              {r.rect.max.x - 9, r.rect.center().y + 2}},
                             theme::gc(c.t, 210, 210, 210));
        popup_below(c, r, Popups::Snap);
    });
}

// The labels name the mode that is on now, and a click goes to the other one. These are settings
// of the app, changed directly and not through the session.
void hw_rec_keys(Chrome& c, gui::Ui& row, Rgba lit) {
    app::App& a = c.a;
    auto& s = a.settings;
    row.vertical([&](gui::Ui& col) {
        col.style().spacing = {3, 3};
        col.horizontal([&](gui::Ui& r1) {
            r1.style().spacing = {3, 3};
            const char* rec = s.rec_replace ? "REPLACE" : "OVERDUB";
            if (studio::key_flow(r1, c.t, rec, s.rec_replace, theme::rgba(c.t.error), 66, 15,
                                 s.rec_replace ? "Replace: MIDI recording clears the notes it records over. Click for overdub."
                                               : "Overdub: MIDI recording adds to the notes already there. Click to replace them "
                                                 "instead.")
                    .clicked)
                s.rec_replace = !s.rec_replace;
            if (studio::key_flow(r1, c.t, "FROM LOOP", s.play_from_loop, lit, 66, 15,
                                 "With the loop on, play always starts at the loop start")
                    .clicked)
                s.play_from_loop = !s.play_from_loop;
        });
        // 135 points are the two keys above with their gap: 66 + 3 + 66. A change of either width
        // or of the spacing has to be made here as well.
        if (studio::key_flow(col, c.t, s.play_from_locator ? "FROM LOCATOR" : "CONTINUE", s.play_from_locator, lit, 135, 15,
                             s.play_from_locator
                                 ? "Play always starts at the locator. Click to continue from where playback stopped instead."
                                 : "Play continues from where it stopped. Click to always start at the locator.")
                .clicked)
            s.play_from_locator = !s.play_from_locator;
    });
}

void midi_light(Chrome& c, gui::Ui& row) {
    const Rect r = row.allocate_space({28, 28});
    // exchange reads the activity and clears it in one step, so activity that arrives after this
    // read isn't lost but lights the next frame. It also means that one reader per frame gets the
    // news: the strip and the popup don't both draw this light.
    const bool seen = c.a.midi->activity.exchange(0) != 0;
    const Vec2 ctr{r.center().x, r.center().y - 3};
    row.painter().circle_filled(ctr, 4.5f, {0, 0, 0, 160});
    if (seen) {
        row.painter().circle_filled(ctr, 7, {96, 214, 128, 50});
        row.painter().circle_filled(ctr, 3.2f, {96, 214, 128, 255});
        // The repaint is what puts the light out again; without it a lit dot would stay until
        // something else redraws the window.
        row.ctx().request_repaint();
    } else {
        row.painter().circle_filled(ctr, 3.2f, {30, 46, 34, 255});
    }
    studio::print(canvas(row, c.t), {HAlign::Center, VAlign::Center}, "MIDI", r.center().x, r.center().y + 9, 6.5f,
                  theme::gc(c.t, 140, 140, 140));
}

// The sample-array choices: hardware key, its width, the flat label, the value, the hover text.
struct ArrayKey {
    const char* key;
    float width;
    const char* flat;
    app::Style value;
    const char* hover;
};
// Both looks draw their keys from this table: the hardware row uses `key` and `width`, the flat
// bar `flat`, and snap_group_width measures `flat` too, so a new entry also widens the flat bar's
// budget.
constexpr ArrayKey ARRAY_KEYS[] = {
    {"PAD", 32, "Trackpad", app::Style::Trackpad,
     "Sample array drop for a trackpad: hold a sample still over a track (or scroll) for the spacing dial; after letting go, "
     "move along the lane or swipe for how many, swipe sideways for the spacing, click to place"},
    {"MOUSE", 42, "Mouse", app::Style::Mouse,
     "Sample array drop for a mouse: scroll while holding a sample for the spacing dial; after letting go, scroll for how "
     "many (Shift-scroll for the spacing), click to place"},
    {"OFF", 32, "Off", app::Style::Off, "Sample array drop off: a sample dropped in the arranger is placed once"}};

// Group 6, drawn in the strip or in the MORE popup. The light at its end is the sole reader of the
// MIDI activity in the hardware look, so while neither place is drawn the activity stays set and
// shows when the group next appears.
void hw_follow(Chrome& c, gui::Ui& row, Rgba lit) {
    app::App& a = c.a;
    row.vertical([&](gui::Ui& col) {
        legend(c, col, "SAMPLE ARRAY", 110);
        col.horizontal([&](gui::Ui& keys) {
            keys.style().spacing = {2, 2};
            for (const auto& k : ARRAY_KEYS)
                if (studio::key_flow(keys, c.t, k.key, a.settings.drop_array == k.value, lit, k.width, 18, k.hover).clicked) {
                    // Choosing a style also clears the state in `droprep`, so a sample array begun
                    // under one style isn't carried on under another. Clicking the style that is
                    // already chosen clears it as well.
                    a.settings.drop_array = k.value;
                    a.droprep.reset();
                }
        });
    });
    row.add_space(4);
    if (studio::key_flow(row, c.t, "FOLLOW", a.follow_playhead, lit, 52, 28, "Scroll with the playhead").clicked)
        a.follow_playhead = !a.follow_playhead;
    if (studio::key_flow(row, c.t, "KEYS", a.keyboard_play, lit, 40, 28,
                         "Play the selected instrument from the computer keyboard: A\u2013K are the notes, Z/X change octave")
            .clicked)
        a.keyboard_play = !a.keyboard_play;
    midi_light(c, row);
}

// The master's peaks in dB for the meters.
// The master's peak pair (0, 0 before the first levels arrive).
std::pair<float, float> master_peaks(const app::App& a) {
    // node_peaks lists the tracks first, then the buses, then the master: with 3 tracks and 2
    // buses the master is at index 5. The bounds test covers the frames before the list has been
    // filled or has caught up with an added track.
    const std::size_t i = a.project.tracks.size() + a.project.buses.size();
    return i < a.node_peaks.size() ? a.node_peaks[i] : std::pair<float, float>{0, 0};
}

std::pair<float, float> master_db(const app::App& a) {
    const auto pk = master_peaks(a);
    // Converts a linear peak: 1.0 gives 0 dB and 0.5 about -6 dB. Quiet signals stop at -60, while
    // anything up to 1e-6 gives -120, which spares log10 the zero and keeps silence apart from a
    // faint signal.
    auto db = [](float v) { return v <= 1e-6f ? -120.0f : std::max(20.0f * std::log10(v), -60.0f); };
    return {db(pk.first), db(pk.second)};
}

// Draws the hardware strip in one pass: it decides with the widths of the last frame which groups
// fit, draws them, and stores their new widths for the next. A change in width therefore shows its
// effect on the fit one frame later.
void top_strip(Chrome& c, gui::Ui& ui, const Rect& area) {
    const studio::Canvas cv = canvas(ui, c.t);
    studio::strip(cv, area, 44, 24);
    studio::cheek(cv, {area.min, {area.min.x + 12, area.max.y}}, true);
    studio::cheek(cv, {{area.max.x - 12, area.min.y}, area.max}, false);
    const Rgba print = theme::gc(c.t, 228, 228, 228), lit = theme::accent(c.t);
    const Rect inner{{area.min.x + 22, area.min.y + 6}, {area.max.x - 22, area.max.y - 6}};
    const auto fit = hw_fit(inner.width(), c.pop.hw_base, c.pop.hw_seen);
    // The popup must list exactly the groups this row leaves out, so it reads the same result and
    // doesn't work one out for itself.
    c.pop.hw_fit = fit;
    std::array<float, 8> drawn{};
    const float dsp = menus::shown_load(c.a);
    c.pop.dsp = dsp;
    ui.child(inner, "top-strip", [&](gui::Ui& box) {
        const Rect used = box.horizontal([&](gui::Ui& row) {
            row.style().spacing = {4, 4};
            auto centred = [&](float h) { return (inner.height() - h) * 0.5f; };
            // each item is placed on the strip's middle line
            auto vcentre = [&](float h, auto&& f) {
                row.vertical([&](gui::Ui& col) {
                    col.add_space(centred(h));
                    col.horizontal([&](gui::Ui& r) {
                        r.style().spacing = {4, 4};
                        f(r);
                    });
                });
            };
            // a group of the budget: what it takes, its spaces included, is kept for the next frame's fit
            auto group = [&](std::size_t i, auto&& f) {
                // The width is the distance the row's cursor moved, so spaces added inside the
                // group count as its own, and spaces between the groups fall to the base.
                const float x0 = row.cursor().x;
                f();
                drawn[i] += row.cursor().x - x0;
            };
            // From here on the groups stand in their order on the strip: 5, 0, 1, 7, 4, 2, 3, 6.
            // The index gives the priority in hw_fit and not the place, so a part can be moved
            // along the strip without changing what is dropped first.
            vcentre(28, [&](gui::Ui& r) { wmc::button_ui(c.a, r, c.t, true, c.kit); });
            if (fit[5]) group(5, [&] {
                vcentre(26, [&](gui::Ui& r) {
                    const Rect out = r.allocate_space({96, 26});
                    skin::well(canvas(r, c.t), out, 3);
                    const auto [l, rr] = master_db(c.a);
                    studio::led_meter(canvas(r, c.t), {{out.min.x + 18, out.min.y + 5}, {out.max.x - 5, out.min.y + 11}}, false, l, l);
                    studio::led_meter(canvas(r, c.t), {{out.min.x + 18, out.min.y + 14}, {out.max.x - 5, out.min.y + 20}}, false, rr, rr);
                    const Rgba d = theme::display_colour(c.t);
                    studio::text(canvas(r, c.t), {out.min.x + 5, out.center().y}, {HAlign::Left, VAlign::Center}, "OUT",
                                 "proportional", 7.5f, {d.r, d.g, d.b, 170});
                    const Rect w = r.allocate_space({62, 26});
                    skin::well(canvas(r, c.t), w, 3);
                    studio::text(canvas(r, c.t), {w.min.x + 5, w.min.y + 3}, {HAlign::Left, VAlign::Top}, "DSP", "proportional", 7,
                                 {d.r, d.g, d.b, 150});
                    char b[16];
                    std::snprintf(b, sizeof b, "%.0f%%", double(dsp));
                    studio::glow_text(canvas(r, c.t), {w.max.x - 6, w.max.y - 4}, {HAlign::Right, VAlign::Bottom}, b, "proportional",
                                      12, dsp > 80 ? theme::rgba(c.t.alert) : d);
                });
                row.add_space(8);
            });
            // the space after the view keys is counted with the last of them drawn
            if (fit[0]) group(0, [&] {
                vcentre(28, [&](gui::Ui& r) { hw_views_main(c, r, lit); });
                if (!fit[1]) row.add_space(8);
            });
            if (fit[1]) group(1, [&] {
                vcentre(28, [&](gui::Ui& r) { hw_views_side(c, r, lit); });
                row.add_space(8);
            });
            if (fit[7]) group(7, [&] {
                vcentre(30, [&](gui::Ui& r) {
                    const Rect cell = r.allocate_space({150, 30});
                    studio::print(canvas(r, c.t), {HAlign::Left, VAlign::Center}, "TUNDREL", cell.min.x, cell.min.y + 10, 13, print);
                    studio::print(canvas(r, c.t), {HAlign::Left, VAlign::Center}, "STUDIO PRO", cell.min.x + 1, cell.min.y + 24, 7.5f,
                                  lit);
                });
            });
            // The menus, the transport, the time and the tempo are outside the groups and drawn at
            // any width; they make up the base that hw_fit takes off first.
            vcentre(22, [&](gui::Ui& r) { menu_bar(c, r, theme::gc(c.t, 200, 200, 200), 12); });
            row.add_space(10);
            vcentre(32, [&](gui::Ui& r) {
                const auto keys = transport_keys(c.a, c.t);
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    gui::Response k = r.allocate(r.make_id("transport").with(i), {36, 32}, gui::Sense::Click);
                    // A key looks pressed while it holds the pointer's press and the pointer is
                    // still over it. active() may be empty, so it is tested before it is compared.
                    const bool pressed = k.hovered && r.ctx().active() && *r.ctx().active() == k.id;
                    studio::key_body(canvas(r, c.t), k.rect, keys[i].lit, keys[i].light, k.hovered, pressed);
                    draw_icon(canvas(r, c.t), keys[i].icon, keys[i].lit ? Rgba{255, 255, 255, 255} : theme::gc(c.t, 232, 226, 212),
                              keys[i].lit, {k.rect.center().x, k.rect.center().y + 1.5f});
                    r.ctx().hover_text(k, keys[i].hover);
                    if (k.clicked) run_transport(c.a, i);
                }
            });
            row.add_space(6);
            if (fit[4]) group(4, [&] {
                vcentre(33, [&](gui::Ui& r) { hw_rec_keys(c, r, lit); });
                row.add_space(3);
            });
            if (fit[2]) group(2, [&] { vcentre(33, [&](gui::Ui& r) { hw_delay(c, r, lit); }); });
            row.add_space(6);
            vcentre(36, [&](gui::Ui& r) { time_display_hw(c, r); });
            row.add_space(4);
            vcentre(36, [&](gui::Ui& r) {
                const Rect w = r.allocate_space({124, 36});
                const studio::Canvas wc = canvas(r, c.t);
                skin::well(wc, w, 3);
                const Rgba d = theme::display_colour(c.t);
                studio::text(wc, {w.min.x + 6, w.min.y + 3}, {HAlign::Left, VAlign::Top}, "TEMPO", "proportional", 7, {d.r, d.g, d.b, 150});
                studio::text(wc, {w.min.x + 84, w.min.y + 3}, {HAlign::Left, VAlign::Top}, "SIG", "proportional", 7, {d.r, d.g, d.b, 150});
                // The fields sit in a child area 12 points down, below the printed TEMPO and SIG,
                // with their positions counted from its corner. The transparent background leaves
                // the drawing of the glass to the well above.
                r.child({{w.min.x + 3, w.min.y + 12}, {w.max.x - 3, w.max.y - 1}}, "glass", [&](gui::Ui& g) {
                    g.horizontal([&](gui::Ui& gr) {
                        gr.style().spacing = {2, 2};
                        const Rgba fg = studio::lighten(d, 0.25f);
                        tempo_controls(c, gr, fg, {0, 0, 0, 0}, 12);
                    });
                });
            });
            row.add_space(6);
            if (fit[3]) group(3, [&] { vcentre(29, [&](gui::Ui& r) { hw_snap(c, r); }); });
            if (fit[6]) group(6, [&] {
                row.add_space(4);
                vcentre(28, [&](gui::Ui& r) { hw_follow(c, r, lit); });
            });
            if (hw_needs_more(fit)) {
                row.add_space(4);
                vcentre(28, [&](gui::Ui& r) {
                    // no hover text while its popup is open: it would lie over the popup's first row
                    gui::Response m = studio::key_flow(r, c.t, "MORE", false, lit, 46, 28,
                                                       c.pop.open == Popups::More ? "" : "The controls that do not fit in this window");
                    popup_below(c, m, Popups::More);
                    // The popup needs the key's place to tell a press on MORE from a press
                    // outside, and `more_key` tells main_view that there is a key to hang the
                    // popup on.
                    more_box(r.ctx()).key = m.rect;
                    c.more_key = true;
                });
            }
        });
        // The room left at the right of the row; it is negative when the row ran past its area.
        c.pop.bar_room = inner.max.x - used.max.x;
        // what was drawn this frame replaces what was seen; a group left out keeps its last width
        float groups = 0;
        // Widths are stored for the groups that were drawn. Writing the zeros of the others would
        // lose their known size, and hw_fit would fall back to the planned width alone.
        for (std::size_t i = 0; i < drawn.size(); ++i)
            if (fit[i]) {
                c.pop.hw_seen[i] = drawn[i];
                groups += drawn[i];
            }
        // What remains after the groups is the part drawn regardless of the fit: the fixed
        // controls and the spaces between the groups, and the MORE key as well on frames that show
        // it.
        c.pop.hw_base = used.width() - groups;
    });
}

// The MORE key's popup: the groups the hardware row left out, as its keys,
// one row each with 8 points between, in a box below the key at least 170
// points wide (kept on screen). A click outside it or on MORE closes it.
void more_popup(Chrome& c, gui::Ui& ui) {
    // The box is drawn before its content is known, so it uses the size the content had on the
    // last pass; the real size is measured below and corrects it.
    gui::Context& ctx = ui.ctx();
    MoreBox& mb = more_box(ctx);
    const auto& fit = c.pop.hw_fit;
    const Rgba lit = theme::accent(c.t);
    Vec2& size = ctx.data<Vec2>(gui::Id::root().with("more-popup-size"), true);
    // On the first opening there is no measured size yet, so a guess of 170 by 120 points stands
    // in for one pass.
    if (size.x <= 0) size = {170, 120};
    const Rect screen = ui.max_rect();
    const float w = std::max({size.x, 170.0f, mb.key.width()});
    // Keeps the box 4 points inside the screen. The upper bound is raised to the lower one when
    // the window is narrower than the popup, because std::clamp is undefined with its bounds
    // crossed; the box then starts at the left edge.
    const float x = std::clamp(c.pop.at.x, screen.min.x + 4, std::max(screen.max.x - w - 4, screen.min.x + 4));
    const Rect box{{x, c.pop.at.y}, {x + w, c.pop.at.y + size.y}};
    // main_view reads this box at the start of the next pass to keep the pointer from the panels
    // below it.
    mb.box = box;
    const studio::Canvas cv = canvas(ui, c.t);
    ui.painter().rect_filled(box.shrink(-3), gui::Corners::same(7), Rgba{0, 0, 0, 90});
    studio::strip(cv, box, 40, 26);
    ui.painter().rect_stroke(box, gui::Corners::same(4), {1.0f, theme::gc(c.t, 76, 76, 76)});
    Vec2 used;
    ui.child(box, "more-popup", [&](gui::Ui& p) {
        p.vertical([&](gui::Ui& col) {
            col.add_space(8);
            col.horizontal([&](gui::Ui& pad) {
                pad.add_space(8);
                const Rect rows_used = pad.vertical([&](gui::Ui& rows) {
                    rows.style().spacing = {8, 8};
                    // The rows mirror the groups of top_strip by index: 4 the record modes, 2 the
                    // delay, 3 the snap, 6 the array and follow keys, 0 and 1 the views. Group 7
                    // has no row, as it is just the name plate.
                    if (!fit[4]) rows.horizontal([&](gui::Ui& r) { hw_rec_keys(c, r, lit); });
                    if (!fit[2]) rows.horizontal([&](gui::Ui& r) { hw_delay(c, r, lit); });
                    if (!fit[3]) rows.vertical([&](gui::Ui& r) {
                        r.style().spacing = {3, 3};
                        hw_snap(c, r, true);
                    });
                    if (!fit[6]) rows.horizontal([&](gui::Ui& r) {
                        r.style().spacing = {4, 4};
                        hw_follow(c, r, lit);
                    });
                    if (!fit[0] || !fit[1]) rows.horizontal([&](gui::Ui& r) {
                        r.style().spacing = {4, 4};
                        if (!fit[0]) hw_views_main(c, r, lit);
                        if (!fit[1]) hw_views_side(c, r, lit);
                    });
                    // Of group 5 the popup shows the load as text and no meters. The number is the
                    // one stored by the strip in this frame, so both would read the same.
                    if (!fit[5]) {
                        char b[32];
                        std::snprintf(b, sizeof b, "DSP %.0f%%", double(c.pop.dsp));
                        const Vec2 ts = studio::measure(rows.ctx(), b, "proportional", 13);
                        const Rect l = rows.allocate_space(ts);
                        studio::text(canvas(rows, c.t), l.min, {}, b, "proportional", 13,
                                     c.pop.dsp > 80 ? theme::rgba(c.t.alert) : theme::grey(c.t, 9));
                    }
                });
                // The size is measured from the corner of the box to the end of the rows, plus the
                // 8 points of margin at the right and the bottom; the same 8 at the left and the
                // top are already in the rows' position.
                used = {rows_used.max.x + 8 - box.min.x, rows_used.max.y + 8 - box.min.y};
            });
        });
    });
    // the box takes the clicks that miss its keys
    ui.interact(gui::Id::root().with("more-popup"), box, gui::Sense::Click);
    // the box follows its content from the next pass on
    if (used.x > 0 && (std::abs(used.x - size.x) > 0.5f || std::abs(used.y - size.y) > 0.5f)) {
        // A new size is taken when it differs by more than half a point. The slack matters:
        // without it tiny rounding differences could request a repaint on pass after pass.
        size = used;
        ctx.request_repaint();
    }
    const gui::Input& in = ctx.input();
    // Closing reacts to the moment a button goes down, not to its being held: `mb.down` has the
    // state of the last pass. A press on MORE is left out because popup_below handles that click;
    // closing here on the press would let the click open the popup again.
    const bool down = in.down[0] || in.down[1];
    if (down && !mb.down && !c.pop.fresh && in.pointer && !box.contains(*in.pointer) && !mb.key.contains(*in.pointer))
        c.pop.open = Popups::None;
    // Both are updated after the test: the button's state for the next pass, and `fresh`, which
    // protects the popup just for the pass in which it opened.
    mb.down = down;
    c.pop.fresh = false;
}

// ---- the flat control bar

// A text button of the flat bar: filled when on, grey on the darkest grey when
// off; `ring_off` draws a 1-point outline round it while it is off (the
// transport row's buttons go without one).
void flat_button(gui::Ui& row, const theme::Theme& t, std::string_view text, bool on, Rgba on_fill, float minw,
                 const std::function<void()>& click, const std::string& hover, bool ring_off = true) {
    // The id is made from the text, so two buttons with the same text in one Ui would clash, and a
    // button whose label changes with its state, such as REPLACE and OVERDUB, has a different id
    // after the click.
    const Vec2 ts = studio::measure(row.ctx(), text, "proportional", 9.5f);
    gui::Response r = row.allocate(row.make_id("flat").with(text), {std::max(minw, ts.x + 10), 22}, gui::Sense::Click);
    row.painter().rect_filled(r.rect, gui::Corners::same(t.widget_radius), on ? on_fill : theme::grey(t, 0));
    if (!on && ring_off) row.painter().rect_stroke(r.rect, gui::Corners::same(t.widget_radius), {1.0f, theme::grey(t, 5)});
    studio::text(canvas(row, t), r.rect.center(), {HAlign::Center, VAlign::Center}, text, "proportional", 9.5f,
                 on ? theme::rgba(t.on_accent) : theme::grey(t, 9));
    row.ctx().hover_text(r, hover);
    // The callback runs inside this call, so the callers' lambdas may capture locals by reference.
    if (r.clicked) click();
}

// The height must match what control_bar passes to `centred` for this part: 40 points in the
// graphite look and 30 in the others. If one is changed alone, the display sits off the middle of
// the bar.
void time_display(Chrome& c, gui::Ui& row) {
    const Position p = position_of(c.a.project, c.a.shared->position.load());
    const studio::Canvas cv = canvas(row, c.t);
    if (std::string_view(c.t.key) == "graphite") {
        const Rect r = row.allocate_space({228, 40});
        row.painter().rect_filled(r, gui::Corners::same(6), {34, 38, 46, 255});
        row.painter().rect_stroke(r, gui::Corners::same(6), {1.0f, theme::gc(c.t, 120, 120, 120)});
        float x = r.min.x + 12;
        const Rgba lab{120, 128, 142, 255};
        const std::string parts[3] = {std::to_string(p.bar), std::to_string(p.beat), std::to_string(p.sixteenth)};
        const char* names[3] = {"BAR", "BEAT", "DIV"};
        // The numbers are set right-aligned, and x moves by the width of each, at least 14 points,
        // and 12 more between them. One-digit beats therefore keep their place, while a longer bar
        // number pushes the rest to the right.
        for (int i = 0; i < 3; ++i) {
            const float size = i < 2 ? 25.0f : 15.0f;
            const float w = std::max(14.0f, studio::measure(row.ctx(), parts[i], "proportional", size).x);
            x += w;
            studio::text(cv, {x, r.min.y + 17}, {HAlign::Right, VAlign::Center}, parts[i], "proportional", size,
                         i < 2 ? Rgba{255, 255, 255, 255} : theme::gc(c.t, 190, 190, 190));
            studio::text(cv, {x, r.max.y - 6}, {HAlign::Right, VAlign::Bottom}, names[i], "proportional", 7.5f, lab);
            if (i < 2) x += 12;
        }
        x += 10;
        row.painter().line({x, r.min.y + 7}, {x, r.max.y - 7}, {1.0f, theme::gc(c.t, 70, 70, 70)});
        studio::text(cv, {r.max.x - 10, r.min.y + 17}, {HAlign::Right, VAlign::Center}, clock_text(p), "proportional", 15,
                     theme::gc(c.t, 225, 225, 225));
        studio::text(cv, {r.max.x - 10, r.max.y - 6}, {HAlign::Right, VAlign::Bottom}, "TIME", "proportional", 7.5f, lab);
    } else {
        const Rect r = row.allocate_space({190, 30});
        row.painter().rect_filled(r, gui::Corners::same(3), theme::shade(c.t, 17));
        row.painter().rect_stroke(r, gui::Corners::same(3), {1.0f, theme::grey(c.t, 6)});
        studio::text(cv, {r.min.x + 10, r.center().y}, {HAlign::Left, VAlign::Center}, bars_text(p), "monospace", 17, theme::accent(c.t));
        studio::text(cv, {r.max.x - 10, r.center().y}, {HAlign::Right, VAlign::Center}, clock_text(p), "monospace", 12,
                     theme::grey(c.t, 9));
    }
}

// The control bar's row over one frame: each group of keys is a part,
// centred on the bar's height.
struct ControlBar {
    // Built on the stack for one frame with its members in this order, so the braces in
    // control_bar must follow any change here. The parts are const because they change the app and
    // the popups through references and not the bar itself.
    Chrome& c;
    const theme::Theme& t;
    app::App& a;
    const bool light;  // the graphite look
    const Rgba label_grey;
    const float dsp;   // the processor's load, in percent
    const Rect inner;
    gui::Ui& row;

    // Puts half of the spare height above the part, so h has to be the height the part really
    // takes: in a bar of 46 points `inner` is 34 high, and a part of 22 starts 6 points down. The
    // part is passed as a member pointer, which lets one function place them all.
    void centred(float h, void (ControlBar::*part)(gui::Ui&) const) const {
        row.vertical([&](gui::Ui& col) {
            col.add_space((inner.height() - h) * 0.5f);
            col.horizontal([&](gui::Ui& r) {
                r.style().spacing = {4, 4};
                (this->*part)(r);
            });
        });
    }
    void meter_and_load(gui::Ui& r) const;
    void dock_keys(gui::Ui& r) const;
    void panel_keys(gui::Ui& r) const;
    void wordmark(gui::Ui& r) const;
    void menu_row(gui::Ui& r) const;
    void transport_row(gui::Ui& r) const;
    void record_modes(gui::Ui& r) const;
    void time_box(gui::Ui& r) const;
    void tempo_box(gui::Ui& r) const;
    void snap_and_array(gui::Ui& r) const;
    void follow_and_keys(gui::Ui& r) const;
    void more_key(gui::Ui& r) const;
    void controller_key(gui::Ui& r) const;
};

// The master's meter and the processor's load.
void ControlBar::meter_and_load(gui::Ui& r) const {
    // This meter takes the linear peaks of master_peaks; the LED meters of the hardware strip take
    // decibels from master_db.
    draw_hmeter(canvas(r, t), r.allocate_space({70, 14}), master_peaks(a));
    const std::string d = menus::dsp_text(dsp);
    // a cell as wide as the widest load, so the row does not move as the digits change
    const Vec2 ts = studio::measure(r.ctx(), "DSP 100%", "proportional", 11);
    const Rect lr = r.allocate_space({std::max(ts.x, studio::measure(r.ctx(), d, "proportional", 11).x), ts.y});
    studio::text(canvas(r, t), lr.min, {}, d, "proportional", 11,
                 dsp > 80 ? theme::rgba(t.alert) : light ? theme::rgba(0x404143) : theme::grey(t, 9));
}

// The dock: the editor or the mixer below.
void ControlBar::dock_keys(gui::Ui& r) const {
    // Lit just when the dock is open on the editor, the same test as in hw_views_main, so both
    // looks agree on the state.
    flat_button(r, t, "Editor", a.dock_open && a.dock_view == 1, theme::accent(t), 0, [&] { menus::dock_editor(a); },
                "The editor below: the selected instrument, channel, inserts or clip");
    flat_button(r, t, "Mixer", a.dock_open && a.dock_view == 0, theme::accent(t), 0, [&] { menus::dock_mixer(a); }, "");
}

// The browser and the inspector shown or hidden.
void ControlBar::panel_keys(gui::Ui& r) const {
    flat_button(r, t, "Browser", a.show_browser, theme::accent(t), 0, [&] { a.show_browser = !a.show_browser; },
                "Show or hide the browser (Ctrl+Alt+B)");
    flat_button(r, t, "Inspector", a.show_inspector, theme::accent(t), 0,
                [&] { a.show_inspector = !a.show_inspector; },
                "Show or hide the inspector: the selected clips' and track's settings (Ctrl+Alt+I)");
}

// The program's name.
void ControlBar::wordmark(gui::Ui& r) const {
    // The text is painted at the cursor first and its space is taken after, since painting alone
    // doesn't move the cursor. The smaller second word starts 3 points lower to sit level with the
    // first.
    studio::text(canvas(r, t), r.cursor(), {}, "TUNDREL", "proportional", 14,
                 light ? theme::rgba(0x1B1C1E) : theme::accent(t));
    r.allocate_space(studio::measure(r.ctx(), "TUNDREL", "proportional", 14));
    const Vec2 at = r.cursor();
    studio::text(canvas(r, t), {at.x, at.y + 3}, {}, "STUDIO PRO", "proportional", 11,
                 light ? theme::rgba(0x414244) : theme::grey(t, 9));
    r.allocate_space(studio::measure(r.ctx(), "STUDIO PRO", "proportional", 11));
}

// The menu bar.
void ControlBar::menu_row(gui::Ui& r) const {
    menu_bar(c, r, light ? theme::rgba(0x191A1C) : theme::grey(t, 8), 12.5f);
}

// The transport keys.
void ControlBar::transport_row(gui::Ui& r) const {
    // the keys' plates sit close, so the row keeps within its budget
    r.style().spacing.x = 2;
    const auto keys = transport_keys(a, t);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (icon_button(r, t, keys[i].icon, keys[i].lit, keys[i].hover).clicked) run_transport(a, i);
}

// Recording's and playback's modes, and delay compensation.
void ControlBar::record_modes(gui::Ui& r) const {
    // The last argument is false for these buttons, so they have no outline while off. The DELAY
    // COMP key goes through the session, being a property of the project, while the three others
    // are settings of the app.
    auto& s = a.settings;
    flat_button(r, t, s.rec_replace ? "REPLACE" : "OVERDUB", s.rec_replace, theme::rgba(t.error), 62,
                [&] { s.rec_replace = !s.rec_replace; },
                s.rec_replace ? "Replace: MIDI recording clears the notes it records over. Click for overdub."
                              : "Overdub: MIDI recording adds to the notes already there. Click to replace them instead.",
                false);
    flat_button(r, t, s.play_from_locator ? "FROM LOCATOR" : "CONTINUE", s.play_from_locator, theme::accent(t), 84,
                [&] { s.play_from_locator = !s.play_from_locator; },
                s.play_from_locator
                    ? "Play always starts at the locator. Click to continue from where playback stopped instead."
                    : "Play continues from where it stopped. Click to always start at the locator.",
                false);
    flat_button(r, t, "FROM LOOP", s.play_from_loop, theme::accent(t), 70, [&] { s.play_from_loop = !s.play_from_loop; },
                s.play_from_loop ? "With the loop on, play always starts at the loop start. Click to turn off."
                                 : "Off. Click so that, with the loop on, play always starts at the loop start.",
                false);
    flat_button(r, t, "DELAY COMP", a.project.delay_comp, theme::accent(t), 74,
                [&] { a.session.toggle_delay_comp(); }, a.delay_comp_tip(), false);
}

// The time display.
void ControlBar::time_box(gui::Ui& r) const {
    time_display(c, r);
}

// The tempo.
void ControlBar::tempo_box(gui::Ui& r) const {
    // The label takes the full 22 points of height so that its middle line matches that of the
    // fields beside it, and not just the height of its letters.
    const Vec2 bs = studio::measure(r.ctx(), "BPM", "proportional", 10);
    const Rect lr = r.allocate_space({bs.x, 22});
    studio::text(canvas(r, t), {lr.min.x, lr.center().y}, {HAlign::Left, VAlign::Center}, "BPM", "proportional", 10, label_grey);
    tempo_controls(c, r, light ? theme::rgba(0x191A1C) : theme::grey(t, 8), light ? theme::rgba(0x78797B) : theme::grey(t, 0), 12,
                   light ? theme::rgba(0x191A1C) : theme::grey(t, 9));
}

// The snap, and the repeats of a sample dropped in the arranger.
void ControlBar::snap_and_array(gui::Ui& r) const {
    auto& s = a.settings;
    const Rect lr = r.allocate_space({studio::measure(r.ctx(), "SNAP", "proportional", 10).x, 22});
    studio::text(canvas(r, t), {lr.min.x, lr.center().y}, {HAlign::Left, VAlign::Center}, "SNAP", "proportional", 10,
                 label_grey);
    // The sizes in this part (the labels at 10 points, the chooser's 84, the space of 8 and the
    // three keys) are added up again in snap_group_width; a change here must be made there too, or
    // the fit of the bar is reckoned with a wrong width.
    gui::Response ch = r.allocate(r.make_id("snap-chooser"), {84, 22}, gui::Sense::Click);
    r.painter().rect_filled(ch.rect, gui::Corners::same(t.widget_radius), ch.hovered ? theme::grey(t, 6) : theme::grey(t, 5));
    studio::text(canvas(r, t), {ch.rect.min.x + 8, ch.rect.center().y}, {HAlign::Left, VAlign::Center},
                 menus::snap_label(a.session.snap), "proportional", 11, theme::grey(t, 8));
    popup_below(c, ch, Popups::Snap);
    r.add_space(8);
    const gui::Response ar =
        r.allocate(r.make_id("array-label"), {studio::measure(r.ctx(), "ARRAY", "proportional", 10).x, 22}, gui::Sense::Hover);
    studio::text(canvas(r, t), {ar.rect.min.x, ar.rect.center().y}, {HAlign::Left, VAlign::Center}, "ARRAY", "proportional",
                 10, label_grey);
    r.ctx().hover_text(ar, "Sample array drop: repeats of a sample dropped in the arranger");
    for (const auto& k : ARRAY_KEYS)
        flat_button(r, t, k.flat, s.drop_array == k.value, theme::accent(t), 0,
                    [&, v = k.value] {
                        // The lambda has its own copy of the value, and clears the pending array
                        // along with the change of style, as hw_follow does.
                        s.drop_array = v;
                        a.droprep.reset();
                    },
                    k.hover, false);
}

// Following the playhead, playing from the computer keyboard, and the MIDI activity dot.
void ControlBar::follow_and_keys(gui::Ui& r) const {
    flat_button(r, t, "Follow", a.follow_playhead, theme::accent(t), 0, [&] { a.follow_playhead = !a.follow_playhead; },
                "Scroll with the playhead", false);
    flat_button(r, t, "Keys", a.keyboard_play, theme::accent(t), 0, [&] { a.keyboard_play = !a.keyboard_play; },
                "Play the selected instrument from the computer keyboard: A\u2013K are the notes, Z/X change octave", false);
    // The dot takes the activity by exchange, like midi_light. The two don't compete for it, since
    // a frame draws one of the two bars.
    const Rect dot = r.allocate_space({10, 22});
    const bool seen = a.midi->activity.exchange(0) != 0;
    r.painter().circle_filled(dot.center(), 4, seen ? theme::rgba(t.good) : theme::grey(t, 6));
    if (seen) r.ctx().request_repaint();
}

// More: the groups the bar has no room for.
void ControlBar::more_key(gui::Ui& r) const {
    // The key sets just the open popup and its anchor; more_popup, the one with the hardware keys,
    // isn't used in this look. The groups that were left out can be read from pop.fit, which
    // control_bar stores in the same frame.
    const Vec2 ts = studio::measure(r.ctx(), "More", "proportional", 12.5f);
    gui::Response m = r.allocate(r.make_id("more"), {ts.x + 14, 22}, gui::Sense::Click);
    if (m.hovered || c.pop.open == Popups::More) r.painter().rect_filled(m.rect, gui::Corners::same(4), theme::grey(t, 6));
    studio::text(canvas(r, t), m.rect.center(), {HAlign::Center, VAlign::Center}, "More", "proportional", 12.5f,
                 light ? theme::rgba(0x191A1C) : theme::grey(t, 8));
    popup_below(c, m, Popups::More);
}

// The controller's button.
void ControlBar::controller_key(gui::Ui& r) const {
    wmc::button_ui(a, r, t, false, c.kit);
}


// What the snap and array group takes in the flat bar's fonts: its space,
// the two labels, the chooser and the three keys, with the row's spacing
// between its items.
float snap_group_width(gui::Context& ctx) {
    // The first 8 is the space control_bar puts before the group and the second the space between
    // the chooser and ARRAY. It is measured and not a constant because the theme's font decides
    // how wide the words are.
    float w = 8 + studio::measure(ctx, "SNAP", "proportional", 10).x + 84 + 8 + studio::measure(ctx, "ARRAY", "proportional", 10).x;
    // The 10 points are the side margins that flat_button adds to its text; with a minimum width
    // of 0 this is exactly a key's width.
    for (const auto& k : ARRAY_KEYS) w += studio::measure(ctx, k.flat, "proportional", 9.5f).x + 10;
    // Six items (two labels, the chooser and three keys) count with a gap of 4 points each, 24 in
    // all.
    return w + 6 * 4;
}

// Works out the fit before drawing from the bar's width and the measured snap group, so unlike
// top_strip it doesn't depend on what the last frame drew.
void control_bar(Chrome& c, gui::Ui& ui, const Rect& area) {
    const theme::Theme& t = c.t;
    app::App& a = c.a;
    const bool light = std::string_view(t.key) == "graphite";
    if (light) {
        // the console covers the bar's margins and no more: the row's
        // area grown by them is the bar itself
        studio::vgrad(ui.painter(), area, theme::rgba(0x919294), theme::rgba(0x808183));
        ui.painter().line({area.min.x, area.max.y - 0.5f}, {area.max.x, area.max.y - 0.5f}, {1.0f, theme::rgba(0x191A1C)});
    }
    const Rect inner{{area.min.x + 10, area.min.y + 6}, {area.max.x - 10, area.max.y - 6}};
    const menus::Fit fit = menus::control_bar_fit(inner.width(), snap_group_width(ui.ctx()));
    c.pop.fit = fit;
    const float dsp = menus::shown_load(a);
    c.pop.dsp = dsp;
    const Rgba label_grey = light ? theme::rgba(0x404143) : theme::grey(t, 10);
    ui.child(inner, "control-bar", [&](gui::Ui& box) {
        const Rect used = box.horizontal([&](gui::Ui& row) {
            row.style().spacing = {4, 4};
            theme::control_bar_fonts(row.style(), t);
            const ControlBar b{c, t, a, light, label_grey, dsp, inner, row};
            // the panel toggles, the controller's button first
            b.centred(22, &ControlBar::controller_key);
            // The group numbers here are those of menus::control_bar_fit and differ from the
            // hardware strip's: 0 dock, 1 panels, 2 record modes, 3 snap and array, 4 meter and
            // load, 5 follow and keys, 6 the name. Index 4, for one, means the record keys over
            // there.
            if (fit.group[4]) b.centred(14, &ControlBar::meter_and_load);
            if (fit.group[0]) b.centred(22, &ControlBar::dock_keys);
            if (fit.group[1]) b.centred(22, &ControlBar::panel_keys);
            row.add_space(6);
            if (fit.group[6]) {
                b.centred(18, &ControlBar::wordmark);
                row.add_space(8);
            }
            b.centred(22, &ControlBar::menu_row);
            row.add_space(12);
            {
                // a separator in a space of 6 points, its line in the middle
                const Rect sep = row.allocate_space({6, inner.height()});
                // A line of 1 point is drawn from its middle, so the half point makes it cover one
                // column of pixels and not blur over two at a scale of 1.
                const float x = std::round(sep.center().x) + 0.5f;
                row.painter().line({x, sep.min.y + 4}, {x, sep.max.y - 4}, {1.0f, theme::grey(t, 6)});
            }
            b.centred(28, &ControlBar::transport_row);
            if (fit.group[2]) b.centred(22, &ControlBar::record_modes);
            row.add_space(6);
            b.centred(light ? 40 : 30, &ControlBar::time_box);
            row.add_space(6);
            b.centred(22, &ControlBar::tempo_box);
            if (fit.group[3]) {
                row.add_space(8);
                b.centred(22, &ControlBar::snap_and_array);
            }
            if (fit.group[5]) b.centred(22, &ControlBar::follow_and_keys);
            // The key is drawn when at least one group was left out, and its own space comes with
            // it, so a bar that shows everything has no gap at its end.
            if (!fit.all) {
                row.add_space(6);
                b.centred(22, &ControlBar::more_key);
            }
        });
        c.pop.bar_room = inner.max.x - used.max.x;
    });
}

// ---- status line, side strips, dock, tracks

void status_row(Chrome& c, gui::Ui& ui, const Rect& area) {
    const app::App& a = c.a;
    const theme::Theme& t = c.t;
    if (c.hw) studio::strip(canvas(ui, t), area, 30, 20);
    const Rect inner = c.hw ? Rect{{area.min.x + 14, area.min.y + 3}, {area.max.x - 14, area.max.y - 3}}
                            : Rect{{area.min.x + 10, area.min.y + 3}, {area.max.x - 10, area.max.y - 3}};
    const studio::Canvas cv = canvas(ui, t);
    const float size = c.hw ? 10.5f : 11.0f;
    const Rgba grey = c.hw ? theme::gc(t, 128, 128, 128) : theme::grey(t, 10);
    float x = inner.min.x;
    // The spinner is a line of 10 points that turns by 6 radians a second, about one turn in 1.05
    // s. It moves just because a repaint is asked for 30 times a second while something loads.
    if (a.loading > 0) {
        const float ang = float(ui.ctx().time()) * 6.0f;
        const Vec2 ctr{x + 6, inner.center().y};
        ui.painter().line({ctr.x + 5 * std::cos(ang), ctr.y + 5 * std::sin(ang)}, {ctr.x - 5 * std::cos(ang), ctr.y - 5 * std::sin(ang)},
                          {1.5f, grey});
        x += 16;
        ui.ctx().request_repaint_after(1.0 / 30.0);
    }
    studio::text(cv, {x, inner.center().y}, {HAlign::Left, VAlign::Center}, a.status, "proportional", 11,
                 c.hw ? theme::gc(t, 176, 176, 176) : theme::grey(t, 9));
    // The entries at the right are set from the edge inwards: `r` is the right end for the next
    // one and moves left by the text's width and 14 points. The first call is therefore the
    // outermost, and an empty text leaves no gap.
    float r = inner.max.x;
    auto right = [&](const std::string& s, Rgba col) {
        if (s.empty()) return;
        const Vec2 sz = studio::text(cv, {r, inner.center().y}, {HAlign::Right, VAlign::Center}, s, "proportional", size, col);
        r -= sz.x + 14;
    };
    // The output shows its device or, without one, its error. The input's name and error are
    // tested apart, so both can stand in the line together.
    if (a.audio) right(a.audio->device, grey);
    else if (a.output_error) right(*a.output_error, theme::rgba(t.error));
    if (a.input) right("In: " + a.input->name(), grey);
    if (a.input_error) right(*a.input_error, theme::rgba(t.error));
    right(project_label(a.project_path, a.project.sample_rate), grey);
}

// The inside of a hidden panel's strip: 2 points in at the sides, 6 at the
// top and the bottom.
Rect strip_inner(const Rect& r) { return {{r.min.x + 2, r.min.y + 6}, {r.max.x - 2, r.max.y - 6}}; }

// A hidden panel's strip: "»" and its name in a column of letters; a click shows it.
// Where its letters stand: from the strip's top (52 points below it), 52
// points below the foot of the "»" button (a button's height at 13 points),
// or as a block centred 40 points below that foot.
enum class StripLetters : std::uint8_t { FromTop, BelowButton, CentredUnderButton };
bool side_strip(Chrome& c, gui::Ui& ui, const Rect& area, std::string_view word, std::string_view key, const char* hover,
                StripLetters place = StripLetters::FromTop) {
    // `area` has been through strip_inner, so it is grown by the same 2 and 6 points here to cover
    // the whole strip again; the two sets of numbers belong together.
    if (c.hw) studio::strip(canvas(ui, c.t), {{area.min.x - 2, area.min.y - 6}, {area.max.x + 2, area.max.y + 6}}, 34, 22);
    gui::Response r = ui.interact(ui.make_id(key), area, gui::Sense::Click);
    const studio::Canvas cv = canvas(ui, c.t);
    const std::vector<std::string> letters = skin::chars_of(word);
    // The height a button with this sign would have, worked out from its text and the style's
    // padding. The letters are placed by it although no real button is drawn: the whole strip is
    // what takes the click.
    const float button_h = studio::measure(ui.ctx(), "\u00BB", "proportional", 13).y + 2 * ui.style().button_padding.y;
    const float mark_y = place != StripLetters::FromTop ? area.min.y + button_h * 0.5f : area.min.y + 14;
    studio::text(cv, {area.center().x, mark_y}, {HAlign::Center, VAlign::Center}, "\u00BB", "proportional", 13,
                 theme::grey(c.t, 9));
    const Rgba col = c.hw ? theme::gc(c.t, 150, 150, 150) : theme::grey(c.t, 10);
    // letters 12 points apart: the block's middle lies 6 points a letter past the first's centre
    const float block_mid = 6.0f * float(letters.size() > 0 ? letters.size() - 1 : 0);
    // y is the middle of the first letter. BROWSER has 7 letters, so block_mid is 36 and the first
    // stands 40 - 36 = 4 points below the button's foot, which puts the fourth, the middle one, at
    // 40.
    float y = place == StripLetters::CentredUnderButton ? area.min.y + button_h + 40 - block_mid
              : place == StripLetters::BelowButton      ? area.min.y + button_h + 52
                                                        : area.min.y + 52;
    for (const auto& ch : letters) {
        studio::text(cv, {area.center().x, y}, {HAlign::Center, VAlign::Center}, ch, "proportional", 9.5f, col);
        y += 12;
    }
    ui.ctx().hover_text(r, hover);
    if (r.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
    return r.clicked;
}

void dock(Chrome& c, gui::Ui& ui, const Rect& area) {
    app::App& a = c.a;
    const theme::Theme& t = c.t;
    const studio::Canvas cv = canvas(ui, t);
    // The editor's side is a chain in which the first that has something to show ends it: the
    // mixer's inspector, then the audio editor when its page 3 is chosen and a toolkit is there,
    // and last a hint in the middle.
    if (a.dock_view == 1) {
        if (mixer::inspector(a, ui, area, t, c.kit)) return;
        if (a.editor_page == 3 && c.kit && ui::warp_ui::audio_editor(a, ui, *c.kit, t, area).shown) return;
        std::string what = "Select a track to see its instrument and channel here";
        // The selection holds an id and the track may be gone from the project, so the lookup is
        // tested; the general hint then stays.
        if (a.selected_track)
            if (const auto* tr = a.project.track(*a.selected_track)) what = tr->name + ": its editor opens here";
        studio::text(cv, area.center(), {HAlign::Center, VAlign::Center}, what, "proportional", 12, theme::grey(t, 10));
        return;
    }
    // With the mixer in its own window the dock shows a note and a button and doesn't draw the
    // mixer a second time. This function doesn't close the window: the button clears the setting,
    // and the next frame draws the mixer here.
    if (a.settings.mixer_window) {
        ui.child(area, "mixer-away", [&](gui::Ui& col) {
            col.add_space(area.height() * 0.5f - 24);
            const Vec2 ls = studio::measure(col.ctx(), "The mixer is in its own window", "proportional", 13);
            const Rect l = col.allocate_space({area.width(), ls.y});
            studio::text(cv, {l.center().x, l.min.y}, {HAlign::Center, VAlign::Top}, "The mixer is in its own window", "proportional", 13,
                         theme::grey(t, 9));
            // The button's size is worked out from its text and padding before it exists, because
            // the row fills from the left and the button is centred by the space put before it.
            const Vec2 bs = col.text_size("Bring it back here") + col.style().button_padding * 2.0f;
            col.add_space(4);
            col.horizontal([&](gui::Ui& r) {
                r.add_space((area.width() - bs.x) * 0.5f);
                if (r.button("Bring it back here").clicked) a.settings.mixer_window = false;
            });
        });
        return;
    }
    mixer::mixer(a, ui, area, t, c.kit);
}

// A fixed height for the dock, when one is set: the demo reel's, else TDL_BOTTOM's.
std::optional<float> fixed_dock_height() {
    // 0 stands for no height set by the reel, which wins over the variable. The variable counts
    // when it is a finite number above 0, so a bad value leaves the dock free to be dragged.
    if (const float r = reel::BOTTOM.load(); r != 0) return r;
    if (const auto v = scripted::env_number("TDL_BOTTOM"); v && std::isfinite(*v) && *v > 0) return float(*v);
    return std::nullopt;
}

// The dock's height: a fixed one, else the height its top edge was dragged
// to (390 at first, 160 to 900), leaving room above it for the arrangement.
float dock_height(gui::Context& ctx, float room) {
    // The dragged height is looked up with find, which leaves the context as it is; dock_edge is
    // what creates the entry. Until then, or while it holds 0, the default counts.
    float h = DOCK_DEFAULT;
    if (const auto fixed = fixed_dock_height()) h = *fixed;
    else if (const float* dragged = ctx.find<float>(gui::Id::root().with("dock-height"), true); dragged && *dragged > 0)
        h = *dragged;
    // At least 80 points stay for the arrangement: with a room of 400 the dock gets at most 320,
    // however tall it was dragged. The inner max keeps the bounds of the clamp in order when the
    // room is below 80, and the dock then has no height.
    return std::clamp(h, 0.0f, std::max(room - 80.0f, 0.0f));
}

// The dock's top edge, dragged up or down, makes it taller or lower.
void dock_edge(gui::Ui& ui, const Rect& dock, float room) {
    // A fixed height would ignore the drag, so the edge isn't offered at all.
    if (fixed_dock_height()) return;
    float& h = ui.ctx().data<float>(gui::Id::root().with("dock-height"), true);
    // The handle is 6 points high and lies half over the arrangement, half over the dock. It gets
    // the height now shown and, by reference, the stored one, as the two differ when a small
    // window holds the dock down.
    panel_edge(ui, "dock-edge", {{dock.min.x, dock.min.y - 3}, {dock.max.x, dock.min.y + 3}}, false, dock.height(), h, DOCK_MIN,
               std::min(DOCK_MAX, room - 80.0f));
}

// The side inspector's width: 250 at first, its right edge dragged between
// 210 and 380, and narrower where the window leaves the arrangement less
// than its room beside `beside` (what the browser takes at least).
float inspector_width(gui::Ui& ui, const Rect& area, float beside) {
    float& w = ui.ctx().data<float>(gui::Id::root().with("inspector-width"), true);
    if (w <= 0) w = INSPECTOR_DEFAULT;
    // The upper limit shrinks with the window but not below the minimum, so the inspector keeps
    // its smallest width even where the arrangement gets less than its room.
    const float hi = std::max(std::min(INSPECTOR_MAX, area.width() - beside - ARRANGE_ROOM), INSPECTOR_MIN);
    // The limit is applied to a copy. The stored width isn't cut by this line, so an inspector
    // made narrow by a small window can get its width back when the window grows.
    const float shown = std::clamp(w, INSPECTOR_MIN, hi);
    const float x = area.min.x + shown;
    panel_edge(ui, "inspector-edge", {{x - 3, area.min.y}, {x + 3, area.max.y}}, true, shown, w, INSPECTOR_MIN, hi);
    // Clamped a second time because the edge has w by reference and may have moved it since
    // `shown` was worked out; this way the drag shows in the same frame.
    return std::clamp(w, INSPECTOR_MIN, hi);
}

// Opens a menu for a scripted view: TDL_MENU names it ("shortcuts": the
// keyboard-shortcut window; "group" and "folder": the group settings of the
// first two tracks and the dialog that puts them in a folder).
void scripted_menu(app::App& a, Popups& pop, gui::Context& ctx) {
    const char* v = std::getenv("TDL_MENU");
    // The variable acts on the first passes alone, so a menu opened by it can be closed afterwards
    // and doesn't come back.
    if (!v || ctx.pass() > 3) return;
    const std::string s = v;
    if (s == "shortcuts") a.show_shortcuts = true;
    // the group settings of the first two tracks, or putting them in a folder
    if ((s == "group" || s == "folder") && a.project.tracks.size() >= 2 && ctx.pass() == 1) {
        const std::vector<std::uint64_t> ids = {a.project.tracks[0].id, a.project.tracks[1].id};
        if (s == "folder") {
            a.folder_dialog = app::FolderDialog{ids, "Folder", false};
        } else {
            // This branch runs on pass 1 only; on each further pass another group would be made.
            // The new group's id goes to group_window, which opens its settings.
            a.selection_to_session();
            const std::uint64_t g = a.session.new_group(ids);
            a.selection_from_session();
            a.session.group_window = g;
        }
    }
    // Pairs the names the variable may have with the popups. A name not in the list, "shortcuts"
    // and "group" among them, opens no popup here.
    const std::pair<const char*, int> names[] = {{"file", Popups::File}, {"edit", Popups::Edit}, {"view", Popups::View},
                                                 {"track", Popups::Track}, {"help", Popups::Help}, {"more", Popups::More},
                                                 {"snap", Popups::Snap}};
    for (const auto& [n, w] : names)
        if (s == n && pop.open != w) {
            pop.open = w;
            pop.fresh = true;
        }
}

}  // namespace

void main_view(app::App& a, gui::Ui& ui, const theme::Theme& t, Toolkit* kit) {
    // The popup state is taken by reference and used through the whole frame: the top bar may open
    // or close a popup near the end, and the code after it sees the change.
    Popups& pop = ui.ctx().data<Popups>(popups_id(), true);
    scripted_menu(a, pop, ui.ctx());
    mixer::follow_selection(a, ui.ctx());  // every frame, the dock shown or not
    instrument_ui::tick_audition(a, ui.ctx());  // a clicked note stops on time, shown or not
    briskbeat_ui::tick_audition(a, ui.ctx());   // and so does a pad of the drum machine's editor
    instrument_ui::tick_patch_audition(a, ui.ctx());  // a picked patch's chord or phrase, shown or not
    // The look is read from the theme once here; the functions that take a Chrome go by `hw` and
    // don't ask the theme again.
    Chrome c{a, t, pop, t.tone.hardware_look, kit};
    // TDL_MORE: the hardware row's overflow popup open for scripted views
    if (c.hw && std::getenv("TDL_MORE") && ui.ctx().pass() <= 40 && pop.open != Popups::More) {
        // Repeated over the first 40 passes, because the end of a pass closes the popup when the
        // row drew no MORE key, and the row needs some passes until its measured widths settle.
        pop.open = Popups::More;
        pop.fresh = true;
    }
    // while the hardware row's popup is open, the panels under it take no pointer
    const auto keep_blocked = ui.ctx().blocked;
    const bool hw_more = c.hw && pop.open == Popups::More;
    // A popup opened before its first layout has no valid box from this opening, so it blocks
    // nothing yet. The lambda keeps a copy of the box and asks the earlier filter too, so the
    // caller's own blocking goes on working.
    if (hw_more && !pop.fresh)
        ui.ctx().blocked = [keep_blocked, box = more_box(ui.ctx()).box](Vec2 p) {
            return box.contains(p) || (keep_blocked && keep_blocked(p));
        };
    const Rect all = ui.max_rect();
    const gui::Painter& p = ui.painter();
    p.rect_filled(all, {}, theme::grey(t, 0));

    // The hardware and the graphite look need 54 points for their taller displays; control_bar and
    // top_strip take their margins off this height.
    const float top_h = c.hw || std::string_view(t.key) == "graphite" ? 54.0f : 46.0f;
    const float status_h = c.hw ? 24.0f : 22.0f;
    // in full screen the system's menu bar slides down over the window's
    // top: 30 points of the window's ground are left clear for it
    const float spacer = a.full_screen ? FULL_SCREEN_SPACER : 0.0f;
    const Rect top{{all.min.x, all.min.y + spacer}, {all.max.x, all.min.y + spacer + top_h}};
    const Rect status{{all.min.x, all.max.y - status_h}, all.max};
    // the settings follow the panels
    a.settings.hide_browser = !a.show_browser;
    a.settings.show_side_inspector = a.show_inspector;

    // `left` is the edge up to which the width is used up. Each panel starts there and moves it to
    // its own right side, so the order of the blocks below is the order on the screen.
    float left = all.min.x;
    const float body_top = top.max.y, body_bottom = status.min.y;
    // the mixer in a window of its own lies over the panels, which take no pointer under it
    const Rect mixer_box{{all.min.x, body_top}, {all.max.x, body_bottom}};
    // (a popup opened from them, the dock's add-effect menu say, lies over
    // the window and keeps the pointer)
    const auto keep_panels_blocked = ui.ctx().panels_blocked;
    // Needed just while the mixer's window is drawn inside this one. `panels_blocked` is used and
    // not `blocked`, because popups that lie over the window must keep the pointer.
    if (a.settings.mixer_window && !mixer_apart()) {
        const auto under = ui.ctx().panels_blocked;
        ui.ctx().panels_blocked = [under, mixer_box](Vec2 q) { return mixer_box.contains(q) || (under && under(q)); };
    }
    const Rgba side_fill = theme::grey(t, 1), line = theme::grey(t, 11);
    // the inspector, or its strip
    {
        // The least the browser will take beside the inspector: 20 points as a strip, its minimum
        // when it is the panel that can be resized, else its fixed width. inspector_width uses it
        // to leave the arrangement its room.
        const float beside = !a.show_browser ? 20.0f : a.browser_panel ? BROWSER_MIN : BROWSER_DEFAULT;
        const float w = a.show_inspector ? inspector_width(ui, {{left, body_top}, {all.max.x, body_bottom}}, beside) : 20.0f;
        const Rect r{{left, body_top}, {left + w, body_bottom}};
        p.rect_filled(r, {}, side_fill);
        if (a.show_inspector) {
            if (kit) side_inspector::show(a, ui.ctx(), *kit, t, r.shrink(1));
        } else if (side_strip(c, ui, strip_inner(r), "INSPECTOR", "inspector-strip", "Show the inspector (Ctrl+Alt+I)", StripLetters::BelowButton)) {
            // The width was settled above with the strip's 20 points, so the panel itself appears
            // on the next frame.
            a.show_inspector = true;
        }
        p.line({r.max.x - 0.5f, r.min.y}, {r.max.x - 0.5f, r.max.y}, {1.0f, line});
        left = r.max.x;
    }
    // the browser, or its strip
    if (a.browser_panel) {
        // browser_side is called whether the browser is shown or not and returns the width it
        // took, which moves the edge on.
        left += browser_side(a, ui, {{left, body_top}, {all.max.x, body_bottom}}, t, kit);
    } else {
        if (!a.show_browser) {
            const Rect r{{left, body_top}, {left + 20, body_bottom}};
            p.rect_filled(r, {}, side_fill);
            if (side_strip(c, ui, strip_inner(r), "BROWSER", "browser-strip", "Show the browser (Ctrl+Alt+B)", StripLetters::CentredUnderButton))
                a.show_browser = true;
            p.line({r.max.x - 0.5f, r.min.y}, {r.max.x - 0.5f, r.max.y}, {1.0f, line});
            left = r.max.x;
        }
        // Tested anew and not as an else of the strip: a click on the strip sets the flag above,
        // and the panel is then drawn in the same frame to the right of the strip.
        if (a.show_browser) {
            const Rect r{{left, body_top}, {left + BROWSER_DEFAULT, body_bottom}};
            p.rect_filled(r, {}, side_fill);
            studio::text(canvas(ui, t), {r.min.x + 10, r.min.y + 10}, {}, "Browser", "proportional", 13, theme::grey(t, 8));
            p.line({r.max.x - 0.5f, r.min.y}, {r.max.x - 0.5f, r.max.y}, {1.0f, line});
            left = r.max.x;
        }
    }
    // The dock, when open, lowers this to its top edge. `lanes` and `rows` are filled by the
    // arrangement and kept out here because droprep_draw needs them after the top bar is drawn.
    float centre_bottom = body_bottom;
    Lanes lanes;
    Rows rows;
    if (a.dock_open) {
        const float room = body_bottom - body_top;
        const float h = dock_height(ui.ctx(), room);
        // The dock starts at `left`, so it lies under the arrangement and not under the side
        // panels, which reach down to the status line.
        const Rect r{{left, body_bottom - h}, {all.max.x, body_bottom}};
        // the edge takes the press before the panels on either side of it
        dock_edge(ui, r, room);
        const bool graphite = std::string_view(t.key) == "graphite";
        p.rect_filled(r, {}, !t.dark ? theme::grey(t, 0) : graphite ? theme::rgba(0x28292B) : theme::grey(t, 1));
        p.line({r.min.x, r.min.y + 0.5f}, {r.max.x, r.min.y + 0.5f}, {1.0f, line});
        dock(c, ui, r);
        centre_bottom = r.min.y;
    }
    {
        const Rect r{{left, body_top}, {all.max.x, centre_bottom}};
        p.rect_filled(r, {}, theme::grey(t, 3));
        // the arrangement: ruler, headers and clip lanes, cut off where a tall dock begins
        gui::Ui centre(ui.ctx(), p.with_clip(r), ui.max_rect(), ui.id(), ui.style());
        // The arrangement goes through `disabled` so that it takes no input when this view is
        // disabled. The opacity is 1 for that step, as fading a second time would make it too
        // pale, and is set back inside so that single disabled controls in it still fade.
        const float fade = centre.style().disabled_opacity;
        centre.style().disabled_opacity = 1.0f;  // the painter is faded already when this view is
        arrange::Shown shown;
        centre.disabled(!ui.enabled(), [&](gui::Ui& u) {
            u.style().disabled_opacity = fade;
            shown = arrange::show(a, u, t, r, kit);
        });
        // Where the lanes and rows ended up in this frame; the sample array drawn at the end is
        // placed by them and so follows the scroll without a frame's delay.
        lanes = shown.lanes;
        rows = {shown.rows, shown.content_bottom};
    }
    p.rect_filled(status, {}, theme::grey(t, 0));
    p.line({status.min.x, status.min.y + 0.5f}, {status.max.x, status.min.y + 0.5f}, {1.0f, line});
    status_row(c, ui, status);
    // the top bar last: its popups' anchors are fresh for the toolkit
    p.rect_filled(top, {}, theme::grey(t, 0));
    if (c.hw) top_strip(c, ui, top);
    else control_bar(c, ui, top);
    // The line under the bar comes after it because the bar paints its whole area.
    p.line({top.min.x, top.max.y - 0.5f}, {top.max.x, top.max.y - 0.5f}, {1.0f, line});
    // Drawn after the panels and the top bar so that it lies over them, but still under the
    // pointer filters, which are lifted next.
    droprep_draw(a, ui, t, lanes, rows);
    // Both filters go before the windows below are drawn. Left in place they would take the
    // pointer from the mixer's window and from the MORE popup, whose own areas they block.
    ui.ctx().blocked = keep_blocked;
    ui.ctx().panels_blocked = keep_panels_blocked;
    // The same test as the one that set the filter above; the two have to stay alike, or the
    // panels would be blocked with no window over them.
    if (a.settings.mixer_window && !mixer_apart()) mixer::window(a, ui, mixer_box, t, kit);
    // the strip menus' windows: the parts of a strip to load, save and open panels
    if (kit) {
        // TDL_STRIPLOAD: the window opened once at start with a bus's strip
        static bool strip_asked = false;
        // The flag is static and is set on the first frame with a toolkit, with or without the
        // variable, so the variable is looked at once per run.
        if (!strip_asked && std::getenv("TDL_STRIPLOAD")) mixer::ask_bus_strip(a, ui.ctx());
        strip_asked = true;
        // Called in each frame with a toolkit and after the panels, so the windows and file panels
        // lie over them and go on working when the panel that opened them is hidden.
        mixer::strip_window(a, ui.ctx(), *kit);
        mixer::file_panels(a, ui.ctx(), *kit, t);
        tutora_ui::file_dialogs(ui.ctx(), *kit, t);
    }
    // The state is read again and not taken from `hw_more`, as the MORE key may have been clicked
    // in this frame. It runs after top_strip because it needs the key's anchor, the fit and
    // `more_key` from it.
    if (c.hw && pop.open == Popups::More) {
        if (c.more_key) more_popup(c, ui);
        else pop.open = Popups::None;  // everything fits again
    }
    // While the song plays nothing else need ask for a new frame, so one is requested 30 times a
    // second to move the playhead, the time and the meters.
    if (a.shared->playing.load()) ui.ctx().request_repaint_after(1.0 / 30.0);
}

// Uses find for the popups, so asking before the first frame creates no state. The box is the one
// from the last layout and is given just while MORE is the open popup; a closed popup's old box
// isn't returned.
std::optional<gui::Rect> more_popup_box(gui::Context& ctx) {
    const Popups* pop = ctx.find<Popups>(popups_id(), true);
    if (!pop || pop->open != Popups::More) return std::nullopt;
    return more_box(ctx).box;
}

// Just a single dropped file counts, and the ending is compared with its case, so "song.TDL" isn't
// taken. The length test turns away a path that is nothing but the ending.
bool opens_project(const gui::Drop& d) { return d.paths.size() == 1 && d.paths[0].size() > 4 && d.paths[0].ends_with(".tdl"); }

// Paints two patches on black at half strength by two different ways: white with an alpha of 128
// in the colour itself, and an opaque red through a painter at opacity 0.5. Their places are
// fixed, 200 by 100 points at 20 and 240 from the left, so their pixels can be read back from
// known spots.
void blend_probe(gui::Ui& ui) {
    const Rect all = ui.max_rect();
    ui.painter().rect_filled(all, {}, {0, 0, 0, 255});
    const Rect probe{{all.min.x + 20, all.min.y + 20}, {all.min.x + 220, all.min.y + 120}};
    ui.painter().rect_filled(probe, {}, {255, 255, 255, 128});
    const Rect half{{all.min.x + 240, all.min.y + 20}, {all.min.x + 440, all.min.y + 120}};
    ui.painter().with_opacity(0.5f).rect_filled(half, {}, {255, 0, 0, 255});
}

}  // namespace ui
