// LV2 plug-ins on Linux, through lilv, behind one small interface: the list
// of installed plug-ins, and running instances with their control ports,
// MIDI input, latency and state.
//
// An instance is made and dropped off the audio thread. `run`,
// `set_control` and `add_midi` are real-time safe: they allocate nothing and
// take no lock. State saving and restoring must not overlap `run`; the
// caller keeps them apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/plugins/editor.hpp"

namespace platform::plugins {

// One installed plug-in.
struct Info {
    std::string uri;
    std::string name;
    std::string maker;  // the plug-in's author; may be empty
    bool instrument = false;  // an lv2:InstrumentPlugin
    std::uint32_t audio_in = 0, audio_out = 0;
    bool midi_in = false;  // takes MIDI events through an atom port
};

// Every installed plug-in that produces audio, in the order lilv lists them.
// The first call loads the installed bundles (slow); later calls only copy.
std::vector<Info> scan();

// A control input port, or a patch parameter: a number property the
// plug-in lists as writable, set through patch messages on its control atom
// port (its index then has bit 29 set, the rest from the property URI's hash;
// its symbol is the property URI).
struct Control {
    std::uint32_t index = 0;  // the port index
    std::string symbol;
    std::string name;
    std::string unit;  // a short label ("dB", "Hz", "%", ...), possibly empty
    float min = 0.0f, max = 1.0f, def = 0.0f;
};

// The longest run an instance takes at once.
inline constexpr std::uint32_t MAX_FRAMES = 4096;

// A relative state path inside `folder` (a plug-in's state folder): none
// when the path is absolute, empty, or climbs out of the folder.
std::optional<std::string> confined_path(const std::string& folder, const std::string& relative);

class Instance {
public:
    // Instantiates the plug-in at the sample rate and activates it. `folder`
    // is where the plug-in's own state files go (made when needed). Fails
    // with a plain sentence.
    static std::unique_ptr<Instance> create(const std::string& uri, double sample_rate, const std::string& folder,
                                            std::string& error);
    virtual ~Instance() = default;

    virtual const Info& info() const = 0;
    virtual const std::vector<Control>& controls() const = 0;
    // Sets a control input by port index (ignored for any other port).
    virtual void set_control(std::uint32_t index, float value) = 0;
    virtual float control(std::uint32_t index) const = 0;
    // Queues a MIDI message for the next run at the frame; false when the
    // plug-in takes no MIDI or the queue is full.
    virtual bool add_midi(std::uint32_t frame, const std::uint8_t* bytes, std::size_t n) = 0;
    // Runs n (at most MAX_FRAMES) frames. An effect reads the pair and writes
    // its output over it; an instrument adds its output into the pair.
    virtual void run(float* left, float* right, std::uint32_t n) = 0;
    // The latency the plug-in reports, in frames (0 when it reports none).
    virtual std::uint32_t latency() const = 0;

    // The plug-in's own editor in a window with the title (GUI thread; the
    // editor must go before the instance). None, with the reason, when the
    // plug-in has no editor that can be shown here.
    virtual std::unique_ptr<Editor> open_editor(const std::string& title, std::string& error) = 0;

    // Where state files go from now on.
    virtual void set_folder(const std::string& folder) = 0;
    // The plug-in's state (control values and the state extension's
    // properties) as bytes, or none with the reason.
    virtual std::optional<std::vector<std::uint8_t>> save(std::string& error) = 0;
    // Restores saved bytes; false with the reason when the bytes do not read
    // or the plug-in refuses them (the instance then keeps what it had).
    virtual bool restore(const std::vector<std::uint8_t>& bytes, std::string& error) = 0;
};

}  // namespace platform::plugins
