// The mixer's arithmetic: fader law, value texts, the EQ's and the
// compressor's curves, the order of the channels and the add-effect menu.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "model/catalogue.hpp"
#include "ui/fx/kinds.hpp"
#include "ui/instruments/kinds.hpp"
#include "ui/mixer/mixer.hpp"

namespace mixer {

// Two straight pieces meet at -24 dB: 36 dB over the lowest quarter, then 30 dB over the rest, so
// 0 dB gives 24 * 0.75 / 30 + 0.25 = 0.85.
float fader_pos(float db) {
    // Written as a negated comparison so that NaN lands at the bottom together with -60 and below.
    if (!(db > -60.0f)) return 0.0f;
    if (db < -24.0f) return (db + 60.0f) * 0.25f / 36.0f;
    // Levels above +6 dB stay at the top of the travel.
    return std::min((db + 24.0f) * 0.75f / 30.0f + 0.25f, 1.0f);
}

// Uses the same two pieces as fader_pos, solved for the level: 0.25 * 144 is the 36 dB of the
// lower piece, and 0.85 gives -24 + 30 * 0.6 / 0.75 = 0 dB. A change to one law must be made in
// the other, or a fader would jump when its level is read back.
float fader_db(float pos) {
    float db = 0;
    // NaN takes this branch too, which matters because the clamp below would let it through.
    if (!(pos > 0.0f)) db = -60.0f;
    else if (pos < 0.25f) db = -60.0f + 144.0f * pos;
    else db = -24.0f + 30.0f * (pos - 0.25f) / 0.75f;
    return std::clamp(db, -60.0f, 6.0f);
}

std::string pan_fmt(float pan) {
    // Below half a percent the number would round to zero, so the text is the centre mark instead
    // of "0L" or "0R".
    if (std::fabs(pan) < 0.005f) return "C";
    char b[16];
    std::snprintf(b, sizeof b, "%.0f%s", double(std::fabs(pan) * 100.0f), pan < 0 ? "L" : "R");
    return b;
}

std::string hz_fmt(float hz) {
    char b[24];
    // Whole hertz below 1000, then one decimal in kilohertz: 1234 reads "1.2 kHz".
    if (hz < 1000.0f) std::snprintf(b, sizeof b, "%.0f Hz", double(hz));
    else std::snprintf(b, sizeof b, "%.1f kHz", double(hz) / 1000.0);
    return b;
}

std::string db_fmt(float db) {
    // The cut lies slightly above the -60 floor of the fader law, so a level that is only nearly
    // at the bottom also reads as silence.
    if (db <= -59.9f) return "-inf";
    char b[16];
    std::snprintf(b, sizeof b, "%.1f", double(db));
    return b;
}

std::string send_level_text(float db) {
    // Unlike db_fmt this treats NaN as silence, and it prints the sign and the unit.
    if (!(db > -59.9f)) return "-inf";
    char b[24];
    std::snprintf(b, sizeof b, "%+.1f dB", double(db));
    return b;
}

// ---- the channel compressor's controls

namespace {

// The format must hold exactly one conversion that takes a double, since it goes straight to
// snprintf. Text beyond 31 bytes is cut off.
std::string knob_fmt(const char* f, double v) {
    char b[32];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
std::string percent_text(float v) { return knob_fmt("%.0f%%", double(v) * 100.0); }

}  // namespace

const std::vector<CompMode>& comp_modes() {
    // Built at the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::vector<CompMode> modes = {
        {comp::Mode::Clean, "Clean", "Transparent and exact. True-peak detection with a hold, no colour."},
        {comp::Mode::Vca, "VCA", "Punchy and precise. Fast RMS detection, a touch of colour."},
        {comp::Mode::Bus, "Bus", "Glue for groups and the mix. Smooth RMS, a soft knee and a release that follows the music."},
        {comp::Mode::Fet, "FET", "Fast and aggressive, with bite. Feedback topology, very fast attack, harmonic colour."},
        {comp::Mode::Opto, "Opto", "Slow and smooth, for vocals and bass. A two-stage release: quick after a peak, long after a phrase."},
        {comp::Mode::VariMu, "Vari-Mu", "Thick and gentle. The ratio grows with level (Knee sets how gradually), warm even harmonics."},
    };
    return modes;
}

const std::vector<CompKnob>& comp_knobs() {
    using C = comp::Comp;
    // Each row ties a range and a text function to a member pointer, so one loop can draw and edit
    // every knob on any Comp. The lambdas capture nothing, which lets them convert to the plain
    // function pointer in CompKnob. Where an end of the range means "not in use" the text says
    // "Off", as Range does from 59.95 up; Attack changes unit below 1 ms, so 0.02 reads "20 µs".
    static const std::vector<CompKnob> knobs = {
        {"ch", "SC HPF", &C::sc_hpf_hz, 0, 2000, 0, 0, [](float v) { return v < 1 ? std::string("Off") : knob_fmt("%.0f Hz", double(v)); }},
        {"cp", "SC LPF", &C::sc_lpf_hz, 0, 20000, 0, 0, [](float v) { return v < 1 ? std::string("Off") : hz_fmt(v); }},
        {"cbf", "Bell", &C::sc_bell_hz, 40, 16000, 3000, 0, [](float v) { return hz_fmt(v); }},
        {"cbg", "Bell dB", &C::sc_bell_db, -18, 18, 0, 0,
         [](float v) { return std::fabs(v) <= 0.05f ? std::string("Off") : knob_fmt("%+.1f", double(v)); }},
        {"ct", "Thresh", &C::threshold_db, -60, 0, -18, 1, send_level_text},
        {"cr", "Ratio", &C::ratio, 1, 20, 3, 1, [](float v) { return knob_fmt("%.1f:1", double(v)); }},
        {"ck", "Knee", &C::knee_db, 0, 24, 6, 1, [](float v) { return knob_fmt("%.1f dB", double(v)); }},
        {"ca", "Attack", &C::attack_ms, 0.02f, 200, 10, 1,
         [](float v) { return v < 1 ? knob_fmt("%.0f \u00B5s", double(v) * 1000.0) : knob_fmt("%.1f ms", double(v)); }},
        {"cl", "Release", &C::release_ms, 5, 3000, 120, 1, [](float v) { return knob_fmt("%.0f ms", double(v)); }},
        {"cm", "Makeup", &C::makeup_db, -12, 24, 0, 1, send_level_text},
        {"ci", "Input", &C::input_db, -24, 24, 0, 2, send_level_text},
        {"cg", "Range", &C::range_db, 0, 60, 60, 2, [](float v) { return v >= 59.95f ? std::string("Off") : knob_fmt("%.1f dB", double(v)); }},
        {"clk", "Look", &C::lookahead_ms, 0, 10, 0, 2, [](float v) { return v < 0.05f ? std::string("Off") : knob_fmt("%.1f ms", double(v)); }},
        {"cln", "Link", &C::link, 0, 1, 1, 2, percent_text},
        {"cx", "Mix", &C::mix, 0, 1, 1, 2, percent_text},
        {"cd", "Drive", &C::drive, 0, 1, 0, 2, percent_text},
    };
    return knobs;
}

// The labels are built for a list; the pair of track id and optional pad is what identifies a
// source, and sidechain_text matches on that pair.
std::vector<KeySource> sidechain_sources(const model::Project& p, std::optional<std::uint64_t> exclude) {
    static const char* const notes[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::vector<KeySource> out;
    for (const auto& t : p.tracks) {
        if (exclude && t.id == *exclude) continue;
        // The whole track comes first, with no pad, so the pads that may follow appear beneath it.
        out.push_back({t.id, std::nullopt, t.name});
        if (!t.instrument) continue;
        const instrument::InstrumentKind* kind = t.instrument->entry();
        if (!kind || !kind->ops->pad_send_buses) continue;  // not a drum kit
        const std::vector<params::Element> pads = params::inst_elements(*t.instrument);
        const bool by_note = instrument_ui::pads_by_note(t.instrument->kind());
        // The pad number is stored in eight bits, so the list ends after index 255.
        for (std::size_t n = 0; n < pads.size() && n < 256; ++n) {
            std::string label = pads[n].name;
            if (by_note) {
                // Only kits laid out by note leave out empty pads. The index n still counts them,
                // so a pad keeps its number and its note whatever its neighbours hold.
                if (!pads[n].present) continue;
                // Pad 0 is C-2 and each octave takes twelve pads: pad 38 has 38 % 12 = 2 and 38 /
                // 12 - 2 = 1, which reads "D1".
                const std::string note = notes[n % 12] + std::to_string(int(n / 12) - 2);
                // A pad without a name shows its note alone, without brackets.
                label = label.empty() ? note : label + " (" + note + ")";
            }
            out.push_back({t.id, std::uint8_t(n), "    " + t.name + " \u00B7 " + label});
        }
    }
    return out;
}

// Track and pad must both match, so a key pad that is no longer in the list also reads "Missing
// track", even while its track exists.
std::string sidechain_text(const std::vector<KeySource>& sources, const comp::Comp& c) {
    if (!c.sidechain) return "None (own signal)";
    for (const KeySource& s : sources)
        if (s.track == *c.sidechain && s.pad == c.sc_pad) {
            // Skips the indent that sidechain_sources puts before pads. A label with nothing but
            // spaces gives an empty text, because substr must not be called with npos.
            const std::size_t at = s.label.find_first_not_of(' ');
            return at == std::string::npos ? std::string() : s.label.substr(at);
        }
    return "Missing track";
}

std::vector<double> eq_response_db(const eq::Eq& e, double sample_rate, const std::vector<double>& hz) {
    std::vector<double> out(hz.size(), 0.0);
    // The sections are designed at this rate and w below is measured against it; both must use the
    // same one or the curve shifts along the frequency axis. At 48 kHz with hq set both work at 96
    // kHz.
    const double rate = e.hq ? sample_rate * 2.0 : sample_rate;
    std::vector<eq::Section> secs;
    for (const auto& b : e.bands) {
        const bool filter = b.kind == eq::Kind::HighPass || b.kind == eq::Kind::LowPass;
        // High-pass and low-pass filters shape the sound whatever their db holds, so only shelves
        // and bells are skipped at 0 dB.
        if (!b.on || (!filter && b.db == 0.0f)) continue;
        // The product below runs over the sections of all bands, so it counts on each call adding
        // to secs and not replacing what is there.
        eq::band_sections(b.kind, b.slope, secs, rate, b.hz, b.db, b.q);
    }
    for (std::size_t i = 0; i < hz.size(); ++i) {
        const double w = 2.0 * M_PI * hz[i] / rate;
        // z1 is a delay of one sample at this frequency and z2 a delay of two; putting them into a
        // section's transfer function gives its complex gain there.
        const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
        double m = 1.0;
        // The sections run one after another, so their magnitudes multiply. The 1.0 in the
        // denominator means that the coefficients are already divided by a0.
        for (const auto& s : secs) m *= std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
        // The floor of 1e-9, or -180 dB, keeps a perfect notch from giving minus infinity. With no
        // sections m stays 1 and the curve is a flat line at out_db.
        out[i] = double(e.out_db) + 20.0 * std::log10(std::max(m, 1e-9));
    }
    return out;
}

std::string band_label(std::size_t k, eq::Kind kind) {
    switch (kind) {
    case eq::Kind::HighPass: return "HP";
    case eq::Kind::LowShelf: return "LS";
    case eq::Kind::HighShelf: return "HS";
    case eq::Kind::LowPass: return "LP";
    case eq::Kind::Bell: break;
    }
    // Places 0 and 1 both give "0"; the test for 0 keeps the unsigned subtraction from wrapping
    // round. A bell at place 2 reads "1".
    return std::to_string(k == 0 ? 0 : k - 1);
}

gui::Rgba band_colour(std::size_t i) {
    static constexpr std::uint32_t colours[8] = {0xA0A0AA, 0x6EAAFF, 0x5AD2C8, 0x82DC78, 0xEBD250, 0xFFA050, 0xF06E96, 0xBE8CFF};
    const std::uint32_t c = colours[i % 8];
    // Unpacks red, green and blue from the high byte down, the narrowing casts dropping the bits
    // above: 0x6EAAFF becomes 110, 170, 255, fully opaque.
    return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), 255};
}

