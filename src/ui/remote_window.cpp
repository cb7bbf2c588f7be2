#include "ui/remote_window.hpp"

#include "app/app.hpp"
#include "tablet/pump.hpp"
#include "ui/imgui_glue.hpp"

namespace ui {

namespace {

std::string tablets(std::size_t n) { return std::to_string(n) + " tablet" + (n == 1 ? "" : "s"); }

}  // namespace

void remote_window(app::App& a, Toolkit& kit, const theme::Theme& t, remote::Hub& h) {
    if (a.remote_window) {
        bool open = true;
        if (kit.begin_window("Tablet remote", 420, open, false)) {
            kit.text("Control the studio from a tablet on the same Wi-Fi: transport, mixer, tracks, and every "
                     "instrument and effect panel.");
            kit.space(8);
            kit.checkbox("Tablet remote on", a.settings.remote_on);
            if (a.settings.remote_on && !h.started.load()) {
                kit.text("Starting\u2026");
            } else if (a.settings.remote_on) {
                kit.space(8);
                kit.checkbox("Open without a code", a.settings.remote_no_code);
                kit.item_hover("Anyone on this network can then control the studio. Fine at home; leave it off on "
                               "shared Wi-Fi.");
                const bool no_code = a.settings.remote_no_code;
                h.open.store(no_code);
                kit.space(4);
                kit.text("Open this address in Chrome on the tablet:");
                std::string address = remote::url(h, no_code ? std::string_view() : a.settings.remote_token);
                if (no_code) address.erase(address.rfind("/?k=")), address += "/";
                kit.text(address, 18);
                kit.text(no_code ? "No code needed" : "Code " + a.settings.remote_token, 15);
                kit.same_line();
                if (kit.small_button("Copy address")) a.clipboard_out = address;
                if (!no_code) {
                    kit.same_line();
                    if (kit.small_button("New code")) {
                        a.settings.remote_token.clear();
                        remote::let_go(h);
                    }
                    kit.item_hover("Tablets with the old code are let go");
                }
                const gui::Rgba dim = theme::grey(t, 10);
                if (!no_code) {
                    kit.text(remote::guard_text(h), 0, &dim);
                    if (const std::string w = remote::wait_text(h); !w.empty()) {
                        kit.text(w, 0, &dim);
                        if (a.wake_frame) a.wake_frame();
                    }
                }
                kit.space(6);
                kit.text("Then in Chrome's menu choose Add to Home screen: it opens full screen like an app.");
                const std::size_t n = remote::connected(h);
                kit.text(n == 0 ? std::string("No tablet connected") : tablets(n) + " connected", 0, &dim);
                std::shared_ptr<remote::Tap> tap;
                {
                    std::lock_guard l(h.tap_lock);
                    tap = h.tap;
                }
                if (tap && tap->listeners.load() > 0) {
                    kit.text("Sound going to " + tablets(tap->listeners.load()) + " (Listen)", 0, &dim);
                    if (a.wake_frame) a.wake_frame();
                }
            }
        }
        kit.end_window();
        if (!open) a.remote_window = false;
    }
    if (h.started.load() && a.settings.remote_token.size() == 4) {
        std::lock_guard l(h.code_lock);
        h.code = a.settings.remote_token;
    }
}

}  // namespace ui
