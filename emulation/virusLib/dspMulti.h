// The Virus set-ups whose DSPs have a second serial audio interface
// (ESAI_1): the Snow's single DSP, and the TI's two DSPs (A and B), which
// pass control words to each other through ESAI_1 and mix each other's sound.
// Built and booted on the machine's loading thread. `processAudio` runs on
// the audio thread; the frame hooks run on the thread of the DSP that calls
// them; each control link has one writer and one reader thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "virusLib/dspSingle.h"

namespace virusLib {

// The clock of a TI-family DSP at the device's rate: the main ESAI at the
// rate, and on the TI's DSPs ESAI_1 at three times the rate.
void configureTIFamilyClock(DspSingle& dsp, float rate, bool twoDsps);

class DspSingleSnow : public DspSingle {
public:
    DspSingleSnow();
    ~DspSingleSnow() override;

    // Inputs 0/1 to both interfaces; the main ESAI's transmitter 0 to outputs
    // 0/1, ESAI_1's transmitters 2-4 to outputs 2-7; outputs 8-11 untouched.
    void processAudio(const synthLib::TAudioInputs& in, const synthLib::TAudioOutputs& out, size_t frames,
                      uint32_t latency, const std::function<void()>& perFrame) override;
    void processAudio(const TAudioInputsInt& in, const TAudioOutputsInt& out, size_t frames, uint32_t latency,
                      const std::function<void()>& perFrame) override;

private:
    template <class T>
    void processAudioSnow(const AudioInputs<T>& in, const AudioOutputs<T>& out, size_t frames, uint32_t latency,
                          const std::function<void()>& perFrame);

    uint32_t esai1Counter_ = 0;
};

class DspMultiTI : public DspSingle {
public:
    using Pair = std::pair<uint32_t, uint32_t>;

    // Control words from one DSP to the other: the reader takes them in
    // batches of 64 unless the writer says it is about to stall (flush).
    class ControlLink {
    public:
        static constexpr size_t Size = 8192;
        static constexpr uint64_t Batch = 64;

        // Drops the pair when the link is full (reported once).
        void push(const Pair& p);
        // Waits for a batch, a flush or the stop; (0, 0) when stopped empty.
        Pair pop();
        // The reader without waiting: drops the oldest pair, or, when none is
        // queued, the next one pushed.
        void dropOldest();
        void flush();
        void stop();
        size_t size() const { return size_t(writeCount_.load(std::memory_order_acquire) - readCount_.load(std::memory_order_acquire)); }
        bool empty() const { return size() == 0; }
        // True while the reader waits inside pop.
        bool readerWaiting() const { return readerWaiting_.load(); }

    private:
        Pair take();
        std::array<Pair, Size> ring_{};
        std::atomic<uint64_t> writeCount_{0}, readCount_{0};
        std::mutex mutex_;
        std::condition_variable cv_;
        std::atomic<bool> readerWaiting_{false}, flush_{false}, stop_{false};
        bool overflowReported_ = false;
        std::atomic<uint64_t> passedUnsent_{0};  // written by the reader
        uint64_t passedUnsentTaken_ = 0;         // by the writer
    };

    // ESAI_1's output words of one DSP, aligned to the firmware's marker.
    class Esai1Out {
    public:
        // Takes 2n frames from `e` and adds the words `w` (indices in a host
        // frame's 36 words) to outputs o..o+5 once the stream is aligned.
        template <class T>
        void processAudioOutput(dsp56k::Audio& e, size_t n, const AudioOutputs<T>& out, size_t o,
                                const std::array<uint32_t, 6>& w);
        int32_t offset() const { return offset_; }

    private:
        std::vector<uint32_t> words_ = std::vector<uint32_t>(36, 0);
        int32_t offset_ = -1;
    };

    // The host input on its way into DSP A's ESAI_1: each host frame fills
    // two frames of three slots, input 0 in the first's slot 1 receiver 1,
    // input 1 in the second's.
    class Esai1in {
    public:
        // Queues 2n frames into `e`, towards `latency` frames of backlog
        // counted in `counter`.
        template <class T>
        void processAudioinput(dsp56k::Audio& e, size_t n, const T* in0, const T* in1, uint32_t latency,
                               uint32_t& counter);

    private:
        std::vector<uint32_t> words_;
    };

    DspMultiTI();
    ~DspMultiTI() override;

    void stopDSPThread() override;
    // Inputs to DSP A's ESAI_1 and to DSP B's main ESAI; DSP A's transmitters
    // 2-4 to outputs 0-5, DSP B's to 6-11; the ESAI_1 streams added across.
    void processAudio(const synthLib::TAudioInputs& in, const synthLib::TAudioOutputs& out, size_t frames,
                      uint32_t latency, const std::function<void()>& perFrame) override;
    void processAudio(const TAudioInputsInt& in, const TAudioOutputsInt& out, size_t frames, uint32_t latency,
                      const std::function<void()>& perFrame) override;

    // Patches the firmware's hand-over of notes to the other DSP away; false
    // when the firmware has none.
    static bool disableNoteHandover(DspSingle& dsp);
    static void connect(DspSingle& dsp, ControlLink& in, ControlLink& out);

    DspSingle& getDspB() { return dspB_; }
    ControlLink& linkAtoB() { return aToB_; }
    ControlLink& linkBtoA() { return bToA_; }

private:
    // What the exchange of one sample type keeps from block to block: each
    // DSP's ESAI_1 stream alignment, DSP A's ESAI_1 input words and the left
    // input of the last frame.
    template <class T>
    struct EsaiBufs {
        Esai1Out outA, outB;
        Esai1in inA;
        T lastLeft{};
    };
    template <class T>
    void processAudioTI(const AudioInputs<T>& in, const AudioOutputs<T>& out, size_t frames, uint32_t latency,
                        const std::function<void()>& perFrame);

    DspSingle dspB_;
    ControlLink aToB_, bToA_;
    std::tuple<EsaiBufs<float>, EsaiBufs<int32_t>> bufs_;
    uint32_t aEsai1_ = 0, bEsai1_ = 0;
    // DSP B's main interface (DSP A's is the base's).
    Pace paceB_;
};

}  // namespace virusLib
