// Folder analysis: the audio files below a folder, each decoded and measured
// on a pool of workers, with progress shared through the job record.

#include "tutora/tutora_build.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <system_error>
#include <thread>

#include "soundfont/sfz.hpp"
#include "soundfont/text.hpp"
#include "tutora/library.hpp"

namespace tutora_build {

namespace fs = std::filesystem;

namespace {

// Compares the extension without regard to case, so "Kick.WAV" is taken. A file without an
// extension, or with one that is not UTF-8, is left out.
bool audio_extension(const fs::path& p) {
    std::string ext = tutora_ui::file_extension(p.filename().string());
    if (ext.empty() || !sftext::is_utf8(ext)) return false;
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "caf"})
        if (ext == known) return true;
    return false;
}

// The file name without its extension.
std::string stem(const fs::path& file) {
    const std::string name = file.filename().string();
    const std::string ext = tutora_ui::file_extension(name);
    return ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
}

// The folders between `folder` and the file ("Soft/RR2" for
// <folder>/Soft/RR2/C4.wav); empty when the file is not below the folder.
std::string folder_part(const fs::path& folder, const fs::path& file) {
    // Compares whole path components, not characters, so "/s/Piano2/C4.wav" is not mistaken for a
    // file below "/s/Piano".
    auto f = folder.begin(), p = file.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end()) break;  // a trailing "/"
        if (p == file.end() || *f != *p) return {};
    }
    fs::path rest;
    for (; p != file.end(); ++p) rest /= *p;
    // Dropping the last component removes the file name; a file lying directly in the folder gives
    // an empty string.
    return rest.parent_path().string();
}

unsigned worker_count(std::size_t files) {
    unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may answer 0 when the count is unknown. The result is at most 8 and
    // never more than the files: 16 cores and 3 files give 3 workers.
    if (cores == 0) cores = 4;
    return static_cast<unsigned>(std::min<std::size_t>({cores, 8, files}));
}

void run(const std::shared_ptr<Job>& job) {
    const fs::path folder = job->folder;
    std::vector<fs::path> files;
    audio_files(folder, 0, files);
    {
        std::lock_guard l(job->lock);
        job->total = static_cast<unsigned>(files.size());
        if (files.empty()) {
            job->error = "No audio files in that folder";
            job->finished = true;
            return;
        }
    }
    // One slot per file keeps the results in the order of the walk, whichever worker finishes
    // first.
    std::vector<std::optional<Found>> slots(files.size());
    std::mutex slots_lock;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (;;) {
            // Each index is handed out once. A worker ends when it draws one past the last file.
            const std::size_t i = next.fetch_add(1);
            if (i >= files.size()) return;
            Found f = look_at(folder, files[i]);
            {
                // This lock is released before the job's lock is taken, so a worker never holds
                // both.
                std::lock_guard l(slots_lock);
                slots[i] = std::move(f);
            }
            std::lock_guard l(job->lock);
            ++job->done;
        }
    };
    std::vector<std::thread> workers;
    const unsigned n = worker_count(files.size());
    for (unsigned w = 0; w < n; ++w) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            // Letting the exception out would destroy threads that are still joinable, which ends
            // the program.
            break;  // fewer workers share the files
        }
    }
    // With no worker started, this thread analyses all the files itself.
    if (workers.empty()) work();
    // After the joins nothing else touches the slots, so they are read below without the lock.
    for (std::thread& t : workers) t.join();
    std::vector<Found> found;
    found.reserve(slots.size());
    for (auto& s : slots)
        if (s) found.push_back(std::move(*s));
    settle(found);
    std::lock_guard l(job->lock);
    // The results and the finished flag change under one lock, so a reader holding it that sees
    // finished also sees the full list.
    job->found = std::move(found);
    job->finished = true;
}

}  // namespace

void audio_files(const fs::path& dir, unsigned depth, std::vector<fs::path>& out) {
    tutora_ui::walk_files(dir, depth, kDeepestFolder, false, audio_extension, out);
}

