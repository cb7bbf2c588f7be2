// The demo scene's steps for I/O names, floating editors, added tracks'
// companions, folders, the mixer, clip content, automation and the
// track-operations self-test.
#include "app/demo_steps.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>
#include <string_view>
#include <vector>

#include "app/header_click.hpp"
#include "app/demo.hpp"
#include "au/au.hpp"
#include "edit/values.hpp"
#include "instruments/hosted/machines.hpp"
#include "model/takes.hpp"
#include "autorec/catalogue.hpp"
#include "json/json.hpp"
#include "fx/eq/passive.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/brisk_air/sounds.hpp"
#include "instruments/brisk_keys/sounds.hpp"
#include "instruments/brisk_strings/sounds.hpp"
#include "instruments/ringmoss/sounds.hpp"
#include "instruments/skyrell/sounds.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/params.hpp"
#include "instruments/plyra/patches.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "instruments/tutora/params.hpp"

namespace demo::steps {

namespace {

// Text made up of blanks gives an empty string; past that check a last non-blank character must
// exist, so the second search cannot fail.
std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return std::string(s.substr(b, e - b + 1));
}

// The valid pitches of a list, trimmed; items that do not parse are skipped.
std::vector<std::uint8_t> pitches(std::string_view list) {
    // Accepts 0 to 255, the range of the byte it is stored in: "36, x, 300, 40" gives 36 and 40.
    std::vector<std::uint8_t> out;
    for (const auto& item : split(list, ','))
        if (const auto n = unsigned_of(trim(item), 255)) out.push_back(std::uint8_t(*n));
    return out;
}

// Note times count from the clip's start, not from the song's. The list is moved into shared
// constant storage, as in the demo song.
void add_midi_clip(app::Session& s, std::uint64_t track, std::string name, std::int64_t start, std::int64_t len,
                   std::vector<midi::Note> notes) {
    model::Clip c;
    c.name = std::move(name);
    c.start = start;
    c.len = len;
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    s.add_clip_live(track, std::move(c));
}

// The factory sound "Factory/<value of the variable>" of a sound library, else its first.
template <class P>
P sound(sound_library::Sounds<P>& lib, const char* variable, P (*first)()) {
    // A value of "Bright" looks up "Factory/Bright". An unset variable or an unknown name falls
    // through to first(), which is called in that case alone.
    if (const auto v = var(variable))
        if (auto found = lib.find("Factory/" + *v)) return std::move(*found);
    return first();
}

model::Group linked_group(std::string name, model::Colour colour) {
    model::Group g;
    g.name = std::move(name);
    g.color = colour;
    // Members follow each other in everything set here, while arming for recording stays separate
    // for each track.
    g.edit = g.volume = g.mute_solo = g.solo = g.pan = g.automation = true;
    g.arm = false;
    return g;
}

}  // namespace

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: std::tolower is undefined for negative values, which a plain char can
    // hold. It works byte by byte, so it suits comparing names and does not fold letters of
    // several bytes.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Succeeds when the whole text is one finite number. "1.5x" and " 2" are refused, so callers trim
// first where blanks may occur.
std::optional<double> number(std::string_view s) {
    // std::from_chars takes a minus but no plus, so one leading plus is dropped. A lone "+"
    // becomes empty and is refused below.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double out = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars also reads "inf" and "nan", which the finite check turns away; callers can
    // convert and compare the result without testing for them.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

// Keeps empty pieces and returns at least one: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty piece. Callers leave it to their parsing or name lookup to drop the blanks.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t c = s.find(sep, from);
        out.emplace_back(s.substr(from, c == std::string_view::npos ? std::string_view::npos : c - from));
        if (c == std::string_view::npos) return out;
        from = c + 1;
    }
}

// An unsigned number of at most `max`, a leading "+" allowed.
std::optional<std::uint64_t> unsigned_of(std::string_view s, std::uint64_t max) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::uint64_t n = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    // Refuses trailing text, a minus sign, and a value above the limit: with a limit of 255, "255"
    // passes and "256" does not.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || n > max) return std::nullopt;
    return n;
}

