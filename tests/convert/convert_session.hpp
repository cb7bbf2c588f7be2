// A session of two empty tracks whose recordings go to a scratch folder of
// its own, for turning audio into instruments.
// Thread rule: test thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "edit/session.hpp"
#include "tone_files.hpp"

struct ConvertSession {
    app::Session s;
    std::filesystem::path dir;
    ConvertSession(std::uint32_t rate, const std::string& tag)
        : s{model::Project::empty(rate)}, dir{tone_files::scratch(tag)} {
        s.project.add_track();
        s.project.add_track();
        s.recordings = (dir / "Recordings").string();
    }
};
