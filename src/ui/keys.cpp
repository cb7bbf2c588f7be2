/*
 * Turns one frame's key events into application commands and, when keyboard play is on, into
 * notes. Shortcuts go through a small press record and one long chain of tests, which mostly hands
 * edits to the app and flips view state directly. Note playing is a separate pass over the same
 * events: it maps keys to semitones, adds the current octave and remembers what each held key
 * started, so that the release can end exactly that. Both passes read the same keyboard-play flag,
 * which turns some plain-key shortcuts off while keys sound notes.
 */
#include "ui/keys.hpp"
#include "ui/main_view.hpp"
#include "ui/instruments/piano_roll.hpp"

#include "edit/live_cmd.hpp"

#include <algorithm>

namespace ui {

namespace {

// The position in this array is the semitone above the octave's base, so the order matters: A is
// 0, W is 1, K is 12 and the semicolon is 16.
constexpr gui::Key NOTE_KEYS[] = {gui::letter('A'), gui::letter('W'), gui::letter('S'), gui::letter('E'),
                                  gui::letter('D'), gui::letter('F'), gui::letter('T'), gui::letter('G'),
                                  gui::letter('Y'), gui::letter('H'), gui::letter('U'), gui::letter('J'),
                                  gui::letter('K'), gui::letter('O'), gui::letter('L'), gui::letter('P'),
                                  gui::Key::Semicolon};

// One key press with the modifiers held when it came.
struct Frame {
    gui::Key key;
    // cmd is the Ctrl modifier and ctrl is the Super modifier, so a test of f.ctrl below does not
    // mean the Ctrl key.
    bool cmd, shift, alt, ctrl;
    explicit Frame(const gui::KeyEvent& e)
        : key(e.key),
          cmd(e.mods & gui::Ctrl),
          shift(e.mods & gui::Shift),
          alt(e.mods & gui::Alt),
          ctrl(e.mods & gui::Super) {}
    bool pressed(gui::Key k) const { return key == k; }
};

// Loop over the selection span: row Ctrl+L sets it (or flips looping without
// a span), row L sets it only when looping was off, then flips looping.
void loop_command(app::App& a, bool from_cmd) {
    if (from_cmd) a.session.loop_over(a.selection_span());
    else a.session.toggle_loop(a.selection_span());
}

// Only the first target that applies is acted on: notes, then the time range, then the selected
// clips.
void delete_command(app::App& a) {
    // the notes while the clip page shows a MIDI clip's; an audio clip's page
    // leaves the key to the arrangement's selection
    if (a.dock_open && a.dock_view == 1 && a.editor_page == 3 && instrument_ui::midi_clip(a)) {
        a.edit(app::Edit::DeleteNotes);
    } else if (a.time_range) {
        a.edit(app::Edit::DeleteRange);
    } else if (!a.selected_clips.empty()) {
        // The ids are copied into the argument before the selection is cleared on the next line.
        a.session.delete_clips({a.selected_clips.begin(), a.selected_clips.end()});
        a.selected_clips.clear();
    }
}

void duplicate_command(app::App& a, bool shift) {
    if (a.time_range) {
        // A range whose ends are equal holds no time to duplicate, so the selected clips are used
        // instead.
        if (a.time_range->first < a.time_range->second) a.edit(app::Edit::DuplicateRange);
        else if (!a.selected_clips.empty()) a.edit(app::Edit::Duplicate);
        // While a range exists, even an empty one, the track branch below is not reached.
        return;
    }
    if (!a.selected_clips.empty()) a.edit(app::Edit::Duplicate);
    else if (!a.selected_tracks.empty() || a.selected_track)
        a.edit(shift ? app::Edit::DuplicateTracksBare : app::Edit::DuplicateTracks);
}

}  // namespace

// Gives no value for a key outside the table, such as Z or X, which callers must check before
// using the result.
std::optional<int> key_semitone(gui::Key k) {
    for (int i = 0; i < int(std::size(NOTE_KEYS)); ++i)
        if (NOTE_KEYS[i] == k) return i;
    return std::nullopt;
}

// Octave 3 puts semitone 0 at 0 + 36 + 24 = 60. The clamp matters at the top: in octave 8 semitone
// 8 would be 128, so it and the keys above it all give 127.
std::uint8_t key_note(int semitone, int octave) {
    return static_cast<std::uint8_t>(std::clamp(semitone + 12 * octave + 24, 0, 127));
}

namespace {

// What one key press does.
void chord(app::App& a, const Frame& f) {
    using app::Edit;
    using gui::letter;
    // Live Mode's screen takes its own keys; Shift+Ctrl+L leaves it
    if (live::on()) {
        if (f.cmd && f.shift && f.pressed(letter('L'))) {
            live::ST.on = false;
            live::ST.open_layer.reset();
            return;
        }
        if (f.cmd && f.pressed(letter('S'))) a.edit(Edit::Save);
        return;
    }
    if (f.cmd && f.shift && f.pressed(letter('L'))) {
        live::set_on(a.session, true);
        // Without this return the same press would also reach the Ctrl+L row and change the loop.
        return;
    }
    // The rows guarded by this flag share plain keys with note playing or stand aside with them: L
    // and T are note keys, while R, M and 0 are simply switched off too.
    const bool kp = a.keyboard_play;
    // From here on the tests are independent, not an else chain, so one press can match several
    // rows. Rows that share a letter must exclude each other through the modifiers, as Ctrl+G and
    // Ctrl+Shift+G do.
    if (f.cmd && f.pressed(letter('C'))) a.edit(Edit::Copy);
    if (f.cmd && f.pressed(letter('X'))) a.edit(Edit::Cut);
    if (f.cmd && f.pressed(letter('V'))) a.edit(Edit::Paste);
    if (f.pressed(gui::Key::Space)) a.toggle_play();
    if (!f.cmd && !kp && f.pressed(letter('R'))) a.toggle_record();
    if (f.shift && f.cmd && f.pressed(letter('T'))) a.show_tempo_track = !a.show_tempo_track;
    if (f.shift && f.cmd && f.pressed(letter('G'))) {
        a.gain_lines = !a.gain_lines;
        a.status = a.gain_lines ? "Region gain lines: click a region to add a point, drag to move, Alt-click to remove"
                                : "Region gain lines off";
    }
    if (f.cmd && !f.shift && f.pressed(letter('G'))) a.edit(Edit::GroupSelected);
    if (f.cmd && f.pressed(letter('J'))) a.edit(Edit::JoinSelected);
    if (f.pressed(gui::Key::Enter) || f.pressed(gui::Key::Home)) return_to_start(a);
    if (f.shift && !f.cmd && !kp && f.pressed(letter('T'))) a.edit(Edit::TapTempo);
    if (!f.cmd && (f.pressed(gui::Key::Delete) || f.pressed(gui::Key::Backspace))) delete_command(a);
    if (!f.cmd && !kp && f.pressed(gui::Key::Num0)) a.session.toggle_mute({a.selected_clips.begin(), a.selected_clips.end()});
    if (!f.cmd && f.pressed(gui::Key::Left)) a.edit(Edit::NudgeLeft);
    if (!f.cmd && f.pressed(gui::Key::Right)) a.edit(Edit::NudgeRight);
    if (f.cmd) {
        if (f.pressed(letter('Z'))) a.edit(f.shift ? Edit::Redo : Edit::Undo);
        if (f.pressed(letter('Y'))) a.edit(Edit::Redo);
        if (!f.shift && f.pressed(letter('E'))) a.edit(a.time_range ? Edit::SplitRange : Edit::SplitAtMarker);
        // the note editor's notes only while it has the focus and shows a clip
        if (f.pressed(letter('U'))) a.edit(a.notes_focus && instrument_ui::midi_clip(a) ? Edit::QuantizeNotes : Edit::QuantizeSelected);
        if (f.pressed(letter('D'))) duplicate_command(a, f.shift);
        // With the focus on the notes, the edit runs first and a true result ends it there. If it
        // returns false, or the notes lack focus, every clip in the project is selected.
        if (f.pressed(letter('A')) && !(a.notes_focus && a.edit(Edit::SelectAllNotes))) {
            a.selected_clips.clear();
            for (const auto& t : a.project.tracks)
                for (const auto& c : t.clips) a.selected_clips.push_back(c.id);
        }
        if (f.pressed(letter('S'))) a.edit(f.shift ? Edit::SaveAs : Edit::Save);
        if (f.pressed(letter('O'))) a.edit(Edit::Open);
        if (f.pressed(letter('N'))) a.edit(f.shift ? Edit::StartScreen : Edit::NewProject);
        if (f.pressed(gui::Key::Comma)) a.edit(Edit::Preferences);
        if (!f.shift && f.pressed(letter('T'))) a.new_audio_track();
        if (f.pressed(letter('L'))) loop_command(a, true);
        // Zoom moves by a factor of 1.25 and stays between 2 and 4000: from 3500 a step would give
        // 4375, so it stops at 4000.
        if (f.pressed(gui::Key::Equal) || f.pressed(gui::Key::Plus)) a.zoom = std::min(a.zoom * 1.25, 4000.0);
        if (f.pressed(gui::Key::Minus)) a.zoom = std::max(a.zoom / 1.25, 2.0);
        if (f.shift && f.pressed(letter('E'))) a.edit(Edit::Export);
        if (f.ctrl && f.pressed(letter('B'))) a.edit(Edit::Bounce);
        if (f.alt && !f.ctrl && f.pressed(letter('B'))) a.show_browser = !a.show_browser;
        if (f.alt && f.pressed(letter('I'))) a.show_inspector = !a.show_inspector;
        if (f.alt && f.pressed(letter('L'))) a.dock_open = !a.dock_open;
    }
    if (f.pressed(gui::Key::Tab)) {
        if (!a.dock_open) {
            a.dock_open = true;
            a.dock_view = 0;
        } else {
            // An open dock switches between views 0 and 1, and any other view goes to 0.
            a.dock_view = a.dock_view == 0 ? 1 : 0;
        }
    }
    if (!f.cmd && !kp && f.pressed(letter('M'))) a.session.toggle_metronome();
    if (!f.cmd && !kp && f.pressed(letter('L'))) loop_command(a, false);
    if (f.pressed(gui::Key::Escape)) {
        a.selected_clips.clear();
        a.dragging = false;
        a.time_range.reset();
    }
    if (f.cmd && f.pressed(gui::Key::Slash)) a.show_shortcuts = !a.show_shortcuts;
}

}  // namespace

void shortcuts(app::App& a, const gui::Input& in, bool typing) {
    // Ctrl+Q closes the window from every screen, the modal ones and the text fields too
    for (const auto& e : in.keys)
        if (e.down && e.key == gui::letter('Q') && (e.mods & gui::Ctrl) && !(e.mods & (gui::Shift | gui::Alt))) a.quit = true;
    if (typing || a.renaming) return;
    // each press acts with its own modifiers: a chord pressed and let go
    // within one frame keeps them
    for (const auto& e : in.keys)
        if (e.down && !a.renaming) chord(a, Frame(e));
}

void keyboard_play(app::App& a, const gui::Input& in, bool typing, std::span<const gui::KeyEvent> replay) {
    // Turning keyboard play off or starting to type ends every held note here, since later
    // releases would no longer reach the loop below.
    if (!a.keyboard_play || typing) {
        for (const auto& h : a.held_keys)
            for (auto t : h.tracks) a.play_note(t, h.note, 0, false);
        a.held_keys.clear();
        return;
    }
    std::vector<gui::KeyEvent> keys = in.keys;
    // Replayed events are handled after the frame's own, by the same rules.
    keys.insert(keys.end(), replay.begin(), replay.end());
    for (const auto& e : keys) {
        // Auto-repeat is dropped before the octave keys too, so holding Z or X moves one octave
        // per press.
        if (e.repeat || (e.mods & gui::Alt)) continue;
        const auto k = static_cast<std::uint16_t>(e.key);
        if (e.down && e.key == gui::letter('Z')) a.key_octave = std::max(a.key_octave - 1, -1);
        if (e.down && e.key == gui::letter('X')) a.key_octave = std::min(a.key_octave + 1, 8);
        const auto semi = key_semitone(e.key);
        if (!semi) continue;
        auto held = std::find_if(a.held_keys.begin(), a.held_keys.end(), [&](const app::HeldKey& h) { return h.key == k; });
        if (e.down) {
            // A key already held is not started twice, and with no target tracks nothing is
            // recorded as held.
            if (a.route_targets.empty() || held != a.held_keys.end()) continue;
            const std::uint8_t note = key_note(*semi, a.key_octave);
            for (auto t : a.route_targets) a.play_note(t, note, 100, true);
            // The note and its tracks are stored because the octave or the routing may change
            // before the release. A pressed in octave 3 starts 60, and after X the release still
            // ends 60, not 72.
            a.held_keys.push_back({k, note, a.route_targets});
        } else if (held != a.held_keys.end()) {
            for (auto t : held->tracks) a.play_note(t, held->note, 0, false);
            a.held_keys.erase(held);
        }
    }
}

}  // namespace ui
