// The C interface shared by the emulator libraries. Nothing thrown inside the
// library leaves it: failures become a null handle and a plain sentence in the
// caller's buffer.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "synthLib/emulatorLibrary.hpp"
#include "synthLib/plugin.hpp"

// One handle of the C interface. The plugin holds a bare pointer to the device, while outputs and
// outputPointers are scratch for one block. sysexOut gathers bytes across blocks until
// qx_take_sysex removes them. None of these buffers has a lock here, so qx_process and
// qx_take_sysex must not overlap on one handle.
struct Emu {
    std::unique_ptr<synthLib::Device> device;
    std::unique_ptr<synthLib::Plugin> plugin;
    std::vector<std::vector<float>> outputs;
    synthLib::TAudioOutputs outputPointers{};
    std::vector<synthLib::SMidiEvent> midiOut;
    std::vector<uint8_t> sysexOut;

    ~Emu() {
        // The wrapper goes before the machine it wraps.
        plugin.reset();
        device.reset();
    }
};

namespace {

// Tested before a message is appended, so the buffer can pass 8388608 bytes by part of one
// message. From then on new messages are dropped until a take brings it below the limit.
constexpr size_t SysexOutLimit = size_t{1} << 23;
// qx_process fills one entry of outputPointers per device output, so the count is bounded once at
// creation.
constexpr size_t MaxOutputs = 12;

// Cuts the text to fit and always ends it with a zero: a buffer of 8 bytes receives 7 characters.
// A null or empty buffer is skipped, so callers need not ask for the message.
void writeError(char* err, size_t size, const std::string& text) {
    if (!err || size == 0) return;
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(err, text.data(), n);
    err[n] = 0;
}

}  // namespace

// The caller owns the returned handle and ends it with qx_destroy. Until release() the unique_ptr
// owns it, so each early return and each exception also frees a device already made.
QX_EXPORT Emu* qx_create(const char* romPath, char* err, size_t errSize, float hostSamplerate) {
    try {
        auto h = std::make_unique<Emu>();
        synthLib::DeviceCreateParams params;
        params.hostSamplerate = hostSamplerate;
        std::string message;
        if (!synthLib::isUsableHostSamplerate(hostSamplerate)) {
            writeError(err, errSize, "The sample rate is not usable");
            return nullptr;
        }
        if (!romPath) {
            writeError(err, errSize, "No ROM file was given");
            return nullptr;
        }
        if (!synthLib::library::loadRom(romPath, params, message)) {
            writeError(err, errSize, message);
            return nullptr;
        }
        h->device = synthLib::library::createDevice(params);
        if (!h->device || !h->device->isValid()) {
            writeError(err, errSize, "The emulator could not start with this ROM");
            return nullptr;
        }
        const uint32_t outs = h->device->getChannelCountOut();
        if (outs > MaxOutputs) {
            writeError(err, errSize, "The emulator has more outputs than the host can take");
            return nullptr;
        }
        h->plugin = std::make_unique<synthLib::Plugin>(h->device.get(), std::function<void(synthLib::Device*)>{});
        h->plugin->setHostSamplerate(hostSamplerate, 0.0f);
        h->outputs.resize(outs);
        h->midiOut.reserve(1024);
        return h.release();
    } catch (const std::exception& e) {
        writeError(err, errSize, e.what());
    } catch (...) {
        writeError(err, errSize, "Unknown error starting the emulator");
    }
    return nullptr;
}

QX_EXPORT void qx_destroy(Emu* h) { delete h; }

// Loads into throwaway parameters and starts no device, so true means only that loading succeeded;
// qx_create can still fail later.
QX_EXPORT bool qx_rom_valid(const char* romPath) {
    if (!romPath) return false;
    try {
        synthLib::DeviceCreateParams params;
        std::string message;
        return synthLib::library::loadRom(romPath, params, message);
    } catch (...) {
        return false;
    }
}

