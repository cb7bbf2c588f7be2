/*
 * Draws the browser side of the window from scratch each frame and turns clicks into calls on
 * app::App. browser_side chooses between strip and panel; browser_show then stacks the rows from
 * top to bottom, and each helper takes its space from the same Ui, so the call order is the
 * layout. What must last between frames (chooser, open menu's target, panel width, recorded
 * places) lives in the context's data under fixed ids. Clicks that would change a list while it is
 * being drawn are held in locals and applied afterwards. A dragged file leaves as a SamplePath
 * payload, which dropped_sample picks up.
 */
#include "ui/browser_view.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/browser.hpp"
#include "convert/convert.hpp"
#include "settings/settings.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/dialogs/chooser.hpp"
#include "ui/panel_edge.hpp"
#include "ui/studio.hpp"

namespace ui {

namespace {

// Rows are drawn 4 points shorter than this and start 2 points down, so neighbours keep a gap even
// before the spacing is added.
constexpr float ROW = 20.0f;  // a list row's slot, before the item spacing

// Each drawing helper writes its own rectangle here as it lays itself out, so an entry is only as
// fresh as the last frame that drew that part.
BrowserPlaces& places(gui::Context& ctx) { return ctx.data<BrowserPlaces>(gui::Id::root().with("browser-places"), true); }

// A filled optional means a chooser is open: ask_root fills it, poll_root empties it once there is
// an answer.
std::optional<dialogs::Asked>& root_chooser(gui::Context& ctx) {
    return ctx.data<std::optional<dialogs::Asked>>(gui::Id::root().with("browser-root-chooser"));
}

// Only starts the request and returns at once; the answer arrives through poll_root in a later
// frame.
void ask_root(gui::Context& ctx) {
    auto& asked = root_chooser(ctx);
    if (asked) return;  // already asked
    dialogs::FileRequest r;
    r.mode = dialogs::FileRequest::Mode::Folder;
    r.ok = "Choose";
    asked = dialogs::ask(std::move(r), !app::scripted_run(), {});
}

// Holds the theme by reference, so a Look must not outlive the theme passed to browser_show or
// browser_strip; both build it on the stack for a single call.
struct Look {
    const theme::Theme& t;
    bool hardware() const { return t.tone.hardware_look; }
    gui::Rgba shade(int level) const { return theme::shade(t, level); }
    gui::Rgba accent() const { return theme::accent(t); }
};

// Text as a frameless button.
gui::Response flat(gui::Ui& ui, std::string_view key, const std::string& text, float size, gui::Rgba colour,
                   gui::Sense sense = gui::Sense::Click) {
    gui::Response r;
    ui.scope([&](gui::Ui& s) {
        s.style().text_size = size;
        // The size has to be in the style before measuring, because the measured box becomes the
        // click area and must match the text drawn into it.
        const gui::Vec2 sz = s.text_size(text);
        r = s.allocate(s.make_id(key), sz, sense);
        s.text_at(r.rect.min, text, colour);
    });
    return r;
}

// Paints at a given top-left point without reserving room, so the caller must already have a
// rectangle from allocate_space or a Flow.
void text_in(gui::Ui& ui, gui::Vec2 at, const std::string& text, float size, gui::Rgba colour) {
    ui.scope([&](gui::Ui& s) {
        s.style().text_size = size;
        s.text_at(at, text, colour);
    });
}

// The counterpart of text_in: pass the same size to both, or boxes and centring worked out from
// the result will not fit the painted text.
gui::Vec2 measure(gui::Ui& ui, const std::string& text, float size) {
    gui::Vec2 v;
    ui.scope([&](gui::Ui& s) {
        s.style().text_size = size;
        v = s.text_size(text);
    });
    return v;
}

// The text cut with an ellipsis to fit `width` at `size`.
std::string fit(gui::Ui& ui, const std::string& text, float size, float width) {
    return studio::fit(ui.ctx(), text, ui.style().family, size, width);
}

// Lays out items left to right, wrapping at the right edge.
struct Flow {
    // Only positions are tracked here; the Ui's own cursor stays put until finish(), so nothing
    // else may be laid out in this Ui between the first next() and finish().
    gui::Ui& ui;
    gui::Vec2 spacing;
    float left, right, x, y, line_h = 0;
    Flow(gui::Ui& u, gui::Vec2 sp) : ui(u), spacing(sp) {
        left = x = u.cursor().x;
        right = u.max_rect().max.x;
        y = u.cursor().y;
    }
    gui::Rect next(gui::Vec2 size) {
        // The x > left test lets an item wider than the panel stay on an empty line instead of
        // leaving a blank one above it. With left 0, right 100 and spacing 4, items 60 and 50 wide
        // give x = 64 after the first; 64 + 50 passes 100, so the second starts a new line at x =
        // 0.
        if (x > left && x + size.x > right) {
            x = left;
            y += line_h + spacing.y;
            line_h = 0;
        }
        const gui::Rect r{{x, y}, {x + size.x, y + size.y}};
        x += size.x + spacing.x;
        // The tallest item sets how far the next line drops, so items of mixed height do not
        // overlap.
        line_h = std::max(line_h, size.y);
        return r;
    }
    // Reserves everything from the cursor to the bottom of the last line in one piece, which
    // pushes the following rows below the items.
    void finish() { ui.allocate_space({right - left, y + line_h - ui.cursor().y}); }
};

// the heights of the separator line and of the status row at the panel's foot
constexpr float SEPARATOR_H = 5, STATUS_H = 18;

// The line sits in the middle of a slot SEPARATOR_H high; file_list counts on that height when it
// leaves room for the lower separator.
void separator(gui::Ui& ui, const Look& look) {
    const gui::Rect r = ui.allocate_space({ui.available().x, SEPARATOR_H});
    ui.painter().line({r.min.x, r.center().y}, {r.max.x, r.center().y}, {1.0f, look.shade(50)});
}

// Falls back to 0 when nothing is selected, when the selected id matches no track and when the
// project has no tracks, so the result alone does not prove that a track exists.
std::size_t target_track(const app::App& a) {
    for (std::size_t i = 0; i < a.project.tracks.size(); ++i)
        if (a.selected_track && a.project.tracks[i].id == *a.selected_track) return i;
    return 0;
}

// ---- header

void header(app::App& a, gui::Ui& ui, const Look& look) {
    // a narrow panel puts its keys on a row of their own below the title
    const bool narrow = ui.available().x < 250;
    // On a wide panel both children share this one rectangle, the title filling it from the left
    // and the keys from the right. Below 250 points a second row of 22 is reserved for the keys so
    // the two do not collide.
    const gui::Rect row = ui.allocate_space({ui.available().x, 22});
    const gui::Rect keys = narrow ? ui.allocate_space({ui.available().x, 22}) : row;
    ui.child(row, "head-left", [&](gui::Ui& c) {
        c.horizontal([&](gui::Ui& h) {
            const auto hide = flat(h, "hide", "\u00AB", 13, look.shade(150));
            h.ctx().hover_text(hide, "Hide the browser (Ctrl+Alt+B)");
            // Takes effect after this frame: browser_side has already chosen the panel, copies the
            // flag to the settings at its end and draws the strip next time.
            if (hide.clicked) a.show_browser = false;
            if (look.hardware()) {
                // the title printed on the panel
                h.vertical([&](gui::Ui& v) {
                    v.add_space(1);
                    const gui::Rect title = v.allocate_space({64, 14});
                    studio::print({v.painter(), v.ctx(), look.t}, {studio::HAlign::Left, studio::VAlign::Center}, "BROWSER",
                                  title.min.x, title.center().y, 8, theme::gc(look.t, 150, 150, 150));
                });
                return;
            }
            h.vertical([&](gui::Ui& v) {
                v.add_space(3);
                flat(v, "title", "BROWSER", 10.5f, look.shade(100), gui::Sense::Hover);
            });
        });
    });
    ui.child(keys, "head-right", [&](gui::Ui& c) {
        // Laid out from the right edge inwards, so the audition switch, added first, ends up
        // rightmost and Rescan leftmost.
        c.right_to_left([&](gui::Ui& r) {
            r.scope([&](gui::Ui& s) {
                s.style().text_size = 11;
                s.style().spacing.x = 4;
                s.style().button_padding = {4, 2};
                // The setting is stored negated, hence the inversion here and again when it is
                // written back.
                bool on = !a.settings.no_audition;
                gui::Response sw;
                if (look.hardware()) {
                    sw = studio::key_flow(s, look.t, "AUDITION", on, look.accent(), 66, 20, "Play samples when you click them");
                    if (sw.clicked) {
                        on = !on;
                        // The hardware key is handled through its click, so the new state is
                        // flipped and marked as changed by hand; after that both looks share the
                        // code below.
                        sw.changed = true;
                    }
                } else {
                    sw = s.toggle("Audition", on);
                    s.ctx().hover_text(sw, "Play samples when you click them");
                }
                if (sw.changed) {
                    a.settings.no_audition = !on;
                    // Switching audition off also silences a sample that is already sounding, not
                    // just later clicks.
                    if (a.settings.no_audition) a.stop_preview();
                }
                s.style().text_size = 11;
                const auto root = s.button("Root\u2026");
                places(s.ctx()).root = root.rect;
                s.ctx().hover_text(root, "Choose the folder the browser starts from");
                if (root.clicked) ask_root(s.ctx());
                if (a.browser_dir) {
                    const auto rescan = s.button("Rescan");
                    s.ctx().hover_text(rescan, "Read this folder again");
                    // Passes false for the current folder, whereas the up button, the crumbs and
                    // the folder rows, which move to another folder, pass true.
                    if (rescan.clicked) a.browser_go(*a.browser_dir, false);
                }
            });
        });
    });
}

// ---- favourites

void favourites(app::App& a, gui::Ui& ui, const Look& look, Toolkit* kit) {
    const std::vector<std::string> favs = a.settings.favorites;  // the row's indices refer to this copy
    // Filled by the menu and applied after it has closed its block, so the drawing code above
    // works on an unchanging order.
    std::optional<std::size_t> remove;
    std::optional<std::pair<std::size_t, std::size_t>> swap;
    // Index of the favourite whose menu is open. It outlives the frame, while the list may shrink
    // in between, so it is checked against the size before use.
    auto& menu_for = ui.ctx().data<std::optional<std::size_t>>(ui.make_id("fav-menu"));
    bool open_menu = false;
    Flow flow(ui, {4, 4});
    for (std::size_t i = 0; i < favs.size(); ++i) {
        const std::string& f = favs[i];
        std::error_code ec;
        // The error_code overload reports a failed lookup instead of throwing, so an unreachable
        // drive just counts as missing.
        const bool missing = !std::filesystem::is_directory(f, ec);
        const bool is_root = a.browser_top && browser::same_path(*a.browser_top, f);
        const std::string text = browser::shorten(browser::folder_name(f), 22, 21);
        const gui::Vec2 ts = measure(ui, text, 10.5f);
        // Leaves 7 points on either side and 3 above and below, matching the text offset further
        // down: text of 50 by 12 gets a chip of 64 by 18, whose ends the corner radius of 9 makes
        // fully round.
        const gui::Rect r = flow.next({ts.x + 14, ts.y + 6});
        const auto resp = ui.interact(ui.make_id("fav").with(i), r, gui::Sense::Click);
        ui.painter().rect_filled(r, gui::Corners::same(9), is_root ? look.accent() : look.shade(40));
        const gui::Rgba tc = is_root ? theme::rgba(look.t.on_accent) : missing ? look.shade(100) : look.shade(222);
        text_in(ui, {r.min.x + 7, r.min.y + 3}, text, 10.5f, tc);
        ui.ctx().hover_text(resp, f + "\n" + (missing ? "(not found: is the drive connected?)" : "Right-click to remove or reorder"));
        // Clicking the current root or a missing folder does nothing, so neither triggers a scan.
        if (resp.clicked && !is_root && !missing) a.scan_folder(f);
        if (resp.secondary_clicked) {
            menu_for = i;
            // Set only in the frame of the right-click: it tells begin_menu to open, while
            // menu_for carries the target through the frames that follow.
            open_menu = true;
        }
    }
    flow.finish();
    if (kit && menu_for && *menu_for < favs.size()) {
        const std::size_t i = *menu_for;
        if (kit->begin_menu("favourite-menu", open_menu)) {
            std::error_code ec;
            // The folder is looked up again only once the item is picked, since it may have gone
            // while the menu stood open. menu_item must stay on the left of the && or the entry
            // would not be drawn for a missing folder.
            if (kit->menu_item("Open") && std::filesystem::is_directory(favs[i], ec)) a.scan_folder(favs[i]);
            // The index test comes first so that the item is left out altogether at the end of the
            // row: the first favourite has no "Move left", the last no "Move right".
            if (i > 0 && kit->menu_item("Move left")) swap = std::pair{i - 1, i};
            if (i + 1 < favs.size() && kit->menu_item("Move right")) swap = std::pair{i, i + 1};
            kit->separator(false);
            if (kit->menu_item("Remove from favourites")) remove = i;
            kit->end_menu();
        } else if (!open_menu) {
            // The menu has closed, so its target is dropped. The open_menu test keeps the target
            // in the very frame that asks for the menu.
            menu_for.reset();
        }
    }
    auto& stored = a.settings.favorites;
    // The indices come from the copy, so they are tested against the stored list before it is
    // touched.
    if (remove && *remove < stored.size()) stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(*remove));
    if (swap && swap->second < stored.size()) std::swap(stored[swap->first], stored[swap->second]);
}

// ---- navigation and crumbs

bool nav_button(gui::Ui& ui, const char* text, bool enabled, const char* hover, gui::Rect& placed) {
    bool clicked = false;
    ui.disabled(!enabled, [&](gui::Ui& d) {
        d.scope([&](gui::Ui& s) {
            // The size comes before the padding because the padding depends on the measured
            // character: one 6 points wide gets (22 - 6) / 2 = 8 on each side, 22 in total, while
            // one 10 wide keeps the minimum of 7 and makes the button 24.
            s.style().text_size = 12;
            // at least 22 by 18 points, the character centred
            s.style().button_padding = {std::max(7.0f, (22.0f - s.text_size(text).x) / 2), 2};
            s.style().interact_height = std::max(s.style().interact_height, 18.0f);
            const auto r = s.button(text);
            placed = r.rect;
            s.ctx().hover_text(r, hover);
            // The extra test makes the result false for a disabled button regardless of what the
            // response reports, so callers can act on it directly.
            clicked = r.clicked && enabled;
        });
    });
    return clicked;
}

// Needs browser_dir to be set, as it is dereferenced below; browser_show checks that before
// calling.
void nav_bar(app::App& a, gui::Ui& ui, const Look& look) {
    ui.horizontal([&](gui::Ui& h) {
        h.style().spacing.x = 3;
        auto& nav = places(h.ctx()).nav;
        if (nav_button(h, "<", !a.browser_back.empty(), "Back", nav[0])) a.browser_go_back();
        if (nav_button(h, ">", !a.browser_forward.empty(), "Forward", nav[1])) a.browser_go_forward();
        const auto up = a.browser_parent();
        // Without a parent folder the button is drawn disabled, and the second test of up guards
        // the dereference.
        if (nav_button(h, "^", up.has_value(), "Up one folder", nav[2]) && up) a.browser_go(*up, true);
        h.add_space(2);
        // Read after the three buttons have acted, so the switch tests and toggles whichever
        // folder browser_dir names by then. The label follows a toggle from the next frame.
        const std::string dir = *a.browser_dir;
        const bool saved = browser::is_favourite(a.settings.favorites, dir);
        h.vertical([&](gui::Ui& v) {
            v.add_space(2);
            const auto r = flat(v, "fav-switch", saved ? "Saved" : "+ Save", 10.5f, saved ? look.accent() : look.shade(150));
            places(v.ctx()).save = r.rect;
            v.ctx().hover_text(r, saved ? "Remove this folder from your favourites" : "Add this folder to your favourites");
            if (r.clicked) browser::toggle_favourite(a.settings.favorites, dir);
        });
    });
}

// Needs both browser_top and browser_dir, which browser_show checks.
void crumbs_row(app::App& a, gui::Ui& ui, const Look& look) {
    const auto all = browser::crumbs(*a.browser_top, *a.browser_dir);
    std::optional<std::string> clicked;
    Flow flow(ui, {2, 2});
    std::size_t first = 0;
    if (all.size() > 4) {
        // Keeps the last four folders: with 6 crumbs first is 2, so an ellipsis is followed by
        // crumbs 2 to 5. The skipped ones cannot be clicked, but the up button still climbs
        // towards them.
        first = all.size() - 4;
        const std::string more = "\u2026  /";
        const gui::Rect r = flow.next(measure(ui, more, 10.5f));
        text_in(ui, r.min, more, 10.5f, look.shade(100));
    }
    for (std::size_t i = first; i < all.size(); ++i) {
        const bool last = i + 1 == all.size();
        const std::string text = browser::shorten(browser::folder_name(all[i]), 26, 25);
        const gui::Rect r = flow.next(measure(ui, text, 10.5f));
        const auto resp = ui.interact(ui.make_id("crumb").with(i), r, gui::Sense::Click);
        text_in(ui, r.min, text, 10.5f, last ? look.shade(222) : look.shade(150));
        ui.ctx().hover_text(resp, all[i]);
        // The last crumb is the folder already shown, so it is drawn brighter and ignores clicks.
        if (resp.clicked && !last) clicked = all[i];
        if (!last) {
            const gui::Rect s = flow.next(measure(ui, "/", 10.5f));
            text_in(ui, s.min, "/", 10.5f, look.shade(100));
        }
    }
    flow.finish();
    // Waits until the row is finished, so the folder does not change under the crumbs being drawn.
    if (clicked) a.browser_go(*clicked, true);
}

// ---- the filter field (a field of the toolkit laid over its place)

void filter_field(app::App& a, gui::Ui& ui, const Look& look, Toolkit* kit) {
    const gui::Rect r = ui.allocate_space({ui.available().x, 22});
    places(ui.ctx()).filter = r;
    if (!kit) {
        // headless: the field's frame and text only
        ui.painter().rect_filled(r, gui::Corners::same(3), look.shade(24));
        const bool hint = a.browser_filter.empty();
        text_in(ui, {r.min.x + 6, r.min.y + 4}, hint ? "Filter (searches all folders below)\u2026" : a.browser_filter, 12,
                hint ? look.shade(100) : look.shade(222));
        return;
    }
    // The toolkit edits a copy, and the app's filter is replaced only when search_field returns
    // true.
    std::string text = a.browser_filter;
    if (kit->search_field("browser-filter", r, text, "Filter (searches all folders below)\u2026")) a.browser_filter = text;
}

// ---- the list

void sample_label(gui::Ui& ui, gui::Rect r, const std::optional<std::string>& playing, const std::string& name,
                  const Look& look) {
    // The comparison is with the entry's name, so `playing` has to hold a name and not a full
    // path.
    const gui::Rgba c = playing && *playing == name ? look.accent() : look.shade(222);
    const std::string text = fit(ui, name, 11.5f, r.width() - 4);
    text_in(ui, {r.min.x + 2, r.min.y + 1}, text, 11.5f, c);
}

void folder_row(gui::Ui& ui, gui::Rect r, const browser::Entry& e, std::size_t i, const Look& look,
                std::optional<std::string>& clicked) {
    // The id comes from the path and not the row number, so the interaction stays with the folder
    // when filtering moves it to another row.
    const auto resp = ui.interact(ui.make_id("folder").with(e.path), r, gui::Sense::Click);
    const gui::Painter& p = ui.painter();
    if (resp.hovered) p.rect_filled({{r.min.x - 2, r.min.y - 1}, {r.max.x + 2, r.max.y + 1}}, gui::Corners::same(3), look.shade(40));
    const float x0 = r.min.x + 2, yc = r.center().y;
    // The folder icon is two boxes: a tab 6 by 3 and a body 13 by 9 that overlaps it by one point
    // so no seam shows.
    p.rect_filled({{x0, yc - 6}, {x0 + 6, yc - 3}}, gui::Corners::same(1), look.shade(150));
    p.rect_filled({{x0, yc - 4}, {x0 + 13, yc + 5}}, gui::Corners::same(2), look.shade(150));
    const std::string name = browser::entry_name(e.path);
    const float th = measure(ui, name, 11.5f).y;
    // The name gets the room between the icon (20 points) and the arrow (12 points) and is cut off
    // there without an ellipsis; the full name is in the hover text.
    const gui::Rect clip{{r.min.x + 20, r.min.y}, {r.max.x - 12, r.max.y}};
    // Intersecting with the painter's present clip matters for rows half scrolled out of view: the
    // name's own clip alone would let it paint beyond the list.
    gui::Ui inner(ui.ctx(), ui.painter().with_clip(clip.intersect(ui.painter().clip())), clip, ui.make_id("fname").with(i), ui.style());
    text_in(inner, {r.min.x + 20, yc - th / 2}, name, 11.5f, look.shade(222));
    const gui::Vec2 cs = measure(ui, ">", 11);
    text_in(ui, {r.max.x - 4 - cs.x, yc - cs.y / 2}, ">", 11, look.shade(100));
    ui.ctx().hover_text(resp, name + "\nClick to open");
    // Only noted here; browser_show changes the folder once the list is done.
    if (resp.clicked) clicked = e.path;
}

// Tries the gestures in a fixed order, drag, then right-click, then double-click, then click, and
// the early returns keep a stronger gesture from also starting a weaker one.
void file_row(app::App& a, gui::Ui& ui, gui::Rect r, const browser::Entry& e, const Look& look, bool& open_menu,
              std::optional<std::string>& menu_for) {
    const auto resp = ui.interact(ui.make_id("file").with(e.path), r, gui::Sense::ClickAndDrag);
    const std::string name = browser::entry_name(e.path);
    if (resp.dragged) {
        // Renewed in every frame of the drag; the type must be SamplePath, as dropped_sample asks
        // for exactly that.
        ui.ctx().set_payload(SamplePath{e.path});
        // the row's picture follows the pointer, on the layer above every panel
        if (const auto at = ui.ctx().input().pointer) {
            const gui::Vec2 half{r.width() / 2, r.height() / 2};
            // An unbounded rectangle on the popup layer lets the picture leave the panel, where
            // the list's clip would cut it off.
            gui::Ui top(ui.ctx(), ui.ctx().popup_painter(ui.painter()), gui::Rect::everything(), ui.make_id("drag"), ui.style());
            sample_label(top, {*at - half, *at + half}, a.preview_path, name, look);
        }
        ui.ctx().set_cursor(gui::Cursor::Grabbing);
        // Skips the normal label, so during a drag the sample appears at the pointer and its row
        // stays blank.
        return;
    }
    sample_label(ui, r, a.preview_path, name, look);
    if (resp.hovered) ui.ctx().set_cursor(gui::Cursor::Grab);
    ui.ctx().hover_text(resp, browser::relative_name(e.path, a.browser_dir) +
                                  "\nClick to listen \u00B7 drag onto a track \u00B7 double-click to place at the marker");
    if (resp.secondary_clicked) {
        // Remembers the path rather than the row number, so the open menu keeps its sample even if
        // the filter reorders the list.
        menu_for = e.path;
        open_menu = true;
    }
    if (resp.double_clicked) {
        place_sample(a, e.path, target_track(a));
        // Returns so that the same response cannot also start or stop the preview.
        return;
    }
    if (resp.clicked && !a.settings.no_audition) {
        // A click on the sample that is playing stops it; a click on another one starts that
        // instead.
        if (a.preview_path && *a.preview_path == name) a.stop_preview();
        else a.preview(e.path);
    }
}

void file_list(app::App& a, gui::Ui& ui, const Look& look, Toolkit* kit, std::optional<std::string>& clicked_folder) {
    const std::vector<browser::Entry> list = browser::shown(a.browser_entries, a.browser_found, a.browser_dir, a.browser_filter);
    // The message is added above the list area, which is still laid out, so the separator and
    // status row follow as usual.
    if (list.empty()) {
        ui.scope([&](gui::Ui& s) {
            s.style().text = look.shade(150);
            s.style().text_size = 12;
            s.label(browser::empty_message(a.browser_top.has_value(), a.browser_filter));
        });
    }
    // the list leaves room below it for the separator and the status row
    const float foot = SEPARATOR_H + STATUS_H + 2 * ui.style().spacing.y;
    // At least 40 points are kept even in a very low window; there the rows below are pushed past
    // the panel's end.
    const float h = std::max(40.0f, ui.available().y - foot);
    const gui::Rect area = ui.allocate_space({ui.available().x, h});
    // The folder is part of the key, so scrolling in one folder is not carried over to another.
    const std::string key = "list:" + a.browser_dir.value_or("");
    const float slot = ROW + ui.style().spacing.y;
    auto& menu_for = ui.ctx().data<std::optional<std::string>>(ui.make_id("sample-menu"));
    bool open_menu = false;
    ui.scroll_area(area, key, gui::Vertical, [&](gui::Ui& c) {
        const float w = c.max_rect().width();
        // Reserves the full height of all rows although only the visible ones are drawn, so that
        // the scroll range covers the whole list.
        const gui::Rect all = c.allocate_space({w, slot * float(list.size())});
        places(c.ctx()).list = all;
        places(c.ctx()).slot = slot;
        const gui::ScrollState* st = c.ctx().scroll_state(c.id());
        const float offset = st ? st->offset.y : 0.0f;
        // Until the scroll area has a known viewport, the height of the allotted area stands in
        // for it.
        const float view = st && st->viewport.y > 0 ? st->viewport.y : area.height();
        const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(offset / slot)));
        // One spare row past the bottom edge, capped at the list's end. With a slot of 24, an
        // offset of 100 and a view of 240, first is 4 and last is 15 + 1 = 16, so rows 4 to 15 are
        // drawn. If the list has shrunk so that first lies beyond its end, the loop does not run.
        const std::size_t last = std::min(list.size(), static_cast<std::size_t>(std::ceil((offset + view) / slot)) + 1);
        for (std::size_t i = first; i < last; ++i) {
            const float y = all.min.y + float(i) * slot + 2;
            const gui::Rect r{{all.min.x, y}, {all.max.x, y + ROW - 4}};
            if (list[i].folder) folder_row(c, r, list[i], i, look, clicked_folder);
            else file_row(a, c, r, list[i], look, open_menu, menu_for);
        }
    });
    if (kit && menu_for) {
        if (kit->begin_menu("sample-menu", open_menu)) {
            // A copy of the target, captured by the conversions below, so they do not depend on
            // the remembered menu state.
            const std::string path = *menu_for;
            // each conversion works on the session's selection: the new
            // instrument goes below the selected track
            if (kit->menu_item("Slice to Padmora",
                               "Cut it at its hits: a new Padmora with a slice on each pad from C1, and a MIDI region at "
                               "the marker that plays them as the loop did")) {
                arrange::with_session(a, [&](app::Session& s) { convert::file_to_padmora(s, path, a.locator); });
            }
            if (kit->menu_item("Add to Plyra", "Its clearest note, with its pitch found, on a new Plyra")) {
                arrange::with_session(a, [&](app::Session& s) { convert::file_to_plyra(s, path); });
            }
            kit->end_menu();
        } else if (!open_menu) {
            // Forgets the sample once the menu is closed, but not in the frame that has just asked
            // for it to open.
            menu_for.reset();
        }
    }
}

