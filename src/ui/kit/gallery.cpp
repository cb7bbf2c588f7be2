/*
 * Draws demonstration pages of the panel controls, running all layout and drawing in nested
 * callbacks on every call. One function builds a synthesizer frame whose controls edit the
 * caller's values, and the page function repeats it in a grid, changing the finish from cell to
 * cell. A second page lays out larger editor rows and popup lists over a state object that lives
 * in a function-local static. Both pages point the globals device::THEME and skin::THEME at their
 * own choices while they draw and put the caller's values back as their last step, so neither may
 * return early.
 */
#include "ui/kit/gallery.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"
#include "ui/kit/sound_menu.hpp"
#include "au/external.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/brisk_strings/sounds.hpp"
#include "midifx/midifx.hpp"
#include "midifx/modmatrix.hpp"

namespace kit {

namespace {

// A decaying two-tone hit, made here, for the waveform overview.
const model::Audio& hit() {
    // Built on the first call and kept, so later frames reuse the samples and the returned
    // reference stays valid.
    static const model::Audio a = [] {
        std::vector<float> s(48000);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const float t = float(i) / 48000.0f;
            // beat restarts every 0.25 s, so the one second of samples holds four hits. Just
            // before a restart the envelope is down to about exp(-3.5) = 0.03, which keeps the
            // jump to the next hit clear. The two tone weights add up to 1, so no sample leaves -1
            // to 1.
            const float beat = std::fmod(t, 0.25f);
            s[i] = std::exp(-beat * 14.0f) * (0.8f * std::sin(6.2831855f * 110.0f * t) + 0.2f * std::sin(6.2831855f * 1320.0f * t));
        }
        return model::Audio::make("hit", {s});
    }();
    return a;
}

constexpr gui::Rgba ACCENT{0xFF, 0x5C, 0xAA, 255};

}  // namespace

