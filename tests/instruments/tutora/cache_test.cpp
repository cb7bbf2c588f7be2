// The shared program cache: one load per key shared by every holder,
// SoundFont and SFZ files told apart, entries dropped only when nobody holds
// them, sample memory counted, and broken instruments failing with a
// sentence while the instrument stays silent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <utility>
#include <optional>

#include "support/env_var.hpp"
#include "../../support/signal.hpp"
#include "tutora_rig.hpp"

using namespace tutora_rig;

namespace {
fs::path one_sample(const std::string& tag, std::uint16_t channels = 1) {
    const fs::path d = scratch(tag);
    std::vector<std::int16_t> points;
    for (std::int16_t v : tone16(300, 0.3))
        for (std::uint16_t c = 0; c < channels; ++c) points.push_back(v);
    write_wav(d / "s.wav", points, channels);
    write_text(d / "p.sfz", "<region> sample=s.wav\n");
    return d / "p.sfz";
}
// HOME and XDG_CONFIG_HOME point into the folder for the life of the object.
struct HomeAt {
    explicit HomeAt(const fs::path& home) : home_("HOME", home.string()), config_("XDG_CONFIG_HOME", (home / ".config").string()) {}

private:
    testenv::Scoped home_;
    testenv::Scoped config_;
};
}  // namespace

TEST(TutoraCache, InstrumentsOfOneKeyShareOneSlotAndProgram) {
    const auto s = settings_for(one_sample("share"));
    tutora::TutoraState a(s), b(s);
    ASSERT_NE(a.slot, nullptr);
    EXPECT_EQ(a.slot, b.slot);
    ASSERT_TRUE(wait_loaded(a.slot));
    std::vector<float> l(64), r(64);
    a.process_at(s, {}, l.data(), r.data(), 64, rate, 120);
    b.process_at(s, {}, l.data(), r.data(), 64, rate, 120);
    ASSERT_NE(a.program, nullptr);
    EXPECT_EQ(a.program, b.program);
    EXPECT_EQ(a.slot->done_count.load(), a.slot->total_count.load());
    // Another preset of one SoundFont is another entry.
    tutora::TutoraParams sf = settings_for("/nowhere/gm.sf2");
    const auto first = tutora::request(sf);
    sf.program = 1;
    EXPECT_NE(tutora::request(sf), first);
    sf.path.clear();
    EXPECT_EQ(tutora::request(sf), nullptr);
}

TEST(TutoraCache, SoundFontsAreToldByTheirExtension) {
    EXPECT_TRUE(tutora::is_soundfont("/a/Piano.SF2"));
    EXPECT_TRUE(tutora::is_soundfont("b.sf2"));
    EXPECT_FALSE(tutora::is_soundfont("/a/.sf2"));
    EXPECT_FALSE(tutora::is_soundfont("/a/b.sfz"));
    EXPECT_FALSE(tutora::is_soundfont("/a/b.sf2x"));
    EXPECT_FALSE(tutora::is_soundfont("/a/sf2"));
}

