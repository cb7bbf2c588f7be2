// Theme colours and fonts: grey levels of the dark design, design colours re-toned
// per theme, hardware greys through the tone curves, and finding themes.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>

#include "ui/gui/textures.hpp"
#include "support/keep_finish.hpp"
#include "ui/kit/finish.hpp"
#include "ui/themes.hpp"
#include "../gui/harness.hpp"
#include "ui/imgui_glue.hpp"

namespace {

// Pins the themes to numbers: colours after re-toning, tone curves, font families, and the style's
// measures as laid-out widgets show them. Colours go through a helper that packs them as 0xRRGGBB
// and expects them opaque, so they compare directly with the literals. Some colours also depend on
// the current finish, a global that one test walks through. The layout tests run real frames and
// compare the rectangles they leave with the style's own fields. The lookup dereferences its
// result unchecked, so each key named must exist.
const theme::Theme& th(const char* key) { return theme::THEMES[*theme::find(key)]; }
// Expects full opacity rather than asserting it, since ASSERT cannot be used in a function that
// returns a value. {10, 12, 16, 255} gives 0x0A0C10.
theme::Rgb hex(gui::Rgba c) {
    EXPECT_EQ(c.a, 255);
    return theme::Rgb(c.r) << 16 | theme::Rgb(c.g) << 8 | c.b;
}

}  // namespace

// Levels between two anchors are interpolated per channel, and those outside 16 to 222 take the
// nearest end. Level 20 lies midway between 16 and 24, so red goes from 0x0A towards 0x12 and
// lands on 0x0E.
TEST(Themes, GreyLevels) {
    const auto& s = th("studio");
    EXPECT_EQ(hex(theme::shade(s, 0)), 0x0A0C10u);
    EXPECT_EQ(hex(theme::shade(s, 16)), 0x0A0C10u);
    EXPECT_EQ(hex(theme::shade(s, 20)), 0x0E0F12u) << "half way from g11 to g0";
    EXPECT_EQ(hex(theme::shade(s, 24)), 0x121214u);
    EXPECT_EQ(hex(theme::shade(s, 54)), 0x2C2C31u);
    EXPECT_EQ(hex(theme::shade(s, 222)), 0xE4E2DCu);
    EXPECT_EQ(hex(theme::shade(s, 223)), 0xE4E2DCu);
    EXPECT_EQ(hex(theme::shade(s, 255)), 0xE4E2DCu);
    // Every anchor level gives its grey exactly, in every theme.
    const std::pair<int, int> anchors[] = {{16, 11}, {24, 0}, {32, 1}, {40, 2}, {54, 5}, {100, 10}, {150, 9}, {222, 8}};
    // The second number of a pair indexes the theme's greys, which are not stored in order of
    // level; moving an entry of that array shifts the anchors.
    for (const auto& t : theme::THEMES)
        for (auto [level, g] : anchors) EXPECT_EQ(hex(theme::shade(t, level)), t.greys[std::size_t(g)]) << t.key << " " << level;
}

TEST(Themes, DesignColoursPerTheme) {
    EXPECT_EQ(hex(theme::rgb(th("studio"), 0xE25240)), 0xE25240u);
    EXPECT_EQ(hex(theme::rgb(th("graphite"), 0xE25240)), 0xCE4840u) << "its palette, without re-toning";
    EXPECT_EQ(hex(theme::rgb(th("slate"), 0x9696A0)) != 0x969AA4u, true) << "slate re-tones its palette entry";
    const auto walnut = hex(theme::rgb(th("walnut"), 0xE25240));
    EXPECT_NE(walnut, 0xE25240u);
    // Less saturated, darker, tinted towards amber: red stays the strongest channel.
    EXPECT_GT(int(walnut >> 16), int(walnut >> 8 & 0xFF));
    for (const auto& t : theme::THEMES) {
        EXPECT_EQ(hex(theme::rgb(t, 0x102030)), 0x102030u) << t.key << ": not a design colour";
        EXPECT_EQ(hex(theme::rgb(t, 0x7F102030)), 0x102030u) << t.key << ": alpha is ignored";
    }
    // A grey of the re-tone set keeps its hue-free lightness (plus the shift) before the tint.
    const auto ivory = hex(theme::rgb(th("ivory"), 0x50505A));
    EXPECT_NE(ivory, 0x50505Au);
    // Half of 255 is 127.5, so 0x80 shows that the mix rounds up here; the next line shows a share
    // above 1 clamped to 1.
    EXPECT_EQ(hex(theme::mix(theme::rgba(0x000000), theme::rgba(0xFFFFFF), 0.5f)), 0x808080u);
    EXPECT_EQ(hex(theme::mix(theme::rgba(0x000000), theme::rgba(0xFFFFFF), 1.5f)), 0xFFFFFFu);
    EXPECT_EQ(hex(theme::playhead(th("graphite"))), 0xF6F6F6u);
    EXPECT_EQ(hex(theme::cycle(th("graphite"))), 0xBE9E42u);
    EXPECT_EQ(hex(theme::playhead(th("slate"))), 0x3E88FFu);
}

