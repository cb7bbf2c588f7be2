// The compressor insert's editor: the six characters with what each does,
// the screen of the signal's recent past (input, output and reduction over
// time beside the static curve with the present level on it), and the
// dynamics, detector (side-chain key and its filters) and output controls.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fx/dynamics/comp.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba COMP{0xFF, 0x8C, 0x5A, 255};

// character_box shows the first three in its upper row and the last three in the lower. The
// captions and texts below are looked up by the mode's number, so those two tables must follow the
// enum, while this one sets the places of the buttons.
constexpr std::array<comp::Mode, 6> MODES{comp::Mode::Clean, comp::Mode::Vca,  comp::Mode::Bus,
                                          comp::Mode::Fet,   comp::Mode::Opto, comp::Mode::VariMu};
constexpr std::array<const char*, 6> MODE_CAPS{"CLEAN", "VCA", "BUS", "FET", "OPTO", "VARI-MU"};
constexpr std::array<const char*, 6> MODE_TEXTS{
    "Transparent and exact. True-peak detection with a hold, no colour.",
    "Punchy and precise. Fast RMS detection, a touch of colour.",
    "Glue for groups and the mix. Smooth RMS, a soft knee and a release that follows the music.",
    "Fast and aggressive, with bite. Feedback topology, very fast attack, harmonic colour.",
    "Slow and smooth, for vocals and bass. A two-stage release: quick after a peak, long after a phrase.",
    "Thick and gentle. The ratio grows with level (Knee sets how gradually), warm even harmonics."};

// With a skin on, print and faint take the skin's inks; otherwise they are plain greys. They serve
// the text on the panels, while the display's own ink is fixed.
gui::Rgba print() { return skin::ON ? skin::current().print : device::shade(222); }
gui::Rgba faint() { return skin::ON ? skin::alpha(skin::current().faint_print, 170) : device::dim_text(); }

void text_at(gui::Ui& ui, gui::Vec2 at, studio::Anchor an, std::string_view s, float size, gui::Rgba c) {
    studio::text({ui.painter(), ui.ctx(), device::plain_theme()}, at, an, s, "proportional", size, c);
}

// A key's name on the left, its value at the right end of the line.
void fact(gui::Ui& ui, std::string_view name, std::string_view value, float width) {
    const gui::Rect r = ui.allocate_space({width, 14});
    text_at(ui, {r.min.x, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, name, 9.5f, faint());
    text_at(ui, {r.max.x, r.center().y}, {studio::HAlign::Right, studio::VAlign::Center}, value, 9.5f, print());
}

// A filled band between two lines of points (same x), in one colour.
void band(const gui::Painter& p, const std::vector<gui::Vec2>& upper, const std::vector<gui::Vec2>& lower, gui::Rgba c) {
    // The two lines are joined point by point, so with unequal lengths, or fewer than two points,
    // nothing is drawn.
    if (upper.size() < 2 || upper.size() != lower.size()) return;
    const studio::Packed fill = skin::packed(c);
    gui::Mesh m;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        m.vertices.push_back({upper[i], {0, 0}, fill});
        m.vertices.push_back({lower[i], {0, 0}, fill});
        if (i == 0) continue;
        const auto n = std::uint32_t(m.vertices.size());
        // Vertices come in pairs, upper then lower. After the second pair n is 4, and the strip
        // between the pairs is the triangles 0, 1, 2 and 1, 3, 2, which share the diagonal from
        // the old lower point to the new upper one. The first pair has nothing to join, hence the
        // continue above.
        m.add_triangle(n - 4, n - 3, n - 2);
        m.add_triangle(n - 3, n - 1, n - 2);
    }
    p.mesh(std::move(m));
}

// The legend passes -120 when there is no history, which comes out as "-inf" here.
std::string level_text(float db) { return db <= -90.0f ? std::string("-inf") : text_of("%+.1f", db); }

