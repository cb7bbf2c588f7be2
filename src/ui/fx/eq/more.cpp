// The passive EQ's editor (its two models and their response) and the
// resonance suppressor's (the running analysis, the sensitivity curve and
// the controls of its detector).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

// The same colour as the passive EQ's entry in kinds.cpp, written there in decimal as 230, 200,
// 120. PEQ_PLUSHEN below likewise equals the 196, 140, 255 of its entry, so a change of either
// colour has to be made in both places.
constexpr gui::Rgba PEQ_PASSIVE{0xE6, 0xC8, 0x78, 255};
constexpr gui::Rgba PEQ_PLUSHEN{0xC4, 0x8C, 0xFF, 255};
constexpr gui::Rgba PEQ_CYAN{0x46, 0xD2, 0xF0, 255};
constexpr gui::Rgba PEQ_VIOLET{0xAF, 0x78, 0xFF, 255};
constexpr gui::Rgba PEQ_ORANGE{0xFF, 0xAA, 0x46, 255};
constexpr gui::Rgba PEQ_TUBE{0xE6, 0xAF, 0x5F, 255};
constexpr gui::Rgba PEQ_ROSE{0xFF, 0x78, 0x96, 255};

std::string signed1(float v) { return text_of("%+.1f", v); }
std::string tenth(float v) { return text_of("%.1f", v); }

// A box of weight n: n knobs wide.
float weight(int n) { return 48.0f * float(n) + 16.0f; }

// A step of a table edited by a knob: the copy rounded, held to the table.
template <std::size_t N>
std::uint32_t step_of(float copy) {
    // Rounded first, then held to 0 and N - 1: with six steps 2.4 gives 2, 5.6 rounds to 6 and is
    // held to 5, and -0.7 gives 0. The result can therefore index the table directly.
    return std::uint32_t(std::min<long>(std::max(0L, std::lround(copy)), long(N) - 1));
}

// A chooser over the steps of a table, each labelled by `label`.
template <std::size_t N>
void step_chooser(gui::Ui& b, Panel& p, std::string_view key, std::uint32_t& index, const std::array<float, N>& table,
                  std::string (*label)(float), gui::Rgba accent) {
    // The options are the positions 0 to N - 1, because the setting stores an index; the table's
    // values serve only to label the segments.
    std::array<std::uint32_t, N> options{};
    for (std::size_t i = 0; i < N; ++i) options[i] = std::uint32_t(i);
    bool pick = false;
    device::segmented(b, device::key(p.insert, key), index, std::span<const std::uint32_t>(options),
                      [&](std::uint32_t i) { return label(table[i]); }, nullptr, accent, b.available().x, pick);
    // Reported only on an actual pick, so merely drawing the chooser does not count as an edit.
    if (pick) clicked(p);
}

std::string whole_hz(float v) { return text_of("%.0f Hz", v); }

}  // namespace

std::string shortest(float v) {
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}
// From 1000 up the value is shown in thousands: 1500 reads "1.5k", 16000 reads "16k" and 350 reads
// "350". There is no unit, which keeps the segments of a chooser narrow.
std::string step_hz(float hz) { return hz >= 1000.0f ? shortest(hz / 1000.0f) + "k" : text_of("%.0f", hz); }
std::string passive_hz(float v) { return (v >= 1000.0f ? shortest(v / 1000.0f) + "k" : text_of("%.0f", v)) + " Hz"; }
// The 25000 here is the limit above which passive_editor stores the high cut as 0. The two must
// stay equal, or the dial would say "off" for a filter that is kept, or the reverse.
std::string passive_cut_hz(float v) { return v > 25000.0f ? std::string("off") : passive_hz(v); }
// The low cut dial starts at 10, so its stretch from 10 up to 20 reads "off" and the first
// frequency shown is 20 Hz.
std::string hz_or_off(float v) { return v < 20.0f ? std::string("off") : text_of("%.0f Hz", v); }
// The dial turns over step numbers, not hertz, so its text is looked up with the same rounding
// that later stores the step; what is shown is what is kept.
std::string mid_step_hz(float step) { return step_hz(fx_master::passive_mid_hz[step_of<6>(step)]); }
std::string boost_step_hz(float step) { return step_hz(fx_master::passive_high_hz[step_of<7>(step)]); }
// Both limits belong to "medium": exactly 0.33 and exactly 0.66 read so.
std::string bandwidth_word(float v) { return v < 0.33f ? "sharp" : v > 0.66f ? "broad" : "medium"; }