TEST(Themes, ToneCurves) {
    EXPECT_EQ(hex(theme::gc(th("studio"), 0, 0, 0)), 0x060606u) << "half the 12-knot, not black";
    EXPECT_EQ(hex(theme::gc(th("studio"), 255, 255, 255)), 0xFFFFFFu);
    EXPECT_EQ(hex(theme::gc(th("studio"), 70, 70, 70)), 0x464646u);
    EXPECT_EQ(hex(theme::gc(th("silver"), 255, 255, 255)), 0x101012u) << "the light themes invert the curve";
    // Silver's 70-knot sums past 384: above 70 it eases by a fourth root.
    for (int x : {71, 100, 160, 254}) {
        // The expected value in 12-bit steps: at x = 160 the share is 90 * 4096 / 185 = 1992, its
        // fourth root 3420 of 4096, and red comes to 208 - 160 = 48, where a straight line would
        // still be at 115. The division by 185 is an integer one, so the share is cut before the
        // root is taken.
        const double s = std::floor(4096.0 * std::pow(double((x - 70) * 4096 / 185) / 4096.0, 0.25));
        const int want = 0xD0 + int((0x10 - 0xD0) * s / 4096.0);
        const auto got = theme::gc(th("silver"), std::uint8_t(x), 0, 0);
        EXPECT_NEAR(int(got.r), want, 1) << x;
        const int linear = 0xD0 + (x - 70) * (0x10 - 0xD0) / 185;
        // At 254 the two curves have all but met, 17 against 18, and the one level of slack
        // allowed above would blur that, so it is left out.
        if (x < 254) { EXPECT_LT(int(got.r), linear) << "eased ahead of the straight line at " << x; }
    }
    // Walnut's 70-knot sums to less: a straight segment.
    EXPECT_EQ(int(theme::gc(th("walnut"), 160, 0, 0).r), 0x50 + 90 * (0xF6 - 0x50) / 185);
}

TEST(Themes, FoundByKeyOrName) {
    // The numbers are positions in THEMES, so reordering that array breaks these lines. The lookup
    // drops blanks around the text, ignores case and takes either a theme's key or its name; text
    // of blanks alone finds nothing.
    EXPECT_EQ(theme::find("  BRUSHED SILVER "), 2u);
    EXPECT_EQ(theme::find("silver"), 2u);
    EXPECT_EQ(theme::find("Slate"), 6u);
    EXPECT_FALSE(theme::find("nonsense"));
    EXPECT_FALSE(theme::find("   "));
}

// ------------------------------------------------------------ theme fonts

TEST(ThemeFonts, FontFileCheck) {
    std::string ttf(1024, '\0');
    // With the zero bytes around it this makes 00 01 00 00, the signature that opens a TrueType
    // file.
    ttf[1] = '\x01';
    EXPECT_FALSE(theme::font_bytes_ok(ttf)) << "1024 bytes are too short";
    // One more byte makes 1025, the smallest size that passes, so the check above failed on length
    // and not on the signature.
    ttf.push_back('\0');
    EXPECT_TRUE(theme::font_bytes_ok(ttf));
    std::string otf = "OTTO" + std::string(1100, 'x'), mac = "true" + std::string(1100, 'x');
    EXPECT_TRUE(theme::font_bytes_ok(otf));
    EXPECT_TRUE(theme::font_bytes_ok(mac));
    EXPECT_FALSE(theme::font_bytes_ok("wOFF" + std::string(1100, 'x'))) << "a web font is no font file here";
}

