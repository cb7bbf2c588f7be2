/*
 * Opens the wanted MIDI input ports and turns their messages into engine commands. Each port gets
 * its own Conn for latch and expression state, which its callback hands to on_message with the
 * shared block. Program changes stop at an atomic word; control changes are noted in another and
 * then routed like notes, through the list set_routes publishes.
 */
#include "app/midi_in.hpp"
#include "wmc/link.hpp"

#include <algorithm>

namespace app {

namespace {

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

// The first input entry with the port's name decides, and a blank alias counts as none.
std::string midi_port_label(const std::vector<prefs::MidiPref>& prefs, const std::string& port) {
    for (const auto& p : prefs) {
        if (p.output || p.name != port) continue;
        const std::string alias = trim(p.alias);
        return alias.empty() ? port : alias;
    }
    return port;
}

void MidiInputs::connect(const std::vector<prefs::MidiPref>& prefs) {
    conns_.clear();  // closing first: their callbacks end here
    states_.clear();
    ports_.clear();
    auto lister = platform::midi::client("Tundrel Studio Pro", api_);
    if (!lister) return;
    for (const auto& port : lister->inputs()) {
        const std::string& label = port.name;
        const bool off = std::any_of(prefs.begin(), prefs.end(),
                                     [&](const prefs::MidiPref& p) { return !p.output && p.off && p.name == label; });
        if (off) continue;
        auto c = platform::midi::client("Tundrel Studio Pro", port.api);
        if (!c) continue;
        auto state = std::make_unique<Conn>();
        state->label = label;
        // The callback keeps this raw pointer. It stays valid as states_ grows, because the vector
        // moves the owning pointers and not the Conn itself.
        Conn* raw = state.get();
        auto shared = shared_;
        auto input = c->connect(label, "in", [shared, raw](const std::uint8_t* b, std::size_t n) {
            on_message(*shared, *raw, b, n);
        });
        if (!input) continue;
        conns_.push_back(std::move(input));
        states_.push_back(std::move(state));
        ports_.push_back(label);
    }
}

bool MidiInputs::set_routes(std::vector<live::Route> routes) {
    // The frame never waits for the MIDI thread: a busy lock keeps the old list a frame longer.
    std::unique_lock write(shared_->routes_lock, std::try_to_lock);
    // False means busy as well as unchanged, so a list turned away by the lock has to be offered
    // again.
    if (!write.owns_lock() || shared_->routes == routes) return false;
    shared_->routes = std::move(routes);
    return true;
}

void MidiInputs::on_message(MidiShared& shared, Conn& conn, const std::uint8_t* bytes, std::size_t n) {
    // The controller's own messages belong to its link while it drives the studio.
    if (wmc::is_controller(conn.label)) {
        const wmc::LinkState& l = wmc::link();
        if (l.enabled.load(std::memory_order_relaxed) && l.owned.load(std::memory_order_relaxed)) return;
    }
    if (n >= 2 && (bytes[0] & 0xF0) == 0xC0) {
        const std::uint32_t old = live::PROGRAM.load();
        // The low byte holds the program and the bits above it a count: 0x305 followed by program
        // 10 gives 0x40A. The count makes a repeat of the same program visible.
        live::PROGRAM.store((old & ~0xFFu) + (bytes[1] & 0x7F) + 0x100);
        shared.activity.store(1);
        return;
    }
    if (n >= 3 && (bytes[0] & 0xF0) == 0xB0) {
        const std::uint64_t old = shared.learned_cc.load();
        // Masked to 32 bits so that a wrapping count does not carry into the value stored above
        // it.
        const std::uint64_t count = (old + 1) & 0xFFFFFFFFull;
        shared.learned_cc.store(count | (std::uint64_t(bytes[2]) << 32) | (std::uint64_t(bytes[1]) << 40) |
                                (std::uint64_t((bytes[0] & 0x0F) + 1) << 48));
    }
    // The tracker runs before the parse, which may end the call, so it also sees messages that
    // yield no event.
    const midi::Ev mpe = midi::Ev::or_none(conn.mpe.track(bytes, n));
    const auto ev = midi::parse(bytes, n);
    if (!ev || ev->kind == midi::NO_EVENT) return;
    std::shared_lock read(shared.routes_lock);
    std::lock_guard lock(shared.cmd_lock);
    if (!shared.cmd) return;
    conn.latch.route(conn.label, bytes, n, *ev, mpe, shared.routes, [&](std::uint64_t track, const midi::Ev& e) {
        midi::Ev head = e;
        head.offset = 0;
        shared.cmd->send(engine::cmd::Event{track, head});
    });
    shared.activity.store(1);
}

// Goes straight to the given track, past the latch and the route list, and leaves the activity
// flag alone.
void cmd_midi(MidiShared& shared, std::uint64_t track, const midi::Ev& ev) {
    std::lock_guard lock(shared.cmd_lock);
    if (!shared.cmd) return;
    midi::Ev head = ev;
    head.offset = 0;
    shared.cmd->send(engine::cmd::Event{track, head});
}

}  // namespace app
