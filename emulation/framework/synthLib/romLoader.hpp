// Finds ROM images in the user's folders. Called on a loading or GUI thread:
// it reads the disk and allocates.
#pragma once

#include <string>
#include <vector>

#include "baseLib/filesystem.hpp"

namespace synthLib {

std::string getModuleFilePath();
std::string getModulePath(bool stripBundle = true);
// The folder part of getModulePath for a given library file path.
std::string modulePathFromFile(const std::string& file, bool stripBundle);
std::string findROM(size_t minSize, size_t maxSize);

// The library's shared registry of folders searched for firmware images.
class RomLoader {
public:
    static std::vector<std::string> findFiles(const std::string& extension, size_t minSize, size_t maxSize);
    static std::vector<std::string> findFiles(const std::string& path, const std::string& extension, size_t minSize,
                                              size_t maxSize);
    static std::vector<baseLib::filesystem::FoundFile> findFilesRecursive(const std::string& extension,
                                                                          size_t minSize, size_t maxSize);
    static void setSearchPath(const std::string& path);
    static void addSearchPath(const std::string& path, bool recursive);
    static std::vector<std::string> getSearchPaths();
};

}  // namespace synthLib
