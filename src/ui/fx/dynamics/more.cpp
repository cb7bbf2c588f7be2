// The multiband compressor's editor (its crossovers, a column per band and
// each band's reduction as the running effect meters it) and the Doriv
// leveling amplifier's front panel (its controls through the host that maps
// them onto the record).
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/instruments/gear/hw_layouts.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba DYN_MULTI{0xFF, 0x78, 0x96, 255};
// The width the Doriv's panel is drawn at (its height follows its face).
constexpr float DORIV_W = 1200.0f;
constexpr gui::Rgba DYN_CYAN{70, 210, 240, 255};
constexpr std::array<gui::Rgba, 4> DYN_BAND_COLOURS{gui::Rgba{236, 132, 52, 255}, gui::Rgba{84, 184, 104, 255},
                                                    gui::Rgba{86, 112, 228, 255}, gui::Rgba{226, 84, 150, 255}};


}  // namespace

// Gives each band's reduction as positive dB, or four zeros when the insert has no reading of its
// own. With 64 slots, inserts 5 and 69 both land on slot 5, so the id check below decides whose
// numbers are there.
std::array<float, 4> band_reductions(std::uint64_t insert) {
    std::array<float, 4> out{};
    // the slot is shared by the inserts whose ids agree in their low six bits:
    // its readings are this insert's only while its word carries this id
    const std::uint64_t word = insert::INSERT_GR[insert % insert::INSERT_GR.size()].load(std::memory_order_relaxed);
    // The word's upper half holds the low 32 bits of an insert id. Zero is tested on its own
    // because an id whose low half is 0 would otherwise match an empty word.
    if (word == 0 || (word >> 32) != (insert & 0xFFFFFFFFu)) return out;
    const auto& m = insert::INSERT_BANDS[insert % insert::INSERT_BANDS.size()];
    // The sign turns here: a stored -4.5 comes out as 4.5, and a stored value above zero comes out
    // as 0.
    for (std::size_t i = 0; i < 4; ++i) out[i] = std::max(0.0f, -m[i].load(std::memory_order_relaxed));
    return out;
}

std::array<float, 5> band_edges(const fx_master::MultibandParams& m) {
    const float e0 = std::clamp(m.split_hz[0], 30.0f, 2000.0f);
    const float e1 = std::clamp(m.split_hz[1], 1.5f * e0, 8000.0f);
    const float e2 = std::clamp(m.split_hz[2], 1.5f * e1, 18000.0f);
    return {20.0f, e0, e1, e2, 20000.0f};
}

// Mute wins over solo: a band that is both stays silent, yet its solo still silences the bands
// that are not soloed.
bool band_heard(const fx_master::MultibandParams& m, std::size_t band) {
    bool any_solo = false;
    for (const auto& b : m.bands) any_solo = any_solo || b.solo;
    return !m.bands[band].mute && (!any_solo || m.bands[band].solo);
}

// The small margin over 1 lets a ratio that is 1:1 but for float rounding read "Off"; 1.04 still
// prints as "1.0:1".
std::string mb_ratio_text(float v) { return v <= 1.001f ? std::string("Off") : text_of("%.1f:1", v); }