std::optional<std::string> var(const char* name) {
    const char* v = std::getenv(name);
    // Text that is not valid UTF-8 counts as unset, so the steps do not have to deal with broken
    // names. The value is copied, because the environment's own storage can change.
    if (!v || !json::valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

std::int64_t bar_of(const model::Project& p) {
    // Uses the project's own tempo, unlike the song's builder, and rounds the whole bar at once;
    // the two agree while the project keeps the demo's tempo. At 48000 Hz, 124 BPM and four beats
    // that is 92903 frames. Zero beats per bar count as one, so a bar does not shrink to nothing.
    return static_cast<std::int64_t>(
        std::llround(double(p.sample_rate) * 60.0 / p.bpm * double(std::max<std::uint32_t>(p.beats_per_bar, 1))));
}

void io_template(app::App& a) {
    if (!var("TDL_IOT")) return;
    prefs::IoTemplate t;
    t.name = "Audient iD44 · studio";
    t.device = "Audient iD44";
    t.inputs = prefs::Side::with(8);
    t.inputs.names = {"Vocal mic", "Room mic", "Guitar DI", "Bass DI", "Kronos L", "Kronos R", "JD-Xi L", "JD-Xi R"};
    // One mode per pair of neighbouring inputs, so eight inputs need four. The pair names below
    // use the same index: pair 2 covers the fifth and sixth input.
    t.inputs.pairs = {prefs::PairMode::Mono, prefs::PairMode::Mono, prefs::PairMode::Stereo, prefs::PairMode::Both};
    t.inputs.pair_names[2] = "Kronos";
    t.inputs.pair_names[3] = "JD-Xi";
    t.outputs = prefs::Side::with(6);
    t.outputs.names = {"Monitors L", "Monitors R", "Phones 1 L", "Phones 1 R", "Phones 2 L", "Phones 2 R"};
    t.outputs.pairs = {prefs::PairMode::Stereo, prefs::PairMode::Stereo, prefs::PairMode::Stereo};
    t.outputs.pair_names = {"Monitors", "Phones 1", "Phones 2"};
    a.settings.io_templates.push_back(std::move(t));
}

void floating(app::App& a) {
    if (!var("TDL_FLOAT")) return;
    // Set before the window is opened below. With TDL_FX present the mode still changes, but no
    // instrument window is opened.
    a.settings.plugin_windows = app::PluginWindows::Floating;
    if (var("TDL_FX")) return;
    const auto& tracks = a.project.tracks;
    // The fifth track is the first one after the four stems, the one holding the chords in the
    // demo song.
    if (tracks.size() >= 5 && tracks[4].instrument) a.open_win(prefs::FloatWin::inst(tracks[4].id));
}

namespace {

// The emulated machine a scripted track names: "kestrin", "kestirin", or an
// emulator's key ("quillon", "tarnfell", "kd7521", "pelloria", "starwell");
// an emulator kind's name in files ("Kestrin", "Gear") names its first machine.
const instrument::Machine* machine_named(const std::string& value) {
    // Keys are searched through the whole table before any kind name is tried, so an exact key
    // wins even over an earlier machine whose kind has that name. A kind shared by several
    // machines gives the first in the table, and no match gives null.
    for (const instrument::Machine& m : instrument::machines)
        if (instrument::machine_key(m) == value) return &m;
    for (const instrument::Machine& m : instrument::machines)
        if (value == m.kind->name) return &m;
    return nullptr;
}

}  // namespace

// Turns the text into an instrument, adds a track for it and selects that track; some kinds also
// get a clip from a companion variable. The result tells whether the text was recognised, not
// whether a track was added: a missing plug-in gives true with the project unchanged, an unknown
// word gives false.
bool add_track(app::App& a, const std::string& value) {
    app::Session& s = a.session;
    const std::int64_t bar = bar_of(s.project);
    std::optional<instrument::Instrument> inst;
    if (value == "briskbass") inst = instrument::Instrument::of(briskbass::first());
    else if (value == "briskguitar") inst = instrument::Instrument::of(sound(briskguitar_presets::user(), "TDL_BGX", briskguitar::first));
    else if (value == "briskkeys") inst = instrument::Instrument::of(sound(briskkeys_presets::user(), "TDL_BKX", briskkeys::first));
    else if (value == "briskair") inst = instrument::Instrument::of(sound(briskair_presets::user(), "TDL_BQX", briskair::first));
    else if (value == "skyrell") inst = instrument::Instrument::of(sound(skyrell_presets::user(), "TDL_SKX", skyrell::first));
    else if (value == "ringmoss") inst = instrument::Instrument::of(sound(ringmoss_presets::user(), "TDL_RGM", ringmoss::first));
    else if (value == "padmora") inst = instrument::Instrument::of(sampler::KitParams::defaults());
    else if (value == "briskbeat" && var("TDL_BRISK")) {
        // The wanted name is lowered once and compared with both the shown name and the preset's
        // key, so either spelling works in any case.
        const std::string want = lower(var("TDL_BRISK").value_or(std::string()));
        const briskbeat_presets::Preset* pick = nullptr;
        for (const auto& k : briskbeat_presets::presets())
            if (lower(k.name) == want || lower(k.params.preset) == want) {
                pick = &k;
                break;
            }
        // Two fallbacks in turn: an unknown name takes a fixed preset, and if that one is absent
        // too, default parameters are used.
        if (!pick) pick = briskbeat_presets::find("909/Punchy Floor");
        inst = instrument::Instrument::of(pick ? pick->params : briskbeat::BriskParams{});
    } else if (value == "tutora" && var("TDL_TUTORA")) {
        const app::KindEntry* kind = app::instrument_kind(instrument::kind_of<tutora::TutoraParams>());
        // The word was recognised, so this still reports true although no track is added.
        if (!kind) return true;
        inst = app::default_instrument(*kind);
        // The record starts from the kind's defaults and only the path and the name are replaced,
        // so the other settings keep their default values.
        if (auto* tp = inst->edit<tutora::TutoraParams>()) {
            tp->path = *var("TDL_TUTORA");
            tp->name = "Test";
        }
    } else if (const instrument::Machine* m = machine_named(value)) {
        // an emulated machine with the ROM its folders hold (none: empty) and, for
        // the library emulators, their bank files
        inst = instrument::machine_record(*m);
        // Both calls add to the record just made, so they have to come after it and before the
        // instrument is moved into the session.
        instrument::set_machine_rom(*inst, instrument::machine_rom(*m));
        instrument::set_machine_banks(*inst, *m);
    } else if (value.size() >= 3 && value.rfind("au:", 0) == 0) {
        // the first installed plug-in instrument whose name holds the text (any case)
        const std::string want = lower(std::string_view(value).substr(3));
        // Matches a part of the name and stops at the first hit. With nothing after "au:" the
        // search text is empty and is found in every name, so the first installed instrument is
        // taken.
        for (const au::Found& f : au::installed(true))
            if (lower(f.name).find(want) != std::string::npos) {
                instrument::Instrument au_inst;
                au_inst.data.kind = "AudioUnit";
                au_inst.data.settings = au::to_value(au::params_for(f));
                inst = std::move(au_inst);
                break;
            }
        // Nothing matched: the request was understood but there is nothing to add.
        if (!inst) return true;
    } else {
        return false;
    }
    // the illustrated instruments are named after their kind and open in the dock
    const bool illustrated = value == "ringmoss" || value == "skyrell";
    // Read before the next line moves the instrument away. The other kinds pass an empty name.
    const std::string name = illustrated ? inst->kind() : std::string();
    const std::uint64_t id = s.add_instrument_live(std::move(*inst), name);
    a.selected_track = id;
    if (illustrated) a.dock_open = true, a.dock_view = 1, a.editor_page = 2;
    // One held note for the whole clip: eight bars long, starting six bars into the song. A value
    // that is no number from 0 to 255 adds no clip.
    if (value == "briskair")
        if (auto v = var("TDL_BQXNOTE"))
            if (const auto n = unsigned_of(trim(*v), 255))
                add_midi_clip(s, id, "Note", 6 * bar, 8 * bar, {{std::uint8_t(*n), 110, 0, 8 * bar}});
    if (value == "skyrell")
        if (auto v = var("TDL_SKXCHORD")) {
            std::vector<midi::Note> notes;
            const auto list = pitches(*v);
            // Spreads the notes like a strum, each a sixteenth of a bar after the one before and
            // 3.5 bars long. Velocities run 90, 97, 104, 111, 118, 125, then 95; the remainder by
            // 37 keeps them between 90 and 126, inside MIDI's limit of 127. Up to nine notes end
            // within the four-bar clip.
            for (std::size_t k = 0; k < list.size(); ++k)
                notes.push_back({list[k], std::uint8_t(((7 * k) % 256) % 37 + 90), std::int64_t(k) * bar / 16, 4 * bar - bar / 2});
            add_midi_clip(s, id, "Chord", 4 * bar, 4 * bar, std::move(notes));
        }
    if (value == "ringmoss")
        if (auto v = var("TDL_RGMCHORD")) {
            std::vector<midi::Note> notes;
            // These notes start together and stop an eighth of a bar before the clip's end.
            for (const std::uint8_t n : pitches(*v)) notes.push_back({n, 110, 0, 4 * bar - bar / 8});
            add_midi_clip(s, id, "Chord", 4 * bar, 4 * bar, std::move(notes));
        }
    return true;
}

// Gives the last track something to play, depending on its instrument: copied MIDI clips for one
// kind, the project's sources as samples for a kit or a sampler. Another kind of instrument is set
// again unchanged.
void fill(app::App& a) {
    const model::Project& p = a.session.project;
    if (!var("TDL_FILL") || p.tracks.empty() || !p.tracks.back().instrument) return;
    // Kept as an id, since the session calls below change the project that the reference looks
    // into.
    const std::uint64_t last = p.tracks.back().id;
    std::vector<std::pair<std::uint64_t, std::string>> sources;
    for (const auto& s : p.sources) sources.emplace_back(s.id, s.name);
    // Works on a copy and hands it back through the session at the end, so the project is not
    // edited behind the session's back.
    instrument::Instrument inst = *p.tracks.back().instrument;
    if (inst.is<tutora::TutoraParams>()) {
        // every MIDI clip of the other tracks, copied over (overlaps kept)
        std::vector<model::Clip> copies;
        for (const auto& t : p.tracks)
            if (t.id != last)
                for (const auto& c : t.clips)
                    if (c.is_midi()) copies.push_back(c);
        // The clips are gathered first and added afterwards, because adding while walking the same
        // tracks would change what is being walked.
        for (auto& c : copies) a.session.add_clip_live(last, std::move(c));
        return;
    }
    if (auto* kit = inst.edit<sampler::KitParams>()) {
        const std::uint8_t notes[] = {36, 37, 38, 40, 41, 42, 44, 45, 48, 49, 39};
        // Pairs notes and sources in order: the first source goes to pad 36, the fifth to pad 41.
        // It ends with the shorter of the two lists, or at a note the kit has no pad for.
        for (std::size_t k = 0; k < std::size(notes) && k < sources.size() && notes[k] < kit->pads.size(); ++k) {
            kit->pads[notes[k]].source = sources[k].first;
            kit->pads[notes[k]].name = sources[k].second;
        }
        // Pad 42 is the highest one touched, so this one check covers 38 and 41 as well.
        if (kit->pads.size() > 42) {
            kit->pads[38].choke = 1;
            kit->pads[42].choke = 1;
            kit->pads[41].decay = 0.4f;
        }
    } else if (auto* sp = inst.edit<sampler::SamplerParams>()) {
        if (sources.empty()) sp->source.reset();
        else sp->source = sources[sources.size() > 2 ? 2 : 0].first;
        sp->loop_on = true;
    }
    a.session.set_instrument_live(last, inst);
}

void folders(app::App& a) {
    app::Session& s = a.session;
    if (!var("TDL_FOLDERS") || s.project.tracks.size() < 5) return;
    std::vector<std::uint64_t> ids;
    // The ids are collected before any change, because making a folder alters the track list and
    // positions would then point at other tracks. In the demo song 0 and 1 are drums and bass, 2
    // the pad, 3 the lead and 4 the chords.
    for (const auto& t : s.project.tracks) ids.push_back(t.id);
    // Groups the pad stem with the chords, the same pair that is put in a folder below; its id is
    // kept for the group window.
    const std::uint64_t group = s.add_group_live(linked_group("Pads", {0x8C, 0x60, 0xE0}), {ids[2], ids[4]});
    s.make_folder_live({ids[0], ids[1]}, "Rhythm section", true, true);
    // "closed": the pads' folder shut, its tracks folded away
    s.make_folder_live({ids[2], ids[4]}, "Pads", false, *var("TDL_FOLDERS") != "closed");
    // These two bring up windows over the finished layout. The dialog is filled in for the lead,
    // which is in neither folder, and the folder itself is not made here.
    if (var("TDL_GROUPWIN")) a.session.group_window = group;
    if (var("TDL_FOLDERDLG")) a.folder_dialog = app::FolderDialog{{ids[3]}, "Leads", true};
}

void many_fx(app::App& a) {
    const model::Project& p = a.session.project;
    if (!var("TDL_MANYFX") || p.tracks.size() < 4) return;
    // Names the channel by track id rather than by position, so it stays right while the inserts
    // are added. A name that yields no effect is passed over.
    const model::NodeTrack node{p.tracks[3].id};
    for (const char* name : {"passive eq", "plushen", "tape", "echo", "space", "limiter", "gain"})
        if (auto fx = insert::Fx::by_name(name)) a.session.add_insert(node, std::move(*fx));
    // TDL_COMPARE: the compare itself lives with the mixer's view, which marks the first three
    // inserts when it first shows this channel; here the channel and its sixth insert are shown
    if (var("TDL_COMPARE")) {
        // Read after the effects were added, and it counts what the channel held before, such as
        // the lead's delay in the demo song. The sixth insert is therefore not simply the sixth
        // name above.
        const auto& list = p.tracks[3].ch.inserts;
        a.focus = model::NodeTrack{p.tracks[3].id};
        if (list.size() >= 6) a.shown_insert = list[5].id;
        else a.shown_insert.reset();
    }
}

// Changes the effect in place, and only when it is a passive equaliser and the variable says
// exactly "massive"; otherwise it stays as it was.
void passive(insert::Fx& fx) {
    auto* pe = fx.get<fx_master::PassiveEqParams>();
    const auto v = var("TDL_PASSIVE");
    if (!pe || !v || *v != "massive") return;
    pe->model = fx_master::PassiveModel::Massive;
    pe->hpf_hz = 25.0f;
    // One gain for each of the four bands, in band order; just the gains are written, the bands'
    // other settings remain.
    const float gains[4] = {3.0f, -2.0f, 1.5f, 4.0f};
    for (std::size_t k = 0; k < 4; ++k) pe->bands[k].gain_db = gains[k];
}

void midi_effects(app::App& a) {
    const auto v = var("TDL_MIDIFX");
    if (!v) return;
    const model::Project& p = a.session.project;
    // Searches from the end, so the last track with an instrument gets the effects, even when
    // audio tracks follow it.
    const auto t = std::find_if(p.tracks.rbegin(), p.tracks.rend(), [](const model::Track& k) { return k.instrument.has_value(); });
    if (t == p.tracks.rend()) return;
    // Starts from the effects already there, so the new ones are appended and the call at the end
    // replaces the list with the longer one.
    std::vector<model::MidiFxEntry> chain = t->midi_fx;
    for (const auto& item : split(*v, ',')) {
        const std::string want = lower(trim(item));
        // Compares shown names in lower case. An unknown name adds nothing, and a name given twice
        // adds two effects.
        for (std::size_t k = 0; k < midifx::kind_count; ++k)
            if (want == lower(midifx::kind_display_names[k])) chain.push_back({true, midifx::MidiFx(midifx::default_effect(k))});
    }
    a.session.set_midi_fx_live(t->id, std::move(chain));
}

void plugin_windows(app::App& a) {
    const auto v = var("TDL_PLUGWIN");
    if (!v || *v != "floating") return;
    a.settings.plugin_windows = app::PluginWindows::Floating;
    // With TDL_ADD set, the window opened is that of the last track, provided it has an
    // instrument.
    if (var("TDL_ADD") && !a.project.tracks.empty() && a.project.tracks.back().instrument)
        a.open_win(prefs::FloatWin::inst(a.project.tracks.back().id));
}

void side_chain(app::App& a) {
    const model::Project& p = a.session.project;
    if (!var("TDL_SC")) return;
    if (p.tracks.size() >= 2) {
        // Edits a copy, so the settings not named here, such as the attack and release from the
        // mix, carry over.
        comp::Comp c = p.tracks[1].ch.comp;
        c.on = true;
        // The second track's compressor listens to the first one: in the demo song the drums push
        // the bass down.
        c.sidechain = p.tracks[0].id;
        c.threshold_db = -30.0f;
        c.ratio = 8.0f;
        // High-pass at 40 Hz and low-pass at 180 Hz leave the key signal's low end, so the kick
        // counts far more than the hats.
        c.sc_hpf_hz = 40.0f;
        c.sc_lpf_hz = 180.0f;
        c.mode = comp::Mode::Vca;
        a.session.set_comp_live(model::NodeTrack{p.tracks[1].id}, c);
    }
    // The fifth track takes part only when it holds this kind of synthesiser; another instrument
    // there is left alone.
    if (p.tracks.size() >= 5 && p.tracks[4].instrument && p.tracks[4].instrument->held<synth::SynthParams>()) {
        instrument::Instrument inst = *p.tracks[4].instrument;
        if (auto* s = inst.held<synth::SynthParams>()) {
            // The same first track drives the synthesiser's own ducking, so both parts follow one
            // source.
            s->sc.source = p.tracks[0].id;
            s->sc.release = 220.0f;
            s->sc.cutoff = -2.0f;
            s->sc.duck = 0.7f;
        }
        a.session.set_instrument_live(p.tracks[4].id, inst);
    }
    // Set even if neither part applied, as long as the variable is present.
    a.replan = true;
}

void value_lanes(app::App& a) {
    const model::Project& p = a.session.project;
    const auto v = var("TDL_VAUTO");
    if (!v || p.tracks.empty()) return;
    const std::int64_t bar = bar_of(p);
    const model::Track& t = p.tracks.back();
    // The targets on offer belong to the last track, so what a label matches depends on that
    // track's instrument and effects.
    const std::vector<automation::Choice> choices = automation::choices(p, t);
    std::vector<automation::Lane> lanes = t.auto_;
    const auto items = split(*v, ',');
    // The text is cut at commas, so a label that contains one cannot be matched. Blanks around a
    // label are trimmed, but case counts, unlike for the MIDI effects.
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string want = trim(items[k]);
        const auto c = std::find_if(choices.begin(), choices.end(), [&](const automation::Choice& c) { return c.label() == want; });
        if (c == choices.end()) continue;
        automation::Lane lane;
        lane.target = c->target;
        lane.info = c->info;
        lane.on = true;
        // One breakpoint every two bars. The index lifts the first value so that several lanes can
        // be told apart: the first label starts at 0.2, the third at 0.4. Labels that were not
        // found still count.
        lane.points = {{0, 0.2f + 0.1f * float(k), 0.0f}, {2 * bar, 0.85f, 0.5f}, {4 * bar, 0.35f, 0.0f}, {6 * bar, 0.7f, 0.0f}};
        lanes.push_back(std::move(lane));
    }
    // The lanes the track already had are passed along too, since the call receives the complete
    // list.
    a.session.set_lanes_live(t.id, std::move(lanes), true);
    if (const auto y = var("TDL_SCROLLY"))
        if (const auto n = number(*y)) a.scroll_y_ask = float(*n);
    a.replan = true;
}

void hardware_sends(app::App& a) {
    const model::Project& p = a.session.project;
    if (!var("TDL_HWSEND")) return;
    // At most two tracks, fewer when the project is smaller, and none when it is empty.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, p.tracks.size()); ++i) {
        // A copy with one send added, so the sends to the effect return stay in place.
        std::vector<model::SendSlot> sends = p.tracks[i].ch.sends;
        sends.push_back({0, -3.0f, true, true, model::HwOut{2, true}});
        a.session.set_sends_live(model::NodeTrack{p.tracks[i].id}, std::move(sends));
    }
    a.replan = true;
}

