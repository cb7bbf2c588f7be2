// Templates: the save-as-template form, what a template file holds, the
// default template, and deleting templates from the start screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/templates.hpp"
#include "app/thumbs.hpp"
#include "model/project_file.hpp"
#include "null_app.hpp"
#include "projects.hpp"
#include "support/project_setup.hpp"
#include "support/env.hpp"

namespace fs = std::filesystem;
using start::Pick;

namespace {

// Three audio tracks, twelve regions, a freeze record, one armed track, and
// sources with a relative and an absolute path.
void three_track_song(model::Project& p) {
    p = model::Project::empty(48000);
    p.name = "Demo Song";
    for (int i = 0; i < 3; ++i) p.add_track();
    const std::uint64_t rel = projects::source(p, {std::vector<float>(100, 0.1f)});
    const std::uint64_t abs = projects::source(p, {std::vector<float>(100, 0.2f)});
    for (auto& s : p.sources) s.path = s.id == rel ? "Audio/kick.wav" : "/samples/snare.wav";
    // Deals the regions round the tracks, four to a track, and alternates the sources, six regions
    // to a source. For i = 4 that is track 1, the absolute source and 4000 as the last argument.
    for (int i = 0; i < 12; ++i) projects::clip(p, p.tracks[std::size_t(i % 3)].id, i % 2 ? rel : abs, i * 1000);
    p.tracks[0].arm = true;
    // The freeze names a source by id. A template saved without sources has to drop this record as
    // well, or it would point at a source that is not there.
    p.tracks[1].freeze = model::Freeze{rel, 0, false};
    p.tracks[2].ch.volume_db = -6.0f;
}

// Loads a project for checking. It uses EXPECT because ASSERT needs a function returning void;
// after a failed load the caller gets an empty project instead of reading an empty optional.
model::Project read(const std::string& path) {
    auto r = project_file::load(path);
    EXPECT_TRUE(r.project) << r.error;
    return r.project ? *r.project : model::Project::empty(48000);
}

}  // namespace

TEST(Templates, FormNamesAndFileNames) {
    nullapp::Scope scope("templates");
    app::App a(scope.quiet());
    for (const auto& [project, form] : std::vector<std::pair<std::string, std::string>>{
             {"Untitled", "My template"}, {"", "My template"}, {"Demo Song", "Demo Song"}}) {
        setup::project(a).name = project;
        start::open_save_template(a);
        ASSERT_TRUE(a.template_form);
        EXPECT_EQ(a.template_form->name, form);
        EXPECT_FALSE(a.template_form->everything);
        EXPECT_FALSE(a.template_form->use_for_new);
    }
    const fs::path dir = start::templates_dir();
    // Outer blanks go, and the colon and slash turn into hyphens: "Live: Set/B" gives "Live-
    // Set-B.tdl". A slash left in the name would make it a path into another folder.
    EXPECT_EQ(start::template_path("  Live: Set/B  "), (dir / "Live- Set-B.tdl").string());
    EXPECT_EQ(start::template_path("Live- Set"), start::template_path("Live: Set")) << "one file for both";
    EXPECT_EQ(start::template_path("a\\b"), (dir / "a-b.tdl").string());
    // Unicode white space goes too: no-break and ideographic spaces
    EXPECT_EQ(start::trimmed("\xc2\xa0 Pads\xe3\x80\x80\t"), "Pads");
    EXPECT_EQ(start::trimmed("\xe3\x80\x80 "), "");
    // The letter here is the bytes C3 A9; an a with a grave accent is C3 A0, ending in the same
    // byte as the no-break space C2 A0. Trimming therefore has to match whole characters, not
    // single bytes.
    EXPECT_EQ(start::trimmed("Caf\xc3\xa9"), "Caf\xc3\xa9") << "a letter ending in a continuation byte stays";
    EXPECT_EQ(start::everything_text(1), "Everything, with the song's 1 region (audio and MIDI)");
    EXPECT_EQ(start::everything_text(0), "Everything, with the song's 0 regions (audio and MIDI)");
    EXPECT_EQ(start::everything_text(12), "Everything, with the song's 12 regions (audio and MIDI)");
}

