/*
 * Matches an interface's inputs to the twelve microphone slots and builds the drum tracks from the
 * result. Names are cut into lower-case words, slot_for_name turns the words into a slot number,
 * and auto_assign fills an Assignment from those slots or falls back to channel order. The user's
 * Pending set-up then goes to add_tracks, which changes the session's project and commits once.
 * Slot numbers are indexes into the microphone table throughout, so the table, the name rules and
 * the fallback order have to agree.
 */
#include "edit/drumkit.hpp"

#include <algorithm>
#include <cwctype>
#include <set>

namespace drumkit {

// The position is the slot number: slot_for_name returns these indexes as literals and kOverheads
// is 8, so reordering the entries means changing both.
const std::array<Mic, kMics> mics{{{"Kick In", false},
                                   {"Kick Out", false},
                                   {"Snare Top", false},
                                   {"Snare Bottom", false},
                                   {"Hi-Hat", false},
                                   {"High Tom", false},
                                   {"Mid Tom", false},
                                   {"Floor Tom", false},
                                   {"Overheads", true},
                                   {"Room", false},
                                   {"Extra Mic 1", false},
                                   {"Extra Mic 2", false}}};

namespace {

// Decodes one UTF-8 sequence; an invalid byte reads as itself.
char32_t next_char(const std::string& s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the string also reads as its first byte. The index moves on
    // in every case, which is what ends the loop in words_of.
    if (n == 1 || i + n > s.size()) {
        ++i;
        return c;
    }
    // The mask keeps the payload bits of the lead byte. For C3 A9, n is 2 and the mask 0x1F,
    // giving 3; shifting by six and adding 0x29 gives 0xE9.
    char32_t v = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return v;
}

void put_char(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Lower-cased words split at every character that is neither a letter nor a digit.
std::vector<std::string> words_of(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < name.size();) {
        const char32_t c = next_char(name, i);
        const auto w = static_cast<wint_t>(c);
        // The second test keeps accented and non-Latin letters in a locale where iswalnum knows
        // only ASCII. The no-break space, 0xA0, is excluded by name because iswspace need not
        // count it as a space.
        if (std::iswalnum(w) || (c >= 0x80 && c != 0xA0 && !std::iswspace(w) && !std::iswpunct(w))) {
            put_char(word, char32_t(std::towlower(w)));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n\f\v") - b + 1);
}

std::size_t channel_count(std::size_t n) { return n == 0 ? 1 : n; }

}  // namespace

// Words are compared whole and the first rule that fits wins, so the order matters. "Kick Out"
// gives 1 and "Snare Bottom" 3, but "Kick2" stays one word and matches nothing.
std::optional<std::size_t> slot_for_name(const std::string& name) {
    const auto words = words_of(name);
    if (words.empty()) return std::nullopt;
    // Rejoined with single spaces so that names of two words can be found: "Hi-Hat" was split at
    // the hyphen and is looked for as "hi hat".
    std::string joined;
    for (const auto& w : words) joined += (joined.empty() ? "" : " ") + w;
    auto has = [&](std::initializer_list<const char*> set) {
        return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
            return std::any_of(set.begin(), set.end(), [&](const char* x) { return w == x; });
        });
    };
    if (has({"bd", "kik", "kck", "kick"}) || joined.find("bass drum") != std::string::npos)
        return has({"out", "sub", "reso", "front", "outside"}) ? 1 : 0;
    if (has({"sn", "sd", "snr", "snare"})) return has({"bt", "bot", "btm", "under", "bottom"}) ? 3 : 2;
    if (has({"hh", "hat", "hats", "hihat"}) || joined.find("hi hat") != std::string::npos) return 4;
    // The floor and low toms are tested before the general tom rule, which would otherwise take
    // them. "Low Tom" and "Tom 3" give 7, "Tom 2" gives 6 and a plain "Tom" gives 5.
    if (has({"ft", "tom3", "floor"})) return 7;
    if (has({"tm", "tom"}) && has({"low", "lo", "3"})) return 7;
    if (has({"mid", "tom2"}) && has({"tm", "tom2", "tom"})) return 6;
    if (has({"tm", "tom1", "rack", "tom"})) return has({"mid", "2"}) ? 6 : 5;
    if (has({"oh", "ohs", "ovh", "overhead", "overheads"})) return 8;
    if (has({"amb", "room", "rooms", "ambient", "ambience"})) return 9;
    if (has({"ext", "aux", "extra", "spare"})) return has({"2", "b"}) ? 11 : 10;
    return std::nullopt;
}

Assignment auto_assign(std::size_t n, const Names& names) {
    Assignment a{};
    bool matched = false;
    // Channel numbers are stored in eight bits, hence the limit of 256 here and of 128 pairs
    // below.
    for (std::size_t i = 0; i < n && i < 256; ++i) {
        if (i >= names.channels.size() || !names.channels[i]) continue;
        const auto slot = slot_for_name(*names.channels[i]);
        if (!slot) continue;
        matched = true;
        // The first channel with a matching name keeps the slot. The overheads need the first
        // channel of a pair, so a match on channel 9 is stored as 8.
        if (!a[*slot]) a[*slot] = std::uint8_t(*slot == kOverheads ? (i & ~std::size_t{1}) : i);
    }
    // A pair named for the overheads replaces what a channel name gave them, and a later such pair
    // replaces an earlier one.
    for (std::size_t p = 0; 2 * p + 1 < n && p < 128; ++p) {
        if (p >= names.pairs.size() || !names.pairs[p]) continue;
        if (slot_for_name(*names.pairs[p]) == kOverheads) {
            matched = true;
            a[kOverheads] = std::uint8_t(2 * p);
        }
    }
    // In channel order the overheads take two channels, 8 and 9, which moves the room to 10 and
    // the extra microphones to 11 and 12. With nine channels the overheads stay empty, as their
    // pair is incomplete.
    if (n > 0 && !matched) {
        for (std::size_t k = 0; k < 8 && k < n; ++k) a[k] = std::uint8_t(k);
        if (n >= 10) a[kOverheads] = 8;
        if (n >= 11) a[9] = 10;
        if (n >= 12) a[10] = 11;
        if (n >= 13) a[11] = 12;
    }
    return a;
}

Pending open(std::size_t channels, const Names& names) {
    Pending p;
    p.inputs = auto_assign(channel_count(channels), names);
    return p;
}

// Channels count from 0 but are shown from 1: c = 8 in stereo reads "In 9+10". The pair's own name
// comes first, then both channel names, then whichever one exists.
std::string input_label(std::uint8_t c, bool stereo, const Names& names) {
    auto chan = [&](std::size_t i) -> std::optional<std::string> {
        return i < names.channels.size() ? names.channels[i] : std::nullopt;
    };
    std::string label = "In " + std::to_string(c + 1);
    std::optional<std::string> name;
    if (!stereo) {
        name = chan(c);
    } else {
        label += "+" + std::to_string(c + 2);
        const std::size_t pair = c / 2;
        if (pair < names.pairs.size() && names.pairs[pair]) name = names.pairs[pair];
        else if (chan(c) && chan(c + 1u)) name = *chan(c) + " / " + *chan(c + 1u);
        else if (chan(c)) name = chan(c);
        else name = chan(c + 1u);
    }
    if (name) label += " \u00B7 " + *name;
    return label;
}

bool shared_inputs(const Assignment& a) {
    // The overheads enter both their channels, so overheads on 8 and a room on 9 count as shared.
    std::multiset<int> used;
    for (std::size_t k = 0; k < kMics; ++k) {
        if (!a[k]) continue;
        used.insert(*a[k]);
        if (mics[k].stereo) used.insert(*a[k] + 1);
    }
    for (int c : used)
        if (used.count(c) > 1) return true;
    return false;
}

std::string channel_warning(std::size_t channels) {
    const std::size_t n = channel_count(channels);
    if (n >= 13) return "";
    return "The input device has " + std::to_string(n) + " channel" + (n == 1 ? "" : "s") + "; a full kit needs 13.";
}

void add_tracks(app::Session& s, const Pending& p) {
    auto& project = s.project;
    std::string folder = trimmed(p.folder);
    if (folder.empty()) folder = "Drums";
    std::vector<std::uint64_t> ids;
    std::size_t with_inputs = 0;
    for (std::size_t k = 0; k < kMics; ++k) {
        const auto id = project.add_track();
        model::Track& t = *project.track(id);
        t.name = mics[k].name;
        t.color = {0xEC, 0x84, 0x34};
        t.height = 52;
        t.stereo_in = mics[k].stereo;
        // A slot without an input keeps the input and arm state add_track gave it, so p.arm
        // reaches only the tracks that were assigned one.
        if (p.inputs[k]) {
            t.input = *p.inputs[k];
            t.arm = p.arm;
            ++with_inputs;
        }
        // Ids are kept rather than references, and the tracks are looked up again after
        // make_folder has changed the project.
        ids.push_back(id);
    }
    const auto folder_id = project.make_folder(ids, folder, p.summing);
    model::Group g;
    g.id = project.take_id();
    g.name = folder;
    g.color = {0xEC, 0x84, 0x34};
    g.edit = true;
    g.arm = true;
    // Only editing and arming are linked, so each microphone keeps its own level, pan, mute and
    // solo.
    g.volume = g.mute_solo = g.solo = g.pan = g.automation = false;
    project.groups.push_back(g);
    for (auto id : ids) project.track(id)->group = g.id;
    s.sel_track = folder_id;
    s.status = "Added " + std::to_string(kMics) + " drum tracks in \"" + folder + "\" (" + std::to_string(with_inputs) +
               " with inputs), grouped for editing";
    s.commit();
}

}  // namespace drumkit
