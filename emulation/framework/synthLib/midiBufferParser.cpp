/*
 * Assembles MIDI events from a byte stream with a small state machine. While inSysex_ is set, data
 * bytes go to the SysEx buffer; otherwise byteCount_ tells how much of current_ has arrived, with
 * 0 for nothing pending. Finished events gather in events_ until getEvents() takes them, and an
 * unfinished one waits for further bytes.
 */
#include "synthLib/midiBufferParser.hpp"

namespace synthLib {

MidiBufferParser::MidiBufferParser(MidiEventSource source) : current_(source), source_(source) {}

// The length includes the status byte. Zero marks data bytes and the SysEx delimiters, which have
// no fixed length.
uint32_t MidiBufferParser::lengthFromStatusByte(uint8_t s) {
    if (s < 0x80) return 0;
    if (s < 0xc0) return 3;
    if (s < 0xe0) return 2;
    if (s < 0xf0) return 3;
    switch (s) {
        case 0xf0: return 0;
        case 0xf1: return 2;
        case 0xf2: return 3;
        case 0xf3: return 2;
        case 0xf7: return 0;
        default: return 1;
    }
}

void MidiBufferParser::write(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) write(b);
}

void MidiBufferParser::emitSingle(uint8_t status) {
    SMidiEvent e(source_, status);
    events_.push_back(std::move(e));
}

void MidiBufferParser::startStatus(uint8_t b) {
    byteCount_ = 0;
    // Only channel messages leave a running status; a system common byte cancels it.
    runningStatus_ = (b >= 0x80 && b < 0xf0) ? b : 0;
    current_ = SMidiEvent(source_, b);
    countByte();
}

void MidiBufferParser::countByte() {
    ++byteCount_;
    if (byteCount_ == lengthFromStatusByte(current_.status)) flushEvent();
}

void MidiBufferParser::write(uint8_t b) {
    if (b == 0xf0) {
        flushSysex();
        runningStatus_ = 0;
        inSysex_ = true;
        byteCount_ = 0;
        sysex_.push_back(0xf0);
        return;
    }
    if (inSysex_) {
        if (b == 0xf7) {
            sysex_.push_back(0xf7);
            flushSysex();
        } else if (b < 0x80) {
            sysex_.push_back(b);
        } else if (b >= 0xf1) {
            emitSingle(b);
        } else {
            // A channel status ends an unterminated SysEx, and flushSysex() adds the missing F7.
            flushSysex();
            startStatus(b);
        }
        return;
    }
    // Real-time bytes leave current_ and byteCount_ alone, so 90 3C F8 64 yields the F8 first and
    // then the complete note-on.
    if (b >= 0xf8) {
        emitSingle(b);
        return;
    }
    if (b >= 0x80) {
        startStatus(b);
        return;
    }
    // data byte
    if (byteCount_ == 0) {
        // Under running status the remembered status counts as received, which makes this the
        // second byte: 90 3C 64 3E 50 gives two note-ons. Without one the data byte is dropped.
        if (!runningStatus_) return;
        current_ = SMidiEvent(source_, runningStatus_);
        current_.data1 = b;
        byteCount_ = 2;
        if (lengthFromStatusByte(runningStatus_) == 2) flushEvent();
        return;
    }
    if (byteCount_ == 1)
        current_.data1 = b;
    else if (byteCount_ == 2)
        current_.data2 = b;
    countByte();
}

void MidiBufferParser::flushSysex() {
    inSysex_ = false;
    if (sysex_.empty()) return;
    if (sysex_.back() != 0xf7) sysex_.push_back(0xf7);
    SMidiEvent e(source_);
    e.sysex = std::move(sysex_);
    sysex_.clear();
    events_.push_back(std::move(e));
}

void MidiBufferParser::flushEvent() {
    events_.push_back(current_);
    byteCount_ = 0;
}

void MidiBufferParser::getEvents(std::vector<SMidiEvent>& out) {
    // Swapping into an empty vector avoids moving the events one by one.
    if (out.empty()) {
        out.swap(events_);
        events_.clear();
        return;
    }
    for (auto& e : events_) out.push_back(std::move(e));
    events_.clear();
}

}  // namespace synthLib
