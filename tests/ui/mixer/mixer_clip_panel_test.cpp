// The dock's clip page driven through the toolkit: nothing, one or several
// clips selected; the name typed, the mute switch, a fade dragged past the
// clip's end and the shared gain of several clips, one undo step each; and
// the lines on the clip's source and place.
#include <gtest/gtest.h>

#include "null_app.hpp"
#include "screen.hpp"
#include "ui/keys.hpp"
#include "ui/mixer/clip_panel.hpp"
#include "support/project_setup.hpp"

namespace {

// A track with two audio clips of 0.1 s at 48 kHz, the first on a source
// whose audio is loaded (one second of stereo).
struct Page : screen::Rig {
    nullapp::Scope s{"mixer-clip-page"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    gui::Context ctx;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    std::uint64_t first = 0, second = 0;
    Page() : Rig({700, 500}) {
        model::Project& p = setup::project(*a);
        p.add_track();
        for (int i = 0; i < 2; ++i) {
            model::Clip c;
            c.id = p.next_id++;
            c.name = "Take " + std::to_string(i + 1);
            c.source = 77;
            c.start = 48000 * (i + 1);
            c.offset = 12000;
            c.len = 4800;
            c.gain_db = float(-3 * i);
            p.tracks[0].insert(c, p.next_id);
            (i == 0 ? first : second) = c.id;
        }
        setup::commit(*a);
    }
    void load_source() {
        setup::project(*a).decoded_audio[77] =
            std::make_shared<const model::Audio>(model::Audio::make("kick.wav", {std::vector<float>(48000), std::vector<float>(48000)}));
    }
    const model::Clip& clip(std::uint64_t id) const {
        for (const auto& c : a->project.tracks[0].clips)
            if (c.id == id) return c;
        throw std::runtime_error("no clip");
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    bool with_shortcuts = false;  // the window's shortcuts take the frame's keys first, as in the window
    void frame(const std::string& typed = {}, const std::vector<int>& keys = {}) {
        keys_down(typed, keys);
        gui::Input in = input();
        in.screen = {1000, 700};
        in.text = typed;
        for (int k : keys) {
            const gui::Key named = k == screen::ENTER ? gui::Key::Enter : k == screen::KEY_A ? gui::letter('A') : gui::Key::None;
            in.keys.push_back({named, true, false, mods, 0});
            in.keys.push_back({named, false, false, mods, std::uint32_t(typed.size())});
        }
        for (char ch : typed)
            if (ch >= '0' && ch <= '9') in.keys.push_back({gui::Key(int(gui::Key::Num0) + (ch - '0')), true, false, mods, 0});
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        if (with_shortcuts) ui::shortcuts(*a, in, kit.wants_text() || ctx.wants_text());
        mixer::clip_panel(*a, ctx, kit, t, {{0, 300}, {1000, 700}});
        kit.render();
        ctx.end_frame();
        keys_up(keys);
    }
    // A drag of `dx` points from the middle of the labelled item.
    void drag(const std::string& label, float dx) {
        frame();
        const auto at = find(label);
        ASSERT_TRUE(at) << label;
        pointer = *at;
        frame();
        down = true;
        frame();
        for (int i = 1; i <= 10; ++i) {
            pointer.x = at->x + dx * float(i) / 10;
            frame();
        }
        down = false;
        frame();
        frame();
    }
};

}  // namespace

TEST(MixerClipPanel, SourceAndPlaceLines) {
    Page p;
    const model::Clip& c = p.clip(p.first);
    EXPECT_EQ(mixer::clip_source_line(p.a->project, c), "Source file missing");
    p.load_source();
    EXPECT_EQ(mixer::clip_source_line(p.a->project, c), "kick.wav \u00B7 0.10 s of 1.00 s \u00B7 2 ch");
    EXPECT_EQ(mixer::clip_place_line(p.a->project, c), "Starts at 1.000 s, offset 0.250 s");
    // a MIDI clip has notes, not a file: nothing is said of one
    model::Clip midi = c;
    midi.source = 0;
    midi.notes = std::make_shared<const std::vector<midi::Note>>();
    EXPECT_EQ(mixer::clip_source_line(p.a->project, midi), "");
}

TEST(MixerClipPanel, NothingSelectedHasNoFields) {
    Page p;
    p.frame();
    p.frame();
    EXPECT_FALSE(p.find("clip-name"));
    EXPECT_FALSE(p.find("clip-gain-all"));
}

// A clip whose source is missing can still be renamed and muted; a fade-in
// dragged past the clip's end stops at its length, the fade-out then 0.
TEST(MixerClipPanel, OneClipRenameMuteAndFades) {
    Page p;
    p.a->selected_clips = {p.first};
    setup::project(*p.a).tracks[0].clips[0].fade_out = 1000;
    setup::commit(*p.a);
    auto before = p.steps();
    p.type_into("clip-name", "Verse kick", [&](const std::string& typed, const std::vector<int>& keys) { p.frame(typed, keys); });
    EXPECT_EQ(p.clip(p.first).name, "Verse kick");
    EXPECT_EQ(p.clip(p.second).name, "Take 2") << "only the selected clip";
    EXPECT_EQ(p.steps(), before + 1);

    p.click_label("clip-muted", [&] { p.frame(); });
    EXPECT_TRUE(p.clip(p.first).muted);
    EXPECT_EQ(p.steps(), before + 2);

    p.drag("clip-fade-in", 300);
    EXPECT_EQ(p.clip(p.first).fade_in, 4800) << "held to the clip's length";
    EXPECT_EQ(p.clip(p.first).fade_out, 0);
    EXPECT_EQ(p.steps(), before + 3);
}

// Several clips: "Gain, all" gives every one of them the one gain.
TEST(MixerClipPanel, SeveralClipsShareOneGain) {
    Page p;
    p.a->selected_clips = {p.first, p.second};
    p.frame();
    p.frame();
    EXPECT_FALSE(p.find("clip-name"));
    const auto before = p.steps();
    p.drag("clip-gain-all", 40);
    EXPECT_NE(p.clip(p.first).gain_db, 0.0f);
    EXPECT_FLOAT_EQ(p.clip(p.first).gain_db, p.clip(p.second).gain_db);
    EXPECT_EQ(p.steps(), before + 1);
}

// A click on the clip's "Gain" value gives it the keyboard: Ctrl+A, "0" and
// Enter set 0 dB and reach none of the window's shortcuts (select all, mute,
// back to the start).
TEST(MixerClipPanel, AValueTypedIntoGainReachesNoShortcut) {
    Page p;
    p.with_shortcuts = true;
    p.a->selected_clips = {p.second};
    p.a->locator = 5000;
    p.a->play_start = 5000;
    p.type_into("clip-gain", "0", [&](const std::string& typed, const std::vector<int>& keys) { p.frame(typed, keys); });
    EXPECT_FLOAT_EQ(p.clip(p.second).gain_db, 0.0f);
    EXPECT_EQ(p.a->selected_clips, std::vector<std::uint64_t>{p.second}) << "Ctrl+A selected every clip";
    EXPECT_FALSE(p.clip(p.first).muted || p.clip(p.second).muted) << "the typed 0 muted clips";
    EXPECT_EQ(p.a->locator, 5000) << "Enter moved the playhead";
}
