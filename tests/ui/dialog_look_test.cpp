// The look the toolkit's dialogs and menus take from each theme: radii,
// fills, outlines and selection colours, and what the toolkit is set to.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <map>

#include "screen.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/themes.hpp"

namespace {

// Checks the theme look at two levels: the values theme::visuals works out for one flat and three
// hardware themes, then what they become in ImGui's style and in the drawn vertices. The drawing
// tests hand the look to the rig's kit with style, run whole frames from new_frame to render, and
// read the draw data of the latest one. A widget is aimed at through rect_of, so a frame that drew
// it has to come before the pointer is placed. Themes are looked up by key, and the result of find
// is dereferenced unchecked, so a key used here must exist in the table.
const theme::Theme& look_of_theme(const char* key) { return theme::THEMES[*theme::find(key)]; }

}  // namespace

TEST(DialogLook, FlatThemesFollowTheirGreysAndAccent) {
    const theme::Theme& t = look_of_theme("graphite");
    // The values below hold for the flat look only, so the test stops here if the theme turns into
    // a hardware one.
    ASSERT_FALSE(t.tone.hardware_look);
    const theme::Visuals v = theme::visuals(t);
    const gui::Rgba acc = theme::accent(t), g1 = theme::grey(t, 1), g2 = theme::grey(t, 2), g5 = theme::grey(t, 5);
    EXPECT_EQ(v.panel, g1);
    EXPECT_EQ(v.window, g2);
    EXPECT_EQ(v.window_outline, g5);
    EXPECT_FLOAT_EQ(v.window_radius, 10);
    EXPECT_FLOAT_EQ(v.menu_radius, 9);
    EXPECT_EQ(v.extreme, theme::shade(t, 20));
    EXPECT_EQ(v.faint, g2);
    EXPECT_EQ(v.hyperlink, acc);
    EXPECT_EQ(v.selection, theme::mix(acc, g1, 0.55f));
    EXPECT_EQ(v.selection_outline, acc) << "a dark theme outlines the selection in the accent";
    EXPECT_EQ(v.cursor, acc);
    EXPECT_EQ(v.inactive.fill, g2);
    EXPECT_EQ(v.inactive.outline, g5);
    EXPECT_EQ(v.inactive.text, theme::grey(t, 8));
    EXPECT_FLOAT_EQ(v.inactive.radius, 4);
    EXPECT_EQ(v.hovered.fill, theme::shade(t, 52));
    EXPECT_EQ(v.hovered.outline, theme::mix(acc, g5, 0.5f));
    EXPECT_EQ(v.pressed.fill, theme::mix(acc, g2, 0.6f));
    EXPECT_EQ(v.pressed.outline, acc);
    EXPECT_EQ(v.open.fill, theme::shade(t, 52));
    EXPECT_EQ(v.noninteractive.fill, g1);
    EXPECT_EQ(v.noninteractive.text, theme::grey(t, 9));
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(v.shadow.offset, (gui::Vec2{0, 6}));
    EXPECT_FLOAT_EQ(v.shadow.blur, 18);
    EXPECT_FLOAT_EQ(v.shadow.spread, 0);
    EXPECT_EQ(v.shadow.color, (gui::Rgba{0, 0, 0, 110}));
}

