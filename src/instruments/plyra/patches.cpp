/*
 * Builds the list of Plyra patches from the folders on disk, answers lookups from it and writes
 * new patches into the same folders. The scan turns a readable patch folder into an entry whose
 * key is made of the two folder names, sorts the entries and hands them to one shared cache. The
 * editor's list, the lookup by key and the edited check all go through that cache; a successful
 * save drops it last, so the next call scans again.
 */
#include "instruments/plyra/patches.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>

#include "instruments/common/presets.hpp"
#include "instruments/common/record_text.hpp"
#include "instruments/common/sound_library.hpp"
#include "json/codec.hpp"
#include "json/file.hpp"
#include "soundfont/text.hpp"

namespace patchlib {

namespace fs = std::filesystem;

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, PlyraFile>
void describe(V& v, S& s) {
    v.req("sample", s.sample);
    v.req("params", s.params);
}

void json_write(json::Out& o, const PlyraFile& v) { json::write_record(o, v); }
void json_read(json::In& in, PlyraFile& v) { record_text::read_fresh(in, v); }

namespace {

presets::Fresh<PlyraPatch>& cache() {
    static presets::Fresh<PlyraPatch> c;
    return c;
}

std::string text_of(const fs::path& p) { return sftext::utf8_lossy(p.filename().string()); }

// Gives the list's length for a category that is not in it: "Bass" gives 1, an unlisted one 11,
// which sorts it after the listed ones.
std::size_t category_position(const std::string& c) {
    const auto* b = std::begin(plyra_categories);
    const auto* e = std::end(plyra_categories);
    return static_cast<std::size_t>(std::find(b, e, c) - b);
}

// A sample named by "patch.json" must be a file of the patch folder itself.
bool plain_file_name(const std::string& name) {
    const fs::path p(name);
    // Exactly one path component passes: "kick.wav" does, while "a/kick.wav" has two, "/kick.wav"
    // has a root and "kick/" has no file name.
    return !name.empty() && !p.has_root_path() && p.has_filename() && ++p.begin() == p.end() && name != "." &&
           name != "..";
}

std::vector<PlyraPatch> scan() {
    std::vector<PlyraPatch> out;
    std::error_code ec;
    const fs::path root = presets::dir("Plyra");
    for (fs::directory_iterator cats(root, ec), end; !ec && cats != end; cats.increment(ec)) {
        std::error_code e2;
        if (!cats->is_directory(e2)) continue;
        const std::string category = text_of(cats->path());
        for (fs::directory_iterator pats(cats->path(), e2); !e2 && pats != end; pats.increment(e2)) {
            const fs::path dir = pats->path();
            const json::FileText f = json::read_file((dir / "patch.json").string(), json::preset_file_cap);
            // Also passes over stray files in a category folder, since no "patch.json" can be read
            // below them.
            if (!f.ok) continue;
            PlyraFile file;
            if (!record_text::parse(f.text, file).empty()) continue;
            if (!plain_file_name(file.sample)) {
                std::cerr << "Plyra patch " << dir.string() << ": the sample \"" << file.sample
                          << "\" lies outside the patch folder; the patch is left out\n";
                continue;
            }
            // A source id has meaning only inside a project and the key comes from the folders, so
            // neither is taken from the file.
            file.params.source.reset();
            file.params.patch.clear();
            PlyraPatch p;
            p.category = category;
            p.name = text_of(dir);
            p.key = p.category + "/" + p.name;
            p.dir = dir;
            p.sample = dir / file.sample;
            p.params = std::make_shared<const sampler::SamplerParams>(std::move(file.params));
            out.push_back(std::move(p));
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const PlyraPatch& a, const PlyraPatch& b) {
        // Unlisted categories tie on position and are then ordered by name; names equal but for
        // case keep the order of the directory walk.
        const std::size_t pa = category_position(a.category), pb = category_position(b.category);
        if (pa != pb) return pa < pb;
        if (a.category != b.category) return a.category < b.category;
        return sound_library::lower(a.name) < sound_library::lower(b.name);
    });
    return out;
}

}  // namespace

std::vector<PlyraPatch> plyra_patches() {
    return cache().get(scan);
}

void plyra_refresh() {
    cache().drop();
}

Lib plyra_lib() {
    Lib lib;
    lib.kind = "Plyra";
    lib.categories.assign(std::begin(plyra_categories), std::end(plyra_categories));
    for (const PlyraPatch& p : plyra_patches()) {
        if (std::find(lib.categories.begin(), lib.categories.end(), p.category) == lib.categories.end())
            lib.categories.push_back(p.category);
        Entry e;
        e.key = p.key;
        e.category = p.category;
        e.name = p.name;
        e.file = p.dir.string();
        lib.entries.push_back(std::move(e));
    }
    return lib;
}

std::optional<PlyraPatch> plyra_find(std::string_view key) {
    if (key.empty()) return std::nullopt;
    // The loop runs over this call's own copy of the list, so moving an entry out leaves the cache
    // intact.
    for (PlyraPatch& p : plyra_patches())
        if (p.key == key) return std::move(p);
    return std::nullopt;
}

// False as well when the settings name no patch or one that is no longer found. The comparison is
// by value, so a setting moved and put back counts as unedited.
bool plyra_edited(const sampler::SamplerParams& current) {
    const auto patch = plyra_find(current.patch);
    if (!patch) return false;
    sampler::SamplerParams a = current;
    // These two fields differ from the stored patch by nature, so they are made equal before the
    // comparison.
    a.source = patch->params->source;
    a.patch = patch->params->patch;
    return !(a == *patch->params);
}

PlyraSaved plyra_save(std::string_view category, std::string_view name, const fs::path& sample,
                      const sampler::SamplerParams& params) {
    auto folder_name = [](std::string_view n) {
        std::string f = presets::file_name(n);
        // Either name would resolve to the category folder itself or to a folder above it instead
        // of a new one.
        return f == "." || f == ".." ? std::string("Untitled") : f;
    };
    const std::string cat = folder_name(category), pat = folder_name(name);
    const fs::path dir = fs::path(presets::dir("Plyra")) / cat / pat;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return {{}, dir.string() + ": " + ec.message()};

    const fs::path file = sample.filename();
    if (file.empty() || file == "." || file == "..") return {{}, "The sample has no file name"};
    const fs::path dest = dir / file;

    // The sample goes in under a temporary name first and then replaces a
    // file of its name, so that a failed copy leaves the old patch whole.
    std::error_code e1, e2;
    // Saving a patch again with its own sample resolves both paths to one file, and the copy is
    // skipped. A destination that does not exist yet sets e2, which leads to the copy.
    const fs::path from = fs::canonical(sample, e1), to = fs::canonical(dest, e2);
    if (e1 || e2 || from != to) {
        // The temporary file lies in the same folder so that the rename stays on one file system.
        const fs::path tmp = dir / ("." + file.string() + ".copy.tmp");
        fs::copy_file(sample, tmp, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(tmp, dest, ec);
        if (ec) {
            std::error_code ignore;
            fs::remove(tmp, ignore);
            return {{}, "Could not copy the sample: " + ec.message()};
        }
    }

    PlyraFile record{file.string(), params};
    record.params.source.reset();
    record.params.patch.clear();
    std::string text, error;
    if (!json::write_document(text, record, true, &error)) return {{}, error};
    if (auto failed = presets::write_file((dir / "patch.json").string(), text)) return {{}, *failed};

    // Only now that the new patch is whole: other regular files of the folder go.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code keeps a file that cannot be deleted from ending the walk; the
        // patch is already complete without the deletion.
        std::error_code e;
        const fs::path p = it->path();
        if (p.filename() == "patch.json" || p.filename() == file || !it->is_regular_file(e)) continue;
        fs::remove(p, e);
    }
    // Without this the returned key could be missing from a list scanned just before the save.
    plyra_refresh();
    return {cat + "/" + pat, {}};
}

}  // namespace patchlib
