/*
 * Shapes MIDI on its way to a device in three independent stages. The translator copies a channel
 * message to its target channels and obeys control packets sent in the same event stream. The
 * thinner passes the first value of a controller stream at once, holds later ones for an interval
 * and needs repeated flush() calls to let the last one out. The clock counts the samples of host
 * blocks and inserts its ticks into the Plugin's MIDI list.
 */
#include "synthLib/midiTranslator.hpp"

#include <cmath>

#include "synthLib/plugin.hpp"

namespace synthLib {

MidiTranslator::MidiTranslator() { reset(); }

bool MidiTranslator::addTargetChannel(uint8_t sourceChannel, uint8_t targetChannel) {
    if (sourceChannel > 15 || targetChannel > 15) return false;
    targets_[sourceChannel].insert(targetChannel);
    return true;
}

void MidiTranslator::clear() {
    for (auto& t : targets_) t.clear();
}

void MidiTranslator::reset() {
    for (uint8_t i = 0; i < 16; ++i) targets_[i].insert(i);
}

SMidiEvent MidiTranslator::createPacketSetTargetChannel(MidiEventSource source, uint8_t sourceChannel,
                                                        uint8_t targetChannel) {
    SMidiEvent e(source);
    e.sysex = {0xf0, ManufacturerId, CmdAddTargetChannel, sourceChannel, targetChannel, 0xf7};
    return e;
}

// Wraps a short message so that process() unwraps it with its channel unchanged: 91 3C 64 travels
// as F0 60 01 91 3C 64 F7. A SysEx event is left as it is.
void MidiTranslator::createPacketSkipTranslation(SMidiEvent& ev) {
    if (!ev.sysex.empty()) return;
    ev.sysex = {0xf0, ManufacturerId, CmdSkipTranslation, ev.status, ev.data1, ev.data2, 0xf7};
}

void MidiTranslator::process(std::vector<SMidiEvent>& out, const SMidiEvent& in) {
    const auto& s = in.sysex;
    if (s.empty()) {
        if (in.status >= 0xf0) {
            out.push_back(in);
            return;
        }
        const uint8_t ch = in.status & 0x0f;
        // Status 93 with targets 3 and 7 leaves as 93 and 97. An empty set, as after clear(),
        // drops the message.
        for (uint8_t t : targets_[ch]) {
            out.push_back(in);
            out.back().status = static_cast<uint8_t>((in.status & 0xf0) | t);
        }
        return;
    }
    // Packets with this id end here, even with an unknown command or a wrong length. The size test
    // ensures that s[2] is a command and not the closing F7.
    if (s.size() > 3 && s.front() == 0xf0 && s.back() == 0xf7 && s[1] == ManufacturerId) {
        switch (s[2]) {
            case CmdSkipTranslation:
                if (s.size() == 7) {
                    SMidiEvent e = in;
                    e.sysex.clear();
                    e.status = s[3];
                    e.data1 = s[4];
                    e.data2 = s[5];
                    out.push_back(std::move(e));
                }
                break;
            case CmdAddTargetChannel:
                if (s.size() == 6) addTargetChannel(s[3], s[4]);
                break;
            case CmdClear: clear(); break;
            case CmdReset: reset(); break;
            default: break;
        }
        return;
    }
    out.push_back(in);
}

// --- controller thinner ---

MidiControllerThinner::MidiControllerThinner(uint32_t interval, Output output)
    : interval_(interval), output_(std::move(output)) {
    // A stream is listed at most once, so this capacity is never outgrown and write() does not
    // allocate for the list.
    pendingList_.reserve(StreamCount);
}

// Bank select, data entry, pedals, parameter numbers and channel mode: here single messages or
// their order matter, so skipping one would change the result.
static bool isExcludedController(uint8_t cc) {
    return cc == 0 || cc == 6 || cc == 32 || cc == 38 || (cc >= 64 && cc <= 69) || (cc >= 96 && cc <= 101) ||
           cc >= 120;
}

int MidiControllerThinner::getStream(const SMidiEvent& ev) {
    if (!ev.sysex.empty() || ev.status < 0x80 || ev.status >= 0xf0) return -1;
    const int ch = ev.status & 0x0f;
    switch (ev.status & 0xf0) {
        case M_CONTROLCHANGE:
            // Controller 74 on channel index 2 gets 2 * 130 + 74 = 334. A data1 above 127 would
            // run into the slots of pitch bend and pressure.
            if (ev.data1 > 127 || isExcludedController(ev.data1)) return -1;
            return ch * StreamsPerChannel + ev.data1;
        case M_PITCHBEND: return ch * StreamsPerChannel + 128;
        case M_CHANNELPRESSURE: return ch * StreamsPerChannel + 129;
        default: return -1;
    }
}

void MidiControllerThinner::write(const SMidiEvent& ev, uint32_t time) {
    if (!ev.sysex.empty()) {
        output_(ev);
        return;
    }
    const int stream = getStream(ev);
    if (stream < 0) {
        // Send the channel's held values first, so that a note does not overtake controller
        // changes made before it.
        if (ev.status < 0xf0 && ev.status >= 0x80) release(time, ev.status & 0x0f);
        output_(ev);
        return;
    }
    Slot& s = slots_[static_cast<size_t>(stream)];
    // Unsigned subtraction stays right when time wraps. With interval 100 and values at 0, 30 and
    // 60, the first goes out, the second is overwritten by the third, and flush() sends that one
    // from 100 on.
    if (s.seen && (time - s.lastSend) < interval_) {
        if (!s.listed) {
            pendingList_.push_back(static_cast<uint16_t>(stream));
            s.listed = true;
        }
        s.pending = true;
        s.source = ev.source;
        s.status = ev.status;
        s.data1 = ev.data1;
        s.data2 = ev.data2;
        return;
    }
    s.seen = true;
    s.pending = false;
    s.lastSend = time;
    output_(ev);
}

void MidiControllerThinner::release(uint32_t time, int channel) {
    for (size_t i = 0; i < pendingList_.size();) {
        const uint16_t idx = pendingList_[i];
        Slot& s = slots_[idx];
        if (s.pending) {
            const bool due = channel >= 0 ? static_cast<int>(idx / StreamsPerChannel) == channel
                                          : (time - s.lastSend) >= interval_;
            if (due) {
                s.pending = false;
                s.lastSend = time;
                SMidiEvent e(s.source);
                e.status = s.status;
                e.data1 = s.data1;
                e.data2 = s.data2;
                output_(e);
            }
        }
        if (!s.pending) {
            s.listed = false;
            // The last entry fills the gap; i stays put because that entry is still unchecked.
            pendingList_[i] = pendingList_.back();
            pendingList_.pop_back();
            continue;
        }
        ++i;
    }
}

// --- clock ---

void MidiClock::insert(uint8_t status, uint32_t offset) {
    SMidiEvent e(MidiEventSource::Internal, status);
    e.offset = offset;
    plugin_.insertMidiEvent(e);
}

void MidiClock::start(double ppqPos) {
    // Position 4.25 gives (4.25 - 5) * 24 = -18, so the time of 18 clocks passes before phase_
    // reaches 0 at beat 5.
    phase_ = (ppqPos - std::floor(ppqPos + 1.0)) * 24.0;
    running_ = true;
    insert(M_START, 0);
}

void MidiClock::stop() {
    // With this cleared, the next process() call while the host plays sends a new Start; restart()
    // relies on it.
    running_ = false;
    insert(M_STOP, 0);
}

void MidiClock::process(float bpm, double ppqPos, bool isPlaying, size_t frames) {
    if (bpm < 1.0f) return;
    if (isPlaying && !running_)
        start(ppqPos);
    else if (!isPlaying && running_) {
        running_ = false;
        insert(M_STOP, 0);
    }
    // Clocks per sample: 120 bpm at 48000 Hz gives 0.001, one clock every 1000 samples.
    // Subtracting 1 below, rather than zeroing, keeps the fraction, so the spacing does not drift
    // across blocks.
    const double step = static_cast<double>(bpm) / 60.0 * 24.0 * plugin_.getHostSamplerateInv();
    for (size_t i = 0; i < frames; ++i) {
        phase_ += step;
        if (phase_ >= 0.0) {
            phase_ -= 1.0;
            insert(M_TIMINGCLOCK, static_cast<uint32_t>(i));
        }
    }
}

}  // namespace synthLib
