/*
 * Works out which channel names apply to the audio devices in use and lets the user edit them.
 * Labels and choices start from a device name, which is resolved to a template in the settings, or
 * to an empty side when none applies, and the channel count comes from the open input stream or
 * the device lists. The pages edit those same templates in place, so an edit shows in the next
 * lookup with no refresh step. Import and export run across frames: a button stores a pending
 * request in the page, and io_file has to be called each frame to poll it and act on the answer.
 */
#include "ui/prefs/io.hpp"

#include <algorithm>
#include <cstdlib>

#include "json/file.hpp"
#include "ui/dialogs/chooser.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/prefs/prefs.hpp"

namespace ui::prefs {

using ::prefs::IoChoice;
using ::prefs::IoTemplate;
using ::prefs::PairMode;
using ::prefs::Side;

// Defined here, so the header needs only the forward declaration and not the chooser's types. The
// page can hold a shared_ptr to the incomplete type, but creating one needs this definition.
struct IoPage::File {
    bool save = false;
    IoTemplate tpl;  // what an export writes
    dialogs::Asked asked;
};

namespace {

// The side lookups return a reference to this when no template applies, so it must live as long as
// the program; a local Side would leave the reference dangling.
const Side EMPTY;

// Returns a reference into the template, not a copy. Use it at once and do not keep it across a
// change to the templates.
const Side& output_side(const app::App& a) {
    const auto d = a.output_device_name();
    const IoTemplate* t = d ? ::prefs::template_for(a.settings, *d) : nullptr;
    return t ? t->outputs : EMPTY;
}

// Two outputs are assumed when no device is selected or its name is not in the list. A listed
// device's own count is used even if it is 0, and a 128-output device is cut to 64.
std::size_t output_count(const app::App& a) {
    const auto d = a.output_device_name();
    if (!d) return 2;
    std::size_t m = 2;
    for (const auto& dev : a.outputs)
        if (dev.name == *d) {
            m = dev.outputs;
            break;
        }
    return std::min<std::size_t>(m, 64);
}

// Indexed by the numeric value of PairMode, so the order must stay that of the enum: side_editor
// turns the index straight back into a mode.
const char* const MODE_NAMES[] = {"Mono", "Stereo", "Both"};

// The device names of both lists, sorted by bytes, each once.
std::vector<std::string> device_names(const app::App& a) {
    std::vector<std::string> out;
    for (const auto& d : a.outputs) out.push_back(d.name);
    for (const auto& d : a.inputs) out.push_back(d.name);
    // The sort has to come first, since std::unique drops only neighbouring duplicates. An
    // interface listed as both output and input then appears once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void start_file(app::App& a, IoPage& page, bool save) {
    dialogs::FileRequest r;
    r.mode = save ? dialogs::FileRequest::Mode::Save : dialogs::FileRequest::Mode::Open;
    r.title = save ? "Export I/O names" : "Import I/O names";
    r.ok = save ? "Export" : "Import";
    if (const char* home = std::getenv("HOME")) r.folder = home;
    r.kinds = {{"I/O names", {"json"}}};
    auto f = std::make_shared<IoPage::File>();
    f->save = save;
    // The export takes a copy of the template now, so edits or a deletion made while the chooser
    // is up do not change what is written. The file name offered is the template's name plus
    // ".json".
    if (save && page.selected < a.settings.io_templates.size()) {
        f->tpl = a.settings.io_templates[page.selected];
        r.name = f->tpl.name + ".json";
    }
    f->asked = dialogs::ask(std::move(r), page.use_portal, {});
    page.file = std::move(f);
}

// The template editor of the selected template; sets the requests.
void editor(app::App& a, Toolkit& kit, const theme::Theme& t, const gui::Style& st, IoPage& page, bool& duplicate,
            bool& remove) {
    IoTemplate& tpl = a.settings.io_templates[page.selected];
    // Taken before the name field can rewrite tpl.name. The comparison further down needs the old
    // name to find the assignments to carry over: renaming "A" to "B" turns a device's entry "A"
    // into "B".
    const std::string before = tpl.name;
    constexpr float COLUMN = 120;
    kit.align_to_frame();
    kit.text("Template", 0, &st.weak_text);
    kit.same_line(COLUMN);
    kit.field("io-tpl-name", tpl.name, 260);
    kit.align_to_frame();
    kit.text("Device name", 0, &st.weak_text);
    kit.same_line(COLUMN);
    kit.field("io-tpl-device", tpl.device, 260, "e.g. Audient iD44");
    kit.same_line();
    kit.align_to_frame();
    std::optional<std::string> connected;
    // Outputs are searched before inputs and the first match is kept, so with several matching
    // devices only one is named.
    for (const auto* list : {&a.outputs, &a.inputs})
        for (const auto& d : *list)
            if (!connected && tpl.matches(d.name)) connected = d.name;
    const gui::Rgba green = theme::rgba(t.good);
    if (connected) kit.text("connected: " + *connected, 11, &green);
    else kit.text("not connected", 11, &st.weak_text);
    kit.align_to_frame();
    kit.text("Channels", 0, &st.weak_text);
    kit.same_line(COLUMN);
    kit.align_to_frame();
    kit.text("Inputs", 0, &st.weak_text);
    kit.same_line();
    int ins = int(tpl.inputs.names.size());
    // Clamped again before the conversion to std::size_t, where a negative count would become a
    // huge one.
    if (kit.drag_int("##io-ins", ins, 0, 64, "%d", 60)) ::prefs::resize(tpl.inputs, std::size_t(std::clamp(ins, 0, 64)));
    kit.same_line();
    kit.space(8);
    kit.same_line();
    kit.align_to_frame();
    kit.text("Outputs", 0, &st.weak_text);
    kit.same_line();
    int outs = int(tpl.outputs.names.size());
    if (kit.drag_int("##io-outs", outs, 0, 64, "%d", 60)) ::prefs::resize(tpl.outputs, std::size_t(std::clamp(outs, 0, 64)));
    // a renamed template keeps the devices assigned to it
    if (tpl.name != before)
        for (auto& [dev, name] : a.settings.io_assign)
            if (name == before) name = tpl.name;
    kit.space(8);
    side_editor(kit, t, "Inputs", "in", tpl.inputs);
    kit.space(8);
    side_editor(kit, t, "Outputs", "out", tpl.outputs);
    kit.space(8);
    if (kit.button("Export\u2026")) start_file(a, page, true);
    kit.same_line();
    if (kit.button("Duplicate")) duplicate = true;
    kit.same_line();
    const gui::Rgba red = theme::rgba(t.error);
    if (kit.button("Delete##io-tpl", true, &red)) remove = true;
}

}  // namespace

// The input counterpart of output_side, with the same rule: the reference is for immediate use.
const Side& input_side(const app::App& a) {
    const auto d = a.input_device_name();
    const IoTemplate* t = d ? ::prefs::template_for(a.settings, *d) : nullptr;
    return t ? t->inputs : EMPTY;
}

// The device list is consulted only while no input stream is open. With no device selected, or one
// that is not listed, the count stays 2; a listed device with 0 inputs still gives 1.
std::size_t input_count(const app::App& a) {
    std::size_t n = 2;
    if (a.input) {
        n = a.input->channels();
    } else if (const auto d = a.input_device_name()) {
        for (const auto& dev : a.inputs)
            if (dev.name == *d) {
                n = dev.inputs;
                break;
            }
    }
    return std::max<std::size_t>(n, 1);
}

std::vector<IoChoice> input_choices(const app::App& a) { return ::prefs::input_list(input_side(a), input_count(a)); }

std::string input_label(const app::App& a, std::uint8_t ch, bool stereo) { return ::prefs::stored_in_label(input_side(a), ch, stereo); }

std::vector<IoChoice> output_choices(const app::App& a) {
    return ::prefs::output_list(output_side(a), output_count(a));
}

std::string hw_label(const app::App& a, const model::HwOut& out) { return ::prefs::stored_out_label(output_side(a), out.ch, out.stereo); }

// The larger count from either list is used, as a device may be listed in both. The name is made
// unique among the templates, with "Interface" as the base if that gives nothing.
void new_from_device(app::App& a, IoPage& page, const std::string& d) {
    std::uint32_t ins = 0, outs = 0;
    for (const auto* list : {&a.inputs, &a.outputs})
        for (const auto& dev : *list)
            if (dev.name == d) {
                ins = std::max(ins, dev.inputs);
                outs = std::max(outs, dev.outputs);
            }
    IoTemplate t;
    t.name = ::prefs::unique(a.settings.io_templates, d);
    if (t.name.empty()) t.name = ::prefs::unique(a.settings.io_templates, "Interface");
    t.device = d;
    // A side gets the 2-channel default only when both counts are 0, as for a device found in
    // neither list. A device with 0 inputs and 8 outputs gets 0 and 8, and one with 2 inputs and 0
    // outputs gets 2 and 0.
    t.inputs = Side::with(ins > 0 ? ins : outs > 0 ? 0 : 2);
    t.outputs = Side::with(ins > 0 || outs > 0 ? outs : 2);
    a.settings.io_templates.push_back(std::move(t));
    page.selected = a.settings.io_templates.size() - 1;
}

void names_for(app::App& a, Toolkit& kit, const theme::Theme& t, IoPage& page, const std::string& d, int side) {
    if (d.empty()) return;
    const gui::Style st = theme::style(t);
    auto& s = a.settings;
    std::optional<std::string> assigned;
    for (const auto& [dev, name] : s.io_assign)
        if (dev == d) {
            assigned = name;
            break;
        }
    const IoTemplate* used = ::prefs::template_for(s, d);
    std::string shown;
    // An explicit assignment that yields no template shows as plain "None", while the longer texts
    // tell the user that the result came from matching the name.
    if (assigned) shown = used ? used->name : "None";
    else shown = used ? used->name + " (matched by name)" : "None (numbers only)";
    kit.align_to_frame();
    kit.text("Names", 0, &st.weak_text);
    kit.same_line();
    std::optional<std::optional<std::string>> choice;  // none: no choice; inner none: match by name
    if (kit.begin_combo("##pref-names" + std::to_string(side), shown, 240)) {
        if (kit.entry("Match by device name", true, !assigned, false, "")) choice.emplace(std::nullopt);
        if (kit.entry("None##names-none", true, assigned && assigned->empty(), false, "")) choice.emplace(std::string());
        for (std::size_t i = 0; i < s.io_templates.size(); ++i) {
            const std::string& n = s.io_templates[i].name;
            if (kit.entry(n + "##names-" + std::to_string(i), true, assigned && *assigned == n, false, ""))
                choice.emplace(n);
        }
        kit.end_combo();
    }
    // With the flag and the name taken here, nothing below reads through `used` once
    // new_from_device has grown the template list, which can move its elements.
    const bool in_use = used != nullptr;
    const std::string used_name = used ? used->name : std::string();
    kit.same_line();
    if (kit.button((in_use ? "Edit names##" : "Name these channels##") + std::to_string(side))) {
        if (!in_use) {
            new_from_device(a, page, d);
        } else {
            page.selected = 0;
            for (std::size_t i = 0; i < s.io_templates.size(); ++i)
                if (s.io_templates[i].name == used_name) {
                    page.selected = i;
                    break;
                }
        }
        a.prefs_page = 3;
    }
    // Applied last, after the row has been drawn from the old assignment. The device's entries are
    // removed first, so it ends with at most one. Matching by name leaves no entry, "None" stores
    // an empty string, and a template stores its name; the empty string is therefore a real choice
    // and differs from having no entry.
    if (choice) {
        auto& as = s.io_assign;
        as.erase(std::remove_if(as.begin(), as.end(), [&](const auto& p) { return p.first == d; }), as.end());
        if (*choice) as.emplace_back(d, **choice);
    }
}

void side_editor(Toolkit& kit, const theme::Theme& t, const std::string& title, const std::string& salt, Side& side) {
    const gui::Style st = theme::style(t);
    kit.text(title, 0, &st.text);
    // Returns before any spacing is pushed, so the push and pop calls below stay balanced.
    if (side.names.empty()) {
        kit.text("None", 0, &st.weak_text);
        return;
    }
    ::prefs::pad(side);
    const std::string prefix = salt == "in" ? "In" : "Out";
    const std::size_t n = side.names.size();
    constexpr float C2 = 56, C3 = 214, C4 = 372, C5 = 540;
    kit.push_spacing({8, 5});
    kit.text("Pair", 11, &st.weak_text);
    kit.same_line(C2);
    kit.text("Left / mono", 11, &st.weak_text);
    kit.same_line(C3);
    kit.text("Right / mono", 11, &st.weak_text);
    kit.same_line(C4);
    kit.text("Use as", 11, &st.weak_text);
    kit.same_line(C5);
    kit.text("Stereo name", 11, &st.weak_text);
    // One row per pair, rounded up: 5 channels give rows "1-2", "3-4" and "5". The last has no
    // partner, so it shows a fixed "Mono" and skips the second name, the mode buttons and the
    // stereo name, which would index past the channels.
    for (std::size_t k = 0; k < (n + 1) / 2; ++k) {
        const std::size_t c = 2 * k;
        const bool lone = c + 1 >= n;
        // The salt keeps widget ids apart, since the input and output grids are drawn on the same
        // page with the same pair numbers.
        const std::string id = salt + std::to_string(k);
        kit.align_to_frame();
        kit.label(lone ? std::to_string(c + 1) : std::to_string(c + 1) + "-" + std::to_string(c + 2), &st.weak_text, true);
        kit.same_line(C2);
        kit.field("io-name-" + salt + std::to_string(c), side.names[c], 150, prefix + " " + std::to_string(c + 1));
        if (lone) {
            kit.same_line(C4);
            kit.align_to_frame();
            kit.text("Mono", 11, &st.weak_text);
            continue;
        }
        kit.same_line(C3);
        kit.field("io-name-" + salt + std::to_string(c + 1), side.names[c + 1], 150, prefix + " " + std::to_string(c + 2));
        kit.same_line(C4);
        kit.push_spacing({2, 5});
        for (std::size_t m = 0; m < 3; ++m) {
            if (m > 0) kit.same_line();
            // the pair's mode lit as a chosen option of the page is
            const std::string label = std::string(MODE_NAMES[m]) + "##io-mode-" + id;
            // The current mode is drawn filled and the others as toggles. A click on either kind
            // stores that button's mode, so clicking the current one changes nothing.
            const bool chosen = side.pairs[k] == PairMode(m);
            if (chosen ? kit.filled_button(label, {48, 20}, 11, theme::accent(t), theme::rgba(t.on_accent))
                       : kit.toggle(label, false, {48, 20}, 11))
                side.pairs[k] = PairMode(m);
        }
        kit.pop_spacing();
        kit.same_line(C5);
        kit.field("io-stereo-" + id, side.pair_names[k], 140, "Stereo name", side.pairs[k] == PairMode::Mono);
    }
    kit.pop_spacing();
}

void names(app::App& a, Toolkit& kit, const theme::Theme& t, IoPage& page) {
    const gui::Style st = theme::style(t);
    auto& list = a.settings.io_templates;
    heading(kit, "Input and output names", st);
    note(kit,
         "A template names the channels of one interface and says whether each pair is used as mono, stereo or both. It is kept "
         "when the interface is unplugged, and used again whenever a device whose name contains the device text is selected.",
         st);
    kit.space(6);
    if (kit.button("New template")) {
        IoTemplate tpl;
        tpl.name = ::prefs::unique(list, "New interface");
        tpl.inputs = Side::with(2);
        tpl.outputs = Side::with(2);
        list.push_back(std::move(tpl));
        page.selected = list.size() - 1;
    }
    kit.same_line();
    const bool open_menu = kit.button("New from a connected device");
    if (kit.begin_menu("io-new-from-device", open_menu)) {
        for (const auto& d : device_names(a))
            if (kit.entry(d + "##from-device", true, false, false, "")) new_from_device(a, page, d);
        kit.end_menu();
    }
    kit.same_line();
    if (kit.button("Import\u2026")) start_file(a, page, false);
    kit.space(6);
    if (list.empty()) {
        kit.text("No templates yet.", 0, &st.weak_text);
        return;
    }
    // Must stay below the empty check, because size() - 1 would wrap around on an empty list. It
    // pulls the selection back into range before editor() indexes with it.
    page.selected = std::min(page.selected, list.size() - 1);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) kit.wrap_before(kit.text_width(list[i].name) + 16);
        if (choice(kit, t, page.selected == i, list[i].name + "##io-tpl-" + std::to_string(i), 0)) page.selected = i;
    }
    kit.space(8);
    // The editor only raises these flags. It holds a reference to the selected template while
    // drawing, which adding to or erasing from the list could invalidate, so the list is changed
    // after it returns.
    bool duplicate = false, remove = false;
    kit.begin_framed(st.panel, theme::grey(t, 6), 10);
    editor(a, kit, t, st, page, duplicate, remove);
    kit.end_framed();
    note(kit, "Templates are saved with the app's preferences. Export writes one to a file to keep or move to another computer.", st);
    // The copy gets a name of its own, so devices assigned to the original stay with the original.
    if (duplicate) {
        IoTemplate copy = list[page.selected];
        copy.name = ::prefs::unique(list, copy.name);
        list.push_back(std::move(copy));
        page.selected = list.size() - 1;
    }
    // The name is copied before the erase because the assignments are matched by it. Dropping them
    // puts those devices back to matching by name. The selection moves to the previous template:
    // deleting index 2 selects 1, and deleting index 0 stays at 0, where the next template now
    // lies.
    if (remove) {
        const std::string gone = list[page.selected].name;
        list.erase(list.begin() + std::ptrdiff_t(page.selected));
        auto& as = a.settings.io_assign;
        as.erase(std::remove_if(as.begin(), as.end(), [&](const auto& p) { return p.second == gone; }), as.end());
        if (page.selected > 0) --page.selected;
    }
}

