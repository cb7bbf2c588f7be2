/*
 * Runs the controller once per GUI frame: tick brings the link in line with the settings, takes
 * the queued messages, dispatches them as knob, button or encoder actions, closes finished knob
 * edits and then redraws. Actions come before the commit and the drawing, so the screens show
 * their result in the same frame. The controller state is borrowed for a few lines at a time and
 * the needed values are copied out, because a nested with_surf aborts. Finished canvases are
 * copied to the link under its lock.
 */
#include <algorithm>
#include <cstring>

#include "app/app.hpp"
#include "edit/live_cmd.hpp"
#include "controller/controller.hpp"
#include "wmc/link.hpp"

namespace wmc {

namespace {



const char* on_off(bool b) { return b ? "ON" : "OFF"; }

void click(app::App& a) {
    a.session.toggle_metronome();
    overlay("CLICK", on_off(a.project.metronome));
}

// Sets both the setting and the link flag. tick derives the flag from the setting on every frame,
// so the setting makes the change last, and the direct store makes it count at once.
void control_off(app::App& a) {
    a.settings.controller_off = true;
    link().enabled.store(false, std::memory_order_relaxed);
    a.status = "Wickmere Controller off";
}

// Runs the chosen menu row. Cases that return leave the menu open, so the mode can be cycled and
// redo repeated, while cases that break reach the reset at the end and close it. The row numbers
// must follow the order of menu_items.
void run_menu_row(app::App& a, std::size_t row) {
    switch (row) {
        case 0: {
            const std::uint8_t mode = with_surf([](Surf& s) {
                // Cycles through 0, 1, 2 and back to 0.
                s.knob_mode = std::uint8_t((s.knob_mode + 1) % 3);
                return s.knob_mode;
            });
            // tick copies this setting over knob_mode on every frame, so a mode kept in the state
            // alone would be lost on the next one.
            a.settings.controller_takeover = mode;
            return;
        }
        case 1:
            a.edit(app::Edit::Save);
            overlay("SAVED", a.project.name);
            break;
        case 2:
            a.edit(app::Edit::Redo);
            overlay("REDO", "");
            return;
        case 3: a.stop(); break;
        case 4: show_panel(a); break;
        case 5: control_off(a); break;
        default: break;
    }
    with_surf([](Surf& s) { s.menu.reset(); });
}

// Moves by d steps, through the menu when it is open and otherwise through the selectable nodes.
void encoder(app::App& a, std::int32_t d) {
    const auto menu = with_surf([](Surf& s) { return s.menu; });
    if (menu) {
        const std::int32_t n = std::int32_t(menu_items().size());
        // The menu wraps at both ends. The second remainder is needed because the first keeps the
        // sign: with six rows, -1 from row 0 gives -1, then 5. The menu must not be empty.
        const std::int32_t r = ((std::int32_t(*menu) + d) % n + n) % n;
        with_surf([&](Surf& s) { s.menu = std::size_t(r); });
        return;
    }
    const auto nodes = all_nodes(a);
    if (nodes.empty()) return;
    const model::Node sel = sel_node(a);
    const auto it = std::find(nodes.begin(), nodes.end(), sel);
    const std::int32_t i = it == nodes.end() ? 0 : std::int32_t(it - nodes.begin());
    // Nodes stop at the ends rather than wrap. A selection missing from the list counts as the
    // first node.
    const std::int32_t j = std::clamp(i + d, 0, std::int32_t(nodes.size()) - 1);
    const model::Node chosen = nodes[std::size_t(j)];
    a.focus = chosen;
    if (const auto* t = std::get_if<model::NodeTrack>(&chosen)) {
        a.selected_track = t->value;
        a.selected_tracks.clear();
    }
    // Forgets the insert shown for the previous node, so the insert screen starts at the new
    // node's first one.
    a.shown_insert.reset();
    // Moves the bus bank to the group of eight that holds the chosen bus: index 10 gives a bank
    // starting at 8.
    if (const auto* b = std::get_if<model::NodeBus>(&chosen))
        for (std::size_t k = 0; k < a.project.buses.size(); ++k)
            if (a.project.buses[k].id == b->value) with_surf([&](Surf& s) { s.bus_bank = k / 8 * 8; });
}

// The action of button 12 depends on the section. Sections 6 and 8 act on the master instead of
// the selected node, and sections without a case of their own toggle mute.
void button_12(app::App& a, std::size_t section, const model::Node& node) {
    switch (section) {
        case 1:
        case 6: {
            const model::Node n = section == 6 ? model::Node{model::NodeMaster{}} : node;
            const std::size_t p = with_surf([&](Surf& s) { return s.page[section]; });
            const auto list = pages(a, section);
            const std::string title = p < list.size() ? list[p].title : std::string();
            // rfind with position 0 tests the prefix alone, so a page titled COMP 2 toggles the
            // compressor. A title with neither prefix, or no title, leads to mute.
            if (title.rfind("COMP", 0) == 0) toggle(a, Target::on(TK::Comp, n), "COMPRESSOR");
            else if (title.rfind("EQ", 0) == 0) toggle(a, Target::on(TK::Eq, n), "EQ");
            else toggle(a, Target::on(TK::Mute, n), "MUTE");
            return;
        }
        case 3:
        case 8: {
            const model::Node n = section == 8 ? model::Node{model::NodeMaster{}} : node;
            const auto id = insert_of(a, n);
            if (!id) return;
            const auto* ch = a.project.channel(n);
            if (!ch) return;
            const auto slot = std::find_if(ch->inserts.begin(), ch->inserts.end(), [&](const auto& i) { return i.id == *id; });
            if (slot == ch->inserts.end()) return;
            // The name and the new state are taken before the edit, so nothing after it depends on
            // the iterator into the channel's inserts.
            const std::string name = upper(slot->fx.name());
            const bool on = !slot->on;
            // The parameter is a bypass, the inverse of on, so switching the insert on sends 0.
            a.session.set_insert_param_live(n, *id, params::bypass_number, on ? 0.0f : 1.0f);
            // Closes the gesture here, because the flush in tick acts on pending_since and this
            // path does not set it.
            a.session.end_device_gesture();
            overlay(name, on ? "ON" : "BYPASSED");
            return;
        }
        case 5: {
            live::set_on(a.session, !live::on());
            // Reads the mode back after setting it, so the overlay tells what is really in force.
            overlay("LIVE MODE", on_off(live::on()));
            return;
        }
        case 7: click(a); return;
        default: toggle(a, Target::on(TK::Mute, node), "MUTE"); return;
    }
}

// Handles the press of a plain button; dispatch has already filtered out releases and the numbers
// it treats itself.
void button(app::App& a, std::uint8_t number) {
    const std::size_t section = with_surf([](Surf& s) { return s.section; });
    const model::Node node = sel_node(a);
    if (number >= 2 && number <= 10) {
        // Buttons 2 to 10 map to sections 0 to 8.
        const std::size_t s = number - 2;
        with_surf([&](Surf& st) {
            // Must be tested before the section is assigned. Pressing the current section again
            // returns to its first page, while switching to another keeps the page it had.
            if (st.section == s) st.page[s] = 0;
            st.section = s;
            st.menu.reset();
        });
        overlay(SECTION_NAMES[s], "");
        return;
    }
    auto& shared = *a.shared;
    switch (number) {
        case 11: {
            const auto* t = std::get_if<model::NodeTrack>(&node);
            if (!t) return;
            // toggle_arm takes a position in the track list, so the id is looked up first. The
            // track is fetched again afterwards to report its new state.
            for (std::size_t i = 0; i < a.project.tracks.size(); ++i)
                if (a.project.tracks[i].id == t->value) {
                    a.toggle_arm(i, false);
                    const auto* tr = a.project.track(t->value);
                    overlay("ARM", node_name(a, node) + " " + on_off(tr && tr->arm));
                    return;
                }
            return;
        }
        case 12: button_12(a, section, node); return;
        case 13: toggle(a, Target::on(TK::Solo, node), "SOLO"); return;
        case 14: toggle(a, Target::on(TK::Mute, node), "MUTE"); return;
        case 15: show_panel(a); return;
        case 16:
            with_surf([](Surf& s) {
                if (s.menu) s.menu.reset();
                else s.menu = 0;
            });
            return;
        case 17:
            // Steps back by one level: an open menu closes first, and otherwise the section goes
            // to its previous page, stopping at page 0.
            with_surf([](Surf& s) {
                if (s.menu) s.menu.reset();
                else if (s.page[s.section] > 0) --s.page[s.section];
            });
            return;
        case 18: {
            const std::size_t layer = with_surf([](Surf& s) {
                s.layer = (s.layer + 1) % 4;
                return s.layer;
            });
            overlay("F/E", LAYER_NAMES[layer]);
            return;
        }
        case 19:
            a.toggle_play();
            overlay(shared.playing.load() ? "PLAY" : "STOP", "");
            return;
        case 20:
            a.toggle_record();
            overlay(a.recording ? "RECORD" : "RECORD OFF", "");
            return;
        case 21: {
            const auto& p = a.project;
            // Goes to the loop start when the playhead is beyond it, and otherwise to zero. With
            // the loop at 48000 and the playhead at 96000, a first press gives 48000 and a second,
            // with the transport stopped, gives 0.
            std::int64_t target = p.loop_on && shared.position.load() > p.loop_start ? p.loop_start : 0;
            target = std::max<std::int64_t>(target, 0);
            shared.position.store(target);
            shared.seek.store(target);
            a.locator = target;
            a.play_start = target;
            overlay("TO START", position(a, target));
            return;
        }
        case 22:
            a.session.toggle_loop(a.selection_span());
            overlay("LOOP", on_off(a.project.loop_on));
            return;
        case 23: click(a); return;
        default: return;
    }
}

// Routes one message by its second byte, the control number, and its third, the value. The first
// byte is not examined.
void dispatch(app::App& a, const std::array<std::uint8_t, 3>& m) {
    const std::uint8_t number = m[1], value = m[2];
    // Control numbers 70 to 99 are knob slots 0 to 29, so 75 is slot 5.
    if (number >= 70 && number <= 99) {
        pot(a, number - 70, value);
        return;
    }
    const bool press = value >= 64;
    if (number == 25) {
        // The encoder sends its movement as a distance from 64, counted downward: 63 is one step
        // forward, 66 is two steps back and 64 is no movement.
        if (value != 64) encoder(a, 64 - std::int32_t(value));
        return;
    }
    if (number == 26) {
        if (!press) return;
        const auto menu = with_surf([](Surf& s) { return s.menu; });
        if (!menu) with_surf([](Surf& s) { s.menu = 0; });
        else run_menu_row(a, *menu);
        return;
    }
    if (number == 24) {
        // The press merely records the time. The action waits for the release, when the length of
        // the hold is known.
        if (press) {
            const Instant t = now();
            with_surf([&](Surf& s) { s.undo_down_at = t; });
            return;
        }
        // Takes the stamp and clears it in one borrow, so it cannot serve a later release. A
        // release without a recorded press counts as short.
        const auto down = with_surf([](Surf& s) {
            auto d = s.undo_down_at;
            s.undo_down_at.reset();
            return d;
        });
        // Closes an open knob edit first, so that undo has a finished step to work on.
        commit_now(a);
        if (down && now() - *down >= 0.6) {
            a.edit(app::Edit::Redo);
            overlay("REDO", "");
        } else {
            a.edit(app::Edit::Undo);
            overlay("UNDO", "");
        }
        return;
    }
    if (number >= 2 && number <= 23 && press) button(a, number);
}

}  // namespace

// Entry point, called on the GUI thread. repaint_after may be empty.
void tick(app::App& a, const std::function<void(double)>& repaint_after) {
    LinkState& l = link();
    if (a.wake_frame) l.set_waker(a.wake_frame);
    const bool off = a.settings.controller_off;
    l.enabled.store(!off, std::memory_order_relaxed);
    const std::uint8_t takeover = std::min<std::uint8_t>(a.settings.controller_takeover, 2);
    with_surf([&](Surf& s) { s.knob_mode = takeover; });
    // The inbox is emptied before the test below, so input that arrives while the controller is
    // off or not owned is dropped and not replayed later.
    const auto messages = l.take_inbox();
    if (off || !l.owned.load(std::memory_order_relaxed)) return;

    // Slots that have no position yet take the one the link holds. This comes before dispatch, so
    // handlers see a starting position.
    std::array<std::int32_t, 30> reported{};
    for (std::size_t k = 0; k < 30; ++k) reported[k] = l.positions[k].load(std::memory_order_relaxed);
    with_surf([&](Surf& s) {
        for (std::size_t k = 0; k < 30; ++k)
            if (s.pots[k].last_raw < 0) s.pots[k].last_raw = reported[k];
    });

    for (const auto& m : messages) dispatch(a, m);

    // Commit flush: one undo step 600 ms after the last knob edit.
    const Instant t = now();
    const auto [pending, tempo] = with_surf([](Surf& s) { return std::make_pair(s.pending_since, s.tempo_changed); });
    // A tempo change with no knob edit pending has nothing to wait for and is closed at once.
    if (!pending) {
        if (tempo) commit_now(a);
    } else if (t - *pending >= 0.6) {
        commit_now(a);
    }

    // Redraw gate.
    const auto last = with_surf([](Surf& s) { return s.last_draw; });
    // Without messages or a replan, the screens are redrawn at most about ten times a second.
    if (last && messages.empty() && t - *last < 0.1 && !a.replan) return;

    // The canvases are moved out of the state for the drawing, since render borrows the state
    // itself. They go back further down, which saves building them again each frame.
    auto canvases = with_surf([&](Surf& s) {
        s.last_draw = t;
        return std::exchange(s.canvases, {});
    });
    if (canvases.size() != 16) canvases = new_canvases(0, 16);
    for (std::size_t s = 0; s < 16; ++s) {
        canvases[s].clear();
        render(a, s, canvases[s].display, canvases[s].height);
    }
    {
        // The lock covers the copying and not the drawing, so another holder waits briefly at
        // most. Each canvas buffer must fit in SLOT_BYTES or it would run into the next slot.
        std::lock_guard lock(l.frames_lock);
        for (std::size_t s = 0; s < 16; ++s)
            std::memcpy(l.frames.data() + s * SLOT_BYTES, canvases[s].buffer.data(), canvases[s].buffer.size());
    }
    const Instant after = now();
    const auto [big, focus] = with_surf([&](Surf& s) {
        const bool menu_or_overlay = s.menu.has_value() || (s.overlay && after - s.overlay->at < 1.7);
        std::optional<std::int32_t> f;
        // The last knob turned stays in focus for 1.5 seconds.
        if (s.last_pot_at && after - *s.last_pot_at < 1.5) f = s.last_pot;
        return std::make_pair(menu_or_overlay, f);
    });
    if (focus) {
        l.focus_screen.store(*focus, std::memory_order_relaxed);
        l.focus_time_ms.store(std::uint64_t(wall_ms()), std::memory_order_relaxed);
    }
    l.big_screen_first.store(big, std::memory_order_relaxed);
    with_surf([&](Surf& s) { s.canvases = std::move(canvases); });
    const bool still_pending = with_surf([](Surf& s) { return s.pending_since.has_value(); });
    // Asks for another frame, so that the pending edit is closed even if no more input arrives.
    if (still_pending && repaint_after) repaint_after(0.6);
}

}  // namespace wmc
