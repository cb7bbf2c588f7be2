// The Tutora editor's file and folder choosers, polled by the main window.
#include <list>

#include "settings/settings.hpp"
#include "tutora/library.hpp"
#include "ui/dialogs/chooser.hpp"
#include "ui/instruments/tutora/editor.hpp"

namespace tutora_ui {

namespace {

// One chooser still waiting for its answer; track and `folder` together tell it from the others.
struct Pending {
    std::uint64_t track = 0;
    bool folder = false;
    ui::dialogs::Asked asked;
};

// Kept in the context's memory, so a request outlives the frame that made it. Erasing from a list
// leaves the other entries where they are.
std::list<Pending>& pending(gui::Context& ctx) { return ctx.data<std::list<Pending>>(gui::Id::root().with("tutora-dialogs")); }

}  // namespace

// One track may have a file chooser and a folder chooser waiting together, but not two of the same
// sort.
void ask_for(gui::Context& ctx, std::uint64_t track, bool folder) {
    for (const Pending& p : pending(ctx))
        if (p.track == track && p.folder == folder) return;  // already asked
    ui::dialogs::FileRequest r;
    if (folder) {
        r.mode = ui::dialogs::FileRequest::Mode::Folder;
        r.title = "Choose a folder of samples";
        r.ok = "Choose";
    } else {
        r.mode = ui::dialogs::FileRequest::Mode::Open;
        r.title = "Open an instrument";
        r.ok = "Open";
        r.kinds = {{"SFZ or SoundFont", {"sfz", "sf2"}}};
        r.folder = library_dir().string();
    }
    pending(ctx).push_back({track, folder, ui::dialogs::ask(std::move(r), !app::scripted_run(), {})});
}

void file_dialogs(gui::Context& ctx, ui::Toolkit& kit, const theme::Theme& t) {
    auto& list = pending(ctx);
    for (auto it = list.begin(); it != list.end();) {
        std::vector<std::string> out;
        const ui::dialogs::Outcome o = ui::dialogs::poll(it->asked, kit, t, out);
        if (o == ui::dialogs::Outcome::Open) {
            ++it;
            continue;
        }
        // Leaves the first chosen path under the track's id, where editor() takes it out in a
        // later frame. A chooser that ends without a choice is dropped and leaves nothing.
        if (o == ui::dialogs::Outcome::Chosen && !out.empty())
            ctx.data<std::optional<std::string>>(state_id(it->folder ? "tutora-folder" : "tutora-opened", it->track)) = out.front();
        it = list.erase(it);
    }
}

}  // namespace tutora_ui