// key goes into the id of each keyed control together with the control's own name. Frames on the
// same page need different keys, while they may share one Gallery, in which case an edit made in
// one frame shows in the others.
void gallery_device(gui::Ui& ui, Gallery& g, std::uint64_t key) {
    // The two escaped bytes are a middle dot in UTF-8. The space after them matters: a hex escape
    // takes in any hex digits that follow it.
    device::Header h{"F", "Ferrovox", "polyphonic synthesizer", ACCENT, "8 voices \xC2\xB7 poly", {}};
    device::device(ui, h, [&](gui::Ui& body) {
        bool& ch = g.changed;
        bool& fin = g.finished;
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "Oscillator", ACCENT, 160, 116, [&](gui::Ui& head, gui::Ui& b) {
                device::toggle(head, device::key(key, "osc-on"), g.on, "", ACCENT);
                // Each range has to contain the starting value in Gallery: 0.35 within 0 to 1,
                // 2000 within 20 to 20000, -12 within -50 to 50. The last flag is set for Tone
                // alone, the value with the logarithmic scale.
                device::dials(b, device::key(key, "osc"), ACCENT, ch, fin,
                              {{"Level", g.osc[0], device::fmt::percent, 0, 1, 0.5f, false},
                               {"Tone", g.osc[1], device::fmt::hz, 20, 20000, 2000, true},
                               {"Offset", g.osc[2], device::fmt::whole, -50, 50, 0, false}});
            });
            device::module(row, "Filter", ACCENT, 206, 116, [&](gui::Ui&, gui::Ui& b) {
                // Widths passed to contents are the module's width less 16: 206 gives 190 here,
                // and the Envelope module's 160 gives 144. The rows page keeps to the same rule,
                // with 560 and 544, 382 and 366, 110 and 94. Change both numbers together.
                device::filter_curve(b, g.filter, ACCENT, 190, 1200, 0.55f);
                // waves holds the stored codes in display order and names runs parallel to it.
                // Code 3, the starting value, is at position 0 and reads "Sine"; code 0 is at
                // position 2 and reads "Saw". Both are static so that the lambdas below can use
                // them without a capture.
                static const std::uint8_t waves[] = {3, 2, 0, 5, 6};
                static const char* names[] = {"Sine", "Tri", "Saw", "Square", "S&H"};
                // The icon callback receives a position and looks up the code, whereas the label
                // callback receives the code and has to search for its position.
                const device::Icon icon = [](const gui::Painter& p, const gui::Rect& r, std::size_t i, gui::Rgba c) {
                    device::wave_icon(p, r, waves[i], c);
                };
                device::segmented(b, device::key(key, "wave"), g.wave, std::span<const std::uint8_t>(waves),
                                  [](std::uint8_t w) {
                                      // The bound must equal the length of both arrays. A code
                                      // that is not listed gets an empty label.
                                      for (int i = 0; i < 5; ++i)
                                          if (waves[i] == w) return names[i];
                                      return "";
                                  },
                                  &icon, ACCENT, 190, ch);
            });
        });
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "Envelope", ACCENT, 160, 116, [&](gui::Ui&, gui::Ui& b) {
                device::envelope(b, ACCENT, 144, 44, 0.02f, 0.3f, 0.6f, 0.5f);
                const device::Screen s = device::screen(b, 144, 24);
                // Clipped to the screen's rectangle so the waveform cannot paint over its
                // surroundings, and inset by 2 within it. With a skin on, the trace takes the
                // skin's screen colour instead of the accent.
                device::overview(b.painter().with_clip(s.rect), s.rect.shrink(2), hit(),
                                 skin::ON ? skin::current().screen : ACCENT);
                device::scope(b, ACCENT, [](float t) { return device::wave_value(7, 2 * t, 0.5f); }, 144, 30);
            });
            device::module(row, "Controls", ACCENT, 206, 116, [&](gui::Ui& head, gui::Ui& b) {
                device::toggle(head, device::key(key, "held"), g.off, "HOLD", ACCENT, false);
                static const std::uint8_t modes[] = {0, 1, 2};
                // Any mode other than 0 or 1 is labelled "Digital", so a fourth mode would need a
                // label of its own.
                device::segmented(b, device::key(key, "mode"), g.mode, std::span<const std::uint8_t>(modes),
                                  [](std::uint8_t m) { return m == 0 ? "Tape" : m == 1 ? "Analog" : "Digital"; }, nullptr,
                                  ACCENT, 190, ch);
                b.horizontal([&](gui::Ui& r) {
                    r.style().spacing.x = 8;
                    // Bound to the same g.on as the Oscillator switch, so the two show one state;
                    // their keys differ to keep them separate controls.
                    device::toggle(r, device::key(key, "mono"), g.on, "Mono", ACCENT);
                    device::stepper(r, device::key(key, "voices"), g.voices, 1, 16,
                                    [](std::int32_t n) { return std::to_string(n) + " VOICES"; }, 110);
                });
                b.horizontal([&](gui::Ui& r) {
                    r.style().spacing.x = 6;
                    device::button(r, "Init");
                    device::button(r, "Randomize");
                });
                device::caption(b, "Double-click a knob to reset it");
            });
        });
    });
}

