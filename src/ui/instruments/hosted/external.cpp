/*
 * Runs the editor for an external synth's panel of MIDI controls: the ports row, the panel, the
 * chosen control's settings and the presets list, all editing one record in place. `editor` is the
 * entry for a frame; it fetches the state kept in the GUI context between frames, hands it to
 * `ExtEditor` by reference, and applies a queued structural edit last, once nothing refers into
 * the list of controls. Results leave through `changed` for a value that moved, `committed` for an
 * edit to keep, and `sends` for controller numbers with their values. Selection and MIDI learn go
 * by control id rather than position, so they survive reordering. Presets are loaded and saved
 * through a copy, so a failure leaves the record as it was.
 */
#include "ui/instruments/hosted/external.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/app.hpp"
#include "app/templates.hpp"
#include "instruments/common/presets.hpp"
#include "json/file.hpp"
#include "ui/gui/menu.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/prefs/io.hpp"
#include "ui/studio.hpp"
#include "ui/themes.hpp"

namespace external_ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

namespace {

// The size of one control's cell; the offsets in `control` are measured from the cell's top and
// bottom edges, so a change here has to be checked against them and against the row height in
// `panel_height`.
constexpr float CELL_W = 60, CELL_H = 92;
constexpr std::size_t PER_ROW = 10;
// A slider's track (its centre and height), short enough that its thumb at
// either end stays clear of the name above it and the value below it.
constexpr float SLIDER_Y = 43, SLIDER_H = 48;

Rgba colour_of(const external::Control& c) { return {c.color[0], c.color[1], c.color[2], 255}; }

// The width of the range as a divisor and a scale: at least 1, so a range of one value (lo 64, hi
// 64) or a reversed one does not make the position in `control` divide by zero or turn negative.
float span_of(const external::Control& c) { return c.hi < c.lo ? 1.0f : std::max(float(c.hi) - float(c.lo), 1.0f); }

std::uint8_t held(float v, const external::Control& c) {
    const float lo = std::min<float>(c.lo, c.hi), hi = std::max<float>(c.lo, c.hi);
    return std::uint8_t(std::clamp(std::round(v), lo, hi));
}

// The editor's presets list: whether it is open, below what, and where it
// was drawn (screen points), between frames.
struct Popup {
    bool open = false;
    // In the painter's own points, unlike `drawn`, so it goes through the transform before it is
    // compared with the pointer.
    Rect anchor;
    // Used by the next frame to keep the pointer from what lies under the list; empty while the
    // list is closed, so it then blocks nothing.
    Rect drawn = Rect::nothing();
    bool presets_asked = false;  // open the presets list at its button, typing in its name field
};
// Keyed by track, so two tracks' editors do not share an open list.
Popup& popup(gui::Context& ctx, std::uint64_t track) { return ctx.data<Popup>(device::key("ext-popup", track, 0)); }

// Takes a strip 20 points high, the height of the keys beside it, and centres the text in it so
// that a row of captions and keys lines up. The 2 points added to the width are counted again
// where the colour rows indent themselves.
void caption(gui::Ui& ui, std::string_view text, float size) {
    const studio::Canvas cv{ui.painter(), ui.ctx(), device::plain_theme()};
    const Vec2 m = studio::measure(ui.ctx(), text, "proportional", size);
    const Rect r = ui.allocate_space({m.x + 2, 20});
    studio::text(cv, {r.min.x, r.center().y}, {HAlign::Left, VAlign::Center}, text, "proportional", size, device::text());
}

// A typed level ("-6", "2.5", "-3,5"), or nothing while it is no number yet.
std::optional<float> decibels(std::string text) {
    // Both decimal signs are accepted from the field, but the parser is given a point: "-3,5"
    // becomes "-3.5".
    std::replace(text.begin(), text.end(), ',', '.');
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // The number must use up the whole text. A lone "-" converts nothing and "1-2" stops after the
    // 1, so both give nothing and the caller leaves the level as it is.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The return level: 0.1 dB a point dragged sideways, -36 to 12 dB; a
// double click types a number instead (heard as it is typed, stored when
// the field lets the keyboard go, put back by Escape).
void gain_field(gui::Ui& ui, std::uint64_t track, float& db, bool& changed, bool& committed) {
    gui::Context& ctx = ui.ctx();
    // Holds a text while the field is open for typing and nothing while the level is a drag strip,
    // so this one value decides which of the two forms is drawn.
    auto& typing = ctx.data<std::optional<std::string>>(device::key("ext-gain-typed", track, 0));
    if (typing) {
        gui::TextFieldOptions o;
        o.width = 74;
        o.accepts = [](char32_t c) { return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-'; };
        o.max_chars = 7;
        gui::TextResponse t;
        ui.scope([&](gui::Ui& u) {
            u.style().text_size = 11;
            u.style().button_padding = {6, 3};
            t = u.text_field("ext-gain-text", *typing, o);
        });
        if (t.changed) {
            // Typed levels meet the same limits as dragged ones: "20" is heard as 12 dB. The text
            // itself is not rewritten, so typing can go on.
            if (const auto v = decibels(*typing)) db = std::clamp(*v, -36.0f, 12.0f);
            changed = true;
        }
        // Losing the keyboard ends typing: dropping the text brings the drag strip back on the
        // next frame.
        if (t.lost_focus) {
            committed = true;
            typing.reset();
        }
        return;
    }
    const Rect r = ui.allocate_space({74, 20});
    const gui::Response resp = ui.interact(device::key("ext-gain", track, 0), r, gui::Sense::ClickAndDrag);
    if (resp.dragged && resp.drag_delta.x != 0) {
        // The movement since the last frame is added to the level, so 10 points to the right raise
        // it by 1 dB, and pushing past an end is not saved up: turning back takes effect at once.
        db = std::clamp(db + resp.drag_delta.x * 0.1f, -36.0f, 12.0f);
        changed = true;
    }
    // Separate from the movement test above, since the frame in which the button is let go may
    // bring no movement of its own.
    if (resp.drag_stopped) committed = true;
    const gui::Painter& p = ui.painter();
    p.rect_filled(r, gui::Corners::same(4), device::shade(20));
    p.rect_stroke(r, gui::Corners::same(4), {1.0f, device::shade(resp.hovered || resp.dragged ? 90 : 50)});
    char b[32];
    std::snprintf(b, sizeof b, "%.1f dB", double(db));
    const studio::Canvas cv{p, ui.ctx(), device::plain_theme()};
    studio::text(cv, r.center(), {HAlign::Center, VAlign::Center}, b, "proportional", 11, device::bright_text());
    ui.ctx().hover_text(resp, "Return level: drag sideways, or double-click to type");
    if (resp.double_clicked) {
        std::snprintf(b, sizeof b, "%.1f", double(db));
        // The strip has already been drawn in this frame, so the field first appears in the next
        // one. The keyboard is asked for now under the id the field will have; the name here must
        // match the one given to `text_field` above.
        typing = b;
        ctx.focus(ui.make_id("ext-gain-text"));
    }
}

// The order of the type menu and, read from left to right, of the adding keys in the panel's title
// band.
constexpr external::Kind KINDS[] = {external::Kind::Knob, external::Kind::Slider, external::Kind::Button, external::Kind::Toggle};
// The design colours a control can take: twelve base colours (the first
// also the palette of new controls), their light and their dark forms.
constexpr theme::Rgb PALETTE[36] = {
    0xE25240, 0xEC8434, 0xE6BE3C, 0x9EC446, 0x54B868, 0x38B6A6, 0x40A0DE, 0x5670E4, 0x8C60E0, 0xC458D2, 0xE25496, 0x9696A0,
    0xF4A096, 0xF6BE8C, 0xF2DE8C, 0xC8E296, 0x9CDCAA, 0x8CDCD2, 0x96C8F0, 0xA0ACF0, 0xC4AAF0, 0xE4A4EC, 0xF4A0C8, 0xD2D2DA,
    0x962E24, 0xA0541A, 0x967818, 0x607E26, 0x287040, 0x1A7066, 0x1E6094, 0x2E3E96, 0x563496, 0x7C2E88, 0x96285C, 0x50505A};
// Splits 0xRRGGBB into the three bytes a control stores; each cast keeps the low eight bits.
// 0xE25240 gives 226, 82, 64.
std::array<std::uint8_t, 3> bytes_of(theme::Rgb c) {
    return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)};
}

// A controller number dragged sideways, 0 to 127: `changed` while it moves,
// `committed` when the drag ends (one undo step a drag). True when it moved.
bool number(gui::Ui& row, gui::Id key, std::uint8_t& v, bool& changed, bool& committed) {
    float f = v;
    bool ended = false;
    const bool moved = device::drag_value(
        row, key, f, 0, 127, 0.25f, [](float x) { return std::to_string(int(std::lround(double(x)))); }, 44, &ended);
    // Checked before the early return below, so a drag that ends in a frame without movement is
    // still committed.
    if (ended) committed = true;
    if (!moved) return false;
    // The drag works on a float, and the result is rounded and held to the seven bits a MIDI data
    // byte can carry.
    v = std::uint8_t(std::clamp(std::lround(double(f)), 0L, 127L));
    changed = true;
    return true;
}

// The MIDI learn key: the accent while it listens for this control.
bool learn_key(gui::Ui& row, gui::Id key, bool listening) {
    const std::string label = listening ? "Listening\u2026 move a knob on the synth or controller" : "MIDI learn";
    // The key is as wide as its label, so it grows while listening and pushes the keys after it to
    // the right.
    const float w = studio::measure(row.ctx(), label, "proportional", 11).x + 16;
    const gui::Response r = row.allocate(key, {w, 20}, gui::Sense::Click);
    row.painter().rect_filled(r.rect, gui::Corners::same(3), listening ? ACCENT : device::shade(r.hovered ? 52 : 40));
    const studio::Canvas cv{row.painter(), row.ctx(), device::plain_theme()};
    studio::text(cv, r.rect.center(), {HAlign::Center, VAlign::Center}, label, "proportional", 11,
                 listening ? device::on_accent() : device::shade(222));
    return r.clicked;
}

}  // namespace

