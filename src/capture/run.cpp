// The sampling run's registry and its recording thread.
#include "capture/run.hpp"

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <chrono>
#include <map>
#include <system_error>
#include <thread>

#include "audio/record.hpp"
#include "engine/shared.hpp"

namespace tutora_capture {

// Takes error_lock and nothing else, so it may be called with session_lock held, as poll does.
// Calling it with error_lock held would deadlock, which is why retry assigns the error directly.
// The new text replaces the earlier one.
void Live::set_error(std::string text) {
    std::lock_guard g(error_lock);
    error = std::move(text);
}

namespace {

// Doubles as a marker: retry clears an error only when its text starts with this prefix, so every
// message about an unwritten take has to begin with it.
constexpr const char* TAKE_FAILED = "Could not save a take: ";
// Limit on the frames copied in one poll. After a long stall the older frames are skipped instead
// of being worked through.
constexpr std::uint64_t MOST_PER_POLL = 61440;

// The lock guards the map, not the runs in it. A run's thread holds its own reference to its Live,
// so erasing an entry doesn't destroy a run that is still finishing.
struct Registry {
    std::mutex lock;
    std::map<std::uint64_t, std::shared_ptr<Live>> runs;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string shortest(float v) {
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

// A take waiting to be written.
struct Pending {
    Take take;
    std::string name;
};

class Recording {
public:
    Recording(std::shared_ptr<Live> live, std::shared_ptr<engine::Shared> shared,
              std::shared_ptr<record::Recorder> recorder, MidiOpen open)
        : live_(std::move(live)), shared_(std::move(shared)), recorder_(std::move(recorder)), open_(std::move(open)) {}

    void body() {
        pthread_setname_np(pthread_self(), "tutora-sample");
        Live& live = *live_;
        std::string midi_out;
        // L and R are slot indices within one interleaved ring frame, clamped to the last slot.
        // Without a right input, both sides read the left one.
        std::size_t L = 0, R = 0;
        {
            std::lock_guard g(live.session_lock);
            midi_out = live.session.set.midi_out;
            L = std::min<std::size_t>(live.session.set.left, engine::INPUT_SLOTS - 1);
            R = std::min<std::size_t>(live.session.set.right.value_or(live.session.set.left), engine::INPUT_SLOTS - 1);
        }
        if (!midi_out.empty()) {
            out_ = open_ ? open_(midi_out) : platform::midi::open_output(midi_out, "Tundrel Studio Pro", "tutora-sample");
            if (!out_) live.set_error("Could not open the MIDI output " + midi_out);
        }
        // Starting at the current write counter means that sound captured before the run began is
        // not fed to the session.
        std::uint64_t P = shared_->input_written.load(std::memory_order_acquire);
        live.heard.store(P, std::memory_order_release);
        std::vector<float> left, right;
        left.reserve(4096);
        right.reserve(4096);
        std::vector<Event> events;
        unsigned polls = 0;
        while (!live.stop.load(std::memory_order_acquire)) {
            left.clear();
            right.clear();
            const std::uint64_t N = shared_->input_written.load(std::memory_order_acquire);
            // S is the first frame to read. With P = 1000 and N = 100000 it becomes 38560, and the
            // frames between are dropped.
            const std::uint64_t S = std::max(P, N > MOST_PER_POLL ? N - MOST_PER_POLL : 0);
            const float* ring = shared_->input_ring.data();
            // A ring smaller than its full size is not read at all; the block stays empty, poll is
            // not called and the position still moves on.
            if (shared_->input_ring.size() >= engine::RING_FRAMES * engine::INPUT_SLOTS)
                for (std::uint64_t f = S; f < N; ++f) {
                    const float* slots = ring + (f % engine::RING_FRAMES) * engine::INPUT_SLOTS;
                    left.push_back(slots[L]);
                    right.push_back(slots[R]);
                }
            // A block refused for its rate is passed over by setting P to N, and the longer sleep
            // slows the loop until the device rate fits again.
            if (!left.empty() && !poll(left, right, events)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                P = N;
                live.heard.store(P, std::memory_order_release);
                continue;
            }
            // Takes that found the folder unwritable are tried again every second.
            if (!pending_.empty() && ++polls % 125 == 0) retry();
            P = N;
            live.heard.store(P, std::memory_order_release);
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        if (out_) {
            std::uint8_t channel = 1;
            {
                std::lock_guard g(live.session_lock);
                channel = live.session.set.channel;
            }
            // Control change 123 with value 0 is MIDI's "all notes off", so a note still sounding
            // when the run is stopped doesn't hang on the instrument.
            const std::uint8_t off[3] = {static_cast<std::uint8_t>(0xB0 + channel_nibble(channel)), 123, 0};
            out_->send(off, 3);
        }
        // One last attempt at the kept takes comes before the session is saved and before the
        // remaining ones are counted as lost.
        retry();
        save_session();
        if (!pending_.empty())
            live.set_error(std::string(TAKE_FAILED) + "the folder could not be written, and " +
                           std::to_string(pending_.size()) +
                           (pending_.size() == 1 ? " take was" : " takes were") + " lost when the run stopped.");
        out_.reset();
        // Set last, after the files are written and the MIDI port is closed, so a reader that sees
        // it knows the thread has finished that work.
        live.ended.store(true, std::memory_order_release);
    }

private:
    // One block of input; false when it was dropped for a wrong rate.
    bool poll(const std::vector<float>& left, const std::vector<float>& right, std::vector<Event>& events) {
        Live& live = *live_;
        const auto r = static_cast<float>(recorder_->device_rate.load(std::memory_order_relaxed));
        {
            std::lock_guard g(live.session_lock);
            Session& s = live.session;
            // A rate of zero or below counts as not known, and a difference of up to 1 Hz is
            // tolerated. Once a step has a file the rate may no longer change, because all takes
            // share the session's one rate.
            if (r > 0 && std::fabs(r - s.sr) > 1.0f) {
                const bool has_takes =
                    std::any_of(s.steps.begin(), s.steps.end(), [](const Step& st) { return st.file.has_value(); });
                if (has_takes) {
                    live.set_error("The input runs at " + shortest(r) + " Hz but this session was recorded at " +
                                   shortest(s.sr) + " Hz: set the interface back");
                    return false;
                }
                // The floor measurement starts over with 2.5 seconds at the new rate, for example
                // 110250 frames at 44100 Hz.
                if (s.phase.name == Phase::Floor) s.phase.left = static_cast<std::uint64_t>(r * 2.5f);
                s.sr = r;
            }
        }
        {
            std::lock_guard g(live.session_lock);
            live.session.feed(left, right, events);
        }
        // Events are handled after session_lock is released: write and store lock it again, and
        // std::mutex is not recursive.
        for (Event& e : events) {
            if (auto* m = std::get_if<Midi>(&e)) {
                if (out_) out_->send(m->bytes.data(), m->bytes.size());
            } else {
                write(std::move(std::get<Take>(e)));
            }
        }
        events.clear();
        return true;
    }

    // Copies what it needs under session_lock and writes the file without it, so a slow disk
    // doesn't block others who want the session.
    void write(Take take) {
        Live& live = *live_;
        fs::path folder;
        std::string name;
        std::uint32_t rate = 0;
        {
            std::lock_guard g(live.session_lock);
            folder = live.session.folder;
            name = live.session.file_name(take);
            rate = static_cast<std::uint32_t>(live.session.sr);
        }
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::string error = ec ? ec.message() : write_wav24(folder / name, take.channels, rate);
        if (!error.empty()) {
            // Kept, not lost: written again when the folder takes it.
            std::erase_if(pending_, [&](const Pending& p) { return p.take.step == take.step; });
            pending_.push_back({std::move(take), std::move(name)});
            live.set_error(TAKE_FAILED + error + ". The take is kept and written as soon as the folder can be written.");
            live.unsaved.store(pending_.size(), std::memory_order_release);
            return;
        }
        // The step is marked as stored after its file has been written, so the session doesn't
        // name a take that failed to write.
        store(take, std::move(name));
    }

    void store(const Take& take, std::string name) {
        Live& live = *live_;
        std::string error;
        {
            std::lock_guard g(live.session_lock);
            live.session.stored(take, std::move(name));
            error = live.session.save();
            // Lock order is session_lock, then last_lock. Code that needs both has to take them in
            // this order.
            std::lock_guard l(live.last_lock);
            live.last = take.step;
        }
        if (!error.empty()) live.set_error("Could not save the session: " + error);
    }

    // Writes the kept takes whose steps have not been recorded again since.
    void retry() {
        if (pending_.empty()) return;
        Live& live = *live_;
        fs::path folder;
        std::uint32_t rate = 0;
        {
            std::lock_guard g(live.session_lock);
            folder = live.session.folder;
            rate = static_cast<std::uint32_t>(live.session.sr);
            // Drops kept takes whose step has received a file in the meantime, since writing them
            // would replace the newer recording, and those whose step index is out of range.
            std::erase_if(pending_, [&](const Pending& p) {
                return p.take.step >= live.session.steps.size() || live.session.steps[p.take.step].file.has_value();
            });
        }
        std::string error;
        for (auto it = pending_.begin(); it != pending_.end();) {
            std::error_code ec;
            fs::create_directories(folder, ec);
            error = ec ? ec.message() : write_wav24(folder / it->name, it->take.channels, rate);
            // The first failure ends the round; this take and those after it stay in the list for
            // the next attempt.
            if (!error.empty()) break;
            store(it->take, std::move(it->name));
            it = pending_.erase(it);
        }
        {
            std::lock_guard g(live.error_lock);
            if (pending_.empty()) {
                // Clears just messages about takes, so an error that store reported while saving
                // the session stays visible.
                if (live.error && live.error->starts_with(TAKE_FAILED)) live.error.reset();
            } else if (!error.empty()) {
                live.error = TAKE_FAILED + error + ". " + std::to_string(pending_.size()) +
                             (pending_.size() == 1 ? " take is" : " takes are") +
                             " kept and written as soon as the folder can be written.";
            }
        }
        live.unsaved.store(pending_.size(), std::memory_order_release);
    }

    void save_session() {
        Live& live = *live_;
        std::string error;
        {
            std::lock_guard g(live.session_lock);
            error = live.session.save();
        }
        if (!error.empty()) live.set_error("Could not save the session: " + error);
    }

    std::shared_ptr<Live> live_;
    std::shared_ptr<engine::Shared> shared_;
    std::shared_ptr<record::Recorder> recorder_;
    MidiOpen open_;
    // Null when the session names no MIDI output or the port could not be opened; the run then
    // records without sending notes.
    std::unique_ptr<platform::midi::Output> out_;
    std::vector<Pending> pending_;
};

}  // namespace

std::shared_ptr<Live> run(std::uint64_t key, Session session, std::shared_ptr<engine::Shared> shared,
                          std::shared_ptr<record::Recorder> recorder, MidiOpen open) {
    auto live = std::make_shared<Live>(std::move(session));
    {
        Registry& r = registry();
        std::lock_guard g(r.lock);
        // A new key creates an empty slot here. An earlier run is told to stop but not waited for,
        // so both threads can overlap briefly.
        auto& slot = r.runs[key];
        if (slot) slot->stop.store(true, std::memory_order_release);
        slot = live;
    }
    try {
        // The detached thread owns the Recording through the captured pointer. Nobody joins it;
        // its end shows in Live::ended.
        std::thread([rec = std::make_shared<Recording>(live, std::move(shared), std::move(recorder), std::move(open))] {
            rec->body();
        }).detach();
    } catch (const std::system_error&) {
        // Nothing is recorded; the run is still there to be stopped.
    }
    return live;
}

// Returns without waiting. The key is free at once, while the thread may still be writing its last
// takes and the session.
void stop(std::uint64_t key) {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    const auto it = r.runs.find(key);
    if (it == r.runs.end()) return;
    it->second->stop.store(true, std::memory_order_release);
    r.runs.erase(it);
}

// Hands out a shared reference, so the caller's Live stays valid even if the run is stopped right
// afterwards.
std::shared_ptr<Live> running(std::uint64_t key) {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    const auto it = r.runs.find(key);
    return it == r.runs.end() ? nullptr : it->second;
}

}  // namespace tutora_capture
