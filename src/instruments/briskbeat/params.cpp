/*
 * Holds the starting values of the drum models and of the whole kit, the step rotation and size
 * repair, and the mapping between records and JSON. Each record type has one describe function
 * that lists its fields with their defaults, and the same list serves writing and reading. Reading
 * fills a fresh record first and moves it into the target only when the whole read has succeeded.
 * List counts stay as the text gave them until sane is called, so code that indexes pads, lanes or
 * steps must call it first.
 */
#include "instruments/briskbeat/params.hpp"
#include "instruments/common/record_text.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "json/codec.hpp"

// Lets the JSON codec write a Model by its name. The specialisation must stand before the first
// use that would instantiate it, so it comes ahead of the describe functions.
template <>
struct json::EnumNames<briskbeat::Model> {
    static constexpr const char* name = "Model";
    static constexpr const auto& values = briskbeat::model_names;
};

namespace briskbeat {

namespace {

// Per model: display name, starting decay, tone, snap, color, sweep, poly, choke.
struct ModelRow {
    const char* display;
    float decay, tone, snap, color, sweep;
    bool poly;
    std::uint8_t choke;
};

// Indexed by the value of Model, so the rows must keep the order of the enumerators and of
// model_names. A row left out would shift those after it and leave the last one zeroed, with a
// null display name. The two hats share choke group 1; the other models start in none.
constexpr std::array<ModelRow, model_count> model_rows{{
    {"Kick", 0.45f, 0.30f, 0.25f, 0.40f, 0.55f, false, 0},
    {"FM kick", 0.35f, 0.35f, 0.30f, 0.20f, 0.50f, false, 0},
    {"Snare", 0.40f, 0.55f, 0.60f, 0.50f, 0.30f, false, 0},
    {"Clap", 0.40f, 0.50f, 0.60f, 0.50f, 0.40f, false, 0},
    {"Closed hat", 0.30f, 0.60f, 0.30f, 0.40f, 0.30f, false, 1},
    {"Open hat", 0.45f, 0.60f, 0.30f, 0.40f, 0.30f, false, 1},
    {"Cymbal", 0.55f, 0.55f, 0.40f, 0.40f, 0.50f, true, 0},
    {"Tom", 0.45f, 0.30f, 0.20f, 0.30f, 0.40f, false, 0},
    {"Cowbell", 0.35f, 0.50f, 0.20f, 0.50f, 0.50f, false, 0},
    {"Rim", 0.30f, 0.50f, 0.40f, 0.50f, 0.20f, false, 0},
    {"Clave", 0.35f, 0.50f, 0.30f, 0.50f, 0.10f, false, 0},
    {"Zap", 0.35f, 0.60f, 0.20f, 0.10f, 0.40f, false, 0},
    {"Noise", 0.40f, 0.60f, 0.50f, 0.30f, 0.50f, false, 0},
    {"FM perc", 0.40f, 0.50f, 0.20f, 0.40f, 0.40f, true, 0},
    {"Modal", 0.50f, 0.40f, 0.50f, 0.30f, 0.00f, true, 0},
    {"Shaker", 0.30f, 0.60f, 0.50f, 0.50f, 0.30f, false, 0},
}};

const ModelRow& row(Model m) {
    const auto i = static_cast<std::size_t>(m);
    // The enum has a fixed underlying type, so it can hold values beyond the models. A value of
    // 200 takes row 15, "Shaker", and does not read past the table.
    return model_rows[std::min(i, model_count - 1)];
}

// The starting kit, made once for the defaults of missing fields.
const BriskParams& start() {
    // Made on the first call; the language guarantees that threads arriving together wait for one
    // initialisation. Callers get a const reference and must copy it to change anything.
    static const BriskParams p = BriskParams::defaults();
    return p;
}

using json::RecordOf;

}  // namespace

std::string_view display_name(Model m) { return row(m).display; }

// Only the fields in the table differ by model; the others keep the member defaults of Pad, and
// the name stays unset for the caller to fill. OpenHat, for example, gives decay 0.45 and choke 1
// with level still at 0 dB.
Pad Pad::for_model(Model m) {
    Pad p;
    const ModelRow& r = row(m);
    p.model = m;
    p.decay = r.decay;
    p.tone = r.tone;
    p.snap = r.snap;
    p.color = r.color;
    p.sweep = r.sweep;
    p.poly = r.poly;
    p.choke = r.choke;
    return p;
}

// Brings len into 1 to step_count without changing it: 0 gives 1, 16 gives 16, 200 gives 32. The
// template argument is spelled out because len and step_count have different types.
std::size_t Lane::length() const { return std::clamp<std::size_t>(len, 1, step_count); }

void Lane::shift(std::int32_t s) {
    // The list may be shorter than the loop length after reading, so the rotation covers only the
    // steps that exist. An empty list gives 0 and returns below, before the remainder would divide
    // by zero.
    const std::size_t n = std::min(length(), steps.size());
    if (n <= 1) return;
    // The loop overwrites steps it still has to read from, so it reads from a copy.
    const std::vector<Step> copy(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(n));
    const auto sn = static_cast<std::int64_t>(n);
    for (std::int64_t i = 0; i < sn; ++i) {
        // The remainder of a negative number is negative in C++, hence the added sn and second
        // remainder. With four steps and s = 1, place 0 gets ((-1 % 4) + 4) % 4 = 3, so the last
        // step wraps to the front. The 64-bit i keeps i - s from overflowing even for the lowest
        // s.
        const std::int64_t from = (((i - s) % sn) + sn) % sn;
        steps[static_cast<std::size_t>(i)] = copy[static_cast<std::size_t>(from)];
    }
}

BriskParams BriskParams::defaults() {
    // The order of the pads. Tom fills two pads and FmKick none, so this is not the order of the
    // enum, and the fixed indices below depend on it.
    static constexpr std::array<Model, pad_count> kit{
        Model::Kick,   Model::Snare,   Model::Clap,  Model::ClosedHat, Model::OpenHat, Model::Tom,
        Model::Tom,    Model::Cymbal,  Model::Rim,   Model::Cowbell,   Model::Clave,   Model::Shaker,
        Model::FmPerc, Model::Modal,   Model::Zap,   Model::Noise};
    BriskParams p;
    p.pads.reserve(pad_count);
    for (Model m : kit) {
        Pad pad = Pad::for_model(m);
        pad.name = display_name(m);
        p.pads.push_back(std::move(pad));
    }
    // Pads 5 and 6 are the two Toms; the tuning sets them eight semitones apart.
    p.pads[5].tune = -5.0f;
    p.pads[6].tune = 3.0f;
    // Indexes without a check, which holds because a default Seq has sixteen lanes of 32 steps.
    auto on = [&](std::size_t lane, std::initializer_list<std::size_t> steps) {
        for (std::size_t s : steps) p.seq.lanes[lane].steps[s].on = true;
    };
    // Lanes 0, 1 and 3 stand at the places of Kick, Snare and ClosedHat above. At the default rate
    // of 1/16 and length of 16, the kick falls on beats 1 and 3, the snare on 2 and 4, and the hat
    // on every eighth.
    on(0, {0, 8});
    on(1, {4, 12});
    on(3, {0, 2, 4, 6, 8, 10, 12, 14});
    return p;
}

void BriskParams::sane() {
    // Extra pads are dropped and absent ones added as plain Pad{}, not as the pads of the starting
    // kit: a list of three gains thirteen unnamed Kick pads.
    pads.resize(pad_count);
    seq.lanes.resize(lane_count);
    for (Lane& l : seq.lanes) {
        l.steps.resize(step_count);
        // Stores the length that already applied, so the loop plays as before. The result is at
        // most 32 and fits the byte.
        l.len = static_cast<std::uint8_t>(l.length());
    }
}

// ------------------------------------------------------------- record layouts
// Every field may be missing and then takes the record type's default.

}  // namespace briskbeat

