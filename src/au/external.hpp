// External hardware instruments: a track whose notes go out as MIDI to a
// synthesizer wired to the computer, whose sound comes back through the
// audio input and is mixed into the track while monitoring is on.
//
// The record and the MIDI texts belong to the GUI thread and allocate. The
// state is made off the audio thread; its `process` runs on the audio thread,
// queues messages in a lock-free ring and allocates, locks and blocks on
// nothing, and a sender thread of the state sends them at their time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/common/inst_state.hpp"

namespace json {
class Out;
class In;
struct Value;
}  // namespace json

namespace instrument {
struct Instrument;
}

namespace external {

enum class Kind : std::uint8_t { Knob, Slider, Button, Toggle };

struct Control {
    static constexpr const char* json_name = "Control";
    std::uint32_t id = 0;
    Kind kind = Kind::Knob;
    std::string name = "Knob";
    std::array<std::uint8_t, 3> color{232, 120, 60};
    std::uint8_t cc = 74;
    std::uint8_t lo = 0;
    std::uint8_t hi = 127;
    std::uint8_t value = 64;
    bool operator==(const Control&) const = default;
};

struct ExtParams {
    static constexpr const char* json_name = "ExtParams";
    std::string midi_out;
    std::uint8_t channel = 1;
    std::uint8_t audio_in = 0;
    bool stereo = true;
    bool monitor = true;
    float gain_db = 0.0f;
    std::vector<Control> controls;
    std::string preset;
    static ExtParams defaults();
    bool operator==(const ExtParams&) const = default;
};

// The record of an External instrument kept as read (defaults where it does not read).
ExtParams params_of(const instrument::Instrument& record);
// The record as the settings an External instrument keeps; as the indented
// text of a preset file; and read from such text (the reading message,
// empty on success, leaving `p` unchanged on failure).
json::Value to_value(const ExtParams& p);
std::string to_text(const ExtParams& p);
std::string from_text(std::string_view text, ExtParams& p);

// The MIDI bytes of one event (up to three messages for "all notes off"
// with held notes: see `ExtState`). Returned through `send`.
struct Msg {
    std::array<std::uint8_t, 3> b{};
    std::uint8_t n = 0;
};

// The running state: the MIDI output connection and the notes it started.
// Messages are sent at their block's host time by a sender thread of the
// state (the audio thread only queues them).
class ExtState final : public instrument::InstState {
public:
    // Never fails: without an output the state is not connected and sends nothing.
    explicit ExtState(const ExtParams& params);
    ~ExtState() override;
    bool connected() const;

    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;
    Kind kind() const override { return Kind::External; }

    // The messages for one event on channel nibble `ch`, updating the held
    // notes; at most 130 (all notes off with every note held).
    std::size_t messages(const midi::Ev& e, std::uint8_t ch, std::array<Msg, 130>& out);

    struct Sender;

private:
    std::unique_ptr<Sender> sender_;
    std::array<bool, 128> held_{};
    std::array<Msg, 130> scratch_{};
};

// Mixes the returned input into the pair: `input` holds 64 channels of n frames.
void mix_return(const ExtParams& p, const std::vector<float>* input, float* left, float* right, std::size_t n);

// The names of the MIDI destinations.
std::vector<std::string> outputs();

// The state for an External instrument record.
std::unique_ptr<instrument::InstState> make_state(const instrument::Instrument& record);

}  // namespace external
