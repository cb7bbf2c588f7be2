#include "virusLib/dspSingle.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace virusLib {

DspSingle::DspSingle(uint32_t memorySize, bool use56367, const char* name, bool use56303)
    : name_(name ? name : ""),
      use56303_(use56303),
      periph367_(use56367 ? std::make_unique<dsp56k::Peripherals56367>() : nullptr),
      periph_(periph367_.get()) {
    // One block, 128-byte aligned: the DSP first, then its memory object,
    // then the memory's words (P, X and Y of the memory size; above $20000
    // they share the external memory).
    constexpr uint32_t Bridge = 0x20000;
    const size_t memAt = (sizeof(dsp56k::DSP) + alignof(dsp56k::Memory) - 1) / alignof(dsp56k::Memory) *
                         alignof(dsp56k::Memory);
    const size_t wordsAt = (memAt + sizeof(dsp56k::Memory) + alignof(uint32_t) - 1) / alignof(uint32_t) *
                           alignof(uint32_t);
    const size_t words = dsp56k::Memory::bufferWords(memorySize, memorySize, Bridge);
    const size_t bytes = wordsAt + words * sizeof(uint32_t);
    block_.reset(static_cast<std::byte*>(::operator new[](bytes, std::align_val_t{128})));
    auto* wordBuf = reinterpret_cast<uint32_t*>(block_.get() + wordsAt);
    std::fill_n(wordBuf, words, 0u);
    memory_ = new (block_.get() + memAt) dsp56k::Memory(validator_, memorySize, memorySize, Bridge, wordBuf);
    if (use56303_) {
        periph303_.getEssiClock().setExternalClockFrequency(4000000);
        periph303_.getEssiClock().setSamplerate(46875);
        // ESSI1 carries no host audio and nothing reads its frames: they are
        // dropped as they are sent, and its receivers are given a silent
        // frame (no slots) whenever they take one, so the firmware may run
        // it while it boots without ever waiting. It is switched off once
        // the machine has booted.
        periph303_.getEssi(1).setTxHook([](const dsp56k::TxFrame&) {});
        periph303_.getEssi(1).setRxHook([](dsp56k::RxFrame&) {});
    }
    try {
        dsp_ = new (block_.get()) dsp56k::DSP(
            *memory_, use56303_ ? static_cast<dsp56k::IPeripherals*>(&periph303_) : &periph_,
            periph367_ ? static_cast<dsp56k::IPeripherals*>(periph367_.get()) : &periphY_);
    } catch (...) {
        memory_->~Memory();
        throw;
    }
    // Until the firmware is seen to listen, it is paced by its output; its
    // main interface is given input all along.
    paceOutput(audio(), false);
    audio().setInputGivenAlways(true);
    audio().setTxReadersTakeSlotsInUse(true);
}

void DspSingle::disableESSI1() {
    if (!use56303_) return;
    dsp56k::Essi& e = periph303_.getEssi(1);
    e.writeCRB(e.readCRB() & ~(0xFu << 14));
}

DspSingle::~DspSingle() {
    stopDSPThread();
    // The DSP before the memory it runs on; the block goes with the members.
    dsp_->~DSP();
    memory_->~Memory();
}

void DspSingle::startDSPThread(bool) {
    auto t = std::make_unique<dsp56k::DSPThread>(*dsp_, name_.empty() ? nullptr : name_.c_str(),
                                                 dsp56k::ThreadPriority::Highest,
                                                 [this](uint32_t) { runPendingDspThreadFuncs(); });
    std::swap(thread_, t);
}

void DspSingle::stopDSPThread() { thread_.reset(); }

void DspSingle::runOnDspThread(std::function<void()> f) {
    if (!thread_) {
        f();
        return;
    }
    std::lock_guard g(pendingLock_);
    pending_.push_back(std::move(f));
    hasPending_.store(1);
}

void DspSingle::runPendingDspThreadFuncs() {
    if (hasPending_.load(std::memory_order_acquire) != 1) return;
    std::vector<std::function<void()>> funcs;
    {
        std::lock_guard g(pendingLock_);
        funcs.swap(pending_);
        hasPending_.store(0);
    }
    for (auto& f : funcs) f();
}

