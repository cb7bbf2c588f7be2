#include "virusLib/hdi08Queue.h"

namespace virusLib {

void Hdi08Queue::writeRX(const uint32_t* words, size_t count) {
    if (!words || count == 0) return;
    std::lock_guard g(lock_);
    pending_.push_back(words[0] | mark_);
    mark_ = 0;
    for (size_t i = 1; i < count; ++i) pending_.push_back(words[i]);
    sendPendingData();
}

void Hdi08Queue::writeHostFlags(uint8_t hf0, uint8_t hf1) {
    std::lock_guard g(lock_);
    if (hf0 == lastHf0_ && hf1 == lastHf1_) return;
    lastHf0_ = hf0;
    lastHf1_ = hf1;
    mark_ = (1u << 31) | (uint32_t(hf0 & 1) << 24) | (uint32_t(hf1 & 1) << 25);
}

void Hdi08Queue::sendPendingData() {
    while (!pending_.empty()) {
        if (hdi_.dataRXFull()) return;
        uint32_t w = pending_.front();
        const bool hf1 = (w >> 25) & 1;
        const bool flags = (w >> 31) & 1;
        const bool hf0 = flags ? ((w >> 24) & 1) : currentHf0_;
        if (flags) {
            // The words sent under the old flags drain first.
            if (hdi_.needsToWaitForHostFlags(hf0, hf1)) return;
            hdi_.setHostFlags(hf0, hf1);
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
    return pending_.empty();
}

size_t Hdi08Queue::pendingWords() {
    std::lock_guard g(lock_);
    return pending_.size();
}

void Hdi08MidiQueue::add(const synthLib::SMidiEvent& e) {
    std::lock_guard g(lock_);
    events_.push_back(e);
}

void Hdi08MidiQueue::onAudioWritten() {
    ++frames_;
    std::unique_lock g(lock_, std::try_to_lock);
    if (!g.owns_lock()) return;  // the next frame takes them
    while (!events_.empty() && events_.front().offset <= frames_) {
        const auto e = events_.front();
        events_.pop_front();
        sendMidiToDSP(e.status, e.data1, e.data2);
    }
}

void Hdi08MidiQueue::sendMidiToDSP(uint8_t status, uint8_t d1, uint8_t d2) {
    queue_.writeHostFlags(ti_ ? 0 : 1, 1);
    const uint32_t low = ti_ ? 0xFFFF : 0;
    auto word = [low](uint8_t b) { return (uint32_t(b) << 16) | low; };
    if (status == 0xF0 || status == 0xF7) return;
    if (status >= 0x80 && status <= 0xEF) {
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
