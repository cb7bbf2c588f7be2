// The panel finishes and what is computed from them: colour rules, the
// finish set-up, gradients, generated textures, letter-spaced text, plot
// arithmetic, value formats and labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include "../gui/harness.hpp"
#include "model/model.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/text.hpp"

namespace {

// Checks the panel look end to end: how a finish is chosen, how its colours are packed, and what
// the painters put into their meshes. The tests share thread-wide state, above all skin::THEME, so
// those that change it first hold a guard that puts it back. Drawing is checked either through a
// recording sink or by running a harness frame and reading vertex colours from its sink. Expected
// translucent colours come from a second, independent statement of the sRGB rule, so an error in
// the painters' own arithmetic cannot hide itself.
struct Bytes {
    int r, g, b, a;
};
// Red sits in the lowest byte and alpha in the highest, so 0x8C414040 unpacks to red 0x40, green
// 0x40, blue 0x41, alpha 0x8C. The channels are premultiplied ones, as stored, not the straight
// colour.
Bytes bytes(studio::Packed p) { return {int(p & 0xFF), int(p >> 8 & 0xFF), int(p >> 16 & 0xFF), int(p >> 24)}; }

// Puts the calling thread's finish back after a test.
struct KeepFinish {
    // Read when the guard is constructed, so the guard must be declared before a test first writes
    // THEME.
    std::uint8_t theme = skin::THEME;
    ~KeepFinish() {
        skin::THEME = theme;
        // A pending request is dropped rather than restored, so one left behind by a failing test
        // cannot reach the next.
        skin::ASKED.reset();
    }
};

}  // namespace

TEST(PanelFinish, NamesAndColourRules) {
    KeepFinish keep;
    // Names match exactly: a change of case or a trailing space is enough to miss. A miss, the
    // empty name included, gives finish 1 and not 0.
    EXPECT_EQ(skin::index_of("Midnight"), 2);
    EXPECT_EQ(skin::index_of("midnight"), 1);
    EXPECT_EQ(skin::index_of("Walnut & Charcoal"), 0);
    EXPECT_EQ(skin::index_of("Walnut & Charcoal "), 1);
    EXPECT_EQ(skin::index_of(""), 1);
    // FAINT depends on the finish in force, so THEME has to be set before it is read.
    skin::THEME = 1;
    const Bytes faint = bytes(skin::packed(skin::FAINT()));
    EXPECT_EQ(faint.r, 0x40);
    EXPECT_EQ(faint.g, 0x40);
    EXPECT_EQ(faint.b, 0x41);
    EXPECT_EQ(faint.a, 0x8C);
    // White at alpha 128 keeps 128/255 = 0.502 of its linear light, which encodes back to 188 =
    // 0xBC. Scaling the sRGB value directly would give 0x80.
    const Bytes half = bytes(skin::packed({255, 255, 255, 128}));
    EXPECT_EQ(half.r, 0xBC);
    EXPECT_EQ(half.a, 0x80);
    EXPECT_EQ(skin::packed({255, 255, 255, 0}), 0u);
    for (std::uint8_t i = 0; i < 8; ++i) {
        // Goes through all eight finishes, since line() takes its colour from the current one:
        // alpha 0 must pack to nothing and 255 must give the table's own colour.
        skin::THEME = i;
        EXPECT_EQ(skin::packed(skin::line(0)), 0u) << int(i);
        EXPECT_EQ(skin::line(255), skin::FINISHES[i].line) << int(i);
    }
    const gui::Rgba a{0x10, 0x7F, 0x20, 255}, b{0x30, 0x80, 0x40, 255};
    // The blend position is clamped to 0..1, so overshooting at either end returns that end's
    // colour.
    EXPECT_EQ(skin::lerp(a, b, -1), skin::lerp(a, b, 0));
    EXPECT_EQ(skin::lerp(a, b, 2), skin::lerp(a, b, 1));
    // Halfway between 0x7F and 0x80 is 127.5, which must become 128; truncation would give 0x7F.
    EXPECT_EQ(skin::lerp(a, b, 0.5f).g, 0x80) << "half-way values round up";
    EXPECT_EQ(skin::lerp(a, {0, 0, 0, 0}, 1), (gui::Rgba{0, 0, 0, 0}));
    // The new alpha replaces the old one and does not scale it: 40 becomes 255 and the colour
    // channels stay.
    EXPECT_EQ(skin::alpha({1, 2, 3, 40}, 255), (gui::Rgba{1, 2, 3, 255}));
    // every finish's light and dark flags are opposite, Midnight has no cheeks
    for (const auto& f : skin::FINISHES) EXPECT_NE(f.light, f.dark) << f.name;
    EXPECT_FALSE(skin::FINISHES[2].cheeks);
}