// Success or failure is reported through the status line only; the caller gets no result.
void export_to(app::App& a, const IoTemplate& t, const std::string& path) {
    const auto saved = json::save_file(path, ::prefs::io_names_text(t));
    a.status = saved.error.empty() ? "Saved " + path : "Could not save: " + saved.error;
}

// A file that cannot be read and one that does not parse end in the same status message, with the
// templates left unchanged.
void import_from(app::App& a, IoPage& page, const std::string& path) {
    const auto text = json::read_file(path, json::list_file_cap);
    auto t = text.ok ? ::prefs::parse_io_names(text.text) : std::nullopt;
    if (!t) {
        a.status = path + " is not an I/O names file";
        return;
    }
    // Renamed if needed so that an import adds a template and does not replace one of the same
    // name. Assignments refer to templates by name, so two with equal names could not be told
    // apart.
    t->name = ::prefs::unique(a.settings.io_templates, t->name);
    a.settings.io_templates.push_back(std::move(*t));
    page.selected = a.settings.io_templates.size() - 1;
}

bool io_file(app::App& a, Toolkit& kit, const theme::Theme& t, IoPage& page) {
    if (!page.file) return false;
    std::vector<std::string> out;
    const auto outcome = dialogs::poll(page.file->asked, kit, t, out);
    if (outcome == dialogs::Outcome::Open) return true;
    // The request is taken out of the page before it is handled, so each answer is acted on once
    // and the buttons can start a new one. Any outcome other than a chosen path just ends the
    // request.
    const auto f = std::move(page.file);
    page.file.reset();
    if (outcome == dialogs::Outcome::Chosen && !out.empty()) {
        if (f->save) export_to(a, f->tpl, out.front());
        else import_from(a, page, out.front());
    }
    return false;
}

}  // namespace ui::prefs
