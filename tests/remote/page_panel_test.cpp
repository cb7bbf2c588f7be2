// The tablet page's Instrument page in headless Chromium against a studio
// whose panel is a red block above a knob: the page asks for the panel at
// its canvas's size, draws the meshes the studio sends (the block's pixels
// on the canvas, at the zoom fitted to the canvas), and a finger dragged up
// on the knob turns it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "browser.hpp"
#include "instruments/ferrovox/params.hpp"
#include "json/value.hpp"
#include "tablet/frames.hpp"
#include "tablet_studio.hpp"
#include "support/project_setup.hpp"

namespace pagepanel {

TEST(RemotePagePanel, DrawsTheStudiosMeshesAndItsTouchesTurnTheKnob) {
    const auto exe = tabletest::Browser::find();
    if (!exe) GTEST_SKIP() << "no chromium on this machine: the page is not tried in a browser";
    const auto dir = std::filesystem::temp_directory_path() / ("tdl-page-panel-" + std::to_string(::getpid()));
    tabletest::Browser b;
    ASSERT_TRUE(b.start(*exe, dir, 1000, 700));

    const remote::PanelHost keep = remote::panel_host();
    float value = 0.5f;
    std::optional<remote::Show> shown;
    remote::PanelHost& host = remote::panel_host();
    host = {};
    host.font_set = [] { return std::uint64_t(1); };
    host.install_fonts = [](gui::Context& ctx) { ctx.fonts().add_defaults(); };
    host.ground = [] { return gui::Rgba{40, 40, 48, 255}; };
    host.draw = [&](app::App&, gui::Ui& ui, const remote::Show& s) {
        shown = s;
        ui.painter().rect_filled(ui.allocate_space({200, 120}), gui::Corners{}, {230, 40, 30, 255});
        ui.knob("k", value, 0, 1, 0.5f, 60);
    };
    {
        tabletest::Studio st;
        auto& a = st.a;
        const auto track = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        setup::commit(a);
        a.selected_track = track;
        st.frame();
        ASSERT_TRUE(b.open("http://127.0.0.1:" + std::to_string(st.port()) + "/?k=4821#inst"));
        const auto until = [&](const std::string& script, const std::string& want = "true") {
            return tabletest::until(b, [&] { st.frame(); }, script, want);
        };
        // a script for the canvas's pixel at CSS (x, y) of the panel area, as the page shows it
        const auto pixel = [&](int x, int y) {
            return std::string("(() => { const c = document.querySelector('#inst-area canvas'); if (!c || !c.width) return null;"
                               " const t = document.createElement('canvas'); t.width = c.width; t.height = c.height;"
                               " const g = t.getContext('2d'); g.drawImage(c, 0, 0);"
                               " const r = c.getBoundingClientRect(), k = c.width / r.width;"
                               " return Array.from(g.getImageData(Math.round(") + std::to_string(x) + " * k), Math.round(" +
                          std::to_string(y) + " * k), 1, 1).data).join(','); })()";
        };
        ASSERT_TRUE(until("$('nettext').textContent.startsWith('Connected') && page === 'inst'"));
        ASSERT_TRUE(until("!!document.querySelector('#inst-bar button.on')"));
        EXPECT_EQ(b.eval("document.querySelector('#inst-bar button.on').textContent"),
                  remote::jstr(a.project.track(track)->name + " \u00b7 Ferrovox"));
        // the panel settles at the zoom that fits its 200 points and margins into the canvas
        ASSERT_TRUE(st.frames_until([&] { return !remote::clients().empty() && remote::clients().front().frame >= 2 && !remote::clients().front().wake; }));
        ASSERT_TRUE(shown && std::holds_alternative<remote::ShowInstrument>(*shown));
        EXPECT_EQ(std::get<remote::ShowInstrument>(*shown).track, track);
        const remote::Client& c = remote::clients().front();
        const double css_w = std::stod(b.eval("$('inst-area').getBoundingClientRect().width"));
        EXPECT_NEAR(c.w, css_w, 1.0) << "the page tells the studio its panel area";
        EXPECT_FLOAT_EQ(c.zoom, std::clamp(c.w / 212.0f, 0.45f, 1.8f));
        const float z = c.zoom;
        // the block's red where the block lies, the ground beside it
        const int bx = int(std::lround((6 + 100) * z)), by = int(std::lround((6 + 60) * z));
        EXPECT_TRUE(until(pixel(bx, by), "\"230,40,30,255\"")) << "the block as the studio drew it";
        EXPECT_EQ(b.eval(pixel(int(std::lround(260 * z)), by)), "\"40,40,48,255\"") << "the ground beside it";

        // a finger on the knob, dragged up: the knob turns
        const auto origin = remote::parse_json(b.eval("(r => [r.left, r.top])($('inst-area').querySelector('canvas').getBoundingClientRect())"));
        ASSERT_TRUE(origin && origin->items.size() == 2);
        const double ox = std::stod(origin->items[0].text), oy = std::stod(origin->items[1].text);
        const double kx = ox + 36 * z, ky = oy + 160 * z;
        const auto touch = [&](const char* type, double x, double y) {
            b.call("Input.dispatchTouchEvent", std::string("{\"type\":\"") + type + "\",\"touchPoints\":" +
                                                   (std::string(type) == "touchEnd" ? "[]" : "[{\"id\":1,\"x\":" + remote::plain_number(x) +
                                                                                                ",\"y\":" + remote::plain_number(y) + "}]") +
                                                   "}");
            for (int i = 0; i < 3; ++i) {
                st.frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        };
        touch("touchStart", kx, ky);
        for (int i = 1; i <= 5; ++i) touch("touchMove", kx, ky - 8.0 * i);
        touch("touchEnd", 0, 0);
        EXPECT_TRUE(st.frames_until([&] { return value > 0.6f; })) << "value " << value;
        EXPECT_TRUE(b.errors().empty()) << b.errors().front();
        remote::clients().clear();
    }
    remote::panel_host() = keep;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace pagepanel
