// The user's side of a problem report: the dialog's state, the record a
// report consists of, its package and upload through curl on a worker, the
// report saved as a file, and the memory of which logged trouble has been
// dealt with. Nothing here leaves the machine until `start_send` is called,
// which only the dialog's send button (or a test start-up aimed at this
// machine) does.
//
// GUI thread (the dialog and the prompt); the upload runs on a detached
// worker that reports through a one-shot channel, and the process-wide slots
// are guarded by their locks. Allocates; never on the audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "care/report.hpp"
#include "care/report_plugins.hpp"
#include "json/value.hpp"

namespace report {

inline constexpr const char* APP_VERSION = "0.9.8";
// Where reports go when neither the settings nor TDL_REPORT_URL say otherwise.
inline constexpr const char* DEFAULT_ENDPOINT = "https://reports.tundrel.app/report/";
inline constexpr const char* SUPPORT_EMAIL = "support@tundrel.app";
// A compressed project larger than this is left out of an upload.
inline constexpr std::size_t PROJECT_CAP = std::size_t{6} << 20;

// The outcome of one upload: success, or the message to show.
struct Sent {
    bool ok = false;
    std::string message;
};

// A one-shot channel from the upload thread to the dialog.
class Upload {
public:
    void put(Sent s) {
        std::lock_guard l(lock_);
        result_ = std::move(s);
    }
    std::optional<Sent> poll() {
        std::lock_guard l(lock_);
        auto r = std::move(result_);
        result_.reset();
        return r;
    }

private:
    std::mutex lock_;
    std::optional<Sent> result_;
};

struct Dialog {
    std::shared_ptr<Upload> sending;  // set while an upload runs
    std::string id;
    std::string what;   // the user's description
    std::string email;  // optional address for an answer
    std::optional<Event> event;
    std::optional<std::string> preview;
    std::optional<std::string> error;
    bool include_logs = true, include_system = true, include_plugins = true, include_project = false;
    bool sent = false;

    // A fresh dialog for an event (none: opened from the Help menu).
    static Dialog make(std::optional<Event> event);
    // "Send report" is enabled: a description with text, or an event.
    bool can_send() const;
};

// A process-wide slot guarded by its lock.
template <class T>
struct Slot {
    std::mutex lock;
    std::optional<T> value;
};
// The open problem-report dialog.
inline Slot<Dialog> DIALOG;
// The event the start-up prompt offers.
inline Slot<Event> PROMPT;
// A test start-up asks for an upload at once (see `auto_send_allowed`).
inline std::atomic<bool> AUTO_SEND{false};
// The prompt's "Don't ask again", taken by the frame loop.
inline std::atomic<bool> DONT_ASK_AGAIN{false};

// Replaces the open dialog with a fresh one for `event`.
void open(std::optional<Event> event);

// "TDL-" + the six date characters ("000000" when `date6` is not six bytes)
// + "-" + five letters of the report alphabet drawn from `seed`.
std::string make_id(std::string_view date6, std::uint64_t seed);

// What the application tells about itself for a report.
struct Facts {
    std::string audio_output;  // the device, or "not running: " + the last error
    std::uint32_t sample_rate = 0;
    std::int64_t latency_frames = 0;
    std::size_t tracks = 0;
    bool live_mode = false;
    std::vector<Plugin> plugins;
    // The project as compact JSON with the home folder taken out; none when
    // it could not be written.
    std::optional<std::string> project_json;
};

// The report record (keys sorted when written).
json::Value build(const Dialog& d, const Facts& f);
// A value's JSON text with the members of every object in byte order of
// their keys; two-space indentation when `pretty`.
std::string to_text(json::Value v, bool pretty);
// zlib at level 6; inflate for the tests and the server side.
std::string compress(std::string_view bytes);
std::optional<std::string> inflate(std::string_view bytes);

// What an upload carries, and the notice when the project was left out.
struct Package {
    std::string report;                  // compressed record
    std::optional<std::string> project;  // compressed project
    std::optional<std::string> notice;
};
Package package(const Dialog& d, const Facts& f);

// The upload address: TDL_REPORT_URL when set, else the setting when not
// empty, else the built-in one.
std::string endpoint(const std::string& setting);
// Only http:// and https:// addresses are used.
bool web_address(std::string_view url);
// Whether an address names this machine (a test server).
bool local_address(std::string_view url);

// Reads curl's outcome: exit status, standard output and error output.
Sent read_answer(int status, std::string_view out, std::string_view err);
// The upload on a thread of its own; returns at once.
std::shared_ptr<Upload> send(std::string id, std::string report, std::optional<std::string> project, std::string url);
// The send button: packages the report and starts the upload.
void start_send(Dialog& d, const Facts& f, const std::string& url);
// Once a frame while an upload runs: true while it still runs. Success
// marks the logged trouble as seen and notes the id in the log; failure
// keeps everything the user typed and ticked, with the message in `error`.
bool poll(Dialog& d);
// "Show what will be sent": the record as indented text (no project).
void show_preview(Dialog& d, const Facts& f);
// Saves the record (with the project inside when ticked) to `path` in one
// piece: a reader sees the old file or the whole new one. The error text,
// empty when saved.
std::string save(const Dialog& d, const Facts& f, const std::string& path);

// Records the newest logged event as dealt with ("reported-until.txt").
void mark_seen();
// The event a start-up offers: the newest one not of kind "slow" and newer
// than the mark; none when there is none. When one is found but no prompt
// is allowed, it is marked seen at once.
std::optional<Event> offer(bool prompt_allowed);

}  // namespace report
