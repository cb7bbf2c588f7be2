#include "model/catalogue.hpp"

#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "base/params_gen.hpp"
#include "fx/insert.hpp"
#include "fx/registry.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/common/registry.hpp"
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
    const instrument::InstrumentKind* k = inst.entry();
    const void* record = k && k->typed() && k->ops->elements ? inst.record(*k) : nullptr;
    return record ? k->ops->elements(record) : std::vector<Element>{};
}

std::vector<Element> fx_elements(const insert::Fx& fx) {
    const insert::EffectKind* k = insert::effect_kind(fx.kind());
    return k && k->elements ? k->elements(fx) : std::vector<Element>{};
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

std::optional<float> value_at(const json::Value& settings, const Field& field) {
    const json::Value* v = &settings;
    for (const auto& step : field.path.view()) {
        if (step.is_index) {
            if (v->kind != json::Value::Kind::Array || step.index >= v->items.size()) return std::nullopt;
            v = &v->items[step.index];
        } else {
            v = key(*v, step.key);
            if (!v) return std::nullopt;
        }
    }
    return field.path.size == 0 ? std::nullopt : number_at(v);
}

// The send a resolved field names (its number among the pad's sends); 0 for
// every other field.
std::uint32_t second_of(const Field& field) { return field.part == Part::Send ? field.index : 0; }

std::optional<float> read_slot(const Slot& slot) {
    if (slot.f) return *slot.f;
    if (slot.b) return *slot.b ? 1.0f : 0.0f;
    return std::nullopt;
}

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

// The accessor of the field of an instrument kind's record a resolved
// parameter names; null for none.
instrument::FieldAccess inst_access(const instrument::InstrumentKind& kind, const Field& field) {
    return kind.ops && kind.ops->field ? kind.ops->field(field) : nullptr;
}

// The accessor of the field of an effect kind's typed record a resolved
// parameter names; null for none and for kinds kept as read.
insert::FieldAccess fx_access(std::string_view kind, const Field& field) {
    if (!field.row || field.row->path.empty()) return nullptr;
    const insert::EffectKind* k = insert::effect_kind(kind);
    return k && k->field ? k->field(field) : nullptr;
}

}  // namespace

std::optional<float> inst_get(const instrument::Instrument& inst, std::uint32_t id) {
    auto field = inst_resolve(inst.kind(), id);
    if (!field) return std::nullopt;
    const instrument::InstrumentKind* k = inst.entry();
    if (!k || !k->typed()) return value_at(inst.data.settings, *field);
    const instrument::FieldAccess get = inst_access(*k, *field);
    const void* record = inst.record(*k);
    if (!get || !record) return std::nullopt;
    // The record is only read here; the accessors take it writable.
    return read_slot(get(const_cast<void*>(record), field->element, second_of(*field)));
}

bool inst_set(instrument::Instrument& inst, std::uint32_t id, float value) {
    // A record holding no patch or kit of its own stands for the Init patch
    // or the starting kit; making one here would allocate, so it takes no value.
    if (!inst.holds_record()) return false;
    return inst_field(inst, id).write(inst, value);
}

bool InstField::write(instrument::Instrument& inst, float value) const {
    if (!field) return false;
    void* record = inst.held(*kind);
    return record && write_slot(field(record, element, second), value);
}

InstField inst_field(const instrument::Instrument& inst, std::uint32_t id) {
    const instrument::InstrumentKind* k = inst.entry();
    if (!k || !k->typed()) return {};
    const auto field = inst_resolve(inst.kind(), id);
    if (!field) return {};
    return InstField{k, inst_access(*k, *field), field->element, second_of(*field)};
}

bool FxField::write(insert::Fx& fx, float value) const { return field && write_slot(field(fx, element), value); }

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
    if (const json::Tagged* kept = slot.fx.kept_data()) return value_at(kept->settings, *field);
    if (const insert::FieldAccess get = fx_access(slot.fx.kind(), *field)) {
        // The record is only read here; the accessors take it writable.
        return read_slot(get(const_cast<insert::Fx&>(slot.fx), field->element));
    }
    return value_at(slot.fx.settings_value(), *field);
}

}  // namespace params
