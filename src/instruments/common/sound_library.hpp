// The user's own sounds of one instrument kind: one small JSON file per sound
// ({"name", "cat", <member>: record}) in a folder per category inside the
// kind's preset folder, listed and cached, looked up by key, renamed, moved
// and deleted, and joined with the kind's factory sounds into the library the
// editors show.
//
// The library knows a sound's record only as a JSON value; each instrument
// plugs in its own reader (which fills missing members from its defaults),
// its factory table and its one-line description through `Kind`. `Sounds`
// is the same library seen through an instrument's own record type.
//
// The editors' library bars, browsers and save dialogs call it on the GUI
// thread, but any thread other than the audio thread may: the cached lists
// are guarded by their own locks. Allocates and reads or writes files.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instruments/common/patchlib.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"

namespace sound_library {

// One factory sound of an instrument's read-only table.
struct Factory {
    std::string name;
    std::string cat;
    std::string description;  // used as the entry's detail when not empty
    json::Value params;
};

// What sets one instrument's library apart.
struct Kind {
    std::string word;    // "BriskGuitar": the preset folder and the favourites
    std::string member;  // "guitar": the record's member in a sound file
    std::string former;  // the member's name in files of earlier builds, still read; empty for none
    std::vector<std::string> categories;  // the fixed list offered when saving
    std::string level;   // the output-level field the edited mark ignores; empty for none
    // Factory entries all carry the category "Factory", and the category list
    // starts with it (the bass's library).
    bool factory_category = false;
    // Reads the record member as the instrument reads it (missing members from
    // the defaults, non-finite numbers written as null read as the default);
    // the error text, empty on success. Unset: any JSON object, as it stands.
    std::function<std::string(const json::Value& in, json::Value& out)> read_params;
    std::function<std::vector<Factory>()> factory;
    std::function<std::string(const json::Value&)> detail;
};

// A sound file's content.
struct Sound {
    std::string name;
    std::string cat;
    json::Value params;
};

// One saved sound of the list.
struct Saved {
    std::string key;   // cat "/" name
    std::string path;  // the file
    std::string name;  // the file's stem
    std::string cat;   // its folder's name
    json::Value params;
};

using List = std::shared_ptr<const std::vector<Saved>>;

struct Listed {
    List sounds;
    std::uint64_t generation = 0;
};

// A result or the text to show the user.
struct Result {
    std::string key;
    std::string error;  // empty on success
    explicit operator bool() const { return error.empty(); }
};

inline constexpr const char* factory_prefix = "Factory/";
inline constexpr const char* favourites_file = "favourites.txt";

// The library's name rule: a file name's form of a typed name (trimmed,
// separators made "-", "Untitled" when empty), with a name of only dots made
// dashes so that no name means the folder itself or the one above it.
std::string file_name(std::string_view name);

// True for a key of the form <category>/<name> whose parts are each their own
// file-name form: nothing that could lead outside the kind's folder.
bool safe_key(std::string_view key);

// Reads a sound file's whole text; the error text on failure.
std::string read_sound(const Kind& kind, std::string_view text, Sound& out);
// The file's text: indented JSON, "name", "cat", then the record's member;
// empty with `error` set when the record cannot be written.
std::string write_sound(const Kind& kind, const Sound& sound, std::string* error = nullptr);

// Removes `folder` when it is a folder of its own (not a link) that holds no
// entry at all; never reports. With `within` given, only a folder that lies
// inside `within` once links are resolved: no link leads the removal out.
void remove_empty_dir(const std::optional<std::string>& folder, const std::string& within = {});

// The favourite keys kept in "favourites.txt" in `folder`, in file order;
// none when the file is missing.
std::vector<std::string> favourites_in(const std::string& folder);
// Adds the key to those favourites or removes its first occurrence, and
// rewrites the file through a temporary one; the file system's message on
// failure.
std::optional<std::string> toggle_favourite_in(const std::string& folder, std::string_view key);

// Lower case of UTF-8 text, character by character (collisions); bytes
// that are no character stay as they are.
std::string lower(std::string_view text);
// The lower case the sound list sorts by: as `lower`, but a capital sigma
// that ends a word becomes the final sigma, as in the full mapping of words.
std::string sort_lower(std::string_view text);

class Library {
public:
    // `root`: the kind's folder; empty for the user's preset folder of the kind.
    explicit Library(Kind kind, std::string root = {});

    const Kind& kind() const { return kind_; }
    const std::string& root() const { return root_; }

    // Writes the sound (name and category by the name rule; a category that is
    // blank or exactly "Factory" becomes "Other") and returns its key.
    Result save(std::string_view name, std::string_view category, const json::Value& params);
    // Gives a saved sound a new name, a new category or both; never replaces
    // another sound.
    Result rename(std::string_view old_key, std::string_view name, std::string_view category);
    // Removes a saved sound's file (a path the list gave) and its folder when
    // that is left empty. A path outside the library is left alone.
    void remove(const std::string& path);

    // The saved sounds. A list older than two seconds is read again on a
    // worker of the library's own while the old one is returned (the
    // `wake_with` function is called when a different one is in); the first
    // list and the one after `refresh` (a sound saved, renamed or removed)
    // are read on the caller's thread.
    Listed list();
    void refresh();
    // Called from the reading worker when it brings a different list.
    static void wake_with(std::function<void()> wake);
    // The age after which `list` reads again (two seconds; tests shorten it).
    void reread_after(std::chrono::steady_clock::duration age);
    ~Library();
    // The record of a factory or saved sound, with "patch" set to the key.
    std::optional<json::Value> find(std::string_view key);

    std::shared_ptr<const patchlib::Lib> library();
    // True when the sound `params` was loaded from (its "patch") exists and
    // differs from it in any field but the output level.
    bool edited(const json::Value& params);