TEST(ThemeFonts, FamiliesPerFontSet) {
    const theme::Theme& studio = theme::THEMES[*theme::find("studio")];
    const auto plain = theme::fonts_for(studio);
    EXPECT_EQ(plain.families.at("proportional"), theme::default_fonts().families.at("proportional"));
    EXPECT_EQ(plain.families.at("glx").front(), "GlxRound");
    EXPECT_EQ(plain.families.count("bar"), 0u);

    theme::Theme retro = studio;
    retro.font_set = 3;
    const auto vt = theme::fonts_for(retro);
    EXPECT_EQ(vt.families.at("proportional").front(), "VT323");
    EXPECT_EQ(vt.families.at("monospace").front(), "VT323");
    for (std::uint8_t set = 1; set <= 7; ++set) {
        retro.font_set = set;
        const auto d = theme::fonts_for(retro);
        const auto& glx = d.families.at("glx");
        EXPECT_EQ(std::count(glx.begin(), glx.end(), d.families.at("proportional").front()), 0) << int(set);
    }
    retro.font_set = 1;
    EXPECT_FLOAT_EQ(theme::fonts_for(retro).faces.at("PressStart2P").y_offset, 0.08f);

    // the system set: the system face at 530 in front of the proportional
    // family, and at 420 in front of the control bar's
    const theme::Theme& slate = theme::THEMES[*theme::find("slate")];
    const auto sys = theme::fonts_for(slate);
    const auto& bar = sys.families.at("bar");
    // Whether a system face exists depends on the machine, so both outcomes are checked: with one
    // it leads the family and the default faces follow as fallbacks, without one the bar uses the
    // defaults alone.
    if (theme::system_font()) {
        EXPECT_EQ(sys.families.at("proportional").front(), "SystemUI@wght=530");
        EXPECT_EQ(bar.front(), "SystemUI@wght=420");
        EXPECT_EQ(sys.faces.at("SystemUI@wght=530").weight, 530.0f);
        EXPECT_EQ(sys.faces.at("SystemUI@wght=420").weight, 420.0f);
        EXPECT_EQ(sys.faces.at("SystemUI@wght=420").path, *theme::system_font());
        EXPECT_EQ(std::vector<std::string>(bar.begin() + 1, bar.end()),
                  theme::default_fonts().families.at("proportional"));
    } else {
        EXPECT_EQ(bar, theme::default_fonts().families.at("proportional"));
    }
}

TEST(ThemeFonts, ControlBarTakesTheLighterWeight) {
    gui::Style s = theme::style(theme::THEMES[*theme::find("studio")]);
    const gui::Style before = s;
    // Studio's fonts define no bar family, so its style must keep family and text size; graphite's
    // style, further down, is moved to the bar family.
    theme::control_bar_fonts(s, theme::THEMES[*theme::find("studio")]);
    EXPECT_EQ(s.family, before.family);
    EXPECT_EQ(s.text_size, before.text_size);
    // a style whose small print was made smaller gets the bar's own size back
    s.small_size = 9.0f;
    theme::control_bar_fonts(s, theme::THEMES[*theme::find("graphite")]);
    EXPECT_EQ(s.family, "bar");
    EXPECT_EQ(s.text_size, 12.5f);
    EXPECT_EQ(s.small_size, 10.5f);
}

// Installed fonts draw: the system face's two weights give different
// widths to the same text.
TEST(ThemeFonts, InstalledWeightsDiffer) {
    gui::Textures textures;
    gui::Fonts fonts(textures);
    theme::install_fonts(fonts, theme::THEMES[*theme::find("slate")]);
    ASSERT_TRUE(fonts.has_family("proportional"));
    ASSERT_TRUE(fonts.has_family("bar"));
    ASSERT_TRUE(fonts.has_family("glx"));
    const float body = fonts.layout("Record 128 BPM", "proportional", 26)->size.x;
    const float bar = fonts.layout("Record 128 BPM", "bar", 26)->size.x;
    const float glx = fonts.layout("Record 128 BPM", "glx", 26)->size.x;
    EXPECT_GT(body, 0);
    if (theme::system_font()) { EXPECT_GT(std::abs(body - bar), 0.5f) << "530 and 420 are different weights"; }
    EXPECT_GT(std::abs(glx - body), 0.5f) << "the rounded face is its own";
}

