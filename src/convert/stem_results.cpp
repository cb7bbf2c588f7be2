#include "convert/stem_results.hpp"

#include <algorithm>

#include "convert/convert.hpp"

namespace stems {

namespace {

// Whether a folder above the track (up to 32 levels) is closed.
bool hidden(const model::Project& p, const model::Track& t) {
    std::optional<std::uint64_t> up = t.parent;
    for (int k = 0; k < 32 && up; ++k) {
        const model::Track* f = p.track(*up);
        if (!f) return false;
        if (f->folder && !f->folder->open) return true;
        up = f->parent;
    }
    return false;
}

std::string joined(const std::vector<std::string>& parts, const std::string& by) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? by : "") + parts[i];
    return out;
}

}  // namespace

model::Colour stem_color(std::string_view name) {
    for (std::string_view drum : {"Drums", "Kick", "Snare", "Toms", "Hi-hat", "Cymbals"})
        if (name == drum) return {222, 120, 76};
    if (name == "Bass") return {96, 140, 232};
    if (name == "Piano") return {210, 178, 92};
    if (name == "Guitar") return {120, 196, 118};
    if (name == "Vocals") return {214, 104, 168};
    return {148, 128, 214};
}

void add_midi(model::Project& p, std::size_t track, const std::string& name, std::int64_t start, std::int64_t len,
              std::vector<midi::Note> notes) {
    model::Clip c;
    c.id = p.take_id();
    c.name = name;
    c.start = start;
    c.len = len;
    c.offset = 0;
    c.muted = true;
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    p.tracks.at(track).insert(std::move(c), p.next_id);
}

float finish(app::Session& s, Results r) {
    model::Project& p = s.project;
    const std::size_t before = p.tracks.size();
    std::vector<std::string> remarks;
    if (!r.stems.empty()) {
        std::vector<std::uint64_t> ids;
        for (auto& stem : r.stems) {
            const auto frames = std::int64_t(stem.audio && !stem.audio->channels.empty() ? stem.audio->channels[0].size() : 0);
            const auto src = p.add_source(stem.path, stem.audio);
            const auto id = p.add_track();
            model::Track* t = p.track(id);
            t->name = stem.name;
            t->color = stem_color(stem.name);
            model::Clip c;
            c.id = p.take_id();
            c.name = stem.name + " \u00B7 " + r.name;
            c.source = src;
            c.start = r.at;
            c.len = frames;
            t->insert(std::move(c), p.next_id);
            ids.push_back(id);
        }
        remarks.push_back(std::to_string(r.stems.size()) + " stems");
        p.make_folder(ids, "Stems \u00B7 " + r.name, true);
    }
    std::optional<std::uint64_t> first_sampler;
    for (auto& sm : r.sampled) {
        const auto src = p.add_source(sm.path, sm.audio);
        auto sp = convert::plyra_params(src, sm.note, sm.tune);
        const bool bass = sm.name == "Bass";
        sp.aenv.r = bass ? 0.12f : 0.4f;
        sp.mono = bass;
        const auto id = p.add_instrument_track(instrument::Instrument::plyra_sampler(sp));
        model::Track* t = p.track(id);
        t->name = sm.name + " \u00B7 " + r.name;
        t->color = stem_color(sm.name);
        if (r.midi && !sm.notes.empty()) {
            std::size_t at = 0;
            for (std::size_t i = 0; i < p.tracks.size(); ++i)
                if (p.tracks[i].id == id) at = i;
            add_midi(p, at, "Bass line", r.at, r.frames, std::move(sm.notes));
        }
        if (!first_sampler) first_sampler = id;
    }
    if (!r.sampled.empty()) remarks.push_back(std::to_string(r.sampled.size()) + " Plyra");
    if (first_sampler) {
        s.sel_track = first_sampler;
        s.editor_track = first_sampler;
    }
    float scroll = 0;
    for (std::size_t i = 0; i < before && i < p.tracks.size(); ++i)
        if (!hidden(p, p.tracks[i])) scroll += p.tracks[i].height;
    s.commit();
    if (!remarks.empty()) {
        s.status = "Split " + r.name + ": " + joined(remarks, ", ");
        if (!r.notes.empty()) s.status += ". " + joined(r.notes, ". ");
    } else {
        s.status = r.name + ": nothing to add (the song seems silent)";
    }
    return std::max(scroll, 0.0f);
}

}  // namespace stems
