// File and folder functions of the emulator libraries: paths, reading and
// writing whole files, searching folders for ROMs. Called on a loading or GUI
// thread, never the audio thread: they touch the disk and allocate.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace baseLib::filesystem {

struct FoundFile {
    std::string path;
    size_t size = 0;
};

enum class SpecialFolderType : uint8_t { UserDocuments = 0, PrivateAppData = 1 };

// Files larger than this are never read whole: a ROM image or SysEx dump is
// far smaller, and anything bigger is not one.
constexpr size_t DefaultMaxReadSize = size_t{256} << 20;

std::string validatePath(std::string path);
std::string getCurrentDirectory();
std::string getHomeDirectory();
std::string getSpecialFolderPath(SpecialFolderType type);
std::string getExtension(const std::string& name);
std::string stripExtension(const std::string& name);
std::string getFilenameWithoutPath(const std::string& path);
std::string getPath(const std::string& path);
std::string lowercase(const std::string& text);
bool hasExtension(const std::string& name, const std::string& extension);

FILE* openFile(const std::string& path, const char* mode);
bool exists(const std::string& path);
bool remove(const std::string& path);
bool isDirectory(const std::string& path);
size_t getFileSize(const std::string& path);
uint64_t getFileModificationTime(const std::string& path);
bool readFile(std::vector<uint8_t>& out, const std::string& path, size_t maxSize = DefaultMaxReadSize);
bool readFileRegion(std::vector<uint8_t>& out, const std::string& path, size_t offset, size_t length);
bool writeFile(const std::string& path, const uint8_t* data, size_t length);
bool writeFile(const std::string& path, const std::vector<uint8_t>& data);
bool createDirectory(const std::string& path);
bool getDirectoryEntries(std::vector<std::string>& out, const std::string& folder);
bool findFiles(std::vector<std::string>& out, const std::string& folder, const std::string& extension, size_t minSize,
               size_t maxSize);
std::string findFile(const std::string& folder, const std::string& extension, size_t minSize, size_t maxSize);
bool findFilesRecursive(std::vector<FoundFile>& out, const std::string& folder, const std::string& extension,
                        size_t minSize, size_t maxSize, uint32_t depth, size_t entryLimit);

// True when path names a regular file or folder that lies inside folder once
// links are resolved.
bool isInside(const std::string& path, const std::string& folder);

}  // namespace baseLib::filesystem

namespace baseLib {

bool isRunningUnderRosetta();

}  // namespace baseLib