void select_tracks(app::App& a) {
    const auto v = var("TDL_SELTRACKS");
    if (!v) return;
    std::vector<std::size_t> rows;
    for (const auto& item : split(*v, ','))
        if (const auto n = unsigned_of(trim(item), SIZE_MAX)) rows.push_back(std::size_t(*n));
    // Exactly two readable numbers are needed. Unreadable items were dropped before the count, so
    // "1, x, 3" still works while "1" or "1,2,3" does nothing.
    if (rows.size() != 2) return;
    // Goes through the same handler as header clicks instead of writing the selection. The order
    // matters: the first row is a plain click, and the second one, with a flag set, builds on it.
    arrange::header_click(a, rows[0], false, false);
    arrange::header_click(a, rows[1], true, false);
}

// Expects four numbers: first track, last track, start and end in bars, counted from zero.
// "0,2,4,8" selects the first three tracks and, at 48000 Hz in the demo song, the frames 371612 to
// 743224.
void range(app::App& a) {
    const auto v = var("TDL_RANGE");
    if (!v) return;
    std::vector<double> n;
    for (const auto& item : split(*v, ','))
        if (const auto x = number(trim(item))) n.push_back(*x);
    if (n.size() != 4) return;
    const model::Project& p = a.session.project;
    const double bar = double(bar_of(p));
    // toward zero; a negative index is the first track, and a position is kept within the sample clock's reach
    const auto index = [](double x) { return x <= 0 ? std::size_t(0) : std::size_t(std::min(x, 1e15)); };
    // Converting a double beyond the 64-bit range is undefined, so the value is held inside it
    // first; 9.0e18 lies just below the limit of about 9.22e18.
    const auto at = [](double x) { return std::int64_t(std::clamp(x, -9.0e18, 9.0e18)); };
    const std::size_t first = index(n[0]);
    std::size_t last = index(n[1]);
    if (!p.tracks.empty()) {
        // Only the last index is pulled back to the final track. If the first lies beyond it, the
        // loops below do not run and the selection ends up empty.
        last = std::min(last, p.tracks.size() - 1);
        // a folder in the range brings the tracks nested in it along
        const auto nested = [&](const model::Track& t, std::uint64_t folder) {
            std::optional<std::uint64_t> up = t.parent;
            // Climbs from parent to parent until the folder is met or the chain ends. The hop
            // limit makes it stop even if parents formed a circle.
            for (int hop = 0; up && hop <= 32; ++hop) {
                if (*up == folder) return true;
                const model::Track* above = p.track(*up);
                up = above ? above->parent : std::nullopt;
            }
            return false;
        };
        // The end may grow while the loop runs, so a folder pulled in by an outer one is looked at
        // in its turn. This counts on nested tracks standing directly below their folder.
        for (std::size_t i = first; i <= last; ++i)
            if (p.tracks[i].is_folder())
                while (last + 1 < p.tracks.size() && nested(p.tracks[last + 1], p.tracks[i].id)) ++last;
    }
    a.time_range = std::pair{at(n[2] * bar), at(n[3] * bar)};
    a.selected_tracks.clear();
    // The size check is needed for an empty project, where the last index was not pulled back.
    for (std::size_t i = first; i <= last && i < p.tracks.size(); ++i) a.selected_tracks.push_back(p.tracks[i].id);
}