namespace {

// The band screen: each band over its span at its level, its reduction
// hanging below the level, the crossovers; a click picks the band under it.
void band_screen(gui::Ui& b, const fx_master::MultibandParams& m, std::int32_t& sel, const std::array<float, 4>& gr) {
    const device::Screen s = device::screen(b, b.available().x, 70);
    const gui::Rect r = s.rect;
    // The clip cuts off reduction bars that run past the bottom: a band at -10 dB reduced by 12 dB
    // ends at -22, below the screen's -18.
    const gui::Painter pp = b.painter().with_clip(r);
    const studio::Canvas cv{pp, b.ctx(), device::plain_theme()};
    const std::array<float, 5> edge = band_edges(m);
    // 20 Hz to 20 kHz is three decades, hence the division by 3: 200 Hz lies one third of the way
    // across.
    auto x_of = [&](float f) { return r.min.x + r.width() * (std::log10(f) - std::log10(20.0f)) / 3.0f; };
    // 0 dB is the centre line, +18 the top edge and -18 the bottom one, since y grows downward.
    auto y_of = [&](float g) { return r.center().y + r.height() / 2 * (g / -18.0f); };
    for (std::size_t i = 0; i < 4; ++i) {
        const bool heard = band_heard(m, i);
        // The pixel taken off each side leaves a gap for the crossover lines drawn later.
        const float x0 = x_of(edge[i]) + 1, x1 = x_of(edge[i + 1]) - 1;
        const float g = std::clamp(m.bands[i].gain_db, -18.0f, 18.0f), y = y_of(g);
        // The level can lie on either side of the centre line, so min and max put the rectangle's
        // corners in order.
        pp.rect_filled({{x0, std::min(y, r.center().y)}, {x1, std::max(y, r.center().y)}}, {},
                       skin::alpha(DYN_BAND_COLOURS[i], heard ? 70 : 15));
        pp.line({x0, y}, {x1, y}, {std::int32_t(i) == sel ? 2.5f : 1.5f, heard ? DYN_BAND_COLOURS[i] : device::dim_text()});
        // Reductions arrive here as negative dB, so adding one to the level gives a lower point: a
        // level of +3 with -5 fills from +3 down to -2.
        if (gr[i] < -0.1f)
            pp.rect_filled({{x0 + 3, y}, {x1 - 3, y_of(g + gr[i])}}, {}, {255, 90, 90, 120});
        // Mute is tested before solo, in step with band_heard.
        const std::string label = m.bands[i].mute ? "mute" : m.bands[i].solo ? "solo" : text_of("%+.1f", m.bands[i].gain_db);
        studio::text(cv, {(x0 + x1) / 2, r.min.y + 3}, {studio::HAlign::Center, studio::VAlign::Top}, label, "proportional",
                     9.0f, std::int32_t(i) == sel ? device::bright_text() : device::text());
    }
    for (std::size_t k = 1; k <= 3; ++k) {
        const float x = x_of(edge[k]);
        pp.line({x, r.min.y}, {x, r.max.y}, {1.0f, {143, 143, 143, 70}});
        studio::text(cv, {x + 2, r.max.y - 2}, {studio::HAlign::Left, studio::VAlign::Bottom}, hz(edge[k]), "proportional",
                     8.5f, device::dim_text());
    }
    if (s.response.clicked && b.ctx().input().pointer) {
        // The pointer goes back through the painter's transform so that it is in the same
        // coordinates as the screen's rectangle.
        const float x = b.painter().transform().invert(*b.ctx().input().pointer).x;
        // The inverse of x_of: a click halfway across gives about 632 Hz.
        const float f = std::pow(10.0f, std::log10(20.0f) + 3.0f * (x - r.min.x) / r.width());
        // The ranges are half open, so a click exactly on a crossover picks the band above it; a
        // frequency outside all four leaves the selection as it was.
        for (std::size_t i = 0; i < 4; ++i)
            if (edge[i] <= f && f < edge[i + 1]) sel = std::int32_t(i);
    }
}

}  // namespace