void gallery(gui::Ui& ui, Gallery& g, const theme::Theme& t, int page) {
    // device::THEME is a bare pointer, aimed at the caller's theme for the length of this call.
    // The old pointer is kept because t need not outlive the call.
    const theme::Theme* keep = device::THEME;
    device::THEME = &t;
    const std::uint8_t keep_theme = skin::THEME;
    ui.painter().rect_filled(ui.max_rect(), {}, theme::shade(t, 16));
    const gui::Rect area = ui.max_rect().shrink(10);
    ui.scroll_area(area, "kit-gallery", gui::Vertical, [&](gui::Ui& s) {
        s.style().spacing = {8, 8};
        // -1 stands for the plain look, other numbers are finishes. Any page but 0 takes the
        // second set, though the finish list further down needs page to be exactly 1.
        const std::vector<int> shown = page == 0 ? std::vector<int>{-1, 0, 1, 2, 3, 4} : std::vector<int>{5, 6, 7};
        // row is the index of the first cell in a line of three. Page 0 has six entries, giving
        // lines from 0 and 3; the min below stops a line that is not full.
        for (std::size_t row = 0; row < shown.size(); row += 3) {
            s.horizontal([&](gui::Ui& r) {
                for (std::size_t i = row; i < std::min(row + 3, shown.size()); ++i) {
                    const int finish = shown[i];
                    // each editor in an area of its own id, so each keeps its own panel size
                    const gui::Rect cell = gui::Rect::from_size(r.cursor(), {480, 372});
                    // The + 1 turns the plain look into "editor0" and finish 7 into "editor8", so
                    // names do not repeat across the two pages.
                    r.child(cell, "editor" + std::to_string(finish + 1), [&](gui::Ui& c) {
                        if (finish < 0) {
                            // The plain frame uses key 100 and finishes use 200 to 207, so no two
                            // frames share a key.
                            gallery_device(c, g, 100);
                        } else {
                            // Set before skin::with so the frame is drawn in this finish. The cast
                            // is sound because negative values took the other branch; -1 would
                            // become 255.
                            skin::THEME = std::uint8_t(finish);
                            skin::with([&] { gallery_device(c, g, 200 + std::uint64_t(finish)); });
                        }
                    });
                    // Reserves the full cell whatever the frame used, so the next cell, placed
                    // from the cursor, starts beside this one.
                    r.allocate_space(cell.size());
                }
            });
        }
        if (page == 1) {
            // the finish list as the chooser shows it
            const gui::Rect at =
                gui::Rect::from_size(s.cursor(), {device::finish_list_width(s.ctx()) + 12, 8 * 36 + 7 * 4 + 12});
            s.painter().rect_filled(at, gui::Corners::same(6), theme::grey(t, 2));
            s.painter().rect_stroke(at, gui::Corners::same(6), {1.0f, theme::grey(t, 4)});
            // The 6 taken off each side is the 12 added to the box's size. Its height is eight
            // entries of 36 plus seven gaps of 4, 316, and with the margins 328; the gap must
            // match the spacing set below.
            s.part(at.shrink(6), gui::Dir::Down, [&](gui::Ui& l) {
                // Replaces the whole style, so the spacing has to be set after it.
                l.style() = theme::style(t);
                l.style().spacing = {4, 4};
                // The loop above leaves finish 7 in force; the list is drawn with 6 as the current
                // one.
                skin::THEME = 6;
                device::finish_list(l);
            });
            s.allocate_space(at.size());
        }
    });
    skin::THEME = keep_theme;
    device::THEME = keep;
}

