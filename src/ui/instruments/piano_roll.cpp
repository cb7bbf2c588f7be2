/*
 * Draws and edits the notes and controller points of the selected MIDI clip. Each frame
 * piano_roll() finds the clip, copies it, works out a View that maps time and pitch to the screen,
 * draws from that copy and then runs the gestures. The gestures write into one edited note list,
 * which goes to the session as a live change, and the end of a gesture closes the undo step.
 * Selection, zoom and the drag under way live in the GUI context between frames, and the selection
 * holds indices into the clip's note list, so code that removes notes must also clear it. The edit
 * commands installed on the app share that state and work outside the frame's drawing.
 */
#include "ui/instruments/piano_roll.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/arrange/hooks.hpp"
#include "ui/arrange/menu_entries.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/gui/chooser.hpp"
#include "ui/gui/menu.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/live_draw.hpp"
#include "ui/menu_draw.hpp"
#include "ui/studio.hpp"

namespace instrument_ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

// Grid sizes in beats, where a quarter note is one beat: 0.5 is an eighth and 1/3 an eighth
// triplet, three to the beat. Zero means no grid, so code that divides by the grid must first
// replace it or skip the snap.
const std::vector<GridChoice> GRID_CHOICES{{0, "Off"},       {1, "1/4"},         {0.5, "1/8"},   {1.0 / 3, "1/8 T"},
                                           {0.25, "1/16"},   {1.0 / 6, "1/16 T"}, {0.125, "1/32"}, {2, "1/2"}};

namespace roll {

// The key column's width, the ruler's height, and the height kept below the grid for the lane. The
// lane starts 4 points under the grid, so 52 of its 56 points are drawn on.
constexpr float KEYS_W = 46, RULER_H = 16, LANE_H = 56;

// The drag under way and the note sounding.
struct Gesture {
    // None also stands for a press that has not become a drag yet: the kind is chosen when the
    // drag starts, from what lay under the press.
    enum class Kind : std::uint8_t { None, Move, Select, Resize, Lane } kind = Kind::None;
    Vec2 press;                    // where the button went down
    std::optional<std::size_t> hit;  // the note under the press
    int press_pitch = 0;
    std::int64_t press_time = 0;
    std::vector<std::pair<std::size_t, midi::Note>> start;  // notes as the drag found them (the pressed one first)
    // Kept apart from the live selection so that the box can be applied afresh each frame.
    std::set<std::size_t> base;    // the selection a box adds to
    Vec2 box_end;
    std::optional<std::pair<std::uint64_t, std::uint8_t>> sounding;  // track and pitch
    double stop_at = 0;            // when a clicked note stops (0: held)
};

// The second modulo brings a negative remainder back into 0..11: pitch -1 gives 11, a white key,
// and pitch 61 gives 1, a black one.
bool black(int pitch) {
    const int c = ((pitch % 12) + 12) % 12;
    return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
}

// Rounds down to a multiple of the step for negative times too, where integer division would round
// toward zero: -5 with a step of 4 gives -8, not -4. The step must not be zero.
std::int64_t floor_to(std::int64_t t, std::int64_t step) {
    std::int64_t q = t / step;
    if (t % step != 0 && t < 0) --q;
    return q * step;
}
// Rounds to the nearest multiple, halves away from zero: 6 with a step of 4 gives 8. Callers test
// for a grid that is off first, as a step of zero cannot be divided by.
std::int64_t round_to(std::int64_t t, std::int64_t step) { return step * std::int64_t(std::llround(double(t) / double(step))); }

// Where things are this frame.
struct View {
    Rect all, grid, ruler, lane;
    float h = 11;
    int low = 48;  // pitch of the bottom row
    int rows = 1;
    // Project times. The origin is where the clip's own time zero falls, clip start less clip
    // offset: a clip at 1000 with offset 200 has origin 800, so a note starting at 200 is drawn at
    // the clip's left edge. view_start is the time at the grid's left edge.
    std::int64_t start = 0, len = 1, origin = 0, view_start = 0;
    double span = 1;
    // The step is zero while the grid is off; base_len then still holds a sixteenth, so that
    // lengths and point spacing have a measure to go by.
    std::int64_t step = 0, base_len = 1;

