/*
 * Keeps an instrument's saved sounds as JSON files at <root>/<category>/<name>.json and joins them
 * with its factory sounds. Saving, renaming and removing change files and then call refresh(),
 * which only sets a flag. The next list() scans the folders on the caller's thread, whereas a list
 * that has merely aged is scanned again on a worker. A generation number tells library() when to
 * rebuild what the browser shows. A sound is known by its key, "<category>/<name>", which its
 * record carries as "patch", so edited() can find the stored sound and compare.
 */
#include "instruments/common/sound_library.hpp"

#include "instruments/common/presets.hpp"
#include "json/file.hpp"
#include "json/json.hpp"

#include <clocale>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>
#include <thread>

namespace sound_library {

namespace fs = std::filesystem;

namespace {

// Puts U+FFFD in place of each byte that belongs to no valid UTF-8 character: the bytes 41 ff 42
// become A, U+FFFD, B. Two different bad names can come out alike, so scan() keeps the real path
// beside this text and opens the file by that path.
std::string fix_utf8(std::string s) {
    if (json::valid_utf8(s)) return s;
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte proposes a length: 0xc3 two bytes, 0xe2 three, 0xf0 four. valid_utf8
        // decides on the whole slice, so a cut or malformed sequence costs one byte and reading
        // resumes at the next.
        if (c >= 0xc2 && c <= 0xf4) n = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        if (n > 1 && i + n <= s.size() && json::valid_utf8(std::string_view(s).substr(i, n))) {
            out.append(s, i, n);
            i += n;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else {
            out.append("\xef\xbf\xbd");
            ++i;
        }
    }
    return out;
}

// True when `p` (links resolved) lies inside `root` (links resolved).
bool inside(const fs::path& root, const fs::path& p) {
    std::error_code ec;
    // weakly_canonical also takes a path whose last parts do not exist yet, which save_as needs
    // when it asks about a file it has still to write.
    const fs::path r = fs::weakly_canonical(root, ec);
    if (ec) return false;
    const fs::path c = fs::weakly_canonical(p, ec);
    if (ec) return false;
    // Whole path components are compared, so /a/bc does not count as inside /a/b. The root itself
    // is not inside either, which keeps remove_empty_dir from removing it when it is given as the
    // limit.
    auto ri = r.begin(), ci = c.begin();
    for (; ri != r.end(); ++ri, ++ci)
        if (ci == c.end() || *ri != *ci) return false;
    return ci != c.end();
}

// A blank category has no folder name to give, and find() looks up keys under the factory prefix
// among the factory sounds alone, so both are filed as "Other".
std::string category_rule(std::string_view category) {
    if (presets::trim(category).empty() || category == "Factory") return "Other";
    return std::string(category);
}

// The first entry of `folder` whose name, lower-cased, equals `name`
// lower-cased; none when there is none.
std::optional<std::string> same_but_case(const fs::path& folder, const std::string& name) {
    // The result is the name as the disk spells it, so callers can tell an exact match from one
    // that differs only in case. A folder that cannot be opened gives none.
    const std::string want = lower(name);
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (lower(n) == want) return n;
    }
    return std::nullopt;
}

}  // namespace

// Lower-cases UTF-8 one character at a time, whatever locale the program runs in. The result can
// be longer than the input, and bytes that form no character are copied unchanged, so two names
// with different bad bytes stay different.
std::string lower(std::string_view s) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::string out;
    out.reserve(s.size());
    std::mbstate_t st{};
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // ASCII needs no decoding. If the UTF-8 locale could not be made, every byte takes this
        // branch: A to Z are still lowered and all other bytes pass through.
        if (c < 0x80 || !utf8) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
            ++i;
            continue;
        }
        // the one capital whose full lower case is two characters: i and a combining dot
        if (s.substr(i, 2) == "\xc4\xb0") {
            out += "i\xcc\x87";
            i += 2;
            continue;
        }
        wchar_t w = 0;
        // mbrtowc and wcrtomb work in the thread's current locale, so it is switched for these
        // calls only. Each way out of this step must put the old one back, or later code on the
        // thread would run in the wrong locale.
        const locale_t old = uselocale(utf8);
        const std::size_t n = std::mbrtowc(&w, s.data() + i, s.size() - i, &st);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
            uselocale(old);
            // After a failed conversion the state is unspecified, so it is cleared before the next
            // character is decoded.
            st = std::mbstate_t{};
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        const wint_t l = towlower_l(static_cast<wint_t>(w), utf8);
        char buf[MB_LEN_MAX];
        std::mbstate_t ost{};
        const std::size_t m = std::wcrtomb(buf, static_cast<wchar_t>(l), &ost);
        uselocale(old);
        if (m == static_cast<std::size_t>(-1))
            out.append(s.data() + i, n);
        else
            out.append(buf, m);
        i += n;
    }
    return out;
}

