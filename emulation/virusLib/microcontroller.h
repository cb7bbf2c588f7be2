// The Virus's microcontroller, in host code: the preset memory (single banks,
// the RAM multi bank, the edit buffers, the global settings), the words it
// sends the DSP for parameter changes and presets, MIDI input and the Virus
// SysEx protocol (parameter changes, dumps and dump requests), the machine's
// state as dumps, and the collection of what the DSP sends back.
// Thread rule: host-side calls (MIDI, SysEx, state) from any thread and the
// per-frame `process` on the audio thread share one recursive lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "synthLib/device.hpp"
#include "synthLib/midiTypes.hpp"
#include "virusLib/frontpanelState.h"
#include "virusLib/dspSingle.h"
#include "virusLib/hdi08Queue.h"
#include "virusLib/hdi08TxParser.h"
#include "virusLib/romFile.h"

namespace virusLib {

using TPreset = ROMFile::TPreset;

enum Page : uint8_t { PAGE_A = 0x70, PAGE_B = 0x71, PAGE_C = 0x72, PAGE_D = 0x73 };
inline constexpr uint8_t SINGLE = 0x40;  // the part number of the single mode's edit buffer

// A bank as SysEx carries it: 0 the edit buffers, 1 bank A, 2 bank B and so on.
enum class BankNumber : uint8_t { EditBuffer = 0, A = 1, B = 2 };
inline constexpr uint8_t toMidiByte(BankNumber bank) { return static_cast<uint8_t>(bank); }
inline constexpr BankNumber fromMidiByte(uint8_t v) { return static_cast<BankNumber>(v); }
// The position in the list of single banks (0 bank A); the edit buffer has none (0xFFFFFFFF).
inline constexpr uint32_t toArrayIndex(BankNumber bank) { return uint32_t(toMidiByte(bank)) - 1; }
inline constexpr BankNumber fromArrayIndex(uint8_t index) { return fromMidiByte(uint8_t(index + 1)); }

class Microcontroller {
public:
    Microcontroller(DspSingle& dsp, const ROMFile& rom);

    // A further DSP (the TI's DSP B): it gets every word, preset and MIDI
    // event the first one gets; of what it sends back only its SysEx is
    // dropped. `ownFrames`: its MIDI goes in on its own thread, frame by
    // frame as it sends them (else with the first DSP's frames, `process`).
    void addDSP(DspSingle& dsp, bool ownFrames = false);

    void sendInitControlCommands(uint8_t value);
    // The TI family's DSPs are told the device's new rate.
    void setSamplerate(float rate);
    bool createDefaultState();
    bool send(uint8_t page, uint8_t part, uint8_t param, uint8_t value);
    bool writeSingle(BankNumber bank, uint8_t program, const TPreset& data);
    bool writeMulti(BankNumber bank, uint8_t program, const TPreset& data);
    // The multi into the multi edit buffer, then each part's single from its bank and program.
    bool loadMulti(uint8_t program, const TPreset& data);
    bool partProgramChange(uint8_t part, uint8_t program);
    bool partBankSelect(uint8_t part, uint8_t value, bool loadNow);
    // Takes the DSP's upgraded copy of the preset last sent into its edit buffer.
    void receiveUpgradedPreset();
    bool sendPreset(uint8_t program, const TPreset& data, bool isMulti);
    std::vector<uint32_t> presetToDSPWords(const TPreset& data, bool isMulti) const;

    // A channel message also marks the parts listening on its channel as
    // having received MIDI in `frontpanel` (when given).
    bool sendMIDI(const synthLib::SMidiEvent& e, FrontpanelState* frontpanel = nullptr);
    bool processMIDI(const synthLib::SMidiEvent& e, FrontpanelState* frontpanel);
    bool sendSysex(const std::vector<uint8_t>& bytes, std::vector<synthLib::SMidiEvent>& replies,
                   synthLib::MidiEventSource source);
    void readMidiOut(std::vector<synthLib::SMidiEvent>& out);

    bool getState(std::vector<uint8_t>& out, synthLib::StateType type);
    bool setState(const std::vector<uint8_t>& bytes, synthLib::StateType type);
    bool setState(const std::vector<synthLib::SMidiEvent>& events);

    static std::vector<uint8_t> createSingleDump(DeviceModel model, BankNumber bank, uint8_t program,
                                                 const TPreset& data, uint8_t deviceId);
    static std::vector<uint8_t> createMultiDump(BankNumber bank, uint8_t program, const TPreset& data, uint8_t deviceId);

    // The host plays the arpeggios from now on: the DSP's own arpeggiator is
    // switched off on every part, the edit buffers keep their settings.
    void useCppArpeggiator();
    // The single each MIDI channel's arpeggio follows (null for none).
    void getArpeggiatorSingles(std::array<const TPreset*, 16>& out);