namespace sampler {

// Stands in the namespace of PadSend, where argument-dependent lookup finds it. The constraint
// accepts a const record for writing and a mutable one for reading.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, PadSend>
void describe(V& v, S& s) {
    // These defaults repeat the member initialisers of PadSend and must change together with them.
    v.def("bus", s.bus, std::uint64_t{0});
    v.def("level_db", s.level_db, 0.0f);
    v.def("on", s.on, true);
}

}  // namespace sampler

namespace briskbeat {

// The order of the fields is part of the format, since a record may also be read from an array by
// position. A field inserted in the middle would shift the later values of such an array.
template <class V, class S>
    requires RecordOf<S, Pad>
void describe(V& v, S& s) {
    // The defaults are those of a plain Pad, not of the model that was read: a pad with only
    // "model": "Snare" gets decay 0.5, not the 0.40 of the Snare row.
    static const Pad d{};
    v.def("model", s.model, d.model);
    v.def("name", s.name, d.name);
    v.def("level", s.level, d.level);
    v.def("pan", s.pan, d.pan);
    v.def("tune", s.tune, d.tune);
    v.def("decay", s.decay, d.decay);
    v.def("tone", s.tone, d.tone);
    v.def("snap", s.snap, d.snap);
    v.def("color", s.color, d.color);
    v.def("sweep", s.sweep, d.sweep);
    v.def("drive", s.drive, d.drive);
    v.def("crush", s.crush, d.crush);
    v.def("filter", s.filter, d.filter);
    v.def("reso", s.reso, d.reso);
    v.def("vel", s.vel, d.vel);
    v.def("choke", s.choke, d.choke);
    v.def("verb", s.verb, d.verb);
    v.def("delay", s.delay, d.delay);
    v.def("mute", s.mute, d.mute);
    v.def("poly", s.poly, d.poly);
    v.def("attack", s.attack, d.attack);
    v.def("transient", s.transient, d.transient);
    v.def("noise", s.noise, d.noise);
    v.def("ring", s.ring, d.ring);
    v.def("ring_hz", s.ring_hz, d.ring_hz);
    v.def("low", s.low, d.low);
    v.def("high", s.high, d.high);
    v.def("width", s.width, d.width);
    v.def("shape", s.shape, d.shape);
    v.def("sends", s.sends, d.sends);
    v.def("to_main", s.to_main, d.to_main);
    v.def("punch_send", s.punch_send, d.punch_send);
    v.def("tape_send", s.tape_send, d.tape_send);
}

template <class V, class S>
    requires RecordOf<S, Step>
void describe(V& v, S& s) {
    // Literals equal to the member initialisers of Step; a change to one side needs the same
    // change to the other.
    v.def("on", s.on, false);
    v.def("accent", s.accent, false);
    v.def("prob", s.prob, std::uint8_t{100});
    v.def("ratchet", s.ratchet, std::uint8_t{1});
}

template <class V, class S>
    requires RecordOf<S, Lane>
void describe(V& v, S& s) {
    // Missing steps become 32 steps that are off, while a list of three steps stays three until
    // sane fills it up.
    static const Lane d{};
    v.def("steps", s.steps, d.steps);
    v.def("len", s.len, d.len);
}

template <class V, class S>
    requires RecordOf<S, Seq>
void describe(V& v, S& s) {
    // A sequence without lanes gets sixteen empty ones. The groove of the starting kit appears
    // only when a kit lacks its whole "seq" field.
    static const Seq d{};
    v.def("on", s.on, d.on);
    v.def("rate", s.rate, d.rate);
    v.def("swing", s.swing, d.swing);
    v.def("accent", s.accent, d.accent);
    v.def("lanes", s.lanes, d.lanes);
}

template <class V, class S>
    requires RecordOf<S, Master>
void describe(V& v, S& s) {
    // Text that lacks the four effect switches reads with them on, as Master{} has them.
    static const Master d{};
    v.def("volume_db", s.volume_db, d.volume_db);
    v.def("punch", s.punch, d.punch);
    v.def("tape", s.tape, d.tape);
    v.def("verb_type", s.verb_type, d.verb_type);
    v.def("verb_size", s.verb_size, d.verb_size);
    v.def("verb", s.verb, d.verb);
    v.def("delay_div", s.delay_div, d.delay_div);
    v.def("delay_fb", s.delay_fb, d.delay_fb);
    v.def("delay", s.delay, d.delay);
    v.def("width", s.width, d.width);
    v.def("tune_all", s.tune_all, d.tune_all);
    v.def("decay_all", s.decay_all, d.decay_all);
    v.def("tone_all", s.tone_all, d.tone_all);
    v.def("drive_all", s.drive_all, d.drive_all);
    v.def("punch_on", s.punch_on, d.punch_on);
    v.def("tape_on", s.tape_on, d.tape_on);
    v.def("verb_on", s.verb_on, d.verb_on);
    v.def("delay_on", s.delay_on, d.delay_on);
    v.def("punch_ret", s.punch_ret, d.punch_ret);
    v.def("tape_ret", s.tape_ret, d.tape_ret);
}

template <class V, class S>
    requires RecordOf<S, BriskParams>
void describe(V& v, S& s) {
    // Takes the starting kit because BriskParams{} has no pads at all; a kit text without "pads"
    // thus still gets sixteen.
    const BriskParams& d = start();
    v.def("pads", s.pads, d.pads);
    v.def("seq", s.seq, d.seq);
    v.def("master", s.master, d.master);
    v.def("base_note", s.base_note, d.base_note);
    v.def("preset", s.preset, d.preset);
}

namespace {

// Reads into a fresh record of the type's defaults, so that a null real
// stays at its default and a failed read leaves `v` as it was.
template <class T>
void read_fresh(json::In& in, T& v, T fresh) {
    json::read_record(in, fresh);
    v = std::move(fresh);
}

}  // namespace

void BriskParams::serialize(json::Out& o) const { json::write_record(o, *this); }

void json_write(json::Out& o, const BriskParams& v) { json::write_record(o, v); }
// The last parameter of read_fresh is taken by value, so reading fills a copy and the shared
// starting kit stays as it is.
void json_read(json::In& in, BriskParams& v) { read_fresh(in, v, start()); }
void json_write(json::Out& o, const Pad& v) { json::write_record(o, v); }
void json_read(json::In& in, Pad& v) { read_fresh(in, v, Pad{}); }
void json_write(json::Out& o, const Seq& v) { json::write_record(o, v); }
void json_read(json::In& in, Seq& v) { read_fresh(in, v, Seq{}); }
void json_write(json::Out& o, const Lane& v) { json::write_record(o, v); }
void json_read(json::In& in, Lane& v) { read_fresh(in, v, Lane{}); }
void json_write(json::Out& o, const Step& v) { json::write_record(o, v); }
void json_read(json::In& in, Step& v) { read_fresh(in, v, Step{}); }
void json_write(json::Out& o, const Master& v) { json::write_record(o, v); }
void json_read(json::In& in, Master& v) { read_fresh(in, v, Master{}); }

BriskParams read_params(json::In& in) {
    BriskParams p;
    // What p holds beforehand does not matter, since json_read replaces it whole; an error passes
    // through to the caller as an exception.
    json_read(in, p);
    return p;
}
Pad read_pad(json::In& in) {
    Pad p;
    json_read(in, p);
    return p;
}
Seq read_seq(json::In& in) {
    Seq s;
    json_read(in, s);
    return s;
}
Master read_master(json::In& in) {
    Master m;
    json_read(in, m);
    return m;
}
Model read_model(json::In& in) {
    Model m = Model::Kick;
    // A Model is a single name and not a record, so it goes to the codec directly, without
    // describe or read_fresh.
    json::Codec<Model>::read(in, m);
    return m;
}

std::string to_json(const BriskParams& v, bool pretty) { return record_text::to_json(v, pretty); }

// Success does not mean that the lists have their fixed sizes; load_key, for one, calls sane on
// the result before handing it out.
std::string parse_params(std::string_view text, BriskParams& out) { return record_text::parse(text, out); }

}  // namespace briskbeat