// Makes the key that lists are sorted by. It differs from lower() only for the capital sigma,
// whose small form depends on its neighbours; text without one goes straight to lower().
std::string sort_lower(std::string_view s) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    constexpr std::string_view sigma = "\xce\xa3";  // U+03A3
    if (!utf8 || s.find(sigma) == std::string_view::npos) return lower(s);
    // The characters with their places; bytes that are no character stand alone.
    struct Char {
        std::size_t at, size;
        wchar_t w;
    };
    std::vector<Char> chars;
    std::mbstate_t st{};
    const locale_t old = uselocale(utf8);
    for (std::size_t i = 0; i < s.size();) {
        wchar_t w = 0;
        std::size_t n = std::mbrtowc(&w, s.data() + i, s.size() - i, &st);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
            // A bad byte becomes an entry of its own with w set to 0. That is neither a letter nor
            // ignorable, so it ends a word for the sigma test below.
            st = std::mbstate_t{};
            n = 1;
            w = 0;
        }
        chars.push_back({i, n, w});
        i += n;
    }
    uselocale(old);
    // A letter, leaving out the marks and apostrophes that may stand inside a word.
    const auto letter = [&](wchar_t w) { return w != 0 && iswalpha_l(static_cast<wint_t>(w), utf8); };
    const auto ignorable = [](wchar_t w) {
        return w == L'\'' || w == 0x2019 || w == 0xB7 || (w >= 0x300 && w <= 0x36F);
    };
    const auto cased_at = [&](std::size_t from, int step) {
        // The index is signed because a step of -1 from the first character must reach -1 and end
        // the loop. The first character that is not ignorable decides; running off either end
        // means no letter.
        for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(from) + step;
             j >= 0 && j < static_cast<std::ptrdiff_t>(chars.size()); j += step) {
            if (ignorable(chars[j].w)) continue;
            return letter(chars[j].w);
        }
        return false;
    };
    std::string out;
    out.reserve(s.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const std::string_view c = s.substr(chars[k].at, chars[k].size);
        // A sigma takes its final form when a letter stands before it and none after. In "ΟΔΟΣ"
        // the last character has Ο before it and nothing after, so it becomes ς; a sigma standing
        // alone fails the first test and becomes σ.
        if (c == sigma && cased_at(k, -1) && !cased_at(k, +1))
            out += "\xcf\x82";  // U+03C2
        else
            out += lower(c);
    }
    return out;
}

// Names here also become category folders, where "." and ".." would mean the folder itself or its
// parent. A name of dots alone therefore has them replaced: ".." becomes "--", while "v1.2" is
// kept.
std::string file_name(std::string_view name) {
    std::string out = presets::file_name(name);
    if (out.find_first_not_of('.') == std::string::npos) std::replace(out.begin(), out.end(), '.', '-');
    return out;
}

// A key passes when both halves are already what file_name would make of them. "Leads/a/b" splits
// at the first slash, and its name "a/b" would become "a-b", so it fails; an empty half fails
// because it would become "Untitled".
bool safe_key(std::string_view key) {
    const std::size_t slash = key.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view cat = key.substr(0, slash), name = key.substr(slash + 1);
    return file_name(cat) == cat && file_name(name) == name;
}

