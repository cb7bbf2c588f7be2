// RtAudio back end. Every stream owns its own RtAudio object (RtAudio runs
// one stream per object). RtAudio reports errors by exception from calls made
// on our threads and through a plain error function during a stream's life;
// that function carries no context, so it is routed by thread: errors raised
// inside one of our calls go to that call, errors raised on a stream's I/O
// thread go to that stream. The I/O thread only parks the text in a fixed
// slot; the stream's watcher thread reports it, and pauses the stream when
// the device went away or RtAudio stopped it.
#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/audio/backends.hpp"

namespace platform::audio::detail {

namespace {

// ALSA writes its own diagnostics to stderr while devices are probed.
void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa_once() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&alsa_quiet); });
}

// A JACK client writes to the server's socket; when the server is gone the
// write raises SIGPIPE, which would end the program. Every call into RtAudio
// blocks it on the calling thread (threads that JACK starts meanwhile inherit
// the mask) and swallows one that arrived before unblocking again.
struct NoSigpipe {
    sigset_t pipe{}, old{};
    NoSigpipe() {
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &old);
    }
    ~NoSigpipe() {
        if (!sigismember(&old, SIGPIPE)) {
            sigset_t pending;
            sigemptyset(&pending);
            timespec none{0, 0};
            while (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) &&
                   sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
};

RtAudio::Api to_rt(Api api) {
    switch (api) {
        case Api::Alsa: return RtAudio::LINUX_ALSA;
        case Api::Pulse: return RtAudio::LINUX_PULSE;
        case Api::Jack: return RtAudio::UNIX_JACK;
        case Api::Any: break;
    }
    return RtAudio::UNSPECIFIED;
}

bool compiled(RtAudio::Api api) {
    if (api == RtAudio::UNSPECIFIED) return true;
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

// Device ids: the API in the high half, RtAudio's device index in the low.
std::uint32_t make_id(RtAudio::Api api, unsigned index) { return (std::uint32_t(api) << 16) | (index & 0xFFFF); }
// An id whose high half names no API (another host's device) gives
// UNSPECIFIED: the enum never holds a value outside its list.
RtAudio::Api id_api(std::uint32_t id) {
    const std::uint32_t api = id >> 16;
    return api < RtAudio::NUM_APIS ? RtAudio::Api(api) : RtAudio::UNSPECIFIED;
}
unsigned id_index(std::uint32_t id) { return id & 0xFFFF; }

// Whether a PulseAudio server (or a stand-in for one) can be reached: its
// socket exists. RtAudio's PulseAudio back end writes to stderr whenever it
// fails to connect, so it is not tried without one.
bool pulse_reachable() {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
    std::vector<std::string> places;
    if (const char* p = std::getenv("PULSE_RUNTIME_PATH"); p && *p) places.push_back(std::string(p) + "/native");
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) places.push_back(std::string(x) + "/pulse/native");
    places.push_back("/run/user/" + std::to_string(getuid()) + "/pulse/native");
    places.push_back("/var/run/pulse/native");
    for (const auto& p : places)
        if (access(p.c_str(), F_OK) == 0) return true;
    return false;
}

std::unique_ptr<RtAudio> construct(RtAudio::Api api, std::string* error) {
    try {
        auto rt = std::make_unique<RtAudio>(api);
        rt->showWarnings(false);
        return rt;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return nullptr;
}

// A new RtAudio object for the API, or null with `error` set. For
// UNSPECIFIED: the first compiled API that lists devices, else the first
// that can be used at all.
std::unique_ptr<RtAudio> make_rt(RtAudio::Api api, std::string* error) {
    quiet_alsa_once();
    if (api == RtAudio::LINUX_PULSE && !pulse_reachable()) {
        if (error) *error = "no PulseAudio server is running";
        return nullptr;
    }
    if (api != RtAudio::UNSPECIFIED) {
        if (!compiled(api)) {
            if (error) *error = "this build of RtAudio has no " + RtAudio::getApiDisplayName(api) + " support";
            return nullptr;
        }
        return construct(api, error);
    }
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    std::unique_ptr<RtAudio> first;
    std::string first_error;
    for (RtAudio::Api a : apis) {
        if (a == RtAudio::RTAUDIO_DUMMY || (a == RtAudio::LINUX_PULSE && !pulse_reachable())) continue;
        auto rt = construct(a, first_error.empty() ? &first_error : nullptr);
        if (!rt) continue;
        try {
            if (rt->getDeviceCount() > 0) return rt;
        } catch (const std::exception&) {
            continue;
        }
        if (!first) first = std::move(rt);
    }
    if (!first && error) *error = first_error.empty() ? std::string("RtAudio has no usable audio system") : first_error;
    return first;
}

double nominal_rate(const RtAudio::DeviceInfo& info) {
    if (info.preferredSampleRate > 0) return info.preferredSampleRate;
    if (info.sampleRates.empty()) return 0.0;
    for (unsigned r : info.sampleRates)
        if (r == 48000) return r;
    return info.sampleRates.back();
}

std::vector<Device> list_devices(RtAudio& rt, std::string* error) {
    std::vector<Device> out;
    const RtAudio::Api api = rt.getCurrentApi();
    try {
        const unsigned n = rt.getDeviceCount();
        for (unsigned i = 0; i < n && i <= 0xFFFF; ++i) {
            RtAudio::DeviceInfo info;
            try {
                info = rt.getDeviceInfo(i);
            } catch (const std::exception&) {
                continue;  // a device whose name cannot be read is left out
            }
            if (info.name.empty() && !info.probed) continue;
            out.push_back(Device{info.name, nominal_rate(info), info.outputChannels, info.inputChannels,
                                 make_id(api, i)});
        }
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        out.clear();
    }
    return out;
}

// Texts by which RtAudio's back ends say that a device went away.
bool says_gone(const std::string& text) {
    static const char* const signs[] = {"No such device", "disconnected", "shutting down", "not available",
                                        "no longer", "server is not running"};
    for (const char* s : signs)
        if (text.find(s) != std::string::npos) return true;
    return false;
}

bool says_xrun(const std::string& text) {
    return text.find("underrun") != std::string::npos || text.find("overrun") != std::string::npos ||
           text.find("xrun") != std::string::npos;
}

// One error text handed from a callback thread to the watcher, without
// allocating: 0 empty, 1 being written, 2 full.
struct Slot {
    std::atomic<int> state{0};
    char text[256] = {};
    void post(const std::string& t) {
        int expected = 0;
        if (!state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;  // one is waiting
        const std::size_t n = std::min(t.size(), sizeof text - 1);
        std::memcpy(text, t.data(), n);
        text[n] = '\0';
        state.store(2, std::memory_order_release);
    }
    bool take(std::string& out) {
        if (state.load(std::memory_order_acquire) != 2) return false;
        out.assign(text);
        state.store(0, std::memory_order_release);
        return true;
    }
};

class RtStream;

thread_local RtStream* t_calling = nullptr;  // our call into RtAudio on this thread
thread_local RtStream* t_stream = nullptr;   // the stream whose I/O thread this is

std::mutex g_registry_lock;
std::vector<RtStream*> g_registry;  // open streams

// Opening and closing RtAudio objects, listing their devices and opening
// streams go one thread at a time: two JACK clients coming up at once (an
// input starting while another thread refreshes the device list) can
// deadlock inside libjack. Recursive, as listing may nest inside an open.
// Never taken on an audio thread.
std::recursive_mutex g_enum_lock;
using EnumGuard = std::lock_guard<std::recursive_mutex>;

class RtStream final : public Stream {
public:
    RtStream(std::unique_ptr<RtAudio> rt, Device dev, OutputFn out, InputFn in, ErrorFn err)
        : rt_(std::move(rt)), dev_(std::move(dev)), out_(std::move(out)), in_(std::move(in)), err_(std::move(err)) {
        std::lock_guard<std::mutex> g(g_registry_lock);
        g_registry.push_back(this);
    }

    ~RtStream() override {
        gate_.store(false, std::memory_order_seq_cst);
        {
            std::lock_guard<std::mutex> g(watch_lock_);
            quit_ = true;
            watch_cv_.notify_all();
        }
        if (watcher_.joinable()) watcher_.join();
        EnumGuard listing(g_enum_lock);
        {
            std::lock_guard<std::mutex> g(call_lock_);
            Scope s(this);
            try {
                if (rt_->isStreamRunning()) rt_->abortStream();
                if (rt_->isStreamOpen()) rt_->closeStream();
            } catch (const std::exception&) {
            }
        }
        // RtAudio's JACK back end closes a stream the server dropped on a
        // thread of its own; give it time to finish before the object goes.
        if (closed_by_backend_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (inside_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
        {
            std::lock_guard<std::mutex> g(g_registry_lock);
            g_registry.erase(std::remove(g_registry.begin(), g_registry.end(), this), g_registry.end());
        }
        NoSigpipe quiet;
        rt_.reset();
    }

    // Opens the RtAudio stream; false with `error` set on failure.
    bool open(const StreamConfig& c, std::string* error) {
        std::lock_guard<std::mutex> g(call_lock_);
        Scope s(this);
        const bool output = static_cast<bool>(out_);
        const unsigned index = id_index(dev_.id);
        try {
            if (index >= rt_->getDeviceCount() || rt_->getDeviceInfo(index).name != dev_.name) {
                if (error) *error = dev_.name + " is not connected";
                return false;
            }
        } catch (const std::exception& e) {
            if (error) *error = e.what();
            return false;
        }
        channels_ = c.channels;
        rate_ = c.rate;
        // With a real-time callback thread where the system grants one; the
        // second try does without.
        std::string failure;
        unsigned granted = 0;
        for (RtAudioStreamFlags flags : {RtAudioStreamFlags(RTAUDIO_SCHEDULE_REALTIME), RtAudioStreamFlags(0)}) {
            RtAudio::StreamParameters p;
            p.deviceId = index;
            p.nChannels = c.channels;
            p.firstChannel = 0;
            RtAudio::StreamOptions o;
            o.flags = flags;
            o.priority = 70;
            o.streamName = output ? "Tundrel Studio Pro out" : "Tundrel Studio Pro in";
            granted = c.frames == 0 ? 512 : c.frames;
            sync_error_.clear();
            try {
                rt_->openStream(output ? &p : nullptr, output ? nullptr : &p, RTAUDIO_FLOAT32, c.rate, &granted,
                                &RtStream::on_audio, this, &o, &RtStream::on_error);
            } catch (const std::exception& e) {
                if (failure.empty()) failure = e.what();
            }
            if (rt_->isStreamOpen()) break;
            if (failure.empty()) failure = sync_error_.empty() ? std::string("the stream did not open") : sync_error_;
        }
        if (!rt_->isStreamOpen()) {
            if (error) *error = failure;
            return false;
        }
        // the device's own buffer size (RtAudio writes it back)
        frames_ = granted;
        try {
            watcher_ = std::thread([this] { watch(); });
        } catch (const std::exception& e) {
            if (error) *error = e.what();
            return false;
        }
        return true;
    }

    PlayError play() override {
        std::lock_guard<std::mutex> g(call_lock_);
        if (stopped_.load()) return {dev_.name + " has stopped", true};
        if (playing_.load()) return {};
        Scope s(this);
        sync_error_.clear();
        std::string failure;
        try {
            rt_->startStream();
            if (!rt_->isStreamRunning()) failure = sync_error_.empty() ? "the stream did not start" : sync_error_;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure.empty()) return {failure, says_gone(failure) || !still_listed()};
        playing_.store(true);
        return {};
    }

    void pause() override {
        std::lock_guard<std::mutex> g(call_lock_);
        playing_.store(false);
        Scope s(this);
        try {
            // Abort rather than stop: stopping waits for the queued output to
            // drain, which never comes from a device that stalled or left.
            if (rt_->isStreamRunning()) rt_->abortStream();
        } catch (const std::exception&) {
        }
    }

    bool running() const override { return playing_.load(); }
    std::uint32_t frames() const override { return frames_; }

    // An error reported through RtAudio's error function.
    void note(RtAudioError::Type type, const std::string& text, bool during_call) {
        if (during_call) {
            if (type != RtAudioError::WARNING && type != RtAudioError::DEBUG_WARNING) sync_error_ = text;
            return;
        }
        if (type == RtAudioError::DEBUG_WARNING) return;
        const bool fatal = type != RtAudioError::WARNING || (!says_xrun(text) && says_gone(text));
        if (fatal) {
            stop_slot_.post(text);
        } else {
            warn_slot_.post(text);
        }
    }

private:
    struct Scope {
        NoSigpipe quiet;
        RtStream* prev;
        explicit Scope(RtStream* s) : prev(t_calling) { t_calling = s; }
        ~Scope() { t_calling = prev; }
    };

    static int on_audio(void* out, void* in, unsigned frames, double, RtAudioStreamStatus, void* user) {
        auto* s = static_cast<RtStream*>(user);
        t_stream = s;
        // The gate: once closed, no callback enters, and the owner waits for
        // one that is inside before it destroys the callbacks.
        s->inside_.fetch_add(1, std::memory_order_seq_cst);
        struct Leave {
            std::atomic<int>& n;
            ~Leave() { n.fetch_sub(1, std::memory_order_release); }
        } leave{s->inside_};
        if (!s->gate_.load(std::memory_order_seq_cst)) {
            if (out) std::memset(out, 0, std::size_t(frames) * s->channels_ * sizeof(float));
            return 0;
        }
        const std::uint64_t now = now_ns();
        const auto duration = std::uint64_t(double(frames) * 1e9 / double(s->rate_));
        if (s->out_) {
            s->out_(static_cast<float*>(out), frames, s->channels_, now, now + duration);
        } else if (in) {
            s->in_(static_cast<const float*>(in), frames, s->channels_, now >= duration ? now - duration : 0);
        }
        return 0;
    }

    static void on_error(RtAudioError::Type type, const std::string& text) {
        if (t_calling) {
            t_calling->note(type, text, true);
            return;
        }
        if (t_stream) {
            t_stream->note(type, text, false);
            return;
        }
        // A thread we do not know: only a lone stream can be meant.
        std::lock_guard<std::mutex> g(g_registry_lock);
        if (g_registry.size() == 1) g_registry.front()->note(type, text, false);
    }

    // Whether the device is still listed under its id and name.
    bool still_listed() {
        EnumGuard listing(g_enum_lock);
        try {
            const unsigned index = id_index(dev_.id);
            return index < rt_->getDeviceCount() && rt_->getDeviceInfo(index).name == dev_.name;
        } catch (const std::exception&) {
            return false;
        }
    }

    void watch() {
        pthread_setname_np(pthread_self(), "audio-watch");
        std::unique_lock<std::mutex> lk(watch_lock_);
        while (!quit_) {
            watch_cv_.wait_for(lk, std::chrono::milliseconds(50), [&] { return quit_; });
            if (quit_) break;
            lk.unlock();
            check();
            lk.lock();
        }
    }

    void check() {
        std::string text;
        if (warn_slot_.take(text) && err_) err_(text, false);
        std::string why;
        bool stop = stop_slot_.take(why);
        {
            std::lock_guard<std::mutex> g(call_lock_);
            if (!stop && playing_.load() && !rt_->isStreamRunning()) {
                stop = true;
                closed_by_backend_ = !rt_->isStreamOpen();
                why = dev_.name + ": the audio system stopped the stream";
            }
            if (!stop) return;
            Scope s(this);
            try {
                if (rt_->isStreamRunning()) rt_->abortStream();
            } catch (const std::exception&) {
            }
            playing_.store(false);
            stopped_.store(true);
        }
        if (err_) err_(why, true);
    }

    std::unique_ptr<RtAudio> rt_;
    Device dev_;
    OutputFn out_;
    InputFn in_;
    ErrorFn err_;
    std::uint32_t channels_ = 0, rate_ = 48000, frames_ = 0;

    std::mutex call_lock_;  // every call into rt_
    std::string sync_error_;
    std::atomic<bool> playing_{false}, stopped_{false};
    std::atomic<bool> gate_{true};
    std::atomic<int> inside_{0};
    bool closed_by_backend_ = false;
    Slot warn_slot_, stop_slot_;

    std::mutex watch_lock_;
    std::condition_variable watch_cv_;
    bool quit_ = false;
    std::thread watcher_;
};

class RtHost final : public Host {
public:
    explicit RtHost(Api api) : api_(to_rt(api)) {}

    const char* name() const override { return "RtAudio"; }

    std::vector<Device> devices(std::string* error) override {
        if (error) error->clear();
        EnumGuard listing(g_enum_lock);
        NoSigpipe quiet;
        auto rt = make_rt(api_, error);
        if (!rt) return {};
        return list_devices(*rt, error);
    }

    std::optional<std::uint32_t> default_output() override { return default_device(true); }
    std::optional<std::uint32_t> default_input() override { return default_device(false); }

    std::unique_ptr<Stream> open_output(const Device& d, const StreamConfig& c, OutputFn data, ErrorFn error_fn,
                                        std::string* error) override {
        return open(d, c, std::move(data), InputFn{}, std::move(error_fn), error);
    }
    std::unique_ptr<Stream> open_input(const Device& d, const StreamConfig& c, InputFn data, ErrorFn error_fn,
                                       std::string* error) override {
        return open(d, c, OutputFn{}, std::move(data), std::move(error_fn), error);
    }

private:
    std::optional<std::uint32_t> default_device(bool output) {
        EnumGuard listing(g_enum_lock);
        NoSigpipe quiet;
        auto rt = make_rt(api_, nullptr);
        if (!rt) return std::nullopt;
        try {
            if (rt->getDeviceCount() == 0) return std::nullopt;
            const unsigned i = output ? rt->getDefaultOutputDevice() : rt->getDefaultInputDevice();
            if (i >= rt->getDeviceCount()) return std::nullopt;
            const auto info = rt->getDeviceInfo(i);
            if ((output ? info.outputChannels : info.inputChannels) == 0) return std::nullopt;
            return make_id(rt->getCurrentApi(), i);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    std::unique_ptr<Stream> open(const Device& d, const StreamConfig& c, OutputFn out, InputFn in, ErrorFn err,
                                 std::string* error) {
        if (!out && !in) {
            if (error) *error = "no data callback was given";
            return nullptr;
        }
        if (c.channels == 0) {
            if (error) *error = std::string("a stream needs at least one ") + (out ? "output" : "input") + " channel";
            return nullptr;
        }
        const RtAudio::Api api = id_api(d.id);
        if (api == RtAudio::UNSPECIFIED || (api_ != RtAudio::UNSPECIFIED && api != api_)) {
            if (error) *error = d.name + " is not an RtAudio device of this host";
            return nullptr;
        }
        EnumGuard listing(g_enum_lock);
        NoSigpipe quiet;
        auto rt = make_rt(api, error);
        if (!rt) return nullptr;
        auto s = std::make_unique<RtStream>(std::move(rt), d, std::move(out), std::move(in), std::move(err));
        if (!s->open(c, error)) return nullptr;
        return s;
    }

    RtAudio::Api api_;
};

}  // namespace

std::shared_ptr<Host> rtaudio_host(Api api) { return std::make_shared<RtHost>(api); }

}  // namespace platform::audio::detail
