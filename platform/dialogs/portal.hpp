// The desktop's own file chooser through the XDG desktop portal (D-Bus):
// one request at a time, answered on a thread of its own so that the frame
// loop never waits for the desktop or the user. Where no portal answers (a
// bare X server, no session bus) the answer says so and the window shows a
// chooser of its own instead.
//
// Thread rule: `ask` and `poll` run on the GUI thread; the request's D-Bus calls run on
// the thread `ask` starts. Allocates.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::dialogs {

struct Filter {
    std::string name;                   // "Audio files"
    std::vector<std::string> patterns;  // "*.wav"
};

struct Request {
    enum class Kind : std::uint8_t { Open, Save, Folder };
    Kind kind = Kind::Open;
    std::string title;
    bool multiple = false;        // Open: several files may be chosen
    std::string folder;           // where it starts (empty: the desktop's choice)
    std::string name;             // Save: the name it proposes
    std::vector<Filter> filters;  // Open and Save
};

struct Answer {
    enum class Status : std::uint8_t { Waiting, Chosen, Cancelled, Unavailable };
    Status status = Status::Waiting;
    std::vector<std::string> paths;  // Chosen: local paths, at least one
    std::string error;               // Unavailable: why
};

// One request to the portal; dropping it lets the thread finish alone.
class Ask {
public:
    explicit Ask(const Request& r);
    ~Ask();
    Ask(const Ask&) = delete;
    Ask& operator=(const Ask&) = delete;
    // The answer so far; Waiting until the desktop answers.
    Answer poll() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// Whether a session bus can be reached at all (DBUS_SESSION_BUS_ADDRESS
// set, or the user's bus socket present); without one no request is made.
bool session_bus_present();

}  // namespace platform::dialogs
