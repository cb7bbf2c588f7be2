/*
 * Simulates audio hardware: the host keeps a list of devices, and each stream opened on one runs
 * its data callback from a thread started by play() and ended by pause(). The host and its streams
 * share one Core, where streams enter themselves on construction and leave on destruction, so that
 * step(), take_output() and unplug() can reach them. A paced thread sleeps until the next buffer
 * is due, while a stepped one waits for tokens from step() and keeps its output until it is
 * collected. Where both locks are needed, the Core's is taken before the stream's own.
 */
#include "platform/audio/null.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::audio {

// A name of its own, as the host's core lists its streams.
namespace null_streams {
class NullStream;
}  // namespace null_streams

namespace {

using null_streams::NullStream;

constexpr std::uint32_t DEFAULT_FRAMES = 256;
constexpr std::uint32_t MAX_FRAMES = 8192;
// A paced stream that falls this many buffers behind (a stalled machine)
// starts counting afresh instead of racing to catch up.
constexpr std::uint64_t RESYNC_BUFFERS = 8;

}  // namespace

// Held by shared_ptr from the host and from each stream, so a stream may outlive its host. The raw
// pointers in `streams` are not owned; they stay valid because a stream adds and removes itself
// under `lock`.
struct NullHost::Core {
    std::mutex lock;
    Mode mode = Mode::Paced;
    std::vector<Device> devices;
    Source source;
    std::uint32_t granted = 0;         // frames per callback the device insists on (0: as asked)
    std::vector<NullStream*> streams;  // open streams, in opening order
};

namespace null_streams {

// Exactly one of out_ and in_ is set, as the open functions reject an empty data callback and pass
// an empty function for the other direction; is_output() and one_buffer() rely on this.
class NullStream final : public Stream {
public:
    NullStream(std::shared_ptr<NullHost::Core> core, Device dev, const StreamConfig& c, OutputFn out, InputFn in,
               ErrorFn err, NullHost::Source source, NullHost::Mode mode)
        : core_(std::move(core)),
          dev_(std::move(dev)),
          channels_(c.channels),
          rate_(c.rate),
          frames_(c.frames == 0 ? DEFAULT_FRAMES : std::min(c.frames, MAX_FRAMES)),
          out_(std::move(out)),
          in_(std::move(in)),
          err_(std::move(err)),
          source_(std::move(source)),
          mode_(mode),
          buffer_(std::size_t(frames_) * channels_, 0.0f) {
        std::lock_guard<std::mutex> g(core_->lock);
        core_->streams.push_back(this);
    }

    ~NullStream() override {
        {
            // Leaves the list first, so that step() and unplug() can no longer reach this stream.
            // The lock is released before the thread is joined, since a callback still running may
            // itself need the host's lock to finish.
            std::lock_guard<std::mutex> g(core_->lock);
            auto& v = core_->streams;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
        stop_thread();
    }

    PlayError play() override {
        // Held until playing_ is set: the new thread takes m_ before its first buffer, so even the
        // first callback finds running() true.
        std::unique_lock<std::mutex> lk(m_);
        if (lost_) return {dev_.name + " is not connected", true};
        // Already playing counts as success and leaves the frame count and pending tokens alone.
        if (thread_.joinable()) return {};
        quit_ = false;
        tokens_ = 0;
        frame_ = 0;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error& e) {
            // The device is still there, only the thread is lacking, so device_gone stays false.
            return {e.what(), false};
        }
        playing_.store(true);
        return {};
    }

    void pause() override { stop_thread(); }

    bool running() const override { return playing_.load(); }
    std::uint32_t frames() const override { return frames_; }

    bool is_output() const { return static_cast<bool>(out_); }
    const Device& device() const { return dev_; }

