// Copying and pasting channel strips and effects, and the window that loads
// the chosen parts of a strip, driven through the toolkit: ticks, All and
// None, replace or merge, Load (one undo step), Cancel and Escape.
#include <gtest/gtest.h>

#include "null_app.hpp"
#include "screen.hpp"
#include "ui/mixer/compare.hpp"
#include "ui/mixer/strips.hpp"
#include "support/project_setup.hpp"

namespace {

std::vector<std::string_view> kinds(const model::Channel& ch) {
    std::vector<std::string_view> out;
    for (const auto& i : ch.inserts) out.push_back(i.fx.kind());
    return out;
}

// Two tracks: the first with an altered EQ, its compressor on and three
// inserts (the second off, from a preset), the second with an EQ insert.
struct Strips : screen::Rig {
    nullapp::Scope s{"mixer-strips"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    gui::Context ctx;
    Strips() : Rig({700, 500}) {
        model::Project& p = setup::project(*a);
        p.add_track();
        p.add_track();
        model::Channel& src = p.tracks[0].ch;
        src.eq.bands[2].db = 5.0f;
        src.comp.on = true;
        src.comp_first = true;
        src.width = 0.4f;
        src.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Echo"), {}},
                       {p.take_id(), false, *insert::Fx::of_kind("Limiter"), "factory/Mastering/Loud"},
                       {p.take_id(), true, *insert::Fx::of_kind("Chorus"), {}}};
        p.tracks[1].ch.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Eq"), {}}};
        setup::commit(*a);
    }
    model::Node node(std::size_t i) const { return model::NodeTrack{a->project.tracks[i].id}; }
    model::Channel& ch(std::size_t i) { return setup::project(*a).tracks[i].ch; }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    void frame(std::vector<gui::Key> keys = {}) {
        gui::Input in = input();
        in.screen = {1000, 700};
        for (gui::Key k : keys) in.keys.push_back({k, true, false, gui::NoMods});
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        mixer::strip_window(*a, ctx, kit);
        kit.render();
        ctx.end_frame();
    }
    void click(const std::string& label) {
        click_label(label, [&] { frame(); });
    }
};

}  // namespace

TEST(StripWindow, InsertLines) {
    struct Case {
        const char* preset;
        const char* line;
    };
    for (const Case& c : {Case{"", "2. Echo"}, Case{"factory/Vocals/Slap", "2. Echo  (Slap)"}, Case{"user/Drums/", "2. Echo"},
                          Case{"Plain", "2. Echo  (Plain)"}})
        EXPECT_EQ(mixer::strip_insert_label(1, {7, true, *insert::Fx::of_kind("Echo"), c.preset}), c.line) << c.preset;
}

// "None", then the second insert ticked with Merge: exactly that insert is
// added after the channel's own, off as it was; EQ and compressor unticked
// keep the channel's, and its dynamics order.
TEST(StripWindow, MergeOneInsertAsOneStep) {
    Strips w;
    const model::Channel target = w.ch(1);
    mixer::ask_strip(w.ctx, w.node(1), "copied", strips::strip_of(w.ch(0)));
    w.frame();
    w.click("None");
    w.click("2. Limiter  (Loud)");
    w.click("EQ");
    w.click("Compressor");
    w.click("Merge");
    const auto before = w.steps();
    w.click("Load");
    EXPECT_FALSE(mixer::pending_strip(w.ctx));
    EXPECT_EQ(w.steps(), before + 1);
    EXPECT_EQ(kinds(w.ch(1)), (std::vector<std::string_view>{"Eq", "Limiter"}));
    EXPECT_FALSE(w.ch(1).inserts[1].on);
    EXPECT_NE(w.ch(1).inserts[1].id, w.ch(0).inserts[1].id);
    EXPECT_EQ(w.ch(1).eq, target.eq);
    EXPECT_EQ(w.ch(1).comp, target.comp);
    EXPECT_FALSE(w.ch(1).comp_first);
    EXPECT_FLOAT_EQ(w.ch(1).width, 0.4f) << "width and phase stayed ticked";
    EXPECT_EQ(w.a->status, "Loaded channel strip \u201Ccopied\u201D on " + w.a->project.tracks[1].name);
}

