// The scripted scene of a screenshot run around the demo song: the view,
// the selection and the positions, and the tracks and editors the TDL_
// variables ask for. Steps that address tracks by position assume the demo
// song's order and do nothing when the project is too short.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "au/external.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/eq/passive.hpp"
#include "fx/modulation/mod.hpp"
#include "automation/automation.hpp"
#include "model/takes.hpp"
#include "app/demo.hpp"
#include "app/demo_steps.hpp"
#include "fx/registry.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/ferrovox/presets.hpp"
#include "instruments/plyra/params.hpp"
#include "instruments/common/registry.hpp"
#include "instruments/hosted/kind.hpp"
#include "instruments/padmora/kits.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/ringmoss/kind.hpp"
#include "instruments/skyrell/kind.hpp"
#include "instruments/tutora/params.hpp"

namespace demo {

namespace {

// A variable's value; none when unset or not UTF-8. An empty value counts as set.
std::optional<std::string> var(const char* name) { return steps::var(name); }

std::optional<double> number(const std::optional<std::string>& v) { return v ? steps::number(*v) : std::nullopt; }

using steps::bar_of;
using steps::lower;

// The dock opens on the editor of the track's instrument or of an insert.
void show_editor(app::App& a, std::uint64_t track, std::uint8_t page) {
    a.selected_track = track;
    a.dock_open = true;
    a.dock_view = 1;
    a.editor_page = page;
}

// Starting values that make an effect added for a screenshot visibly do something.
void starting_values(insert::Fx& fx) {
    if (auto* c = fx.get<comp::Comp>()) {
        c->threshold_db = -30.0f;
        c->ratio = 4.0f;
        c->attack_ms = 4.0f;
        c->release_ms = 140.0f;
        c->makeup_db = 4.0f;
        c->sc_hpf_hz = 60.0f;
        c->lookahead_ms = 1.5f;
        c->auto_release = true;
        c->mode = comp::Mode::Vca;
    } else if (auto* l = fx.get<fx_master::LimiterParams>()) {
        l->gain_db = 14.0f;
        l->ceiling_db = -0.3f;
        l->punch = 0.4f;
        l->warmth = 0.3f;
        l->glue = 0.25f;
        l->width = 1.15f;
        l->mono_bass_hz = 100.0f;
    } else if (auto* e = fx.get<eq::Eq>(); e && e->bands.size() == 8) {
        e->bands[0].on = true;
        e->bands[0].hz = 80.0f;
        e->bands[3].db = -3.0f;
        e->bands[3].hz = 400.0f;
        e->bands[3].q = 1.2f;
        e->bands[5].db = 4.0f;
        e->bands[5].hz = 3000.0f;
        e->bands[6].db = 2.0f;
    } else if (auto* t = fx.get<fx_master::TapeParams>()) {
        t->drive_db = 12.0f;
        t->wow = 0.3f;
        t->flutter = 0.2f;
        t->hiss = 0.15f;
    } else if (auto* ph = fx.get<fx_mod::PhaserParams>()) {
        ph->stages = 10;
        ph->feedback = 0.7f;
        ph->centre_hz = 1200.0f;
        ph->shape = fx_mod::LfoShape::Triangle;
        ph->stereo_deg = 120.0f;
    } else if (auto* pe = fx.get<fx_master::PassiveEqParams>()) {
        pe->low_boost = 6.0f;
        pe->low_atten = 3.0f;
        pe->mid_db = -3.0f;
        pe->high_boost = 5.0f;
        pe->high_bw = 0.7f;
        pe->high_atten = 2.0f;
        pe->cut_hz = 2;
    } else if (auto* mb = fx.get<fx_master::MultibandParams>()) {
        const float thresholds[4] = {-24.0f, -30.0f, -20.0f, -28.0f}, ratios[4] = {3.0f, 2.0f, 4.0f, 2.5f};
        const float levels[4] = {2.0f, -1.5f, 0.0f, 3.0f};
        for (std::size_t k = 0; k < 4; ++k) {
            mb->bands[k].threshold_db = thresholds[k];
            mb->bands[k].ratio = ratios[k];
            mb->bands[k].gain_db = levels[k];
        }
        mb->split_hz = {150.0f, 1200.0f, 5000.0f};
        mb->bands[2].solo = true;
    }
}

void add_effect(app::App& a, const std::string& name) {
    const model::Project& p = a.session.project;
    const std::string want = lower(name);
    // an effect of that kind already in place: its editor opens, in the dock
    // or in a floating window as the plug-in window setting has it
    for (const auto& t : p.tracks)
        for (const auto& ins : t.ch.inserts)
            if (lower(ins.fx.name()) == want) {
                a.selected_track = t.id;
                return a.show_insert(model::NodeTrack{t.id}, ins.id);
            }
    for (const auto& b : p.buses)
        for (const auto& ins : b.ch.inserts)
            if (lower(ins.fx.name()) == want) return a.show_insert(model::NodeBus{b.id}, ins.id);
    auto fx = insert::Fx::by_name(want);
    if (!fx || p.tracks.size() < 4) return;
    starting_values(*fx);
    steps::passive(*fx);
    const std::uint64_t track = p.tracks[3].id;
    const std::uint64_t id = a.session.add_insert(model::NodeTrack{track}, std::move(*fx));
    a.selected_track = track;
    a.show_insert(model::NodeTrack{track}, id);
}

void focus(app::App& a, const std::string& what) {
    const model::Project& p = a.session.project;
    auto pick = [&](std::size_t n, std::uint8_t page) {
        if (p.tracks.size() < n) return;
        const model::Track& t = p.tracks[n - 1];
        a.selected_track = t.id;
        a.focus = model::NodeTrack{t.id};
        a.editor_page = page;
        if (!t.clips.empty()) a.selected_clips = {t.clips.front().id};
    };
    if (what == "last" && !p.tracks.empty()) {
        a.selected_track = p.tracks.back().id;
        a.focus = model::NodeTrack{p.tracks.back().id};
        a.editor_page = 2;
    } else if (what == "synth") pick(5, 2);
    else if (what == "synth-notes") pick(5, 3);
    else if (what == "kit") pick(6, 2);
    else if (what == "kit-notes") pick(6, 3);
    else if (what == "lead" && p.tracks.size() >= 4) {
        // the lead's channel and its first insert
        const model::Track& t = p.tracks[3];
        a.focus = model::NodeTrack{t.id};
        if (t.ch.inserts.empty()) a.shown_insert.reset();
        else a.shown_insert = t.ch.inserts.front().id;
    }
    else if (what == "fx") steps::focus_fx(a);
    else if (what == "plyra") steps::focus_plyra(a);
    else if (what == "takes") steps::focus_takes(a);
}

// The mixer's scripted scenes (TDL_VIEW): "mixer-eq", the channel page of
// the bass; "mixer-strip", the drums with eight inserts and four sends;
// "mixer-compare", the lead's effects in a compare; "mixer-load", a folder
// of two tracks and the lead's effects, whose strip the mixer offers to load
// onto the bass; "mixer-inserts", the drums' eight inserts on the dock's
// inserts page; "mixer-clip", the bass's clip on the dock's clip page;
// "mixer-full", the mixer's own window filling the screen;
// "mixer-window", the mixer's own window (pictured by itself where it is a
// window of its own) and "mixer-tag", the name tag menu of the first bus.
void mixer_scene(app::App& a, const std::string& view) {
    app::Session& s = a.session;
    const model::Project& p = s.project;
    if (p.tracks.size() < 2) return;
    if (view == "mixer-eq") {
        a.focus = model::NodeTrack{p.tracks[1].id};
        a.dock_open = true, a.dock_view = 1, a.editor_page = 4;
    } else if (view == "mixer-compare") {
        // the lead's echo with three more effects, its editor open
        const model::NodeTrack lead{p.tracks[3 % p.tracks.size()].id};
        for (const char* k : {"Eq", "Comp", "Tape"})
            if (auto fx = insert::Fx::of_kind(k)) s.add_insert(lead, std::move(*fx));
        a.focus = lead;
        a.shown_insert = p.tracks[3 % p.tracks.size()].ch.inserts.front().id;
        a.dock_open = true, a.dock_view = 1, a.editor_page = 1;
    } else if (view == "mixer-load") {
        // the bass and the pad in a summing folder; the lead's effects from presets
        s.make_folder_live({p.tracks[1].id, p.tracks[2].id}, "Keys & bass", true, true);
        std::vector<std::uint64_t> leads;
        for (const auto& t : p.tracks)
            if (t.name == "Lead") leads.push_back(t.id);
        for (const std::uint64_t t : leads) {
            for (const char* k : {"Comp", "Eq"}) {
                const insert::EffectKind* kind = insert::effect_kind(k);
                if (!kind || !kind->presets) continue;
                const auto presets = kind->presets();
                if (presets.empty()) continue;
                const model::NodeTrack node{t};
                s.set_insert_fx(node, s.add_insert(node, presets.front().settings), presets.front().settings,
                                "factory/" + presets.front().category + "/" + presets.front().name);
            }
        }
    } else if (view == "mixer-clip") {
        // the bass's clip on the dock's clip page
        const model::Track& bass = p.tracks[1];
        if (!bass.clips.empty()) a.selected_clips = {bass.clips.front().id};
        a.selected_track = bass.id;
        a.focus = model::NodeTrack{bass.id};
        a.dock_open = true, a.dock_view = 1, a.editor_page = 3;
    } else if (view == "mixer-full") {
        // the mixer in its own window, filling the screen
        a.settings.mixer_window = true;
        a.full_screen_ask = true;
    } else if (view == "mixer-window") {
        a.settings.mixer_window = true;
    } else if (view == "mixer-strip" || view == "mixer-inserts") {
        const model::NodeTrack drums{p.tracks[0].id};
        const model::Channel& ch = p.tracks[0].ch;
        for (const char* k : {"Gain", "Eq", "Comp", "Amp", "Chorus", "Echo", "Space", "Limiter"})
            if (auto fx = insert::Fx::of_kind(k); fx && ch.inserts.size() < 8) s.add_insert(drums, std::move(*fx));
        if (ch.inserts.size() > 3 && ch.inserts[3].on) s.toggle_insert(drums, 3);
        while (p.buses.size() < 5) s.add_bus();
        std::vector<model::SendSlot> sends;
        for (std::size_t i = 0; i < 4; ++i) sends.push_back({p.buses[i + 1].id, -18.0f + 6.0f * float(i), i == 2, i != 3, std::nullopt});
        s.set_sends_live(drums, std::move(sends));
        if (view == "mixer-inserts") {
            // their list on the dock's inserts page, the echo's editor beside it
            a.focus = model::NodeTrack{p.tracks[0].id};
            a.shown_insert = ch.inserts.size() > 5 ? ch.inserts[5].id : ch.inserts.front().id;
            a.dock_open = true, a.dock_view = 1, a.editor_page = 1;
        }
    }
}

// TDL_AUTO: track 3 gets a volume lane with points and a sine pattern and
// a pan lane with a random pattern; track 5 a synth cutoff lane with a
// falling saw; each shows its lanes.
void automation_demo(app::Session& s) {
    const model::Project& p = s.project;
    const std::int64_t bar = bar_of(p);
    // the lanes and patterns take fresh ids, lane by lane
    auto pattern = [&](std::int64_t from, std::int64_t len, automation::Shape shape, double cycle, float depth,
                       float center, float curve, float random, std::uint32_t seed) {
        automation::Pattern q;
        q.start = from;
        q.len = len;
        q.shape = shape;
        q.cycle = cycle;
        q.depth = depth;
        q.center = center;
        q.curve = curve;
        q.random = random;
        q.seed = seed;
        q.width = 0.5f;
        return q;
    };
    if (p.tracks.size() >= 3) {
        automation::Lane vol;
        vol.target = automation::Volume{};
        vol.points = {{0, 0.55f, 0.0f}, {2 * bar, 0.9f, 0.6f}, {4 * bar, 0.75f, 0.0f}};
        vol.patterns = {pattern(4 * bar, 4 * bar, automation::Shape::Sine, 1, 0.7f, 0.6f, 0, 0, 1)};
        automation::Lane pan;
        pan.target = automation::Pan{};
        pan.patterns = {pattern(2 * bar, 6 * bar, automation::Shape::Random, 0.5, 0.9f, 0.5f, 0, 0.6f, 4)};
        s.set_lanes_live(p.tracks[2].id, {vol, pan}, true);
    }
    if (p.tracks.size() > 4) {
        automation::Lane cut;
        cut.target = automation::SynthCutoff{};
        cut.patterns = {pattern(4 * bar, 4 * bar, automation::Shape::SawDown, 0.5, 0.5f, 0.55f, 0.6f, 0, 1)};
        s.set_lanes_live(p.tracks[4].id, {cut}, true);
    }
}

// TDL_TAKES: the fourth track's first clip holds three takes (its own audio
// and two other stems) comped bar by bar, its take lanes open.
void takes_demo(app::App& a) {
    const model::Project& p = a.session.project;
    if (p.tracks.size() < 4 || p.tracks[3].clips.empty()) return;
    const std::int64_t bar = bar_of(p);
    model::Clip c = p.tracks[3].clips.front();
    c.takes.clear();
    c.takes.push_back({c.source, 0, "Take 1"});
    for (std::size_t k : {std::size_t(1), std::size_t(2)})
        if (!p.tracks[k].clips.empty()) c.takes.push_back({p.tracks[k].clips.front().source, 0, "Take " + std::to_string(c.takes.size() + 1)});
    c.comp = {{takes::comp_start, 0}};
    for (std::size_t k = 1; k < c.takes.size(); ++k) takes::set_range(c.comp, c.offset + bar * std::int64_t(k), c.offset + bar * std::int64_t(k + 1), k);
    c.name = "Take folder (" + std::to_string(c.takes.size()) + ")";
    a.session.set_clip_live(c);
    a.session.track_height_live(p.tracks[3].id, 20.0f * float(c.takes.size()) + 48);
    a.open_take_folders = {c.id};
}

// The view, the fixed selection and positions, and the panels the TDL_
// variables open.
void scene_view(app::App& a) {
    const model::Project& p = a.session.project;
    const std::int64_t bar = bar_of(p);
    steps::io_template(a);
    if (var("TDL_DOCK")) a.settings.plugin_windows = app::PluginWindows::Integrated;
    steps::floating(a);
    if (var("TDL_MIXER")) a.dock_open = true, a.dock_view = 0;
    // TDL_PREFS: Preferences open on a page ("audio", "midi", "names"; else the first), its MIDI ports read again
    if (auto v = var("TDL_PREFS")) {
        a.prefs_open = true;
        a.prefs_page = *v == "audio" ? 1 : *v == "midi" ? 2 : *v == "names" ? 3 : 0;
        a.refresh_midi_names = true;
    }
    a.zoom = 52;
    if (auto v = number(var("TDL_PPS")); v && *v > 0) a.zoom = *v;
    if (auto v = number(var("TDL_SCROLLX"))) a.scroll = *v;
    // the fixed scene: the second track and its first clip selected, the
    // locator at bar 4 and the playhead a third of the way into bar 6
    if (p.tracks.size() >= 2) {
        a.selected_track = p.tracks[1].id;
        if (!p.tracks[1].clips.empty()) a.selected_clips.push_back(p.tracks[1].clips.front().id);
    } else {
        a.selected_track.reset();
    }
    a.locator = 3 * bar;
    const std::int64_t pos = std::max<std::int64_t>(0, 5 * bar + bar / 3);
    a.shared->position.store(pos);
    a.shared->seek.store(pos);
    a.status = "Demo project (generated audio)";
    if (auto v = var("TDL_NOBROWSER")) a.show_browser = *v == "0";
}

// TDL_ADD: a track of the kind it names, set up to show what the kind does.
void added_track(app::App& a) {
    app::Session& s = a.session;
    const model::Project& p = s.project;
    const std::int64_t bar = bar_of(p);
    if (auto v = var("TDL_ADD"); v && steps::add_track(a, *v)) {
        // a kind whose companions name its sound and notes
    } else if (v && *v == "ferrovox") {
        a.selected_track = s.add_instrument_live(instrument::Instrument::of(synth::belliverse()), "");
    } else if (v && *v == "plyra") {
        // a Plyra track playing a generated bell of 1.5 s, looped over its tail
        const double rate = double(p.sample_rate);
        std::vector<float> left(std::size_t(1.5 * rate)), right(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            const double t = double(i) / rate, env = std::exp(-2.2 * t) * std::min(1.0, t * 400);
            left[i] = float(env * (0.5 * std::sin(2 * M_PI * 261.63 * t) + 0.2 * std::sin(2 * M_PI * 523.25 * 1.003 * t)));
            right[i] = float(env * (0.5 * std::sin(2 * M_PI * 261.63 * 1.002 * t) + 0.15 * std::sin(2 * M_PI * 784.9 * t)));
        }
        sampler::SamplerParams sp;
        sp.source = s.add_source_live("", std::make_shared<const model::Audio>(model::Audio::make("Glass bell", {std::move(left), std::move(right)})));
        sp.loop_on = true;
        sp.start = 0.02f;
        sp.end = 0.96f;
        sp.loop_start = 0.55f;
        sp.loop_end = 0.85f;
        sp.cutoff = 6000;
        sp.reso = 0.25f;
        sp.lfo.amp = 0.3f;
        a.selected_track = s.add_instrument_live(instrument::Instrument::of(std::move(sp)), "Plyra");
    } else if (v && (*v == "ringmoss" || *v == "skyrell")) {
        // a track of the illustrated instrument, open in the dock
        if (const auto* kind = app::instrument_kind(*v == "ringmoss" ? ringmoss::ringmoss_kind : skyrell::skyrell_kind)) {
            show_editor(a, s.add_instrument_live(app::default_instrument(*kind), kind->name()), 2);
        }
    } else if (v && *v == "tutora") {
        // a Tutora track playing the instrument file TDL_TPATH names (none: the empty editor)
        tutora::TutoraParams tp;
        if (auto path = var("TDL_TPATH")) {
            tp.path = std::string(*path);
            const std::size_t slash = tp.path.rfind('/'), dot = tp.path.rfind('.');
            tp.name = tp.path.substr(slash == std::string::npos ? 0 : slash + 1,
                                     dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string::npos
                                                                                                             : dot - slash - 1);
        }
        a.selected_track = s.add_instrument_live(instrument::Instrument::of(std::move(tp)), "Tutora");
    } else if (v && *v == "briskbeat") {
        // a Briskbeat track of the new-track kit with its sequencer on, its editor open
        briskbeat::BriskParams kit = briskbeat_presets::new_track_kit();
        kit.seq.on = true;
        if (!p.buses.empty()) kit.pads[0].sends.push_back({p.buses.front().id, -6.0f, true});  // the kick to the first bus too
        const std::uint64_t id = s.add_instrument_live(instrument::Instrument::of(std::move(kit)), "Briskbeat");
        a.selected_track = id;
        show_editor(a, id, 2);
    } else if (v && *v == "external") {
        // the defaults, sending to a hardware synthesizer and named after it
        external::ExtParams e = external::ExtParams::defaults();
        e.midi_out = e.preset = "Nord Lead 2X";
        instrument::Instrument ext;
        ext.data.kind = instrument::external_kind.name;
        ext.data.settings = external::to_value(e);
        a.selected_track = s.add_instrument_live(std::move(ext), "");
    } else if (const instrument::InstrumentKind* kind = v ? instrument::find_kind(*v) : nullptr; kind && kind->ops->new_track) {
        // a track of that kind, struck on every beat from bar 6 on and held to the next beat (so that some
        // notes sound at whatever moment a picture of it playing is taken), its editor open
        const std::uint64_t id = s.add_instrument_live(kind->ops->new_track(), "");
        const std::int64_t beat = bar / 4;
        // a bass (a kind shown with the bass icon) strikes a low fifth
        const bool bass = kind->icon && std::string_view(kind->icon) == "Bass";
        const std::vector<std::uint8_t> chord = bass ? std::vector<std::uint8_t>{40, 47} : std::vector<std::uint8_t>{60, 64, 67};
        std::vector<midi::Note> notes;
        for (std::int64_t k = 0; k < 16; ++k)
            for (const std::uint8_t n : chord) notes.push_back({n, 96, k * beat, beat});
        model::Clip c;
        c.start = 5 * bar;
        c.len = 4 * bar;
        c.name = "Chords";
        c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
        s.add_clip_live(id, std::move(c));
        show_editor(a, id, 2);
    }
}

// TDL_KIT: the last Padmora track refilled from the kit preset of that name.
void kit_preset(app::App& a) {
    app::Session& s = a.session;
    const model::Project& p = s.project;
    if (auto v = var("TDL_KIT")) {
        const std::string want = lower(*v);
        for (const auto& k : kit_presets::library()) {
            if (lower(k.name) != want) continue;
            for (auto t = p.tracks.rbegin(); t != p.tracks.rend(); ++t)
                if (t->instrument && t->instrument->is<sampler::KitParams>()) {
                    instrument::Instrument inst = *t->instrument;
                    app::kit_into(a, *inst.edit<sampler::KitParams>(), t->id, k);
                    s.set_instrument_live(t->id, inst);
                    a.show_instrument(t->id);
                    break;
                }
            break;
        }
    }
}

// TDL_SHOWINST: the instrument of that name shown.
void shown_instrument(app::App& a) {
    const model::Project& p = a.session.project;
    if (auto v = var("TDL_SHOWINST")) {
        const std::string want = lower(*v);
        for (const auto& t : p.tracks)
            if (t.instrument && lower(t.instrument->name()) == want) {
                a.show_instrument(t.id);
                break;
            }
    }
}

// TDL_ADDMIDIFX: MIDI effects of those kinds (file tags, comma-separated) on the selected track.
void added_midi_effect(app::App& a) {
    app::Session& s = a.session;
    const model::Project& p = s.project;
    const auto v = var("TDL_ADDMIDIFX");
    if (!v || !a.selected_track) return;
    const model::Track* t = p.track(*a.selected_track);
    if (!t) return;
    // each effect (by its file tag) at the end of the selected track's chain, in the order given
    std::vector<model::MidiFxEntry> chain = t->midi_fx;
    std::string_view rest = *v;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view tag = rest.substr(0, comma);
        for (std::size_t k = 0; k < midifx::kind_count; ++k)
            if (tag == midifx::kind_tags[k]) chain.push_back({true, midifx::MidiFx(midifx::default_effect(k))});
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    if (chain.size() != t->midi_fx.size()) s.set_midi_fx_live(t->id, std::move(chain));
}

// TDL_NOTES: the first MIDI clip open in the notes editor.
void notes_open(app::App& a) {
    const model::Project& p = a.session.project;
    if (var("TDL_NOTES")) {
        // the first MIDI clip alone in the selection, open on the dock's clip page
        for (const auto& t : p.tracks)
            if (const auto c = std::find_if(t.clips.begin(), t.clips.end(), [](const model::Clip& k) { return k.is_midi(); });
                c != t.clips.end()) {
                a.selected_clips = {c->id};
                show_editor(a, t.id, 3);
                break;
            }
    }
}

// TDL_FAVS: the favourite places, separated by ":".
void favourites(app::App& a) {
    if (auto v = var("TDL_FAVS")) {
        a.settings.favorites.clear();
        for (const std::string& f : steps::split(*v, ':')) a.settings.favorites.push_back(f);
    }
}

// TDL_SELCLIP: the first clip of track 1 selected, 4 dB down.
void selected_clip(app::App& a) {
    app::Session& s = a.session;
    const model::Project& p = s.project;
    if (var("TDL_SELCLIP")) {
        // the first clip of track 1 at -4 dB, alone in the selection
        if (!p.tracks.empty() && !p.tracks[0].clips.empty()) {
            model::Clip c = p.tracks[0].clips[0];
            c.gain_db = -4.0f;
            s.set_clip_live(c);
            a.selected_clips = {c.id};
        }
        if (!p.tracks.empty()) a.selected_track = p.tracks[0].id;
        else a.selected_track.reset();
    }
}

// TDL_WARPED: the first clip of track 1 warped.
void warped_clip(app::App& a) {
    app::Session& s = a.session;
    const model::Project& p = s.project;
    if (var("TDL_WARPED") && !p.tracks.empty() && !p.tracks[0].clips.empty()) {
        // the first clip of track 1 sliced at every beat, two hits played
        // late, alone in the selection and open in the editor below
        model::Clip c = p.tracks[0].clips[0];
        const auto beat = std::int64_t(std::floor(double(p.sample_rate) * 60.0 / std::max(p.bpm, 1.0)));
        std::vector<std::int64_t> cuts, places;
        for (std::int64_t at = 0; at + beat / 2 < c.offset + c.len && beat > 0; at += beat) {
            cuts.push_back(at);
            places.push_back(at + (cuts.size() == 3 || cuts.size() == 6 ? beat / 8 : 0));
        }
        warp::Warp w;
        w.bpm = w.tempo = p.bpm;
        w.slices = std::make_shared<const std::vector<std::int64_t>>(std::move(cuts));
        w.places = std::make_shared<const std::vector<std::int64_t>>(std::move(places));
        c.warp = w;
        s.set_clip_live(c);
        a.selected_clips = {c.id};
        a.selected_track = p.tracks[0].id;
        a.dock_open = true;
        a.dock_view = 1;
        a.editor_page = 3;
    }
}

// TDL_KITVIEW: the pads the kit of track 6 shows (64 also from note 24).
void kit_view(app::App& a) {
    app::Session& s = a.session;
    const model::Project& p = s.project;
    if (auto v = var("TDL_KITVIEW"); v && p.tracks.size() >= 6) {
        const std::optional<std::uint64_t> n = steps::unsigned_of(*v, 255);
        if (n && p.tracks[5].instrument && p.tracks[5].instrument->is<sampler::KitParams>()) {
            instrument::Instrument inst = *p.tracks[5].instrument;
            sampler::KitParams* kit = inst.edit<sampler::KitParams>();
            kit->view = std::uint8_t(*n);
            if (*n == 64) kit->base_note = 24;
            s.set_instrument_live(p.tracks[5].id, inst);
        }
    }
}

// TDL_FOLDER: tracks 2 to 4 in a folder.
void band_folder(app::App& a) {
    app::Session& s = a.session;
    const model::Project& p = s.project;
    if (auto v = var("TDL_FOLDER")) {
        // tracks 2 to 4 in a folder "Band" with a summing bus
        std::vector<std::uint64_t> ids;
        for (std::size_t i = 1; i < std::min<std::size_t>(p.tracks.size(), 4); ++i) ids.push_back(p.tracks[i].id);
        if (!ids.empty()) s.make_folder_live(ids, "Band", true, *v != "closed");
    }
}

// TDL_DUP: the range duplicated that many times (at most 256, so that a
// mistyped count cannot keep the start-up busy).
void duplicated_range(app::App& a) {
    if (auto v = var("TDL_DUP")) {
        if (const auto n = steps::unsigned_of(*v, UINT64_MAX))
            for (std::uint64_t k = 0; k < std::min<std::uint64_t>(*n, 256); ++k) {
                a.selection_to_session();
                a.session.duplicate_range();
                a.selection_from_session();
            }
    }
}

}  // namespace


void setup_view(app::App& a) {
    app::Session& s = a.session;
    scene_view(a);
    added_track(a);
    steps::fill(a);
    steps::folders(a);
    if (auto v = var("TDL_FX")) add_effect(a, *v);
    steps::many_fx(a);
    steps::midi_effects(a);
    kit_preset(a);
    steps::plugin_windows(a);
    if (auto v = number(var("TDL_ZOOM"))) {
        a.settings.dock_zoom = a.settings.dock_fx_zoom = float(*v);
        a.settings.window_zoom = float(*v);
    }
    shown_instrument(a);
    added_midi_effect(a);
    if (var("TDL_INSPECTOR")) a.show_inspector = true;
    notes_open(a);
    favourites(a);
    selected_clip(a);
    warped_clip(a);
    steps::side_chain(a);
    steps::value_lanes(a);
    if (var("TDL_AUTO")) automation_demo(s);
    steps::hardware_sends(a);
    if (var("TDL_TAKES")) takes_demo(a);
    kit_view(a);
    band_folder(a);
    steps::select_tracks(a);
    steps::range(a);
    duplicated_range(a);
    steps::duplicate_as(a);
    steps::au_effect(a);
    steps::cc_demo(a);
    steps::envelope_demo(a);
    steps::pad_sends(a);
    if (steps::track_ops(a, stderr)) std::_Exit(0);  // the self-test ends the run; its lines are flushed
    if (var("TDL_TEMPOLANE")) {
        // the tempo lane open over a song that speeds up and slows down
        a.show_tempo_track = true;
        s.set_tempo_points_live({{8.0, 124.0, false, 0}, {16.0, 140.0, true, 3}, {24.0, 140.0, false, 0}, {28.0, 110.0, true, 1}});
    }
    if (auto v = var("TDL_PREVIEWNAME")) a.preview_path = *v;
    if (auto v = var("TDL_FOCUS")) focus(a, *v);
    if (auto v = var("TDL_VIEW")) mixer_scene(a, *v);
    // what the scene laid out is one step of the history
    s.end_value_gesture();
    a.replan = true;
}

}  // namespace demo