TEST(PanelFinish, SetUpFromEnvironmentAndSettings) {
    KeepFinish keep;
    struct Case {
        const char* env;
        const char* name;
        std::uint8_t number;
        std::uint8_t expected;
    };
    // Precedence is environment, then name, then number. "+3" is accepted and "9" is held to 7,
    // while "-1", "2a", " 2", a lone "+" and a number too long to hold are passed over for the
    // next source. An unknown name ends the search at finish 1 even when a number is given, and
    // the numbers 0 and 4 also end at 1.
    const Case cases[] = {
        {"+3", "Oak & Ivory", 0, 3}, {"9", "", 0, 7},    {"-1", "Oak & Ivory", 0, 5}, {"2a", "", 3, 3},
        {" 2", "", 0, 1},            {"", "", 2, 2},     {"+", "Midnight", 0, 2},     {"99999999999999999999", "", 0, 1},
        {nullptr, "Oak & Ivory", 3, 5}, {nullptr, "", 3, 3}, {nullptr, "", 4, 1},       {nullptr, "Nothing", 2, 1},
    };
    for (const auto& c : cases) {
        // No case expects 0, so a set-up that left THEME untouched would fail every row.
        skin::THEME = 0;
        skin::setup(c.env, c.name, c.number);
        EXPECT_EQ(skin::THEME, c.expected) << (c.env ? c.env : "(unset)") << " / " << c.name << " / " << int(c.number);
    }
    // Taking a request hands over the finish's name and empties the slot, so a second take gets
    // nothing.
    skin::ASKED = 2;
    EXPECT_EQ(skin::take_asked(), std::optional<std::string>("Midnight"));
    EXPECT_FALSE(skin::ASKED.has_value());
    EXPECT_FALSE(skin::take_asked().has_value());
}

TEST(PanelFinish, SkinnedSwitchNestsAndRestores) {
    KeepFinish keep;
    skin::THEME = 2;
    // Copied as text, because the test assumes nothing about which finish applies outside the
    // switch, only that the same one is back afterwards.
    const std::string before = skin::FINISH.name;
    // If the look were already on, the checks after the call could not show that it had been
    // switched off again.
    ASSERT_FALSE(skin::ON);
    const int r = skin::with([&] {
        EXPECT_TRUE(skin::ON);
        EXPECT_STREQ(skin::FINISH.name, "Midnight");
        // The inner call must put back the state it found, which is on; simply clearing the flag
        // at its end would strip the look from the rest of the outer editor.
        skin::with([] { return 0; });
        EXPECT_TRUE(skin::ON) << "a nested editor leaves the outer look in force";
        return 7;
    });
    EXPECT_EQ(r, 7);
    EXPECT_FALSE(skin::ON);
    EXPECT_EQ(std::string(skin::FINISH.name), before) << "the main window's painters get their finish back";
}

TEST(Gradients, MeshesOfVerticalAndRadialFills) {
    harness::Harness h;
    gui::RecordingSink sink;
    const gui::Painter p(sink);
    skin::vgrad(p, {{0, 0}, {10, 0}}, {10, 20, 30, 255}, {10, 20, 30, 255});
    ASSERT_EQ(sink.entries.size(), 1u) << "a rectangle of no height still adds its mesh";
    EXPECT_EQ(sink.entries[0].mesh.vertices.size(), 4u);
    EXPECT_EQ(sink.entries[0].mesh.indices.size(), 6u);
    skin::hgrad(p, {{0, 0}, {10, 10}}, {255, 0, 0, 255}, {0, 0, 255, 255});
    // Corners 0 and 3 share one vertical edge and 1 and 2 the other, so equal colours within each
    // pair and different ones between them show that the gradient runs sideways.
    const auto& hv = sink.entries[1].mesh.vertices;
    EXPECT_EQ(hv[0].color, hv[3].color);
    EXPECT_EQ(hv[1].color, hv[2].color);
    EXPECT_NE(hv[0].color, hv[1].color);
    // Arguments are pixels per point and radius. The middle value fits one segment per three
    // pixels of circumference: 2π × 200 / 3 = 418.9, so 419. Small circles are held up to 24
    // segments and large ones down to 720.
    EXPECT_EQ(skin::radial_segments(2.0f, 2.0f), 24u);
    EXPECT_EQ(skin::radial_segments(2.0f, 100.0f), 419u);
    EXPECT_EQ(skin::radial_segments(2.0f, 400.0f), 720u);
    // Has to match the scale of the 419-segment case above, because the vertex count below is
    // derived from it.
    h.in.pixels_per_point = 2.0f;
    h.frame([&](gui::Ui& ui) { skin::radial(p, ui.ctx(), {50, 50}, 100, {255, 255, 255, 255}, {0, 0, 0, 0}); });
    const auto& m = sink.entries.back().mesh;
    // One centre, 419 rim points and a last rim point repeating the first: 1 + 419 + 1 = 421.
    ASSERT_EQ(m.vertices.size(), 421u);
    EXPECT_EQ(m.vertices[0].pos, (gui::Vec2{50, 50}));
    EXPECT_NEAR(m.vertices[1].pos.x, m.vertices[420].pos.x, 1e-3);
    EXPECT_NEAR(m.vertices[1].pos.y, m.vertices[420].pos.y, 1e-3) << "the fan closes";
    // The rim carries the outer colour, here fully transparent, which packs to 0.
    EXPECT_EQ(m.vertices[1].color, 0u);
}

