// The glue's widgets that the dialogs and the browser are written with,
// driven by pointer gestures, typed text and keys, a frame at a time.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>

#include "screen.hpp"
#include "ui/imgui_glue.hpp"

namespace {

// One toolkit, its frames drawn by a closure that may note the rectangle
// of the item it drew last (the toolkit's own record, read in the test).
struct Kit : screen::Rig {
    gui::Rect item;
    int lists = 0;  // the draw lists of the last frame (a tooltip adds one)

    Kit() : Rig({-100, -100}) {}
    void note() {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        item = {{a.x, a.y}, {b.x, b.y}};
    }
    bool settling = false;  // the last frame asked for the next one at once
    void frame(const std::function<void()>& draw, const std::string& typed = {}, std::vector<int> keys = {}) {
        const gui::Input in = input();
        keys_down(typed, keys);
        kit.new_frame(in, 1.0 / 60);
        draw();
        settling = kit.settling();
        lists = kit.render()->CmdListsCount;
        keys_up(keys);
    }
    // Rests over `at`, presses, releases: a frame each.
    void click(gui::Vec2 at, const std::function<void()>& draw) {
        pointer = at;
        press([&] { frame(draw); });
    }
};

// A plain window at the top left to hold the widgets under test.
void in_window(ui::Toolkit& kit, const std::function<void()>& body) {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(500, 400));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    kit.end_window();
}

}  // namespace

TEST(Toolkit, FieldsTakeTypedTextPastTheirFirstSizeAndOnlyTheBoxTakesNewLines) {
    struct Case {
        const char* what;
        std::function<bool(ui::Toolkit&, std::string&)> draw;
        bool multi_line;
        std::optional<gui::Rect> at{};  // where it lies, for a field placed by hand
    };
    const Case cases[] = {
        {"field", [](ui::Toolkit& k, std::string& v) { return k.field("f", v, 300); }, false},
        {"labelled field", [](ui::Toolkit& k, std::string& v) { return k.text_field("Name", v, 300); }, false},
        {"search field",
         [](ui::Toolkit& k, std::string& v) { return k.search_field("s", {{20, 200}, {320, 222}}, v, "Filter"); }, false,
         gui::Rect{{20, 200}, {320, 222}}},
        {"text box", [](ui::Toolkit& k, std::string& v) { return k.text_box("b", v, 5, "Say what happened"); }, true},
        {"text pane", [](ui::Toolkit& k, std::string& v) { return k.text_pane("p", v, 120); }, true},
    };
    // longer than any fixed buffer a field might hold
    const std::string typed(700, 'x');
    for (const auto& c : cases) {
        Kit k;
        std::string value;
        bool edited = false;
        const auto draw = [&] {
            // a field placed by hand is a window of its own, over the GUI layer
            if (c.at) {
                edited = c.draw(k.kit, value) || edited;
                return;
            }
            in_window(k.kit, [&] {
                edited = c.draw(k.kit, value) || edited;
                k.note();
            });
        };
        k.frame(draw);
        const gui::Rect r = c.at.value_or(k.item);
        // near the top left: a pane's field is as tall as its text
        k.click({r.min.x + 20, r.min.y + 8}, draw);
        ASSERT_TRUE(k.kit.wants_text()) << c.what << ": a click gives the field the keyboard";
        EXPECT_FALSE(edited) << c.what;
        k.frame(draw, typed);
        EXPECT_TRUE(edited) << c.what;
        EXPECT_EQ(value, typed) << c.what;
        k.frame(draw, {}, {screen::ENTER});
        k.frame(draw, "y");
        EXPECT_EQ(value, typed + (c.multi_line ? "\ny" : "")) << c.what << ": Enter ends a single line";
    }
}