    std::vector<std::string> favourites() const;
    std::optional<std::string> toggle_favourite(std::string_view key);

private:
    struct Cache {
        std::uint64_t generation = 0;
        List sounds;
        std::chrono::steady_clock::time_point stamp;
    };
    Result save_as(std::string_view name, std::string_view category, const json::Value& params,
                   const std::string& replacing);
    std::vector<Saved> scan() const;
    // The kind's factory table, read once: it never changes while the
    // program runs, and the edited mark looks into it on every frame.
    const std::vector<Factory>& factory();

    Kind kind_;
    std::string root_;
    std::mutex list_lock_;
    std::optional<Cache> cache_;
    std::chrono::steady_clock::duration reread_after_ = std::chrono::seconds(2);
    bool refreshed_ = false;   // the list is to be read again at once
    bool reading_ = false;     // the worker reads the folder
    std::uint64_t changes_ = 0;  // lists read here, so an older read on the worker is not kept
    std::thread reader_;
    std::mutex lib_lock_;
    std::uint64_t lib_generation_ = 0;
    std::shared_ptr<const patchlib::Lib> lib_;
    std::once_flag factory_once_;
    std::vector<Factory> factory_;
};

// A copy of `params` whose "patch" member (first) holds `key`.
json::Value with_patch(const json::Value& params, std::string_view key);
// Field-by-field equality, numbers by value, leaving out the member `skip`.
bool same_record(const json::Value& a, const json::Value& b, std::string_view skip = {});

// ------------------------------------------------------------ typed records
// An instrument's record type P has `detail()`, and beside it in its own
// namespace `to_json(const P&, bool)` and `parse_params(std::string_view, P&)`
// (a non-finite value written as null, a null read as the field's default).

// The record as the library holds it.
template <class P>
json::Value untyped(const P& params) {
    json::Value v;
    json::read_document(to_json(params, false), v);
    return v;
}

// The typed record of a library's JSON record; none, with the reader's error
// in `error`, when the instrument's reader refuses it.
template <class P>
std::optional<P> typed(const json::Value& params, std::string* error = nullptr) {
    std::string text;
    std::string err;
    if (json::write_document(text, params, false, &err)) {
        P p;
        err = parse_params(text, p);
        if (err.empty()) return p;
    }
    if (error) *error = err;
    return std::nullopt;
}

// What one instrument's module declares of its library.
struct Shape {
    std::string word;
    std::string member;
    std::vector<std::string> categories;
    bool factory_category = false;
    std::string level = "volume_db";
    std::string former;
};

// The kind of an instrument whose factory table `table` gives rows of
// {name, [category,] params}: sound files read through the instrument's
// own reader (so the list holds whole records, missing fields and nulls at
// their defaults) and entries summed up by the record's `detail()`.
template <class Row>
Kind typed_kind(Shape shape, std::vector<Row> (*table)()) {
    using P = decltype(Row::params);
    Kind k;
    k.word = std::move(shape.word);
    k.member = std::move(shape.member);
    k.former = std::move(shape.former);
    k.categories = std::move(shape.categories);
    k.level = std::move(shape.level);
    k.factory_category = shape.factory_category;
    k.read_params = [](const json::Value& in, json::Value& out) {
        std::string err;
        const std::optional<P> p = typed<P>(in, &err);
        if (p) out = untyped(*p);
        return err;
    };
    k.factory = [table] {
        std::vector<Factory> out;
        for (const Row& row : table()) {
            std::string cat;
            if constexpr (requires { row.category; }) cat = row.category;
            out.push_back({row.name, std::move(cat), {}, untyped(row.params)});
        }
        return out;
    };
    k.detail = [](const json::Value& params) {
        const std::optional<P> p = typed<P>(params);
        return p ? p->detail() : std::string();
    };
    return k;
}

// One instrument's library with its own record type in and out.
template <class P>
class Sounds {
public:
    explicit Sounds(Kind kind, std::string root = {}) : lib_(std::move(kind), std::move(root)) {}

    // Factory sounds (keys "Factory/<name>"), then the saved sounds, each
    // entry with its record's summary.
    std::shared_ptr<const patchlib::Lib> library() { return lib_.library(); }
    // The saved sounds, as cached.
    Listed list() { return lib_.list(); }
    // The next `list` reads the folders again.
    void refresh() { lib_.refresh(); }
    // The record with its "patch" set to the key; none when no sound has it.
    std::optional<P> find(std::string_view key) {
        const std::optional<json::Value> v = lib_.find(key);
        return v ? typed<P>(*v) : std::nullopt;
    }
    // True when the sound the record was loaded from exists and differs from
    // it in any field but the output level.
    bool edited(const P& params) { return lib_.edited(untyped(params)); }
    // Stores the sound under the library's name rule; its key or the error.
    Result save(std::string_view name, std::string_view category, const P& params) {
        return lib_.save(name, category, untyped(params));
    }
    // Renames or moves a saved sound, never over another one.
    Result rename(std::string_view key, std::string_view name, std::string_view category) {
        return lib_.rename(key, name, category);
    }
    // Removes a saved sound's file (a path the list gave) and its emptied folder.
    void remove(const std::string& path) { lib_.remove(path); }
    std::vector<std::string> favourites() const { return lib_.favourites(); }
    std::optional<std::string> toggle_favourite(std::string_view key) { return lib_.toggle_favourite(key); }

    const Kind& kind() const { return lib_.kind(); }
    const std::string& root() const { return lib_.root(); }
    Library& store() { return lib_; }

private:
    Library lib_;
};

// The process's library of the kind `make` gives, one per record type.
template <class P>
Sounds<P>& user_library(Kind (*make)()) {
    static Sounds<P> sounds(make());
    return sounds;
}

}  // namespace sound_library