// Samples the response at n + 1 points spaced evenly in the logarithm of the frequency, from 20 Hz
// to 20 kHz, both ends included. With n = 3 these are 20, 200, 2000 and 20000 Hz.
std::vector<gui::Vec2> passive_curve_points(const fx_master::PassiveEqParams& e, const gui::Rect& r, unsigned n) {
    const double lo = std::log(20.0), span = std::log(20000.0) - lo;
    const float mid = 0.5f * (r.min.y + r.max.y), h = r.height();
    std::vector<gui::Vec2> pts;
    pts.reserve(std::size_t(n) + 1);
    for (unsigned j = 0; j <= n; ++j) {
        // With n = 0 the loop still runs once; the test avoids dividing by zero and leaves a
        // single point at 20 Hz.
        const double t = n ? double(j) / double(n) : 0.0;
        // Evaluated for a fixed rate of 48 kHz, so the picture does not follow the rate the effect
        // runs at.
        const double db = e.response_db(48000.0, std::exp(lo + span * t));
        // A response that is not finite is drawn as 0 dB, since clamp would let a NaN through into
        // the polyline.
        const double g = std::isfinite(db) ? std::clamp(db, -18.0, 18.0) : 0.0;
        // 18 dB lies 0.46 of the height from the middle, which leaves a small margin at the top
        // and bottom. In a rectangle 120 high, +12 dB is drawn 12 / 18 * 0.46 * 120 = 36.8 above
        // the middle.
        pts.push_back({r.min.x + r.width() * float(t), mid - h * float(g / 18.0) * 0.46f});
    }
    return pts;
}

void passive_curve(gui::Ui& ui, const fx_master::PassiveEqParams& e, gui::Rgba accent, float width, float height) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r = s.rect;
    // Clipped to the screen's rectangle, so neither the labels nor the curve can paint over the
    // controls around it.
    const gui::Painter pp = ui.painter().with_clip(r);
    const float mid = 0.5f * (r.min.y + r.max.y), h = r.height();
    const studio::Canvas cv{pp, ui.ctx(), device::plain_theme()};
    const gui::Rgba label = device::shade(150);
    const auto text = [&](gui::Vec2 at, const char* t) {
        studio::text(cv, at, {studio::HAlign::Left, studio::VAlign::Center}, t, "proportional", 8.0f, label);
    };
    for (const auto& [hz, t] : {std::pair{100.0, "100"}, std::pair{1000.0, "1k"}, std::pair{10000.0, "10k"}})
        text({eq_x(r, hz) + 3, r.max.y - 7}, t);
    // Two thirds is 12 of the 18 dB that passive_curve_points maps to 0.46 of the height. If that
    // scale changes, these two labels have to move with it.
    text({r.min.x + 4, mid + h * (2.0f / 3.0f) * 0.46f}, "-12");
    text({r.min.x + 4, mid - h * (2.0f / 3.0f) * 0.46f}, "+12");
    pp.line({r.min.x, mid}, {r.max.x, mid}, {1.0f, device::shade(70)});
    // The number of points depends on the zoom and the width, so the curve is sampled according to
    // the pixels it covers.
    const std::vector<gui::Vec2> pts = passive_curve_points(e, r, zoom::plot_points(ui.ctx().input().pixels_per_point, r.width()));
    device::curve(pp, pts, accent, mid, 36);  // skinned: the finish's screen colour and glow
}