TEST(Toolkit, ButtonsClickOnlyWhenEnabledAndCheckboxesToggle) {
    for (const bool enabled : {true, false}) {
        Kit k;
        int clicks = 0;
        const auto draw = [&] {
            in_window(k.kit, [&] {
                const gui::Rgba accent{90, 150, 255, 255};
                if (k.kit.button("Choose", enabled, &accent)) ++clicks;
                k.note();
            });
        };
        k.frame(draw);
        k.click(k.item.center(), draw);
        EXPECT_EQ(clicks, enabled ? 1 : 0) << enabled;
    }
    Kit k;
    bool on = false;
    const auto draw = [&] {
        in_window(k.kit, [&] {
            k.kit.checkbox("Crash logs", on);
            k.note();
        });
    };
    k.frame(draw);
    k.click(k.item.center(), draw);
    EXPECT_TRUE(on);
    k.click(k.item.center(), draw);
    EXPECT_FALSE(on);
    bool small = false;
    k.frame([&] {
        in_window(k.kit, [&] {
            small = k.kit.small_button("Copy");
            k.note();
        });
    });
    const gui::Rect copy = k.item;
    k.click(copy.center(), [&] { in_window(k.kit, [&] { small = k.kit.small_button("Copy") || small; }); });
    EXPECT_TRUE(small);
}

// A click or typing that changes what a window shows asks for the next
// frame at once: items drawn before the change in the same frame (a list's
// closed text, a value shown above the button that set it) show it only
// then. At rest no frame is asked for.
TEST(Toolkit, AChangeMadeInAWindowBringsTheNextFrameAtOnce) {
    Kit k;
    int count = 0;
    bool on = false;
    int pick = 0;
    std::string name;
    const std::vector<std::string> items{"No input", "In 1", "In 2"};
    const auto draw = [&] {
        in_window(k.kit, [&] {
            k.kit.label(std::to_string(count) + (on ? " on " : " off ") + items[std::size_t(pick)] + " " + name, nullptr);
            if (k.kit.small_button("More")) ++count;
            k.kit.checkbox("Arm", on);
            k.kit.combo("inputs", pick, items, 220);
            k.kit.field("name", name, 220);
        });
    };
    const auto at_rest = [&] {
        k.pointer = {400, 300};
        for (int i = 0; i < 4; ++i) k.frame(draw);
        EXPECT_FALSE(k.settling);
    };
    at_rest();
    // each gesture ends in the frame that changes the value: it must ask for the next
    const std::pair<const char*, std::function<void()>> gestures[] = {
        {"button", [&] { k.click_label("More", [&] { k.frame(draw); }); }},
        {"check box", [&] { k.click_label("Arm", [&] { k.frame(draw); }); }},
        {"list pick",
         [&] {
             k.click_label("inputs", [&] { k.frame(draw); });
             k.click_label("In 2", [&] { k.frame(draw); });
         }},
        {"typed text",
         [&] {
             k.click_label("name", [&] { k.frame(draw); });
             k.frame(draw, "K");
         }},
    };
    for (const auto& [what, gesture] : gestures) {
        SCOPED_TRACE(what);
        const std::string before = std::to_string(count) + (on ? "1" : "0") + std::to_string(pick) + name;
        gesture();
        EXPECT_NE(std::to_string(count) + (on ? "1" : "0") + std::to_string(pick) + name, before) << "the gesture changed nothing";
        EXPECT_TRUE(k.settling);
        at_rest();
    }
}

TEST(Toolkit, AHoverTextShowsOnlyOverItsItem) {
    Kit k;
    gui::Rect first, second;
    bool logs = false;
    const auto draw = [&] {
        in_window(k.kit, [&] {
            k.kit.checkbox("Logs", logs);
            k.kit.item_hover("crash.log and the thread samples");
            k.note();
            first = k.item;
            k.kit.label("Plain", nullptr);
            k.note();
            second = k.item;
        });
    };
    k.frame(draw);
    k.pointer = second.center();
    k.frame(draw);
    const int plain = k.lists;
    k.pointer = first.center();
    k.frame(draw);
    // a window sized to its text is measured in its first frame, shown in the next
    k.frame(draw);
    EXPECT_EQ(k.lists, plain + 1) << "the hover text is a window of its own";
    k.pointer = {700, 500};
    k.frame(draw);
    EXPECT_EQ(k.lists, plain);
}

