// The host side of the link to a Virus DSP's host port: a word queue that
// never overfills the DSP's receive ring, carries host-flag changes in step
// with the words they belong to and, once flow control is on, holds words
// back until the operating system's own receive rings have room; and a MIDI
// queue that feeds MIDI bytes into it frame by frame as the DSP sends its
// audio, optionally preceded by sample-accurate timestamps.
// The word queue may be used from any thread (it locks); the MIDI queue's
// `add` from the thread that delivers MIDI, `onAudioWritten` on the DSP's
// thread after each frame the DSP sends.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "dsp56300/esai.h"
#include "dsp56300/hdi08.h"
#include "dsp56300/midi_input_queue.h"
#include "dsp56300/memory.h"
#include "synthLib/midiTypes.hpp"

namespace virusLib {

class DspSingle;

class Hdi08Queue {
public:
    Hdi08Queue(dsp56k::HDI08& hdi, const dsp56k::Memory& memory) : hdi_(hdi), memory_(memory) {}
    void writeRX(const uint32_t* words, size_t count);
    void writeRX(std::initializer_list<uint32_t> words) { writeRX(words.begin(), words.size()); }
    void writeHostFlags(uint8_t hf0, uint8_t hf1);
    void exec();
    bool rxEmpty();
    size_t pendingWords();
    // Finds the operating system's two receive rings in its host-receive
    // interrupt handler; false (and no flow control) when it is not known.
    // A word goes to ring 0 when its bit 7 is set (`byBit7`) or while HF0 is 1.
    bool enableFlowControl(bool byBit7);
    bool flowControl();

    struct Ring {
        uint32_t address = 0, size = 0;
    };

private:
    void sendPendingData();
    bool osRingFull(uint32_t word, bool hf0) const;
    dsp56k::HDI08& hdi_;
    const dsp56k::Memory& memory_;
    std::deque<uint32_t> pending_;
    uint8_t lastHf0_ = 0xFF, lastHf1_ = 0xFF;
    uint32_t mark_ = 0;
    Ring rings_[2];
    bool byBit7_ = false;
    uint8_t currentHf0_ = 1;
    std::mutex lock_;
};

// The host queues of a machine's DSPs, in DSP order: every DSP receives the
// same words and host flags. The queues never move once added.
class Hdi08List {
public:
    Hdi08Queue& addHDI08(dsp56k::HDI08& hdi, const dsp56k::Memory& memory) { return queues_.emplace_back(hdi, memory); }
    // True when every queue is empty, and when there is none.
    bool rxEmpty() {
        for (auto& q : queues_)
            if (!q.rxEmpty()) return false;
        return true;
    }
    void exec() {
        for (auto& q : queues_) q.exec();
    }
    void writeRX(const uint32_t* words, size_t count) {
        for (auto& q : queues_) q.writeRX(words, count);
    }
    void writeRX(std::initializer_list<uint32_t> words) { writeRX(words.begin(), words.size()); }
    void writeHostFlags(uint8_t hf0, uint8_t hf1) {
        for (auto& q : queues_) q.writeHostFlags(hf0, hf1);
    }
    size_t size() const { return queues_.size(); }
    Hdi08Queue& operator[](size_t i) { return queues_[i]; }
    auto begin() { return queues_.begin(); }
    auto end() { return queues_.end(); }

private:
    std::deque<Hdi08Queue> queues_;
};

class Hdi08MidiQueue {
public:
    // With `useAudioCallback`, the queue keeps time on the DSP audio's own
    // frames: it installs a callback there that calls `onAudioWritten` on
    // the DSP's thread after every frame sent (and an empty one when
    // destroyed); without, its owner calls it.
    Hdi08MidiQueue(DspSingle& dsp, Hdi08Queue& q, bool useAudioCallback, bool tiFormat, bool activeSensing);
    ~Hdi08MidiQueue();
    Hdi08MidiQueue(const Hdi08MidiQueue&) = delete;
    Hdi08MidiQueue& operator=(const Hdi08MidiQueue&) = delete;
    bool ownCallback() const { return useAudioCallback_; }
    // Due at frame `offset` of the frames taken so far. From one thread at a
    // time (the microcontroller's lock); never waits.
    void add(const synthLib::SMidiEvent& e);
    // Moves events that found the ring full into it (the adding side).
    void refill() { events_.refill(); }
    void onAudioWritten();
    void sendMidiToDSP(uint8_t status, uint8_t d1, uint8_t d2, uint16_t extraDelay = 0);
    uint32_t frameCount() const { return frames_; }
    // Finds the operating system's sample counter; false when this OS has none.
    bool enableTimestamps();
    bool timestamps() const { return counterAddress_.load() != 0; }

private:
    Hdi08Queue& queue_;
    dsp56k::Audio& audio_;
    const dsp56k::Memory& memory_;
    bool useAudioCallback_;
    bool ti_;
    bool activeSensing_;
    // The hand-over to the side that takes the audio: a ring of 16384
    // events in the queue itself, and a list for what does not fit.
    synthLib::MidiInputQueue events_;
    uint32_t frames_ = 0;
    uint32_t lastSend_ = 0;
    std::atomic<uint32_t> counterAddress_{0};
    uint32_t lastCounter_ = 0;
    uint32_t samplesPerStep_ = 0;
    uint32_t frameAtChange_ = 0;
    uint32_t frameAtStamp_ = 0xFFFFFFFF;
    uint32_t lastStamp_ = 0;
};

}  // namespace virusLib
