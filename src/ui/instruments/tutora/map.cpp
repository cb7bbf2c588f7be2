// The rules the Tutora editor feeds its boxes with, and the zone map,
// zone waveform and velocity response views.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "ui/instruments/sample_views.hpp"
#include "ui/instruments/tutora/editor.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"

namespace tutora_ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using tutora_map::Trigger;

namespace {

// Regions keep their trigger in stored form, so the enum value is converted before it is compared.
bool tmap_is(const tutora_map::Region& r, Trigger t) { return r.trigger == tutora_map::stored(t); }

// The format must take exactly one double. The buffer holds 47 characters and snprintf cuts
// anything longer.
std::string tmap_fixed(const char* f, double v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Half away from zero, as the whole-number knobs show.
long tmap_round(float v) { return std::lround(double(v)); }

// Zero counts as positive and reads "+0"; a negative number already brings its own sign from
// to_string.
std::string tmap_signed_whole(long v) { return (v >= 0 ? "+" : "") + std::to_string(v); }

constexpr Rgba TMAP_WHITE{255, 255, 255, 255}, TMAP_BLACK{0, 0, 0, 255};

Rgba grey(std::uint8_t g) { return {g, g, g, 255}; }

// Works on the key's place in its octave with C as 0, so key 61 gives 1 and is black. Expects a
// key that is not negative.
bool black_key(int k) {
    const int pc = k % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

}  // namespace

// ------------------------------------------------------------ rules

std::vector<Articulation> articulations(const tutora_map::Program* program) {
    // Gathers one entry for each distinct switch key. The first label that isn't empty wins,
    // wherever among the regions it stands, and a null program gives an empty list.
    std::vector<Articulation> out;
    if (!program) return out;
    for (const auto& r : program->regions) {
        if (!r.sw_last) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const Articulation& a) { return a.first == *r.sw_last; });
        if (it == out.end()) out.emplace_back(*r.sw_last, r.label);
        else if (it->second.empty() && !r.label.empty()) it->second = r.label;
    }
    // The keys are distinct by now, so this puts the list in keyboard order. current_articulation
    // relies on that when it takes the front entry as the default, and stepping moves up and down
    // the keyboard.
    std::stable_sort(out.begin(), out.end(), [](const Articulation& a, const Articulation& b) { return a.first < b.first; });
    // Names are made up only after the whole pass, since a later region may still supply the label
    // for a key first seen without one.
    for (auto& [key, label] : out)
        if (label.empty()) label = "Articulation " + instrument_ui::note_name(key);
    return out;
}

// A live switch beats the stored pick, and the pick beats the lowest key of the list. A negative
// number means none, and larger ones are held to 127. The key returned from live or pick need not
// be in the list.
std::optional<std::uint8_t> current_articulation(std::int32_t live, std::int32_t pick, const std::vector<Articulation>& list) {
    if (live >= 0) return std::uint8_t(std::min(live, 127));
    if (pick >= 0) return std::uint8_t(std::min(pick, 127));
    if (!list.empty()) return list.front().first;
    return std::nullopt;
}

// A missing or unknown current key counts as position 0, so stepping from it starts at the front.
// An empty list gives 0 too, which is then no valid index.
std::size_t articulation_position(const std::vector<Articulation>& list, std::optional<std::uint8_t> current) {
    for (std::size_t k = 0; k < list.size(); ++k)
        if (current && list[k].first == *current) return k;
    return 0;
}

// The list must not be empty, because n is the divisor. The double modulo wraps both ways: with
// three entries, position 0 and step -1, -1 % 3 is -1, plus 3 is 2, the last entry.
std::uint8_t stepped_articulation(const std::vector<Articulation>& list, std::optional<std::uint8_t> current, int step) {
    const long n = long(list.size()), i = long(articulation_position(list, current));
    return list[std::size_t(((i + step) % n + n) % n)].first;
}

// Counts distinct velocity ranges over the attack regions, whatever their keys. Thirty keys that
// each have 1 to 64 and 65 to 127 still make 2 layers.
std::size_t layer_count(const tutora_map::Program& program) {
    std::set<std::pair<int, int>> layers;
    for (const auto& r : program.regions)
        if (tmap_is(r, Trigger::Attack)) layers.insert({r.lovel, r.hivel});
    return layers.size();
}

