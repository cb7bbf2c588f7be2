// Saved channel strips (".tdlstrip": EQ, compressor, inserts and a few
// channel switches) and saved effect settings (".tdlfx": one insert's
// settings), their folders under ~/Music/Tundrel Studio Pro, their listing,
// reading and atomic writing.
//
// Any thread but the audio thread (they allocate and touch the disk); the
// views call them on the GUI thread when the user picks a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model.hpp"  // the channel with its EQ, compressor and insert records

namespace strips {

struct StripSetting {
    static constexpr const char* json_name = "StripSetting";
    eq::Eq eq;
    comp::Comp comp;
    std::vector<insert::Insert> inserts;
    bool phase_invert = false;
    float width = 1.0f;
    bool comp_first = false;
    bool dyn_post = false;
    bool operator==(const StripSetting&) const = default;
};

struct FxSetting {
    static constexpr const char* json_name = "FxSetting";
    insert::Fx fx;
    std::string preset;
    bool operator==(const FxSetting&) const = default;
};

// What of a channel a strip file keeps, and the channel it gives back (the
// rest at the channel defaults).
StripSetting strip_of(const model::Channel& ch);
model::Channel channel_of(const StripSetting& s);

// ~/Music/Tundrel Studio Pro, its "Channel Strips" folder, and the folder of
// an effect kind's saved settings ("Effect Settings/<display name>").
std::string root();
std::string strip_folder();
std::string fx_folder(std::string_view display_name);
// "/" and ":" become "-"; nothing else changes.
std::string safe_name(std::string_view text);
// (stem, path) of the entries with that extension in the folder (a folder
// so named counts too; hidden temporary files do not), sorted by the
// lower-case stem; none for a folder that cannot be read.
std::vector<std::pair<std::string, std::string>> names_in(const std::string& folder, std::string_view extension);

// The texts of the two records, and their readers: the record, or none with
// the reason in `error`.
std::string strip_text(const StripSetting& s);
std::string fx_text(const FxSetting& s);
std::optional<StripSetting> read_strip_text(std::string_view text, std::string* error = nullptr);
std::optional<FxSetting> read_fx_text(std::string_view text, std::string* error = nullptr);

// Writes the file in one piece (a save cut short leaves the old file), making
// its folder; the error sentence, empty when written.
std::string save_strip(const std::string& path, const StripSetting& s);
std::string save_fx(const std::string& path, const FxSetting& s);
// Reads a file; on failure none, and `error` says in a plain sentence that the
// file could not be read and why.
std::optional<StripSetting> load_strip(const std::string& path, std::string& error);
std::optional<FxSetting> load_fx(const std::string& path, std::string& error);

}  // namespace strips