    // Once per audio frame the first DSP sends, on its thread.
    void process();
    // Moves MIDI that found a DSP's input ring full into it; before each
    // piece of audio.
    void refillMidiQueues();
    bool dspHasBooted();
    // After the boot: hold words back while the OS's receive rings are full,
    // and (TI family) time-stamp MIDI by the OS's sample counter. False when
    // this OS does not show what they need.
    bool enableHdi08FlowControl();
    bool enableMidiTimestamps();
    uint8_t globalPage() const { return isTIFamily(rom_.getModel()) ? PAGE_D : PAGE_C; }
    const TPreset& singleEditBuffer() const { return singleEditBuffer_; }
    const TPreset& multiEditBuffer() const { return multiEditBuffer_; }
    const TPreset& partEditBuffer(uint8_t part) const { return partEditBuffers_[part & 0x0F]; }
    size_t bankCount() const { return singles_.size(); }
    // Holds the microcontroller for the caller's thread until the lock goes:
    // the audio thread's `process` skips its turns meanwhile (it only tries
    // the lock), so nothing the DSP sends is taken in; calls from the
    // holding thread go on as before.
    std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock<std::recursive_mutex>(lock_); }
    // A preset is on its way to the DSP, or input waits for one to arrive.
    bool presetPending() {
        std::lock_guard g(lock_);
        return holdingBack() || !pendingInputs_.empty();
    }

private:
    void processHdi08Tx();
    void applyToSingleEditBuffer(uint8_t page, uint8_t part, uint8_t param, uint8_t value);
    void applyToMultiEditBuffer(uint8_t page, uint8_t part, uint8_t param, uint8_t value);
    bool parameterChange(uint8_t page, uint8_t part, uint8_t param, uint8_t value);
    void requestControllers(uint8_t part, std::vector<synthLib::SMidiEvent>& replies);
    size_t partCount() const { return rom_.getModel() == DeviceModel::Snow ? 4 : 16; }
    bool singleMode() const { return globals_[122] == 0; }
    bool requestSingle(BankNumber bank, uint8_t program, uint8_t dev, std::vector<synthLib::SMidiEvent>& replies);
    void requestGlobals(const std::vector<uint8_t>& req, std::vector<synthLib::SMidiEvent>& replies);
    void requestArrangement(uint8_t dev, std::vector<synthLib::SMidiEvent>& replies);
    // Multi bank A, the multis whose name begins with a printable byte.
    void requestMultiBank(uint8_t dev, std::vector<synthLib::SMidiEvent>& replies);
    void reply(std::vector<synthLib::SMidiEvent>& replies, std::vector<uint8_t> bytes);

    struct SPendingPresetWrite {
        uint8_t program;
        bool isMulti;
        TPreset data;
    };

    // One host queue, output parser and MIDI queue per DSP, in DSP order; the
    // first DSP's first. Room for two is kept, so none of them ever moves.
    Hdi08List hdi08_;
    std::vector<Hdi08TxParser> parsers_;
    std::deque<Hdi08MidiQueue> midiQueues_;
    std::vector<DspSingle*> dsps_;
    const ROMFile& rom_;
    std::array<TPreset, 128> multis_{};
    TPreset multiEditBuffer_{};
    std::array<uint32_t, 256> globals_{};
    std::vector<std::vector<TPreset>> singles_;
    std::array<TPreset, 16> partEditBuffers_{};
    TPreset singleEditBuffer_{};
    uint8_t currentBank_ = 0;
    uint8_t currentProgram_ = 0;
    // Input that arrived while a preset was on its way to the DSP, replayed
    // in order once it is there.
    bool holdingBack() const { return anyWaitingForPreset() || !pendingWrites_.empty(); }
    std::deque<SPendingPresetWrite> pendingWrites_;
    struct PendingInput {
        synthLib::SMidiEvent event;
        FrontpanelState* frontpanel;
    };
    std::deque<PendingInput> pendingInputs_;
    // What the edit buffers' changes by poly pressure echo to the host.
    std::vector<synthLib::SMidiEvent> midiEcho_;
    // The preset last sent to the DSP, whose upgraded copy may still come
    // back; NoProgram when a newer one made that copy obsolete.
    static constexpr uint8_t NoProgram = 0xFF;
    uint8_t loadingProgram_ = NoProgram;
    bool loadingIsMulti_ = false;
    std::vector<synthLib::SMidiEvent> dspOut_;
    std::recursive_mutex lock_;
    bool restoring_ = false;
    bool cppArpeggiator_ = false;
    uint8_t arpModeParam() const { return isTIFamily(rom_.getModel()) ? 15 : 1; }

    bool anyWaitingForPreset() const {
        for (const auto& p : parsers_)
            if (p.waitingForPreset()) return true;
        return false;
    }
};

}  // namespace virusLib