// Marks the present kind and writes the picked one straight into the control. A change of kind
// moves no element of the list, so it need not wait with the structural edits.
void kind_list(gui::Menu& m, external::Kind& kind, bool& committed) {
    for (const external::Kind k : KINDS)
        if (m.item(kind_name(k), true, {}, k == kind)) {
            kind = k;
            committed = true;
        }
}

namespace {

// The selected control's box: its name, kind, controller and range, colour,
// MIDI learn, and its copy, removal and place in the panel.
void inspector(app::App& a, gui::Ui& box, external::ExtParams& rec, std::size_t index, std::uint64_t track,
               Pending& pending, bool& changed, bool& committed) {
    // This reference must stay valid to the end of the function, which is why copying, deleting
    // and moving are put into `pending` here instead of being done to the vector.
    external::Control& c = rec.controls[index];
    box.style().spacing = {0, 6};
    box.horizontal([&](gui::Ui& row) {
        caption(row, "Name", 10.5f);
        row.scope([&](gui::Ui& u) {
            u.style().text_size = 11;
            u.style().button_padding = {6, 3};
            gui::TextFieldOptions o;
            o.width = 140;
            o.max_chars = 40;
            // The control's id is part of the field's name, so choosing another control gives a
            // field of its own rather than carrying over the cursor and focus of the last one.
            const gui::TextResponse f = u.text_field("ext-name/" + std::to_string(c.id), c.name, o);
            if (f.changed) changed = true;
            if (f.lost_focus) committed = true;
        });
        caption(row, "Type", 10.5f);
        device::drop_down(row, device::key("ext-kind", track, std::uint64_t(c.id)), std::string(kind_name(c.kind)), 80,
                          [&](gui::Menu& m) { kind_list(m, c.kind, committed); });
        caption(row, "CC", 10.5f);
        number(row, device::key("ext-cc", track, 0), c.cc, changed, committed);
        caption(row, "Range", 10.5f);
        // The bound just moved wins and pushes the other along, which keeps lo at or below hi:
        // with a range of 20 to 90, dragging lo to 100 makes it 100 to 100. The next line does the
        // same the other way round.
        if (number(row, device::key("ext-lo", track, 0), c.lo, changed, committed)) c.hi = std::max(c.hi, c.lo);
        if (number(row, device::key("ext-hi", track, 0), c.hi, changed, committed)) c.lo = std::min(c.lo, c.hi);
    });
    // the colours, wrapping to the box's width after the caption
    const float room = box.available().x;
    // The width `caption` takes for the same text and size, so the wrapped rows start under the
    // first swatch. The two must change together.
    const float first = studio::measure(box.ctx(), "Colour", "proportional", 10.5f).x + 2;
    // Lives outside the rows and counts through the whole palette, each row going on where the
    // last one stopped.
    std::size_t k = 0;
    for (bool lead = true; k < std::size(PALETTE); lead = false)
        box.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 0;
            if (lead) caption(row, "Colour", 10.5f);
            else row.add_space(first);
            // At least one swatch a row, or the outer loop would not advance. With 300 points of
            // room and a caption of 44, 256 / 16 gives 16 a row, and the 36 colours fall into rows
            // of 16, 16 and 4.
            const std::size_t per = std::max<std::size_t>(1, std::size_t((room - first) / 16));
            for (std::size_t n = 0; n < per && k < std::size(PALETTE); ++n, ++k) {
                const theme::Rgb col = PALETTE[k];
                const gui::Response sw = row.allocate(device::key("ext-colour", track, std::uint64_t(k)), {16, 16}, gui::Sense::Click);
                row.painter().rect_filled(sw.rect, gui::Corners::same(3), theme::rgb(device::plain_theme(), col));
                // Compared by value with the stored bytes, so a control whose colour is not in the
                // palette shows no swatch as chosen.
                const bool on = c.color == bytes_of(col);
                if (on)
                    row.painter().rect_stroke(sw.rect.shrink(-1.5f), gui::Corners::same(3), {1.5f, device::shade(222)},
                                              gui::StrokeKind::Middle);
                if (sw.clicked) {
                    c.color = bytes_of(col);
                    committed = true;
                }
            }
        });
    // the structural edits wait in `pending` until the boxes are drawn
    box.horizontal([&](gui::Ui& row) {
        // Both the track and the control must match, since control ids start from 1 in each list
        // and the same id can occur on another track.
        const bool listening = a.learn && a.learn->track == track && a.learn->control == c.id;
        if (learn_key(row, device::key("ext-learn", track, 0), listening)) pending = learn_action(track, c.id, listening);
        if (device::button(row, "Duplicate").clicked) {
            external::Control copy = c;
            // A placeholder: `append_copy` gives the real id when the edit is applied.
            copy.id = 0;
            pending = duplicate_action(std::move(copy));
            committed = true;
        }
        if (device::button(row, "Delete").clicked) {
            pending = delete_action(c.id);
            committed = true;
        }
        // the first control has no way left: its key does nothing
        const gui::Response left = device::button(row, "\u25C0");
        row.ctx().hover_text(left, "Move left");
        if (left.clicked && index > 0) {
            pending = move_left_action(index);
            committed = true;
        }
        const gui::Response right = device::button(row, "\u25B6");
        row.ctx().hover_text(right, "Move right");
        if (right.clicked) {
            pending = move_right_action(index);
            committed = true;
        }
    });
}

