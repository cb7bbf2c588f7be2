// The emulated instruments' edits: an imported ROM reaches only a track whose
// instrument is that target's emulator (bank and program back to 0, one undo
// step), and the editors' settings previews commit once when asked.
#include <gtest/gtest.h>

#include "edit/emu_record.hpp"
#include "edit/values.hpp"
#include "edit_fixture.hpp"
#include "instruments/gear/record.hpp"

namespace {

// The ROM, bank and program start as "old.bin", 3 and 9, none of them a value an import leaves
// behind, so both a reset and an untouched record show up. An empty `gear` leaves that member out
// of the settings altogether.
instrument::Instrument emulated(const std::string& kind, const std::string& gear) {
    instrument::Instrument i;
    i.data.kind = kind;
    i.data.settings = json::Value::object();
    if (!gear.empty()) app::set_member(i.data.settings, "gear", app::json_text(gear));
    app::set_member(i.data.settings, "rom", app::json_text("old.bin"));
    app::set_member(i.data.settings, "bank", app::json_number(3));
    app::set_member(i.data.settings, "program", app::json_number(9));
    return i;
}

// A missing key reads as "", so a comparison fails with a message instead of following a null
// pointer.
std::string text_of(const json::Value& s, const char* key) {
    const json::Value* v = s.find(key);
    return v ? v->text : "";
}

}  // namespace

TEST(EmuRecord, AnImportedRomReachesOnlyItsOwnEmulator) {
    struct Case {
        const char* kind;
        const char* gear;
        std::uint8_t target;
        bool taken;
    };
    // The target alone does not decide: 5 is taken by Kestrin and refused by Quillon and Ferrovox.
    // For the kind "Gear" the `gear` member counts too, and Pelloria takes 3 but not 0.
    const Case cases[] = {
        {"Gear", "Pelloria", 3, true},  {"Gear", "Pelloria", 0, false}, {"Gear", "Quillon", 5, false},
        {"Kestrin", "", 5, true},       {"Kestrin", "", 6, true},       {"Kestrin", "", 2, false},
        {"Ferrovox", "", 5, false},
    };
    for (const auto& c : cases) {
        auto s = edfix::session(1);
        s.project.tracks[0].instrument = emulated(c.kind, c.gear);
        // Records the instrument with its old ROM as the state undo returns to. Without this
        // commit the undo below would go back to the new session's state, which has no instrument
        // to read.
        s.commit();
        const auto id = s.project.tracks[0].id;
        const auto undo = s.history.undo_list().size();
        EXPECT_EQ(app::set_emulator_rom(s, id, c.target, "/roms/new.bin"), c.taken) << c.kind << " " << c.gear << " " << int(c.target);
        const json::Value& now = s.project.tracks[0].instrument->data.settings;
        EXPECT_EQ(text_of(now, "rom"), c.taken ? "/roms/new.bin" : "old.bin");
        EXPECT_EQ(s.history.undo_list().size(), undo + (c.taken ? 1 : 0));
        if (c.taken) {
            EXPECT_EQ(now.find("bank")->text, "0");
            EXPECT_EQ(now.find("program")->text, "0");
            s.undo();
            EXPECT_EQ(text_of(s.project.tracks[0].instrument->data.settings, "rom"), "old.bin");
        }
    }
    auto s = edfix::session(1);
    EXPECT_FALSE(app::set_emulator_rom(s, 999999, 5, "/roms/new.bin")) << "a track that is gone";
}

TEST(EmuRecord, PreviewsCommitOnceAtTheEnd) {
    auto s = edfix::session(1);
    s.project.tracks[0].instrument = emulated("Kestrin", "");
    s.commit();
    const auto id = s.project.tracks[0].id;
    const auto undo = s.history.undo_list().size();
    // A copy edited outside the project: each call hands over the whole settings value, not just
    // the member that changed.
    json::Value v = s.project.tracks[0].instrument->data.settings;
    for (int gain : {1, 2, 3}) {
        app::set_member(v, "gain_db", app::json_number(gain));
        EXPECT_TRUE(app::set_emulator_settings(s, id, v, false));
    }
    EXPECT_EQ(s.history.undo_list().size(), undo) << "previews make no undo step";
    // The value is the one the last preview already set, yet a step is recorded, because a commit
    // compares with the last recorded state and that one has no gain_db. Undo therefore skips 1, 2
    // and 3 and removes the member.
    EXPECT_TRUE(app::set_emulator_settings(s, id, v, true));
    EXPECT_EQ(s.history.undo_list().size(), undo + 1);
    EXPECT_EQ(s.project.tracks[0].instrument->data.settings.find("gain_db")->text, "3");
    s.undo();
    EXPECT_EQ(s.project.tracks[0].instrument->data.settings.find("gain_db"), nullptr);
}
