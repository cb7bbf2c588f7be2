/*
 * Draws the tablet remote's settings window and runs the remote's share of a frame. The widgets
 * edit the application's settings in place, while the hub supplies the server's state and receives
 * the open flag and the pairing code. Fields shared through the hub are read or written as atomics
 * or under their own short locks, and the pump follows the window so that it sees this frame's
 * edits.
 */
#include "ui/remote_window.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "tablet/pump.hpp"
#include "ui/imgui_glue.hpp"

namespace ui {

namespace {

// Only 1 takes the singular: 0 gives "0 tablets", 1 gives "1 tablet".
std::string tablets(std::size_t n) { return std::to_string(n) + " tablet" + (n == 1 ? "" : "s"); }

}  // namespace

void remote_window(app::App& a, Toolkit& kit, const theme::Theme& t, const std::function<void(double)>& repaint_after,
                   remote::Hub& h) {
    if (a.remote_window) {
        bool open = true;
        if (kit.begin_window("Tablet remote", 420, open, false)) {
            kit.text("Control the studio from a tablet on the same Wi-Fi: transport, mixer, tracks, and every "
                     "instrument and effect panel.");
            kit.space(8);
            kit.checkbox("Tablet remote on", a.settings.remote_on);
            // The address, code and connection lines below wait until the hub reports that it has
            // started.
            if (a.settings.remote_on && !h.started.load()) {
                kit.text("Starting\u2026");
            } else if (a.settings.remote_on) {
                kit.space(8);
                kit.checkbox("Open without a code", a.settings.remote_no_code);
                kit.item_hover("Anyone on this network can then control the studio. Fine at home; leave it off on "
                               "shared Wi-Fi.");
                // Read after the checkbox, so a click already decides the address, code and status
                // lines of this frame.
                const bool no_code = a.settings.remote_no_code;
                h.open.store(no_code);
                // The network to listen on: every one, or the address of one.
                std::vector<std::string> items{"Every network"};
                for (const auto& n : remote::networks()) items.push_back(n);
                std::string& chosen = a.settings.remote_address;
                // A saved address that is not among the current networks is still listed, so the
                // choice is not lost. With one network A and a saved B, the list is "Every
                // network", A, B and the index becomes 2. The search starts past the first entry
                // because that is a label, not an address.
                if (!chosen.empty() && std::find(items.begin() + 1, items.end(), chosen) == items.end()) items.push_back(chosen);
                int index = 0;
                for (std::size_t i = 1; i < items.size(); ++i)
                    if (items[i] == chosen) index = int(i);
                kit.text("Listen on");
                kit.same_line();
                // Entry 0 is stored as an empty string, which the loop above leaves at index 0 on
                // the next frame.
                if (kit.combo("remote-network", index, items, 180)) chosen = index == 0 ? std::string() : items[std::size_t(index)];
                kit.item_hover("Every network of this computer, or only the one a tablet is on");
                // Compares the choice with the address in the hub, so the note stays for as long
                // as the two differ.
                if (remote::listen_address(chosen) != h.where.address)
                    kit.text("The studio listens there from its next start.", 0, nullptr);
                kit.space(4);
                kit.text("Open this address in Chrome on the tablet:");
                std::string address = remote::url(h, no_code ? std::string_view() : a.settings.remote_token);
                // Cuts the code's query off and puts the slash back, so an address ending in
                // "/?k=" ends in "/". The marker has to be present: erasing at npos throws
                // std::out_of_range.
                if (no_code) address.erase(address.rfind("/?k=")), address += "/";
                kit.text(address, 18);
                kit.text(no_code ? "No code needed" : "Code " + a.settings.remote_token, 15);
                kit.same_line();
                // When a code is needed, the copied address carries it.
                if (kit.small_button("Copy address")) a.clipboard_out = address;
                if (!no_code) {
                    kit.same_line();
                    if (kit.small_button("New code")) {
                        a.settings.remote_token.clear();
                        remote::let_go(h);
                    }
                    kit.item_hover("Tablets with the old code are let go");
                }
                // the status lines: the theme's secondary text colour
                const gui::Rgba status = theme::grey(t, 9);
                if (!no_code) {
                    kit.text(remote::guard_text(h), 0, &status);
                    if (const std::string w = remote::wait_text(h); !w.empty()) {
                        kit.text(w, 0, &status);
                        if (repaint_after) repaint_after(1.0);
                    }
                }
                kit.space(6);
                kit.text("Then in Chrome's menu choose Add to Home screen: it opens full screen like an app.");
                kit.text("Or use the Tundrel Remote app on the tablet: it finds this studio by itself and asks for the "
                         "code once.");
                const std::size_t n = remote::connected(h);
                kit.text(n == 0 ? std::string("No tablet connected") : tablets(n) + " connected", 0, &status);
                std::shared_ptr<remote::Tap> tap;
                {
                    // The shared pointer is copied under the lock, which keeps the tap alive for
                    // the lines below without holding the lock while they draw.
                    std::lock_guard l(h.tap_lock);
                    tap = h.tap;
                }
                if (tap && tap->listeners.load() > 0) {
                    kit.text("Sound going to " + tablets(tap->listeners.load()) + " (Listen)", 0, &status);
                    if (repaint_after) repaint_after(1.0);
                }
#if defined(__APPLE__)
                kit.text("The first time, macOS may ask whether to accept incoming connections: allow it.", 0, &status);
#endif
            }
        }
        // Ends the window even when its body was not drawn; the close button's result is applied
        // after that.
        kit.end_window();
        if (!open) a.remote_window = false;
    }
    // Runs with the window closed too, as long as this function is called. The empty token that
    // "New code" leaves fails the length test, so the hub's code is replaced only once a
    // four-character token is there.
    if (h.started.load() && a.settings.remote_token.size() == 4) {
        std::lock_guard l(h.code_lock);
        h.code = a.settings.remote_token;
    }
}

void remote_frame(app::App& a, Toolkit& kit, const theme::Theme& t, bool window, double now,
                  const std::function<void(double)>& repaint_after, remote::Hub& h, remote::bonjour::Reg& reg) {
    if (window) remote_window(a, kit, t, repaint_after, h);
    remote::pump(a, now, repaint_after, h, reg);
}

}  // namespace ui