// Draws nothing when the insert's settings are not a multiband record. The selected band lives in
// the GUI context under the insert's key, outside the record, so picking a band raises neither of
// the panel's edit flags, while the toggles and dials do.
void multiband_editor(gui::Ui& ui, Panel& p) {
    fx_master::MultibandParams* e = p.fx.get<fx_master::MultibandParams>();
    if (!e) return;
    static constexpr std::array<std::int32_t, 4> BANDS{0, 1, 2, 3};
    static constexpr std::array<const char*, 4> NAMES{"Low", "Low mid", "High mid", "High"};
    std::int32_t& sel = ui.ctx().data<std::int32_t>(device::key(p.insert, "mb-band"), false);
    // A flag of its own marks the first opening, because a stored 0 is also a valid choice (the
    // low band). The editor then starts on the second band.
    if (!ui.ctx().find<bool>(device::key(p.insert, "mb-band").with("set"))) {
        sel = 1;
        ui.ctx().data<bool>(device::key(p.insert, "mb-band").with("set")) = true;
    }
    // The selection indexes the bands and their names below, so it is brought into range first.
    sel = std::clamp<std::int32_t>(sel, 0, 3);
    std::array<float, 4> gr{};
    const std::array<float, 4> shown = band_reductions(p.insert);
    // band_reductions returns positive dB; the screen, the repaint test and the bar below all want
    // it negative.
    for (std::size_t i = 0; i < 4; ++i) gr[i] = -shown[i];
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "BANDS", DYN_MULTI, 400, 208, [&](gui::Ui&, gui::Ui& b) {
                const float W = b.available().x;
                band_screen(b, *e, sel, gr);
                b.horizontal([&](gui::Ui& r) {
                    std::int32_t pick = sel;
                    bool picked = false;
                    device::segmented(r, device::key(p.insert, "mbsel"), pick, std::span<const std::int32_t>(BANDS),
                                      [](std::int32_t i) { return NAMES[std::size_t(i)]; }, nullptr, DYN_MULTI, W - 130, picked);
                    if (picked) sel = pick;
                    // Looked up after the pick, so Solo and Mute already belong to the new band in
                    // this frame. Their keys carry the band's number, which keeps each band's
                    // control state apart.
                    fx_master::MbBand& band = e->bands[std::size_t(sel)];
                    if (device::toggle(r, device::key(p.insert, "solo", std::uint64_t(sel)), band.solo, "Solo", DYN_MULTI))
                        clicked(p);
                    if (device::toggle(r, device::key(p.insert, "mute", std::uint64_t(sel)), band.mute, "Mute", DYN_MULTI))
                        clicked(p);
                });
                fx_master::MbBand& band = e->bands[std::size_t(sel)];
                device::dials(b, device::key("band", p.insert, std::uint64_t(sel)), DYN_MULTI, p.changed, p.finished,
                              {{"Level", band.gain_db, signed_db_text, -18, 18, 0, false},
                               {"Threshold", band.threshold_db, [](float v) { return text_of("%.0f dB", v); }, -60, 0, -18, false},
                               {"Ratio", band.ratio, mb_ratio_text, 1, 20, 1, false}});
                // Asks for another frame in 0.05 s while some band reduces by more than 0.05 dB,
                // so the display moves without input; at rest it stops asking.
                if (std::any_of(gr.begin(), gr.end(), [](float g) { return g < -0.05f; }))
                    b.ctx().request_repaint_after(0.05);
            });
            device::module(row, "CROSSOVERS & TIMING", DYN_CYAN, 256, 208, [&](gui::Ui&, gui::Ui& b) {
                // The dials' ranges overlap and each writes its split as set. With Low at 2000 and
                // Mid at 100 the record keeps 100, while band_edges draws that crossover at 3000.
                device::dials(b, device::key(p.insert, "x"), DYN_CYAN, p.changed, p.finished,
                              {{"Low", e->split_hz[0], hz, 30, 2000, 120, true},
                               {"Mid", e->split_hz[1], hz, 100, 8000, 1000, true},
                               {"High", e->split_hz[2], hz, 1000, 18000, 6000, true}});
                device::dials(b, device::key(p.insert, "t"), DYN_CYAN, p.changed, p.finished,
                              {{"Attack", e->attack_ms, ms, 0.1f, 200, 10, true},
                               {"Release", e->release_ms, ms, 5, 2000, 150, true},
                               {"Output", e->out_db, signed_db_text, -18, 18, 0, false}});
                // The bar shows the deepest band, not a sum: -1, -4, 0 and -2 give -4.
                gr_bar(b, {255, 90, 90, 255}, b.available().x, std::min({0.0f, gr[0], gr[1], gr[2], gr[3]}));
            });
        });
    });
}

// ------------------------------------------------------------ Doriv

