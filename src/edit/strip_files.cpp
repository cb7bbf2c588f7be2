/*
 * Turns channel strips and effect settings into JSON text and back, and moves that text to and
 * from disk. Each describe template lists a record's fields once, and both writing and reading go
 * through that list by way of json_write and json_read. Saving runs text_of and then save; loading
 * runs load, which hands the file's text to read_text, the same parser that text passed in
 * directly goes through.
 */
#include "edit/strip_files.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/text.hpp"
#include "instruments/common/sound_library.hpp"
#include "json/codec.hpp"
#include "json/file.hpp"

namespace strips {

namespace fs = std::filesystem;

// The constraint accepts StripSetting with or without const, so this one field list serves the
// writer, which holds a const record, and the reader. The defaults repeat the member initialisers
// of the struct and have to stay in step with them.
template <class V, class S>
void describe(V& v, S& s)
    requires std::is_same_v<std::remove_const_t<S>, StripSetting>
{
    v.req("eq", s.eq);
    v.req("comp", s.comp);
    v.def("inserts", s.inserts, std::vector<insert::Insert>{});
    v.def("phase_invert", s.phase_invert, false);
    v.def("width", s.width, 1.0f);
    v.def("comp_first", s.comp_first, false);
    v.def("dyn_post", s.dyn_post, false);
}

template <class V, class S>
void describe(V& v, S& s)
    requires std::is_same_v<std::remove_const_t<S>, FxSetting>
{
    v.req("fx", s.fx);
    v.def("preset", s.preset, std::string{});
}

void json_write(json::Out& o, const StripSetting& v) { json::write_record(o, v); }
void json_read(json::In& in, StripSetting& v) { json::read_record(in, v); }
void json_write(json::Out& o, const FxSetting& v) { json::write_record(o, v); }
void json_read(json::In& in, FxSetting& v) { json::read_record(in, v); }

// The braces fill the record by position, so their order must follow the order of the struct's
// members: comp_first and dyn_post swapped would still compile.
StripSetting strip_of(const model::Channel& ch) {
    return {ch.eq, ch.comp, ch.inserts, ch.phase_invert, ch.width, ch.comp_first, ch.dyn_post};
}

model::Channel channel_of(const StripSetting& s) {
    model::Channel ch = model::Channel::defaults();
    ch.eq = s.eq;
    ch.comp = s.comp;
    ch.inserts = s.inserts;
    ch.phase_invert = s.phase_invert;
    ch.width = s.width;
    ch.comp_first = s.comp_first;
    ch.dyn_post = s.dyn_post;
    return ch;
}

std::string root() {
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : "") / "Music" / "Tundrel Studio Pro").string();
}
std::string strip_folder() { return (fs::path(root()) / "Channel Strips").string(); }
// The display name is made safe first, because a slash in it would open a further folder level:
// "Delay/Echo" becomes "Delay-Echo".
std::string fx_folder(std::string_view display_name) {
    return (fs::path(root()) / "Effect Settings" / safe_name(display_name)).string();
}

std::string safe_name(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), '/', '-');
    std::replace(s.begin(), s.end(), ':', '-');
    return s;
}

// The extension is given without its dot, as in "tdlstrip".
std::vector<std::pair<std::string, std::string>> names_in(const std::string& folder, std::string_view extension) {
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error partway ends the walk, and the entries found before it are still returned.
        if (ec) break;
        const fs::path p = it->path();
        const std::string name = p.filename().string();
        if (json::is_temporary_name(name)) continue;
        const auto dot = name.rfind('.');
        // The last dot decides: "Lead.v2.tdlstrip" is listed as "Lead.v2", while a name that
        // starts with its only dot has no stem and is left out.
        if (dot == std::string::npos || dot == 0 || std::string_view(name).substr(dot + 1) != extension) continue;
        out.emplace_back(text::lossy(std::string_view(name).substr(0, dot)), p.string());
    }
    // The keys are made once for each entry instead of in each comparison. Sorting indexes keeps
    // names and keys matched, and entries with equal keys stay in the order the directory gave
    // them.
    std::vector<std::string> keys;
    for (const auto& [name, path] : out) keys.push_back(sound_library::sort_lower(name));
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::pair<std::string, std::string>> sorted;
    for (std::size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

namespace {

template <class T>
std::string text_of(const T& v) {
    std::string buf;
    json::write_document(buf, v, true);
    buf += '\n';
    return buf;
}

template <class T>
std::optional<T> read_text(std::string_view text, std::string* error) {
    // A record that failed to read may be half filled, so it is dropped here and does not reach
    // the caller.
    T v;
    const std::string e = json::read_document(text, v);
    if (!e.empty()) {
        if (error) *error = e;
        return std::nullopt;
    }
    return v;
}

std::string save(const std::string& path, const std::string& text) {
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    // A bare file name has no parent, so there is no folder to make. The outcome in ec is not
    // looked at; only the error of save_file decides the result.
    if (!parent.empty()) fs::create_directories(parent, ec);
    const json::Saved s = json::save_file(path, text);
    if (s.error.empty()) return {};
    return "Could not save " + fs::path(path).filename().string() + ": " + s.error;
}

// The message tells a file that could not be read from one whose text did not parse. On success
// `error` keeps whatever it held, so callers must test the returned optional and not the string.
template <class T>
std::optional<T> load(const std::string& path, std::string& error, const char* what) {
    const json::FileText f = json::read_file(path, json::preset_file_cap);
    const std::string name = fs::path(path).filename().string();
    if (!f.ok) {
        error = "Could not read the " + std::string(what) + " " + name + ": " + f.error;
        return std::nullopt;
    }
    std::string why;
    auto v = read_text<T>(f.text, &why);
    if (!v) error = "The " + std::string(what) + " " + name + " is damaged and was not loaded (" + why + ")";
    return v;
}

}  // namespace

std::string strip_text(const StripSetting& s) { return text_of(s); }
std::string fx_text(const FxSetting& s) { return text_of(s); }
std::optional<StripSetting> read_strip_text(std::string_view text, std::string* error) {
    return read_text<StripSetting>(text, error);
}
std::optional<FxSetting> read_fx_text(std::string_view text, std::string* error) {
    return read_text<FxSetting>(text, error);
}

std::string save_strip(const std::string& path, const StripSetting& s) { return save(path, strip_text(s)); }
std::string save_fx(const std::string& path, const FxSetting& s) { return save(path, fx_text(s)); }
std::optional<StripSetting> load_strip(const std::string& path, std::string& error) {
    return load<StripSetting>(path, error, "channel strip");
}
std::optional<FxSetting> load_fx(const std::string& path, std::string& error) {
    return load<FxSetting>(path, error, "effect settings file");
}

}  // namespace strips
