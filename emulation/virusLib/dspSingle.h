// One emulated DSP of the Virus with what its firmware needs around it:
// memory, peripherals, the thread that runs it, the boot from the ROM's boot
// program and command stream, work queued onto its thread, and the exchange
// of audio between the host's buffers and its serial audio interface.
// Built and booted on the machine's loading thread; `processAudio` runs on
// the audio thread and waits for the frames the DSP thread produces. Audio
// is exchanged as floats or as the DSP's own 24-bit words in 32-bit cells.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/dsp_thread.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"
#include "synthLib/device.hpp"
#include "virusLib/romFile.h"

namespace virusLib {

// Host buffers of 24-bit words (in the low bits of each cell): the integer
// form of the device's float buffers.
using TAudioInputsInt = std::array<const int32_t*, 4>;
using TAudioOutputsInt = std::array<int32_t*, 12>;

// The buffers of a sample type.
template <class T>
using AudioInputs = std::array<const T*, 4>;
template <class T>
using AudioOutputs = std::array<T*, 12>;

class DspSingle {
public:
    // `use56367`: a DSP56362 with the 56367's second ESAI (ESAI_1) on its Y
    // page (the Snow and the TI). `use56303`: the DSP56303 of the Virus A,
    // its audio on ESSI0 (else the DSP56362's ESAI).
    DspSingle(uint32_t memorySize, bool use56367 = false, const char* name = nullptr, bool use56303 = false);
    virtual ~DspSingle();
    DspSingle(const DspSingle&) = delete;
    DspSingle& operator=(const DspSingle&) = delete;

    // Starts the thread that runs the DSP (a running one is replaced). The
    // flag is accepted from callers that pass one and changes nothing.
    void startDSPThread(bool flag = false);
    virtual void stopDSPThread();
    void runOnDspThread(std::function<void()> f);
    void runPendingDspThreadFuncs();

    // Loads the boot program and starts delivering the command stream through
    // the host port as the firmware reads it. True once every word was taken
    // within the time given (the DSP thread must be running).
    void boot(const ROMFile::BootRom& bootRom, const std::vector<uint32_t>& commandStream);
    bool waitForBoot(std::chrono::milliseconds limit) const;

    // One block: host inputs 0/1 to receiver 0, transmitters 0-2 to outputs
    // 0-5; `perFrame` runs after every frame taken from the DSP.
    virtual void processAudio(const synthLib::TAudioInputs& in, const synthLib::TAudioOutputs& out, size_t frames,
                              uint32_t latency, const std::function<void()>& perFrame);
    // The same with words: inputs taken as they are (their low 24 bits),
    // outputs the transmitted words unchanged.
    virtual void processAudio(const TAudioInputsInt& in, const TAudioOutputsInt& out, size_t frames, uint32_t latency,
                              const std::function<void()>& perFrame);

