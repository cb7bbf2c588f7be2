// The host side of the link to a Virus DSP's host port: a word queue that
// never overfills the DSP's receive ring and carries host-flag changes in
// step with the words they belong to, and a MIDI queue that feeds MIDI bytes
// into it frame by frame as the DSP's audio is taken.
// The word queue may be used from any thread (it locks); the MIDI queue's
// `add` from the thread that delivers MIDI, `onAudioWritten` from the one
// that takes the audio.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "dsp56300/hdi08.h"
#include "synthLib/midiTypes.hpp"

namespace virusLib {

class Hdi08Queue {
public:
    explicit Hdi08Queue(dsp56k::HDI08& hdi) : hdi_(hdi) {}
    void writeRX(const uint32_t* words, size_t count);
    void writeRX(std::initializer_list<uint32_t> words) { writeRX(words.begin(), words.size()); }
    void writeHostFlags(uint8_t hf0, uint8_t hf1);
    void exec();
    bool rxEmpty();
    size_t pendingWords();

private:
    void sendPendingData();
    dsp56k::HDI08& hdi_;
    std::deque<uint32_t> pending_;
    uint8_t lastHf0_ = 0xFF, lastHf1_ = 0xFF;
    uint32_t mark_ = 0;
    uint8_t currentHf0_ = 1;
    std::mutex lock_;
};

class Hdi08MidiQueue {
public:
    Hdi08MidiQueue(Hdi08Queue& q, bool tiFormat) : queue_(q), ti_(tiFormat) {}
    // Due at frame `offset` of the frames taken so far.
    void add(const synthLib::SMidiEvent& e);
    void onAudioWritten();
    void sendMidiToDSP(uint8_t status, uint8_t d1, uint8_t d2);
    uint32_t frameCount() const { return frames_; }

private:
    Hdi08Queue& queue_;
    bool ti_;
    std::mutex lock_;
    std::deque<synthLib::SMidiEvent> events_;
    uint32_t frames_ = 0;
};

}  // namespace virusLib