// One past the largest id of the list (1 for an empty one).
std::uint32_t next_id(const std::vector<external::Control>& controls) {
    // Starts past the largest id in use, so gaps are not filled: ids 1 and 4 give 5. If the
    // control with the largest id is deleted, its number can be given out again, so references to
    // an id should be cleared on deletion, as `apply` does for the selection and learning.
    std::uint32_t id = 1;
    for (const auto& c : controls) id = std::max(id, c.id + 1);
    return id;
}

// Takes the copy by value, so the source may be an element of this same vector: push_back can move
// the elements, and a reference into them would no longer hold. Range, colour, controller number
// and value are kept; id and name change, "Knob 3" becoming "Knob 3 copy".
std::uint32_t append_copy(std::vector<external::Control>& controls, external::Control copy) {
    copy.id = next_id(controls);
    copy.name += " copy";
    controls.push_back(std::move(copy));
    return controls.back().id;
}

}  // namespace

const char* kind_name(external::Kind k) {
    switch (k) {
        case external::Kind::Knob: return "Knob";
        case external::Kind::Slider: return "Slider";
        case external::Kind::Button: return "Button";
        case external::Kind::Toggle: return "Toggle";
    }
    // Reached only by a value outside the enumeration, which is then named as a knob.
    return "Knob";
}

// This and the four builders below wrap a key press as a value, so that the inspector can ask for
// an edit while it still refers into the list; `apply` carries it out later.
Action learn_action(std::uint64_t track, std::uint32_t control, bool listening) { return Learn{track, control, listening}; }
Action duplicate_action(external::Control copy) { return Duplicate{std::move(copy)}; }
Action delete_action(std::uint32_t id) { return Delete{id}; }
Action move_left_action(std::size_t index) { return MoveLeft{index}; }
Action move_right_action(std::size_t index) { return MoveRight{index}; }