TEST(DialogLook, HardwareThemesTakeMetalGreys) {
    struct Case {
        // Printed with each expectation, since one set of checks runs for several themes and the
        // line alone would not tell which failed.
        const char* key;
        std::uint8_t outline_alpha, edge_alpha;
        float window_radius;
    };
    // The two dark outlines are weaker on silver: alpha 110 against 220 for the window and 90
    // against 200 for a widget's edge.
    for (const Case& c : {Case{"slate", 220, 200, 10}, Case{"studio", 220, 200, 8}, Case{"silver", 110, 90, 8}}) {
        const theme::Theme& t = look_of_theme(c.key);
        // A fatal check inside the loop ends the whole test, so the themes after this one and the
        // shadow check are then not reached.
        ASSERT_TRUE(t.tone.hardware_look) << c.key;
        const theme::Visuals v = theme::visuals(t);
        const gui::Rgba acc = theme::accent(t);
        EXPECT_EQ(v.window, theme::gc(t, 30, 30, 34)) << c.key;
        EXPECT_EQ(v.window_outline, (gui::Rgba{0, 0, 0, c.outline_alpha})) << c.key;
        EXPECT_FLOAT_EQ(v.window_radius, c.window_radius) << c.key;
        // Menus follow the window's radius less one: slate 10 gives 9, studio and silver 8 give 7.
        EXPECT_FLOAT_EQ(v.menu_radius, c.window_radius - 1) << c.key;
        EXPECT_EQ(v.extreme, t.dark ? theme::gc(t, 12, 13, 16) : theme::gc(t, 76, 76, 76)) << c.key;
        // The accent's own red, green and blue at alpha 120, where the flat look mixes the accent
        // with a grey.
        EXPECT_EQ(v.selection, (gui::Rgba{acc.r, acc.g, acc.b, 120})) << c.key;
        EXPECT_EQ(v.selection_outline, (gui::Rgba{255, 255, 255, 255})) << c.key;
        EXPECT_EQ(v.inactive.fill, theme::gc(t, 46, 46, 50)) << c.key;
        EXPECT_EQ(v.inactive.outline, (gui::Rgba{0, 0, 0, c.edge_alpha})) << c.key;
        EXPECT_EQ(v.inactive.text, theme::gc(t, 222, 222, 222)) << c.key;
        EXPECT_EQ(v.hovered.fill, theme::gc(t, 58, 58, 62)) << c.key;
        EXPECT_EQ(v.hovered.outline, (gui::Rgba{acc.r, acc.g, acc.b, 140})) << c.key;
        EXPECT_EQ(v.pressed.fill, theme::gc(t, 66, 66, 70)) << c.key;
        // Pressing changes the fill but goes back to the resting outline; only hovering tints the
        // outline with the accent.
        EXPECT_EQ(v.pressed.outline, v.inactive.outline) << c.key;
        EXPECT_EQ(v.open.fill, theme::gc(t, 58, 58, 62)) << c.key;
        EXPECT_EQ(v.faint, theme::grey(t, 2)) << c.key;
    }
    // a light theme's window shadow is fainter
    EXPECT_EQ(theme::visuals(look_of_theme("silver")).shadow.color, (gui::Rgba{0, 0, 0, 40}));
}

TEST(DialogLook, TheToolkitIsSetToTheLook) {
    screen::Rig rig;
    const theme::Theme& t = look_of_theme("slate");
    const theme::Visuals v = theme::visuals(t);
    rig.kit.style(theme::style(t), v);
    rig.kit.new_frame(rig.input(), 1.0 / 60);
    const ImGuiStyle& st = ImGui::GetStyle();
    // Compares colours packed to eight bits a channel, so the float form ImGui stores cannot cause
    // a false mismatch: 30 is held as about 0.1176 and packs to 30 again.
    auto same = [](const ImVec4& c, gui::Rgba want) {
        return ImGui::ColorConvertFloat4ToU32(c) == IM_COL32(want.r, want.g, want.b, want.a);
    };
    EXPECT_FLOAT_EQ(st.WindowRounding, 10);
    EXPECT_FLOAT_EQ(st.PopupRounding, 9) << "menus one point less round than windows";
    EXPECT_FLOAT_EQ(st.FrameRounding, 5);
    EXPECT_FLOAT_EQ(st.WindowBorderSize, 1);
    EXPECT_FLOAT_EQ(st.FrameBorderSize, 1);
    EXPECT_TRUE(same(st.Colors[ImGuiCol_WindowBg], v.window));
    // Menus share the window's fill; the look has a radius of its own for them but no fill.
    EXPECT_TRUE(same(st.Colors[ImGuiCol_PopupBg], v.window));
    EXPECT_TRUE(same(st.Colors[ImGuiCol_Border], v.window_outline));
    EXPECT_TRUE(same(st.Colors[ImGuiCol_FrameBg], v.extreme));
    EXPECT_TRUE(same(st.Colors[ImGuiCol_Button], v.inactive.fill));
    EXPECT_TRUE(same(st.Colors[ImGuiCol_ButtonHovered], v.hovered.fill));
    EXPECT_TRUE(same(st.Colors[ImGuiCol_ButtonActive], v.pressed.fill));
    // ImGui fills a selected row with the Header colour, and by default the row of an open submenu
    // too; the next test covers that second case.
    EXPECT_TRUE(same(st.Colors[ImGuiCol_Header], v.selection));
    EXPECT_TRUE(same(st.Colors[ImGuiCol_TextSelectedBg], v.selection));
    EXPECT_TRUE(same(st.Colors[ImGuiCol_TableRowBgAlt], v.faint));
    EXPECT_TRUE(same(st.Colors[ImGuiCol_Text], v.inactive.text));
    // Ends the frame begun above. The checks before it are non-fatal, so it is reached even when
    // one fails.
    rig.kit.render();
}

