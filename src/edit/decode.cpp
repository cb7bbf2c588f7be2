#include "edit/decode.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include "base/sat.hpp"
#include "edit/peak_file.hpp"
#include "edit/session.hpp"
#include "engine/stream.hpp"

#include "sound/cut_guard.hpp"
#include "sound/import.hpp"

namespace app {

namespace {

// Audio read in place with its peaks from the peak file in `dir` when that
// matches the file; otherwise read from the samples and kept there for the
// next opening.
Decoded with_peak_file(const std::string& path, std::uint32_t rate, const std::string& dir, std::string name,
                       std::shared_ptr<model::Pcm> pcm) {
    const std::string source = std::filesystem::absolute(path).lexically_normal().string();
    const auto stamp = peak_file::stamp(source, *pcm, rate);
    const std::string file = peak_file::path_for(dir, source);
    if (stamp)
        if (auto kept = peak_file::read(file, source, *stamp)) {
            auto audio = std::make_shared<model::Audio>();
            audio->name = std::move(name);
            audio->pcm = std::move(pcm);
            audio->peaks = std::move(*kept);
            return Decoded{std::move(audio), {}};
        }
    auto audio = std::make_shared<const model::Audio>(model::Audio::in_place(std::move(name), std::move(pcm)));
    // A file changed while its peaks were read gets no peak file: its next
    // opening reads them again.
    if (stamp && peak_file::stamp(source, *audio->pcm, rate) == stamp)
        (void)peak_file::write(file, source, *stamp, audio->peaks);
    return Decoded{std::move(audio), {}};
}

}  // namespace

Decoded decode_audio(const std::string& path, std::uint32_t rate, std::uintmax_t cap) {
    Decoded out;
    auto d = import::decode(path, rate, cap);
    if (!d.ok()) {
        out.error = std::move(d.error);
        return out;
    }
    auto channels = std::move(d.channels);
    namespace fs = std::filesystem;
    std::string name = fs::path(path).stem().string();
    out.audio = std::make_shared<const model::Audio>(model::Audio::make(std::move(name), std::move(channels)));
    return out;
}

namespace {

std::shared_ptr<model::Pcm> pcm_of(import::MappedWav&& m) {
    auto pcm = std::make_shared<model::Pcm>();
    pcm->keep = std::move(m.keep);
    pcm->data = m.data;
    pcm->frames = m.frames;
    pcm->channels = m.channels;
    pcm->stride = m.stride;
    using F = model::Pcm::Format;
    using G = import::MappedWav::Format;
    pcm->format = m.format == G::s16 ? F::s16 : m.format == G::s24 ? F::s24 : m.format == G::s32 ? F::s32 : F::f32;
    pcm->resident = std::make_shared<model::Resident>(pcm->frames);
    return pcm;
}

std::string hex(std::uint64_t v) {
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(v));
    return out;
}

std::uint64_t fnv(const void* p, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    return h;
}

// A file that is not an uncompressed WAV file at `rate` read in place from
// its converted copy in `dir`: the samples the decoder gives at `rate`,
// kept as 32-bit floats in a WAV file named after the source's path, size
// and time. The copy is made the first time (the file decoded whole once,
// the older copies of the same file removed) and mapped from then on. Where
// no copy can be made the file is decoded as before.
Decoded converted(const std::string& path, std::uint32_t rate, std::uintmax_t cap, const std::string& dir,
                  const std::string& peak_dir) {
    namespace fs = std::filesystem;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return decode_audio(path, rate, cap);
    const std::string source = fs::absolute(path).lexically_normal().string();
    const std::string stem = fs::path(source).stem().string();
    const std::int64_t stamp[3] = {std::int64_t(st.st_size),
                                   std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, std::int64_t(rate)};
    const std::string prefix = stem.substr(0, 64) + "-" + hex(fnv(source.data(), source.size())) + "-";
    const std::string name = prefix + hex(fnv(stamp, sizeof stamp)) + ".wav";
    const std::string copy = (fs::path(dir) / name).string();
    auto in_place = [&](import::MappedWav&& m, const model::Audio* decoded) -> Decoded {
        auto pcm = pcm_of(std::move(m));
        if (!decoded) return with_peak_file(copy, rate, peak_dir, stem, std::move(pcm));
        auto audio = std::make_shared<model::Audio>();
        audio->name = stem;
        audio->pcm = std::move(pcm);
        audio->peaks = decoded->peaks;
        if (const auto s = peak_file::stamp(copy, *audio->pcm, rate))
            (void)peak_file::write(peak_file::path_for(peak_dir, copy), copy, *s, audio->peaks);
        return Decoded{std::move(audio), {}};
    };
    // Made before: a copy at the rate, whole, with samples of 32-bit floats.
    if (auto m = import::map_wav(copy, kAudioFileCap, false);
        m && m->rate == rate && m->format == import::MappedWav::Format::f32 && m->channels <= 2)
        return in_place(std::move(*m), nullptr);
    // A large file decoded whole takes many times its size: such files are
    // converted one at a time, so that a song of long files opened for the
    // first time holds one of them decoded at most.
    static std::mutex one_large;
    std::unique_lock<std::mutex> turn(one_large, std::defer_lock);
    if (st.st_size > (off_t{16} << 20)) turn.lock();
    Decoded d = decode_audio(path, rate, cap);
    if (!d.audio || d.audio->empty()) return d;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!write_wav_float(copy, d.audio->channels, rate).empty()) return d;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string other = e.path().filename().string();
        if (other == name || other.rfind(prefix, 0) != 0 || e.path().extension() != ".wav") continue;
        fs::remove(e.path(), ec);
        fs::remove(peak_file::path_for(peak_dir, e.path().string()), ec);
    }
    auto m = import::map_wav(copy, kAudioFileCap, false);
    if (!m || m->rate != rate || m->frames != d.audio->frames()) return d;
    return in_place(std::move(*m), d.audio.get());
}

}  // namespace

