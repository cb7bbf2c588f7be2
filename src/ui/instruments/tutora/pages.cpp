// The Tutora editor's library list, library page with the free
// instruments, and the build view of a folder of samples.
#include <algorithm>
#include <cstdio>

#include "base/text.hpp"
#include "soundfont/text.hpp"
#include "tutora/downloads.hpp"
#include "ui/gui/menu.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/instruments/tutora/editor.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"

namespace tutora_ui {

namespace fs = std::filesystem;
using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

// Pads to three digits but doesn't cut longer numbers: 7 reads 007 and 128 stays 128.
std::string padded3(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "%03u", v);
    return b;
}

// Blanks the preset id and ks_seq in a copy, so that edited compares only the remaining
// parameters.
tutora::TutoraParams comparable(tutora::TutoraParams p) {
    p.preset.clear();
    p.ks_seq = 0;
    return p;
}

}  // namespace

// ------------------------------------------------------------ the library list

patchlib::Lib library_list(const std::vector<Entry>& entries, const std::vector<Preset>& presets) {
    // Flattens files and saved presets into one list. The key of each row must match what
    // current_key returns for the same sound, or the browser can't mark the loaded one.
    patchlib::Lib lib;
    lib.kind = "Tutora";
    // Categories keep the order in which they first appear, each once.
    auto category = [&](const std::string& c) {
        if (std::find(lib.categories.begin(), lib.categories.end(), c) == lib.categories.end()) lib.categories.push_back(c);
    };
    for (const Entry& e : entries) {
        const std::string path = sftext::utf8_lossy(e.path.string());
        category(e.category);
        // A file without presets of its own becomes a single row, with its bare path as key.
        if (e.presets.empty()) {
            lib.entries.push_back({path, e.category, e.name, "SFZ", std::nullopt, ""});
            continue;
        }
        for (const auto& p : e.presets) {
            // The key carries plain numbers and the shown text padded ones: bank 0, preset 5 has a
            // key ending in #0:5 and reads 000:005. Bank 128 reads as KIT and the preset number,
            // while its key still says 128.
            const std::string detail = p.bank == 128 ? "KIT " + padded3(p.preset) : padded3(p.bank) + ":" + padded3(p.preset);
            lib.entries.push_back(
                {path + "#" + std::to_string(p.bank) + ":" + std::to_string(p.preset), e.category, p.name, detail, std::nullopt, ""});
        }
    }
    // The prefix keeps saved presets apart from file paths. These rows also carry the path of
    // their preset file, which the rows above leave empty.
    for (const Preset& p : presets)
        lib.entries.push_back({"preset:" + p.id, "My presets", p.name, p.category, sftext::utf8_lossy(p.path.string()), ""});
    // Added after the loop over the entries, so this category follows those of the library, and it
    // appears only when there is something in it.
    if (!presets.empty()) lib.categories.push_back("My presets");
    return lib;
}

// A loaded preset goes by its id; without one, the settings' own key names the file.
std::string current_key(const tutora::TutoraParams& settings) {
    return settings.preset.empty() ? settings.key() : "preset:" + settings.preset;
}

// Tells whether the settings have moved away from the saved preset they came from. Without a
// preset, or when its id is no longer in the list, there is nothing to compare with and the answer
// is false.
bool edited(const tutora::TutoraParams& settings, const std::vector<Preset>& presets) {
    if (settings.preset.empty()) return false;
    const auto it = std::find_if(presets.begin(), presets.end(), [&](const Preset& p) { return p.id == settings.preset; });
    if (it == presets.end()) return false;
    return !(comparable(it->params) == comparable(settings));
}

// ------------------------------------------------------------ library page

void library_view(gui::Ui& ui, std::uint64_t track, const patchlib::Lib& lib, const std::string& current,
                  instrument_ui::LibAct& act, bool& browse, float width, float height) {
    ui.style().spacing.x = 8;
    const instrument_ui::LibPick pick = instrument_ui::lib_browser(
        ui, track, lib, current, [](const std::string& file) { delete_preset_file(file); }, width, height);
    // The browser and the free panel both report through act. The panel runs second, so its OPEN
    // would replace a pick made in the same frame.
    if (pick.key) act = instrument_ui::LibLoad{*pick.key};
    if (pick.close) browse = false;
    free_panel(ui, act, 380, height);
}