namespace {

// What the rows page edits, kept for the run.
struct Rows {
    briskguitar::BriskGuitarParams guitar;
    synth::SynthParams sound;
    instrument_ui::AbState ab;
    midifx::ChordNote notes[6];
    std::uint8_t key = 9, filter = 1, choke = 0;
    modmatrix::Src src = modmatrix::Src::Lfo1;
    modmatrix::Dst dst = modmatrix::Dst::Cutoff;
    bool changed = false, finished = false;
    // Runs once, as the sole Rows is static. osc3 is set to a table wave for the wavetable
    // controls, and the macro gets one positive and one negative link, so its bars show both
    // directions.
    Rows() {
        guitar.od_on = true;
        guitar.delay_on = true;
        guitar.strum = true;
        sound.osc3.wave = synth::Wave::Table;
        sound.macros[0].links = {{modmatrix::Dst::Cutoff, 0.5f}, {modmatrix::Dst::Reverb, -0.3f}};
        notes[0].on = notes[2].on = true;
        notes[2].shift = 7;
        notes[4].shift = -12;
    }
};

// Every control here is keyed with 5, which is enough while one such frame is drawn; a second one
// would need its own key.
void rows_device(gui::Ui& ui, Rows& s) {
    device::Header h{"G", "BriskGuitar", "electric guitar, synthesized", {0xFF, 0x96, 0x60, 255}, "", {}};
    device::device(ui, h, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "Amp", {0xEC, 0x6E, 0x60, 255}, 560, 120, [&](gui::Ui&, gui::Ui& b) {
                briskguitar_ui::amp_row(b, 5, s.guitar, s.changed, s.finished);
                briskguitar_ui::cab_chooser(b, 5, s.guitar, 544, s.changed);
            });
            device::module(row, "Delay", {0x96, 0xE2, 0x8C, 255}, 176, 120, [&](gui::Ui& head, gui::Ui& b) {
                device::toggle(head, device::key(5, "dl-on"), s.guitar.delay_on, "", {0x96, 0xE2, 0x8C, 255});
                briskguitar_ui::pedal_row(b, 5, briskguitar_ui::Pedal::Delay, s.guitar, s.changed, s.finished);
            });
            device::module(row, "Comp", {0x96, 0xE2, 0x8C, 255}, 110, 120, [&](gui::Ui& head, gui::Ui& b) {
                device::toggle(head, device::key(5, "comp-on"), s.guitar.comp_on, "", {0x96, 0xE2, 0x8C, 255});
                briskguitar_ui::pedal_row(b, 5, briskguitar_ui::Pedal::Comp, s.guitar, s.changed, s.finished);
            });
        });
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "Patch tools", {0xE6, 0xE6, 0xF0, 255}, 420, 130, [&](gui::Ui&, gui::Ui& b) {
                b.horizontal([&](gui::Ui& cols) {
                    cols.style().spacing.x = 14;
                    cols.vertical([&](gui::Ui& c) { instrument_ui::compare_column(c, s.ab, s.sound, s.finished); });
                    cols.vertical([&](gui::Ui& c) { instrument_ui::history_column(c); });
                    cols.vertical([&](gui::Ui& c) { instrument_ui::quality_column(c, 5, s.sound.quality, s.finished); });
                });
                // The knob gets a fixed area of 56 by 84 at the cursor. The space is reserved
                // inside the callback because the height really used is known only there, after
                // the knob has been drawn.
                b.part(gui::Rect::from_size(b.cursor(), {56, 84}), gui::Dir::Down, [&](gui::Ui& m) {
                    instrument_ui::morph_knob(m, s.ab, 5, s.sound, s.changed, s.finished);
                    b.allocate_space({56, m.min_rect().height()});
                });
            });
            device::module(row, "Wavetables", {0xFF, 0x5C, 0xAA, 255}, 160, 130, [&](gui::Ui&, gui::Ui& b) {
                instrument_ui::wavetable_controls(b, s.sound.osc3, s.finished, 5, 2, s.changed, {});
            });
            device::module(row, "Macro 1", {0xFF, 0x5C, 0xAA, 255}, 110, 130, [&](gui::Ui&, gui::Ui& b) {
                instrument_ui::macro_links(b, s.sound.macros[0], s.finished, instrument_ui::amount_bar, 5, 0, 94, &s.changed);
            });
            device::module(row, "Expression", {0xFF, 0x8C, 0x3C, 255}, 110, 130, [&](gui::Ui&, gui::Ui& b) {
                instrument_ui::bend_knob(b, true, 5, s.changed, s.finished, s.sound.mpe_bend);
            });
        });
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "Chord", {0x78, 0xDC, 0xA0, 255}, 560, 130, [&](gui::Ui&, gui::Ui& b) {
                b.horizontal([&](gui::Ui& cols) {
                    // The bound must match the six entries of Rows::notes. Each column is given
                    // the full 544 and its index.
                    for (std::uint8_t i = 0; i < 6; ++i) midifx_ui::chord_note_column(cols, 544, 5, i, s.notes[i], s.changed, s.finished);
                });
            });
            device::module(row, "Pad", {0xFF, 0x78, 0x5A, 255}, 382, 130, [&](gui::Ui&, gui::Ui& b) {
                b.horizontal([&](gui::Ui& cols) {
                    cols.style().spacing.x = 8;
                    cols.vertical([&](gui::Ui& c) {
                        instrument_ui::padmora_filter_column(c, 5, 0, s.filter, {0xFF, 0x78, 0x5A, 255}, 366, s.changed);
                    });
                    cols.vertical([&](gui::Ui& c) {
                        instrument_ui::padmora_choke_column(c, 5, 0, s.choke, {0xFF, 0x78, 0x5A, 255}, s.changed);
                    });
                });
            });
        });
    });
}

