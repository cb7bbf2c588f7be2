// An export written as it renders: the converter and the file writers fed in
// pieces give what they give for the whole signal, to the bit, and a long
// export holds no more than a piece of its mix at a time.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

#include "export/job.hpp"
#include "export/writer.hpp"
#include "export_files.hpp"
#include "projects.hpp"
#include "sound/resample.hpp"

// The bytes the program holds from operator new, and the most it has held
// since the last reset: every thread's allocations count.
namespace live {
std::atomic<std::int64_t> bytes{0}, top{0};
void add(void* p) {
    if (!p) return;
    const auto now = bytes.fetch_add(std::int64_t(malloc_usable_size(p))) + std::int64_t(malloc_usable_size(p));
    for (auto t = top.load(); now > t && !top.compare_exchange_weak(t, now);) {
    }
}
void sub(void* p) {
    if (p) bytes.fetch_sub(std::int64_t(malloc_usable_size(p)));
}
void* get(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    add(p);
    return p;
}
void* get_aligned(std::size_t n, std::align_val_t a) {
    void* p = nullptr;
    if (posix_memalign(&p, std::max(sizeof(void*), std::size_t(a)), n ? n : 1) != 0) throw std::bad_alloc();
    add(p);
    return p;
}
void put(void* p) {
    sub(p);
    std::free(p);
}
}  // namespace live

