// The instrument written from a session's takes: one SFZ file beside the
// session folder that plays the takes where they lie.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "capture/capture.hpp"
#include "json/file.hpp"
#include "soundfont/text.hpp"

namespace tutora_capture {

namespace {

// The release and decay values are kept as text because they go into the SFZ file exactly as
// written here.
struct KindValues {
    int veltrack;
    const char* release;
    const char* rt_decay;
    float release_volume;  // relative to the global volume
};

KindValues kind_values(Kind k) {
    switch (k) {
        case Kind::Piano: return {35, "0.25", "3", 0.0f};
        case Kind::ElectricPiano: return {35, "0.12", "3", 0.0f};
        case Kind::AcousticGuitar:
        case Kind::ElectricGuitar:
        case Kind::Bass: return {40, "0.08", "0", -4.0f};
        case Kind::StringsWinds: return {40, "0.18", "3", 0.0f};
        case Kind::Mallets: return {40, "0.15", "3", 0.0f};
        case Kind::SynthPads: return {60, "0.05", "3", 0.0f};
        case Kind::SynthKeys: return {60, "0.2", "3", 0.0f};
    }
    // Reached for a kind outside the enumeration; it gets the same values as mallets.
    return {40, "0.15", "3", 0.0f};
}

std::string two_decimals(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", static_cast<double>(v));
    return b;
}

// Key ranges of ascending notes: the outer notes reach `e` keys outwards,
// neighbours split the keys between them (a middle key goes to the upper one).
std::vector<std::pair<int, int>> key_ranges(const std::vector<int>& notes, int e) {
    std::vector<std::pair<int, int>> out(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        out[i].first = i == 0 ? std::max(notes[i] - e, 0) : out[i - 1].second + 1;
        out[i].second = i + 1 == notes.size() ? std::min(notes[i] + e, 127)
                                              : notes[i] + (notes[i + 1] - notes[i] - 1) / 2;
    }
    return out;
}

// The step must have a file, because the name is read without a check; sfz_text passes in just
// such steps.
std::string region_line(const Step& t, int lo, int hi) {
    const int a = t.layer, b = t.layers;
    // Splits velocities 1 to 127 evenly among the layers. With three layers they cover 1 to 42, 43
    // to 84 and 85 to 127. A layer count of zero is treated as one to avoid dividing by zero.
    const int top = 127 * (a + 1) / std::max(b, 1), start = 127 * a / std::max(b, 1) + 1;
    int lovel = 1, hivel = 127;
    std::optional<std::pair<int, int>> fin, fout;
    // Neighbouring layers overlap by about six velocities on each side of their border and
    // crossfade there. The middle one of three layers plays from 37 to 90, fading in over 37 to 49
    // and out over 78 to 90, while the lowest fades out over 36 to 48.
    if (b > 1) {
        lovel = a == 0 ? 1 : std::max(start - 6, 1);
        hivel = a + 1 < b ? std::min(top, 121) + 6 : 127;
        if (a > 0) fin = std::pair{std::max(start - 6, 0), std::min(start, 121) + 6};
        if (a + 1 < b) fout = std::pair{std::max(top - 6, 0), std::min(top, 121) + 6};
    }
    std::string s = "<region> lokey=" + std::to_string(lo) + " hikey=" + std::to_string(hi) +
                    " pitch_keycenter=" + std::to_string(t.note) + " lovel=" + std::to_string(lovel) +
                    " hivel=" + std::to_string(hivel);
    if (fin && fin->second > fin->first)
        s += " xfin_lovel=" + std::to_string(fin->first) + " xfin_hivel=" + std::to_string(fin->second);
    if (fout && fout->first <= 126 && fout->second > fout->first)
        s += " xfout_lovel=" + std::to_string(fout->first) + " xfout_hivel=" + std::to_string(fout->second);
    // Round robins count from 0 in a step and from 1 in SFZ.
    if (t.rrs > 1) s += " seq_length=" + std::to_string(t.rrs) + " seq_position=" + std::to_string(t.rr + 1);
    // The stored loop end lies one past the last frame, whereas loop_end in SFZ names the last
    // frame itself: 48000 is written as 47999. Zero stays zero instead of going below it.
    if (t.looped)
        s += " loop_mode=loop_sustain loop_start=" + std::to_string(t.looped->first) +
             " loop_end=" + std::to_string(t.looped->second == 0 ? 0 : t.looped->second - 1);
    return s + " sample=" + *t.file + "\n";
}

// The regions of the takes matching `pick`, keyed over their distinct notes.
std::string keyed_regions(const std::vector<const Step*>& takes, const auto& pick, int reach) {
    // The set removes duplicates and sorts, which is what key_ranges relies on.
    std::set<int> distinct;
    for (const Step* t : takes)
        if (pick(*t)) distinct.insert(t->note);
    const std::vector<int> notes(distinct.begin(), distinct.end());
    const auto ranges = key_ranges(notes, reach);
    std::string s;
    for (std::size_t i = 0; i < notes.size(); ++i)
        for (const Step* t : takes)
            if (pick(*t) && t->note == notes[i]) s += region_line(*t, ranges[i].first, ranges[i].second);
    return s;
}

}  // namespace

// Without a single sustain take it sets the error and returns an empty text. On success the error
// is not touched, so it has to be empty on entry for the caller's check to work.
std::string sfz_text(const Session& s, const std::string& folder_name, std::string& error) {
    const Profile& prof = s.set.prof();
    const Kind kind = prof.kind;
    // Points into the session's own steps and keeps their order. Everything below works on this
    // list, so steps without a file don't reach the text.
    std::vector<const Step*> takes;
    for (const Step& st : s.steps)
        if (st.file) takes.push_back(&st);
    const auto has = [&](PartKind k) {
        return std::any_of(takes.begin(), takes.end(), [&](const Step* t) { return t->part.kind == k; });
    };
    if (!has(PartKind::Sustain)) {
        error = "No notes recorded yet";
        return {};
    }
    float loudest = 0.0f;
    for (const Step* t : takes) loudest = std::max(loudest, t->peak);
    // The gain in decibels that lifts the loudest take to a peak of 0.89: a peak of 0.445 gives
    // 6.02. The lower bound on the peak avoids dividing by zero, and for silent takes the result
    // ends at the limit of 36.
    const float volume = std::clamp(20.0f * std::log10(0.89f / std::max(loudest, 0.0001f)), -12.0f, 36.0f);
    const KindValues kv = kind_values(kind);

    std::string out = "// " + s.set.name + "\n// Sampled with Tutora (Tundrel Studio Pro): " + prof.name + ", " +
                      std::to_string(takes.size()) + " takes\n\n";
    out += "<control>\ndefault_path=" + folder_name + "/\n\n<global>\nvolume=" + two_decimals(volume) +
           "\namp_veltrack=" + std::to_string(kv.veltrack) + "\nampeg_release=" + kv.release + "\n\n";

    const std::size_t count = is_synth(kind) ? 1 : std::max<std::size_t>(prof.articulation_count, 1);
    // First key of the articulation switches, below the playing range. With a lowest note of 40
    // and three articulations they lie on 35, 36 and 37, which leaves 38 and 39 free. Key numbers
    // don't go below 0.
    const int base = std::max(0, is_synth(kind) ? int(s.set.lo) - 3 : int(s.set.lo) - int(count + 2));
    const int step = s.set.step;
    const bool pedal = has(PartKind::PedalDown);
    for (std::size_t i = 0; i < count; ++i) {
        const auto pick = [i](const Step& t) { return t.part == Part::sustain(static_cast<std::uint8_t>(i)); };
        // An articulation without takes gets no group, but the others keep their switch keys
        // because those follow from the index i.
        if (std::none_of(takes.begin(), takes.end(), [&](const Step* t) { return pick(*t); })) continue;
        const std::string name = i < prof.articulation_count ? prof.articulations[i] : "Sustain";
        out += "<group> // " + name + "\n";
        // With a single articulation there is nothing to switch, so no keys are taken up for it.
        if (count > 1) {
            out += "sw_lokey=" + std::to_string(base) + " sw_hikey=" + std::to_string(base + int(count) - 1) +
                   " sw_last=" + std::to_string(base + int(i)) + " sw_label=" + name + "\n";
            if (i == 0) out += "sw_default=" + std::to_string(base) + "\n";
        }
        // Leaves the upper pedal range to the pedal-down group. Without pedal-down takes the limit
        // is not written, and these regions sound at every pedal position.
        if (pedal) out += "locc64=0 hicc64=63\n";
        // A group's value overrides the global one, so short notes end sooner than the 0.18 set
        // for this kind.
        if (kind == Kind::StringsWinds && name == "Staccato") out += "ampeg_release=0.06\n";
        out += keyed_regions(takes, pick, std::max(step, 2));
        out += "\n";
    }
    if (pedal) {
        out += "<group> // pedal down: the strings ringing in sympathy\nlocc64=64 hicc64=127\n";
        out += keyed_regions(takes, [](const Step& t) { return t.part.kind == PartKind::PedalDown; }, std::max(step, 3));
        out += "\n";
    }
    if (has(PartKind::Release)) {
        // The group volume replaces the global volume and isn't added to it, so the overall gain
        // has to be included again. For a guitar with a gain of 6.02 this writes 2.02.
        out += std::string("<group> // releases\ntrigger=release rt_decay=") + kv.rt_decay +
               " volume=" + two_decimals(volume + kv.release_volume) + " amp_veltrack=30\n";
        out += keyed_regions(takes, [](const Step& t) { return t.part.kind == PartKind::Release; }, std::max(step, 3));
        out += "\n";
    }
    // Plays all takes of one kind in turn. Positions are counted over the takes that exist, not
    // taken from the step's round robin number, so a missing take leaves no silent turn: three
    // takes get positions 1, 2 and 3.
    const auto one_cycle = [&](PartKind k, const char* prefix) {
        std::size_t n = 0;
        for (const Step* t : takes) n += t->part.kind == k;
        std::size_t pos = 0;
        std::string s;
        for (const Step* t : takes)
            if (t->part.kind == k)
                s += std::string("<region> ") + prefix + "seq_length=" + std::to_string(n) +
                     " seq_position=" + std::to_string(++pos) + " sample=" + *t->file + "\n";
        return s;
    };
    const std::pair<PartKind, const char*> pedals[] = {{PartKind::PedalPress, "down"}, {PartKind::PedalLift, "up"}};
    for (const auto& [k, dir] : pedals) {
        if (!has(k)) continue;
        // The impossible key -1 keeps notes from triggering these regions; the pedal controller
        // does it, by entering 64 to 127 for the press and 0 to 63 for the lift.
        out += std::string("<group> // pedal ") + dir + "\n" +
               (k == PartKind::PedalPress ? "on_locc64=64 on_hicc64=127" : "on_locc64=0 on_hicc64=63") +
               " lokey=-1 hikey=-1 pitch_keytrack=0 loop_mode=one_shot\n";
        out += one_cycle(k, "pitch_keycenter=60 ");
        out += "\n";
    }
    // The noises lie above the playing range with one key left free: with a highest note of 84 the
    // first noise is on 86. Taking the larger of the two limits also covers a range entered in
    // reverse.
    int key = std::min(int(std::max(s.set.lo, s.set.hi)) + 2, 255);
    for (const PartKind k : {PartKind::Fret, PartKind::Body, PartKind::Pick}) {
        if (!has(k)) continue;
        // Noises that would fall beyond the last MIDI key are left out.
        if (key > 127) continue;
        out += "<group> // " + Part::of(k).tag() + "\nkey=" + std::to_string(key) +
               " pitch_keytrack=0 loop_mode=one_shot amp_veltrack=80\n";
        out += one_cycle(k, "");
        out += "\n";
        // Advances after a group was written, so a noise that was not recorded leaves no empty
        // key.
        ++key;
    }
    return out;
}

// Returns the path of the written file, or an empty path with the reason.
Written write_sfz(const Session& s) {
    fs::path folder = s.folder;
    // A path ending in a separator has an empty last name; its parent path is the same folder
    // without the separator.
    if (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();
    const fs::path name = folder.filename();
    if (!folder.has_parent_path() || name.empty() || name == "." || name == "..") return {{}, "no folder"};
    // Folder names that are not UTF-8 are written with their bad bytes replaced.
    const std::string folder_name = sftext::utf8_lossy(name.string());
    std::string error;
    const std::string text = sfz_text(s, folder_name, error);
    if (!error.empty()) return {{}, error};
    // An instrument with holes where takes went missing would play silence there.
    std::vector<std::string> missing;
    for (const Step& st : s.steps) {
        // A file whose status can't be read counts as missing too, since the error code form
        // doesn't throw.
        std::error_code ec;
        if (st.file && !fs::is_regular_file(folder / *st.file, ec)) missing.push_back(*st.file);
    }
    if (missing.size() == 1)
        return {{}, "The take " + missing[0] + " is missing from " + folder_name +
                        ": record that step again or put the file back."};
    if (!missing.empty())
        return {{}, std::to_string(missing.size()) + " takes are missing from " + folder_name + ", the first " +
                        missing[0] + ": record them again or put the files back."};
    // Removes the ending that new_folder adds, so "Harp 2 Samples" gives "Harp 2.sfz". Repeated
    // endings are all removed.
    std::string stem = folder_name;
    while (stem.ends_with(" Samples")) stem.resize(stem.size() - 8);
    // Has to lie in the folder's parent, because default_path in the text is the bare folder name
    // and is resolved from where the SFZ file is.
    const fs::path target = folder.parent_path() / (stem + ".sfz");
    const auto saved = json::save_file(target.string(), text);
    if (!saved.error.empty()) return {{}, saved.error};
    return {target, {}};
}

}  // namespace tutora_capture