// Each sample value takes 2 bytes and a megabyte is a million bytes, rounded to the nearest:
// 1,500,000 bytes read as 2. Empty sample slots are skipped.
std::uint64_t sample_mb(const tutora_map::Program& program) {
    std::uint64_t bytes = 0;
    for (const auto& s : program.samples)
        if (s)
            for (const auto& c : s->channels) bytes += std::uint64_t(c.size()) * 2;
    return std::uint64_t(std::llround(double(bytes) / 1e6));
}

// The sample count takes in empty slots as well, unlike the size at the end of the line, which
// sample_mb adds up from loaded data.
std::string info_line(const tutora_map::Program& program) {
    std::string out = std::to_string(program.samples.size()) + " SAMPLES · " + std::to_string(layer_count(program)) + " LAYERS";
    unsigned rr = 0, releases = 0;
    for (const auto& r : program.regions) {
        rr = std::max<unsigned>(rr, r.seq_length);
        if (tmap_is(r, Trigger::Release)) ++releases;
    }
    // The longest sequence of any region speaks for the whole program. A length of 0 or 1 means
    // nothing alternates, so the part is left out.
    if (rr > 1) out += " · " + std::to_string(rr) + "× ROUND ROBIN";
    if (releases != 0) out += " · " + std::to_string(releases) + " RELEASE ZONES";
    return out + " · " + std::to_string(sample_mb(program)) + " MB";
}

KeyRange key_range(const tutora_map::Program& program) {
    // Starts inverted, so that the first region sets both ends. Switch keys are included because
    // the key row has to show them even when they lie outside the played range.
    int lo = 128, hi = -1;
    for (const auto& r : program.regions) {
        lo = std::min<int>(lo, r.lokey);
        hi = std::max<int>(hi, r.hikey);
        if (r.sw_last) {
            lo = std::min<int>(lo, *r.sw_last);
            hi = std::max<int>(hi, *r.sw_last);
        }
    }
    if (program.regions.empty() || lo > hi) return {};
    // Both ends grow to whole octaves, C up to B: keys 50 to 70 become 48 to 71. The 116 cap makes
    // the top octave, which would start at 120, end at 127 instead of 131.
    lo = lo / 12 * 12;
    hi = std::min(hi / 12 * 12, 116) + 11;
    // A program that spans the whole keyboard is shown without its outermost keys, which leaves
    // more width for each of the others.
    if (lo == 0 && hi == 127) {
        lo = 12;
        hi = 108;
    }
    // Narrow ranges widen an octave at a time, downwards first, until the ends are at least 60
    // apart. From 48 to 71 the steps are 36 to 71, 36 to 83, 24 to 83 and 24 to 95.
    while (hi - lo < 60) {
        if (lo > 11) lo -= 12;
        if (hi - lo < 60 && hi < 116) hi += 12;
        if (lo <= 11 && hi >= 116) break;
    }
    return {std::uint8_t(std::max(lo, 0)), std::uint8_t(std::min(hi, 127))};
}

std::vector<MapZone> map_zones(const tutora_map::Program& program, std::optional<std::uint8_t> articulation,
                               const std::vector<std::uint32_t>& sounding, std::optional<std::size_t> selected,
                               const tutora::TutoraParams& settings, std::bitset<128>& mapped) {
    // The caller's bitset is an output: it is emptied first, then gets the keys of the regions
    // that pass the filters below.
    mapped.reset();
    std::vector<MapZone> out;
    for (std::size_t k = 0; k < program.regions.size(); ++k) {
        const auto& r = program.regions[k];
        if (tmap_is(r, Trigger::Release) || tmap_is(r, Trigger::PedalDown) || tmap_is(r, Trigger::PedalUp)) continue;
        // Regions without a switch key show under every articulation. With no current
        // articulation, the switched ones are all hidden.
        if (r.sw_last && (!articulation || *r.sw_last != *articulation)) continue;
        // Runs before the merge below, so merged regions count too. The 128 bound matters because
        // bitset::set throws past its end.
        for (int key = r.lokey; key <= r.hikey && key < 128; ++key) mapped.set(std::size_t(key));
        const bool sounds = std::find(sounding.begin(), sounding.end(), std::uint32_t(k)) != sounding.end();
        const bool sel = selected && *selected == k;
        // Regions with the same keys and velocities would lie exactly on top of each other, as
        // round robin takes do, so they share one box. The box keeps the index of the first
        // region.
        auto same = std::find_if(out.begin(), out.end(), [&](const MapZone& z) {
            return z.lokey == r.lokey && z.hikey == r.hikey && z.lovel == r.lovel && z.hivel == r.hivel;
        });
        if (same != out.end()) {
            same->sounding = same->sounding || sounds;
            // The selected region takes over the shared box, so a click on it reports the region
            // that is already selected and not its first twin.
            if (sel) {
                same->selected = true;
                same->region = k;
            }
            continue;
        }
        out.push_back({k, r.lokey, r.hikey, r.lovel, r.hivel, r.root, sounds, sel, settings.zone(std::uint32_t(k)) != nullptr});
    }
    return out;
}

