// The parameter catalogue of every instrument and effect kind, walked whole:
// for each listed parameter its id, name, range, the field it resolves to,
// the value read, and what writing a value does to the record as saved. The
// listing is compared with one taken from an earlier build
// (tests/data/catalogue/listing.txt): ids and paths are stored in project
// files, so a kind's catalogue must not drift when its code moves.
#include "model/catalogue.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fx/insert.hpp"
#include "fx/registry.hpp"
#include "instruments/briskbeat/params.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/kinds.hpp"
#include "instruments/padmora/params.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"

namespace {

std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::string number(const std::optional<float>& v) { return v ? number(*v) : "none"; }

// The value at a resolved path of a record as saved: the number (a flag as
// 0 or 1), "absent" where the saved record has nothing there.
std::string saved_at(const json::Value& settings, const params::FieldPath& path) {
    const json::Value* v = &settings;
    for (const auto& step : path.view()) {
        if (step.is_index) {
            if (v->kind != json::Value::Kind::Array || step.index >= v->items.size()) return "absent";
            v = &v->items[step.index];
        } else {
            v = v->kind == json::Value::Kind::Object ? v->find(step.key) : nullptr;
            if (!v) return "absent";
        }
    }
    if (v->kind == json::Value::Kind::True) return "1";
    if (v->kind == json::Value::Kind::False) return "0";
    if (v->kind == json::Value::Kind::Number) return number(std::stof(v->text));
    return "other";
}

// The settings of an instrument as its project file holds them.
json::Value saved(const instrument::Instrument& inst) {
    std::string text;
    EXPECT_TRUE(json::write_document(text, inst, false));
    json::Value doc;
    EXPECT_EQ(json::read_document(text, doc), "");
    const json::Value* settings = doc.find(inst.kind());
    return settings ? *settings : json::Value{};
}

// A value to write that differs from the current one: a switch flips, any
// other parameter moves to three eighths of its range (or, where it is
// there already, five eighths).
float probe_value(const params::Info& info, const std::optional<float>& now) {
    if (info.switch_) return now && *now >= 0.5f ? 0.0f : 1.0f;
    const float v = info.lo + 0.375f * (info.hi - info.lo);
    return now && *now == v ? info.lo + 0.625f * (info.hi - info.lo) : v;
}

std::string head(const params::Info& info, const std::optional<params::Field>& field) {
    char id[16];
    std::snprintf(id, sizeof id, "%08x", info.id);
    std::string line = std::string(id) + " \"" + info.name + "\" " + number(info.lo) + ".." + number(info.hi) +
                       (info.log ? " log" : "") + (info.switch_ ? " switch" : "");
    line += " @" + (field ? field->path.text() : std::string("?"));
    return line;
}

// One instrument record's catalogue: every listed parameter read, then
// written on a copy (which then reads back, and saves, the value written).
void list_instrument(std::ostringstream& out, const std::string& label, const instrument::Instrument& inst) {
    out << "inst " << label << "\n";
    const auto list = params::inst_list(inst);
    std::set<std::uint32_t> elements;
    for (const auto& info : list) {
        const auto field = params::inst_resolve(inst.kind(), info.id);
        const auto now = params::inst_get(inst, info.id);
        out << "  " << head(info, field) << " get=" << number(now);
        instrument::Instrument copy = inst;
        const float v = probe_value(info, now);
        const bool resolved = static_cast<bool>(params::inst_field(copy, info.id));
        const bool set = params::inst_set(copy, info.id, v);
        out << " field=" << resolved << " set(" << number(v) << ")=" << set;
        if (set) out << " then=" << number(params::inst_get(copy, info.id)) << " saved=" << saved_at(saved(copy), field->path);
        out << "\n";
        if (params::element(info.id) > 0) elements.insert(params::number(info.id));
    }
    // One past the last element each collection row lists, and one send past
    // the last: the record has no field there.
    std::map<std::uint32_t, std::uint32_t> last;
    for (const auto& info : list)
        if (elements.count(params::number(info.id)))
            last[params::number(info.id)] = std::max(last[params::number(info.id)], params::element(info.id));
    for (const auto& [num, el] : last) {
        const std::uint32_t id = params::make_id(num, el + 1);
        instrument::Instrument copy = inst;
        out << "  past " << std::hex << id << std::dec << " get=" << number(params::inst_get(inst, id))
            << " set=" << params::inst_set(copy, id, 0.5f) << "\n";
    }
}

// An instrument of the kind read from its saved default: it then holds a
// record of its own where its kind keeps one for such a body.
instrument::Instrument held_default(const instrument::InstrumentKind& kind) {
    instrument::Instrument bare;
    bare.data.kind = kind.name;
    std::string text;
    EXPECT_TRUE(json::write_document(text, bare, false));
    instrument::Instrument read;
    EXPECT_EQ(json::read_document(text, read), "") << kind.name;
    return read;
}

void list_effect(std::ostringstream& out, const std::string& label, const insert::Insert& slot) {
    out << "fx " << label << "\n";
    const auto list = params::fx_list(slot.fx);
    std::map<std::uint32_t, std::uint32_t> last;
    for (const auto& info : list) {
        const auto field = info.id == params::bypass_number ? std::nullopt : params::fx_resolve(slot.fx.kind(), info.id);
        const auto now = params::fx_get(slot, info.id);
        out << "  " << head(info, field) << " get=" << number(now);
        if (field) {
            insert::Insert copy = slot;
            const float v = probe_value(info, now);
            const params::FxField f = params::fx_field(copy.fx, info.id);
            const bool set = f && f.write(copy.fx, v);
            out << " field=" << static_cast<bool>(f) << " set(" << number(v) << ")=" << set;
            if (set)
                out << " then=" << number(params::fx_get(copy, info.id))
                    << " saved=" << saved_at(copy.fx.settings_value(), field->path);
            if (field->element > 0)
                last[params::number(info.id)] = std::max(last[params::number(info.id)], field->element);
        }
        out << "\n";
    }
    for (const auto& [num, el] : last) {
        const std::uint32_t id = params::make_id(num, el + 1);
        insert::Insert copy = slot;
        const params::FxField f = params::fx_field(copy.fx, id);
        out << "  past " << std::hex << id << std::dec << " get=" << number(params::fx_get(slot, id))
            << " set=" << (f && f.write(copy.fx, 0.5f)) << "\n";
    }
}

// The listing of every kind, in registry order; each kind's block starts
// with its name.
std::map<std::string, std::string> listing() {
    std::map<std::string, std::string> out;
    for (const instrument::InstrumentKind* kind : instrument::kinds) {
        std::ostringstream s;
        instrument::Instrument bare;
        bare.data.kind = kind->name;
        list_instrument(s, "default", bare);
        if (kind->typed()) list_instrument(s, "held", held_default(*kind));
        out[std::string("inst ") + kind->name] = s.str();
    }
    // Records with collections laid out past their defaults: pedals, kit pads
    // with samples and sends, drum pads with sends.
    {
        synth::SynthParams patch = synth::SynthParams::defaults();
        patch.pedals.resize(3);
        std::ostringstream s;
        list_instrument(s, "pedals", instrument::Instrument::of(patch));
        out["inst Ferrovox"] += s.str();
    }
    {
        sampler::KitParams kit = sampler::KitParams::defaults();
        kit.pads[36].source = 7;
        kit.pads[36].sends.resize(2);
        kit.pads[40].source = 8;
        kit.pads[40].name = "Snare";
        kit.pads[41].sends.resize(1);  // no sample: listed as absent
        std::ostringstream s;
        list_instrument(s, "pads", instrument::Instrument::of(kit));
        out["inst Padmora"] += s.str();
    }
    {
        const instrument::Instrument start = held_default(briskbeat::briskbeat_kind);
        briskbeat::BriskParams kit = *start.record<briskbeat::BriskParams>();
        kit.pads[1].sends.resize(2);
        kit.pads[3].sends.resize(1);
        std::ostringstream s;
        list_instrument(s, "sends", instrument::Instrument::of(kit));
        out["inst Briskbeat"] += s.str();
    }
    for (const char* kind : insert::kind_names) {
        std::ostringstream s;
        insert::Insert slot;
        slot.fx = *insert::Fx::of_kind(kind);
        list_effect(s, "new", slot);
        slot.on = false;
        if (auto* e = slot.fx.get<eq::Eq>()) e->bands.resize(6);
        list_effect(s, "off", slot);
        out[std::string("fx ") + kind] = s.str();
    }
    return out;
}

std::map<std::string, std::string> read_fixture(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, std::string> out;
    std::string line;
    std::string block;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) {
            block = line.substr(3);
            out[block];
            continue;
        }
        out[block] += line + "\n";
    }
    return out;
}

