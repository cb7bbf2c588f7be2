// The drum sample library: every sound of the factory Padmora kits offered as
// a symbolic link of its own in category folders ("Kicks", "Hi-Hats" …) of
// the user's Music folder, so that the sample browser finds them like any
// other file. Laid out again whenever its marker or a link is out of date.
//
// `ensure_thread` is the body of the "drum-library" worker started at
// start-up; `ensure` and `ensure_in` run there (or in tests) and allocate and
// write the file system. `dir` and `category` run on any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instruments/padmora/kitfile.hpp"

namespace drum_library {

// $HOME/Music/Tundrel Studio Pro/Padmora Drum Samples; not created.
std::filesystem::path dir();

// The category folder of a pad's name ("Percussion" when no word matches).
std::string category(std::string_view pad_name);

struct Made {
    bool rebuilt = false;
    std::size_t sounds = 0;  // links made by a rebuild
};

// Lays out or refreshes the library in `library` for the factory kits in
// `factory`; nothing is touched when it is up to date. Never fails: what
// cannot be made is skipped.
Made ensure_in(const std::filesystem::path& library, const std::filesystem::path& factory);
// The same for the user's library and the program's factory kits.
Made ensure();
// Body of the "drum-library" thread: `ensure`, and a line on the standard
// error stream when it rebuilt the library.
void ensure_thread();

}  // namespace drum_library
