/*
 * Keeps at most one open menu in the gui context and carries it from a queued request to a popup.
 * drain_menu_requests turns the newest request into an OpenMenu, draw_open_menu builds that menu's
 * entries again through menu_for in each frame the popup shows, and apply_removal runs last with
 * whatever a header entry asked to remove. scripted_views puts its menus into the same queue, so
 * they take the same path as a right-click.
 */
#include "ui/arrange/hooks.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ui/arrange/toolbar.hpp"
#include "ui/arrange/view.hpp"
#include "ui/menu_draw.hpp"

namespace ui::arrange {

namespace {

// The transpose menu's custom interval, shared by every opening.
struct Interval {
    int semitones = TRANSPOSE_DEFAULT;
};

}  // namespace

// The id hangs from the root and not from a widget, so callers in different panels reach the same
// number.
int& transpose_interval(gui::Context& ctx) { return ctx.data<Interval>(gui::Id::root().with("transpose-interval")).semitones; }

std::optional<OpenMenu>& open_menu(gui::Context& ctx) {
    return ctx.data<std::optional<OpenMenu>>(gui::Id::root().with("arrange-menu-open"), true);
}

void drain_menu_requests(app::App& a, gui::Context& ctx, Shared& shared) {
    // This is the overload that takes only the shared state and hands back the queued requests,
    // not a recursive call.
    const auto requests = drain_menu_requests(shared);
    if (requests.empty()) return;
    const MenuRequest& r = requests.back();
    auto& open = open_menu(ctx);
    // The serial counts on from the menu being replaced, so the new popup gets a different id:
    // "arrange-menu-1" gives way to "arrange-menu-2". When no menu is open the count starts at 1.
    const std::uint64_t serial = open ? open->serial + 1 : 1;
    // Requests arrive in pixels and the popup is placed in points: x = 640 at 2 pixels per point
    // opens at 320. A scale of zero or less counts as 1, which keeps the division valid.
    const float ppp = ctx.input().pixels_per_point > 0 ? ctx.input().pixels_per_point : 1.0f;
    open = OpenMenu{r.kind, r.track, r.clip, {r.x / ppp, r.y / ppp}, true, serial, std::nullopt};
    // clip_menu is passed no clip id, so the selection has to be right before it is built. A clip
    // already selected leaves a larger selection whole, and a clip id of 0 means no clip.
    if (r.kind == MenuKind::Clip && r.clip &&
        std::find(a.selected_clips.begin(), a.selected_clips.end(), r.clip) == a.selected_clips.end())
        a.selected_clips = {r.clip};
}

Menu menu_for(app::App& a, gui::Context& ctx, const OpenMenu& m, Removal* removal) {
    switch (m.kind) {
        case MenuKind::Loop: return loop_menu(a);
        case MenuKind::Clip:
        case MenuKind::Lane: return clip_menu(a, transpose_interval(ctx));
        case MenuKind::Folder: return folder_menu(a, m.track, removal);
        case MenuKind::WaveSize: return wave_size_menu(a);
        case MenuKind::DragMode: return drag_mode_menu(a);
        case MenuKind::AddTrack: return add_track_menu(a);
        case MenuKind::ClickSound: return click_sound_menu(a);
        case MenuKind::ClickOptions: return click_options_menu(a);
        case MenuKind::Input: {
            // the header's chooser stays open when the input the track has is picked again
            Menu in = input_menu(a, m.track);
            for (Entry& list : in)
                for (Entry& e : list.children)
                    if (e.selected) e.keep_open = true;
            return in;
        }
        case MenuKind::LaneTarget: return lane_target_menu(a, m.track, m.clip);
        case MenuKind::TempoHeader: return tempo_header_menu(a);
        // The clip field means something else here: it is the index of the tempo point, so 0 is
        // the first point. For AutoLane below it is the lane's id.
        case MenuKind::TempoPoint: return tempo_point_menu(a, std::size_t(m.clip));
        case MenuKind::AutoLane: return lane_menu(a, m.track, m.clip, lane_menu_spot(ctx, m.clip));
        // The kind of track decides the menu, with folders tested before automation tracks. A
        // track that has gone since the click gives an empty menu.
        case MenuKind::Track: {
            const model::Track* t = a.project.track(m.track);
            if (!t) return {};
            if (t->folder) return folder_menu(a, m.track, removal);
            if (t->automates) return automation_track_menu(a, m.track, removal);
            return track_menu(a, m.track, removal);
        }
        case MenuKind::AutomationMode: {
            // An explicit node wins. Without one, an automation track stands for the node it
            // automates, and another track stands for itself.
            if (m.node) return mode_menu(a, *m.node);
            const model::Track* t = a.project.track(m.track);
            if (!t) return {};
            return mode_menu(a, t->automates ? *t->automates : model::Node{model::NodeTrack{m.track}});
        }
    }
    return {};
}

bool draw_open_menu(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t) {
    auto& open = open_menu(ctx);
    if (!open) return false;
    // Filled while the menu is up and applied only after the popup has ended, so tracks are not
    // deleted while entries about them are being drawn.
    Removal removal;
    // A copy, because the slot behind open can be emptied further down while the request's values
    // are still needed.
    const OpenMenu m = *open;
    const std::string id = "arrange-menu-" + std::to_string(m.serial);
    if (kit.begin_popup(id, m.at, m.fresh)) {
        const Menu entries = menu_for(a, ctx, m, &removal);
        // the input chooser under a header's input button is narrower
        kit.reserve_width(m.kind == MenuKind::Input ? 170 : 180);
        const bool closes = draw_menu(a, kit, entries, t);
        kit.end_popup();
        if (open) open->fresh = false;
        if (closes) open.reset();
    } else if (!m.fresh) {
        // The toolkit no longer shows the popup, so the menu is forgotten. In its first frame a
        // menu is kept instead and only loses its fresh mark.
        open.reset();
    } else {
        open->fresh = false;
    }
    apply_removal(a, removal);
    return open.has_value();
}

void scripted_views(app::App& a, gui::Context& ctx, Shared& shared) {
    // Acting on one pass number keeps the request from being queued again in every frame.
    if (ctx.pass() != 2 || a.project.tracks.size() < 2) return;
    const char* v = std::getenv("TDL_ARRMENU");
    if (!v) return;
    const std::string s = v;
    const model::Track& second = a.project.tracks[1];
    // 0 stands for "no clip", which makes the "clip" and "inspector" views do nothing when the
    // second track is empty.
    const std::uint64_t clip = second.clips.empty() ? 0 : second.clips.front().id;
    if (s == "clip" && clip) {
        a.selected_clips = {clip};
        shared.menu_requests.push_back({MenuKind::Clip, second.id, clip, 0.0, 640, 260});
    } else if (s == "track") {
        a.selected_track = a.project.tracks[0].id;
        shared.menu_requests.push_back({MenuKind::Track, a.project.tracks[0].id, 0, 0.0, 420, 160});
    } else if (s == "pattern") {
        // the lane menu of the first automation pattern, with its editor
        for (const auto& t : a.project.tracks)
            for (const auto& l : t.auto_)
                if (!l.patterns.empty()) {
                    // The spot is stored before the request is queued because menu_for reads it by
                    // the same lane id when it builds the menu.
                    lane_menu_spot(ctx, l.id) = {{Spot::PatternBody, l.patterns.front().id}, l.patterns.front().start};
                    shared.menu_requests.push_back({MenuKind::AutoLane, t.id, l.id, 0.0, 620, 300});
                    return;
                }
    } else if (s == "tempo") {
        // a tempo change's menu
        if (!a.project.tempo_map.empty()) shared.menu_requests.push_back({MenuKind::TempoPoint, 0, 0, 0.0, 620, 200});
    } else if (s == "inspector" && clip) {
        a.selected_clips = {clip};
        a.selected_track = second.id;
        a.show_inspector = true;
    }
}

void apply_removal(app::App& a, const Removal& r) {
    switch (r.kind) {
        case Removal::DeleteTracks: {
            const std::set<std::uint64_t> sel(a.selected_tracks.begin(), a.selected_tracks.end());
            // A removal on one of several selected tracks takes the whole selection; on a track
            // outside it, only that track. With 1, 2 and 3 selected, asking on 2 marks all three
            // and asking on 5 marks 5 alone.
            if (sel.size() > 1 && sel.count(r.track)) a.pending_deletes = app::selected_among(a.project.tracks, sel);
            else a.pending_deletes = {r.track};
            break;
        }
        case Removal::RemoveFolder: a.pending_deletes = {r.track}; break;
        case Removal::DeleteFolder:
            // Unlike the other two kinds, this one goes straight to the session and leaves
            // pending_deletes alone.
            with_session(a, [&](app::Session& s) { s.delete_folder_and_tracks(r.track); });
            break;
        default: break;
    }
}

}  // namespace ui::arrange
