#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <thread>
#include <cstring>
#include <fstream>

#include "app/app.hpp"
#include "fx/eq/eq.hpp"
#include "fx/space/nebulo.hpp"
#include "json/codec.hpp"
#include "instruments/common/instrument.hpp"
#include "null_app.hpp"
#include "spectrum.hpp"
#include "wait_for.hpp"
#include "support/project_setup.hpp"

using namespace std::chrono_literals;
using platform::audio::NullHost;
namespace fs = std::filesystem;

using Scope = nullapp::Scope;

TEST(App, StartsOnTheNullDeviceAndPlaysAndStops) {
    Scope s;
    app::App a(s.options());
    ASSERT_TRUE(a.audio) << a.output_error.value_or("");
    EXPECT_EQ(a.output_device_name(), std::optional<std::string>("Null"));
    a.locator = 4800;
    a.settings.play_from_locator = true;
    a.toggle_play();
    EXPECT_TRUE(a.shared->playing.load());
    s.host->step(10);
    EXPECT_GT(a.shared->position.load(), 4800);
    a.stop();
    EXPECT_FALSE(a.shared->playing.load());
    EXPECT_EQ(a.shared->seek.load(), 4800) << "a stop returns to where play started";
    a.stop();
    EXPECT_EQ(a.shared->seek.load(), 0);
    EXPECT_EQ(a.locator, 0);

    a.toggle_record();
    EXPECT_EQ(a.status, "Arm a track to record (the R button in its header)");
    EXPECT_FALSE(a.recording);
}

TEST(App, NoDeviceAtAllIsSaidPlainly) {
    Scope s;
    s.host->set_devices({});
    app::App a(s.options());
    EXPECT_FALSE(a.audio);
    EXPECT_EQ(a.output_error, std::optional<std::string>("No audio output found"));
    EXPECT_FALSE(a.output_device_name());
    a.ensure_input();
    EXPECT_EQ(a.input_error, std::optional<std::string>("No audio input found"));
}

namespace {

// Arms the selected track, waits for the input to open and starts recording;
// then steps the stepped host one buffer at a time until the take has its
// start (input and output run on threads of their own, and until the output
// has played the clock cannot place input buffers). The buffers stepped.
std::size_t record_until_the_take_starts(Scope& s, app::App& a) {
    a.toggle_arm(0, false);
    EXPECT_TRUE(wait_for(
        [&] {
            a.update();
            return a.input.has_value() || a.input_error.has_value();
        },
        3000ms, 2ms));
    EXPECT_TRUE(a.input) << a.input_error.value_or("");
    a.toggle_record();
    std::size_t done = 0;
    while (a.recorder->start.load() == record::NO_START && done < 1000) {
        s.host->step(1);
        s.host->take_output();
        ++done;
    }
    EXPECT_NE(a.recorder->start.load(), record::NO_START);
    return done;
}

}  // namespace

