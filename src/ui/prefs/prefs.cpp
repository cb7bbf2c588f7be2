/*
 * Draws the Preferences window anew each frame and handles its clicks in the same pass: a control
 * that reports a change has its value written to the app's settings at once. The window function
 * picks one page, and the page functions read the settings, draw and write back, so no second copy
 * of a setting waits to be applied. The MIDI port names of the last scan stay with the caller
 * between frames, and the port tables join them with the stored records. The interface size takes
 * two stages: the General page only stores it, and the context's zoom follows when apply_ui_scale
 * next runs.
 */
#include "ui/prefs/prefs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/midi/midi.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/studio.hpp"

namespace ui::prefs {

// The button keeps no selection of its own. A group stays exclusive because the caller compares
// one stored value with each option and passes the result as `selected`.
bool choice(Toolkit& kit, const theme::Theme& t, bool selected, const std::string& label, float width) {
    const gui::Style st = theme::style(t);
    return kit.filled_button(label, {width, 24}, 12, selected ? theme::accent(t) : st.panel,
                             selected ? theme::rgba(t.on_accent) : st.text);
}

namespace {

// Rounds rather than truncates: 0.9f is stored as about 0.89999998, which would otherwise read 89%
// instead of 90%.
std::string percent(float v) { return std::to_string(int(std::lround(double(v) * 100.0))) + "%"; }

// A theme's card: a miniature of the window in that theme's own colours (its
// title strip, three track rows with two regions each, the playhead and a
// name plate); only the border is drawn in the theme in use, `cur`.
void theme_card(const gui::Painter& p, gui::Context& ctx, const gui::Rect& r, std::size_t index, const theme::Theme& cur,
                bool chosen, bool hovered) {
    using theme::grey;
    const theme::Theme& t = theme::THEMES[index];
    const float L = r.min.x, T = r.min.y, R = r.max.x, B = r.max.y;
    // The strip, the name plate and the border all take this radius, so their outer corners follow
    // the card's outline.
    const float radius = index < 5 ? 8.0f : 10.0f;
    p.rect_filled(r, gui::Corners::same(radius), theme::style(t).panel);
    p.rect_filled({{L, T}, {R, T + 16}}, {radius, radius, 0, 0}, grey(t, 2));
    // the card's theme's own accent colour, not the light it takes from a panel finish
    const gui::Rgba accent = theme::rgba(t.accent);
    const gui::Rgba dots[] = {theme::rgba(t.error), accent, theme::rgba(t.warn)};  // red, accent, yellow
    for (int i = 0; i < 3; ++i) p.circle_filled({L + 9 + 10.0f * float(i), T + 8}, 3, dots[i]);
    const gui::Rgba body = theme::style(t).panel;
    for (int k = 0; k < 3; ++k) {
        // Rows are 12 high and start every 14 points, at T + 20, T + 34 and T + 48. The last one
        // ends at T + 60, where the playhead line ends too.
        const float y = T + 16 + 4 + 14.0f * float(k);
        const gui::Rect row{{L + 4, y}, {R - 4, y + 12}};
        p.rect_filled(row, gui::Corners::same(std::min<float>(t.widget_radius, 3)), grey(t, k == 1 ? 4 : 3));
        // Regions sit at fixed offsets whatever the card's width, so the clip holds them in the
        // row: the first row's second region starts at L + 78 and would reach L + 114, but is cut
        // at L + 94 on a 98 point card.
        const gui::Painter in_row = p.with_clip(row);
        for (const int o : {0, 70}) {
            const float x0 = L + 8 + float((21 * k + o) % 124);
            const gui::Rgba c = theme::palette(t, std::size_t(o == 0 ? 4 * k + 1 : 4 * k + 4));
            // Moves a channel 35% of the way from a to b. The bytes are widened to int before the
            // subtraction, so b may be the smaller one: 200 towards 40 gives 200 - 56 = 144.
            auto mix = [&](std::uint8_t a, std::uint8_t b) { return std::uint8_t(std::lround(a + (b - a) * 0.35f)); };
            const gui::Rgba dim{mix(c.r, body.r), mix(c.g, body.g), mix(c.b, body.b), 255};
            in_row.rect_filled({{x0, y + 1}, {x0 + 36, y + 11}}, gui::Corners::same(2), dim);
            // The full colour goes over the top 3 points of the dimmed body, so it has to be drawn
            // second.
            in_row.rect_filled({{x0, y + 1}, {x0 + 36, y + 4}}, {2, 2, 0, 0}, c);
        }
    }
    // Drawn after the rows so that the line crosses over their regions.
    p.line({L + 70, T + 16}, {L + 70, T + 60}, {1.5f, accent});
    p.rect_filled({{L, B - 34}, {R, B}}, {0, 0, radius, radius}, grey(t, 1));
    const studio::Canvas cv{p, ctx, t};
    const gui::Style st = theme::style(t);
    studio::text(cv, {L + 7, B - 34 + 10}, {studio::HAlign::Left, studio::VAlign::Center}, t.name, "proportional", 12, st.text);
    // The 14 is the 7 point margin on both sides, which leaves 84 points of text on a 98 point
    // card.
    studio::text(cv, {L + 7, B - 34 + 24}, {studio::HAlign::Left, studio::VAlign::Center},
                 studio::fit(ctx, t.description, "proportional", 9, r.width() - 14), "proportional", 9, st.weak_text);
    // A chosen card keeps its accent border under the pointer, because hovering is tested only
    // after it.
    if (chosen) p.rect_stroke(r, gui::Corners::same(radius), {2.5f, theme::accent(cur)});
    else if (hovered) p.rect_stroke(r, gui::Corners::same(radius), {1.5f, theme::style(cur).weak_text});
    else p.rect_stroke(r, gui::Corners::same(radius), {1.0f, grey(cur, 5)});
}

// Clicks on sizes and themes are collected in `want` and `picked` and carried out after their row
// is complete, so one frame never mixes the old and the new value. `cur` has to be an element of
// THEMES itself, not a copy, since its index is found by subtracting addresses.
void general(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& cur, const gui::Style& st) {
    heading(kit, "Interface size", st);
    // Null leaves the forced size out: the page shows and edits the stored setting even while
    // TDL_UIZOOM decides the actual zoom.
    const float v = interface_size(a.settings.ui_scale, nullptr);
    std::optional<float> want;
    static constexpr float PRESETS[] = {0.8f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f, 1.75f, 2.0f};
    // one row that wraps in a narrow window, 6 points between its items
    kit.push_spacing({6, 6});
    for (std::size_t i = 0; i < std::size(PRESETS); ++i) {
        if (i > 0) kit.wrap_before(54);
        // The 0.004 absorbs the float error that repeated steps leave behind. It is far below the
        // 0.1 between the closest presets, so two of them can't be marked together; at 1.05 none
        // is.
        if (choice(kit, cur, std::fabs(v - PRESETS[i]) < 0.004f, percent(PRESETS[i]), 54)) want = PRESETS[i];
    }
    kit.gap(10);
    kit.wrap_before(26);
    if (kit.filled_button("\u2212##size", {26, 24}, 0, st.widget, st.text)) want = size_step(v, -1);
    kit.item_hover("5% smaller");
    // the size shown, centred on the row's 24 points
    const std::string shown = percent(v);
    // Measured before it is placed, because the wrap test and the painted item must use the same
    // width. Rounding up keeps the text from being wider than its item.
    const float shown_w = std::ceil(studio::measure(ctx, shown, "proportional", 12).x);
    kit.wrap_before(shown_w);
    kit.painted(
        "size-shown", {shown_w, 24},
        [&](const gui::Painter& p, const gui::Rect& r, bool) {
            studio::text({p, ctx, cur}, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, shown, "proportional", 12,
                         st.text);
        },
        "");
    kit.wrap_before(26);
    if (kit.filled_button("+##size", {26, 24}, 0, st.widget, st.text)) want = size_step(v, 1);
    kit.item_hover("5% larger");
    kit.pop_spacing();
    // Only the setting changes here. This frame goes on at the old zoom, so the controls still to
    // come are laid out at the same size as those above.
    if (want) a.settings.ui_scale = std::clamp(*want, 0.5f, 3.0f);
    note(kit,
         "Scales the whole app: text, tracks, the mixer and the panels, all drawn sharp at the new size. On a large 4K "
         "screen at its full resolution, 125% to 150% reads like an ordinary screen. Ctrl + plus and minus zoom the "
         "arranger, not the interface.",
         st);
    kit.space(10);
    heading(kit, "Theme", st);
    // the theme in use is marked (a run's TDL_THEME may differ from the stored one)
    const std::size_t current = std::size_t(&cur - theme::THEMES.data());
    std::optional<std::size_t> picked;
    kit.push_spacing({8, 8});
    for (std::size_t i = 0; i < theme::THEMES.size(); ++i) {
        if (i > 0) kit.wrap_before(98);
        if (kit.painted(
                "theme-card-" + std::string(theme::THEMES[i].key), {98, 172},
                [&](const gui::Painter& p, const gui::Rect& r, bool over) {
                    theme_card(p, ctx, r, i, cur, i == current, over);
                    if (over) ctx.set_cursor(gui::Cursor::Hand);
                },
                theme::THEMES[i].description))
            picked = i;
    }
    kit.pop_spacing();
    // Done after the loop, so all cards of this frame are drawn with the same theme in use.
    if (picked) pick_theme(a, ctx, *picked);
    note(kit,
         "The console's material: chassis, print, lit keys and the glow of its displays. Studio's lit keys follow the "
         "instruments' finish; the others have their own light.",
         st);
    kit.space(10);
    heading(kit, "Instrument and effect windows", st);
    if (choice(kit, cur, a.settings.plugin_windows == app::PluginWindows::Integrated, "Integrated in the bottom panel", 230)) {
        a.settings.plugin_windows = app::PluginWindows::Integrated;
        a.float_wins.clear();  // every floating window closes
    }
    kit.same_line();
    if (choice(kit, cur, a.settings.plugin_windows == app::PluginWindows::Floating, "Floating windows", 160))
        a.settings.plugin_windows = app::PluginWindows::Floating;
    note(kit,
         "Integrated: editors open in the inspector at the bottom, like Ableton. Floating: each instrument and effect opens "
         "in its own window, like Logic, and several can be open at once.",
         st);
    kit.space(10);
    heading(kit, "Recording", st);
    // The checkbox edits the setting in place, but the session has a flag of its own, which has to
    // be brought in line on the same click.
    if (kit.checkbox("Arm several tracks with a plain click", a.settings.multi_arm)) a.session.multi_arm = a.settings.multi_arm;
    // The setting is stored the other way round, so the checkbox works on an inverted local that
    // is written back only on a change. The audition switch below does the same.
    bool chooser = !a.settings.no_start_menu;
    if (kit.checkbox("Show the project chooser when the app starts", chooser)) a.settings.no_start_menu = !chooser;
    kit.item_hover("Templates, recent songs and new projects; File > New from template… opens it any time");
    note(kit,
         "Off: arming a track disarms the others, and Shift-click arms several. To play instruments without arming them, "
         "use their I (audition) button; audio tracks use it to monitor their input.",
         st);
    kit.space(10);
    heading(kit, "Browser", st);
    bool audition = !a.settings.no_audition;
    if (kit.checkbox("Audition samples when clicked", audition)) a.settings.no_audition = !audition;
}

// Compares whole names, and the first match wins. The pointer leads into `list`, so it must not be
// kept once that list is filled again; null means the name is not listed.
const audio::DevInfo* find_device(const std::vector<audio::DevInfo>& list, const std::string& name) {
    for (const auto& d : list)
        if (d.name == name) return &d;
    return nullptr;
}

// Both halves tell two names apart: the optional setting is what the user picked, with empty
// meaning the system default, and the app's device name is what it reports as its device now. The
// combo marks the first and the notes describe the second.
void audio_page(app::App& a, Toolkit& kit, const gui::Style& st, const theme::Theme& t, IoPage& io) {
    const gui::Rgba red = theme::rgba(t.error);
    heading(kit, "Output", st);
    {
        const std::string d_out = a.output_device_name().value_or("");
        kit.align_to_frame();
        kit.text("Device", 0, &st.weak_text);
        kit.same_line();
        std::vector<std::string> items = {"System default"};
        const auto list = a.outputs;  // a click acts on the device shown
        // Entry 0 is the system default, so list[i] is entry i + 1 and a pick is turned back with
        // chosen - 1. A stored device that is not listed leaves -1, which matches no entry.
        int index = a.settings.output ? -1 : 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            items.push_back(list[i].name + "  \u00B7  " + std::to_string(list[i].outputs) + " out");
            if (a.settings.output && *a.settings.output == list[i].name) index = int(i + 1);
        }
        const std::string shown = a.settings.output ? d_out : "System default (" + d_out + ")";
        int chosen = index;
        // every pick restarts the output, the device in use too
        if (kit.combo("pref-out", chosen, items, 320, shown, true)) {
            if (chosen == 0) a.settings.output.reset();
            else a.settings.output = list[std::size_t(chosen - 1)].name;
            a.start_audio(app::pick_output(a.settings.output));
        }
        // `d_out` was read before the combo, so on the frame of a pick this note still looks up
        // the earlier name. A name missing from the list gets no note.
        if (const auto* d = find_device(a.outputs, d_out)) {
            // the name the device's template gives its first pair, when it gives one
            std::string pair;
            if (const auto* tpl = ::prefs::template_for(a.settings, d_out))
                if (const auto name = tpl->outputs.pair_name(0)) pair = " (" + *name + ")";
            char b[200];
            // Only text of limited length goes through the fixed buffer. The pair's name can be
            // any length, so it is appended as a string afterwards, giving for example "outputs
            // 1-2 (Main), in blocks of 256 samples."
            std::snprintf(b, sizeof b, "%u outputs at %u Hz. The mix plays on outputs 1-2", d->outputs, unsigned(d->rate));
            note(kit, b + pair + ", in blocks of 256 samples.", st);
        }
        if (a.output_error) kit.text(*a.output_error, 11, &red);
        // The name is asked for again instead of reusing `d_out`, because a pick above may have
        // restarted the output on another device.
        names_for(a, kit, t, io, a.output_device_name().value_or(""), 0);
    }
    kit.space(12);
    heading(kit, "Input", st);
    {
        const std::string d_in = a.input_device_name().value_or("");
        kit.align_to_frame();
        kit.text("Device", 0, &st.weak_text);
        kit.same_line();
        std::vector<std::string> items = {"System default"};
        const auto list = a.inputs;
        int index = a.settings.input ? -1 : 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            items.push_back(list[i].name + "  \u00B7  " + std::to_string(list[i].inputs) + " in");
            if (a.settings.input && *a.settings.input == list[i].name) index = int(i + 1);
        }
        const std::string shown = a.settings.input ? d_in : "System default (" + d_in + ")";
        int chosen = index;
        // Unlike the output, nothing is stored here: the pick is handed to set_input_device alone,
        // with nullopt for the system default.
        if (kit.combo("pref-in", chosen, items, 320, shown, true))
            a.set_input_device(chosen == 0 ? std::nullopt : std::optional<std::string>(list[std::size_t(chosen - 1)].name));
        if (const auto* d = find_device(a.inputs, d_in)) {
            char b[200];
            std::snprintf(b, sizeof b, "%u input%s at %u Hz. The input opens when a track is armed and recording starts.", d->inputs,
                          d->inputs == 1 ? "" : "s", unsigned(d->rate));
            note(kit, b, st);
        }
        if (a.input_error) kit.text(*a.input_error, 11, &red);
        names_for(a, kit, t, io, a.input_device_name().value_or(""), 1);
    }
    kit.space(12);
    if (kit.button("Refresh device list")) a.refresh_devices();
}