TEST(GeneratedTextures, NoiseGrainAndWood) {
    // These positions are exact in binary, so adding 32 keeps the fraction intact and the
    // comparison tests the noise's period rather than float rounding.
    for (float x : {0.0f, 0.25f, 5.75f, 17.125f, 31.5f})
        for (float y : {0.0f, 1.5f, 9.75f, 30.0f}) {
            const float v = skin::fbm(32, 11, x, y);
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
            EXPECT_FLOAT_EQ(skin::fbm(32, 11, x + 32, y), v) << x << "," << y;
        }
    const auto grain = skin::grain_pixels();
    ASSERT_EQ(grain.size(), 256u * 256u);
    int most = 0;
    double seam = 0, inside = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const Bytes b = bytes(grain[std::size_t(y) * 256 + std::size_t(x)]);
            // Grain must be neutral grey, so that it changes brightness without tinting the finish
            // beneath. This is an assertion so that a failure stops at the first bad texel and not
            // after 65536 messages.
            ASSERT_TRUE(b.r == b.g && b.g == b.b);
            most = std::max(most, b.a);
        }
    EXPECT_LE(most, 24);
    EXPECT_GT(most, 10);
    // the streaks run on across the seam as they do inside
    for (int y = 0; y < 256; ++y) {
        // Columns 255 and 0 become neighbours when the texture repeats; the next line measures the
        // ordinary neighbours 127 and 128 in the same way.
        seam += std::abs(bytes(grain[std::size_t(y) * 256 + 255]).a - bytes(grain[std::size_t(y) * 256]).a);
        inside += std::abs(bytes(grain[std::size_t(y) * 256 + 127]).a - bytes(grain[std::size_t(y) * 256 + 128]).a);
    }
    // The streaks are noise, so the two sums will not be equal. The slack is 60 percent plus 256,
    // which is one alpha level for each of the 256 rows.
    EXPECT_LT(seam, inside * 1.6 + 256);
    EXPECT_STREQ(skin::wood_size(1.25f).first, "wood");
    // The scale steps from 2 to 4 just above 2.5, and 2.5 itself still belongs to the smaller
    // size.
    EXPECT_EQ(skin::wood_size(2.5f).second, 2);
    EXPECT_EQ(skin::wood_size(2.51f).second, 4);
    const auto wood = skin::wood_pixels(1);
    ASSERT_EQ(wood.size(), 96u * 768u);
    int lo = 255, hi = 0;
    for (auto px : wood) {
        const Bytes b = bytes(px);
        ASSERT_EQ(b.a, 255);
        lo = std::min(lo, b.r);
        hi = std::max(hi, b.r);
    }
    EXPECT_GT(hi - lo, 100) << "rings from dark to light";
    // made once: the second request returns the same texture without making it again
    harness::Harness h;
    gui::TextureId first = 0, second = 0;
    h.frame([&](gui::Ui& ui) { first = skin::grain(ui.ctx()); });
    // The version is compared as well as the id, since a texture remade in place could keep its
    // id.
    const auto version = h.ctx.textures().get(first)->version;
    h.frame([&](gui::Ui& ui) { second = skin::grain(ui.ctx()); });
    EXPECT_EQ(first, second);
    EXPECT_EQ(h.ctx.textures().get(second)->version, version);
}