// ------------------------------------------------------------ sound files

std::string read_sound(const Kind& kind, std::string_view text, Sound& out) {
    // The text is parsed into a general value first and the fields are picked out after, so their
    // order does not matter. The returned string is the error, empty on success, and `out` is
    // assigned only at the very end.
    json::Value v;
    try {
        json::In in(text);
        if (in.peek() == json::Tok::End) in.fail("EOF while parsing a value");
        json::json_read(in, v);
        in.finish();
    } catch (const json::ParseError& e) {
        return e.message;
    }
    const json::Value* name = nullptr;
    const json::Value* cat = nullptr;
    const json::Value* params = nullptr;
    const json::Value* former = nullptr;
    if (v.kind == json::Value::Kind::Object) {
        for (const auto& [k, m] : v.members) {
            // Maps a member to the pointer it fills; unknown members are ignored. The test for an
            // empty former word matters, since otherwise a member with an empty name would match a
            // kind that has none. A slot filled twice is an error, but the present and former
            // words have separate slots, and the present one wins.
            const json::Value** slot = k == "name"                               ? &name
                                       : k == "cat"                              ? &cat
                                       : k == kind.member                        ? &params
                                       : !kind.former.empty() && k == kind.former ? &former
                                                                                  : nullptr;
            if (!slot) continue;
            if (*slot) return "duplicate field `" + k + "`";
            *slot = &m;
        }
        // A file of an earlier build names the record by the former word.
        if (!params) params = former;
    } else if (v.kind == json::Value::Kind::Array) {
        // The array form is read by position: name, category, record. Further items are ignored,
        // and a missing record is reported below just as in the object form.
        if (v.items.size() > 0) name = &v.items[0];
        if (v.items.size() > 1) cat = &v.items[1];
        if (v.items.size() > 2) params = &v.items[2];
    } else {
        return "a sound must be a JSON object";
    }
    // An absent name or category is accepted and leaves the field at its default; one that is
    // present with another type is refused.
    const auto text_of = [](const json::Value* m, std::string& to) {
        if (!m) return true;
        if (m->kind != json::Value::Kind::String) return false;
        to = m->text;
        return true;
    };
    Sound s;
    if (!text_of(name, s.name)) return "\"name\" must be a string";
    if (!text_of(cat, s.cat)) return "\"cat\" must be a string";
    if (!params) return "missing field `" + kind.member + "`";
    // A kind with its own reader checks and converts the record here, so what is kept is the
    // reader's output. Without one, any object is taken as it stands.
    if (kind.read_params) {
        if (std::string err = kind.read_params(*params, s.params); !err.empty()) return err;
    } else {
        if (params->kind != json::Value::Kind::Object) return "`" + kind.member + "` must be a record";
        s.params = *params;
    }
    out = std::move(s);
    return {};
}

// The record goes out under the present member word, so a sound read under the former word changes
// over the next time it is saved. On failure the result is empty, with the reason in `error` when
// the caller passed one.
std::string write_sound(const Kind& kind, const Sound& sound, std::string* error) {
    std::string buf;
    json::Out o(buf, true);
    o.begin_object();
    o.key("name");
    o.str(sound.name);
    o.key("cat");
    o.str(sound.cat);
    o.key(kind.member);
    json::json_write(o, sound.params);
    o.end_object();
    if (o.failed()) {
        if (error) *error = o.error();
        return {};
    }
    return buf;
}

// Returns a copy of the record that names its own sound. An existing "patch" is replaced where it
// stands and a missing one goes in first; anything but an object gives way to an object holding
// just "patch".
json::Value with_patch(const json::Value& params, std::string_view key) {
    json::Value out = params;
    if (out.kind != json::Value::Kind::Object) out = json::Value::object();
    json::Value k;
    k.kind = json::Value::Kind::String;
    k.text = std::string(key);
    for (auto& m : out.members)
        if (m.first == "patch") {
            m.second = std::move(k);
            return out;
        }
    out.members.insert(out.members.begin(), {"patch", std::move(k)});
    return out;
}