void character_box(gui::Ui& b, Panel& p, comp::Comp& c, float width) {
    b.style().spacing = {0, 6};
    for (std::size_t row = 0; row < 2; ++row) {
        // Row 0 covers the modes at 0 to 2 and row 1 those at 3 to 5, so MODES must hold six
        // entries.
        const std::span<const comp::Mode> three(MODES.data() + 3 * row, 3);
        // Each row edits a fresh copy of the mode. The lower row makes its copy after the upper
        // one may have stored a choice, so it already sees the new mode.
        comp::Mode pick = c.mode;
        bool picked = false;
        device::segmented(b, device::key(p.insert, row == 0 ? "mode-a" : "mode-b"), pick, three,
                          [](comp::Mode m) { return MODE_CAPS[std::size_t(m) % MODE_CAPS.size()]; }, nullptr, COMP, width,
                          picked);
        // Pressing the mode that is already set is not an edit and leaves p.finished alone.
        if (picked && pick != c.mode) {
            c.mode = pick;
            p.finished = true;
        }
        if (row == 0) b.add_space(4);
    }
    b.add_space(8);
    // Read after both rows, so the description and the three facts below belong to a mode picked
    // in this very frame.
    const auto m = std::size_t(c.mode) % MODE_TEXTS.size();
    wrapped(b, MODE_TEXTS[m], width, 10.0f, print());
    b.add_space(6);
    const device::lists::Facts f = device::lists::comp_facts(std::uint8_t(m), c.auto_release);
    fact(b, "Detector", f.detector, width);
    fact(b, "Topology", f.topology, width);
    fact(b, "Release", f.release, width);
}

}  // namespace

// Copies out up to 400 of the insert's latest points, oldest first. The result is empty if the
// slot belongs to another insert or nothing has been written yet, and callers must cope with that.
std::vector<CompPoint> comp_history(std::uint64_t insert) {
    std::vector<CompPoint> out;
    // Inserts share a fixed set of slots by their number modulo its size, so two of them can land
    // on the same one. The owner check keeps an editor from showing the other insert's signal.
    const insert::CompHistory& h = insert::COMP_HIST[insert % insert::COMP_HIST.size()];
    if (h.owner.load(std::memory_order_relaxed) != insert) return out;
    // The counter is the number of points written so far, so the newest one is at d - 1. Loading
    // it with acquire keeps the reads of the entries from moving ahead of it; points stored before
    // a matching release of the counter are then visible, and relaxed loads are enough for them.
    const std::uint64_t d = h.counter.load(std::memory_order_acquire);
    // With 1000 points written this reads 600 to 999, with 150 it reads 0 to 149. The test comes
    // first because the numbers are unsigned and d - 400 would wrap around.
    const std::uint64_t s = d > 400 ? d - 400 : 0;
    out.reserve(std::size_t(d - s));
    for (std::uint64_t k = s; k < d; ++k) {
        // The entries form a ring, so the running number is reduced to a place in it. The ring has
        // to hold at least 400 entries for the points read here to be distinct.
        const auto& e = h.entries[k % insert::CompHistory::SIZE];
        out.push_back({e[0].load(std::memory_order_relaxed), e[1].load(std::memory_order_relaxed),
                       e[2].load(std::memory_order_relaxed)});
    }
    return out;
}