    dsp56k::DSP& dsp() { return *dsp_; }
    dsp56k::Memory& memory() { return *memory_; }
    dsp56k::HDI08& hdi08() { return use56303_ ? periph303_.getHDI08() : periph_.getHDI08(); }
    dsp56k::Esxi& audio() { return use56303_ ? static_cast<dsp56k::Esxi&>(periph303_.getEssi(0)) : periph_.getEsai(); }
    dsp56k::EsxiClock& clock() { return use56303_ ? periph303_.getEssiClock() : periph_.getEsaiClock(); }
    // The compiler that runs the DSP: none before the DSP thread's first
    // batch (or where the core is built without one). On the DSP's thread.
    dsp56k::Jit* compiler() const { return dsp_->compiler(); }
    bool hasEsai1() const { return periph367_ != nullptr; }
    // The second ESAI; only with the 56367's page.
    dsp56k::Esai& esai1() { return periph367_->getEsai(); }
    // Switches the 56303's second ESSI off (its transmitters and receiver),
    // which the Virus A's firmware uses only while it boots.
    void disableESSI1();

protected:
    static uint32_t toWord(float f) {
        const float s = std::clamp(f * 8388608.0f, -8388608.0f, 8388607.0f);
        return static_cast<uint32_t>(static_cast<int32_t>(s)) & 0xFFFFFF;
    }
    static uint32_t toWord(int32_t w) { return static_cast<uint32_t>(w) & 0xFFFFFF; }
    static float toFloat(uint32_t w) {
        const int32_t s = static_cast<int32_t>(w << 8) >> 8;
        return static_cast<float>(s) * (1.0f / 8388608.0f);
    }
    // A transmitted word as a sample of type T.
    template <class T>
    static T toSample(uint32_t w) {
        if constexpr (std::is_same_v<T, float>)
            return toFloat(w);
        else
            return static_cast<T>(w);
    }
    // One host frame of input into `e`, moving by at most one frame a host
    // frame towards `latency` frames of backlog (counted in `counter`):
    // silent frames are added below it, host frames dropped above it. A
    // frame whose frame has passed the interface's receivers already (off,
    // before it was given) counts as queued without going in; one the ring
    // has no room for is dropped. Gives the frames queued (0 to 2).
    static uint32_t feed(dsp56k::Audio& e, const dsp56k::RxFrame& f, uint32_t latency, uint32_t& counter);
    // A DSP whose firmware reads no input is paced by its output alone: it
    // runs at most this many frames ahead of the frames the host has read
    // (a whole ring would be most of a second). One that listens is paced
    // by the input it is given and may fill its output ring.
    // `piece`: the frames the machine reads of it at once only after it has
    // waited for another DSP's as many, which may need this one's control
    // words for them: it may run that far beyond those read besides.
    static constexpr size_t kAheadWithoutInput = 1024;
    static void paceOutput(dsp56k::Audio& e, bool listening, size_t piece = 0) {
        e.holdTransmitAt(listening ? dsp56k::Audio::RingSize : kAheadWithoutInput + piece);
    }
    // The input of the interface whose frames pace the microcontroller,
    // given so that the DSP transmits at most `latency` - 1 frames beyond
    // those the host has read: a MIDI event stamped `latency` frames after
    // its host frame then reaches the DSP at the frame it is due, whether
    // the DSP thread waits for the host or the host for it. Besides its
    // input the DSP runs ahead by a few frames of its own (those it sent
    // before its receivers were on, and where its transmit frame ends
    // against the start of its receive frame); that is the most its
    // transmitted frames were ever seen beyond its input, which never
    // overstates it. Without latency every host frame goes in as it comes.
    // What the frames carry is another matter: the host's input keeps the
    // full latency ahead of it, as the plain rule (`feed`) lays it out, so
    // that it comes out `latency` frames later than it would without; the
    // few frames by which the count runs short of it wait here meanwhile.
    struct Pace {
        uint64_t written = 0, read = 0;
        int64_t ahead = 0;
        uint32_t counter = 0, target = 0;
        // The frames as the plain rule lays them out, not yet queued.
        uint32_t latency = 0, laidOut = 0;
        // Silent frames queued where no frame was laid out yet: the frames
        // laid out for their places later are left out.
        uint64_t madeUp = 0;
        // As many as the latency the frames are laid out ahead by, and a
        // little more: the frames laid out may run that far ahead of those
        // queued while both grow towards the latency (a frame given way
        // would move every later one a frame early). Built with the set-up.
        static constexpr size_t Held = dsp56k::Audio::RingSize / 2 + 64;
        std::vector<dsp56k::RxFrame> held = std::vector<dsp56k::RxFrame>(Held);
        size_t first = 0, count = 0;
        // Before a block's input; `least`: the frames the DSP may always
        // transmit beyond those read, whatever the latency (above none).
        void begin(const dsp56k::Audio& e, uint32_t latency, uint32_t least = 0);
        void feed(dsp56k::Audio& e, const dsp56k::RxFrame& f);

    private:
        void hold(const dsp56k::RxFrame& f);
        dsp56k::RxFrame take();
    };
    // The main interface's.
    Pace pace_;
    // Scratch buffers of at least twice `frames` samples for missing pointers.
    template <class T>
    struct Scratch {
        std::vector<T> in, out;
        void grow(size_t frames) {
            if (in.size() < frames * 2) in.assign(frames * 2, T{});
            if (out.size() < frames * 2) out.assign(frames * 2, T{});
        }
    };
    template <class T>
    Scratch<T>& scratch(size_t frames) {
        Scratch<T>& s = std::get<Scratch<T>>(scratch_);
        s.grow(frames);
        return s;
    }

private:
    template <class T>
    void exchange(const AudioInputs<T>& in, const AudioOutputs<T>& out, size_t frames, uint32_t latency,
                  const std::function<void()>& perFrame);

    // The block that holds the DSP (on its first 128-byte boundary), its
    // memory object and the memory's words, freed whole.
    struct BlockFree {
        void operator()(std::byte* p) const { ::operator delete[](p, std::align_val_t{128}); }
    };

    std::tuple<Scratch<float>, Scratch<int32_t>> scratch_;
    std::string name_;
    std::unique_ptr<std::byte[], BlockFree> block_;
    dsp56k::DefaultMemoryValidator validator_;
    dsp56k::Memory* memory_ = nullptr;
    bool use56303_ = false;
    std::unique_ptr<dsp56k::Peripherals56367> periph367_;
    dsp56k::Peripherals56362 periph_;
    dsp56k::Peripherals56303 periph303_;
    dsp56k::PeripheralsNop periphY_;
    dsp56k::DSP* dsp_ = nullptr;
    std::unique_ptr<dsp56k::DSPThread> thread_;
    std::mutex pendingLock_;
    std::vector<std::function<void()>> pending_;
    std::atomic<uint32_t> hasPending_{0};
    std::vector<uint32_t> commandStream_;
    std::atomic<size_t> commandIndex_{0};
};

}  // namespace virusLib
