// The strip and effect clipboards, the menus' actions on them, and the
// window that loads the chosen parts of a strip.
#include "ui/mixer/strips.hpp"

#include <algorithm>
#include <filesystem>

#include "au/au.hpp"
#include "base/text.hpp"
#include "settings/settings.hpp"
#include "ui/fx/kinds.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/menus.hpp"
#include "ui/mixer/compare.hpp"

namespace mixer {

namespace {

// The id of the plug-in instance the settings of a hosted plug-in name;
// null for other kinds.
json::Value* unit_id(json::Tagged& t) {
    // Two shapes are understood: an object with a "uid" member, or an array whose fourth item
    // (index 3) is the id, which is why more than three items are needed. The pointer leads into
    // `t` and lasts no longer than it.
    if (t.settings.kind == json::Value::Kind::Object) {
        for (auto& [k, v] : t.settings.members)
            if (k == "uid") return &v;
    } else if (t.settings.kind == json::Value::Kind::Array && t.settings.items.size() > 3) {
        return &t.settings.items[3];
    }
    return nullptr;
}

// Settings of a hosted plug-in given the instance id `uid`.
void set_unit(insert::Fx& fx, const std::string& uid) {
    // Does nothing for the app's own effects or when there is no kept data, so callers may pass
    // settings of any kind.
    if (!fxui::hosted(fx.kind()) || !fx.kept_data()) return;
    // Works on a copy, which replaces the effect's record only once the id has been found and
    // changed. If there is no id, `fx` stays exactly as it was.
    json::Tagged t = *fx.kept_data();
    json::Value* v = unit_id(t);
    if (!v) return;
    // Both fields are set, as the id is stored as a number whose digits are held as text.
    v->kind = json::Value::Kind::Number;
    v->text = uid;
    fx.rec = std::move(t);
}

// A copied plug-in runs as an instance of its own: it takes a new id.
void fresh_unit(insert::Fx& fx) {
    if (fxui::hosted(fx.kind())) set_unit(fx, std::to_string(au::new_uid()));
}

// Takes the setting by value, so the clipboard or the request keeps its own ids. Pasting one
// copied strip on two channels thus gives the plug-ins of each their own new ids.
strips::StripSetting fresh_units(strips::StripSetting s) {
    for (auto& i : s.inserts) fresh_unit(i.fx);
    return s;
}

// Settings to put on `onto`: a plug-in keeps the running instance the
// insert already has.
insert::Fx own_unit(insert::Fx fx, const insert::Insert& onto) {
    if (fxui::hosted(fx.kind()) && onto.fx.kept_data()) {
        // A copy, because unit_id wants a value it may change and `onto` is const. `uid` points
        // into it, so it must live until set_unit has read the text.
        json::Tagged own = *onto.fx.kept_data();
        if (const json::Value* uid = unit_id(own)) set_unit(fx, uid->text);
    }
    return fx;
}

// Null when the channel or the insert is gone, which can happen between drawing a menu and acting
// on it. The pointer leads into the project's own list, so it must not be used after a change to
// the channel's inserts.
const insert::Insert* find_insert(app::App& a, const model::Node& node, std::uint64_t id) {
    const model::Channel* ch = a.project.channel(node);
    if (!ch) return nullptr;
    for (const auto& i : ch->inserts)
        if (i.id == id) return &i;
    return nullptr;
}

// Looks through the key events of the current frame for a press; a release of the same key does
// not count.
bool pressed(gui::Context& ctx, gui::Key key) {
    return std::any_of(ctx.input().keys.begin(), ctx.input().keys.end(), [&](const gui::KeyEvent& k) { return k.down && k.key == key; });
}

}  // namespace

// Strip and effect have separate places here, so copying one leaves the other to be pasted. Both
// are kept in the context under a fixed id, shared by the whole mixer.
Clipboards& clipboards(gui::Context& ctx) { return ctx.data<Clipboards>(gui::Id::root().with("mixer-clipboards"), true); }

// One request at a time: asking for another strip replaces the one whose window is open, together
// with its ticks.
std::optional<StripRequest>& pending_strip(gui::Context& ctx) {
    return ctx.data<std::optional<StripRequest>>(gui::Id::root().with("mixer-strip-request"), true);
}

void ask_strip(gui::Context& ctx, const model::Node& target, std::string source, strips::StripSetting strip) {
    app::StripParts parts;
    // One tick per insert, all on at first. The count has to be taken before the strip is moved
    // into the request below.
    parts.inserts.assign(strip.inserts.size(), true);
    pending_strip(ctx) = StripRequest{std::move(strip), target, std::move(source), std::move(parts)};
}

// Offers the strip of the first bus that has an insert, aimed at the first track. Without a track
// or such a bus no request is made.
void ask_bus_strip(app::App& a, gui::Context& ctx) {
    if (a.project.tracks.empty()) return;
    for (const model::Bus& b : a.project.buses)
        if (!b.ch.inserts.empty()) {
            ask_strip(ctx, model::NodeTrack{a.project.tracks.front().id}, "Vocal space", strips::strip_of(b.ch));
            return;
        }
}

// Numbers count from 1 and the preset shows without its folders: index 0, an effect named "Eq" and
// the preset "user/Vocals/Warm" give "1. Eq  (Warm)". With no preset the brackets are left out.
std::string strip_insert_label(std::size_t index, const insert::Insert& ins) {
    std::string s = std::to_string(index + 1) + ". " + std::string(ins.fx.name());
    const auto slash = ins.preset.rfind('/');
    const std::string leaf = slash == std::string::npos ? ins.preset : ins.preset.substr(slash + 1);
    if (!leaf.empty()) s += "  (" + leaf + ")";
    return s;
}

void strip_window(app::App& a, gui::Context& ctx, ui::Toolkit& kit) {
    std::optional<StripRequest>& slot = pending_strip(ctx);
    if (!slot) return;
    // `r` and `p` refer into the slot, so they must not be used once it has been reset at the end.
    StripRequest& r = *slot;
    app::StripParts& p = r.parts;
    // Keeps one tick per insert, which the loop below relies on when it indexes both lists. Ticks
    // already set stay; added ones start on.
    p.inserts.resize(r.strip.inserts.size(), true);
    bool open = true, load = false, cancel = false;
    // In Dear ImGui the part after "###" alone makes the window's id. The window thus stays the
    // same one when the name of the source in its title changes.
    if (kit.begin_window("Load channel strip \u201C" + r.source + "\u201D###strip-load", 320, open, false, 0, {}, true)) {
        kit.text("Onto " + a.project.node_name(r.target));
        kit.space(4);
        kit.checkbox("EQ", p.eq);
        kit.item_hover(r.strip.eq.on ? "The channel EQ, on" : "The channel EQ (off in this setting)");
        kit.checkbox("Compressor", p.comp);
        kit.item_hover(r.strip.comp.on ? "The channel compressor, on" : "The channel compressor (off in this setting)");
        kit.checkbox("Width and phase", p.width_phase);
        if (!r.strip.inserts.empty()) {
            kit.space(4);
            kit.align_to_frame();
            kit.text("Inserts");
            kit.same_line();
            if (kit.small_button("All")) std::fill(p.inserts.begin(), p.inserts.end(), true);
            kit.same_line();
            if (kit.small_button("None")) std::fill(p.inserts.begin(), p.inserts.end(), false);
            for (std::size_t i = 0; i < r.strip.inserts.size(); ++i) {
                // The checkbox works on a local value, which is written back only when the box
                // reports a change.
                bool b = p.inserts[i];
                if (kit.checkbox(strip_insert_label(i, r.strip.inserts[i]), b)) p.inserts[i] = b;
            }
        }
        kit.space(6);
        if (kit.radio("Replace", !p.merge)) p.merge = false;
        kit.item_hover("This channel's inserts become the ticked ones");
        kit.same_line();
        if (kit.radio("Merge", p.merge)) p.merge = true;
        kit.item_hover("The ticked inserts are added after this channel's own.");
        const gui::Rgba note{150, 152, 158, 255};
        kit.text("An EQ or compressor that is not ticked stays as this channel has it.", 10.5f, &note);
        kit.space(6);
        // Asked after the boxes were drawn, so a tick changed in this frame counts. With nothing
        // ticked, neither the button nor Enter loads.
        const bool any = p.any();
        load = kit.button("Load", any) || (any && pressed(ctx, gui::Key::Enter));
        kit.same_line();
        cancel = kit.button("Cancel") || pressed(ctx, gui::Key::Escape);
    }
    // Called whether or not begin_window returned true, the pairing Dear ImGui requires for
    // windows.
    kit.end_window();
    if (load) {
        const std::string name = a.project.node_name(r.target);
        // The whole strip is given with new plug-in ids, and `p` says which parts of it are to be
        // used and whether the inserts replace or join the channel's own.
        a.session.apply_strip_parts(r.target, strips::channel_of(fresh_units(r.strip)), p);
        // As in paste_strip, a comparison taken on the former strip and the insert shown from it
        // must not outlast the change.
        compares(ctx).erase(compare_key(r.target));
        a.shown_insert.reset();
        a.status = "Loaded channel strip \u201C" + r.source + "\u201D on " + name;
        slot.reset();
    } else if (cancel || !open) {
        slot.reset();
    }
}

// Keeps the strip as it is now; later changes to the channel do not reach the clipboard. When the
// channel is gone, the earlier copy stays.
void copy_strip(app::App& a, gui::Context& ctx, const model::Node& node) {
    const model::Channel* ch = a.project.channel(node);
    if (!ch) return;
    clipboards(ctx).strip = strips::strip_of(*ch);
    a.status = "Copied the channel strip of " + a.project.node_name(node);
}

void paste_strip(app::App& a, gui::Context& ctx, const model::Node& node) {
    const auto& s = clipboards(ctx).strip;
    if (!s) return;
    // the compare and the insert shown end even when the channel is gone:
    // neither may outlive the strip they were taken on
    compares(ctx).erase(compare_key(node));
    a.shown_insert.reset();  // its inserts are new ones
    if (!a.project.channel(node)) return;
    // Replaces the strip in one go, without asking for parts. The clipboard is left filled, and
    // each paste makes new ids for its plug-ins.
    a.session.apply_strip(node, strips::channel_of(fresh_units(*s)));
    a.status = "Pasted a channel strip on " + a.project.node_name(node);
}

void reset_strip(app::App& a, gui::Context& ctx, const model::Node& node) {
    if (!a.project.channel(node)) return;
    // A reset is the loading of a neutral strip: default EQ and compressor and an empty insert
    // list. It takes the same way through the session as a paste.
    a.session.apply_strip(node, strips::channel_of(strips::StripSetting{eq::Eq{}, comp::Comp{}, {}, false, 1.0f, false, false}));
    compares(ctx).erase(compare_key(node));
    a.shown_insert.reset();
}

// Reading the file does not change the channel; success just opens the window where the parts are
// chosen. On failure the status names the entry, a request already waiting stays, and false is
// returned.
bool ask_strip_file(app::App& a, gui::Context& ctx, const model::Node& node, const std::string& name, const std::string& path) {
    std::string error;
    auto s = strips::load_strip(path, error);
    if (!s) {
        a.status = "Could not read " + name;
        return false;
    }
    ask_strip(ctx, node, name, std::move(*s));
    return true;
}

void copy_effect(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert) {
    const insert::Insert* ins = find_insert(a, node, insert);
    if (!ins) return;
    // The preset's key travels with the settings, so the insert pasted to can still name where
    // they came from. The plug-in id is copied as it is and dealt with on pasting.
    clipboards(ctx).fx = strips::FxSetting{ins->fx, ins->preset};
    a.status = "Copied " + std::string(ins->fx.name());
}

// Settings fit an insert of the same effect by name alone; its own settings and preset play no
// part.
bool can_paste_settings(gui::Context& ctx, const insert::Insert& ins) {
    const auto& fx = clipboards(ctx).fx;
    return fx && fx->fx.name() == ins.fx.name();
}

void paste_settings(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert) {
    const insert::Insert* ins = find_insert(a, node, insert);
    // Checked again here, though the menu has already greyed the entry, because the function can
    // be called from elsewhere.
    if (!ins || !can_paste_settings(ctx, *ins)) return;
    const strips::FxSetting& s = *clipboards(ctx).fx;
    // The insert stays and gets new settings, so a hosted plug-in keeps the id it has. This is the
    // opposite of paste_effect_after, which adds an insert.
    a.session.set_insert_fx(node, insert, own_unit(s.fx, *ins), s.preset);
}

void paste_effect_after(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert) {
    const auto& s = clipboards(ctx).fx;
    if (!s) return;
    // A copy to change: the new id must not be written into the clipboard. Unlike paste_settings,
    // this takes any effect, whatever the one it follows.
    insert::Fx fx = s->fx;
    fresh_unit(fx);
    a.session.paste_insert_after(node, insert, fx, s->preset);
}

// ---------------------------------------------------------------- menus

namespace {

namespace fs = std::filesystem;

// A file's name without its extension, bad UTF-8 replaced.
std::string stem_of(const std::string& path) { return text::lossy(fs::path(path).stem().string()); }

// A saved file's name offered by a save panel: the name made safe, never
// empty or a dot alone.
std::string proposed(std::string_view name, std::string_view fallback, std::string_view extension) {
    std::string stem = strips::safe_name(name);
    // A name such as ".." would mean a folder, so the fallback stands in: with "Channel" and
    // "tdlstrip" the panel offers "Channel.tdlstrip".
    if (stem.empty() || stem == "." || stem == "..") stem = fallback;
    return stem + "." + std::string(extension);
}

void make_folder(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);  // a folder that cannot be made shows up as the panel's message
}

// The list of saved files in a scrolling part of a submenu: a button each.
std::optional<std::string> saved_list(ui::Toolkit& kit, const std::vector<std::pair<std::string, std::string>>& saved,
                                      const std::string& hover) {
    std::optional<std::string> chosen;
    // a long list scrolls, at most 360 points high
    const bool scrolls = saved.size() > 16;
    if (scrolls && !kit.begin_list("saved-files", 360, 220)) {
        // The list is closed even when begin_list returned false, so that each begin has its end.
        kit.end_list();
        return chosen;
    }
    for (const auto& [name, path] : saved)
        if (kit.entry(name, true, false, false, hover)) chosen = path;
    if (scrolls) kit.end_list();
    return chosen;
}

}  // namespace