// Draws the history on the left and the static curve on the right, on one vertical decibel scale,
// so the threshold and the levels line up across both. hist must be oldest first with at most 400
// points, as comp_history returns it. gr_db is zero or negative and is used only for the GR figure
// in the corner; the traces take their reduction from hist.
void comp_display(gui::Ui& ui, const comp::Comp& c, const std::vector<CompPoint>& hist, gui::Rgba accent, float gr_db,
                  float width, float height) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Painter p = ui.painter().with_clip(s.rect);
    // the screen's light ink, the same in either look
    const gui::Rgba sc = device::shade(222);
    const float L = s.rect.min.x + 2, R = s.rect.max.x - 2, T = s.rect.min.y + 4, B = s.rect.max.y - 4;
    // The curve's part is as wide as the screen is high, but no more than 36% of the width. On the
    // editor's 544.5 by 178 points the limit would be 196, so it gets 178 and is about square.
    const float boundary = R - std::min(height, 0.36f * width);
    const float hl = L + 6, hr = boundary - 12, lt = boundary - 2, rt = R - 6, top = T + 6, bottom = B - 6;
    // The scale runs from -60 to +6 dB, 66 in all, so 0 dB lies at 60 / 66, about 91% of the way
    // up. Values outside are held at the edges, which keeps silence on the bottom line. xt does
    // the same across the curve's part.
    auto y = [&](double v) { return bottom - float((std::clamp(v, -60.0, 6.0) + 60.0) / 66.0) * (bottom - top); };
    auto xt = [&](double v) { return lt + float((std::clamp(v, -60.0, 6.0) + 60.0) / 66.0) * (rt - lt); };
    // Reduction hangs down from the top and uses 45% of the height for 24 dB, so -12 dB reaches
    // 22.5% of the way down. Positive values count as none, and more than 24 dB stays at the
    // limit.
    auto ygr = [&](double g) { return top + float(std::min(std::max(-g, 0.0), 24.0) / 24.0) * (bottom - top) * 0.45f; };
    const studio::Anchor left_bottom{studio::HAlign::Left, studio::VAlign::Bottom};
    // the history's grid
    for (int v : {-48, -36, -24, -12, 0}) {
        p.line({hl, y(v)}, {hr, y(v)}, {1.0f, skin::alpha(sc, v == 0 ? 30 : 14)});
        text_at(ui, {hl + 2, y(v) - 1}, left_bottom, std::to_string(v), 8.0f, skin::alpha(sc, 70));
    }
    // the traces, the newest at the right edge
    const std::size_t n = hist.size();
    // A line needs two points, and the hint further down is only for an empty history, so with
    // exactly one point neither is drawn.
    if (n >= 2) {
        std::vector<gui::Vec2> in, out, gr, floor, ceiling;
        for (std::size_t j = 0; j < n; ++j) {
            // Places the points on a fixed grid of 400 from the right end: with 100 of them the
            // first is at step 300 and the last at step 399, which is hr. The sum is unsigned, so
            // more than 400 points would make it wrap around.
            const float x = hl + (hr - hl) / 399.0f * float(j + 400 - n);
            in.push_back({x, y(hist[j].in_db)});
            out.push_back({x, y(hist[j].out_db)});
            gr.push_back({x, ygr(hist[j].gr_db)});
            floor.push_back({x, bottom});
            ceiling.push_back({x, top});
        }
        // The fills are drawn before their lines so that the lines stay crisp on top. floor and
        // ceiling give band its straight edges, with the same x values as the traces.
        band(p, in, floor, skin::alpha(sc, 7));
        p.polyline(in, {1.0f, skin::alpha(sc, 70)});
        p.polyline(out, {1.4f, sc});
        band(p, ceiling, gr, skin::alpha(accent, 30));
        p.polyline(gr, {1.4f, accent});
    } else if (n == 0) {
        text_at(ui, {(hl + hr) / 2, (top + bottom) / 2}, {studio::HAlign::Center, studio::VAlign::Center},
                "play to see the signal", 10.0f, skin::alpha(sc, 90));
    }
    // the threshold, dashed
    const float ty = y(c.threshold_db);
    // Dashes of 5 points every 9; the last one is cut off at hr so that it does not run into the
    // curve's part.
    for (float x = hl; x < hr; x += 9) p.line({x, ty}, {std::min(x + 5, hr), ty}, {1.0f, skin::alpha(accent, 170)});
    text_at(ui, {hr - 2, ty - 1}, {studio::HAlign::Right, studio::VAlign::Bottom}, text_of("thr %.0f", c.threshold_db), 8.5f,
            skin::alpha(accent, 200));
    for (int g : {6, 12, 18})
        text_at(ui, {hr - 2, ygr(-g)}, {studio::HAlign::Right, studio::VAlign::Center}, "-" + std::to_string(g), 8.0f,
                skin::alpha(accent, 110));
    // the static curve beside it
    p.line({boundary - 8, top}, {boundary - 8, bottom}, {1.0f, skin::alpha(sc, 30)});
    for (int v : {-48, -36, -24, -12, 0}) {
        p.line({xt(v), top}, {xt(v), bottom}, {1.0f, skin::alpha(sc, 12)});
        p.line({lt, y(v)}, {rt, y(v)}, {1.0f, skin::alpha(sc, 12)});
    }
    // The line of equal input and output, against which the bend of the curve is read.
    p.line({xt(-60), y(-60)}, {xt(6), y(6)}, {1.0f, skin::alpha(sc, 40)});
    // What is added to every output on the curve: the makeup, and with auto gain half of the
    // reduction the curve has at 0 dB input. static_gr gives reductions as negative numbers, so a
    // static_gr(0) of -12 raises the curve by 6 dB.
    const double offset = c.makeup_db + (c.auto_gain ? -0.5 * c.static_gr(0.0) : 0.0);
    std::vector<gui::Vec2> curve;
    // 133 points half a decibel apart, covering the whole scale from -60 to +6.
    for (int i = 0; i <= 132; ++i) {
        const double in = -60.0 + 66.0 * i / 132.0;
        curve.push_back({xt(in), y(in + c.static_gr(in) + offset)});
    }
    p.polyline(curve, {1.6f, sc});
    p.line({xt(c.threshold_db), top}, {xt(c.threshold_db), bottom}, {1.0f, skin::alpha(accent, 90)});
    // At or below -60 dB the dot would only sit in the corner, so it is left out. Its height uses
    // the reduction measured at that moment and not the static curve's, so it can leave the curve
    // while the compressor is still catching up with the signal.
    if (n > 0 && hist.back().in_db > -60.0f) {
        const gui::Vec2 dot{xt(hist.back().in_db), y(hist.back().in_db + hist.back().gr_db + offset)};
        p.circle_filled(dot, 4, accent);
        p.circle_stroke(dot, 6.5f, {1.0f, skin::alpha(accent, 120)});
    }
    studio::glow_text({p, ui.ctx(), device::plain_theme()}, {rt - 2, top + 1}, {studio::HAlign::Right, studio::VAlign::Top},
                      text_of("GR %.1f", gr_db), "proportional", 10.0f, sc);
    text_at(ui, {lt + 2, bottom - 2}, left_bottom, "in \u2192 out", 8.5f, skin::alpha(sc, 90));
}

