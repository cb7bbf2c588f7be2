// The File menu's windows under the pointer and the keyboard, with our own
// file chooser: a new song saved under a typed name and opened again, save
// as with the replace question, three audio files imported, exports in each
// format with their options (the files decode to the song's tone), a
// stopped export that leaves nothing, and the bounce window. Driven frame by
// frame through the toolkit, as the shell drives it; every target is found
// where the frame drew it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <optional>

#include "app/demo.hpp"
#include "app/start.hpp"
#include "instruments/briskbeat/params.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/params.hpp"
#include "null_app.hpp"
#include "projects.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/arrange/toolbar.hpp"
#include "ui/dialogs/files.hpp"
#include "ui/prefs/io.hpp"
#include "ui/dialogs/sampling.hpp"
#include "ui/dialogs/stem_split.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/menus.hpp"
#include "support/env.hpp"
#include "support/project_setup.hpp"

namespace fs = std::filesystem;
namespace files_view {

using ui::files::Windows;

constexpr double PI = 3.14159265358979323846;

// The instrument kind whose long label holds `part`, or none.
const app::KindEntry* kind_named(const char* part) {
    for (const auto& k : app::instrument_kinds())
        if (k.long_label.find(part) != std::string::npos) return &k;
    return nullptr;
}


struct Screen : screen::Rig {
    nullapp::Scope scope{"files-view"};
    std::unique_ptr<app::App> a;
    std::shared_ptr<Windows> w = std::make_shared<Windows>();