namespace {

// The delete key's context menu: the row it was opened on and where (screen points).
struct AgainMenu {
    // Unset while no menu is wanted. The row is remembered by name and looked up again on each
    // draw, so no pointer to a row is kept between frames.
    std::optional<std::string> name;
    Vec2 at;
};

// One id serves all rows, so opening the menu on another row moves it there instead of adding a
// second one.
gui::Id again_menu_id() { return gui::Id::root().with("tutora-again-menu"); }

// Draws the texts, then whatever the row's state allows. Downloading and unpacking return before
// the keys are made, so a row can't be started, deleted or opened while it is busy.
void starter_row(gui::Ui& ui, const Starter& row, const Dl& dl, instrument_ui::LibAct& act) {
    gui::Context& ctx = ui.ctx();
    const Rect r = ui.allocate_space({ui.available().x, 46});
    const gui::Painter& p = ui.painter();
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    const Rgba screen = skin::current().screen;
    p.line({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, {1, skin::alpha(screen, 24)});
    // The texts are clipped 96 units short of the right edge, which leaves room for the 88 unit
    // key area. The fitting width of 98 less also takes off the 2 unit indent.
    const studio::Canvas clip{p.with_clip({r.min, {r.max.x - 96, r.max.y}}), ctx, cv.theme};
    const studio::Anchor left{studio::HAlign::Left, studio::VAlign::Center};
    const float room = r.width() - 98;
    auto line = [&](float y, const std::string& text, const char* family, float size, Rgba colour) {
        studio::text(clip, {r.min.x + 2, r.min.y + y}, left, studio::fit(ctx, text, family, size, room), family, size, colour);
    };
    line(10, row.name, "proportional", 12, skin::lerp(screen, {255, 255, 255, 255}, 0.3f));
    line(24, row.description + " · " + std::to_string(row.size_mb) + " MB", "proportional", 10, skin::alpha(screen, 170));
    line(37, row.licence, "monospace", 7.5f, skin::alpha(screen, 110));

    const Rect area{{r.max.x - 90, r.center().y - 9}, {r.max.x - 2, r.center().y + 9}};
    if (dl.kind == Dl::Kind::Downloading) {
        p.rect_filled(area, gui::Corners::same(3), skin::alpha(screen, 30));
        // A total of 0 is treated as 1 to avoid dividing by zero, and the cap keeps the bar inside
        // its frame when more has arrived than the total says.
        const float part = std::min(float(double(dl.received) / double(std::max<std::uint64_t>(dl.total, 1))), 1.0f);
        p.rect_filled({area.min, {area.min.x + area.width() * part, area.max.y}}, gui::Corners::same(3), skin::alpha(screen, 150));
        studio::text(cv, area.center(), {studio::HAlign::Center, studio::VAlign::Center}, std::to_string(dl.received / 1048576) + " MB",
                     "monospace", 8, {255, 255, 255, 255});
        // Progress comes without any input from the user, so the row asks for its own repaint;
        // without it the bar could stand still until the mouse moves.
        ctx.request_repaint_after(0.25);
        return;
    }
    if (dl.kind == Dl::Kind::Unpacking) {
        studio::text(cv, {area.max.x, area.center().y}, {studio::HAlign::Right, studio::VAlign::Center}, "UNPACKING", "monospace", 8.5f,
                     skin::alpha(screen, 170));
        ctx.request_repaint_after(0.25);
        return;
    }
    ui.child(area, row.name, [&](gui::Ui& c) {
        c.part(area, gui::Dir::Left, [&](gui::Ui& keys) {
            keys.style().spacing.x = 4;
            // A failed download offers only RETRY, with the reason in the hover text. It starts
            // the same download as GET.
            if (dl.kind == Dl::Kind::Failed) {
                const gui::Response retry = instrument_ui::small_key(keys, "RETRY", false, 52);
                ctx.hover_text(retry, dl.message);
                if (retry.clicked) start_download(row);
                return;
            }
            // Idle and finished rows both come here, and what is installed decides between GET and
            // the DEL and OPEN pair.
            if (!installed(row)) {
                const gui::Response get = instrument_ui::small_key(keys, "GET", false, 52);
                ctx.hover_text(get, "Download " + std::to_string(row.size_mb) + " MB");
                if (get.clicked) start_download(row);
                return;
            }
            // Deleting takes two clicks within 3 seconds. The time of the first is kept under the
            // row's name, so arming one row doesn't arm another.
            const gui::Id armed_id = gui::Id::root().with("tutora-del-armed").with(row.name);
            const double* stamp = ctx.find<double>(armed_id);
            const bool armed = stamp && *stamp >= 0 && ctx.time() - *stamp < 3.0;
            const gui::Response del = instrument_ui::small_key(keys, armed ? "SURE?" : "DEL", armed, 40);
            ctx.hover_text(del, "Delete " + row.name + " from this computer (" + std::to_string(row.size_mb) +
                                    " MB); GET downloads it again. Right-click: download again now");
            if (del.clicked) {
                if (armed) {
                    // A negative stamp disarms the key, so if the row is installed again at once,
                    // its DEL still needs two clicks.
                    ctx.data<double>(armed_id) = -1;
                    remove_starter(row);
                } else {
                    ctx.data<double>(armed_id) = ctx.time();
                    // Repaints just after the 3 seconds are over, so that SURE? turns back into
                    // DEL without any input.
                    ctx.request_repaint_after(3.1);
                }
            }
            if (del.secondary_clicked) {
                // a context menu at the pointer
                ctx.data<AgainMenu>(again_menu_id()) = {row.name, ctx.input().pointer.value_or(keys.painter().transform().apply(del.rect.center()))};
                // Only opens the popup. The menu itself is drawn by free_panel_rows, which finds
                // the row by the name stored above.
                ctx.open_popup(again_menu_id());
            }
            // Rows without a file name can be deleted but have no OPEN key.
            if (!row.file.empty()) {
                const gui::Response open = instrument_ui::small_key(keys, "OPEN", true, 44);
                ctx.hover_text(open, "Load " + row.name);
                if (open.clicked) act = instrument_ui::LibLoad{sftext::utf8_lossy(open_path(row).string())};
            }
        });
    });
}

}  // namespace

// Shows the built-in list; the drawing is left to free_panel_rows, which takes any span of rows.
void free_panel(gui::Ui& ui, instrument_ui::LibAct& act, float width, float height) {
    free_panel_rows(ui, act, std::span<const Starter>(STARTERS, kStarterCount), width, height);
}

void free_panel_rows(gui::Ui& ui, instrument_ui::LibAct& act, std::span<const Starter> rows, float width, float height) {
    // One copy of the download states serves the whole draw, so the menu check and the rows agree
    // on what each row is doing.
    const auto states = downloads();
    const Rect r = ui.allocate_space({width, height});
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    skin::well(cv, r, 4);
    const Rgba screen = skin::current().screen;
    studio::text(cv, {r.min.x + 12, r.min.y + 16}, {studio::HAlign::Left, studio::VAlign::Center}, "FREE INSTRUMENTS", "monospace", 8.5f,
                 skin::alpha(screen, 140));
    studio::text(cv, {r.min.x + 12, r.min.y + 30}, {studio::HAlign::Left, studio::VAlign::Center},
                 "Downloaded into your library; each keeps its licence.", "proportional", 10, skin::alpha(screen, 120));
    const Rect list{{r.min.x + 10, r.min.y + 42}, {r.max.x - 10, r.max.y - 8}};
    gui::Context& ctx = ui.ctx();
    AgainMenu& menu = ctx.data<AgainMenu>(again_menu_id());
    // the menu offers its row again only while that row is installed and at rest
    const Starter* open = nullptr;
    if (menu.name)
        for (const Starter& row : rows)
            if (row.name == *menu.name) {
                // A row missing from the map has had no download and counts as idle.
                const auto it = states.find(row.name);
                const Dl::Kind k = it == states.end() ? Dl::Kind::Idle : it->second.kind;
                if ((k == Dl::Kind::Idle || k == Dl::Kind::Done) && installed(row)) open = &row;
            }
    // Covers a row that has gone, started downloading or been deleted since the menu opened. The
    // popup is closed along with the name, so it can't stay open with nothing to show.
    if (!open) {
        menu.name.reset();
        if (ctx.popup_is_open(again_menu_id())) ctx.close_popup();
    }
    ui.scroll_area(list, "tutora-free", 1, [&](gui::Ui& s) {
        s.style().spacing.y = 2;
        for (const Starter& row : rows) {
            const auto it = states.find(row.name);
            starter_row(s, row, it == states.end() ? Dl{} : it->second, act);
        }
    });
    // A right-click in the scroll area above sets the name after open was worked out, so a new
    // menu first shows on the next draw.
    if (!open) return;
    // The spot was stored in screen points, and this painter works in its own coordinates. An
    // empty rectangle at that point anchors the menu there.
    const Vec2 at = ui.painter().transform().invert(menu.at);
    const gui::MenuPick pick = gui::menu(ui, again_menu_id(), Rect{at, at}, gui::MenuPlace::At, {{"Download " + open->name + " again", "", false}});
    if (pick.chosen) {
        // The installed files are removed first and the download starts after that, the same order
        // as DEL followed by GET.
        remove_starter(*open);
        start_download(*open);
    }
    // Forgets the row once the menu has closed, whether by a choice or by a click elsewhere.
    if (!pick.open) menu.name.reset();
}

// ------------------------------------------------------------ build view

KeyRange build_key_range(const std::vector<tutora_build::Zone>& zones) {
    // With nothing mapped yet, six octaves from key 36 are shown, so the map has a usable keyboard
    // from the start.
    if (zones.empty()) return {36, 107};
    int lo = 127, hi = 0;
    for (const auto& z : zones) {
        lo = std::min<int>(lo, z.lokey);
        hi = std::max<int>(hi, z.hikey);
    }
    // Rounds to whole octaves and widens as key_range does. A single zone on key 60 gives 60 to
    // 71, then 48 to 83, 36 to 95 and at last 24 to 95, where the ends are more than 60 apart.
    lo = lo / 12 * 12;
    hi = std::min(hi / 12 * 12, 116) + 11;
    // For a full keyboard this keeps 12 to 119, whole octaves at both ends, where key_range stops
    // at 108.
    if (lo == 0 && hi == 127) return {12, 119};
    while (hi - lo < 60 && (lo > 11 || hi < 116)) {
        if (lo > 11) lo -= 12;
        if (hi - lo < 60 && hi < 116) hi += 12;
    }
    return {std::uint8_t(std::max(lo, 0)), std::uint8_t(std::min(hi, 127))};
}

// Takes the last part of the path that is neither empty nor a dot, so a path ending in a slash
// still gives its folder. A bare root, or a path ending in two dots, has no usable name and gives
// an empty string.
std::string build_folder_name(const fs::path& folder) {
    fs::path last;
    for (const fs::path& part : folder.relative_path())
        if (!part.empty() && part != ".") last = part;
    if (last.empty() || last == "..") return {};
    return text::lossy(last.string());
}

// The two modules need at least 544 and 256, and with the 8 units between them that makes 808.
// Anything beyond is shared 11 to 5: a width of 968 has 160 to spare and gives 654 and 306.
// Narrower views keep the minimum widths.
std::pair<float, float> build_widths(float width) {
    const float extra = std::max(width - 808, 0.0f);
    return {544 + 11 * extra / 16, 256 + 5 * extra / 16};
}

namespace {

// What one draw needs of the job, copied under its lock by build_view, so that both modules show
// the same moment.
struct JobCopy {
    bool finished = false;
    unsigned done = 0, total = 0;
    std::optional<std::string> error;
    std::vector<tutora_build::Found> found;
    fs::path folder;
};

void files_box(gui::Ui& b, const JobCopy& j, const tutora_build::BuildSettings& set, std::uint64_t track) {
    const studio::Canvas cv = instrument_ui::panel_canvas(b);
    const Rgba screen = skin::current().screen, dim = skin::ON ? skin::alpha(skin::current().faint_print, 170) : device::dim_text();
    auto caption = [&](const std::string& text) {
        const Rect r = b.allocate_space({b.available().x, 14});
        studio::text(cv, {r.min.x, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, text, "monospace", 8.5f, dim);
    };
    // Until the job is finished only the bar is drawn. The list of files is neither counted nor
    // mapped before then.
    if (!j.finished) {
        const Rect bar = b.allocate_space({b.available().x, 18});
        // The total can still be 0 early on, so the divisor is at least 1.
        const float part = std::min(float(j.done) / float(std::max(j.total, 1u)), 1.0f);
        b.painter().rect_filled(bar, gui::Corners::same(3), skin::alpha(skin::current().accent, 40));
        b.painter().rect_filled({bar.min, {bar.min.x + bar.width() * part, bar.max.y}}, gui::Corners::same(3), skin::alpha(skin::current().accent, 200));
        studio::text(cv, bar.center(), {studio::HAlign::Center, studio::VAlign::Center},
                     "Listening to " + std::to_string(j.done) + " of " + std::to_string(j.total) + " samples…", "proportional", 10,
                     skin::ON ? skin::current().print : device::text());
        // Keeps the bar moving while the user does nothing, and brings up the results soon after
        // the job ends.
        b.ctx().request_repaint_after(0.12);
        return;
    }
    caption(std::to_string(j.found.size()) + " FILES");
    // Takes the place of the map and the file list. The message may come from the job itself or
    // from a failed write in build_view.
    if (j.error) {
        // wrapped, so a long error from the system reads whole
        const gui::Rgba red = theme::rgba(device::plain_theme().error);
        for (const std::string& l : wrap(b.ctx(), *j.error, "proportional", 12, b.available().x)) {
            const Rect r = b.allocate_space({b.available().x, 17});
            studio::text(cv, {r.min.x, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, l, "proportional", 12, red);
        }
        return;
    }
    // the instrument these settings would make, as the zone map shows it
    const std::vector<tutora_build::Zone> zones = tutora_build::mapping(j.found, set);
    // One mark for each distinct box. It carries the index of the first file mapped there, and
    // later files with the same keys and velocities add no mark of their own.
    std::vector<MapZone> marks;
    std::bitset<128> covered, held;
    for (const auto& z : zones) {
        if (std::none_of(marks.begin(), marks.end(), [&](const MapZone& m) {
                return m.lokey == z.lokey && m.hikey == z.hikey && m.lovel == z.lovel && m.hivel == z.hivel;
            }))
            marks.push_back({z.found, z.lokey, z.hikey, z.lovel, z.hivel, z.pitch_keycenter});
        for (int k = z.lokey; k <= z.hikey && k < 128; ++k) covered.set(std::size_t(k));
    }
    // Nothing is held and there are no switch keys in a preview. Only the hover result is used, so
    // clicks on this map do nothing.
    const MapResult m = zone_map(b, build_key_range(zones), marks, {}, held, covered, b.available().x, 150);
    // The map reports a file index, which is turned back into its zone here. The list below
    // compares box edges with it, so each file that shares the box lights up and not just the
    // first.
    const tutora_build::Zone* hovered = nullptr;
    if (m.hovered)
        for (const auto& z : zones)
            if (z.found == *m.hovered) {
                hovered = &z;
                break;
            }
    // the files, each with where it plays
    const Rect well{b.cursor(), {b.cursor().x + b.available().x, b.max_rect().max.y}};
    // The list takes all the height that the caption and the map have left in the box.
    b.allocate_space(well.size());
    skin::well(cv, well, 4);
    const float L = well.min.x, w = well.width();
    // Columns start at fixed shares of the width, so headings and cells line up at any size.
    const float cols[6] = {L + 10, L + 0.48f * w, L + 0.58f * w, L + 0.68f * w, L + 0.78f * w, L + 0.88f * w};
    static const char* const HEADS[6] = {"FILE", "NOTE", "FROM", "LAYER", "TAKE", "LENGTH"};
    for (std::size_t i = 0; i < 6; ++i)
        studio::text(cv, {cols[i], well.min.y + 12}, {studio::HAlign::Left, studio::VAlign::Center}, HEADS[i], "monospace", 8,
                     skin::alpha(screen, 130));
    const Rect area{{well.min.x, well.min.y + 22}, {well.max.x, well.max.y - 4}};
    b.scroll_area(area, "tutora-build-files", 1, [&](gui::Ui& sc) {
        sc.style().spacing.y = 0;
        for (std::size_t i = 0; i < j.found.size(); ++i) {
            const tutora_build::Found& f = j.found[i];
            // Zones refer to files by their index in found. A file that got no zone keeps a null
            // pointer here, and is drawn faint with a dash for its note.
            const tutora_build::Zone* z = nullptr;
            for (const auto& c : zones)
                if (c.found == i) {
                    z = &c;
                    break;
                }
            const Rect r = sc.allocate_space({w - 6, 18});
            if (hovered && z && z->lokey == hovered->lokey && z->hikey == hovered->hikey && z->lovel == hovered->lovel &&
                z->hivel == hovered->hivel)
                sc.painter().rect_filled(r, gui::Corners::same(2), skin::alpha(screen, 40));
            const Rgba colour = z ? skin::lerp(screen, {255, 255, 255, 255}, 0.25f) : skin::alpha(screen, 90);
            char len[32];
            std::snprintf(len, sizeof len, "%.2f s", double(f.seconds));
            // NAME or PITCH tells where the note came from, and a question mark stands for
            // neither. The take reads as 2/3 when takes alternate and as a dash when there is one;
            // a file without a zone has layer and take empty.
            const std::string cells[6] = {
                f.name,
                z ? instrument_ui::note_name(z->pitch_keycenter) : std::string("—"),
                f.source == tutora_build::NoteSource::Named ? "NAME" : f.source == tutora_build::NoteSource::Heard ? "PITCH" : "?",
                z ? std::to_string(z->lovel) + "–" + std::to_string(z->hivel) : std::string(),
                z ? (z->seq_length >= 2 ? std::to_string(z->seq_position) + "/" + std::to_string(z->seq_length) : std::string("—")) : std::string(),
                len};
            for (std::size_t c = 0; c < 6; ++c) {
                // Each cell ends 6 units before the next column, so long file names are shortened
                // and don't run into the notes.
                const float x0 = cols[c], x1 = c + 1 < 6 ? cols[c + 1] - 6 : r.max.x - 6;
                const studio::Canvas clip{sc.painter().with_clip({{x0, r.min.y}, {x1, r.max.y}}), sc.ctx(), cv.theme};
                const char* family = c == 0 ? "proportional" : "monospace";
                const float size = c == 0 ? 10.5f : 8.5f;
                studio::text(clip, {x0, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center},
                             studio::fit(sc.ctx(), cells[c], family, size, x1 - x0), family, size, colour);
            }
        }
    });
    (void)track;
}

// Changes the settings in place. create and done are only ever set to true here, so the caller
// must clear them first.
void build_box(gui::Ui& b, tutora_build::BuildSettings& set, std::uint64_t track, const JobCopy& j, bool& create, bool& done) {
    const Rgba accent = skin::current().accent;
    const studio::Canvas cv = instrument_ui::panel_canvas(b);
    const Rgba dim = skin::ON ? skin::alpha(skin::current().faint_print, 170) : device::dim_text();
    const Rgba text = skin::ON ? skin::current().print : device::text();
    // Wraps the text to the box and gives each line its own strip of the font size plus 5.
    auto label = [&](std::string_view t, const char* family, float size, Rgba c) {
        for (const std::string& l : wrap(b.ctx(), t, family, size, b.available().x)) {
            const Rect r = b.allocate_space({b.available().x, size + 5});
            studio::text(cv, {r.min.x, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, l, family, size, c);
        }
    };
    label("NAME", "monospace", 8.5f, dim);
    instrument_ui::line_field(b, device::key(track, "bname"), set.name, "Name of the instrument", b.available().x, 13);
    b.add_space(4);
    const auto pick = device::segmented_index(
        b, device::key(track, "btype"), std::size_t(set.one_per_key ? 1 : 0), 2,
        [](std::size_t i) { return std::string(i == 0 ? "MELODIC" : "ONE PER KEY"); }, nullptr, accent, b.available().x);
    if (pick) set.one_per_key = *pick == 1;
    label(set.one_per_key ? "Each sample on its own key (named notes where they have them, the rest upward from C1), untuned and played to "
                            "its end: drums, hits and effects."
                          : "Samples spread across the keyboard from their notes, louder takes in higher velocity layers, repeated takes "
                            "as round robins.",
          "proportional", 10, text);
    // The toggle is hidden for one sample per key, but its value stays in the settings and returns
    // when the user goes back to MELODIC.
    if (!set.one_per_key) device::toggle(b, device::key(track, "fill"), set.fill_keyboard, "Fill the keyboard", accent);
    bool moved = false, ended = false;
    // The dial works on a local copy that is written back right after, so the zones and the file
    // use the value as of this draw.
    float release = set.release;
    device::dials(b, device::key(track, "brel"), accent, moved, ended, {{"Release", release, instrument_ui::secs, 0.005f, 5, 0.3f, true}});
    set.release = release;
    b.add_space(6);
    label("Notes come from the file names, with their octave checked against the pitch heard; when few files are named, the pitch heard "
          "places them. The instrument is saved in your library under My Instruments, pointing at the samples where they are.",
          "proportional", 9.5f, dim);
    b.add_space(8);
    b.horizontal([&](gui::Ui& keys) {
        keys.style().spacing.x = 6;
        // The key is drawn at all times, but a click counts only once the job has finished without
        // an error. A failed write also sets the error, so it blocks further clicks.
        if (instrument_ui::small_key(keys, "CREATE", true, 76).clicked && j.finished && !j.error) create = true;
        if (instrument_ui::small_key(keys, "CANCEL", false, 64).clicked) done = true;
    });
}

}  // namespace

// Returns true when the view should close, by CANCEL or after a successful write. commit is set
// only in the second case, when the track's settings were changed.
bool build_view(gui::Ui& ui, const std::shared_ptr<tutora_build::Job>& job, std::uint64_t track, tutora::TutoraParams& settings,
                bool& commit, float width, float height) {
    gui::Context& ctx = ui.ctx();
    const gui::Id set_id = state_id("tutora-build-set", track);
    tutora_build::BuildSettings set;
    // The form's values live in the context per track, since the view itself keeps nothing between
    // draws. The first draw starts from the defaults.
    if (const auto* s = ctx.find<tutora_build::BuildSettings>(set_id)) set = *s;
    JobCopy j;
    {
        // The lock is held just for the copy. Drawing, mapping and writing use j, so they don't
        // keep anyone else waiting for the job.
        std::lock_guard lock(job->lock);
        j = {job->finished, job->done, job->total, job->error, job->found, job->folder};
    }
    const std::pair<float, float> widths = build_widths(width);
    const float w1 = widths.first, w2 = widths.second;
    bool create = false, done = false;
    const std::string folder_name = build_folder_name(j.folder);
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "NEW INSTRUMENT · " + folder_name, ACCENT, w1, height, [&](gui::Ui&, gui::Ui& b) { files_box(b, j, set, track); });
        device::module(row, "BUILD", ACCENT, w2, height, [&](gui::Ui&, gui::Ui& b) { build_box(b, set, track, j, create, done); });
    });
    // Acts after both modules are drawn, so the write uses the name, mode and release as they
    // stand at the end of this draw.
    if (create) {
        const std::vector<tutora_build::Zone> zones = tutora_build::mapping(j.found, set);
        const auto result = tutora_build::write(j.folder, j.found, zones, set, library_dir());
        // write gives either an error text or the path of the new file. The text goes into the job
        // under its lock, files_box shows it on the next draw, and the track's settings stay
        // untouched.
        if (const auto* error = std::get_if<std::string>(&result)) {
            std::lock_guard lock(job->lock);
            job->error = *error;
        } else {
            rescan();
            // The track switches to the new file from its first bank and program.
            settings.path = sftext::utf8_lossy(std::get<fs::path>(result).string());
            settings.bank = 0;
            settings.program = 0;
            settings.name = set.name;
            // Zone edits are tied to region numbers, so those of the previous instrument would
            // land on unrelated regions of the new one.
            settings.zones.clear();
            // Without this, current_key would go on naming the old preset instead of the new file.
            settings.preset.clear();
            // Drops the articulation picked for the previous instrument; current_articulation
            // reads a negative pick as none.
            settings.ks_pick = -1;
            commit = true;
            done = true;
        }
    }
    // Stored on every way out, so the form reopens with the values last used on this track, after
    // CANCEL as well.
    ctx.data<tutora_build::BuildSettings>(set_id) = set;
    return done;
}

}  // namespace tutora_ui
