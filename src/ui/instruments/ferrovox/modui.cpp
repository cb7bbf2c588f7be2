#include "ui/instruments/ferrovox/modui.hpp"

#include <algorithm>
#include <cmath>

#include "ui/instruments/sample_views.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace modui {

namespace {

using modmatrix::Dst;
using modmatrix::Src;

constexpr float PI_F = 3.14159265f;

struct Row {
    const char* tag;
    std::initializer_list<std::pair<const char*, Dst>> knobs;
};
const Row ROWS[] = {
    {"osc1", {{"Semi", Dst::Osc1Pitch}, {"Width", Dst::Osc1Pw}, {"Level", Dst::Osc1Level}, {"Pos", Dst::Osc1Table}, {"Sub", Dst::Sub}}},
    {"osc2", {{"Semi", Dst::Osc2Pitch}, {"Width", Dst::Osc2Pw}, {"Level", Dst::Osc2Level}, {"Pos", Dst::Osc2Table}, {"FM", Dst::Fm}}},
    {"osc3", {{"Semi", Dst::Osc3Pitch}, {"Width", Dst::Osc3Pw}, {"Level", Dst::Osc3Level}, {"Pos", Dst::Osc3Table}}},
    {"fmop", {{"Amount", Dst::FmOp}}},
    {"mix", {{"Noise", Dst::Noise}, {"Ring", Dst::Ring}, {"Hyper", Dst::Hyper}}},
    {"flt", {{"Cutoff", Dst::Cutoff}, {"Reso", Dst::Reso}, {"Drive", Dst::Drive}, {"Env", Dst::FilterEnv}}},
    {"flt2", {{"Cutoff", Dst::Cutoff2}, {"Reso", Dst::Reso2}}},
    {"vox", {{"Detune", Dst::Detune}}},
    {"lfo1", {{"Rate", Dst::Lfo1Rate}}},
    {"lfo2", {{"Rate", Dst::Lfo2Rate}}},
    {"out", {{"FX amount", Dst::FxAmount}}},
    {"nebulo", {{"Mix", Dst::Reverb}}},
};

bool pitch(Dst d) { return d == Dst::Pitch || d == Dst::Osc1Pitch || d == Dst::Osc2Pitch || d == Dst::Osc3Pitch; }
bool in_use(const modmatrix::Slot& s) { return s.on && s.src != Src::None; }

}  // namespace

std::optional<Dst> target(std::string_view tag, std::string_view label) {
    for (const Row& r : ROWS)
        if (tag == r.tag)
            for (const auto& [name, dst] : r.knobs)
                if (label == name) return dst;
    return std::nullopt;
}

bool bipolar(Src s) { return s == Src::Lfo1 || s == Src::Lfo2 || s == Src::Key || s == Src::Bend || s == Src::Random; }

std::pair<float, float> span(std::span<const modmatrix::Slot> slots, std::span<const modmatrix::Macro> macros, Dst dst) {
    float lo = 0, hi = 0;
    for (const auto& s : slots) {
        if (!in_use(s) || s.dst != dst || s.amount == 0) continue;
        if (bipolar(s.src)) {
            lo -= std::fabs(s.amount);
            hi += std::fabs(s.amount);
        } else if (s.amount > 0) {
            hi += s.amount;
        } else {
            lo += s.amount;
        }
    }
    for (const auto& m : macros)
        for (const auto& l : m.links)
            if (l.dst == dst) (l.amount > 0 ? hi : lo) += l.amount;
    return {lo, hi};
}

float displaced(Dst d, float v, float s) {
    if (pitch(d)) return v + 24 * s;
    switch (d) {
        case Dst::Osc1Pw: case Dst::Osc2Pw: case Dst::Osc3Pw: return v + 0.45f * s;
        case Dst::Cutoff: case Dst::Cutoff2: return v * std::exp2(6 * s);
        case Dst::FilterEnv: return v + 6 * s;
        case Dst::Lfo1Rate: case Dst::Lfo2Rate: return v * std::exp2(3 * s);
        default: return v + s;
    }
}