// Works as eq_response_db does, with the sections of one band. Because gains in dB add, the bands'
// curves plus out_db sum to the total curve, except where the floor takes hold; a change to the
// filter arithmetic belongs in both.
std::vector<double> band_response_db(const eq::Eq& e, std::size_t band, double sample_rate, const std::vector<double>& hz) {
    // A place past the last band gives the same empty result as an idle band, so callers must test
    // for empty before indexing by frequency.
    if (band >= e.bands.size()) return {};
    const eq::Band& b = e.bands[band];
    const bool filter = b.kind == eq::Kind::HighPass || b.kind == eq::Kind::LowPass;
    if (!b.on || (!filter && b.db == 0.0f)) return {};
    const double rate = e.hq ? sample_rate * 2.0 : sample_rate;
    std::vector<eq::Section> secs;
    eq::band_sections(b.kind, b.slope, secs, rate, b.hz, b.db, b.q);
    std::vector<double> out(hz.size(), 0.0);
    for (std::size_t i = 0; i < hz.size(); ++i) {
        const double w = 2.0 * M_PI * hz[i] / rate;
        const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
        double m = 1.0;
        for (const auto& s : secs) m *= std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
        out[i] = 20.0 * std::log10(std::max(m, 1e-9));
    }
    return out;
}