TEST(Templates, TracksOnlyOrEverything) {
    nullapp::Scope scope("templates");
    // While TDL_SHOT is set no picture is asked for, so a value inherited from the environment
    // would make the thumb_pending check below fail.
    testenv::unset("TDL_SHOT");
    app::App a(scope.quiet());
    three_track_song(setup::project(a));
    EXPECT_EQ(start::region_count(a.project), 12u);
    std::string before;
    ASSERT_TRUE(model::write_project_json(a.project, before));

    // tracks only
    start::finish_template_dialog(a, {"Band", false, false}, true, false);
    EXPECT_EQ(a.status, "Saved the template Band");
    const std::string band = (fs::path(start::templates_dir()) / "Band.tdl").string();
    EXPECT_EQ(a.thumb_pending, band) << "the template's picture is asked for";
    EXPECT_FALSE(a.settings.default_template);
    model::Project t = read(band);
    ASSERT_EQ(t.tracks.size(), 3u);
    for (const auto& tr : t.tracks) {
        // Regions and freezes both refer to sources, which this kind of template leaves out, so
        // they have to go together.
        EXPECT_TRUE(tr.clips.empty());
        EXPECT_FALSE(tr.freeze);
        EXPECT_FALSE(tr.arm);
    }
    EXPECT_TRUE(t.sources.empty());
    EXPECT_EQ(t.tracks[2].ch.volume_db, -6.0f) << "mixer settings stay";
    EXPECT_EQ(t.name, "Band");
    std::string after;
    ASSERT_TRUE(model::write_project_json(a.project, after));
    EXPECT_EQ(after, before) << "the open song is untouched";
    EXPECT_FALSE(a.project_path);

    // everything, from a song saved at /…/Songs/A/A.tdl
    a.project_path = (scope.dir / "Songs" / "A" / "A.tdl").string();
    // In the form, the first flag is everything and the second use_for_new; the two arguments
    // after it say whether Save and Cancel were pressed. The blanks round the name are trimmed
    // before it reaches the status and the file name.
    start::finish_template_dialog(a, {" Full ", true, true}, true, false);
    EXPECT_EQ(a.status, "Saved the template Full, used for new projects");
    const std::string full = (fs::path(start::templates_dir()) / "Full.tdl").string();
    EXPECT_EQ(a.settings.default_template, full);
    t = read(full);
    EXPECT_EQ(start::region_count(t), 12u);
    std::vector<std::string> paths;
    for (const auto& s : t.sources) paths.push_back(s.path);
    std::sort(paths.begin(), paths.end());
    // The template lies in another folder, where a relative path would no longer lead to the
    // song's audio; the absolute path needs no change.
    EXPECT_EQ(paths, (std::vector<std::string>{"/samples/snare.wav", (scope.dir / "Songs" / "A" / "Audio" / "kick.wav").string()}));
    EXPECT_FALSE(t.tracks[0].arm);

    // a never-saved song keeps its relative paths
    a.project_path.reset();
    const model::Project untitled = start::template_of(a.project, std::nullopt, {"X", true, false}, "/t/X.tdl");
    EXPECT_EQ(untitled.sources, a.project.sources);

    // saving again under the same name replaces the file
    setup::project(a).tracks.pop_back();
    start::finish_template_dialog(a, {"Band", false, false}, true, false);
    EXPECT_EQ(read(band).tracks.size(), 2u);
}

TEST(Templates, CancelKeepOpenAndFailures) {
    nullapp::Scope scope("templates");
    testenv::unset("TDL_SHOT");
    app::App a(scope.quiet());
    // Neither button was pressed. The form comes in as an argument and is put back into
    // template_form when the dialog has to stay open.
    start::finish_template_dialog(a, {"Kept", false, false}, false, false);
    ASSERT_TRUE(a.template_form) << "no button: the dialog stays";
    EXPECT_EQ(a.template_form->name, "Kept");
    a.template_form.reset();
    start::finish_template_dialog(a, {"Gone", false, false}, false, true);
    EXPECT_FALSE(a.template_form) << "Cancel drops the form";
    EXPECT_FALSE(fs::exists(start::template_path("Gone")));
    start::finish_template_dialog(a, {"   ", false, false}, true, false);
    EXPECT_TRUE(a.template_form) << "nothing to save under";
    a.template_form.reset();

    // the templates folder cannot be made: a file stands in its place
    fs::create_directories(fs::path(start::templates_dir()).parent_path());
    std::ofstream(start::templates_dir()) << "x";
    a.settings.default_template = "/old/default.tdl";
    // The form asks to become the default, so the checks below also show that a failed write
    // leaves the earlier default in place.
    start::finish_template_dialog(a, {"Broken", false, true}, true, false);
    EXPECT_EQ(a.status.rfind("Could not save the template: ", 0), 0u) << a.status;
    EXPECT_GT(a.status.size(), std::string("Could not save the template: ").size());
    EXPECT_EQ(a.settings.default_template, "/old/default.tdl");
    EXPECT_FALSE(a.thumb_pending) << "no picture for a template not written";
    // A failed write closes the dialog, unlike an empty name.
    EXPECT_FALSE(a.template_form);
}