    float x(std::int64_t t) const { return grid.min.x + float(double(t - view_start) / span * grid.width()); }
    // The inverse of x(), rounded to a whole time unit. It does not clamp, so a pointer outside
    // the grid gives a time outside the view.
    std::int64_t t_at(float px) const { return view_start + std::int64_t(std::llround(double(px - grid.min.x) / grid.width() * span)); }
    // Rows count upward from the bottom edge. With the bottom at 200, rows of 11 and low 48, y 185
    // lies 15 above it, which is row 1 and pitch 49; row_top(49) is 178. The result can leave
    // 0..127, so callers clamp it.
    int pitch_at(float y) const { return int(std::floor((grid.max.y - y) / h)) + low; }
    float row_top(int pitch) const { return grid.max.y - float(pitch - low + 1) * h; }
    // The note's drawn rectangle.
    Rect note_rect(const midi::Note& n) const {
        // At least 3 points wide, so a very short note stays visible and can be grabbed however
        // far the view is zoomed out.
        const float x0 = x(origin + n.start), x1 = std::max(x(origin + n.start + n.len), x0 + 3);
        const float top = row_top(n.pitch);
        return {{x0, top + 1}, {x1, top + h - 1}};
    }
};

std::optional<std::size_t> hit_note(const View& v, const std::vector<midi::Note>& notes, Vec2 p) {
    // Searched from the last note back, since later notes are drawn over earlier ones and the one
    // on top should be hit. The target is the full row height and one point wider at each side
    // than the drawn note.
    for (std::size_t i = notes.size(); i-- > 0;) {
        const Rect r = v.note_rect(notes[i]);
        const float top = v.row_top(notes[i].pitch);
        if (p.x >= r.min.x - 1 && p.x <= r.max.x + 1 && p.y >= top && p.y <= top + v.h) return i;
    }
    return std::nullopt;
}

// Sends the note's end to the track that started it, which need not be the track shown now. With
// nothing sounding it only clears the timer.
void stop_sound(app::App& a, Gesture& g) {
    if (g.sounding) a.play_note(g.sounding->first, g.sounding->second, 0, false);
    g.sounding.reset();
    g.stop_at = 0;
}

// A clicked note sounds for a quarter of a second.
void stop_soon(gui::Context& ctx, Gesture& g) {
    g.stop_at = ctx.time() + 0.25;
    // The repaint comes a little after the stop time, so that tick_audition() finds the time
    // already passed; without it an idle window might draw no frame and the note would ring on.
    ctx.request_repaint_after(0.26);
}

// The velocity lane is negative and has no points of its own, so the answer for it is false.
bool has_points(const model::Clip& clip, std::int16_t lane) {
    return lane >= 0 && std::any_of(clip.cc.begin(), clip.cc.end(), [&](const model::CcPt& q) { return q.ctl == lane; });
}

// Sounds the note on the track, ending the one sounding first; the note
// already sounding is not struck again, and is held from now on.
void sound(app::App& a, Gesture& g, std::uint64_t track, int pitch, int vel) {
    // Velocity is held to at least 1 below, because a MIDI note-on with velocity 0 means a
    // note-off. Pitch is clamped before the comparison, so dragging past the top key does not
    // strike 127 again and again.
    const auto p = std::uint8_t(std::clamp(pitch, 0, 127));
    if (g.sounding && g.sounding->first == track && g.sounding->second == p) {
        g.stop_at = 0;
        return;
    }
    stop_sound(a, g);
    a.play_note(track, p, std::uint8_t(std::clamp(vel, 1, 127)), true);
    g.sounding = {track, p};
}

// The height of a controller value in the lane `l` (pitch bend: -1..1 about the middle).
float cc_y(const Rect& l, std::int16_t lane, float value) {
    // Bend is drawn about the middle and other controllers up from the bottom, each with a small
    // margin. In a lane 52 high, a controller at 0.5 lies 26 above the bottom edge and a full bend
    // 23 above the middle. lane_gestures() holds the inverse of both formulas, so they must change
    // together.
    if (lane == 128) return l.center().y - std::clamp(value, -1.0f, 1.0f) * (l.height() / 2 - 3);
    return l.max.y - 2 - std::clamp(value, 0.0f, 1.0f) * (l.height() - 4);
}

// The note menu of `count` selected notes, the first of them `first_vel` loud.
ui::menus::Menu note_menu(std::size_t count, int first_vel, NoteMenu& m, gui::Context& ctx) {
    namespace e = ui::arrange::entries;
    // The entries capture the menu state and the context by reference, so both must outlive the
    // menu. Entries that change notes only store a function in m.pending; note_gestures() runs it
    // on the edited list once the menu is drawn, which keeps the change inside the frame's single
    // note update.
    ui::menus::Menu menu;
    if (count == 0) {
        menu.push_back(e::caption("No notes selected", 0));
        return menu;
    }
    menu.push_back(e::caption(std::to_string(count) + " note" + (count == 1 ? "" : "s"), 11));
    menu.push_back(e::submenu("Transpose", ui::arrange::transpose_menu(ui::arrange::transpose_interval(ctx), m.pending)));
    // the velocity to set: picked, or slid, then set by the button; the one
    // the submenu showed last, else the first selected note's
    ui::menus::Menu vel;
    // Fixed for this build of the menu: a chip or the slider changes m.velocity, and the button's
    // label and action follow when the menu is next built.
    const int v = std::clamp(m.velocity.value_or(first_vel), 1, 127);
    for (const int pick : {32, 64, 96, 127}) {
        ui::menus::Entry c;
        c.kind = ui::menus::Entry::Kind::Chip;
        c.label = std::to_string(pick);
        c.selected = pick == v;
        // The first chip starts the row and the others join it.
        c.same_line = pick != 32;
        c.act = [&m, pick](app::App&) { m.velocity = pick; };
        vel.push_back(std::move(c));
    }
    ui::menus::Entry slider;
    slider.kind = ui::menus::Entry::Kind::Slider;
    slider.label = "Velocity";
    slider.value = float(v);
    slider.min = 1;
    slider.max = 127;
    slider.format = "%.0f";
    slider.slide = [&m](app::App&, float x, bool) { m.velocity = std::clamp(int(std::lround(x)), 1, 127); };
    vel.push_back(std::move(slider));
    const std::string which = count == 1 ? std::string("the note") : std::to_string(count) + " notes";
    vel.push_back(e::button("Set " + which + " to " + std::to_string(v), [&m, v](app::App&) {
        m.velocity = v;
        // Takes the value by copy, so the change applies the velocity named on the button even if
        // the menu state moves on. Indices past the end of the list are skipped.
        m.pending = [v](std::vector<midi::Note>& notes, const std::vector<std::size_t>& sel) {
            for (const std::size_t i : sel)
                if (i < notes.size()) notes[i].vel = std::uint8_t(std::clamp(v, 1, 127));
        };
    }));
    ui::menus::Entry velocity = e::submenu("Set velocity", std::move(vel));
    // the value shown is the one the next opening starts from
    velocity.while_shown = [&m, v] { m.velocity = v; };
    menu.push_back(std::move(velocity));
    menu.push_back(e::separator());
    menu.push_back(e::button("Quantize   Ctrl+U", [&ctx](app::App& x) { quantize_selected_notes(x, ctx); }));
    menu.push_back(e::button("Delete   Del", [&m](app::App&) {
        m.pending = [](std::vector<midi::Note>& notes, const std::vector<std::size_t>& sel) {
            // Builds a new list instead of erasing one index at a time, as each erase would shift
            // the notes behind it and make the remaining indices wrong.
            const std::set<std::size_t> gone(sel.begin(), sel.end());
            std::vector<midi::Note> kept;
            for (std::size_t i = 0; i < notes.size(); ++i)
                if (!gone.count(i)) kept.push_back(notes[i]);
            notes = std::move(kept);
        };
    }));
    return menu;
}

// A flat key of the toolbar; clicked when the response says so.
gui::Response tool_key(gui::Ui& ui, const theme::Theme& t, gui::Id id, const std::string& label, bool lit, float x, float y,
                       bool enabled = true) {
    // The width follows the label plus 14 points of padding. Callers that reserve room for a key
    // beforehand repeat this sum, so the two must stay equal.
    const float w = studio::measure(ui.ctx(), label, "proportional", 11).x + 14;
    const Rect r{{x, y}, {x + w, y + 20}};
    const gui::Response resp = ui.interact(id, r, gui::Sense::Click);
    ui.painter().rect_filled(r, gui::Corners::same(t.widget_radius), lit ? theme::accent(t) : theme::shade(t, resp.hovered ? 40 : 30));
    studio::text({ui.painter(), ui.ctx(), t}, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, label, "proportional", 11,
                 lit ? theme::rgba(t.on_accent) : theme::shade(t, enabled ? 170 : 95));
    // The enabled flag only dims the text: a click on a dimmed key is still reported, and the
    // caller has to test its own condition, as the Quantize key does.
    return resp;
}

// One gesture for the whole context under a fixed id, not one per clip, so a change of clip has to
// reset it; piano_roll() does that.
Gesture& gesture(gui::Context& ctx) { return ctx.data<Gesture>(gui::Id::root().with("piano-roll-gesture")); }

}  // namespace roll

namespace roll {

// Lane numbers: -1 is velocity, 0 to 127 are controllers, and 128 is pitch bend, one past the last
// controller. The same number is stored as the ctl of a clip's points.
struct LaneChoice {
    std::int16_t lane;
    const char* name;
};
constexpr LaneChoice LANES[] = {{-1, "Velocity"},        {128, "Pitch bend"},  {1, "CC 1 Mod wheel"},
                                {2, "CC 2 Breath"},      {7, "CC 7 Volume"},   {10, "CC 10 Pan"},
                                {11, "CC 11 Expression"}, {64, "CC 64 Sustain"}, {74, "CC 74 Brightness"}};

// A copy of the shown clip's notes (`clip` set to it); none without a
// shown MIDI clip.
std::optional<std::vector<midi::Note>> shown_notes(const app::App& a, model::Clip const** clip) {
    // The clip pointer is set even when the clip has no note list, and left untouched when no clip
    // is shown; paste_notes() tells the two cases apart by it. It points into the project, while
    // the returned notes are a copy the caller may change and move back.
    const auto at = midi_clip(a);
    if (!at) return std::nullopt;
    *clip = &a.project.tracks[at->first].clips[at->second];
    return (*clip)->notes ? std::optional(*(*clip)->notes) : std::nullopt;
}

// Compared with a tolerance because the triplet sizes are fractions with no exact binary form.
// Zero is left out: quantizing with the grid off works in sixteenths, which is also the fallback
// name.
const char* grid_name(double beats) {
    for (const GridChoice& c : GRID_CHOICES)
        if (c.beats != 0 && std::abs(c.beats - beats) < 1e-9) return c.name;
    return "1/16";
}

}  // namespace roll

// A controller outside the table gets a plain number: lane 5 gives "CC 5".
std::string lane_name(std::int16_t lane) {
    if (lane < 0) return "Velocity";
    for (const auto& c : roll::LANES)
        if (c.lane == lane) return c.name;
    return "CC " + std::to_string(lane);
}

// Quantizes the selection in one undo step. The clip's origin is passed along because note starts
// are relative to the clip while the grid belongs to the project's tempo; a clip that starts off
// the beat would otherwise land its notes off it too.
void quantize_selected_notes(app::App& a, gui::Context& ctx) {
    const model::Clip* clip = nullptr;
    auto notes = roll::shown_notes(a, &clip);
    if (!notes) return;
    PianoRoll& st = piano_roll_state(ctx);
    // A grid that is off quantizes to sixteenths.
    const double grid = st.grid > 0 ? st.grid : 0.25;
    const std::vector<std::size_t> list(st.sel.begin(), st.sel.end());
    // strength and swing are the studio's, shared with the clips' quantizing
    const float strength = a.session.q_strength;
    midi::quantize_some_in(*notes, list, clip->start - clip->offset, a.project.tempo_view(), grid, strength, a.session.q_swing);
    a.session.set_notes_live(clip->id, std::move(*notes));
    a.session.end_value_gesture();
    const std::size_t n = list.size();
    a.status = "Quantized " + std::to_string(n) + " note" + (n == 1 ? "" : "s") + " to " + roll::grid_name(grid) + " at " +
               std::to_string(int(std::lround(strength * 100))) + "%";
}

// Returns false without a shown MIDI clip, which the edit handler passes on as not handled.
bool select_all_notes(app::App& a, gui::Context& ctx) {
    const model::Clip* clip = nullptr;
    const auto notes = roll::shown_notes(a, &clip);
    if (!notes) return false;
    PianoRoll& st = piano_roll_state(ctx);
    st.sel.clear();
    for (std::size_t i = 0; i < notes->size(); ++i) st.sel.insert(i);
    return true;
}

// Keeps the notes whose index is not selected, then clears the selection, since its indices named
// places in the old list.
void delete_selected_notes(app::App& a, gui::Context& ctx) {
    const model::Clip* clip = nullptr;
    const auto notes = roll::shown_notes(a, &clip);
    if (!notes) return;
    PianoRoll& st = piano_roll_state(ctx);
    std::vector<midi::Note> kept;
    for (std::size_t i = 0; i < notes->size(); ++i)
        if (!st.sel.count(i)) kept.push_back((*notes)[i]);
    st.sel.clear();
    a.session.set_notes_live(clip->id, std::move(kept));
    a.session.end_value_gesture();
}