bool eq_active(const eq::Eq& e) {
    if (!e.on) return false;
    // An output gain alone changes the sound, so it counts even when no band does anything.
    if (e.out_db != 0) return true;
    return std::any_of(e.bands.begin(), e.bands.end(), [](const eq::Band& b) {
        return b.on && (b.kind == eq::Kind::HighPass || b.kind == eq::Kind::LowPass || b.db != 0);
    });
}

std::vector<gui::Vec2> eq_thumb_curve(const gui::Rect& r, const eq::Eq& e, double sample_rate) {
    if (!eq_active(e)) return {};
    // N counts the intervals, so there are N + 1 points and both ends of the range get one.
    constexpr int N = 60;
    std::vector<double> hz(N + 1);
    // Equal steps in the logarithm give each octave the same width; the middle point, j = 30,
    // falls at about 632 Hz.
    for (int j = 0; j <= N; ++j)
        hz[std::size_t(j)] = double(std::exp(std::log(20.0f) + (std::log(20000.0f) - std::log(20.0f)) * float(j) / float(N)));
    const std::vector<double> db = eq_response_db(e, sample_rate, hz);
    const float left = r.min.x + 4, right = r.max.x - 4, top = r.min.y + 3, bottom = r.max.y - 3;
    const float mid = (top + bottom) / 2, half = (bottom - top) / 2;
    std::vector<gui::Vec2> pts;
    pts.reserve(N + 1);
    for (int j = 0; j <= N; ++j) {
        // Levels beyond 18 dB either way run along the edge of the thumbnail and do not leave it.
        const float g = std::clamp(float(db[std::size_t(j)]) / 18.0f, -1.0f, 1.0f);
        // y grows downwards, so a boost is subtracted from the middle: +9 dB gives g = 0.5 and
        // lies halfway between the middle and the top.
        pts.push_back({left + (right - left) * float(j) / float(N), mid - half * g});
    }
    return pts;
}