namespace doriv {

namespace {

// A panel control in whole steps; lo, hi and reset are counted in those steps, and DorivHost holds
// the scale between them and the record.
struct Control {
    std::string_view id, label;
    int lo, hi, reset;
    bool centred;
};
// Peak, gain and trim count in tenths, so trim spans -18.0 to +18.0 dB. Gain resets to 271,
// position 27.1, next to the 0 dB mark at 27.07 in GAIN_DB. An id here must match the strings
// DorivHost compares.
constexpr std::array<Control, 7> CONTROLS{{{"limit", "Limit", 0, 1, 0, false},
                                           {"analog", "Analog", 0, 2, 0, false},
                                           {"peak", "Peak Reduction", 0, 1000, 550, false},
                                           {"gain", "Gain", 0, 1000, 271, false},
                                           {"hf", "HF", 0, 100, 50, false},
                                           {"mix", "Mix", 0, 100, 100, false},
                                           {"trim", "Trim", -180, 180, 0, true}}};

// Returns null for an id not in the table, which param and name turn into an empty answer.
const Control* control(std::string_view id) {
    for (const Control& c : CONTROLS)
        if (c.id == id) return &c;
    return nullptr;
}

// The output knob's marks in dB, knob position (0..100) first.
constexpr std::array<std::array<double, 2>, 12> GAIN_DB{{{0, -50.67},
                                                         {10, -20.35},
                                                         {20, -5.03},
                                                         {27.07, 0.0},
                                                         {30, 1.29},
                                                         {40, 4.02},
                                                         {50, 7.06},
                                                         {60, 10.97},
                                                         {70, 16.5},
                                                         {80, 24.52},
                                                         {90, 31.98},
                                                         {100, 38.8}}};

}  // namespace

}  // namespace doriv

// Turns a record value into steps, rounding to the nearest: a peak of 54.96 becomes 550. It must
// use the same scales as set, or a control would jump when touched.
std::optional<hwpanel::PVal> DorivHost::param(const std::string& id) {
    const doriv::Control* c = doriv::control(id);
    if (!c) return std::nullopt;
    int v = 0;
    if (id == "limit") v = r.limit ? 1 : 0;
    else if (id == "analog") v = int(r.analog);
    else if (id == "peak") v = int(std::lround(r.peak * 10.0f));
    else if (id == "gain") v = int(std::lround(r.gain * 10.0f));
    else if (id == "hf") v = int(std::lround(r.hf));
    else if (id == "mix") v = int(std::lround(r.mix * 100.0f));
    else if (id == "trim") v = int(std::lround(r.trim_db * 10.0f));
    return hwpanel::PVal{c->lo, c->hi, v, c->reset, c->centred};
}

// The inverse of param, with values held to the control's range: peak 1200 is stored as 100.0. An
// unknown id changes nothing.
void DorivHost::set(const std::string& id, std::int32_t v) {
    // Negative steps become 0 for the controls that start there; trim clamps v itself, since its
    // range goes below zero.
    const int pos = std::max(v, 0);
    if (id == "hf") r.hf = float(std::min(pos, 100));
    else if (id == "mix") r.mix = float(std::min(pos, 100)) / 100.0f;
    else if (id == "peak") r.peak = float(std::min(pos, 1000)) / 10.0f;
    else if (id == "gain") r.gain = float(std::min(pos, 1000)) / 10.0f;
    else if (id == "trim") r.trim_db = float(std::clamp(v, -180, 180)) / 10.0f;
    else if (id == "limit") r.limit = v != 0;
    else if (id == "analog") r.analog = opto::Analog(std::min(pos, 2));
}