// A take longer than the recorder's first two minutes of room is kept whole:
// the frame loop tops the room up while the recording runs.
TEST(App, ATakeOfSeveralMinutesIsNotCut) {
    Scope s;
    // The input hears a ramp that counts frames, so every sample says where it was.
    s.host->set_source([](float* b, std::size_t frames, std::size_t ch, std::uint64_t first) {
        for (std::size_t i = 0; i < frames; ++i)
            for (std::size_t c = 0; c < ch; ++c) b[i * ch + c] = float((first + i) % 48000) / 48000.0f;
    });
    app::App a(s.options());
    ASSERT_TRUE(a.audio);
    const auto t = setup::project(a).add_track();
    setup::project(a).track(t)->name = "Voice/Lead";
    a.selected_track = t;
    std::size_t done = record_until_the_take_starts(s, a);
    ASSERT_TRUE(a.recording);
    EXPECT_EQ(a.status, "Recording\u2026");
    ASSERT_NE(a.recorder->start.load(), record::NO_START);
    const std::size_t seconds = 200;                 // past the 120 s reserve
    const std::size_t buffers = seconds * 48000 / 256;
    while (done < buffers) {
        const std::size_t n = std::min<std::size_t>(2000, buffers - done);  // about ten seconds
        s.host->step(n);
        s.host->take_output();
        a.update();
        done += n;
    }
    EXPECT_EQ(a.recorder->dropped.load(), 0u);
    a.stop();
    EXPECT_FALSE(a.recording);
    ASSERT_EQ(a.selected_clips.size(), 1u) << a.status;
    const auto* track = a.project.track(t);
    ASSERT_EQ(track->clips.size(), 1u);
    const auto& clip = track->clips[0];
    EXPECT_GE(clip.len, std::int64_t(seconds - 1) * 48000) << "the whole take, not two minutes of it";
    const auto& audio = a.project.decoded_audio.at(clip.source);
    ASSERT_EQ(audio->frames(), std::size_t(clip.len));
    // The end of the take holds the ramp, in order.
    const auto& ch = audio->channels[0];
    const std::size_t k = ch.size() - 1000;
    EXPECT_NEAR(std::fmod(ch[k + 1] - ch[k] + 1.0f, 1.0f), 1.0f / 48000.0f, 1e-5f);
    EXPECT_GT(ch[k] + ch[k + 500], 0.0f);
    const auto wav = fs::path(a.recordings_dir());
    ASSERT_TRUE(fs::exists(wav));
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(wav)) {
        ++files;
        EXPECT_EQ(e.path().filename().string().rfind("Voice-Lead ", 0), 0u) << e.path();
        EXPECT_EQ(fs::file_size(e.path()), 68 + std::size_t(clip.len) * 4) << "one channel of floats and its header";
    }
    EXPECT_EQ(files, 1u);
}

// A take from an input at another rate than the song's is converted without
// aliasing: a 19 kHz tone from a 44.1 kHz input keeps its level in the 48 kHz
// song, with nothing else in its spectrum. The tone sits on a bin of the
// measuring FFT, so that its level reads exactly.
TEST(App, ATakeFromAnInputAtAnotherRateIsConvertedCleanly) {
    Scope s("app-rate");
    using platform::audio::Device;
    s.host->set_devices({Device{"Out", 48000, 2, 0, 1}, Device{"Mic", 44100, 0, 1, 2}});
    constexpr std::size_t n = 32768, from = 8192;
    constexpr double hz = 12971.0 * 48000.0 / double(n), amp = 0.5;
    s.host->set_source([](float* b, std::size_t frames, std::size_t ch, std::uint64_t first) {
        for (std::size_t i = 0; i < frames; ++i)
            for (std::size_t c = 0; c < ch; ++c)
                b[i * ch + c] = float(amp * std::sin(2.0 * M_PI * hz * double(first + i) / 44100.0));
    });
    app::App a(s.options());
    ASSERT_TRUE(a.audio);
    const auto t = setup::project(a).add_track();
    a.selected_track = t;
    record_until_the_take_starts(s, a);
    ASSERT_NE(a.recorder->start.load(), record::NO_START);
    s.host->step(400);  // about two seconds
    s.host->take_output();
    a.update();
    a.stop();
    const auto* track = a.project.track(t);
    ASSERT_EQ(track->clips.size(), 1u) << a.status;
    const auto& ch = a.project.decoded_audio.at(track->clips[0].source)->channels[0];
    ASSERT_GE(ch.size(), from + n);
    const auto m = spectrum::magnitudes(ch, from, n);
    const auto bin = static_cast<std::size_t>(std::llround(hz * double(n) / 48000.0));
    double peak = 0;
    for (std::size_t k = bin - 3; k <= bin + 3; ++k) peak = std::max(peak, m[k]);
    EXPECT_NEAR(20.0 * std::log10(peak / amp), 0.0, 0.1) << "the tone keeps its level";
    EXPECT_LT(spectrum::worst_spur_db(m, hz, 48000.0, n, amp), -90.0) << "nothing else is heard";
}

