/*
 * Plays an external MIDI instrument as a track: events go out as MIDI bytes and the instrument's
 * audio comes back through input channels. On each block `process` rereads the settings, turns the
 * events into messages stamped with a due time and pushes them into a ring; a sender thread takes
 * them out, sleeps until each is due and sends it. The return is mixed into the track in the same
 * call. The settings also convert to and from JSON here, through the two `describe` functions.
 */
#include "au/external.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <semaphore>
#include <thread>

#include "au/clock.hpp"
#include "instruments/common/external_clock.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/hosted/kind.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"
#include "platform/midi/midi_out.hpp"

namespace json {
template <>
struct EnumNames<external::Kind> {
    static constexpr const char* name = "Kind";
    static constexpr std::array<const char*, 4> values{"Knob", "Slider", "Button", "Toggle"};
};
}  // namespace json

namespace external {

template <class V, class S>
void describe(V& v, S& s)
    requires std::is_same_v<std::remove_const_t<S>, Control>
{
    const Control d;
    v.def("id", s.id, d.id);
    v.def("kind", s.kind, d.kind);
    v.def("name", s.name, d.name);
    v.def("color", s.color, d.color);
    v.def("cc", s.cc, d.cc);
    v.def("lo", s.lo, d.lo);
    v.def("hi", s.hi, d.hi);
    v.def("value", s.value, d.value);
}

template <class V, class S>
void describe(V& v, S& s)
    requires std::is_same_v<std::remove_const_t<S>, ExtParams>
{
    // The fallback for "controls" is the full list of six from `defaults`, not an empty one.
    const ExtParams d = ExtParams::defaults();
    v.def("midi_out", s.midi_out, d.midi_out);
    v.def("channel", s.channel, d.channel);
    v.def("audio_in", s.audio_in, d.audio_in);
    v.def("stereo", s.stereo, d.stereo);
    v.def("monitor", s.monitor, d.monitor);
    v.def("gain_db", s.gain_db, d.gain_db);
    v.def("controls", s.controls, d.controls);
    v.def("preset", s.preset, d.preset);
}

ExtParams ExtParams::defaults() {
    ExtParams p;
    auto c = [](std::uint32_t id, const char* name, Kind k, std::array<std::uint8_t, 3> col, std::uint8_t cc,
                std::uint8_t value) {
        Control x;
        x.id = id;
        x.kind = k;
        x.name = name;
        x.color = col;
        x.cc = cc;
        x.value = value;
        return x;
    };
    p.controls = {c(1, "Cutoff", Kind::Knob, {70, 200, 240}, 74, 127),
                  c(2, "Resonance", Kind::Knob, {70, 200, 240}, 71, 0),
                  c(3, "Attack", Kind::Knob, {150, 230, 90}, 73, 0),
                  c(4, "Release", Kind::Knob, {150, 230, 90}, 72, 40),
                  c(5, "Mod wheel", Kind::Slider, {175, 120, 255}, 1, 0),
                  c(6, "Volume", Kind::Slider, {232, 120, 60}, 7, 100)};
    return p;
}


// Goes through text, written and read back, so that the value has the same form as one read from a
// project.
json::Value to_value(const ExtParams& p) {
    std::string text;
    json::write_document(text, p, false);
    json::Value v;
    json::read_document(text, v);
    return v;
}

std::string to_text(const ExtParams& p) {
    std::string text;
    json::write_document(text, p, true);
    return text;
}

std::string from_text(std::string_view text, ExtParams& p) {
    // Read into a copy, so a text that does not read leaves `p` as it was.
    ExtParams read = ExtParams::defaults();
    std::string error = json::read_document(text, read);
    if (error.empty()) p = std::move(read);
    return error;
}

// Settings that do not read give the defaults as a whole. This builds strings and lists, so it
// serves construction; the audio path uses `live_of` instead.
ExtParams params_of(const instrument::Instrument& record) {
    ExtParams p = ExtParams::defaults();
    std::string text;
    json::write_document(text, record.data.settings, false);
    ExtParams read = ExtParams::defaults();
    if (json::read_document(text, read).empty()) p = std::move(read);
    return p;
}

namespace {

// The settings the block reads, straight from the record kept as read
// (nothing allocated): defaults where a key is missing or holds something else.
struct Live {
    std::uint8_t channel = 1;
    std::uint8_t audio_in = 0;
    bool stereo = true;
    bool monitor = true;
    float gain_db = 0.0f;
};

// Parses the number's kept text. Whole numbers must lie in 0 to 255: "300" is above the limit and
// "-1" does not parse as unsigned, so both give the fallback.
template <class T>
T number(const json::Value* v, T fallback) {
    if (!v || v->kind != json::Value::Kind::Number) return fallback;
    T out{};
    if constexpr (std::is_floating_point_v<T>) {
        const char* b = v->text.data();
        auto r = std::from_chars(b, b + v->text.size(), out);
        return r.ec == std::errc{} ? out : fallback;
    } else {
        std::uint64_t x = 0;
        auto r = std::from_chars(v->text.data(), v->text.data() + v->text.size(), x);
        return r.ec == std::errc{} && x <= 255 ? static_cast<T>(x) : fallback;
    }
}

bool flag(const json::Value* v, bool fallback) {
    if (!v) return fallback;
    if (v->kind == json::Value::Kind::True) return true;
    if (v->kind == json::Value::Kind::False) return false;
    return fallback;
}

// The number after each key is its place in the `describe` of ExtParams, counted from 0
// ("midi_out" is 0, "channel" 1), so the two must change together.
Live live_of(const json::Value& s) {
    Live l;
    l.channel = number<std::uint8_t>(json::field(&s, "channel", 1), 1);
    l.audio_in = number<std::uint8_t>(json::field(&s, "audio_in", 2), 0);
    l.stereo = flag(json::field(&s, "stereo", 3), true);
    l.monitor = flag(json::field(&s, "monitor", 4), true);
    l.gain_db = number<float>(json::field(&s, "gain_db", 5), 0.0f);
    return l;
}

// `input` points to an array of channel buffers, read up to index 63.
void mix(float gain, std::uint8_t audio_in, bool stereo, const std::vector<float>* input, float* left, float* right,
         std::size_t n) {
    if (!input || gain == 0.0f) return;
    const std::size_t lc = std::min<std::size_t>(audio_in, 63);
    // The right channel is the next one up, but never beyond 63: input 4 pairs with 5, while input
    // 63 serves both sides.
    const std::size_t rc = stereo ? std::min<std::size_t>(lc, 62) + 1 : lc;
    const std::vector<float>& l = input[lc];
    const std::vector<float>& r = input[rc];
    // The shortest buffer sets the length, so an empty channel adds nothing.
    const std::size_t m = std::min({n, l.size(), r.size()});
    for (std::size_t i = 0; i < m; ++i) {
        left[i] += gain * l[i];
        right[i] += gain * r[i];
    }
}

// Decibels to a factor: 0 gives 1, -20 gives 0.1. At -48 and below, or when not a number, the
// result is exactly 0, which `mix` takes as nothing to do.
float gain_of(float db) { return db > -48.0f ? std::pow(10.0f, db / 20.0f) : 0.0f; }

}  // namespace

void mix_return(const ExtParams& p, const std::vector<float>* input, float* left, float* right, std::size_t n) {
    if (!p.monitor) return;
    mix(gain_of(p.gain_db), p.audio_in, p.stereo, input, left, right, n);
}

// ------------------------------------------------------------------ sender

// Messages queued by the audio thread with the host time they are due,
// sent by a thread of the state at that time.
struct ExtState::Sender {
    struct Item {
        // Monotonic nanoseconds; 0 means send without waiting.
        std::uint64_t due = 0;
        Msg msg;
    };
    static constexpr std::size_t SIZE = 4096;
    std::unique_ptr<platform::midi::Output> out;
    std::array<Item, SIZE> ring{};
    // Both only count up, and the slot is the count modulo SIZE; their difference is the number of
    // items queued. `push` alone stores `write` and `run` alone stores `read`, so the ring allows
    // one pushing and one sending thread.
    std::atomic<std::size_t> write{0}, read{0};
    std::counting_semaphore<1 << 24> wake{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    // Returns false and queues nothing when all SIZE slots are taken; it does not wait for room.
    bool push(const Item& it) {
        const std::size_t w = write.load(std::memory_order_relaxed);
        if (w - read.load(std::memory_order_acquire) >= SIZE) return false;
        ring[w % SIZE] = it;
        // Release order makes the item visible before the new count. Storing the count first would
        // let the sender read a half-written slot.
        write.store(w + 1, std::memory_order_release);
        wake.release();
        return true;
    }

    void run() {
        while (true) {
            wake.acquire();
            // Tested right after waking, so items still queued at the stop are not sent.
            if (stop.load()) return;
            const std::size_t r = read.load(std::memory_order_relaxed);
            if (r == write.load(std::memory_order_acquire)) continue;
            const Item it = ring[r % SIZE];
            // The item has been copied, so its slot is given back before the sleep and can be
            // refilled meanwhile.
            read.store(r + 1, std::memory_order_release);
            // Wait for the due time (monotonic clock), then send.
            if (it.due != 0) au::sleep_until_ns(it.due);
            out->send(it.msg.b.data(), it.msg.n);
        }
    }
};

// With no output named, or one that does not open, `sender_` stays empty: events are then skipped
// and only the audio return works.
ExtState::ExtState(const ExtParams& params) {
    if (params.midi_out.empty()) return;
    auto out = platform::midi::open_output(params.midi_out, "Tundrel Studio Pro", "external");
    if (!out) return;
    sender_ = std::make_unique<Sender>();
    sender_->out = std::move(out);
    // The thread holds a bare pointer to the Sender, which stays valid because the destructor
    // joins before the Sender is freed.
    sender_->thread = std::thread([s = sender_.get()] { s->run(); });
}

ExtState::~ExtState() {
    if (!sender_) return;
    // Set before the wake, so the woken thread sees it. The join can last until an item already
    // being waited for is due and sent.
    sender_->stop.store(true);
    sender_->wake.release();
    sender_->thread.join();
}

bool ExtState::connected() const { return sender_ != nullptr; }

// Writes the messages for one event to `out` and returns their number, 0 for an event with no MIDI
// form here. The most is 130: 128 note-offs and two controllers. `held_` tracks the sounding notes
// between calls, so events must come in order.
std::size_t ExtState::messages(const midi::Ev& e, std::uint8_t ch, std::array<Msg, 130>& out) {
    auto put = [&](std::size_t& k, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t n) {
        out[k].b = {a, b, c};
        out[k].n = n;
        ++k;
    };
    std::size_t k = 0;
    const std::uint8_t note = e.d1 & 127;
    switch (e.kind) {
        case midi::NOTE_ON:
            held_[note] = true;
            // A note-on with velocity 0 means note-off in MIDI, so 0 is sent as 1.
            put(k, 0x90 + ch, note, e.d2 == 0 ? 1 : std::min<std::uint8_t>(e.d2, 127), 3);
            break;
        case midi::NOTE_OFF:
            held_[note] = false;
            put(k, 0x80 + ch, note, 0, 3);
            break;
        case midi::PITCH_BEND: {
            // The 14-bit bend is centred on 8192, and a value of 2 either way reaches the end. A
            // value of 1 gives 12288, sent low seven bits first as 0 and 96.
            const double b = std::isnan(e.value) ? 8192.0 : std::clamp(e.value * 4096.0 + 8192.0, 0.0, 16383.0);
            const auto v = static_cast<std::uint16_t>(b);
            put(k, 0xE0 + ch, v & 127, static_cast<std::uint8_t>(v >> 7), 3);
            break;
        }
        case midi::CONTROLLER: put(k, 0xB0 + ch, note, e.d2 & 127, 3); break;
        case midi::ALL_NOTES_OFF:
            for (std::uint8_t i = 0; i < 128; ++i)
                if (held_[i]) {
                    held_[i] = false;
                    put(k, 0x80 + ch, i, 0, 3);
                }
            // After the tracked notes, the sustain pedal is lifted (64) and all notes off sent
            // (123), which also ends notes that the pedal holds.
            put(k, 0xB0 + ch, 64, 0, 3);
            put(k, 0xB0 + ch, 123, 0, 3);
            break;
        case midi::CHANNEL_PRESSURE: put(k, 0xD0 + ch, note, 0, 2); break;
        case midi::EXPRESSION:
            if (e.d2 == midi::DIM_POLY_PRESSURE) {
                const float v = std::isnan(e.value) ? 0.0f : std::round(e.value * 127.0f);
                put(k, 0xA0 + ch, note, static_cast<std::uint8_t>(std::clamp(v, 0.0f, 127.0f)), 3);
            }
            break;
        default: break;
    }
    return k;
}

// Channel, inputs, monitoring and gain are read anew for each block, so edits to them are heard
// without a new state; the MIDI output is chosen only at construction.
void ExtState::process(const instrument::Instrument& record, const instrument::AudioTable&,
                       const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context& ctx,
                       float* left, float* right, std::size_t n, float, double) {
    if (record.kind() != instrument::external_kind.name) return;
    const Live l = live_of(record.data.settings);
    if (sender_ && !events.empty()) {
        // Saved channels count from 1, those in the status byte from 0: 1 becomes 0 and 16 becomes
        // 15. A saved 0 is taken as 1, and 20 as 16.
        const std::uint8_t ch = l.channel == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint8_t>(l.channel, 16) - 1);
        for (const midi::Ev& e : events) {
            std::uint64_t due = 0;
            // Without a host time for the block the messages go at once. Otherwise the event's
            // frame offset is added: at 48000 frames a second, offset 480 is due 10 ms after the
            // block's time.
            if (external::BLOCK_HOST != 0)
                due = external::BLOCK_HOST +
                      static_cast<std::uint64_t>(static_cast<double>(e.offset) * external::TICKS_PER_FRAME);
            const std::size_t k = messages(e, ch, scratch_);
            for (std::size_t j = 0; j < k; ++j) sender_->push(Sender::Item{due, scratch_[j]});
        }
    }
    // The return, mixed in the block it arrives in.
    if (l.monitor) mix(gain_of(l.gain_db), l.audio_in, l.stereo, ctx.input, left, right, n);
}

std::vector<std::string> outputs() { return platform::midi::output_names(); }

std::unique_ptr<instrument::InstState> make_state(const instrument::Instrument& record) {
    return std::make_unique<ExtState>(params_of(record));
}

}  // namespace external