// Compares two records by meaning: members may come in any order, array items may not. `skip`
// names a member to leave out at the top level only, as the recursive calls do not pass it on.
bool same_record(const json::Value& a, const json::Value& b, std::string_view skip) {
    using K = json::Value::Kind;
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case K::Number: {
            double x = 0, y = 0;
            // Numbers are compared by value, so 1 and 1.0 are equal; the text decides only when
            // one of them cannot be read as a double.
            if (!json::number_f64(a.text, x) || !json::number_f64(b.text, y)) return a.text == b.text;
            return x == y;
        }
        case K::String: return a.text == b.text;
        case K::Array:
            if (a.items.size() != b.items.size()) return false;
            for (std::size_t i = 0; i < a.items.size(); ++i)
                if (!same_record(a.items[i], b.items[i])) return false;
            return true;
        case K::Object: {
            // Leaving the skipped member out of the count lets a record that has it equal one that
            // lacks it. With "volume_db" skipped, {"a":1,"volume_db":-3} and {"a":1} both count 1
            // and match.
            const auto count = [&](const json::Value& v) {
                return std::count_if(v.members.begin(), v.members.end(),
                                     [&](const auto& m) { return skip.empty() || m.first != skip; });
            };
            if (count(a) != count(b)) return false;
            for (const auto& [k, m] : a.members) {
                if (!skip.empty() && k == skip) continue;
                const json::Value* o = b.find(k);
                if (!o || !same_record(m, *o)) return false;
            }
            return true;
        }
        default: return true;
    }
}

void remove_empty_dir(const std::optional<std::string>& folder, const std::string& within) {
    if (!folder || folder->empty()) return;
    std::error_code ec;
    // A link is neither removed nor followed, even one to an empty folder.
    if (!fs::is_directory(fs::symlink_status(*folder, ec)) || ec) return;
    // With a limit given, only a folder strictly below it may go; an empty `within` sets no limit.
    if (!within.empty() && !inside(within, *folder)) return;
    fs::directory_iterator it(*folder, ec);
    if (ec || it != fs::directory_iterator()) return;
    // rmdir itself refuses a folder that filled meanwhile and a link put in
    // its place.
    ::rmdir(folder->c_str());
}

// ------------------------------------------------------------ the library

Library::Library(Kind kind, std::string root)
    : kind_(std::move(kind)), root_(root.empty() ? presets::dir(kind_.word) : std::move(root)) {}

Result Library::save(std::string_view name, std::string_view category, const json::Value& params) {
    return save_as(name, category, params, {});
}

// `replacing`: the file of the sound being renamed, which the new file may
// replace even where the file system takes the two names as one.
Result Library::save_as(std::string_view name, std::string_view category, const json::Value& params,
                        const std::string& replacing) {
    // The category rule runs before the clean-up, because file_name would turn a blank category
    // into "Untitled" rather than "Other".
    std::string c = file_name(category_rule(category));
    const std::string n = file_name(name);
    const fs::path root(root_);
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return {{}, ec.message()};
    // A category that differs from an existing one only in letter case is
    // that category: on a case-blind mount it is the same folder.
    if (auto existing = same_but_case(root, c); existing && *existing != c) c = fix_utf8(*existing);
    const fs::path folder = root / c;
    fs::create_directories(folder, ec);
    if (ec) return {{}, ec.message()};
    // Checked once the folder exists, so that a category which is a link is followed: one leading
    // out of the root is refused before anything is written through it.
    if (!inside(root, folder)) return {{}, "The folder " + c + " lies outside the sound library."};
    const fs::path file = folder / (n + ".json");
    if (!inside(root, file)) return {{}, "The file " + n + ".json lies outside the sound library."};
    // Save replaces a sound of the very same name; a rename replaces only the
    // sound it renames. A name that differs only in letter case is another
    // sound, which a case-blind mount would lose.
    if (auto existing = same_but_case(folder, n + ".json");
        existing && (*existing != n + ".json" || !replacing.empty())) {
        // Example: renaming "Warm" to "warm" finds Warm.json, which is the very file being
        // renamed, so it goes on. If the entry found is any other file, the rename is refused.
        std::error_code e1;
        const bool same_sound = !replacing.empty() && fs::equivalent(folder / *existing, replacing, e1);
        if (!same_sound) {
            // Drops the five characters of ".json". rename() looks for the words " already has a
            // sound called " in this error, so the two texts must change together.
            const std::string other = existing->substr(0, existing->size() - 5);
            return {{}, c + " already has a sound called " + other};
        }
    }
    const std::string key = c + "/" + n;
    std::string err;
    // The record is stamped with its new key, so after a save or rename its "patch" names the
    // sound it is stored as.
    const std::string text = write_sound(kind_, Sound{n, c, with_patch(params, key)}, &err);
    if (!err.empty()) return {{}, err};
    const json::Saved s = json::save_file(file.string(), text);
    if (!s.error.empty()) return {{}, s.error};
    refresh();
    return {key, {}};
}

