// The reverb editors: Space (the room it convolves with, its decay and tone)
// and Nebulo (the algorithmic reverb's modes).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fx/insert.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/nebulo.hpp"
#include "fx/space/space.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/gui/menu.hpp"
#include "ui/instruments/ferrovox/views.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

// Draws two effect editors straight from the insert's live state: the controls write into the
// effect that the panel holds, and flags on the panel report that an edit was made or finished.
// For Space, a header button opens a menu by an id it shares with the editor; the editor draws
// that menu after its frame, stores the pick in the effect and reports it. The decay screen looks
// up the impulse response in the panel's cache and hands its first channel to a plot function that
// computes points without drawing. Nebulo needs no response, and its dial ranges are written out
// here instead of coming from parameter rows.
constexpr gui::Rgba SPC_SPACE{0x6E, 0xAA, 0xFF, 255};
constexpr gui::Rgba SPC_NEBULO{0x78, 0xAA, 0xFF, 255};
constexpr gui::Rgba SPC_TONE{0x46, 0xD2, 0xF0, 255};
constexpr gui::Rgba SPC_STEREO{0xAF, 0x78, 0xFF, 255};


// The built-in rooms in the order the source chooser steps through them.
constexpr std::array<space::Builtin, space::builtin_count> ROOMS{
    space::Builtin::Ambience, space::Builtin::Studio,     space::Builtin::Room, space::Builtin::Chamber,
    space::Builtin::VocalPlate, space::Builtin::Plate,    space::Builtin::Hall, space::Builtin::LargeHall,
    space::Builtin::Cathedral, space::Builtin::Gated,     space::Builtin::Spring};

}  // namespace

// Turns one channel into a trace with one point per whole point of width, taking the loudest
// sample each column covers so that short peaks stay visible. Empty input or a rate that is zero,
// negative or NaN gives back just the starting point on the floor, with shown and span left as
// DecayPlot sets them.
DecayPlot space_decay_plot(const std::vector<float>& first, const space::Space& s, double rate, const gui::Rect& r) {
    DecayPlot out;
    const float L = r.min.x + 4, R = r.max.x - 4, T = r.min.y + 5, E = r.max.y - 5;
    // The trace starts on the floor at the left edge; the first column shares this x, so a
    // response without pre-delay rises straight up from here.
    out.points.push_back({L, E});
    const std::size_t count = first.size();
    if (count == 0 || !(rate > 0)) return out;
    // values a damaged record may hold draw as the neutral ones
    const double pre = std::isfinite(s.predelay_ms) ? std::max(0.0, double(s.predelay_ms)) / 1000.0 : 0.0;
    const double stretch = std::isfinite(s.stretch) && s.stretch > 0 ? double(s.stretch) : 1.0;
    const double length = std::isfinite(s.length) ? std::clamp(double(s.length), 0.0, 1.0) : 1.0;
    // Length cuts the response before anything else is worked out, and at least one sample stays
    // even at length 0.
    const std::size_t used = std::max<std::size_t>(std::size_t(length * double(count)), 1);
    // Stretch lengthens the response but not the pre-delay. With 96000 samples at 48 kHz, length
    // 0.5, stretch 1.5 and 20 ms of pre-delay, used is 48000 and shown is 0.02 + 1.5 * 1.0 = 1.52
    // s.
    out.shown = pre + stretch * double(used) / rate;
    // The axis runs 5% past the end so the trace can be seen falling back to the floor (1.52 s
    // gives 1.596 s), and it spans at least 0.21 s so a very short response does not fill the
    // screen.
    out.span = std::max(out.shown, 0.2) * 1.05;
    float peak = 0;
    // The peak is taken over the whole channel, not just the used part, so turning Length down
    // does not rescale the trace. Non-finite samples count as silence.
    for (float v : first) peak = std::max(peak, std::isfinite(v) ? std::abs(v) : 0.0f);
    const std::size_t columns = R > L ? std::size_t(R - L) : 0;
    if (columns == 0) return out;
    // Response samples under one column: the column's time is divided by stretch because stretched
    // playback moves through the response more slowly. The 1.596 s axis over 424 columns at
    // stretch 1.5 and 48 kHz gives 120. A long stretch of a short response can give 0, which the
    // inner loop's end allows for.
    const auto per_column = std::size_t(out.span / double(columns) / stretch * rate);
    out.points.reserve(columns + 1);
    for (std::size_t i = 1; i <= columns; ++i) {
        const float x = L + float(i - 1);
        // Time since the response began, negative while the column still lies in the pre-delay;
        // dividing by stretch then gives the position in the unstretched response.
        const double tau = out.span * double(i - 1) / double(columns) - pre;
        const double at = tau / stretch * rate;
        // Columns before the response starts or after its used part ends lie on the floor. This
        // test also keeps the position non-negative and below used, which the conversion to an
        // index and the reversed index below depend on.
        if (tau < 0 || at >= double(used)) {
            out.points.push_back({x, E});
            continue;
        }
        const auto j = std::size_t(at);
        // Reads at least one sample even when per_column is 0, and stops at used so that samples
        // cut off by Length never show.
        const std::size_t end = std::min(std::max(j + 1, j + per_column), used);
        float level = 0;
        for (std::size_t k = j; k < end; ++k) {
            // Reverse mirrors within the used part, so the response is cut first and then turned
            // round: with used at 48000, k = 0 reads sample 47999. As k stays below used, the
            // unsigned subtraction cannot wrap.
            const std::size_t idx = std::min(s.reverse ? used - 1 - k : k, count - 1);
            if (std::isfinite(first[idx])) level = std::max(level, std::abs(first[idx]));
        }
        // Level relative to the peak. The two lower bounds prevent a division by zero for a silent
        // response and a logarithm of zero for a silent column; such a column comes out at -120 dB
        // and is clamped to the floor.
        const double db = 20.0 * std::log10(std::max(double(level) / std::max(double(peak), 1e-9), 1e-6));
        // Maps 0 dB to the top and -66 dB to the bottom, so -33 dB lands halfway.
        out.points.push_back({x, T + (E - T) * float(std::clamp(-db / 66.0, 0.0, 1.0))});
    }
    return out;
}