// Returns whether an entry was chosen, not whether its action succeeded. The node is checked
// first, as the menu may outlive the channel it was opened on.
bool strip_menu(app::App& a, gui::Context& ctx, ui::Toolkit& kit, const theme::Theme& t, const model::Node& node) {
    if (!a.project.channel(node)) return false;
    bool acted = false;
    kit.reserve_width(200);
    // Read once, before the entries are drawn. The paste with a choice of parts reads the
    // clipboard directly and relies on its entry giving no click while this is false.
    const bool copied = clipboards(ctx).strip.has_value();
    if (kit.entry("Copy channel strip", true, false, false, "EQ, compressor and every insert, with their settings"))
        copy_strip(a, ctx, node), acted = true;
    if (kit.entry("Paste channel strip", copied, false, false,
                  copied ? "This channel's EQ, compressor and inserts from the copied strip (level, pan, routing and sends stay)" : ""))
        paste_strip(a, ctx, node), acted = true;
    if (kit.entry("Paste channel strip\u2026", copied, false, false,
                  copied ? "Choose which parts to paste, and whether to replace or merge the inserts" : ""))
        ask_strip(ctx, node, "copied", *clipboards(ctx).strip), acted = true;
    kit.separator();
    // A scripted run asks for its file panels with the portal turned off.
    const bool portal = !app::scripted_run();
    if (kit.entry("Save channel strip\u2026", true, false, false, "")) ask_save_strip(a, ctx, node, portal), acted = true;
    if (kit.begin_submenu("Load channel strip")) {
        const auto saved = strips::names_in(strips::strip_folder(), "tdlstrip");
        if (saved.empty()) {
            const gui::Rgba grey = theme::shade(t, 100);
            kit.label("None saved yet", &grey, false, 10.5f);
        }
        if (const auto path = saved_list(kit, saved, "Choose which parts to load, and whether to replace or merge")) {
            // The list returned only the path, so the name is found again by it. The search cannot
            // miss, since the path came from this same list.
            const auto it = std::find_if(saved.begin(), saved.end(), [&](const auto& e) { return e.second == *path; });
            ask_strip_file(a, ctx, node, it->first, *path);
            acted = true;
        }
        kit.separator();
        if (kit.entry("Open file\u2026", true, false, false, "A channel strip saved anywhere")) ask_open_strip(ctx, node, portal), acted = true;
        if (kit.entry("Show folder", true, false, false, "The folder of saved channel strips, in the file manager"))
            ui::menus::reveal_folder(strips::strip_folder()), acted = true;
        kit.end_submenu();
    }
    kit.separator();
    if (kit.entry("Reset channel strip", true, false, false, "Flat EQ, compressor off, no inserts")) reset_strip(a, ctx, node), acted = true;
    return acted;
}