TEST(SpacedText, WidthsAndColourPerCharacter) {
    harness::Harness h;
    // The expected widths come from measuring real glyphs, so the test cannot go on without fonts.
    ASSERT_TRUE(h.fonts);
    h.frame([&](gui::Ui& ui) {
        const studio::Canvas cv{ui.painter(), ui.ctx(), device::plain_theme()};
        int asked = 0;
        const auto colour = [&] {
            ++asked;
            return gui::Rgba{255, 255, 255, 255};
        };
        EXPECT_EQ(skin::spaced_font(cv, {100, 10}, {}, "", "proportional", 9, 2, colour), 0.0f);
        const float a = studio::measure(ui.ctx(), "A", "proportional", 9).x;
        const float w = studio::measure(ui.ctx(), "W", "proportional", 9).x;
        // Spacing goes between characters and not after the last, so a single letter is exactly
        // its own width.
        EXPECT_FLOAT_EQ(skin::spaced_font(cv, {100, 10}, {}, "A", "proportional", 9, 2, colour), a);
        // Three letters have two gaps of 2, hence the 4. Right alignment moves the text but must
        // not change the returned width.
        EXPECT_FLOAT_EQ(skin::spaced_font(cv, {100, 10}, {studio::HAlign::Right}, "AWA", "proportional", 9, 2, colour),
                        a + w + a + 4);
        // The colour is asked for once per character: 0 for the empty text, 1 for "A" and 3 for
        // "AWA".
        EXPECT_EQ(asked, 4);
    });
    // Sharp s grows into two letters, so the result may have more characters than the input. The
    // literal is split after \x9F because the following e would otherwise be read as another hex
    // digit.
    EXPECT_EQ(kit::upper("Stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9"), "STRASSE \xC3\x89T\xC3\x89");
}

TEST(Plots, EnvelopeWavesAndFilterResponses) {
    const gui::Rect fr{{0, 0}, {100, 50}};
    // Arguments after the frame are attack, decay, sustain level and release. Points 17 and 18 are
    // the two ends of the sustain and 34 is the last point; y grows downwards, so a level of 0.5
    // in a height of 50 lies at 25.
    const auto z = device::envelope_points(fr, 0, 0, 0.5f, 0);
    ASSERT_EQ(z.size(), 35u);
    EXPECT_EQ(z[1], (gui::Vec2{0, 0})) << "no attack: the rise is at the left edge";
    EXPECT_FLOAT_EQ(z[18].x, 100.0f) << "the sustain takes the whole width";
    EXPECT_FLOAT_EQ(z[18].y, 25.0f);
    const auto n = device::envelope_points(fr, -1, 0.25f, 1.5f, 0.25f);
    EXPECT_FLOAT_EQ(n[17].y, 0.0f) << "a sustain of 1.5 counts as 1";
    EXPECT_FLOAT_EQ(n[34].y, 50.0f);
    // Phase wraps in both directions: -0.25 reads as 0.75, and 3.0 as 0.
    EXPECT_FLOAT_EQ(device::wave_value(0, -0.25f, 0.5f), device::wave_value(0, 0.75f, 0.5f));
    EXPECT_FLOAT_EQ(device::wave_value(3, 3.0f, 0.5f), device::wave_value(3, 0.0f, 0.5f));
    // Phase 0.04 lies beyond a width of 0.01 but inside the held 0.05, so the wave is still high.
    // The next line mirrors this: 0.96 is inside 0.99 but beyond 0.95.
    EXPECT_EQ(device::wave_value(1, 0.04f, 0.01f), 1.0f) << "pulse width held to 0.05";
    EXPECT_EQ(device::wave_value(1, 0.96f, 0.99f), -1.0f) << "and to 0.95";
    EXPECT_FLOAT_EQ(device::wave_value(6, 0.999f, 0.5f), -0.6f);
    // Arguments are type, cutoff, resonance and the frequency looked at. A level of -4.44 dB is a
    // gain of 0.6, since 20 log10(0.6) = -4.44.
    EXPECT_NEAR(device::filter_level(1, 1000, 0, 1000), -4.44f, 0.02f);
    EXPECT_NEAR(device::filter_level(1, 1000, 0, 20), 0.0f, 0.05f);
    EXPECT_EQ(device::filter_level(3, 20000, 0, 20), -36.0f) << "held at the bottom";
    EXPECT_NEAR(device::filter_level(2, 1000, 1, 1000), 6.02f, 0.02f) << "band-pass gain 2 at the cutoff";
    EXPECT_EQ(device::filter_level(8, 1000, 1, 1000), 24.0f) << "the comb peak is held at the top";
    // The unit is chosen from the unrounded value: 999.6 is below 1000, so it stays in Hz even
    // though it prints as 1000.
    EXPECT_EQ(device::cutoff_label(999.6f), "1000 Hz");
    EXPECT_EQ(device::cutoff_label(1000), "1.0 kHz");
    // the overview: one column a point, a silent audio a 1-point line
    gui::RecordingSink sink;
    const model::Audio silent = model::Audio::make("s", {std::vector<float>(4096, 0.0f)});
    device::overview(gui::Painter(sink), {{0, 0}, {40, 20}}, silent, {255, 255, 255, 255});
    ASSERT_EQ(sink.entries.size(), 1u);
    const auto& v = sink.entries[0].mesh.vertices;
    // 40 columns of 4 vertices each.
    ASSERT_EQ(v.size(), 160u);
    // Vertices 0 and 2 of each column are opposite corners, so their difference in y is the
    // column's height.
    for (std::size_t i = 0; i < v.size(); i += 4) EXPECT_FLOAT_EQ(v[i + 2].pos.y - v[i].pos.y, 1.0f);
    const model::Audio empty;
    sink.entries.clear();
    device::overview(gui::Painter(sink), {{0, 0}, {10, 20}}, empty, {255, 255, 255, 255});
    // Audio without samples still gets its 10 columns of 4 vertices, so the drawing must cope with
    // having nothing to read.
    EXPECT_EQ(sink.entries[0].mesh.vertices.size(), 40u);
    // the wave icons: hyper and wavetable draw two lines over their base line, the others (past 7 too) only the base line
    const std::pair<std::uint8_t, std::size_t> icons[] = {{0, 1}, {3, 1}, {4, 3}, {6, 1}, {7, 3}, {8, 1}, {200, 1}};
    for (const auto& [type, lines] : icons) {
        // The sink keeps adding entries, so without clearing it the count would include the icons
        // before.
        sink.entries.clear();
        device::wave_icon(gui::Painter(sink), {{0, 0}, {24, 12}}, type, {255, 255, 255, 255});
        EXPECT_EQ(sink.entries.size(), lines) << "wave type " << int(type);
    }
}

