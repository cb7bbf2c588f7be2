/*
 * Evaluates a track's automation lanes at one frame and hands the synthesizer's share to the
 * instrument. Each lane's target is mapped to a field, its normalized value is converted to the
 * setting's unit and stored there, and the synthesizer fields are then packed into a list of
 * parameter values.
 */
#include "model/automation_eval.hpp"

#include "instruments/ferrovox/mod.hpp"

namespace automation {

std::optional<Over::Field> field_of(const Target& target) {
    using F = Over::Field;
    switch (target.index()) {
        case target_kind<Volume>: return F::Volume;
        case target_kind<Pan>: return F::Pan;
        case target_kind<Width>: return F::Width;
        case target_kind<Send>: {
            const std::size_t k = std::get_if<Send>(&target)->value;
            // Checked before the offset is added: index 8 would otherwise land on CompThreshold,
            // the field right after Send8.
            if (k >= Over::sends) {
                return std::nullopt;
            }
            return static_cast<F>(static_cast<std::size_t>(F::Send1) + k);
        }
        case target_kind<CompThreshold>: return F::CompThreshold;
        case target_kind<SynthCutoff>: return F::SynthCutoff;
        case target_kind<SynthReso>: return F::SynthReso;
        case target_kind<SynthDrive>: return F::SynthDrive;
        case target_kind<SynthEnv>: return F::SynthEnv;
        case target_kind<SynthFm>: return F::SynthFm;
        case target_kind<SynthFx>: return F::SynthFx;
        case target_kind<SynthReverb>: return F::SynthReverb;
        case target_kind<SynthVolume>: return F::SynthVolume;
        default: return std::nullopt;  // Inst, Fx
    }
}

Over over_at(const model::Track& track, std::int64_t t, double samples_per_beat) {
    Over out;
    if (track.auto_mode == autorec::Mode::Off) {
        return out;
    }
    for (const Lane& lane : track.auto_) {
        const auto field = field_of(lane.target);
        if (!field) {
            continue;
        }
        // A lane that yields no value leaves the field alone, so an earlier lane's value for the
        // same target survives.
        if (const auto v = lane_value(lane, t, samples_per_beat)) {
            out[*field] = target_from_norm(lane.target, *v);
        }
    }
    return out;
}

std::span<const instrument::AutoValue> instrument_values(const Over& v, std::span<instrument::AutoValue> room) {
    // Only the count is checked here; the fields from SynthCutoff on must also stay in the order
    // of AUTO_PARAMS, since both are indexed by k.
    static_assert(inst_fields == synth::AUTO_COUNT);
    const auto first = static_cast<std::size_t>(Over::Field::SynthCutoff);
    std::size_t used = 0;
    // Empty fields take no room: with just cutoff and FM set, k = 0 and k = 4 fill entries 0 and
    // 1.
    for (std::size_t k = 0; k < inst_fields && used < room.size(); ++k)
        if (const auto& x = v.v[first + k]) room[used++] = instrument::AutoValue{synth::AUTO_PARAMS[k], *x};
    return room.first(used);
}

}  // namespace automation
