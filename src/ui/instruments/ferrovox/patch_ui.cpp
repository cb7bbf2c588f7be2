/*
 * Draws the patch bar, with its stepping keys, name plate and BROWSE, FAV, SAVE and REVERT keys,
 * and the patch browser that opens from it. Neither function writes the caller's record: the bar
 * returns a whole new record to adopt, the browser a pick that says load, close or both. The two
 * share one stored filter, which the browser writes at the end of its frame and the bar reads, so
 * the arrows step through the list last browsed. Text being typed, the open menu and the last save
 * error live in the context's memory between frames, because everything here is redrawn from
 * scratch each time.
 */
#include "ui/instruments/ferrovox/patch_ui.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/templates.hpp"
#include "instruments/common/presets.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/ferrovox/preset_file.hpp"
#include "ui/instruments/audition.hpp"
#include "ui/instruments/library.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/text.hpp"
#include "ui/studio.hpp"

namespace instrument_ui {

namespace {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

// Holds no track, so all tracks share one category and search text.
gui::Id filter_key() { return gui::Id::root().with("fvx-patch-filter"); }
// Also without a track: one message slot serves every track's pop-up, which is why opening a
// pop-up clears it.
gui::Id save_error_key() { return gui::Id::root().with("fvx-save-error"); }

// Forgets the last failed save's message (a good save, a new pop-up).
void forget_save_error(gui::Context& ctx) {
    // Looks before it writes, so that no empty entry is made when no save has failed yet.
    if (ctx.find<std::string>(save_error_key())) ctx.data<std::string>(save_error_key()).clear();
}

// An exact match on the whole key, by linear search; an empty key matches nothing unless the list
// holds an empty string.
bool listed(const std::vector<std::string>& favs, std::string_view key) { return std::find(favs.begin(), favs.end(), key) != favs.end(); }

// A 26 x 40 key cap with a filled triangle pointing left or right; never
// lit, lighter while hovered.
gui::Response step_key(gui::Ui& ui, std::string_view id, bool right) {
    // The triangle's points are laid out around the centre and mirrored by d: its tip lies 4.5
    // points to the right for +1 and 4.5 to the left for -1.
    const gui::Response r = ui.allocate(ui.unique_id().with(id), {26, 40}, gui::Sense::Click);
    skin::key(panel_canvas(ui), r.rect, false, r.hovered);
    const Vec2 c = r.rect.center();
    const float d = right ? 1.0f : -1.0f;
    ui.painter().convex({{c.x + 4.5f * d, c.y}, {c.x - 4.5f * d, c.y - 6}, {c.x - 4.5f * d, c.y + 6}}, device::KEY_PRINT);
    return r;
}

// True for a name of nothing but white space as well as for an empty one; the save pop-up refuses
// both.
bool blank(std::string_view s) { return presets::trim(s).empty(); }

// The save pop-up under the SAVE key (`below`, this Ui's points): the
// record saved, when a save was made and went well.
std::optional<synth::SynthParams> save_pop(gui::Ui& ui, std::uint64_t track, const synth::SynthParams& p,
                                          const std::optional<fvx_patches::Patch>& cur, const Rect& below) {
    // Runs on each frame and returns at once while the pop-up is shut. While open, it seeds the
    // name, draws the field and keys, and on Save or Enter writes a stripped copy of the record. A
    // result comes back only on the frame of a successful save; a failed one keeps the pop-up open
    // with its message.
    gui::Context& ctx = ui.ctx();
    const gui::Id pop_id = gui::Id::root().with("fvx-save-pop").with(track);
    if (!ctx.popup_is_open(pop_id)) return std::nullopt;
    // Must come before popup_scope(true) below, since this path returns without the matching
    // popup_scope(false).
    if (ctx.dismissing()) {
        ctx.close_popup();
        ctx.request_repaint();
        return std::nullopt;
    }
    const gui::Id name_key = gui::Id::root().with("ferrovox-save-name").with(track);
    // The current patch's name only seeds the field while this track has no stored name. After
    // that the text last typed is kept, even across closing and reopening the pop-up.
    if (!ctx.find<std::string>(name_key)) ctx.data<std::string>(name_key) = cur ? cur->name : std::string("My sound");
    std::string name = *ctx.find<std::string>(name_key);
    const std::string* error = ctx.find<std::string>(save_error_key());
    // A cleared message is stored as an empty string, so empty has to count as no error when the
    // height is chosen.
    if (error && error->empty()) error = nullptr;
    const float scale = ui.painter().transform().scale;
    // The pop-up is placed through the painter's transform, not in this Ui's own points, so the
    // anchor is transformed and the size multiplied by the scale: at a scale of 1.5 the 110 high
    // box becomes 165.
    const Rect anchor = ui.painter().transform().apply(below);
    const float height = error ? 130 : 110;
    const Rect pop = Rect::from_size({anchor.min.x, anchor.max.y + 4}, Vec2{240 * scale, height * scale});
    ctx.cover(pop);
    // Stays on until popup_scope(false) near the end. Nothing between the two may return early, or
    // the scope would remain set for whatever is drawn next.
    ctx.popup_scope(true);
    const gui::Painter painter = ctx.popup_painter(ui.painter());
    gui::Ui body(ctx, painter, pop.shrink(10), pop_id.with("body"), ui.style());
    popup_ground(body, pop);
    body.style().spacing = {4, 6};
    const studio::Canvas cv{body.painter(), ctx, device::plain_theme()};
    std::optional<synth::SynthParams> out;
    studio::text(cv, {pop.min.x + 10, pop.min.y + 16}, {HAlign::Left, VAlign::Center}, "Save as your patch", "proportional", 11,
                 skin::lerp(screen_colour(), device::WHITE, 0.5f));
    body.add_space(18);
    const gui::TextResponse field = line_field(body, gui::Id::root().with("fvx-save-field").with(track), name, "Patch name", 220, 11);
    // "Replace" when the user folder already holds a patch of this file name
    bool exists = false;
    // Names are compared as file names, since that is what a save would overwrite: two different
    // spellings that give one file name count as the same patch.
    const std::string stem = presets::file_name(name);
    for (const auto& [listed_name, path] : presets::list_in(presets::dir(fvx_patches::kind)))
        if (listed_name == stem) exists = true;
    // Enter in the field does the same as the key, including replacing an existing patch.
    const bool go = small_key(body, exists ? "Replace" : "Save", false, 80).clicked || field.submitted;
    // A blank name is ignored without a message, and the pop-up stays open.
    if (go && !blank(name)) {
        synth::SynthParams copy = p;
        // The side chain's key names a track, and perhaps a pad, of the present session, so it is
        // left out of the file. The patch reference goes too, and is set again below once the save
        // has succeeded.
        copy.sc.source.reset();
        copy.sc.pad.reset();
        copy.patch.clear();
        if (const auto err = presets::save(fvx_patches::kind, name, copy)) {
            ctx.data<std::string>(save_error_key()) = *err;
            ctx.request_repaint();  // the pop-up grows for the message
        } else {
            // listed at once, the folder read again after
            fvx_patches::saved(name, copy);
            forget_save_error(ctx);
            // The record handed back is the stripped copy, now pointing at its own entry: a file
            // name of "My sound" gives the key "Yours/My sound".
            copy.patch = "Yours/" + stem;
            out = std::move(copy);
            ctx.close_popup();
            ctx.request_repaint();  // the bar shows the saved patch without its pop-up
        }
    }
    // Looked up again rather than reusing `error`, because the save above may just have set or
    // cleared the message.
    if (const std::string* e = ctx.find<std::string>(save_error_key()); e && !e->empty())
        body.scope([&](gui::Ui& u) {
            // The smaller size and the error colour apply inside this scope only, so the folder
            // key below keeps the normal style.
            u.style().text_size = 10;
            u.style().text = theme::rgba(device::plain_theme().error);
            u.label(*e);
        });
    if (small_key(body, "Show patches folder", false, 130).clicked) {
        const std::string folder = presets::dir(fvx_patches::kind);
        // With an error code the call does not throw when the folder cannot be made; opening it is
        // then attempted anyway.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        start::open_folder(folder);
    }
    ctx.popup_scope(false);
    // The field edits a local copy, so the text has to be written back on each open frame or the
    // typing would be lost.
    ctx.data<std::string>(name_key) = name;
    return out;
}

}  // namespace

// The stored filter wins once there is one. Before that the category comes from the current patch,
// and follows it from frame to frame, because the guess is not stored here; the browser stores it
// at the end of its first frame.
PatchFilter fvx_filter(gui::Ui& ui, const synth::SynthParams& p) {
    if (const PatchFilter* f = ui.ctx().find<PatchFilter>(filter_key())) return *f;
    PatchFilter f;
    if (const auto cur = fvx_patches::find(p.patch)) f.category = cur->category;
    return f;
}

// The filter, list, current patch and edited mark are read once at the top, so a click acts on
// what was on screen. `out` has one slot and later writers win: a save beats REVERT, which beats
// the next key, then the previous key. `browse` is the caller's flag, flipped by both the name
// plate and BROWSE.
std::optional<synth::SynthParams> patch_bar(gui::Ui& ui, std::uint64_t track, const synth::SynthParams& p, bool& browse) {
    gui::Context& ctx = ui.ctx();
    ui.style().spacing.x = 4;
    // everything shown as the frame found it
    const PatchFilter filter = fvx_filter(ui, p);
    const std::vector<std::string> favs = fvx_patches::favourites();
    const std::vector<fvx_patches::Patch> list = fvx_patches::filtered(filter.category, filter.search, favs);
    const std::optional<fvx_patches::Patch> cur = fvx_patches::find(p.patch);
    const bool edited = fvx_patches::edited(p);
    const bool fav = listed(favs, p.patch);
    std::optional<synth::SynthParams> out;
    // Leaves `out` alone when there is no entry to step to, so the caller then sees no change.
    auto step = [&](std::int32_t d) {
        if (auto e = fvx_patches::step(list, p.patch, d)) out = fvx_patches::loaded(*e);
    };

    const gui::Response prev = step_key(ui, "fvx-prev", false);
    ctx.hover_text(prev, "Previous patch");
    if (prev.clicked) step(-1);

    const gui::Response plate = ui.allocate(ui.unique_id().with("fvx-name"), {300, 40}, gui::Sense::Click);
    {
        const studio::Canvas cv = panel_canvas(ui);
        const Rgba S = screen_colour();
        skin::well(cv, plate.rect, 3);
        const Rect& R = plate.rect;
        std::string top = "NO PATCH";
        if (cur) {
            top = kit::upper(cur->category);
            // The position is added only if the filtered list holds the patch: the third of 12 in
            // Bass reads "BASS  3/12", while a patch that the search hides shows just its
            // category.
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i].key == p.patch) top += "  " + std::to_string(i + 1) + "/" + std::to_string(list.size());
        }
        studio::text(cv, {R.min.x + 9, R.min.y + 10}, {HAlign::Left, VAlign::Center}, top, "monospace", 8.5f, skin::alpha(S, 170));
        // Long names are cut at the plate's inner edge; the category line and the EDITED mark use
        // the unclipped canvas.
        const gui::Painter clip = ui.painter().with_clip({{R.min.x + 8, R.min.y + 2}, {R.max.x - 8, R.max.y - 2}});
        const studio::Canvas cc{clip, ctx, device::plain_theme()};
        const std::string name = cur ? cur->name : std::string("Init (unsaved)");
        studio::text(cc, {R.min.x + 9, R.min.y + 26}, {HAlign::Left, VAlign::Center}, name, "proportional", 15, skin::lerp(S, device::WHITE, 0.2f));
        // A faint second copy half a point to the right thickens the letters.
        studio::text(cc, {R.min.x + 9.5f, R.min.y + 26}, {HAlign::Left, VAlign::Center}, name, "proportional", 15, skin::alpha(S, 50));
        if (edited)
            studio::text(cv, {R.max.x - 8, R.min.y + 10}, {HAlign::Right, VAlign::Center}, "EDITED", "monospace", 8, skin::current().accent);
        if (fav) ui.painter().circle_filled({R.max.x - 10, R.max.y - 10}, 3, skin::current().accent);
        ctx.hover_text(plate, "Browse patches");
        if (plate.clicked) browse = !browse;
        if (plate.hovered) ctx.set_cursor(gui::Cursor::Hand);
    }

    const gui::Response next = step_key(ui, "fvx-next", true);
    ctx.hover_text(next, "Next patch");
    if (next.clicked) step(1);
    ui.add_space(6);

    Rect save_rect;
    // Must be built exactly as in save_pop, or SAVE would open a pop-up that save_pop never draws.
    const gui::Id pop_id = gui::Id::root().with("fvx-save-pop").with(track);
    ui.vertical([&](gui::Ui& col) {
        col.style().spacing = {4, 4};
        col.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 4;
            if (small_key(row, "BROWSE", browse, 58).clicked) browse = !browse;
            const gui::Response f = small_key(row, "FAV", fav, 40);
            ctx.hover_text(f, "Add to or remove from your favourites");
            // `fav` was read at the top of the frame, so the lit key and the dot on the plate
            // follow on the next one. A record without a patch has no key to store.
            if (f.clicked && !p.patch.empty()) (void)fvx_patches::toggle_favourite(p.patch);
        });
        col.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 4;
            const gui::Response s = small_key(row, "SAVE", false, 58);
            // Kept for save_pop, which hangs the pop-up under this key and so has to be called
            // after the layout.
            save_rect = s.rect;
            if (s.clicked) {
                // A second press on SAVE shuts the pop-up again.
                if (ctx.popup_is_open(pop_id)) {
                    ctx.close_popup();
                } else {
                    ctx.open_popup(pop_id);
                    // a new pop-up starts without the last one's failure
                    forget_save_error(ctx);
                }
                ctx.request_repaint();
            }
            gui::Response rv;
            row.disabled(!edited, [&](gui::Ui& d) { rv = small_key(d, "REVERT", false, 40); });
            if (edited) ctx.hover_text(rv, "Back to the patch as saved");
            // Needs a known patch as well as an edit: without `cur` there is nothing to go back
            // to, and a click does nothing.
            if (rv.clicked && edited && cur) out = fvx_patches::loaded(*cur);
        });
    });
    if (auto saved = save_pop(ui, track, p, cur, save_rect)) out = std::move(saved);
    return out;
}