// One direction's table; true when a use switch changed.
bool port_table(app::App& a, Toolkit& kit, const gui::Style& st, const theme::Theme& t, const std::vector<std::string>& names,
                bool output) {
    // Has to come before the loop: it adds the missing records, and the loop below relies on
    // finding one for each row.
    const auto rows = port_rows(a.settings.midi, names, output);
    if (rows.empty()) {
        kit.text("No ports found", 0, &st.weak_text);
        return false;
    }
    bool changed = false;
    // A click on Forget is only noted while the grid is drawn. The record goes once the grid is
    // closed, so the records don't shift while later rows are looked up.
    std::optional<std::string> forget;
    const gui::Rgba green = theme::rgba(t.good);
    // Part of the widget ids. A device often has an input and an output of the same name, and
    // without the side their controls would share an id.
    const std::string side = output ? "out" : "in";
    // the columns: use, port, own name, connection
    if (!kit.grid_begin("midi-grid-" + side, 4, {12, 6})) return false;
    kit.grid_row();
    kit.text("Use", 11, &st.weak_text);
    kit.grid_cell();
    kit.text("Port", 11, &st.weak_text);
    kit.grid_cell();
    kit.text("Name", 11, &st.weak_text);
    kit.grid_cell();
    for (const auto& r : rows) {
        // Not compared with end(), because port_rows has just made sure that each row has a record
        // of this name and direction. Name and direction together are the key; the name alone is
        // not.
        auto rec = std::find_if(a.settings.midi.begin(), a.settings.midi.end(),
                                [&](const ::prefs::MidiPref& m) { return m.name == r.name && m.output == output; });
        kit.grid_row();
        // The record stores `off` while the switch shows "in use", so the value is inverted both
        // ways.
        bool use = !rec->off;
        if (kit.checkbox("##use-" + side + r.name, use)) {
            rec->off = !use;
            changed = true;
        }
        kit.item_hover("Use this port");
        kit.grid_cell();
        kit.align_to_frame();
        kit.text(r.name, 12, r.present ? &st.text : &st.weak_text);
        kit.item_hover(r.present ? "Connected" : "Not connected now");
        kit.grid_cell();
        // The alias is edited directly in the record and leaves `changed` alone, since a new
        // display name doesn't call for connecting the inputs again.
        kit.field("alias-" + side + r.name, rec->alias, 200, "Name");
        kit.grid_cell();
        if (r.present) {
            kit.align_to_frame();
            kit.text("connected", 10.5f, &green);
        } else if (kit.small_button("Forget##" + side + r.name)) {
            forget = r.name;
        }
    }
    kit.grid_end();
    // The direction is compared too, so forgetting an output keeps the input of the same name.
    // Only absent ports offer the button: the record of a listed one would be created again by
    // port_rows on the next frame.
    if (forget) {
        auto& m = a.settings.midi;
        m.erase(std::remove_if(m.begin(), m.end(), [&](const ::prefs::MidiPref& p) { return p.name == *forget && p.output == output; }),
                m.end());
    }
    return changed;
}

