// The running state of a track whose instrument is one of the library
// emulators: it owns one machine, brings it to the record's patch half a
// second of audio after it starts, sends the record's knob edits on top
// (controller changes, or the microQ's parameter changes by its table),
// relays the front panel, turns the block's events into MIDI and mixes the
// machine's stereo output into the track with the record's gain.
//
// Built off the audio thread (`make_state`, which starts the machine);
// `process` runs on the audio thread, allocates only when a longer user key
// than any before is chosen, and never waits on a lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/common/inst_state.hpp"
#include "instruments/gear/library.hpp"
#include "instruments/gear/patchlib.hpp"
#include "instruments/gear/record.hpp"

namespace gear {

class GearState final : public instrument::InstState {
public:
    GearState(const GearParams& params, std::uint32_t sample_rate);
    ~GearState() override;
    GearState(const GearState&) = delete;
    GearState& operator=(const GearState&) = delete;

    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;
    Kind kind() const override { return Kind::Synth; }

    bool running() const { return emu_ != nullptr; }
    std::uint64_t frames() const { return frames_; }

private:
    void send_event(const midi::Ev& e, std::uint32_t offset);
    void send_edits(const json::Value& settings);
    // The current patch's first message: the record's own patch, else the
    // list's patch the record chose; empty when there is none.
    std::span<const std::uint8_t> first_message(const json::Value& settings);

    Gear gear_;
    std::shared_ptr<const PatchLib> patches_;
    const Lib* lib_ = nullptr;
    Emu* emu_ = nullptr;
    std::string sent_user_;
    std::array<std::uint16_t, 4096> last_{};
    std::vector<float> left_, right_;
    std::vector<std::uint8_t> sysex_out_;
    std::vector<std::uint8_t> message_;  // one patch message on its way out
    std::vector<std::uint8_t> first_;    // the current patch's first message, for parameter changes
    std::array<bool, 128> held_{};
    std::uint64_t edits_seen_ = 0;
    std::uint64_t patch_frame_ = 0;
    std::uint64_t frames_ = 0;
    bool sent_ = false;
    std::uint32_t sent_bank_ = 0;
    std::uint32_t sent_program_ = 0;
    bool fp_asked_ = false;
};

// The Gear kind's running state: a machine when the record reads and its
// ROM and library are usable, silence otherwise.
std::unique_ptr<instrument::InstState> make_state(const instrument::Instrument& record, std::uint32_t sample_rate);

// The line standard error gets when a machine of `kind` could not be
// created: "<emulator name>: <text>" and a line break, the text being the
// library's error buffer up to its first NUL with what is not UTF-8 replaced.
std::string creation_failure(Gear kind, std::string_view buffer);

}  // namespace gear