// Yields notes only while the pointer is over the roll, as the last drawn frame found it.
// Elsewhere it returns nothing, and Copy and Cut go on to the handler installed before.
std::optional<std::vector<midi::Note>> selected_notes(const app::App& a, gui::Context& ctx) {
    const PianoRoll& st = piano_roll_state(ctx);
    const model::Clip* clip = nullptr;
    const auto notes = roll::shown_notes(a, &clip);
    if (!st.over || st.sel.empty() || !notes) return std::nullopt;
    std::vector<midi::Note> out;
    for (const std::size_t i : st.sel)
        if (i < notes->size()) out.push_back((*notes)[i]);
    if (out.empty()) return std::nullopt;
    // Shifts the copy so its earliest note starts at zero: starts 480 and 960 become 0 and 480.
    // Pasting then only has to add the place of the locator. The list is known not to be empty
    // here.
    const std::int64_t first = std::min_element(out.begin(), out.end(), [](auto& l, auto& r) { return l.start < r.start; })->start;
    for (auto& n : out) n.start -= first;
    return out;
}

void paste_notes(app::App& a, gui::Context& ctx, const std::vector<midi::Note>& pasted) {
    const model::Clip* clip = nullptr;
    auto notes = roll::shown_notes(a, &clip);
    // No clip at all gets a message; a clip without a note list ends silently below.
    if (!clip) {
        a.status = "Select a MIDI clip to paste notes into";
        return;
    }
    if (!notes) return;
    PianoRoll& st = piano_roll_state(ctx);
    // The locator in the clip's own time. With the locator at 2400, a clip at 1920 and offset 480,
    // the origin is 1440 and the notes go in at 960. A locator before the origin counts as zero,
    // so no negative offset arises.
    const std::int64_t offset = std::max<std::int64_t>(a.locator - (clip->start - clip->offset), 0);
    st.sel.clear();
    for (midi::Note n : pasted) {
        n.start += offset;
        // The index the note is about to take, read before it is appended. Pasting two notes into
        // a list of ten selects 10 and 11, ready to be dragged as a group.
        st.sel.insert(notes->size());
        notes->push_back(n);
    }
    a.session.set_notes_live(clip->id, std::move(*notes));
    a.session.end_value_gesture();
    a.status = "Pasted " + std::to_string(pasted.size()) + " note" + (pasted.size() == 1 ? "" : "s");
}

// Puts the note commands in front of the edit handler already set. The context is held by pointer
// and must outlive the handler, and each further call wraps the one before.
void install_note_edits(app::App& a, gui::Context& ctx) {
    auto before = a.edits;
    a.edits = [before, c = &ctx](app::App& x, app::Edit e) {
        switch (e) {
            case app::Edit::Copy:
            case app::Edit::Cut:
                if (auto notes = selected_notes(x, *c)) {
                    // Counted before the notes are moved to the board, as the moved-from list's
                    // size can no longer be relied on.
                    const std::size_t n = notes->size();
                    x.session.board.kind = app::Board::Kind::Notes;
                    x.session.board.notes = std::move(*notes);
                    x.status = "Copied " + std::to_string(n) + " note" + (n == 1 ? "" : "s");
                    x.session.system_clipboard = std::to_string(n) + " notes copied in Tundrel Studio Pro";
                    if (e == app::Edit::Cut) delete_selected_notes(x, *c);
                    return true;
                }
                break;
            case app::Edit::Paste:
                // Decided by what the board holds, not by where the pointer is: other contents go
                // on to the earlier handler.
                if (x.session.board.kind == app::Board::Kind::Notes) {
                    paste_notes(x, *c, x.session.board.notes);
                    return true;
                }
                break;
            case app::Edit::QuantizeNotes: quantize_selected_notes(x, *c); return true;
            case app::Edit::SelectAllNotes: return select_all_notes(x, *c);
            case app::Edit::DeleteNotes: delete_selected_notes(x, *c); return true;
            default: break;
        }
        // Reached by edits this handler does not know and by Copy, Cut and Paste that found no
        // notes to act on.
        return before ? before(x, e) : false;
    };
}

// Ends a clicked note whose time is up. A stop time of zero marks a held note, which is ended by
// its gesture instead.
void tick_audition(app::App& a, gui::Context& ctx) {
    roll::Gesture& g = roll::gesture(ctx);
    if (g.sounding && g.stop_at > 0 && ctx.time() >= g.stop_at) roll::stop_sound(a, g);
}

PianoRoll& piano_roll_state(gui::Context& ctx) { return ctx.data<PianoRoll>(gui::Id::root().with("piano-roll")); }

// Returns the track's index and the clip's index within it. They are positions, not ids, so they
// hold only until tracks or clips are added, removed or moved.
std::optional<std::pair<std::size_t, std::size_t>> midi_clip(const app::App& a) {
    // the first selected clip when it is a MIDI clip, else the first MIDI one
    // of the selection in the arrangement's order
    if (!a.selected_clips.empty())
        for (std::size_t ti = 0; ti < a.project.tracks.size(); ++ti) {
            const auto& clips = a.project.tracks[ti].clips;
            for (std::size_t ci = 0; ci < clips.size(); ++ci)
                if (clips[ci].id == a.selected_clips.front() && clips[ci].is_midi()) return std::pair{ti, ci};
        }
    // The second pass runs when the first selected clip is no MIDI clip or is gone. With an audio
    // clip picked first and two MIDI clips after it, the one on the earlier track is shown,
    // whichever was picked first.
    const std::set<std::uint64_t> ids(a.selected_clips.begin(), a.selected_clips.end());
    for (std::size_t ti = 0; ti < a.project.tracks.size(); ++ti) {
        const auto& clips = a.project.tracks[ti].clips;
        for (std::size_t ci = 0; ci < clips.size(); ++ci)
            if (ids.count(clips[ci].id) && clips[ci].is_midi()) return std::pair{ti, ci};
    }
    return std::nullopt;
}

