/*
 * Gives the BriskAir record its JSON form, its one-line summary and the per-model name and note
 * range. One field list, describe, drives both writing and reading, so the two directions cannot
 * drift apart. Text entry points go through the record_text helpers, while the stream entry points
 * call the json record functions directly.
 */
#include "instruments/brisk_air/params.hpp"
#include "instruments/common/record_text.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "json/codec.hpp"

// These specializations tie each enum to its word list from the header, where the words stand in
// enumerator order; reordering one without the other would change the meaning of saved files.
template <>
struct json::EnumNames<briskair::Wind> {
    static constexpr const char* name = "Wind";
    static constexpr const auto& values = briskair::wind_names;
};
template <>
struct json::EnumNames<briskair::BreathCtl> {
    static constexpr const char* name = "BreathCtl";
    static constexpr const auto& values = briskair::breath_ctl_names;
};
template <>
struct json::EnumNames<briskair::PlayMode> {
    static constexpr const char* name = "PlayMode";
    static constexpr const auto& values = briskair::play_mode_names;
};

namespace briskair {

namespace {

struct WindRow {
    const char* display;
    Range range;
};

// Indexed by the value of Wind, so the rows must keep the enumerators' order: Clarinet is 7 and
// finds the eighth row, with notes 50 to 91.
constexpr std::array<WindRow, wind_count> wind_rows{{
    {"Flute", {60, 96}},      {"Alto flute", {55, 91}}, {"Piccolo", {74, 108}},  {"Recorder", {65, 98}},
    {"Pan pipes", {55, 91}},  {"Vessel", {60, 89}},     {"End-blown", {55, 88}}, {"Clarinet", {50, 91}},
    {"Bass clar.", {34, 79}}, {"Oboe", {58, 91}},       {"Soprano", {56, 89}},   {"Alto sax", {49, 82}},
    {"Tenor sax", {44, 77}},  {"Baritone", {36, 70}},   {"Trumpet", {52, 86}},   {"Flugel", {50, 82}},
    {"Trombone", {40, 74}},   {"Horn", {34, 79}},       {"Tuba", {26, 60}},
}};

const WindRow& row(Wind w) {
    const auto i = static_cast<std::size_t>(w);
    // A value of 19 or more falls back to row 0, the flute, instead of reading past the table.
    return wind_rows[i < wind_count ? i : 0];
}

}  // namespace

Range range(Wind w) { return row(w).range; }
std::string_view display_name(Wind w) { return row(w).display; }

// S may be const when writing and mutable when reading; the constraint strips const and keeps this
// template from matching other types.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, BriskAirParams>
void describe(V& v, S& s) {
    // Built once and shared by later calls. It supplies the default for each field, so the
    // initializers in the struct are the one place where defaults are set. The order of the calls
    // below is the order of fields in the file, which the array form of a record depends on.
    static const BriskAirParams d{};
    v.def("patch", s.patch, d.patch);
    v.def("model", s.model, d.model);
    v.def("breath", s.breath, d.breath);
    v.def("embouchure", s.embouchure, d.embouchure);
    v.def("tone", s.tone, d.tone);
    v.def("noise", s.noise, d.noise);
    v.def("growl", s.growl, d.growl);
    v.def("flutter", s.flutter, d.flutter);
    v.def("attack_ms", s.attack_ms, d.attack_ms);
    v.def("tongue", s.tongue, d.tongue);
    v.def("release_ms", s.release_ms, d.release_ms);
    v.def("vel_sens", s.vel_sens, d.vel_sens);
    v.def("breath_ctl", s.breath_ctl, d.breath_ctl);
    v.def("vib_depth", s.vib_depth, d.vib_depth);
    v.def("vib_rate", s.vib_rate, d.vib_rate);
    v.def("vib_delay", s.vib_delay, d.vib_delay);
    v.def("vib_breath", s.vib_breath, d.vib_breath);
    v.def("scoop", s.scoop, d.scoop);
    v.def("scoop_ms", s.scoop_ms, d.scoop_ms);
    v.def("fall", s.fall, d.fall);
    v.def("mode", s.mode, d.mode);
    v.def("legato", s.legato, d.legato);
    v.def("glide_ms", s.glide_ms, d.glide_ms);
    v.def("players", s.players, d.players);
    v.def("spread", s.spread, d.spread);
    v.def("width", s.width, d.width);
    v.def("octave", s.octave, d.octave);
    v.def("bright", s.bright, d.bright);
    v.def("low_cut", s.low_cut, d.low_cut);
    v.def("room", s.room, d.room);
    v.def("room_size", s.room_size, d.room_size);
    v.def("volume_db", s.volume_db, d.volume_db);
}

void BriskAirParams::serialize(json::Out& o) const { json::write_record(o, *this); }

// Appends words to the model name in a fixed order. The Sax Section factory sound, with three
// players and scoop 0.5, reads "Alto sax · Section ×3 · Scoop".
std::string BriskAirParams::detail() const {
    std::string out(display_name(model));
    auto word = [&](std::string_view w) {
        out += " \u00B7 ";
        out += w;
    };
    if (mode == PlayMode::Section) {
        // Players are limited for display only: a section with 0 shows ×1 and one with 9 shows ×4,
        // while the stored value stays as it is.
        const unsigned count = players == 0 ? 1u : std::min<unsigned>(players, 4);
        word("Section \u00D7" + std::to_string(count));
    } else if (players >= 2) {
        // Outside section mode a single player, or zero, adds no word.
        word("\u00D7" + std::to_string(std::min<unsigned>(players, 4)));
    }
    // Amounts up to and including 0.05 count as not in use and are left out.
    if (growl > 0.05f) word("Growl");
    if (flutter > 0.05f) word("Flutter");
    if (scoop > 0.05f) word("Scoop");
    if (fall > 0.05f) word("Fall");
    return out;
}

void json_write(json::Out& o, const BriskAirParams& v) { json::write_record(o, v); }

void json_read(json::In& in, BriskAirParams& v) {
    // Read into a fresh default record, so that a null real stays at its
    // default and a failed read leaves `v` as it was.
    BriskAirParams fresh;
    json::read_record(in, fresh);
    v = std::move(fresh);
}

BriskAirParams read_params(json::In& in) {
    BriskAirParams p;
    json_read(in, p);
    return p;
}

std::string to_json(const BriskAirParams& v, bool pretty) { return record_text::to_json(v, pretty); }

std::string parse_params(std::string_view text, BriskAirParams& out) { return record_text::parse(text, out); }

}  // namespace briskair
