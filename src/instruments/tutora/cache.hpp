// The shared program cache of the Tutora multisampler: every program is
// loaded once, on its own "tutora-load" thread, and shared by every Tutora
// instrument (and the editor) that plays the same file and preset.
//
// The audio thread never waits here: it only tries a slot's program and
// playing locks, and never touches the table.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "soundfont/program.hpp"

namespace tutora {

struct TutoraParams;

using ProgramRef = std::shared_ptr<const tutora_map::Program>;

// One entry of the cache: the meeting point of the loader, the audio thread
// and the editor.
struct Slot {
    Slot() { playing.reserve(playing_capacity); }

    static constexpr std::size_t playing_capacity = 256;

    std::mutex program_lock;
    ProgramRef program;  // set once by the loader when it succeeds

    std::atomic<std::uint64_t> done_count{0};   // progress: files done
    std::atomic<std::uint64_t> total_count{0};  // progress: files in all

    std::mutex error_lock;
    std::optional<std::string> error;  // the reader's message when loading failed

    std::mutex playing_lock;
    std::vector<std::uint32_t> playing;  // regions sounding after the latest block

    std::atomic<std::int32_t> keyswitch{-1};  // active key switch after the latest block; -1 none
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};

    // The program, taken under its lock (waiting); null while there is none.
    ProgramRef loaded();
    // The error, taken under its lock; empty when there is none.
    std::string error_text();
};

using SlotRef = std::shared_ptr<Slot>;

// The slot of the settings' program, started loading when it is new;
// nothing when the settings name no file.
SlotRef request(const TutoraParams& settings);
// Drops the entry of `key` (its load is asked to stop); holders keep theirs.
void forget(const std::string& key);
// Drops every entry whose key is not in `keys` and that nobody else holds.
void release_unused(const std::vector<std::string>& keys);
// Bytes of sample memory of the cached programs (2 per frame per channel).
std::uint64_t memory_used();
// Whether a program of the cache is still being loaded.
bool loading();

// Whether a file is read as a SoundFont: its extension is "sf2" in any case.
// The Tutora library: <music folder>/Tundrel Studio Pro/Tutora.
std::filesystem::path library_root();

// The folder an instrument may read its samples and includes from: the
// library when the instrument lies inside it, else the instrument's own
// folder. Nothing outside it is opened.
std::filesystem::path library_folder(const std::filesystem::path& instrument);

bool is_soundfont(const std::string& path);

}  // namespace tutora
