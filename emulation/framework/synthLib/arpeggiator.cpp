/*
 * Turns the keys held on one MIDI channel into a stepped pattern of notes, block by block. process
 * takes that channel's notes out of the input, then handles note ends, input, a pending stop and
 * grid steps in time order. Keys collect in input_; a change marks sequence_ for rebuilding, steps
 * pick from it, and sounding notes wait in playing_ for their end. Positions are kept in samples
 * and in beats, both running the lead ahead of the audio, which emit makes up for with a delay on
 * the event.
 */
#include "synthLib/arpeggiator.hpp"

#include <algorithm>
#include <cmath>

namespace synthLib {

namespace {
const ArpStep DefaultStep{};

uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 127)); }
// A note-on with velocity 0 is a note-off in MIDI, so both tests look at data2.
bool isNoteOn(const SMidiEvent& e) { return (e.status & 0xF0) == M_NOTEON && e.data2 > 0; }
bool isNoteOff(const SMidiEvent& e) {
    return (e.status & 0xF0) == M_NOTEOFF || ((e.status & 0xF0) == M_NOTEON && e.data2 == 0);
}
// Halves away from zero.
int64_t nearest(double v) { return static_cast<int64_t>(std::llround(v)); }
}  // namespace

// The reserved sizes follow limits kept further down: 128 keys, up to 10 octaves of them in the
// sequence, 256 steps plus the end position. positions_ starts as one step of length 1, since
// position divides by the number of steps.
Arpeggiator::Arpeggiator() {
    input_.reserve(128);
    sequence_.reserve(1280);
    previous_.reserve(1280);
    playing_.reserve(128);
    positions_.reserve(257);
    pending_.reserve(128);
    positions_ = {0.0, 1.0};
}

// Only stores the settings; process works out the values derived from them at its next call.
void Arpeggiator::setSettings(const ArpSettings& s) {
    settings_ = s;
    settingsChanged_ = true;
}

void Arpeggiator::applySettings() {
    settingsChanged_ = false;
    if (settings_.mode == 0 || settings_.channel != channel_) {
        // Comes before channel_ changes, because the note-offs have to go out on the channel where
        // the notes began.
        stopAll(0);
        if (settings_.channel != channel_) {
            keysHeldBefore_.reset();
            channel_ = settings_.channel;
        }
    } else if (!settings_.hold) {
        // Without hold only keys still down may play, so notes kept from released keys are
        // dropped.
        std::erase_if(input_, [&](const Note& n) { return !keysDown_[n.note]; });
        if (input_.empty()) active_ = false;
    }
    // In quarter-note beats: a step of 1/16 gives 0.25.
    stepBeats_ = settings_.stepDenominator ? settings_.stepNumerator * 4.0 / settings_.stepDenominator : 0.0;
    swing_ = std::clamp(double(settings_.swing), 0.5, 0.95);
    // Holds the start of each step plus the pattern's end, in step units: lengths 1, 0.5 and 2
    // give 0, 1, 1.5 and 3.5. Negative lengths count as 0.
    positions_.assign(1, 0.0);
    const size_t count = std::min<size_t>(std::max<size_t>(settings_.steps.size(), 1), 256);
    for (size_t i = 0; i < count; ++i) {
        const float len = settings_.steps.empty() ? DefaultStep.length : settings_.steps[i].length;
        positions_.push_back(positions_.back() + std::max(0.0f, len));
    }
    patternLength_ = positions_.back();
    relocate_ = true;
    sequenceDirty_ = true;
}

// Repeats the pattern without end in both directions. k is the repetition, rounded down for
// negative n too: with 4 steps, n = -1 gives k = -1 and index 3, the last step of the repetition
// before.
double Arpeggiator::position(int64_t n) const {
    const auto L = static_cast<int64_t>(positions_.size() - 1);
    const int64_t k = n >= 0 ? n / L : -((-n + L - 1) / L);
    return positions_[size_t(n - k * L)] + double(k) * patternLength_;
}

