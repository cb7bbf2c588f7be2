/*
 * Queues MIDI events and passes them to the sink byte by byte, with processSample() as the clock,
 * called once per sample. Events without SysEx wait in priority_ and overtake the SysEx in
 * normal_, but do not interrupt a message already begun. sounding_ holds a bit for each channel
 * that may still make sound, and transportDiscontinuity() uses it to silence those channels after
 * dropping events of older generations. Unless both rate limit and sample rate are positive, one
 * call sends everything queued.
 */
#include "synthLib/midiRateLimiter.hpp"

#include <algorithm>

namespace synthLib {

MidiRateLimiter::MidiRateLimiter(ByteSink sink) : sink_(std::move(sink)) {}

void MidiRateLimiter::setSamplerate(float rate) {
    samplerate_ = rate;
    samplerateInv_ = rate > 0.0f ? 1.0f / rate : 0.0f;
}

void MidiRateLimiter::write(SMidiEvent ev) {
    if (!ev.sysex.empty() && sysexFilter && !sysexFilter(ev.sysex)) return;
    // SysEx without FlagTransportBound is accepted whatever its generation.
    const bool plainSysex = !ev.sysex.empty() && !(ev.flags & SMidiEvent::FlagTransportBound);
    if (!plainSysex && ev.isTransportBound() && ev.transportGeneration < transportFloor_) return;
    if (ev.sysex.empty())
        priority_.push_back(std::move(ev));
    else
        normal_.push_back(std::move(ev));
}

bool MidiRateLimiter::popNextEvent() {
    auto& q = !priority_.empty() ? priority_ : normal_;
    if (q.empty()) return false;
    SMidiEvent ev = std::move(q.front());
    q.pop_front();
    beginEvent(std::move(ev));
    return true;
}

void MidiRateLimiter::beginEvent(SMidiEvent ev) {
    bytes_.clear();
    current_ = std::move(ev);
    active_ = true;
    bytesSent_ = 0;
    aborted_ = false;
    const SMidiEvent& e = current_;
    if (!e.sysex.empty()) {
        bytes_.insert(bytes_.end(), e.sysex.begin(), e.sysex.end());
    } else {
        const uint8_t s = e.status;
        uint32_t len;
        if ((s >= 0x80 && s <= 0xbf) || (s >= 0xe0 && s <= 0xef))
            len = 3;
        else if (s >= 0xc0 && s <= 0xdf)
            len = 2;
        else if (s == 0xf1 || s == 0xf3)
            len = 2;
        else if (s == 0xf2)
            len = 3;
        else if (s == 0xf0 || s == 0xf7)
            len = 0;
        else
            len = 1;
        if (len) {
            const bool channel = s >= 0x80 && s < 0xf0;
            // A second note-on on the same channel sends two bytes instead of three. The
            // comparison holds because the previous event's bytes have all gone out before the
            // next event begins.
            if (!(channel && s == runningStatus_)) bytes_.push_back(s);
            if (len >= 2) bytes_.push_back(e.data1);
            if (len >= 3) bytes_.push_back(e.data2);
        }
    }
    // A bare F0 or F7 status yields no bytes, so sendByte() would not get to finish it.
    if (bytes_.empty()) completeCurrentEvent();
}

void MidiRateLimiter::sendByte() {
    const uint8_t b = bytes_.front();
    bytes_.pop_front();
    ++bytesSent_;
    // Bytes from F8 up leave the running status as it is, since real-time messages may come
    // between others.
    if (b >= 0x80 && b <= 0xef)
        runningStatus_ = b;
    else if (b >= 0xf0 && b <= 0xf7)
        runningStatus_ = 0;
    if (b == 0xf0) {
        inSysex_ = true;
        sysexCount_ = 1;
    } else if (inSysex_) {
        ++sysexCount_;
        if (b == 0xf7) {
            inSysex_ = false;
            if (sysexCount_ > sysexPauseThreshold_) pauseLeft_ = sysexPause_;
            sysexCount_ = 0;
        }
    }
    sink_(b);
    if (bytes_.empty()) completeCurrentEvent();
}

void MidiRateLimiter::completeCurrentEvent() {
    // Note-offs do not clear the bit, only controller 120 (All Sound Off) does. A bit can
    // therefore outlast its notes, which costs no more than a needless silencing message.
    if (active_ && !aborted_ && current_.sysex.empty() && current_.status >= 0x80 && current_.status < 0xf0) {
        const uint8_t n = current_.status & 0x0f;
        const uint8_t kind = current_.status & 0xf0;
        if (kind == M_NOTEON && current_.data2 > 0) sounding_ |= static_cast<uint16_t>(1u << n);
        if (kind == M_CONTROLCHANGE && current_.data1 == 120) sounding_ &= static_cast<uint16_t>(~(1u << n));
        if (kind == M_CONTROLCHANGE && current_.data1 == 64 && current_.data2 > 63)
            sounding_ |= static_cast<uint16_t>(1u << n);
    }
    active_ = false;
    bytesSent_ = 0;
    aborted_ = false;
}

void MidiRateLimiter::processSample() {
    if (pauseLeft_ > 0.0f) pauseLeft_ = std::max(0.0f, pauseLeft_ - samplerateInv_);
    if (rateLimit_ > 0.0f && samplerate_ > 0.0f) {
        if (bytes_.empty()) {
            if (!popNextEvent() || bytes_.empty()) return;
        }
        if (bytes_.front() == 0xf0 && pauseLeft_ > 0.0f) return;
        // Credit grows only on calls with something to send, so idle time does not build up into a
        // burst. A limit of 3125 at 50000 samples per second adds 0.0625 per call, about one byte
        // every 16 calls.
        credit_ += rateLimit_ * samplerateInv_;
        while (credit_ >= 1.0f && !bytes_.empty()) {
            sendByte();
            credit_ -= 1.0f;
        }
        return;
    }
    while (true) {
        while (!bytes_.empty()) sendByte();
        if (active_) completeCurrentEvent();
        if (!popNextEvent()) break;
    }
}

void MidiRateLimiter::transportDiscontinuity(uint32_t generation) {
    transportFloor_ = std::max(transportFloor_, generation);
    auto stale = [this](const SMidiEvent& e) { return e.isTransportBound() && e.transportGeneration < transportFloor_; };
    priority_.erase(std::remove_if(priority_.begin(), priority_.end(), stale), priority_.end());
    normal_.erase(std::remove_if(normal_.begin(), normal_.end(), stale), normal_.end());

    if (active_ && stale(current_)) {
        if (current_.sysex.empty() && current_.status < 0xf0 && current_.status >= 0x80)
            sounding_ |= static_cast<uint16_t>(1u << (current_.status & 0x0f));
        // A partly sent message is finished so that the receiver does not get a fragment. aborted_
        // keeps completeCurrentEvent() from recording it; its channel was already marked above.
        if (bytesSent_ > 0) {
            aborted_ = true;
        } else {
            bytes_.clear();
            active_ = false;
            aborted_ = false;
        }
    }
    // The next channel message has to carry its status byte again.
    runningStatus_ = 0;
    // Counting down while pushing to the front puts the lowest channel first, ahead of everything
    // queued. The bits stay set until the messages have been sent.
    for (int n = 15; n >= 0; --n) {
        if (!(sounding_ & (1u << n))) continue;
        SMidiEvent e(MidiEventSource::Internal);
        e.status = static_cast<uint8_t>(M_CONTROLCHANGE | n);
        e.data1 = 120;
        e.data2 = 0;
        // Carrying the current floor keeps the message from counting as stale itself.
        e.transportGeneration = transportFloor_;
        priority_.push_front(std::move(e));
    }
}

// Only queued events are removed; one already being sent continues. An empty predicate throws even
// when there is nothing to purge.
size_t MidiRateLimiter::purgePendingSysex(const std::function<bool(const SMidiEvent&)>& predicate) {
    if (!predicate) throw std::bad_function_call();
    size_t removed = 0;
    for (auto* q : {&priority_, &normal_}) {
        const auto before = q->size();
        q->erase(std::remove_if(q->begin(), q->end(),
                                [&](const SMidiEvent& e) { return !e.sysex.empty() && predicate(e); }),
                 q->end());
        removed += before - q->size();
    }
    return removed;
}

}  // namespace synthLib