void status_row(app::App& a, gui::Ui& ui, const Look& look) {
    const gui::Rect row = ui.allocate_space({ui.available().x, STATUS_H});
    ui.child(row, "status", [&](gui::Ui& c) {
        if (!a.preview_path) {
            text_in(c, {row.min.x, row.min.y + 2}, a.settings.no_audition ? "Audition is off" : "Click a sample to hear it", 11,
                    look.shade(100));
            return;
        }
        c.horizontal([&](gui::Ui& h) {
            h.style().text_size = 11;
            h.style().button_padding = {6, 1};
            if (h.button("Stop").clicked) a.stop_preview();
            // Stop may just have cleared the path, and the lines below dereference it, so it is
            // tested a second time.
            if (!a.preview_path) return;
            const std::string text = fit(h, "Playing: " + *a.preview_path, 11, h.available().x);
            const gui::Rect r = h.allocate_space({h.available().x, 16});
            text_in(h, {r.min.x, r.min.y + 2}, text, 11, look.accent());
        });
    });
}

// "Root…": the desktop's folder chooser (ours where the desktop has none),
// untitled and starting nowhere in particular; its answer is polled each
// frame and a chosen folder becomes the root. Cancelling changes nothing.
void poll_root(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t) {
    auto& asked = root_chooser(ctx);
    if (!asked) return;
    std::vector<std::string> out;
    const dialogs::Outcome o = dialogs::poll(*asked, kit, t, out);
    // Still waiting for the user; the request stays in its slot and is polled again in the next
    // frame.
    if (o == dialogs::Outcome::Open) return;
    // Emptied for every final answer, cancel included, because ask_root refuses to open another
    // chooser while the slot is full.
    asked.reset();
    if (o == dialogs::Outcome::Chosen && !out.empty()) a.scan_folder(out.front());
}

}  // namespace