namespace {

// Splits at white space; leading, trailing and repeated spaces give no empty words. The views
// point into `s`, so its text must outlive them.
std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        // Start of the word. After trailing spaces both `b` and `i` sit at the end, and the i > b
        // test drops the empty word.
        const std::size_t b = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// Strips all leading hashes, so "##warm" gives "warm" and a lone "#" gives an empty view.
std::string_view without_hashes(std::string_view w) {
    while (!w.empty() && w.front() == '#') w.remove_prefix(1);
    return w;
}

// The categories with their counts (which ignore the search); a click
// chooses the row's category.
void category_rows(gui::Ui& ui, const Rect& R, PatchFilter& filter, const std::vector<std::string>& favs) {
    gui::Context& ctx = ui.ctx();
    const Rgba S = screen_colour();
    const studio::Canvas cv = panel_canvas(ui);
    studio::text(cv, {R.min.x + 12, R.min.y + 16}, {HAlign::Left, VAlign::Center}, "CATEGORIES", "monospace", 8.5f, skin::alpha(S, 140));
    // Fetched once without a search, then counted per category below, so the numbers stay put
    // while the user types.
    const std::vector<fvx_patches::Patch> all = fvx_patches::filtered("All", "", favs);
    const std::vector<std::string> cats = fvx_patches::categories();
    for (std::size_t i = 0; i < cats.size(); ++i) {
        const std::string& name = cats[i];
        // Rows are 22 high on a pitch of 23, which leaves a gap of one point: the third row starts
        // 28 + 46 = 74 below the top.
        const float top = R.min.y + 28 + 23 * float(i);
        const Rect row{{R.min.x + 10, top}, {R.min.x + 180, top + 22}};
        const gui::Response r = ui.interact(gui::Id::root().with("fvx-cat").with(std::string_view(name)), row, gui::Sense::Click);
        const bool chosen = name == filter.category;
        if (chosen) {
            ui.painter().rect_filled(row, gui::Corners::same(3), skin::alpha(S, 34));
            ui.painter().rect_filled({row.min, {R.min.x + 13, row.max.y}}, gui::Corners::same(1), S);
        } else if (r.hovered) {
            ui.painter().rect_filled(row, gui::Corners::same(3), skin::alpha(device::WHITE, 10));
        }
        studio::text(cv, {R.min.x + 20, row.center().y}, {HAlign::Left, VAlign::Center}, name, "proportional", 11.5f,
                     chosen ? skin::lerp(S, device::WHITE, 0.3f) : skin::alpha(S, 190));
        std::size_t count = 0;
        // "All" and "Favourites" are not patches' own categories and need their own tests.
        // Favourites are counted among the patches listed, so a stored key with no patch behind it
        // does not add to the number.
        for (const auto& e : all)
            if (name == "All" || (name == "Favourites" ? listed(favs, e.key) : e.category == name)) ++count;
        studio::text(cv, {R.min.x + 174, row.center().y}, {HAlign::Right, VAlign::Center}, std::to_string(count), "monospace", 9,
                     skin::alpha(S, 110));
        // Takes effect on this frame's patch list, which is filtered after this call; the
        // highlight, already drawn, moves on the next frame.
        if (r.clicked) filter.category = name;
        if (r.hovered) ctx.set_cursor(gui::Cursor::Hand);
    }
    ui.painter().line({R.min.x + 188, R.min.y + 10}, {R.min.x + 188, R.max.y - 10}, {1.0f, skin::alpha(S, 40)});
}

// The tag chips from `x0` at `y`: a click turns its tag on or off in the search.
void tag_chips(gui::Ui& ui, float x0, float y, float x1, PatchFilter& filter) {
    // The search text is the only state: a chip is lit when its tag stands in the text, so typing
    // a tag lights its chip too.
    gui::Context& ctx = ui.ctx();
    const Rgba S = screen_colour();
    const studio::Canvas cv = panel_canvas(ui);
    float x = x0;
    for (const char* tag : PATCH_TAGS) {
        const float w = studio::measure(ctx, tag, "proportional", 10).x + 14;
        // The first chip that does not fit ends the row, even if a shorter one after it would.
        if (x + w > x1) break;
        const Rect chip{{x, y + 1}, {x + w, y + 19}};
        const gui::Response r = ui.interact(gui::Id::root().with("fvx-chip").with(std::string_view(tag)), chip, gui::Sense::Click);
        const bool on = tag_active(filter.search, tag);
        const Rgba fill = on ? skin::alpha(S, 70) : skin::alpha(device::WHITE, r.hovered ? 14 : 6);
        ui.painter().rect_filled(chip, gui::Corners::same(9), fill);
        ui.painter().rect_stroke(chip, gui::Corners::same(9), {1.0f, skin::alpha(S, on ? 200 : 60)});
        studio::text(cv, chip.center(), {HAlign::Center, VAlign::Center}, tag, "proportional", 10, on ? device::WHITE : skin::alpha(S, 200));
        if (r.clicked) filter.search = tag_clicked(filter.search, tag);
        if (r.hovered) ctx.set_cursor(gui::Cursor::Hand);
        x += w + 4;
    }
}

// The entry's menu of a user patch, kept between frames while the browser
// is open.
struct PatchMenu {
    // Doubles as the open flag: the menu is open exactly while this holds a file, the one its keys
    // act on.
    std::optional<std::string> file;
    // The middle of the clicked cell; the menu's corner is set from it, moved inward near the
    // browser's edges.
    Vec2 at;
};

gui::Id menu_key(std::uint64_t track) { return gui::Id::root().with("fvx-browse-menu").with(track); }

}  // namespace