// Carries out one queued edit. `sel` holds an id, so after a move it still means the same control
// without being touched here.
void apply(app::App& a, external::ExtParams& rec, std::uint64_t track, std::optional<std::uint32_t>& sel, const Action& act) {
    auto& list = rec.controls;
    if (const auto* l = std::get_if<Learn>(&act)) {
        // `listening` is the state the key showed when it was pressed, so the same key starts
        // learning and calls it off.
        if (l->listening) a.learn.reset();
        else a.start_learn(l->track, l->control);
    } else if (const auto* d = std::get_if<Duplicate>(&act)) {
        // The selection goes to the copy, so the settings box shows the new control next.
        sel = append_copy(list, d->copy);
    } else if (const auto* x = std::get_if<Delete>(&act)) {
        // Learning for this control is ended before it goes, so that a later controller message is
        // not meant for an id that no longer exists or has been given to a new control.
        if (a.learn && a.learn->track == track && a.learn->control == x->id) a.learn.reset();
        std::erase_if(list, [&](const external::Control& c) { return c.id == x->id; });
        if (sel == x->id) sel.reset();
    } else if (const auto* ml = std::get_if<MoveLeft>(&act)) {
        // The index is tested again here, since the list may have been replaced between the key
        // press and now. Index 2 of A, B, C gives A, C, B.
        if (ml->index > 0 && ml->index < list.size()) std::swap(list[ml->index - 1], list[ml->index]);
    } else if (const auto* mr = std::get_if<MoveRight>(&act)) {
        // Written as index + 1 < size, because size - 1 would wrap round to a huge number for an
        // empty list.
        if (mr->index + 1 < list.size()) std::swap(list[mr->index], list[mr->index + 1]);
    }
}

std::uint32_t add_control(std::vector<external::Control>& controls, external::Kind kind) {
    const std::uint32_t id = next_id(controls);
    // Takes the first controller from 14 to 119 that no control uses: with 14 and 15 taken, the
    // new one gets 16. If all of them are in use it stays at 1, which may then be shared. The
    // search stops at 119 because MIDI reserves 120 to 127 for channel mode messages.
    std::uint8_t cc = 1;
    for (int n = 14; n <= 119; ++n)
        if (std::none_of(controls.begin(), controls.end(), [&](const external::Control& c) { return c.cc == n; })) {
            cc = std::uint8_t(n);
            break;
        }
    external::Control c;
    c.id = id;
    c.kind = kind;
    c.name = std::string(kind_name(kind)) + " " + std::to_string(id);
    // Steps through the base colours three at a time, so neighbours differ clearly: ids 1, 2, 3
    // and 4 take entries 3, 6, 9 and 0, and id 5 is back at entry 3.
    c.color = bytes_of(PALETTE[(3 * id) % 12]);
    c.cc = cc;
    c.lo = 0;
    c.hi = 127;
    // Knobs and sliders start in the middle of their range, buttons and toggles at the low value,
    // which is drawn as off.
    c.value = kind == external::Kind::Knob || kind == external::Kind::Slider ? 64 : 0;
    controls.push_back(std::move(c));
    return id;
}

// An index past the end throws std::out_of_range rather than reading beyond the list. Returns the
// id of the copy, which goes to the end of the list and not beside its source.
std::uint32_t duplicate_control(std::vector<external::Control>& controls, std::size_t index) {
    return append_copy(controls, controls.at(index));
}

// A stored port that is absent keeps its name with a note instead of being cleared, so the record
// needs no new choice when the device comes back under the same name.
std::string output_label(const std::string& midi_out, const std::vector<std::string>& outputs) {
    if (midi_out.empty()) return "Choose\u2026";
    if (std::find(outputs.begin(), outputs.end(), midi_out) != outputs.end()) return midi_out;
    return midi_out + " (not connected)";
}

std::string input_label(const std::vector<prefs::IoChoice>& choices, std::uint8_t audio_in, bool stereo) {
    for (const auto& c : choices)
        if (c.ch == audio_in && c.stereo == stereo) return c.label;
    // No offered input matches the stored one, so it is named by its number; channels are stored
    // from 0 and shown from 1, so 2 reads "In 3".
    return "In " + std::to_string(int(audio_in) + 1);
}

float panel_height(std::size_t controls) {
    // Rounds up to whole rows and keeps one row for an empty panel, where the hint stands: 0 and
    // 10 controls give 1 row and 134 points, 11 give 2 rows and 230.
    const std::size_t rows = std::max<std::size_t>(1, (controls + PER_ROW - 1) / PER_ROW);
    return float(rows) * 96.0f + 38.0f;
}

std::vector<std::pair<std::string, std::string>> preset_list() { return presets::list_in(presets::dir("External")); }

bool load_preset(const std::string& path, external::ExtParams& rec) {
    const json::FileText f = json::read_file(path, json::preset_file_cap);
    if (!f.ok) return false;
    external::ExtParams read = external::ExtParams::defaults();
    // `from_text` answers with an empty text on success. Reading goes into `read`, begun from the
    // defaults, so a file that fails half way does not leave the record with a mixture of old and
    // new.
    if (!external::from_text(f.text, read).empty()) return false;
    // The ports describe how this synth is wired here, not how it sounds, so the record's own are
    // put over those of the file. What is not copied across here comes from the preset.
    read.midi_out = rec.midi_out;
    read.audio_in = rec.audio_in;
    read.stereo = rec.stereo;
    // The file's name, not a name stored inside it, becomes the preset's name, so a file renamed
    // in the folder is shown under its new name: "Pad.json" gives "Pad".
    read.preset = std::filesystem::path(path).stem().string();
    rec = std::move(read);
    return true;
}

// Only leaves a request, as the place of the Presets key is not known until the row is drawn; the
// next `editor` frame of this track takes it up.
void open_presets(gui::Context& ctx, std::uint64_t track) { popup(ctx, track).presets_asked = true; }