void passive_editor(gui::Ui& ui, Panel& p) {
    // Gives null when the panel's effect is of another kind; nothing is drawn then.
    fx_master::PassiveEqParams* e = p.fx.get<fx_master::PassiveEqParams>();
    if (!e) return;
    static constexpr std::array<fx_master::PassiveModel, 2> MODELS{fx_master::PassiveModel::Program,
                                                                  fx_master::PassiveModel::Massive};
    // Taken once, before the header can change it. In the frame of a pick the body is still laid
    // out for the former model, so its width and its boxes agree; the new model's boxes come with
    // the next frame.
    const fx_master::PassiveModel model = e->model;
    // the header: the model chooser, then the settings in a line
    const auto header = [&](gui::Ui& r) {
        bool pick = false;
        // The chooser edits a copy, and the model is written only on a pick.
        fx_master::PassiveModel shown = e->model;
        device::segmented(r, device::key(p.insert, "model"), shown, std::span<const fx_master::PassiveModel>(MODELS),
                          [](fx_master::PassiveModel m) { return m == fx_master::PassiveModel::Program ? "Program EQ" : "Massive"; },
                          nullptr, PEQ_PASSIVE, 220, pick);
        if (pick) {
            e->model = shown;
            clicked(p);
        }
        // The detail line gets its measured width plus 4, up to 320; the size given to measure
        // must be the one it is drawn with, 11.5.
        r.add_space(10);
        note(r, p.fx.detail(), std::min(320.0f, studio::measure(r.ctx(), p.fx.detail(), "proportional", 11.5f).x + 4), 11.5f, true);
    };
    frame(ui, p, [&](gui::Ui& body) {
        const bool program = model == fx_master::PassiveModel::Program;
        // The curve is as wide as the row of boxes below it: 208 + 112 + 208 + 160 + 112 + 32 =
        // 832 for the Program model and 4 * 160 + 208 + 32 = 880 for the Massive. A box added or
        // resized below must be changed in this sum too.
        const float width = program ? weight(4) + weight(2) + weight(4) + weight(3) + weight(2) + 32
                                    : 4 * weight(3) + weight(4) + 32;
        passive_curve(body, *e, PEQ_PASSIVE, width, 120);
        body.horizontal([&](gui::Ui& row) {
            if (program) {
                device::module(row, "LOW FREQUENCY", PEQ_PASSIVE, weight(4), 178, [&](gui::Ui&, gui::Ui& b) {
                    step_chooser(b, p, "lf", e->low_hz, fx_master::passive_low_hz, whole_hz, PEQ_PASSIVE);
                    device::caption(b, "Boost and attenuate together: lift below, dip above");
                    device::dials(b, device::key(p.insert, "low"), PEQ_PASSIVE, p.changed, p.finished,
                                  {{"Boost", e->low_boost, tenth, 0, 10, 0, false}, {"Atten", e->low_atten, tenth, 0, 10, 0, false}});
                });
                device::module(row, "MID", PEQ_CYAN, weight(2), 178, [&](gui::Ui&, gui::Ui& b) {
                    device::caption(b, "A broad peak or dip");
                    b.add_space(30);
                    // The dial needs a float, so it turns a copy of the stored step. The step is
                    // held to 5, the last of the table's six, before it is shown, and the range 0
                    // to 5 of the dial follows from the same table.
                    float step = float(std::min<std::uint32_t>(e->mid_hz, 5));
                    device::dials(b, device::key(p.insert, "mid"), PEQ_CYAN, p.changed, p.finished,
                                  {{"Freq", step, mid_step_hz, 0, 5, 3, false}, {"Peak/Dip", e->mid_db, signed1, -10, 10, 0, false}});
                    // Written back on every frame, rounded to a whole step, so the effect never
                    // gets a position between two table entries from here.
                    e->mid_hz = step_of<6>(step);
                });
                device::module(row, "HIGH BOOST", PEQ_PASSIVE, weight(4), 178, [&](gui::Ui&, gui::Ui& b) {
                    device::caption(b, "Bandwidth: sharp to broad");
                    b.add_space(30);
                    // As for the mid frequency, but with a table of seven steps: the 6 here, the
                    // dial's upper end and the 7 of step_of belong together.
                    float step = float(std::min<std::uint32_t>(e->high_hz, 6));
                    device::dials(b, device::key(p.insert, "hb"), PEQ_PASSIVE, p.changed, p.finished,
                                  {{"Freq", step, boost_step_hz, 0, 6, 4, false},
                                   {"Boost", e->high_boost, tenth, 0, 10, 0, false},
                                   {"Bandwidth", e->high_bw, bandwidth_word, 0, 1, 0.5f, false}});
                    e->high_hz = step_of<7>(step);
                });
                device::module(row, "HIGH ATTEN", PEQ_VIOLET, weight(3), 178, [&](gui::Ui&, gui::Ui& b) {
                    step_chooser(b, p, "cut", e->cut_hz, fx_master::passive_cut_hz, step_hz, PEQ_VIOLET);
                    b.add_space(22);
                    device::dials(b, device::key(p.insert, "ha"), PEQ_VIOLET, p.changed, p.finished,
                                  {{"Atten", e->high_atten, tenth, 0, 10, 0, false}});
                });
                device::module(row, "TUBE", PEQ_TUBE, weight(2), 178, [&](gui::Ui&, gui::Ui& b) {
                    b.add_space(52);
                    device::dials(b, device::key(p.insert, "o"), PEQ_TUBE, p.changed, p.finished,
                                  {{"Drive", e->drive, percent_text, 0, 1, 0.2f, false},
                                   {"Output", e->out_db, signed_db_text, -12, 12, 0, false}});
                });
            } else {
                static constexpr std::array<gui::Rgba, 4> PEQ_ACCENTS{PEQ_PASSIVE, PEQ_CYAN, PEQ_VIOLET, PEQ_ORANGE};
                // One row for each band, in hertz: the ends of its Freq dial and the value passed
                // after them. The ranges overlap, so neighbouring bands can work on the same
                // place: 600 Hz can be reached by the first three.
                static constexpr std::array<std::array<float, 3>, 4> RANGES{
                    {{20, 800, 60}, {80, 4000, 400}, {400, 16000, 2500}, {1500, 22000, 12000}}};
                for (std::uint32_t i = 0; i < 4; ++i) {
                    fx_master::MassiveBand& band = e->bands[i];
                    // The four boxes hold the same controls, so the band's number is part of each
                    // control's key; without it the bands would share one state.
                    device::module(row, "BAND " + std::to_string(i + 1), PEQ_ACCENTS[i], weight(3), 178, [&](gui::Ui&, gui::Ui& b) {
                        if (device::toggle(b, device::key(p.insert, "shelf", std::uint64_t(i)), band.shelf, "Shelf",
                                           PEQ_ACCENTS[i]))
                            clicked(p);
                        device::caption(b, band.shelf ? "Shelf: width sets its slope" : "Bell: width from narrow to wide");
                        b.add_space(30);
                        device::dials(b, device::key(p.insert, "b", std::uint64_t(i)), PEQ_ACCENTS[i], p.changed, p.finished,
                                      {{"Freq", band.hz, passive_hz, RANGES[i][0], RANGES[i][1], RANGES[i][2], true},
                                       {"Gain", band.gain_db, signed1, -20, 20, 0, false},
                                       {"Width", band.width, percent_text, 0, 1, 0.5f, false}});
                    });
                }
                device::module(row, "FILTERS & TUBE", PEQ_TUBE, weight(4), 178, [&](gui::Ui&, gui::Ui& b) {
                    device::caption(b, "Filters at their ends are off");
                    b.add_space(30);
                    // A stored value below the dial's range, such as 0, is raised to its lower end
                    // of 10, which reads "off".
                    e->hpf_hz = std::max(e->hpf_hz, 10.0f);
                    // The high cut is stored as 0 when off, but the dial has "off" at its upper
                    // end. Anything below 1000 is therefore shown as 30000, on a copy.
                    float high = e->lpf_hz < 1000.0f ? 30000.0f : e->lpf_hz;
                    device::dials(b, device::key(p.insert, "f"), PEQ_TUBE, p.changed, p.finished,
                                  {{"Low cut", e->hpf_hz, hz_or_off, 10, 300, 10, true},
                                   {"High cut", high, passive_cut_hz, 5000, 30000, 30000, true},
                                   {"Drive", e->drive, percent_text, 0, 1, 0.2f, false},
                                   {"Output", e->out_db, signed_db_text, -12, 12, 0, false}});
                    // The way back: above 25000 becomes 0, the rest is kept. 18000 stays 18000,
                    // while 27000 is stored as 0 and stands at 30000 on the next frame.
                    e->lpf_hz = high > 25000.0f ? 0.0f : high;
                });
            }
        });
    }, {}, header);
}

