/*
 * Passes timed MIDI to the DSP in two stages. Hdi08MidiQueue counts audio frames, releases the
 * events that are due and encodes them as words; Hdi08Queue keeps those words in order until the
 * host port, and the OS's own ring if known, has room. The two enable methods search P memory for
 * code patterns, so the OS must already be loaded there. One lock covers the word queue, the host
 * flag state and the ring data.
 */
#include "virusLib/hdi08Queue.h"

#include <string>

#include "baseLib/logging.hpp"
#include "virusLib/dspSingle.h"

namespace virusLib {

using dsp56k::MemArea_P;
using dsp56k::MemArea_X;

void Hdi08Queue::writeRX(const uint32_t* words, size_t count) {
    if (!words || count == 0) return;
    std::lock_guard g(lock_);
    // A pending flag change travels in bits 24, 25 and 31 of the first word only, so data words
    // must fit in 24 bits.
    pending_.push_back(words[0] | mark_);
    mark_ = 0;
    for (size_t i = 1; i < count; ++i) pending_.push_back(words[i]);
    sendPendingData();
}

void Hdi08Queue::writeHostFlags(uint8_t hf0, uint8_t hf1) {
    std::lock_guard g(lock_);
    // Only a change makes a mark; setting both flags gives 0x83000000, held until the next
    // writeRX.
    if (hf0 == lastHf0_ && hf1 == lastHf1_) return;
    lastHf0_ = hf0;
    lastHf1_ = hf1;
    mark_ |= (1u << 31) | (uint32_t(hf0 & 1) << 24) | (uint32_t(hf1 & 1) << 25);
}

// Words still in the port count too, as the OS has yet to move them into its ring. The mask needs
// a power-of-two size and handles wrapping: with size 128, write 5 and read 120, 13 words are in
// use. Full is reported from 127, leaving one cell free.
bool Hdi08Queue::osRingFull(uint32_t word, bool hf0) const {
    const Ring& r = rings_[byBit7_ ? ((word & 0x80) ? 0 : 1) : (hf0 ? 0 : 1)];
    const uint32_t w = memory_.get(MemArea_X, r.address), rd = memory_.get(MemArea_X, r.address + 1);
    const uint64_t waiting = hdi_.rxCount();
    return waiting + ((w - rd) & (r.size - 1)) + 1 >= r.size;
}

// Called with the lock held. It stops at the first word that cannot go, so order is kept, and the
// rest waits for the next writeRX or exec.
void Hdi08Queue::sendPendingData() {
    while (!pending_.empty()) {
        if (hdi_.dataRXFull()) return;
        uint32_t w = pending_.front();
        const bool hf1 = (w >> 25) & 1;
        const bool flags = (w >> 31) & 1;
        const bool hf0 = flags ? ((w >> 24) & 1) : currentHf0_;
        // The words sent under the old flags drain first.
        if (flags && hdi_.needsToWaitForHostFlags(hf0, hf1)) return;
        // Size 0 means flow control is off. The check uses the flag this word will be sent under,
        // not the one currently set.
        if (rings_[0].size != 0 && osRingFull(w, hf0)) return;
        if (flags) {
            hdi_.setHostFlagsWithWait(hf0, hf1);
            currentHf0_ = hf0;
            w &= 0xFFFFFF;
        }
        hdi_.writeRX(&w, 1);
        pending_.pop_front();
    }
}

void Hdi08Queue::exec() {
    std::lock_guard g(lock_);
    sendPendingData();
}

bool Hdi08Queue::rxEmpty() {
    std::lock_guard g(lock_);
    return pending_.empty() && !hdi_.hasRX();
}

size_t Hdi08Queue::pendingWords() {
    std::lock_guard g(lock_);
    return pending_.size();
}

bool Hdi08Queue::enableFlowControl(bool byBit7) {
    auto off = [] {
        LOG("HDI08 flow control off, the receive interrupt of this OS is unknown");
        return false;
    };
    const uint32_t psize = memory_.size(MemArea_P);
    // Addresses past the end read as 0, which matches none of the patterns.
    auto p = [&](uint64_t a) { return a < psize ? memory_.get(MemArea_P, uint32_t(a)) : 0u; };
    if (p(0x60) != 0x0BF080) return off();
    const uint64_t h = p(0x61);
    if (h + 48 > 0xFFFFFFFFull) return off();
    Ring found[2];
    int count = 0;
    uint32_t m = 0;
    for (uint64_t a = h; a < h + 48 && count < 2; ++a) {
        const uint32_t word = p(a);
        // The middle byte is the ring's size less one: 0x057FA0 gives m = 0x7F, a ring of 128
        // words.
        if ((word & 0xFF00FF) == 0x0500A0) {
            m = (word >> 8) & 0xFF;
        } else if (word == 0x05F420) {
            m = p(a + 1);
        } else if (word == 0x085886) {
            const uint32_t next = p(a + 1);
            uint32_t address;
            // A short address sits inside the word itself (0x601200 gives 0x12); the long form
            // takes it from the word after.
            if ((next & 0xFFC0FF) == 0x600000) address = (next >> 8) & 0x3F;
            else if (next == 0x607000) address = p(a + 2);
            else return off();
            found[count++] = {address, m + 1};
        }
    }
    // Both rings or nothing: a partial match leaves the present settings untouched.
    if (count != 2) return off();
    LOG("HDI08 flow control on, OS rings of " << found[0].size << " and " << found[1].size << " words");
    std::lock_guard g(lock_);
    rings_[0] = found[0];
    rings_[1] = found[1];
    byBit7_ = byBit7;
    return true;
}

bool Hdi08Queue::flowControl() {
    std::lock_guard g(lock_);
    return rings_[0].size != 0;
}

Hdi08MidiQueue::Hdi08MidiQueue(DspSingle& dsp, Hdi08Queue& q, bool useAudioCallback, bool tiFormat,
                               bool activeSensing)
    : queue_(q),
      audio_(dsp.audio()),
      memory_(dsp.memory()),
      useAudioCallback_(useAudioCallback),
      ti_(tiFormat),
      activeSensing_(activeSensing) {
    // The callback holds this object's pointer, which is why the destructor clears it.
    if (useAudioCallback_) audio_.setCallback([this](dsp56k::Audio*) { onAudioWritten(); });
}

Hdi08MidiQueue::~Hdi08MidiQueue() {
    if (useAudioCallback_) audio_.setCallback({});
}

void Hdi08MidiQueue::add(const synthLib::SMidiEvent& e) { events_.push_back(e); }

bool Hdi08MidiQueue::enableTimestamps() {
    const uint32_t n = memory_.size(MemArea_P);
    if (n >= 5)
        for (uint32_t i = 4; i + 1 <= n; ++i) {
            // Four fixed words must match around a fifth, at i - 1, which holds the counter's
            // address.
            if (memory_.get(MemArea_P, i - 4) != 0x0107C2 || memory_.get(MemArea_P, i - 3) != 0x200032 ||
                memory_.get(MemArea_P, i - 2) != 0x57F000 || memory_.get(MemArea_P, i) != 0x218714)
                continue;
            const uint32_t address = memory_.get(MemArea_P, i - 1);
            char hex[8];
            std::snprintf(hex, sizeof hex, "%06x", address);
            LOG("MIDI timestamps enabled, OS sample counter at x:$" << hex);
            counterAddress_ = address;
            return true;
        }
    LOG("MIDI timestamps not supported by this OS");
    return false;
}

void Hdi08MidiQueue::onAudioWritten() {
    ++frames_;
    if (const uint32_t address = counterAddress_.load()) {
        const uint32_t v = memory_.get(MemArea_X, address);
        const uint32_t c = (v >> 10) & 0x3FFF;
        if (c != lastCounter_) {
            const uint32_t step = ((v >> 10) - lastCounter_) & 0x3FFF;
            // A step counts only if it is below 513 and an earlier change was recorded; otherwise
            // 0 suspends stamping. The 14-bit mask handles wrapping: 16380 to 60 is a step of 64.
            samplesPerStep_ = step < 513 && frameAtChange_ != 0 ? step : 0;
            lastCounter_ = c;
            frameAtChange_ = frames_;
        }
    }
    while (events_.hasEvent()) {
        const synthLib::SMidiEvent& e = events_.front();
        // The first event not yet due ends the loop, so events behind it wait even if their offset
        // is smaller.
        if (e.offset > frames_) break;
        const uint8_t status = e.status, d1 = e.data1, d2 = e.data2;
        const uint16_t delay = e.extraDelay;
        // The fields were copied out first because e refers to the entry dropped here.
        events_.dropFront();
        sendMidiToDSP(status, d1, d2, delay);
    }
    if (activeSensing_ && frames_ - lastSend_ >= 12000) sendMidiToDSP(0xFE, 0, 0);
}

void Hdi08MidiQueue::sendMidiToDSP(uint8_t status, uint8_t d1, uint8_t d2, uint16_t extraDelay) {
    lastSend_ = frames_;
    // Has to precede the writes, so that the flag change is attached to this message's first word.
    queue_.writeHostFlags(ti_ ? 0 : 1, 1);
    const uint32_t low = ti_ ? 0xFFFF : 0;
    auto word = [low](uint8_t b) { return (uint32_t(b) << 16) | low; };
    if (samplesPerStep_ != 0) {
        // Estimates the counter now and adds one step plus the extra delay. With step 64, last
        // counter 128 and 10 frames since, t is 202, sent as 74 and 1 in seven-bit halves.
        const uint32_t t = samplesPerStep_ + extraDelay + lastCounter_ + frames_ - frameAtChange_;
        const uint32_t t14 = t & 0x3FFF;
        // Messages in the same frame with the same stamp share one prefix.
        if (frames_ != frameAtStamp_ || t14 != lastStamp_) {
            queue_.writeRX({word(0xF5), word(uint8_t(t & 0x7F)), word(uint8_t((t14 >> 7) & 0x7F))});
            frameAtStamp_ = frames_;
            lastStamp_ = t14;
        }
    }
    // SysEx start and end bytes are not forwarded here, though a stamp may already have been
    // queued.
    if (status == 0xF0 || status == 0xF7) return;
    if (status >= 0x80 && status <= 0xEF) {
        // Program change and channel pressure carry a single data byte.
        if (status >= 0xC0 && status <= 0xDF) queue_.writeRX({word(status), word(d1)});
        else queue_.writeRX({word(status), word(d1), word(d2)});
    } else if (status == 0xF1 || status == 0xF3) {
        queue_.writeRX({word(status), word(d1)});
    } else if (status == 0xF2) {
        queue_.writeRX({word(status), word(d1), word(d2)});
    } else {
        queue_.writeRX({word(status)});
    }
}

}  // namespace virusLib