// A submenu's row while its menu is open is an open widget: the open fill,
// not the selection colour of chosen entries.
TEST(DialogLook, AnOpenSubmenuRowTakesTheOpenFill) {
    screen::Rig rig({400, 400});
    const theme::Theme& t = look_of_theme("slate");
    const theme::Visuals v = theme::visuals(t);
    rig.kit.style(theme::style(t), v);
    // True in the first frame only, so the menu is asked to open once and has to stay open by
    // itself afterwards.
    bool first = true;
    // Set again by each frame; ImGui's draw data holds only until the next frame begins, so it is
    // read between frames.
    const ImDrawData* d = nullptr;
    auto frame = [&] {
        rig.kit.new_frame(rig.input(), 1.0 / 60);
        if (rig.kit.begin_popup("look-menu", {20, 20}, first)) {
            rig.kit.entry("Plain entry", true, false, false, {});
            if (rig.kit.begin_submenu("Inside")) {
                rig.kit.entry("Deeper entry", true, false, false, {});
                rig.kit.end_submenu();
            }
            rig.kit.end_popup();
        }
        first = false;
        d = rig.kit.render();
    };
    frame();
    const auto row = rig.kit.rect_of("Inside");
    ASSERT_TRUE(row);
    // the pointer rests on the row until the submenu opens, then moves into it
    rig.pointer = row->center();
    // A submenu opens only after the pointer has rested a while. Thirty frames of 1/60 s allow it
    // half a second, and the loop ends as soon as the deeper entry is drawn.
    for (int i = 0; i < 30 && !rig.kit.rect_of("Deeper entry"); ++i) frame();
    const auto deeper = rig.kit.rect_of("Deeper entry");
    ASSERT_TRUE(deeper) << "the submenu opened";
    // The pointer has to leave the row before its colour is judged: in this theme the hovered and
    // the open fill are the same grey, so a hovered row would pass for an open one.
    rig.pointer = deeper->center();
    frame();
    frame();
    ASSERT_TRUE(rig.kit.rect_of("Deeper entry")) << "still open with the pointer inside it";
    auto count = [&](gui::Rgba c) {
        const ImU32 want = ImGui::ColorConvertFloat4ToU32(ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f));
        int n = 0;
        for (int l = 0; l < d->CmdListsCount; ++l)
            for (const ImDrawVert& vx : d->CmdLists[l]->VtxBuffer)
                if (vx.col == want && vx.pos.y >= row->min.y - 1 && vx.pos.y <= row->max.y + 1 && vx.pos.x < row->max.x + 1) ++n;
        return n;
    };
    EXPECT_GT(count(v.open.fill), 0) << "the open row is filled";
    EXPECT_EQ(count(v.selection), 0) << "and not as a selection";
}

