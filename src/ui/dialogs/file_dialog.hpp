// The file chooser of our own, drawn with the GUI layer's toolkit: used
// where the desktop's chooser (the portal) does not answer. Places on the
// left (home, music, songs, desktop, the file system, recent folders), the
// folder's listing with folders first and the type filter applied, a typed
// name or path, single or multiple selection, and a save that asks before
// it replaces a file.
//
// GUI thread only; reads folders (small listings, once per change of
// folder); allocates.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace ui::dialogs {

// A type filter: its name and the extensions it lets through (lower case,
// no dot); no extensions: every file.
struct FileKind {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileRequest {
    enum class Mode : std::uint8_t { Open, OpenMany, Save, Folder };
    Mode mode = Mode::Open;
    std::string title;
    std::string ok;                // the confirming button's label
    std::string folder;            // where it starts
    std::string name;              // Save: the proposed file name
    std::vector<FileKind> kinds;   // the first is chosen at first
};

struct Listing {
    std::string name;
    bool folder = false;
};

class FileChooser {
public:
    FileChooser(FileRequest r, std::vector<std::string> recent_folders);

    const FileRequest& request() const { return req_; }
    const std::string& folder() const { return dir_; }
    const std::vector<Listing>& listing() const { return entries_; }
    const std::set<std::string>& chosen() const { return chosen_; }
    const std::string& message() const { return message_; }
    std::string typed;  // the name or path field
    // The places column: label and folder.
    std::vector<std::pair<std::string, std::string>> places() const;

    // Shows a folder (the typed field empties, the choice goes); a folder
    // that cannot be read keeps the one shown and says so.
    void go(const std::string& folder);
    void up();
    void set_kind(std::size_t k);
    std::size_t kind() const { return kind_; }
    // A click on a row: a folder opens on a double click; files are chosen
    // (Ctrl adds or takes away, Shift extends, in a multiple choice).
    void click(std::size_t row, bool double_click, bool ctrl, bool shift);
    // The confirming button or Enter: the chosen paths, or none while the
    // dialog stays (a folder was typed and opened, nothing chosen, a file
    // to replace awaits a second confirm, a name is missing).
    std::optional<std::vector<std::string>> confirm();

private:
    void read();
    bool passes(const std::string& name) const;
    FileRequest req_;
    std::vector<std::string> recent_;
    std::string dir_;
    std::vector<Listing> entries_;
    std::set<std::string> chosen_;
    std::optional<std::size_t> anchor_;
    std::size_t kind_ = 0;
    std::string message_;
    std::string replace_;  // the file a second confirm replaces
};

// One frame of the chooser as a modal window over the main window. Chosen:
// the paths are in `out`; Cancelled: the user closed it.
enum class Outcome : std::uint8_t { Open, Chosen, Cancelled };
Outcome file_dialog(FileChooser& c, Toolkit& kit, const theme::Theme& t, std::vector<std::string>& out);

// The folder part of a typed path: "~" and "~/" start at the home folder;
// a relative path is taken from `base`.
std::string resolve(const std::string& typed, const std::string& base);

}  // namespace ui::dialogs
