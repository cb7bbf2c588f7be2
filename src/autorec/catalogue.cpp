/*
 * Lists the parameters a track's lanes can drive and reads their present values as 0..1. The list
 * joins the fixed channel targets, the instrument's parameters and those of the inserts on the
 * automated channel; the last two carry a description that later gives their range and label.
 * Reading splits the same way: lane_current fetches Inst and Fx values through params and
 * normalises them with target_to_norm, and hands the remaining targets to target_current, which
 * applies the built-in ranges to the track's own channel and Ferrovox record.
 */
#include "autorec/catalogue.hpp"

#include <algorithm>
#include <cmath>

#include "fx/registry.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "model/catalogue.hpp"

namespace automation {
namespace {

// Not-a-number fails the first comparison and becomes 0.
inline float clamp01(float x) { return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; }

}  // namespace

std::string instrument_group(const instrument::Instrument& inst) {
    // The instrument's shown name: its kind's word, the emulated model's name,
    // "KesTIrin" for a Kestrin running a TI ROM.
    return inst.name();
}

std::string effect_display_name(std::string_view kind) {
    const insert::EffectKind* k = insert::effect_kind(kind);
    // A kind that is not registered shows its raw identifier.
    return k ? k->display : std::string(kind);
}

// The pointer refers into ch.inserts, so adding or removing inserts can invalidate it.
const insert::Insert* find_insert(const model::Channel& ch, std::uint64_t id) {
    for (const insert::Insert& i : ch.inserts)
        if (i.id == id) return &i;
    return nullptr;
}

std::vector<Choice> choices(const model::Project& project, const model::Track& track) {
    std::vector<Choice> out;
    const std::string trk = "Track";
    out.push_back({trk, std::nullopt, Volume{}});
    out.push_back({trk, std::nullopt, Pan{}});
    out.push_back({trk, std::nullopt, Width{}});
    // At most eight sends are offered, whatever the channel holds, so the index fits the 8-bit
    // Send value.
    const std::size_t sends = std::min<std::size_t>(track.ch.sends.size(), 8);
    for (std::size_t k = 0; k < sends; ++k) out.push_back({trk, std::nullopt, Send{static_cast<std::uint8_t>(k)}});
    out.push_back({trk, std::nullopt, CompThreshold{}});
    if (track.instrument) {
        // A Ferrovox track gets its macros in addition to the full parameter list that follows.
        if (track.instrument->is<synth::SynthParams>()) {
            const std::string g = "Ferrovox macros";
            for (const Target& t : {Target{SynthCutoff{}}, Target{SynthReso{}}, Target{SynthDrive{}},
                                    Target{SynthEnv{}}, Target{SynthFm{}}, Target{SynthFx{}}, Target{SynthReverb{}},
                                    Target{SynthVolume{}}})
                out.push_back({g, std::nullopt, t});
        }
        const std::string g = instrument_group(*track.instrument);
        for (params::Info& i : params::inst_list(*track.instrument)) {
            // The id is copied first because the braces below initialise left to right: info is
            // moved from i before the target is built.
            const std::uint32_t id = i.id;
            out.push_back({g, std::move(i), Inst{id}});
        }
    }
    // Without an automated channel the catalogue simply ends here.
    if (const model::Channel* ch = project.automated_channel(track)) {
        for (const insert::Insert& ins : ch->inserts) {
            const std::string name = effect_display_name(ins.fx.kind());
            const std::string g = "Insert: " + name;
            for (params::Info& i : params::fx_list(ins.fx)) {
                // Choice::label shows only the description's name, so the effect's name is put in
                // front of it to tell inserts apart outside their submenu.
                i.name = name + " \u00b7 " + i.name;
                const std::uint32_t id = i.id;
                out.push_back({g, std::move(i), Fx{{ins.id, id}}});
            }
        }
    }
    return out;
}

float target_current(const Target& target, const model::Track& track) {
    const model::Channel& ch = track.ch;
    // p stays null unless the instrument is a Ferrovox; each macro below then falls back to a
    // fixed default.
    const synth::SynthParams* p = nullptr;
    if (track.instrument && track.instrument->is<synth::SynthParams>()) p = track.instrument->record<synth::SynthParams>();
    const bool fv = p != nullptr;
    float x = 0.0f;
    switch (target.index()) {
        case target_kind<Volume>: x = (ch.volume_db + 60.0f) / 66.0f; break;
        case target_kind<Pan>: x = (ch.pan + 1.0f) / 2.0f; break;
        case target_kind<Width>: x = ch.width / 2.0f; break;
        case target_kind<CompThreshold>: x = (ch.comp.threshold_db + 60.0f) / 60.0f; break;
        case target_kind<Send>: {
            const std::size_t k = std::get<Send>(target).value;
            // A send the channel lacks reads as 0 dB, which is 60 / 66, about 0.91.
            const float db = k < ch.sends.size() ? ch.sends[k].level_db : 0.0f;
            x = (db + 60.0f) / 66.0f;
            break;
        }
        case target_kind<SynthCutoff>:
            // The same mapping as in target_to_norm; the fallback of 3000 Hz gives about 0.725.
            x = std::log(std::fmax(fv ? p->cutoff : 3000.0f, 20.0f) / 20.0f) / 6.9077554f;
            break;
        case target_kind<SynthReso>: x = fv ? p->reso : 0.2f; break;
        case target_kind<SynthDrive>: x = fv ? p->drive : 0.1f; break;
        case target_kind<SynthEnv>: x = ((fv ? p->env_amt : 0.0f) + 6.0f) / 12.0f; break;
        case target_kind<SynthFm>: x = fv ? p->fm : 0.0f; break;
        case target_kind<SynthFx>: x = fv ? p->out.amount : 1.0f; break;
        case target_kind<SynthReverb>: x = fv ? p->nebulo.mix : 0.3f; break;
        case target_kind<SynthVolume>: x = ((fv ? p->volume_db : -6.0f) + 36.0f) / 42.0f; break;
        default: x = 0.0f; break;  // Inst, Fx
    }
    // Needed for values outside a lane's range: a volume of -120 dB computes to about -0.91 and
    // becomes 0.
    return clamp01(x);
}

float lane_current(const Lane& lane, const model::Project& project, const model::Track& track) {
    std::optional<float> p;
    // Inst and Fx need the instrument or insert to exist right now; each missing link on the way
    // returns the neutral 0.5.
    if (const auto* i = std::get_if<Inst>(&lane.target)) {
        if (!track.instrument) return 0.5f;
        p = params::inst_get(*track.instrument, i->value);
    } else if (const auto* f = std::get_if<Fx>(&lane.target)) {
        const model::Channel* ch = project.automated_channel(track);
        if (!ch) return 0.5f;
        const insert::Insert* ins = find_insert(*ch, f->insert());
        if (!ins) return 0.5f;
        p = params::fx_get(*ins, f->param());
    } else {
        return target_current(lane.target, track);
    }
    if (!p) return 0.5f;
    // With no description there is no range to map from, so the value is taken as already
    // normalised.
    if (!lane.info) return clamp01(*p);
    return target_to_norm(lane.target, lane.info, *p);
}

}  // namespace automation