bool insert_menu(app::App& a, gui::Context& ctx, ui::Toolkit& kit, const theme::Theme& t, const model::Node& node, std::uint64_t insert) {
    const insert::Insert* found = find_insert(a, node, insert);
    if (!found) return false;
    // A copy, because the actions below can change the channel's inserts and leave `found`
    // pointing at something that is gone.
    const insert::Insert ins = *found;
    const std::string name(ins.fx.name());
    bool acted = false;
    if (kit.entry("Copy effect", true, false, false, "")) copy_effect(a, ctx, node, ins.id), acted = true;
    // Decides both whether the entry can be chosen and which hint it shows.
    const bool same = can_paste_settings(ctx, ins);
    if (kit.entry("Paste settings", same, false, false, same ? "Settings copied from another of the same effect" : "Copy an effect of this kind first"))
        paste_settings(a, ctx, node, ins.id), acted = true;
    if (kit.entry("Paste effect after", clipboards(ctx).fx.has_value(), false, false, ""))
        paste_effect_after(a, ctx, node, ins.id), acted = true;
    kit.separator();
    if (kit.entry("Save effect settings\u2026", true, false, false, ""))
        ask_save_fx(a, ctx, node, ins.id, !app::scripted_run()), acted = true;
    if (kit.begin_submenu("Load effect settings")) {
        // Looks in the folder named after this effect, the same one ask_save_fx proposes when
        // saving.
        const auto saved = strips::names_in(strips::fx_folder(name), "tdlfx");
        if (saved.empty()) {
            const gui::Rgba grey = theme::shade(t, 100);
            kit.label("No saved " + name + " settings", &grey, false, 10.5f);
        }
        if (const auto path = saved_list(kit, saved, "")) load_fx_file(a, node, ins.id, *path), acted = true;
        kit.end_submenu();
    }
    return acted;
}

