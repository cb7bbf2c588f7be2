// A sample-accurate arpeggiator for one MIDI channel: it takes the notes of
// its channel out of a block's events, keeps the held ones, and writes
// note-ons and note-offs on a step grid that runs on its own tempo or on the
// host's tempo and song position, following a pattern of steps (gate,
// length, velocity, on or off) with swing, an octave range, six playing
// orders and hold. The Virus runs one a part.
//
// One thread: the one that renders the device (settings arrive there too).
// Its lists are reserved when it is built; playing does not allocate.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "synthLib/midiTypes.hpp"

namespace synthLib {

struct ArpStep {
    uint8_t active = 1;             // 0: a rest
    uint8_t velocity = 0;           // 0: the played velocity
    uint8_t noteOffVelocity = 64;
    uint8_t unused = 0;
    float gate = 0.5f;    // note length in steps (times the gate scale)
    float length = 1.0f;  // distance to the next step, in steps
    int8_t velocityOffset = 0;
};

struct ArpSettings {
    // 0 off, 1 up, 2 down, 3 up and down, 4 as played, 5 random, 6 chord
    uint8_t mode = 0;
    uint8_t channel = 0;
    uint8_t octaves = 1;
    uint8_t hold = 0;
    uint8_t cutOnNewChord = 0;
    uint8_t stopOnGrid = 0;
    uint8_t followHostTempo = 1;
    float grid = 1.0f;        // in steps: where a start and a stop are placed
    float snapWindow = 0.25f;
    uint8_t replayFirstNoteWhenLate = 0;
    uint8_t asPlayedStartsSecond = 0;
    float tempo = 120.0f;
    uint16_t stepNumerator = 1;  // a step is numerator / denominator of a whole note
    uint16_t stepDenominator = 16;
    float swing = 0.5f;          // 0.5 straight, at most 0.95
    float gateScale = 1.0f;
    std::vector<ArpStep> steps;  // empty: one default step
    uint16_t lead = 0;
    float leadRate = 0.0f;
};

class Arpeggiator {
public:
    Arpeggiator();

    void setSettings(const ArpSettings& s);
    const ArpSettings& settings() const { return settings_; }
    // One block: the channel's notes are taken out of `in`, the arpeggio's
    // events appended to `out`.
    void process(std::vector<SMidiEvent>& in, std::vector<SMidiEvent>& out, uint32_t frames, float samplerate);
    bool isActive() const { return active_; }
    // Samples the arpeggio currently runs ahead of the audio.
    uint16_t lead() const { return leadNow_; }

private:
    struct Note {
        uint8_t note, velocity;
    };
    struct Playing {
        uint8_t note, offVelocity;
        uint64_t end;
    };
    struct ChordStep {
        uint64_t start = 0, end = 0;
        ArpStep step;
        int32_t shift = 0;
    };

    void applySettings();
    void takeInput(std::vector<SMidiEvent>& in);
    void handleInput(const SMidiEvent& e, uint32_t x);
    void handleTransport(const SMidiEvent& e, uint32_t x);
    void relocate(uint32_t x);
    int64_t firstStepFrom(double beat) const;
    void playStep(uint32_t x);
    int nextNote();
    void buildSequence();
    void playNote(uint32_t x, uint64_t start, int note, int velocity, uint8_t offVelocity, uint64_t length);
    void endNotes(uint32_t x);
    void stopAll(uint32_t x);
    void emit(uint8_t status, uint8_t note, uint8_t velocity, uint32_t x, uint64_t wanted);
    void start(uint32_t x, const Note& n);

    bool gridRuns() const { return stepBeats_ > 0 && beatsPerSample_ > 0 && patternLength_ > 0; }
    double position(int64_t n) const;
    double swung(double pos) const;
    double beatOf(int64_t n) const { return anchor_ + stepBeats_ * swung(position(n)); }
    uint32_t offsetOf(double beat, uint32_t from) const;
    const ArpStep& stepAt(int64_t n) const;

    ArpSettings settings_;
    bool settingsChanged_ = true;
    uint8_t channel_ = 0;
    std::vector<Note> input_;
    std::bitset<128> keysDown_, keysHeldBefore_;
    std::vector<Note> sequence_, previous_;
    bool sequenceDirty_ = true;
    uint32_t stepCounter_ = 0;
    int32_t lastNote_ = -1;
    uint64_t asPlayedIndex_ = 0;
    uint8_t direction_ = 0;
    uint32_t random_ = 1;
    std::vector<Playing> playing_;
    ChordStep chord_, previousChord_;
    // The arpeggio's own time: the audio's time plus the lead it runs ahead.
    uint64_t samplePos_ = 0;
    uint16_t leadNow_ = 0, leadIncrement_ = 0, leadBefore_ = 0;
    double leadFraction_ = 0;
    std::array<uint64_t, 128> lastEventTime_{};
    bool active_ = false, stopPending_ = false;
    double stopBeat_ = 0;
    Note first_{0, 0};
    int64_t stepIndex_ = 0;
    double lastStepTime_ = -1e18;
    bool relocate_ = true, hostSynced_ = false;
    float hostTempo_ = 0, samplerate_ = 0;
    double stepBeats_ = 0.25, anchor_ = 0, swing_ = 0.5;
    std::vector<double> positions_;
    double patternLength_ = 1.0;
    double blockStartBeat_ = 0, beatsPerSample_ = 0, blockEndBeat_ = 0;
    std::vector<SMidiEvent> pending_;
    std::vector<SMidiEvent>* out_ = nullptr;
};

}  // namespace synthLib