double comp_curve_db(const comp::Comp& c, double in_db) {
    // The input gain comes before the curve, so it moves the signal against the threshold, while
    // the make-up only shifts the result.
    const double v = in_db + double(c.input_db);
    // static_gr is a gain in dB, negative when it reduces. Automatic gain gives back half of what
    // a 0 dB input loses: a reduction of -12 adds 6 dB.
    const double makeup = double(c.makeup_db) + (c.auto_gain ? -0.5 * c.static_gr(0.0) : 0.0);
    return std::max(v + c.static_gr(v) + makeup, -60.0);
}

// With 4 tracks and 2 buses the buses are 4 and 5 and the master is 6. A node that is gone gives
// SIZE_MAX, which callers must test before indexing. Automation and folder tracks are counted here
// although they have no strip, so this is not a position in strips_of.
std::size_t channel_index(const model::Project& p, const model::Node& n) {
    if (const auto* t = std::get_if<model::NodeTrack>(&n)) {
        const int i = p.track_index(t->value);
        return i < 0 ? SIZE_MAX : std::size_t(i);
    }
    if (const auto* b = std::get_if<model::NodeBus>(&n)) {
        const int i = p.bus_index(b->value);
        return i < 0 ? SIZE_MAX : p.tracks.size() + std::size_t(i);
    }
    return p.tracks.size() + p.buses.size();
}

