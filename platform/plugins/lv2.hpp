// LV2 plug-ins on Linux, through lilv, behind one small interface: the list
// of installed plug-ins, and running instances with their control ports,
// MIDI input, latency and state.
//
// Thread rule: an instance is made and dropped off the audio thread. `run`,
// `set_control` and `add_midi` are real-time safe: they allocate nothing and
// take no lock. State saving and restoring must not overlap `run`; the
// caller keeps them apart. Instances are made under `instantiation_lock`
// (on any thread but the audio thread); whoever frees one holds it too, so
// that no plug-in starts while another is torn down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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
    std::uint32_t side_in = 0;  // audio inputs that are side-chain keys (among audio_in)
    bool midi_in = false;  // takes MIDI events through an atom port
    // The plug-in's version: its major version is part of its URI, so only
    // the minor and micro numbers are stated.
    std::uint32_t minor_version = 0, micro_version = 0;
};

// Every installed plug-in that produces audio, in the order lilv lists them.
// The first call loads the installed bundles (slow); later calls only copy.
std::vector<Info> scan();
// Sets what the plug-ins need of the environment (Qt's off-screen drawing
// where there is no display); done by the first `scan` too. Changes the
// environment: call it where no other thread reads it, before a thread of
// its own scans.
void prepare_environment();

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

// Held while a plug-in is made, and by whoever frees an instance.
std::mutex& instantiation_lock();

// What a run does with the pair.
enum class Use : std::uint8_t {
    // An insert: the pair feeds the plug-in's main inputs and its output
    // replaces the pair; a plug-in without audio inputs adds its output.
    Effect,
    // An instrument track: its audio inputs hear silence and its output is
    // added into the pair.
    Instrument,
};

// The channel mapping of a plug-in's audio ports onto a stereo pair.
//  - one main input, one output: two instances, one per side;
//  - one main input, two outputs: the input hears the mid (L + R) / 2;
//  - two main inputs: left and right, in port order;
//  - one output with more than one instance: both sides get it;
//  - side-chain inputs (lv2:isSideChain, or a port group that is the
//    side-chain of another) hear silence: inserts have no key to give.
class Instance {
public:
    // Instantiates the plug-in at the sample rate and activates it. `folder`
    // is where the plug-in's own state files go (made when needed). Fails
    // with the reason, a clause that follows "<name> could not be loaded".
    static std::unique_ptr<Instance> create(const std::string& uri, double sample_rate, const std::string& folder,
                                            std::string& error);
    virtual ~Instance() = default;

    virtual const Info& info() const = 0;
    virtual const std::vector<Control>& controls() const = 0;
    // Sets a control input by port index (ignored for any other port, and
    // for a value that is not a number), held to its declared range.
    virtual void set_control(std::uint32_t index, float value) = 0;
    virtual float control(std::uint32_t index) const = 0;
    // Queues a MIDI message for the next run at the frame; false when the
    // plug-in takes no MIDI or the queue is full.
    virtual bool add_midi(std::uint32_t frame, const std::uint8_t* bytes, std::size_t n) = 0;
    // Runs n (at most MAX_FRAMES) frames on the pair as `use` says.
    virtual void run(float* left, float* right, std::uint32_t n, Use use) = 0;
    // How many instances run side by side (two for a one-channel effect).
    virtual std::size_t copies() const = 0;
    // Whether work the plug-in handed to its worker, or the answers to it,
    // still wait: the next runs take them in.
    virtual bool working() const = 0;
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