// Menus, submenus and windows cast the theme's shadow on what lies under
// them, drawn just before them; the areas placed in the panels and the
// hover texts cast none.
TEST(DialogLook, FloatingWindowsAndMenusCastTheThemesShadow) {
    screen::Rig rig({400, 400});
    const theme::Theme& t = look_of_theme("slate");
    const theme::Visuals v = theme::visuals(t);
    rig.kit.style(theme::style(t), v);
    bool first = true;
    const ImDrawData* d = nullptr;
    auto frame = [&] {
        rig.kit.new_frame(rig.input(), 1.0 / 60);
        if (rig.kit.begin_area("##placed", {{600, 500}, {900, 700}}, {40, 40, 40, 255})) rig.kit.text("placed", 0, nullptr);
        // Called whether or not the area was begun as visible, as ImGui asks for windows; a popup
        // or submenu is ended only when its begin returned true.
        rig.kit.end_window();
        if (rig.kit.begin_notice("A notice", 200)) rig.kit.text("Something happened.", 0, nullptr);
        rig.kit.end_window();
        if (rig.kit.begin_popup("look-menu", {20, 20}, first)) {
            rig.kit.entry("Plain entry", true, false, false, {});
            if (rig.kit.begin_submenu("Inside")) {
                rig.kit.entry("Deeper entry", true, false, false, {});
                rig.kit.end_submenu();
            }
            rig.kit.end_popup();
        }
        // Puts a hover text in each frame, so the check that it casts no shadow has something to
        // judge.
        rig.kit.tooltip("a hover text");
        first = false;
        d = rig.kit.render();
    };
    frame();
    const auto row = rig.kit.rect_of("Inside");
    ASSERT_TRUE(row);
    rig.pointer = row->center();
    for (int i = 0; i < 30 && !rig.kit.rect_of("Deeper entry"); ++i) frame();
    ASSERT_TRUE(rig.kit.rect_of("Deeper entry")) << "the submenu opened";
    rig.pointer = rig.kit.rect_of("Deeper entry")->center();
    frame();
    frame();

    // Draw data holds bare lists without names. This map finds the window a list belongs to, and a
    // list not found in it is a candidate for a shadow.
    std::map<const ImDrawList*, const ImGuiWindow*> windows;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) windows[w->DrawList] = w;
    // Shadow vertices carry the colour premultiplied by its alpha, so the theme's plain colour
    // would not match them.
    const ImU32 full = gui::premultiplied(v.shadow.color);
    std::vector<std::string> cast;
    // Stops one short of the end because each shadow is judged together with the list after it.
    for (int l = 0; l + 1 < d->CmdListsCount; ++l) {
        const ImDrawList* list = d->CmdLists[l];
        if (windows.count(list) || list->VtxBuffer.Size == 0) continue;
        // A shadow's vertices are either the full colour or wholly transparent, the fade lying
        // between them. At least one must be full, or a list of transparent vertices alone would
        // count.
        bool shadow = true, any_full = false;
        // Starts inside out, so the first vertex sets both corners.
        ImVec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
        for (const ImDrawVert& vx : list->VtxBuffer) {
            shadow = shadow && (vx.col == full || vx.col == 0);
            any_full = any_full || vx.col == full;
            lo = ImMin(lo, vx.pos);
            hi = ImMax(hi, vx.pos);
        }
        if (!shadow || !any_full) continue;
        // Lists are painted in order, so the next one is what lies directly on the shadow.
        const auto next = windows.find(d->CmdLists[l + 1]);
        ASSERT_NE(next, windows.end()) << "a shadow lies just under a window";
        const ImGuiWindow& w = *next->second;
        cast.push_back(w.Name);
        // Half the blur falls outside the moved window rectangle. With a blur of 18 and an offset
        // of 0, 6 that is 9 points: the shadow starts 3 above the window's top and ends 15 below
        // its bottom.
        const float out = v.shadow.blur * 0.5f;
        EXPECT_NEAR(lo.x, w.Pos.x + v.shadow.offset.x - out, 0.5f) << w.Name;
        EXPECT_NEAR(hi.x, w.Pos.x + w.Size.x + v.shadow.offset.x + out, 0.5f) << w.Name;
        EXPECT_NEAR(lo.y, w.Pos.y + v.shadow.offset.y - out, 0.5f) << w.Name;
        EXPECT_NEAR(hi.y, w.Pos.y + w.Size.y + v.shadow.offset.y + out, 0.5f) << w.Name;
    }
    ASSERT_EQ(cast.size(), 3u) << "the notice, the menu and its submenu";
    EXPECT_EQ(std::count(cast.begin(), cast.end(), std::string("A notice")), 1);
    // Searched as part of the name, because ImGui puts text of its own around the names of some
    // windows.
    EXPECT_EQ(std::count_if(cast.begin(), cast.end(), [](const std::string& n) { return n.find("##placed") != std::string::npos; }), 0);
    EXPECT_EQ(std::count_if(cast.begin(), cast.end(), [](const std::string& n) { return n.find("Tooltip") != std::string::npos; }), 0);
}

