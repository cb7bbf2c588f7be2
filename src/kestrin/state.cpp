#include "kestrin/state.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "instruments/common/instrument.hpp"
#include "instruments/hosted/kind.hpp"
#include "instruments/hosted/machines.hpp"
#include "json/value.hpp"
#include "kestrin/rom_info.hpp"
#include "virusLib/kestrinInterface.h"

namespace kestrin {

namespace {

using json::Value;
constexpr std::uint16_t NOTHING_SENT = 0xFFFF;

std::uint32_t number_or(const Value& s, std::string_view key) {
    const auto n = json::whole_number(s.find(key), 0xFFFFFFFFu);
    return n ? static_cast<std::uint32_t>(*n) : 0;
}

const std::string EMPTY;

const std::string& text_of(const Value& s, std::string_view key) {
    const Value* v = s.find(key);
    return v && v->kind == Value::Kind::String ? v->text : EMPTY;
}

float gain_of(const Value& s) {
    const Value* v = s.find("gain_db");
    float db = 0.0f;
    if (v && v->kind == Value::Kind::Number) std::from_chars(v->text.data(), v->text.data() + v->text.size(), db);
    return std::isfinite(db) ? std::pow(10.0f, db / 20.0f) : 1.0f;
}

}  // namespace

KestrinState::KestrinState(const KestrinParams& p, std::uint32_t sample_rate) {
    last_values_.fill(NOTHING_SENT);
    last_user_.reserve(256);
    if (!std::holds_alternative<std::shared_ptr<const RomInfo>>(rom_info(p.rom))) return;
    if (p.rom.find('\0') != std::string::npos) return;
    char err[256] = {};
    engine_ = kestrin_create(p.rom.c_str(), err, sizeof err, static_cast<float>(sample_rate));
    if (!engine_) {
        std::fprintf(stderr, "Kestrin: %s\n", cstr(err, sizeof err).c_str());
        return;
    }
    left_.assign(CHUNK, 0.0f);
    right_.assign(CHUNK, 0.0f);
}

KestrinState::~KestrinState() {
    if (engine_) kestrin_destroy(engine_);
}

void KestrinState::midi(std::uint32_t offset, std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
    kestrin_midi(engine_, s, d1, d2, offset);
}

void KestrinState::send_event(const midi::Ev& e, std::uint32_t frame) {
    switch (e.kind) {
        case midi::NOTE_ON:
            midi(frame, 0x90, e.d1, e.d2 <= 1 ? 1 : e.d2);
            held_[e.d1 & 0x7F] = true;
            break;
        case midi::NOTE_OFF:
            midi(frame, 0x80, e.d1, 0);
            held_[e.d1 & 0x7F] = false;
            break;
        case midi::PITCH_BEND: {
            const float v = 8192.0f + e.value * 4096.0f;
            const int v14 = std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, 0.0f, 16383.0f));
            midi(frame, 0xE0, static_cast<std::uint8_t>(v14 & 0x7F), static_cast<std::uint8_t>(v14 >> 7));
            break;
        }
        case midi::CONTROLLER: midi(frame, 0xB0, e.d1 & 0x7F, e.d2 & 0x7F); break;
        case midi::ALL_NOTES_OFF:
            for (std::uint8_t k = 0; k < 128; ++k)
                if (held_[k]) {
                    midi(frame, 0x80, k, 0);
                    held_[k] = false;
                }
            midi(frame, 0xB0, 64, 0);
            midi(frame, 0xB0, 123, 0);
            break;
        case midi::CHANNEL_PRESSURE: midi(frame, 0xD0, e.d1 & 0x7F, 0); break;
        default:
            if (e.kind >= midi::EXPRESSION && e.kind != midi::NO_EVENT && e.d2 == midi::DIM_POLY_PRESSURE) {
                const float v = std::isnan(e.value) ? 0.0f : std::round(e.value * 127.0f);
                midi(frame, 0xA0, e.d1 & 0x7F, static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)));
            }
            break;
    }
}

void KestrinState::process(const instrument::Instrument& record, const instrument::AudioTable&,
                           const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context&,
                           float* left, float* right, std::size_t n, float, double tempo) {
    if (!engine_ || record.kind() != instrument::kestrin_kind.name) return;
    const Value& s = record.data.settings;
    if (s.kind != Value::Kind::Object) return;

    // The preset, then the edits on top of it, at the start of the block.
    const Value* edits = s.find("edits");
    const std::uint64_t count = edits && edits->kind == Value::Kind::Array ? edits->items.size() : 0;
    const std::uint32_t bank = number_or(s, "bank"), program = number_or(s, "program");
    const std::string& user = text_of(s, "user");
    bool again = count < last_edits_;
    if (!again) again = !selected_ || bank != sel_bank_ || program != sel_program_ || user != last_user_;
    last_edits_ = count;
    if (again) {
        // whether the machine has that preset or not, the edits go on top
        kestrin_select(engine_, static_cast<int>(bank), static_cast<int>(program));
        selected_ = true;
        sel_bank_ = bank;
        sel_program_ = program;
        last_user_ = user;
        last_values_.fill(NOTHING_SENT);
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const Value& e = edits->items[i];
        if (e.kind != Value::Kind::Array || e.items.size() != 2) continue;
        const auto p = json::whole_number(&e.items[0], 255);
        const auto v = json::whole_number(&e.items[1], 255);
        if (!p || !v) continue;
        const std::size_t k = *p & 0x7F;
        if (last_values_[k] == *v) continue;
        last_values_[k] = static_cast<std::uint16_t>(*v);
        midi(0, 0xB0, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(*v & 0x7F));
    }
    if (n == 0) return;
    const float gain = gain_of(s);
    for (std::size_t start = 0; start < n;) {
        const std::size_t len = std::min(n - start, CHUNK);
        for (const midi::Ev& e : events)
            if (e.offset >= start && e.offset < start + len) send_event(e, static_cast<std::uint32_t>(e.offset - start));
        kestrin_process(engine_, left_.data(), right_.data(), static_cast<std::uint32_t>(len), 0,
                        static_cast<float>(tempo), 0.0);
        for (std::size_t j = 0; j < len; ++j) {
            left[start + j] += gain * left_[j];
            right[start + j] += gain * right_[j];
        }
        start += len;
    }
}

std::unique_ptr<instrument::InstState> make_state(const instrument::Instrument& record, std::uint32_t sample_rate) {
    const ReadResult r = read_params(record.data.settings);
    if (!r.params) return nullptr;
    return std::make_unique<KestrinState>(*r.params, sample_rate);
}

namespace {
std::string virus_rom(const instrument::Machine& m) {
    if (m.kind != &instrument::kestrin_kind) return {};
    const bool ti = std::string_view(m.model) == "KesTIrin";
    const std::string found = find_in(m.model);
    return found.empty() || is_ti(found) == ti ? found : std::string();
}
}  // namespace

void install() {
    instrument::set_kestrin_maker(make_state);
    instrument::set_machine_rom_finder(virus_rom);
    instrument::set_kestrin_ti_test(is_ti);
}

}  // namespace kestrin