// Stretches the first half of each pair of steps and shortens the second, leaving the pair's start
// in place. With swing 0.6, 1 moves to 1.2 and 1.5 to 1.6, while 2 stays 2.
double Arpeggiator::swung(double pos) const {
    const double pair = 2.0 * std::floor(pos / 2.0);
    const double f = pos - pair;
    const double s = 2.0 * swing_;
    return pair + (f < 1.0 ? f * s : s + (2.0 - s) * (f - 1.0));
}

// Finds the nearest sample in the block for a beat. Beats already past give from, as does NaN,
// which is why the comparison is negated; huge values are capped before the cast.
uint32_t Arpeggiator::offsetOf(double beat, uint32_t from) const {
    const double o = std::floor((beat - blockStartBeat_) / beatsPerSample_ + 0.5);
    if (!(o > double(from))) return from;
    return o >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(o);
}

// Limited to 256 steps like positions_, so both wrap at the same place. The second modulo brings
// negative n into range.
const ArpStep& Arpeggiator::stepAt(int64_t n) const {
    if (settings_.steps.empty()) return DefaultStep;
    const auto L = static_cast<int64_t>(std::min<size_t>(settings_.steps.size(), 256));
    return settings_.steps[size_t(((n % L) + L) % L)];
}

int64_t Arpeggiator::firstStepFrom(double beat) const {
    // From an estimate by the straight grid, then step by step.
    const double steps = (beat - anchor_) / stepBeats_;
    const auto L = double(positions_.size() - 1);
    auto n = static_cast<int64_t>(std::floor(steps / patternLength_ * L)) - 2;
    // The estimate knows nothing of swing or uneven lengths, so the loops go back until before
    // beat, then forward to the first step at or after it. guard bounds them.
    for (int guard = 0; guard < 100000 && beatOf(n) >= beat; ++guard) --n;
    for (int guard = 0; guard < 100000 && beatOf(n) < beat; ++guard) ++n;
    return n;
}

