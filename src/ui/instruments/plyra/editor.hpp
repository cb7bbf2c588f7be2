// The Plyra sampler's editor: the device frame with the patch library bar,
// the sample's name plate (stepping through the audio files of its folder),
// LOAD, SHOW and the root key in the header; the library browser or seven
// module boxes (SAMPLE with its display and markers, PLAYBACK, FILTER, AMP
// ENVELOPE, FILTER ENVELOPE, LFO, VELOCITY) in the body. The editor changes
// the record it is handed in place and reports through `changed` and
// `finished`; the instrument panel stores it. Loading files goes through the
// application's sample loader (a worker), choosing one through its file
// chooser command.
//
// GUI thread only; the sample's folder is listed on a worker (`folder_samples`
// itself lists it on the caller's thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/app.hpp"
#include "instruments/plyra/params.hpp"
#include "ui/gui/ui.hpp"

namespace instrument_ui {

// The audio files of the folder of `sample`, sorted by lower-cased name
// (equal names in listing order), and the file's place among them.
struct FolderSamples {
    std::vector<std::filesystem::path> files;
    std::optional<std::size_t> position;
};
FolderSamples folder_samples(const std::filesystem::path& sample);

// The index the folder arrows load for a step of -1 or +1 (wrapping), the
// first file when the sample is not among them; none for an empty folder.
std::optional<std::size_t> folder_step(const FolderSamples& f, int step);

void plyra(app::App& a, gui::Ui& ui, sampler::SamplerParams& p, std::uint64_t track, bool& changed, bool& finished);

}  // namespace instrument_ui
