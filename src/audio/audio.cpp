/*
 * Lists the host's devices and runs each opened stream from a thread of its own. That thread opens
 * the stream, reports the outcome to its starter through a `Shot`, then sleeps on a `Signal` until
 * the owner releases the stream. The output thread moves the engine into the data callback, so the
 * engine lives and ends with the stream; the input callback feeds the recorder and the shared
 * ring. `start` blocks for its outcome, while `start_input` returns a receiver to poll or wait on.
 * A stream keeps the host it was started with, so a later `set_host` does not touch it.
 */
#include "audio/audio.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "audio/record.hpp"
#include "engine/engine.hpp"
#include "engine/shared.hpp"
#include "platform/threads/thread_policy.hpp"

namespace audio {

using platform::audio::Host;

// ------------------------------------------------------------------ the host

namespace {

// Guards the pointer alone; callers work on the host through their own shared copy after the lock
// is dropped.
std::mutex g_host_lock;
std::shared_ptr<Host> g_host;

DevInfo to_info(const platform::audio::Device& d) { return DevInfo{d.name, d.rate, d.outputs, d.inputs, d.id}; }

std::vector<DevInfo> list(Host& h) {
    std::string error;
    auto devices = h.devices(&error);
    std::vector<DevInfo> out;
    if (!error.empty()) return out;
    out.reserve(devices.size());
    for (const auto& d : devices) out.push_back(to_info(d));
    return out;
}

std::optional<DevInfo> find(Host& h, std::uint32_t id) {
    for (auto& d : list(h))
        if (d.id == id) return d;
    return std::nullopt;
}

// Finds the id's position in one listing and takes the entry at that position from a second one.
// If a device ahead of it vanished in between, the position holds another name or lies past the
// end, and the caller is told to try again. Two devices of the same name are not told apart by
// this check.
Result<platform::audio::Device> layer_device_on(Host& h, const DevInfo& d) {
    using R = Result<platform::audio::Device>;
    const auto ids = [&] {
        std::vector<std::uint32_t> v;
        for (const auto& e : list(h)) v.push_back(e.id);
        return v;
    }();
    const auto at = std::find(ids.begin(), ids.end(), d.id);
    if (at == ids.end()) return R::fail(d.name + " is no longer connected");
    const auto i = std::size_t(at - ids.begin());
    std::string error;
    auto devices = h.devices(&error);
    if (!error.empty()) return R::fail(error);
    if (i >= devices.size() || devices[i].name != d.name) return R::fail(d.name + ": the device list changed, try again");
    return R::ok(devices[i]);
}

// A rate a stream can be opened at: at least 1 Hz, and one that fits the
// stream configuration's 32-bit integer.
bool usable_rate(double rate) { return std::isfinite(rate) && rate >= 1.0 && rate < 4294967296.0; }

std::string play_failure(const platform::audio::PlayError& e) {
    if (e.device_gone) return "the device associated with the stream is no longer available";
    return "A backend-specific error has occurred: " + e.text;
}

// Errors of a running stream go to standard error with the direction's
// prefix; a stream that stopped for good is marked lost.
platform::audio::ErrorFn stream_errors(const char* prefix, std::shared_ptr<std::atomic<bool>> lost) {
    // The closure shares ownership of the flag, so a late error from the stream never writes to a
    // flag that has gone. An error that did not stop the stream is only printed.
    return [prefix, lost](const std::string& what, bool stopped) {
        std::fprintf(stderr, "%s: %s\n", prefix, what.c_str());
        if (stopped) lost->store(true);
    };
}

// Builds a stream with `open` and starts it; null with the failure text
// for the user when either step fails.
template <class Open>
std::unique_ptr<platform::audio::Stream> open_and_play(const std::string& name, Open&& open, std::string& failure) {
    std::string error;
    auto stream = open(&error);
    if (!stream) {
        failure = "Could not open " + name + ": " + error;
        return nullptr;
    }
    // The play result tests true on failure, the reverse of `Result`. The stream is closed before
    // the text is made.
    if (auto e = stream->play()) {
        stream.reset();
        failure = play_failure(e);
        return nullptr;
    }
    return stream;
}

std::string lost_status(const std::string& name) { return name + " stopped: the device is no longer available"; }

void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

// A name of their own, as the input receiver's slot derives from a shot.
namespace device_shot {

// One message from a device thread to its starter. The starter learns when
// the thread ended without sending; the thread learns when nobody waits.
template <class T>
struct Shot {
    std::mutex lock;
    std::condition_variable cv;
    std::optional<T> value;
    // Set when the sender is destroyed, even after a successful send, so waiters must look at
    // `value` first.
    bool sender_gone = false;
    // Set under the lock by a receiver that has taken the value or given up; a later send is then
    // refused.
    bool receiver_gone = false;
};

template <class T>
class ShotSender {
public:
    explicit ShotSender(std::shared_ptr<Shot<T>> s) : s_(std::move(s)) {}
    ShotSender(ShotSender&&) noexcept = default;
    // Also runs while an exception unwinds the thread, which is what wakes a starter whose thread
    // died. A moved-from sender holds no shot and reports nothing.
    ~ShotSender() {
        if (!s_) return;
        std::lock_guard<std::mutex> g(s_->lock);
        s_->sender_gone = true;
        s_->cv.notify_all();
    }
    // False (the value handed back untouched) when nobody waits any more.
    bool send(T& v) {
        // The check and the store share one lock, so a value is either refused here or left where
        // the departing receiver will find it.
        std::lock_guard<std::mutex> g(s_->lock);
        if (s_->receiver_gone) return false;
        s_->value.emplace(std::move(v));
        s_->cv.notify_all();
        return true;
    }
    bool send(T&& v) { return send(v); }

private:
    std::shared_ptr<Shot<T>> s_;
};

}  // namespace device_shot

using device_shot::Shot;
using device_shot::ShotSender;

// The Auto host is made on first use, unless `set_host` put another in place before. The returned
// copy keeps its host alive after a replacement.
std::shared_ptr<Host> host() {
    std::lock_guard<std::mutex> g(g_host_lock);
    if (!g_host) g_host = platform::audio::host(platform::audio::Kind::Auto);
    return g_host;
}

// Setting null makes the next `host()` call create the Auto host again.
void set_host(std::shared_ptr<Host> h) {
    std::lock_guard<std::mutex> g(g_host_lock);
    g_host = std::move(h);
}

namespace ca {

std::vector<std::uint32_t> device_ids() {
    std::vector<std::uint32_t> ids;
    for (const auto& d : list(*host())) ids.push_back(d.id);
    return ids;
}

std::vector<DevInfo> devices() { return list(*host()); }

std::optional<DevInfo> info(std::uint32_t id) { return find(*host(), id); }

std::uint32_t channels(std::uint32_t id, Scope scope) {
    auto d = info(id);
    if (!d) return 0;
    return scope == Scope::Output ? d->outputs : d->inputs;
}

std::optional<DevInfo> default_output() {
    auto h = host();
    // One copy of the host serves both calls, so the id is looked up in the list of the host that
    // gave it. A default device that is not listed counts as none.
    auto id = h->default_output();
    return id ? find(*h, *id) : std::nullopt;
}

std::optional<DevInfo> default_input() {
    auto h = host();
    auto id = h->default_input();
    return id ? find(*h, *id) : std::nullopt;
}

}  // namespace ca

Result<platform::audio::Device> layer_device(const DevInfo& d) { return layer_device_on(*host(), d); }

void Signal::raise() {
    std::lock_guard<std::mutex> g(lock);
    // The flag stays set, so a raise that comes before the wait is not lost.
    raised = true;
    cv.notify_all();
}

void Signal::wait() {
    std::unique_lock<std::mutex> lk(lock);
    cv.wait(lk, [&] { return raised; });
}

// ------------------------------------------------------------------ output

namespace {

using StartShot = Shot<Result<std::string>>;

// Runs for the whole life of the stream. Every early return sends its reason first, and the engine
// is destroyed on this thread whichever way it ends.
void output_body(std::shared_ptr<Host> h, DevInfo dev, std::unique_ptr<engine::Engine> eng,
                   std::shared_ptr<std::atomic<bool>> alive, std::shared_ptr<std::atomic<bool>> lost,
                   ShotSender<Result<std::string>> result, std::shared_ptr<Signal> stop) {
    using R = Result<std::string>;
    name_thread("audio-device");
    auto layer = layer_device_on(*h, dev);
    if (!layer) {
        eng.reset();
        result.send(R::fail(layer.error));
        return;
    }
    if (!usable_rate(dev.rate)) {
        eng.reset();
        result.send(R::fail("Could not open " + dev.name + ": the device reports no usable sample rate"));
        return;
    }
    // Drops any fraction, 44100.5 becoming 44100; `usable_rate` has made sure that the value fits.
    const auto device_rate = std::uint32_t(dev.rate);
    const platform::audio::StreamConfig config{dev.outputs, device_rate, 256};
    std::string status = dev.name + " · " + std::to_string(device_rate) + " Hz";

    // Read before the engine is moved into a callback below.
    const std::uint32_t project_rate = eng->plan().project.sample_rate;
    // Project frames per device frame: a 44100 Hz project on a 48000 Hz device steps by 0.91875.
    const double ratio = double(project_rate) / dev.rate;
    platform::audio::OutputFn data;
    if (std::fabs(ratio - 1.0) < 1e-9) {
        // Copies of the data function share this one engine. The local pointer ends with the
        // block, leaving `data` as the owner, which is what lets closing the stream destroy the
        // engine.
        auto cb = std::make_shared<engine::DirectCallback>(
            engine::DirectCallback{std::move(*eng), alive, std::size_t(config.channels)});
        data = [cb](float* out, std::size_t frames, std::size_t channels, std::uint64_t now, std::uint64_t instant) {
            (*cb)(out, frames * channels, now, instant);
        };
    } else {
        status += " (project " + std::to_string(project_rate) + " Hz, converted)";
        engine::ConvertingCallback c{std::move(*eng), alive, std::size_t(config.channels)};
        c.step = ratio;
        auto cb = std::make_shared<engine::ConvertingCallback>(std::move(c));
        data = [cb](float* out, std::size_t frames, std::size_t channels, std::uint64_t now, std::uint64_t instant) {
            (*cb)(out, frames * channels, now, instant);
        };
    }
    eng.reset();  // what is left of it after the move

    std::string failure;
    auto stream = open_and_play(
        dev.name,
        [&](std::string* error) {
            return h->open_output(*layer.value, config, std::move(data), stream_errors("output", lost), error);
        },
        failure);
    if (!stream) {
        result.send(R::fail(failure));
        return;
    }
    // The running stream is the host's audio workgroup: the emulators'
    // threads take its rate and block size for their real-time budget, and
    // go back to the default budget once it has stopped.
    static std::atomic<std::uint64_t> next_workgroup{1};
    // A number of its own for each stream, so that the release below names the workgroup set here.
    const std::uint64_t workgroup = next_workgroup.fetch_add(1);
    // (the block size the device granted, which may not be the one asked for)
    platform::threads::set_workgroup({workgroup, int(device_rate), int(stream->frames())});
    result.send(R::ok(status));  // dropped when nobody waits
    // Sound is made in the data callback; this thread only keeps the stream open until the owner
    // raises the signal.
    stop->wait();
    stream->pause();
    platform::threads::release_workgroup(workgroup);
    stream.reset();  // the engine ends here, with the data callback
}

// A thread that fails unexpectedly ends without reporting; its starter says so.
template <class F, class... A>
void guarded(F f, A&&... a) {
    // An exception leaving a thread's function would end the whole process. By the time it is
    // caught here, unwinding has destroyed the sender, so the starter has been told.
    try {
        f(std::forward<A>(a)...);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "audio: %s\n", e.what());
    }
}

}  // namespace

Output& Output::operator=(Output&& o) noexcept {
    if (this != &o) {
        // The old stream must be stopped and joined first: assigning over a thread that is still
        // joinable terminates the program.
        release();
        thread_ = std::move(o.thread_);
        stop_ = std::move(o.stop_);
        status_ = std::move(o.status_);
        name_ = std::move(o.name_);
        alive_ = std::move(o.alive_);
        lost_ = std::move(o.lost_);
    }
    return *this;
}

Output::~Output() { release(); }

void Output::release() {
    // Cleared before the thread is woken, so the callback can see that it may no longer render
    // while the stream is still closing.
    if (alive_) alive_->store(false, std::memory_order_seq_cst);
    if (stop_) stop_->raise();
    stop_.reset();
    // Blocks until the stream is closed and the engine destroyed. A second call, or one on a
    // moved-from object, finds nothing left to do.
    if (thread_.joinable()) thread_.join();
}

std::string Output::status() const { return lost() ? lost_status(name_) : status_; }

bool Output::running() const { return alive_ && alive_->load() && !lost(); }

Result<Output> start(DevInfo dev, engine::Engine&& engine) {
    using R = Result<Output>;
    auto eng = std::make_unique<engine::Engine>(std::move(engine));
    auto alive = std::make_shared<std::atomic<bool>>(true);
    auto lost = std::make_shared<std::atomic<bool>>(false);
    auto stop = std::make_shared<Signal>();
    auto shot = std::make_shared<StartShot>();
    std::thread thread;
    try {
        // The host is fetched on the caller's thread. `dev` is copied, not moved, because its name
        // is needed again for the `Output`. If the thread cannot be created, the closure is
        // destroyed and the engine with it.
        thread = std::thread([h = host(), dev, eng = std::move(eng), alive, lost,
                              result = ShotSender<Result<std::string>>(shot), stop]() mutable {
            guarded(output_body, std::move(h), std::move(dev), std::move(eng), std::move(alive), std::move(lost),
                    std::move(result), std::move(stop));
        });
    } catch (const std::system_error& e) {
        return R::fail(e.what());
    }
    std::unique_lock<std::mutex> lk(shot->lock);
    shot->cv.wait(lk, [&] { return shot->value.has_value() || shot->sender_gone; });
    // No value after the wait means that the sender went away without reporting.
    if (!shot->value) {
        shot->receiver_gone = true;
        lk.unlock();
        thread.detach();  // left to end on its own
        return R::fail("audio thread ended");
    }
    Result<std::string> outcome = std::move(*shot->value);
    shot->receiver_gone = true;
    // Must come before the join: the ending thread takes this lock in the sender's destructor, and
    // joining with it held would deadlock.
    lk.unlock();
    if (!outcome) {
        thread.join();
        return R::fail(std::move(outcome.error));
    }
    Output out;
    out.thread_ = std::move(thread);
    out.stop_ = std::move(stop);
    out.status_ = std::move(*outcome.value);
    out.name_ = dev.name;
    out.alive_ = std::move(alive);
    out.lost_ = std::move(lost);
    return R::ok(std::move(out));
}

// ------------------------------------------------------------------ input

struct InputReceiver::Slot : Shot<Result<Input>> {};

// A struct so that `Input` can name it as a friend and let it fill in the private fields.
struct InputThread {
    static void run(std::shared_ptr<Host> h, DevInfo dev, std::shared_ptr<engine::Shared> shared,
                    std::shared_ptr<record::Recorder> recorder, std::shared_ptr<InputReceiver::Slot> slot) {
        using R = Result<Input>;
        name_thread("audio-input");
        ShotSender<R> result(slot);
        auto layer = layer_device_on(*h, dev);
        if (!layer) {
            result.send(R::fail(layer.error));
            return;
        }
        if (!usable_rate(dev.rate)) {
            result.send(R::fail("Could not open " + dev.name + ": the device reports no usable sample rate"));
            return;
        }
        const std::uint32_t ch = std::min<std::uint32_t>(dev.inputs, std::uint32_t(engine::INPUT_SLOTS));
        const auto device_rate = std::uint32_t(dev.rate);
        const platform::audio::StreamConfig config{ch, device_rate, 0};
        if (recorder) {
            // Stored before the stream opens, so the first buffer already finds them. The count is
            // at least 1 even for a device that reports no inputs.
            recorder->channels.store(std::max<std::uint32_t>(ch, 1));
            recorder->device_rate.store(device_rate);
        }
        auto cb = std::make_shared<InputCallback>(InputCallback{recorder, shared, dev.rate, ch});
        platform::audio::InputFn data = [cb](const float* in, std::size_t frames, std::size_t channels,
                                             std::uint64_t instant) { (*cb)(in, frames * channels, instant); };
        auto lost = std::make_shared<std::atomic<bool>>(false);
        std::string failure;
        auto stream = open_and_play(
            dev.name,
            [&](std::string* error) {
                return h->open_input(*layer.value, config, std::move(data), stream_errors("input", lost), error);
            },
            failure);
        if (!stream) {
            result.send(R::fail(failure));
            return;
        }
        auto stop = std::make_shared<Signal>();
        Input in;
        // `thread_` stays empty here, as the receiver holds the thread and hands it over in
        // `finish`.
        in.stop_ = stop;
        in.status_ = dev.name + " · " + std::to_string(ch) + " in · " + std::to_string(device_rate) + " Hz";
        in.name_ = dev.name;
        in.channels_ = ch;
        in.lost_ = lost;
        auto r = R::ok(std::move(in));
        // Sent as an lvalue, so a refused Input is still whole in `r`; with no thread inside, its
        // destructor merely raises the signal and cannot try to join this very thread.
        if (!result.send(r)) {  // nobody waits any more
            stream.reset();
            return;
        }
        stop->wait();
        stream->pause();
        stream.reset();
    }
};

Input& Input::operator=(Input&& o) noexcept {
    if (this != &o) {
        release();
        thread_ = std::move(o.thread_);
        stop_ = std::move(o.stop_);
        status_ = std::move(o.status_);
        name_ = std::move(o.name_);
        channels_ = o.channels_;
        lost_ = std::move(o.lost_);
    }
    return *this;
}

Input::~Input() { release(); }

void Input::release() {
    // An Input whose thread has not been handed over yet only raises the signal; the joining is
    // then left to the receiver.
    if (stop_) stop_->raise();
    stop_.reset();
    if (thread_.joinable()) thread_.join();
}

std::string Input::status() const { return lost() ? lost_status(name_) : status_; }

bool Input::running() const { return stop_ && !lost(); }

InputReceiver& InputReceiver::operator=(InputReceiver&& o) noexcept {
    if (this != &o) {
        // Settles the old request first, since moving onto a joinable thread terminates the
        // program.
        abandon();
        slot_ = std::move(o.slot_);
        thread_ = std::move(o.thread_);
    }
    return *this;
}

InputReceiver::~InputReceiver() { abandon(); }

void InputReceiver::abandon() {
    if (!slot_) return;
    std::optional<Result<Input>> pending;
    {
        // Marking and taking under one lock leaves two cases: the outcome is already here, or the
        // thread's send will be refused.
        std::lock_guard<std::mutex> g(slot_->lock);
        slot_->receiver_gone = true;
        pending = std::move(slot_->value);
        // A moved-from optional still counts as holding a value, so it is emptied by hand.
        slot_->value.reset();
    }
    if (thread_.joinable()) {
        if (pending) {
            // Must precede the join, because a running input thread waits for exactly this signal.
            // It also happens outside the slot's lock.
            pending.reset();  // an Input stops its thread as it goes
            thread_.join();
        } else {
            thread_.detach();  // still opening: it ends on its own when it finds nobody waiting
        }
    }
    slot_.reset();
}

// Call without the slot's lock, which the ending thread needs. A started Input receives the
// thread, a failed one has it joined here. Dropping the slot marks the outcome as taken, so later
// calls to `try_take` return none.
Result<Input> InputReceiver::finish(Result<Input> r) {
    if (thread_.joinable()) {
        if (r)
            r.value->thread_ = std::move(thread_);
        else
            thread_.join();
    }
    slot_.reset();
    return r;
}

std::optional<Result<Input>> InputReceiver::try_take() {
    if (!slot_) return std::nullopt;
    std::unique_lock<std::mutex> lk(slot_->lock);
    if (slot_->value) {
        Result<Input> r = std::move(*slot_->value);
        slot_->value.reset();
        slot_->receiver_gone = true;
        lk.unlock();
        return finish(std::move(r));
    }
    // Looked at after the value, since a thread that reported a failure and ended has set both.
    if (slot_->sender_gone) {
        lk.unlock();
        return finish(Result<Input>::fail("audio input thread ended"));
    }
    return std::nullopt;
}

Result<Input> InputReceiver::wait() {
    if (!slot_) return Result<Input>::fail("the audio input was already taken");
    {
        std::unique_lock<std::mutex> lk(slot_->lock);
        // The lock is given up after the wait because `try_take` takes it again.
        slot_->cv.wait(lk, [&] { return slot_->value.has_value() || slot_->sender_gone; });
    }
    // Holds a result for certain: the value or the sender's end seen above cannot be undone by the
    // thread, and only this receiver takes it.
    return *try_take();
}

InputReceiver start_input(DevInfo dev, std::shared_ptr<engine::Shared> shared,
                          std::shared_ptr<record::Recorder> recorder) {
    InputReceiver r;
    r.slot_ = std::make_shared<InputReceiver::Slot>();
    try {
        r.thread_ = std::thread([h = host(), dev = std::move(dev), shared = std::move(shared),
                                 recorder = std::move(recorder), slot = r.slot_]() mutable {
            guarded(InputThread::run, std::move(h), std::move(dev), std::move(shared), std::move(recorder),
                    std::move(slot));
        });
    } catch (const std::system_error& e) {
        // The failure is posted as if the thread had reported it, so callers meet it in `try_take`
        // or `wait` like any other.
        std::lock_guard<std::mutex> g(r.slot_->lock);
        r.slot_->value.emplace(Result<Input>::fail(e.what()));
        r.slot_->sender_gone = true;
    }
    return r;
}

// ------------------------------------------------------------------ input buffers

void InputCallback::operator()(const float* samples, std::size_t n, std::uint64_t instant) {
    // Without the shared state nothing is done, and the recorder is not fed either.
    if (!shared) return;
    engine::Shared& s = *shared;
    if (recorder) recorder->push(samples, n, instant, s);

    // The count still excludes this buffer, so it is the number of the frame captured at
    // `instant`. Song position 96000 with 48000 frames written stores 48000; adding that to a
    // frame's number gives its song position. When no position can be had, the previous offset
    // stays.
    if (auto at = s.try_timeline_at(instant, rate))
        s.input_offset.store(*at - std::int64_t(s.input_written.load(std::memory_order_acquire)),
                             std::memory_order_relaxed);

    // At least 1, as it is a loop step and a divisor below, and at most the slots of one ring
    // frame.
    const std::size_t width = channels == 0 ? 1 : std::min<std::size_t>(channels, engine::INPUT_SLOTS);
    s.input_channels.store(std::uint32_t(width), std::memory_order_relaxed);

    // The load here and the store at the end are separate steps, so two streams must not feed the
    // same shared state at once.
    std::uint64_t frame = s.input_written.load(std::memory_order_relaxed);
    if (s.input_ring.size() >= engine::RING_FRAMES * engine::INPUT_SLOTS) {
        float* ring = s.input_ring.data();
        for (std::size_t i = 0; i < n; i += width, ++frame) {
            // A cut-off last frame copies what there is: 5 samples at width 2 make 3 frames, the
            // last with one sample.
            const std::size_t take = std::min(width, n - i);
            // Each frame takes a full row of slots whatever the width; slots beyond the width keep
            // their old contents.
            float* slots = ring + (frame % engine::RING_FRAMES) * engine::INPUT_SLOTS;
            std::copy(samples + i, samples + i + take, slots);
        }
    } else {
        // Without a ring of full size the frames are still counted, rounded up as in the loop, so
        // the offset stays in step.
        frame += (n + width - 1) / width;
    }
    // Published after the samples, so a reader that loads the count with acquire also sees the
    // frames it covers.
    s.input_written.store(frame, std::memory_order_release);
}

}  // namespace audio