// The start-up test of the window: the strip of the first bus that holds
// inserts, offered to the first track as "Vocal space"; without such a bus
// nothing opens.
TEST(StripWindow, TheFirstBusWithInsertsOffersItsStripToTheFirstTrack) {
    Strips w;
    model::Project& p = setup::project(*w.a);
    mixer::ask_bus_strip(*w.a, w.ctx);
    EXPECT_FALSE(mixer::pending_strip(w.ctx)) << "no bus";
    const std::uint64_t bare = p.add_bus();
    mixer::ask_bus_strip(*w.a, w.ctx);
    EXPECT_FALSE(mixer::pending_strip(w.ctx)) << "a bus without inserts";
    p.add_bus();
    model::Bus& vocal = p.buses.back();
    ASSERT_NE(vocal.id, bare);
    vocal.ch.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Chorus"), {}},
                        {p.take_id(), true, *insert::Fx::of_kind("Limiter"), {}}};
    p.add_bus();
    p.buses.back().ch.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Echo"), {}}};
    mixer::ask_bus_strip(*w.a, w.ctx);
    const auto& asked = mixer::pending_strip(w.ctx);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->source, "Vocal space");
    EXPECT_EQ(asked->target, w.node(0));
    w.frame();
    w.click("Load");
    EXPECT_FALSE(mixer::pending_strip(w.ctx));
    EXPECT_EQ(kinds(w.ch(0)), (std::vector<std::string_view>{"Chorus", "Limiter"}));
    EXPECT_EQ(w.a->status, "Loaded channel strip \u201CVocal space\u201D on " + p.tracks[0].name);
}

// With nothing ticked Load is disabled and Enter does nothing; Escape
// closes without a change. Enter loads once something is ticked.
TEST(StripWindow, NothingTickedCancelAndEnter) {
    Strips w;
    mixer::ask_strip(w.ctx, w.node(1), "Vocal", strips::strip_of(w.ch(0)));
    w.frame();
    for (const char* label : {"EQ", "Compressor", "Width and phase", "None"}) w.click(label);
    const auto print = app::fingerprint(w.a->project);
    w.click("Load");
    w.frame({gui::Key::Enter});
    w.frame();
    EXPECT_TRUE(mixer::pending_strip(w.ctx)) << "still open";
    EXPECT_EQ(app::fingerprint(w.a->project), print);
    w.frame({gui::Key::Escape});
    EXPECT_FALSE(mixer::pending_strip(w.ctx));
    EXPECT_EQ(app::fingerprint(w.a->project), print);

    // a new request ticks everything again; Enter loads it, replacing the inserts
    mixer::ask_strip(w.ctx, w.node(1), "Vocal", strips::strip_of(w.ch(0)));
    w.frame();
    w.click("None");
    mixer::ask_strip(w.ctx, w.node(1), "Vocal", strips::strip_of(w.ch(0)));
    w.frame();
    w.frame({gui::Key::Enter});
    EXPECT_FALSE(mixer::pending_strip(w.ctx));
    EXPECT_EQ(kinds(w.ch(1)), (std::vector<std::string_view>{"Echo", "Limiter", "Chorus"}));
    EXPECT_EQ(w.ch(1).eq, w.ch(0).eq);
    EXPECT_TRUE(w.ch(1).comp_first);
}

// A strip without inserts shows no insert rows; Replace with the EQ alone
// still empties the channel's list. Cancel drops the request.
TEST(StripWindow, StripWithoutInsertsAndCancel) {
    Strips w;
    strips::StripSetting bare = strips::strip_of(w.ch(0));
    bare.inserts.clear();
    mixer::ask_strip(w.ctx, w.node(1), "Bare", bare);
    w.frame();
    w.frame();
    EXPECT_FALSE(w.find("All"));
    EXPECT_FALSE(w.find("None"));
    w.click("Cancel");
    EXPECT_FALSE(mixer::pending_strip(w.ctx));
    EXPECT_EQ(kinds(w.ch(1)), (std::vector<std::string_view>{"Eq"}));

    mixer::ask_strip(w.ctx, w.node(1), "Bare", bare);
    w.frame();
    w.click("Compressor");
    w.click("Width and phase");
    w.click("Load");
    EXPECT_TRUE(w.ch(1).inserts.empty());
    EXPECT_EQ(w.ch(1).eq, w.ch(0).eq);
    EXPECT_FLOAT_EQ(w.ch(1).width, 1.0f);
}