// ---------------------------------------------------------------- save and open panels

std::optional<FilePanel>& file_panel(gui::Context& ctx) {
    return ctx.data<std::optional<FilePanel>>(gui::Id::root().with("mixer-file-panel"), true);
}

void ask_save_strip(app::App& a, gui::Context& ctx, const model::Node& node, bool portal) {
    const model::Channel* ch = a.project.channel(node);
    if (!ch) return;
    FilePanel f;
    f.what = FilePanel::What::SaveStrip;
    f.node = node;
    // The strip is kept as it was when the panel was asked for. What the user changes while
    // choosing a name is not part of the file.
    f.strip = strips::strip_of(*ch);
    // Made before the panel opens, so that it has a folder to start in the first time something is
    // saved.
    make_folder(strips::strip_folder());
    ui::dialogs::FileRequest r;
    r.mode = ui::dialogs::FileRequest::Mode::Save;
    r.title = "Save channel strip";
    r.ok = "Save";
    r.folder = strips::strip_folder();
    r.name = proposed(a.project.node_name(node), "Channel", "tdlstrip");
    r.kinds = {{"Channel strip", {"tdlstrip"}}};
    f.asked = ui::dialogs::ask(std::move(r), portal, {});
    file_panel(ctx) = std::move(f);
}

void ask_save_fx(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert, bool portal) {
    const insert::Insert* ins = find_insert(a, node, insert);
    if (!ins) return;
    FilePanel f;
    f.what = FilePanel::What::SaveFx;
    f.node = node;
    // As with a strip, the settings are taken now, so the save still works if the insert is
    // removed while the panel is open.
    f.fx = {ins->fx, ins->preset};
    const std::string name(ins->fx.name());
    make_folder(strips::fx_folder(name));
    ui::dialogs::FileRequest r;
    r.mode = ui::dialogs::FileRequest::Mode::Save;
    r.title = "Save effect settings";
    r.ok = "Save";
    r.folder = strips::fx_folder(name);
    r.name = proposed(name, "Settings", "tdlfx");
    r.kinds = {{"Effect settings", {"tdlfx"}}};
    f.asked = ui::dialogs::ask(std::move(r), portal, {});
    file_panel(ctx) = std::move(f);
}

