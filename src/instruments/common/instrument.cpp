#include "instruments/common/instrument.hpp"

#include <cmath>
#include <string_view>

#include "instruments/common/inst_state.hpp"
#include "instruments/kinds.hpp"
#include "json/codec.hpp"
#include "json/json.hpp"
#include "json/value.hpp"

namespace instrument {

const InstrumentKind* find_kind(std::string_view name) {
    for (const InstrumentKind* k : kinds)
        if (name == k->name) return k;
    return nullptr;
}

namespace {
// The default records are made while the program starts, so that the audio
// thread is never the first to ask for one (making them allocates).
[[maybe_unused]] const bool defaults_made_at_start = [] {
    for (const InstrumentKind* k : kinds)
        if (k->typed()) k->ops->fallback();
    return true;
}();

// The typed record the instrument plays: its own, or its kind's default;
// null for kinds kept as read and names that are no kind.
const void* played_record(const Instrument& inst, const InstrumentKind* k) {
    if (!k || !k->typed()) return nullptr;
    if (const void* r = inst.typed.of(*k)) return r;
    return k->ops->fallback();
}
}  // namespace

bool Instrument::operator==(const Instrument& o) const {
    if (data.kind != o.data.kind) return false;
    const InstrumentKind* k = entry();
    if (const void* mine = played_record(*this, k)) return k->ops->equal(mine, played_record(o, k));
    return data.settings == o.data.settings;
}

std::string Instrument::name() const {
    const InstrumentKind* k = entry();
    if (k && k->ops->display_name) return k->ops->display_name(*this);
    return kind();
}

std::string Instrument::state_key(std::uint32_t sample_rate) const {
    const InstrumentKind* k = entry();
    if (k && k->ops->state_key) return k->ops->state_key(*this, sample_rate);
    return kind() + "|" + std::to_string(sample_rate);
}

std::vector<std::vector<std::uint64_t>> pad_send_buses(const Instrument& inst) {
    const InstrumentKind* k = inst.entry();
    if (!k || !k->ops->pad_send_buses) return {};
    return k->ops->pad_send_buses(played_record(inst, k));
}

bool drop_pad_sends(Instrument& inst, const std::function<bool(std::uint64_t)>& gone) {
    // A kit not held stands for the kind's default kit, which sends nowhere.
    const InstrumentKind* k = inst.entry();
    if (!k || !k->ops->drop_pad_sends) return false;
    void* kit = inst.typed.of(*k);
    return kit && k->ops->drop_pad_sends(kit, gone);
}

SideChainRef side_chain(const Instrument& inst) {
    const InstrumentKind* k = inst.entry();
    if (!k || !k->ops->side_chain) return {};
    return k->ops->side_chain(played_record(inst, k));
}

void json_write(json::Out& o, const Instrument& v) {
    const InstrumentKind* k = v.entry();
    if (const void* r = played_record(v, k)) {
        // A typed record is written as an object keyed by the kind.
        o.begin_object();
        o.key(v.kind());
        k->ops->write(o, r);
        o.end_object();
        return;
    }
    json::write_tagged(o, v.data);
}

void json_read(json::In& in, Instrument& v) {
    auto kind_of_name = [&](std::string_view name) {
        if (const InstrumentKind* k = find_kind(name)) return k;
        json::unknown_variant(in, name, kind_names.data(), kind_names.size());
    };
    std::string scratch;
    const json::Tok tok = in.peek();
    if (tok == json::Tok::End) in.fail("EOF while parsing a value");
    if (tok == json::Tok::String) {
        kind_of_name(in.read_string_view(scratch));
        in.fail("invalid type: unit variant, expected newtype variant");
    }
    if (tok != json::Tok::Object) in.fail_at_peek("expected value");
    in.begin_object();
    std::string_view key;
    if (!in.next_key(key)) in.fail("expected value");
    const InstrumentKind* k = kind_of_name(key);
    Instrument read;
    read.data.kind = k->name;
    if (k->typed()) {
        read.typed = RecordSlot(k->ops->read(in));
    } else {
        const json::Tok body = in.peek();
        if (body != json::Tok::Object && body != json::Tok::Array)
            in.invalid_type((std::string("struct ") + k->record_name).c_str());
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

std::unique_ptr<InstState> InstState::make(const Instrument& record, std::uint32_t sample_rate) {
    const InstrumentKind* k = record.entry();
    if (k && k->ops->make_state)
        if (auto st = k->ops->make_state(record, sample_rate)) return st;
    // The other kinds' sound engines come with their own subsystems; until
    // then their tracks play silence.
    return std::make_unique<SilentState>();
}

}  // namespace instrument