namespace {

// The toolbar above the roll, a row that wraps onto a new line where the
// width runs out: the grid's drop-down, Quantize with its strength (the
// studio's own, which the clips' quantizing uses too), the lane's
// drop-down, Fit and the help. Returns the height it took.
float toolbar(app::App& a, gui::Ui& ui, const theme::Theme& t, const studio::Canvas& cv, const Rect& area, PianoRoll& st,
              const model::Clip& clip, double spb) {
    using namespace roll;
    gui::Context& ctx = ui.ctx();
    constexpr float GAP = 6, LINE = 24;
    float x = area.min.x, y = area.min.y + 2;
    // where an item `w` wide goes: after the last, or at the start of a new line
    auto place = [&](float w) {
        if (x > area.min.x && x + w > area.max.x) x = area.min.x, y += LINE;
        const float at = x;
        x += w + GAP;
        return at;
    };
    auto label = [&](const char* text) {
        const float w = studio::measure(ctx, text, "proportional", 11).x;
        // place() may move y to the next line, so it must run before y is read. The braces
        // guarantee that, as their items are evaluated left to right; plain function arguments
        // would not.
        studio::text(cv, {place(w), y + 10}, {studio::HAlign::Left, studio::VAlign::Center}, text, "proportional", 11, theme::grey(t, 9));
    };
    // a drop-down's closed face: its text and an arrow
    auto face = [&t](gui::Ui& u, const Rect& r, const std::string& text, bool hovered, bool open) {
        u.painter().rect_filled(r, gui::Corners::same(t.widget_radius), theme::shade(t, open ? 46 : hovered ? 40 : 30));
        studio::text({u.painter(), u.ctx(), t}, {r.min.x + 7, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, text,
                     "proportional", 11, theme::shade(t, 170));
        const Vec2 c{r.max.x - 9, r.center().y};
        u.painter().convex({{c.x - 3.5f, c.y - 2}, {c.x + 3.5f, c.y - 2}, {c.x, c.y + 2.5f}}, theme::shade(t, 150));
    };

    // the grid
    label("Grid");
    {
        std::vector<std::string> names;
        int index = -1;
        for (std::size_t i = 0; i < GRID_CHOICES.size(); ++i) {
            names.emplace_back(GRID_CHOICES[i].name);
            if (std::abs(GRID_CHOICES[i].beats - st.grid) < 1e-9) index = int(i);
        }
        gui::ChooserLook look;
        look.width = 70;
        // A grid that matches no entry leaves the index at -1, and the closed list then shows
        // "1/16".
        look.shown = index < 0 ? "1/16" : "";
        look.face = face;
        const float at = place(70);
        gui::Choice c;
        ui.child({{at, y}, {at + 70, y + 20}}, "pr-grid", [&](gui::Ui& u) {
            u.style().text_size = 11;
            c = gui::chooser(u, gui::Id::root().with("pr-grid").with(clip.id), names, index, look);
        });
        if (c.chosen) {
            st.grid = GRID_CHOICES[std::size_t(*c.chosen)].beats;
            // A new grid also sets the length of the next note added: 1/3 of a beat at 960 units
            // per beat gives 320. Turning the grid off keeps the length in use.
            if (st.grid > 0) st.note_len = std::llround(st.grid * spb);
        }
    }
    // quantize and its strength
    x += 8;
    {
        const std::size_t n = st.sel.size();
        const std::string text = n == 0 ? "Quantize" : "Quantize " + std::to_string(n) + " note" + (n == 1 ? "" : "s");
        const float w = studio::measure(ctx, text, "proportional", 11).x + 14;
        // its place is as wide as a count of notes makes it, so that a
        // selection growing under a drag never wraps the toolbar
        const float at = place(std::max(w, studio::measure(ctx, "Quantize 888 notes", "proportional", 11).x + 14));
        const gui::Response r = tool_key(ui, t, gui::Id::root().with("pr-quantize").with(clip.id), text, false, at, y, n > 0);
        ctx.hover_text(r, n ? "Moves the selected notes onto the grid (Ctrl+U)" : "Select notes first (drag a box, or Ctrl+A)");
        if (r.clicked && n) quantize_selected_notes(a, ctx);
    }
    label("Strength");
    {
        const float at = place(50);
        // The field edits a clamped percentage of its own; the shared strength is written only
        // when the user changes it, so merely showing the field alters nothing.
        double pct = std::clamp(double(a.session.q_strength), 0.0, 1.0) * 100;
        ui.child({{at, y}, {at + 50, y + 20}}, "pr-strength", [&](gui::Ui& u) {
            const live::Moved m = live::number_field(
                u, gui::Id::root().with("pr-strength").with(clip.id), {{at, y}, {at + 50, y + 20}}, pct, 0, 100, 1, 1,
                [](double v) { return std::to_string(int(std::lround(v))) + "%"; },
                [](const std::string& s) {
                    std::string_view v = live::trimmed(s);
                    if (!v.empty() && v.back() == '%') v.remove_suffix(1);
                    return live::read_decimal(v);
                },
                11);
            if (m.changed) a.session.q_strength = float(pct / 100);
        });
    }
    // the lane under the notes
    x += 8;
    label("Lane");
    {
        const gui::Id id = gui::Id::root().with("pr-lane").with(clip.id);
        const float at = place(130);
        const gui::Response r = ui.interact(id, {{at, y}, {at + 130, y + 20}}, gui::Sense::Click);
        face(ui, r.rect, lane_name(st.lane), r.hovered, gui::menu_is_open(ctx, id));
        if (r.hovered) ctx.set_cursor(gui::Cursor::Hand);
        if (r.clicked) gui::open_menu_under(ctx, id, ui.painter().transform().apply(r.rect));
        gui::MenuLook look;
        look.width = 130;
        gui::menu(ui, id, look, [&](gui::Menu& m) {
            m.ui().style().text_size = 11;  // as the grid's list
            for (const auto& c : LANES) {
                // A dot after the name marks controllers that already have points in this clip.
                const bool used = c.lane >= 0 && has_points(clip, c.lane);
                if (m.item(std::string(c.name) + (used ? "  \u00B7" : ""), true, {}, c.lane == st.lane)) st.lane = c.lane;
            }
            gui::Ui& u = m.ui();
            u.separator(6);
            u.horizontal([&](gui::Ui& row) {
                const Rect l = row.allocate_space({54, 20});
                studio::text({row.painter(), row.ctx(), t}, {l.min.x + 4, l.center().y}, {studio::HAlign::Left, studio::VAlign::Center},
                             "Other CC", "proportional", 11, theme::shade(t, 170));
                const Rect f = row.allocate_space({std::max(row.available().x, 40.0f), 20});
                // The field shows the lane's own controller, or 21 while velocity or bend is
                // shown. Changing the number switches the lane at once. Its range ends at 119,
                // since MIDI uses 120 to 127 for channel mode messages.
                double other = st.lane >= 0 && st.lane < 128 ? st.lane : 21;
                const live::Moved mv = live::number_field(
                    row, id.with("other-cc"), f, other, 0, 119, 0.25, 1, [](double v) { return std::to_string(int(std::lround(v))); },
                    [](const std::string& s) { return live::read_decimal(s); }, 11);
                if (mv.changed) st.lane = std::int16_t(std::lround(other));
            });
        });
        // a controller lane keeps the place of its "Clear lane" key, shown
        // once the lane holds points, so the first point drawn wraps nothing
        const float clear_at = st.lane >= 0 ? place(studio::measure(ctx, "Clear lane", "proportional", 11).x + 14) : 0;
        if (st.lane >= 0 && has_points(clip, st.lane)) {
            const gui::Response c = tool_key(ui, t, gui::Id::root().with("pr-clear-lane").with(clip.id), "Clear lane", false, clear_at, y);
            if (c.clicked) {
                // Drops only this lane's points and keeps those of the other controllers, which
                // share the clip's one list. The whole removal is one undo step.
                std::vector<model::CcPt> kept;
                for (const auto& q : clip.cc)
                    if (q.ctl != st.lane) kept.push_back(q);
                a.session.set_clip_cc_live(clip.id, std::move(kept));
                a.session.end_value_gesture();
            }
        }
    }
    // back to the whole clip
    x += 8;
    // The scroll needs no test of its own: at zoom 1 the whole clip is in view and piano_roll()
    // clamps the scroll to zero.
    if (std::abs(st.zoom - 1) > 1e-6 || std::abs(st.row_h - 11) > 0.01f) {
        const float at = place(studio::measure(ctx, "Fit", "proportional", 11).x + 14);
        const gui::Response r = tool_key(ui, t, gui::Id::root().with("pr-fit").with(clip.id), "Fit", false, at, y);
        ctx.hover_text(r, "Show the whole clip at the normal note height");
        if (r.clicked) st.zoom = 1, st.scroll = 0, st.row_h = 11;
    }
    // the help, its hints kept whole where it wraps
    static const char* const HINTS[] = {"Click: add a note",
                                        "drag a note: move",
                                        "drag its edge: length",
                                        "drag empty space: select",
                                        "Ctrl: no snap",
                                        "pinch or Ctrl-scroll: zoom (over the keys or with Alt: note height)",
                                        "scroll: move",
                                        "click the ruler: the locator (where Paste puts notes)"};
    std::string line;
    // The hints begin beside the last control and fall back to the left edge once they wrap.
    float lx = x;
    auto flush = [&] {
        studio::text(cv, {lx, y + 10}, {studio::HAlign::Left, studio::VAlign::Center}, line, "proportional", 10, theme::grey(t, 10));
    };
    for (const char* hint : HINTS) {
        const std::string next = line.empty() ? std::string(hint) : line + " \u00B7 " + hint;
        // A hint that does not fit starts a new line, unless it is already alone at the left edge;
        // there it is taken even if too wide, since no other line would give it more room.
        if ((lx > area.min.x || !line.empty()) && lx + studio::measure(ctx, next, "proportional", 10).x > area.max.x) {
            if (!line.empty()) flush();
            y += lx > area.min.x ? LINE : 16;  // a line beside the controls clears them
            lx = area.min.x;
            line = hint;
        } else {
            line = next;
        }
    }
    flush();
    // The height down to the last line used: with everything on one line y is 2 below the top and
    // the result is 24. piano_roll() lays the roll out under it, so the toolbar has to run first.
    return y + 22 - area.min.y;
}

// The roll as it stands: the keys and rows, the grid lines, the notes, the
// lane, the playhead, and the ruler with the locator that a click or drag
// on it places.
void draw(app::App& a, gui::Ui& ui, const theme::Theme& t, const studio::Canvas& cv, const PianoRoll& st, const roll::View& v,
          const model::Track& track, const model::Clip& clip, const std::vector<midi::Note>& notes, double beat0, double spb,
          std::optional<Vec2> pointer) {
    using namespace roll;
    gui::Context& ctx = ui.ctx();
    const gui::Painter& p = ui.painter();
    const model::Project& pr = a.project;
    const Rect& R = v.all;
    const float h = v.h;
    const Rgba g0 = theme::grey(t, 0), g1 = theme::grey(t, 1), g2 = theme::grey(t, 2), g5 = theme::grey(t, 5), g6 = theme::grey(t, 6);
    p.rect_filled(R, {}, g0);
    const gui::Painter gp = p.with_clip(v.grid);
    const gui::Painter kp = p.with_clip({{R.min.x, v.grid.min.y}, {v.grid.min.x, v.grid.max.y}});
    // Row 1 is the bottom one. Very low rows on a tall panel can give more than 128 of them, so a
    // pitch above 127 is possible here and gets no name below.
    for (int i = 1; i <= v.rows; ++i) {
        const int pitch = v.low + i - 1;
        const float y1 = v.grid.max.y - float(i - 1) * h, y0 = y1 - h;
        gp.rect_filled({{v.grid.min.x, y0}, {v.grid.max.x, y1}}, {}, black(pitch) ? theme::mix(g0, g1, 0.625f) : theme::mix(g1, g2, 0.375f));
        if (pitch % 12 == 0) gp.line({v.grid.min.x, y1 - 0.5f}, {v.grid.max.x, y1 - 0.5f}, {1, g5});
        kp.rect_filled({{R.min.x, y0 + 0.5f}, {R.min.x + KEYS_W, y1 - 0.5f}}, gui::Corners::same(1),
                       black(pitch) ? theme::mix(g0, g1, 0.875f) : theme::mix(theme::grey(t, 9), theme::grey(t, 8), 0.7222222f));
        // Octaves are counted so that pitch 60 is C3: 60 / 12 - 2.
        if (pitch % 12 == 0 && pitch <= 127)
            studio::text({kp, ctx, t}, {R.min.x + 43, (y0 + y1) / 2}, {studio::HAlign::Right, studio::VAlign::Center},
                         "C" + std::to_string(pitch / 12 - 2), "proportional", 8.5f, theme::mix(g2, g5, 1.0f / 14));
    }
    // grid lines: at least 4 points apart, whole multiples of the grid
    {
        double gb = st.grid > 0 ? st.grid : 0.25;
        // The distance between two lines in points. A sixteenth grid 800 points wide, with 960
        // units per beat and a span of 153600, gives 1.25; the grid is then multiplied by ceil(4 /
        // 1.25) = 4, and the lines stand 5 points apart, one to a beat.
        const double spacing = gb * v.grid.width() * spb / v.span;
        if (spacing < 4) gb *= std::ceil(4 / spacing);
        const gui::Painter lp = p.with_clip({v.grid.min, v.grid.max});
        const double bpb = double(std::max<std::uint32_t>(pr.beats_per_bar, 1));
        // Counted from the project's beat zero, not from the clip, so the lines match the bars
        // even when the clip starts between them. The first line may fall before the clip and is
        // skipped. The loop ends only by passing the clip's end.
        for (auto k = std::int64_t(std::floor(beat0 / gb));; ++k) {
            const double beat = double(k) * gb;
            const std::int64_t tt = pr.at_beat(beat);
            if (tt > clip.start + v.len) break;
            if (tt < clip.start) continue;
            const double bars = beat / bpb;
            // Three strengths: bars, whole beats, and the steps between. With four beats to a bar,
            // beat 8 is a bar line, 9 a beat line and 9.25 a faint one. The tolerance absorbs the
            // rounding of triplet steps.
            const Rgba c = std::abs(bars - std::round(bars)) < 1e-6 ? g6 : std::abs(beat - std::round(beat)) < 1e-6 ? g5 : theme::mix(g2, g5, 1.0f / 7);
            const float x = v.x(tt);
            lp.line({x, v.grid.min.y}, {x, v.grid.max.y}, {1, c});
        }
    }
    // notes
    const model::Colour& cc = clip.color ? *clip.color : track.color;
    const Rgba nc = theme::rgb(t, theme::Rgb(cc[0]) << 16 | theme::Rgb(cc[1]) << 8 | cc[2]);
    const Rgba outline{std::uint8_t(nc.r * 0.6f), std::uint8_t(nc.g * 0.6f), std::uint8_t(nc.b * 0.6f), 255};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Rect r = v.note_rect(notes[i]);
        if (r.max.x < v.grid.min.x || r.min.x > v.grid.max.x || r.max.y < v.grid.min.y || r.min.y > v.grid.max.y) continue;
        // A trimmed clip keeps the notes outside its window. They are drawn faint, while notes
        // inside grow stronger with velocity: 64 mixes in about 0.73 of the colour and 127 all of
        // it.
        const std::int64_t at = v.origin + notes[i].start;
        const bool inside = at >= clip.start && at < clip.start + clip.len;
        gp.rect_filled(r, gui::Corners::same(2), theme::mix(g0, nc, inside ? 0.45f + notes[i].vel * 0.55f / 127 : 0.25f));
        if (st.sel.count(i)) gp.rect_stroke(r, gui::Corners::same(2), {1.5f, {255, 255, 255, 255}});
        else gp.rect_stroke(r, gui::Corners::same(2), {1, outline});
    }
    // the lane: velocity stalks (selected ones on top), or the controller's curve
    {
        const Rect& L = v.lane;
        const float H = L.height(), mid = L.center().y;
        p.rect_filled(L, {}, theme::mix(theme::grey(t, 11), g0, 0.875f));
        const std::string label = st.lane < 0 ? "Vel" : st.lane == 128 ? "Bend" : "CC" + std::to_string(st.lane);
        studio::text(cv, {R.min.x + 4, mid}, {studio::HAlign::Left, studio::VAlign::Center}, label, "proportional", 9.5f, theme::grey(t, 10));
        const gui::Painter vp = p.with_clip(L);
        if (st.lane < 0) {
            // Two passes over the notes, unselected first, so that a selected stalk is not hidden
            // by another at the same time.
            for (const bool selected : {false, true})
                for (std::size_t i = 0; i < notes.size(); ++i) {
                    if (bool(st.sel.count(i)) != selected) continue;
                    const float x = v.x(v.origin + notes[i].start);
                    if (x < L.min.x || x > L.max.x) continue;
                    const float top = L.max.y - 2 - (H - 4) * float(notes[i].vel) / 127.0f;
                    vp.line({x + 1, L.max.y - 2}, {x + 1, top}, {3, selected ? Rgba{255, 255, 255, 255} : nc});
                }
        } else {
            if (st.lane == 128) vp.line({L.min.x, mid}, {L.max.x, mid}, {1, g2});
            // Taken in the order they are stored, which has to be time order or the curve would
            // run back on itself; lane_gestures() inserts each new point accordingly.
            std::vector<Vec2> pts;
            for (const auto& q : clip.cc)
                if (q.ctl == st.lane) pts.push_back({v.x(v.origin + q.t), cc_y(L, st.lane, q.v)});
            if (pts.empty()) {
                studio::text({vp, ctx, t}, L.center(), {studio::HAlign::Center, studio::VAlign::Center}, "drag to draw \u00B7 Alt-drag to erase",
                             "proportional", 9.5f, theme::grey(t, 10));
            } else {
                std::vector<Vec2> line = pts;
                // The last value is carried on to the right edge, as a controller keeps its value
                // until the next change.
                line.push_back({L.max.x, pts.back().y});
                vp.polyline(line, {1.5f, nc});
                for (const Vec2& q : pts) vp.circle_filled(q, 2.5f, nc);
            }
        }
    }
    // the playhead
    if (a.shared) {
        // Read once, so the test and the drawn place agree even though the position can change
        // meanwhile.
        const std::int64_t pos = a.shared->position.load();
        if (pos >= clip.start && pos < clip.start + clip.len) {
            const float x = v.x(pos);
            if (x >= v.grid.min.x && x <= v.grid.max.x) p.line({x, v.grid.min.y}, {x, R.max.y}, {1.5f, theme::playhead(t)});
        }
    }
    // the ruler and the locator
    {
        p.rect_filled(v.ruler, {}, std::string_view(t.key) == "graphite" ? Rgba{41, 41, 44, 255} : g1);
        p.line({v.ruler.min.x, v.ruler.max.y - 0.5f}, {v.ruler.max.x, v.ruler.max.y - 0.5f}, {1, g5});
        const gui::Painter rp = p.with_clip(v.ruler);
        const double bpb = double(std::max<std::uint32_t>(pr.beats_per_bar, 1));
        // Starts at the bar that holds the left edge, so a bar begun just outside the view is
        // considered too.
        auto bar = std::int64_t(std::floor(pr.beat_at(v.view_start) / bpb));
        // The count is capped, so a view over a very long clip costs a bounded amount of drawing.
        for (int n = 0; n < 513; ++n, ++bar) {
            const float x = v.x(pr.at_beat(double(bar) * bpb));
            if (x > v.ruler.max.x) break;
            // A bar a little left of the edge is still drawn, because its number, written to the
            // right of the line, may reach into view.
            if (x < v.ruler.min.x - 30) continue;
            rp.line({x, v.ruler.min.y + 4}, {x, v.ruler.max.y}, {1, g6});
            studio::text({rp, ctx, t}, {x + 3, v.ruler.min.y + 8}, {studio::HAlign::Left, studio::VAlign::Center}, std::to_string(bar + 1),
                         "proportional", 9.5f, theme::grey(t, 9));
        }
        // Handled before the locator is drawn, so the marker follows the pointer within the same
        // frame.
        const gui::Response r = ui.interact(gui::Id::root().with("pr-ruler").with(clip.id), v.ruler, gui::Sense::ClickAndDrag);
        ctx.hover_text(r, "Click or drag to place the locator: pasted notes go there (Ctrl: off the grid)");
        if (r.hovered || r.dragged) ctx.set_cursor(gui::Cursor::Hand);
        if ((r.pressed || r.dragged) && pointer) {
            // The pointer is held to the grid so a drag past the edge stops there, then the time
            // is snapped, and last it is clamped to the clip, since snapping can step over the
            // clip's end.
            std::int64_t tt = v.t_at(std::clamp(pointer->x, v.grid.min.x, v.grid.max.x));
            if (v.step > 0 && !(ctx.input().mods & gui::Ctrl)) tt = round_to(tt, v.step);
            a.locator = std::clamp(tt, clip.start, clip.start + clip.len);
        }
        const float lx = v.x(a.locator);
        if (lx >= v.grid.min.x && lx <= v.grid.max.x) {
            p.convex({{lx - 5, v.ruler.min.y + 3}, {lx + 5, v.ruler.min.y + 3}, {lx, v.ruler.max.y}}, theme::grey(t, 8));
            const Rgba c = theme::grey(t, 8);
            p.line({lx, v.ruler.max.y}, {lx, R.max.y}, {1, {c.r, c.g, c.b, 150}});
        }
    }
}

// The gestures on the notes' grid: a press picks (and sounds) a note, a drag
// moves or lengthens the picked ones or selects with a box, a click adds a
// note and a double click removes one, a right click opens the notes' menu.
// The notes as edited go to `edited`; `edit` says they changed, `done` that
// the gesture is over.
void note_gestures(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit, PianoRoll& st, roll::Gesture& g,
                   const roll::View& v, const model::Track& track, const model::Clip& clip, const std::vector<midi::Note>& notes,
                   std::optional<Vec2> pointer, std::vector<midi::Note>& edited, bool& edit, bool& done) {
    using namespace roll;
    gui::Context& ctx = ui.ctx();
    const gui::Painter& p = ui.painter();
    // Every use of the step for rounding below is guarded by this flag, which is what keeps a zero
    // step out of the divisions.
    const bool no_snap = v.step == 0 || (ctx.input().mods & gui::Ctrl);
    const bool shift = ctx.input().mods & gui::Shift;

    const gui::Response gr = ui.interact(gui::Id::root().with("pr").with(clip.id), v.grid, gui::Sense::ClickAndDrag);
    if (gr.pressed && pointer) {
        // The place and the note under it are kept until the next press. The drag, click and
        // double click that follow all refer to them, as the pointer may have moved by then.
        g.press = *pointer;
        g.hit = hit_note(v, notes, g.press);
        if (g.hit) {
            const std::size_t n = *g.hit;
            // Pressing a note that is already selected leaves the selection alone, so a drag can
            // move the whole group; any other note replaces it, or joins it with Shift.
            if (!st.sel.count(n)) {
                if (!shift) st.sel.clear();
                st.sel.insert(n);
            }
            sound(a, g, track.id, notes[n].pitch, notes[n].vel);
            // The next note added takes the length of the one touched last.
            st.note_len = notes[n].len;
        }
    }
    if (gr.drag_started) {
        if (g.hit && *g.hit < notes.size()) {
            const std::size_t n = *g.hit;
            // The last 6 points of a note are its edge. The same width picks the cursor further
            // down, so the two must agree. Lengthening concerns the pressed note alone, whatever
            // else is selected.
            if (g.press.x > v.note_rect(notes[n]).max.x - 6) {
                g.kind = Gesture::Kind::Resize;
                g.start = {{n, notes[n]}};
            } else {
                g.kind = Gesture::Kind::Move;
                g.press_pitch = v.pitch_at(g.press.y);
                g.press_time = v.t_at(g.press.x);
                // The pressed note goes first because it is the anchor: snapping and the sounded
                // pitch follow it, and the others move by the same amount.
                g.start = {{n, notes[n]}};
                for (const std::size_t i : st.sel)
                    if (i != n && i < notes.size()) g.start.emplace_back(i, notes[i]);
            }
        } else {
            g.kind = Gesture::Kind::Select;
            g.base = shift ? st.sel : std::set<std::size_t>{};
            g.box_end = g.press;
        }
    }
    if (gr.dragged && pointer && g.kind != Gesture::Kind::None) {
        const Vec2 q = *pointer;
        if (g.kind == Gesture::Kind::Select) {
            g.box_end = q;
            const Rect box{{std::min(g.press.x, q.x), std::min(g.press.y, q.y)}, {std::max(g.press.x, q.x), std::max(g.press.y, q.y)}};
            // Rebuilt from the base each frame, so notes the box has left are released again when
            // it shrinks.
            st.sel = g.base;
            for (std::size_t i = 0; i < notes.size(); ++i) {
                const Rect r = v.note_rect(notes[i]);
                if (r.min.x <= box.max.x && r.max.x >= box.min.x && r.min.y <= box.max.y && r.max.y >= box.min.y) st.sel.insert(i);
            }
        } else if (g.kind == Gesture::Kind::Resize && g.start[0].first < edited.size()) {
            midi::Note& n = edited[g.start[0].first];
            const midi::Note& was = g.start[0].second;
            const std::int64_t end = v.t_at(q.x);
            // Snapping rounds the note's end, not its length. With a step of 240, a note at 480
            // dragged to 1130 ends at 1200 and is 720 long; dragged back to 500 it would end where
            // it starts and is kept at one step. Without snapping the shortest length is an eighth
            // of base_len.
            n.len = no_snap ? std::max<std::int64_t>(end - (v.origin + was.start), std::max<std::int64_t>(v.base_len / 8, 1))
                            : std::max(round_to(end, v.step) - (v.origin + was.start), v.step);
            st.note_len = n.len;
            edit = true;
        } else if (g.kind == Gesture::Kind::Move) {
            std::int64_t dt = v.t_at(q.x) - g.press_time;
            const midi::Note& anchor = g.start[0].second;
            // Snaps where the anchor lands and turns that back into a shift. With a step of 240
            // and the anchor at 490, a drag of 130 gives 620, which snaps to 720, so all notes
            // shift by 230 and keep their spacing.
            if (!no_snap) dt = round_to(anchor.start + v.origin + dt, v.step) - (anchor.start + v.origin);
            const int dp = v.pitch_at(q.y) - g.press_pitch;
            // Worked out from the notes as they were at the drag's start, so rounding does not add
            // up from frame to frame.
            for (const auto& [i, was] : g.start) {
                if (i >= edited.size()) continue;
                edited[i].start = std::max(was.start + dt, clip.offset);
                edited[i].pitch = std::uint8_t(std::clamp(int(was.pitch) + dp, 0, 127));
            }
            // Compared with the pitch before this frame, so the note sounds when the drag crosses
            // into another row, not while it moves in time.
            if (g.start[0].first < edited.size() && edited[g.start[0].first].pitch != notes[g.start[0].first].pitch)
                sound(a, g, track.id, edited[g.start[0].first].pitch, anchor.vel);
            edit = true;
        }
    }
    // Tested before the plain click, so that a frame reporting both removes the note without also
    // running the click's branch. The selection is cleared because the notes behind the erased one
    // change index.
    if (gr.double_clicked && g.hit && *g.hit < edited.size()) {
        edited.erase(edited.begin() + std::ptrdiff_t(*g.hit));
        st.sel.clear();
        // the second click sounds as briefly as any click
        if (g.sounding) stop_soon(ctx, g);
        edit = done = true;
    } else if (gr.clicked) {
        if (!g.hit && clip.notes) {
            std::int64_t tt = std::max(v.t_at(g.press.x), clip.start);
            // Rounds down, so the new note fills the grid cell under the pointer: with a step of
            // 240, a click at 700 starts it at 480. It never starts before the clip.
            if (!no_snap) tt = std::max(floor_to(tt, v.step), clip.start);
            const auto pitch = std::uint8_t(std::clamp(v.pitch_at(g.press.y), 0, 127));
            // Stored relative to the clip's origin, with velocity 100 and the last used length,
            // held to at least a quarter of base_len and never zero.
            edited.push_back({pitch, 100, tt - v.origin, std::max<std::int64_t>({st.note_len, v.base_len / 4, 1})});
            st.sel = {edited.size() - 1};
            sound(a, g, track.id, pitch, 100);
            edit = true;
        }
        // Set even when the click only selected a note; it closes the gesture for the session.
        done = true;
        if (g.sounding) stop_soon(ctx, g);
    }
    if (gr.secondary_clicked && pointer) {
        // the menu acts on the note under the pointer, with the selection when it holds it
        if (const auto n = hit_note(v, notes, *pointer); n && !st.sel.count(*n)) st.sel = {*n};
    }
    if (kit && kit->begin_menu("##pr-note-menu-" + std::to_string(clip.id), gr.secondary_clicked)) {
        NoteMenu& m = ctx.data<NoteMenu>(gui::Id::root().with("pr-note-menu"));
        // Cleared before the menu is built, so only an entry used in this frame leaves a change to
        // apply.
        m.pending.reset();
        int first_vel = 100;
        // The selection is an ordered set, so this is the selected note with the lowest index, not
        // the earliest in time.
        for (const std::size_t i : st.sel)
            if (i < notes.size()) {
                first_vel = notes[i].vel;
                break;
            }
        ui::draw_menu(a, *kit, note_menu(st.sel.size(), first_vel, m, ctx), t);
        kit->end_menu();
        if (m.pending) {
            const std::vector<std::size_t> list(st.sel.begin(), st.sel.end());
            // A change of size means notes were removed and the indices are out of date; setting a
            // velocity keeps the size and so the selection.
            const std::size_t before = edited.size();
            (*m.pending)(edited, list);
            if (edited.size() != before) st.sel.clear();
            m.pending.reset();
            edit = done = true;
        }
    }
    // Comes after the drag's own handling, so movement reported in the last frame still counts.
    if (gr.drag_stopped) {
        g.kind = Gesture::Kind::None;
        stop_sound(a, g);
        done = true;
    }
    // over a note, also while dragging, the cursor says what a drag there
    // does; the notes as this frame left them, so a dragged edge keeps it
    if (gr.hovered && pointer)
        if (const auto n = hit_note(v, edited, *pointer))
            ctx.set_cursor(pointer->x > v.note_rect(edited[*n]).max.x - 6 ? gui::Cursor::ResizeH : gui::Cursor::Grab);
    // Only the drawn box is cut to the grid; the selection above uses the full one.
    if (g.kind == Gesture::Kind::Select) {
        const Rect box{{std::max(std::min(g.press.x, g.box_end.x), v.grid.min.x), std::max(std::min(g.press.y, g.box_end.y), v.grid.min.y)},
                       {std::min(std::max(g.press.x, g.box_end.x), v.grid.max.x), std::min(std::max(g.press.y, g.box_end.y), v.grid.max.y)}};
        const Rgba ac = theme::accent(t);
        p.rect_filled(box, {}, {ac.r, ac.g, ac.b, 24});
        p.rect_stroke(box, {}, {1, {ac.r, ac.g, ac.b, 160}});
    }
}

// The gestures on the lane under the notes: a drag sets the velocities of the
// notes under the pointer (the selected ones among them, or the selection),
// or draws a controller's points, Alt erasing them.
void lane_gestures(app::App& a, gui::Ui& ui, PianoRoll& st, const roll::View& v, const model::Clip& clip, std::optional<Vec2> pointer,
                   std::vector<midi::Note>& edited, bool& edit, bool& done) {
    using namespace roll;
    gui::Context& ctx = ui.ctx();
    const gui::Response lr = ui.interact(gui::Id::root().with("prvel").with(clip.id), v.lane, gui::Sense::ClickAndDrag);
    // Covers the press itself, so a value is set before the pointer has moved.
    const bool lane_now = (lr.clicked || lr.dragged || lr.pressed) && pointer;
    std::optional<std::vector<model::CcPt>> points;
    if (lane_now && st.lane < 0) {
        const float H = v.lane.height();
        // The inverse of the stalk's height in draw(). In a lane 52 high, 26 above the bottom edge
        // gives (26 - 2) / 48 * 127, cut to 63. The least is 1, as 0 would mean a note-off.
        const auto vel = std::uint8_t(std::clamp(int((v.lane.max.y - 2 - pointer->y) / std::max(H - 4, 1.0f) * 127), 1, 127));
        std::vector<std::size_t> hits, targets;
        // Notes count as under the pointer when their start is less than 6 points away; a stalk
        // stands at the start, whatever the note's length.
        for (std::size_t i = 0; i < edited.size(); ++i)
            if (std::abs(v.x(v.origin + edited[i].start) - pointer->x) < 6) hits.push_back(i);
        for (const std::size_t i : hits)
            if (st.sel.count(i)) targets.push_back(i);
        // Selected notes under the pointer come first, so in a chord only they change. With none
        // there, a selection of two or more is set as a whole, and otherwise the notes under the
        // pointer are. Dragging beside a selected pair therefore levels both.
        if (targets.empty()) targets = st.sel.size() >= 2 ? std::vector<std::size_t>(st.sel.begin(), st.sel.end()) : hits;
        for (const std::size_t i : targets)
            if (i < edited.size() && edited[i].vel != vel) edited[i].vel = vel, edit = true;
    } else if (lane_now) {
        // The time of the stroke's previous point, kept between frames. A press clears it, so a
        // new stroke does not wipe what lies between it and the last one.
        auto& last = ctx.data<std::optional<std::int64_t>>(gui::Id::root().with("prcc-last").with(clip.id));
        if (lr.pressed) last.reset();
        const Rect& L = v.lane;
        const std::int64_t s = std::max<std::int64_t>(v.base_len / 4, 1);
        // Points lie on multiples of a quarter of base_len, in the clip's own time: with a base of
        // 240, time 130 goes to 120. Clamping comes after rounding, so a point can sit exactly on
        // the clip's edge.
        const std::int64_t tt = std::clamp(std::int64_t(std::llround(double(v.t_at(pointer->x) - v.origin) / double(s))) * s, clip.offset,
                                           clip.offset + clip.len);
        float value = 0;
        if (st.lane == 128) {
            value = std::clamp((L.center().y - pointer->y) / (L.height() / 2 - 3), -1.0f, 1.0f);
            // Small bends snap to zero, so the middle can be hit exactly by hand.
            if (std::abs(value) < 0.04f) value = 0;
        } else {
            value = std::clamp((L.max.y - 2 - pointer->y) / (L.height() - 4), 0.0f, 1.0f);
        }
        // what lay under the path since the last frame goes; the point that
        // frame drew stays, so the drag leaves a curve
        const bool erase = ctx.input().mods & gui::Alt;
        // The stretch covered since the last frame, in either direction. Going from 100 to 300
        // removes this lane's points from 100 to 300 except the one just drawn at 100, then adds
        // one at 300. A fast drag thus leaves no old points between.
        const std::int64_t lo = last ? std::min(*last, tt) : tt, hi = last ? std::max(*last, tt) : tt;
        const bool keep_last = last && *last != tt && !erase;
        std::vector<model::CcPt> pts;
        for (const auto& q : clip.cc)
            if (!(q.ctl == st.lane && q.t >= lo && q.t <= hi && !(keep_last && q.t == *last))) pts.push_back(q);
        if (!erase) {
            // Goes in before the first later point of any lane, which keeps the shared list in
            // time order.
            const auto at = std::find_if(pts.begin(), pts.end(), [&](const model::CcPt& q) { return q.t > tt; });
            pts.insert(at, model::CcPt{tt, std::uint8_t(st.lane), value});
        }
        last = tt;
        points = std::move(pts);
    }
    // Only ends the gesture; the points of this frame are still sent below, and piano_roll()
    // closes the undo step after that.
    if (lr.clicked || lr.drag_stopped) done = true;
    if (points) a.session.set_clip_cc_live(clip.id, std::move(*points));
}

}  // namespace

