// Channel names in the Preferences window under the pointer and the
// keyboard: the Names rows of the Audio page (assigning, switching off,
// naming a device's channels), the I/O names page's templates (new,
// renamed with their assignments, duplicated, deleted), the channel grid,
// the input and output lists the program then offers, and a template
// exported to a file and imported again through our own chooser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/prefs/prefs.hpp"

namespace prefs_io {

namespace fs = std::filesystem;

struct PrefsWindow : screen::Rig {
    nullapp::Scope scope{"prefs-io"};
    std::unique_ptr<app::App> a;
    ui::prefs::Ports ports;
    gui::Context ctx;  // the theme cards' text

    PrefsWindow() : screen::Rig({5, 5}) {
        a = std::make_unique<app::App>(scope.quiet());
        theme::install_fonts(ctx.fonts(), TH);
        a->prefs_open = true;
        a->refresh_midi_names = false;
        ports.io.use_portal = false;
        auto null = platform::audio::NullHost::null_device();
        auto desk = null;
        desk.name = "Audient iD44";
        desk.id = null.id + 1;
        desk.outputs = 6;
        desk.inputs = 4;
        scope.host->set_devices({null, desk});
        a->refresh_devices();
        a->settings.output = "Audient iD44";
        a->start_audio(app::pick_output(a->settings.output));
    }
    void frame(const std::string& typed = {}, std::vector<int> keys = {}) {
        gui::Input in = input();
        in.screen = {1280, 900};
        keys_down(typed, keys);
        kit.new_frame(in, 1.0 / 60);
        ui::prefs::window(*a, ctx, kit, TH, ports);
        kit.render();
        keys_up(keys);
    }
    void click(const std::string& label) {
        click_label(label, [&] { frame(); });
    }
    // A click on the item drawn with exactly this label, its id included.
    void click_id(const std::string& label) {
        frame();
        frame();
        const auto r = kit.rect_of(label);
        ASSERT_TRUE(r) << "nothing labelled \"" << label << "\" was drawn";
        pointer = r->center();
        press([&] { frame(); });
    }
    void type_into(const std::string& field, const std::string& text) {
        Rig::type_into(field, text, [&](const std::string& typed, std::vector<int> keys) { frame(typed, keys); });
    }
    std::vector<std::string> template_names() const {
        std::vector<std::string> out;
        for (const auto& t : a->settings.io_templates) out.push_back(t.name);
        return out;
    }
};

TEST(PrefsIo, TheNamesRowNamesADeviceAndAssignsTemplates) {
    PrefsWindow w;
    w.click("Audio");
    // no template yet: the output row offers to name the channels
    w.click_id("Name these channels##0");
    EXPECT_EQ(w.a->prefs_page, 3);
    ASSERT_EQ(w.template_names(), std::vector<std::string>{"Audient iD44"});
    const auto& made = w.a->settings.io_templates[0];
    EXPECT_EQ(made.device, "Audient iD44");
    EXPECT_EQ(made.inputs.names.size(), 4u);
    EXPECT_EQ(made.outputs.names.size(), 6u);
    EXPECT_EQ(made.outputs.pairs.size(), 3u);

    // name the first output pair; the program's lists show it
    w.type_into("io-name-out0", "Mains L");
    w.type_into("io-name-out1", "Mains R");
    w.click_id("Stereo##io-mode-out0");
    EXPECT_EQ(w.a->settings.io_templates[0].outputs.pairs[0], prefs::PairMode::Stereo);
    const auto outs = ui::prefs::output_choices(*w.a);
    ASSERT_FALSE(outs.empty());
    EXPECT_EQ(outs[0].label, "Out 1+2 \u00B7 Mains L / Mains R");
    EXPECT_EQ(outs[1].label, "Out 3+4");
    EXPECT_EQ(ui::prefs::hw_label(*w.a, {0, true}), "Mains L / Mains R");
    EXPECT_EQ(ui::prefs::hw_label(*w.a, {4, false}), "Out 5");
    w.type_into("io-name-in2", "Vocal mic");
    w.a->settings.input = "Audient iD44";
    const auto ins = ui::prefs::input_choices(*w.a);
    ASSERT_EQ(ins.size(), 6u);
    EXPECT_EQ(ins[2].label, "In 1+2 (stereo)");
    EXPECT_EQ(ins[3].label, "In 3 \u00B7 Vocal mic");
    EXPECT_EQ(ui::prefs::input_label(*w.a, 2, true), "Vocal mic");

    // "None" switches naming off for the device; the row then offers a new template
    w.click("Audio");
    w.click_id("##pref-names0");
    w.click_id("None##names-none");
    ASSERT_EQ(w.a->settings.io_assign.size(), 1u);
    EXPECT_EQ(w.a->settings.io_assign[0], (std::pair<std::string, std::string>{"Audient iD44", ""}));
    EXPECT_EQ(ui::prefs::hw_label(*w.a, {0, true}), "Out 1+2");
    w.click_id("Name these channels##0");
    EXPECT_EQ(w.template_names(), (std::vector<std::string>{"Audient iD44", "Audient iD44 2"}));
    EXPECT_EQ(w.a->settings.io_assign.size(), 1u) << "a new template does not assign itself";
    // choosing a template assigns it; "Match by device name" forgets the assignment
    w.click("Audio");
    w.click_id("##pref-names0");
    w.click_id("Audient iD44 2##names-1");
    EXPECT_EQ(w.a->settings.io_assign[0].second, "Audient iD44 2");
    w.click_id("Edit names##0");
    EXPECT_EQ(w.ports.io.selected, 1u);
    w.click("Audio");
    w.click_id("##pref-names0");
    w.click("Match by device name");
    EXPECT_TRUE(w.a->settings.io_assign.empty());
    EXPECT_EQ(ui::prefs::hw_label(*w.a, {0, true}), "Mains L / Mains R");
}

TEST(PrefsIo, TemplatesAreMadeRenamedDuplicatedAndDeleted) {
    PrefsWindow w;
    w.click("I/O names");
    w.click("New template");
    w.click("New template");
    EXPECT_EQ(w.template_names(), (std::vector<std::string>{"New interface", "New interface 2"}));
    EXPECT_EQ(w.ports.io.selected, 1u);
    w.a->settings.io_assign = {{"Audient iD44", "New interface 2"}, {"Other", "New interface"}};
    // renaming carries the assignments along
    w.type_into("io-tpl-name", "Booth");
    EXPECT_EQ(w.a->settings.io_assign[0].second, "Booth");
    EXPECT_EQ(w.a->settings.io_assign[1].second, "New interface");
    // the channel count keeps the names that stay
    w.type_into("io-name-in0", "Talkback");
    w.click_label("io-ins", [&] { w.frame(); }, gui::Ctrl);  // Ctrl+click types a number
    w.mods = gui::Ctrl;
    w.frame({}, {screen::KEY_A});
    w.mods = gui::NoMods;
    w.frame("3");
    w.frame({}, {screen::ENTER});
    const auto& ins = w.a->settings.io_templates[1].inputs;
    EXPECT_EQ(ins.names, (std::vector<std::string>{"Talkback", "", ""}));
    EXPECT_EQ(ins.pairs.size(), 2u);
    // Mono keeps the stereo name but does not let it be edited
    w.click_id("Mono##io-mode-in0");
    EXPECT_EQ(w.a->settings.io_templates[1].inputs.pairs[0], prefs::PairMode::Mono);
    w.click("Duplicate");
    EXPECT_EQ(w.template_names(), (std::vector<std::string>{"New interface", "Booth", "Booth 2"}));
    EXPECT_EQ(w.ports.io.selected, 2u);
    EXPECT_EQ(w.a->settings.io_templates[2].inputs, w.a->settings.io_templates[1].inputs);
    // deleting takes its assignments with it
    w.click_id("Booth##io-tpl-1");
    w.click_id("Delete##io-tpl");
    EXPECT_EQ(w.template_names(), (std::vector<std::string>{"New interface", "Booth 2"}));
    ASSERT_EQ(w.a->settings.io_assign.size(), 1u);
    EXPECT_EQ(w.a->settings.io_assign[0].first, "Other");
    EXPECT_EQ(w.ports.io.selected, 0u);
    w.click_id("Delete##io-tpl");
    w.click_id("Delete##io-tpl");
    EXPECT_TRUE(w.a->settings.io_templates.empty());
    EXPECT_TRUE(w.a->settings.io_assign.empty());
    w.frame();
    EXPECT_FALSE(w.find("Delete")) << "with no templates the editor goes";
    // what the page set survives the settings' text form
    w.click("New template");
    const auto text = app::settings_text(w.a->settings);
    ASSERT_TRUE(text);
    const auto back = app::parse_settings(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->io_templates, w.a->settings.io_templates);
}

TEST(PrefsIo, ATemplateIsExportedAndImportedThroughTheChooser) {
    PrefsWindow w;
    w.click("I/O names");
    w.click("New from a connected device");
    w.click_id("Audient iD44##from-device");
    ASSERT_EQ(w.template_names(), std::vector<std::string>{"Audient iD44"});
    w.type_into("io-name-in0", "Vocal mic");
    const fs::path file = w.scope.dir / "desk.json";
    w.click("Export\u2026");
    ASSERT_TRUE(w.ports.io.file);
    w.type_into("fc-name", file.string());
    EXPECT_FALSE(w.ports.io.file);
    EXPECT_EQ(w.a->status, "Saved " + file.string());
    ASSERT_TRUE(fs::is_regular_file(file));
    // imported while the exported one is there: a second, numbered template
    w.click("Import\u2026");
    w.type_into("fc-name", file.string());
    EXPECT_EQ(w.template_names(), (std::vector<std::string>{"Audient iD44", "Audient iD44 2"}));
    EXPECT_EQ(w.a->settings.io_templates[1].inputs.names[0], "Vocal mic");
    EXPECT_EQ(w.ports.io.selected, 1u);
    // a file that is not one adds nothing and says so
    const fs::path bad = w.scope.dir / "bad.json";
    std::ofstream(bad) << R"({"name":"x","device":""})";
    w.click("Import\u2026");
    w.type_into("fc-name", bad.string());
    EXPECT_EQ(w.template_names().size(), 2u);
    EXPECT_EQ(w.a->status, bad.string() + " is not an I/O names file");
    // a cancelled chooser changes nothing
    w.a->status.clear();
    w.click("Import\u2026");
    w.click("Cancel");
    EXPECT_FALSE(w.ports.io.file);
    EXPECT_TRUE(w.a->status.empty());
}

}  // namespace prefs_io