std::string save_label(const std::string& typed, const std::vector<std::pair<std::string, std::string>>& listed) {
    // The typed text is turned into a file name before the comparison, so the key says "Replace"
    // whenever the save would land on a listed file, even if the text was typed differently.
    const std::string file = presets::file_name(typed);
    const bool there = std::any_of(listed.begin(), listed.end(), [&](const auto& e) { return e.first == file; });
    return there ? "Replace" : "Save";
}

bool save_preset(const std::string& name, external::ExtParams& rec) {
    if (presets::trim(name).empty()) return false;
    external::ExtParams copy = rec;
    // Set in the copy before it is written out, so the text in the file carries its own name; the
    // live record takes the name only once the write has worked.
    copy.preset = presets::file_name(name);
    const std::string text = external::to_text(copy);
    std::error_code ec;
    std::filesystem::create_directories(presets::dir("External"), ec);
    // A directory that already exists is no error for create_directories. A true result from
    // `write_file` is treated as a failure, hence no negation here.
    if (ec || presets::write_file(presets::path_for("External", name), text)) return false;
    rec.preset = copy.preset;
    return true;
}

// Draws one control and lets the pointer play it. The value is written into the control at once,
// and the result says whether it moved; the caller decides whether to send or store it.
ControlResult control(gui::Ui& ui, gui::Id source, external::Control& c, bool selected) {
    ControlResult out;
    const std::uint8_t before = c.value;
    const Rect cell = ui.allocate_space({CELL_W, CELL_H});
    // Built from the control's id, not its position, so a drag or a held button stays with its
    // control when the list is reordered.
    const gui::Id id = source.with("ctl").with(std::uint64_t(c.id));
    const bool knob = c.kind == external::Kind::Knob, slider = c.kind == external::Kind::Slider;
    out.response = ui.interact(id, cell, knob || slider ? gui::Sense::ClickAndDrag : gui::Sense::Click);
    const gui::Response& r = out.response;
    gui::Context& ctx = ui.ctx();
    const float span = span_of(c);
    const Rgba col = colour_of(c);
    const gui::Painter& p = ui.painter();
    const studio::Canvas cv{p, ctx, device::plain_theme()};
    const float cx = cell.center().x;

    // playing
    if (knob && r.dragged && r.drag_delta.y != 0) {
        const float dy = r.drag_delta.y * ((ctx.input().mods & gui::Shift) ? 0.2f : 1.0f);
        // Screen y grows downwards, so the movement is subtracted and dragging up raises the
        // value. A movement of 150 points is worth the whole range: over 0 to 127, 15 points
        // upwards in a frame turn 64 into 76.7, stored as 77.
        c.value = held(float(c.value) - dy / 150.0f * span, c);
    } else if (slider && (r.dragged || r.pressed) && ctx.input().pointer) {
        // The pointer arrives in screen points and is brought back into the painter's, where the
        // cell was laid out; without this the thumb would miss the pointer in a scaled or shifted
        // view. `bottom` is 67 points below the cell's top.
        const float bottom = cell.min.y + SLIDER_Y + SLIDER_H / 2, y = p.transform().invert(*ctx.input().pointer).y;
        // The position is absolute, so a press on the track jumps there. At 43 points below the
        // cell's top, t is (67 - 43) / 48 = 0.5, which over 0 to 127 gives 63.5, stored as 64.
        const float t = std::clamp((bottom - y) / SLIDER_H, 0.0f, 1.0f);
        c.value = std::uint8_t(std::min(255.0f, std::round(float(c.lo) + t * span)));
    } else if (c.kind == external::Kind::Toggle && r.clicked) {
        c.value = c.value > c.lo ? c.lo : c.hi;
    } else if (c.kind == external::Kind::Button) {
        // Set anew in each frame from whether this button holds the press, so letting go brings it
        // back to the low value without a separate release event.
        c.value = ctx.active() && *ctx.active() == id && ctx.input().down[0] ? c.hi : c.lo;
    }

    // drawing
    if (selected) p.rect_stroke(cell.shrink(1), gui::Corners::same(5), {1.5f, Rgba{255, 255, 255, 255}});
    studio::text(cv, {cx, cell.min.y + 7}, {HAlign::Center, VAlign::Top}, c.name, "proportional", 9.5f,
                 r.hovered ? device::bright_text() : device::text());
    // The position in the range from 0 to 1, for the drawing alone. A stored value outside the
    // range, as after the range was narrowed, is drawn at the nearer end.
    const float shown = c.value < c.lo ? 0.0f : std::min(1.0f, (float(c.value) - float(c.lo)) / span);
    if (knob) {
        const Vec2 centre{cx, cell.min.y + 42};
        // Angles run clockwise as y points down: the arc begins at the lower left and ends at the
        // lower right, with the gap at the bottom. A value of 64 over 0 to 127 puts the pointer at
        // 135 + 0.504 × 270, about 271 degrees, just past straight up.
        constexpr float START = 135.0f * 3.14159265f / 180.0f, SWEEP = 270.0f * 3.14159265f / 180.0f;
        auto arc = [&](float to, int segments, Rgba colour) {
            for (int i = 0; i < segments; ++i) {
                const float a0 = START + SWEEP * to * float(i) / float(segments), a1 = START + SWEEP * to * float(i + 1) / float(segments);
                p.line({centre.x + 17 * std::cos(a0), centre.y + 17 * std::sin(a0)}, {centre.x + 17 * std::cos(a1), centre.y + 17 * std::sin(a1)},
                       {4.0f, colour});
            }
        };
        arc(1.0f, 30, device::shade(20));
        // Left out close to zero, where it would be a speck; otherwise its number of pieces
        // follows its length, 16 of 30 for a position of 0.504, with at least 2 for a short one.
        if (shown > 0.002f) arc(shown, std::max(int(std::ceil(shown * 30)), 2), col);
        p.circle_filled(centre, 12, device::shade(60));
        const float a = START + shown * SWEEP;
        p.line({centre.x + 3 * std::cos(a), centre.y + 3 * std::sin(a)}, {centre.x + 11 * std::cos(a), centre.y + 11 * std::sin(a)},
               {2.0f, Rgba{255, 255, 255, 255}});
    } else if (slider) {
        const Rect track{{cx - 4, cell.min.y + SLIDER_Y - SLIDER_H / 2}, {cx + 4, cell.min.y + SLIDER_Y + SLIDER_H / 2}};
        p.rect_filled(track, gui::Corners::same(3), device::shade(20));
        const float y = track.max.y - shown * SLIDER_H;
        p.rect_filled({{track.min.x, y}, track.max}, gui::Corners::same(3), col);
        p.rect_filled({{cx - 11, y - 3.5f}, {cx + 11, y + 3.5f}}, gui::Corners::same(2), Rgba{255, 255, 255, 255});
    } else {
        const Rect key{{cx - 20, cell.min.y + 42 - 13}, {cx + 20, cell.min.y + 42 + 13}};
        p.rect_filled(key, gui::Corners::same(5), c.value > c.lo ? col : device::shade(40));
        p.rect_stroke(key, gui::Corners::same(5), {1.0f, Rgba{col.r, col.g, col.b, 160}});
    }
    studio::text(cv, {cx, cell.max.y - 16}, {HAlign::Center, VAlign::Center}, std::to_string(int(c.value)), "proportional", 10,
                 device::bright_text());
    // clear of the selection's outline along the cell's bottom
    studio::text(cv, {cx, cell.max.y - 7}, {HAlign::Center, VAlign::Center}, "CC " + std::to_string(int(c.cc)), "proportional", 8.5f,
                 device::dim_text());
    // Compared with the value on entry, so a drag held against the end of the range reports no
    // change and sends nothing again.
    out.changed = c.value != before;
    out.value = c.value;
    return out;
}