float default_amount(Dst d) {
    if (pitch(d)) return 1.0f / 24;
    if (d == Dst::Cutoff || d == Dst::Cutoff2) return 0.35f;
    if (d == Dst::FilterEnv || d == Dst::Lfo1Rate || d == Dst::Lfo2Rate) return 0.3f;
    return 0.4f;
}

std::string macro_name(const modmatrix::Macro& m, std::size_t index) {
    const bool blank = std::all_of(m.name.begin(), m.name.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    return blank ? "Macro " + std::to_string(index + 1) : m.name;
}

std::pair<bool, bool> apply(synth::SynthParams& p, const std::vector<Edit>& edits) {
    while (p.macros.size() < 4) p.macros.push_back(modmatrix::Macro{});
    bool changed = false, finished = false;
    for (const Edit& e : edits) {
        if (const auto* a = std::get_if<Add>(&e)) {
            for (auto& s : p.matrix)
                if (!in_use(s)) {
                    s = modmatrix::Slot{true, a->src, a->dst, default_amount(a->dst), Src::None};
                    finished = true;
                    break;
                }
        } else if (const auto* sa = std::get_if<SetAmount>(&e)) {
            if (sa->slot >= p.matrix.size()) continue;
            p.matrix[sa->slot].amount = std::clamp(sa->amount, -1.0f, 1.0f);
            changed = true;
            finished = finished || sa->done;
        } else if (const auto* r = std::get_if<Remove>(&e)) {
            if (r->slot >= p.matrix.size()) continue;
            p.matrix[r->slot] = modmatrix::Slot{};
            finished = true;
        } else if (const auto* l = std::get_if<Link>(&e)) {
            auto& links = p.macros[std::min<std::uint64_t>(l->macro, 3)].links;
            const bool there = std::any_of(links.begin(), links.end(), [&](const auto& x) { return x.dst == l->dst; });
            if (there || links.size() >= 4) continue;
            links.push_back({l->dst, default_amount(l->dst)});
            finished = true;
        } else if (const auto* sl = std::get_if<SetLinkAmount>(&e)) {
            if (sl->macro >= p.macros.size() || sl->link >= p.macros[sl->macro].links.size()) continue;
            p.macros[sl->macro].links[sl->link].amount = std::clamp(sl->amount, -1.0f, 1.0f);
            changed = true;
            finished = finished || sl->done;
        } else if (const auto* u = std::get_if<Unlink>(&e)) {
            if (u->macro >= p.macros.size() || u->link >= p.macros[u->macro].links.size()) continue;
            auto& links = p.macros[u->macro].links;
            links.erase(links.begin() + std::ptrdiff_t(u->link));
            finished = true;
        }
    }
    return {changed, finished};
}

Frame::Frame(const synth::SynthParams& p)
    : slots_(p.matrix.begin(), p.matrix.end()), macros_(p.macros), before_(device::MODULATION) {
    device::MODULATION = this;
}

Frame::~Frame() { device::MODULATION = before_; }

int Frame::target(std::string_view tag, std::string_view label) {
    const auto d = modui::target(tag, label);
    return d ? int(*d) : device::NO_DESTINATION;
}

std::optional<std::string> Frame::knob_extras(gui::Ui& ui, const gui::Response& r, int dest, const std::function<float(float)>& position,
                                              gui::Vec2 centre, float radius, float value) {
    const Dst dst = Dst(dest);
    const gui::Rgba S = skin::current().screen;
    const gui::Painter& p = ui.painter();
    gui::Context& ctx = ui.ctx();
    const auto [lo, hi] = span(slots_, macros_, dst);
    const bool modulated = lo != 0 || hi != 0;
    const float R = radius + 9.5f;
    if (modulated) {
        const float ppp = ctx.input().pixels_per_point * p.transform().scale;
        const float p0 = position(value);
        for (const float s : {lo, hi}) {
            const float to = position(displaced(dst, value, s));
            const float a = std::clamp(std::min(p0, to), 0.0f, 1.0f), b = std::clamp(std::max(p0, to), 0.0f, 1.0f);
            if (b - a < 0.004f) continue;
            const unsigned n = std::max(2u, zoom::segments(ppp, 2, R, (b - a) * 0.75f));
            std::vector<gui::Vec2> pts;
            for (unsigned k = 0; k <= n; ++k) {
                const float ang = 0.75f * PI_F + 1.5f * PI_F * (a + (b - a) * float(k) / float(n));
                pts.push_back({centre.x + R * std::cos(ang), centre.y + R * std::sin(ang)});
            }
            p.polyline(pts, {2.2f, skin::alpha(S, 230)});
        }
        p.circle_filled({centre.x, centre.y + radius + 5.5f}, 1.8f, S);
    }
    if (ctx.payload<Src>()) {
        if (r.hovered) {
            p.circle_stroke(centre, R, {2.4f, S});
            studio::text(instrument_ui::panel_canvas(ui), {centre.x, centre.y - R - 7}, {studio::HAlign::Center, studio::VAlign::Bottom},
                         modmatrix::dst_display_names[std::size_t(dst)], "proportional", 9, S);
        } else {
            p.circle_stroke(centre, R, {1.0f, skin::alpha(S, 110)});
        }
    }
    if (const auto src = ctx.released_payload<Src>(r)) push(Add{dst, *src});
    if (!modulated) return std::nullopt;
    std::string lines;
    for (const auto& [name, amount] : modmatrix::mods_of(slots_, macros_, dst)) {
        if (!lines.empty()) lines += "\n";
        lines += name + ": " + modmatrix::amount_text(dst, amount);
    }
    return lines;
}

const char* describe(Src s) {
    switch (s) {
        case Src::None: return "Nothing";
        case Src::Lfo1: case Src::Lfo2: return "Swings up and down at the LFO's rate";
        case Src::ModEnv: return "The mod envelope: delay, attack, hold, decay, sustain, release, with a curve";
        case Src::FilterEnv: return "The filter envelope";
        case Src::AmpEnv: return "The amp envelope";
        case Src::Velocity: return "How hard the key was played";
        case Src::Key: return "Where the note is on the keyboard (C3 is the middle)";
        case Src::ModWheel: return "The mod wheel";
        case Src::Pressure: return "Aftertouch: pressing a held key (per note with poly aftertouch or MPE)";
        case Src::Slide: return "MPE slide (CC 74): moving a finger up and down a key";
        case Src::Bend: return "The pitch wheel";
        case Src::Macro1: case Src::Macro2: case Src::Macro3: case Src::Macro4: return "One of the four macro knobs";
        case Src::Random: return "A new random value for each note";
        case Src::SideChain: return "The side-chain key's level";
    }
    return "";
}

gui::Response source_chip(gui::Ui& ui, gui::Id source, Src src, bool lit, float width) {
    gui::Context& ctx = ui.ctx();
    const gui::Response r = ui.allocate(source.with("mod-src").with(std::uint64_t(src)), {width, 20}, gui::Sense::Drag);
    if (r.drag_started) ctx.set_payload(src);
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    skin::key(cv, r.rect, lit, r.hovered);
    const gui::Rgba S = skin::current().screen;
    ui.painter().circle_stroke({r.rect.min.x + 9, r.rect.center().y}, 3.5f, {1.2f, S});
    studio::text(cv, {r.rect.min.x + 17, r.rect.center().y + (lit ? 1.0f : 0.0f)}, {studio::HAlign::Left, studio::VAlign::Center},
                 modmatrix::src_display_names[std::size_t(src)], "proportional", 9,
                 lit ? gui::Rgba{255, 255, 255, 255} : gui::Rgba{232, 226, 212, 255});
    ctx.hover_text(r, std::string(modmatrix::src_display_names[std::size_t(src)]) + ": " + describe(src) + "\nDrag onto a knob to modulate it");
    if (r.hovered || r.dragged) ctx.set_cursor(r.dragged ? gui::Cursor::Grabbing : gui::Cursor::Grab);
    return r;
}

}  // namespace modui