TEST(Themes, AccentAndDisplayFollowTheFinishOnlyWithoutTheThemesOwn) {
    const testenv::KeepFinish keep;
    for (std::uint8_t f = 0; f < 8; ++f) {
        skin::THEME = f;
        const auto& fin = skin::FINISHES[f];
        const theme::Rgb acc = theme::Rgb(fin.accent.r) << 16 | theme::Rgb(fin.accent.g) << 8 | fin.accent.b;
        const theme::Rgb scr = theme::Rgb(fin.screen.r) << 16 | theme::Rgb(fin.screen.g) << 8 | fin.screen.b;
        EXPECT_EQ(hex(theme::accent(th("studio"))), acc) << "hardware look without its own accent, finish " << int(f);
        EXPECT_EQ(hex(theme::display_colour(th("studio"))), scr) << int(f);
        EXPECT_EQ(hex(theme::playhead(th("studio"))), acc) << int(f);
        // Walnut and graphite keep their accent over all eight finishes, and slate its display
        // colour. Graphite's display colour still follows the finish, so accent and display are
        // decided separately.
        EXPECT_EQ(hex(theme::accent(th("walnut"))), 0xFF8432u) << "its own accent wins";
        EXPECT_EQ(hex(theme::display_colour(th("slate"))), 0x70EEC6u);
        EXPECT_EQ(hex(theme::accent(th("graphite"))), 0x3478F6u) << "flat look: the base accent";
        EXPECT_EQ(hex(theme::display_colour(th("graphite"))), scr);
    }
    skin::THEME = 1;
    EXPECT_EQ(hex(theme::accent(th("studio"))), 0xDE4026u) << "the default finish";
}

// Every theme's style: the spacing between items, the room around button
// text, the interactive height and the text sizes, on the style and on
// widgets placed with it.
TEST(ThemeStyle, SpacingPaddingHeightAndTextSizes) {
    struct Case {
        const char* key;
        gui::Vec2 spacing, padding;
    };
    // every theme has rounded widgets and 1-point outlines: no extra point
    const Case cases[] = {{"studio", {6, 5}, {8, 3}}, {"walnut", {6, 5}, {8, 3}}, {"silver", {6, 5}, {8, 3}},
                          {"ivory", {6, 5}, {8, 3}},  {"fjord", {6, 5}, {8, 3}},  {"graphite", {6, 5}, {8, 3}},
                          {"slate", {6, 5}, {8, 3}}};
    // A theme added without a row here fails at this point instead of going unmeasured.
    ASSERT_EQ(std::size(cases), theme::THEMES.size());
    harness::Harness h;
    ASSERT_TRUE(h.fonts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const gui::Style s = theme::style(th(c.key));
        EXPECT_EQ(s.spacing, c.spacing);
        EXPECT_EQ(s.button_padding, c.padding);
        EXPECT_EQ(s.interact_height, 22.0f);
        EXPECT_EQ(s.text_size, 12.5f);
        EXPECT_EQ(s.heading_size, 16.0f);
        EXPECT_EQ(s.small_size, 10.5f);
        EXPECT_EQ(s.mono_size, 12.5f);
        EXPECT_EQ(s.family, "proportional");
        // the text cursor two points wide in the accent; popups cast the windows' shadow
        EXPECT_EQ(s.caret_width, 2.0f);
        EXPECT_EQ(s.accent, theme::accent(th(c.key)));
        const gui::Shadow w = theme::visuals(th(c.key)).shadow;
        EXPECT_EQ(s.popup_shadow.offset, w.offset);
        EXPECT_EQ(s.popup_shadow.blur, w.blur);
        EXPECT_EQ(s.popup_shadow.color, w.color);

        gui::Rect play, stop, pick, field, below, big;
        std::string text = "120";
        h.frame([&](gui::Ui& root) {
            // The rectangle fixes what is measured below: the first widget sits at (20, 30) and
            // the column is 700 - 20 = 680 wide. One harness serves all themes, so the theme's key
            // goes into the id to keep their widgets' ids apart.
            gui::Ui ui(root.ctx(), root.painter(), {{20, 30}, {700, 500}}, gui::Id::root().with(c.key), s);
            ui.horizontal([&](gui::Ui& row) {
                play = row.button("Play").rect;
                stop = row.button("Stop").rect;
            });
            pick = ui.selectable("Audio", false).rect;
            field = ui.text_field("tempo", text, {.width = 80}).rect;
            below = ui.button("Loop").rect;
            ui.scope([&](gui::Ui& u) {
                u.style().text_size = 30;
                big = u.button("Big").rect;
            });
        });
        // The text is measured with the harness's own fonts, so the expected width is the text
        // plus 8 points on either side and no fixed glyph width enters the numbers.
        const float tw = h.ctx.fonts().layout("Play", "proportional", 12.5f)->size.x;
        EXPECT_NEAR(play.width(), tw + 2 * c.padding.x, 0.01f);
        EXPECT_EQ(play.height(), 22.0f) << "the text and its padding are lower than the interactive height";
        EXPECT_EQ(play.min, (gui::Vec2{20, 30}));
        EXPECT_EQ(stop.min.x, play.max.x + c.spacing.x);
        EXPECT_EQ(stop.min.y, play.min.y);
        EXPECT_EQ(pick.min.y, play.max.y + c.spacing.y);
        EXPECT_EQ(pick.height(), 22.0f);
        EXPECT_EQ(pick.width(), 680.0f) << "a row in a column is as wide as the column";
        EXPECT_EQ(field.min.y, pick.max.y + c.spacing.y);
        EXPECT_EQ(field.height(), 22.0f);
        EXPECT_EQ(field.width(), 80.0f);
        EXPECT_EQ(below.min.y, field.max.y + c.spacing.y);
        // At size 30 the text plus 3 points above and below exceeds 22, so the interactive height
        // is a minimum and not a fixed height.
        const float th30 = h.ctx.fonts().layout("Big", "proportional", 30)->size.y;
        EXPECT_NEAR(big.height(), th30 + 2 * c.padding.y, 0.01f) << "large text: the padding decides";
        EXPECT_GT(big.height(), 22.0f);
    }
}