namespace {

// The decay screen: the response as the reverb plays it, in dB down to -66
// dB, with lines at -20, -40 and -60 dB, the pre-delay marked, and the
// length it plays; while the response is still being made, a word that it is.
void decay_screen(gui::Ui& b, const Panel& p, const space::Space& e, float width, float height) {
    // The response is looked up by source and sample rate, so a change of either asks for a
    // different one. The result may be null, as it is without a cache.
    const insert::Impulse ir = p.impulses ? p.impulses->find(space::impulse_source(e), std::uint32_t(p.sample_rate)) : nullptr;
    const device::Screen s = device::screen(b, width, height);
    const gui::Rect r = s.rect;
    const gui::Painter pp = b.painter().with_clip(r);
    const studio::Canvas cv{pp, b.ctx(), device::plain_theme()};
    const gui::Rgba grey = device::shade(150);
    if (!ir || ir->empty() || ir->front().empty()) {
        studio::text(cv, r.center(), {studio::HAlign::Center, studio::VAlign::Center},
                     "Loading the impulse response\u2026", "proportional", 10.0f, grey);
        // Nothing here announces that the response is ready, so the screen looks again every tenth
        // of a second until the lookup succeeds.
        if (p.impulses) b.ctx().request_repaint_after(0.1);  // (without a cache none is being made)
        return;
    }
    const DecayPlot plot = space_decay_plot(ir->front(), e, p.sample_rate, r);
    // These insets must equal the ones in space_decay_plot, or the level lines and the pre-delay
    // mark would no longer line up with the trace.
    const float L = r.min.x + 4, R = r.max.x - 4, T = r.min.y + 5, E = r.max.y - 5;
    const gui::Rgba colour = SPC_SPACE;
    device::curve(pp, plot.points, colour, E + 5);
    const gui::Rgba faint = device::shade(100);
    for (int db : {20, 40, 60}) {
        // The same 66 dB scale as the trace: the -20 line sits 20/66, about 30%, of the way down.
        const float y = T + (E - T) * float(db) / 66.0f;
        pp.line({L, y}, {R, y}, {1.0f, gui::Rgba{255, 255, 255, 10}});
        studio::text(cv, {L + 2, y - 1}, {studio::HAlign::Left, studio::VAlign::Bottom}, "-" + std::to_string(db),
                     "proportional", 8.0f, faint);
    }
    const double pre = std::isfinite(e.predelay_ms) ? std::max(0.0, double(e.predelay_ms)) / 1000.0 : 0.0;
    if (pre > 0) {
        // Pre-delay is part of span, so the mark falls inside the plot: 0.02 s of 1.596 s is about
        // 1.3% across.
        const float x = L + (R - L) * float(pre / plot.span);
        pp.line({x, T}, {x, E}, {1.0f, skin::alpha(colour, 120)});
    }
    // Prints the playing time without the 5% margin, then the response's channel count, although
    // the trace shows the first channel alone.
    studio::text(cv, {R, T}, {studio::HAlign::Right, studio::VAlign::Top},
                 text_of("%.2f s \u00B7 ", plot.shown) + std::to_string(ir->size()) + " ch", "proportional", 9.5f, grey);
}

}  // namespace

