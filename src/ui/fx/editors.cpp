/*
 * Picks the editor for an effect kind, draws it in the skin and gives the editors their common
 * frame, value texts and graph scales. A caller gets a function from editor_for and hands it to
 * draw_skinned with a Panel; the editor then usually calls frame, which finds its heading through
 * look_of. The text functions share one snprintf helper and differ in rounding, sign and unit.
 * eq_x and eq_hz are inverses over the same 20 Hz to 20 kHz span, and eq_curve builds its points
 * from eq_hz and eq_y.
 */
#include "ui/fx/editors.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "fx/eq/eq.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/registry.hpp"
#include "ui/fx/kinds.hpp"
#include "ui/fx/shared.hpp"
#include "ui/fx/panels.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

// A kind's own editor comes first. A kind without one gets the generic rows only if it has both a
// parameter table and a field accessor; otherwise the result is null, which must be checked before
// draw_skinned, as that calls the editor directly.
Editor editor_for(std::string_view kind) {
    if (const KindUi* k = kind_ui(kind); k && k->editor) return k->editor;
    // every other kind with a parameter table: its rows
    if (const insert::EffectKind* k = insert::effect_kind(kind); k && k->params && k->field) return rows_editor;
    return nullptr;
}

void draw_skinned(gui::Ui& ui, Editor editor, Panel& panel) {
    // a compressor's reduction meter keeps moving while no input arrives
    const std::string_view kind = panel.fx.kind();
    if ((kind == "Comp" || kind == "Opto") && insert::insert_gr(panel.insert) < -0.05f) ui.ctx().request_repaint_after(0.05);
    skin::with([&] { editor(ui, panel); });
}

// ------------------------------------------------------------ value formats

namespace {
// The format must hold exactly one floating-point conversion. Text beyond 47 characters would be
// cut, not overrun the buffer.
std::string printf1(const char* f, double v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
}  // namespace

namespace fmt {
// Values within 0.05 of zero print as 0.0, so -0.03 does not read "-0.0 dB".
std::string db(float v) { return printf1("%.1f dB", std::abs(v) < 0.05f ? 0.0 : double(v)); }
std::string gr(float v) { return printf1("%.1f dB", std::max(0.0, double(v))); }
std::string ratio(float v) { return v >= 30.0f ? std::string("\u221E:1") : printf1("%.1f:1", std::max(1.0f, v)); }
// Written as a negated comparison so that NaN gets the dash as well as -70 and below.
std::string lufs(float v) { return !(v > -70.0f) ? std::string("\u2013 LUFS") : printf1("%.1f LUFS", v); }
std::string q(float v) { return printf1("%.2f", v); }
// The unit is chosen before rounding, so 9.96 prints as "10.0 ms".
std::string ms(float v) {
    if (v >= 1000.0f) return printf1("%.2f s", v / 1000.0);
    if (v < 10.0f) return printf1("%.1f ms", v);
    return printf1("%.0f ms", v);
}
}  // namespace fmt

// Unlike fmt::ms, this has no decimal below 10 ms: 9.4 prints as "9 ms".
std::string ms(float v) { return v >= 1000.0f ? printf1("%.2f s", v / 1000.0) : printf1("%.0f ms", v); }
std::string hz(float v) { return v >= 1000.0f ? printf1("%.1fk", v / 1000.0) : printf1("%.0f Hz", v); }

// printf prints the exact value of the double it is handed (an f32 widens
// without change) and rounds ties to even; "%+" keeps the sign of -0.0
std::string signed_db_text(float v) { return printf1("%+.1f dB", double(v)); }
std::string whole_db_text(float v) { return printf1("%.0f dB", double(v)); }
std::string tenth_db_text(float v) { return printf1("%.1f dB", double(v)); }
std::string percent_text(float v) {
    const float hundredfold = v * 100.0f;
    return printf1("%.0f%%", double(hundredfold));
}
std::string signed_percent_text(float v) {
    const float hundredfold = v * 100.0f;
    return printf1("%+.0f%%", double(hundredfold));
}
std::string tenth_text(float v) { return printf1("%.1f", double(v)); }
std::string rate_hz_text(float v) { return printf1("%.2f Hz", double(v)); }
std::string tenth_ms_text(float v) { return printf1("%.1f ms", double(v)); }
std::string hundredth_ms_text(float v) { return printf1("%.2f ms", double(v)); }
std::string degrees_text(float v) { return printf1("%.0f\u00B0", double(v)); }

// ------------------------------------------------------------ frame

namespace {
// The empty kind is the mark by which frame recognises a kind without its own look.
constexpr Look PLAIN{"", "F", "EFFECT", "effect", {180, 200, 220, 255}};
}  // namespace

const Look& look_of(std::string_view kind) {
    const KindUi* k = kind_ui(kind);
    return k ? k->look : PLAIN;
}

void frame(gui::Ui& ui, Panel& panel, const std::function<void(gui::Ui&)>& body, std::string detail,
           std::function<void(gui::Ui&)> header) {
    const Look& l = look_of(panel.fx.kind());
    // a kind without a look of its own is headed by its display name
    std::string name(l.kind.empty() ? panel.fx.name() : l.name);
    if (l.kind.empty())
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    // The fallback badge is a view into name, so the capitals must be done before it and name must
    // outlive the header.
    const device::Header h{l.kind.empty() ? std::string_view(name).substr(0, 1) : l.badge, name, l.tagline, l.accent,
                           detail.empty() ? panel.fx.detail() : std::move(detail), std::move(header)};
    device::device(ui, h, body);
}

// ------------------------------------------------------------ displays

float shown_reduction(std::uint64_t insert) { return std::max(0.0f, -insert::insert_gr(insert)); }

namespace {
constexpr double LO = 20.0, HI = 20000.0;
}

// Logarithmic, so hz must be above zero; about 632 Hz falls in the middle.
float eq_x(const gui::Rect& r, double hz) {
    return r.min.x + r.width() * float(std::log(hz / LO) / std::log(HI / LO));
}
double eq_hz(const gui::Rect& r, float x) { return LO * std::pow(HI / LO, double(x - r.min.x) / r.width()); }
// +range lies on the top edge: in a 150-high box at a range of 24, +12 dB is 37.5 above the
// centre.
float eq_y(const gui::Rect& r, double db, double range) { return r.center().y - float(db / range) * r.height() * 0.5f; }

std::vector<gui::Vec2> eq_curve(const eq::Eq& e, double sample_rate, const gui::Rect& r) {
    std::vector<gui::Vec2> pts;
    // One step per pixel and a point at both edges: a width of 576 gives 577 points. The floor of
    // 2 keeps the division by n defined.
    const int n = std::max(2, int(r.width()));
    pts.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float x = r.min.x + r.width() * float(i) / float(n);
        // The limit lies 20% beyond the graph's range, so a steep curve runs off the edge instead
        // of flattening along it.
        const double db = std::clamp(eq::response_db(e, sample_rate, eq_hz(r, x)), -1.2 * EQ_GRAPH_DB, 1.2 * EQ_GRAPH_DB);
        pts.push_back({x, eq_y(r, db, EQ_GRAPH_DB)});
    }
    return pts;
}

}  // namespace fxui