namespace {

// Follows a track's folders outward, at most 33 links; a link to a missing
// track still counts and ends the walk. `visit` sees each folder's id and
// the track (null when missing) and stops the walk by returning true.
template <class F>
void walk_up(const model::Project& p, const model::Track& t, F visit) {
    // The walk begins at the parent, so the track itself is not visited as one of its own folders.
    std::optional<std::uint64_t> up = t.parent;
    // The limit also ends the walk when parents form a loop.
    for (int steps = 0; up && steps < 33; ++steps) {
        const model::Track* f = p.track(*up);
        // visit runs before the null test, so it has to cope with a null track.
        if (visit(*up, f) || !f) return;
        up = f->parent;
    }
}

// Lays out the tracks [first, end) at `level`: strips 1 point apart, each
// folder as a group under its tab, 4 points after each group.
struct RowBuilder {
    // Both are references, so the builder must not outlive the project or the row it fills.
    const model::Project& p;
    Row& row;
    // Where the next item starts. It runs on through nested calls to tracks, and row_of takes the
    // row's width from it.
    float x = 0;

    void place(RowItem item, float width) {
        item.x = x;
        item.width = width;
        row.items.push_back(std::move(item));
        x += width + 1;
    }

    // Calls itself for the members of open folders. The loop header has no step: each branch must
    // move i forward itself, by one track or past a whole folder.
    void tracks(std::size_t first, std::size_t end, int level) {
        end = std::min(end, p.tracks.size());
        for (std::size_t i = first; i < end;) {
            const model::Track& t = p.tracks[i];
            if (t.automates) {
                ++i;
                continue;
            }
            if (!t.folder) {
                place({RowItem::Kind::Strip, {model::NodeTrack{t.id}, t.name, t.color}}, STRIP_FRAME);
                ++i;
                continue;
            }
            // the folder's range: the tracks after it whose folders lead to it
            std::size_t j = i + 1;
            // Counts only the folder's direct members: a folder inside it adds one, and what that
            // folder holds adds nothing.
            std::size_t inside = 0;
            for (; j < end; ++j) {
                bool in = false;
                walk_up(p, p.tracks[j], [&](std::uint64_t id, const model::Track*) { return in = id == t.id; });
                // The first track that does not lead to this folder ends the group, so members are
                // expected to follow their folder without a gap.
                if (!in) break;
                if (p.tracks[j].parent == t.id) ++inside;
            }
            const float gx = x;
            // The tab is remembered by index because the nested call may add tabs and move the
            // vector's storage. Adding it before that call also puts outer folders ahead of inner
            // ones.
            const std::size_t tab = row.tabs.size();
            row.tabs.push_back({t.id, level, gx, gx});
            if (t.folder->open) tracks(i + 1, j, level + 1);
            // A folder without a bus and one whose bus is not found both end up negative and are
            // treated alike.
            const int bus = t.folder->bus ? p.bus_index(*t.folder->bus) : -1;
            if (bus >= 0) {
                const model::Bus& b = p.buses[std::size_t(bus)];
                // The bus strip follows the members and is placed for a closed folder too, where
                // it stands for the whole group.
                place({RowItem::Kind::Strip, {model::NodeBus{b.id}, b.name, b.color}}, STRIP_FRAME);
            } else if (!t.folder->open) {
                RowItem folded;
                folded.kind = RowItem::Kind::Folded;
                folded.folder = t.id;
                folded.tracks = inside;
                place(std::move(folded), FOLDED_W);
            }
            // the group ends at its last item (an empty one still has its tab's room)
            const float right = std::max(x - 1, gx + FOLDED_W);
            row.tabs[tab].x1 = right;
            x = right + 1 + GROUP_GAP;
            // Goes past the members whether or not they were drawn, so those of a closed folder do
            // not turn up at the outer level.
            i = j;
        }
    }
};

}  // namespace