void ask_open_strip(gui::Context& ctx, const model::Node& node, bool portal) {
    FilePanel f;
    f.what = FilePanel::What::OpenStrip;
    // Nothing but the target is kept, because the strip is read once a file has been chosen.
    f.node = node;
    ui::dialogs::FileRequest r;
    r.mode = ui::dialogs::FileRequest::Mode::Open;
    r.title = "Open a channel strip";
    r.ok = "Open";
    r.folder = strips::strip_folder();
    r.kinds = {{"Channel strip", {"tdlstrip"}}};
    f.asked = ui::dialogs::ask(std::move(r), portal, {});
    file_panel(ctx) = std::move(f);
}

// To be called once a frame: it draws or asks after the open panel and carries out the answer when
// there is one.
void file_panels(app::App& a, gui::Context& ctx, ui::Toolkit& kit, const theme::Theme& t) {
    std::optional<FilePanel>& slot = file_panel(ctx);
    if (!slot) return;
    std::vector<std::string> out;
    const ui::dialogs::Outcome o = ui::dialogs::poll(slot->asked, kit, t, out);
    if (o == ui::dialogs::Outcome::Open) return;
    // Taken out of the slot before the answer is handled, so the panel is finished whatever the
    // outcome and the slot is free for a new request.
    const FilePanel f = std::move(*slot);
    slot.reset();
    // A cancelled panel ends here with no message. Of the paths chosen, the first alone is used.
    if (o != ui::dialogs::Outcome::Chosen || out.empty()) return;
    switch (f.what) {
        case FilePanel::What::SaveStrip: write_strip(a, f.strip, out.front()); break;
        case FilePanel::What::SaveFx: write_fx(a, f.fx, out.front()); break;
        case FilePanel::What::OpenStrip: open_strip(ctx, f.node, out.front()); break;
    }
}

