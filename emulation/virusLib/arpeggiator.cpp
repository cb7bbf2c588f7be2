/*
 * Locates the firmware's pattern table by the instructions that load its bounds, then for each
 * block reduces every part's single to the bytes that matter, turns them into settings with
 * compiled steps and runs that part's host arpeggiator. Settings are cached per part and rebuilt
 * when those bytes change or after setLead. Reading patterns leaves the cache alone, so
 * readPatterns belongs before the first process call.
 */
#include "virusLib/arpeggiator.h"

#include <algorithm>

namespace virusLib {

namespace {
// Step lengths in 1/384 of a whole note, by the clock byte.
constexpr uint16_t g_clockDividers[18] = {3, 3, 6, 12, 24, 48, 96, 9, 18, 36, 72, 8, 16, 32, 64, 128, 144, 192};

// x / 2^23 rounded: halves up, or to even.
uint64_t rounded(uint64_t x, bool halfToEven) {
    const uint64_t q = x >> 23, rem = x & ((1u << 23) - 1), half = 1u << 22;
    if (rem > half || (rem == half && (!halfToEven || (q & 1)))) return q + 1;
    return q;
}
}  // namespace

bool Arpeggiator::readPatterns(const dsp56k::Memory& memory, DeviceModel model) {
    patterns_.clear();
    const uint32_t pSize = memory.size(dsp56k::MemArea_P);
    const uint32_t xSize = memory.size(dsp56k::MemArea_X);
    if (pSize < 7) return false;
    auto p = [&](uint32_t a) { return memory.get(dsp56k::MemArea_P, a); };
    // An address beyond X memory reads as the end marker, so a false match with a wild pointer
    // gives an empty list and is rejected.
    auto x = [&](uint32_t a) { return a < xSize ? memory.get(dsp56k::MemArea_X, a) : 0xFF0000u; };
    for (uint32_t i = 0; i + 7 <= pSize; ++i) {
        if (p(i) != 0x56F400 || p(i + 2) != 0x0110C2 || p(i + 3) != 0x44F400 || p(i + 5) != 0x200045) continue;
        const uint32_t first = p(i + 1), last = p(i + 4);
        if (!(first < last && last - first <= 127)) continue;
        std::vector<std::vector<Event>> found(last - first + 1);
        bool good = true;
        // The TI family's slot 0 stays empty, because pattern number 0 selects the user pattern
        // there.
        for (uint32_t k = isTIFamily(model) ? 1 : 0; good && k <= last - first; ++k) {
            const uint32_t at = x(first + k);
            auto& events = found[k];
            uint64_t sum = 0;
            for (uint32_t e = 0; e < 512; ++e) {
                const uint32_t w = x(at + 3 * e);
                if (w == 0xFF0000) break;
                Event ev{w, x(at + 3 * e + 1), uint8_t(std::min<uint32_t>((x(at + 3 * e + 2) >> 16) & 0xFF, 127))};
                sum += ev.duration;
                events.push_back(ev);
            }
            // An empty list, one with no end marker within 512 events or one without any duration
            // rejects the whole candidate, and the search goes on.
            good = !events.empty() && events.size() < 512 && sum > 0;
        }
        if (!good) continue;
        patterns_ = std::move(found);
        model_ = model;
        return true;
    }
    return false;
}

void Arpeggiator::setLead(uint16_t samples) {
    lead_ = samples;
    // The lead is not part of the compared block, so the cached settings have to be dropped here.
    inForce_.fill(false);
}

Arpeggiator::Block Arpeggiator::blockOf(const ROMFile::TPreset* single) {
    Block b{};
    if (!single) return b;
    const auto& s = *single;
    const int map[8] = {129, 130, 131, 132, 133, 134, 144, 145};
    for (int i = 0; i < 8; ++i) b[size_t(i)] = s[size_t(map[i])];
    b[8] = s[383];
    std::copy(s.begin() + 384, s.begin() + 480, b.begin() + 9);
    return b;
}

void Arpeggiator::compile(const std::vector<Event>& events, uint32_t division, uint32_t noteLength, uint32_t swing,
                          bool halfToEven, std::vector<synthLib::ArpStep>& out) {
    uint64_t pos = 0;
    const double half = division / 2.0;
    for (const Event& e : events) {
        const uint64_t g = std::max<uint64_t>(1, rounded(uint64_t(noteLength) * division * e.length, halfToEven));
        const uint64_t u = e.duration;
        // Whole pairs of steps keep their length under swing, as one step gains what the other
        // loses; only the remainder r is weighted.
        const uint64_t pairs = u & 0xFE0000, r = u & ~uint64_t(0xFE0000);
        const uint64_t t = pos % 65536 ? 65536 - pos % 65536 : 0;
        const uint64_t f = t <= r ? t : 0;
        const uint64_t m = std::min<uint64_t>(r - f, 65536);
        uint64_t a = (1u << 22) + 16384ull * swing, z = (1u << 22) - std::min<uint64_t>(16384ull * swing, 1u << 22);
        // With swing 64 a step at position 0 lasts 81920 and the next one, after this swap, 49152,
        // together still 131072.
        if ((pos + f) & 0x10000) std::swap(a, z);
        const uint64_t swung = pairs + (a * m + z * (r - m)) / (1u << 22);
        // s counts units of 1/192 of a whole note: one unswung step at division 9 is 4.5 units,
        // which becomes 4 to even or 5 upwards.
        const uint64_t s = rounded(swung * division * 64, halfToEven);
        synthLib::ArpStep step;
        step.active = e.velocity != 0;
        step.velocity = 0;
        step.noteOffVelocity = 64;
        step.gate = half > 0 ? float(double(std::min(g, s)) / half) : 0.0f;
        step.length = half > 0 ? float(double(s) / half) : 0.0f;
        step.velocityOffset = static_cast<int8_t>(int(e.velocity) - 100);
        out.push_back(step);
        // The position advances by the unswung duration, so that long and short steps keep
        // alternating on the pattern's own grid.
        pos += u;
    }
}

synthLib::ArpSettings Arpeggiator::createSettings(uint8_t part, const Block& b) const {
    synthLib::ArpSettings s;
    s.channel = part;
    s.lead = lead_;
    s.leadRate = 768.0f;
    if (b[0] < 1 || b[0] > 6) return s;
    const bool a = model_ == DeviceModel::A;
    const bool ti = isTIFamily(model_);
    s.mode = b[0];
    s.octaves = uint8_t((b[2] & 3) + 1);
    s.hold = b[3] != 0;
    s.tempo = float(b[6]) + 63.0f;
    // Clock byte 4 gives 24, a sixteenth note, or 48 on the A; bytes outside 1 to 17 are clamped.
    const uint32_t division = uint32_t(g_clockDividers[std::clamp<int>(b[7], 1, 17)]) * (a ? 2 : 1);
    s.stepNumerator = uint16_t(division);
    s.stepDenominator = 384;
    s.grid = a ? 0.5f : 1.0f;
    s.snapWindow = 0.5f;
    s.cutOnNewChord = s.stopOnGrid = s.replayFirstNoteWhenLate = ti ? 0 : 1;
    s.asPlayedStartsSecond = 1;
    if (a) {
        if (patterns_.size() > 1) compile(patterns_[1], division, 64, 0, false, s.steps);
    } else if (!ti || b[1] > 0) {
        if (!patterns_.empty())
            compile(patterns_[std::min<size_t>(b[1], patterns_.size() - 1)], division, b[4], b[5], true, s.steps);
    } else {
        // the TI's user pattern: a note starts on step 0 and on every flagged step
        const uint32_t n = std::min<uint32_t>(b[8], 31) + 1;
        std::vector<Event> events;
        for (uint32_t j = 0; j < n; ++j) {
            const bool flagged = b[11 + 3 * j] & 1;
            // An unflagged step lengthens the note before it: with four steps and flags on 0 and 3
            // the durations are 3 and 1.
            if (j != 0 && !flagged) continue;
            uint32_t d = 1;
            while (j + d < n && !(b[11 + 3 * (j + d)] & 1)) ++d;
            const uint32_t len = b[9 + 3 * j];
            // Velocity 0 marks a rest, so a flagged step gets at least 1, while an unflagged step
            // 0 rests until the next flag.
            events.push_back({d * len * 512, d * 65536, uint8_t(flagged ? std::max<uint8_t>(b[10 + 3 * j], 1) : 0)});
        }
        compile(events, division, b[4], b[5], true, s.steps);
    }
    return s;
}

void Arpeggiator::process(const std::array<const ROMFile::TPreset*, 16>& singles, std::vector<synthLib::SMidiEvent>& in,
                          std::vector<synthLib::SMidiEvent>& out, uint32_t frames, float samplerate) {
    for (uint8_t part = 0; part < 16; ++part) {
        const Block b = blockOf(singles[part]);
        // The flag is needed besides the comparison, because a zero-filled cache equals the block
        // of a null single.
        if (!inForce_[part] || cached_[part] != b) {
            cached_[part] = b;
            inForce_[part] = true;
            arps_[part].setSettings(createSettings(part, b));
        }
        arps_[part].process(in, out, frames, samplerate);
    }
}

}  // namespace virusLib