Row row_of(const model::Project& p) {
    Row row;
    // the deepest level of tabs over a visible track that automates nothing
    for (const model::Track& t : p.tracks) {
        if (t.automates) continue;
        bool hidden = false;
        int around = 0;
        walk_up(p, t, [&](std::uint64_t, const model::Track* f) {
            ++around;
            // Stops at the first closed folder. The count is then incomplete, but it is not used
            // for a hidden track.
            return hidden = f && f->folder && !f->folder->open;
        });
        // A folder adds one level for its own tab, so an empty folder at the top still makes room
        // for one row of tabs.
        if (!hidden) row.deepest = std::max(row.deepest, around + (t.folder ? 1 : 0));
    }
    RowBuilder b{p, row};
    b.tracks(0, p.tracks.size(), 0);
    // the buses that no folder sums into, after a separator
    std::vector<std::uint64_t> summed;
    // Folders hidden inside closed ones are included, so their buses do not appear on the right as
    // if they were free.
    for (const model::Track& t : p.tracks)
        if (t.folder && t.folder->bus) summed.push_back(*t.folder->bus);
    bool separated = false;
    for (const model::Bus& bus : p.buses) {
        if (std::find(summed.begin(), summed.end(), bus.id) != summed.end()) continue;
        // The separator waits for the first free bus, so a row without any has none.
        if (!separated) {
            b.place({RowItem::Kind::Separator}, SEPARATOR_W);
            separated = true;
        }
        b.place({RowItem::Kind::Strip, {model::NodeBus{bus.id}, bus.name, bus.color}}, STRIP_FRAME);
    }
    row.width = b.x;
    return row;
}

std::vector<Strip> strips_of(const model::Project& p) {
    std::vector<Strip> out;
    // Binding to the member keeps the temporary Row alive for the whole loop, so the strips can be
    // moved out of it.
    for (RowItem& item : row_of(p).items)
        if (item.kind == RowItem::Kind::Strip) out.push_back(std::move(item.strip));
    out.push_back({model::NodeMaster{}, "Master", {200, 200, 206}});
    return out;
}

std::string folded_label(std::string_view name, std::size_t tracks) {
    return std::string(name) + "  \u00B7  " + std::to_string(tracks) + " track" + (tracks == 1 ? "" : "s");
}

namespace {

std::string trimmed(std::string_view s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(a, b - a + 1));
}

// Changes ASCII letters only and leaves the bytes of accented UTF-8 letters alone, whatever the
// locale.
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

