/*
 * Hands the takes to finish and, if that yields a track, selects it and commits the session; the
 * status line is set either way.
 */
#include "sampling/apply.hpp"

#include "sampling/build.hpp"
#include "tutora/library.hpp"

namespace convert {

std::string apply_sampled(app::Session& s, const Sample& then, std::vector<Take> takes, const std::string& recordings) {
    const Folders folders{recordings, tutora_ui::library_dir()};
    Built built = finish(s.project, then, std::move(takes), folders);
    if (built.track) {
        s.sel_track = built.track;
        s.replan = true;
        s.commit();
    }
    s.status = built.status;
    return built.status;
}

}  // namespace convert