void* operator new(std::size_t n) { return live::get(n); }
void* operator new[](std::size_t n) { return live::get(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return live::get(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return live::get_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return live::get_aligned(n, a); }
void operator delete(void* p) noexcept { live::put(p); }
void operator delete[](void* p) noexcept { live::put(p); }
void operator delete(void* p, std::size_t) noexcept { live::put(p); }
void operator delete[](void* p, std::size_t) noexcept { live::put(p); }
void operator delete(void* p, std::align_val_t) noexcept { live::put(p); }
void operator delete[](void* p, std::align_val_t) noexcept { live::put(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { live::put(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { live::put(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { live::put(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { live::put(p); }

using namespace exporter;
namespace fs = std::filesystem;

namespace {

// A loud, busy signal: a tone over full scale in places, and noise.
std::vector<float> busy(std::size_t n, double hz, std::uint32_t seed) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = float(1.1 * std::sin(double(i) * hz) + 0.02 * (double(seed >> 8) / 16777216.0 - 0.5));
    }
    return v;
}

// Cuts `n` into pieces of the listed sizes, over and over.
template <class F>
void in_pieces(std::size_t n, const std::vector<std::size_t>& sizes, F&& f) {
    for (std::size_t at = 0, i = 0; at < n; ++i) {
        const std::size_t k = std::min(sizes[i % sizes.size()], n - at);
        f(at, k);
        at += k;
    }
}

const std::vector<std::size_t> odd_pieces = {1, 511, 3, 70001, 4096, 2, 16384, 977};

}  // namespace

TEST(ResampleStream, PiecesGiveTheWholeConversionToTheBit) {
    struct Case {
        std::uint32_t from, to;
        std::size_t n;
    };
    // 44117 Hz has no common rate with 48000 Hz: its taps are interpolated.
    for (Case c : {Case{48000, 44100, 150001}, Case{44100, 48000, 100000}, Case{96000, 44100, 120000},
                   Case{48000, 96000, 50000}, Case{48000, 44117, 90000}, Case{48000, 48000, 1000}, Case{48000, 44100, 5},
                   Case{44100, 48000, 0}}) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + ", " + std::to_string(c.n));
        const auto x = busy(c.n, 0.013, 7);
        const auto whole = rate::resample(x, c.from, c.to);
        rate::Stream s(c.from, c.to, x.size());
        EXPECT_EQ(s.output_length(), whole.size());
        std::vector<float> got;
        in_pieces(x.size(), odd_pieces, [&](std::size_t at, std::size_t k) { s.push(x.data() + at, k, got); });
        ASSERT_EQ(got.size(), whole.size());
        if (!got.empty()) {
            EXPECT_EQ(std::memcmp(got.data(), whole.data(), got.size() * sizeof(float)), 0);
        }
    }
}

// Every format, depth, dither, rate and normalising the export offers:
// fed in odd pieces, the writer makes the file the whole signal makes, and
// the AIFF one is the container built from the whole quantised signal.
TEST(FileWriter, PiecesWriteTheFileTheWholeSignalWrites) {
    const auto dir = xt::scratch("pieces");
    const std::size_t n = 140003;
    const auto l = busy(n, 0.01, 1), r = busy(n, 0.027, 2);
    struct Case {
        Format f;
        std::uint16_t bits;
        Dither d;
        std::uint32_t rate;
        bool normalize;
    };
    std::vector<Case> cases;
    for (std::uint32_t rate : {0u, 44100u})
        for (bool norm : {false, true}) {
            for (Dither d : {Dither::Off, Dither::Tpdf, Dither::Shaped}) {
                cases.push_back({Format::Wav, 8, d, rate, norm});
                cases.push_back({Format::Wav, 16, d, rate, norm});
                cases.push_back({Format::Aiff, 24, d, rate, norm});
                cases.push_back({Format::Flac, 16, d, rate, norm});
            }
            cases.push_back({Format::Wav, 32, Dither::Off, rate, norm});
            cases.push_back({Format::Aiff, 16, Dither::Off, rate, norm});
            cases.push_back({Format::Flac, 24, Dither::Shaped, rate, norm});
            cases.push_back({Format::Mp3, 16, Dither::Off, rate, norm});
        }
    cases.push_back({Format::Mp3, 16, Dither::Off, 96000, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(extension(c.f)) + " " + std::to_string(c.bits) + " bits, dither " +
                     std::to_string(int(c.d)) + ", rate " + std::to_string(c.rate) + (c.normalize ? ", normalised" : ""));
        Prefs p;
        p.format = c.f;
        p.bits = c.bits;
        p.dither = c.d;
        p.rate = c.rate;
        p.mp3_kbps = 192;
        if (c.normalize) p.normalize = -1.5f;
        const auto whole = dir / "whole", pieces = dir / "pieces";
        ASSERT_EQ(write_file(whole.string(), l, r, 48000, p), "");
        {
            FileWriter w(pieces.string(), n, 48000, p);
            in_pieces(n, odd_pieces, [&](std::size_t at, std::size_t k) {
                ASSERT_EQ(w.push(l.data() + at, r.data() + at, k), "");
            });
            ASSERT_EQ(w.finish(), "");
        }
        const auto a = tf::read_file(whole), b = tf::read_file(pieces);
        ASSERT_GT(a.size(), 1000u);
        EXPECT_TRUE(a == b) << a.size() << " and " << b.size() << " bytes";
        if (c.f == Format::Aiff && c.rate == 0 && !c.normalize) {
            const auto ref = aiff_bytes(quantise(l, r, c.bits, c.d), c.bits, 48000);
            EXPECT_TRUE(std::string(ref.begin(), ref.end()) == a);
        }
    }
    // Only the two files: no unscaled copy is left beside them.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
}

// A writer dropped before it finishes, or told fewer frames than it was
// promised, leaves the target as it was.
TEST(FileWriter, AnUnfinishedFileNeverReachesItsName) {
    const auto dir = xt::scratch("unfinished");
    const auto l = busy(5000, 0.01, 1);
    for (Format f : {Format::Wav, Format::Aiff, Format::Flac, Format::Mp3}) {
        SCOPED_TRACE(extension(f));
        Prefs p;
        p.format = f;
        p.bits = 16;
        p.normalize = -1.0f;
        const auto target = dir / "song";
        {
            FileWriter w(target.string(), 10000, 48000, p);
            ASSERT_EQ(w.push(l.data(), l.data(), l.size()), "");
        }
        FileWriter w(target.string(), 10000, 48000, p);
        ASSERT_EQ(w.push(l.data(), l.data(), l.size()), "");
        EXPECT_EQ(w.finish(), "the export ended after 5000 of its 10000 frames");
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

namespace {

// A song of `minutes` whose two short tones lie at its start and end.
model::Project long_song(int minutes) {
    const std::int64_t len = std::int64_t(minutes) * 60 * 48000;
    model::Project p = projects::tone(48000, 500.0, 0.5f, 24000, 0);
    const auto b = p.add_track();
    projects::clip(p, b, projects::source(p, {sig::sine(1500, 48000, 24000, 0.25)}), len - 24000);
    return p;
}

// Runs the export into `folder`; `grew` is the most memory it held at once
// beyond what was held before.
auto run_measured(exporter::Run r, const fs::path& folder, std::int64_t& grew) {
    r.prefs.folder = folder.string();
    const auto before = live::bytes.load();
    live::top.store(before);
    auto res = run(std::move(r));
    grew = live::top.load() - before;
    return res;
}

}  // namespace

// Three minutes of mix more would be 69 MB more as two float lists: the
// export holds the same few pieces of it whatever the song's length, with
// normalising and rate conversion too.
TEST(ExportRun, ALongMixIsWrittenInBoundedMemory) {
    const auto dir = xt::scratch("long");
    for (Format f : {Format::Flac, Format::Wav}) {
        SCOPED_TRACE(extension(f));
        std::int64_t grew[2] = {};
        for (int minutes : {1, 4}) {
            exporter::Run r{long_song(minutes), "Long", {}, {}, 0, minutes * 60 * 48000, false, nullptr};
            r.prefs.what = What::Mix;
            r.prefs.format = f;
            r.prefs.bits = 24;
            r.prefs.normalize = -1.0f;
            if (f == Format::Wav) r.prefs.rate = 44100;
            const auto res = run_measured(std::move(r), dir, grew[minutes > 1]);
            ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(res)) << std::get<std::string>(res);
            SF_INFO info;
            ASSERT_NE(sf_close(sf_open((dir / ("Long." + std::string(extension(f)))).c_str(), SFM_READ, &info)), -1);
            EXPECT_EQ(info.frames, minutes * 60 * (f == Format::Wav ? 44100 : 48000));
        }
        EXPECT_LT(std::abs(grew[1] - grew[0]), 4 << 20) << grew[0] << " bytes for one minute, " << grew[1] << " for four";
    }
}

// Stopped while its mix is being written, an export leaves nothing: the
// file it had begun is gone with its unscaled copy.
TEST(ExportRun, StoppedHalfWayTheMixLeavesNoFile) {
    for (bool norm : {false, true}) {
        SCOPED_TRACE(norm);
        const auto dir = xt::scratch("halfway");
        exporter::Run r{long_song(4), "Long", {}, {}, 0, 4 * 60 * 48000, false, std::make_shared<Progress>()};
        r.prefs.what = What::Mix;
        r.prefs.format = Format::Flac;
        r.prefs.bits = 16;
        if (norm) r.prefs.normalize = -1.0f;
        r.prefs.folder = dir.string();
        auto progress = r.progress;
        std::atomic<bool> over{false};
        std::thread stopper([&] {
            // once a part of the file is on disk
            while (progress->done.load() < 0.2f && !over.load()) std::this_thread::yield();
            progress->cancel.store(true);
        });
        const auto res = run(std::move(r));
        over.store(true);
        stopper.join();
        ASSERT_TRUE(std::holds_alternative<std::string>(res));
        EXPECT_EQ(std::get<std::string>(res), CANCELLED);
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

// The stems of a long song are written as they render, like the mix: each
// stem file holds the whole range, and three minutes more hold no more
// memory.
TEST(ExportRun, LongStemsAreWrittenInBoundedMemory) {
    const auto dir = xt::scratch("long_stems");
    std::int64_t grew[2] = {};
    for (int minutes : {1, 4}) {
        model::Project song = long_song(minutes);
        const auto stems = stem_list(song, {song.tracks[0].id, song.tracks[1].id});
        exporter::Run r{std::move(song), "Long", stems, {}, 0, minutes * 60 * 48000, false, nullptr};
        r.prefs.what = What::Stems;
        r.prefs.format = Format::Flac;
        r.prefs.bits = 24;
        r.prefs.normalize = -1.0f;
        const auto res = run_measured(std::move(r), dir, grew[minutes > 1]);
        ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(res)) << std::get<std::string>(res);
        const auto& files = std::get<std::vector<std::string>>(res);
        ASSERT_EQ(files.size(), 2u);
        for (const auto& f : files) {
            SF_INFO info{};
            SNDFILE* s = sf_open(f.c_str(), SFM_READ, &info);
            ASSERT_NE(s, nullptr) << f;
            sf_close(s);
            EXPECT_EQ(info.frames, minutes * 60 * 48000) << f;
        }
    }
    EXPECT_LT(std::abs(grew[1] - grew[0]), 4 << 20) << grew[0] << " bytes for one minute, " << grew[1] << " for four";
}