    // Stepped mode: hands out `n` buffers; false when the stream does not play.
    bool give(std::size_t n) {
        std::lock_guard<std::mutex> g(m_);
        if (!thread_.joinable() || quit_ || mode_ != NullHost::Mode::Stepped) return false;
        tokens_ += n;
        // Makes room ahead of time so that the stream's thread need not allocate while it appends.
        // For example, 4 buffers of 256 stereo frames reserve 2048 more floats.
        if (is_output()) captured_.reserve(captured_.size() + n * buffer_.size());
        cv_.notify_all();
        return true;
    }
    void wait_steps() {
        std::unique_lock<std::mutex> lk(m_);
        // quit_ is part of the condition because a stream stopped in mid-step leaves its remaining
        // tokens unused, and the count would then not reach 0.
        done_cv_.wait(lk, [&] { return tokens_ == 0 || quit_; });
    }
    void take_captured(std::vector<float>& out) {
        std::lock_guard<std::mutex> g(m_);
        out.insert(out.end(), captured_.begin(), captured_.end());
        captured_.clear();
    }
    // The device went away: stops; the error callback to call when the
    // stream was playing (empty otherwise).
    ErrorFn lose() {
        // Read before stop_thread(), which clears playing_. A stream that was idle is marked lost
        // without a report.
        const bool was_playing = playing_.load();
        {
            std::lock_guard<std::mutex> g(m_);
            // Not reset anywhere: once its device is unplugged, a stream refuses play() even if
            // the same id is listed again, and a new one must be opened.
            lost_ = true;
        }
        stop_thread();
        return was_playing ? err_ : ErrorFn{};
    }

private:
    void stop_thread() {
        {
            std::lock_guard<std::mutex> g(m_);
            quit_ = true;
            cv_.notify_all();
            done_cv_.notify_all();
        }
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id())
                thread_.detach();  // paused from its own callback: it ends after this buffer
            else
                thread_.join();
        }
        playing_.store(false);
    }

    void run() {
        pthread_setname_np(pthread_self(), "null-audio");
        if (mode_ == NullHost::Mode::Stepped) {
            std::unique_lock<std::mutex> lk(m_);
            for (;;) {
                cv_.wait(lk, [&] { return quit_ || tokens_ > 0; });
                if (quit_) break;
                // The callback runs without m_, so it may call pause() on its own stream, which
                // locks m_.
                lk.unlock();
                one_buffer();
                lk.lock();
                if (is_output()) captured_.insert(captured_.end(), buffer_.begin(), buffer_.end());
                // Counted down only after the samples are stored, so that everything is there for
                // take_output() when step() returns.
                if (--tokens_ == 0) done_cv_.notify_all();
            }
            return;
        }
        using clock = std::chrono::steady_clock;
        // Kept as a fraction and multiplied by k for each deadline, so rounding does not add up.
        // 256 frames at 48000 Hz last 5333333.33 ns, and the third deadline falls at exactly 16
        // ms. The rate is above 0, as check() ensures.
        const double period_ns = double(frames_) * 1e9 / double(rate_);
        auto origin = clock::now();
        std::uint64_t k = 0;
        std::unique_lock<std::mutex> lk(m_);
        while (!quit_) {
            lk.unlock();
            one_buffer();
            ++k;
            auto deadline = origin + std::chrono::nanoseconds(std::int64_t(double(k) * period_ns));
            auto now = clock::now();
            // With 256 frames at 48000 Hz this is about 42.7 ms past the deadline. Smaller delays
            // are made up by running the next buffers without a wait.
            if (now > deadline + std::chrono::nanoseconds(std::int64_t(period_ns * RESYNC_BUFFERS))) {
                origin = now;
                k = 0;
                deadline = now;
            }
            lk.lock();
            // Waiting on the condition instead of sleeping lets pause() end the wait at once.
            cv_.wait_until(lk, deadline, [&] { return quit_; });
        }
    }

    void one_buffer() {
        const std::uint64_t now = now_ns();
        const auto duration = std::uint64_t(double(frames_) * 1e9 / double(rate_));
        if (out_) {
            // A callback that writes nothing, or only part of the buffer, yields silence there
            // instead of the previous block.
            std::fill(buffer_.begin(), buffer_.end(), 0.0f);
            out_(buffer_.data(), frames_, channels_, now, now + duration);
        } else {
            if (source_)
                source_(buffer_.data(), frames_, channels_, frame_);
            else
                std::fill(buffer_.begin(), buffer_.end(), 0.0f);
            // The first frame was captured one buffer ago. The times are unsigned, so a clock
            // still below one buffer's length gives 0 instead of wrapping round.
            in_(buffer_.data(), frames_, channels_, now >= duration ? now - duration : 0);
        }
        frame_ += frames_;
    }

    std::shared_ptr<NullHost::Core> core_;
    Device dev_;
    std::uint32_t channels_, rate_, frames_;
    OutputFn out_;
    InputFn in_;
    ErrorFn err_;
    NullHost::Source source_;
    NullHost::Mode mode_;
    std::vector<float> buffer_;

    // Guards quit_, lost_, tokens_ and captured_. buffer_ and frame_ are used without it by the
    // stream's thread; play() resets frame_ before that thread starts.
    std::mutex m_;
    std::condition_variable cv_, done_cv_;
    std::thread thread_;
    bool quit_ = false;
    bool lost_ = false;
    std::size_t tokens_ = 0;
    std::vector<float> captured_;
    std::uint64_t frame_ = 0;
    std::atomic<bool> playing_{false};
};

}  // namespace null_streams

namespace {

// The result points into the list, so it is good only while the Core's lock is held; the open
// functions copy the device before letting go. With duplicate ids the first entry wins.
const Device* find(const std::vector<Device>& list, std::uint32_t id) {
    for (const auto& d : list)
        if (d.id == id) return &d;
    return nullptr;
}

}  // namespace

Device NullHost::null_device() { return Device{"Null", 48000.0, 2, 2, NULL_ID}; }

NullHost::NullHost(Mode mode) : core_(std::make_shared<Core>()) {
    core_->mode = mode;
    core_->devices.push_back(null_device());
}

NullHost::~NullHost() = default;

NullHost::Mode NullHost::mode() const {
    std::lock_guard<std::mutex> g(core_->lock);
    return core_->mode;
}

std::vector<Device> NullHost::devices(std::string* error) {
    if (error) error->clear();
    std::lock_guard<std::mutex> g(core_->lock);
    return core_->devices;
}