// Writes the sound under its new name first and removes the old file only after that succeeded, so
// a failed save leaves the old sound in place. The list may come from the cache, and an unknown
// key changes nothing.
Result Library::rename(std::string_view old_key, std::string_view name, std::string_view category) {
    const Listed l = list();
    const auto it = std::find_if(l.sounds->begin(), l.sounds->end(), [&](const Saved& s) { return s.key == old_key; });
    if (it == l.sounds->end()) return {{}, "sound not found"};
    const Saved old = *it;
    // Built by the same steps as in save_as, so it can be compared with listed keys. save_as may
    // still adopt the letter case of an existing category folder, which is why the code after the
    // save uses r.key.
    const std::string k1 = file_name(category_rule(category)) + "/" + file_name(name);
    const std::string already = std::string(category) + " already has a sound called " + std::string(name);
    if (k1 != old.key) {
        // Another sound under the new key, or one that differs from it only in
        // letter case, is never replaced.
        const std::string low = lower(k1);
        for (const Saved& s : *l.sounds)
            if (s.key != old.key && lower(s.key) == low) return {{}, already};
    }
    Result r = save_as(name, category, old.params, old.path);
    if (!r) {
        // save_as words the clash with cleaned names; this puts back the name and category as the
        // user typed them.
        if (r.error.find(" already has a sound called ") != std::string::npos) r.error = already;
        return r;
    }
    if (r.key != old.key) {
        std::error_code ec;
        const fs::path new_file = fs::path(root_) / (r.key + ".json");
        // On a case-blind mount the old name may now be the new file.
        if (!fs::equivalent(old.path, new_file, ec)) {
            fs::remove(old.path, ec);
            remove_empty_dir(fs::path(old.path).parent_path().string(), root_);
        }
        std::vector<std::string> fav = favourites();
        if (std::find(fav.begin(), fav.end(), old.key) != fav.end()) {
            toggle_favourite(old.key);
            toggle_favourite(r.key);
        }
    }
    refresh();
    return r;
}

// Takes a path, not a key, and deletes nothing unless the path has the shape of a sound in this
// library. The list is marked for rereading either way.
void Library::remove(const std::string& path) {
    const fs::path p(path);
    const fs::path folder = p.parent_path();
    // Only a sound file of this library: <root>/<category>/<name>.json.
    const std::string stem = p.filename().string();
    // `stem` still holds the whole file name, hence the cut of five characters. The checks want a
    // folder directly under the root, parts that file_name would leave alone, and a folder that
    // does not lead out through a link.
    const bool ours = stem.size() > 5 && stem.ends_with(".json") && folder.parent_path() == fs::path(root_) &&
                      safe_key(folder.filename().string() + "/" + stem.substr(0, stem.size() - 5)) &&
                      inside(root_, folder);
    if (ours) {
        std::error_code ec;
        fs::remove(p, ec);
        remove_empty_dir(folder.string(), root_);
    }
    refresh();
}