// The extra point goes to square widgets under outlines above one point
// wide; a square-cornered theme with the usual outline keeps the plain style.
TEST(ThemeStyle, SquareCornersAloneAddNothing) {
    // Only the radius changes here, so the outline stays as graphite has it: one of the two
    // conditions alone must not widen spacing or padding.
    theme::Theme t = th("graphite");
    t.widget_radius = 0;
    const gui::Style s = theme::style(t);
    EXPECT_EQ(s.spacing, (gui::Vec2{6, 5}));
    EXPECT_EQ(s.button_padding, (gui::Vec2{8, 3}));
    EXPECT_EQ(s.rounding, 0.0f);
}

// The dialogs' toolkit takes the same style: buttons the interactive height
// high, the items the style's spacing apart, down and across.
TEST(ThemeStyle, DialogButtonsTakeTheStyle) {
    for (const char* key : {"studio", "graphite", "slate"}) {
        SCOPED_TRACE(key);
        const gui::Style s = theme::style(th(key));
        ui::Toolkit kit;
        int w = 0, h = 0;
        std::vector<std::uint32_t> px;
        // The atlas is asked for before the first frame, since Dear ImGui needs its fonts built by
        // then; the pixels are not looked at.
        kit.font_atlas(w, h, px);
        kit.style(s, theme::visuals(th(key)));
        std::vector<ui::Toolkit::Placed> placed;
        // Three passes let the layout settle, since Dear ImGui sizes a window from the content of
        // an earlier frame. Each pass overwrites the record, so the last one is measured.
        for (int pass = 0; pass < 3; ++pass) {
            gui::Input in;
            in.time = pass / 60.0;
            kit.new_frame(in, 1.0 / 60);
            if (kit.begin_panel("style-probe", 400)) {
                kit.button("Play");
                kit.same_line();
                kit.button("Stop");
                kit.button("Loop");
            }
            // Outside the if: as with Begin and End in Dear ImGui, the window is ended even when
            // its content is skipped.
            kit.end_window();
            placed = kit.placed();
            kit.render();
        }
        auto rect = [&](const char* label) {
            for (const auto& p : placed)
                if (p.label == label) return p.rect;
            // A missing label is reported and an empty rectangle returned, so the comparisons that
            // follow still run; ASSERT could not be used in a lambda that returns a value.
            ADD_FAILURE() << "no " << label;
            return gui::Rect{};
        };
        const gui::Rect play = rect("Play"), stop = rect("Stop"), loop = rect("Loop");
        EXPECT_FLOAT_EQ(play.height(), s.interact_height);
        EXPECT_FLOAT_EQ(loop.height(), s.interact_height);
        EXPECT_FLOAT_EQ(stop.min.x - play.max.x, s.spacing.x);
        EXPECT_FLOAT_EQ(stop.min.y, play.min.y);
        EXPECT_FLOAT_EQ(loop.min.y - play.max.y, s.spacing.y);
        EXPECT_FLOAT_EQ(loop.min.x, play.min.x);
    }
}
