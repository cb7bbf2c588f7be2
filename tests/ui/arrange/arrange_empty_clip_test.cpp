// An empty MIDI clip in the arrangement: its hint ("double-click to add
// notes") is drawn whole where the clip has room for it and left out where
// it has not, never cut off at the clip's edges.
#include <gtest/gtest.h>

#include <cmath>

#include "arrange_song.hpp"
#include "instruments/kinds.hpp"
#include "support/project_setup.hpp"

namespace {

struct Letters {
    std::size_t cut = 0;      // text meshes that reach out of their clip rectangle
    std::size_t in_clip = 0;  // text meshes clipped to the empty clip's content
};

// The text meshes of the last frame; a clip rectangle `width` points wide
// is the empty clip's content.
Letters letters(const gui::RecordingSink& sink, float width) {
    Letters out;
    for (const auto& e : sink.entries) {
        if (e.mesh.texture == 0 || e.mesh.vertices.empty()) continue;
        gui::Rect b = gui::Rect::nothing();
        for (const auto& v : e.mesh.vertices) b = b.unite({v.pos, v.pos});
        if (b.min.x < e.clip.min.x - 0.5f || b.max.x > e.clip.max.x + 0.5f || b.min.y < e.clip.min.y - 0.5f ||
            b.max.y > e.clip.max.y + 0.5f)
            ++out.cut;
        if (std::abs(e.clip.width() - width) < 0.5f) ++out.in_clip;
    }
    return out;
}

}  // namespace

TEST(ArrangeEmptyClip, TheHintIsWholeOrLeftOut) {
    struct Case {
        double seconds;  // the clip's length; the view shows 100 points a second
        bool hint;
    };
    for (const Case c : {Case{4.0, true}, Case{2.0, true}, Case{0.9, false}, Case{0.5, false}, Case{0.3, false}}) {
        SCOPED_TRACE(c.seconds);
        arrange_song::View v("arrange-empty-clip");
        auto& p = setup::project(*v.a);
        p.tracks[1].instrument = instrument::Instrument::of(synth::SynthParams::defaults());
        setup::commit(*v.a);
        const auto id = v.a->session.new_midi_clip(1, 48000 * 4);
        ASSERT_TRUE(id);
        for (auto& clip : setup::project(*v.a).tracks[1].clips)
            if (clip.id == *id) {
                clip.len = std::int64_t(std::lround(48000 * c.seconds));
                clip.name.clear();
            }
        setup::commit(*v.a);
        v.frame();
        v.frame();
        const Letters l = letters(v.h.sink, float(100 * c.seconds));
        EXPECT_EQ(l.cut, 0u) << "no letters cut off";
        EXPECT_EQ(l.in_clip > 0, c.hint) << l.in_clip << " texts in the clip";
    }
}
