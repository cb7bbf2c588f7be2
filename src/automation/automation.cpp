/*
 * Defines how points, patterns and lanes are stored as JSON, and answers two questions about a
 * lane's target. Each describe() lists a record's members once, and the json_write and json_read
 * overloads pass the record to the codec, which works from that list.
 */
#include "automation/automation.hpp"

#include "json/codec.hpp"

// The names follow the order of Shape's enumerators; keep the two in step.
template <>
struct json::EnumNames<automation::Shape> {
    static constexpr const char* name = "Shape";
    static constexpr std::array<const char*, 7> values{"Sine", "Triangle", "SawUp", "SawDown",
                                                       "Square", "Random", "Steps"};
};
template <>
struct json::VariantName<automation::Target> {
    static constexpr const char* name = "Target";
};

namespace automation {

const char* target_name(const Target& t) {
    // The tag is a static constant, so the pointer outlives the target.
    return std::visit([](const auto& a) { return std::remove_cvref_t<decltype(a)>::tag; }, t);
}

bool is_synth_target(const Target& t) {
    const std::size_t i = t.index();
    // Relies on the synth targets being adjacent in Target: indices 5 to 12, which takes in
    // SynthFx (10) but not Fx (14).
    return i >= Target(SynthCutoff{}).index() && i <= Target(SynthVolume{}).index();
}

// Dropping const lets one member list serve both the const record being written and the mutable
// one being read.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Point>
void describe(V& v, S& s) {
    v.req("t", s.t);
    v.req("v", s.v);
    v.def("curve", s.curve, 0.0f);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Pattern>
void describe(V& v, S& s) {
    // These defaults repeat Pattern's member initialisers; change both together.
    v.def("id", s.id, std::uint64_t{0});
    v.def("start", s.start, std::int64_t{0});
    v.def("len", s.len, std::int64_t{0});
    v.def("shape", s.shape, Shape::Sine);
    v.def("cycle", s.cycle, 1.0);
    v.def("phase", s.phase, 0.0f);
    v.def("depth", s.depth, 0.6f);
    v.def("center", s.center, 0.5f);
    v.def("curve", s.curve, 0.0f);
    v.def("random", s.random, 0.0f);
    v.def("seed", s.seed, std::uint32_t{1});
    v.def("width", s.width, 0.5f);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Lane>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.req("target", s.target);
    v.def("on", s.on, true);
    v.req("points", s.points);
    v.def("patterns", s.patterns, std::vector<Pattern>{});
    v.def("info", s.info, std::optional<params::Info>{});
}

void json_write(json::Out& o, const Point& v) { json::write_record(o, v); }
void json_read(json::In& in, Point& v) { json::read_record(in, v); }
void json_write(json::Out& o, const Pattern& v) { json::write_record(o, v); }
void json_read(json::In& in, Pattern& v) { json::read_record(in, v); }
void json_write(json::Out& o, const Lane& v) { json::write_record(o, v); }
void json_read(json::In& in, Lane& v) {
    // held isn't in the member list, so reading into a reused lane would otherwise keep its old
    // value.
    v.held.reset();
    json::read_record(in, v);
}

}  // namespace automation
