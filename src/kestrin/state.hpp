// The running state of a Virus track: keeps the emulated machine on the
// record's preset with its edits on top, turns the block's notes into MIDI
// for it and adds its sound, rendered in chunks of at most CHUNK frames, into
// the track's buffers with the record's gain.
//
// Built off the audio thread (`make_state` boots the machine); `process` on
// the audio thread, where it meets the machine's DSP threads only in their
// audio rings and allocates nothing; dropped off it (ends the machine).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instruments/common/inst_state.hpp"
#include "kestrin/record.hpp"

namespace kestrin {

// Frames of one render call of the machine.
inline constexpr std::size_t CHUNK = 1024;

class KestrinState final : public instrument::InstState {
public:
    KestrinState(const KestrinParams& params, std::uint32_t sample_rate);
    ~KestrinState() override;
    KestrinState(const KestrinState&) = delete;
    KestrinState& operator=(const KestrinState&) = delete;

    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;
    Kind kind() const override { return Kind::Synth; }
    bool running() const { return engine_ != nullptr; }

private:
    void midi(std::uint32_t offset, std::uint8_t s, std::uint8_t d1, std::uint8_t d2);
    void send_event(const midi::Ev& e, std::uint32_t offset);

    void* engine_ = nullptr;
    std::vector<float> left_, right_;  // CHUNK frames each, made at creation

    std::string last_user_;
    std::array<bool, 128> held_{};
    std::uint64_t last_edits_ = 0;
    std::array<std::uint16_t, 128> last_values_{};
    bool selected_ = false;
    std::uint32_t sel_bank_ = 0, sel_program_ = 0;
};

// The Kestrin kind's running state: a machine when the record reads and its
// ROM is usable, silence otherwise.
std::unique_ptr<instrument::InstState> make_state(const instrument::Instrument& record, std::uint32_t sample_rate);
// Installs `make_state` as the Kestrin kind's factory (once, at start).
void install();

}  // namespace kestrin