void Arpeggiator::process(std::vector<SMidiEvent>& in, std::vector<SMidiEvent>& out, uint32_t frames,
                          float samplerate) {
    samplerate_ = samplerate;
    out_ = &out;
    // The lead builds up while the arpeggio plays and goes at once when it
    // has stopped and nothing sounds; a block then covers its frames plus
    // the lead gained in it.
    leadIncrement_ = 0;
    // The lead grows by leadRate samples per beat, in whole samples with the rest carried over: a
    // gain of 2.75 adds 2 and keeps 0.75 for the next block.
    if (active_ && leadNow_ < settings_.lead) {
        const double gained = frames * double(settings_.leadRate) * beatsPerSample_ + leadFraction_;
        const double whole = std::floor(gained);
        leadFraction_ = gained - whole;
        leadIncrement_ = uint16_t(std::min<double>(whole, settings_.lead - leadNow_));
    } else if (!active_ && playing_.empty() && leadNow_ > 0) {
        // The arpeggio's clock ran ahead by the lead, so dropping the lead sets the sample and
        // beat positions back by the same time.
        samplePos_ -= leadNow_;
        lastStepTime_ -= leadNow_;
        blockEndBeat_ -= leadNow_ * beatsPerSample_;
        leadNow_ = 0;
    }
    leadBefore_ = leadNow_;
    leadNow_ = uint16_t(leadNow_ + leadIncrement_);
    if (settingsChanged_) applySettings();
    // While switched off, the input passes untouched. Keys held now are noted so that takeInput
    // can let their note-offs through once the arpeggio is on.
    if (settings_.mode == 0) {
        for (const SMidiEvent& e : in) {
            if (e.kind != MidiEventKind::Midi || !e.sysex.empty() || (e.status & 0x0F) != channel_ || e.data1 >= 128)
                continue;
            if (isNoteOn(e)) keysHeldBefore_.set(e.data1);
            else if (isNoteOff(e)) keysHeldBefore_.reset(e.data1);
        }
        samplePos_ += frames;
        hostSynced_ = false;
        return;
    }
    blockStartBeat_ = blockEndBeat_;
    const float tempo = settings_.followHostTempo && hostTempo_ > 0 ? hostTempo_ : settings_.tempo;
    // 120 bpm at 48000 Hz gives 1/24000 beat per sample.
    beatsPerSample_ = samplerate > 0 ? tempo / (samplerate * 60.0) : 0.0;
    if (relocate_ && active_ && gridRuns()) relocate(0);
    relocate_ = false;
    takeInput(in);
    const uint32_t length = frames + leadIncrement_;

    size_t next = 0;  // the next pending input event
    uint32_t at = 0;
    // Picks the earliest event and starts over, since handling one can create or remove others.
    // The comparisons are strict, so at the same sample the order is note ends, input, stop, step:
    // a repeated note ends before it starts again, and a key pressed on a step joins it.
    for (;;) {
        enum { None, End, Input, Stop, Step } what = None;
        uint32_t when = 0xFFFFFFFFu;
        for (const Playing& p : playing_) {
            const uint32_t t = p.end <= samplePos_ + at ? at : uint32_t(std::min<uint64_t>(p.end - samplePos_, 0xFFFFFFFFu));
            if (t < when) {
                when = t;
                what = End;
            }
        }
        if (next < pending_.size()) {
            // Audio offset 0 lies leadIncrement into the block's arpeggio time; emit takes the
            // same shift off again.
            const uint32_t t = std::max<uint32_t>(at, pending_[next].offset + leadIncrement_);
            if (t < when) {
                when = t;
                what = Input;
            }
        }
        if (stopPending_ && beatsPerSample_ > 0) {
            const uint32_t t = offsetOf(stopBeat_, at);
            if (t < when) {
                when = t;
                what = Stop;
            }
        }
        if (active_ && gridRuns()) {
            const uint32_t t = offsetOf(beatOf(stepIndex_), at);
            if (t < when) {
                when = t;
                what = Step;
            }
        }
        if (what == None || when >= length) break;
        at = when;
        switch (what) {
            case End: endNotes(at); break;
            case Input: handleInput(pending_[next++], at); break;
            case Stop:
                stopPending_ = false;
                // A key pressed since the release keeps the arpeggio running on its grid.
                if (input_.empty()) active_ = false;
                break;
            case Step:
                playStep(at);
                ++stepIndex_;
                lastStepTime_ = double(samplePos_ + at);
                break;
            case None: break;
        }
    }
    // Input placed at or past the end of the block is handled at its last sample instead of
    // waiting for the next block.
    for (; next < pending_.size(); ++next) handleInput(pending_[next], length ? length - 1 : 0);
    samplePos_ += length;
    blockEndBeat_ = blockStartBeat_ + beatsPerSample_ * length;
    out_ = nullptr;
}

// Copies what the arpeggio has to see into pending_ and packs what stays in the stream to the
// front of in. Notes of the channel are taken out; transport events and controllers 120 and 123 go
// to both.
void Arpeggiator::takeInput(std::vector<SMidiEvent>& in) {
    pending_.clear();
    size_t keep = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        SMidiEvent& e = in[i];
        bool stays = true;
        if (e.kind == MidiEventKind::HostTransport) {
            pending_.push_back(e);
        } else if (e.kind == MidiEventKind::Midi && e.sysex.empty() && (e.status & 0x0F) == channel_) {
            const uint8_t s = e.status & 0xF0;
            if ((s == M_NOTEON || s == M_NOTEOFF) && e.data1 < 128) {
                pending_.push_back(e);
                // a note the device played itself before the arpeggio was on ends there too
                if (isNoteOff(e) && keysHeldBefore_[e.data1]) keysHeldBefore_.reset(e.data1);
                else stays = false;
            } else if (s == M_CONTROLCHANGE && (e.data1 == 123 || e.data1 == 120)) {
                pending_.push_back(e);
            }
        }
        if (stays) {
            if (keep != i) in[keep] = std::move(e);
            ++keep;
        }
    }
    in.resize(keep);
}