    Screen() {
        a = std::make_unique<app::App>(scope.quiet());
        w->use_portal = false;
        ui::files::install(*a, w);
    }
    void frame(const std::string& typed = {}, std::vector<int> keys = {}) {
        const gui::Input in = input();
        keys_down(typed, keys);
        kit.new_frame(in, 1.0 / 60);
        ui::files::draw(*a, *w, kit, TH);
        kit.render();
        keys_up(keys);
        a->take_jobs();
    }
    void click(const std::string& label, std::uint8_t with = 0) {
        click_label(label, [&] { frame(); }, with);
    }
    void double_click(const std::string& label) {
        click(label);
        down = true;
        frame();
        down = false;
        frame();
    }
    void type_into(const std::string& field, const std::string& text) {
        Rig::type_into(field, text, [&](const std::string& typed, std::vector<int> keys) { frame(typed, keys); });
    }
    // Frames until the workers' jobs are applied and the export is done.
    void settle() {
        for (int i = 0; i < 6000 && (a->loading > 0 || w->exporting); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frame();
        }
        ASSERT_EQ(a->loading, 0u) << "a job never came back";
        ASSERT_FALSE(w->exporting) << "the export never ended";
    }
};

// A 2-second 440 Hz tone at 0.5, mono, as a float WAV.
fs::path tone_file(const fs::path& dir, const std::string& name, double hz = 440, double seconds = 2) {
    std::vector<float> s(std::size_t(48000 * seconds));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = float(0.5 * std::sin(2 * PI * hz * double(i) / 48000));
    fs::create_directories(dir);
    const fs::path p = dir / name;
    EXPECT_EQ(app::write_wav(p.string(), {s}, 1, 48000), "");
    return p;
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Decodes a file through ffmpeg: left channel samples at the file's rate.
std::vector<float> decode(const fs::path& file, const fs::path& scratch) {
    const fs::path raw = scratch / "decoded.f32";
    const std::string cmd = "ffmpeg -v error -y -i '" + file.string() + "' -af 'pan=mono|c0=c0' -f f32le -acodec pcm_f32le '" + raw.string() +
                            "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> v(b.size() / 4);
    if (!v.empty()) std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

std::string probe(const fs::path& file, const std::string& entry) {
    const std::string cmd = "ffprobe -v error -select_streams a:0 -show_entries stream=" + entry +
                            " -of default=nw=1:nk=1 '" + file.string() + "' 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char b[256];
        while (std::fgets(b, sizeof b, p)) out += b;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(FilesView, ANewSongIsSavedUnderATypedNameAndOpensAgain) {
    Screen s;
    s.a->edit(app::Edit::Save);  // no file yet: the save chooser opens
    s.frame();
    ASSERT_TRUE(s.w->pending && s.w->pending->own);
    EXPECT_EQ(s.w->pending->own->typed, "Untitled.tdl");
    s.type_into("fc-name", "My Song");
    const fs::path saved = fs::path(start::songs_dir()) / "My Song.tdl";
    EXPECT_FALSE(s.w->pending) << s.w->pending->own->message();
    EXPECT_TRUE(fs::is_regular_file(saved));
    ASSERT_TRUE(s.a->project_path);
    EXPECT_EQ(*s.a->project_path, saved.string());
    EXPECT_EQ(s.a->project.name, "My Song");

    // Save now writes the same file without asking
    s.a->session.new_project();
    setup::project(*s.a).name = "Other";
    s.a->edit(app::Edit::Save);
    EXPECT_TRUE(s.w->pending) << "a song without a file asks where to go";
    s.click("Cancel");
    EXPECT_FALSE(s.w->pending);
    EXPECT_FALSE(s.a->project_path);

    // Open: the songs folder lists it; a double click opens it
    s.a->edit(app::Edit::Open);
    s.frame();
    ASSERT_TRUE(s.w->pending && s.w->pending->own);
    EXPECT_EQ(s.w->pending->own->folder(), start::songs_dir());
    s.double_click("My Song.tdl");
    EXPECT_FALSE(s.w->pending);
    s.settle();
    ASSERT_TRUE(s.a->project_path);
    EXPECT_EQ(*s.a->project_path, saved.string());
    EXPECT_EQ(s.a->project.name, "My Song");
}

TEST(FilesView, SaveAsAsksBeforeReplacingAndCancelWritesNothing) {
    Screen s;
    const fs::path dir = s.scope.dir / "elsewhere";
    fs::create_directories(dir);
    std::ofstream(dir / "Taken.tdl") << "not a song";
    setup::project(*s.a).name = "First";
    s.a->edit(app::Edit::SaveAs);
    s.frame();
    // a folder typed in the name field opens it
    s.type_into("fc-name", dir.string());
    ASSERT_TRUE(s.w->pending);
    EXPECT_EQ(s.w->pending->own->folder(), dir.string());
    s.type_into("fc-name", "Taken");
    ASSERT_TRUE(s.w->pending) << "an existing file was replaced without asking";
    EXPECT_EQ(s.w->pending->own->message(), "Taken.tdl already exists. Save again to replace it.");
    EXPECT_EQ(std::ifstream(dir / "Taken.tdl").get(), 'n');
    s.click("Save");
    EXPECT_FALSE(s.w->pending);
    EXPECT_EQ(s.a->project_path.value_or(""), (dir / "Taken.tdl").string());
    EXPECT_NE(std::ifstream(dir / "Taken.tdl").get(), 'n');

    // a saved song's save as still starts in the songs folder, offering songs only
    s.a->edit(app::Edit::SaveAs);
    s.frame();
    ASSERT_TRUE(s.w->pending && s.w->pending->own);
    EXPECT_EQ(s.w->pending->own->folder(), start::songs_dir());
    ASSERT_EQ(s.w->pending->request.kinds.size(), 1u);
    EXPECT_EQ(s.w->pending->request.kinds[0].name, "Tundrel Studio Pro project");
    EXPECT_EQ(s.w->pending->request.kinds[0].extensions, std::vector<std::string>{"tdl"});
    s.type_into("fc-name", dir.string());
    s.type_into("fc-name", "Never");
    ASSERT_FALSE(s.w->pending);  // Enter saved it: another name, another file
    EXPECT_TRUE(fs::exists(dir / "Never.tdl"));
    // cancelled: nothing is written, the path and the name stay
    s.a->edit(app::Edit::SaveAs);
    s.frame();
    s.click("Cancel");
    EXPECT_EQ(s.a->project_path.value_or(""), (dir / "Never.tdl").string());
    EXPECT_EQ(s.a->project.name, "Never");
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
}

TEST(FilesView, ThreeAudioFilesAreImportedOntoNewTracks) {
    Screen s;
    const fs::path dir = s.scope.dir / "samples";
    for (const char* n : {"a.wav", "b.wav", "c.wav"}) tone_file(dir, n, 440, 0.5);
    std::ofstream(dir / "notes.txt") << "not audio";
    s.a->edit(app::Edit::ImportAudio);
    s.frame();
    s.type_into("fc-name", dir.string());
    ASSERT_TRUE(s.w->pending);
    // the type filter hides the text file
    std::vector<std::string> names;
    for (const auto& e : s.w->pending->own->listing()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    s.click("a.wav");
    s.click("c.wav", gui::Shift);
    EXPECT_EQ(s.w->pending->own->chosen().size(), 3u);
    s.click("Import");
    EXPECT_FALSE(s.w->pending);
    s.settle();
    ASSERT_EQ(s.a->project.tracks.size(), 3u) << s.a->status;
    for (const auto& t : s.a->project.tracks) EXPECT_EQ(t.clips.size(), 1u) << t.name;
}

// Import audio puts the files on successive tracks from the selected one
// (the first track when none is selected), at the locator; past the last
// track they make new ones.
TEST(FilesView, ImportedAudioStartsOnTheSelectedTrack) {
    struct Case {
        std::optional<std::size_t> selected;  // index of the selected track
        std::vector<std::size_t> clips;       // clips per track after the import
    };
    const Case cases[] = {{1, {0, 1, 1}}, {std::nullopt, {1, 1, 0}}, {2, {0, 0, 1, 1}}};
    for (const auto& c : cases) {
        Screen s;
        const fs::path dir = s.scope.dir / "samples";
        for (const char* n : {"a.wav", "b.wav"}) tone_file(dir, n, 440, 0.5);
        for (int i = 0; i < 3; ++i) setup::project(*s.a).add_track();
        setup::commit(*s.a);
        if (c.selected) s.a->selected_track = s.a->project.tracks[*c.selected].id;
        s.a->locator = 48000;
        s.a->edit(app::Edit::ImportAudio);
        s.frame();
        s.type_into("fc-name", dir.string());
        ASSERT_TRUE(s.w->pending);
        s.click("a.wav");
        s.click("b.wav", gui::Shift);
        s.click("Import");
        s.settle();
        const std::string what = c.selected ? "track " + std::to_string(*c.selected) + " selected" : "none selected";
        ASSERT_EQ(s.a->project.tracks.size(), c.clips.size()) << what << ": " << s.a->status;
        for (std::size_t i = 0; i < c.clips.size(); ++i) {
            ASSERT_EQ(s.a->project.tracks[i].clips.size(), c.clips[i]) << what << ", track " << i;
            if (c.clips[i]) EXPECT_EQ(s.a->project.tracks[i].clips[0].start, 48000) << what << ", track " << i;
        }
    }
}

// Each format with its own options, through the export window: the file is
// where the folder chooser said, of the format, depth and rate asked for,
// and decodes to the tone the song plays.
TEST(FilesView, ExportsDecodeToTheSongInEachFormat) {
    if (!have("ffmpeg") || !have("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    Screen s;
    const fs::path out = s.scope.dir / "exports";
    fs::create_directories(out);
    s.a->import_files({tone_file(s.scope.dir / "src", "tone.wav", 440, 1).string()}, 0, 0);
    s.settle();
    ASSERT_EQ(s.a->project.tracks.size(), 1u);
    setup::project(*s.a).name = "Tone Song";
    struct Case {
        const char* format;
        const char* option;  // a radio or box label clicked after the format
        const char* ext;
        const char* codec;
        const char* rate;
        bool toggle;     // "Peak to" clicked: the choice carries over from the export before
        bool normalize;  // what the export then does
    };
    const Case cases[] = {
        {"WAV", "16-bit", "wav", "pcm_s16le", "48000", false, false},
        {"AIFF", "24-bit", "aif", "pcm_s24be", "48000", true, true},
        {"FLAC", "16-bit", "flac", "flac", "48000", true, false},
        {"MP3", nullptr, "mp3", "mp3", "48000", false, false},
        {"WAV", "32-bit float", "wav", "pcm_f32le", "48000", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.option ? std::string(" ") + c.option : ""));
        for (const auto& e : fs::directory_iterator(out)) fs::remove(e.path());
        s.a->edit(app::Edit::Export);
        s.frame();
        s.click(c.format);
        if (c.option) s.click(c.option);
        if (c.toggle) s.click("Peak to");
        s.click("Choose…");
        ASSERT_TRUE(s.w->pending);
        // the first time the folder is typed; then the chooser starts in it
        if (&c == &cases[0]) s.type_into("fc-name", out.string());
        EXPECT_EQ(s.w->pending->own->folder(), out.string());
        s.click("Choose");
        ASSERT_FALSE(s.w->pending);
        ASSERT_TRUE(s.w->export_dialog);
        EXPECT_EQ(s.w->export_dialog->prefs.folder.value_or(""), out.string());
        EXPECT_EQ(s.w->export_dialog->prefs.normalize.has_value(), c.normalize);
        EXPECT_EQ(ui::files::export_summary(s.a->project, *s.w->export_dialog), "3.0 s \u00B7 1 file");
        s.click("Export");
        s.settle();
        const fs::path file = out / (std::string("Tone Song.") + c.ext);
        ASSERT_TRUE(fs::is_regular_file(file)) << s.a->status;
        EXPECT_EQ(s.a->status, "Exported " + file.string());
        EXPECT_EQ(probe(file, "codec_name"), c.codec);
        EXPECT_EQ(probe(file, "sample_rate"), c.rate);
        const auto v = decode(file, s.scope.dir);
        ASSERT_GT(v.size(), 48000u * 2);
        // the tone's second: level and pitch; normalised to -1 dBFS when asked
        double sum = 0, peak = 0;
        std::size_t crossings = 0;
        for (std::size_t i = 4800; i < 43200; ++i) {
            sum += double(v[i]) * v[i];
            peak = std::max(peak, double(std::fabs(v[i])));
            crossings += (v[i - 1] < 0) != (v[i] < 0);
        }
        const double rms = std::sqrt(sum / 38400);
        EXPECT_NEAR(crossings / 0.8 / 2, 440, 3);
        if (c.normalize) EXPECT_NEAR(20 * std::log10(peak), -1.0, 0.3);
        else EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.05);
        // the tail after the tone is quiet
        double tail = 0;
        for (std::size_t i = 52800; i < std::min<std::size_t>(v.size(), 96000); ++i) tail = std::max(tail, double(std::fabs(v[i])));
        EXPECT_LT(tail, 0.01);
        std::size_t files = 0;
        for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
        EXPECT_EQ(files, 1u) << "a temporary file was left";
    }
    // the choices are remembered for the next export
    ASSERT_TRUE(s.a->settings.export_prefs);
    EXPECT_EQ(s.a->settings.export_prefs->bits, 32);
}

TEST(FilesView, AStoppedExportAndACancelledWindowLeaveNoFile) {
    Screen s;
    const fs::path out = s.scope.dir / "exports";
    s.a->import_files({tone_file(s.scope.dir / "src", "tone.wav", 440, 1).string()}, 0, 0);
    s.settle();
    // the clip far into the song: a long render to stop
    setup::project(*s.a).tracks.front().clips.front().start = 48000 * 900;
    setup::project(*s.a).name = "Long";
    s.a->settings.export_prefs = exporter::Prefs{};
    s.a->settings.export_prefs->folder = out.string();
    for (const char* what : {"Full mix", "Mix and stems"}) {
        SCOPED_TRACE(what);
        s.a->edit(app::Edit::Export);
        s.frame();
        s.click(what);
        s.click("Export");
        ASSERT_TRUE(s.w->exporting);
        s.click("Stop");
        s.settle();
        EXPECT_EQ(s.a->status, "Export stopped: nothing was written");
        EXPECT_FALSE(fs::exists(out / "Long.wav"));
        EXPECT_FALSE(fs::exists(out / "Long stems"));
    }
    // Cancel in the window, or its close box in either form: no export starts
    for (const auto& [edit, closer] : std::vector<std::pair<app::Edit, const char*>>{
             {app::Edit::Export, "Cancel"},
             {app::Edit::Export, "export-window-close"},
             {app::Edit::ExportSoundCloud, "export-window-close"}}) {
        SCOPED_TRACE(closer);
        s.a->edit(edit);
        s.frame();
        ASSERT_TRUE(s.w->export_dialog);
        s.click(closer);
        EXPECT_FALSE(s.w->export_dialog);
        EXPECT_FALSE(s.w->exporting);
        EXPECT_EQ(s.a->loading, 0u);
        s.frame();
        EXPECT_FALSE(s.find("export-window-close")) << "the window is gone";
    }
    std::size_t files = 0;
    if (fs::exists(out))
        for (const auto& e : fs::recursive_directory_iterator(out)) files += e.is_regular_file();
    EXPECT_EQ(files, 0u);
}

TEST(FilesView, TheBounceWindowBouncesOrCancels) {
    Screen s;
    s.a->import_files({tone_file(s.scope.dir / "src", "tone.wav", 440, 1).string()}, 0, 0);
    s.settle();
    const std::uint64_t id = s.a->project.tracks.front().id;
    s.a->bounce_ids = {id};
    s.a->edit(app::Edit::Bounce);
    s.frame();
    // Cancel, or the close box: nothing is rendered
    for (const char* closer : {"Cancel", "bounce-window-close"}) {
        SCOPED_TRACE(closer);
        if (!s.w->bounce_request) {
            s.a->edit(app::Edit::Bounce);
            s.frame();
        }
        ASSERT_TRUE(s.w->bounce_request);
        s.click(closer);
        EXPECT_FALSE(s.w->bounce_request);
        s.settle();
        EXPECT_EQ(s.a->project.tracks.size(), 1u);
        EXPECT_EQ(s.a->loading, 0u);
        s.frame();
        EXPECT_FALSE(s.find("bounce-window-close")) << "the window is gone";
    }
    s.a->edit(app::Edit::Bounce);
    s.frame();
    EXPECT_TRUE(s.find("Bounce")) << "an offline bounce says Bounce";
    s.click("Mute the original");  // off: the original keeps playing
    s.click("Bounce");
    s.settle();
    ASSERT_EQ(s.a->project.tracks.size(), 2u) << s.a->status;
    EXPECT_FALSE(s.a->project.tracks.front().ch.mute);
}

TEST(FilesView, DrumNamesAndStemFoldersAreTold) {
    for (const auto& [name, drums] : std::vector<std::pair<const char*, bool>>{
             {"Breakbeat 01", true}, {"DRUM loop", true}, {"Heartbeat", true}, {"Kitchen", true}, {"Perc bus", true},
             {"Break down", true}, {"Song", false}, {"Breakdown", false}})
        EXPECT_EQ(ui::stem_split::looks_like_drums(name), drums) << name;
    Screen s;
    const fs::path rec = s.a->recordings_dir();
    fs::create_directories(rec / "Stems - My-Song");
    fs::create_directories(rec / "Stems - My-Song 2");
    EXPECT_EQ(ui::stem_split::folder_for(*s.a, " My/Song "), (rec / "Stems - My-Song 3").string());
}

// The split of a drum loop chosen through the File menu: with no tools the
// drums are told apart by their sound; Split needs something to make.
TEST(FilesView, ADrumLoopIsSplitFromTheFileMenu) {
    Screen s;
    s.w->stems.tools_root = (s.scope.dir / "no-tools").string();
    const fs::path loop = tone_file(s.scope.dir / "loops", "Breakbeat 01.wav", 80, 2);
    s.a->edit(app::Edit::SplitStems);
    s.frame();
    ASSERT_TRUE(s.w->pending);
    s.type_into("fc-name", loop.string());
    ASSERT_FALSE(s.w->pending);
    ASSERT_TRUE(s.w->stems.dialog);
    EXPECT_TRUE(s.w->stems.dialog->drums_only);
    EXPECT_EQ(s.w->stems.dialog->name, "Breakbeat 01");
    // nothing to make: Split does nothing
    s.click("Drums into a Padmora");
    ASSERT_TRUE(s.w->stems.dialog);
    EXPECT_FALSE(s.w->stems.dialog->kit);
    s.click("Split");
    EXPECT_FALSE(s.w->stems.running);
    EXPECT_TRUE(s.w->stems.dialog);
    s.click("Drums into a Padmora");
    s.click("Split");
    EXPECT_FALSE(s.w->stems.dialog);
    EXPECT_TRUE(s.w->stems.running);
    s.settle();
    EXPECT_FALSE(s.w->stems.running);
    EXPECT_NE(s.a->status.find("Breakbeat 01"), std::string::npos) << s.a->status;
    // Cancel closes the window and starts nothing
    ui::stem_split::open_path(*s.a, s.w->stems, loop.string());
    s.click("Cancel");
    EXPECT_FALSE(s.w->stems.dialog);
    EXPECT_FALSE(s.w->stems.running);
}

// Without the drum model its options stay in the window, dimmed: clicking
// them changes nothing, and the pad option stays under its guide line
// whether or not a kit is made.
TEST(FilesView, DrumModelOptionsAreDimmedWithoutTheModel) {
    Screen s;
    s.w->stems.tools_root = (s.scope.dir / "no-tools").string();
    const fs::path loop = tone_file(s.scope.dir / "loops", "Drum loop.wav", 80, 2);
    ui::stem_split::open_path(*s.a, s.w->stems, loop.string());
    s.frame();
    s.frame();
    ASSERT_TRUE(s.w->stems.dialog);
    ASSERT_TRUE(s.w->stems.dialog->drums_only);
    const bool tracks = s.w->stems.dialog->stem_tracks, separate = s.w->stems.dialog->separate_drums;
    for (const bool kit : {true, false}) {
        SCOPED_TRACE(kit ? "kit on" : "kit off");
        s.w->stems.dialog->kit = kit;
        s.frame();
        for (const char* label :
             {"Kick, snare, toms, hats and cymbals on their own tracks", "Separate kick, snare, toms, hats and cymbals first"}) {
            ASSERT_TRUE(s.find(label)) << label << " is not drawn";
            s.click(label);
            ASSERT_TRUE(s.w->stems.dialog);
        }
        EXPECT_EQ(s.w->stems.dialog->stem_tracks, tracks);
        EXPECT_EQ(s.w->stems.dialog->separate_drums, separate);
    }
    // a song: the stem tracks box works without the drum model
    s.click("A whole song");
    const bool before = s.w->stems.dialog->stem_tracks;
    s.click("Stem tracks");
    EXPECT_NE(s.w->stems.dialog->stem_tracks, before);
}

// Where the desktop's chooser cannot be asked (no session bus answers), the
// request ends at once as unavailable and our own chooser opens instead.
TEST(FilesView, WithoutTheDesktopsChooserOurOwnOpens) {
    Screen s;
    std::optional<testenv::Scoped> bus;
    bus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (s.scope.dir / "no-bus").string());
    s.w->use_portal = true;
    s.a->edit(app::Edit::Open);
    ASSERT_TRUE(s.w->pending);
    for (int i = 0; i < 2000 && s.w->pending && !s.w->pending->own; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s.frame();
    }
    bus.reset();
    ASSERT_TRUE(s.w->pending);
    EXPECT_TRUE(s.w->pending->own) << "no chooser of our own after the desktop's failed";
    EXPECT_EQ(s.w->pending->request.title, "Open a song");
}

// The impulse-response chooser offers those files only: one filter of the
// four formats the reverb and the cabinet read.
TEST(FilesView, TheImpulseChooserOffersImpulseResponsesOnly) {
    Screen s;
    s.a->edit(app::Edit::LoadImpulse);
    s.frame();
    ASSERT_TRUE(s.w->pending && s.w->pending->own);
    ASSERT_EQ(s.w->pending->request.kinds.size(), 1u);
    EXPECT_EQ(s.w->pending->request.kinds[0].name, "Impulse response");
    EXPECT_EQ(s.w->pending->request.kinds[0].extensions, (std::vector<std::string>{"wav", "aif", "aiff", "flac"}));
    s.click("Cancel");
    EXPECT_FALSE(s.w->pending);
}

// TDL_IMPORT imports its file onto a new track at the start.
TEST(FilesView, TheImportSwitchImportsOntoANewTrack) {
    Screen s;
    const fs::path f = tone_file(s.scope.dir / "src", "switch.wav", 440, 0.5);
    testenv::set("TDL_IMPORT", f.c_str(), 1);
    s.a->scripted_start();
    testenv::unset("TDL_IMPORT");
    s.settle();
    ASSERT_EQ(s.a->project.tracks.size(), 1u) << s.a->status;
    ASSERT_EQ(s.a->project.tracks.front().clips.size(), 1u);
    EXPECT_EQ(s.a->project.tracks.front().clips.front().start, 0);
}

// A file imported onto a Plyra track loads as its sample, onto a Padmora
// as the first empty pad of its grid; one undo step each.
TEST(SampleAndPattern, AFileOnASamplerTrackLoadsIntoIt) {
    Screen s;
    const fs::path f = tone_file(s.scope.dir / "src", "Clap.wav", 440, 0.25);
    for (const char* kind : {"Plyra", "Padmora"}) {
        SCOPED_TRACE(kind);
        const app::KindEntry* entry = nullptr;
        for (const auto& k : app::instrument_kinds())
            if (k.long_label.find(kind) != std::string::npos) entry = &k;
        ASSERT_NE(entry, nullptr);
        s.a->session.add_kind(*entry);
        const std::size_t row = s.a->project.tracks.size() - 1;
        const std::uint64_t id = s.a->project.tracks[row].id;
        const std::size_t steps = s.a->session.history.undo_list().size();
        s.a->import_files({f.string()}, row, 0);
        s.settle();
        EXPECT_EQ(s.a->status, "Loaded Clap");
        const model::Track* t = s.a->project.track(id);
        ASSERT_TRUE(t && t->instrument);
        EXPECT_TRUE(t->clips.empty()) << "the sample became a clip";
        std::optional<std::uint64_t> source;
        if (const auto* p = t->instrument->record<sampler::SamplerParams>()) source = p->source;
        if (const auto* k = t->instrument->record<sampler::KitParams>()) {
            ASSERT_EQ(s.a->selected_pad, std::optional<std::uint8_t>(36));
            source = k->pads[36].source;
            EXPECT_EQ(k->pads[36].name, "Clap");
        }
        ASSERT_TRUE(source);
        const model::Source* src = s.a->project.source(*source);
        ASSERT_NE(src, nullptr);
        EXPECT_EQ(src->path, f.string());
        EXPECT_EQ(s.a->session.history.undo_list().size(), steps + 1);
    }
}

// A drum pattern placed as a MIDI clip: on the row asked for when it plays
// an instrument, else on its own track, whose sequencer goes off.
TEST(SampleAndPattern, APatternIsPlacedWhereItCanPlay) {
    Screen s;
    const app::KindEntry* brisk = kind_named("Briskbeat");
    ASSERT_NE(brisk, nullptr);
    s.a->session.add_kind(*brisk);
    const std::uint64_t drums = s.a->project.tracks.back().id;
    setup::project(*s.a).track(drums)->instrument->edit<briskbeat::BriskParams>()->seq.on = true;
    s.a->new_audio_track();
    const std::vector<midi::Note> hits(3);
    // an audio track cannot play it: it lands on the drums
    s.a->place_pattern(drums, true, 1, -100, hits, 96000);
    const model::Track* t = s.a->project.track(drums);
    ASSERT_EQ(t->clips.size(), 1u);
    EXPECT_EQ(t->clips[0].name, "Briskbeat pattern");
    EXPECT_EQ(t->clips[0].start, 0);
    EXPECT_EQ(t->clips[0].len, 96000);
    ASSERT_TRUE(t->clips[0].notes);
    EXPECT_EQ(t->clips[0].notes->size(), 3u);
    EXPECT_FALSE(t->instrument->record<briskbeat::BriskParams>()->seq.on);
    EXPECT_EQ(s.a->selected_clips, std::vector<std::uint64_t>{t->clips[0].id});
    EXPECT_EQ(s.a->status, "Pattern placed on " + t->name + " (3 hits); the Briskbeat sequencer is off so it plays from the arranger");
    // no notes: nothing placed
    const std::size_t steps = s.a->session.history.undo_list().size();
    s.a->place_pattern(drums, false, 0, 0, {}, 96000);
    EXPECT_EQ(s.a->status, "The pattern has no steps on");
    EXPECT_EQ(s.a->session.history.undo_list().size(), steps);
    EXPECT_EQ(s.a->project.track(drums)->clips.size(), 1u);
}

TEST(SamplingView, TimesAndTheSummaryReadAsTheyShould) {
    for (const auto& [secs, text] : std::vector<std::pair<float, const char*>>{
             {0, "0 s"}, {-3, "0 s"}, {44.5f, "45 s"}, {59.4f, "59 s"}, {65, "1:05"}, {600, "10:00"}})
        EXPECT_EQ(ui::sampling::fmt_secs(secs), text) << secs;
    convert::SampleSet plyra;
    plyra.into_tutora = false;
    plyra.hold = 4;
    plyra.release = 1.5f;
    EXPECT_EQ(ui::sampling::summary(plyra), "1 note \u00B7 6 s of sound, rendered faster than real time");
}

// "Sample instrument to Plyra" on a synth track: the setup window, Sample,
// the progress while it renders, and a new Plyra track playing the note.
TEST(SamplingView, AnInstrumentIsSampledIntoANewPlyraTrack) {
    Screen s;
    const app::KindEntry* synth = kind_named("Ferrovox");
    ASSERT_NE(synth, nullptr);
    s.a->session.add_kind(*synth);
    s.a->selected_track = s.a->project.tracks.back().id;
    // nothing selected: the status says what to do
    const auto keep = s.a->selected_track;
    s.a->selected_track.reset();
    s.a->edit(app::Edit::SampleToPlyra);
    EXPECT_EQ(s.a->status, "Select an instrument track to sample");
    s.a->selected_track = keep;
    s.a->edit(app::Edit::SampleToPlyra);
    ASSERT_TRUE(s.w->sampling.pending);
    s.click("Cancel");
    EXPECT_FALSE(s.w->sampling.pending);
    EXPECT_FALSE(s.w->sampling.task);
    s.a->edit(app::Edit::SampleToPlyra);
    s.frame();
    ASSERT_TRUE(s.w->sampling.pending);
    s.w->sampling.pending->hold = 0.5f;  // a short note keeps the test quick
    s.w->sampling.pending->release = 0.2f;
    s.click("Sample");
    EXPECT_FALSE(s.w->sampling.pending);
    ASSERT_TRUE(s.w->sampling.task) << s.a->status;
    for (int i = 0; i < 4000 && s.w->sampling.task; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s.frame();
    }
    ASSERT_FALSE(s.w->sampling.task) << "the sampling never ended";
    ASSERT_EQ(s.a->project.tracks.size(), 2u) << s.a->status;
    const model::Track& made = s.a->project.tracks[1];
    ASSERT_TRUE(made.instrument);
    const auto* plyra = made.instrument->record<sampler::SamplerParams>();
    ASSERT_NE(plyra, nullptr) << made.instrument->kind();
    ASSERT_TRUE(plyra->source);
    EXPECT_NE(s.a->project.source(*plyra->source), nullptr);
}

// "Slice to Padmora" and "Add to Plyra" on a MIDI region render it with its
// track's instrument as the one conversion task; a second conversion asked
// while it runs is refused and leaves it running, and the rendered audio
// becomes the new instrument below the region's track.
TEST(SamplingView, AMidiRegionIsRenderedIntoANewInstrument) {
    Screen s;
    app::App& a = *s.a;
    const app::KindEntry* synth = kind_named("Ferrovox");
    ASSERT_NE(synth, nullptr);
    a.session.add_kind(*synth);
    const std::uint64_t track = a.project.tracks.back().id;
    const std::int64_t rate = a.project.sample_rate;
    std::vector<midi::Note> hits;
    for (int k = 0; k < 4; ++k) hits.push_back(midi::Note{60, 110, k * rate / 2, rate / 8});
    const std::uint64_t clip = projects::notes(setup::project(a), track, rate, 2 * rate, hits).id;
    setup::commit(a);
    int interval = 0;
    auto choose = [&](const std::string& label) {
        a.selected_clips = {clip};
        const ui::menus::Menu m = ui::arrange::clip_menu(a, interval);
        for (const auto& x : m)
            if (x.label == label && x.act) {
                x.act(a);
                return true;
            }
        return false;
    };
    auto wait_task = [&] {
        for (int i = 0; i < 6000 && s.w->sampling.task; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            s.frame();
        }
        return !s.w->sampling.task;
    };

    ASSERT_TRUE(choose("Add to Plyra"));
    ASSERT_TRUE(s.w->sampling.task) << a.status;
    EXPECT_EQ(s.w->sampling.task->label, "Bouncing for Plyra");
    ASSERT_TRUE(choose("Slice to Padmora"));
    EXPECT_EQ(a.status, "Already converting; wait for it to finish");
    ASSERT_TRUE(s.w->sampling.task);
    EXPECT_EQ(s.w->sampling.task->label, "Bouncing for Plyra") << "the running task is left alone";
    ASSERT_TRUE(wait_task()) << "the render never ended";
    ASSERT_EQ(a.project.tracks.size(), 2u) << a.status;
    const auto* plyra = a.project.tracks[1].instrument ? a.project.tracks[1].instrument->record<sampler::SamplerParams>()
                                                       : nullptr;
    ASSERT_NE(plyra, nullptr) << a.status;
    ASSERT_TRUE(plyra->source);
    const model::Source* made = a.project.source(*plyra->source);
    ASSERT_NE(made, nullptr);

    ASSERT_TRUE(choose("Slice to Padmora"));
    ASSERT_TRUE(s.w->sampling.task) << a.status;
    EXPECT_EQ(s.w->sampling.task->label, "Bouncing for Padmora");
    ASSERT_TRUE(wait_task()) << "the render never ended";
    ASSERT_EQ(a.project.tracks.size(), 3u) << a.status;
    const model::Track& kit = a.project.tracks[1];
    ASSERT_TRUE(kit.instrument) << a.status;
    EXPECT_NE(kit.instrument->record<sampler::KitParams>(), nullptr) << kit.instrument->kind();
    EXPECT_EQ(kit.clips.size(), 1u) << "a region that plays the slices as the notes did";
}

// "Split into stems" of a region menu: the window opens on the region's
// audio from its offset, at its start, and names it with its length; the
// cases that cannot be split say why on the status line.
TEST(FilesView, ARegionIsSplitFromItsMenu) {
    Screen s;
    app::App& a = *s.a;
    const std::uint32_t rate = a.project.sample_rate;
    const auto audio = std::make_shared<const model::Audio>(
        model::Audio::make("loop", {std::vector<float>(std::size_t(rate) * 3, 0.25f)}));
    const std::uint64_t source = setup::project(a).add_source((s.scope.dir / "loop.wav").string(), audio);
    const std::uint64_t track = setup::project(a).add_track();
    setup::project(a).track(track)->name = "Beat";
    auto add_clip = [&](std::string name, std::int64_t start, std::int64_t offset, std::int64_t len, std::uint64_t from) {
        model::Clip c;
        c.id = setup::project(a).next_id++;
        c.name = std::move(name);
        c.source = from;
        c.start = start;
        c.offset = offset;
        c.len = len;
        const auto id = c.id;
        setup::project(a).track(track)->insert(std::move(c), setup::project(a).next_id);
        return id;
    };
    const auto whole = add_clip("Take 3", 4 * std::int64_t(rate), rate / 2, 2 * std::int64_t(rate), source);
    const auto past = add_clip("Tail", 10 * std::int64_t(rate), 2 * std::int64_t(rate) + rate / 2, 4 * std::int64_t(rate), source);
    const auto lost = add_clip("Lost", 20 * std::int64_t(rate), 0, 4 * std::int64_t(rate), source + 1000);
    const auto short_one = add_clip("Short", 30 * std::int64_t(rate), 0, rate / 2, source);

    int interval = 0;
    auto split = [&](std::vector<std::uint64_t> sel) {
        a.selected_clips = std::move(sel);
        a.status.clear();
        s.w->stems.dialog.reset();
        const ui::menus::Menu m = ui::arrange::clip_menu(a, interval);
        const ui::menus::Entry* e = nullptr;
        for (const auto& x : m)
            if (x.label == "Split into stems") e = &x;
        if (e && e->act) e->act(a);
        return e != nullptr;
    };
    ASSERT_TRUE(split({whole}));
    ASSERT_TRUE(s.w->stems.dialog) << a.status;
    const stems::SplitRequest& d = *s.w->stems.dialog;
    EXPECT_EQ(d.input.audio, audio);
    EXPECT_EQ(d.input.start, rate / 2);
    EXPECT_EQ(d.input.len, 2 * std::int64_t(rate));
    EXPECT_EQ(d.at, 4 * std::int64_t(rate));
    EXPECT_EQ(d.name, "Take 3");
    EXPECT_TRUE(d.drums_only) << "the track's name says drums when the region's does not";
    EXPECT_EQ(ui::stem_split::region_label(d, rate), "The selected region \u00B7 2.0 s");
    stems::SplitRequest file;
    file.input.path = "/songs/Night Drive.wav";
    EXPECT_EQ(ui::stem_split::region_label(file, rate), "Night Drive.wav");
    s.frame();  // the window draws

    struct Case {
        std::vector<std::uint64_t> sel;
        const char* status;
    };
    const Case cases[] = {
        {{lost}, "That region's audio is missing"},
        {{short_one}, "The region is too short to split (under a second)"},
        {{past}, "The region is too short to split (under a second)"},  // only half a second of audio is left past its offset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(split(c.sel));
        EXPECT_FALSE(s.w->stems.dialog);
        EXPECT_EQ(a.status, c.status);
    }
    // the first audio region of the selection, in the order it was chosen
    ASSERT_TRUE(split({short_one, whole}));
    EXPECT_FALSE(s.w->stems.dialog) << "the first one is too short";
    ASSERT_TRUE(split({whole, short_one}));
    ASSERT_TRUE(s.w->stems.dialog);
    // with no audio region at all
    a.selected_clips.clear();
    ui::stem_split::open_region(a, s.w->stems);
    EXPECT_EQ(a.status, "Select an audio region to split");
}

// The setup window's layers, crossfade, hold and release are sliders: a
// click at either end of one sets that end of its range, in whole numbers
// for the layer count and the crossfade.
TEST(SamplingView, SetupSlidersJumpToTheClickedEnd) {
    Screen s;
    const app::KindEntry* synth = kind_named("Ferrovox");
    ASSERT_NE(synth, nullptr);
    s.a->session.add_kind(*synth);
    s.a->selected_track = s.a->project.tracks.back().id;
    s.a->edit(app::Edit::SampleToTutora);
    s.frame();
    s.frame();
    ASSERT_TRUE(s.w->sampling.pending);
    ASSERT_TRUE(s.w->sampling.pending->into_tutora);
    auto click_end = [&](const std::string& slider, bool right) {
        const auto r = s.kit.rect_of(slider);
        ASSERT_TRUE(r) << slider << " is not drawn";
        s.pointer = {right ? r->max.x - 1 : r->min.x + 1, r->center().y};
        s.frame();
        s.down = true;
        s.frame();
        s.down = false;
        s.frame();
    };
    click_end("##hold", true);
    click_end("##release", false);
    click_end("##layers", true);
    click_end("##crossfade", true);
    ASSERT_TRUE(s.w->sampling.pending);
    const convert::SampleSet& set = *s.w->sampling.pending;
    EXPECT_FLOAT_EQ(set.hold, 12.0f);
    EXPECT_FLOAT_EQ(set.release, 0.0f);
    EXPECT_EQ(set.layers, 8u);
    EXPECT_EQ(set.crossfade, 32u);
    click_end("##layers", false);
    click_end("##crossfade", false);
    EXPECT_EQ(s.w->sampling.pending->layers, 1u);
    EXPECT_EQ(s.w->sampling.pending->crossfade, 0u);
}

// The track menu opens the sampling window of its own track.
TEST(SamplingView, TheTrackMenuOpensTheSamplingWindow) {
    Screen s;
    const app::KindEntry* synth = kind_named("Ferrovox");
    ASSERT_NE(synth, nullptr);
    s.a->session.add_kind(*synth);
    s.a->session.add_kind(*synth);
    const std::uint64_t second = s.a->project.tracks.back().id;
    s.a->selected_track = s.a->project.tracks.front().id;
    for (const auto& [entry, tutora] : {std::pair{"Sample instrument to Plyra\u2026", false}, {"Sample instrument to Tutora\u2026", true}}) {
        const std::string label = entry;
        SCOPED_TRACE(label);
        s.w->sampling.pending.reset();
        const ui::menus::Menu m = ui::arrange::track_menu(*s.a, second, nullptr);
        // copied by name: clang 14 cannot capture a structured binding
        const std::string wanted = label;
        std::function<const ui::menus::Entry*(const ui::menus::Menu&)> find = [&](const ui::menus::Menu& menu) -> const ui::menus::Entry* {
            for (const auto& e : menu) {
                if (e.label == wanted) return &e;
                if (const auto* c = find(e.children)) return c;
            }
            return nullptr;
        };
        const ui::menus::Entry* e = find(m);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->act);
        e->act(*s.a);
        ASSERT_TRUE(s.w->sampling.pending) << s.a->status;
        EXPECT_EQ(s.w->sampling.pending->track, second);
        EXPECT_EQ(s.w->sampling.pending->into_tutora, tutora);
        EXPECT_EQ(s.a->selected_track, second);
    }
}

// An external instrument bounces in real time: the window says so on its button.
TEST(FilesView, AnExternalInstrumentBouncesInRealTime) {
    Screen s;
    const app::KindEntry* ext = kind_named("External");
    ASSERT_NE(ext, nullptr);
    s.a->session.add_kind(*ext);
    s.a->bounce_ids = {s.a->project.tracks.back().id};
    s.a->edit(app::Edit::Bounce);
    s.frame();
    s.frame();
    ASSERT_TRUE(s.w->bounce_request);
    EXPECT_TRUE(s.find("Bounce in real time"));
    EXPECT_FALSE(s.find("Bounce"));
    EXPECT_TRUE(s.find("synth-delay"));
    s.click("Cancel");
    EXPECT_FALSE(s.w->bounce_request);
}

}  // namespace files_view

namespace files_view {

// The demo's audio lives only in memory: saving says so when the name is
// asked for and when the file is written, and the file keeps no sound.
TEST(FilesView, SavingTheDemoSaysItsGeneratedAudioIsNotKept) {
    Screen s;
    s.a->session.replace_project(demo::project(48000));
    s.a->edit(app::Edit::Save);
    s.frame();
    ASSERT_TRUE(s.w->pending && s.w->pending->own);
    EXPECT_EQ(s.a->status, "Note: generated demo audio is not saved with the project") << "said before the save";
    s.type_into("fc-name", "Demo Song");
    const fs::path saved = fs::path(start::songs_dir()) / "Demo Song.tdl";
    ASSERT_TRUE(fs::is_regular_file(saved));
    EXPECT_EQ(s.a->status, "Saved " + saved.string() + ". Note: generated demo audio is not saved with the project");
    // a song whose audio has files says nothing more than that it was saved
    s.a->session.replace_project(model::Project::make(48000));
    s.a->project_path = saved.string();
    s.a->edit(app::Edit::Save);
    EXPECT_EQ(s.a->status, "Saved " + saved.string());
}

}  // namespace files_view

namespace files_view {

// A song with a tone, a clip whose file is gone and two instrument tracks
// with nothing on them: the dialog ticks only the tone for stems, says what
// is missing before anything is written, and the tone's stem sounds.
TEST(FilesView, AnExportSaysWhichAudioIsMissingAndTicksOnlyTracksThatSound) {
    Screen s;
    const fs::path out = s.scope.dir / "exports";
    s.a->import_files({tone_file(s.scope.dir / "src", "tone.wav", 440, 1).string()}, 0, 0);
    s.settle();
    ASSERT_EQ(s.a->project.tracks.size(), 1u);
    model::Project& p = setup::project(*s.a);
    const std::uint64_t tone = p.tracks[0].id;
    const std::uint64_t lost = p.add_track();
    p.track(lost)->name = "Lost";
    model::Clip c;
    c.id = p.take_id();
    c.source = 9999;
    c.name = "kick";
    c.len = 48000;
    p.sources.push_back({9999, "/gone/kick.wav", "kick", std::nullopt});
    p.track(lost)->insert(c, p.next_id);
    for (int i = 0; i < 2; ++i) p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    setup::commit(*s.a);
    p.name = "Lost Song";
    s.a->settings.export_prefs = exporter::Prefs{};
    s.a->settings.export_prefs->folder = out.string();

    s.a->edit(app::Edit::Export);
    s.frame();
    ASSERT_TRUE(s.w->export_dialog);
    EXPECT_EQ(s.w->export_dialog->stems, std::vector<std::uint64_t>{tone}) << "silent tracks are not ticked";
    EXPECT_EQ(exporter::missing_note(exporter::missing_audio(s.a->project, *s.w->export_dialog)),
              "Missing audio, exported as silence: kick");
    s.click("Mix and stems");
    s.click("Export");
    EXPECT_EQ(s.a->status, "Exporting… Missing audio, exported as silence: kick") << "said before it writes";
    s.settle();
    EXPECT_EQ(s.a->status, "Exported 2 files to " + (out / "Lost Song stems").string() + ". Missing audio, exported as silence: kick");
    const auto stem = decode(out / "Lost Song stems" / ("Lost Song 01 " + exporter::safe(p.track(tone)->name) + ".wav"), s.scope.dir);
    ASSERT_GT(stem.size(), 48000u);
    float peak = 0;
    for (float v : stem) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.3f) << "the tone's stem plays the tone";

    // stems of the lost track alone: nothing but silence would be written, and it is said
    s.a->edit(app::Edit::Export);
    s.frame();
    s.click("Stems");
    s.click("None");
    EXPECT_EQ(exporter::missing_note(exporter::missing_audio(s.a->project, *s.w->export_dialog)), "");
    s.click("Lost");
    EXPECT_EQ(exporter::missing_note(exporter::missing_audio(s.a->project, *s.w->export_dialog)),
              "Missing audio, exported as silence: kick");
    s.click("Cancel");
}

}  // namespace files_view

namespace files_view {

// Picking "Whole song" brings the Tail row in; the rows the pointer is on
// stay where they were, so the next click lands on what it was aimed at.
TEST(FilesView, TheExportRowsStayUnderThePointerWhenTheRangeChanges) {
    Screen s;
    s.a->import_files({tone_file(s.scope.dir / "src", "tone.wav", 440, 1).string()}, 0, 0);
    s.settle();
    setup::project(*s.a).loop_on = true;
    setup::project(*s.a).loop_start = 0;
    setup::project(*s.a).loop_end = 48000;
    s.a->edit(app::Edit::Export);
    s.frame();
    s.frame();
    ASSERT_TRUE(s.w->export_dialog);
    ASSERT_TRUE(s.w->export_dialog->use_loop);
    const auto whole = s.find("Whole song"), mix = s.find("Full mix"), wav = s.find("WAV");
    ASSERT_TRUE(whole && mix && wav);
    s.click("Whole song");
    s.frame();
    ASSERT_FALSE(s.w->export_dialog->use_loop);
    EXPECT_EQ(s.find("Whole song"), whole);
    EXPECT_EQ(s.find("Full mix"), mix);
    const auto wav_after = s.find("WAV");
    ASSERT_TRUE(wav_after);
    EXPECT_GT(wav_after->y, wav->y) << "the Tail row comes in below the range";
    // and back: the rows above the range stay too
    s.click("Loop locators");
    s.frame();
    EXPECT_TRUE(s.w->export_dialog->use_loop);
    EXPECT_EQ(s.find("Whole song"), whole);
    EXPECT_EQ(s.find("WAV"), wav);
    s.click("Cancel");
}

}  // namespace files_view

namespace files_view {

// Between openings the dialog keeps the nine remembered choices of the last
// export and nothing of a cancelled one; the name and the range are taken
// afresh from the song each time it opens.
TEST(FilesView, TheExportDialogKeepsTheLastExportsChoicesAndTakesNameAndRangeFromTheSong) {
    Screen s;
    const fs::path out = s.scope.dir / "exports";
    s.a->import_files({tone_file(s.scope.dir / "src", "tone.wav", 440, 1).string()}, 0, 0);
    s.settle();
    setup::project(*s.a).name = "";
    setup::project(*s.a).loop_on = true;
    setup::project(*s.a).loop_start = 0;
    setup::project(*s.a).loop_end = 48000;
    s.a->settings.export_prefs = exporter::Prefs{};
    s.a->settings.export_prefs->folder = out.string();
    s.a->edit(app::Edit::Export);
    s.frame();
    ASSERT_TRUE(s.w->export_dialog);
    EXPECT_EQ(s.w->export_dialog->name, "Untitled");
    EXPECT_TRUE(s.w->export_dialog->use_loop) << "the loop is on and usable";
    // edits, then Cancel or the close box: nothing is kept
    for (const char* closer : {"Cancel", "export-window-close"}) {
        SCOPED_TRACE(closer);
        s.click("FLAC");
        s.click("Whole song");
        s.type_into("export-name", "Take one");
        s.click(closer);
        EXPECT_FALSE(s.w->export_dialog);
        s.a->edit(app::Edit::Export);
        s.frame();
        ASSERT_TRUE(s.w->export_dialog);
        EXPECT_EQ(s.w->export_dialog->prefs.format, exporter::Format::Wav);
        EXPECT_EQ(s.w->export_dialog->name, "Untitled");
        EXPECT_TRUE(s.w->export_dialog->use_loop);
    }
    EXPECT_FALSE(fs::exists(out)) << "nothing was written";
    // edits, then Export: the choices stay, the name and range are the song's again
    s.click("FLAC");
    s.click("16-bit");
    s.click("Whole song");
    s.type_into("export-name", "Take one");
    s.click("Export");
    s.settle();
    EXPECT_TRUE(fs::is_regular_file(out / "Take one.flac")) << s.a->status;
    setup::project(*s.a).name = "Song";
    setup::project(*s.a).loop_on = false;
    s.a->edit(app::Edit::Export);
    s.frame();
    EXPECT_EQ(s.w->export_dialog->prefs.format, exporter::Format::Flac);
    EXPECT_EQ(s.w->export_dialog->prefs.bits, 16);
    EXPECT_EQ(s.w->export_dialog->name, "Song");
    EXPECT_FALSE(s.w->export_dialog->use_loop) << "the loop is off now";
    s.click("Cancel");
}

}  // namespace files_view

namespace files_view {

// The drum-kit set-up window: inputs matched to the names given to the
// interface's inputs, In order, Clear, a pick from a mic's list, the folder
// name typed, then Add drum tracks; Cancel makes nothing.
TEST(FilesView, TheDrumkitWindowMatchesInputNamesAndAddsTheKit) {
    Screen s;
    audio::DevInfo desk;
    desk.name = "Desk 16";
    desk.inputs = 16;
    s.a->inputs = {desk};
    s.a->settings.input = "Desk 16";
    ::prefs::IoTemplate io;
    io.name = "Desk";
    io.device = "Desk 16";
    io.inputs = ::prefs::Side::with(16);
    const char* names[] = {"Kick", "Kick Sub", "SN top", "Snare Btm", "Hats", "Tom 1", "Tom 2", "Floor", "OH L", "OH R"};
    for (std::size_t i = 0; i < 10; ++i) io.inputs.names[i] = names[i];
    s.a->settings.io_templates = {io};
    ASSERT_FALSE(s.a->input) << "the set-up reads the listed device";
    EXPECT_EQ(ui::prefs::input_count(*s.a), 16u);

    using A = drumkit::Assignment;
    const A matched{0, 1, 2, 3, 4, 5, 6, 7, 8, std::nullopt, std::nullopt, std::nullopt};
    const A in_order{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};
    // the Track menu's entry opens the window and adds nothing yet
    const auto menu = ui::menus::track_menu(*s.a);
    const auto entry = std::find_if(menu.begin(), menu.end(), [](const ui::menus::Entry& e) {
        return e.label == "Add drumkit recording (12 mic tracks, grouped)";
    });
    ASSERT_NE(entry, menu.end());
    EXPECT_EQ(entry->hover, "Kick, snare, hats, toms, overheads, room and two extra mics in a summing folder, edited together");
    const std::size_t at_first = s.a->project.tracks.size();
    entry->act(*s.a);
    EXPECT_EQ(s.a->project.tracks.size(), at_first);
    ASSERT_TRUE(s.a->drumkit_setup);
    EXPECT_EQ(s.a->drumkit_setup->inputs, matched) << "a name matched: room and extras stay free";
    s.click("In order");
    EXPECT_EQ(s.a->drumkit_setup->inputs, in_order);
    s.click("Clear");
    EXPECT_EQ(s.a->drumkit_setup->inputs, A{});
    s.click("Match input names");
    EXPECT_EQ(s.a->drumkit_setup->inputs, matched);
    // Room from its list, which names the inputs it offers: here the one
    // the mid tom has too, which two tracks may share
    s.click("drumkit-in9");
    s.click("In 7 \u00B7 Tom 2");
    EXPECT_EQ(s.a->drumkit_setup->inputs[9], std::optional<std::uint8_t>(6));
    EXPECT_TRUE(drumkit::shared_inputs(s.a->drumkit_setup->inputs));
    // the overheads' list offers the pairs, named after their channels
    s.click("drumkit-in8");
    ASSERT_TRUE(s.find("In 9+10 \u00B7 OH L / OH R"));
    s.click("In 11+12");
    EXPECT_EQ(s.a->drumkit_setup->inputs[8], std::optional<std::uint8_t>(10));
    s.type_into("drumkit-folder", "Kit A");
    const std::size_t before = s.a->project.tracks.size();
    s.click("Add drum tracks");
    EXPECT_FALSE(s.a->drumkit_setup) << "the window closes";
    ASSERT_EQ(s.a->project.tracks.size(), before + 13) << "twelve mic tracks and their folder";
    EXPECT_EQ(s.a->status, "Added 12 drum tracks in \"Kit A\" (10 with inputs), grouped for editing");
    const model::Track* room = nullptr;
    for (const auto& t : s.a->project.tracks)
        if (t.name == "Room") room = &t;
    ASSERT_TRUE(room);
    EXPECT_EQ(room->input, 6);
    EXPECT_TRUE(room->arm);

    // Cancel leaves the project as it was, and reopening starts again from
    // the matched inputs
    ui::files::open_drumkit(*s.a);
    s.a->drumkit_setup->inputs = {};
    const auto tracks = s.a->project.tracks.size();
    s.click("Cancel");
    EXPECT_FALSE(s.a->drumkit_setup);
    EXPECT_EQ(s.a->project.tracks.size(), tracks);
    ui::files::open_drumkit(*s.a);
    EXPECT_EQ(s.a->drumkit_setup->inputs, matched);
    // the arrangement's "+ Track" menu opens it too
    s.a->drumkit_setup.reset();
    const auto plus = ui::arrange::add_track_menu(*s.a);
    const auto short_entry = std::find_if(plus.begin(), plus.end(), [](const ui::menus::Entry& e) {
        return e.label == "Drumkit recording \u00B7 12 mic tracks";
    });
    ASSERT_NE(short_entry, plus.end());
    EXPECT_EQ(short_entry->hover, entry->hover);
    short_entry->act(*s.a);
    EXPECT_TRUE(s.a->drumkit_setup);
}

// Track ids start afresh in every project, so a window opened for a track of
// the song shown (the bounce window, the sampler's setup, the chooser of an
// impulse response or a sample) closes when another song replaces it: a
// load takes a while, and the window could be opened while it ran. A MIDI
// learn waiting for a controller ends too.
TEST(FilesView, AnotherSongClosesTheWindowsOpenedForTheOldSongsTracks) {
    enum class Open { Bounce, Sampler, Impulse, Sample };
    for (const Open open : {Open::Bounce, Open::Sampler, Open::Impulse, Open::Sample}) {
        SCOPED_TRACE(int(open));
        Screen s;
        const app::KindEntry* synth = kind_named("Ferrovox");
        ASSERT_NE(synth, nullptr);
        s.a->session.add_kind(*synth);
        const std::uint64_t track = s.a->project.tracks.back().id;
        s.a->selected_track = track;
        s.a->start_learn(track, 1);
        switch (open) {
            case Open::Bounce:
                s.a->bounce_ids = {track};
                s.a->edit(app::Edit::Bounce);
                break;
            case Open::Sampler: s.a->edit(app::Edit::SampleToPlyra); break;
            case Open::Impulse:
                s.a->impulse_insert = 7;
                s.a->edit(app::Edit::LoadImpulse);
                break;
            case Open::Sample:
                s.a->sample_target = {track, std::nullopt};
                s.a->edit(app::Edit::LoadSample);
                break;
        }
        s.frame();
        ASSERT_TRUE(s.w->bounce_request || s.w->sampling.pending || s.w->pending) << "the window opened";
        ASSERT_TRUE(s.a->learn);
        start::new_from_kind(*s.a, 3, 120, 4);
        s.frame();
        EXPECT_FALSE(s.w->bounce_request);
        EXPECT_FALSE(s.w->sampling.pending);
        EXPECT_FALSE(s.w->pending);
        EXPECT_FALSE(s.a->learn) << "the learn named a track of the old song";
        EXPECT_TRUE(s.a->bounce_ids.empty());
        EXPECT_EQ(s.a->impulse_insert, 0u);
        EXPECT_EQ(s.a->sample_target.first, 0u);
    }
}

}  // namespace files_view