void duplicate_as(app::App& a) {
    const model::Project& p = a.session.project;
    if (!var("TDL_DUPAS")) return;
    const app::KindEntry* tutora = app::instrument_kind(instrument::kind_of<tutora::TutoraParams>());
    if (!tutora) return;
    for (const auto& t : p.tracks) {
        // Looks for a track playing notes on something other than a drum kit; in the demo song
        // that is the chord track, since the beat sits on a kit.
        if (!t.instrument || t.instrument->is<sampler::KitParams>()) continue;
        if (std::none_of(t.clips.begin(), t.clips.end(), [](const model::Clip& c) { return c.is_midi(); })) continue;
        // Copied out, because duplicating changes the track list that the loop variable refers
        // into; the function also returns right afterwards instead of continuing the loop.
        const std::uint64_t id = t.id;
        // The app and the session each hold a selection. It is handed over before the edit and
        // fetched back after it, so the app shows what the session left selected.
        a.selection_to_session();
        a.session.duplicate_track_as(id, *tutora);
        a.selection_from_session();
        return;
    }
}

void au_effect(app::App& a) {
    const model::Project& p = a.session.project;
    const auto v = var("TDL_AUFX");
    if (!v) return;
    const std::string want = lower(*v);
    for (const auto& f : au::installed(false)) {
        if (lower(f.name).find(want) == std::string::npos) continue;
        // The effect goes onto the fourth track, the lead in the demo song; a shorter project is
        // left alone.
        if (p.tracks.size() < 4) return;
        auto fx = insert::Fx::kept("AudioUnit", au::to_value(au::params_for(f)));
        // The first plug-in whose name matches decides: if no effect can be made from it, later
        // matches are not tried.
        if (!fx) return;
        a.add_insert(model::NodeTrack{p.tracks[3].id}, std::move(*fx));
        return;
    }
}