void Arpeggiator::start(uint32_t x, const Note& n) {
    first_ = n;
    active_ = true;
    stopPending_ = false;
    stepCounter_ = 0;
    lastNote_ = -1;
    direction_ = 0;
    stepIndex_ = 0;
    chord_ = previousChord_ = ChordStep{};
    if (!gridRuns()) return;
    // The grid begins the lead before x, so the first step is due at once and does not wait for
    // the lead.
    double g = blockStartBeat_ + (double(x) - leadNow_) * beatsPerSample_;
    if (hostSynced_) {
        const double q = stepBeats_ * settings_.grid;
        if (q > 0) {
            // Just after a grid line the start goes back to it, otherwise on to the next: with q =
            // 1 and a snapWindow of 0.1, 4.05 becomes 4 and 4.5 becomes 5. The half sample keeps
            // rounding from placing a press on the line before it.
            const double f = std::floor((g + beatsPerSample_ / 2) / q);
            g = g - f * q <= q * settings_.snapWindow ? q * f : q * (f + 1);
        }
    }
    anchor_ = g;
}

void Arpeggiator::handleInput(const SMidiEvent& e, uint32_t x) {
    if (e.kind == MidiEventKind::HostTransport) {
        handleTransport(e, x);
        return;
    }
    if ((e.status & 0xF0) == M_CONTROLCHANGE) {
        stopAll(x);
        return;
    }
    const uint8_t key = e.data1;
    if (isNoteOn(e)) {
        // Under hold, the first key after all were released begins a new chord. This has to be
        // read before the key is marked down.
        const bool restart = settings_.hold && keysDown_.none() && !input_.empty();
        if (restart) {
            input_.clear();
            stepCounter_ = 0;
            lastNote_ = -1;
            direction_ = 0;
        }
        auto it = std::find_if(input_.begin(), input_.end(), [&](const Note& n) { return n.note == key; });
        if (it != input_.end()) it->velocity = e.data2;
        else if (input_.size() < 128) input_.push_back({key, e.data2});
        keysDown_.set(key);
        sequenceDirty_ = true;
        // Goes on to start, so the new chord gets a grid of its own; without the cut a running
        // arpeggio keeps its grid.
        if (restart && settings_.cutOnNewChord) {
            for (const Playing& p : playing_) emit(M_NOTEOFF, p.note, p.offVelocity, x, samplePos_ + x);
            playing_.clear();
        } else if (active_) {
            // chord mode: a key joining a sounding chord step sounds with it
            if (settings_.mode == 6) {
                // what is heard now lies the lead behind the arpeggio's time
                const uint64_t heard = samplePos_ + x - std::min<uint64_t>(leadNow_, samplePos_ + x);
                const ChordStep& c = heard < chord_.start ? previousChord_ : chord_;
                if (c.step.active && heard < c.end) {
                    const int note = key + c.shift;
                    const bool sounding = std::any_of(playing_.begin(), playing_.end(),
                                                      [&](const Playing& p) { return p.note == note; });
                    if (note < 128 && !sounding) {
                        const int v = std::clamp((c.step.velocity ? c.step.velocity : e.data2) + c.step.velocityOffset, 1, 127);
                        // Only the rest of the chord's length, so that the added key ends with the
                        // others.
                        playNote(x, heard, note, v, c.step.noteOffVelocity, c.end - heard);
                    }
                }
            }
            return;
        }
        start(x, {key, e.data2});
        return;
    }
    if (!isNoteOff(e)) return;
    // Kept up to date under hold too, as it tells when a new chord begins.
    keysDown_.reset(key);
    if (settings_.hold) return;
    auto it = std::find_if(input_.begin(), input_.end(), [&](const Note& n) { return n.note == key; });
    if (it == input_.end()) return;
    input_.erase(it);
    sequenceDirty_ = true;
    if (!input_.empty()) return;
    if (settings_.stopOnGrid && gridRuns()) {
        // Stops at the next grid line at or after the release: with q = 1, beat 2.3 from the
        // anchor stops at 3. Steps until then find no keys and stay silent, but a new key
        // continues on the same grid.
        const double q = stepBeats_ * settings_.grid;
        const double beat = blockStartBeat_ + x * beatsPerSample_;
        stopBeat_ = anchor_ + q * std::ceil((beat - anchor_ - beatsPerSample_ / 2) / q);
        stopPending_ = true;
    } else {
        active_ = false;
    }
}

