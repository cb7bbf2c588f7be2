// Tundrel Studio Pro, program entry.
//
//   tundrel [FILE.tdl]       open the studio's window (with that project)
//   tundrel new FILE.tdl     write a new project with four audio tracks
//   tundrel check FILE.tdl   read a project and report what it holds
//   tundrel --list-outputs   list the audio outputs and the default one
//   tundrel --bounce-demo [FILE.wav]   render the demo song (default "demo.wav")
//   tundrel --probe-outputs  play the demo song on every output and measure it
//   tundrel --probe-au [N]   list the installed plug-in instruments, or try instrument N
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/demo.hpp"
#include "au/au.hpp"
#include "kestrin/state.hpp"
#include "audio/audio.hpp"
#include "care/diag.hpp"
#include "decode/compressed.hpp"
#include "model/fingerprint.hpp"
#include "model/model.hpp"
#include "model/project_file.hpp"
#include "ui/shell.hpp"
#include "wmc/link.hpp"
#include "ui/report_view.hpp"

namespace {

// The position of a switch anywhere in the argument list; 0 when absent.
int find_switch(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == name) return i;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // MP3 and M4A import, for every mode of the program.
    decode::install();
    if (const int at = find_switch(argc, argv, "--bounce-demo")) {
        const std::string path = at + 1 < argc ? argv[at + 1] : "demo.wav";
        std::string error;
        const auto seconds = demo::bounce(path, &error);
        if (!seconds) {
            std::cerr << error << "\n";
            return 1;
        }
        char secs[32];
        const auto end = std::to_chars(secs, secs + sizeof secs, *seconds).ptr;
        std::cout << "wrote " << std::string_view(secs, std::size_t(end - secs)) << " s to " << path << "\n";
        return 0;
    }
    if (find_switch(argc, argv, "--probe-outputs")) {
        std::cout << demo::probe_outputs() << std::flush;
        return 0;
    }
    const std::string cmd = argc > 1 ? argv[1] : "";
    au::install();
    kestrin::install();
    if (const int at = find_switch(argc, argv, "--probe-au")) {
        std::string out;
        au::probe_one(au::probe_index(at + 1 < argc ? argv[at + 1] : nullptr), out);
        au::shutdown();
        std::cout << out << std::flush;
        return 0;
    }
    if (find_switch(argc, argv, "--list-outputs")) {
        std::cout << demo::list_outputs(audio::ca::devices(), audio::ca::default_output()) << std::flush;
        return 0;
    }
    if (cmd == "new" && argc > 2) {
        model::Project p = model::Project::make(48000);
        const auto err = project_file::save(p, argv[2]);
        if (!err.empty()) {
            std::cerr << "Could not save: " << err << "\n";
            return 1;
        }
        std::cout << "Saved " << argv[2] << "\n";
        return 0;
    }
    if (cmd == "check" && argc > 2) {
        auto r = project_file::load(argv[2]);
        if (!r.project) {
            std::cerr << r.error << "\n";
            return 1;
        }
        const auto& p = *r.project;
        std::cout << "\"" << p.name << "\": " << p.tracks.size() << " tracks, " << p.buses.size()
                  << " buses, " << p.sources.size() << " sources, " << p.sample_rate << " Hz, " << p.bpm
                  << " BPM; fingerprint " << std::hex << fingerprint::project(p) << std::dec << "\n";
        return 0;
    }
    if (!cmd.empty() && cmd[0] == '-') {
        std::cout << "Tundrel Studio Pro v0.9.8\n"
                     "usage: tundrel [FILE.tdl] | tundrel new FILE.tdl | tundrel check FILE.tdl | tundrel --list-outputs | tundrel --bounce-demo [FILE.wav] | tundrel --probe-outputs | tundrel --probe-au [N]\n";
        return 2;
    }
    // The studio's window; the first argument whose name ends in ".tdl" is a
    // project to open (other arguments are ignored).
    std::string song;
    for (int i = 1; i < argc && song.empty(); ++i) {
        const std::string a = argv[i];
        if (a.size() >= 4 && a.compare(a.size() - 4, 4, ".tdl") == 0) song = a;
    }
    diag::install_panic_hook();
    wmc::set_failure_log(diag::log_panic);
    app::App::Options options;
    options.storage = app::Storage::open_default();
    // a song named here is what the user chose: no start screen, and no
    // default template loading over it
    options.start_screen = song.empty();
    app::App studio(std::move(options));
    studio.browser_start();
    app::start_drum_library();
    app::favour_drum_library(studio.settings, app::drum_library_folder());
    studio.scripted_start();
    ui::report_start(studio);
    if (!song.empty()) studio.open_at_start(song);
    const int status = ui::run(studio);
    au::shutdown();
    std::cout.flush();
    std::_Exit(status);
}