void cc_demo(app::App& a) {
    const model::Project& p = a.session.project;
    if (!var("TDL_CCDEMO")) return;
    // The lane is asked for even when the fifth track turns out to have no clip to draw on.
    a.roll_lane_ask = 1;
    if (p.tracks.size() < 5 || p.tracks[4].clips.empty()) return;
    const model::Clip& c = p.tracks[4].clips.front();
    // Seventeen points spread evenly over the clip trace half a sine: 0 at the start, 1 at the
    // ninth point, and about 0 at the end. Multiplying by the length before dividing by 16 puts
    // the last point exactly on the clip's end.
    std::vector<model::CcPt> points;
    for (int i = 0; i <= 16; ++i)
        points.push_back({c.offset + std::int64_t(i) * c.len / 16, 1, float(std::sin(double(i) * std::numbers::pi / 16))});
    a.session.set_clip_cc_live(c.id, std::move(points));
    a.replan = true;
}

void envelope_demo(app::App& a) {
    const model::Project& p = a.session.project;
    if (!var("TDL_ENVDEMO")) return;
    a.gain_lines = true;
    // One second in frames, the unit of the positions below.
    const std::int64_t s = p.sample_rate;
    for (const auto& t : p.tracks) {
        // Tracks are found by their exact names, so the chord track "Glass Pad" does not match,
        // and renaming a stem in the demo song would make this step pass over it.
        if (t.name == "Pad" && !t.clips.empty()) {
            model::Clip c = t.clips.front();
            const std::int64_t o = c.offset;
            // Positions count from the clip's offset, so the curve begins two seconds into the
            // part being played, even for a clip whose start was trimmed.
            c.env = {{o + 2 * s, 0.0f}, {o + 4 * s, -12.0f}, {o + 6 * s, 3.0f}};
            a.session.set_clip_live(c);
        }
        if (t.name == "Lead" && t.clips.size() >= 2) {
            model::Clip c = t.clips[1];
            // Half a second, on the second of the lead's clips; at 48000 Hz that is 24000 frames.
            c.xfade = s / 2;
            a.session.set_clip_live(c);
        }
    }
    a.replan = true;
}

