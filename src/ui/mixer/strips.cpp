// The strip and effect clipboards, the menus' actions on them, and the
// window that loads the chosen parts of a strip.
#include "ui/mixer/strips.hpp"

#include <algorithm>

#include "au/au.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/mixer/compare.hpp"

namespace mixer {

namespace {

// The id of the plug-in instance the settings of a hosted plug-in name;
// null for other kinds.
json::Value* unit_id(json::Tagged& t) {
    if (t.settings.kind == json::Value::Kind::Object) {
        for (auto& [k, v] : t.settings.members)
            if (k == "uid") return &v;
    } else if (t.settings.kind == json::Value::Kind::Array && t.settings.items.size() > 3) {
        return &t.settings.items[3];
    }
    return nullptr;
}

// Settings of a hosted plug-in given the instance id `uid`.
void set_unit(insert::Fx& fx, const std::string& uid) {
    if (fx.kind() != "AudioUnit" || !fx.kept_data()) return;
    json::Tagged t = *fx.kept_data();
    json::Value* v = unit_id(t);
    if (!v) return;
    v->kind = json::Value::Kind::Number;
    v->text = uid;
    fx.rec = std::move(t);
}

// A copied plug-in runs as an instance of its own: it takes a new id.
void fresh_unit(insert::Fx& fx) {
    if (fx.kind() == "AudioUnit") set_unit(fx, std::to_string(au::new_uid()));
}

strips::StripSetting fresh_units(strips::StripSetting s) {
    for (auto& i : s.inserts) fresh_unit(i.fx);
    return s;
}

const insert::Insert* find_insert(app::App& a, const model::Node& node, std::uint64_t id) {
    const model::Channel* ch = a.project.channel_mut(node);
    if (!ch) return nullptr;
    for (const auto& i : ch->inserts)
        if (i.id == id) return &i;
    return nullptr;
}

bool pressed(gui::Context& ctx, gui::Key key) {
    return std::any_of(ctx.input().keys.begin(), ctx.input().keys.end(), [&](const gui::KeyEvent& k) { return k.down && k.key == key; });
}

}  // namespace

Clipboards& clipboards(gui::Context& ctx) { return ctx.data<Clipboards>(gui::Id::root().with("mixer-clipboards"), true); }

std::optional<StripRequest>& pending_strip(gui::Context& ctx) {
    return ctx.data<std::optional<StripRequest>>(gui::Id::root().with("mixer-strip-request"), true);
}

void ask_strip(gui::Context& ctx, const model::Node& target, std::string source, strips::StripSetting strip) {
    app::StripParts parts;
    parts.inserts.assign(strip.inserts.size(), true);
    pending_strip(ctx) = StripRequest{std::move(strip), target, std::move(source), std::move(parts)};
}

std::string strip_insert_label(std::size_t index, const insert::Insert& ins) {
    std::string s = std::to_string(index + 1) + ". " + std::string(ins.fx.name());
    const auto slash = ins.preset.rfind('/');
    const std::string leaf = slash == std::string::npos ? ins.preset : ins.preset.substr(slash + 1);
    if (!leaf.empty()) s += "  (" + leaf + ")";
    return s;
}

void strip_window(app::App& a, gui::Context& ctx, ui::Toolkit& kit) {
    std::optional<StripRequest>& slot = pending_strip(ctx);
    if (!slot) return;
    StripRequest& r = *slot;
    app::StripParts& p = r.parts;
    p.inserts.resize(r.strip.inserts.size(), true);
    bool open = true, load = false, cancel = false;
    if (kit.begin_window("Load channel strip \u201C" + r.source + "\u201D###strip-load", 320, open, false)) {
        kit.text("Onto " + a.project.node_name(r.target));
        kit.space(4);
        kit.checkbox("EQ", p.eq);
        kit.item_hover(r.strip.eq.on ? "The channel EQ, on" : "The channel EQ (off in this setting)");
        kit.checkbox("Compressor", p.comp);
        kit.item_hover(r.strip.comp.on ? "The channel compressor, on" : "The channel compressor (off in this setting)");
        kit.checkbox("Width and phase", p.width_phase);
        if (!r.strip.inserts.empty()) {
            kit.space(4);
            kit.align_to_frame();
            kit.text("Inserts");
            kit.same_line();
            if (kit.small_button("All")) std::fill(p.inserts.begin(), p.inserts.end(), true);
            kit.same_line();
            if (kit.small_button("None")) std::fill(p.inserts.begin(), p.inserts.end(), false);
            for (std::size_t i = 0; i < r.strip.inserts.size(); ++i) {
                bool b = p.inserts[i];
                if (kit.checkbox(strip_insert_label(i, r.strip.inserts[i]), b)) p.inserts[i] = b;
            }
        }
        kit.space(6);
        if (kit.radio("Replace", !p.merge)) p.merge = false;
        kit.item_hover("This channel's inserts become the ticked ones");
        kit.same_line();
        if (kit.radio("Merge", p.merge)) p.merge = true;
        kit.item_hover("The ticked inserts are added after this channel's own.");
        const gui::Rgba note{150, 152, 158, 255};
        kit.text("An EQ or compressor that is not ticked stays as this channel has it.", 10.5f, &note);
        kit.space(6);
        const bool any = p.any();
        load = kit.button("Load", any) || (any && pressed(ctx, gui::Key::Enter));
        kit.same_line();
        cancel = kit.button("Cancel") || pressed(ctx, gui::Key::Escape);
    }
    kit.end_window();
    if (load) {
        const std::string name = a.project.node_name(r.target);
        a.session.apply_strip_parts(r.target, strips::channel_of(fresh_units(r.strip)), p);
        compares(ctx).erase(compare_key(r.target));
        a.shown_insert.reset();
        a.status = "Loaded channel strip \u201C" + r.source + "\u201D on " + name;
        slot.reset();
    } else if (cancel || !open) {
        slot.reset();
    }
}

void copy_strip(app::App& a, gui::Context& ctx, const model::Node& node) {
    const model::Channel* ch = a.project.channel_mut(node);
    if (!ch) return;
    clipboards(ctx).strip = strips::strip_of(*ch);
    a.status = "Copied the channel strip of " + a.project.node_name(node);
}

void paste_strip(app::App& a, gui::Context& ctx, const model::Node& node) {
    const auto& s = clipboards(ctx).strip;
    if (!s || !a.project.channel_mut(node)) return;
    a.session.apply_strip(node, strips::channel_of(fresh_units(*s)));
    compares(ctx).erase(compare_key(node));
    a.status = "Pasted a channel strip on " + a.project.node_name(node);
}

void reset_strip(app::App& a, gui::Context& ctx, const model::Node& node) {
    if (!a.project.channel_mut(node)) return;
    a.session.apply_strip(node, strips::channel_of(strips::StripSetting{eq::Eq{}, comp::Comp{}, {}, false, 1.0f, false, false}));
    compares(ctx).erase(compare_key(node));
}

bool ask_strip_file(app::App& a, gui::Context& ctx, const model::Node& node, const std::string& name, const std::string& path) {
    std::string error;
    auto s = strips::load_strip(path, error);
    if (!s) {
        a.status = "Could not read " + name;
        return false;
    }
    ask_strip(ctx, node, name, std::move(*s));
    return true;
}

void copy_effect(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert) {
    const insert::Insert* ins = find_insert(a, node, insert);
    if (!ins) return;
    clipboards(ctx).fx = strips::FxSetting{ins->fx, ins->preset};
    a.status = "Copied " + std::string(ins->fx.name());
}

bool can_paste_settings(gui::Context& ctx, const insert::Insert& ins) {
    const auto& fx = clipboards(ctx).fx;
    return fx && fx->fx.name() == ins.fx.name();
}

void paste_settings(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert) {
    const insert::Insert* ins = find_insert(a, node, insert);
    if (!ins || !can_paste_settings(ctx, *ins)) return;
    const strips::FxSetting& s = *clipboards(ctx).fx;
    insert::Fx fx = s.fx;
    // a plug-in keeps its running instance
    if (fx.kind() == "AudioUnit" && ins->fx.kept_data()) {
        json::Tagged own = *ins->fx.kept_data();
        if (const json::Value* uid = unit_id(own)) set_unit(fx, uid->text);
    }
    a.session.set_insert_fx(node, insert, fx, s.preset);
}

void paste_effect_after(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert) {
    const auto& s = clipboards(ctx).fx;
    if (!s) return;
    insert::Fx fx = s->fx;
    fresh_unit(fx);
    a.session.paste_insert_after(node, insert, fx, s->preset);
}

}  // namespace mixer