namespace {

// The editor over one frame: the record it edits, the ports it offers, and
// the list open over it.
struct ExtEditor {
    app::App& a;
    gui::Ui& ui;
    gui::Context& ctx;
    external::ExtParams& rec;
    const std::uint64_t track;
    bool& changed;
    bool& committed;
    Sends& sends;
    bool& edit;                            // the panel's edit mode
    std::optional<std::uint32_t>& sel;     // the control chosen in it
    Pending& pending;                      // a structural edit, applied after the boxes
    Popup& pop;
    const std::vector<std::string>& outs;  // the system's MIDI outputs
    const std::vector<prefs::IoChoice>& ins;
    // True just for the frame that took up a request to open the list; it forces the list open
    // where a click would toggle it, and gives the name field the keyboard.
    const bool scripted_open;
    Sends& send_all;

    void top_row(gui::Ui& row);
    void panel(gui::Ui& head, gui::Ui& box);
    void control_box(gui::Ui& body, float width);
    void open_list();
    void preset_rows(gui::Ui& list, const std::vector<std::pair<std::string, std::string>>& presets, std::optional<std::string>& typed,
                     bool& close);
};

// The MIDI output and channel, the audio input, monitoring and gain, and
// the Presets, Edit panel and Send all keys.
void ExtEditor::top_row(gui::Ui& row) {
    caption(row, "MIDI out", 10.5f);
    {
        // the system's outputs; with none the list says so and picks nothing
        const auto at = std::find(outs.begin(), outs.end(), rec.midi_out);
        const std::vector<std::string> none{"No MIDI outputs found"};
        const auto pick = device::chooser(row, device::key("ext-out", track, 0), std::size_t(at - outs.begin()),
                                          outs.empty() ? none : outs, 170, 20, output_label(rec.midi_out, outs));
        // With no outputs the chooser shows a line of explanation, and picking that line must not
        // index the empty list.
        if (pick && !outs.empty()) {
            rec.midi_out = outs[*pick];
            committed = true;
        }
    }
    std::int32_t ch = rec.channel;
    if (device::stepper(row, device::key("ext-ch", track, 0), ch, 1, 16, [](std::int32_t v) { return "Ch " + std::to_string(v); }, 66)) {
        rec.channel = std::uint8_t(ch);
        committed = true;
    }
    caption(row, "Audio in", 10.5f);
    {
        std::vector<std::string> labels;
        // One past the last entry stands for no match. It also keeps the first of several equal
        // inputs, since a later match is not taken once `marked` has moved.
        std::size_t marked = ins.size();
        for (std::size_t i = 0; i < ins.size(); ++i) {
            labels.push_back(ins[i].label);
            if (ins[i].ch == rec.audio_in && ins[i].stereo == rec.stereo && marked == ins.size()) marked = i;
        }
        if (const auto pick = device::chooser(row, device::key("ext-in", track, 0), marked, labels, 140, 20,
                                              input_label(ins, rec.audio_in, rec.stereo))) {
            // Channel and width are stored as a pair, because a mono and a stereo choice can begin
            // at the same channel.
            rec.audio_in = ins[*pick].ch;
            rec.stereo = ins[*pick].stereo;
            committed = true;
        }
    }
    if (device::toggle(row, device::key("ext-mon", track, 0), rec.monitor, "Monitor", ACCENT)) committed = true;
    gain_field(row, track, rec.gain_db, changed, committed);
    if (const gui::Response pr = device::button(row, "Presets\u2026"); pr.clicked || scripted_open) {
        pop.open = !pop.open || scripted_open;
        pop.anchor = pr.rect;
    }
    // Switched before the panel is drawn, and `edit` is a reference to the kept flag, so the rest
    // of this frame already follows the new mode.
    if (device::button(row, edit ? "Done editing" : "Edit panel").clicked) edit = !edit;
    const gui::Response all = device::button(row, "Send all");
    ctx.hover_text(all, "Send every control's value to the synth");
    if (all.clicked)
        for (const auto& c : rec.controls) send_all.push_back({c.cc, c.value});
}

// The panel's controls in rows, with the keys that add them in edit mode.
void ExtEditor::panel(gui::Ui& head, gui::Ui& box) {
    // in the title band, placed from the right: they read + Knob ... + Toggle
    if (edit) {
        head.style().spacing.x = 4;
        // Counts down with the test before the decrement, so the unsigned index ends at 0 without
        // wrapping; the last kind is placed first, at the far right.
        for (std::size_t i = std::size(KINDS); i-- > 0;)
            if (device::button(head, std::string("+ ") + kind_name(KINDS[i])).clicked) {
                // Done before the rows below are drawn, because adding may move the whole vector
                // while they hold references into it. The new control becomes the chosen one, so
                // its settings open in the same frame.
                sel = add_control(rec.controls, KINDS[i]);
                committed = true;
            }
    }
    if (rec.controls.empty())
        box.scope([&](gui::Ui& c) {
            const studio::Canvas cv{c.painter(), c.ctx(), device::plain_theme()};
            const char* text = "No controls yet: Edit panel, then add knobs, sliders and buttons.";
            const Rect r = c.allocate_space({studio::measure(c.ctx(), text, "proportional", 11).x + 2, 20});
            studio::text(cv, {r.min.x, r.center().y}, {HAlign::Left, VAlign::Center}, text, "proportional", 11, device::shade(100));
        });
    // Ten controls a row, the last row taking what is left: 23 controls start rows at 0, 10 and
    // 20.
    for (std::size_t first = 0; first < rec.controls.size(); first += PER_ROW)
        box.horizontal([&](gui::Ui& r) {
            for (std::size_t i = first; i < std::min(rec.controls.size(), first + PER_ROW); ++i) {
                external::Control& c = rec.controls[i];
                const ControlResult res = control(r, device::key("ext-panel", track, 0), c, edit && sel == c.id);
                if (edit && res.response.clicked) sel = c.id;
                if (res.changed) {
                    changed = true;
                    // In edit mode a control still moves under the pointer, and its new value is
                    // kept, but nothing goes to the synth while the panel is being arranged.
                    if (!edit) sends.push_back({c.cc, res.value});
                }
                // A drag is committed once, when it ends, and a press on a key when it is clicked.
                // In edit mode a click merely chooses a control, so there it commits nothing
                // unless it also switched a toggle.
                if (res.response.drag_stopped || (!edit && res.response.clicked) ||
                    (c.kind == external::Kind::Toggle && res.changed))
                    committed = true;
            }
        });
}

// In edit mode, the chosen control's settings.
void ExtEditor::control_box(gui::Ui& body, float width) {
    // The chosen id may have left the list, for instance when a preset was loaded; the search then
    // ends at the end and the hint is shown instead of the settings.
    const auto at = std::find_if(rec.controls.begin(), rec.controls.end(),
                                 [&](const external::Control& c) { return sel && c.id == *sel; });
    // The chosen control and the box's height when the dock was last
    // brought to the box: a control chosen anew (or the box grown to its
    // rows) scrolls the dock once so that the whole box shows, even when it
    // opens below the dock's bottom; a musician's scrolling is kept after.
    auto& revealed = ctx.data<std::optional<std::pair<std::uint32_t, float>>>(device::key("ext-shown", track, 0));
    if (at != rec.controls.end()) {
        const gui::Vec2 top = body.cursor();
        const std::uint32_t id = at->id;
        device::module(body, "CONTROL", ACCENT, width, 112, [&](gui::Ui&, gui::Ui& box) {
            inspector(a, box, rec, std::size_t(at - rec.controls.begin()), track, pending, changed, committed);
        });
        const gui::Rect drawn{top, {top.x + width, body.min_rect().max.y}};
        // The height is rounded so that tiny differences in layout do not count as growth and pull
        // the dock back against the user's scrolling.
        const std::pair<std::uint32_t, float> now{id, std::round(drawn.height())};
        if (revealed != now) {
            // with the frame's margin under it, clear of a sideways scroll bar
            body.scroll_to_rect({drawn.min, {drawn.max.x, drawn.max.y + 10}});
            revealed = now;
        }
    } else {
        // Forgotten when nothing is chosen, so choosing the same control again scrolls to it
        // again.
        revealed.reset();
        caption(body, "Click a control to set its name, type, colour and CC, or to MIDI-learn it.", 10.5f);
    }
}

// The open presets list, over everything the editor drew.
void ExtEditor::open_list() {
    // the saved presets, read when the list opens
    auto& listed = ctx.data<std::pair<bool, std::vector<std::pair<std::string, std::string>>>>(device::key("ext-presets", track, 0));
    // The folder is read once per opening, not in each frame. This must run before the return
    // below, since it is the closed state that marks the list as stale; a preset just saved then
    // appears at the next opening.
    if (!pop.open) listed.first = false;
    else if (!listed.first) listed = {true, preset_list()};
    const auto& presets = listed.second;
    if (!pop.open) return;
    // the name a save takes, typed in the list (kept for the track)
    auto& typed = ctx.data<std::optional<std::string>>(device::key("ext-save-name", track, 0));
    if (!typed) typed = rec.preset.empty() ? std::string("My synth") : rec.preset;
    const float row_h = 22;
    // One line for each preset, or one for the "None saved yet" text, and three for the separator,
    // the save row and the folder key: with no presets, 4 lines of 22 and 10 points of margin make
    // 98.
    const std::size_t lines = std::max<std::size_t>(presets.size(), 1) + 3;
    const float w = std::max(200.0f, pop.anchor.width());
    const Rect box{{pop.anchor.min.x, pop.anchor.max.y + 3}, {pop.anchor.min.x + w, pop.anchor.max.y + 3 + 10 + float(lines) * row_h}};
    const gui::Painter& p = ui.painter();
    p.rect_filled(box, gui::Corners::same(5), device::shade(26));
    p.rect_stroke(box, gui::Corners::same(5), {1.0f, device::shade(70)});
    pop.drawn = p.transform().apply(box);
    bool close = false;
    ui.child(box.shrink(5), "ext-list", [&](gui::Ui& list) {
        preset_rows(list, presets, typed, close);
    });
    // a press outside the list and its key closes it
    const gui::Input& in = ctx.input();
    // The Presets key is left out because its own click already toggles the list; closing here as
    // well would let that click open it again. A press some control is holding does not close it
    // either, so a drag begun inside the list may leave it.
    if (in.pointer && in.down[0] && !pop.drawn.contains(*in.pointer) && !p.transform().apply(pop.anchor).contains(*in.pointer) &&
        !ctx.active())
        close = true;
    if (close) {
        pop.open = false;
        pop.drawn = Rect::nothing();
    }
}

// The saved presets, then the name a save takes and the presets folder.
void ExtEditor::preset_rows(gui::Ui& list, const std::vector<std::pair<std::string, std::string>>& presets,
                            std::optional<std::string>& typed, bool& close) {
    if (presets.empty()) list.weak("None saved yet");
    for (const auto& [name, path] : presets)
        if (list.selectable(name, name == rec.preset).clicked) {
            // A file that cannot be read leaves the record alone and commits nothing, but the list
            // closes in both cases.
            if (load_preset(path, rec)) committed = true;
            close = true;
        }
    list.separator();
    list.horizontal([&](gui::Ui& row) {
        gui::TextFieldOptions o;
        o.width = 130;
        o.placeholder = "Preset name";
        if (scripted_open) ctx.focus(row.make_id("ext-save-name"));
        const gui::TextResponse field = row.text_field("ext-save-name", *typed, o);
        const bool save = row.button(save_label(*typed, presets)).clicked || field.submitted;
        // Enter and the key do the same. If the save fails, for example on an empty name, the list
        // stays open with the typed text still there.
        if (save && save_preset(*typed, rec)) {
            committed = true;
            close = true;
        }
    });
    if (list.button("Show presets folder").clicked) {
        std::error_code ec;
        // Made first, since the folder does not exist until something was saved and there would be
        // nothing to open.
        std::filesystem::create_directories(presets::dir("External"), ec);
        start::open_folder(presets::dir("External"));
        close = true;
    }
}

}  // namespace