// Formats a step count, not the record's value. An unknown id gives an empty string.
std::string DorivHost::text(const std::string& id, std::int32_t v) {
    if (id == "hf") return std::to_string(v);
    if (id == "mix") return std::to_string(v) + "%";
    if (id == "peak") return text_of("%.1f", v / 10.0);
    if (id == "gain") {
        // Held to the table's span, so the interpolation never runs past its first or last mark.
        const double d = std::clamp(v / 10.0, 0.0, 100.0);
        // Finds the last mark at or below d, stopping one short of the end so that k + 1 stays a
        // valid index.
        std::size_t k = 0;
        while (k + 2 < doriv::GAIN_DB.size() && doriv::GAIN_DB[k + 1][0] <= d) ++k;
        const auto& a = doriv::GAIN_DB[k];
        const auto& b = doriv::GAIN_DB[k + 1];
        // Linear between the two marks: step 550 is position 55, halfway from 7.06 to 10.97, which
        // prints as "+9.0 dB".
        const double db = a[1] + (b[1] - a[1]) * (d - a[0]) / (b[0] - a[0]);
        return text_of("%+.1f dB", db);
    }
    if (id == "trim") return text_of("%+.1f dB", v / 10.0);
    if (id == "limit") return v != 0 ? "Limit" : "Compress";
    if (id == "analog") {
        static constexpr std::array<const char*, 3> A{"Off", "50 Hz", "60 Hz"};
        return A[std::size_t(std::clamp(v, 0, 2))];
    }
    return {};
}

std::string DorivHost::name(const std::string& id) {
    const doriv::Control* c = doriv::control(id);
    return c ? std::string(c->label) : std::string();
}

namespace doriv {

// Keeps what follows the last slash, in capitals: "Vocals/Warm" becomes "WARM". An empty name
// gives the unit's own.
std::string title(std::string_view name) {
    if (name.empty()) return "DORIV";
    const std::size_t slash = name.rfind('/');
    std::string t(slash == std::string_view::npos ? name : name.substr(slash + 1));
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    for (char& ch : t) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return t;
}

// Small values print a fixed zero, avoiding "-0.0"; its second space stands where the minus would
// be, so "GR  0.0 dB" is as long as "GR -3.2 dB".
std::string readout(float gr_db) { return gr_db > -0.05f ? std::string("GR  0.0 dB") : text_of("GR %.1f dB", gr_db); }

}  // namespace doriv

void opto_editor(gui::Ui& ui, Panel& p) {
    opto::OptoParams* e = p.fx.get<opto::OptoParams>();
    if (!e) return;
    const float gr = std::min(insert::insert_gr(p.insert), 0.0f);
    // the meter of the panel's printing reads the reduction this frame
    hw_layouts::DORIV_GR = gr;
    DorivHost host(*e);
    const auto panel = [&](gui::Ui& s) {
        const hwpanel::Out out = hwpanel::show(s, p.insert, "doriv", hw_layouts::doriv_look(), hw_layouts::doriv(), host,
                                               doriv::title(p.preset), doriv::readout(gr));
        // Zero means no step was asked for on this frame; another value is left for the preset bar
        // to collect.
        if (out.page != 0) ask_preset_step(ui.ctx(), p.insert, out.page);
        // The flags are merged, not assigned, so one already set survives.
        p.changed = p.changed || out.changed;
        p.finished = p.finished || out.done;
    };
    // in the main window the panel fits a width of its own there; in a window
    // of its own it takes the room its fixed width needs, and the window follows
    if (ui.ctx().main_window())
        ui.child(ui.allocate_space({DORIV_W, DORIV_W * 601.0f / 1400.0f + 64.0f}), "doriv-panel", panel);
    else
        panel(ui);
    // the meter and the lamp follow the reduction while it moves
    if (moved(ui.ctx(), device::key(p.insert, "doriv-gr"), gr)) ui.ctx().request_repaint_after(0.04);
}

// Built from the root id, so it is the same wherever in the layout the asker and the taker are
// drawn.
gui::Id preset_step_key(std::uint64_t insert) { return gui::Id::root().with("fx-preset-step").with(insert); }

// There is one place per insert: a second request before the first is taken replaces it.
void ask_preset_step(gui::Context& ctx, std::uint64_t insert, std::int32_t step) {
    ctx.data<std::optional<std::int32_t>>(preset_step_key(insert)) = step;
}

// Emptying the place while reading it makes each request count once. The optional tells "nothing
// asked" from a step of 0, which is a request too.
std::optional<std::int32_t> take_preset_step(gui::Context& ctx, std::uint64_t insert) {
    return std::exchange(ctx.data<std::optional<std::int32_t>>(preset_step_key(insert)), std::nullopt);
}

}  // namespace fxui