Decoded read_audio_in_place(const std::string& path, std::uint32_t rate, std::uintmax_t cap, bool peaks,
                            const std::string& peak_dir, const std::string& convert_dir) {
    // With peak files the pages are read as they are played, not all now.
    auto m = import::map_wav(path, cap, peak_dir.empty());
    if (!m || m->rate != rate) {
        if (peaks && !peak_dir.empty() && !convert_dir.empty()) return converted(path, rate, cap, convert_dir, peak_dir);
        return decode_audio(path, rate, cap);
    }
    auto pcm = pcm_of(std::move(*m));
    std::string name = std::filesystem::path(path).stem().string();
    if (peaks && !peak_dir.empty()) return with_peak_file(path, rate, peak_dir, std::move(name), std::move(pcm));
    if (peaks) return Decoded{std::make_shared<const model::Audio>(model::Audio::in_place(std::move(name), std::move(pcm))), {}};
    auto audio = std::make_shared<model::Audio>();
    audio->name = std::move(name);
    audio->pcm = std::move(pcm);
    return Decoded{std::move(audio), {}};
}

namespace {

// Reads one byte of every page of the files read in place, on threads of
// its own, in the order a song plays them: a slice of time of every file,
// then the next. Where the system runs under a hypervisor that fills its
// own page tables on a page's first read, that first read costs far more
// than the ones after it; this way it is paid beside the render, ahead of
// it, rather than in it. Whatever it has not reached yet the render simply
// reads itself. Held by every audio it warms, so that the files stay mapped
// while it runs; the last holder stops it and waits for it.
class Warmer {
public:
    explicit Warmer(std::vector<model::AudioRef> audio) : audio_(std::move(audio)) {
        constexpr std::size_t threads = 2;
        for (std::size_t t = 0; t < threads && t < audio_.size(); ++t) {
            try {
                threads_.emplace_back([this, t] { run(t, threads); });
            } catch (const std::system_error&) {
                break;  // the render reads the pages itself
            }
        }
    }
    ~Warmer() {
        stop_.store(true, std::memory_order_relaxed);
        for (auto& t : threads_) t.join();
    }
    Warmer(const Warmer&) = delete;
    Warmer& operator=(const Warmer&) = delete;

private:
    // Thread t of n takes every n-th file.
    void run(std::size_t t, std::size_t n) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        constexpr std::size_t slice = 4096;  // frames of each file per turn
        std::size_t longest = 0;
        for (const auto& a : audio_) longest = std::max(longest, a->pcm->frames);
        for (std::size_t from = 0; from < longest; from += slice) {
            for (std::size_t k = t; k < audio_.size(); k += n) {
                if (stop_.load(std::memory_order_relaxed)) return;
                const model::Pcm& pcm = *audio_[k]->pcm;
                if (from >= pcm.frames) continue;
                const volatile unsigned char* p = pcm.data + from * pcm.stride;
                const std::size_t bytes = (std::min(pcm.frames, from + slice) - from) * pcm.stride;
                for (std::size_t at = 0; at < bytes; at += page) (void)p[at];
                (void)p[bytes - 1];
            }
        }
    }
    std::vector<model::AudioRef> audio_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Gives the audio read in place one warmer, held by each of them.
void warm(std::vector<Decoded>& out) {
    std::vector<model::AudioRef> kept;
    for (const auto& d : out)
        if (d.audio && d.audio->pcm && !d.audio->empty() &&
            std::find(kept.begin(), kept.end(), d.audio) == kept.end())
            kept.push_back(d.audio);
    if (kept.empty()) return;
    const auto warmer = std::make_shared<const Warmer>(kept);
    std::vector<std::pair<model::AudioRef, model::AudioRef>> held;  // (as read, held by the warmer)
    for (const auto& a : kept) {
        auto pcm = std::make_shared<model::Pcm>(*a->pcm);
        // The mapping stays held by the warmer's own copy of the audio.
        pcm->keep = warmer;
        auto audio = std::make_shared<model::Audio>(*a);
        audio->pcm = std::move(pcm);
        held.emplace_back(a, std::move(audio));
    }
    for (auto& d : out)
        for (const auto& [from, to] : held)
            if (d.audio == from) d.audio = to;
}

}  // namespace

