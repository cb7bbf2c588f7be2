#include "model/catalogue.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

#include "base/params_gen.hpp"
#include "fx/insert.hpp"
#include "instruments/brisk_air/params.hpp"
#include "instruments/briskbeat/params.hpp"
#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/ringmoss/params.hpp"
#include "instruments/plyra/params.hpp"
#include "instruments/skyrell/params.hpp"
#include "instruments/tutora/params.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/ferrovox/params.hpp"
#include "json/json.hpp"
#include "json/value.hpp"

namespace params {

namespace {

// ---------------------------------------------------------------- JSON shapes

const json::Value* key(const json::Value& v, std::string_view k) {
    return v.kind == json::Value::Kind::Object ? v.find(k) : nullptr;
}

}  // namespace

std::vector<Element> inst_elements(const instrument::Instrument& inst) {
    std::vector<Element> out;
    if (const synth::SynthParams* patch = inst.record<synth::SynthParams>()) {
        out.resize(patch->pedals.size());
    } else if (const sampler::KitParams* kit = inst.record<sampler::KitParams>()) {
        for (const auto& pad : kit->pads) {
            Element e;
            e.present = pad.source.has_value();
            e.name = pad.name;
            e.sends = static_cast<std::uint32_t>(std::min<std::size_t>(pad.sends.size(), 0xFFFFFFFFu));
            out.push_back(std::move(e));
        }
    } else if (const briskbeat::BriskParams* kit = inst.record<briskbeat::BriskParams>()) {
        for (const auto& pad : kit->pads) {
            Element e;
            e.name = pad.name.empty() ? std::string(briskbeat::display_name(pad.model)) : pad.name;
            e.sends = static_cast<std::uint32_t>(std::min<std::size_t>(pad.sends.size(), 0xFFFFFFFFu));
            out.push_back(std::move(e));
        }
    }
    return out;
}

std::vector<Element> fx_elements(const insert::Fx& fx) {
    std::vector<Element> out;
    if (const eq::Eq* e = fx.get<eq::Eq>()) out.resize(e->bands.size());
    return out;
}

std::vector<Info> inst_list(const instrument::Instrument& inst) {
    const params_gen::Table* t = params_gen::inst_table(inst.kind());
    if (!t || t->audio_unit) return {};
    return table_list(*t, inst_elements(inst));
}

std::vector<Info> fx_list(const insert::Fx& fx) {
    std::vector<Info> out{bypass_info()};
    const params_gen::Table* t = params_gen::fx_table(fx.kind());
    if (!t || t->audio_unit) return out;
    auto rest = table_list(*t, fx_elements(fx));
    out.insert(out.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return out;
}

namespace {

constexpr std::uint32_t full_kit = 128;

// The number or flag at a value; none for anything else.
std::optional<float> number_at(const json::Value* v) {
    if (!v) return std::nullopt;
    if (v->kind == json::Value::Kind::True) return 1.0f;
    if (v->kind == json::Value::Kind::False) return 0.0f;
    if (v->kind != json::Value::Kind::Number) return std::nullopt;
    float f = 0.0f;
    if (!json::number_f32(v->text, f)) return std::nullopt;
    return f;
}

// Index into a Padmora record's raw pad list for pad `slot` of the full kit:
// a list of fewer than 128 pads starts at the kit's base note.
std::optional<std::uint32_t> kit_raw_pad(const json::Value& settings, const json::Value& pads, std::uint32_t slot) {
    if (pads.items.size() >= full_kit) return slot;
    const json::Value* base = key(settings, "base_note");
    std::uint32_t b = 0;
    if (base && base->kind == json::Value::Kind::Number) {
        auto r = std::from_chars(base->text.data(), base->text.data() + base->text.size(), b);
        if (r.ec != std::errc() || r.ptr != base->text.data() + base->text.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (slot < b || slot >= full_kit) return std::nullopt;
    return slot - b;
}

std::optional<float> value_at(const json::Value& settings, const Field& field, bool padmora) {
    const json::Value* v = &settings;
    std::string_view previous;
    for (const auto& step : field.path.view()) {
        if (step.is_index) {
            if (v->kind != json::Value::Kind::Array) return std::nullopt;
            std::uint32_t i = step.index;
            if (padmora && previous == "pads" && v == key(settings, "pads")) {
                auto raw = kit_raw_pad(settings, *v, i);
                if (!raw) return std::nullopt;
                i = *raw;
            }
            if (i >= v->items.size()) return std::nullopt;
            v = &v->items[i];
        } else {
            v = key(*v, step.key);
            if (!v) return std::nullopt;
            previous = step.key;
        }
    }
    return field.path.size == 0 ? std::nullopt : number_at(v);
}

// ---------------------------------------------------------------- Ferrovox fields
// The members of the typed patch the Ferrovox rows name, by the row's path.

using SynthSlot = Slot;
using SynthAccess = SynthSlot (*)(synth::SynthParams&, std::uint32_t element);

struct SynthPath {
    std::string_view path;
    SynthAccess get;
};

#define TDL_F(PATH, MEMBER) \
    SynthPath{PATH, [](synth::SynthParams& p, std::uint32_t) { return SynthSlot{&p.MEMBER, nullptr}; }}
#define TDL_PEDAL(PATH, MEMBER)                                                        \
    SynthPath{PATH, [](synth::SynthParams& p, std::uint32_t el) {                     \
                  return el < p.pedals.size() ? SynthSlot{&p.pedals[el].MEMBER, nullptr} \
                                              : SynthSlot{};                            \
              }}

const SynthPath synth_paths[] = {
    TDL_F("osc1.semi", osc1.semi),
    TDL_F("osc1.fine", osc1.fine),
    TDL_F("osc1.pos", osc1.pos),
    TDL_F("osc1.pw", osc1.pw),
    TDL_F("osc1.level", osc1.level),
    TDL_F("sub", sub),
    TDL_F("osc2.semi", osc2.semi),
    TDL_F("osc2.fine", osc2.fine),
    TDL_F("osc2.pos", osc2.pos),
    TDL_F("osc2.pw", osc2.pw),
    TDL_F("osc2.level", osc2.level),
    TDL_F("fm", fm),
    TDL_F("cutoff", cutoff),
    TDL_F("reso", reso),
    TDL_F("drive", drive),
    TDL_F("env_amt", env_amt),
    TDL_F("key_track", key_track),
    TDL_F("detune", detune),
    TDL_F("spread", spread),
    TDL_F("glide", glide),
    TDL_F("bend_range", bend_range),
    TDL_F("volume_db", volume_db),
    TDL_F("noise", noise),
    TDL_F("ring", ring),
    TDL_F("hyper", hyper),
    TDL_F("fenv.a", fenv.a),
    TDL_F("fenv.d", fenv.d),
    TDL_F("fenv.s", fenv.s),
    TDL_F("fenv.r", fenv.r),
    TDL_F("aenv.a", aenv.a),
    TDL_F("aenv.d", aenv.d),
    TDL_F("aenv.s", aenv.s),
    TDL_F("aenv.r", aenv.r),
    TDL_F("vel_amp", vel_amp),
    TDL_F("fm_op.amount", fm_op.amount),
    TDL_F("fm_op.fine", fm_op.fine),
    TDL_F("fm_op.feedback", fm_op.feedback),
    TDL_F("fm_op.vel", fm_op.vel),
    TDL_F("fm_op.env.a", fm_op.env.a),
    TDL_F("fm_op.env.d", fm_op.env.d),
    TDL_F("fm_op.env.s", fm_op.env.s),
    TDL_F("fm_op.env.r", fm_op.env.r),
    TDL_F("character.jitter", character.jitter),
    TDL_F("character.wobble", character.wobble),
    TDL_F("character.drift", character.drift),
    TDL_F("character.vary", character.vary),
    TDL_PEDAL("pedals[].a", a),
    TDL_PEDAL("pedals[].b", b),
    TDL_PEDAL("pedals[].c", c),
    TDL_PEDAL("pedals[].mix", mix),
    TDL_F("sc.attack", sc.attack),
    TDL_F("sc.release", sc.release),
    TDL_F("sc.gain", sc.gain),
    TDL_F("sc.cutoff", sc.cutoff),
    TDL_F("sc.duck", sc.duck),
    TDL_F("sc.pitch", sc.pitch),
    TDL_F("sc.fm", sc.fm),
    TDL_F("sc.fx", sc.fx),
    TDL_F("nebulo.mix", nebulo.mix),
    TDL_F("nebulo.decay", nebulo.decay),
    TDL_F("nebulo.size", nebulo.size),
    TDL_F("nebulo.predelay", nebulo.predelay),
    TDL_F("nebulo.tone", nebulo.tone),
    TDL_F("nebulo.low_cut", nebulo.low_cut),
    TDL_F("nebulo.modulation", nebulo.modulation),
    TDL_F("out.spread", out.spread),
    TDL_F("out.hpf", out.hpf),
    TDL_F("out.lpf", out.lpf),
    TDL_F("out.amount", out.amount),
    TDL_F("osc3.semi", osc3.semi),
    TDL_F("osc3.fine", osc3.fine),
    TDL_F("osc3.pos", osc3.pos),
    TDL_F("osc3.pw", osc3.pw),
    TDL_F("osc3.level", osc3.level),
    TDL_F("filter2.cutoff", filter2.cutoff),
    TDL_F("filter2.reso", filter2.reso),
    TDL_F("filter2.drive", filter2.drive),
    TDL_F("filter2.env", filter2.env),
    TDL_F("filter2.key", filter2.key),
    TDL_F("menv.delay", menv.delay),
    TDL_F("menv.a", menv.a),
    TDL_F("menv.hold", menv.hold),
    TDL_F("menv.d", menv.d),
    TDL_F("menv.s", menv.s),
    TDL_F("menv.r", menv.r),
    TDL_F("menv.curve", menv.curve),
    TDL_F("mpe_bend", mpe_bend),
    TDL_F("arp.arp.gate", arp.arp.gate),
    TDL_F("arp.arp.swing", arp.arp.swing),
    TDL_F("arp.arp.hz", arp.arp.hz),
};
#undef TDL_F
#undef TDL_PEDAL

// The accessor of a resolved Ferrovox row: the entry at the row's number,
// whose path names the row's field.
SynthAccess synth_access(const Field& field) {
    if (!field.row || field.part != Part::Row) return nullptr;
    constexpr std::size_t count = sizeof(synth_paths) / sizeof(synth_paths[0]);
    if (field.index < count && synth_paths[field.index].path == field.row->path) return synth_paths[field.index].get;
    for (const auto& e : synth_paths)
        if (e.path == field.row->path) return e.get;
    return nullptr;
}

// The member a resolved Ferrovox row names; none for a pedal the patch does
// not have. Allocates nothing.
SynthSlot synth_slot(synth::SynthParams& p, const Field& field) {
    const SynthAccess get = synth_access(field);
    return get ? get(p, field.element) : SynthSlot{};
}

// ---------------------------------------------------------------- Briskbeat fields
// The members of the typed kit the Briskbeat rows, switches, mutes and send
// levels name, by the row's path.

using BriskAccess = Slot (*)(briskbeat::BriskParams&, std::uint32_t element, std::uint32_t second);

struct BriskPath {
    std::string_view path;
    BriskAccess get;
};

#define TDL_B(PATH, MEMBER) \
    BriskPath{PATH, [](briskbeat::BriskParams& p, std::uint32_t, std::uint32_t) { return Slot{&p.MEMBER, nullptr}; }}
#define TDL_BFLAG(PATH, MEMBER) \
    BriskPath{PATH, [](briskbeat::BriskParams& p, std::uint32_t, std::uint32_t) { return Slot{nullptr, &p.MEMBER}; }}
#define TDL_PAD(PATH, MEMBER)                                                                      \
    BriskPath{PATH, [](briskbeat::BriskParams& p, std::uint32_t el, std::uint32_t) {               \
                  return el < p.pads.size() ? Slot{&p.pads[el].MEMBER, nullptr} : Slot{};        \
              }}

const BriskPath brisk_paths[] = {
    TDL_PAD("pads[].tune", tune),
    TDL_PAD("pads[].decay", decay),
    TDL_PAD("pads[].tone", tone),
    TDL_PAD("pads[].snap", snap),
    TDL_PAD("pads[].color", color),
    TDL_PAD("pads[].sweep", sweep),
    TDL_PAD("pads[].level", level),
    TDL_PAD("pads[].pan", pan),
    TDL_PAD("pads[].drive", drive),
    TDL_PAD("pads[].crush", crush),
    TDL_PAD("pads[].filter", filter),
    TDL_PAD("pads[].reso", reso),
    TDL_PAD("pads[].vel", vel),
    TDL_PAD("pads[].attack", attack),
    TDL_PAD("pads[].transient", transient),
    TDL_PAD("pads[].noise", noise),
    TDL_PAD("pads[].ring", ring),
    TDL_PAD("pads[].ring_hz", ring_hz),
    TDL_PAD("pads[].low", low),
    TDL_PAD("pads[].high", high),
    TDL_PAD("pads[].width", width),
    TDL_PAD("pads[].verb", verb),
    TDL_PAD("pads[].delay", delay),
    TDL_PAD("pads[].punch_send", punch_send),
    TDL_PAD("pads[].tape_send", tape_send),
    TDL_B("seq.swing", seq.swing),
    TDL_B("seq.accent", seq.accent),
    TDL_B("master.tune_all", master.tune_all),
    TDL_B("master.decay_all", master.decay_all),
    TDL_B("master.tone_all", master.tone_all),
    TDL_B("master.drive_all", master.drive_all),
    TDL_B("master.punch", master.punch),
    TDL_B("master.tape", master.tape),
    TDL_B("master.verb_size", master.verb_size),
    TDL_B("master.verb", master.verb),
    TDL_B("master.delay_fb", master.delay_fb),
    TDL_B("master.delay", master.delay),
    TDL_B("master.width", master.width),
    TDL_B("master.volume_db", master.volume_db),
    TDL_B("master.punch_ret", master.punch_ret),
    TDL_B("master.tape_ret", master.tape_ret),
    TDL_BFLAG("seq.on", seq.on),
    TDL_BFLAG("master.punch_on", master.punch_on),
    TDL_BFLAG("master.tape_on", master.tape_on),
    TDL_BFLAG("master.verb_on", master.verb_on),
    TDL_BFLAG("master.delay_on", master.delay_on),
    BriskPath{"pads[].mute",
              [](briskbeat::BriskParams& p, std::uint32_t el, std::uint32_t) {
                  return el < p.pads.size() ? Slot{nullptr, &p.pads[el].mute} : Slot{};
              }},
    BriskPath{"pads[].sends[].level_db",
              [](briskbeat::BriskParams& p, std::uint32_t el, std::uint32_t send) {
                  if (el >= p.pads.size() || send >= p.pads[el].sends.size()) return Slot{};
                  return Slot{&p.pads[el].sends[send].level_db, nullptr};
              }},
};
#undef TDL_B
#undef TDL_BFLAG
#undef TDL_PAD

BriskAccess brisk_access(const Field& field) {
    if (!field.row) return nullptr;
    for (const auto& e : brisk_paths)
        if (e.path == field.row->path) return e.get;
    return nullptr;
}

// ---------------------------------------------------------------- BriskGuitar fields
// The float members of a BriskGuitar sound the rows name, by the row's path.

struct GuitarPath {
    std::string_view path;
    float briskguitar::BriskGuitarParams::*member;
};

#define TDL_G(M) GuitarPath{#M, &briskguitar::BriskGuitarParams::M}
const GuitarPath guitar_paths[] = {
    TDL_G(attack),    TDL_G(pick_pos),  TDL_G(palm_mute),   TDL_G(humanize), TDL_G(strum_ms),  TDL_G(slide_ms),
    TDL_G(sustain),   TDL_G(bright),    TDL_G(vibrato),     TDL_G(noise),    TDL_G(feedback),  TDL_G(tone),
    TDL_G(pu_volume), TDL_G(comp),      TDL_G(drive),       TDL_G(od_tone),  TDL_G(chorus),    TDL_G(chorus_rate),
    TDL_G(trem),      TDL_G(trem_rate), TDL_G(delay_mix),   TDL_G(delay_ms), TDL_G(delay_fb),  TDL_G(verb),
    TDL_G(verb_decay), TDL_G(gain),     TDL_G(bass),        TDL_G(mid),      TDL_G(treble),    TDL_G(presence),
    TDL_G(master),    TDL_G(mic),       TDL_G(volume_db),
};
#undef TDL_G

float briskguitar::BriskGuitarParams::*guitar_member(const Field& field) {
    if (!field.row) return nullptr;
    for (const auto& e : guitar_paths)
        if (e.path == field.row->path) return e.member;
    return nullptr;
}

// ---------------------------------------------------------------- BriskBass fields

struct BassPath {
    std::string_view path;
    float briskbass::BriskBassParams::*member;
};

#define TDL_BB(M) BassPath{#M, &briskbass::BriskBassParams::M}
const BassPath bass_paths[] = {
    TDL_BB(attack),  TDL_BB(pluck_pos), TDL_BB(humanize), TDL_BB(slide_ms), TDL_BB(sustain),   TDL_BB(bright),
    TDL_BB(mute),    TDL_BB(buzz),      TDL_BB(tension),  TDL_BB(noise),    TDL_BB(pickup),    TDL_BB(tone),
    TDL_BB(volume_db), TDL_BB(comp),    TDL_BB(drive),    TDL_BB(bass),     TDL_BB(mid),       TDL_BB(treble),
    TDL_BB(blend),   TDL_BB(mic),
};
#undef TDL_BB

float briskbass::BriskBassParams::*bass_member(const Field& field) {
    if (!field.row) return nullptr;
    for (const auto& e : bass_paths)
        if (e.path == field.row->path) return e.member;
    return nullptr;
}

// The send a resolved field names (its number among the pad's sends); 0 for
// every other field.
std::uint32_t second_of(const Field& field) { return field.part == Part::Send ? field.index : 0; }

// ---------------------------------------------------------------- BriskKeys fields
// The members of the typed BriskKeys sound its rows name, by the row's path.

using KeysAccess = Slot (*)(briskkeys::BriskKeysParams&);

struct KeysPath {
    std::string_view path;
    KeysAccess get;
};

#define TDL_K(MEMBER) KeysPath{#MEMBER, [](briskkeys::BriskKeysParams& p) { return Slot{&p.MEMBER, nullptr}; }}

const KeysPath keys_paths[] = {
    TDL_K(hardness), TDL_K(dynamics), TDL_K(strike), TDL_K(mechanics), TDL_K(decay),  TDL_K(detune),
    TDL_K(stiffness), TDL_K(damper), TDL_K(resonance), TDL_K(stretch), TDL_K(body),  TDL_K(lid),
    TDL_K(tone),     TDL_K(width),    TDL_K(volume_db), TDL_K(bell),    TDL_K(pickup), TDL_K(bark),
    TDL_K(trem),     TDL_K(trem_rate), TDL_K(chorus),   TDL_K(phaser),  TDL_K(room),   TDL_K(size),
};
#undef TDL_K

KeysAccess keys_access(const Field& field) {
    if (!field.row) return nullptr;
    for (const auto& e : keys_paths)
        if (e.path == field.row->path) return e.get;
    return nullptr;
}

// ---------------------------------------------------------------- Plyra fields
// The members of the sampler's settings the Plyra rows name, by the row's path.

using PlyraAccess = Slot (*)(sampler::SamplerParams&);

struct PlyraPath {
    std::string_view path;
    PlyraAccess get;
};

#define TDL_P(PATH, MEMBER) PlyraPath{PATH, [](sampler::SamplerParams& p) { return Slot{&p.MEMBER, nullptr}; }}
const PlyraPath plyra_paths[] = {
    TDL_P("start", start),         TDL_P("end", end),           TDL_P("loop_start", loop_start),
    TDL_P("loop_end", loop_end),   TDL_P("xfade", xfade),       TDL_P("tune", tune),
    TDL_P("glide", glide),         TDL_P("volume_db", volume_db), TDL_P("cutoff", cutoff),
    TDL_P("reso", reso),           TDL_P("drive", drive),       TDL_P("env_amt", env_amt),
    TDL_P("key_track", key_track), TDL_P("aenv.a", aenv.a),     TDL_P("aenv.d", aenv.d),
    TDL_P("aenv.s", aenv.s),       TDL_P("aenv.r", aenv.r),     TDL_P("fenv.a", fenv.a),
    TDL_P("fenv.d", fenv.d),       TDL_P("fenv.s", fenv.s),     TDL_P("fenv.r", fenv.r),
    TDL_P("lfo.pitch", lfo.pitch), TDL_P("lfo.cutoff", lfo.cutoff), TDL_P("lfo.amp", lfo.amp),
    TDL_P("lfo.pan", lfo.pan),     TDL_P("lfo.fade", lfo.fade), TDL_P("lfo.rate", lfo.rate),
    TDL_P("vel_amp", vel_amp),     TDL_P("vel_filter", vel_filter), TDL_P("vel_start", vel_start),
};
#undef TDL_P

PlyraAccess plyra_access(const Field& field) {
    if (!field.row) return nullptr;
    for (const auto& e : plyra_paths)
        if (e.path == field.row->path) return e.get;
    return nullptr;
}

// ---------------------------------------------------------------- Tutora fields
// The members of the multisampler's settings the Tutora rows name, by the row's path.

using TutoraAccess = Slot (*)(tutora::TutoraParams&);

struct TutoraPath {
    std::string_view path;
    TutoraAccess get;
};

#define TDL_T(PATH, MEMBER) TutoraPath{PATH, [](tutora::TutoraParams& p) { return Slot{&p.MEMBER, nullptr}; }}
const TutoraPath tutora_paths[] = {
    TDL_T("aenv.a", aenv.a),         TDL_T("aenv.d", aenv.d),       TDL_T("aenv.s", aenv.s),
    TDL_T("aenv.r", aenv.r),         TDL_T("attack", attack),       TDL_T("release", release),
    TDL_T("cutoff", cutoff),         TDL_T("reso", reso),           TDL_T("env_amt", env_amt),
    TDL_T("key_track", key_track),   TDL_T("vel_filter", vel_filter), TDL_T("fenv.a", fenv.a),
    TDL_T("fenv.d", fenv.d),         TDL_T("fenv.s", fenv.s),       TDL_T("fenv.r", fenv.r),
    TDL_T("lfo.pitch", lfo.pitch),   TDL_T("lfo.cutoff", lfo.cutoff), TDL_T("lfo.amp", lfo.amp),
    TDL_T("lfo.pan", lfo.pan),       TDL_T("lfo.fade", lfo.fade),   TDL_T("lfo.rate", lfo.rate),
    TDL_T("velocity", velocity),     TDL_T("curve", curve),         TDL_T("gain_db", gain_db),
    TDL_T("tune_cents", tune_cents), TDL_T("tone", tone),           TDL_T("width", width),
    TDL_T("bend_range", bend_range),
};
#undef TDL_T

TutoraAccess tutora_access(const Field& field) {
    if (!field.row) return nullptr;
    for (const auto& e : tutora_paths)
        if (e.path == field.row->path) return e.get;
    return nullptr;
}

// ---------------------------------------------------------------- Padmora fields
// The members of the typed kit the Padmora rows and send levels name, by the
// row's path.

using KitAccess = Slot (*)(sampler::KitParams&, std::uint32_t element, std::uint32_t second);

struct KitPath {
    std::string_view path;
    KitAccess get;
};

#define TDL_KP(PATH, MEMBER)                                                                  \
    KitPath{PATH, [](sampler::KitParams& p, std::uint32_t el, std::uint32_t) {                \
                return el < p.pads.size() ? Slot{&p.pads[el].MEMBER, nullptr} : Slot{};     \
            }}
const KitPath kit_paths[] = {
    TDL_KP("pads[].gain_db", gain_db), TDL_KP("pads[].pan", pan),     TDL_KP("pads[].tune", tune),
    TDL_KP("pads[].sweep", sweep),     TDL_KP("pads[].attack", attack), TDL_KP("pads[].decay", decay),
    TDL_KP("pads[].start", start),     TDL_KP("pads[].vel", vel),     TDL_KP("pads[].cutoff", cutoff),
    TDL_KP("pads[].reso", reso),
    KitPath{"volume_db", [](sampler::KitParams& p, std::uint32_t, std::uint32_t) { return Slot{&p.volume_db, nullptr}; }},
    KitPath{"pads[].sends[].level_db",
            [](sampler::KitParams& p, std::uint32_t el, std::uint32_t send) {
                if (el >= p.pads.size() || send >= p.pads[el].sends.size()) return Slot{};
                return Slot{&p.pads[el].sends[send].level_db, nullptr};
            }},
};
#undef TDL_KP

KitAccess kit_access(const Field& field) {
    if (!field.row) return nullptr;
    for (const auto& e : kit_paths)
        if (e.path == field.row->path) return e.get;
    return nullptr;
}

// ---------------------------------------------------------------- BriskAir fields
// The members of the BriskAir record its rows name, by the row's path.

struct AirPath {
    std::string_view path;
    float briskair::BriskAirParams::*member;
};

const AirPath air_paths[] = {
    {"breath", &briskair::BriskAirParams::breath},         {"tone", &briskair::BriskAirParams::tone},
    {"noise", &briskair::BriskAirParams::noise},           {"growl", &briskair::BriskAirParams::growl},
    {"flutter", &briskair::BriskAirParams::flutter},       {"attack_ms", &briskair::BriskAirParams::attack_ms},
    {"tongue", &briskair::BriskAirParams::tongue},         {"release_ms", &briskair::BriskAirParams::release_ms},
    {"vel_sens", &briskair::BriskAirParams::vel_sens},     {"vib_depth", &briskair::BriskAirParams::vib_depth},
    {"vib_rate", &briskair::BriskAirParams::vib_rate},     {"vib_delay", &briskair::BriskAirParams::vib_delay},
    {"vib_breath", &briskair::BriskAirParams::vib_breath}, {"scoop", &briskair::BriskAirParams::scoop},
    {"scoop_ms", &briskair::BriskAirParams::scoop_ms},     {"fall", &briskair::BriskAirParams::fall},
    {"glide_ms", &briskair::BriskAirParams::glide_ms},     {"spread", &briskair::BriskAirParams::spread},
    {"width", &briskair::BriskAirParams::width},           {"bright", &briskair::BriskAirParams::bright},
    {"low_cut", &briskair::BriskAirParams::low_cut},       {"room", &briskair::BriskAirParams::room},
    {"room_size", &briskair::BriskAirParams::room_size},   {"volume_db", &briskair::BriskAirParams::volume_db},
};

float briskair::BriskAirParams::*air_member(const Field& field) {
    if (!field.row) return nullptr;
    for (const auto& e : air_paths)
        if (e.path == field.row->path) return e.member;
    return nullptr;
}

// ---------------------------------------------------------------- Ringmoss fields
// The number of a Ringmoss sound a row names, by the row's path (its JSON key).

float ringmoss::RingmossParams::*ringmoss_member(const Field& field) {
    if (!field.row) return nullptr;
    for (std::size_t i = 0; i < ringmoss::param_count; ++i)
        if (field.row->path == ringmoss::PARAMS[i].key) return ringmoss::members[i];
    return nullptr;
}

// ---------------------------------------------------------------- Skyrell fields
// The Skyrell rows name the record's numbers by their keys.

float skyrell::SkyrellParams::*sky_member(const Field& field) {
    if (!field.row) return nullptr;
    for (std::size_t r = 0; r < skyrell::number_keys.size(); ++r)
        if (field.row->path == skyrell::number_keys[r]) return skyrell::number_fields[r];
    return nullptr;
}

std::optional<float> read_slot(const Slot& slot) {
    if (slot.f) return *slot.f;
    if (slot.b) return *slot.b ? 1.0f : 0.0f;
    return std::nullopt;
}

}  // namespace

std::optional<float> inst_get(const instrument::Instrument& inst, std::uint32_t id) {
    auto field = inst_resolve(inst.kind(), id);
    if (!field) return std::nullopt;
    // The typed records are only read here; the accessors take them writable.
    if (const synth::SynthParams* patch = inst.record<synth::SynthParams>())
        return read_slot(synth_slot(const_cast<synth::SynthParams&>(*patch), *field));
    if (const briskbeat::BriskParams* kit = inst.record<briskbeat::BriskParams>()) {
        const BriskAccess get = brisk_access(*field);
        if (!get) return std::nullopt;
        return read_slot(get(const_cast<briskbeat::BriskParams&>(*kit), field->element, second_of(*field)));
    }
    if (const briskkeys::BriskKeysParams* k = inst.record<briskkeys::BriskKeysParams>()) {
        const KeysAccess get = keys_access(*field);
        if (!get) return std::nullopt;
        return read_slot(get(const_cast<briskkeys::BriskKeysParams&>(*k)));
    }
    if (const briskair::BriskAirParams* air = inst.record<briskair::BriskAirParams>()) {
        const auto member = air_member(*field);
        if (!member) return std::nullopt;
        return air->*member;
    }
    if (const briskbass::BriskBassParams* b = inst.record<briskbass::BriskBassParams>()) {
        const auto m = bass_member(*field);
        return m ? std::optional<float>(b->*m) : std::nullopt;
    }
    if (const briskguitar::BriskGuitarParams* g = inst.record<briskguitar::BriskGuitarParams>()) {
        const auto m = guitar_member(*field);
        return m ? std::optional<float>(g->*m) : std::nullopt;
    }
    if (const sampler::SamplerParams* p = inst.record<sampler::SamplerParams>()) {
        const PlyraAccess get = plyra_access(*field);
        return get ? read_slot(get(const_cast<sampler::SamplerParams&>(*p))) : std::nullopt;
    }
    if (const sampler::KitParams* kit = inst.record<sampler::KitParams>()) {
        const KitAccess get = kit_access(*field);
        if (!get) return std::nullopt;
        return read_slot(get(const_cast<sampler::KitParams&>(*kit), field->element, second_of(*field)));
    }
    if (const ringmoss::RingmossParams* r = inst.record<ringmoss::RingmossParams>()) {
        const auto m = ringmoss_member(*field);
        return m ? std::optional<float>(r->*m) : std::nullopt;
    }
    if (const skyrell::SkyrellParams* sky = inst.record<skyrell::SkyrellParams>()) {
        const auto m = sky_member(*field);
        return m ? std::optional<float>(sky->*m) : std::nullopt;
    }
    if (const tutora::TutoraParams* t = inst.record<tutora::TutoraParams>()) {
        const TutoraAccess get = tutora_access(*field);
        return get ? read_slot(get(const_cast<tutora::TutoraParams&>(*t))) : std::nullopt;
    }
    return value_at(inst.data.settings, *field, inst.kind() == "Padmora");
}

bool inst_set(instrument::Instrument& inst, std::uint32_t id, float value) {
    // A record holding no patch or kit of its own stands for the Init patch
    // or the starting kit; making one here would allocate, so it takes no value.
    if (!inst.holds_record()) return false;
    return inst_field(inst, id).write(inst, value);
}

namespace {

// Writes a value into a field (a flag is on from 0.5); false for none.
bool write_slot(const Slot& slot, float value) {
    if (slot.f) {
        *slot.f = value;
        return true;
    }
    if (slot.b) {
        *slot.b = value >= 0.5f;
        return true;
    }
    return false;
}

}  // namespace

bool InstField::write(instrument::Instrument& inst, float value) const {
    if (auto* p = inst.held<synth::SynthParams>(); synth && p) return write_slot(synth(*p, element), value);
    if (auto* p = inst.held<briskbeat::BriskParams>(); brisk && p) return write_slot(brisk(*p, element, second), value);
    if (auto* p = inst.held<briskkeys::BriskKeysParams>(); keys && p) return write_slot(keys(*p), value);
    if (auto* p = inst.held<briskair::BriskAirParams>(); air && p) return write_slot(Slot{&(p->*air), nullptr}, value);
    if (auto* p = inst.held<briskguitar::BriskGuitarParams>(); guitar && p) {
        p->*guitar = value;
        return true;
    }
    if (auto* p = inst.held<briskbass::BriskBassParams>(); bass && p) {
        p->*bass = value;
        return true;
    }
    if (auto* p = inst.held<sampler::SamplerParams>(); plyra && p) return write_slot(plyra(*p), value);
    if (auto* p = inst.held<sampler::KitParams>(); kit && p) return write_slot(kit(*p, element, second), value);
    if (auto* p = inst.held<ringmoss::RingmossParams>(); rgm && p) {
        p->*rgm = value;
        return true;
    }
    if (auto* p = inst.held<skyrell::SkyrellParams>(); sky && p) return write_slot(Slot{&(p->*sky), nullptr}, value);
    if (auto* p = inst.held<tutora::TutoraParams>(); tutora && p) return write_slot(tutora(*p), value);
    return false;
}

InstField inst_field(const instrument::Instrument& inst, std::uint32_t id) {
    if (const instrument::InstrumentKind* k = inst.entry(); !k || !k->typed()) return {};
    const auto field = inst_resolve(inst.kind(), id);
    if (!field) return {};
    if (inst.is<briskbeat::BriskParams>()) return InstField{nullptr, brisk_access(*field), field->element, second_of(*field)};
    if (inst.is<synth::SynthParams>()) return InstField{synth_access(*field), nullptr, field->element, 0};
    InstField f;
    if (inst.is<briskkeys::BriskKeysParams>()) f.keys = keys_access(*field);
    if (inst.is<briskair::BriskAirParams>()) f.air = air_member(*field);
    if (inst.is<briskguitar::BriskGuitarParams>()) f.guitar = guitar_member(*field);
    if (inst.is<briskbass::BriskBassParams>()) f.bass = bass_member(*field);
    if (inst.is<sampler::SamplerParams>()) f.plyra = plyra_access(*field);
    if (inst.is<ringmoss::RingmossParams>()) f.rgm = ringmoss_member(*field);
    if (inst.is<tutora::TutoraParams>()) f.tutora = tutora_access(*field);
    if (inst.is<sampler::KitParams>()) {
        f.kit = kit_access(*field);
        f.element = field->element;
        f.second = second_of(*field);
    }
    if (inst.is<skyrell::SkyrellParams>()) f.sky = sky_member(*field);
    return f;
}

bool FxField::write(insert::Fx& fx, float value) const { return field && write_slot(field(fx, element), value); }

namespace {

// ---------------------------------------------------------------- effect fields
// The members of the typed effect records that the effect rows name, by kind
// and the row's path. A kind typed in insert::Fx lists its rows here to be
// automated; rows of kinds kept as read are reached through their record as
// read (fx_get) and take no automation.

using FxAccess = Slot (*)(insert::Fx&, std::uint32_t element);

struct FxPath {
    std::string_view kind;
    std::string_view path;
    FxAccess get;
};

inline Slot slot_of(float& f) { return {&f, nullptr}; }
inline Slot slot_of(bool& b) { return {nullptr, &b}; }

#define TDL_FX(TYPE, PATH, MEMBER)                                              \
    FxPath{insert::KindOf<TYPE>::name, PATH, [](insert::Fx& f, std::uint32_t) { \
               TYPE* r = f.get<TYPE>();                                         \
               return r ? slot_of(r->MEMBER) : Slot{};                          \
           }}
#define TDL_FX_BAND(TYPE, PATH, MEMBER)                                          \
    FxPath{insert::KindOf<TYPE>::name, PATH, [](insert::Fx& f, std::uint32_t el) { \
               TYPE* r = f.get<TYPE>();                                          \
               return r && el < r->bands.size() ? slot_of(r->bands[el].MEMBER) : Slot{}; \
           }}

const FxPath fx_paths[] = {
    TDL_FX_BAND(eq::Eq, "bands[].on", on),
    TDL_FX_BAND(eq::Eq, "bands[].hz", hz),
    TDL_FX_BAND(eq::Eq, "bands[].db", db),
    TDL_FX_BAND(eq::Eq, "bands[].q", q),
    TDL_FX(comp::Comp, "threshold_db", threshold_db),
    TDL_FX(comp::Comp, "ratio", ratio),
    TDL_FX(comp::Comp, "knee_db", knee_db),
    TDL_FX(comp::Comp, "attack_ms", attack_ms),
    TDL_FX(comp::Comp, "release_ms", release_ms),
    TDL_FX(comp::Comp, "makeup_db", makeup_db),
    TDL_FX(comp::Comp, "mix", mix),
    TDL_FX(comp::Comp, "drive", drive),
    TDL_FX(comp::Comp, "sc_hpf_hz", sc_hpf_hz),
    TDL_FX(comp::Comp, "input_db", input_db),
    TDL_FX(comp::Comp, "range_db", range_db),
    TDL_FX(comp::Comp, "link", link),
    TDL_FX(comp::Comp, "sc_lpf_hz", sc_lpf_hz),
    TDL_FX(comp::Comp, "sc_bell_hz", sc_bell_hz),
    TDL_FX(comp::Comp, "sc_bell_db", sc_bell_db),
    TDL_FX(fx_master::LimiterParams, "gain_db", gain_db),
    TDL_FX(fx_master::LimiterParams, "ceiling_db", ceiling_db),
    TDL_FX(fx_master::LimiterParams, "release_ms", release_ms),
    TDL_FX(fx_master::LimiterParams, "lookahead_ms", lookahead_ms),
    TDL_FX(fx_master::LimiterParams, "punch", punch),
    TDL_FX(fx_master::LimiterParams, "warmth", warmth),
    TDL_FX(fx_master::LimiterParams, "glue", glue),
    TDL_FX(fx_master::LimiterParams, "tone_db", tone_db),
    TDL_FX(fx_master::LimiterParams, "width", width),
    TDL_FX(fx_master::LimiterParams, "mono_bass_hz", mono_bass_hz),
    TDL_FX(fx_master::LimiterParams, "link", link),
    TDL_FX(fx_master::LimiterParams, "knee_db", knee_db),
    TDL_FX(nebulo::Nebulo, "freeze", freeze),
    TDL_FX(nebulo::Nebulo, "mix", mix),
    TDL_FX(nebulo::Nebulo, "decay", decay),
    TDL_FX(nebulo::Nebulo, "size", size),
    TDL_FX(nebulo::Nebulo, "predelay", predelay),
    TDL_FX(nebulo::Nebulo, "tone", tone),
    TDL_FX(nebulo::Nebulo, "low_cut", low_cut),
    TDL_FX(nebulo::Nebulo, "modulation", modulation),
    TDL_FX(gain::GainParams, "gain_db", gain_db),
    TDL_FX(gain::GainParams, "pan", pan),
    TDL_FX(gain::GainParams, "width", width),
    TDL_FX(gain::GainParams, "invert_l", invert_l),
    TDL_FX(gain::GainParams, "invert_r", invert_r),
    TDL_FX(gain::GainParams, "swap", swap),
    TDL_FX(tuner::TunerParams, "ref_hz", ref_hz),
    TDL_FX(tuner::TunerParams, "mute", mute),
    TDL_FX_BAND(fx_master::MultibandParams, "bands[].gain_db", gain_db),
    TDL_FX_BAND(fx_master::MultibandParams, "bands[].threshold_db", threshold_db),
    TDL_FX_BAND(fx_master::MultibandParams, "bands[].ratio", ratio),
    TDL_FX(fx_master::MultibandParams, "attack_ms", attack_ms),
    TDL_FX(fx_master::MultibandParams, "release_ms", release_ms),
    TDL_FX(fx_master::MultibandParams, "out_db", out_db),
    TDL_FX(fx_master::TapeParams, "drive_db", drive_db),
    TDL_FX(fx_master::TapeParams, "bias", bias),
    TDL_FX(fx_master::TapeParams, "wow", wow),
    TDL_FX(fx_master::TapeParams, "flutter", flutter),
    TDL_FX(fx_master::TapeParams, "hiss", hiss),
    TDL_FX(fx_master::TapeParams, "bump", bump),
    TDL_FX(fx_master::TapeParams, "out_db", out_db),
    TDL_FX(fx_master::TapeParams, "mix", mix),
    TDL_FX(fx_master::PassiveEqParams, "low_boost", low_boost),
    TDL_FX(fx_master::PassiveEqParams, "low_atten", low_atten),
    TDL_FX(fx_master::PassiveEqParams, "mid_db", mid_db),
    TDL_FX(fx_master::PassiveEqParams, "high_boost", high_boost),
    TDL_FX(fx_master::PassiveEqParams, "high_bw", high_bw),
    TDL_FX(fx_master::PassiveEqParams, "high_atten", high_atten),
    TDL_FX(fx_master::PassiveEqParams, "drive", drive),
    TDL_FX(fx_master::PassiveEqParams, "out_db", out_db),
    TDL_FX_BAND(fx_master::PassiveEqParams, "bands[].gain_db", gain_db),
    TDL_FX_BAND(fx_master::PassiveEqParams, "bands[].width", width),
    TDL_FX(fx_master::PassiveEqParams, "hpf_hz", hpf_hz),
    TDL_FX(opto::OptoParams, "limit", limit),
    TDL_FX(opto::OptoParams, "peak", peak),
    TDL_FX(opto::OptoParams, "gain", gain),
    TDL_FX(opto::OptoParams, "hf", hf),
    TDL_FX(opto::OptoParams, "mix", mix),
    TDL_FX(opto::OptoParams, "trim_db", trim_db),
    TDL_FX(plushen::PlushenParams, "depth", depth),
    TDL_FX(plushen::PlushenParams, "sharpness", sharpness),
    TDL_FX(plushen::PlushenParams, "selectivity", selectivity),
    TDL_FX(plushen::PlushenParams, "attack_ms", attack_ms),
    TDL_FX(plushen::PlushenParams, "release_ms", release_ms),
    TDL_FX(plushen::PlushenParams, "max_cut_db", max_cut_db),
    TDL_FX(plushen::PlushenParams, "tilt_db", tilt_db),
    TDL_FX(plushen::PlushenParams, "lo_hz", lo_hz),
    TDL_FX(plushen::PlushenParams, "hi_hz", hi_hz),
    TDL_FX_BAND(plushen::PlushenParams, "bands[].hz", hz),
    TDL_FX_BAND(plushen::PlushenParams, "bands[].sens_db", sens_db),
    TDL_FX_BAND(plushen::PlushenParams, "bands[].q", q),
    TDL_FX(plushen::PlushenParams, "link", link),
    TDL_FX(plushen::PlushenParams, "balance", balance),
    TDL_FX(plushen::PlushenParams, "mix", mix),
    TDL_FX(plushen::PlushenParams, "trim_db", trim_db),
    TDL_FX(echo::Echo, "feedback", feedback),
    TDL_FX(echo::Echo, "mix", mix),
    TDL_FX(echo::Echo, "width", width),
    TDL_FX(echo::Echo, "duck", duck),
    TDL_FX(echo::Echo, "time_ms", time_ms),
    TDL_FX(echo::Echo, "low_cut_hz", low_cut_hz),
    TDL_FX(echo::Echo, "high_cut_hz", high_cut_hz),
    TDL_FX(echo::Echo, "diffusion", diffusion),
    TDL_FX(echo::Echo, "drive", drive),
    TDL_FX(echo::Echo, "offset_ms", offset_ms),
    TDL_FX(echo::Echo, "mod_rate_hz", mod_rate_hz),
    TDL_FX(echo::Echo, "mod_depth", mod_depth),
    TDL_FX(fx_mod::PhaserParams, "centre_hz", centre_hz),
    TDL_FX(fx_mod::PhaserParams, "depth", depth),
    TDL_FX(fx_mod::PhaserParams, "feedback", feedback),
    TDL_FX(fx_mod::PhaserParams, "rate_hz", rate_hz),
    TDL_FX(fx_mod::PhaserParams, "stereo_deg", stereo_deg),
    TDL_FX(fx_mod::PhaserParams, "mix", mix),
    TDL_FX(fx_mod::FlangerParams, "manual_ms", manual_ms),
    TDL_FX(fx_mod::FlangerParams, "depth", depth),
    TDL_FX(fx_mod::FlangerParams, "feedback", feedback),
    TDL_FX(fx_mod::FlangerParams, "rate_hz", rate_hz),
    TDL_FX(fx_mod::FlangerParams, "stereo_deg", stereo_deg),
    TDL_FX(fx_mod::FlangerParams, "mix", mix),
    TDL_FX(fx_mod::ChorusParams, "depth", depth),
    TDL_FX(fx_mod::ChorusParams, "delay_ms", delay_ms),
    TDL_FX(fx_mod::ChorusParams, "rate_hz", rate_hz),
    TDL_FX(fx_mod::ChorusParams, "width", width),
    TDL_FX(fx_mod::ChorusParams, "darken", darken),
    TDL_FX(fx_mod::ChorusParams, "warmth", warmth),
    TDL_FX(fx_mod::ChorusParams, "mix", mix),
    TDL_FX(fx_mod::EnsembleParams, "rate_hz", rate_hz),
    TDL_FX(fx_mod::EnsembleParams, "depth", depth),
    TDL_FX(fx_mod::EnsembleParams, "vibrato_hz", vibrato_hz),
    TDL_FX(fx_mod::EnsembleParams, "shimmer", shimmer),
    TDL_FX(fx_mod::EnsembleParams, "delay_ms", delay_ms),
    TDL_FX(fx_mod::EnsembleParams, "width", width),
    TDL_FX(fx_mod::EnsembleParams, "tone", tone),
    TDL_FX(fx_mod::EnsembleParams, "mix", mix),
    TDL_FX(fx_mod::RotaryParams, "horn_slow_hz", horn_slow_hz),
    TDL_FX(fx_mod::RotaryParams, "horn_fast_hz", horn_fast_hz),
    TDL_FX(fx_mod::RotaryParams, "drum_slow_hz", drum_slow_hz),
    TDL_FX(fx_mod::RotaryParams, "drum_fast_hz", drum_fast_hz),
    TDL_FX(fx_mod::RotaryParams, "inertia", inertia),
    TDL_FX(fx_mod::RotaryParams, "balance", balance),
    TDL_FX(fx_mod::RotaryParams, "spread", spread),
    TDL_FX(fx_mod::RotaryParams, "distance", distance),
    TDL_FX(fx_mod::RotaryParams, "drive", drive),
    TDL_FX(fx_mod::RotaryParams, "horn_am", horn_am),
    TDL_FX(fx_mod::RotaryParams, "horn_doppler", horn_doppler),
    TDL_FX(fx_mod::RotaryParams, "drum_am", drum_am),
    TDL_FX(fx_mod::RotaryParams, "drum_doppler", drum_doppler),
    TDL_FX(fx_mod::RotaryParams, "crossover_hz", crossover_hz),
    TDL_FX(fx_mod::RotaryParams, "mix", mix),
    TDL_FX(fx_mod::CrusherParams, "bits", bits),
    TDL_FX(fx_mod::CrusherParams, "rate_hz", rate_hz),
    TDL_FX(fx_mod::CrusherParams, "jitter", jitter),
    TDL_FX(fx_mod::CrusherParams, "drive", drive),
    TDL_FX(fx_mod::CrusherParams, "tone", tone),
    TDL_FX(fx_mod::CrusherParams, "mix", mix),
    TDL_FX(fx_amp::AmpParams, "gain", gain),
    TDL_FX(fx_amp::AmpParams, "bass", bass),
    TDL_FX(fx_amp::AmpParams, "mid", mid),
    TDL_FX(fx_amp::AmpParams, "treble", treble),
    TDL_FX(fx_amp::AmpParams, "presence", presence),
    TDL_FX(fx_amp::AmpParams, "master", master),
    TDL_FX(fx_amp::AmpParams, "mic", mic),
    TDL_FX(fx_amp::AmpParams, "gate_db", gate_db),
    TDL_FX(fx_amp::AmpParams, "level_db", level_db),
    TDL_FX(fx_pitch::PitchParams, "semitones", semitones),
    TDL_FX(fx_pitch::PitchParams, "cents", cents),
    TDL_FX(fx_pitch::PitchParams, "mix", mix),
    TDL_FX(fx_pitch::TuneParams, "retune_ms", retune_ms),
    TDL_FX(fx_pitch::TuneParams, "humanize", humanize),
    TDL_FX(fx_pitch::TuneParams, "mix", mix),
    TDL_FX(fx_pitch::TuneParams, "ref_hz", ref_hz),
    TDL_FX(fx_pitch::TuneParams, "threshold_db", threshold_db),
    TDL_FX(space::Space, "mix", mix),
    TDL_FX(space::Space, "predelay_ms", predelay_ms),
    TDL_FX(space::Space, "decay", decay),
    TDL_FX(space::Space, "damping", damping),
    TDL_FX(space::Space, "stretch", stretch),
    TDL_FX(space::Space, "length", length),
    TDL_FX(space::Space, "low_cut_hz", low_cut_hz),
    TDL_FX(space::Space, "high_cut_hz", high_cut_hz),
    TDL_FX(space::Space, "width", width),
    TDL_FX(space::Space, "gain_db", gain_db),
    TDL_FX(space::Space, "balance", balance),
    TDL_FX(space::Space, "modulation", modulation),
    TDL_FX(space::Space, "duck", duck),
};
#undef TDL_FX
#undef TDL_FX_BAND

// Glimmerloom's rows are its numbered parameters, found by key.
template <std::size_t N>
Slot glimmer_slot(insert::Fx& f, std::uint32_t) {
    auto* r = f.get<glimmerloom::GlimmerloomParams>();
    return r ? slot_of(*glimmerloom::field(*r, N)) : Slot{};
}
template <std::size_t... N>
constexpr std::array<FxAccess, sizeof...(N)> glimmer_slots(std::index_sequence<N...>) {
    return {&glimmer_slot<N>...};
}
constexpr auto glimmer_access = glimmer_slots(std::make_index_sequence<glimmerloom::PARAM_COUNT>{});

// The accessor of a resolved effect row of a typed kind; null for none.
FxAccess fx_access(std::string_view kind, const Field& field) {
    if (!field.row || field.row->path.empty()) return nullptr;
    if (kind == insert::KindOf<glimmerloom::GlimmerloomParams>::name) {
        const auto n = glimmerloom::param_index(field.row->path);
        return n ? glimmer_access[*n] : nullptr;
    }
    for (const auto& e : fx_paths)
        if (e.kind == kind && e.path == field.row->path) return e.get;
    return nullptr;
}

}  // namespace

FxField fx_field(const insert::Fx& fx, std::uint32_t id) {
    if (fx.is_kept()) return {};
    const auto field = fx_resolve(fx.kind(), id);
    if (!field) return {};
    return FxField{fx_access(fx.kind(), *field), field->element};
}

std::optional<float> fx_get(const insert::Insert& slot, std::uint32_t id) {
    if (id == bypass_number) return slot.on ? 0.0f : 1.0f;
    auto field = fx_resolve(slot.fx.kind(), id);
    if (!field) return std::nullopt;
    if (const json::Tagged* kept = slot.fx.kept_data()) return value_at(kept->settings, *field, false);
    if (const FxAccess get = fx_access(slot.fx.kind(), *field)) {
        // The record is only read here; the accessors take it writable.
        const Slot s = get(const_cast<insert::Fx&>(slot.fx), field->element);
        if (s.f) return *s.f;
        if (s.b) return *s.b ? 1.0f : 0.0f;
        return std::nullopt;
    }
    return value_at(slot.fx.settings_value(), *field, false);
}

}  // namespace params