TEST(Toolkit, ARowAlignedRightEndsAtThePanelsEdge) {
    Kit k;
    gui::Rect last, content;
    const std::vector<std::string> labels{"Send report", "Save report\xE2\x80\xA6", "Cancel"};
    const auto draw = [&] {
        if (k.kit.begin_panel("panel", 520)) {
            const ImVec2 lo = ImGui::GetWindowPos();
            content = {{lo.x + ImGui::GetWindowContentRegionMin().x, lo.y},
                       {lo.x + ImGui::GetWindowContentRegionMax().x, lo.y + 1}};
            k.kit.label("ID 1234", nullptr);
            k.kit.same_line();
            k.kit.align_right(k.kit.buttons_width(labels));
            for (std::size_t i = 0; i < labels.size(); ++i) {
                if (i) k.kit.same_line();
                k.kit.button(labels[i]);
            }
            k.note();
            last = k.item;
        }
        k.kit.end_window();
    };
    k.frame(draw);
    k.frame(draw);
    EXPECT_NEAR(content.width(), 520 - 2 * ImGui::GetStyle().WindowPadding.x, 0.5f);
    EXPECT_NEAR(last.max.x, content.max.x, 0.5f);
    EXPECT_GT(last.min.x, content.min.x + k.kit.text_width("ID 1234"));
}

TEST(Toolkit, AModalShowsCentredUntilItsContentClosesIt) {
    Kit k;
    bool close = false;
    gui::Rect cancel;
    ImVec2 pos, size;
    const auto draw = [&] {
        if (k.kit.begin_modal("ask", 436)) {
            pos = ImGui::GetWindowPos();
            size = ImGui::GetWindowSize();
            k.kit.text("The folder the browser starts from");
            if (k.kit.button("Cancel")) close = true;
            k.note();
            cancel = k.item;
            k.kit.end_modal(close);
        }
    };
    k.frame(draw);
    k.frame(draw);
    EXPECT_TRUE(k.kit.popup_open());
    EXPECT_FLOAT_EQ(size.x, 436);
    EXPECT_NEAR(pos.x + size.x / 2, 1480 / 2.0f, 0.5f);
    EXPECT_NEAR(pos.y + size.y / 2, 920 / 2.0f, 0.5f);
    // the backdrop takes a click beside the window: it stays
    k.click({20, 20}, draw);
    EXPECT_TRUE(k.kit.popup_open());
    EXPECT_TRUE(k.kit.wants_pointer());
    k.click(cancel.center(), draw);
    EXPECT_TRUE(close);
    EXPECT_FALSE(k.kit.popup_open());
}

// A dialog keeps its width, and every line of it, dimmed or not, wraps
// inside it: a long file path is shown whole, never cut at the edge.
TEST(Toolkit, ADialogsLinesWrapInsideItsWidth) {
    const std::string path = "Project file: /home/someone/Music/Tundrel Studio Pro Songs/A song with a rather long name.tdl";
    struct Case {
        bool strong;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.strong ? "strong" : "dimmed");
        Kit k;
        int pressed = -1;
        const auto draw = [&] {
            pressed = k.kit.dialog("Long lines", 380,
                                   {{"The app was closed without saving these changes.", true, 0}, {path, c.strong, 4}},
                                   {{"Restore", ""}, {"Discard", ""}});
        };
        k.frame(draw);
        k.frame(draw);
        const ImGuiWindow* w = ImGui::FindWindowByName("Long lines");
        ASSERT_NE(w, nullptr);
        EXPECT_FLOAT_EQ(w->Size.x, 380);
        const float room = w->Size.x - 2 * ImGui::GetStyle().WindowPadding.x;
        EXPECT_LE(w->ContentSize.x, room + 0.5f) << "what it holds fits in its width";
        EXPECT_EQ(pressed, -1);
    }
}