// Compares whole words, with case, ignoring leading hashes: "#warm" turns the tag "warm" on,
// "warmth" and "Warm" do not.
bool tag_active(std::string_view search, std::string_view tag) {
    for (const std::string_view w : words_of(search))
        if (without_hashes(w) == tag) return true;
    return false;
}

std::string tag_clicked(std::string_view search, std::string_view tag) {
    std::string out;
    if (!tag_active(search, tag)) {
        out = std::string(presets::trim(search));
        // The second trim removes the joining space when the search was empty: "" gives "warm", "
        // pad " gives "pad warm".
        out = std::string(presets::trim(out + " " + std::string(tag)));
        return out;
    }
    // Removes every occurrence, hashed or not, and joins the rest with single spaces: taking
    // "warm" out of "deep  #warm pad warm" leaves "deep pad". Hashes on the other words are kept.
    for (const std::string_view w : words_of(search)) {
        if (without_hashes(w) == tag) continue;
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// Drops a menu left open when the browser is closed from outside, so that it does not reappear on
// the next opening. An entry is not created if the track never had one.
void patch_browser_closed(gui::Context& ctx, std::uint64_t track) {
    if (ctx.find<PatchMenu>(menu_key(track))) ctx.data<PatchMenu>(menu_key(track)).file.reset();
}

// Order matters within a frame: categories first, then the search field, the keys, the tag chips
// and the grid, each working on the filter as left by the ones before. `pick` has one slot, so a
// later action replaces an earlier one. The filter is a local copy until it is stored at the end.
PatchPick patch_browser(gui::Ui& ui, std::uint64_t track, const synth::SynthParams& p, float width, float height) {
    gui::Context& ctx = ui.ctx();
    PatchPick pick;
    const Rect R = ui.allocate_space({width, height});
    const studio::Canvas cv = panel_canvas(ui);
    const Rgba S = screen_colour();
    skin::well(cv, R, 4);
    PatchFilter filter = fvx_filter(ui, p);
    std::vector<std::string> favs = fvx_patches::favourites();
    category_rows(ui, R, filter, favs);

    const float X0 = R.min.x + 200, X1 = R.max.x - 10;
    const gui::Id focus_mark = gui::Id::root().with("fvx-browse-focus").with(track);
    const gui::Id search_id = gui::Id::root().with("fvx-search").with(track);
    // Marks that this opening has already focused the search field. Without it the focus would be
    // pulled back on every frame; it is cleared below when the pick closes the browser.
    const bool* marked = ctx.find<bool>(focus_mark);
    if (!(marked && *marked)) {
        ctx.focus(search_id);
        ctx.data<bool>(focus_mark) = true;
    }
    gui::TextResponse field;
    // The list as the search field leaves it, used for the count and the keyboard. The chips can
    // still change the search after that, so the grid filters again into `l2`.
    std::vector<fvx_patches::Patch> l1;
    ui.child({{X0, R.min.y + 10}, {X1, R.min.y + 34}}, "fvx-search-row", [&](gui::Ui& row) {
        row.style().text = skin::lerp(S, device::WHITE, 0.3f);
        row.horizontal([&](gui::Ui& h) {
            h.style().spacing.x = 10;
            // Escape closes the browser and keeps what was typed
            field = line_field(h, search_id, filter.search, "Search patches", 260, 12, true);
            l1 = fvx_patches::filtered(filter.category, filter.search, favs);
            const studio::Canvas hc{h.painter(), ctx, device::plain_theme()};
            studio::text(hc, {h.cursor().x, R.min.y + 22}, {HAlign::Left, VAlign::Center}, std::to_string(l1.size()) + " patches",
                         "proportional", 10.5f, skin::alpha(S, 150));
        });
        row.child({{X0, R.min.y + 13}, {X1, R.min.y + 31}}, "fvx-keys", [&](gui::Ui& k) {
            k.right_to_left([&](gui::Ui& r) {
                r.style().spacing.x = 6;
                if (small_key(r, "CLOSE", false, 52).clicked) pick.what = PatchPick::Close{};
                std::uint8_t& mode = audition_mode(ctx);
                const gui::Response play = small_key(r, audition_caption(mode), mode != AuditionOff, 84);
                ctx.hover_text(play, "When you pick a patch, play it for you: a chord, a short phrase, or nothing");
                // Steps through the three modes and wraps: 0, 1, 2, then 0 again.
                if (play.clicked) mode = std::uint8_t((mode + 1) % 3);
                if (!p.patch.empty()) {
                    const bool f = listed(favs, p.patch);
                    if (small_key(r, f ? "UNFAV" : "FAV", f, 46).clicked) {
                        (void)fvx_patches::toggle_favourite(p.patch);
                        // Read again so that the grid below already shows the change; the
                        // Favourites list gains or loses the patch on this same frame.
                        favs = fvx_patches::favourites();
                    }
                }
            });
        });
    });

    // the keys: Left and Right belong to the search field's caret while it
    // types; none are the browser's while another text field (the save
    // pop-up's name) has the keyboard or a patch's menu is open
    const bool typing = field.editing || field.submitted || field.cancelled;
    PatchMenu& menu = ctx.data<PatchMenu>(menu_key(track));
    const std::optional<gui::Id> focus = ctx.focused();
    const bool elsewhere = ctx.wants_text() && focus && !(*focus == search_id);
    // Worked out before the menu is handled further down, so the Escape that closes the menu
    // cannot close the browser on the same frame.
    const bool keys = !elsewhere && !menu.file;
    std::string now = p.patch;  // where the next arrow key steps from
    for (const gui::KeyEvent& k : ctx.input().keys) {
        if (!k.down || !keys) continue;
        std::int32_t d = 0;
        if (k.key == gui::Key::Up || (k.key == gui::Key::Left && !typing)) d = -1;
        else if (k.key == gui::Key::Down || (k.key == gui::Key::Right && !typing)) d = 1;
        else if (k.key == gui::Key::Escape) pick.what = PatchPick::Close{};
        else if (k.key == gui::Key::Enter && !typing) pick.what = PatchPick::Close{};
        if (d == 0) continue;
        if (auto e = fvx_patches::step(l1, now, d)) {
            // Moves on within the loop: two Down presses in one frame advance two patches, though
            // p.patch itself has not changed yet. Only the last one is loaded.
            now = e->key;
            pick.what = PatchPick::Load{fvx_patches::loaded(*e)};
        }
    }
    if (field.cancelled && keys) pick.what = PatchPick::Close{};
    // Enter in the search field takes the first match, whatever patch is current.
    if (field.submitted && keys && !l1.empty()) pick.what = PatchPick::LoadAndClose{fvx_patches::loaded(l1.front())};

    tag_chips(ui, X0, R.min.y + 40, X1, filter);
    const std::vector<fvx_patches::Patch> l2 = fvx_patches::filtered(filter.category, filter.search, favs);

    const Rect G{{X0, R.min.y + 66}, {X1, R.max.y - 10}};
    // As many columns as fit at 200 points or more, and at least one: a grid 650 wide gets 3
    // columns of about 217.
    const std::size_t columns = std::max<std::size_t>(1, std::size_t(std::floor(G.width() / 200)));
    const float cw = G.width() / float(columns);
    // These two lists mix categories, so their cells also name the category at the right.
    const bool plain = filter.category == "All" || filter.category == "Favourites";
    if (l2.empty())
        studio::text(cv, {G.min.x + 4, G.min.y + 12}, {HAlign::Left, VAlign::Center},
                     filter.category == "Favourites" ? "No favourites yet: press FAV on a patch you like." : "Nothing matches.", "proportional",
                     11.5f, skin::alpha(S, 160));
    // Clamped to stay 4 points inside the right and bottom edges (174 = 170 + 4, 64 = 60 + 4):
    // opened 50 from the right edge, the menu shifts left until it ends 4 short of it.
    const Rect menu_rect = Rect::from_size({std::min(menu.at.x, R.max.x - 174), std::min(menu.at.y, R.max.y - 64)}, {170, 60});
    // While the menu is open, its area is blocked for the grid, or a click on a menu key would
    // also pick the patch beneath. Any earlier block still applies. The lambda refers to this
    // local, so the old value must be put back before the function returns.
    const auto keep_blocked = ctx.blocked;
    if (menu.file)
        ctx.blocked = [&keep_blocked, over = ui.painter().transform().apply(menu_rect)](Vec2 at) {
            return over.contains(at) || (keep_blocked && keep_blocked(at));
        };
    ui.scroll_area(G, "fvx-browse-list-" + std::to_string(track), gui::Vertical, [&](gui::Ui& s) {
        s.style().spacing = {4, 1};
        // Rounded up so that a part-filled last row is drawn: 10 patches in 3 columns give (10 +
        // 2) / 3 = 4 rows, the last with one cell.
        const std::size_t rows = (l2.size() + columns - 1) / columns;
        for (std::size_t r = 0; r < rows; ++r)
            s.horizontal([&](gui::Ui& row) {
                row.style().spacing.x = 4;
                for (std::size_t c = 0; c < columns && r * columns + c < l2.size(); ++c) {
                    const fvx_patches::Patch& e = l2[r * columns + c];
                    const gui::Response cell = row.allocate(row.unique_id().with("fvx-cell").with(std::string_view(e.key)), {cw - 4, 22},
                                                            gui::Sense::Click);
                    const Rect& C = cell.rect;
                    const bool is_cur = e.key == p.patch;
                    if (is_cur) row.painter().rect_filled(C, gui::Corners::same(3), skin::alpha(S, 46));
                    else if (cell.hovered) row.painter().rect_filled(C, gui::Corners::same(3), skin::alpha(device::WHITE, 12));
                    const gui::Painter clip = row.painter().with_clip({{C.min.x + 6, C.min.y}, {C.max.x - 6, C.max.y}});
                    const studio::Canvas cc{clip, ctx, device::plain_theme()};
                    if (listed(favs, e.key)) clip.circle_filled({C.min.x + 7, C.center().y}, 2.5f, skin::current().accent);
                    studio::text(cc, {C.min.x + 14, C.center().y}, {HAlign::Left, VAlign::Center}, e.name, "proportional", 11.5f,
                                 is_cur ? skin::lerp(S, device::WHITE, 0.45f) : skin::alpha(S, 215));
                    if (plain)
                        // at the clip's edge, so that no letter is cut
                        studio::text(cc, {C.max.x - 6, C.center().y}, {HAlign::Right, VAlign::Center}, kit::upper(e.category), "monospace",
                                     7.5f, skin::alpha(S, 100));
                    // Tested before the single click, so that a frame reporting both loads and
                    // closes rather than only loading.
                    if (cell.double_clicked) pick.what = PatchPick::LoadAndClose{fvx_patches::loaded(e)};
                    else if (cell.clicked) pick.what = PatchPick::Load{fvx_patches::loaded(e)};
                    // Entries without a file have no menu, as there is nothing to delete or
                    // reveal.
                    if (cell.secondary_clicked && e.file) menu = {e.file, C.center()};
                    if (cell.hovered) ctx.set_cursor(gui::Cursor::Hand);
                }
            });
    });
    // Restored before the menu is built; otherwise the menu's own keys would lie in the blocked
    // area.
    ctx.blocked = keep_blocked;

    // a user patch's menu
    if (menu.file) {
        bool over = false, close = false;
        ui.child(menu_rect, "fvx-patch-menu", [&](gui::Ui& m) {
            popup_ground(m, menu_rect);
            m.style().spacing = {0, 4};
            m.add_space(8);
            m.horizontal([&](gui::Ui& r) {
                r.add_space(8);
                r.vertical([&](gui::Ui& c) {
                    c.style().spacing = {0, 4};
                    if (small_key(c, "Delete patch", false, 154).clicked) {
                        fvx_patches::remove_user(*menu.file);
                        close = true;
                    } else if (small_key(c, "Show in file manager", false, 154).clicked) {
                        start::reveal(*menu.file);
                        close = true;
                    }
                });
            });
            // Compared in transformed coordinates, like the block above, since the pointer is not
            // in this Ui's points.
            over = ctx.pointer_over(m.painter().transform().apply(menu_rect));
        });
        // Escape closes the menu (and only the menu: the browser stays)
        const bool escape = std::any_of(ctx.input().keys.begin(), ctx.input().keys.end(),
                                        [](const gui::KeyEvent& k) { return k.down && k.key == gui::Key::Escape; });
        // The menu goes after either action, on Escape, or while the first button is down outside
        // it; a press inside leaves it open for the click to finish.
        if (close || escape || (ctx.input().down[0] && !over)) menu.file.reset();
    }

    // A plain Load is left out, so the browser stays open, with its focus mark, while patches are
    // tried one after another.
    if (std::holds_alternative<PatchPick::Close>(pick.what) || std::holds_alternative<PatchPick::LoadAndClose>(pick.what)) {
        ctx.data<bool>(focus_mark) = false;
        menu.file.reset();
    }
    // Stored on every frame, even unchanged. From here on fvx_filter returns this and no longer
    // follows the current patch's category.
    ctx.data<PatchFilter>(filter_key()) = filter;
    return pick;
}

}  // namespace instrument_ui
