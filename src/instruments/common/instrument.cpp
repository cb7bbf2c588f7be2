#include "instruments/common/instrument.hpp"
#include "instruments/brisk_air/inst.hpp"
#include "instruments/briskbeat/inst.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/brisk_keys/inst.hpp"
#include "instruments/padmora/inst.hpp"
#include "instruments/ringmoss/inst.hpp"
#include "instruments/brisk_strings/inst.hpp"
#include "instruments/plyra/inst.hpp"
#include "instruments/skyrell/inst.hpp"
#include "instruments/ferrovox/inst.hpp"
#include "instruments/tutora/inst.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "json/codec.hpp"
#include "json/json.hpp"
#include "json/value.hpp"

namespace instrument {

namespace {
// The settings record each kind carries, named in errors about it.
constexpr std::array<const char*, 15> record_names{
    "SynthParams",     "SamplerParams",     "KitParams",        "KestrinParams", "GearParams",
    "ExtParams",       "TutoraParams",      "AuParams",         "BriskParams",   "BriskBassParams",
    "BriskKeysParams", "BriskGuitarParams", "BriskAirParams",   "SkyrellParams", "RingmossParams"};
}  // namespace

namespace {
const synth::SynthParams& init_patch() {
    static const synth::SynthParams p = synth::SynthParams::defaults();
    return p;
}
const briskbeat::BriskParams& start_kit() {
    static const briskbeat::BriskParams k = briskbeat::BriskParams::defaults();
    return k;
}
// Made while the program starts, so that the audio thread is never the first
// to ask for them (making them allocates).
[[maybe_unused]] const synth::SynthParams& made_at_start = init_patch();
[[maybe_unused]] const briskbeat::BriskParams& kit_made_at_start = start_kit();
const sampler::KitParams& empty_kit() {
    static const sampler::KitParams k = sampler::KitParams::defaults();
    return k;
}
[[maybe_unused]] const sampler::KitParams& empty_kit_made_at_start = empty_kit();
// The records of kinds that hold none of their own: default sounds, made
// while the program starts (no text to allocate).
const sampler::SamplerParams PLYRA_DEFAULT{};
const briskkeys::BriskKeysParams KEYS_DEFAULT{};
const briskair::BriskAirParams AIR_DEFAULT{};
const briskguitar::BriskGuitarParams GUITAR_DEFAULT{};
const briskbass::BriskBassParams BASS_DEFAULT{};
const ringmoss::RingmossParams RINGMOSS_DEFAULT{};
const skyrell::SkyrellParams SKYRELL_DEFAULT{};
const tutora::TutoraParams& tutora_default() {
    static const tutora::TutoraParams t{};
    return t;
}
[[maybe_unused]] const tutora::TutoraParams& tutora_made_at_start = tutora_default();

// The record `held` holds, or `fallback` while it holds none; null for
// another kind.
template <class T>
const T* held_or(bool is_kind, const std::optional<T>& held, const T& fallback) {
    if (!is_kind) return nullptr;
    return held ? &*held : &fallback;
}

// The record to edit, made from `fallback` when none is held yet; null for
// another kind.
template <class T>
T* edit_held(bool is_kind, std::optional<T>& held, const T& fallback) {
    if (!is_kind) return nullptr;
    if (!held) held = fallback;
    return &*held;
}

// An instrument of `kind` holding `record` in `slot`.
template <class T>
Instrument holding(const char* kind, std::optional<T> Instrument::*slot, T record) {
    Instrument i;
    i.data.kind = kind;
    i.*slot = std::move(record);
    return i;
}
}  // namespace

const sampler::SamplerParams* Instrument::plyra() const { return held_or(is_plyra(), plyra_params, PLYRA_DEFAULT); }
sampler::SamplerParams* Instrument::edit_plyra() { return edit_held(is_plyra(), plyra_params, PLYRA_DEFAULT); }
Instrument Instrument::plyra_sampler(sampler::SamplerParams p) {
    return holding("Plyra", &Instrument::plyra_params, std::move(p));
}

const sampler::KitParams* Instrument::kit() const { return held_or(is_padmora(), kit_params, empty_kit()); }
sampler::KitParams* Instrument::edit_kit() { return edit_held(is_padmora(), kit_params, empty_kit()); }
Instrument Instrument::padmora(sampler::KitParams kit) {
    return holding("Padmora", &Instrument::kit_params, std::move(kit));
}

const skyrell::SkyrellParams* Instrument::sky() const { return held_or(is_skyrell(), sky_params, SKYRELL_DEFAULT); }
skyrell::SkyrellParams* Instrument::edit_sky() { return edit_held(is_skyrell(), sky_params, SKYRELL_DEFAULT); }
Instrument Instrument::skyrell(skyrell::SkyrellParams sound) {
    return holding("Skyrell", &Instrument::sky_params, std::move(sound));
}
const tutora::TutoraParams* Instrument::tutora() const {
    return held_or(is_tutora(), tutora_params, tutora_default());
}
tutora::TutoraParams* Instrument::edit_tutora() { return edit_held(is_tutora(), tutora_params, tutora_default()); }
Instrument Instrument::tutora_sampler(tutora::TutoraParams settings) {
    return holding("Tutora", &Instrument::tutora_params, std::move(settings));
}

const briskbeat::BriskParams* Instrument::brisk_kit() const {
    return held_or(is_briskbeat(), brisk_params, start_kit());
}
briskbeat::BriskParams* Instrument::edit_brisk_kit() { return edit_held(is_briskbeat(), brisk_params, start_kit()); }
Instrument Instrument::briskbeat(briskbeat::BriskParams kit) {
    return holding("Briskbeat", &Instrument::brisk_params, std::move(kit));
}

const briskkeys::BriskKeysParams* Instrument::keys() const { return held_or(is_briskkeys(), keys_params, KEYS_DEFAULT); }
briskkeys::BriskKeysParams* Instrument::edit_keys() { return edit_held(is_briskkeys(), keys_params, KEYS_DEFAULT); }
Instrument Instrument::briskkeys(briskkeys::BriskKeysParams sound) {
    return holding("BriskKeys", &Instrument::keys_params, std::move(sound));
}

const briskair::BriskAirParams* Instrument::air() const { return held_or(is_briskair(), air_params, AIR_DEFAULT); }
briskair::BriskAirParams* Instrument::edit_air() { return edit_held(is_briskair(), air_params, AIR_DEFAULT); }
Instrument Instrument::briskair(briskair::BriskAirParams params) {
    return holding("BriskAir", &Instrument::air_params, std::move(params));
}

const briskguitar::BriskGuitarParams* Instrument::guitar() const {
    return held_or(is_brisk_guitar(), guitar_params, GUITAR_DEFAULT);
}
briskguitar::BriskGuitarParams* Instrument::edit_guitar() {
    return edit_held(is_brisk_guitar(), guitar_params, GUITAR_DEFAULT);
}
Instrument Instrument::brisk_guitar(briskguitar::BriskGuitarParams sound) {
    return holding("BriskGuitar", &Instrument::guitar_params, std::move(sound));
}

const briskbass::BriskBassParams* Instrument::bass() const { return held_or(is_brisk_bass(), bass_params, BASS_DEFAULT); }
briskbass::BriskBassParams* Instrument::edit_bass() { return edit_held(is_brisk_bass(), bass_params, BASS_DEFAULT); }
Instrument Instrument::brisk_bass(briskbass::BriskBassParams sound) {
    return holding("BriskBass", &Instrument::bass_params, std::move(sound));
}

const ringmoss::RingmossParams* Instrument::ringmoss() const {
    return held_or(is_ringmoss(), ringmoss_params, RINGMOSS_DEFAULT);
}
ringmoss::RingmossParams* Instrument::edit_ringmoss() {
    return edit_held(is_ringmoss(), ringmoss_params, RINGMOSS_DEFAULT);
}
Instrument Instrument::ringmoss(ringmoss::RingmossParams sound) {
    return holding("Ringmoss", &Instrument::ringmoss_params, std::move(sound));
}

const synth::SynthParams* Instrument::patch() const {
    if (!is_ferrovox()) return nullptr;
    return synth_params ? &*synth_params : &init_patch();
}

synth::SynthParams* Instrument::edit_patch() {
    if (!is_ferrovox()) return nullptr;
    if (!synth_params) synth_params.emplace();
    return &*synth_params;
}

Instrument Instrument::ferrovox(synth::SynthParams patch) {
    Instrument i;
    i.data.kind = "Ferrovox";
    i.synth_params = std::move(patch);
    return i;
}

bool Instrument::operator==(const Instrument& o) const {
    if (data.kind != o.data.kind) return false;
    if (is_ferrovox()) return *patch() == *o.patch();
    if (is_briskbeat()) return *brisk_kit() == *o.brisk_kit();
    if (is_briskkeys()) return *keys() == *o.keys();
    if (is_briskair()) return *air() == *o.air();
    if (is_brisk_guitar()) return *guitar() == *o.guitar();
    if (is_brisk_bass()) return *bass() == *o.bass();
    if (is_plyra()) return *plyra() == *o.plyra();
    if (is_padmora()) return *kit() == *o.kit();
    if (is_ringmoss()) return *ringmoss() == *o.ringmoss();
    if (is_skyrell()) return *sky() == *o.sky();
    if (is_tutora()) return *tutora() == *o.tutora();
    return data.settings == o.data.settings;
}

std::string Instrument::name() const {
    if (kind() == "AudioUnit") return "Audio Unit";
    if (kind() == "Gear") {
        // The emulated model, by its number or by the name files give it.
        static constexpr const char* models[] = {"Quillon", "Tarn Fell 2x", "KD-7521", "Pelloria", "Starwell II"};
        static constexpr const char* file_names[] = {"Quillon", "Tarnfell", "Kd7521", "Pelloria", "Starwell"};
        const json::Value* g = data.settings.find("gear");
        if (g && g->kind == json::Value::Kind::Number) {
            std::uint64_t n = 0;
            std::from_chars(g->text.data(), g->text.data() + g->text.size(), n);
            return models[std::min<std::uint64_t>(n, 4)];
        }
        if (g && g->kind == json::Value::Kind::String) {
            for (std::size_t i = 0; i < 5; ++i)
                if (g->text == models[i] || g->text == file_names[i]) return models[i];
        }
        return models[0];
    }
    return kind();
}

namespace {

// Settings of kinds kept as read, by key (object form only).
const json::Value* member(const json::Value& settings, std::string_view key) {
    return settings.kind == json::Value::Kind::Object ? settings.find(key) : nullptr;
}

std::string text_of(const json::Value* v) {
    return v && v->kind == json::Value::Kind::String ? v->text : std::string{};
}

std::string number_of(const json::Value* v) {
    return v && v->kind == json::Value::Kind::Number ? v->text : std::string("0");
}

// The emulator's patch library: model, ROM and bank files.
std::string gear_lib_key(const json::Value& s) {
    static constexpr const char* variants[] = {"Quillon", "Tarnfell", "Kd7521", "Pelloria", "Starwell"};
    std::string key;
    const json::Value* g = member(s, "gear");
    if (g && g->kind == json::Value::Kind::String) {
        key = g->text;
    } else {
        std::uint64_t n = 0;
        if (g && g->kind == json::Value::Kind::Number)
            std::from_chars(g->text.data(), g->text.data() + g->text.size(), n);
        key = variants[std::min<std::uint64_t>(n, 4)];
    }
    key += "|" + text_of(member(s, "rom")) + "|";
    const json::Value* files = member(s, "files");
    if (files && files->kind == json::Value::Kind::Array) {
        for (std::size_t i = 0; i < files->items.size(); ++i) {
            if (i) key += "|";
            key += text_of(&files->items[i]);
        }
    }
    return key;
}

std::string au_key(const json::Value& s, std::uint32_t rate) {
    std::string key = "AU|[";
    const json::Value* code = member(s, "code");
    for (std::size_t i = 0; i < 3; ++i) {
        if (i) key += ", ";
        key += code && code->kind == json::Value::Kind::Array && i < code->items.size()
                   ? number_of(&code->items[i])
                   : std::string("0");
    }
    return key + "]|" + number_of(member(s, "uid")) + "|" + std::to_string(rate);
}

}  // namespace

std::string Instrument::state_key(std::uint32_t sample_rate) const {
    const json::Value& s = data.settings;
    const std::string rate = std::to_string(sample_rate);
    if (kind() == "Kestrin") return "Kestrin|" + rate + "|" + text_of(member(s, "rom"));
    if (kind() == "Gear") return "Gear|" + rate + "|" + gear_lib_key(s);
    if (kind() == "External") return "External|" + text_of(member(s, "midi_out"));
    if (const tutora::TutoraParams* t = tutora()) return "Tutora|" + t->key();
    if (kind() == "AudioUnit") return au_key(s, sample_rate);
    return kind() + "|" + rate;
}

namespace {

// The bus ids of each pad's sends.
template <class Pads>
std::vector<std::vector<std::uint64_t>> send_buses(const Pads& pads) {
    std::vector<std::vector<std::uint64_t>> out(pads.size());
    for (std::size_t i = 0; i < pads.size(); ++i)
        for (const auto& send : pads[i].sends) out[i].push_back(send.bus);
    return out;
}

template <class Pads>
bool drop_sends(Pads& pads, const std::function<bool(std::uint64_t)>& gone) {
    bool dropped = false;
    for (auto& pad : pads)
        dropped |= std::erase_if(pad.sends, [&](const sampler::PadSend& s) { return gone(s.bus); }) > 0;
    return dropped;
}

}  // namespace

std::vector<std::vector<std::uint64_t>> pad_send_buses(const Instrument& inst) {
    if (const briskbeat::BriskParams* kit = inst.brisk_kit()) return send_buses(kit->pads);
    if (const sampler::KitParams* kit = inst.kit()) return send_buses(kit->pads);
    return {};
}

bool drop_pad_sends(Instrument& inst, const std::function<bool(std::uint64_t)>& gone) {
    // A kit not held stands for the starting or empty kit, which sends nowhere.
    if (inst.is_briskbeat()) return inst.brisk_params && drop_sends(inst.brisk_params->pads, gone);
    if (inst.is_padmora()) return inst.kit_params && drop_sends(inst.kit_params->pads, gone);
    return false;
}

SideChainRef side_chain(const Instrument& inst) {
    const synth::SynthParams* p = inst.patch();
    if (!p) return {};
    return {p->sc.source, p->sc.pad};
}

void json_write(json::Out& o, const Instrument& v) {
    // A typed record is written as an object keyed by the kind.
    auto keyed = [&](auto&& write_body) {
        o.begin_object();
        o.key(v.kind());
        write_body();
        o.end_object();
    };
    if (const synth::SynthParams* p = v.patch()) return keyed([&] { synth::json_write(o, *p); });
    if (const briskbeat::BriskParams* kit = v.brisk_kit()) return keyed([&] { kit->serialize(o); });
    if (const briskkeys::BriskKeysParams* k = v.keys()) return keyed([&] { k->serialize(o); });
    if (const briskair::BriskAirParams* air = v.air()) return keyed([&] { air->serialize(o); });
    if (const briskguitar::BriskGuitarParams* g = v.guitar()) return keyed([&] { g->serialize(o); });
    if (const briskbass::BriskBassParams* b = v.bass()) return keyed([&] { b->serialize(o); });
    if (const sampler::SamplerParams* p = v.plyra()) return keyed([&] { sampler::json_write(o, *p); });
    if (const sampler::KitParams* k = v.kit()) return keyed([&] { sampler::json_write(o, *k); });
    if (const ringmoss::RingmossParams* r = v.ringmoss()) return keyed([&] { r->serialize(o); });
    if (const skyrell::SkyrellParams* sk = v.sky()) return keyed([&] { skyrell::json_write(o, *sk); });
    if (const tutora::TutoraParams* t = v.tutora()) return keyed([&] { tutora::json_write(o, *t); });
    json::write_tagged(o, v.data);
}

void json_read(json::In& in, Instrument& v) {
    auto kind_of = [&](std::string_view name) {
        for (std::size_t i = 0; i < kind_names.size(); ++i)
            if (name == kind_names[i]) return i;
        json::unknown_variant(in, name, kind_names.data(), kind_names.size());
    };
    std::string scratch;
    const json::Tok tok = in.peek();
    if (tok == json::Tok::End) in.fail("EOF while parsing a value");
    if (tok == json::Tok::String) {
        kind_of(in.read_string_view(scratch));
        in.fail("invalid type: unit variant, expected newtype variant");
    }
    if (tok != json::Tok::Object) in.fail_at_peek("expected value");
    in.begin_object();
    std::string_view key;
    if (!in.next_key(key)) in.fail("expected value");
    const std::size_t idx = kind_of(key);
    Instrument read;
    read.data.kind = kind_names[idx];
    if (read.is_ferrovox()) {
        synth::SynthParams p = synth::SynthParams::defaults();
        synth::json_read(in, p);
        read.synth_params = std::move(p);
    } else if (read.is_briskbeat()) {
        read.brisk_params = briskbeat::read_params(in);
    } else if (read.is_briskkeys()) {
        read.keys_params = briskkeys::read_params(in);
    } else if (read.is_briskair()) {
        read.air_params = briskair::read_params(in);
    } else if (read.is_brisk_guitar()) {
        read.guitar_params = briskguitar::read_params(in);
    } else if (read.is_brisk_bass()) {
        read.bass_params = briskbass::read_params(in);
    } else if (read.is_ringmoss()) {
        read.ringmoss_params = ringmoss::read_params(in);
    } else if (read.is_skyrell()) {
        read.sky_params = skyrell::read_params(in);
    } else if (read.is_tutora()) {
        tutora::TutoraParams t;
        tutora::json_read(in, t);
        read.tutora_params = std::move(t);
    } else if (read.is_plyra() || read.is_padmora()) {
        // Earlier builds saved a new Plyra or Padmora track as an empty
        // record: it opens as a new sampler or the empty kit instead of
        // failing the project.
        json::In probe = in;
        std::string_view first_key;
        if (probe.peek() == json::Tok::Object && (probe.begin_object(), !probe.next_key(first_key))) {
            in = probe;
        } else if (read.is_plyra()) {
            sampler::SamplerParams p;
            sampler::json_read(in, p);
            read.plyra_params = std::move(p);
        } else {
            sampler::KitParams k;
            sampler::json_read(in, k);
            read.kit_params = std::move(k);
        }
    } else {
        const json::Tok body = in.peek();
        if (body != json::Tok::Object && body != json::Tok::Array)
            in.invalid_type((std::string("struct ") + record_names[idx]).c_str());
        json::json_read(in, read.data.settings);
    }
    // The object closes after its one member.
    const char c = in.peek_char();
    if (c == '\0') in.fail("EOF while parsing an object");
    if (c != '}') in.fail_at_peek("expected value");
    in.next_key(key);
    v = std::move(read);
}

// ------------------------------------------------------------- MIDI out

namespace {
std::uint8_t data_byte(std::uint8_t v) { return v > 127 ? 127 : v; }
}  // namespace

std::size_t midi_messages(const midi::Ev& e, std::array<MidiMsg, 3>& out) {
    switch (e.kind) {
        case midi::NOTE_ON: out[0] = {0x90, data_byte(e.d1), data_byte(e.d2)}; return 1;
        case midi::NOTE_OFF: out[0] = {0x80, data_byte(e.d1), 0}; return 1;
        case midi::PITCH_BEND: {
            // Back to the 14-bit value: -2.0 gives 0, 0.0 the centre 8192.
            const float b = e.value * 0.5f * 8192.0f + 8192.0f;
            std::uint32_t v = 8192;
            if (b < 0.0f)
                v = 0;
            else if (b > 16383.0f)
                v = 16383;
            else if (b == b)
                v = static_cast<std::uint32_t>(b);
            out[0] = {0xE0, static_cast<std::uint8_t>(v & 0x7F), static_cast<std::uint8_t>(v >> 7)};
            return 1;
        }
        case midi::CONTROLLER: out[0] = {0xB0, data_byte(e.d1), data_byte(e.d2)}; return 1;
        case midi::ALL_NOTES_OFF:
            out[0] = {0xB0, 123, 0};
            out[1] = {0xB0, 120, 0};
            out[2] = {0xB0, 64, 0};
            return 3;
        case midi::CHANNEL_PRESSURE: out[0] = {0xD0, data_byte(e.d1), 0}; return 1;
        case midi::EXPRESSION: {
            if (e.d2 != midi::DIM_POLY_PRESSURE) return 0;
            const float p = std::round(e.value * 127.0f);
            // A MIDI data byte holds at most 127; NaN and negatives send 0.
            const std::uint8_t v = p > 127.0f ? 127 : p > 0.0f ? static_cast<std::uint8_t>(p) : 0;
            out[0] = {0xA0, data_byte(e.d1), v};
            return 1;
        }
        default: return 0;
    }
}

std::uint64_t send_frame(std::uint64_t offset, std::size_t frames) {
    const std::uint64_t last = frames == 0 ? 0 : frames - 1;
    return offset < last ? offset : last;
}

}  // namespace instrument