// Returns true only when a row was picked in this call, and then both sidechain and pad have been
// set; otherwise neither is touched. A pick of the row already marked counts as well, since no
// comparison is made.
bool key_chooser(gui::Ui& ui, std::uint64_t insert, std::optional<std::uint64_t>& sidechain, std::optional<std::uint8_t>& pad,
                 const std::vector<device::lists::Source>& keys) {
    // 0: the compressor's own signal; 1..: the sources; one past them: a key track that is gone.
    // `at` names the face; `exact` is the row marked in the list, the source
    // that is the key itself (none for a pad no longer on its track)
    const auto n = std::int32_t(keys.size());
    std::int32_t at = 0, exact = 0;
    if (sidechain) {
        // Starts out as a missing key and is corrected by the search. With three sources the rows
        // are 0 to 3 and the missing key is 4.
        at = exact = n + 1;
        for (std::int32_t i = 0; i < n; ++i) {
            const auto& k = keys[std::size_t(i)];
            if (k.node != *sidechain) continue;
            // Two optionals are equal when both are empty, so a key on a whole track matches the
            // row without a pad, and a key on a pad matches only that pad's row.
            if (k.pad == pad) {
                at = exact = i + 1;
                break;
            }
            // Only the face is settled here. exact keeps its value past the last row, and the
            // search goes on, since the pad's own row may still follow.
            if (!k.pad && at == n + 1) at = i + 1;  // a pad no longer there: the face names the track
        }
    }
    // the list, at least 220 points wide: the compressor's own signal, then
    // the sources by name, a drum track's pads indented under it in smaller,
    // dimmer text; a key track that is gone shows as missing and is in no row
    std::vector<std::string> items{"None (own signal)"};
    // One style for each item, with the first for the own-signal row; the two vectors have to grow
    // together or the indented style would land on the wrong rows.
    std::vector<gui::RowStyle> styles(1);
    for (const auto& k : keys) {
        items.push_back(k.name);
        styles.push_back(k.pad ? gui::RowStyle{10.5f, device::shade(150)} : gui::RowStyle{});
    }
    // the face shows a name without its indent
    const auto trimmed = [](const std::string& s) {
        const std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
        // A name of nothing but blanks is caught first, because find_first_not_of then returns
        // npos, which is not a valid start for substr.
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    const bool missing = at == n + 1;
    const std::string face = missing ? "Missing track" : at > 0 ? trimmed(items[std::size_t(at)]) : "";
    // An index one past the last item marks no row. This is the case both for a track that is gone
    // and for a pad that is gone while its track remains, although the face then still names the
    // track.
    const auto pick = device::chooser(ui, device::key(insert, "key"), exact > n ? items.size() : std::size_t(exact), items, 150, 20, face, 12,
                                      "What the compressor listens to: its own signal, another track, or one pad of a Padmora or Briskbeat",
                                      220, styles);
    if (!pick) return false;
    at = std::int32_t(*pick);
    if (at == 0) {
        sidechain.reset();
        pad.reset();
    } else {
        // Row 0 is the own signal, so row i stands for keys[i - 1]. The pad is assigned together
        // with the track, even when it is empty; otherwise a pad of the former key would stay
        // behind on the new track.
        sidechain = keys[std::size_t(at - 1)].node;
        pad = keys[std::size_t(at - 1)].pad;
    }
    return true;
}

void comp_editor(gui::Ui& ui, Panel& p) {
    comp::Comp* c = p.fx.get<comp::Comp>();
    if (!c) return;
    // an insert's compressor is switched by its slot: opening its editor wakes one left off
    if (!c->on) {
        c->on = true;
        moved_and_finished(p);
    }
    const float shown = shown_reduction(p.insert);
    // shown is a positive amount of reduction and gr its negative, as comp_display expects.
    // Amounts below 0.05 would be printed as zero with a minus sign.
    const float gr = shown < 0.05f ? 0.0f : -shown;  // no "-0.0"
    // Taken once for the frame, so the traces, the dot, the IN and OUT figures and the repaint
    // test all see the same points.
    const std::vector<CompPoint> hist = comp_history(p.insert);
    // Another frame is asked for only while one of the last five points carries signal or
    // reduction. In silence this editor stops asking, and an empty history gives a count of 0, so
    // the loop does not run.
    const std::size_t recent = std::min<std::size_t>(5, hist.size());
    for (std::size_t i = hist.size() - recent; i < hist.size(); ++i)
        if (hist[i].in_db > -90.0f || hist[i].gr_db < -0.05f) {
            ui.ctx().request_repaint_after(0.033);
            break;
        }
    // Used when the panel has no list of sources: the chooser then offers only the compressor's
    // own signal. It is declared outside the expression because keys refers to it for the rest of
    // the function.
    const std::vector<device::lists::Source> none;
    const std::vector<device::lists::Source>& keys = p.keys ? *p.keys : none;
    const device::Format hz_or_off = [](float v) { return v < 1.0f ? std::string("Off") : hz(v); };
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            // The box is given 16 points less than its module, and so is the display beside it
            // (560.5 and 544.5). The two modules here add up to 824 and the three of the lower row
            // to 816, so with gaps of 8 both rows end at the same place.
            device::module(row, "CHARACTER", COMP, 263.5f, 238, [&](gui::Ui&, gui::Ui& b) { character_box(b, p, *c, 247.5f); });
            device::module(row, "DISPLAY", COMP, 560.5f, 238, [&](gui::Ui&, gui::Ui& b) {
                comp_display(b, *c, hist, COMP, gr, 544.5f, 178);
                b.horizontal([&](gui::Ui& legend) {
                    legend.style().spacing = {14, 0};
                    const float in = hist.empty() ? -120.0f : hist.back().in_db;
                    const float out = hist.empty() ? -120.0f : hist.back().out_db;
                    // Each item reserves exactly the size of its text, so the next one follows it
                    // at the legend's spacing however long the figures become.
                    auto item = [&](const std::string& s, float size, gui::Rgba colour) {
                        const gui::Rect r = legend.allocate_space(studio::measure(legend.ctx(), s, "proportional", size));
                        text_at(legend, r.min, {}, s, size, colour);
                    };
                    item("IN " + level_text(in) + " dB", 10.5f, print());
                    item("OUT " + level_text(out) + " dB", 10.5f, print());
                    item(text_of("GR %.1f dB", gr), 10.5f, COMP);
                    // The latency shown is simply the lookahead, so without lookahead there is
                    // nothing to report.
                    if (c->lookahead_ms > 0) item(text_of("latency %.1f ms", c->lookahead_ms), 9.5f, faint());
                });
            });
        });
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "DYNAMICS", COMP, 304, 302, [&](gui::Ui&, gui::Ui& b) {
                if (device::toggle(b, device::key(p.insert, "autorel"), c->auto_release, "Auto release", COMP)) clicked(p);
                b.add_space(4);
                device::dials(b, device::key(p.insert, "dyn1"), COMP, p.changed, p.finished,
                              {device::row_dial("Threshold", c->threshold_db, signed_db_text, kind_rows("Comp"), "threshold_db", -18),
                               device::row_dial("Ratio", c->ratio, [](float v) { return text_of("%.1f:1", v); }, kind_rows("Comp"), "ratio", 3),
                               device::row_dial("Knee", c->knee_db, [](float v) { return text_of("%.1f dB", v); }, kind_rows("Comp"), "knee_db", 6)});
                b.add_space(6);
                // In this group Attack switches its unit below 1 ms, so 0.25 reads as 250
                // microseconds and 10 as "10.0 ms". Range reads "Off" from 59.95 up, the point
                // from which one decimal would round to 60.0.
                device::dials(b, device::key(p.insert, "dyn2"), COMP, p.changed, p.finished,
                              {device::row_dial(
                                   "Attack", c->attack_ms,
                                   [](float v) { return v < 1.0f ? text_of("%.0f \u00B5s", v * 1000.0) : text_of("%.1f ms", v); },
                                   kind_rows("Comp"), "attack_ms", 10),
                               device::row_dial("Release", c->release_ms, ms, kind_rows("Comp"), "release_ms", 120),
                               device::row_dial(
                                   "Range", c->range_db,
                                   [](float v) { return v >= 59.95f ? std::string("Off") : text_of("%.1f dB", v); }, kind_rows("Comp"),
                                   "range_db", 60)});
            });
            device::module(row, "DETECTOR", COMP, 304, 302, [&](gui::Ui&, gui::Ui& b) {
                if (device::toggle(b, device::key(p.insert, "listen"), c->sc_listen, "Listen", COMP)) clicked(p);
                b.horizontal([&](gui::Ui& r) {
                    const gui::Rect label = r.allocate_space({64, 16.5f});
                    text_at(r, {label.min.x, label.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, "Side chain", 10.5f,
                            faint());
                    // A new key is a complete edit with nothing left to drag, so it is reported as
                    // moved and finished together.
                    if (key_chooser(r, p.insert, c->sidechain, c->sc_pad, keys)) moved_and_finished(p);
                });
                b.horizontal([&](gui::Ui& r) {
                    if (device::toggle(r, device::key(p.insert, "Stereo link"), c->stereo_link, "Stereo link", COMP)) clicked(p);
                    if (device::toggle(r, device::key(p.insert, "Mid/Side"), c->mid_side, "Mid/Side", COMP)) clicked(p);
                });
                b.add_space(2);
                device::dials(b, device::key(p.insert, "det1"), COMP, p.changed, p.finished,
                              {device::row_dial("Link", c->link, percent_text, kind_rows("Comp"), "link", 1),
                               device::row_dial("SC HPF", c->sc_hpf_hz, hz_or_off, kind_rows("Comp"), "sc_hpf_hz", 0),
                               device::row_dial("SC LPF", c->sc_lpf_hz, hz_or_off, kind_rows("Comp"), "sc_lpf_hz", 0)});
                b.add_space(6);
                // Bell gain and Lookahead say "Off" for values below 0.05, which one decimal would
                // otherwise show as a zero. For the gain the test is on the absolute value, so a
                // slight cut reads the same as a slight boost.
                device::dials(b, device::key(p.insert, "det2"), COMP, p.changed, p.finished,
                              {device::row_dial("Bell", c->sc_bell_hz, hz, kind_rows("Comp"), "sc_bell_hz", 3000),
                               {"Bell gain", c->sc_bell_db,
                                [](float v) { return std::fabs(v) < 0.05f ? std::string("Off") : text_of("%+.1f dB", v); }, -18,
                                18, 0, false},
                               {"Lookahead", c->lookahead_ms,
                                [](float v) { return v < 0.05f ? std::string("Off") : text_of("%.1f ms", v); }, 0, 10, 0,
                                false}});
            });
            device::module(row, "OUTPUT", COMP, 208, 302, [&](gui::Ui&, gui::Ui& b) {
                b.horizontal([&](gui::Ui& r) {
                    if (device::toggle(r, device::key(p.insert, "Auto gain"), c->auto_gain, "Auto gain", COMP)) clicked(p);
                    if (device::toggle(r, device::key(p.insert, "Delta"), c->delta, "Delta", COMP)) clicked(p);
                });
                b.add_space(2);
                device::dials(b, device::key(p.insert, "out1"), COMP, p.changed, p.finished,
                              {{"Input", c->input_db, signed_db_text, -24, 24, 0, false},
                               {"Makeup", c->makeup_db, signed_db_text, -12, 24, 0, false}});
                b.add_space(6);
                device::dials(b, device::key(p.insert, "out2"), COMP, p.changed, p.finished,
                              {{"Mix", c->mix, percent_text, 0, 1, 1, false},
                               {"Drive", c->drive, percent_text, 0, 1, 0, false}});
            });
        });
    });
}

}  // namespace fxui