void browser_show(app::App& a, gui::Ui& ui, const theme::Theme& t, Toolkit* kit) {
    const Look look{t};
    header(a, ui, look);
    if (!a.settings.favorites.empty()) favourites(a, ui, look, kit);
    // Both are dereferenced by the two rows inside, so without a root they are left out and the
    // filter moves up.
    if (a.browser_top && a.browser_dir) {
        nav_bar(a, ui, look);
        crumbs_row(a, ui, look);
    }
    filter_field(a, ui, look, kit);
    separator(ui, look);
    std::optional<std::string> clicked;
    file_list(a, ui, look, kit, clicked);
    if (clicked) {
        // Cleared first, so the opened folder shows its own contents and not a search below it
        // with the old text.
        a.browser_filter.clear();
        a.browser_go(*clicked, true);
    }
    separator(ui, look);
    status_row(a, ui, look);
    // Polled after all rows are drawn, so a new root first shows in the next frame. This needs the
    // toolkit, so nothing is polled when headless.
    if (kit) poll_root(a, ui.ctx(), *kit, t);
}

void browser_strip(app::App& a, gui::Ui& ui, const theme::Theme& t) {
    const Look look{t};
    const gui::Rect all = ui.max_rect();
    // the hardware strip covers the margins too
    if (look.hardware())
        studio::strip({ui.painter(), ui.ctx(), t},
                      {{all.min.x - 2, all.min.y - 6}, {all.max.x + 2, all.max.y + 6}}, 34, 22);
    const auto show = flat(ui, "show", "\u00BB", 13, look.shade(150));
    ui.ctx().hover_text(show, "Show the browser (Ctrl+Alt+B)");
    if (show.clicked) a.show_browser = true;
    // The rest of the strip starts below the arrow button, so the two click areas do not overlap,
    // and a click anywhere in the strip opens the panel.
    const gui::Rect rest{{all.min.x, show.rect.max.y}, all.max};
    const auto r = ui.interact(ui.make_id("strip"), rest, gui::Sense::Click);
    ui.ctx().hover_text(r, "Show the browser (Ctrl+Alt+B)");
    if (r.clicked) a.show_browser = true;
    const char* letters[] = {"B", "R", "O", "W", "S", "E", "R"};
    const float line = measure(ui, "B", 9.5f).y;
    const float top = rest.min.y + 40 - line * 3.5f;
    for (int i = 0; i < 7; ++i) {
        const gui::Vec2 s = measure(ui, letters[i], 9.5f);
        text_in(ui, {all.center().x - s.x / 2, top + line * float(i)}, letters[i], 9.5f,
                look.hardware() ? theme::gc(t, 150, 150, 150) : look.shade(100));
    }
}