void midi_page(app::App& a, Toolkit& kit, const gui::Style& st, const theme::Theme& t, Ports& ports) {
    heading(kit, "MIDI inputs", st);
    note(kit, "Every enabled input plays the selected instrument track. Give a port a name to show instead of the one the driver reports.",
         st);
    // The inputs are connected again only when a use switch was flipped, not on every frame and
    // not for a new name or a forgotten port.
    if (port_table(a, kit, st, t, ports.inputs, false)) a.connect_midi();
    kit.space(12);
    heading(kit, "MIDI outputs", st);
    note(kit, "Names and switches are kept for each output. Nothing in the app sends to MIDI outputs yet.", st);
    // The result is dropped because no output connection depends on these switches; the records
    // alone keep them.
    port_table(a, kit, st, t, ports.outputs, true);
    kit.space(10);
    if (kit.button("Rescan MIDI ports")) {
        ports = scan_midi();
        a.connect_midi();
    }
}

}  // namespace

void heading(Toolkit& kit, const std::string& s, const gui::Style& st) {
    kit.space(4);
    kit.text(s, 14, &st.text);
    kit.space(2);
}

void note(Toolkit& kit, const std::string& s, const gui::Style& st) { kit.text(s, 11, &st.weak_text); }

std::optional<float> decimal_number(std::string_view text) {
    float f = 0;
    // from_chars ignores the locale, so the decimal sign is a point everywhere. It also takes
    // exponents ("1e2" is 100) but no leading plus sign.
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), f, std::chars_format::general);
    // Comparing `end` rejects text with a rest, such as "1.5x", where parsing stops at the x. The
    // finite test is needed because from_chars accepts "inf" and "nan" as numbers.
    if (text.empty() || err != std::errc{} || end != text.data() + text.size() || !std::isfinite(f)) return std::nullopt;
    return f;
}