void pad_sends(app::App& a) {
    const model::Project& p = a.session.project;
    if (!var("TDL_PADSEND")) return;
    // The bus comes first, because the pads' sends need its id. It is added even if no track holds
    // a kit.
    const std::uint64_t bus = a.session.add_bus_live("Snare verb");
    for (const auto& t : p.tracks) {
        if (!t.instrument || !t.instrument->held<sampler::KitParams>()) continue;
        instrument::Instrument inst = *t.instrument;
        // Pads without a name are left out. In the demo kit the beat's builder names pads 36, 38
        // and 42.
        for (auto& pad : inst.held<sampler::KitParams>()->pads)
            if (!pad.name.empty()) pad.sends.push_back({bus, -8.0f, true});
        a.session.set_instrument_live(t.id, inst);
    }
    // Selects the snare's pad, so its new send is the one in view.
    a.selected_pad = 38;
    a.replan = true;
}

void focus_fx(app::App& a) {
    const model::Project& p = a.session.project;
    if (p.buses.size() < 2) return;
    // The second bus is the effect return in the demo song, whose first insert is the reverb.
    const model::Bus& b = p.buses[1];
    a.focus = model::NodeBus{b.id};
    // Cleared when the bus has no insert, so that an insert of another channel does not stay
    // shown.
    if (b.ch.inserts.empty()) a.shown_insert.reset();
    else a.shown_insert = b.ch.inserts.front().id;
}