void editor(app::App& a, gui::Ui& ui, external::ExtParams& rec, std::uint64_t track, bool& changed, bool& committed, Sends& sends) {
    gui::Context& ctx = ui.ctx();
    bool& edit = ctx.data<bool>(device::key("ext-edit", track, 0));
    std::optional<std::uint32_t>& sel = ctx.data<std::optional<std::uint32_t>>(device::key("ext-sel", track, 0));
    Popup& pop = popup(ctx, track);
    // the system's MIDI outputs, asked for again every two seconds
    auto& outs_at = ctx.data<std::pair<double, std::vector<std::string>>>(device::key("ext-outs", 0, 0));
    // A stored time of 0 means not asked yet, so the time is kept just above 0 even on a frame at
    // time 0. The last test asks again if the clock has gone back. The key names no track, so the
    // editors share one list and one query.
    if (outs_at.first <= 0 || ctx.time() - outs_at.first >= 2.0 || ctx.time() < outs_at.first)
        outs_at = {std::max(ctx.time(), 1e-9), external::outputs()};
    const std::vector<std::string>& outs = outs_at.second;
    const std::vector<prefs::IoChoice> ins = ui::prefs::input_choices(a);
    const std::string tagline = rec.preset.empty() ? std::string("your hardware synth") : rec.preset;

    // what lies under the open list takes no pointer this frame
    const auto under = ctx.blocked;
    if (pop.open) {
        const Rect drawn = pop.drawn;
        ctx.blocked = [under, drawn](Vec2 q) { return drawn.contains(q) || (under && under(q)); };
    }
    // TDL_EXTPRESETS: the presets list open for a picture, typing in its name field
    if (ctx.pass() == 3 && std::getenv("TDL_EXTPRESETS")) pop.presets_asked = true;
    // TDL_EXTEDIT: edit mode with the first control chosen, for a picture
    if (ctx.pass() == 3 && std::getenv("TDL_EXTEDIT") && !rec.controls.empty()) {
        edit = true;
        sel = rec.controls.front().id;
    }
    const bool scripted_open = pop.presets_asked;
    // Taken up once, so the request does not open the list again in the next frame after the user
    // has closed it.
    pop.presets_asked = false;
    Sends send_all;
    Pending pending;
    const device::Header h{"E", "EXTERNAL", tagline, ACCENT, {}, {}};
    ExtEditor ee{a, ui, ctx, rec, track, changed, committed, sends, edit, sel, pending, pop, outs, ins, scripted_open, send_all};
    device::device(ui, h, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) { ee.top_row(row); });
        if (rec.midi_out.empty())
            caption(body, "Choose the MIDI output your synth is connected to, and the audio input it comes back on.", 11);
        const float width = std::min(656.0f, body.max_rect().width());
        device::module(body, "PANEL", ACCENT, width, panel_height(rec.controls.size()),
                       [&](gui::Ui& head, gui::Ui& box) { ee.panel(head, box); });
        if (edit) ee.control_box(body, width);
        else ctx.data<std::optional<std::pair<std::uint32_t, float>>>(device::key("ext-shown", track, 0)).reset();
    });
    // Lifted before the list is drawn, or the list would be blocked by its own rectangle.
    ctx.blocked = under;
    if (!send_all.empty()) sends = std::move(send_all);
    ee.open_list();
    // Last in the frame: the boxes are drawn and their references into the controls are gone, so
    // the vector may now grow, shrink or be reordered.
    if (pending) apply(a, rec, track, sel, *pending);
}

}  // namespace external_ui