// Values closer to the middle than 0.02 read as C, so a knob that is almost centred doesn't show
// L1 or R1. Otherwise -0.5 reads L50 and 1 reads R100.
std::string pan_text(float v) {
    if (std::abs(v) < 0.02f) return "C";
    return v < 0 ? tmap_fixed("L%.0f", double(-100 * v)) : tmap_fixed("R%.0f", double(100 * v));
}
std::string cents_text(float v) { return tmap_fixed("%+.0f ct", double(v)); }
std::string factor_text(float v) { return tmap_fixed("%.2f×", double(v)); }
// The 0.05 band round zero is the same one tone_text uses, so a knob near its middle reads as
// neutral in both.
std::string curve_text(float v) { return std::abs(v) < 0.05f ? "linear" : v < 0 ? "soft" : "hard"; }
std::string tone_text(float v) { return std::abs(v) < 0.05f ? "flat" : v < 0 ? "darker" : "brighter"; }
// Rounding to a whole number first drops the sign of small values: -0.3 reads "+0 st", where a
// printf format would give "-0".
std::string transpose_text(float v) { return tmap_signed_whole(tmap_round(v)) + " st"; }
std::string bend_text(float v) { return std::to_string(tmap_round(v)) + " st"; }

float lfo_shape(std::uint8_t shape, float x) {
    // x from 0 to 1 covers two cycles, and p is the place within the current one. At x = 0.75, 2x
    // is 1.5 and p is 0.5.
    float p = 2 * x - std::floor(2 * x);
    if (p < 0) p += 1;
    switch (shape) {
        case 0: return std::sin(6.28318530718f * p);
        // The shapes are sine, triangle, rising saw and square. The triangle starts at -1, reaches
        // 1 at p = 0.5 and falls back.
        case 1: return 1 - 4 * std::abs(p - 0.5f);
        case 2: return 2 * p - 1;
        case 3: return p < 0.5f ? 1.0f : -1.0f;
        default: {
            // A fixed table stands in for random steps, so the drawn curve is the same each time.
            // At p = 0.3, 8p is 2.4 and picks entry 2, which is 0.9. The bound of 7 covers a p
            // that float rounding has brought up to 1.
            static constexpr float STEPS[8] = {0.6f, -0.4f, 0.9f, -0.8f, 0.1f, -0.2f, 0.75f, -0.6f};
            return STEPS[std::min(int(std::floor(8 * p)), 7)];
        }
    }
}

// ------------------------------------------------------------ zone map

Rect map_plot(const Rect& s) { return {{s.min.x + 26, s.min.y + 16}, {s.max.x - 8, s.max.y - 36}}; }