// ------------------------------------------------------------ Plushen

double analysis_hz(std::size_t point) { return 20.0 * std::exp2(double(point) / 48.0); }

namespace plushen_screen {

namespace {
const float LO = std::log10(20.0f), HI = std::log10(20000.0f);
}

// Logarithmic over three decades, so 200 Hz falls at one third of the width and 2000 Hz at two
// thirds. The floor of 1 Hz keeps the logarithm finite; frequencies under 20 Hz land left of the
// rectangle and are not held to it.
float x_of(const gui::Rect& r, double hz) {
    return r.min.x + (std::log10(std::max(float(hz), 1.0f)) - LO) / (HI - LO) * r.width();
}
// The inverse of x_of, used to turn a drag into a frequency. It needs a rectangle of some width,
// and an x outside it gives a frequency outside 20 Hz to 20 kHz.
double hz_at(const gui::Rect& r, float x) { return std::pow(10.0, double(LO + (x - r.min.x) / r.width() * (HI - LO))); }
// 12 dB lies 0.3 of the height from the centre, so +6 dB is 0.15 above it. The clamp of 1.3 stops
// the curve at 15.6 dB, or 0.39 of the height, where bands together exceed what one handle can
// reach.
float y_of(const gui::Rect& r, double sens_db) {
    return r.center().y - 0.3f * r.height() * std::clamp(float(sens_db) / 12.0f, -1.3f, 1.3f);
}
// The inverse of y_of as long as that is not clamped. The result is not limited here; the drag
// does that.
double sens_at(const gui::Rect& r, float y) { return -12.0 * double(y - r.center().y) / (0.3 * r.height()); }

// Counts the leading points up to 20 kHz, after holding the published count to POINTS. Point 478
// is still below 20 kHz and point 479 is above, so at most 479 are drawn.
std::size_t drawn_points(const plushen::View& v) {
    std::size_t n = std::min<std::size_t>(v.points, plushen::POINTS);
    std::size_t k = 0;
    while (k < n && analysis_hz(k) <= 20000.0) ++k;
    return k;
}

// From -90 dB at the bottom edge to 0 dB at 0.9 of the height; -45 dB stands at 0.45. Values
// beyond either end are held there.
std::vector<gui::Vec2> spectrum_points(const plushen::View& v, const gui::Rect& r) {
    std::vector<gui::Vec2> out;
    for (std::size_t i = 0; i < drawn_points(v); ++i)
        out.push_back({x_of(r, analysis_hz(i)),
                       r.max.y - 0.9f * r.height() * std::clamp((v.spectrum_db[i] + 90.0f) / 90.0f, 0.0f, 1.0f)});
    return out;
}

// Cuts hang down from the top edge: 12 dB reaches 0.225 of the height and 24 dB reaches 0.45.
// Deeper ones are drawn like 24 dB, although Max cut goes up to 60.
std::vector<gui::Vec2> cut_points(const plushen::View& v, const gui::Rect& r) {
    std::vector<gui::Vec2> out;
    for (std::size_t i = 0; i < drawn_points(v); ++i)
        out.push_back({x_of(r, analysis_hz(i)), r.min.y + 0.45f * r.height() * std::clamp(v.cut_db[i] / 24.0f, 0.0f, 1.0f)});
    return out;
}

// Asks the settings themselves for the sensitivity at 201 frequencies spaced evenly across the
// width, so this curve is there even when no analysis is published.
std::vector<gui::Vec2> band_points(const plushen::PlushenParams& e, const gui::Rect& r) {
    std::vector<gui::Vec2> out;
    out.reserve(201);
    for (int j = 0; j <= 200; ++j) {
        const double f = std::pow(10.0, double(LO + (HI - LO) * float(j) / 200.0f));
        out.push_back({x_of(r, f), y_of(r, e.sensitivity(float(f)))});
    }
    return out;
}

// Placed by the band's own setting and not by the curve of all bands, so a handle need not lie on
// the line.
gui::Vec2 handle(const plushen::SensBand& b, const gui::Rect& r) { return {x_of(r, b.hz), y_of(r, b.sens_db)}; }

// The nearest handle within a distance of 16, or nothing. Of two equally near the lower number
// wins, because only a strictly smaller distance replaces the best. Bands that are off count too;
// otherwise a double-click could not switch them on again.
std::optional<std::size_t> pick(const plushen::PlushenParams& e, const gui::Rect& r, gui::Vec2 at) {
    std::size_t best = 0;
    float best_d = (handle(e.bands[0], r) - at).length();
    for (std::size_t i = 1; i < e.bands.size(); ++i) {
        const float d = (handle(e.bands[i], r) - at).length();
        if (best_d > d) best = i, best_d = d;
    }
    if (best_d < 16.0f) return best;
    return std::nullopt;
}

}  // namespace plushen_screen

