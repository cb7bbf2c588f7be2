#include "instruments/hosted/kind.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <string_view>

#include "base/params_gen.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "json/value.hpp"

namespace instrument {

namespace {

std::atomic<HostedMaker> HOSTED{nullptr};

// The state the installed maker builds for a hosted record; null (silence)
// until a maker is installed or when it builds none.
std::unique_ptr<InstState> hosted_state(const Instrument& record, std::uint32_t sample_rate) {
    if (HostedMaker m = HOSTED.load()) return m(record, sample_rate);
    return nullptr;
}

// Settings kept as read, by key (object form only).
const json::Value* setting(const json::Value& settings, std::string_view key) {
    return settings.kind == json::Value::Kind::Object ? settings.find(key) : nullptr;
}

std::string setting_text(const json::Value* v) {
    return v && v->kind == json::Value::Kind::String ? v->text : std::string{};
}

std::string setting_number(const json::Value* v) {
    return v && v->kind == json::Value::Kind::Number ? v->text : std::string("0");
}

// The emulated models, by number, and the names files give them.
constexpr const char* gear_models[] = {"Quillon", "Tarn Fell 2x", "KD-7521", "Pelloria", "Starwell II"};
constexpr const char* gear_file_names[] = {"Quillon", "Tarnfell", "Kd7521", "Pelloria", "Starwell"};

// The emulated model, by its number or by the name files give it.
std::string gear_name(const Instrument& record) {
    const json::Value* g = record.data.settings.find("gear");
    if (g && g->kind == json::Value::Kind::Number) {
        std::uint64_t n = 0;
        std::from_chars(g->text.data(), g->text.data() + g->text.size(), n);
        return gear_models[std::min<std::uint64_t>(n, 4)];
    }
    if (g && g->kind == json::Value::Kind::String) {
        for (std::size_t i = 0; i < 5; ++i)
            if (g->text == gear_models[i] || g->text == gear_file_names[i]) return gear_models[i];
    }
    return gear_models[0];
}

// The emulator's patch library: model, ROM and bank files.
std::string gear_lib_key(const json::Value& s) {
    std::string key;
    const json::Value* g = setting(s, "gear");
    if (g && g->kind == json::Value::Kind::String) {
        key = g->text;
    } else {
        std::uint64_t n = 0;
        if (g && g->kind == json::Value::Kind::Number)
            std::from_chars(g->text.data(), g->text.data() + g->text.size(), n);
        key = gear_file_names[std::min<std::uint64_t>(n, 4)];
    }
    key += "|" + setting_text(setting(s, "rom")) + "|";
    const json::Value* files = setting(s, "files");
    if (files && files->kind == json::Value::Kind::Array) {
        for (std::size_t i = 0; i < files->items.size(); ++i) {
            if (i) key += "|";
            key += setting_text(&files->items[i]);
        }
    }
    return key;
}

std::string au_key(const json::Value& s, std::uint32_t rate) {
    std::string key = "AU|[";
    const json::Value* code = setting(s, "code");
    for (std::size_t i = 0; i < 3; ++i) {
        if (i) key += ", ";
        key += code && code->kind == json::Value::Kind::Array && i < code->items.size()
                   ? setting_number(&code->items[i])
                   : std::string("0");
    }
    return key + "]|" + setting_number(setting(s, "uid")) + "|" + std::to_string(rate);
}

constexpr KindOps kestrin_made() {
    KindOps ops;
    ops.state_key = [](const Instrument& record, std::uint32_t rate) {
        return "Kestrin|" + std::to_string(rate) + "|" + setting_text(setting(record.data.settings, "rom"));
    };
    return ops;
}

constexpr KindOps gear_made() {
    KindOps ops;
    ops.state_key = [](const Instrument& record, std::uint32_t rate) {
        return "Gear|" + std::to_string(rate) + "|" + gear_lib_key(record.data.settings);
    };
    ops.display_name = gear_name;
    return ops;
}

constexpr KindOps external_made() {
    KindOps ops;
    ops.make_state = hosted_state;
    // The hardware plays at its own rate: only the MIDI output tells states apart.
    ops.state_key = [](const Instrument& record, std::uint32_t) {
        return "External|" + setting_text(setting(record.data.settings, "midi_out"));
    };
    return ops;
}

constexpr KindOps audio_unit_made() {
    KindOps ops;
    ops.make_state = hosted_state;
    ops.state_key = [](const Instrument& record, std::uint32_t rate) { return au_key(record.data.settings, rate); };
    ops.display_name = [](const Instrument&) { return std::string("Audio Unit"); };
    return ops;
}

}  // namespace

constinit const KindOps kestrin_ops = kestrin_made();
constinit const KindOps gear_ops = gear_made();
constinit const KindOps external_ops = external_made();
constinit const KindOps audio_unit_ops = audio_unit_made();

void set_hosted_maker(HostedMaker maker) { HOSTED.store(maker); }

// No table of their own: the emulated machines and the external instruments
// have no automatable parameters here; a plug-in's come from its running unit.
constinit const params_gen::Table kestrin_params{"Kestrin", {}, 0, {}};
constinit const params_gen::Table gear_params{"Gear", {}, 0, {}};
constinit const params_gen::Table external_params{"External", {}, 0, {}};
constinit const params_gen::Table audio_unit_params{
    "AudioUnit", {}, 0, {}, 0, params_gen::Label::Coll, params_gen::Extras::None, false, false, true};

}  // namespace instrument