void DspSingle::boot(const ROMFile::BootRom& bootRom, const std::vector<uint32_t>& commandStream) {
    const uint32_t psize = memory_->size(dsp56k::MemArea_P);
    for (uint32_t i = 0; i < bootRom.data.size(); ++i)
        if (bootRom.offset + i < psize) memory_->set(dsp56k::MemArea_P, bootRom.offset + i, bootRom.data[i]);
    dsp_->clearOpcodeCache();
    commandStream_ = commandStream;
    commandIndex_ = 0;
    auto& h = hdi08();
    while (!h.dataRXFull() && commandIndex_ < commandStream_.size()) {
        h.writeRX(&commandStream_[commandIndex_], 1);
        ++commandIndex_;
    }
    h.setRxCallback([this] {
        if (commandIndex_ < commandStream_.size()) {
            hdi08().writeRX(&commandStream_[commandIndex_], 1);
            ++commandIndex_;
        }
    });
    dsp_->regs().pc = bootRom.offset;
}

void ROMFile::bootDSP(DspSingle& dsp) const { dsp.boot(bootRom_, commandStream_); }

bool DspSingle::waitForBoot(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (commandIndex_.load() < commandStream_.size()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

uint32_t DspSingle::feed(dsp56k::Audio& e, const dsp56k::RxFrame& f, uint32_t latency, uint32_t& counter) {
    // A DSP that takes this interface's frames slower than the host gives
    // them (a firmware running it at another frame rate) fills its ring:
    // what it has no room for is dropped rather than waited for, which
    // would hold the host for good. (The ring only empties meanwhile.)
    if (e.rxBacklog() + 2 > dsp56k::Audio::RingSize) return 0;
    uint32_t queued = 0;
    if (counter < latency) {
        e.writeRxFrameInTime(dsp56k::RxFrame{});
        ++counter;
        ++queued;
    }
    if (counter > latency) {
        --counter;
    } else {
        e.writeRxFrameInTime(f);
        ++queued;
    }
    return queued;
}

void DspSingle::Pace::begin(const dsp56k::Audio& e, uint32_t latency, uint32_t least) {
    // The frames sent so far, read and waiting; one the DSP sends
    // meanwhile leaves the count low, never high. The frames the DSP has
    // input for: those given and those that passed its receivers (off)
    // before their input came, read after the frames sent for the same
    // reason.
    const int64_t sent = int64_t(read + e.txBacklog());
    const int64_t given = int64_t(written + e.rxMissed());
    ahead = std::max(ahead, sent - given);
    this->latency = latency;
    if (latency == 0) {
        target = counter = 0;
        return;
    }
    // Where the DSP can run to with the input given so far, from the frames read.
    const int64_t reach = given + ahead - int64_t(read);
    target = std::max(latency - 1, least);
    counter = uint32_t(std::clamp<int64_t>(reach, 0, dsp56k::Audio::RingSize));
}

void DspSingle::Pace::hold(const dsp56k::RxFrame& f) {
    if (count == Held) {  // the oldest gives way
        first = (first + 1) % Held;
        --count;
    }
    held[(first + count) % Held] = f;
    ++count;
}

dsp56k::RxFrame DspSingle::Pace::take() {
    if (count == 0) return dsp56k::RxFrame{};
    const dsp56k::RxFrame f = held[first];
    first = (first + 1) % Held;
    --count;
    return f;
}

void DspSingle::Pace::feed(dsp56k::Audio& e, const dsp56k::RxFrame& f) {
    if (target == 0 && counter == 0 && latency == 0) {
        // no latency: the host frame goes in as it comes (unless its frame
        // has passed already)
        laidOut = 0;
        first = count = 0;
        madeUp = 0;
        e.writeRxFrameInTime(f);
        ++written;
        return;
    }
    // what the frames carry: the host frame behind `latency` frames
    if (laidOut < latency) {
        hold(dsp56k::RxFrame{});
        ++laidOut;
    }
    if (laidOut > latency)
        --laidOut;
    else
        hold(f);
    // The oldest frames whose frames have passed already (unread, before
    // they were given) are not queued; they count as given.
    while (count > 0 && e.takeMissed()) {
        take();
        ++written;
    }
    // The frames whose places silent frames took (below) are not queued
    // either: they were given already.
    while (count > 0 && madeUp > 0) {
        take();
        --madeUp;
    }
    // how many go in: towards the pace's target
    uint32_t queued = 0;
    if (counter < target) {
        ++counter;
        ++queued;
    }
    if (counter > target)
        --counter;
    else
        ++queued;
    for (uint32_t k = 0; k < queued; ++k) {
        if (count == 0 && laidOut >= latency) {
            // The frames are laid out the full latency ahead and the DSP has
            // its input up to here: a frame made up now would take the place
            // of the next one laid out, and so on for good (each frame laid
            // out left out for the one made up before it), the host's input
            // never reaching the DSP.
            if (counter > 0) --counter;
            continue;
        }
        // While the frames laid out still grow towards the latency, where
        // none is laid out yet a silent one takes its place, and the frame
        // laid out for that place later is left out, so that the frames
        // after it keep theirs.
        if (count == 0) ++madeUp;
        e.writeRxFrameInTime(take());
        ++written;
    }
}

void DspSingle::processAudio(const synthLib::TAudioInputs& in, const synthLib::TAudioOutputs& out, size_t frames,
                             uint32_t latency, const std::function<void()>& perFrame) {
    exchange<float>(in, out, frames, latency, perFrame);
}

void DspSingle::processAudio(const TAudioInputsInt& in, const TAudioOutputsInt& out, size_t frames, uint32_t latency,
                             const std::function<void()>& perFrame) {
    exchange<int32_t>(in, out, frames, latency, perFrame);
}

template <class T>
void DspSingle::exchange(const AudioInputs<T>& in, const AudioOutputs<T>& out, size_t frames, uint32_t latency,
                         const std::function<void()>& perFrame) {
    Scratch<T>& s = scratch<T>(frames);
    const T* i0 = in[0] ? in[0] : s.in.data();
    const T* i1 = in[1] ? in[1] : s.in.data();
    std::array<T*, 6> o{};
    for (size_t k = 0; k < 6; ++k) o[k] = out[k] ? out[k] : s.out.data();

    auto& esai = audio();
    // Input is given whether or not the firmware listens: a frame its
    // receivers are off for lets its input pass unread, so the ring never
    // fills, and a firmware that turns them on partway through a piece finds
    // the input of the frame it has reached.
    const bool listening = esai.hasEnabledReceivers();
    paceOutput(esai, listening);
    // The input ring holds the latency's frames ahead and one piece's input
    // besides, so the piece's input goes in whole without waiting and the
    // DSP runs through it on its own before the piece's output is read.
    const uint32_t lead = std::min<uint32_t>(latency, dsp56k::Audio::RingSize / 2);
    const size_t piece = dsp56k::Audio::RingSize - lead;
    for (size_t at = 0; at < frames;) {
        const size_t n = std::min(frames - at, piece);
        pace_.begin(esai, lead);
        for (size_t i = at; i < at + n; ++i) {
            dsp56k::RxFrame f;
            f.slotCount = 2;
            f.slots[0][0] = toWord(i0[i]);
            f.slots[1][0] = toWord(i1[i]);
            pace_.feed(esai, f);
        }
        esai.waitForTxFrames(n);
        pace_.read += n;
        for (size_t i = at; i < at + n; ++i) {
            // read where it lies: only the slots in use
            esai.readTxFrameWith([&](const dsp56k::TxFrame& t) {
                if (t.slotCount > 0) {
                    for (size_t k = 0; k < 3; ++k) o[k * 2][i] = toSample<T>(t.slots[0][k]);
                    if (t.slotCount > 1)
                        for (size_t k = 0; k < 3; ++k) o[k * 2 + 1][i] = toSample<T>(t.slots[1][k]);
                }
            });
            if (perFrame) perFrame();
        }
        at += n;
    }
}

}  // namespace virusLib