std::vector<FxItem> fx_items(const std::vector<au::Found>& plugins) {
    std::vector<FxItem> out;
    for (auto& fx : insert::Fx::all()) {
        const fxui::KindUi* k = fxui::kind_ui(fx.kind());
        // The order of the fields matters: a braced list is evaluated from left to right, so the
        // name is read before fx is moved away.
        out.push_back({std::string(fx.name()), k ? k->subtitle : "", k ? k->category : "Other", std::move(fx)});
    }
    // categories keep their first place; the kinds stay in menu order within one
    std::vector<std::string> order;
    for (const auto& i : out)
        if (std::find(order.begin(), order.end(), i.group) == order.end()) order.push_back(i.group);
    // A stable sort is needed, as the comparison looks at the group alone and would otherwise be
    // free to shuffle the kinds within it.
    std::stable_sort(out.begin(), out.end(), [&](const FxItem& a, const FxItem& b) {
        return std::find(order.begin(), order.end(), a.group) < std::find(order.begin(), order.end(), b.group);
    });
    std::vector<au::Found> effects;
    for (const auto& f : plugins)
        if (f.type != au::TYPE_INSTRUMENT) effects.push_back(f);
    // A blank maker becomes "Other" for the sort key, the subtitle and the group alike, so the
    // three agree.
    auto maker = [](const au::Found& f) {
        std::string m = trimmed(f.maker);
        return m.empty() ? std::string("Other") : m;
    };
    std::stable_sort(effects.begin(), effects.end(), [&](const au::Found& a, const au::Found& b) {
        const auto ka = std::make_pair(lower(maker(a)), lower(a.name)), kb = std::make_pair(lower(maker(b)), lower(b.name));
        return ka < kb;
    });
    for (const auto& f : effects) {
        auto fx = insert::Fx::kept("AudioUnit", au::to_value(au::params_for(f)));
        // A plug-in for which kept returns nothing is left out of the menu.
        if (fx) out.push_back({f.name, maker(f) + " \u00B7 LV2 plug-in", maker(f), std::move(*fx)});
    }
    return out;
}

// Compares with the last heading only, so it relies on items of one group standing together, as
// the sorts in fx_items arrange.
std::vector<std::string> fx_groups(const std::vector<FxItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        if (out.empty() || out.back() != i.group) out.push_back(i.group);
    return out;
}

// The result points into items, which must stay alive and unchanged while it is used. Without any
// words every item matches; fx_list avoids that for a blank search by not calling this.
std::vector<const FxItem*> fx_search(const std::vector<FxItem>& items, std::string_view words) {
    std::vector<std::string> w;
    std::string cur;
    for (char c : lower(std::string(words))) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            if (!cur.empty()) w.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last word has no white space after it to close it.
    if (!cur.empty()) w.push_back(cur);
    std::vector<const FxItem*> out;
    for (const auto& i : items) {
        // every word in one of the three texts (words may match different ones)
        const bool plugin = fxui::hosted(i.fx.kind());
        // All texts must be in lower case, because the words already are. A word matches anywhere
        // inside a text, so "ech" finds "Echo".
        const std::string texts[] = {lower(i.name), plugin ? lower(i.group) : lower(i.subtitle),
                                     plugin ? std::string("lv2 plug-in") : lower(i.group)};
        auto in_one = [&](const std::string& x) {
            return std::any_of(std::begin(texts), std::end(texts), [&](const std::string& h) { return h.find(x) != std::string::npos; });
        };
        if (std::all_of(w.begin(), w.end(), in_one))
            out.push_back(&i);
    }
    return out;
}

FxList fx_list(const std::vector<FxItem>& items, std::string_view search, std::string_view category) {
    FxList out;
    out.searching = !trimmed(search).empty();
    // Set before the search returns, so the left column keeps its plug-ins open while a search is
    // running.
    out.plugins_open = category == FX_PLUGINS || category.starts_with(FX_MAKER);
    if (out.searching) {
        out.items = fx_search(items, search);
        return out;
    }
    // "lv2:Acme" gives "Acme"; for other keys this stays empty. The view points into category and
    // is used only within this call.
    const std::string_view maker = category.starts_with(FX_MAKER) ? category.substr(FX_MAKER.size()) : std::string_view{};
    for (const auto& i : items) {
        // Plug-ins are tested apart from the built-in effects, so "All" does not bring them in,
        // and a maker named like a category does not mix the two.
        const bool wanted = fxui::hosted(i.fx.kind()) ? out.plugins_open && (category == FX_PLUGINS || i.group == maker)
                                                      : category == FX_ALL || i.group == category;
        if (wanted) out.items.push_back(&i);
    }
    return out;
}

// Both ids hang from the root and not from the place where the menu is drawn, so whichever panel
// opens it finds the same stored values.
gui::Id fx_search_key() { return gui::Id::root().with("fx-search"); }
gui::Id fx_category_key() { return gui::Id::root().with("fx-category"); }

}  // namespace mixer
