/*
 * Locates ROM files by size and extension, starting from the folder of the library this code runs
 * in. findROM() looks there directly and returns one path, while RomLoader searches a process-wide
 * registry of folders. The registry takes in its default folders on the first search or change,
 * and its mutex is held for the whole of a search, so calls from several threads take turns.
 */
#include "synthLib/romLoader.hpp"

#include <dlfcn.h>

#include <mutex>
#include <set>

#include "baseLib/logging.hpp"

namespace synthLib {

std::string getModuleFilePath() {
    Dl_info info{};
    // dladdr finds the library that contains this function's own address, so inside a plugin it
    // gives the plugin file and not the host.
    if (!dladdr(reinterpret_cast<const void*>(&getModuleFilePath), &info) || !info.dli_fname) {
        LOG("Failed to get module path");
        return {};
    }
    return info.dli_fname;
}

std::string modulePathFromFile(const std::string& file, bool stripBundle) {
    std::string path = file;
    if (path.empty()) return {};
    if (stripBundle) {
        // /a/App.app/Contents/Synth.vst3/x.so is first cut to /a/App.app/Contents/Synth, then to
        // /a/App, and the last separator leaves /a/. With .app tried last, an enclosing
        // application bundle goes too.
        for (const char* suffix : {".vst", ".vst3", ".clap", ".component", ".app"}) {
            for (char sep : {'/', '\\'}) {
                const std::string key = std::string(suffix) + sep;
                const auto g = path.rfind(key);
                if (g == std::string::npos || g == 0) continue;
                // A component named exactly like the suffix is no bundle.
                const std::string named = std::string(1, sep) + suffix;
                // In /home/.vst3/a.so, g is 6 and first is 5, so the path stays uncut.
                const auto first = path.find(named);
                if (first != std::string::npos && first + 1 == g) continue;
                path = path.substr(0, g);
            }
        }
    }
    const auto pos = path.find_last_of("/\\");
    if (pos != std::string::npos) path = path.substr(0, pos + 1);
    return baseLib::filesystem::validatePath(path);
}

std::string getModulePath(bool stripBundle) { return modulePathFromFile(getModuleFilePath(), stripBundle); }

std::string findROM(size_t minSize, size_t maxSize) {
    std::string folder = getModulePath(true);
    if (folder.empty()) folder = baseLib::filesystem::getCurrentDirectory();
    auto found = baseLib::filesystem::findFile(folder, ".bin", minSize, maxSize);
    if (!found.empty()) return found;
    return baseLib::filesystem::findFile(getModulePath(false), ".bin", minSize, maxSize);
}

namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::string> paths;
    std::set<std::string> recursive;
    bool customised = false;
    bool defaultsAdded = false;

    // Callers hold the mutex. Both forms of the module path are tried, and the set drops a
    // duplicate.
    void ensureDefaults() {
        if (defaultsAdded) return;
        defaultsAdded = true;
        for (bool strip : {true, false}) {
            const auto p = getModulePath(strip);
            if (!p.empty()) paths.insert(p);
        }
    }

    void prepare() {
        ensureDefaults();
        // The working directory is looked up at each search, but no longer once a caller has
        // chosen folders.
        if (!customised) {
            const auto cwd = baseLib::filesystem::getCurrentDirectory();
            if (!cwd.empty()) paths.insert(cwd);
        }
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::vector<std::string> RomLoader::findFiles(const std::string& extension, size_t minSize, size_t maxSize) {
    return findFiles({}, extension, minSize, maxSize);
}

std::vector<std::string> RomLoader::findFiles(const std::string& path, const std::string& extension, size_t minSize,
                                              size_t maxSize) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.prepare();
    std::vector<std::string> result;
    // A given path is searched alone; an empty one stands for the registered folders.
    if (!path.empty()) {
        baseLib::filesystem::findFiles(result, path, extension, minSize, maxSize);
        return result;
    }
    for (const auto& p : r.paths) baseLib::filesystem::findFiles(result, p, extension, minSize, maxSize);
    return result;
}

std::vector<baseLib::filesystem::FoundFile> RomLoader::findFilesRecursive(const std::string& extension,
                                                                          size_t minSize, size_t maxSize) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.prepare();
    std::vector<baseLib::filesystem::FoundFile> result;
    // The lookup in recursive matches by exact string, so both sets must hold a folder in the same
    // spelling.
    for (const auto& p : r.paths)
        baseLib::filesystem::findFilesRecursive(result, p, extension, minSize, maxSize, r.recursive.count(p) ? 6 : 0,
                                                50000);
    return result;
}

void RomLoader::setSearchPath(const std::string& path) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Marks the defaults as added before they are replaced; otherwise the next search would put
    // them back.
    r.ensureDefaults();
    r.paths = {path};
    r.recursive = {path};
    r.customised = true;
}

void RomLoader::addSearchPath(const std::string& path, bool recursive) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.ensureDefaults();
    const auto p = baseLib::filesystem::validatePath(path);
    r.paths.insert(p);
    if (recursive) r.recursive.insert(p);
    r.customised = true;
}

// Adds no defaults itself, so the list is empty until a first search or change.
std::vector<std::string> RomLoader::getSearchPaths() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return {r.paths.begin(), r.paths.end()};
}

}  // namespace synthLib