namespace {

// The SPECTRUM box's screen: what the analysis heard, the cuts hanging from
// the top, the sensitivity curve and the four band handles, which are
// picked, dragged, scrolled (width) and double-clicked (on or off).
void spectrum(gui::Ui& b, Panel& p, plushen::PlushenParams& e, const std::optional<plushen::View>& v, std::int32_t& sel) {
    namespace ps = plushen_screen;
    const device::Screen s = device::screen(b, b.available().x, 184);
    const gui::Rect r = s.rect;
    const gui::Painter pp = b.painter().with_clip(s.rect);
    const studio::Canvas cv{pp, b.ctx(), device::plain_theme()};
    for (double hz : {100.0, 1000.0, 10000.0})
        studio::text(cv, {ps::x_of(r, hz) + 2, r.max.y - 2}, {studio::HAlign::Left, studio::VAlign::Bottom}, fxui::hz(float(hz)),
                     "proportional", 8.5f, device::dim_text());
    // With no analysis published, the screen shows just the sensitivity curve and the handles,
    // which can still be edited.
    if (v) {
        const std::vector<gui::Vec2> spec = ps::spectrum_points(*v, r);
        if (spec.size() >= 2) {
            device::curve(pp, spec, {93, 93, 93, 28}, r.max.y);
            pp.polyline(spec, {1.0f, {160, 160, 160, 90}});
        }
        const std::vector<gui::Vec2> cut = ps::cut_points(*v, r);
        if (cut.size() >= 2) {
            gui::Mesh m;
            // Two vertices for each point, in this order: the fainter one on the top edge, then
            // the stronger one on the cut. The indices below rely on it.
            for (const gui::Vec2& c : cut) {
                m.vertices.push_back({{c.x, r.min.y}, {}, skin::packed({255, 90, 140, 40})});
                m.vertices.push_back({c, {}, skin::packed({255, 90, 140, 150})});
            }
            // Two triangles fill the strip between neighbouring points. For k = 0 they are 0, 1, 2
            // and 1, 2, 3, where even numbers are on the top edge and odd ones on the cut.
            for (std::uint32_t k = 0; k + 1 < cut.size(); ++k)
                for (std::uint32_t t : {2 * k, 2 * k + 1, 2 * k + 2, 2 * k + 1, 2 * k + 2, 2 * k + 3}) m.indices.push_back(t);
            pp.mesh(std::move(m));
            pp.polyline(cut, {1.5f, {255, 110, 150, 255}});
        }
    }
    // the zero line is faint light: premultiplied, brighter than its alpha
    studio::pm_line(pp, {r.min.x, r.center().y}, {r.max.x, r.center().y}, 1.0f, studio::pm(88, 88, 88, 25));
    pp.polyline(ps::band_points(e, r), {1.6f, PEQ_PLUSHEN});
    for (std::size_t i = 0; i < e.bands.size(); ++i) {
        const gui::Vec2 c = ps::handle(e.bands[i], r);
        const float radius = std::int32_t(i) == sel ? 7.0f : 5.5f;
        // Filled for a band that is on, a bare outline for one that is off; the larger radius
        // marks the selected band.
        if (e.bands[i].on) {
            pp.circle_filled(c, radius, PEQ_PLUSHEN);
            pp.circle_stroke(c, radius, {1.5f, device::WHITE});
        } else {
            pp.circle_stroke(c, radius, {1.5f, PEQ_PLUSHEN});
        }
        studio::text(cv, {c.x, c.y - 11}, {studio::HAlign::Center, studio::VAlign::Bottom}, std::to_string(i + 1),
                     "proportional", 9.0f, device::bright_text());
    }
    // the pointer, on what was drawn
    gui::Context& ctx = b.ctx();
    // Kept in the context because this function starts afresh on each frame while a drag lasts
    // over many.
    bool& dragging = ctx.data<bool>(device::key(p.insert, "plushen-drag"));
    // The pointer is brought back through the painter's transform into the coordinates the handles
    // were drawn in, so that the distances in pick hold at any zoom.
    const std::optional<gui::Vec2> at =
        ctx.input().pointer ? std::optional<gui::Vec2>(b.painter().transform().invert(*ctx.input().pointer)) : std::nullopt;
    // a drag picks the handle where the button went down
    gui::Vec2& pressed_at = ctx.data<gui::Vec2>(device::key(p.insert, "plushen-press"));
    // Remembered at the press, since by the time a drag is reported the pointer may already have
    // left the handle it took hold of.
    if (s.response.pressed && at) pressed_at = *at;
    if (at && (s.response.drag_started || s.response.clicked || s.response.double_clicked)) {
        if (const auto i = ps::pick(e, r, s.response.drag_started ? pressed_at : *at)) {
            sel = std::int32_t(*i);
            if (s.response.double_clicked) {
                e.bands[*i].on = !e.bands[*i].on;
                p.finished = true;
            }
            dragging = true;
        } else {
            // A drag begun on empty ground must not move the band that happens to be selected.
            dragging = false;
        }
    }
    if (s.response.dragged && dragging && at) {
        plushen::SensBand& band = e.bands[std::size_t(sel)];
        // The x is held to the screen first, then the frequency to its range, which also takes up
        // rounding at the edges. A pointer dragged far outside leaves the band at 20 Hz or 20 kHz.
        band.hz = float(std::clamp(ps::hz_at(r, std::clamp(at->x, r.min.x, r.max.x)), 20.0, 20000.0));
        band.sens_db = float(std::clamp(ps::sens_at(r, at->y), -12.0, 12.0));
        p.changed = true;
    }
    // Each frame of the drag marks a change, but the edit is finished once, at the release.
    if (s.response.drag_stopped && dragging) {
        p.finished = true;
        dragging = false;
    }
    if (s.response.hovered) {
        const gui::Id wheel = device::key(p.insert, "plushen-wheel");
        const float d = ctx.input().wheel.y * gui::Context::WHEEL_STEP;
        // The wheel acts on the selected band, wherever on the screen the pointer is, and only
        // when this screen is the wheel's target.
        if (std::abs(d) > 0.1f && ctx.wheel_target(wheel)) {
            plushen::SensBand& band = e.bands[std::size_t(sel)];
            // Scaled rather than added to, so a turn has the same relative effect on narrow and
            // broad bands: d = 50 takes a q of 1 to 1.2 and a q of 5 to 6. The limits are those of
            // the Width dial.
            band.q = std::clamp(band.q * (1.0f + 0.004f * d), 0.3f, 8.0f);
            p.changed = true;
        }
        // Claimed on every hovered frame, whether or not the wheel turned.
        ctx.claim_wheel(wheel);
    }
}

// A chooser over the options of an enumeration, labelled by their names.
template <class T, std::size_t N>
void chooser(gui::Ui& b, Panel& p, gui::Id key, T& value, const std::array<T, N>& options,
             const std::array<const char*, N>& names, gui::Rgba accent, float width, bool finishes = true) {
    bool pick = false;
    device::segmented(b, key, value, std::span<const T>(options),
                      [&](T v) {
                          // Options and names are matched by position, so both arrays must be in
                          // the same order. A value that is not among the options gets an empty
                          // label.
                          for (std::size_t i = 0; i < N; ++i)
                              if (options[i] == v) return names[i];
                          return "";
                      },
                      nullptr, accent, width, pick);
    // With finishes false a pick is not reported as an edit; the band selector uses this, since it
    // changes what the editor shows and not the effect.
    if (pick && finishes) clicked(p);
}

}  // namespace