std::vector<Decoded> decode_audio_all(const std::vector<std::string>& paths, std::uint32_t rate, std::uintmax_t cap,
                                      const std::vector<bool>& in_place, bool peaks, const std::string& peak_dir,
                                      const std::string& convert_dir) {
    std::vector<Decoded> out(paths.size());
    // The first place of each distinct path; later places share its result.
    std::vector<std::size_t> first(paths.size());
    std::vector<std::size_t> distinct;
    // Whether each first place is read in place: only when every place of its path may be.
    std::vector<bool> keep(paths.size(), false);
    {
        std::unordered_map<std::string, std::size_t> seen;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const auto [it, fresh] = seen.emplace(paths[i], i);
            first[i] = it->second;
            if (fresh) distinct.push_back(i);
            const bool may = i < in_place.size() && in_place[i];
            keep[first[i]] = fresh ? may : keep[first[i]] && may;
        }
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (;;) {
            const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= distinct.size()) return;
            const std::size_t i = distinct[k];
            try {
                out[i] = keep[i] ? read_audio_in_place(paths[i], rate, cap, peaks, peak_dir, convert_dir) : decode_audio(paths[i], rate, cap);
            } catch (const std::bad_alloc&) {
                out[i] = Decoded{nullptr, paths[i] + ": not enough memory to decode the file"};
            }
        }
    };
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t count = std::min<std::size_t>({processors, distinct.size(), 8});
    std::vector<std::thread> workers;
    for (std::size_t w = 1; w < count; ++w) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads that did start, and this one, do the rest
        }
    }
    work();
    for (auto& t : workers) t.join();
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (first[i] != i) out[i] = out[first[i]];
    if (!peaks) warm(out);
    return out;
}

std::vector<std::string> files_cut_short(const model::Project& p, std::uint64_t& seen, std::vector<const void*>& told) {
    std::vector<std::string> out;
    const std::uint64_t now = import::cut_count();
    if (now == seen) return out;
    seen = now;
    for (const auto& s : p.sources) {
        const auto it = p.decoded_audio.find(s.id);
        if (it == p.decoded_audio.end() || !it->second || !it->second->pcm) continue;
        const void* data = it->second->pcm->data;
        if (!import::changed_on_disk(data) || std::find(told.begin(), told.end(), data) != told.end()) continue;
        told.push_back(data);
        out.push_back(std::filesystem::path(s.path).filename().string());
    }
    return out;
}

std::string converted_folder(const std::string& project_path, const std::string& project_name) {
    return (std::filesystem::path(peak_file::folder(project_path, project_name)).parent_path() / "Converted").string();
}

bool is_audio(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const char* const known[] = {".wav", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".mp3",
                                        ".caf", ".w64", ".au", ".snd", ".opus", ".rf64"};
    return import::is_audio(path) || std::any_of(std::begin(known), std::end(known), [&](const char* k) { return ext == k; });
}

std::vector<float> mono(const model::Audio& a) {
    if (a.lanes() == 0) return {};
    if (a.lanes() == 1) return a.lists(0, a.frames())[0];
    std::vector<float> out(a.frames());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = 0.5f * (a.at(0, i) + a.at(1, i));
    return out;
}

}  // namespace app
