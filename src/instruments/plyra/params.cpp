/*
 * Maps the sampler's settings to and from JSON by a single field list per record. Each `describe`
 * is a template over the visitor and the record, so reading and writing share the same keys and
 * defaults and cannot drift apart.
 */
#include "instruments/plyra/params.hpp"
#include "instruments/common/record_text.hpp"

#include <type_traits>
#include <utility>

#include "json/codec.hpp"

namespace sampler {

namespace {

using json::RecordOf;

}  // namespace

template <class V, class S>
    requires RecordOf<S, SampLfo>
void describe(V& v, S& s) {
    // Defaults come from a fresh record, so changing an initialiser in the struct also changes
    // what a missing key reads as.
    static const SampLfo d{};
    v.def("shape", s.shape, d.shape);
    v.def("rate", s.rate, d.rate);
    v.def("sync", s.sync, d.sync);
    v.def("div", s.div, d.div);
    v.def("pitch", s.pitch, d.pitch);
    v.def("cutoff", s.cutoff, d.cutoff);
    v.def("amp", s.amp, d.amp);
    v.def("pan", s.pan, d.pan);
    v.def("fade", s.fade, d.fade);
}

// Everything from `root` to `volume_db` must be given; the rest takes its
// default when missing.
template <class V, class S>
    requires RecordOf<S, SamplerParams>
void describe(V& v, S& s) {
    // A missing source reads as no sample. The keys are the stored form: renaming a required one
    // makes existing texts fail to supply it.
    v.def("source", s.source, std::optional<std::uint64_t>{});
    v.req("root", s.root);
    v.req("tune", s.tune);
    v.req("start", s.start);
    v.req("end", s.end);
    v.req("loop_on", s.loop_on);
    v.req("loop_start", s.loop_start);
    v.req("loop_end", s.loop_end);
    v.req("xfade", s.xfade);
    v.req("reverse", s.reverse);
    v.req("aenv", s.aenv);
    v.req("cutoff", s.cutoff);
    v.req("reso", s.reso);
    v.req("env_amt", s.env_amt);
    v.req("fenv", s.fenv);
    v.req("vel_amp", s.vel_amp);
    v.req("mono", s.mono);
    v.req("glide", s.glide);
    v.req("volume_db", s.volume_db);
    // From here the scalar defaults are spelled out, so they stay put when the struct's own
    // initialisers change.
    v.def("mode", s.mode, synth::FilterMode::Lp12);
    v.def("drive", s.drive, 0.0f);
    v.def("key_track", s.key_track, 0.0f);
    v.def("vel_filter", s.vel_filter, 0.0f);
    v.def("vel_start", s.vel_start, 0.0f);
    v.def("lfo", s.lfo, SampLfo{});
    v.def("quality", s.quality, std::uint8_t{1});
    v.def("patch", s.patch, std::string{});
}


// A member left out of `describe` is neither written nor read back.
void json_write(json::Out& o, const SamplerParams& v) { json::write_record(o, v); }
void json_read(json::In& in, SamplerParams& v) { record_text::read_fresh(in, v); }
void json_write(json::Out& o, const SampLfo& v) { json::write_record(o, v); }
void json_read(json::In& in, SampLfo& v) { record_text::read_fresh(in, v); }

std::string to_json(const SamplerParams& v, bool pretty) { return record_text::to_json(v, pretty); }

std::string from_json(std::string_view text, SamplerParams& out) { return record_text::parse(text, out); }

}  // namespace sampler
