// A file chooser while it is asked: the desktop's through the portal (its
// answer polled each frame), else our own drawn as a modal window; the
// places that ask for a file outside the File menu use it.
//
// GUI thread only; nothing here waits on the desktop. Allocates.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/file_dialog.hpp"

namespace platform::dialogs {
class Ask;
struct Request;
}

namespace ui::dialogs {

struct Asked {
    FileRequest request;
    std::shared_ptr<platform::dialogs::Ask> ask;  // the desktop's chooser while it is asked
    std::optional<FileChooser> own;               // ours, when the desktop has none
};

// Starts asking: the desktop first when `use_portal`, else ours at once.
Asked ask(FileRequest r, bool use_portal, std::vector<std::string> recent_folders);
// One frame: Open while it shows (or the desktop has not answered), Chosen
// with the paths in `out`, or Cancelled. The desktop's refusal to answer
// turns into our own chooser.
Outcome poll(Asked& a, Toolkit& kit, const theme::Theme& t, std::vector<std::string>& out);

// The portal's form of a request.
platform::dialogs::Request portal_request(const FileRequest& r);

}  // namespace ui::dialogs