namespace {

// The button opens the menu under this id and space_editor draws it under the same one; it is made
// from the insert, so two open editors keep separate menus.
gui::Id source_menu_id(std::uint64_t insert) { return device::key(insert, "ir-menu"); }

// A heading of the source menu: small, in the faint grey.
void menu_heading(gui::Menu& m, std::string_view text) {
    gui::Ui& u = m.ui();
    const gui::Rect r = u.allocate_space({u.available().x, 16});
    const studio::Canvas cv{u.painter(), u.ctx(), device::plain_theme()};
    studio::text(cv, {r.min.x + 2, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, text, "proportional", 10.0f,
                 device::shade(100));
}

}  // namespace

// Returns the source clicked in this frame, or nothing. ask_file is set but never cleared here, so
// the caller must start it at false. The caller applies the pick, and nothing in here changes the
// effect.
std::optional<space::IrSource> ir_source_menu(gui::Menu& m, const space::IrSource& now, const std::vector<std::string>& recent,
                                              bool& ask_file) {
    std::optional<space::IrSource> pick;
    menu_heading(m, "Built in");
    for (space::Builtin r : ROOMS) {
        const space::IrSource s = space::IrSource::builtin(r);
        if (m.item(s.label(), true, {}, s == now)) pick = s;
    }
    if (!recent.empty()) {
        m.ui().separator(6);
        menu_heading(m, "Recent");
        for (const std::string& f : recent) {
            const space::IrSource s = space::IrSource::file(f);
            if (m.item(s.label(), true, f, s == now)) pick = s;
        }
    }
    m.ui().separator(6);
    if (m.item("Load IR file\u2026")) ask_file = true;
    return pick;
}

namespace {

// The header's source button: the source's name and "…", opening the
// source menu under it.
void source_button(gui::Ui& row, Panel& p, const space::Space& e) {
    const std::string text = e.ir.label() + "  \u2026";
    // Measured in the font and size the text is drawn with below, plus 8 points of padding on
    // either side.
    const float w = studio::measure(row.ctx(), text, "proportional", 12.0f).x + 16.0f;
    const gui::Response r = row.allocate(device::key(p.insert, "ir-source"), {w, 20}, gui::Sense::Click);
    const studio::Canvas cv{row.painter(), row.ctx(), device::plain_theme()};
    const bool open = gui::menu_is_open(row.ctx(), source_menu_id(p.insert));
    if (skin::ON) skin::key(cv, r.rect, open, r.hovered);
    else row.painter().rect_filled(r.rect, gui::Corners::same(4), r.hovered || open ? theme::rgba(0x38383F) : device::shade(46));
    studio::text(cv, {r.rect.min.x + 8, r.rect.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, text, "proportional",
                 12.0f, skin::ON ? (r.hovered || open ? device::WHITE : device::KEY_PRINT) : (r.hovered || open ? device::bright_text() : device::text()));
    row.ctx().hover_text(r, "The room or file the reverb plays");
    if (r.hovered) row.ctx().set_cursor(gui::Cursor::Hand);
    // The rectangle goes through the painter's transform so that the menu opens under the button
    // where it appears on screen.
    if (r.clicked) gui::open_menu_under(row.ctx(), source_menu_id(p.insert), row.painter().transform().apply(r.rect));
}

}  // namespace

// Lays out the modules and then, outside the frame, the source menu. It draws nothing when the
// insert holds another kind of effect.
void space_editor(gui::Ui& ui, Panel& p) {
    space::Space* e = p.fx.get<space::Space>();
    if (!e) return;
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "DECAY", SPC_SPACE, 448, 178, [&](gui::Ui& head, gui::Ui& b) {
                // a switch is a whole gesture: finished, never a value moving
                if (device::toggle(head, device::key(p.insert, "reverse"), e->reverse, "Reverse", SPC_SPACE)) p.finished = true;
                device::caption(b, "Decay, Damping, Stretch, Length and Reverse apply when you let go");
                decay_screen(b, p, *e, b.available().x, 46);
                knobs(b, p, "decay", SPC_SPACE,
                      {{"Mix"}, {"Pre-delay", 0, ms}, {"Decay", 0, [](float v) { return text_of("%.2fx", v); }},
                       {"Damping"}, {"Stretch", 0, percent_text}, {"Length", 0, percent_text}});
            });
            device::module(row, "TONE", SPC_TONE, 208, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "On the reverb only");
                band_curve(b, e->low_cut_hz, e->high_cut_hz, SPC_TONE, 192, 46);
                // The Off limits match those of band_gain, so a knob reads Off exactly where the
                // curve above it treats that cut as off.
                knobs(b, p, "tone", SPC_TONE,
                      {{"Low cut", 0, [](float v) { return v <= 10.5f ? std::string("Off") : hz(v); }},
                       {"High cut", 0, [](float v) { return v >= 19999.0f ? std::string("Off") : hz(v); }}});
            });
            device::module(row, "OUTPUT", SPC_STEREO, 208, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Stereo width and level");
                stereo_field(b, SPC_STEREO, 192, 46, e->width);
                knobs(b, p, "out", SPC_STEREO, {{"Width", 0, percent_text}, {"Level", 0, signed_db_text}});
            });
        });
        device::module(body, "CHARACTER", SPC_SPACE, 352, 138, [&](gui::Ui&, gui::Ui& b) {
            device::caption(b, "Early reflections against the tail, a slow chorus on the wet, and ducking under the dry");
            knobs(b, p, "char", SPC_SPACE,
                  {{"Early/late", 0,
                    [](float v) {
                        // A small zone around the centre reads as neutral; beyond it the sign
                        // picks the word, so -0.5 shows "early 50%" and 0.25 shows "late 25%".
                        if (std::abs(v) < 0.02f) return std::string("as is");
                        return v < 0 ? text_of("early %.0f%%", -100.0f * v) : text_of("late %.0f%%", 100.0f * v);
                    }},
                   {"Modulation"},
                   {"Duck"}});
        });
    }, {}, [&](gui::Ui& head) { source_button(head, p, *e); });
    // the source menu on the popup layer: a room or a recent file becomes the
    // source (also the one it already is), "Load IR file…" asks for a file
    const gui::Id id = source_menu_id(p.insert);
    if (!gui::menu_is_open(ui.ctx(), id)) return;
    // Copied before the menu is drawn, so the entries are compared with the source as it stood;
    // the effect changes only after the menu has returned.
    const space::IrSource now = e->ir;
    const std::vector<std::string> recent = p.recent_impulses ? *p.recent_impulses : std::vector<std::string>{};
    std::optional<space::IrSource> pending;
    bool ask = false;
    gui::MenuLook look;
    look.width = 220;
    gui::menu(ui, id, look, [&](gui::Menu& m) { pending = ir_source_menu(m, now, recent, ask); });
    // Choosing a file only leaves a request on the panel; the source stays as it is in this
    // function.
    if (ask) p.ask_impulse = true;
    if (pending) {
        e->ir = std::move(*pending);
        clicked(p);
    }
}

