/*
 * Works out what a sampling run plays and builds the project that plays it. SampleSet crosses the
 * notes of a key range with a list of velocities, and rehearsal lays those pairs out in time as
 * one MIDI clip on a copy of the source track. The note list returned with it has the same order
 * and start frames as the clip, so the rendered sound can be cut apart by it.
 */
#include "sampling/plan.hpp"

#include "instruments/gear/record.hpp"
#include "instruments/hosted/kind.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace convert {

std::vector<std::uint8_t> layer_velocities(std::uint32_t n) {
    switch (n) {
        case 0:
        case 1: return {100};
        case 2: return {64, 120};
        case 3: return {45, 90, 127};
        case 4: return {32, 64, 96, 127};
        default: break;
    }
    const std::uint32_t m = std::min<std::uint32_t>(n, 8);
    std::vector<std::uint8_t> v;
    // The last value is exactly 127 and the rest round down: five layers give 25, 50, 76, 101 and
    // 127.
    for (std::uint32_t i = 1; i <= m; ++i) v.push_back(static_cast<std::uint8_t>(i * 127 / m));
    return v;
}

std::vector<std::uint8_t> SampleSet::notes() const {
    const unsigned lo = std::min(low, high), hi = std::max(low, high);
    const unsigned s = std::max<unsigned>(step, 1);
    std::vector<std::uint8_t> out;
    // Counted in unsigned rather than uint8_t, so adding the step cannot wrap round. With 36 to 96
    // by 7 the loop ends at 92 and the line below adds 96.
    for (unsigned n = lo; n <= hi; n += s) out.push_back(static_cast<std::uint8_t>(n));
    if (out.back() != hi) out.push_back(static_cast<std::uint8_t>(hi));
    return out;
}

std::vector<SampleSet::Pair> SampleSet::plan_with(const std::vector<std::uint8_t>& velocities) const {
    if (!into_tutora) return {{note, 100}};
    std::vector<Pair> out;
    // A note plays all its velocities before the next note starts.
    for (std::uint8_t n : notes())
        for (std::uint8_t v : velocities) out.emplace_back(n, v);
    return out;
}

std::vector<SampleSet::Pair> SampleSet::plan() const {
    if (!into_tutora) return {{note, 100}};
    return plan_with(layer_velocities(layers));
}

std::uint8_t SampleSet::probe_note() const {
    const auto n = notes();
    return n[n.size() / 2];
}

namespace {

// The lead-in an emulated machine asks for; 0 for none.
float machine_lead_in(const instrument::Instrument& inst) {
    if (inst.entry() != &instrument::gear_kind) return 0;
    const gear::ReadResult r = gear::read_params(inst.data.settings);
    return r.params ? gear::info(r.params->gear).lead_in : 0;
}

}  // namespace

float lead_in(const model::Track& track) {
    if (!track.instrument) return 0.5f;
    if (track.instrument->hosted()) return 4.0f;
    // A machine that asks for no lead-in falls through to the half second.
    if (const float s = machine_lead_in(*track.instrument); s > 0) return s;
    return 0.5f;
}

std::optional<Rehearsal> rehearsal(const model::Project& p, std::uint64_t track_id,
                                   const std::vector<SampleSet::Pair>& plan, float hold, float release) {
    const model::Track* src = p.track(track_id);
    if (!src) return std::nullopt;
    Rehearsal r{p, 0, {}};
    const float rate = static_cast<float>(p.sample_rate);
    // At 48000 Hz, 3 s of hold and 1.5 s of release make a step of 216000 frames; after a
    // half-second lead-in the notes start at 24000, 240000 and so on.
    const auto step = static_cast<std::int64_t>((hold + release) * rate);
    const auto start0 = static_cast<std::int64_t>(lead_in(*src) * rate);
    const auto note_len = static_cast<std::int64_t>(hold * rate);

    auto notes = std::make_shared<std::vector<midi::Note>>();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const std::int64_t at = start0 + static_cast<std::int64_t>(i) * step;
        notes->push_back(midi::Note{plan[i].first, plan[i].second, at, note_len});
        r.notes.push_back(PlannedNote{plan[i].first, plan[i].second, at});
    }
    r.len = start0 + static_cast<std::int64_t>(plan.size()) * step;

    model::Track t = *src;
    model::Clip clip;
    clip.id = r.project.take_id();
    clip.name = t.name;
    clip.start = 0;
    clip.offset = 0;
    clip.len = r.len;
    clip.notes = std::move(notes);
    t.clips.clear();
    t.clips.push_back(std::move(clip));
    // Settings that could silence the track or change the planned notes are cleared, on the copy
    // only. The parent goes too, since no other track is left in the project.
    t.ch.mute = false;
    t.ch.solo = false;
    t.parent.reset();
    t.midi_fx.clear();
    t.freeze.reset();
    r.project.tracks.clear();
    r.project.tracks.push_back(std::move(t));
    r.project.loop_on = false;
    r.project.metronome = false;
    return r;
}

std::string note_name(std::uint8_t note) {
    static constexpr const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(names[note % 12]) + std::to_string(static_cast<int>(note / 12) - 2);
}

}  // namespace convert
