/*
 * Defines how a Padmora kit is stored as JSON and restored from it. Writing follows the
 * description of KitParams directly, while reading goes through the looser KitRaw, which from_raw
 * then brings into the fixed layout of one slot per note. Sends have their own codec because each
 * of their keys is required when the list is given. Both defaults and reading leave the pad list
 * with exactly kit_pad_count entries.
 */
#include "instruments/padmora/params.hpp"
#include "instruments/common/record_text.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "json/codec.hpp"

namespace sampler {

namespace {

using json::RecordOf;

// One send as a kit stores it: every key must be given.
struct KitSend {
    static constexpr const char* json_name = "PadSend";
    std::uint64_t bus = 0;
    float level_db = 0.0f;
    bool on = true;
};

template <class V, class S>
    requires RecordOf<S, KitSend>
void describe(V& v, S& s) {
    v.req("bus", s.bus);
    v.req("level_db", s.level_db);
    v.req("on", s.on);
}

// A pad's send list as the kit reads and writes it.
struct SendList {
    std::vector<PadSend>& list;
    explicit SendList(std::vector<PadSend>& l) : list(l) {}
    SendList(const SendList&) = default;
    SendList& operator=(const SendList& o) {
        if (&list != &o.list) list = o.list;
        return *this;
    }
};

const std::vector<PadSend> NO_SENDS{};

// The kit as stored: the pad list as read, the other members as given.
struct KitRaw {
    static constexpr const char* json_name = "KitParams";
    std::vector<Pad> pads;
    std::uint8_t base_note = 0;
    float volume_db = 0.0f;
    std::uint8_t view = 0;
    std::uint8_t quality = 1;
    std::string name;
    std::string kit;
};

}  // namespace

}  // namespace sampler

namespace json {

// Has to stand before the description of Pad, which uses it; a specialization must be declared
// before the first use that would instantiate the general template.
template <>
struct Codec<sampler::SendList> {
    static constexpr const char* expecting = "a sequence";
    // Writes the keys by hand, so names and order must be kept in step with the description of
    // KitSend that read relies on.
    static void write(Out& o, const sampler::SendList& v) {
        o.begin_array();
        for (const auto& s : v.list) {
            o.begin_object();
            o.key("bus");
            o.u64(s.bus);
            o.key("level_db");
            o.f32(s.level_db);
            o.key("on");
            o.boolean(s.on);
            o.end_object();
        }
        o.end_array();
    }
    static void read(In& in, sampler::SendList& v) {
        std::vector<sampler::KitSend> read;
        Codec<std::vector<sampler::KitSend>>::read(in, read);
        // The list is replaced, not extended, so sends the pad had before do not survive a read.
        v.list.clear();
        v.list.reserve(read.size());
        for (const auto& s : read) v.list.push_back({s.bus, s.level_db, s.on});
    }
};

}  // namespace json

namespace sampler {

template <class V, class S>
    requires RecordOf<S, Pad>
void describe(V& v, S& s) {
    // Fallbacks come from a fresh Pad, so a missing key gives the value a new pad has.
    static const Pad d{};
    // A const pad is only written: its list is read through a writable view.
    SendList sends{const_cast<std::vector<PadSend>&>(s.sends)};
    // Refers to a constant list and may therefore only be copied from, never assigned to.
    const SendList none{const_cast<std::vector<PadSend>&>(NO_SENDS)};
    v.def("source", s.source, d.source);
    v.req("name", s.name);
    v.req("gain_db", s.gain_db);
    v.req("pan", s.pan);
    v.req("tune", s.tune);
    v.req("decay", s.decay);
    v.req("choke", s.choke);
    v.req("reverse", s.reverse);
    v.def("sends", sends, none);
    v.def("to_main", s.to_main, d.to_main);
    v.def("attack", s.attack, d.attack);
    v.def("start", s.start, d.start);
    v.def("vel", s.vel, d.vel);
    v.def("filter", s.filter, d.filter);
    v.def("cutoff", s.cutoff, d.cutoff);
    v.def("reso", s.reso, d.reso);
    v.def("sweep", s.sweep, d.sweep);
}

// The keys must match those of KitRaw, through which the same text is read back.
template <class V, class S>
    requires RecordOf<S, KitParams>
void describe(V& v, S& s) {
    v.req("pads", s.pads);
    v.req("base_note", s.base_note);
    v.req("volume_db", s.volume_db);
    v.req("view", s.view);
    v.req("quality", s.quality);
    v.req("name", s.name);
    v.req("kit", s.kit);
}

KitParams KitParams::defaults() {
    KitParams k;
    k.pads.resize(kit_pad_count);
    return k;
}

namespace {

template <class V, class S>
    requires RecordOf<S, KitRaw>
void describe(V& v, S& s) {
    v.req("pads", s.pads);
    v.req("base_note", s.base_note);
    v.req("volume_db", s.volume_db);
    // The fallback 0 is no valid view; from_raw turns it into 16.
    v.def("view", s.view, std::uint8_t{0});
    v.def("quality", s.quality, std::uint8_t{1});
    v.def("name", s.name, std::string{});
    v.def("kit", s.kit, std::string{});
}

// A full list is taken slot by slot and cut to kit_pad_count; a shorter one is shifted up by its
// base note.
KitParams from_raw(KitRaw raw) {
    KitParams k;
    if (raw.pads.size() >= kit_pad_count) {
        raw.pads.resize(kit_pad_count);
        k.pads = std::move(raw.pads);
    } else {
        // Stored from the base note up: the pads take their notes' slots.
        k.pads.resize(kit_pad_count);
        // With base note 36, sixteen pads land in slots 36 to 51. Pads that would pass the last
        // slot are dropped, and the remaining slots keep default pads.
        for (std::size_t i = 0; i < raw.pads.size() && raw.base_note + i < kit_pad_count; ++i)
            k.pads[raw.base_note + i] = std::move(raw.pads[i]);
    }
    k.view = raw.view == 16 || raw.view == 32 || raw.view == 64 ? raw.view : 16;
    // Limits the base note so that a whole view fits above it, which is why the view is settled
    // first. The pads were placed with the stored base note, before this limit. kit_pad_count must
    // be at least 64, the largest view, or the subtraction would go below zero.
    k.base_note = static_cast<std::uint8_t>(std::min<unsigned>(raw.base_note, kit_pad_count - k.view));
    k.volume_db = raw.volume_db;
    k.quality = raw.quality;
    k.name = std::move(raw.name);
    k.kit = std::move(raw.kit);
    return k;
}

}  // namespace

void json_write(json::Out& o, const KitParams& v) { json::write_record(o, v); }

void json_read(json::In& in, KitParams& v) {
    KitRaw raw;
    json::read_record(in, raw);
    // Assigns a complete new value, so nothing of the former kit in v remains.
    v = from_raw(std::move(raw));
}

std::string to_json(const KitParams& v, bool pretty) { return record_text::to_json(v, pretty); }

std::string from_json(std::string_view text, KitParams& out) { return record_text::parse(text, out); }

}  // namespace sampler