namespace {

// Sorts v stably by the lower-case form of each element's name, made once
// per element.
template <class T, class Name>
void sort_by_lower(std::vector<T>& v, Name name) {
    // Each key carries the element's place, so the costly lower-casing runs once per element
    // instead of at every comparison, and the elements move only after the order is settled.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) keys.emplace_back(sort_lower(name(v[i])), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> sorted;
    sorted.reserve(v.size());
    for (const auto& k : keys) sorted.push_back(std::move(v[k.second]));
    v = std::move(sorted);
}

}  // namespace

// Reads the two folder levels from disk. It takes no lock, because list() calls it while holding
// list_lock_ and the worker calls it without; it must therefore keep to members that do not
// change, the kind and the root.
std::vector<Saved> Library::scan() const {
    std::vector<Saved> out;
    const fs::path root(root_);
    std::error_code ec;
    fs::directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (!it->is_directory(e) || e) continue;
        const fs::path folder = it->path();
        // A linked folder that leads out of the library is not part of it.
        if (it->is_symlink(e) && !inside(root, folder)) continue;
        const std::string cat = fix_utf8(folder.filename().string());
        std::vector<std::pair<std::string, fs::path>> files;
        std::error_code fe;
        fs::directory_iterator fi(folder, fe);
        for (; !fe && fi != end; fi.increment(fe)) {
            const std::string fname = fi->path().filename().string();
            // A file called just ".json" has no name to show, so the length must exceed five.
            if (fname.size() <= 5 || !fname.ends_with(".json")) continue;
            std::error_code le;
            if (fi->is_symlink(le) && !inside(root, fi->path())) continue;
            files.emplace_back(fix_utf8(fname.substr(0, fname.size() - 5)), fi->path());
        }
        sort_by_lower(files, [](const auto& f) -> const std::string& { return f.first; });
        for (auto& [name, path] : files) {
            // A file that cannot be read, is not UTF-8 or holds no valid sound is left out without
            // a message and stays on disk.
            const json::FileText f = json::read_file(path.string(), json::preset_file_cap);
            if (!f.ok || !json::valid_utf8(f.text)) continue;
            Sound s;
            if (!read_sound(kind_, f.text, s).empty()) continue;
            // Key, name and category come from the path, not from the "name" and "cat" inside the
            // file, so a file moved by hand is listed where it now lies.
            out.push_back(Saved{cat + "/" + name, path.string(), name, cat, std::move(s.params)});
        }
    }
    sort_by_lower(out, [](const Saved& x) -> const std::string& { return x.name; });
    return out;
}

namespace {

std::mutex& wake_lock() {
    static std::mutex m;
    return m;
}
// One function serves every library in the process, whatever its record type. It is read and
// replaced under wake_lock().
std::function<void()>& wake_fn() {
    static std::function<void()> f;
    return f;
}

// Position counts, so a changed order makes the lists differ. Records are compared in full, with
// no member skipped, so a changed volume is noticed here even where edited() ignores it.
bool same_list(const std::vector<Saved>& prev, const std::vector<Saved>& fresh) {
    bool same = prev.size() == fresh.size();
    for (std::size_t i = 0; same && i < prev.size(); ++i)
        same = prev[i].key == fresh[i].key && prev[i].name == fresh[i].name && prev[i].cat == fresh[i].cat &&
               same_record(prev[i].params, fresh[i].params);
    return same;
}

}  // namespace

void Library::wake_with(std::function<void()> wake) {
    const std::lock_guard hold(wake_lock());
    wake_fn() = std::move(wake);
}

// Sets how old the held list may grow before list() has it read again; a change that called
// refresh() does not wait for this.
void Library::reread_after(std::chrono::steady_clock::duration age) {
    std::lock_guard<std::mutex> lock(list_lock_);
    reread_after_ = age;
}

// The worker uses this object's members, so it must end before they are destroyed.
Library::~Library() {
    if (reader_.joinable()) reader_.join();
}