// Draws the mode buttons, picture and dials of the algorithmic reverb, with a pitch stepper that
// appears in Shimmer mode alone.
void nebulo_editor(gui::Ui& ui, Panel& p) {
    nebulo::Nebulo* e = p.fx.get<nebulo::Nebulo>();
    if (!e) return;
    // Pitch shifts in semitones, in stepping order; the stepper works on positions in this list,
    // and position 3 is +12.
    static constexpr std::array<float, 6> INTERVALS{-12, 5, 7, 12, 19, 24};
    static constexpr std::array<nebulo::Mode, nebulo::mode_count> MODES{
        nebulo::Mode(0), nebulo::Mode(1), nebulo::Mode(2), nebulo::Mode(3),
        nebulo::Mode(4), nebulo::Mode(5), nebulo::Mode(6), nebulo::Mode(7)};
    // the insert's slot switches it: an editor opened on one left off wakes it
    if (!e->on) {
        e->on = true;
        moved_and_finished(p);
    }
    // The remainder keeps the index inside the name table even for a mode value out of range. The
    // header is built from it before the buttons run, so a newly picked mode reaches the header on
    // the next frame.
    const std::size_t m = std::size_t(e->mode) % nebulo::mode_count;
    const std::string header = std::string(nebulo::mode_names[m]) + " \u00B7 " + instrument_ui::reverb_description(e->mode);
    frame(ui, p, [&](gui::Ui& body) {
        device::module(body, "SPACE", SPC_NEBULO, 784, 218, [&](gui::Ui& head, gui::Ui& b) {
            if (device::toggle(head, device::key(p.insert, "nbl-fz"), e->freeze, "Freeze", SPC_NEBULO)) clicked(p);
            if (e->mode == nebulo::Mode::Shimmer) {
                std::int32_t at = 3;  // +12 unless the interval is one of the six
                // Finds the list position within 0.1 semitone of the stored interval, so 7.05
                // gives position 2. The unsigned index is tested before it is decremented, which
                // ends the loop cleanly at 0.
                for (std::size_t i = INTERVALS.size(); i-- > 0;)
                    if (std::abs(INTERVALS[i] - e->interval) <= 0.1f) at = std::int32_t(i);
                const std::int32_t was = at;
                device::stepper(head, device::key(p.insert, "nbl-int"), at, 0, 5,
                                [](std::int32_t n) { return text_of("Shift %+.0f st", INTERVALS[std::size_t(n)]); }, 110);
                // The interval is written only on a step, so a stored value outside the list, such
                // as 3, shows as +12 but stays 3 until the user moves the stepper; one step up
                // then gives 19.
                if (at != was) {
                    e->interval = INTERVALS[std::size_t(at)];
                    clicked(p);
                }
            }
            const float w = 768;
            const nebulo::Mode was = e->mode;
            bool pick = false;
            device::segmented(b, device::key(p.insert, "nbl-mode"), e->mode, std::span<const nebulo::Mode>(MODES),
                              [](nebulo::Mode md) { return nebulo::mode_names[std::size_t(md) % nebulo::mode_count]; }, nullptr,
                              SPC_NEBULO, w, pick);
            // The buttons write the mode in place, so the copy taken before them tells a real
            // change from a click on the current mode.
            if (e->mode != was) p.finished = true;
            instrument_ui::reverb_view(b, *e, SPC_NEBULO, {w, 70});
            // The dials come after the mode buttons, so the last one takes its name from the mode
            // just picked; it edits the same shimmer value under either name. Pre-delay is held in
            // seconds here and shown in milliseconds (0.02 reads "20 ms"), while Space holds its
            // own in milliseconds.
            device::dials(b, device::key(p.insert, "nbl"), SPC_NEBULO, p.changed, p.finished,
                          {{"Mix", e->mix, percent_text, 0, 1, 0.3f, false},
                           {"Decay", e->decay, [](float v) { return text_of("%.1f s", v); }, 0.2f, 30, 3.5f, true},
                           {"Size", e->size, percent_text, 0, 1, 0.6f, false},
                           {"Pre-delay", e->predelay, [](float v) { return text_of("%.0f ms", v * 1000.0f); }, 0, 0.5f, 0.02f,
                            false},
                           {"Tone", e->tone, percent_text, 0, 1, 0.6f, false},
                           {"Low cut", e->low_cut, [](float v) { return hz(v); }, 20, 1000, 120, true},
                           {"Mod", e->modulation, percent_text, 0, 1, 0.4f, false},
                           {e->mode == nebulo::Mode::Bloom ? "Bloom" : "Shimmer", e->shimmer, percent_text, 0, 1,
                            0.5f, false}});
        });
    }, header);
}

}  // namespace fxui