float browser_side(app::App& a, gui::Ui& ui, const gui::Rect& area, const theme::Theme& t, Toolkit* kit) {
    // Written at the start and again before each return, because the strip or the header may flip
    // show_browser while drawing.
    a.settings.hide_browser = !a.show_browser;
    const gui::Painter& p = ui.painter();
    if (!a.show_browser) {
        const gui::Rect r{area.min, {area.min.x + 20, area.max.y}};
        p.rect_filled(r, {}, theme::shade(t, 32));
        p.line({r.max.x - 0.5f, r.min.y}, {r.max.x - 0.5f, r.max.y}, {1.0f, theme::shade(t, 50)});
        // laid out inside the margins, painted over them
        gui::Ui c(ui.ctx(), p.with_clip(r), {{r.min.x + 2, r.min.y + 6}, {r.max.x - 2, r.max.y - 6}}, ui.make_id("browser-strip"),
                  ui.style());
        // The strip has a Ui of its own, so the enabled state of the parent is handed on
        // explicitly.
        c.disabled(!ui.enabled(), [&](gui::Ui& d) { browser_strip(a, d, t); });
        a.settings.hide_browser = !a.show_browser;
        return 20;
    }
    float& width = ui.ctx().data<float>(gui::Id::root().with("browser-width"), true);
    // Zero or less counts as not set yet and is replaced by the default.
    if (width <= 0) width = BROWSER_DEFAULT;
    // never so wide that the arrangement loses its room, in a narrower window too
    const float hi = std::max(std::min(BROWSER_MAX, area.width() - ARRANGE_ROOM), BROWSER_MIN);
    // The stored width is left alone, so a panel squeezed by a small window grows back with it.
    // The upper bound never falls below BROWSER_MIN, as std::clamp requires: if the window leaves
    // 300 points beside the arrangement's room, the bound is 300; if it leaves 100, it is 160.
    const float shown = std::clamp(width, BROWSER_MIN, hi);
    const gui::Rect r{area.min, {area.min.x + shown, area.max.y}};
    p.rect_filled(r, {}, theme::shade(t, 32));
    p.line({r.max.x - 0.5f, r.min.y}, {r.max.x - 0.5f, r.max.y}, {1.0f, theme::shade(t, 50)});
    // the edge resizes the panel (from the next frame)
    panel_edge(ui, "browser-edge", {{r.max.x - 3, r.min.y}, {r.max.x + 3, r.max.y}}, true, shown, width, BROWSER_MIN, hi);
    ui.child(r.shrink(8), "browser", [&](gui::Ui& c) { browser_show(a, c, t, kit); });
    a.settings.hide_browser = !a.show_browser;
    return r.width();
}

// Never null, but places of parts not drawn this frame, such as the navigation buttons without a
// root, keep their earlier values.
const BrowserPlaces* browser_places(gui::Context& ctx) { return &places(ctx); }

// Gives nullopt unless a SamplePath was released over the given response, so receivers can call it
// every frame.
std::optional<std::string> dropped_sample(gui::Ui& ui, const gui::Response& over) {
    if (auto s = ui.ctx().released_payload<SamplePath>(over)) return s->path;
    return std::nullopt;
}

// Also serves the double-click in file_row, which passes target_track's index; the position is the
// app's locator at the time of the call.
void place_sample(app::App& a, const std::string& path, std::size_t index) { a.import_files({path}, index, a.locator); }

}  // namespace ui