void Arpeggiator::handleTransport(const SMidiEvent& e, uint32_t x) {
    hostTempo_ = e.bpm;
    const double c = blockStartBeat_ + x * beatsPerSample_;
    double h = 0;
    if (samplerate_ > 0) {
        const double bpm = settings_.followHostTempo && e.bpm > 0 ? e.bpm : settings_.tempo;
        h = bpm / (samplerate_ * 60.0);
    }
    beatsPerSample_ = h;
    if (!settings_.followHostTempo || !e.isPlaying || !e.ppqValid || !(e.bpm > 0)) {
        blockStartBeat_ = c - x * h;
        hostSynced_ = false;
        return;
    }
    const double hostBeat = e.ppqPos + leadNow_ * h;
    blockStartBeat_ = hostBeat - x * h;
    if (hostSynced_ && std::fabs(hostBeat - c) <= 0.01) return;
    if (!hostSynced_) {
        anchor_ = 0;
        hostSynced_ = true;
    }
    if (active_ && gridRuns()) relocate(x);
}

void Arpeggiator::relocate(uint32_t x) {
    // The stop's beat belongs to the old grid, so it is settled now: without keys the arpeggio
    // ends, otherwise it goes on.
    if (stopPending_) {
        stopPending_ = false;
        if (input_.empty()) {
            active_ = false;
            return;
        }
    }
    const double beat = blockStartBeat_ + x * beatsPerSample_;
    int64_t n = firstStepFrom(beat - beatsPerSample_ / 2);
    // With steps of 6000 samples and the last one played at 1000, a step found at 3000 is only
    // 2000 away, less than half a step, so the one after it is taken.
    const double t = double(samplePos_) + (beatOf(n) - blockStartBeat_) / beatsPerSample_;
    const double tNext = double(samplePos_) + (beatOf(n + 1) - blockStartBeat_) / beatsPerSample_;
    // no second trigger right after a jump
    if (t - lastStepTime_ < (tNext - t) / 2) ++n;
    stepIndex_ = n;
}

void Arpeggiator::buildSequence() {
    sequenceDirty_ = false;
    previous_.swap(sequence_);
    sequence_ = input_;
    const uint8_t mode = settings_.mode;
    if (mode != 4)
        std::stable_sort(sequence_.begin(), sequence_.end(), [](const Note& a, const Note& b) { return a.note < b.note; });
    // Chords move by octave in playStep and need no copies here.
    if (mode == 6) return;
    const size_t base = sequence_.size();
    // Octave copies go behind the keys: 60 and 64 over two octaves give 60, 64, 72, 76. Copies
    // above 127 are left out, and 0 or 1 octave adds none.
    const int octaves = std::min<int>(settings_.octaves, 10);
    for (int o = 1; o < octaves; ++o)
        for (size_t i = 0; i < base; ++i)
            if (sequence_[i].note + 12 * o < 128)
                sequence_.push_back({uint8_t(sequence_[i].note + 12 * o), sequence_[i].velocity});
    if (mode == 2) std::reverse(sequence_.begin(), sequence_.end());
    if (mode == 4 && lastNote_ >= 0 && asPlayedIndex_ < previous_.size()) {
        if (std::any_of(sequence_.begin(), sequence_.end(), [&](const Note& n) { return n.note == lastNote_; })) return;
        // the place among the notes that are left
        std::vector<bool> used(sequence_.size(), false);
        // Counts how many notes before the old place are still there. used lets an entry match
        // only once, as a note can occur twice: keys 60 and 72 over two octaves hold 72 twice.
        uint64_t idx = 0;
        for (uint64_t i = 0; i < asPlayedIndex_; ++i)
            for (size_t k = 0; k < sequence_.size(); ++k)
                if (!used[k] && sequence_[k].note == previous_[i].note) {
                    used[k] = true;
                    ++idx;
                    break;
                }
        asPlayedIndex_ = idx;
    }
}

