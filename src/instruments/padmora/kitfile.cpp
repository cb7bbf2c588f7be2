/*
 * Turns kit.json text into a usable kit and pad records back into such text. Text passes through
 * the describe templates into plain records, which parse_kit then filters and limits into the pads
 * the rest of the program gets; read_kit only puts the file access in front. A kit that cannot be
 * used comes back as an error sentence, while a bad pad costs only that pad. Nothing here is
 * shared between calls, so the functions need no order among themselves.
 */
#include "instruments/padmora/kitfile.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <type_traits>

#include "json/codec.hpp"
#include "json/file.hpp"

namespace kit_presets {

namespace {

using json::RecordOf;

}  // namespace

// Only note and file must be given. The fallbacks repeat the initial values of PadFile, so the two
// have to change together.
template <class V, class S>
    requires RecordOf<S, PadFile>
void describe(V& v, S& s) {
    v.req("note", s.note);
    v.req("file", s.file);
    v.def("name", s.name, std::string{});
    v.def("gain_db", s.gain_db, 0.0f);
    v.def("pan", s.pan, 0.0f);
    v.def("tune", s.tune, 0.0f);
    v.def("decay", s.decay, 10.0f);
    v.def("choke", s.choke, std::uint8_t{0});
    v.skip("reverse", s.reverse, false);
}

namespace {

struct KitFile {
    static constexpr const char* json_name = "KitFile";
    std::string name;
    std::string category;
    std::vector<PadFile> pads;
};

template <class V, class S>
    requires RecordOf<S, KitFile>
void describe(V& v, S& s) {
    v.req("name", s.name);
    v.def("category", s.category, std::string{});
    v.req("pads", s.pads);
}

bool space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool blank(std::string_view s) { return std::all_of(s.begin(), s.end(), [](unsigned char c) { return space(c); }); }

// Non-finite values are caught first because std::clamp would let a NaN through. Their substitute
// 0 lies inside each range parse_kit passes here: a gain of 30 becomes 24, an infinite one becomes
// 0.
float limited(float x, float lo, float hi) { return std::isfinite(x) ? std::clamp(x, lo, hi) : 0.0f; }

bool is_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::string trim_space(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && space(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && space(static_cast<unsigned char>(text[b - 1]))) --b;
    return std::string(text.substr(a, b - a));
}

std::string kit_text(const std::string& name, const std::string& category, const std::vector<PadFile>& pads) {
    KitFile kit{name, category, pads};
    std::string text;
    json::write_document(text, kit, true);
    return text + "\n";
}

// Judges the text alone, component by component, without looking at the disk. "a..b.wav" passes
// because no component equals "..", while "x/../y.wav" is refused although it would end up inside.
bool stays_inside(std::string_view file) {
    if (file.empty()) return false;
    const std::filesystem::path p{std::string(file)};
    // Joining a folder with an absolute path drops the folder, so such a path must be refused
    // before parse_kit joins the two.
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

KitRead parse_kit(std::string_view text, const std::filesystem::path& folder, bool factory) {
    KitRead out;
    KitFile file;
    const std::string err = json::read_document(text, file);
    if (!err.empty()) {
        out.error = "The kit file in " + folder.string() + " cannot be read: " + err + ".";
        return out;
    }
    KitPreset kit;
    kit.folder = folder;
    kit.factory = factory;
    bool taken[128] = {};
    for (const PadFile& pf : file.pads) {
        // The range test comes first because it guards the index into taken.
        if (pf.note >= 128 || taken[pf.note]) continue;
        if (!stays_inside(pf.file)) {
            out.refused.push_back("The sample \"" + pf.file + "\" of note " + std::to_string(pf.note) + " in " +
                                  folder.string() + " lies outside the kit folder and is not used.");
            continue;
        }
        const std::filesystem::path path = folder / pf.file;
        if (!is_file(path)) continue;
        // The note counts as taken only once its sample was found, so a pad with a missing file
        // leaves the note free for a later pad.
        taken[pf.note] = true;
        KitPad pad;
        pad.note = pf.note;
        pad.path = path;
        pad.name = pf.name;
        pad.gain_db = limited(pf.gain_db, -60.0f, 24.0f);
        pad.pan = limited(pf.pan, -1.0f, 1.0f);
        pad.tune = limited(pf.tune, -48.0f, 48.0f);
        // Decay cannot use limited, whose substitute 0 is outside its range: 0, -1, NaN and 25 all
        // become 10.
        pad.decay = std::isfinite(pf.decay) && pf.decay > 0.0f ? std::min(pf.decay, 10.0f) : 10.0f;
        // A choke above 8 becomes 0 instead of being limited to 8, which would put the pad among
        // those that really use 8.
        pad.choke = pf.choke > 8 ? 0 : pf.choke;
        pad.reverse = pf.reverse;
        kit.pads.push_back(std::move(pad));
    }
    if (kit.pads.empty()) {
        out.error = "The kit in " + folder.string() + " has no pad whose sample can be found.";
        return out;
    }
    std::stable_sort(kit.pads.begin(), kit.pads.end(), [](const KitPad& a, const KitPad& b) { return a.note < b.note; });
    kit.name = file.name;
    if (blank(file.name)) {
        // The folder's own name, with bytes that are not UTF-8 replaced.
        const std::string raw = folder.filename().string();
        kit.name.clear();
        for (std::size_t i = 0; i < raw.size();) {
            const std::size_t start = i;
            std::size_t len = 1;
            const auto c = static_cast<unsigned char>(raw[i]);
            if (c >= 0xC0 && c < 0xE0) len = 2;
            else if (c >= 0xE0 && c < 0xF0) len = 3;
            else if (c >= 0xF0 && c < 0xF8) len = 4;
            const std::string_view piece(raw.data() + start, std::min(len, raw.size() - start));
            // A sequence is kept only when it is complete and valid; otherwise one byte is
            // replaced and the scan resumes at the next. A lone C3 at the end gives a piece of one
            // byte where two are expected, so it turns into U+FFFD.
            if ((c < 0x80) || (c >= 0xC0 && c < 0xF8 && piece.size() == len && json::valid_utf8(piece))) {
                kit.name.append(piece);
                i += piece.size();
            } else {
                kit.name.append("\xEF\xBF\xBD");
                i += 1;
            }
        }
    }
    kit.category = blank(file.category) ? (factory ? "Other" : "User") : file.category;
    out.kit = std::move(kit);
    return out;
}

KitRead read_kit(const std::filesystem::path& folder, bool factory) {
    const json::FileText f = json::read_file((folder / "kit.json").string(), std::size_t{1} << 20);
    if (!f.ok) {
        KitRead out;
        out.error = "The kit file in " + folder.string() + " cannot be read: " + f.error + ".";
        return out;
    }
    return parse_kit(f.text, folder, factory);
}

std::string safe_component(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // U+007F, and U+0080..U+009F as the two bytes C2 80..C2 9F
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            out.push_back('-');
            // Steps over the second byte of the pair, which would otherwise be copied as a stray
            // continuation byte.
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' ||
            c == '?' || c == '\\' || c == '|') {
            out.push_back('-');
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    out = trim_space(out);
    const std::size_t a = out.find_first_not_of('.');
    // A text of dots alone has no first other character; the npos check keeps substr from throwing
    // and leads to "Untitled". "Kick." becomes "Kick".
    out = a == std::string::npos ? std::string() : trim_space(out.substr(a, out.find_last_not_of('.') + 1 - a));
    return out.empty() ? "Untitled" : out;
}

}  // namespace kit_presets
