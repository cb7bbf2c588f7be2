// The hardware-look strips, end caps and key labels: what they paint,
// read back from a recording painter.
#include <gtest/gtest.h>

#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace {

// Runs the studio painters against a recording sink and judges them by the meshes left in it:
// their texture, texture coordinates, colours and positions. Two helpers pick out the meshes of
// one texture and box their coordinates, so expectations can be stated as plain numbers. The
// finish and the zoom are globals, so a test sets them before painting and puts them back
// afterwards, the finish through a scope object and the zoom by hand. Themes are looked up without
// a check for a missing key, so each key named must exist.
const theme::Theme& look_theme(const char* key) { return theme::THEMES[*theme::find(key)]; }

// The meshes drawn with texture `tex`.
std::vector<const gui::Mesh*> textured_meshes(const gui::RecordingSink& sink, gui::TextureId tex) {
    // The pointers lead into the sink's own entries, so they hold only while the sink lives and
    // nothing more is painted into it.
    std::vector<const gui::Mesh*> out;
    for (const auto& e : sink.entries)
        if (e.mesh.texture == tex) out.push_back(&e.mesh);
    return out;
}

// The smallest and largest texture coordinates of a mesh.
gui::Rect mesh_uv_box(const gui::Mesh& m) {
    // Starts inside out, so the first vertex replaces all four bounds; a mesh without vertices
    // would come back as this inverted box.
    gui::Rect b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (const auto& v : m.vertices)
        b = {{std::min(b.min.x, v.uv.x), std::min(b.min.y, v.uv.y)}, {std::max(b.max.x, v.uv.x), std::max(b.max.y, v.uv.y)}};
    return b;
}

// Selects a finish for one scope. The member initialiser saves the old index before the
// constructor body overwrites it, and since scopes end in reverse order, a second one in the same
// test hands back the first one's finish, which then restores the original.
struct LookFinishScope {
    std::uint8_t keep = skin::THEME;
    explicit LookFinishScope(std::uint8_t i) { skin::THEME = i; }
    ~LookFinishScope() { skin::THEME = keep; }
};

}  // namespace

TEST(HardwareLook, CheeksByKindAndFinish) {
    const skin::Finish& rosewood = skin::FINISHES[1];
    const skin::Finish& midnight = skin::FINISHES[2];
    ASSERT_TRUE(rosewood.cheeks);
    ASSERT_FALSE(midnight.cheeks);
    struct Case {
        const char* theme;
        const skin::Finish* finish;
        bool wood;
        gui::Rgba tint, fill;
    };
    const theme::Theme& walnut = look_theme("walnut");
    // Slate follows the finish, fjord has no wood even on a finish with cheeks, and walnut has
    // wood in its own colours even on a finish without them.
    const Case cases[] = {
        {"studio", &rosewood, true, rosewood.cheek_tint, rosewood.cheek_fill},
        {"slate", &rosewood, true, rosewood.cheek_tint, rosewood.cheek_fill},
        {"slate", &skin::FINISHES[4], true, skin::FINISHES[4].cheek_tint, skin::FINISHES[4].cheek_fill},
        {"slate", &midnight, false, {}, {}},
        {"fjord", &rosewood, false, {}, {}},
        {"walnut", &midnight, true, theme::rgba(walnut.tone.cheek_tint), theme::rgba(walnut.tone.cheek_fill)},
    };
    for (const auto& c : cases) {
        const studio::CheekLook l = studio::cheek_look(look_theme(c.theme), *c.finish);
        EXPECT_EQ(l.wood, c.wood) << c.theme << " on " << c.finish->name;
        if (c.wood) {
            EXPECT_EQ(l.tint, c.tint) << c.theme << " on " << c.finish->name;
            EXPECT_EQ(l.fill, c.fill) << c.theme << " on " << c.finish->name;
        }
    }
}

TEST(HardwareLook, WoodCheeksUseTheWoodTexture) {
    gui::Context ctx;
    const LookFinishScope fs(1);  // the default finish has cheeks
    const theme::Theme& t = look_theme("slate");
    for (bool left : {true, false}) {
        gui::RecordingSink sink;
        gui::Painter p(sink);
        const gui::Rect r{{10, 20}, {22, 68}};
        studio::cheek({p, ctx, t}, r, left);
        const auto wood = textured_meshes(sink, skin::wood(ctx));
        ASSERT_EQ(wood.size(), 1u) << left;
        const gui::Rect uv = mesh_uv_box(*wood[0]);
        // Each side starts at its own place in the texture and spans 1.3 times the 12-point width
        // over 96: the left runs from 0.05 to 0.2125, the right from 0.41 to 0.5725. Down, 48
        // points over 768 reach 0.0625.
        const float u0 = left ? 0.05f : 0.41f;
        EXPECT_NEAR(uv.min.x, u0, 1e-5f);
        EXPECT_NEAR(uv.max.x, u0 + 1.3f * 12 / 96, 1e-5f);
        EXPECT_NEAR(uv.min.y, 0, 1e-6f);
        EXPECT_NEAR(uv.max.y, 48.0f / 768, 1e-6f);
        EXPECT_EQ(wood[0]->vertices[0].color, gui::premultiplied(skin::FINISHES[1].cheek_tint)) << "tinted with the finish's tint";
    }
    // metal under a finish without cheeks: no texture at all
    const LookFinishScope none(2);
    gui::RecordingSink sink;
    gui::Painter p(sink);
    studio::cheek({p, ctx, t}, {{0, 0}, {12, 40}}, true);
    for (const auto& e : sink.entries) EXPECT_EQ(e.mesh.texture, 0u);
}