int Arpeggiator::nextNote() {
    const auto& s = sequence_;
    if (s.empty()) return -1;
    auto above = [&]() -> int {
        for (const Note& n : s)
            if (n.note > lastNote_) return n.note;
        return -1;
    };
    // Going down: the last entry of the list below the last note (octave
    // copies follow the keys, so that is not always the highest below it).
    auto belowLast = [&]() -> int {
        int last = -1;
        for (const Note& n : s)
            if (lastNote_ >= 0 && n.note < lastNote_) last = n.note;
        return last;
    };
    switch (settings_.mode) {
        case 1: {
            const int n = above();
            return n >= 0 ? n : s.front().note;
        }
        case 2:
            for (const Note& n : s)
                if (lastNote_ >= 0 && n.note < lastNote_) return n.note;
            return s.front().note;
        // Turns at the ends without repeating them: 60, 64, 67 play as 60 64 67 64 60 64. A single
        // note finds nothing either way and repeats.
        case 3: {
            int n = direction_ == 0 ? above() : belowLast();
            if (n < 0) {
                direction_ ^= 1;
                n = direction_ == 0 ? above() : belowLast();
            }
            return n >= 0 ? n : s.front().note;
        }
        case 4: {
            if (lastNote_ < 0) {
                asPlayedIndex_ = settings_.asPlayedStartsSecond && s.size() > 1 ? 1 : 0;
                return s[asPlayedIndex_].note;
            }
            // A rebuild can move the last note, so its place is looked up again before going on.
            if (asPlayedIndex_ >= s.size() || s[asPlayedIndex_].note != lastNote_)
                for (size_t i = 0; i < s.size(); ++i)
                    if (s[i].note == lastNote_) {
                        asPlayedIndex_ = i;
                        break;
                    }
            asPlayedIndex_ = (asPlayedIndex_ + 1) % s.size();
            return s[asPlayedIndex_].note;
        }
        case 5:
            // A Lehmer generator; the 64-bit factor keeps the product from overflowing. A state of
            // 0 would never change again.
            random_ = uint32_t((48271ull * random_) % 2147483647ull);
            return s[random_ % s.size()].note;
        default: return -1;
    }
}

void Arpeggiator::playStep(uint32_t x) {
    if (sequenceDirty_) buildSequence();
    if (sequence_.empty()) return;
    const ArpStep& step = stepAt(stepIndex_);
    double startBeat = beatOf(stepIndex_);
    // The end of the gate is swung too: with swing 0.6 a scaled gate of 0.5 on the first step ends
    // at 0.6.
    const double endBeat = anchor_ + stepBeats_ * swung(position(stepIndex_) + settings_.gateScale * step.gate);
    const double now = blockStartBeat_ + x * beatsPerSample_;
    // A step is late when its beat passed more than half a sample ago. Its start can be put back
    // by the lead at most, as anything earlier has already been heard.
    const bool late = startBeat < now - beatsPerSample_ / 2;
    const double leadStart = now - leadNow_ * beatsPerSample_;
    if (late && startBeat < leadStart) startBeat = leadStart;
    const uint64_t start = samplePos_ + x - uint64_t(std::max<int64_t>(0, nearest((now - startBeat) / beatsPerSample_)));
    // Measured from the moved start, so a late note keeps its end.
    const auto length = uint64_t(std::max<int64_t>(1, nearest((endBeat - startBeat) / beatsPerSample_)));
    // A step velocity of 0 takes the played one. The floor of 1 matters, as velocity 0 would turn
    // the note-on into a note-off.
    auto velocity = [&](uint8_t played) { return std::clamp((step.velocity ? step.velocity : played) + step.velocityOffset, 1, 127); };
    if (settings_.mode == 6) {
        const int octaves = std::min<int>(settings_.octaves, 10);
        // Moves one octave further per step: with 3 octaves 0, 12, 24, then 0 again. The test for
        // 0 avoids a modulo by zero.
        const int32_t shift = octaves == 0 ? 0 : 12 * int32_t(stepCounter_ % uint32_t(octaves));
        if (step.active)
            for (const Note& n : sequence_) playNote(x, start, n.note + shift, velocity(n.velocity), step.noteOffVelocity, length);
        // Both chords are kept because the older one can still be heard when the next is made;
        // handleInput picks between them.
        previousChord_ = chord_;
        chord_ = {start, start + length, step, shift};
    } else if (late && settings_.replayFirstNoteWhenLate) {
        lastNote_ = first_.note;
        if (step.active) playNote(x, start, first_.note, velocity(first_.velocity), step.noteOffVelocity, length);
    } else {
        const int n = nextNote();
        if (n >= 0) {
            // An inactive step still moves on to the next note and only stays silent.
            lastNote_ = n;
            uint8_t played = 100;
            for (const Note& k : sequence_)
                if (k.note == n) played = k.velocity;
            if (step.active) playNote(x, start, n, velocity(played), step.noteOffVelocity, length);
        }
    }
    ++stepCounter_;
}