namespace {

// A forced size: the whole text a decimal number above 0; others force nothing.
std::optional<float> parse_forced(const char* text) {
    // getenv gives null for an unset variable, and a string_view must not be built from null. The
    // empty text used instead is no number, so nothing is forced.
    const auto f = decimal_number(text ? text : "");
    if (!f || !(*f > 0)) return std::nullopt;
    return f;
}

}  // namespace

float interface_size(float setting, const char* forced) {
    if (const auto f = parse_forced(forced)) return *f;
    // Written as !(setting > 0) because every comparison with NaN is false, which sends NaN to 1
    // as well. Infinity also gives 1 rather than the upper limit, while 0.2 becomes 0.5 and 5
    // becomes 3.
    if (!(setting > 0) || !std::isfinite(setting)) return 1.0f;
    return std::clamp(setting, 0.5f, 3.0f);
}

std::optional<float> forced_size() {
    // The static remembers "none" too, so a later change of the environment has no effect in
    // either direction.
    static const std::optional<float> env = parse_forced(std::getenv("TDL_UIZOOM"));
    return env;
}

bool apply_ui_scale(gui::Context& ctx, const app::Settings& s) {
    const auto env = forced_size();
    const float want = env ? *env : interface_size(s.ui_scale, nullptr);
    const float now = ctx.zoom_factor();
    // The tolerance keeps a tiny float difference from counting as a change, which could otherwise
    // set the zoom and ask for a repaint frame after frame.
    if (std::fabs(now - want) <= 0.0005f) return false;
    ctx.set_zoom_factor(want);
    ctx.request_repaint();
    return true;
}