// A popup list as a chooser shows it.
void list_box(gui::Ui& ui, const theme::Theme& t, float w, const std::function<void(gui::Ui&)>& f) {
    // The box's height is unknown until f has run, so the contents are recorded first, the box is
    // painted, and the recording is replayed on top. The 2000 is just room to lay out in.
    gui::RecordingSink slot;
    gui::Ui l(ui.ctx(), ui.painter().to(slot), gui::Rect::from_size(ui.cursor() + gui::Vec2{6, 6}, {w - 12, 2000}), ui.unique_id(),
              theme::style(t));
    l.style().spacing = {4, 2};
    f(l);
    // The contents start 6 inside the box, and 6 more is added below them: with the cursor at y
    // 100 and contents ending at 300, the box runs from 100 to 306.
    const gui::Rect box{ui.cursor(), {ui.cursor().x + w, l.min_rect().max.y + 6}};
    ui.painter().rect_filled(box, gui::Corners::same(6), theme::grey(t, 2));
    ui.painter().rect_stroke(box, gui::Corners::same(6), {1.0f, theme::grey(t, 4)});
    // Has to follow the fill, which would otherwise cover the contents. The recording is moved
    // from here, so it can be replayed only once.
    ui.painter().replay(std::move(slot));
    ui.allocate_space(box.size());
}

}  // namespace

void gallery_rows(gui::Ui& ui, const theme::Theme& t) {
    // Static, so edits last from frame to frame and are shared by the panel and the two lists
    // beside it.
    static Rows skinned_rows;
    const theme::Theme* keep = device::THEME;
    device::THEME = &t;
    const std::uint8_t keep_theme = skin::THEME;
    ui.painter().rect_filled(ui.max_rect(), {}, theme::shade(t, 16));
    ui.part(ui.max_rect().shrink(10), gui::Dir::Down, [&](gui::Ui& page) {
        page.style().spacing = {10, 10};
        page.horizontal([&](gui::Ui& r) {
            r.child(gui::Rect::from_size(r.cursor(), {1060, 560}), "skinned", [&](gui::Ui& c) {
                skin::THEME = 4;
                skin::with([&] { rows_device(c, skinned_rows); });
            });
            // Takes the panel's full width but only 10 of its height: the lists start to its
            // right, and the row's height does not follow the panel's 560.
            r.allocate_space({1060, 10});
            r.vertical([&](gui::Ui& lists) {
                lists.horizontal([&](gui::Ui& two) {
                    list_box(two, t, 170, [&](gui::Ui& l) { instrument_ui::source_list(l, skinned_rows.src); });
                    list_box(two, t, 170, [&](gui::Ui& l) { instrument_ui::target_list(l, skinned_rows.dst); });
                });
            });
        });
        // a user sound's menu in the library browser, "Move to" open
        page.part({{page.max_rect().min.x + 10, 585}, {page.max_rect().min.x + 250, 910}}, gui::Dir::Down, [&](gui::Ui& col) {
            static const patchlib::Entry sound{"Crunch/Stack", "Crunch", "Stack", "", std::string("Stack.json"), ""};
            // the Brisk guitar's menu, under the memory its editor's menu keeps
            static const sound_menu::Kind guitar{"bgx-rename", briskguitar_presets::kind().categories};
            // Opens the submenu on pass 1 only, before the menu is drawn, and leaves its state
            // alone on other passes. The kind and key must be those given to menu() below.
            if (ui.ctx().pass() == 1) sound_menu::open_move_to(ui.ctx(), guitar, sound.key);
            sound_menu::Cell cell;
            list_box(col, t, 200, [&](gui::Ui& l) { sound_menu::menu(l, guitar, sound, cell); });
        });
    });
    skin::THEME = keep_theme;
    device::THEME = keep;
}

}  // namespace kit