TEST(TutoraCache, UnusedEntriesGoAndHeldOnesStay) {
    const auto held_s = settings_for(one_sample("held"));
    const auto loose_s = settings_for(one_sample("loose"));
    const tutora::SlotRef held = tutora::request(held_s);
    tutora::SlotRef loose = tutora::request(loose_s);
    ASSERT_TRUE(wait_loaded(held));
    ASSERT_TRUE(wait_loaded(loose));
    const std::weak_ptr<tutora::Slot> loose_was = loose;
    // The loader drops its reference just after it marks the slot done.
    for (int i = 0; i < 200 && loose.use_count() > 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loose.reset();
    tutora::release_unused({});
    EXPECT_EQ(tutora::request(held_s), held);
    EXPECT_TRUE(loose_was.expired()) << "an entry nobody held was dropped";
    const auto again = tutora::request(loose_s);  // and loads afresh
    EXPECT_TRUE(wait_loaded(again));

    // A key still in use stays even when nobody holds its slot.
    const auto listed = tutora::request(held_s).get();
    tutora::release_unused({held_s.key()});
    EXPECT_EQ(tutora::request(held_s).get(), listed);
}

TEST(TutoraCache, ForgottenEntriesKeepPlayingForTheirHolders) {
    const auto s = settings_for(one_sample("forget"));
    tutora::TutoraState st(s);
    ASSERT_TRUE(wait_loaded(st.slot));
    tutora::forget(s.key());
    EXPECT_TRUE(st.slot->cancel.load());
    const auto fresh = tutora::request(s);
    EXPECT_NE(fresh, st.slot);
    Player p(s);  // the fresh slot loads again
    std::vector<float> l(4800), r(4800);
    st.process_at(s, std::vector<midi::Ev>{on(60, 100)}, l.data(), r.data(), 4800, rate, 120);
    EXPECT_GT(sig::peak(l), 0.1) << "the old slot's program still plays";
}

TEST(TutoraCache, SampleMemoryCountsTwoBytesPerFramePerChannel) {
    const std::uint64_t before = tutora::memory_used();
    const auto slot = tutora::request(settings_for(one_sample("memory", 2)));
    ASSERT_TRUE(wait_loaded(slot));
    EXPECT_EQ(tutora::memory_used() - before, 192000u);
}

TEST(TutoraCache, BrokenInstrumentsFailWithASentenceAndStaySilent) {
    const fs::path d = scratch("broken");
    write_text(d / "empty.sfz", "// nothing but a comment\n<control> default_path=x/\n");
    write_text(d / "missing.sfz", "<region> sample=not_there.wav\n");
    write_text(d / "garbage.sfz", std::string("\x01\x02<region\xff\xfe sample=", 20));
    write_text(d / "bad.wav", "RIFF\x10\x00\x00\x00WAVEjunk");
    write_text(d / "badwav.sfz", "<region> sample=bad.wav\n");
    write_text(d / "fake.sf2", "RIFF\x04\x00\x00\x00sfbk");
    for (const char* name : {"empty.sfz", "missing.sfz", "garbage.sfz", "badwav.sfz", "fake.sf2", "absent.sfz"}) {
        SCOPED_TRACE(name);
        const auto s = settings_for(d / name);
        tutora::TutoraState st(s);
        ASSERT_TRUE(wait_loaded(st.slot));
        const std::string err = st.slot->error_text();
        EXPECT_GT(err.size(), 5u);
        EXPECT_EQ(st.slot->loaded(), nullptr);
        std::vector<float> l(512), r(512);
        st.process_at(s, std::vector<midi::Ev>{on(60, 100)}, l.data(), r.data(), 512, rate, 120);
        EXPECT_EQ(sig::peak(l), 0.0);
        EXPECT_EQ(st.clock, 512u);
        std::printf("  %s: %s\n", name, err.c_str());
    }
}

TEST(TutoraCache, SamplesAreReadInsideTheLibraryButOnlyFromFiles) {
    // A library whose programs name their samples in a sibling folder, as
    // instruments built from a folder of recordings do.
    const fs::path home = scratch("sibling");
    const HomeAt at(home);
    const fs::path d = tutora::library_root();
    ASSERT_EQ(d, home / "Music" / "Tundrel Studio Pro" / "Tutora");
    fs::create_directories(d / "Samples");
    fs::create_directories(d / "Programs");
    write_wav(d / "Samples" / "s.wav", tone16(300, 0.3), 1);
    write_text(d / "Programs" / "p.sfz", "<region> sample=../Samples/s.wav\n");
    const auto s = settings_for(d / "Programs" / "p.sfz");
    tutora::TutoraState st(s);
    ASSERT_TRUE(wait_loaded(st.slot));
    std::vector<float> l(4800), r(4800);
    st.process_at(s, std::vector<midi::Ev>{on(60, 100)}, l.data(), r.data(), 4800, rate, 120);
    EXPECT_GT(sig::peak(l), 0.1) << "the sample in the sibling folder plays";

    // A pipe named as a sample is refused at once instead of waiting for a writer.
    ASSERT_EQ(::mkfifo((d / "Samples" / "pipe.wav").c_str(), 0600), 0);
    write_text(d / "Programs" / "pipe.sfz", "<region> sample=../Samples/pipe.wav\n");
    const auto slot = tutora::request(settings_for(d / "Programs" / "pipe.sfz"));
    ASSERT_TRUE(wait_loaded(slot));
    EXPECT_NE(slot->error_text().find("pipe.wav: not a regular file"), std::string::npos) << slot->error_text();
}

TEST(TutoraCache, AnInstrumentOutsideTheLibraryReadsNothingBeyondItsFolder) {
    const fs::path home = scratch("confined_home");
    const HomeAt at(home);
    const fs::path d = scratch("confined");
    fs::create_directories(d / "inst");
    fs::create_directories(d / "other");
    write_wav(d / "other" / "s.wav", tone16(300, 0.3), 1);
    write_wav(d / "inst" / "own.wav", tone16(300, 0.3), 1);
    write_text(d / "other" / "regions.sfz", "<region> sample=../inst/own.wav\n");
    write_text(d / "inst" / "here.sfz", "<region> sample=own.wav\n");
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"relative sample", "<region> sample=../other/s.wav\n"},
        {"absolute sample", "<region> sample=" + (d / "other" / "s.wav").string() + "\n"},
        {"default path", "<control> default_path=../other/\n<region> sample=s.wav\n"},
        {"relative include", "#include \"../other/regions.sfz\"\n"},
        {"absolute include", "#include \"" + (d / "other" / "regions.sfz").string() + "\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = d / "inst" / (std::string(c.name) + ".sfz");
        write_text(file, c.text);
        const auto slot = tutora::request(settings_for(file));
        ASSERT_TRUE(wait_loaded(slot));
        EXPECT_EQ(slot->loaded(), nullptr) << "a file outside the instrument's folder was read";
        EXPECT_FALSE(slot->error_text().empty());
    }
    // Its own folder is read as before.
    const auto own = tutora::request(settings_for(d / "inst" / "here.sfz"));
    ASSERT_TRUE(wait_loaded(own));
    EXPECT_NE(own->loaded(), nullptr) << own->error_text();
}