float size_step(float v, int direction) {
    // Twenty steps make 1.0. From 1.13, v * 20 is 22.6 and rounds to 23, so the grid value is
    // 1.15: smaller gives 1.10 and larger 1.20.
    const float grid = std::round(v * 20.0f) / 20.0f;
    return std::clamp(grid + 0.05f * float(direction), 0.5f, 3.0f);
}

// Changes `records` as well as returning rows, and runs on each frame a table is drawn; once the
// listed ports have records, nothing more is added. With ports A and B listed and records B and C,
// the rows are A, B and then C as absent, and the records become B, C, A.
std::vector<Row> port_rows(std::vector<::prefs::MidiPref>& records, const std::vector<std::string>& names, bool output) {
    std::vector<Row> rows;
    for (const auto& n : names) {
        rows.push_back({n, true});
        const bool known = std::any_of(records.begin(), records.end(),
                                       [&](const ::prefs::MidiPref& m) { return m.name == n && m.output == output; });
        // A port seen for the first time starts switched on and without a name of its own.
        if (!known) records.push_back({n, "", false, output});
    }
    for (const auto& m : records)
        if (m.output == output && std::find(names.begin(), names.end(), m.name) == names.end() &&
            std::none_of(rows.begin(), rows.end(), [&](const Row& r) { return r.name == m.name; }))
            rows.push_back({m.name, false});
    return rows;
}

