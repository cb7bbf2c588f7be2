/*
 * Turns the words a DSP sends, one `append` call each, into events, preset bytes and a boot flag.
 * `append` chooses a path by state: preset, skip and SysEx words are consumed first, and the rest
 * goes to `appendUsbMidi` for a TI or through the byte-wise checks for the A, B and C. The state
 * lives between calls, so words must come in the order sent. Finished messages gather in
 * `events_`, which the caller empties, while presets are fetched through `getPresetData`.
 */
#include "virusLib/hdi08TxParser.h"

#include <cstdio>
#include <sstream>

#include "baseLib/logging.hpp"

namespace virusLib {

namespace {
std::string hex6(uint32_t w) {
    char b[8];
    std::snprintf(b, sizeof b, "%06x", w & 0xFFFFFF);
    return b;
}

// MIDI bytes a USB-MIDI packet carries, by its code index.
constexpr uint8_t UsbMidiLength[16] = {0, 0, 2, 3, 3, 1, 2, 3, 3, 3, 3, 3, 2, 2, 3, 1};
}  // namespace

// 0xF4F4F4 ends the wait with no data; 0xF400F4 opens a preset of the size told to
// `waitForPreset`. With none told, -1 leaves the size to the first data byte and still counts as
// waiting.
void Hdi08TxParser::beginPreset(uint32_t word) {
    if (word == 0xF4F4F4) {
        remainingPreset_ = 0;
        LOG("DSP TX [Preset] No upgrade needed (F4F4F4)");
        return;
    }
    LOG("DSP TX [Preset] Begin receiving upgraded preset (F400F4)");
    presetData_.clear();
    if (remainingPreset_ != 0) {
        LOG("DSP TX [Preset] Expecting " << remainingPreset_ << " bytes");
    } else {
        remainingPreset_ = -1;
        LOG("DSP TX [Preset] WARNING: No one requested a preset upgrade, guessing size from version byte");
    }
    // A TI preset can cut in while words are being skipped, so the interrupted state is kept and
    // comes back after the last byte.
    resume_ = state_;
    state_ = State::Preset;
}

// Takes up to three bytes a word, top byte first, and drops the filler of the last word: 256 bytes
// are 85 words and one byte of the 86th, 512 are 170 words and two bytes of the 171st. Returns
// false because a preset is not an event.
bool Hdi08TxParser::appendPreset(uint32_t word) {
    const uint8_t h = static_cast<uint8_t>(word >> 16);
    if (remainingPreset_ == -1) {
        remainingPreset_ = (h == 1 || h == 2) ? 256 : (ti_ ? 512 : 256);
        LOG("DSP TX [Preset] Version=" << int(h) << ", size=" << remainingPreset_ << " bytes");
    }
    for (int k = 0; k < 3 && remainingPreset_ > 0; ++k) {
        presetData_.push_back(static_cast<uint8_t>(word >> (16 - 8 * k)));
        --remainingPreset_;
    }
    if (remainingPreset_ <= 0) {
        remainingPreset_ = 0;
        LOG("DSP TX [Preset] Upgrade complete, received " << presetData_.size() << " bytes");
        state_ = resume_;
    }
    return false;
}

// Hands the gathered bytes over as one event. The two branches differ only in what they log; the
// message is passed on either way.
bool Hdi08TxParser::finishSysex() {
    if (!ti_ && sysex_.size() == 11 && sysex_[1] == 0x00 && sysex_[2] == 0x20 && sysex_[3] == 0x33 &&
        sysex_[4] == 0x01) {
        char state[4];
        std::snprintf(state, sizeof state, "%02x", sysex_[6]);
        LOG("DSP TX [Complexity] " << float(sysex_[7]) / 64.0f << " (index=" << int(sysex_[7]) << " state=" << state
                                   << " counter=" << int(sysex_[8]) << ")");
    } else {
        std::ostringstream s;
        char b[4];
        for (uint8_t v : sysex_) {
            std::snprintf(b, sizeof b, "%02x", v);
            s << b << ' ';
        }
        LOG("DSP TX [SysEx] " << sysex_.size() << " bytes: " << s.str());
    }
    synthLib::SMidiEvent e(synthLib::MidiEventSource::Device);
    // The swap and clear leave `sysex_` empty, which `processUsbMidiPacket` reads as no message
    // open.
    e.sysex.swap(sysex_);
    sysex_.clear();
    events_.push_back(std::move(e));
    return true;
}

bool Hdi08TxParser::appendUsbMidi(uint32_t word) {
    const uint8_t h = static_cast<uint8_t>(word >> 16);
    if (usbPos_ == 0) {
        if (word == 0xF50000) {
            state_ = State::Skip;
            remainingSkip_ = 2;
            return false;
        }
        // A header needs clear low bits and a code index of 2 or more: 0x190000 (cable 1, code 9)
        // opens a packet, 0x100000 does not. 0xF50000 would pass this test, so it is caught above.
        if ((word & 0xFFFF) == 0 && (word & 0x0E0000) != 0) {
            usb_[0] = h;
            usbPos_ = 1;
            return false;
        }
        LOG("DSP TX [Unknown] Unhandled word, no USB MIDI packet header: " << hex6(word));
        return false;
    }
    usb_[usbPos_++] = h;
    if (usbPos_ < 4) return false;
    usbPos_ = 0;
    return processUsbMidiPacket();
}

bool Hdi08TxParser::processUsbMidiPacket() {
    // 0xF4 would also read as cable 15, code 4, so the boot mark is tested before the packet is
    // taken apart.
    if (usb_[0] == 0xF4) {
        booted_ = true;
        LOG("DSP TX [Boot] DSP boot completed (F40000 7F0000)");
        return false;
    }
    const uint8_t cin = usb_[0] & 0x0F;
    const uint8_t cable = usb_[0] >> 4;
    const uint8_t length = UsbMidiLength[cin];
    const bool sysexCode = cin == 4 || cin == 6 || cin == 7;
    auto appendBytes = [&] { sysex_.insert(sysex_.end(), usb_.begin() + 1, usb_.begin() + 1 + length); };
    if (sysexCode && usb_[1] == 0xF0) {
        if (!sysex_.empty()) {
            LOG("DSP TX [SysEx] Abort: new SysEx begins after " << sysex_.size() << " bytes");
            sysex_.clear();
        }
        appendBytes();
        return cin == 4 ? false : finishSysex();
    }
    // Code 4 carries three bytes and leaves the message open; 5, 6 and 7 close it with one, two or
    // three. F0 00 20 under code 4, then 33 F7 under code 6, make one message of five bytes.
    if (sysexCode || (cin == 5 && usb_[1] == 0xF7)) {
        if (sysex_.empty()) {
            LOG("DSP TX [SysEx] Dropping a continuation without a start, cable " << int(cable));
            return false;
        }
        appendBytes();
        return cin == 4 ? false : finishSysex();
    }
    // SysEx is taken from every cable, short messages from cable 1 alone.
    if (cable != 1) return false;
    events_.emplace_back(synthLib::MidiEventSource::Device, synthLib::MidiStatusByte(usb_[1]),
                         length >= 2 ? usb_[2] : 0, length >= 3 ? usb_[3] : 0);
    return true;
}

bool Hdi08TxParser::append(uint32_t word) {
    const uint8_t h = static_cast<uint8_t>(word >> 16);
    // Inside a preset these two values can be plain data, so they count as marks only outside one.
    if (ti_ && state_ != State::Preset && (word == 0xF4F4F4 || word == 0xF400F4)) {
        beginPreset(word);
        return false;
    }
    switch (state_) {
        case State::Preset: return appendPreset(word);
        case State::Skip:
            if (--remainingSkip_ <= 0) state_ = State::Default;
            return false;
        case State::Sysex:
            if ((word & 0xFFFF) != 0) {
                LOG("DSP TX [SysEx] Abort: invalid midi byte " << hex6(word) << " after " << sysex_.size()
                                                               << " bytes, re-processing as Default");
                sysex_.clear();
                state_ = State::Default;
                // The state is Default by now, so this goes one level deep at most.
                return append(word);
            }
            sysex_.push_back(h);
            if (h == 0xF7) {
                state_ = State::Default;
                return finishSysex();
            }
            return false;
        case State::Default: break;
    }
    if (ti_) return appendUsbMidi(word);
    if (word == 0xF400F4 || word == 0xF4F4F4) {
        beginPreset(word);
        return false;
    }
    if (word == 0xF50000) {
        state_ = State::Skip;
        remainingSkip_ = 1;
        return false;
    }
    // A SysEx start and a data byte under a running status are the word's top
    // byte alone; only a new status needs clear low bits.
    if (h == 0xF0) {
        state_ = State::Sysex;
        sysex_.assign(1, 0xF0);
        return false;
    }
    if (h < 0x80 && runningStatus_) {
        runningData_[runningCount_++] = h;
        const uint32_t need = (runningStatus_ >= 0xC0 && runningStatus_ <= 0xDF) ? 1 : 2;
        if (runningCount_ < need) return false;
        runningCount_ = 0;
        // Only 0x80 to 0x9F become events. Data under other statuses is consumed all the same, so
        // it does not end up among the unknown words below.
        if (runningStatus_ >= 0x80 && runningStatus_ <= 0x9F) {
            events_.emplace_back(synthLib::MidiEventSource::Device, synthLib::MidiStatusByte(runningStatus_),
                                 runningData_[0], runningData_[1]);
            return true;
        }
        return false;
    }
    if (h >= 0x80 && h <= 0xEF && (word & 0xFFFF) == 0) {
        runningStatus_ = h;
        runningCount_ = 0;
        return false;
    }
    // 0x7F0000 gets this far only while no running status is set; otherwise its top byte is taken
    // as data above.
    history_.push_back(word);
    if (word == g_knownPatterns[patternPos_]) {
        if (++patternPos_ == std::size(g_knownPatterns)) {
            booted_ = true;
            LOG("DSP TX [Boot] DSP boot completed (F40000 7F0000)");
            history_.clear();
            patternPos_ = 0;
        }
    } else {
        patternPos_ = 0;
        if (!(history_.size() == 1 && (word & 0xFFFF) == 0)) {
            std::ostringstream s;
            for (uint32_t w : history_) s << hex6(w) << ' ';
            LOG("DSP TX [Unknown] Unhandled words: " << s.str());
        }
        history_.clear();
    }
    return false;
}

}  // namespace virusLib