TEST(App, WavFilesAreFloatExtensible) {
    Scope s;
    const auto p = (s.dir / "x.wav").string();
    ASSERT_EQ(app::write_wav(p, {{0.5f, -0.25f}, {1.0f, 0.0f}}, 2, 44100), "");
    std::ifstream f(p, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(b.size(), 68u + 16u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(b[4] | b[5] << 8, 68 + 16 - 8);
    EXPECT_EQ(b[20] | b[21] << 8, 0xFFFE);
    EXPECT_EQ(b[22], 2);
    EXPECT_EQ(b[24] | b[25] << 8 | b[26] << 16, 44100);
    EXPECT_EQ(b[40], 3) << "channel mask of two channels";
    float v[4];
    std::memcpy(v, b.data() + 68, 16);
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], 1.0f);
    EXPECT_EQ(v[2], -0.25f);
    EXPECT_EQ(app::write_wav((s.dir / "no/such/dir/x.wav").string(), {{0.0f}}, 1, 48000), "No such file or directory");
}

// A recording written on a full disk leaves no half file: a take's file
// appears only once whole, and a file already at its name stays as it was.
TEST(App, AFailedRecordingWriteLeavesNoHalfFile) {
    Scope s;
    const std::vector<std::vector<float>> take(2, std::vector<float>(48000, 0.25f));
    // In a child whose files may not grow past 4 KiB, as on a full disk.
    auto write_full = [&](const std::string& path) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(10);
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit rl{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            ::_exit(app::write_wav(path, take, 2, 48000).empty() ? 1 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    };
    const auto dir = s.dir / "Recordings";
    fs::create_directories(dir);
    const auto fresh = (dir / "Audio 1 1-1.wav").string();
    const auto kept = (dir / "Audio 1 2-1.wav").string();
    {
        std::ofstream(kept) << "the old take";
    }
    for (const auto& path : {fresh, kept}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(write_full(path), 0) << "the write did not fail on a full disk";
    }
    EXPECT_FALSE(fs::exists(fresh)) << "a half file was left at the take's name";
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).substr(0, 64), "the old take");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Audio 1 2-1.wav"}) << "a temporary file was left behind";
    // A whole write replaces the old file.
    ASSERT_EQ(app::write_wav(kept, take, 2, 48000), "");
    EXPECT_EQ(fs::file_size(kept), 68u + 48000u * 2u * 4u);
}

// Effect states are built when an insert's kind is new, not while a drag
// holds the pointer over a running one; instrument states only when their
// key changes, not for every parameter.
TEST(App, EffectAndInstrumentStatesFollowTheirKeys) {
    Scope s;
    app::App a(s.options());
    ASSERT_TRUE(a.audio);
    const auto t = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    model::Track& tr = *setup::project(a).track(t);
    tr.ch.inserts.push_back({setup::project(a).next_id++, true, insert::Fx{nebulo::Nebulo{}}, ""});
    const auto slot = tr.ch.inserts.back().id;
    setup::commit(a);
    a.update({}, true);
    ASSERT_TRUE(a.fx_keys.count(slot)) << "a new insert is built at once, even during a drag";
    EXPECT_EQ(a.fx_keys[slot].rfind("Nebulo|48000|", 0), 0u);
    ASSERT_TRUE(a.inst_keys.count(t));
    const std::string inst_key = a.inst_keys[t];

    std::string eq_text;
    ASSERT_TRUE(json::write_document(eq_text, eq::Eq::defaults(), false));
    ASSERT_EQ(json::read_document("{\"Eq\":" + eq_text + "}", setup::project(a).track(t)->ch.inserts[0].fx), "");
    setup::commit(a);
    a.update({}, true);
    EXPECT_EQ(a.fx_keys[slot].rfind("Nebulo|", 0), 0u) << "not rebuilt while the pointer is held";
    a.update({}, false);
    EXPECT_EQ(a.fx_keys[slot].rfind("Eq|48000|", 0), 0u) << "rebuilt once the pointer is let go";

    setup::project(a).track(t)->instrument = instrument::Instrument::of(synth::SynthParams{});
    setup::commit(a);
    a.update();
    EXPECT_EQ(a.inst_keys[t], inst_key) << "another patch of the same kind keeps the running state";
    a.start_audio(app::pick_output(std::nullopt));
    EXPECT_EQ(a.fx_keys.size(), 1u) << "a new engine gets every state at once";
    EXPECT_EQ(a.inst_keys.size(), 1u);
    s.host->step(2);
}

