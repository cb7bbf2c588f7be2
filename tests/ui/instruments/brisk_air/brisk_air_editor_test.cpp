// The Brisk winds' bore shows the holes and pipes sounding.
#include <gtest/gtest.h>

#include "../brisk_pictures.hpp"

namespace brisk_editors_tests {

// The bore opens its holes from the far end as the note rises, and rests
// with all closed in silence; the pan pipes light the sounding pipe.
TEST(BriskEditors, BoreShowsHolesAndPipes) {
    harness::Harness h;
    const Rect r{{0, 0}, {800, 114}};
    briskair::BriskAirParams p;
    p.model = briskair::Wind::Clarinet;
    const gui::Rgba wood{120, 82, 54, 255};
    const gui::Rgba closed = brisk_ui::toward(wood, {255, 255, 255, 255}, 0.15), open = brisk_ui::toward(wood, {255, 255, 255, 255}, 0.3);
    struct Case {
        float note;
        std::size_t closed, open;
    };
    // 20 of the 41 notes of its range open six: (20 / 41) x 12.8, whole
    for (const Case c : {Case{-1, 8, 0}, {50, 8, 0}, {70, 2, 6}, {91, 0, 8}}) {
        briskair::SHOWN.note.store(c.note);
        h.frame([&](gui::Ui& ui) { briskair_ui::bore_view(ui, r, p); });
        EXPECT_EQ(drawn(h.sink, closed), c.closed) << c.note;
        EXPECT_EQ(drawn(h.sink, open), c.open) << c.note;
    }
    p.model = briskair::Wind::PanPipes;
    briskair::SHOWN.note.store(91);
    h.frame([&](gui::Ui& ui) { briskair_ui::bore_view(ui, r, p); });
    EXPECT_EQ(drawn(h.sink, {132, 190, 255, 140}), 1u) << "one pipe lit";
    briskair::SHOWN.note.store(-1);
    h.frame([&](gui::Ui& ui) { briskair_ui::bore_view(ui, r, p); });
    EXPECT_EQ(drawn(h.sink, {132, 190, 255, 140}), 0u);
}

}  // namespace brisk_editors_tests
