/*
 * Asks for files by one of two routes kept in an Asked: ask fills either the desktop's request or
 * our own chooser, and the caller runs poll each frame until it returns something other than Open.
 * When the desktop is unavailable, poll builds our chooser from the kept request and draws it in
 * the same frame.
 */
#include "ui/dialogs/chooser.hpp"

#include "platform/dialogs/portal.hpp"

namespace ui::dialogs {

platform::dialogs::Request portal_request(const FileRequest& r) {
    using Mode = FileRequest::Mode;
    platform::dialogs::Request q;
    q.kind = r.mode == Mode::Save     ? platform::dialogs::Request::Kind::Save
             : r.mode == Mode::Folder ? platform::dialogs::Request::Kind::Folder
                                      : platform::dialogs::Request::Kind::Open;
    q.title = r.title;
    q.multiple = r.mode == Mode::OpenMany;
    q.folder = r.folder;
    q.name = r.name;
    for (const auto& k : r.kinds) {
        platform::dialogs::Filter f{k.name, {}};
        // The extension "wav" becomes the pattern "*.wav"; a kind without extensions becomes "*",
        // which lets every file through.
        for (const auto& e : k.extensions) f.patterns.push_back("*." + e);
        if (f.patterns.empty()) f.patterns.push_back("*");
        q.filters.push_back(std::move(f));
    }
    return q;
}

Asked ask(FileRequest r, bool use_portal, std::vector<std::string> recent_folders) {
    Asked a;
    a.request = std::move(r);
    if (use_portal) a.ask = std::make_shared<platform::dialogs::Ask>(portal_request(a.request));
    else a.own.emplace(a.request, std::move(recent_folders));
    return a;
}

Outcome poll(Asked& a, Toolkit& kit, const theme::Theme& t, std::vector<std::string>& out) {
    if (a.ask) {
        const auto answer = a.ask->poll();
        using S = platform::dialogs::Answer::Status;
        if (answer.status == S::Unavailable) {
            a.ask.reset();
            a.own.emplace(a.request, std::vector<std::string>{});
        } else if (answer.status == S::Waiting) {
            return Outcome::Open;
        } else {
            // The answer is a local copy, so the request can be dropped before its paths are read.
            a.ask.reset();
            if (answer.status != S::Chosen) return Outcome::Cancelled;
            out = answer.paths;
            return Outcome::Chosen;
        }
    }
    // With neither chooser left, as after a desktop answer was taken, a further poll reads as a
    // cancel.
    if (!a.own) return Outcome::Cancelled;
    return file_dialog(*a.own, kit, t, out);
}

}  // namespace ui::dialogs