// Gives the held list at once when there is one and no refresh is pending. The caller gets a
// shared pointer to a constant list, so a later reread replaces the cache without touching what
// the caller still reads.
Listed Library::list() {
    std::lock_guard<std::mutex> lock(list_lock_);
    const auto now = std::chrono::steady_clock::now();
    if (cache_ && !refreshed_) {
        const auto age = now > cache_->stamp ? now - cache_->stamp : std::chrono::steady_clock::duration::zero();
        if (age >= reread_after_ && !reading_) {
            // read again on the worker; the list held shows meanwhile
            if (reader_.joinable()) reader_.join();  // it has finished: `reading_` is clear
            reading_ = true;
            // Restarting the age now, and again when the worker ends, spaces the rereads even when
            // nothing changed.
            cache_->stamp = now;
            // Remembers which direct scan this reread follows. If the count is 4 here and a save
            // leads list() to scan again, it becomes 5, and the worker drops its possibly older
            // result instead of covering the newer list.
            const std::uint64_t changes = changes_;
            reader_ = std::thread([this, changes] {
                std::vector<Saved> fresh = scan();
                bool changed = false;
                {
                    std::lock_guard<std::mutex> hold(list_lock_);
                    reading_ = false;
                    if (changes == changes_ && cache_ && !same_list(*cache_->sounds, fresh)) {
                        cache_->sounds = std::make_shared<const std::vector<Saved>>(std::move(fresh));
                        ++cache_->generation;
                        changed = true;
                    }
                    cache_->stamp = std::chrono::steady_clock::now();
                }
                if (!changed) return;
                std::function<void()> wake;
                {
                    // The function is copied out and called with no lock held. It runs on the
                    // worker and must not call list() itself, since a list() on another thread may
                    // hold list_lock_ while it waits for this worker to end.
                    const std::lock_guard hold(wake_lock());
                    wake = wake_fn();
                }
                if (wake) wake();
            });
        }
        return {cache_->sounds, cache_->generation};
    }
    // First use, or a change since the last scan: the folders are read here with the lock held, so
    // the caller sees its own save at once and other callers wait.
    refreshed_ = false;
    ++changes_;
    std::vector<Saved> fresh = scan();
    if (!cache_) {
        cache_ = Cache{1, std::make_shared<const std::vector<Saved>>(std::move(fresh)), std::chrono::steady_clock::now()};
        return {cache_->sounds, cache_->generation};
    }
    // An unchanged scan keeps the old list and generation, so library() need not build its entries
    // again.
    if (!same_list(*cache_->sounds, fresh)) {
        cache_->sounds = std::make_shared<const std::vector<Saved>>(std::move(fresh));
        ++cache_->generation;
    }
    cache_->stamp = std::chrono::steady_clock::now();
    return {cache_->sounds, cache_->generation};
}

// Reads nothing itself, so several changes in a row cost one scan at the next list().
void Library::refresh() {
    std::lock_guard<std::mutex> lock(list_lock_);
    refreshed_ = true;
}

// A key under the factory prefix is never looked for among the saved sounds. The record comes back
// with "patch" set to the key asked for, whatever was stored there.
std::optional<json::Value> Library::find(std::string_view key) {
    const std::string_view prefix = factory_prefix;
    if (key.starts_with(prefix)) {
        const std::string_view rest = key.substr(prefix.size());
        for (const Factory& f : factory())
            if (f.name == rest) return with_patch(f.params, key);
        return std::nullopt;
    }
    const Listed l = list();
    for (const Saved& s : *l.sounds)
        if (s.key == key) return with_patch(s.params, key);
    return std::nullopt;
}

// Made once, on first use, even when several threads ask together. The list does not change
// afterwards, so the reference can be read without a lock.
const std::vector<Factory>& Library::factory() {
    std::call_once(factory_once_, [this] {
        if (kind_.factory) factory_ = kind_.factory();
    });
    return factory_;
}