// The error text from saving goes into the status line as it stands; the return value tells the
// caller whether the file was written.
bool write_strip(app::App& a, const strips::StripSetting& s, const std::string& path) {
    const std::string error = strips::save_strip(path, s);
    if (!error.empty()) {
        a.status = "Could not save the channel strip: " + error;
        return false;
    }
    a.status = "Saved channel strip \u201C" + stem_of(path) + "\u201D";
    return true;
}

bool write_fx(app::App& a, const strips::FxSetting& s, const std::string& path) {
    const std::string error = strips::save_fx(path, s);
    if (!error.empty()) {
        a.status = "Could not save the effect settings: " + error;
        return false;
    }
    a.status = "Saved " + std::string(s.fx.name()) + " settings \u201C" + stem_of(path) + "\u201D";
    return true;
}

// Hands the strip to the window of parts, with the file's stem as its name. A file that cannot be
// read returns false and leaves any waiting request as it was.
bool open_strip(gui::Context& ctx, const model::Node& node, const std::string& path) {
    std::string error;
    auto s = strips::load_strip(path, error);
    if (!s) return false;
    ask_strip(ctx, node, stem_of(path), std::move(*s));
    return true;
}

bool load_fx_file(app::App& a, const model::Node& node, std::uint64_t insert, const std::string& path) {
    const insert::Insert* ins = find_insert(a, node, insert);
    if (!ins) return false;
    std::string error;
    const auto s = strips::load_fx(path, error);
    // Settings of another effect are refused, even if the file lies in this effect's folder.
    if (!s || s->fx.name() != ins->fx.name()) return false;
    // Success is judged by the undo list: with 4 steps before and 5 after, the settings were put
    // on. If the session records no step the size stays at 4 and the result is false.
    const auto before = a.session.history.undo_list().size();
    a.session.set_insert_fx(node, insert, own_unit(s->fx, *ins), s->preset);
    return a.session.history.undo_list().size() != before;
}

}  // namespace mixer