// The order of the steps matters: the toolbar may change the grid and sets the height left over,
// zoom and scroll settle the view, and only then can drawing and gestures use it. Gestures come
// after drawing, so their note changes show in the next frame.
void piano_roll(app::App& a, gui::Ui& ui, const Rect& area, const theme::Theme& t, ui::Toolkit* kit) {
    using namespace roll;
    gui::Context& ctx = ui.ctx();
    // Runs before the early return, so a clicked note still ends when its clip has been
    // deselected.
    tick_audition(a, ctx);
    const gui::Painter& p = ui.painter();
    const studio::Canvas cv{p, ctx, t};
    PianoRoll& st = piano_roll_state(ctx);
    if (a.roll_lane_ask) {
        st.lane = *a.roll_lane_ask;
        a.roll_lane_ask.reset();
    }
    Gesture& g = gesture(ctx);

    const auto shown = midi_clip(a);
    if (!shown) {
        studio::text(cv, {area.min.x + 12, area.min.y + 20}, {studio::HAlign::Left, studio::VAlign::Center}, "Select a MIDI clip.",
                     "proportional", 12, theme::grey(t, 9));
        return;
    }
    const model::Project& pr = a.project;
    const model::Track& track = pr.tracks[shown->first];
    // A copy, as are the notes below: the toolbar and the gestures send changes to the session
    // during this frame, while drawing and hit tests need one steady list with steady indices.
    const model::Clip clip = pr.tracks[shown->first].clips[shown->second];
    const std::vector<midi::Note> notes = *clip.notes;

    View v;
    v.start = clip.start;
    v.len = std::max<std::int64_t>(clip.len, 1);
    v.origin = clip.start - clip.offset;
    const double beat0 = pr.beat_at(clip.start);
    // Time units per beat, measured over the beat at the clip's start and kept at 1 or more, as
    // the grid and lengths are derived from it.
    const double spb = std::max(double(pr.at_beat(beat0 + 1) - clip.start), 1.0);
    // At 960 units per beat a sixteenth gives 240. A grid that is on never rounds to zero, since
    // zero stands for off.
    v.step = st.grid > 0 ? std::max<std::int64_t>(std::llround(spb * st.grid), 1) : 0;
    v.base_len = v.step > 0 ? v.step : std::llround(spb * 0.25);
    if (st.note_len < 1) st.note_len = v.base_len;

    // ---- toolbar
    const float bar = toolbar(a, ui, t, cv, area, st, clip, spb);

    // ---- layout
    v.all = {{area.min.x, area.min.y + bar + 4}, {std::max(area.max.x, area.min.x + 400), std::max(area.max.y - 4, area.min.y + bar + 4 + 180)}};
    const Rect& R = v.all;
    v.ruler = {{R.min.x + KEYS_W, R.min.y}, {R.max.x, R.min.y + RULER_H}};
    // The roll is at least 400 by 180, which leaves the grid 354 by 108. The conversions in View
    // divide by its width and would fail on an empty one, so a small area is overrun instead.
    v.grid = {{R.min.x + KEYS_W, R.min.y + RULER_H}, {R.max.x, R.max.y - LANE_H}};
    v.lane = {{R.min.x + KEYS_W, v.grid.max.y + 4}, R.max};
    const std::optional<Vec2> pointer = ctx.input().pointer;
    // Kept in the state because Copy and Cut ask for it outside this function. Being inside the
    // rectangle is not enough: pointer_over() must agree as well.
    st.over = pointer && R.contains(*pointer) && ctx.pointer_over(R);
    a.notes_focus = st.over;

    float h = std::clamp(st.row_h, 5.0f, 32.0f);
    auto rows_of = [&](float hh) { return std::max(int(std::floor(v.grid.height() / hh)), 1); };
    // Compared by id, so the reset happens once for each change of clip. Any sound and drag are
    // ended first, as the gesture's indices belong to the old clip's notes.
    if (st.clip != clip.id) {
        // a new clip starts unselected and whole; the keys, grid and lengths stay
        st.clip = clip.id;
        st.sel.clear();
        st.zoom = 1.0;
        st.scroll = 0.0;
        stop_sound(a, g);
        g.kind = Gesture::Kind::None;
        if (!notes.empty()) {
            int lo = 127, hi = 0;
            for (const auto& n : notes) lo = std::min<int>(lo, n.pitch), hi = std::max<int>(hi, n.pitch);
            // Centres the rows on the middle of the pitches used: notes from 60 to 72 with 20 rows
            // give 66 - 10 = 56, showing 56 to 75. A clip without notes keeps the keys where they
            // were.
            const int rows = rows_of(h);
            st.low_key = float(std::clamp((lo + hi) / 2 - rows / 2, 0, std::max(128 - rows, 0)));
        }
    }

    // ---- zoom and scroll
    if (st.over) {
        const gui::Input& in = ctx.input();
        const std::uint8_t mods = in.mods;
        // this frame's zoom across and down: a pinch's, or Ctrl with the
        // wheel, which zooms both ways alike and scrolls nothing
        float zx = in.zoom.x, zy = in.zoom.y;
        Vec2 d = in.wheel * gui::Context::WHEEL_STEP;
        if ((mods & gui::Ctrl) && in.wheel.y != 0) {
            // Each wheel notch scales by a tenth, so equal turns in and out cancel.
            const float f = std::pow(1.1f, in.wheel.y);
            zx *= f, zy *= f;
            d = {};
        }
        // over the keys, or with Alt, a zoom is the note height's; else the
        // time's, and the height's too where it zoomed one way more
        const bool over_keys = pointer->x <= R.min.x + KEYS_W && pointer->y >= v.grid.min.y && pointer->y <= v.grid.max.y;
        float vf = 1, hf = 1;
        if ((mods & gui::Alt) || over_keys) vf = std::max(zx, zy);
        else hf = zx, vf = std::fabs(zy - zx) > 0.0001f ? zy : 1.0f;
        if (vf != 1) {
            // Keeps the pitch under the pointer in place. At 110 points above the bottom, going
            // from rows of 11 to 22 changes the rows below the pointer from 10 to 5, so the lowest
            // key rises by 5. The clamped height is used, or the view would drift at the limits.
            const float dd = v.grid.max.y - pointer->y, nh = std::clamp(vf * st.row_h, 5.0f, 32.0f);
            st.low_key += dd / h - dd / nh;
            st.row_h = nh;
        }
        if (hf != 1) {
            // Keeps the time under the pointer in place. For a clip of 1000 zoomed from 1 to 2 at
            // the middle, the scroll grows by 500 - 250 = 250; the view then runs from 250 to 750
            // and 500 stays at the centre.
            const double f = std::clamp(double(pointer->x - v.grid.min.x) / v.grid.width(), 0.0, 1.0);
            const double nz = std::clamp(st.zoom * double(hf), 1.0, 256.0);
            st.scroll += double(v.len) / st.zoom * f - double(v.len) * f / nz;
            st.zoom = nz;
        }
        if (d.x != 0) st.scroll -= double(d.x) / v.grid.width() * double(v.len) / st.zoom;
        // the rows scroll under the pointer over the note grid only
        if (d.y != 0 && pointer->x >= R.min.x && pointer->x <= R.max.x && pointer->y >= v.grid.min.y && pointer->y <= v.grid.max.y)
            st.low_key += d.y / h * 0.5f;
    }
    // Read again, since a zoom may have changed it. The row count depends on it and the limit of
    // the lowest key on the row count, so these lines keep this order.
    h = std::clamp(st.row_h, 5.0f, 32.0f);
    v.h = h;
    v.rows = rows_of(h);
    st.low_key = std::clamp(st.low_key, 0.0f, float(std::max(128 - v.rows, 0)));
    // The view never runs past the clip's end. At zoom 1 the limit is zero.
    st.scroll = std::clamp(st.scroll, 0.0, std::max(double(v.len) - double(v.len) / st.zoom, 0.0));
    v.low = int(std::lround(st.low_key));
    v.span = double(v.len) / st.zoom;
    v.view_start = clip.start + std::int64_t(st.scroll);

    // ---- drawing
    draw(a, ui, t, cv, st, v, track, clip, notes, beat0, spb, pointer);

    // ---- gestures
    std::vector<midi::Note> edited = notes;
    // The note and lane gestures share these flags and the edited list, so the clip's notes are
    // sent at most once from here, whatever happened in the frame.
    bool edit = false, done = false;
    note_gestures(a, ui, t, kit, st, g, v, track, clip, notes, pointer, edited, edit, done);

    // the keys sound the pressed key
    const Rect keys{{R.min.x, v.grid.min.y}, {v.grid.min.x, v.grid.max.y}};
    const gui::Response kr = ui.interact(gui::Id::root().with("prkeys").with(clip.id), keys, gui::Sense::ClickAndDrag);
    if (kr.pressed && pointer) sound(a, g, track.id, std::clamp(v.pitch_at(pointer->y), 0, 127), 100);
    // A short click rings for a moment, a drag on the keys ends its note on release.
    if (kr.clicked && g.sounding) stop_soon(ctx, g);
    if (kr.drag_stopped) stop_sound(a, g);

    // the lane: a drag sets velocities, or draws (with Alt erases) controller points
    lane_gestures(a, ui, st, v, clip, pointer, edited, edit, done);

    // Sent before the gesture is closed, so the last change belongs to the same undo step as the
    // rest of the drag. While a drag goes on only this line runs, and the step stays open.
    if (edit) a.session.set_notes_live(clip.id, std::move(edited));
    if (done) a.session.end_value_gesture();
}

}  // namespace instrument_ui