// Held meter peaks: taken once from the engine, then decaying; slots past the
// engine's 512 stay at zero.
TEST(App, MeterPeaksDecayAndGrowWithTheProject) {
    Scope s;
    app::App::Options o = s.options();
    o.start_audio = false;
    app::App a(std::move(o));
    for (int i = 0; i < 600; ++i) setup::project(a).add_track();
    a.shared->meters[3][0].store(0.8f);
    a.shared->meters[3][1].store(0.4f);
    a.pull_meters(0.1);
    ASSERT_GE(a.node_peaks.size(), a.project.tracks.size() + 1);
    EXPECT_FLOAT_EQ(a.node_peaks[3].first, 0.8f);
    EXPECT_EQ(a.shared->meters[3][0].load(), 0.0f) << "the cell is taken and reset";
    a.pull_meters(0.2);
    EXPECT_NEAR(a.node_peaks[3].first, 0.8 * std::exp(-0.7), 1e-5);
    EXPECT_NEAR(a.node_peaks[3].second, 0.4 * std::exp(-0.7), 1e-5);
    a.pull_meters(10.0);  // a long gap decays by a quarter second at most
    EXPECT_NEAR(a.node_peaks[3].first, 0.8 * std::exp(-0.7) * std::exp(-7 * 0.25), 1e-5);
    EXPECT_EQ(a.node_peaks[550].first, 0.0f);
}

TEST(App, AClipSelectionThatBeginsEndsTheTrackSelection) {
    Scope s;
    app::App::Options o = s.options();
    o.start_audio = false;
    app::App a(std::move(o));
    a.selected_tracks = {1, 2};
    a.selected_clips = {5};
    a.hand_over_selection(true);
    EXPECT_EQ(a.selected_tracks.size(), 2u) << "Shift or the command key keeps the tracks";
    a.selected_clips.clear();
    a.hand_over_selection(false);
    a.selected_clips = {5};
    a.hand_over_selection(false);
    EXPECT_TRUE(a.selected_tracks.empty());
    a.selected_tracks = {3};
    a.selected_clips = {5, 6};
    a.hand_over_selection(false);
    EXPECT_EQ(a.selected_tracks.size(), 1u) << "only when the clip selection begins";
}

// Tracks a view asks to delete go at the next frame, as one undoable edit.
TEST(App, PendingDeletesGoAtTheNextFrame) {
    Scope s;
    app::App::Options o = s.options();
    o.start_audio = false;
    app::App a(std::move(o));
    for (int i = 0; i < 4; ++i) setup::project(a).add_track();
    setup::commit(a);
    ASSERT_EQ(a.project.tracks.size(), 4u);
    const auto second = a.project.tracks[1].id, third = a.project.tracks[2].id;
    a.pending_deletes = {second, third};
    a.frame_start();
    EXPECT_TRUE(a.pending_deletes.empty());
    ASSERT_EQ(a.project.tracks.size(), 2u);
    EXPECT_EQ(a.project.track(second), nullptr);
    EXPECT_EQ(a.project.track(third), nullptr);
    EXPECT_TRUE(a.edit(app::Edit::Undo));
    EXPECT_EQ(a.project.tracks.size(), 4u) << "both come back with one undo";
    a.frame_start();
    EXPECT_EQ(a.project.tracks.size(), 4u) << "nothing pending: nothing deleted";
}