Ports scan_midi() {
    Ports p;
    // Without a client both lists stay empty. The tables then show remembered ports as not
    // connected, or say that none were found.
    if (auto c = platform::midi::client("Tundrel Studio Pro")) {
        for (const auto& port : c->inputs()) p.inputs.push_back(port.name);
        for (const auto& port : c->outputs()) p.outputs.push_back(port.name);
    }
    return p;
}

void pick_theme(app::App& a, gui::Context& ctx, std::size_t index) {
    const theme::Theme& t = theme::select(ctx, index);
    // The key is stored rather than the index, so the choice survives a change in the order of
    // THEMES.
    a.settings.theme = t.key;
    ctx.request_repaint();
}

// `t` must be an element of THEMES, as the General page derives the current card from its address.
// A closed window returns before the rescan flag is looked at, so a request made meanwhile waits
// until the window is open.
void window(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t, Ports& ports) {
    if (!a.prefs_open) return;
    if (a.refresh_midi_names) {
        a.refresh_midi_names = false;
        ports = scan_midi();
    }
    const gui::Style st = theme::style(t);
    bool open = true;
    if (kit.begin_window("Preferences", 900, open, true, 620, {620, 380}, false, gui::Vec2{-450, -320})) {
        // The position in this list is what prefs_page stores. The switch below and the test for
        // the MIDI page use the same numbers, so all three have to change together.
        static const char* PAGES[] = {"General", "Audio", "MIDI", "I/O names"};
        kit.begin_list("prefs-pages", 0, 130, false);
        const gui::Style page_st = theme::style(t);
        for (std::size_t i = 0; i < std::size(PAGES); ++i)
            if (kit.filled_button(PAGES[i], {126, 26}, 12.5f, a.prefs_page == i ? theme::accent(t) : page_st.panel,
                                  a.prefs_page == i ? theme::rgba(t.on_accent) : page_st.text)) {
                a.prefs_page = std::uint8_t(i);
                if (i == 2) ports = scan_midi();
            }
        kit.end_list();
        kit.vertical_separator();
        kit.begin_list("prefs-page", 0);
        switch (a.prefs_page) {
            case 0: general(a, ctx, kit, t, st); break;
            case 1: audio_page(a, kit, st, t, ports.io); break;
            case 2: midi_page(a, kit, st, t, ports); break;
            default: names(a, kit, t, ports.io); break;
        }
        kit.end_list();
    }
    // Called whether or not begin_window returned true, as it stands outside the if; keep it there
    // when adding early exits.
    kit.end_window();
    // Runs on each page, not just on I/O names, as long as the window is open.
    io_file(a, kit, t, ports.io);
    if (!open) a.prefs_open = false;
}

}  // namespace ui::prefs
