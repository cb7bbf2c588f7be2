// Opens a project as the studio does and exports its whole song the way the
// window's export does (the mix, with the remembered choices' defaults
// unless told otherwise), printing the wall time of each step on standard
// error (a song with a source missing is refused).
//
//   export_song SONG.tdl FOLDER [wav|aiff|flac|mp3 [NORMALISE_DB]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "export/job.hpp"
#include "open_song.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: export_song SONG.tdl FOLDER [wav|aiff|flac|mp3 [NORMALISE_DB]]\n";
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    auto song = peers::open_song(argv[1]);
    if (!song) return 1;
    const double opened = peers::since(t0);
    exporter::Opts o;
    o.name = "song";
    o.prefs.folder = argv[2];
    const std::string format = argc > 3 ? argv[3] : "wav";
    o.prefs.format = format == "flac"   ? exporter::Format::Flac
                     : format == "aiff" ? exporter::Format::Aiff
                     : format == "mp3"  ? exporter::Format::Mp3
                                        : exporter::Format::Wav;
    if (argc > 4) o.prefs.normalize = std::strtof(argv[4], nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    const auto result = exporter::run(exporter::prepare(*song, o));
    const std::string status = exporter::status(result);
    if (std::holds_alternative<std::string>(result)) {
        std::cerr << status << "\n";
        return 1;
    }
    std::fprintf(stderr, "open %.3f s, export %.3f s: %s\n", opened, peers::since(t1), status.c_str());
    return 0;
}