// The paths at which two saved records differ ("pads[3].sends[1].level_db").
void differences(const json::Value& a, const json::Value& b, const std::string& at, std::vector<std::string>& out) {
    if (a.kind != b.kind || a.text != b.text) {
        out.push_back(at);
        return;
    }
    if (a.kind == json::Value::Kind::Array) {
        if (a.items.size() != b.items.size()) {
            out.push_back(at + "[#]");
            return;
        }
        for (std::size_t i = 0; i < a.items.size(); ++i)
            differences(a.items[i], b.items[i], at + "[" + std::to_string(i) + "]", out);
    } else if (a.kind == json::Value::Kind::Object) {
        std::set<std::string> keys;
        for (const auto& m : a.members) keys.insert(m.first);
        for (const auto& m : b.members) keys.insert(m.first);
        for (const auto& k : keys) {
            const json::Value* x = a.find(k);
            const json::Value* y = b.find(k);
            const std::string path = at.empty() ? k : at + "." + k;
            if (!x || !y)
                out.push_back(path);
            else
                differences(*x, *y, path, out);
        }
    }
}

const std::string listing_file = std::string(TDL_TEST_DATA) + "/catalogue/listing.txt";

// The first line where two listings part, for the failure message.
std::string first_difference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb;
    for (int n = 1;; ++n) {
        const bool ha = static_cast<bool>(std::getline(a, la));
        const bool hb = static_cast<bool>(std::getline(b, lb));
        if (!ha && !hb) return {};
        if (!ha || !hb || la != lb)
            return "line " + std::to_string(n) + "\n  was: " + (ha ? la : "(end)") + "\n  now: " + (hb ? lb : "(end)");
    }
}

}  // namespace