// With a lead of 100 at the block's start, 4 gained in it and x = 10, offset is 6 and an event
// wanted at samplePos_ + 10 gets a delay of 104.
void Arpeggiator::emit(uint8_t status, uint8_t note, uint8_t velocity, uint32_t x, uint64_t wanted) {
    // The event goes out at its place in the audio block; its delay puts it
    // at the wanted time, never before an earlier event of the same key.
    const uint32_t offset = x > leadIncrement_ ? x - leadIncrement_ : 0;
    const uint64_t base = samplePos_ - leadBefore_ + offset;
    const uint64_t t = std::max({wanted, base, lastEventTime_[note & 0x7F]});
    lastEventTime_[note & 0x7F] = t;
    SMidiEvent e(MidiEventSource::Internal, MidiStatusByte(status | channel_), clampByte(note), clampByte(velocity));
    e.offset = offset;
    e.extraDelay = uint16_t(std::min<uint64_t>(t - base, 0xFFFF));
    out_->push_back(e);
}

// Drops notes that an octave shift took past 127. A note already sounding is ended at the new
// start first, so playing_ holds a note once.
void Arpeggiator::playNote(uint32_t x, uint64_t start, int note, int velocity, uint8_t offVelocity, uint64_t length) {
    if (note < 0 || note >= 128) return;
    auto it = std::find_if(playing_.begin(), playing_.end(), [&](const Playing& p) { return p.note == note; });
    if (it != playing_.end()) {
        emit(M_NOTEOFF, it->note, it->offVelocity, x, start);
        playing_.erase(it);
    }
    emit(M_NOTEON, uint8_t(note), uint8_t(velocity), x, start);
    // The note-on may have gone out later than start; the end stays at least one sample after it.
    const uint64_t on = lastEventTime_[note];
    if (playing_.size() < 128) playing_.push_back({uint8_t(note), offVelocity, std::max(start + length, on + 1)});
}

// Note-offs ask for their own end time, which may lie before now. Notes still sounding are packed
// to the front.
void Arpeggiator::endNotes(uint32_t x) {
    const uint64_t now = samplePos_ + x;
    size_t keep = 0;
    for (size_t i = 0; i < playing_.size(); ++i) {
        if (playing_[i].end <= now) emit(M_NOTEOFF, playing_[i].note, playing_[i].offVelocity, x, playing_[i].end);
        else playing_[keep++] = playing_[i];
    }
    playing_.resize(keep);
}

// Forgets the held keys as well, so their later note-offs find nothing in input_ and have no
// effect.
void Arpeggiator::stopAll(uint32_t x) {
    if (out_)
        for (const Playing& p : playing_) emit(M_NOTEOFF, p.note, p.offVelocity, x, samplePos_ + x);
    playing_.clear();
    input_.clear();
    keysDown_.reset();
    sequenceDirty_ = true;
    active_ = false;
    stopPending_ = false;
}

}  // namespace synthLib
