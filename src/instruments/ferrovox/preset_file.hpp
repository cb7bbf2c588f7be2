// The synthesizer's patches as preset files of their own: one patch read
// from a whole file, or written under a name in the kind's preset folder.
//
// GUI thread only (the editor's library bar and save dialog, the patch
// library's folder read); allocates and reads or writes files. Never on the
// audio thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "instruments/common/presets.hpp"
#include "instruments/ferrovox/params.hpp"

namespace presets {

// A synthesizer patch read from a preset file, or the reason it could not be.
struct Loaded {
    std::optional<synth::SynthParams> params;
    std::string error;  // the file system's message, or the path, ": " and the reading message
    explicit operator bool() const { return params.has_value(); }
};

// Reads one synthesizer patch from a whole file; only white space may follow it.
Loaded load(const std::string& path);

// Writes a synthesizer patch, indented, as "<file_name(name)>.json" in the
// kind's folder, creating the folder first. The text goes to a temporary
// file beside it that then replaces the final name, so a failed write never
// leaves a half-written preset. Returns the file system's message on failure,
// none on success.
std::optional<std::string> save(std::string_view kind, std::string_view name, const synth::SynthParams& params);

}  // namespace presets