namespace {

// A grid of quads as a mesh of two triangles each, on texture 77.
gui::Mesh grid_mesh(int across, int down) {
    gui::Mesh m;
    m.texture = 77;
    for (int y = 0; y <= down; ++y)
        for (int x = 0; x <= across; ++x)
            m.vertices.push_back({{20.0f + x * 0.25f, 20.0f + y * 0.25f}, {0, 0}, 0xffffffffu});
    const auto at = [&](int x, int y) { return static_cast<std::uint32_t>(y * (across + 1) + x); };
    for (int y = 0; y < down; ++y)
        for (int x = 0; x < across; ++x) {
            m.add_triangle(at(x, y), at(x + 1, y), at(x, y + 1));
            m.add_triangle(at(x + 1, y), at(x + 1, y + 1), at(x, y + 1));
        }
    return m;
}

// The corners of the triangles drawn with texture 77, in order.
std::vector<gui::Vec2> drawn_corners(const ImDrawData* d) {
    std::vector<gui::Vec2> out;
    for (int l = 0; l < d->CmdListsCount; ++l) {
        const ImDrawList* list = d->CmdLists[l];
        for (const ImDrawCmd& c : list->CmdBuffer) {
            if ((reinterpret_cast<std::uintptr_t>(c.GetTexID()) & 0xffffffffu) != 77) continue;
            for (unsigned i = 0; i < c.ElemCount; ++i) {
                const ImDrawVert& v = list->VtxBuffer[int(c.VtxOffset + list->IdxBuffer[int(c.IdxOffset + i)])];
                out.push_back({v.pos.x, v.pos.y});
            }
        }
    }
    return out;
}

}  // namespace

TEST(Toolkit, MeshesReachTheDrawListWholeHoweverManyVerticesTheyHave) {
    struct Case {
        const char* what;
        int across, down;
        bool stray;  // one more triangle, naming a vertex beyond the mesh
    };
    const Case cases[] = {
        {"a small mesh", 10, 10, false},
        {"a mesh beyond what 16-bit indices reach", 300, 240, false},
        {"a small mesh with a stray index", 10, 10, true},
        {"a large mesh with a stray index", 300, 240, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui::Mesh m = grid_mesh(c.across, c.down);
        std::vector<gui::Vec2> want;
        for (std::uint32_t i : m.indices) want.push_back(m.vertices[i].pos);
        if (c.stray) m.add_triangle(0, 1, static_cast<std::uint32_t>(m.vertices.size()) + 5);
        Kit k;
        std::vector<gui::Vec2> got;
        for (int frame = 0; frame < 2; ++frame) {
            k.kit.new_frame(k.input(), 1.0 / 60);
            in_window(k.kit, [&] {
                k.kit.painted("mesh", {200, 200}, [&](const gui::Painter& p, const gui::Rect&, bool) { p.mesh(m); }, "");
            });
            got = drawn_corners(k.kit.render());
        }
        ASSERT_EQ(got.size(), want.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            wrong += got[i].x != want[i].x || got[i].y != want[i].y;
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(Toolkit, APanelsHoverTextKeepsOffAnOpenMenu) {
    Kit k;
    bool menu = false, open_now = false, tip = false;
    const auto draw = [&] {
        if (menu && k.kit.begin_menu("menu", open_now)) {
            k.kit.menu_item("Rename");
            k.kit.end_menu();
        }
        open_now = false;
        if (tip) k.kit.tooltip("a panel's hover text");  // given outside every window, as the frame gives it
    };
    // the draw lists of a settled frame
    const auto lists = [&] {
        for (int i = 0; i < 3; ++i) k.frame(draw);
        return k.lists;
    };
    k.pointer = {300, 300};
    const int plain = lists();
    tip = true;
    EXPECT_EQ(lists(), plain + 1) << "no menu: the hover text shows";
    tip = false;
    menu = open_now = true;
    const int with_menu = lists();
    ASSERT_TRUE(k.kit.popup_open());
    tip = true;
    EXPECT_EQ(lists(), with_menu) << "the menu open: no hover text over it";
}
