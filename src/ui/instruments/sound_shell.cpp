/*
 * Draws one frame of an instrument's sound editor, then carries out what was asked for in it. The
 * bar and the browser yield a request; the load, revert, save or rename runs once both are laid
 * out, since a load replaces the record whose key they show. The instrument itself comes last and
 * so already draws the new record.
 */
#include "ui/instruments/sound_shell.hpp"

#include <algorithm>
#include <cstdlib>

#include "ui/instruments/library.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"

namespace instrument_ui {

namespace {

// "Keys/Soft/Warm" gives "Warm"; a key without a slash comes back whole.
std::string after_slash(std::string_view key) {
    const std::size_t slash = key.rfind('/');
    return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

}  // namespace

std::string shown_name(std::string_view patch) { return patch.empty() ? std::string("New sound") : after_slash(patch); }

void sound_shell(std::string& status, gui::Ui& ui, std::uint64_t track, const ShellKind& kind, const ShellHooks& hooks,
                 bool& committed) {
    gui::Context& ctx = ui.ctx();
    std::string& patch = *hooks.patch;
    sound_library::Library& store = *hooks.store;
    const std::shared_ptr<const patchlib::Lib> lib = store.library();
    const gui::Id flag_id = kind.per_track ? gui::Id::root().with(kind.browsing).with(track) : gui::Id::root().with(kind.browsing);
    // a scripted run may open the browser (once, for its picture)
    if (!ctx.find<bool>(flag_id)) ctx.data<bool>(flag_id) = std::getenv("TDL_LIBBROWSE") != nullptr;
    bool browsing = ctx.data<bool>(flag_id);
    const std::string shown = shown_name(patch);

    LibAct act;
    ui.horizontal([&](gui::Ui& row) {
        act = lib_bar(row, track, *lib, patch, shown, hooks.edited(), browsing, kind.categories,
                     kind.bar_text.empty() ? std::string_view(shown) : kind.bar_text, kind.default_category);
    });
    ui.add_space(6);

    sound_menu::Cell request;
    if (browsing) {
        const EntryMenu menu = [&](gui::Ui& m, const patchlib::Entry& e) { return hooks.menu && hooks.menu(m, e, request); };
        const auto remove = [&store](const std::string& path) {
            store.remove(path);
            store.refresh();
        };
        const LibPick pick = lib_browser(ui, track, *lib, patch, remove, std::min(ui.available().x, 1240.0f), kind.browser_height, menu);
        // A sound picked in the browser takes the place of whatever the bar asked for in the same
        // frame.
        if (pick.key) act = LibLoad{*pick.key};
        if (pick.close) browsing = false;
    }
    ctx.data<bool>(flag_id) = browsing;

    if (const auto* load = std::get_if<LibLoad>(&act)) {
        if (hooks.load(load->key)) {
            committed = true;
            status = "Loaded " + after_slash(load->key);
        }
    } else if (std::holds_alternative<LibRevert>(act)) {
        // A copy, because `patch` may be a field of the very record the hook replaces, as it is
        // with `typed_shell`.
        const std::string key = patch;
        if (hooks.load(key)) committed = true;
    } else if (const auto* save = std::get_if<LibSave>(&act)) {
        const sound_library::Result r = hooks.save(save->name, save->category);
        if (r) {
            // The key moves to the saved sound only on success; after a failed save the record
            // keeps its old one.
            patch = r.key;
            committed = true;
            status = std::string(kind.saved) + after_slash(r.key);
        } else {
            status = "Could not save the sound: " + r.error;
        }
    }
    // Runs after a load or save, so it compares against the key the record has now.
    if (request && sound_menu::apply(store, *request, patch, status)) committed = true;

    // Tests the flag as the browser left it: closing the browser brings the instrument back in
    // this same frame.
    if (browsing) return;
    if (kind.badge.empty()) {
        hooks.body(ui);
        return;
    }
    const device::Header h{kind.badge, kind.name, kind.tagline, kind.accent, hooks.detail(), {}};
    device::device(ui, h, [&](gui::Ui& body) { hooks.body(body); });
}

}  // namespace instrument_ui