// A one-line field that has the keyboard shows its text cursor two points
// wide in the theme's accent, after the text typed so far; a field without
// the keyboard shows none.
TEST(DialogLook, AFieldsTextCursorIsTwoPointsWideInTheAccent) {
    screen::Rig rig({400, 400});
    // A blinking cursor is missing from some frames, which would make the result depend on timing.
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
    const theme::Theme& t = look_of_theme("slate");
    const theme::Visuals v = theme::visuals(t);
    rig.kit.style(theme::style(t), v);
    const ImU32 accent = IM_COL32(v.cursor.r, v.cursor.g, v.cursor.b, v.cursor.a);
    std::string name = "Bass", other;
    const ImDrawData* d = nullptr;
    auto frame = [&] {
        rig.kit.new_frame(rig.input(), 1.0 / 60);
        if (rig.kit.begin_area("##fields", {{10, 10}, {390, 200}}, {40, 40, 40, 255})) {
            rig.kit.field("name", name, 200, "");
            rig.kit.field("other", other, 200, "");
        }
        rig.kit.end_window();
        d = rig.kit.render();
    };
    // the accent's rectangles of the frame, in screen points
    auto carets = [&] {
        std::vector<ImRect> out;
        for (int l = 0; l < d->CmdListsCount; ++l) {
            const ImDrawList* list = d->CmdLists[l];
            // Moves one vertex at a time until four in a row have the colour, since a quad need
            // not start at a multiple of four in the list.
            for (int i = 0; i + 3 < list->VtxBuffer.Size; ++i) {
                const ImDrawVert* q = &list->VtxBuffer[i];
                if (q[0].col != accent || q[1].col != accent || q[2].col != accent || q[3].col != accent) continue;
                ImRect r(q[0].pos, q[0].pos);
                for (int k = 1; k < 4; ++k) r.Add(q[k].pos);
                out.push_back(r);
                // With the loop's own step this passes the whole quad. Otherwise two accent quads
                // side by side, eight vertices, would count as five instead of two.
                i += 3;
            }
        }
        return out;
    };
    frame();
    frame();
    EXPECT_TRUE(carets().empty()) << "no field has the keyboard";
    const auto field = rig.kit.rect_of("name");
    ASSERT_TRUE(field);
    // Well to the right of the short text, so the click puts the cursor after its last letter.
    rig.pointer = {field->max.x - 4, field->center().y};
    rig.press(frame);
    frame();
    const auto c = carets();
    // Exactly one, which also shows that the second field, drawn in the same frame, has no cursor.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_FLOAT_EQ(c[0].GetWidth(), 2.0f);
    EXPECT_GT(c[0].GetHeight(), 8.0f);
    // after the text: the width of "Bass" in from the field's text edge
    const float text_w = ImGui::CalcTextSize("Bass").x;
    EXPECT_NEAR(c[0].GetCenter().x, field->min.x + ImGui::GetStyle().FramePadding.x + text_w + 0.5f, 1.0f);
    EXPECT_GE(c[0].Min.y, field->min.y);
    EXPECT_LE(c[0].Max.y, field->max.y);
    // the width is the style's own: a wider caret in the style draws wider
    gui::Style wide = theme::style(t);
    wide.caret_width = 3;
    // Changed between frames without another click, so the field keeps the keyboard and its cursor
    // stays in place.
    rig.kit.style(wide, v);
    frame();
    const auto w = carets();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_FLOAT_EQ(w[0].GetWidth(), 3.0f);
    EXPECT_FLOAT_EQ(w[0].Min.x, c[0].Min.x) << "it grows to the right of the same place";
}