TEST(HardwareLook, StripGrainIsTheTextureAPointATexel) {
    gui::Context ctx;
    const gui::Rect r{{40, 100}, {552, 140}};
    struct Case {
        const char* theme;
        std::uint32_t tint;  // premultiplied: white light at alpha 14 on dark themes
    };
    for (const Case& c : {Case{"slate", studio::pm(66, 66, 66, 14)}, Case{"silver", studio::pm(0, 0, 0, 10)}}) {
        const theme::Theme& t = look_theme(c.theme);
        for (float scale : {1.0f, 2.0f, 0.01f}) {
            zoom::SCALE = scale;
            gui::RecordingSink sink;
            gui::Painter p(sink);
            studio::strip({p, ctx, t}, r, 44, 24);
            // Put back before the first ASSERT, which returns from the test on failure and would
            // otherwise leave the scale set for later tests.
            zoom::SCALE = 1.0f;
            const auto grain = textured_meshes(sink, skin::grain(ctx));
            ASSERT_EQ(grain.size(), 1u) << c.theme;
            // The zoom has a floor of 0.05 here: at 0.01 the right edge is 552 * 0.05 / 256, about
            // 0.108. At zoom 1 the left edge is 40 / 256 = 0.156, so the grain is tied to the
            // strip's position and not to its own corner.
            const float s = std::max(scale, 0.05f) / 256.0f;
            const gui::Rect uv = mesh_uv_box(*grain[0]);
            EXPECT_NEAR(uv.min.x, 40 * s, 1e-5f) << c.theme << scale;
            EXPECT_NEAR(uv.max.x, 552 * s, 1e-5f) << c.theme << scale;
            EXPECT_NEAR(uv.min.y, 100 * s, 1e-5f) << c.theme << scale;
            EXPECT_NEAR(uv.max.y, 140 * s, 1e-5f) << c.theme << scale;
            for (const auto& v : grain[0]->vertices) EXPECT_EQ(v.color, c.tint) << c.theme;
        }
    }
}

TEST(HardwareLook, KeyLabelSitsBelowTheCentre) {
    gui::Context ctx;
    ASSERT_TRUE(ctx.fonts().add_defaults());
    const theme::Theme& t = look_theme("slate");
    // the label's glyphs centred 2 points below a tall key's centre, 1 below a short one's
    for (float h : {28.0f, 15.0f}) {
        gui::RecordingSink with, without;
        gui::Input in;
        in.screen = {400, 300};
        // The key is drawn twice, the second time with an empty label, so the entries that the
        // second recording lacks are the glyphs alone.
        for (auto* sink : {&with, &without}) {
            ctx.begin_frame(in);
            gui::Painter p(*sink);
            gui::Ui ui(ctx, p, {{0, 0}, {400, 300}}, gui::Id::root());
            studio::key_flow(ui, t, sink == &with ? "MMMM" : "", false, {255, 0, 0, 255}, 60, h);
            ctx.end_frame();
        }
        // the text's meshes are those drawn after the body's
        gui::Rect b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        for (std::size_t i = without.entries.size(); i < with.entries.size(); ++i)
            for (const auto& v : with.entries[i].mesh.vertices)
                b = {{std::min(b.min.x, v.pos.x), std::min(b.min.y, v.pos.y)}, {std::max(b.max.x, v.pos.x), std::max(b.max.y, v.pos.y)}};
        ASSERT_LT(without.entries.size(), with.entries.size());
        // the same text laid out centred at the key's centre moved down by 2 (tall) or 1 (short)
        gui::RecordingSink ref;
        gui::Painter rp(ref);
        // 30 is half the key's width of 60. The heights give 14 + 2 = 16 for the tall key and 7.5
        // + 1 = 8.5 for the short one.
        studio::text({rp, ctx, t}, {30, h / 2 + (h > 20 ? 2.0f : 1.0f)}, {studio::HAlign::Center, studio::VAlign::Center}, "MMMM",
                     "proportional", 9.5f, {255, 255, 255, 255});
        gui::Rect rb{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        for (const auto& e : ref.entries)
            for (const auto& v : e.mesh.vertices)
                rb = {{std::min(rb.min.x, v.pos.x), std::min(rb.min.y, v.pos.y)}, {std::max(rb.max.x, v.pos.x), std::max(rb.max.y, v.pos.y)}};
        EXPECT_NEAR(b.min.y, rb.min.y, 0.01f) << h;
        EXPECT_NEAR(b.max.y, rb.max.y, 0.01f) << h;
        EXPECT_NEAR(b.min.x, rb.min.x, 0.01f) << h;
        EXPECT_NEAR((b.min.x + b.max.x) / 2, 30.0f, 1.0f) << h;
    }
}
