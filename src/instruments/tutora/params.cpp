/*
 * Converts the settings and their zone edits to and from JSON through one field list per record,
 * and derives from them the key of the program to play. Zone edits sit in an unsorted vector that
 * is searched from the front, so both lookups agree on the first match if a region occurs twice.
 */
#include "instruments/tutora/params.hpp"
#include "instruments/common/record_text.hpp"

#include <type_traits>

#include "json/codec.hpp"

namespace tutora {

namespace {
using json::RecordOf;
}  // namespace

// The names given here are the keys in saved files, so renaming a C++ member is harmless as long
// as its string stays.
template <class V, class S>
    requires RecordOf<S, ZoneEdit>
void describe(V& v, S& s) {
    // These defaults are written out by hand and have to match the initialisers in ZoneEdit.
    v.def("region", s.region, std::uint32_t{0});
    v.def("tune", s.tune, 0.0f);
    v.def("gain_db", s.gain_db, 0.0f);
    v.def("pan", s.pan, 0.0f);
    v.def("start_ms", s.start_ms, 0.0f);
}

template <class V, class S>
    requires RecordOf<S, TutoraParams>
void describe(V& v, S& s) {
    // Takes the defaults from the struct's own initialisers, so each is stated in one place:
    // polyphony's 96 comes from the header, not from a second number here.
    static const TutoraParams d{};
    v.def("path", s.path, d.path);
    v.def("bank", s.bank, d.bank);
    v.def("program", s.program, d.program);
    v.def("name", s.name, d.name);
    v.def("gain_db", s.gain_db, d.gain_db);
    v.def("transpose", s.transpose, d.transpose);
    v.def("tune_cents", s.tune_cents, d.tune_cents);
    v.def("velocity", s.velocity, d.velocity);
    v.def("curve", s.curve, d.curve);
    v.def("release", s.release, d.release);
    v.def("attack", s.attack, d.attack);
    v.def("tone", s.tone, d.tone);
    v.def("width", s.width, d.width);
    v.def("release_samples", s.release_samples, d.release_samples);
    v.def("round_robin", s.round_robin, d.round_robin);
    v.def("pedal", s.pedal, d.pedal);
    v.def("polyphony", s.polyphony, d.polyphony);
    v.def("bend_range", s.bend_range, d.bend_range);
    v.def("quality", s.quality, d.quality);
    v.def("env_mode", s.env_mode, d.env_mode);
    v.def("aenv", s.aenv, d.aenv);
    v.def("fmode", s.fmode, d.fmode);
    v.def("cutoff", s.cutoff, d.cutoff);
    v.def("reso", s.reso, d.reso);
    v.def("env_amt", s.env_amt, d.env_amt);
    v.def("key_track", s.key_track, d.key_track);
    v.def("vel_filter", s.vel_filter, d.vel_filter);
    v.def("fenv", s.fenv, d.fenv);
    v.def("lfo", s.lfo, d.lfo);
    v.def("lfo_wheel", s.lfo_wheel, d.lfo_wheel);
    v.def("dynamics", s.dynamics, d.dynamics);
    v.def("expression", s.expression, d.expression);
    v.def("pedal_noise", s.pedal_noise, d.pedal_noise);
    v.def("zones", s.zones, d.zones);
    v.def("ks_pick", s.ks_pick, d.ks_pick);
    v.def("ks_seq", s.ks_seq, d.ks_seq);
    v.def("preset", s.preset, d.preset);
}

std::string TutoraParams::key() const {
    // Only ASCII letters can lower-case into ".sf2", so the last four bytes
    // are compared without regard to ASCII case.
    bool sf2 = false;
    // The length test comes first because size() is unsigned: for a shorter path, size() - 4 would
    // wrap to a huge offset and substr would throw.
    if (path.size() >= 4) {
        const std::string_view tail = std::string_view(path).substr(path.size() - 4);
        auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        sf2 = low(tail[0]) == '.' && low(tail[1]) == 's' && low(tail[2]) == 'f' && tail[3] == '2';
    }
    // Bank and program are left out for other files, so settings that differ just in those share
    // one program. "/a/Piano.SF2" with bank 0 and program 5 gives "/a/Piano.SF2#0:5", with the
    // path's case kept, while "/a/piano.sfz" stays as it is.
    if (!sf2) return path;
    return path + "#" + std::to_string(bank) + ":" + std::to_string(program);
}

ZoneEdit& TutoraParams::zone_mut(std::uint32_t region) {
    for (ZoneEdit& z : zones)
        if (z.region == region) return z;
    // Appending may move the whole vector, so references and pointers from earlier calls to
    // zone_mut or zone must not be used after this.
    zones.push_back(ZoneEdit{region});
    return zones.back();
}

// The pointer leads into `zones` and lasts until that vector is changed or the record is destroyed
// or assigned.
const ZoneEdit* TutoraParams::zone(std::uint32_t region) const {
    for (const ZoneEdit& z : zones)
        if (z.region == region) return &z;
    return nullptr;
}

void json_write(json::Out& o, const TutoraParams& v) { json::write_record(o, v); }
void json_read(json::In& in, TutoraParams& v) { record_text::read_fresh(in, v); }
void json_write(json::Out& o, const ZoneEdit& v) { json::write_record(o, v); }
void json_read(json::In& in, ZoneEdit& v) { record_text::read_fresh(in, v); }

std::string to_json(const TutoraParams& v, bool pretty) { return record_text::to_json(v, pretty); }

std::string from_json(std::string_view text, TutoraParams& out) { return record_text::parse(text, out); }

}  // namespace tutora
