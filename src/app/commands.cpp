// The commands that add and show instruments, effects and clips, and the
// delay-compensation texts of the top bar. Each edit ends in one commit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/app.hpp"

#include "fx/glimmerloom/params.hpp"
#include "fx/space/space.hpp"
#include "base/tempo.hpp"
#include "instruments/briskbeat/params.hpp"

namespace app {

double App::latency_ms() const {
    const double rate = std::max<double>(project.sample_rate, 1.0);
    return double(shared->master_latency.load()) * 1000.0 / rate;
}

std::string App::delay_comp_tip() const {
    if (!project.delay_comp)
        return "Delay compensation is off: effects with latency put their tracks late. Click to keep every track in time.";
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f", latency_ms());
    return std::string("Delay compensation is on: tracks and buses with slower effects (look-ahead limiters, pitch, "
                       "plug-ins with latency) are kept in time with the rest. The output runs ") +
           ms + " ms behind. Turn it off while recording through slow effects, to monitor with less delay.";
}

void App::open_win(const prefs::FloatWin& w) {
    if (std::find(float_wins.begin(), float_wins.end(), w) == float_wins.end()) float_wins.push_back(w);
    float_focus = w;
}

void App::show_instrument(std::uint64_t track) {
    selected_track = track;
    focus = model::NodeTrack{track};
    if (settings.plugin_windows == PluginWindows::Floating) {
        open_win(prefs::FloatWin::inst(track));
        return;
    }
    editor_page = 2;
    dock_view = 1;
    dock_open = true;
}

void App::show_insert(const model::Node& node, std::uint64_t insert) {
    focus = node;
    shown_insert = insert;
    if (settings.plugin_windows == PluginWindows::Floating) {
        open_win(prefs::FloatWin::insert(node, insert));
        return;
    }
    editor_page = 1;
    dock_view = 1;
    dock_open = true;
}

void App::add_instrument_track(instrument::Instrument inst) {
    const std::uint64_t id = project.add_instrument_track(std::move(inst));
    arm_new(id);
    show_instrument(id);
    commit();
}

void App::add_insert(const model::Node& node, insert::Fx fx) {
    const std::uint64_t id = project.next_id++;
    model::Channel* ch = nullptr;
    if (const auto* t = std::get_if<model::NodeTrack>(&node)) {
        if (auto* tr = project.track(t->value)) ch = &tr->ch;
    } else if (const auto* b = std::get_if<model::NodeBus>(&node)) {
        if (auto* bus = project.bus(b->value)) ch = &bus->ch;
    } else {
        ch = &project.master;
    }
    if (ch) ch->inserts.push_back(insert::Insert{id, true, std::move(fx), {}});
    show_insert(node, id);
    commit();
}

bool App::use_impulse_file(std::uint64_t insert, const std::string& path) {
    auto in = [&](const model::Channel& ch, const model::Node& node) -> bool {
        for (const auto& ins : ch.inserts) {
            if (ins.id != insert || (!ins.fx.get<space::Space>() && !ins.fx.get<glimmerloom::GlimmerloomParams>())) continue;
            insert::Fx fx = ins.fx;
            if (auto* s = fx.get<space::Space>()) s->ir = space::IrSource::file(path);
            if (auto* g = fx.get<glimmerloom::GlimmerloomParams>()) {
                g->ir_file = path;
                g->cab = 4.0f;
            }
            session.set_insert_fx(node, insert, fx, ins.preset);
            std::erase(recent_impulses, path);
            recent_impulses.insert(recent_impulses.begin(), path);
            if (recent_impulses.size() > 12) recent_impulses.resize(12);
            return true;
        }
        return false;
    };
    for (const auto& t : project.tracks)
        if (in(t.ch, model::NodeTrack{t.id})) return true;
    for (const auto& b : project.buses)
        if (in(b.ch, model::NodeBus{b.id})) return true;
    if (in(project.master, model::NodeMaster{})) return true;
    status = "The effect that asked for this impulse response is gone";
    return false;
}

void App::new_midi_clip(std::size_t row, std::uint64_t start) {
    if (row >= project.tracks.size() || project.tracks[row].folder) return;
    model::Track& t = project.tracks[row];
    const std::uint64_t id = project.next_id++;
    const tempo::Map map = project.tempo_view();
    const double b = map.beat_at(static_cast<double>(start));
    const double end = std::round(map.time_at(b + std::max<double>(project.beats_per_bar, 1.0)));
    model::Clip c;
    c.id = id;
    c.name = t.instrument ? t.instrument->name() : "MIDI";
    c.start = static_cast<std::int64_t>(start);
    c.len = std::max<std::int64_t>(static_cast<std::int64_t>(end) - c.start, 1);
    c.notes = std::make_shared<const std::vector<midi::Note>>();
    std::uint64_t next = project.next_id;
    t.insert(std::move(c), next);
    project.next_id = next;
    selected_clips = {id};
    selected_track = t.id;
    editor_page = 3;
    dock_view = 1;
    dock_open = true;
    commit();
}

void App::place_pattern(std::uint64_t source, bool on_row, std::size_t row, std::int64_t start, std::vector<midi::Note> notes,
                        std::int64_t len) {
    model::Track* from = project.track(source);
    if (!from) return;
    model::Track* target = from;
    if (on_row && row < project.tracks.size() && project.tracks[row].instrument && !project.tracks[row].is_folder())
        target = &project.tracks[row];
    if (notes.empty()) {
        status = "The pattern has no steps on";
        return;
    }
    const std::size_t hits = notes.size();
    const std::uint64_t id = project.next_id++;
    model::Clip c;
    c.id = id;
    c.name = "Briskbeat pattern";
    c.start = std::max<std::int64_t>(start, 0);
    c.len = std::max<std::int64_t>(len, 1);
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    std::uint64_t next = project.next_id;
    target->insert(std::move(c), next);
    project.next_id = next;
    // the pattern plays from the arrangement only
    if (from->instrument)
        if (auto* brisk = from->instrument->edit<briskbeat::BriskParams>()) brisk->seq.on = false;
    selected_clips = {id};
    status = "Pattern placed on " + target->name + " (" + std::to_string(hits) +
             " hits); the Briskbeat sequencer is off so it plays from the arranger";
    commit();
}

void App::make_stack(const std::vector<std::uint64_t>& ids) {
    std::vector<std::uint64_t> members;
    for (const auto& t : project.tracks)
        if (t.instrument && !t.folder && std::find(ids.begin(), ids.end(), t.id) != ids.end()) members.push_back(t.id);
    if (members.empty()) {
        status = "An instrument stack holds instrument tracks; select one or more";
        return;
    }
    const auto stacks = std::count_if(project.tracks.begin(), project.tracks.end(),
                                      [](const model::Track& t) { return t.folder && t.folder->stack; });
    const std::uint64_t folder = project.make_folder(members, "Stack " + std::to_string(stacks + 1), true);
    if (auto* f = project.track(folder)) {
        if (f->folder) f->folder->stack = true;
        f->height = 56.0f;
        f->color = {230, 170, 70};
    }
    for (auto id : members)
        if (auto* t = project.track(id)) t->arm = false;
    selected_track = folder;
    const std::size_t n = members.size();
    status = std::to_string(n) + " instrument" + (n == 1 ? "" : "s") +
             " in a stack: arm or audition the stack to play them together";
    commit();
}

void App::set_gear_rom(const std::string& kind_key, const std::string& path) {
    std::erase_if(settings.gear_roms, [&](const auto& e) { return e.first == kind_key; });
    settings.gear_roms.emplace_back(kind_key, path);
}

std::string member_line(const model::Project& p, std::uint64_t group) {
    std::string names;
    std::size_t n = 0;
    for (const auto& t : p.tracks)
        if (t.group == group) {
            names += (n++ ? ", " : "") + t.name;
        }
    return std::to_string(n) + " track" + (n == 1 ? "" : "s") + ": " + names;
}

void App::edit_group(const model::Group& copy) {
    for (auto& g : project.groups)
        if (g.id == copy.id && g != copy) {
            g = copy;
            commit();
        }
}

void App::ungroup_all(std::uint64_t group) {
    for (auto& t : project.tracks)
        if (t.group == group) t.group.reset();
    std::erase_if(project.groups, [&](const model::Group& g) { return g.id == group; });
    commit();
    session.group_window.reset();
}

void App::finish_folder_dialog(const FolderDialog& working, bool confirm, bool cancel, bool closed) {
    if (!folder_dialog) return;
    const auto b = working.name.find_first_not_of(" \t\r\n");
    const std::string name =
        b == std::string::npos ? std::string() : working.name.substr(b, working.name.find_last_not_of(" \t\r\n") - b + 1);
    if (confirm && !name.empty()) {
        const std::uint64_t folder = project.make_folder(folder_dialog->tracks, name, working.sum);
        selected_track = folder;
        status = "Folder \"" + name + "\"" + (working.sum ? " sums its tracks into a bus of its own" : " made");
        folder_dialog.reset();
        commit();
        return;
    }
    if (cancel || closed) {
        folder_dialog.reset();
        return;
    }
    folder_dialog->name = working.name;
    folder_dialog->sum = working.sum;
}

}  // namespace app