// Every kind listed before is listed, read and written exactly as then.
TEST(CatalogueListing, EveryKindMatchesTheListingTakenBefore) {
    const auto want = read_fixture(listing_file);
    ASSERT_GT(want.size(), 30u) << listing_file;
    const auto got = listing();
    for (const auto& [kind, text] : want) {
        SCOPED_TRACE(kind);
        const auto it = got.find(kind);
        ASSERT_NE(it, got.end()) << "a kind of the listing is gone";
        EXPECT_EQ(first_difference(text, it->second), "");
    }
}

// Whatever the kind, new ones too: each parameter a typed record lists is
// written into the one field its path names, as the record is saved, and
// into nothing else.
TEST(CatalogueListing, AWrittenParameterChangesTheSavedRecordAtItsPathOnly) {
    for (const instrument::InstrumentKind* kind : instrument::kinds) {
        if (!kind->typed()) continue;
        const instrument::Instrument inst = held_default(*kind);
        if (!inst.holds_record()) continue;
        const json::Value before = saved(inst);
        for (const auto& info : params::inst_list(inst)) {
            SCOPED_TRACE(std::string(kind->name) + " " + info.name);
            const auto field = params::inst_resolve(inst.kind(), info.id);
            ASSERT_TRUE(field);
            instrument::Instrument copy = inst;
            ASSERT_TRUE(params::inst_set(copy, info.id, probe_value(info, params::inst_get(inst, info.id))));
            std::vector<std::string> diff;
            differences(before, saved(copy), "", diff);
            EXPECT_EQ(diff, std::vector<std::string>{field->path.text()});
        }
    }
    for (const char* kind : insert::kind_names) {
        insert::Insert slot;
        slot.fx = *insert::Fx::of_kind(kind);
        const json::Value before = slot.fx.settings_value();
        for (const auto& info : params::fx_list(slot.fx)) {
            if (info.id == params::bypass_number) continue;
            SCOPED_TRACE(std::string(kind) + " " + info.name);
            const auto field = params::fx_resolve(kind, info.id);
            ASSERT_TRUE(field);
            insert::Insert copy = slot;
            const params::FxField f = params::fx_field(copy.fx, info.id);
            if (slot.fx.is_kept()) {
                EXPECT_FALSE(f);
                continue;
            }
            ASSERT_TRUE(f && f.write(copy.fx, probe_value(info, params::fx_get(slot, info.id))));
            std::vector<std::string> diff;
            differences(before, copy.fx.settings_value(), "", diff);
            EXPECT_EQ(diff, std::vector<std::string>{field->path.text()});
        }
    }
}

// A field resolved for one kind reaches only a record of that kind: written
// to an instrument of any other kind, it writes nothing and reports so.
TEST(CatalogueListing, AnInstrumentFieldWritesOnlyTheKindItWasResolvedFor) {
    std::vector<instrument::Instrument> held;
    for (const instrument::InstrumentKind* kind : instrument::kinds)
        if (kind->typed()) held.push_back(held_default(*kind));
    for (const auto& from : held) {
        const auto list = params::inst_list(from);
        if (list.empty()) continue;
        const params::InstField field = params::inst_field(from, list.front().id);
        ASSERT_TRUE(field) << from.kind();
        for (const auto& to : held) {
            SCOPED_TRACE(from.kind() + " to " + to.kind());
            instrument::Instrument copy = to;
            const bool same = from.kind() == to.kind();
            EXPECT_EQ(field.write(copy, list.front().lo + 0.5f * (list.front().hi - list.front().lo)), same);
            if (!same) {
                EXPECT_TRUE(copy == to);
            }
        }
        // Nor an instrument of the kind that holds no record of its own.
        instrument::Instrument bare;
        bare.data.kind = from.kind();
        EXPECT_FALSE(field.write(bare, 0.5f)) << from.kind();
    }
}