// Builds the entries and categories for the bar and browser, and hands out the same object until
// the generation changes. list() has released its own lock before lib_lock_ is taken, so the two
// are not held together here.
std::shared_ptr<const patchlib::Lib> Library::library() {
    const Listed l = list();
    std::lock_guard<std::mutex> lock(lib_lock_);
    if (lib_ && lib_generation_ == l.generation) return lib_;
    auto lib = std::make_shared<patchlib::Lib>();
    lib->kind = kind_.word;
    const auto detail = [&](const json::Value& p) { return kind_.detail ? kind_.detail(p) : std::string(); };
    const std::vector<Factory>& factory = this->factory();
    for (const Factory& f : factory) {
        patchlib::Entry e;
        e.key = std::string(factory_prefix) + f.name;
        e.category = kind_.factory_category ? "Factory" : f.cat;
        e.name = f.name;
        e.detail = f.description.empty() ? detail(f.params) : f.description;
        lib->entries.push_back(std::move(e));
    }
    const auto has = [&](const std::string& c) {
        return std::find(lib->categories.begin(), lib->categories.end(), c) != lib->categories.end();
    };
    if (kind_.factory_category) lib->categories.push_back("Factory");
    // The kind's own order comes first, limited to categories in use; others follow in the order
    // the saved sounds bring them. A bass library with sounds in "Slap" and "Mine" shows Factory,
    // Slap, Mine.
    for (const std::string& c : kind_.categories) {
        bool used = std::any_of(l.sounds->begin(), l.sounds->end(), [&](const Saved& s) { return s.cat == c; });
        if (!kind_.factory_category)
            used = used || std::any_of(factory.begin(), factory.end(), [&](const Factory& f) { return f.cat == c; });
        if (used && !has(c)) lib->categories.push_back(c);
    }
    for (const Saved& s : *l.sounds)
        if (!has(s.cat)) lib->categories.push_back(s.cat);
    for (const Saved& s : *l.sounds) lib->entries.push_back({s.key, s.cat, s.name, detail(s.params), s.path, {}});
    lib_ = std::move(lib);
    lib_generation_ = l.generation;
    return lib_;
}

// A record without a "patch", or whose sound is no longer found, counts as not edited, as there is
// nothing to compare it with.
bool Library::edited(const json::Value& params) {
    const json::Value* patch = params.find("patch");
    if (!patch || patch->kind != json::Value::Kind::String || patch->text.empty()) return false;
    const std::optional<json::Value> stored = find(patch->text);
    if (!stored) return false;
    // find() set "patch" to the same key, so that member cannot make the two differ; the kind's
    // level member is skipped.
    return !same_record(*stored, params, kind_.level);
}

// ------------------------------------------------------------ favourites

std::vector<std::string> favourites_in(const std::string& folder) {
    std::vector<std::string> out;
    const json::FileText f = json::read_file((fs::path(folder) / favourites_file).string(), json::list_file_cap);
    if (!f.ok) return out;
    std::size_t start = 0;
    // One key per line, with blank lines dropped. The last line needs no newline: `end` falls back
    // to the text's size, and the next start lies beyond it.
    while (start <= f.text.size()) {
        std::size_t end = f.text.find('\n', start);
        if (end == std::string::npos) end = f.text.size();
        std::string_view line(f.text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = presets::trim(line);
        if (!line.empty()) out.emplace_back(line);
        start = end + 1;
    }
    return out;
}

// Adds the key at the end, or takes out its first occurrence. The result is the error text, none
// on success.
std::optional<std::string> toggle_favourite_in(const std::string& folder, std::string_view key) {
    std::vector<std::string> fav = favourites_in(folder);
    if (const auto it = std::find(fav.begin(), fav.end(), key); it != fav.end())
        fav.erase(it);
    else
        fav.emplace_back(key);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec.message();
    std::string text;
    for (std::size_t i = 0; i < fav.size(); ++i) {
        if (i) text += '\n';
        text += fav[i];
    }
    return presets::write_file((fs::path(folder) / favourites_file).string(), text);
}

std::vector<std::string> Library::favourites() const { return favourites_in(root_); }

std::optional<std::string> Library::toggle_favourite(std::string_view key) { return toggle_favourite_in(root_, key); }

}  // namespace sound_library