Found look_at(const fs::path& folder, const fs::path& file) {
    Found f;
    f.path = file;
    f.name = sftext::utf8_lossy(stem(file));
    ParsedName marks = parse_name(f.name);
    // Marks in the file name win; the folder names only fill gaps.
    if (!marks.layer || !marks.note) {
        const ParsedName more = parse_name(sftext::utf8_lossy(folder_part(folder, file)));
        if (!marks.note) marks.note = more.note;
        if (!marks.layer) marks.layer = more.layer;
        if (!marks.rr) marks.rr = more.rr;
    }
    f.layer = marks.layer;
    f.rr = marks.rr;
    f.note = marks.note;
    f.source = marks.note ? NoteSource::Named : NoteSource::None;

    const sfz::DecodeResult decoded = sfz::decode_file(file);
    // A file that cannot be decoded is still returned, with the marks from its names but no
    // measurements.
    if (!decoded) return f;
    const tutora_map::SampleData& data = decoded->data;
    const std::size_t frames = data.frames();
    const std::size_t channels = data.channels.size();
    std::vector<float> mono(frames, 0.0f);
    // Averages the channels and scales 16-bit values to the range -1 to 1: two channels at 16384
    // each give 32768 / 65536 = 0.5.
    const float scale = 1.0f / (static_cast<float>(std::max<std::size_t>(channels, 1)) * 32768.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (const auto& ch : data.channels)
            if (i < ch.size()) sum += static_cast<float>(ch[i]);
        mono[i] = sum * scale;
    }
    const std::uint32_t rate = data.rate;
    f.seconds = static_cast<float>(frames) / static_cast<float>(std::max<std::uint32_t>(rate, 1));
    // The onset is the first frame louder than 0.01 of full scale; if none is, it stays 0.
    std::size_t onset = 0;
    for (std::size_t i = 0; i < frames; ++i)
        if (std::fabs(mono[i]) > 0.01f) {
            onset = i;
            break;
        }
    // The level is the root mean square of the first fifth of a second from the onset, 8820 frames
    // at 44100 Hz, or fewer if the sample ends sooner. Leading silence therefore does not lower
    // it.
    const std::size_t stop = std::min<std::size_t>(onset + rate / 5, frames);
    double sum = 0.0;
    for (std::size_t i = onset; i < stop; ++i) sum += static_cast<double>(mono[i]) * mono[i];
    f.level = static_cast<float>(std::sqrt(sum / static_cast<double>(std::max<std::size_t>(stop - onset, 1))));
    // A root key stored in the file takes precedence over pitch detection.
    if (decoded->info.root_key)
        f.pitch = static_cast<float>(*decoded->info.root_key);
    else
        f.pitch = detect_pitch(mono.data() + onset, frames - onset, static_cast<float>(rate));
    // A note from the names is never replaced, though the pitch is still recorded. Otherwise the
    // pitch is rounded and clamped: 60.4 gives 60 and 127.8 gives 127.
    if (!f.note && f.pitch) {
        f.note = static_cast<std::uint8_t>(std::clamp(std::lround(*f.pitch), 0L, 127L));
        f.source = NoteSource::Heard;
    }
    return f;
}

namespace {
std::atomic<unsigned> running_analyses{0};
}  // namespace

unsigned analysing() { return running_analyses.load(std::memory_order_acquire); }

std::shared_ptr<Job> analyse(const fs::path& folder) {
    auto job = std::make_shared<Job>();
    job->folder = folder;
    // Counted before the thread starts, so analysing() already includes the job when this function
    // returns; the catch below takes it back.
    running_analyses.fetch_add(1, std::memory_order_acq_rel);
    try {
        // The thread holds its own reference to the job, which stays alive even if the caller lets
        // go of it.
        std::thread([job] {
            pthread_setname_np(pthread_self(), "tutora-build");
            run(job);
            // Lowered only after run() has marked the job finished, so the count can still include
            // a job that already reads as finished.
            running_analyses.fetch_sub(1, std::memory_order_acq_rel);
        }).detach();
    } catch (const std::system_error& e) {
        running_analyses.fetch_sub(1, std::memory_order_acq_rel);
        std::lock_guard l(job->lock);
        job->error = std::string("Could not start listening to the samples: ") + e.what();
        // A failed start is reported through the job itself, so the caller gets a finished job
        // with an error rather than an exception.
        job->finished = true;
    }
    return job;
}

}  // namespace tutora_build