std::optional<std::uint32_t> NullHost::default_output() {
    std::lock_guard<std::mutex> g(core_->lock);
    for (const auto& d : core_->devices)
        if (d.outputs > 0) return d.id;
    return std::nullopt;
}

std::optional<std::uint32_t> NullHost::default_input() {
    std::lock_guard<std::mutex> g(core_->lock);
    for (const auto& d : core_->devices)
        if (d.inputs > 0) return d.id;
    return std::nullopt;
}

namespace {

// Judges by the device as listed now, not by the caller's copy, whose channel counts may be out of
// date; that copy only supplies the name when the id is no longer found.
bool check(const Device* dev, const Device& asked, const StreamConfig& c, bool output, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (!dev) return fail(asked.name + " is not connected");
    const std::uint32_t have = output ? dev->outputs : dev->inputs;
    const char* side = output ? "output" : "input";
    if (c.channels == 0) return fail(std::string("a stream needs at least one ") + side + " channel");
    if (c.channels > have)
        return fail(dev->name + " has " + std::to_string(have) + " " + side + (have == 1 ? " channel" : " channels") +
                    ", not " + std::to_string(c.channels));
    if (c.rate == 0) return fail("the sample rate must be above 0");
    return true;
}

}  // namespace

std::unique_ptr<Stream> NullHost::open_output(const Device& d, const StreamConfig& c, OutputFn data, ErrorFn error_fn,
                                              std::string* error) {
    Device dev;
    Mode mode;
    StreamConfig config = c;
    {
        std::lock_guard<std::mutex> g(core_->lock);
        const Device* found = find(core_->devices, d.id);
        if (!check(found, d, c, true, error)) return nullptr;
        if (!data) {
            if (error) *error = "no data callback was given";
            return nullptr;
        }
        dev = *found;
        mode = core_->mode;
        if (core_->granted) config.frames = core_->granted;
    }
    // Built after the lock is released, because the constructor takes the same non-recursive
    // mutex.
    return std::make_unique<NullStream>(core_, dev, config, std::move(data), InputFn{}, std::move(error_fn), Source{},
                                        mode);
}

std::unique_ptr<Stream> NullHost::open_input(const Device& d, const StreamConfig& c, InputFn data, ErrorFn error_fn,
                                             std::string* error) {
    Device dev;
    Mode mode;
    Source source;
    StreamConfig config = c;
    {
        std::lock_guard<std::mutex> g(core_->lock);
        const Device* found = find(core_->devices, d.id);
        if (!check(found, d, c, false, error)) return nullptr;
        if (!data) {
            if (error) *error = "no data callback was given";
            return nullptr;
        }
        dev = *found;
        mode = core_->mode;
        // Each stream gets its own copy, so a later set_source() does not change inputs already
        // open.
        source = core_->source;
        if (core_->granted) config.frames = core_->granted;
    }
    return std::make_unique<NullStream>(core_, dev, config, OutputFn{}, std::move(data), std::move(error_fn),
                                        std::move(source), mode);
}

void NullHost::set_devices(std::vector<Device> list) {
    std::lock_guard<std::mutex> g(core_->lock);
    // Open streams keep their own copy of the device and play on even if it is absent from the new
    // list; only unplug() stops them.
    core_->devices = std::move(list);
}

void NullHost::grant_frames(std::uint32_t frames) {
    std::lock_guard<std::mutex> g(core_->lock);
    core_->granted = frames;
}

void NullHost::set_source(Source source) {
    std::lock_guard<std::mutex> g(core_->lock);
    core_->source = std::move(source);
}

std::size_t NullHost::step(std::size_t buffers) {
    // Held until all streams are done, so none can be destroyed while `stepped` points to it. A
    // data callback must therefore not call the host during a step.
    std::lock_guard<std::mutex> g(core_->lock);
    std::vector<NullStream*> stepped;
    // All streams get their tokens before any is waited for, so they run side by side. Paused and
    // paced streams refuse and are not counted.
    for (NullStream* s : core_->streams)
        if (s->give(buffers)) stepped.push_back(s);
    for (NullStream* s : stepped) s->wait_steps();
    return stepped.size();
}

std::vector<float> NullHost::take_output() {
    std::lock_guard<std::mutex> g(core_->lock);
    std::vector<float> out;
    // A paused stream still hands over what it has kept; a destroyed one takes its samples with
    // it.
    for (NullStream* s : core_->streams)
        if (s->is_output()) s->take_captured(out);
    return out;
}

void NullHost::unplug(std::uint32_t id) {
    // Holds copies of the callbacks and names, so an owner may destroy its stream while being
    // told.
    std::vector<std::pair<ErrorFn, std::string>> tell;
    {
        std::lock_guard<std::mutex> g(core_->lock);
        auto& v = core_->devices;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Device& d) { return d.id == id; }), v.end());
        for (NullStream* s : core_->streams)
            if (s->device().id == id)
                if (ErrorFn fn = s->lose()) tell.emplace_back(std::move(fn), s->device().name);
    }
    // Told outside the host's lock, so that an owner may look at the host.
    for (auto& [fn, name] : tell) fn(name + " was disconnected", true);
}

}  // namespace platform::audio