void focus_plyra(app::App& a) {
    const model::Project& p = a.session.project;
    if (p.tracks.size() < 5) return;
    std::optional<std::uint64_t> pick;
    std::size_t longest = 0;
    // Picks the longest audio by the frames of its first channel; on a tie the later entry wins.
    // Empty entries are skipped. Among the demo's stems at 48000 Hz the bass is longest, with
    // 757935 frames against the pad's 720774.
    for (const auto& [id, audio] : p.decoded_audio) {
        if (!audio || audio->channels.empty()) continue;
        const std::size_t n = audio->channels.front().size();
        if (!pick || n >= longest) pick = id, longest = n;
    }
    if (!pick) return;
    sampler::SamplerParams sp;
    sp.source = *pick;
    sp.root = 60;
    // Chosen by its number in the enumeration, so reordering the filter modes would change this
    // sound without any error.
    sp.mode = static_cast<synth::FilterMode>(5);
    sp.quality = 1;
    sp.aenv = {0.002f, 0.3f, 1.0f, 0.25f};
    sp.fenv = {0.002f, 0.3f, 0.5f, 0.3f};
    sp.tune = 0, sp.start = 0, sp.end = 1;
    sp.loop_start = 0.3f, sp.loop_end = 0.7f, sp.xfade = 0.1f, sp.loop_on = true;
    sp.cutoff = 2400.0f, sp.reso = 0.35f, sp.env_amt = 1.5f, sp.vel_amp = 0.7f, sp.drive = 0.2f, sp.vel_filter = 0.4f;
    sp.lfo = {};
    sp.lfo.rate = 0.6f, sp.lfo.cutoff = 0.8f, sp.lfo.pan = 0.4f, sp.lfo.div = 6;
    if (auto v = var("TDL_PLYRAPATCHES")) {
        // entries "category/name" separated by "|", each saved as a user patch
        std::string path;
        for (const auto& s : p.sources)
            if (s.id == *pick) path = s.path;
        bool first = true;
        for (const auto& entry : split(*v, '|')) {
            // Cut at the first slash, so the name may hold more of them: "Keys/Soft/Wide" is the
            // patch "Soft/Wide" in "Keys". An entry without a slash is skipped and does not count
            // as the first.
            const std::size_t slash = entry.find('/');
            if (slash == std::string::npos) continue;
            const patchlib::PlyraSaved saved = patchlib::plyra_save(entry.substr(0, slash), entry.substr(slash + 1), path, sp);
            // Only the first entry can become the shown patch. If saving it fails, no later entry
            // takes its place, though those are still saved.
            if (first && saved) sp.patch = saved.key;
            first = false;
        }
    }
    const std::uint64_t track = p.tracks[4].id;
    // The parameters are moved away here, so the patches have to be saved and the patch key set
    // before this line.
    a.session.replace_instrument_live(track, instrument::Instrument::of(std::move(sp)));
    a.selected_track = track;
    a.focus = model::NodeTrack{track};
    a.editor_page = 2;
    a.replan = true;
}

void focus_takes(app::App& a) {
    app::Session& s = a.session;
    const model::Project& p = s.project;
    if (p.tracks.size() < 4) return;
    const std::int64_t bar = bar_of(p);
    // The takes line up with the lead's first clip, or with the fifth bar if the track is empty.
    const std::int64_t start = p.tracks[3].clips.empty() ? 4 * bar : p.tracks[3].clips.front().start;
    // two more takes of the lead's line, sung differently
    const float C5 = 523.2511f, D5 = 587.3295f, E5 = 659.2551f, F5 = 698.4565f, G5 = 783.9909f, A5 = 880.0f, B4 = 493.8833f;
    const std::vector<std::pair<int, std::vector<float>>> lines = {{2, {C5, E5, G5, A5, G5, E5, D5, C5}},
                                                                    {3, {D5, D5, F5, G5, F5, E5, C5, B4}}};
    // Uses the project's tempo, so the takes stay on the beat after a tempo change.
    const float per_beat = float(p.sample_rate) * 60.0f / float(p.bpm);
    for (const auto& [n, hz] : lines) {
        std::vector<Tone> notes;
        for (std::size_t k = 0; k < hz.size(); ++k) notes.push_back({float(k), 0.8f, hz[k]});
        // The same wave, note length, attack and gain as the demo's own lead, so the takes differ
        // in melody alone.
        std::vector<float> samples = synth(notes, false, float(p.sample_rate), per_beat, 0.01f, 0.25f);
        // The tone generator adds half a second after the last note. At 48000 Hz it returns 205161
        // frames, and the take is cut to two bars, 185806.
        const std::int64_t len = std::min<std::int64_t>(std::int64_t(samples.size()), 2 * bar);
        auto audio = std::make_shared<const model::Audio>(model::Audio::make("Lead take " + std::to_string(n), {std::move(samples)}));
        const std::uint64_t source = s.add_source_live("", std::move(audio));
        s.add_take_live(p.tracks[3].id, source, start, len);
    }
    const model::Track& lead = p.tracks[3];
    // Each clip is copied, and the first one with takes is changed and written back; the loop then
    // ends, so the write does not disturb a walk still going on.
    for (model::Clip c : lead.clips) {
        if (c.takes.empty()) continue;
        c.comp = {{takes::comp_start, 0}};
        // Each range is set only if its take exists; otherwise that stretch stays with the first
        // take.
        if (c.takes.size() > 1) takes::set_range(c.comp, start + bar / 2, start + bar, 1);
        if (c.takes.size() > 2) takes::set_range(c.comp, start + bar + bar / 4, start + 2 * bar, 2);
        const std::uint64_t playing = takes::active_take(c.comp, c.offset);
        // The index is checked against the list before the clip's source is switched to the
        // take's.
        if (playing < c.takes.size()) c.source = c.takes[playing].source;
        a.open_take_folders = {c.id};
        a.selected_clips = {c.id};
        s.set_clip_live(c);
        break;
    }
    s.track_height_live(lead.id, 110);
    s.add_group_live(linked_group("Rhythm", {0x40, 0xA0, 0xDE}), {p.tracks[0].id, p.tracks[1].id});
    s.set_arm_live(p.tracks[2].id, true);
    a.selected_track = lead.id;
    a.focus = model::NodeTrack{lead.id};
    a.editor_page = 3;
    // One bar past the lead's start, and not below zero. The same frame goes to both the position
    // and the seek request, so the two do not disagree.
    const std::int64_t pos = std::max<std::int64_t>(0, start + bar);
    a.shared->position.store(pos);
    a.shared->seek.store(pos);
    a.replan = true;
}

