#include "virusLib/dspMulti.h"

#include <cstdio>
#include <tuple>

#include "baseLib/logging.hpp"

namespace virusLib {

namespace {
// Frames handed to one interface in a host frame, each of `slots` slots.
dsp56k::RxFrame frame(uint32_t slots) {
    dsp56k::RxFrame f;
    f.slotCount = slots;
    return f;
}

template <class T>
const T* orScratch(const T* p, const std::vector<T>& scratch) {
    return p ? p : scratch.data();
}
}  // namespace

DspSingleSnow::DspSingleSnow() : DspSingle(0x100000, true) {
    // ESAI_1 is given the host's input whether or not its receiver is on,
    // as the main interface is.
    esai1().setInputGivenAlways(true);
    esai1().setTxReadersTakeSlotsInUse(true);
}

void configureTIFamilyClock(DspSingle& dsp, float rate, bool twoDsps) {
    const auto r = static_cast<uint32_t>(rate);
    auto& c = dsp.clock();
    c.setExternalClockFrequency(std::min<uint32_t>(r, 48000) * 256);
    if (twoDsps) {
        c.setSamplerate(3 * r);
        c.setEsaiDivider(&dsp.esai1(), 0, 0);
        c.setEsaiDivider(&dsp.audio(), 2, 2);
    }
    c.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
}

DspSingleSnow::~DspSingleSnow() { stopDSPThread(); }

void DspSingleSnow::processAudio(const synthLib::TAudioInputs& in, const synthLib::TAudioOutputs& out, size_t frames,
                                 uint32_t latency, const std::function<void()>& perFrame) {
    processAudioSnow<float>(in, out, frames, latency, perFrame);
}

void DspSingleSnow::processAudio(const TAudioInputsInt& in, const TAudioOutputsInt& out, size_t frames,
                                 uint32_t latency, const std::function<void()>& perFrame) {
    processAudioSnow<int32_t>(in, out, frames, latency, perFrame);
}

template <class T>
void DspSingleSnow::processAudioSnow(const AudioInputs<T>& in, const AudioOutputs<T>& out, size_t frames, uint32_t latency,
                             const std::function<void()>& perFrame) {
    Scratch<T>& s = scratch<T>(frames);
    const T* i0 = orScratch(in[0], s.in);
    const T* i1 = orScratch(in[1], s.in);
    std::array<T*, 8> o{};
    for (size_t k = 0; k < 8; ++k) o[k] = out[k] ? out[k] : s.out.data();
    auto& main = audio();
    auto& e1 = esai1();
    // As on the single DSP: each piece's input goes in whole, the main
    // interface's paced, and the DSP runs through it on its own before the
    // piece's output is read.
    const uint32_t lead = std::min<uint32_t>(latency, dsp56k::Audio::RingSize / 2);
    const size_t piece = dsp56k::Audio::RingSize - lead;
    for (size_t at = 0; at < frames;) {
        const size_t n = std::min(frames - at, piece);
        paceOutput(main, main.hasEnabledReceivers());
        // Both interfaces' input always (unread while their receivers are
        // off), so a firmware that turns a receiver on partway through a
        // piece finds the input of the frame it has reached.
        pace_.begin(main, lead);
        for (size_t i = at; i < at + n; ++i) {
            dsp56k::RxFrame f = frame(2);
            f.slots[0][0] = toWord(i0[i]);
            f.slots[1][0] = toWord(i1[i]);
            pace_.feed(main, f);
            feed(e1, f, lead, esai1Counter_);
        }
        main.waitForTxFrames(n);
        pace_.read += n;
        for (size_t i = at; i < at + n; ++i) {
            const dsp56k::TxFrame t = main.readTxFrame();
            o[0][i] = t.slotCount > 0 ? toSample<T>(t.slots[0][0]) : T{};
            o[1][i] = t.slotCount > 1 ? toSample<T>(t.slots[1][0]) : T{};
            // ESAI_1 without waiting: a firmware whose second interface runs at
            // another frame rate must not stall the host or fill its ring.
            dsp56k::TxFrame u;
            while (e1.txBacklog() > dsp56k::Audio::RingSize / 2) e1.dropTxFrame();
            if (!e1.tryReadTxFrame(u)) u.slotCount = 0;
            for (size_t k = 0; k < 3; ++k) {
                o[2 + k * 2][i] = u.slotCount > 0 ? toSample<T>(u.slots[0][2 + k]) : T{};
                o[3 + k * 2][i] = u.slotCount > 1 ? toSample<T>(u.slots[1][2 + k]) : T{};
            }
            if (perFrame) perFrame();
        }
        at += n;
    }
}

void DspMultiTI::ControlLink::push(const Pair& p) {
    if (size() >= Size) {
        if (!overflowReported_) {
            overflowReported_ = true;
            LOG("ESAI_1 control link overflow, the other DSP does not receive");
        }
        return;
    }
    // The pair of a frame that passed the reader unread before it came
    // (dropOldest on an empty link) is not queued: the next frame takes the
    // next pair, as when the pair had come in time.
    if (passedUnsent_.load(std::memory_order_acquire) > passedUnsentTaken_) {
        ++passedUnsentTaken_;
        return;
    }
    const uint64_t w = writeCount_.load(std::memory_order_relaxed);
    ring_[w % Size] = p;
    // Ordered with the look at the reader's flag below, so that no wake-up is lost.
    writeCount_.store(w + 1, std::memory_order_seq_cst);
    flush_.store(false);
    if (size() == Batch && readerWaiting_.load()) {
        std::lock_guard g(mutex_);
        if (size() >= Batch) cv_.notify_one();
    }
}

DspMultiTI::Pair DspMultiTI::ControlLink::take() {
    const uint64_t r = readCount_.load(std::memory_order_relaxed);
    const Pair p = ring_[r % Size];
    readCount_.store(r + 1, std::memory_order_release);
    return p;
}

DspMultiTI::Pair DspMultiTI::ControlLink::pop() {
    if (!empty()) return take();
    {
        std::unique_lock lock(mutex_);
        readerWaiting_ = true;
        cv_.wait(lock, [&] { return stop_.load() || size() >= Batch || (size() > 0 && flush_.load()); });
        readerWaiting_ = false;
    }
    if (empty()) return {0, 0};
    return take();
}

void DspMultiTI::ControlLink::dropOldest() {
    if (!empty())
        take();
    else  // this thread alone counts them: no locked add
        passedUnsent_.store(passedUnsent_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void DspMultiTI::ControlLink::flush() {
    flush_.store(true);
    if (readerWaiting_.load()) {
        std::lock_guard g(mutex_);
        if (!empty()) cv_.notify_one();
    }
}

void DspMultiTI::ControlLink::stop() {
    std::lock_guard g(mutex_);
    stop_ = true;
    cv_.notify_all();
}

template <class T>
void DspMultiTI::Esai1Out::processAudioOutput(dsp56k::Audio& e, size_t n, const AudioOutputs<T>& out, size_t o,
                                              const std::array<uint32_t, 6>& w) {
    constexpr uint32_t Marker = 0xEDC987;
    words_.resize(36 + 36 * n);
    size_t at = 36;
    for (size_t f = 0; f < 2 * n; ++f) {
        const dsp56k::TxFrame t = e.readTxFrame();
        // Three slots of six words a frame, whatever the frame holds.
        for (size_t s = 0; s < 3; ++s)
            for (size_t k = 0; k < 6; ++k) words_[at++] = s < t.slotCount ? t.slots[s][k] : 0;
    }
    for (size_t i = 36; i < words_.size(); ++i) {
        if (words_[i] != Marker) continue;
        const int64_t pos = int64_t(i);
        if (offset_ == -1 || (pos + 7 - offset_) % 18 == 0) {
            offset_ = int32_t(((pos - 11) % 36 + 36) % 36);
            break;
        }
    }
    if (offset_ >= 0) {
        for (size_t t = 0; t < n; ++t)
            for (size_t k = 0; k < 6; ++k)
                if (T* p = out[o + k]) {
                    const uint32_t v = words_[size_t(offset_) + 36 * t + w[k]];
                    p[t] += toSample<T>(v);
                }
    }
    std::copy(words_.begin() + ptrdiff_t(36 * n), words_.begin() + ptrdiff_t(36 * n + 36), words_.begin());
}

template void DspMultiTI::Esai1Out::processAudioOutput<float>(dsp56k::Audio&, size_t, const AudioOutputs<float>&,
                                                              size_t, const std::array<uint32_t, 6>&);
template void DspMultiTI::Esai1Out::processAudioOutput<int32_t>(dsp56k::Audio&, size_t, const AudioOutputs<int32_t>&,
                                                                size_t, const std::array<uint32_t, 6>&);

template <class T>
void DspMultiTI::Esai1in::processAudioinput(dsp56k::Audio& e, size_t n, const T* in0, const T* in1, uint32_t latency,
                                            uint32_t& counter) {
    if (words_.size() < 24 * n) words_.resize(24 * n, 0);
    for (size_t i = 0; i < n; ++i) {
        words_[24 * i + 5] = toWord(in0[i]);
        words_[24 * i + 17] = toWord(in1[i]);
    }
    for (size_t f = 0; f < 2 * n; ++f) {
        dsp56k::RxFrame r = frame(3);
        for (size_t s = 0; s < 3; ++s)
            for (size_t k = 0; k < 4; ++k) r.slots[s][k] = words_[12 * f + 4 * s + k];
        feed(e, r, latency, counter);
    }
}

DspMultiTI::DspMultiTI() : DspSingle(0x100000, true, "DSP A"), dspB_(0x100000, true, "DSP B") {
    hdi08().writeHDR(0);
    dspB_.hdi08().writeHDR(0x8000);
    audio().writeRxFrame(dsp56k::RxFrame{});
    audio().writeRxFrame(dsp56k::RxFrame{});
    dspB_.audio().writeRxFrame(dsp56k::RxFrame{});
    dspB_.audio().writeRxFrame(dsp56k::RxFrame{});
    for (int i = 0; i < 512; ++i) aToB_.push({0, 0});
    connect(*this, bToA_, aToB_);
    connect(dspB_, aToB_, bToA_);
    // Both DSPs' ESAI_1 are given input whether or not their receivers are
    // on, as their main interfaces are.
    esai1().setInputGivenAlways(true);
    dspB_.esai1().setInputGivenAlways(true);
    esai1().setTxReadersTakeSlotsInUse(true);
    dspB_.esai1().setTxReadersTakeSlotsInUse(true);
}

DspMultiTI::~DspMultiTI() { DspMultiTI::stopDSPThread(); }

void DspMultiTI::stopDSPThread() {
    aToB_.stop();
    bToA_.stop();
    DspSingle::stopDSPThread();
    dspB_.stopDSPThread();
}

void DspMultiTI::connect(DspSingle& dsp, ControlLink& in, ControlLink& out) {
    dsp56k::Esai& e1 = dsp.esai1();
    dsp56k::Esxi& main = dsp.audio();
    e1.setTxHook([&e1, &out](const dsp56k::TxFrame& f) {
        e1.pushTx(f);
        out.push(f.slotCount >= 2 ? Pair{f.slots[1][0], f.slots[1][1]} : Pair{0, 0});
    });
    e1.setRxHook([&e1, &in, &out](dsp56k::RxFrame& f) {
        if (e1.rxBacklog() == 0) out.flush();
        f = e1.popRx();
        if (f.slotCount < 3) {
            for (uint32_t s = f.slotCount; s < 3; ++s) f.slots[s].fill(0);
            f.slotCount = 3;
        }
        if (in.empty()) out.flush();
        const Pair p = in.pop();
        f.slots[0][0] = p.first;
        f.slots[0][1] = p.second;
    });
    // A frame passing ESAI_1's receiver while it is off takes the pair the
    // hook would have read with it: what passed unread does not come later
    // as if it were new (the link would hold the words of the whole time
    // off, up to a ring's worth). A pair not sent yet is not waited for: it
    // is dropped as it comes, so that the frames after keep their own pairs.
    e1.setRxPassHook([&in] { in.dropOldest(); });
    main.setRxHook([&main, &out](dsp56k::RxFrame& f) {
        if (main.rxBacklog() == 0) out.flush();
        f = main.popRx();
    });
}

void DspMultiTI::processAudio(const synthLib::TAudioInputs& in, const synthLib::TAudioOutputs& out, size_t frames,
                              uint32_t latency, const std::function<void()>& perFrame) {
    processAudioTI<float>(in, out, frames, latency, perFrame);
}

void DspMultiTI::processAudio(const TAudioInputsInt& in, const TAudioOutputsInt& out, size_t frames, uint32_t latency,
                              const std::function<void()>& perFrame) {
    processAudioTI<int32_t>(in, out, frames, latency, perFrame);
}

template <class T>
void DspMultiTI::processAudioTI(const AudioInputs<T>& in, const AudioOutputs<T>& out, size_t frames, uint32_t latency,
                          const std::function<void()>& perFrame) {
    Scratch<T>& s = scratch<T>(frames);
    EsaiBufs<T>& bufs = std::get<EsaiBufs<T>>(bufs_);
    const T* i0 = orScratch(in[0], s.in);
    const T* i1 = orScratch(in[1], s.in);
    AudioOutputs<T> o = out;
    for (auto& p : o)
        if (!p) p = s.out.data();
    // The ESAI_1 words are added to these: cleared here, as the main ESAI
    // writes only the frames it has.
    auto& aMain = audio();
    auto& aE1 = esai1();
    auto& bMain = dspB_.audio();
    auto& bE1 = dspB_.esai1();
    // In pieces whose input goes in whole (each main interface's paced, as
    // on the single DSP), and that neither DSP's rings overfill while the
    // other's are read: ESAI_1 takes two frames a host frame.
    const uint32_t lead = std::min<uint32_t>(latency, dsp56k::Audio::RingSize / 4);
    const size_t Piece = dsp56k::Audio::RingSize / 2 - lead;
    for (size_t from = 0; from < frames; from += Piece) {
        const size_t n = std::min(Piece, frames - from);
        const bool aListens = aMain.hasEnabledReceivers(), bListens = bMain.hasEnabledReceivers();
        // A DSP whose firmware does not listen yet is paced by its output,
        // but each runs the piece through before the other's frames are
        // read: DSP A while the machine waits for its frames needs DSP B's
        // control words for them, and B, held a few frames beyond those
        // read, would hold them both, and the machine, for good.
        paceOutput(aMain, aListens, n);
        paceOutput(bMain, bListens, n);
        // A DSP's ESAI_1 frames trail its main interface's by a frame of their
        // own: the piece's last ones come after the main interface has sent
        // its last frame, so each main interface may always run a frame
        // beyond those read, or the ESAI_1 output read below would wait for
        // input the next block brings. Every interface gets its input
        // always (unread while its receivers are off).
        pace_.begin(aMain, lead, 1);
        paceB_.begin(bMain, lead, 1);
        for (size_t i = from; i < from + n; ++i) pace_.feed(aMain, frame(2));
        bufs.inA.processAudioinput(aE1, n, i0 + from, i1 + from, 2 * lead, aEsai1_);
        for (size_t i = from; i < from + n; ++i) {
            dsp56k::RxFrame f = frame(2);
            f.slots[0][0] = toWord(i == 0 ? bufs.lastLeft : i0[i - 1]);
            f.slots[1][0] = toWord(i1[i]);
            paceB_.feed(bMain, f);
        }
        for (size_t i = 0; i < 2 * n; ++i) feed(bE1, frame(2), 2 * lead, bEsai1_);
        aMain.waitForTxFrames(n);
        bMain.waitForTxFrames(n);
        pace_.read += n;
        paceB_.read += n;
        for (size_t i = from; i < from + n; ++i) {
            const dsp56k::TxFrame a = aMain.readTxFrame();
            const dsp56k::TxFrame b = bMain.readTxFrame();
            for (size_t k = 0; k < 3; ++k) {
                o[k * 2][i] = a.slotCount > 0 ? toSample<T>(a.slots[0][2 + k]) : T{};
                o[k * 2 + 1][i] = a.slotCount > 1 ? toSample<T>(a.slots[1][2 + k]) : T{};
                o[6 + k * 2][i] = b.slotCount > 0 ? toSample<T>(b.slots[0][2 + k]) : T{};
                o[7 + k * 2][i] = b.slotCount > 1 ? toSample<T>(b.slots[1][2 + k]) : T{};
            }
            if (perFrame) perFrame();
        }
        AudioOutputs<T> at = o;
        for (auto& p : at) p += from;
        if (aE1.hasEnabledTransmitters() || aE1.hasTxFrame())
            bufs.outA.processAudioOutput(aE1, n, at, 6, {5, 23, 34, 16, 35, 17});
        if (bE1.hasEnabledTransmitters() || bE1.hasTxFrame())
            bufs.outB.processAudioOutput(bE1, n, at, 0, {4, 22, 5, 23, 34, 16});
    }
    if (frames > 0) bufs.lastLeft = i0[frames - 1];
}

bool DspMultiTI::disableNoteHandover(DspSingle& dsp) {
    dsp56k::Memory& m = dsp.memory();
    const uint32_t size = m.size(dsp56k::MemArea_P);
    auto p = [&](uint32_t a) { return m.get(dsp56k::MemArea_P, a); };
    for (uint32_t k = 0; size >= 6 && k + 6 <= size; ++k) {
        if (p(k) != 0x242800 || p(k + 1) != 0x44F045 || p(k + 3) != 0x0AE5AF || p(k + 4) != 0x200045 ||
            p(k + 5) != 0x0AE5AF)
            continue;
        dsp.runOnDspThread([&dsp, k] { dsp.dsp().memWriteP(k + 5, 0x0AE580); });
        char addr[16];
        std::snprintf(addr, sizeof addr, "%06x", k + 5);
        LOG("Note handover to the other DSP disabled at P:$" << addr);
        return true;
    }
    LOG("Note handover not found in this OS, a busy DSP keeps handing notes to the other one");
    return false;
}

}  // namespace virusLib