namespace {

// Turns keys and velocities into screen positions. Drawing and hit testing both go through it, so
// a box is hit exactly where it is drawn.
struct MapGeom {
    Rect plot;
    int lo = 0, n = 1;
    float w = 1;
    float x(int k) const { return plot.min.x + w * float(k - lo); }
    float y(int v) const { return plot.max.y - plot.height() * float(v) / 127.0f; }
    // The bottom edge sits at lovel - 1, so neighbouring layers meet without a gap: 65 to 127 ends
    // at y(64), which is the top of 1 to 64. The right edge adds w to take in the last key, and
    // the half units part neighbours sideways.
    Rect zone(const MapZone& z) const { return {{x(z.lokey) + 0.5f, y(z.hivel)}, {x(z.hikey) + w - 0.5f, y(int(z.lovel) - 1)}}; }
};

MapGeom geometry(KeyRange range, const Rect& plot) {
    MapGeom g;
    g.plot = plot;
    g.lo = range.lo;
    // At least one key, so the division below is never by zero.
    g.n = std::max(1, int(range.hi) - int(range.lo) + 1);
    g.w = plot.width() / float(g.n);
    return g;
}

}  // namespace

// Where boxes overlap, the smallest one wins, which keeps a small zone reachable inside a large
// one. On equal areas the earlier zone stays. Points outside the plot hit nothing, even if a zone
// reaches past the shown keys.
std::optional<std::size_t> zone_at(const std::vector<MapZone>& zones, KeyRange range, const Rect& plot, Vec2 point) {
    if (!plot.contains(point)) return std::nullopt;
    const MapGeom g = geometry(range, plot);
    std::optional<std::size_t> best;
    float area = 0;
    for (const MapZone& z : zones) {
        const Rect r = g.zone(z);
        if (!r.contains(point)) continue;
        const float a = r.width() * r.height();
        if (!best || a < area) {
            best = z.region;
            area = a;
        }
    }
    return best;
}