namespace instrument {

namespace {
std::atomic<HostedMaker> HOSTED{nullptr};
}  // namespace

void set_hosted_maker(HostedMaker maker) { HOSTED.store(maker); }

std::unique_ptr<InstState> InstState::make(const Instrument& record, std::uint32_t sample_rate) {
    if (record.is_ferrovox()) return synth::SynthInst::make(sample_rate);
    if (record.is_briskbeat()) return briskbeat::BriskInst::make(sample_rate);
    if (record.is_briskkeys()) return briskkeys::KeysInst::make(sample_rate);
    if (record.is_briskair()) return briskair::AirInst::make(sample_rate);
    if (record.is_brisk_guitar()) return briskguitar::GuitarInst::make(sample_rate);
    if (record.is_brisk_bass()) return briskbass::BassInst::make(sample_rate);
    if (record.is_plyra()) return sampler::SamplerInst::make(sample_rate);
    if (record.is_padmora()) return sampler::KitInst::make(sample_rate);
    if (record.is_ringmoss()) return ringmoss::RingmossInst::make(sample_rate);
    if (record.is_skyrell()) return skyrell::SkyrellInst::make(sample_rate);
    if (const tutora::TutoraParams* t = record.tutora()) return tutora::TutoraInst::make(*t);
    if (record.kind() == "AudioUnit" || record.kind() == "External")
        if (HostedMaker m = HOSTED.load())
            if (auto st = m(record, sample_rate)) return st;
    // The other kinds' sound engines come with their own subsystems; until
    // then their tracks play silence.
    return std::make_unique<SilentState>();
}

}  // namespace instrument