TEST(KitFormats, RowWidthsFormatsAndLabels) {
    const unsigned two[] = {3, 2}, none[] = {0};
    EXPECT_EQ(device::row_width(two), 280.0f);
    // A single count of 0 still takes 16 points, whereas a row with no counts at all takes none.
    EXPECT_EQ(device::row_width(none), 16.0f);
    EXPECT_EQ(device::row_width({}), 0.0f);
    struct Case {
        std::string got, want;
    };
    using namespace device::fmt;
    // Halves round away from zero here: 2.5 gives "3" from whole and "±3" from st_span, unlike
    // whole_signed_st, tested below, which gives "+2". Octaves count from -2, so note 127 is 127 /
    // 12 = 10 octaves up, remainder 7, which is G8. A sync index as high as 40 still yields a
    // division.
    const Case cases[] = {
        {signed_db(3), "+3.0 dB"},       {signed_db(-1.26f), "-1.3 dB"},   {oct(2), "2.0 oct"},
        {hz2(0.6f), "0.60 Hz"},            {percent(0.5f), "50%"},
        {detune_span(0.5f), "\xC2\xB1" "20 ct"}, {signed_cents(12), "+12 ct"},
        {st_span(2.5f), "\xC2\xB1" "3 st"},      {whole(2.5f), "3"},          {s_as_ms(0.25f), "250 ms"},
        {cents_span(0.35f), "0.8 ct"},   {sync_division(6), "1/4"},       {sync_division(40), "1/32"},       {signed2(0.25f), "+0.25"},
        {device::labels::note_name(0), "C-2"},  {device::labels::note_name(60), "C3"},
        {device::labels::note_name(127), "G8"}, {device::labels::dynamics(1), "1 DYNAMIC"},
        {device::labels::dynamics(3), "3 DYNAMICS"}, {device::labels::round_robins(1), "1 TAKE"},
        {device::labels::note_spacing(1), "EVERY NOTE"}, {device::labels::fm_ratio(17), "Ratio  x16"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The pitch shifter's semitone text: the exact value printed with no
// decimals, an exact half going to the even neighbour, always signed, and a
// negative value that prints as nought keeping its minus.
TEST(KitFormats, WholeSignedSemitonesKeepTheirSign) {
    // 0.0f and -0.0f compare equal, so a sign chosen by testing for less than zero would lose the
    // minus of "-0 st". The values 0.51 and -6.51 sit just past a half and must go to the farther
    // number.
    const std::pair<float, const char*> cases[] = {
        {7.0f, "+7 st"},    {0.0f, "+0 st"},    {-0.0f, "-0 st"},   {0.3f, "+0 st"},    {-0.3f, "-0 st"},
        {0.5f, "+0 st"},    {-0.5f, "-0 st"},   {0.51f, "+1 st"},   {-0.51f, "-1 st"},  {1.5f, "+2 st"},
        {2.5f, "+2 st"},    {-2.5f, "-2 st"},   {-6.5f, "-6 st"},   {-6.51f, "-7 st"},  {24.0f, "+24 st"},
        {-24.0f, "-24 st"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(device::fmt::whole_signed_st(v), text) << v;
}

TEST(GeneratedTextures, WoodFollowsItsNoise) {
    // texels away from pores are the ring and fibre noise as the rule gives them
    const auto wood = skin::wood_pixels(2);
    int checked = 0;
    // Strides of 97 and 13 sample 16 rows of 15 texels, 240 in all, without walking the whole
    // texture. Skipping the pores must still leave more than the 200 required at the end.
    for (int y = 0; y < 1536; y += 97)
        for (int x = 0; x < 192; x += 13) {
            // At scale 2 the texture is 192 by 1536 texels; halving gives points, and dividing by
            // 96 and 768 gives positions from 0 up to 1.
            const float u = (float(x) / 2) / 96, v = (float(y) / 2) / 768;
            // A pore cell is one point wide and three high: row 97 is at 48.5 points, and 48.5 / 3
            // = 16.2 falls in cell 16.
            const int cx = x / 2, cy = int(std::floor((float(y) / 2) / 3));
            if (skin::hash((std::uint32_t(cx) * 0x165667B1u) ^ (std::uint32_t(cy) * 0x27D4EB2Fu) ^ 0xCCF9480Bu) > 0.93f) continue;
            // The term 9 * u takes the sine through nine turns across the width, and the noise
            // bends those rings.
            const float a = std::sin(6.2831855f * (3.2f * skin::fbm(32, 11, 3 * u, 6 * v) + 9 * u));
            const float b = skin::fbm(64, 5, 40 * u, 2 * v);
            const float t = std::clamp(0.55f * std::pow(0.5f * a + 0.5f, 1.6f) + 0.45f * b, 0.0f, 1.0f);
            // The channel is truncated, not rounded, and compared exactly, so the formula above
            // has to stay in float and in step with the one in skin.
            EXPECT_EQ(int(wood[std::size_t(y) * 192 + std::size_t(x)] & 0xFF), int(std::min(255.0f, t * 255.0f))) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 200);
}

// The finish list washes the current finish's row white at linear opacity
// 22/255 (83, 83, 83, 22 premultiplied), hovered or not, and a hovered
// other row at 12/255 (61, 61, 61, 12).
TEST(FinishList, WashesOfTheCurrentAndTheHoveredRow) {
    KeepFinish keep;
    skin::THEME = 3;
    harness::Harness h;
    h.in.screen = {400, 400};
    auto draw = [&](gui::Ui& ui) { device::finish_list(ui); };
    // Picks out washes by colour alone: a faint neutral grey whose channels exceed its alpha, as
    // white premultiplied in linear light has (83 over 22). Plain sRGB premultiplication would
    // make them equal and find nothing.
    const auto washes = [&] {
        std::vector<studio::Packed> out;
        for (const auto& e : h.sink.entries)
            if (!e.mesh.vertices.empty()) {
                const studio::Packed c = e.mesh.vertices.front().color;
                const Bytes b = bytes(c);
                if (b.a > 0 && b.a < 30 && b.r == b.g && b.g == b.b && b.r > b.a) out.push_back(c);
            }
        return out;
    };
    // rows are 36 points high, 4 apart: row 5 lies from y 200 to 236
    for (const float y : {3 * 40.0f + 18.0f, 5 * 40.0f + 18.0f}) {
        h.move({100, y});
        h.frame(draw);
        h.frame(draw);
        const auto w = washes();
        if (y < 150) {
            ASSERT_EQ(w.size(), 1u) << "the current row, hovered, keeps its one wash";
        } else {
            ASSERT_EQ(w.size(), 2u);
            // Meshes are recorded in drawing order, so row 3's wash comes first and row 5's
            // second.
            const Bytes hovered = bytes(w[1]);
            EXPECT_EQ(hovered.r, 61);
            EXPECT_EQ(hovered.a, 12);
        }
        const Bytes current = bytes(w[0]);
        EXPECT_EQ(current.r, 83);
        EXPECT_EQ(current.a, 22);
    }
}

// The finishes' colour rule written out here on its own, from the sRGB
// curve: the colour's channels premultiplied by `a` in linear light.
namespace {
// Expects a straight colour and ignores its own alpha, using `a` alone. White at 22 has linear
// light 22/255 = 0.086, which encodes to 0.325, or 83 of 255.
studio::Packed linear_light_rule(gui::Rgba c, int a) {
    const auto ch = [a](int v) {
        const double s = v / 255.0;
        const double lin = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        const double l = lin * a / 255.0;
        const double e = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
        return std::uint32_t(std::lround(e * 255.0));
    };
    // The channels are unsigned 32-bit before shifting, so an alpha of 128 or more can occupy the
    // top bit without signed overflow.
    return studio::Packed(ch(c.r) | ch(c.g) << 8 | ch(c.b) << 16 | std::uint32_t(a) << 24);
}
}  // namespace

// The skinned painters' translucent colours are the colour at an alpha as
// the colour rule gives it: each channel decoded from sRGB, scaled by the
// alpha in linear light and encoded again. Read back from the meshes of a
// lit key (wash and LED glow), a glow line, an active knob (ticks and value
// arc) and a lit switch's LED.
TEST(SkinPainters, TranslucentColoursArePremultipliedInLinearLight) {
    KeepFinish keep;
    skin::THEME = 0;  // Walnut & Charcoal: accent #FF8034, line #ECE2CD
    const auto rule = linear_light_rule;
    EXPECT_EQ(studio::at_alpha({255, 255, 255, 255}, 22), studio::pm(83, 83, 83, 22)) << "the knurls' white at 22";
    // Black has no light to scale, so its channels stay 0 and only the alpha remains; at alpha 0
    // any colour packs to 0.
    EXPECT_EQ(studio::at_alpha({0, 0, 0, 255}, 170), studio::pm(0, 0, 0, 170));
    EXPECT_EQ(studio::at_alpha({12, 200, 99, 255}, 0), 0u);
    const gui::Rgba accent = skin::FINISHES[0].accent, line = skin::FINISHES[0].line, trace{110, 220, 255, 255};
    struct Case {
        const char* what;
        std::function<void(const studio::Canvas&)> paint;
        std::vector<studio::Packed> wanted;
    };
    const Case cases[] = {
        {"lit key", [](const studio::Canvas& c) { skin::key(c, {{10, 10}, {60, 30}}, true, false); },
         {rule(accent, 26), rule(accent, 50)}},
        {"glow line", [&](const studio::Canvas& c) { skin::glow_line(c, {{10, 40}, {80, 60}, {150, 45}}, trace, 1.5f); },
         {rule(trace, 26), rule(trace, 60)}},
        {"active knob", [](const studio::Canvas& c) { skin::knob(c, true, 100, 100, 20, 0.8f, 0.0f); },
         // (the minor ticks, thinner than a pixel, are faded further by the painter)
         {rule(line, 190), rule(accent, 70)}},
        {"idle knob arc", [](const studio::Canvas& c) { skin::knob(c, false, 100, 100, 20, 0.3f, 0.5f); }, {rule(accent, 45)}},
    };
    for (const Case& k : cases) {
        // A fresh harness for each case, so a colour drawn by an earlier painter cannot satisfy a
        // later one.
        harness::Harness h;
        h.frame([&](gui::Ui& ui) { skin::with([&] { k.paint({ui.painter(), ui.ctx(), device::plain_theme()}); }); });
        std::vector<studio::Packed> seen;
        for (const auto& e : h.sink.entries)
            for (const auto& v : e.mesh.vertices) seen.push_back(v.color);
        for (const studio::Packed w : k.wanted) {
            const Bytes b = bytes(w);
            // Only presence is required, because the same meshes also hold the opaque parts and
            // other shades.
            EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end())
                << k.what << ": (" << b.r << ", " << b.g << ", " << b.b << ", " << b.a << ")";
        }
    }
    // a lit switch's LED glows in the accent at 70
    harness::Harness h;
    // Starts on, since the glow being looked for belongs to the lit state.
    bool on = true;
    h.frame([&](gui::Ui& ui) { skin::with([&] { device::toggle(ui, device::key(9, "led"), on, "Hold", accent); }); });
    bool glow = false;
    for (const auto& e : h.sink.entries)
        for (const auto& v : e.mesh.vertices) glow = glow || v.color == rule(accent, 70);
    EXPECT_TRUE(glow);
}

// While an editor is skinned, every straight-alpha colour the painter is
// given (labels in faint print, the selected row's ground, rules and
// strokes at an alpha) comes out premultiplied in linear light; outside it
// the plain look keeps its sRGB premultiplication.
TEST(SkinPainters, StraightAlphaColoursOfTheSkinnedLookArePremultipliedInLinearLight) {
    KeepFinish keep;
    // Must come before the cases are built, because their wanted colours read FAINT and line from
    // the current finish.
    skin::THEME = 1;  // Rosewood & Silver: faint print #565658, accent #DE4026
    const auto rule = linear_light_rule;
    struct Case {
        const char* what;
        std::function<void(gui::Ui&)> paint;
        studio::Packed skinned, plain;  // the colour wanted in each look
    };
    // Each row holds one drawing and its packed colour under both rules. In the last, blending
    // from white at alpha 0 is expected to give {128, 128, 128, 128} halfway: a fully transparent
    // start adds no white to the mix.
    const Case cases[] = {
        {"faint print", [](gui::Ui& ui) { ui.weak("Cutoff"); }, studio::pm(0x40, 0x40, 0x41, 0x8C),
         gui::premultiplied(skin::FAINT())},
        {"selected row", [](gui::Ui& ui) { ui.selectable("Saw", true); }, rule(skin::FINISHES[1].accent, 140),
         gui::premultiplied(skin::alpha(skin::FINISHES[1].accent, 140))},
        {"white rule at 128", [](gui::Ui& ui) { ui.painter().line({10, 50}, {200, 50}, {2.0f, skin::alpha(device::WHITE, 128)}); },
         studio::pm(0xBC, 0xBC, 0xBC, 0x80), studio::pm(0x80, 0x80, 0x80, 0x80)},
        {"line colour at 90", [](gui::Ui& ui) { ui.painter().rect_filled({{10, 60}, {90, 80}}, {}, skin::line(90)); },
         rule(skin::FINISHES[1].line, 90), gui::premultiplied(skin::alpha(skin::FINISHES[1].line, 90))},
        {"blend at half", [](gui::Ui& ui) { ui.painter().convex({{10, 90}, {60, 90}, {35, 120}}, skin::lerp({255, 255, 255, 0}, device::WHITE, 0.5f)); },
         rule({128, 128, 128, 255}, 128), gui::premultiplied({128, 128, 128, 128})},
    };
    for (const Case& k : cases) {
        EXPECT_NE(k.skinned, k.plain) << k.what << ": the two looks must differ for the case to tell them apart";
        for (const bool skinned : {true, false}) {
            harness::Harness h;
            h.frame([&](gui::Ui& ui) {
                if (!skinned) {
                    // Set before painting in both branches, so the two runs differ only in whether
                    // the look is in force.
                    device::skin_visuals(ui);  // the same colours, the look not in force
                    return k.paint(ui);
                }
                skin::with([&] {
                    device::skin_visuals(ui);
                    k.paint(ui);
                });
            });
            const studio::Packed want = skinned ? k.skinned : k.plain;
            std::size_t found = 0, other = 0;
            for (const auto& e : h.sink.entries)
                for (const auto& v : e.mesh.vertices) {
                    // Counts the right colour and the one the opposite look would give. Finding
                    // the first is not enough: a single vertex packed by the other rule also fails
                    // the case.
                    if (v.color == want) ++found;
                    else if (v.color == (skinned ? k.plain : k.skinned)) ++other;
                }
            const Bytes b = bytes(want);
            EXPECT_GT(found, 0u) << k.what << (skinned ? " skinned" : " plain") << ": (" << b.r << ", " << b.g << ", " << b.b
                                 << ", " << b.a << ")";
            EXPECT_EQ(other, 0u) << k.what << (skinned ? " skinned" : " plain");
        }
    }
    // the painters' premultiplication is the plain one again once the editor is drawn
    harness::Harness h;
    h.frame([&](gui::Ui& ui) { skin::with([&] { ui.weak("Cutoff"); }); });
    // The skinned look works through this hook, so it must be null again after the switch;
    // otherwise later plain drawing would still use linear light.
    EXPECT_EQ(gui::PREMULTIPLY, nullptr);
    EXPECT_EQ(gui::painted(skin::alpha(device::WHITE, 128)), studio::pm(0x80, 0x80, 0x80, 0x80));
}