// A multi-line box that has the keyboard shows the same two-point accent
// cursor over the toolkit's own thin one: on the first line, on a later line
// and once the box has scrolled to keep the cursor in view.
TEST(DialogLook, ABoxsTextCursorSitsOnTheToolkitsOwn) {
    screen::Rig rig({400, 400});
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
    const theme::Theme& t = look_of_theme("slate");
    const theme::Visuals v = theme::visuals(t);
    rig.kit.style(theme::style(t), v);
    const ImU32 accent = IM_COL32(v.cursor.r, v.cursor.g, v.cursor.b, v.cursor.a);
    std::string text = "First line\nSecond, longer line";
    // Makes twelve lines. The ten steps down made below end on the eleventh, so each of them has a
    // line to move to.
    for (int i = 3; i <= 12; ++i) text += "\nLine " + std::to_string(i);
    const ImDrawData* d = nullptr;
    ImU32 ink = 0;
    std::optional<gui::Rect> box;  // where the box was drawn
    auto frame = [&] {
        rig.kit.new_frame(rig.input(), 1.0 / 60);
        // Read inside the frame, as the colour the toolkit's own text and cursor are drawn with.
        ink = ImGui::GetColorU32(ImGuiCol_Text);
        if (rig.kit.begin_area("##fields", {{10, 10}, {390, 300}}, {40, 40, 40, 255})) {
            rig.kit.text_box("notes", text, 4, "");
            // ImGui reports the rectangle of the last item only, so this has to follow the box
            // directly, before the window ends.
            box = gui::Rect{{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y}, {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}};
        }
        rig.kit.end_window();
        d = rig.kit.render();
    };
    // quads of one colour: the accent's rectangles, and the toolkit's cursor
    // line (the ink's quads as tall as a line less two points: glyphs are
    // never that tall and thin)
    auto quads = [&](ImU32 col) {
        std::vector<ImRect> out;
        for (int l = 0; l < d->CmdListsCount; ++l) {
            const ImDrawList* list = d->CmdLists[l];
            for (int i = 0; i + 3 < list->VtxBuffer.Size; ++i) {
                const ImDrawVert* q = &list->VtxBuffer[i];
                if (q[0].col != col || q[1].col != col || q[2].col != col || q[3].col != col) continue;
                ImRect r(q[0].pos, q[0].pos);
                for (int k = 1; k < 4; ++k) r.Add(q[k].pos);
                out.push_back(r);
                i += 3;
            }
        }
        return out;
    };
    // Hands its result back through a reference because gtest's fatal checks need a function that
    // returns nothing. Such a failure leaves only this lambda, so callers ask HasFatalFailure
    // before they use the result.
    auto check = [&](const char* where, ImRect& out) {
        SCOPED_TRACE(where);
        const float fs = ImGui::GetFontSize();
        const auto mine = quads(accent);
        ASSERT_EQ(mine.size(), 1u);
        EXPECT_FLOAT_EQ(mine[0].GetWidth(), 2.0f);
        std::vector<ImRect> own;
        for (const ImRect& r : quads(ink))
            if (std::fabs(r.GetHeight() - (fs - 2)) < 0.01f && r.GetWidth() <= 3.01f) own.push_back(r);
        ASSERT_EQ(own.size(), 1u) << "the toolkit's cursor";
        EXPECT_FLOAT_EQ(mine[0].GetCenter().x, own[0].GetCenter().x);
        // Top and bottom are both half a point higher than the toolkit's line, so the two have the
        // same height.
        EXPECT_FLOAT_EQ(mine[0].Min.y, own[0].Min.y - 0.5f);
        EXPECT_FLOAT_EQ(mine[0].Max.y, own[0].Max.y - 0.5f);
        out = mine[0];
    };
    frame();
    frame();
    EXPECT_TRUE(quads(accent).empty()) << "the box does not have the keyboard";
    ASSERT_TRUE(box);
    // a click at the right end of the first line: the cursor after "First line"
    rig.pointer = {box->max.x - 20, box->min.y + ImGui::GetStyle().FramePadding.y + 2};
    rig.press(frame);
    frame();
    ImRect first;
    check("the first line", first);
    if (HasFatalFailure()) return;
    // two lines down: the third line
    for (int i = 0; i < 2; ++i) {
        // One full press for each line: a frame sees the key down and another sees it up, so the
        // next round is a new press and not a held key.
        rig.keys_down("", {264});
        frame();
        rig.keys_up({264});
        frame();
    }
    ImRect third;
    check("a later line", third);
    if (HasFatalFailure()) return;
    // Holds only while the box has not scrolled, so it is checked before the longer move down.
    EXPECT_NEAR(third.Min.y - first.Min.y, 2 * ImGui::GetFontSize(), 0.01f);
    // past the box's bottom: it scrolls, the cursor stays on its last line
    for (int i = 0; i < 8; ++i) {
        rig.keys_down("", {264});
        frame();
        rig.keys_up({264});
        frame();
    }
    ImRect low;
    check("after scrolling", low);
    if (HasFatalFailure()) return;
    EXPECT_LE(low.Max.y, box->max.y);
    // Lower than the third line yet inside the box: the cursor moved down with the text before the
    // scrolling held it in view.
    EXPECT_GT(low.Min.y, third.Min.y);
}