QX_EXPORT void qx_midi(Emu* h, int status, int data1, int data2, uint32_t offset) {
    if (!h) return;
    try {
        synthLib::SMidiEvent e(synthLib::MidiEventSource::Host);
        // The casts keep the low eight bits, so a status of 0x190 arrives as 0x90.
        e.status = static_cast<uint8_t>(status);
        e.data1 = static_cast<uint8_t>(data1);
        e.data2 = static_cast<uint8_t>(data2);
        e.offset = offset;
        h->plugin->addMidiEvent(e);
    } catch (...) {
    }
}

QX_EXPORT void qx_sysex(Emu* h, const uint8_t* bytes, size_t count) {
    if (!h) return;
    try {
        synthLib::SMidiEvent e(synthLib::MidiEventSource::Host);
        // The bytes are copied into the event, so the caller may reuse its buffer after the call.
        if (bytes && count) e.sysex.assign(bytes, bytes + count);
        h->plugin->addMidiEvent(e);
    } catch (...) {
    }
}

QX_EXPORT void qx_process(Emu* h, float* left, float* right, uint32_t frames, float tempo) {
    if (!h) return;
    try {
        for (size_t i = 0; i < h->outputs.size(); ++i) {
            // Buffers only grow, so a block longer than any before allocates here. The pointer is
            // taken after the resize, which may move the data.
            if (h->outputs[i].size() < frames) h->outputs[i].resize(frames, 0.0f);
            h->outputPointers[i] = h->outputs[i].data();
        }
        const synthLib::TAudioInputs inputs{};
        // A tempo that is zero, negative or not a number becomes 120. The transport is reported as
        // stopped at position zero.
        h->plugin->process(inputs, h->outputPointers, frames, tempo > 0.0f ? tempo : 120.0f, 0.0, false, true,
                           synthLib::HostLoop{});
        h->midiOut.clear();
        h->plugin->getMidiOut(h->midiOut);
        for (const auto& e : h->midiOut)
            if (!e.sysex.empty() && h->sysexOut.size() < SysexOutLimit)
                h->sysexOut.insert(h->sysexOut.end(), e.sysex.begin(), e.sysex.end());
        // The device has run and its SysEx is stored by now, so a call without audio buffers still
        // moves MIDI along.
        if (frames == 0 || !left || !right) return;

        const size_t outs = h->outputs.size();
        if (outs == 0) {
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
        } else if (outs == 1) {
            const float* o = h->outputs[0].data();
            std::copy(o, o + frames, left);
            std::copy(o, o + frames, right);
        } else {
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
            // Output pairs are summed without scaling: with four outputs, left receives 0 + 2 and
            // right 1 + 3.
            for (size_t p = 0; p + 1 < outs; p += 2) {
                const float* l = h->outputs[p].data();
                const float* r = h->outputs[p + 1].data();
                for (uint32_t i = 0; i < frames; ++i) {
                    left[i] += l[i];
                    right[i] += r[i];
                }
            }
        }
    } catch (...) {
        // An exception may leave a block half mixed, so it is overwritten with silence.
        if (frames && left) std::fill(left, left + frames, 0.0f);
        if (frames && right) std::fill(right, right + frames, 0.0f);
    }
}

// Returns the bytes waiting before the call, not the number copied: with 10 waiting and room for
// 4, it copies 4, returns 10 and keeps 6. A null dest only asks for the size.
QX_EXPORT size_t qx_take_sysex(Emu* h, uint8_t* dest, size_t capacity) {
    if (!h) return 0;
    const size_t n = h->sysexOut.size();
    if (!dest) return n;
    const size_t take = std::min(n, capacity);
    if (take == 0) return n;
    std::memcpy(dest, h->sysexOut.data(), take);
    h->sysexOut.erase(h->sysexOut.begin(), h->sysexOut.begin() + static_cast<ptrdiff_t>(take));
    return n;
}