MapResult zone_map(gui::Ui& ui, KeyRange range, const std::vector<MapZone>& zones,
                   const std::vector<std::pair<std::uint8_t, bool>>& articulation_keys, const std::bitset<128>& held,
                   const std::bitset<128>& mapped, float width, float height) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Painter& p = ui.painter();
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    const Rgba screen = skin::current().screen, accent = skin::current().accent;
    const Rect sr = s.rect, plot = map_plot(sr);
    const MapGeom g = geometry(range, plot);
    MapResult out;

    for (int v : {32, 64, 96, 127}) {
        const float y = g.y(v);
        p.line({plot.min.x, y}, {plot.max.x, y}, {1, skin::alpha(screen, 22)});
        studio::text(cv, {plot.min.x - 4, y}, {studio::HAlign::Right, studio::VAlign::Center}, std::to_string(v), "proportional", 7,
                     skin::alpha(screen, 90));
    }
    for (int k = range.lo; k <= range.hi; ++k)
        if (k % 12 == 0) p.line({g.x(k), plot.min.y}, {g.x(k), plot.max.y}, {1, skin::alpha(screen, 18)});

    // Pointers are sorted for drawing only: plain boxes first, then sounding ones, the selected
    // one on top. The caller's order stays as it is, since zone_at settles ties by it.
    std::vector<const MapZone*> order;
    for (const MapZone& z : zones) order.push_back(&z);
    std::stable_sort(order.begin(), order.end(), [](const MapZone* a, const MapZone* b) {
        return std::pair(a->selected, a->sounding) < std::pair(b->selected, b->sounding);
    });
    const gui::Painter zp = p.with_clip(plot);  // zones reaching past the keys shown end at the plot's edge
    for (const MapZone* z : order) {
        const Rect r = g.zone(*z);
        Rgba fill, line;
        float lw = 1;
        if (z->selected) {
            fill = skin::alpha(TMAP_WHITE, 60);
            line = TMAP_WHITE;
            lw = 1.6f;
        } else if (z->sounding) {
            fill = skin::alpha(accent, 150);
            line = skin::lerp(accent, TMAP_WHITE, 0.3f);
        } else {
            fill = skin::alpha(screen, z->edited ? 70 : 36);
            line = skin::alpha(screen, 130);
        }
        zp.rect_filled(r, gui::Corners::same(2), fill);
        zp.rect_stroke(r, gui::Corners::same(2), {lw, line});
        // The root key gets a short tick at the foot of its box, but only if it lies within the
        // box's keys and the box is tall enough to show it.
        if (z->root >= z->lokey && z->root <= z->hikey && r.height() > 6) {
            const float x = g.x(z->root) + g.w / 2;
            zp.line({x, r.max.y - 4}, {x, r.max.y - 1}, {1.4f, line});
        }
    }

    // The key row uses the 36 units that map_plot leaves below the plot: 4 above it, 4 below it
    // and 28 for the keys.
    const float row_top = plot.max.y + 4, row_bottom = sr.max.y - 4, row_h = row_bottom - row_top;
    auto articulation = [&](int k) -> const std::pair<std::uint8_t, bool>* {
        for (const auto& a : articulation_keys)
            if (a.first == k) return &a;
        return nullptr;
    };
    for (int k = range.lo; k <= range.hi; ++k) {
        // A held key outranks an articulation key, and that outranks the plain black or white
        // colouring. The k < 128 tests keep the bitsets from throwing.
        const bool black = black_key(k), map = k < 128 && mapped.test(std::size_t(k)), hold = k < 128 && held.test(std::size_t(k));
        Rgba top, bottom;
        if (hold) {
            top = skin::lerp(screen, TMAP_WHITE, 0.4f);
            bottom = screen;
        } else if (const auto* a = articulation(k)) {
            // The flag that comes with an articulation key chooses between the full accent and a
            // darkened one.
            top = a->second ? accent : skin::lerp(accent, TMAP_BLACK, 0.45f);
            bottom = skin::lerp(top, TMAP_BLACK, 0.3f);
        } else if (!black) {
            top = map ? grey(226) : grey(120);
            bottom = map ? grey(186) : grey(92);
        } else {
            top = map ? grey(46) : grey(26);
            bottom = grey(10);
        }
        const Rect col{{g.x(k) + 0.5f, row_top}, {g.x(k) + g.w - 0.5f, row_bottom}};
        if (black) {
            // A black key covers the upper 68 percent of its column; the rest is filled like the
            // white keys around it.
            const Rect key{col.min, {col.max.x, row_top + row_h * 0.68f}};
            skin::vgrad(p, key, top, bottom);
            p.rect_filled({{col.min.x, key.max.y}, col.max}, gui::Corners{}, map ? grey(200) : grey(100));
        } else {
            skin::vgrad(p, col, top, bottom);
        }
        // The octave number is k / 12 - 2, so key 60 reads C3 and key 12 reads C-1.
        if (k % 12 == 0)
            studio::text(cv, {g.x(k) + 1.5f, sr.max.y - 5}, {studio::HAlign::Left, studio::VAlign::Bottom}, "C" + std::to_string(k / 12 - 2),
                         "proportional", 7, grey(40));
    }

    const auto& in = ui.ctx().input();
    // The pointer may be missing, and it comes in screen coordinates, so it is brought back
    // through the painter's transform before it is compared with the plot.
    if (s.response.hovered && in.pointer) {
        const Vec2 at = p.transform().invert(*in.pointer);
        out.hovered = zone_at(zones, range, plot, at);
        if (out.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
    }
    if (s.response.clicked && in.pointer) {
        const Vec2 at = p.transform().invert(*in.pointer);
        // A click in the plot but on no zone is reported as Empty, which the caller can tell from
        // no click at all. Clicks on the row below give a key instead.
        if (plot.contains(at)) {
            const auto z = zone_at(zones, range, plot, at);
            if (z) out.click = MapResult::Zone{*z};
            else out.click = MapResult::Empty{};
        } else if (at.y >= row_top && at.y <= row_bottom && at.x >= plot.min.x && at.x < plot.max.x) {
            // With keys 10 units wide and lo at 24, a click 37 units in gives 24 + 3 = 27. The
            // check that follows drops a key that rounding at the right edge would push past the
            // range.
            const int k = int(range.lo) + int((at.x - plot.min.x) / g.w);
            if (k <= range.hi) out.clicked_key = std::uint8_t(k);
        }
    }
    return out;
}

// ------------------------------------------------------------ zone waveform