// Runs duplicate, paste, delete and undo in a row on the open project and prints a line for each.
// Every step works on what the one before left, so the track counts build up. False means that the
// variable is unset and nothing was touched.
bool track_ops(app::App& a, std::FILE* err) {
    if (!var("TDL_TRACKOPS")) return false;
    app::Session& s = a.session;
    auto list = [](const std::vector<std::size_t>& v) {
        std::string out = "[";
        for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + std::to_string(v[i]);
        return out + "]";
    };
    std::vector<std::uint64_t> src;
    // The first two tracks that are no folders and have clips: drums and bass in the demo song,
    // with two clips and one.
    for (const auto& t : s.project.tracks)
        if (!t.is_folder() && !t.clips.empty() && src.size() < 2) src.push_back(t.id);
    auto clip_counts = [&](const std::vector<std::uint64_t>& ids) {
        std::vector<std::size_t> out;
        // An id whose track no longer exists is left out, so the list can be shorter than the one
        // passed in.
        for (const auto id : ids)
            if (const auto* t = s.project.track(id)) out.push_back(t->clips.size());
        return out;
    };
    // Finds what an operation added by comparing the tracks now with the ids noted before it, so
    // it does not matter where the new tracks were put.
    auto new_ids = [&](const std::set<std::uint64_t>& before) {
        std::vector<std::uint64_t> out;
        for (const auto& t : s.project.tracks)
            if (!before.count(t.id)) out.push_back(t.id);
        return out;
    };
    auto ids_now = [&] {
        std::set<std::uint64_t> out;
        for (const auto& t : s.project.tracks) out.insert(t.id);
        return out;
    };
    // The checks below set the session's selection directly, so the app's own is handed over
    // first.
    a.selection_to_session();
    // 1: duplicated with their clips
    s.range.reset();
    s.sel_clips.clear();
    s.sel_tracks = {src.begin(), src.end()};
    std::size_t before = s.project.tracks.size();
    auto had = ids_now();
    s.duplicate_tracks(s.track_selection(), true);
    std::fprintf(err, "dup: %zu -> %zu tracks, copy clips %s (src %s)\n", before, s.project.tracks.size(),
                 list(clip_counts(new_ids(had))).c_str(), list(clip_counts(src)).c_str());
    // 2: without their clips
    s.sel_tracks = {src.begin(), src.end()};
    // Noted again before the second run; with the older set the copies of the first run would
    // count as new too.
    had = ids_now();
    s.duplicate_tracks(s.track_selection(), false);
    std::fprintf(err, "dup without regions: %zu tracks, copy clips %s\n", s.project.tracks.size(),
                 list(clip_counts(new_ids(had))).c_str());
    // 3: copied and pasted after the last track
    s.sel_tracks = {src.begin(), src.end()};
    s.sel_clips.clear();
    s.copy();
    // Makes the last track the selected one, after copying and before pasting.
    if (!s.project.tracks.empty()) s.sel_track = s.project.tracks.back().id;
    before = s.project.tracks.size();
    s.paste();
    // Puts the ids of tracks and clips into one set while counting them. A repeated id is stored
    // once, so the set ends up smaller than the count: three tracks with five clips need eight
    // different ids.
    std::set<std::uint64_t> all;
    std::size_t count = 0;
    for (const auto& t : s.project.tracks) {
        all.insert(t.id);
        ++count;
        for (const auto& c : t.clips) all.insert(c.id), ++count;
    }
    std::fprintf(err, "paste: %zu -> %zu tracks, ids unique %s\n", before, s.project.tracks.size(), all.size() == count ? "true" : "false");
    // 4: deleted as a click on the first one's header would delete them
    s.sel_tracks = {src.begin(), src.end()};
    // front() on an empty list is undefined, so a project without suitable tracks gives an empty
    // list to delete.
    const std::vector<std::uint64_t> doomed = src.empty() ? std::vector<std::uint64_t>{} : s.header_targets(src.front());
    s.delete_tracks(doomed);
    // Looks tracks up by id, so copies of the originals do not pass for them, and the check after
    // the undo demands the same ids again.
    auto present = [&](std::uint64_t id) { return s.project.track(id) != nullptr; };
    std::fprintf(err, "delete %zu: now %zu tracks, originals gone %s\n", doomed.size(), s.project.tracks.size(),
                 std::none_of(src.begin(), src.end(), present) ? "true" : "false");
    // 5: undone
    s.undo();
    // A single undo, aimed at the deletion; the tracks from the earlier duplicating and pasting
    // still count in the total.
    std::fprintf(err, "undo: %zu tracks, originals back %s\n", s.project.tracks.size(),
                 std::all_of(src.begin(), src.end(), present) ? "true" : "false");
    std::fflush(err);
    // Brings the app's selection back in line with the session once the tracks have changed.
    a.selection_from_session();
    return true;
}

}  // namespace demo::steps