std::string q_text(float v) { return text_of("Q %.1f", v); }
std::string balance_text(float v) {
    // Anything within one percent of the middle reads "centre"; beyond that the sign chooses the
    // side, so -0.25 reads "25% L".
    if (std::abs(v) < 0.01f) return "centre";
    return text_of("%.0f", double(std::abs(v)) * 100.0) + (v < 0 ? "% L" : "% R");
}

void plushen_editor(gui::Ui& ui, Panel& p) {
    plushen::PlushenParams* e = p.fx.get<plushen::PlushenParams>();
    if (!e) return;
    gui::Context& ctx = ui.ctx();
    const gui::Id band_id = device::key(p.insert, "plushen-band");
    // The selected band belongs to the editor and not to the effect's settings, so it is kept in
    // the context under this insert's key. The first time it is 1, the second band.
    std::int32_t sel = ctx.find<std::int32_t>(band_id) ? *ctx.find<std::int32_t>(band_id) : 1;
    // Selections index the four bands without a further check, so any number out of range becomes
    // the last band here.
    if (sel > 3 || sel < 0) sel = 3;
    // Read once, so that the drawing and the test for movement at the end work on the same
    // analysis.
    const std::optional<plushen::View> view = plushen::view(p.insert);
    using M = plushen::PlushenMode;
    using St = plushen::PlushenStereo;
    using R = plushen::PlushenResolution;
    using B = plushen::BandShape;
    const std::string detail = std::string(e->mode == M::Soft ? "Soft" : "Hard") + text_of(" \u00B7 depth %.1f", e->depth) +
                               (e->delta ? " \u00B7 delta" : "");
    const device::Format tenth_f = [](float v) { return text_of("%.1f", v); };
    const device::Format signed_db = signed_db_text;
    frame(ui, p, [&](gui::Ui& body) {
        device::module(body, "SPECTRUM", PEQ_PLUSHEN, 784, 236, [&](gui::Ui&, gui::Ui& b) {
            if (device::toggle(b, device::key(p.insert, "delta"), e->delta, "Delta", PEQ_PLUSHEN)) clicked(p);
            // Takes sel by reference: a handle picked here is the band that the BAND box below
            // shows.
            spectrum(b, p, *e, view, sel);
        });
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "SUPPRESS", PEQ_PLUSHEN, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                chooser(b, p, device::key(p.insert, "mode"), e->mode, std::array{M::Soft, M::Hard}, std::array{"Soft", "Hard"},
                        PEQ_PLUSHEN, b.available().x);
                b.add_space(14);
                device::dials(b, device::key(p.insert, "m"), PEQ_PLUSHEN, p.changed, p.finished,
                              {{"Depth", e->depth, tenth_f, 0, 20, 5, false},
                               {"Sharpness", e->sharpness, tenth_f, 0, 10, 4, false},
                               {"Selectivity", e->selectivity, tenth_f, 0, 10, 3.5f, false}});
            });
            device::module(row, "SPEED & RANGE", PEQ_CYAN, 208, 178, [&](gui::Ui&, gui::Ui& b) {
                device::dials(b, device::key(p.insert, "t"), PEQ_CYAN, p.changed, p.finished,
                              {{"Attack", e->attack_ms, ms, 0.5f, 200, 5, true},
                               {"Release", e->release_ms, ms, 5, 2000, 50, true},
                               {"Max cut", e->max_cut_db, [](float v) { return text_of("%.0f dB", v); }, 0, 60, 30, false}});
                device::dials(b, device::key(p.insert, "rg"), PEQ_CYAN, p.changed, p.finished,
                              {{"Tilt", e->tilt_db, signed_db, -12, 12, 0, false},
                               {"Low", e->lo_hz, hz, 20, 2000, 20, true},
                               {"High", e->hi_hz, hz, 1000, 20000, 20000, true}});
            });
            device::module(row, "BAND", PEQ_PLUSHEN, 304, 178, [&](gui::Ui&, gui::Ui& b) {
                const float W = b.available().x;
                bool on = e->bands[std::size_t(sel)].on;
                // The toggle works on a copy that is written back only on a click. Its key holds
                // the band's number, so the state of the control does not carry over from one band
                // to another.
                if (device::toggle(b, device::key(p.insert, "bon", std::uint64_t(sel)), on, "On", PEQ_PLUSHEN)) {
                    e->bands[std::size_t(sel)].on = on;
                    clicked(p);
                }
                chooser(b, p, device::key(p.insert, "bsel"), sel, std::array<std::int32_t, 4>{0, 1, 2, 3},
                        std::array{"1", "2", "3", "4"}, PEQ_PLUSHEN, 0.4f * W, false);
                // Taken after the selector, which may just have changed sel, so the shape and the
                // dials below already edit the newly chosen band.
                plushen::SensBand& band = e->bands[std::size_t(sel)];
                chooser(b, p, device::key(p.insert, "shape", std::uint64_t(sel)), band.shape,
                        std::array{B::Bell, B::LowShelf, B::HighShelf}, std::array{"Bell", "Low shelf", "High shelf"},
                        PEQ_PLUSHEN, W);
                b.add_space(4);
                device::dials(b, device::key(p.insert, "band", std::uint64_t(sel)), PEQ_PLUSHEN, p.changed, p.finished,
                              {{"Freq", band.hz, hz, 20, 20000, 1000, true},
                               {"Sensitivity", band.sens_db, signed_db, -12, 12, 0, false},
                               {"Width", band.q, q_text, 0.3f, 8, 1, true}});
            });
        });
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "STEREO", PEQ_VIOLET, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                chooser(b, p, device::key(p.insert, "st"), e->stereo, std::array{St::LeftRight, St::MidSide},
                        std::array{"L / R", "M / S"}, PEQ_VIOLET, b.available().x);
                b.add_space(14);
                device::dials(b, device::key(p.insert, "s"), PEQ_VIOLET, p.changed, p.finished,
                              {{"Link", e->link, percent_text, 0, 1, 1, false},
                               {"Balance", e->balance, balance_text, -1, 1, 0, false}});
            });
            device::module(row, "OUTPUT", PEQ_ROSE, 208, 178, [&](gui::Ui&, gui::Ui& b) {
                device::dials(b, device::key(p.insert, "o"), PEQ_ROSE, p.changed, p.finished,
                              {{"Mix", e->mix, percent_text, 0, 1, 1, false},
                               {"Trim", e->trim_db, signed_db, -12, 12, 0, false}});
            });
            device::module(row, "RESOLUTION", device::dim_text(), 304, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Finer resolves low resonances better, at more latency (compensated)");
                // The times are fixed labels and are not worked out from the running rate.
                chooser(b, p, device::key(p.insert, "res"), e->resolution, std::array{R::Fast, R::Normal, R::Fine},
                        std::array{"Fast 21 ms", "Normal 43 ms", "Fine 85 ms"}, PEQ_PLUSHEN, b.available().x);
                b.add_space(10);
                gr_bar(b, {255, 110, 150, 255}, b.available().x, insert::insert_gr(p.insert));
            });
        });
    }, detail);
    // Stored after the frame, because both the handles and the selector in its body may have
    // changed it.
    ctx.data<std::int32_t>(band_id) = sel;
    // the spectrum follows the running suppressor while what it publishes moves
    const std::array<float, 2 * plushen::POINTS> shown = [&] {
        // Spectrum in the first half, cuts in the second, so one comparison covers both. It stays
        // all zero when there is no analysis, so one that appears or vanishes also counts as
        // movement.
        std::array<float, 2 * plushen::POINTS> a{};
        if (view) {
            std::copy(view->spectrum_db.begin(), view->spectrum_db.end(), a.begin());
            std::copy(view->cut_db.begin(), view->cut_db.end(), a.begin() + plushen::POINTS);
        }
        return a;
    }();
    // Asks for the next picture 0.04 seconds on, about 25 a second, and only while something
    // moved; a still analysis causes no repaints from here.
    if (moved(ctx, device::key(p.insert, "plushen-view"), shown)) ctx.request_repaint_after(0.04);
}

}  // namespace fxui
