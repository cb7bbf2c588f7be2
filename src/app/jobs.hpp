// Results of background work. Every worker thread sends exactly one `Job`
// over the application's job channel and ends; the frame loop applies what
// has arrived once per frame (`App::take_jobs`), on the GUI thread, in
// arrival order. The channel is unbounded and receiving never waits, so a
// frame never waits for a worker.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bounce/bounce.hpp"
#include "edit/session.hpp"
#include "engine/shared.hpp"
#include "export/job.hpp"
#include "fx/insert_state.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/padmora/params.hpp"
#include "model/model.hpp"

namespace app {

namespace job {

// Decoded audio or the decoder's message.
using AudioResult = std::variant<std::shared_ptr<const model::Audio>, std::string>;
// The tempo analysis of an imported loop.
struct Analysis {
    double bpm = 0;
    std::vector<std::int64_t> slices;
};
// An audio file imported onto a track (or the selected one when none).
struct Imported {
    std::optional<std::size_t> target;
    std::int64_t start = 0;
    std::string path;
    AudioResult result;
    std::optional<Analysis> analysis;
};
// A file decoded for listening in the browser, with the number of the
// preview it was asked for (a later click replaces an earlier decode).
struct Preview {
    AudioResult result;
    std::uint64_t serial = 0;
};
// The browser's walk of a folder: every audio file found below it.
struct Listed {
    std::string folder;
    std::vector<std::string> files;
};
// An insert state built on a worker (the convolution reverb's kernel) for
// the state key it was asked for; the reason when it could not be built.
struct FxBuilt {
    std::uint64_t insert = 0;
    std::string key;
    std::unique_ptr<insert::FxState> state;
    std::string error;
};
// A time-stretched render of a clip that follows the song tempo.
struct Stretched {
    std::shared_ptr<const model::Audio> render;
    std::uint64_t key = 0;
};
// The running state of a hosted plug-in, built on an "au-load" thread, with
// the state key it was built for and its track or insert id. An insert's
// state is none when its plug-in did not load.
struct InstReady {
    std::string key;
    std::uint64_t id = 0;
    std::unique_ptr<instrument::InstState> state;
};
struct FxReady {
    std::string key;
    std::uint64_t id = 0;
    std::unique_ptr<insert::FxState> state;
};
}  // namespace job

// Results of the editing layer's loader and decoder threads are applied
// through the session (`Session::apply_loaded`, `apply_imported`).
namespace job {
// A finished export: the written paths or the failure, and whether it was
// meant for SoundCloud.
struct Exported {
    exporter::Result result;
    bool soundcloud = false;
    std::string missing;  // the note on parts written as silence, empty when none
};
// The captures of an offline bounce and the choices it was made with.
struct Bounced {
    std::vector<engine::Capture> captures;
    bounce::Request request;
};
// A sample decoded for a Plyra sampler or a Padmora pad (none: the pad is chosen when it arrives).
struct SampleLoaded {
    std::optional<std::uint8_t> pad;
    std::uint64_t track = 0;
    std::string path;
    AudioResult result;
};
// The samples of a kit preset decoded for a Padmora track: each pad's note,
// file and settings with its audio or the reason it could not be read.
struct KitLoaded {
    std::uint64_t track = 0;
    std::string key, name;
    struct Pad {
        std::uint8_t note = 0;
        std::string path;
        sampler::Pad settings;
        AudioResult result;
    };
    std::vector<Pad> pads;
};
// The renders of a freeze, one per track.
struct Frozen {
    std::vector<engine::Capture> captures;
};
}  // namespace job

using Job = std::variant<job::Imported, job::Preview, job::Stretched, LoadedProject,
                         Imported, job::InstReady, job::FxReady, job::FxBuilt, job::Exported, job::Bounced,
                         job::Frozen, job::Listed, job::SampleLoaded, job::KitLoaded>;

// The unbounded many-senders, one-receiver channel of jobs.
class JobChannel {
public:
    // Never blocks for long; a job sent after the receiver went is dropped.
    void send(Job j) {
        std::lock_guard lock(lock_);
        ++sent_;
        if (closed_) return;
        items_.push_back(std::move(j));
    }
    // How many jobs have been sent in all, taken or not: what a caller
    // waits on to know that a worker it started has finished.
    std::uint64_t sent() {
        std::lock_guard lock(lock_);
        return sent_;
    }
    // The oldest job that has arrived, without waiting.
    std::optional<Job> try_receive() {
        std::lock_guard lock(lock_);
        if (items_.empty()) return std::nullopt;
        Job j = std::move(items_.front());
        items_.pop_front();
        return j;
    }
    // The receiver is gone: later sends are dropped.
    void close() {
        std::lock_guard lock(lock_);
        closed_ = true;
        items_.clear();
    }

private:
    std::mutex lock_;
    std::deque<Job> items_;
    bool closed_ = false;
    std::uint64_t sent_ = 0;
};

}  // namespace app
