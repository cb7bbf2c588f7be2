// The tablet remote's half on the GUI thread: once a frame it switches the
// remote on from the environment, keeps the pairing code and the shared
// record in step with the settings and the project, starts the server the
// first time, carries out the messages tablets left in the inbox and sends
// every tablet the "song" and "state" messages and its panel frames.
//
// GUI thread only; the client list is a thread-local cell. Locks one hub
// field at a time; allocates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/model.hpp"
#include "tablet/bonjour.hpp"
#include "tablet/frames.hpp"
#include "tablet/server.hpp"

namespace app {
class App;
}

namespace remote {

// One tablet that has greeted.
struct Client {
    std::optional<double> wake;
    Show show;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> held;
    double since = 0;
    double last_state = 0;
    std::uint64_t last_song = ~std::uint64_t(0);
    std::uint32_t id = 0;
    float w = 800, h = 600, dpr = 2, zoom = 1;
    std::uint32_t frame = 0, fits = 8;
    // The panel's touches waiting for its next pass, and its GUI context
    // (made at "hello"), the font set that context has, the pointer as the
    // last pass left it and the textures the tablet holds.
    std::vector<Ptr> events;
    std::shared_ptr<gui::Context> ctx;
    std::uint64_t fonts = ~std::uint64_t(0);
    gui::Input pointer;
    TexturesSeen seen;
};

std::vector<Client>& clients();

// Once a frame. `repaint_after` asks the main window for a frame after the
// given seconds.
void pump(app::App& a, double now, const std::function<void(double)>& repaint_after, Hub& h = hub::H(),
          bonjour::Reg& reg = bonjour::process());

// The channel a message names: "track" (an id), else "bus" (an id), else
// "master" true; none when it names none.
std::optional<model::Node> node_of(const json::Value& msg);

// Carries out one message from the inbox.
void handle(app::App& a, Hub& h, std::vector<Client>& list, std::uint32_t id, const std::string& text, double now);

// The messages to tablets.
std::string jstr(std::string_view s);
std::string ch_json(const model::Channel& c, std::pair<float, float> meter);
std::string state_json(const app::App& a);
std::string song_json(const app::App& a);

// What the "Tablet remote" window shows and does.
// The address a tablet opens: "http://HOST:PORT/?k=CODE", HOST the address
// the server listens on, or (on every network) `lan_host` of this
// computer's route and interfaces.
std::string url(const Hub& h, std::string_view code);
// The host of that address while listening on every network: the address
// the route to the wider network leaves from (`routed`), else the first of
// `interfaces`, skipping none, 0.0.0.0 and the loopback ones, else
// "studio.local".
std::string lan_host(const std::optional<std::string>& routed, const std::vector<std::string>& interfaces);
// The local address of a UDP socket connected towards the wider network
// (nothing is sent); none without a route.
std::optional<std::string> routed_address();
// The IPv4 addresses of the interfaces that are up and not the loopback one.
std::vector<std::string> interface_addresses();
// The address to listen on for the settings' choice: "0.0.0.0" for none.
std::string listen_address(std::string_view chosen);
// This computer's IPv4 addresses, the networks the remote can listen on.
std::vector<std::string> networks();
// WebSocket connections still alive.
std::size_t connected(Hub& h);
// Ends every connection: tablets with an old code must pair again.
void let_go(Hub& h);
// The pairing guard's rule, as the window tells it, and how long new
// tablets still wait after wrong codes (empty while they do not).
std::string guard_text(const Hub& h);
std::string wait_text(Hub& h);

// A new four-digit pairing code from the wall clock's nanoseconds.
std::string new_code();
// The announcement's TXT record: length-prefixed entries, each at most 255 bytes.
std::string txt_record(std::string_view project, std::string_view host, bool code_asked);

}  // namespace remote
