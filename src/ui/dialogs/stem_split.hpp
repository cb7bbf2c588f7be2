// The "Split into stems" window and the progress window of a running split
// or tool install: the song's name, what is in it, what is made of it, the
// tools' state and their install; Stop on the progress window stops the
// worker, which removes what it wrote. The worker's result is picked up by
// the frame that follows it (never waited for) and applied to the project
// as one undo step.
//
// GUI thread only; the split and the install run on threads of their own
// and share only the locked progress record, the stop flag and the result
// slot. Allocates.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "app/app.hpp"
#include "convert/stem_results.hpp"
#include "stemtools/run.hpp"
#include "stemtools/tools.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace ui::stem_split {

// A split or an install under way.
struct Running {
    std::string name;
    std::shared_ptr<stems::Progress> progress = std::make_shared<stems::Progress>();
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    bool install = false;
    // What the worker left when it ended: a split, or an error ("Stopped"
    // when stopped); an install leaves its error or an empty text.
    struct Slot {
        std::mutex lock;
        std::optional<std::variant<stems::Split, std::string>> result;
        std::shared_ptr<stems::Found> found = std::make_shared<stems::Found>();
    };
    std::shared_ptr<Slot> slot = std::make_shared<Slot>();
};

struct State {
    std::optional<stems::SplitRequest> dialog;
    std::optional<Running> running;
    std::string tools_root = stems::root().string();  // where the tools live (tests give their own)
};

// Whether the name looks like a drum recording.
bool looks_like_drums(const std::string& name);
// Opens the window for an audio file, at the locator.
void open_path(app::App& a, State& s, const std::string& path);
// Opens the window for the first audio region of the selection, at the
// region's start; or says on the status line why it cannot.
void open_region(app::App& a, State& s);
// The window's first line: the file's name, or "The selected region · 4.0 s".
std::string region_label(const stems::SplitRequest& d, std::uint32_t sample_rate);
// The folder a split of `name` writes into: "Stems - <name>" in the
// recordings folder, numbered " 2", " 3"… rather than reusing one.
std::string folder_for(const app::App& a, const std::string& name);
// Starts the split of the window's choices.
void start(app::App& a, State& s, stems::SplitRequest d);
// Draws the window and the progress window, and applies a finished job.
void draw(app::App& a, State& s, Toolkit& kit, const theme::Theme& t);

}  // namespace ui::stem_split