namespace {

using Overview = std::shared_ptr<const std::vector<std::pair<float, float>>>;

void wave_marker(const gui::Painter& p, const studio::Canvas& cv, const Rect& sr, float x, const char* letter, Rgba c, bool top) {
    p.line({x, sr.min.y}, {x, sr.max.y}, {1.4f, c});
    float left = x - 7;
    // The tag stays inside the screen while the line keeps its true place. Screens narrower than
    // the 14 unit tag are handled apart, because std::clamp needs its lower bound not to exceed
    // the upper.
    left = sr.width() < 14 ? sr.min.x : std::clamp(left, sr.min.x, sr.max.x - 14);
    const Rect tag = top ? Rect{{left, sr.min.y}, {left + 14, sr.min.y + 11}} : Rect{{left, sr.max.y - 11}, {left + 14, sr.max.y}};
    p.rect_filled(tag, gui::Corners::same(2), c);
    studio::text(cv, tag.center(), {studio::HAlign::Center, studio::VAlign::Center}, letter, "proportional", 8, grey(20));
}

}  // namespace

// Gives the lowest and highest value of the first channel for each column. Both start from 0, so a
// column reaches the middle line even if its samples lie on one side. A sample without channels
// gives a flat line.
std::vector<std::pair<float, float>> wave_overview(const tutora_map::SampleData& sample, std::uint64_t n, std::size_t cols) {
    std::vector<std::pair<float, float>> v(cols);
    const std::vector<std::int16_t>* ch = sample.channels.empty() ? nullptr : &sample.channels.front();
    for (std::size_t c = 0; c < cols; ++c) {
        // Integer division splits the n frames without gaps: 1000 frames over 300 columns give 0
        // to 3, then 3 to 6. When there are more columns than frames, a + 1 still gives each
        // column one frame.
        const std::uint64_t a = std::uint64_t(c) * n / cols;
        const std::uint64_t b = std::min(std::max(std::uint64_t(c + 1) * n / cols, a + 1), n);
        float lo = 0, hi = 0;
        if (ch)
            for (std::uint64_t i = a; i < b && i < ch->size(); ++i) {
                const float x = float((*ch)[i]) / 32768.0f;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        v[c] = {lo, hi};
    }
    return v;
}

// The region's own offset comes first and the start setting is added to it: 500 ms at 48000 Hz
// adds 24000 frames. Negative times count as 0, since a negative value can't be converted to an
// unsigned frame number.
std::uint64_t start_frame(const tutora_map::Region& region, std::uint32_t rate, float start_ms) {
    return region.offset + std::uint64_t(std::max(0.0, double(start_ms) * 0.001 * double(rate)));
}

void zone_wave(gui::Ui& ui, const tutora_map::Program& program, std::size_t region, std::uint64_t track, float width,
               float height, float start_ms) {
    // The screen is laid out before the checks, so a region without a sample still leaves a blank
    // screen of the same size.
    const device::Screen s = device::screen(ui, width, height);
    if (region >= program.regions.size()) return;
    const auto& r = program.regions[region];
    if (r.sample >= program.samples.size() || !program.samples[r.sample]) return;
    const tutora_map::SampleData& smp = *program.samples[r.sample];
    const gui::Painter& p = ui.painter();
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    const Rgba screen = skin::current().screen, accent = skin::current().accent;
    const Rect sr = s.rect;
    const std::uint64_t frames = smp.channels.empty() ? 0 : smp.channels.front().size();
    // Ends at the region's end or the sample's, whichever comes first. The minimum of 2 keeps the
    // divisions by n valid for empty samples, and wave_overview checks the channel's real length
    // for that reason.
    const std::uint64_t n = std::max<std::uint64_t>(std::min<std::uint64_t>(r.end, frames), 2);
    const float span = sr.width() - 12;
    const std::size_t cols = std::max<std::size_t>(1, std::size_t(std::max(0.0f, std::floor(span))));

    // The overview is kept in the context under track, region and column count, so frames are
    // scanned on the first draw only; a new width gives a new count and another scan.
    const gui::Id oid = gui::Id::root().with("tutora-wave").with(track).with(std::uint64_t(region)).with(std::uint64_t(cols));
    Overview& ov = ui.ctx().data<Overview>(oid);
    if (!ov) ov = std::make_shared<const std::vector<std::pair<float, float>>>(wave_overview(smp, n, cols));
    const float band_top = sr.min.y + 12, band_bottom = sr.max.y - 12, mid = (band_top + band_bottom) / 2, h = band_bottom - band_top;
    for (std::size_t c = 0; c < ov->size(); ++c) {
        const float x = sr.min.x + 6 + float(c) + 0.5f;
        // The extra half unit leaves a thin line where the sample is silent, as both ends would
        // otherwise meet in the middle.
        p.line({x, mid - h * (*ov)[c].second / 2}, {x, mid - h * (*ov)[c].first / 2 + 0.5f}, {1, skin::alpha(screen, 200)});
    }
    // Frames beyond n land on the right edge, so a start or loop point past the shown part stays
    // on the screen.
    auto xat = [&](std::uint64_t f) { return sr.min.x + 6 + span * float(double(std::min(f, n)) / double(n)); };
    const std::uint64_t start = start_frame(r, smp.rate, start_ms);
    p.rect_filled({sr.min, {xat(start), sr.max.y}}, gui::Corners{}, skin::alpha(TMAP_BLACK, 140));
    // The loop is drawn only for the two looping modes and only if it has a length; loop points
    // stored with another mode are ignored.
    const bool loops = (r.loop_mode == tutora_map::stored(tutora_map::LoopMode::LoopContinuous) ||
                        r.loop_mode == tutora_map::stored(tutora_map::LoopMode::LoopSustain)) &&
                       r.loop_start < r.loop_end;
    if (loops) {
        p.rect_filled({{xat(r.loop_start), sr.min.y}, {xat(r.loop_end), sr.max.y}}, gui::Corners{}, skin::alpha(accent, 26));
        wave_marker(p, cv, sr, xat(r.loop_start), "L", accent, true);
        wave_marker(p, cv, sr, xat(r.loop_end), "R", accent, true);
    }
    wave_marker(p, cv, sr, xat(start), "S", skin::lerp(screen, TMAP_WHITE, 0.6f), false);
    const double rate = smp.rate < 2 ? 1.0 : double(smp.rate);
    const std::string caption = tmap_fixed("%.2f s · ", double(n) / rate) + std::to_string(smp.rate) + " Hz · " +
                                (smp.channels.size() < 2 ? "MONO" : "STEREO");
    studio::text(cv, {sr.max.x - 6, sr.min.y + 3}, {studio::HAlign::Right, studio::VAlign::Top}, caption, "proportional", 7.5f,
                 skin::alpha(screen, 150));
}

// ------------------------------------------------------------ velocity response

float response_level(const tutora::TutoraParams& settings, float v) {
    const float r = std::min(settings.velocity, 1.5f), c = std::clamp(settings.curve, -1.0f, 1.0f);
    // The curve bends velocity by a power of 2 to the c: c = 1 squares it, 0 leaves it and -1
    // takes its root.
    const float s = std::pow(v, std::exp2(c));
    // With r = 1 and a flat curve the level equals the velocity: v = 0.5 gives the root of 1 -
    // 0.75, which is 0.5. With r = 0 it stays at 1. An r of 1.5 makes the term negative at low
    // velocities, so it is held at 0 before the root.
    return std::min(std::sqrt(std::max(1 - r * (1 - s * s), 0.0f)), 1.0f);
}

void response_view(gui::Ui& ui, const tutora::TutoraParams& settings, std::string_view caption, float width, float height) {
    const device::Screen s = device::screen(ui, width, height);
    const Rect plot{{s.rect.min.x + 8, s.rect.min.y + 7}, {s.rect.max.x - 8, s.rect.max.y - 7}};
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    const Rgba screen = skin::current().screen;
    std::vector<Vec2> points;
    // Starts at 1/48, not at 0, and ends at v = 1, where the level is 1 for every setting, so the
    // line always ends in the top right corner.
    for (int j = 1; j <= 48; ++j) {
        const float v = float(j) / 48;
        points.push_back({plot.min.x + plot.width() * v, plot.max.y - plot.height() * response_level(settings, v)});
    }
    skin::glow_line(cv, points, screen, 1.6f);
    studio::text(cv, {plot.min.x + 2, plot.min.y}, {studio::HAlign::Left, studio::VAlign::Top}, caption, "proportional", 7.5f,
                 skin::alpha(screen, 150));
    studio::text(cv, plot.max, {studio::HAlign::Right, studio::VAlign::Bottom}, "LEVEL", "proportional", 7.5f, skin::alpha(screen, 110));
}

}  // namespace tutora_ui