TEST(Templates, DefaultsAndDeletingToTheTrash) {
    nullapp::Scope scope("templates");
    app::App a(scope.quiet());
    const fs::path dir = start::templates_dir();
    fs::create_directories(dir);
    for (const char* n : {"A", "B", "Say \"hi\" \\ there"})
        ASSERT_EQ(project_file::save(model::Project::empty(48000), (dir / (std::string(n) + ".tdl")).string()), "");
    const std::string A = (dir / "A.tdl").string(), B = (dir / "B.tdl").string();

    start::toggle_default(a, A);
    EXPECT_EQ(a.settings.default_template, A);
    start::toggle_default(a, B);
    EXPECT_EQ(a.settings.default_template, B) << "only the second is the default";
    // The path differs as text but names the same file as B, so paths are compared by meaning and
    // this toggle switches the default off.
    start::toggle_default(a, (dir / "." / "B.tdl").string());
    EXPECT_FALSE(a.settings.default_template) << "the same path stops it";
    start::toggle_default(a, B);

    start::open(a, false);
    ASSERT_TRUE(a.chooser);
    start::Chooser& c = *a.chooser;
    ASSERT_EQ(c.templates.size(), 3u);
    // Selection, open question, texture and picture file are made to refer to B here, as the
    // default already does; deleting B has to clear them together.
    c.pick = Pick::template_at(B);
    c.confirm_delete = B;
    c.thumbs[B] = 7;
    fs::create_directories(start::thumbs_dir());
    std::ofstream(start::thumb_file(B)) << "png";
    const auto texture = start::delete_template(a, c, B);
    EXPECT_EQ(texture, std::optional<std::uint64_t>(7)) << "the picture's texture goes back to the window";
    EXPECT_FALSE(fs::exists(B));
    EXPECT_FALSE(fs::exists(start::thumb_file(B)));
    EXPECT_FALSE(a.settings.default_template) << "the deleted default is no longer used";
    EXPECT_TRUE(c.pick.same(Pick::of_kind(0))) << "the selected template went: Empty Project";
    EXPECT_FALSE(c.confirm_delete);
    ASSERT_EQ(c.templates.size(), 2u);
    // it lies in the trash with its record
    const fs::path trash = scope.dir / "data" / "Trash";
    EXPECT_TRUE(fs::exists(trash / "files" / "B.tdl"));
    std::ifstream info(trash / "info" / "B.tdl.trashinfo");
    std::stringstream text;
    text << info.rdbuf();
    std::string encoded;  // the record's path is percent-encoded
    // Encodes blanks alone, which is enough as long as the scope's folder has no other character
    // that the record escapes.
    for (char ch : B) encoded += ch == ' ' ? std::string("%20") : std::string(1, ch);
    EXPECT_NE(text.str().find("Path=" + encoded + "\n"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().rfind("[Trash Info]\n", 0), 0u);

    // another selection is kept; odd characters are no trouble, and a second
    // file of a name already in the trash gets a name of its own
    c.pick = Pick::template_at(A);
    const std::string odd = (dir / "Say \"hi\" \\ there.tdl").string();
    start::delete_template(a, c, odd);
    EXPECT_FALSE(fs::exists(odd));
    EXPECT_TRUE(c.pick.same(Pick::template_at(A)));
    // Puts a new B.tdl where the deleted one was, so that its name is already taken in the trash:
    // the file becomes B.tdl.2 and its record follows as B.tdl.2.trashinfo.
    ASSERT_EQ(project_file::save(model::Project::empty(48000), B), "");
    EXPECT_EQ(start::trash(B), "");
    EXPECT_TRUE(fs::exists(trash / "files" / "B.tdl.2"));
    std::ifstream info2(trash / "info" / "B.tdl.2.trashinfo");
    std::stringstream t2;
    t2 << info2.rdbuf();
    EXPECT_NE(t2.str().find("Path="), std::string::npos);
    EXPECT_NE(start::trash((dir / "missing.tdl").string()), "") << "a file that is not there is an error";
}