// A channel deleted while the window is open: Load changes nothing and
// still says what it did.
TEST(StripWindow, TargetGoneWhileOpen) {
    Strips w;
    const model::Node gone = model::NodeTrack{999999};
    mixer::ask_strip(w.ctx, gone, "copied", strips::strip_of(w.ch(0)));
    w.frame();
    const auto print = app::fingerprint(w.a->project);
    w.click("Load");
    EXPECT_FALSE(mixer::pending_strip(w.ctx));
    EXPECT_EQ(app::fingerprint(w.a->project), print);
    EXPECT_EQ(w.a->status.rfind("Loaded channel strip \u201Ccopied\u201D on ", 0), 0u) << w.a->status;
}

// A strip pasted onto a channel that has gone changes nothing in the project
// but still ends that node's compare and the insert shown.
TEST(StripMenus, PasteOntoAGoneChannel) {
    Strips w;
    gui::Context& ctx = w.ctx;
    mixer::copy_strip(*w.a, ctx, w.node(0));
    const model::Node gone = model::NodeTrack{999999};
    mixer::compares(ctx)[mixer::compare_key(gone)] = {};
    w.a->shown_insert = w.ch(0).inserts[0].id;
    const auto print = app::fingerprint(w.a->project);
    const auto before = w.steps();
    mixer::paste_strip(*w.a, ctx, gone);
    EXPECT_EQ(app::fingerprint(w.a->project), print);
    EXPECT_EQ(w.steps(), before);
    EXPECT_FALSE(mixer::compare_of(ctx, gone));
    EXPECT_FALSE(w.a->shown_insert);
}

// The strip menu's copy, paste and reset, and the insert menu's copy and
// pastes: each an undo step; settings paste only onto the same effect.
TEST(StripMenus, CopyPasteAndReset) {
    Strips w;
    gui::Context& ctx = w.ctx;
    mixer::copy_strip(*w.a, ctx, w.node(0));
    ASSERT_TRUE(mixer::clipboards(ctx).strip);
    w.ch(1).volume_db = -5.0f;
    mixer::compares(ctx)[mixer::compare_key(w.node(1))] = {};
    w.a->shown_insert = w.ch(0).inserts[0].id;
    auto before = w.steps();
    mixer::paste_strip(*w.a, ctx, w.node(1));
    EXPECT_EQ(w.steps(), before + 1);
    EXPECT_FALSE(mixer::compare_of(ctx, w.node(1))) << "a pasted strip ends the channel's compare";
    EXPECT_FALSE(w.a->shown_insert) << "and the insert shown";
    EXPECT_EQ(kinds(w.ch(1)), kinds(w.ch(0)));
    EXPECT_EQ(w.ch(1).comp, w.ch(0).comp);
    EXPECT_FLOAT_EQ(w.ch(1).volume_db, -5.0f) << "the level stays";
    mixer::reset_strip(*w.a, ctx, w.node(1));
    EXPECT_TRUE(w.ch(1).inserts.empty());
    EXPECT_FALSE(w.ch(1).comp.on);
    EXPECT_EQ(w.ch(1).eq, eq::Eq{});
    EXPECT_EQ(w.steps(), before + 2);

    // effects: copy the echo, paste it after the chorus, settings onto another echo only
    const std::uint64_t echo = w.ch(0).inserts[0].id, chorus = w.ch(0).inserts[2].id;
    EXPECT_FALSE(mixer::can_paste_settings(ctx, w.ch(0).inserts[0])) << "nothing copied yet";
    mixer::copy_effect(*w.a, ctx, w.node(0), echo);
    EXPECT_EQ(w.a->status, "Copied Echo");
    EXPECT_TRUE(mixer::can_paste_settings(ctx, w.ch(0).inserts[0]));
    EXPECT_FALSE(mixer::can_paste_settings(ctx, w.ch(0).inserts[1]));
    before = w.steps();
    mixer::paste_effect_after(*w.a, ctx, w.node(0), w.ch(0).inserts[0].id);
    EXPECT_EQ(kinds(w.ch(0)), (std::vector<std::string_view>{"Echo", "Echo", "Limiter", "Chorus"}));
    EXPECT_EQ(w.steps(), before + 1);
    const auto print = app::fingerprint(w.a->project);
    mixer::paste_settings(*w.a, ctx, w.node(0), chorus);
    EXPECT_EQ(app::fingerprint(w.a->project), print) << "a chorus takes no echo settings";
}
