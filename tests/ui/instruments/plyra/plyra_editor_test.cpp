// Plyra's editor, headless: it opens for its track, its knobs are heard in
// the render as one undo step, a sample dropped on its display loads, and
// its folder arrows load the next file.
#include <gtest/gtest.h>

#include "../sampler_rig.hpp"

namespace sampler_editors_tests {

const sampler::SamplerParams& plyra_of(const Rig& r) { return *r.a->project.track(r.track)->instrument->record<sampler::SamplerParams>(); }

TEST(PlyraEditor, OpensForItsTrackAndEditsNothing) {
    Rig r(instrument::Instrument::of(sampler::SamplerParams{}));
    sampler::SamplerParams sp = plyra_of(r);
    sp.source = tone_source(setup::project(*r.a), "Tone");
    r.a->session.set_instrument_live(r.track, instrument::Instrument::of(sp));
    r.a->session.end_value_gesture();
    const std::size_t steps = r.steps();
    r.frame();
    r.frame();
    EXPECT_GT(r.h.sink.entries.size(), 200u);
    EXPECT_EQ(r.steps(), steps);
}

// The Volume knob of PLAYBACK turned up: heard at once, one undo step.
TEST(PlyraEditor, KnobGestureIsHeardAndOneStep) {
    Rig r(instrument::Instrument::of(sampler::SamplerParams{}));
    sampler::SamplerParams sp = plyra_of(r);
    sp.source = tone_source(setup::project(*r.a), "Tone");
    sp.volume_db = -12;
    r.a->session.set_instrument_live(r.track, instrument::Instrument::of(sp));
    r.a->session.end_value_gesture();
    r.frame();
    const auto at = r.wheel_target([&] { return plyra_of(r).volume_db; }, {{300, 250}, {700, 500}});
    ASSERT_TRUE(at) << "the Volume knob";
    const std::size_t steps = r.steps();
    const double before = r.rms();
    ASSERT_GT(before, 0.001);
    r.h.move(*at);
    r.frame();
    r.h.press();
    r.frame();
    for (int i = 1; i <= 6; ++i) {
        r.h.move({at->x, at->y - 12.0f * float(i)});
        r.frame();
        EXPECT_EQ(r.steps(), steps) << "no step while the knob turns";
    }
    EXPECT_GT(plyra_of(r).volume_db, -12.0f);
    r.h.release();
    r.frame();
    EXPECT_EQ(r.steps(), steps + 1);
    EXPECT_GT(20 * std::log10(r.rms() / before), 3.0);
    r.a->session.undo();
    EXPECT_EQ(plyra_of(r).volume_db, -12.0f);
}

// A sample from the browser let go over the SAMPLE display loads as the
// track's sample; the library key the sound came from is dropped.
TEST(PlyraEditor, SampleDroppedOnTheDisplayLoads) {
    Rig r(instrument::Instrument::of(sampler::SamplerParams{}));
    sampler::SamplerParams sp = plyra_of(r);
    sp.patch = "Keys/Old";
    r.a->session.set_instrument_live(r.track, instrument::Instrument::of(sp));
    r.a->session.end_value_gesture();
    const fs::path wav = r.s.dir / "Drop.wav";
    {
        std::vector<std::vector<float>> ch{std::vector<float>(4800, 0.25f)};
        ASSERT_EQ(app::write_wav(wav.string(), ch, 1, 48000), "");
    }
    r.frame();
    // over the display's middle (the SAMPLE box spans the body's width)
    const Vec2 over{650, 170};
    r.h.move(over);
    r.frame();
    r.h.ctx.set_payload(ui::SamplePath{wav.string()});
    r.h.press();
    r.frame();
    r.h.release();
    r.frame();
    EXPECT_EQ(plyra_of(r).patch, "") << "the drop clears the patch key";
    r.settle();
    const auto src = plyra_of(r).source;
    ASSERT_TRUE(src);
    EXPECT_EQ(r.a->project.source(*src)->path, wav.string());
}

// The folder arrows of the name plate load the next file of the folder.
TEST(PlyraEditor, FolderArrowsLoadTheNextFile) {
    Rig r(instrument::Instrument::of(sampler::SamplerParams{}));
    std::vector<std::vector<float>> ch{std::vector<float>(4800, 0.25f)};
    for (const char* n : {"one.wav", "two.wav"}) ASSERT_EQ(app::write_wav((r.s.dir / n).string(), ch, 1, 48000), "");
    r.a->load_sample((r.s.dir / "one.wav").string(), r.track);
    r.settle();
    ASSERT_TRUE(plyra_of(r).source);
    // the folder is listed on a worker, which wakes the frame: no arrows until then
    auto listed = std::make_shared<std::promise<void>>();
    auto once = std::make_shared<std::once_flag>();
    r.a->wake_frame = [listed, once] { std::call_once(*once, [&] { listed->set_value(); }); };
    r.frame();
    ASSERT_EQ(listed->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the folder's list comes from the worker";
    r.a->wake_frame = {};
    r.frame();
    std::optional<Vec2> next;
    // the right arrow stands right of the 220-point plate: scan the header row
    for (float y = 50; y < 90 && !next; y += 10)
        for (float x = 700; x < 1100 && !next; x += 8) {
            r.h.click({x, y}, [&](gui::Ui& ui) { instrument_ui::instrument_panel(*r.a, ui, r.track); });
            r.settle();
            const auto* src = r.a->project.source(*plyra_of(r).source);
            if (src && fs::path(src->path).filename() == "two.wav") next = Vec2{x, y};
        }
    EXPECT_TRUE(next) << "a click on the right arrow loads two.wav";
}

}  // namespace sampler_editors_tests
