/*
 * Supplies the callbacks that build a drum kit and tuned samples while a split runs, then turns
 * the outcome into tracks. The callbacks write into one shared Found without a lock, so they must
 * be done before its contents go to results. That step moves Found and the Split into a single
 * Results, which finish uses up: stems first, then the kit, then the samplers. The project and the
 * session's selection change in place, with one commit near the end.
 */
#include "convert/stem_results.hpp"

#include <algorithm>

#include "convert/convert.hpp"
#include "instruments/padmora/kind.hpp"
#include "instruments/plyra/kind.hpp"

namespace stems {

namespace {

// Whether a folder above the track (up to 32 levels) is closed.
bool hidden(const model::Project& p, const model::Track& t) {
    // Starts at the parent, so a closed folder does not count as hidden by itself. A parent id
    // that no longer resolves ends the walk as visible.
    std::optional<std::uint64_t> up = t.parent;
    // The bound also ends the walk if parent links ever form a loop.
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

// Each callback returns an error text to report failure, or nothing on success, and touches
// `found` only after its builder succeeded. The captured shared pointer keeps Found alive as long
// as a callback exists.
Analyses analyses(std::shared_ptr<Found> found, bool drums_only) {
    Analyses a;
    a.kit = [found, drums_only](const std::vector<Stem>& drums, const model::AudioRef& source, std::uint32_t rate,
                                double bpm, const fs::path& folder, const std::string& name,
                                Progress& progress) -> std::optional<std::string> {
        std::vector<NamedAudio> named;
        // Without separate drum stems the source itself is classified into named parts; otherwise
        // the stems are used as they are. The `!drums.empty()` argument below tells build_kit
        // which of the two it got.
        if (drums.empty()) named = classify(*source, rate);
        for (const Stem& d : drums) named.emplace_back(d.name, d.audio);
        auto kit = build_kit(named, source, rate, bpm, folder.string(), name, drums_only, !drums.empty(),
                             [&progress](const std::string& text, float f) { set(progress, text, f); });
        if (auto* error = std::get_if<std::string>(&kit)) return *error;
        Kit& k = std::get<Kit>(kit);
        found->pads = std::move(k.pads);
        found->pattern = std::move(k.pattern);
        // Remarks are appended because both callbacks add to this list; pads and pattern have one
        // writer and are replaced.
        for (auto& n : k.notes) found->notes.push_back(std::move(n));
        return std::nullopt;
    };
    // Unlike the kit, this has no fallback to the source: an empty stem list goes to tuned_samples
    // unchanged.
    a.tuned = [found](const std::vector<Stem>& tuned, std::uint32_t rate, const fs::path& folder,
                      const std::string& name, Progress& progress) -> std::optional<std::string> {
        std::vector<NamedAudio> named;
        for (const Stem& t : tuned) named.emplace_back(t.name, t.audio);
        auto got = tuned_samples(named, rate, folder.string(), name,
                                 [&progress](const std::string& text, float f) { set(progress, text, f); });
        if (auto* error = std::get_if<std::string>(&got)) return *error;
        TunedSamples& t = std::get<TunedSamples>(got);
        found->sampled = std::move(t.sampled);
        for (auto& n : t.remarks) found->notes.push_back(std::move(n));
        return std::nullopt;
    };
    return a;
}

// Takes both arguments by value to move their audio references and lists out. The split's own
// remarks come before those of the analyses, the order the status line shows.
Results results(Split split, Found found) {
    Results r;
    r.name = std::move(split.name);
    for (Stem& s : split.stems) r.stems.push_back(StemFile{std::move(s.name), s.path.string(), std::move(s.audio)});
    r.pads = std::move(found.pads);
    r.pattern = std::move(found.pattern);
    r.sampled = std::move(found.sampled);
    r.notes = std::move(split.notes);
    for (auto& n : found.notes) r.notes.push_back(std::move(n));
    r.at = split.at;
    r.frames = std::int64_t(split.frames);
    r.midi = split.midi;
    return r;
}

model::Colour stem_color(std::string_view name) {
    for (std::string_view drum : {"Drums", "Kick", "Snare", "Toms", "Hi-hat", "Cymbals"})
        if (name == drum) return {222, 120, 76};
    if (name == "Bass") return {96, 140, 232};
    if (name == "Piano") return {210, 178, 92};
    if (name == "Guitar") return {120, 196, 118};
    if (name == "Vocals") return {214, 104, 168};
    return {148, 128, 214};
}

// `track` is a position in the track list, not an id; one out of range throws.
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
            // Length comes from the first channel; missing audio or no channels gives a region of
            // length 0.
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
        // The folder is made once every stem track exists, since it takes their collected ids.
        p.make_folder(ids, "Stems \u00B7 " + r.name, true);
    }
    std::optional<std::uint64_t> kit_track;
    if (!r.pads.empty()) {
        sampler::KitParams kit = sampler::KitParams::defaults();
        kit.name = r.name;
        for (const KitPad& pad : r.pads) {
            const auto src = p.add_source(pad.path, pad.audio);
            // `at` throws for a note outside the kit's pads. If two pads share a note, the later
            // one overwrites the earlier.
            sampler::Pad& to = kit.pads.at(pad.note);
            to.source = src;
            to.name = pad.name;
            to.choke = pad.choke;
        }
        const auto id = p.add_instrument_track(instrument::Instrument::of(std::move(kit)));
        model::Track* t = p.track(id);
        t->name = "Drums \u00B7 " + r.name;
        t->color = {222, 120, 76};
        // Takes the kit's track to be the last one, so no track may be added in between. The
        // `midi` flag governs this pattern as well as the bass line.
        if (r.midi && !r.pattern.empty()) add_midi(p, p.tracks.size() - 1, "Drum pattern", r.at, r.frames, std::move(r.pattern));
        remarks.push_back("a Padmora with " + std::to_string(r.pads.size()) + " pads");
        kit_track = id;
    }
    std::optional<std::uint64_t> first_sampler;
    for (auto& sm : r.sampled) {
        const auto src = p.add_source(sm.path, sm.audio);
        auto sp = convert::plyra_params(src, sm.note, sm.tune);
        const bool bass = sm.name == "Bass";
        // Bass gets a shorter release, 0.12 against 0.4, and plays one note at a time, so low
        // notes overlap less.
        sp.aenv.r = bass ? 0.12f : 0.4f;
        sp.mono = bass;
        const auto id = p.add_instrument_track(instrument::Instrument::of(sp));
        model::Track* t = p.track(id);
        t->name = sm.name + " \u00B7 " + r.name;
        t->color = stem_color(sm.name);
        if (r.midi && !sm.notes.empty()) {
            // add_midi needs a position, so the new track's id is looked up in the list.
            std::size_t at = 0;
            for (std::size_t i = 0; i < p.tracks.size(); ++i)
                if (p.tracks[i].id == id) at = i;
            add_midi(p, at, "Bass line", r.at, r.frames, std::move(sm.notes));
        }
        if (!first_sampler) first_sampler = id;
    }
    if (!r.sampled.empty()) remarks.push_back(std::to_string(r.sampled.size()) + " Plyra");
    // The kit wins over the first sampler; if only stems were added, the selection stays as it
    // was.
    if (const auto shown = kit_track ? kit_track : first_sampler) {
        s.sel_track = shown;
        s.editor_track = shown;
    }
    // Only tracks counted before the additions are summed: visible heights 60 and 80 plus a hidden
    // 60 give 140.
    float scroll = 0;
    for (std::size_t i = 0; i < before && i < p.tracks.size(); ++i)
        if (!hidden(p, p.tracks[i])) scroll += p.tracks[i].height;
    s.commit();
    if (!remarks.empty()) {
        // For example "Split Song: 4 stems, a Padmora with 6 pads, 1 Plyra", then each remark
        // after a full stop.
        s.status = "Split " + r.name + ": " + joined(remarks, ", ");
        if (!r.notes.empty()) s.status += ". " + joined(r.notes, ". ");
    } else {
        s.status = r.name + ": nothing to add (the song seems silent)";
    }
    return std::max(scroll, 0.0f);
}

}  // namespace stems
