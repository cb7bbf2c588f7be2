/*
 * Serves tablets that remote-control the app. Each call of pump brings the hub in step with the
 * settings, takes the messages waiting in the hub's inbox, hands them one by one to handle, then
 * sends song and state JSON to each client and runs its panel pass. handle keeps one Client record
 * per connection id, made by "hello" and dropped by "bye", and offers other messages to a chain of
 * handlers until one claims the type. Data shared through the hub is guarded by its own locks or
 * atomics, while the client list is local to the thread.
 */
#include "tablet/pump.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "app/app.hpp"
#include "app/dice.hpp"
#include "app/midi_in.hpp"
#include "base/params.hpp"
#include "edit/live_cmd.hpp"
#include "instruments/gear/record.hpp"
#include "instruments/hosted/kind.hpp"
#include "json/json.hpp"
#include "json/value.hpp"
#include "tablet/wire.hpp"

namespace remote {

// Finds which mixer node a message addresses, trying track, then bus, then master, so a message
// with both a track and a bus means the track. The master counts only when its value is the
// literal true; with none of the three the result is empty and the callers change no node.
std::optional<model::Node> node_of(const json::Value& msg) {
    if (const auto t = whole(msg.find("track"))) return model::Node{model::NodeTrack{*t}};
    if (const auto b = whole(msg.find("bus"))) return model::Node{model::NodeBus{*b}};
    if (const json::Value* m = msg.find("master"); m != nullptr && m->kind == json::Value::Kind::True)
        return model::Node{model::NodeMaster{}};
    return std::nullopt;
}

namespace {

std::string fixed(double v, int decimals) {
    // JSON has no way to write NaN or infinity, so such a value goes out as 0 instead of breaking
    // the whole message.
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // "-0.00" reads as zero.
    std::string s = buf;
    // The sign goes only when nothing but zeros and the point follow it: -0.004 at two decimals
    // prints "-0.00" and becomes "0.00", while "-0.50" holds a 5 and keeps its sign.
    if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

const char* flag(bool b) { return b ? "true" : "false"; }

std::string colour(const std::array<std::uint8_t, 3>& c) {
    return "[" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "]";
}

// Gives a bare number or a bare null, so the result goes into the JSON without quotes.
std::string opt_id(const std::optional<std::uint64_t>& v) { return v ? std::to_string(*v) : "null"; }

// The reading forms of the messages.
struct Msg {
    // Held by reference, so a Msg must not outlive the parsed value; handle keeps both on its
    // stack for the length of one message.
    const json::Value& v;
    std::optional<std::uint64_t> id(std::string_view key) const { return whole(v.find(key)); }
    // A missing key, a value of another kind and a number that fails to parse all read as 0. A
    // caller that must tell "absent" from "zero" has to look the key up itself, as the "ptr"
    // branch does for x and y.
    double number(std::string_view key) const {
        const json::Value* x = v.find(key);
        double d = 0;
        if (x == nullptr || x->kind != json::Value::Kind::Number || !json::number_f64(x->text, d)) return 0;
        return d;
    }
    // Only the literal true counts; a missing key, false, 1 or "true" all read as off.
    bool on(std::string_view key) const {
        const json::Value* x = v.find(key);
        return x != nullptr && x->kind == json::Value::Kind::True;
    }
    std::string text(std::string_view key) const {
        const json::Value* x = v.find(key);
        return x != nullptr && x->kind == json::Value::Kind::String ? x->text : std::string();
    }
    // Cuts off the fraction, then limits to the seven-bit MIDI range before the cast: 64.9 gives
    // 64, 200 gives 127 and -3 gives 0.
    std::uint8_t byte(std::string_view key) const {
        return std::uint8_t(std::clamp(std::trunc(number(key)), 0.0, 127.0));
    }
};

// Picks the most specific name there is: the gear's own name if the instrument carries a gear
// record, then the name a kind builds from its settings, then the kind's general name. Without a
// kind entry the raw kind text is used.
std::string inst_name(const instrument::Instrument& i) {
    if (const auto* g = static_cast<const gear::GearParams*>(i.record(instrument::gear_kind))) return gear::info(g->gear).shown;
    const instrument::InstrumentKind* k = i.entry();
    // A kind that names its tracks by their settings (a Virus by its ROM's family) says so itself.
    if (k && k->ops && k->ops->display_name) return i.name();
    return k ? k->shown() : i.kind();
}

// node_peaks is indexed with the tracks first, then the buses, then the master. An index past its
// end reads as silence, so a list shorter than the project does no harm here.
std::pair<float, float> meter_at(const app::App& a, std::size_t i) {
    return i < a.node_peaks.size() ? a.node_peaks[i] : std::pair<float, float>{0, 0};
}

// Builds the "live" object of the state message: the patches in the order that order() gives, the
// set lists, the genre and role choices, and the details of the current patch.
std::string live_json(const app::App& a) {
    const live::LiveSet& l = a.project.live;
    std::string s = "{\"on\":";
    s += flag(live::on());
    s += ",\"cur\":" + opt_id(l.current) + ",\"setlist\":" + opt_id(l.setlist) + ",\"list\":[";
    bool first = true;
    for (const std::uint64_t id : l.order()) {
        const auto it = std::find_if(l.patches.begin(), l.patches.end(), [&](const live::LivePatch& p) { return p.id == id; });
        // An id in the order may have no patch behind it and is passed over. That is why the comma
        // hangs on a flag and not on the loop's index: a skipped first entry would otherwise leave
        // a leading comma.
        if (it == l.patches.end()) continue;
        if (!first) s += ",";
        first = false;
        s += "{\"id\":" + std::to_string(it->id) + ",\"name\":" + jstr(it->name) + ",\"color\":" + colour(it->color) +
             ",\"note\":" + jstr(it->note) + "}";
    }
    s += "],\"lists\":[";
    for (std::size_t i = 0; i < l.setlists.size(); ++i) {
        if (i) s += ",";
        s += "{\"id\":" + std::to_string(l.setlists[i].id) + ",\"name\":" + jstr(l.setlists[i].name) + "}";
    }
    s += "],\"genre\":" + jstr(live::shown_genre(l.genre)) + ",\"genres\":[";
    for (std::size_t i = 0; i < live::GENRE_CHOICES.size(); ++i) s += (i ? "," : "") + jstr(live::GENRE_CHOICES[i]);
    s += "],\"roles\":[";
    for (std::size_t i = 0; i < dice::ROLE_COUNT; ++i) {
        const dice::Role r{dice::Role::Value(i)};
        s += std::string(i ? "," : "") + "[" + jstr(r.key()) + "," + jstr(r.label()) + "]";
    }
    s += "]";
    // Stays null when no patch is current or the current id matches none; the role then goes out
    // as null, and the name and note as empty strings.
    const live::LivePatch* cur = nullptr;
    if (l.current)
        for (const auto& p : l.patches)
            if (p.id == *l.current) cur = &p;
    s += ",\"dice\":";
    const auto role = cur != nullptr ? dice::Role::of(cur->dice) : std::nullopt;
    s += role ? jstr(role->key()) : std::string("null");
    s += ",\"curname\":" + jstr(cur != nullptr ? cur->name : std::string());
    s += ",\"curnote\":" + jstr(cur != nullptr ? cur->note : std::string()) + "}";
    return s;
}

double tempo_at(const model::Project& p, std::int64_t pos) {
    // Walks the tempo map from its end and takes the first entry at or before the beat, which
    // relies on the entries being in rising order of beat. With entries at beats 0 and 16, beat 20
    // takes the second and beat 8 the first; before the first entry the project's own tempo holds.
    // The small tolerance lets a position that rounds to just under 16 count as being on it.
    const double beat = p.beat_at(pos);
    for (auto it = p.tempo_map.rbegin(); it != p.tempo_map.rend(); ++it)
        if (it->beat <= beat + 1e-9) return it->bpm;
    return p.bpm;
}

// The frames a tablet may seek to: the song's end or a day of its time, whichever is later.
std::int64_t seek_limit(const model::Project& p) {
    // A negative loop end counts as 0, and a sample rate of 0 is taken as 1 below, so the limit is
    // never negative and can serve as the upper bound of a clamp that starts at 0.
    std::int64_t end = std::max<std::int64_t>(p.loop_end, 0);
    for (const auto& t : p.tracks)
        for (const auto& c : t.clips) end = std::max(end, c.start + c.len);
    return std::max(end, std::int64_t(MAX_SEEK_SECONDS * double(std::max<std::uint32_t>(p.sample_rate, 1))));
}

// A release records the gesture as one undo step; moves in between are heard at once.
void finish(app::App& a, bool end) {
    // Moves in between only ask for a new plan, so a long drag does not fill the undo history with
    // its steps.
    if (end) a.session.end_device_gesture();
    else a.replan = true;
}

}  // namespace

// Each thread has a list of its own, so pump has to run on the same thread every time; called from
// another thread it would start with an empty list and know none of the tablets.
std::vector<Client>& clients() {
    static thread_local std::vector<Client> list;
    return list;
}

// The result already has its quotes and escapes, so callers put nothing around it.
std::string jstr(std::string_view s) {
    std::string out;
    json::append_string(out, s);
    return out;
}

// Gives the members of an object without the braces around them, so that state_json can place them
// beside a track's or bus's own id and name, or alone in the master's braces.
std::string ch_json(const model::Channel& c, std::pair<float, float> meter) {
    std::string s = "\"vol\":" + fixed(c.volume_db, 2) + ",\"pan\":" + fixed(c.pan, 3) + ",\"mute\":" + flag(c.mute) +
                    ",\"solo\":" + flag(c.solo) + ",\"meter\":[" + fixed(meter.first, 4) + "," + fixed(meter.second, 4) +
                    "],\"ins\":[";
    for (std::size_t i = 0; i < c.inserts.size(); ++i) {
        const auto& in = c.inserts[i];
        if (i) s += ",";
        s += "{\"id\":" + std::to_string(in.id) + ",\"name\":" + jstr(in.fx.name()) + ",\"on\":" + flag(in.on) +
             ",\"detail\":" + jstr(in.fx.detail()) + "}";
    }
    return s + "]";
}

// Builds the message that pump repeats many times a second: transport, mix, meters and live mode.
// Clips change less often and travel in song_json.
std::string state_json(const app::App& a) {
    const model::Project& p = a.project;
    // Read once and used twice, so the position sent and the tempo looked up for it belong
    // together even while playback moves on.
    const std::int64_t pos = a.shared->position.load(std::memory_order_relaxed);
    std::string s = "{\"t\":\"state\",\"live\":" + live_json(a) + ",\"pos\":" + std::to_string(pos);
    s += ",\"playing\":";
    s += flag(a.shared->playing.load(std::memory_order_relaxed));
    s += ",\"rec\":";
    s += flag(a.recording);
    s += ",\"loop\":";
    s += flag(p.loop_on);
    s += ",\"ls\":" + std::to_string(p.loop_start) + ",\"le\":" + std::to_string(p.loop_end) + ",\"metro\":" +
         flag(p.metronome) + ",\"dc\":" + flag(p.delay_comp) + ",\"bpm\":" + fixed(tempo_at(p, pos), 2) +
         ",\"bpb\":" + std::to_string(p.beats_per_bar) + ",\"sr\":" + std::to_string(p.sample_rate) +
         ",\"sel\":" + opt_id(a.selected_track) + ",\"tracks\":[";
    bool first = true;
    for (std::size_t i = 0; i < p.tracks.size(); ++i) {
        const model::Track& t = p.tracks[i];
        // Automation tracks are not shown on the tablet, but i still counts them, because they
        // take up places in node_peaks too.
        if (t.automates) continue;
        if (!first) s += ",";
        first = false;
        const instrument::InstrumentKind* kind = t.instrument ? t.instrument->entry() : nullptr;
        s += "{\"id\":" + std::to_string(t.id) + ",\"name\":" + jstr(t.name) + ",\"color\":" + colour(t.color) +
             ",\"inst\":" + (t.instrument ? jstr(inst_name(*t.instrument)) : std::string("null")) +
             ",\"drums\":" + flag(kind && kind->pads) +
             ",\"glide\":" + flag(kind && kind->glide) +
             ",\"arm\":" + flag(t.arm) + "," + ch_json(t.ch, meter_at(a, i)) + "}";
    }
    s += "],\"buses\":[";
    for (std::size_t i = 0; i < p.buses.size(); ++i) {
        const model::Bus& b = p.buses[i];
        if (i) s += ",";
        // With 3 tracks and 2 buses, the second bus reads its meter at index 4 and the master at
        // index 5.
        s += "{\"id\":" + std::to_string(b.id) + ",\"name\":" + jstr(b.name) + ",\"color\":" + colour(b.color) + "," +
             ch_json(b.ch, meter_at(a, p.tracks.size() + i)) + "}";
    }
    s += "],\"master\":{" + ch_json(p.master, meter_at(a, p.tracks.size() + p.buses.size())) + "}}";
    return s;
}

std::string song_json(const app::App& a) {
    const model::Project& p = a.project;
    std::int64_t end = 0;
    for (const auto& t : p.tracks)
        for (const auto& c : t.clips) end = std::max(end, c.start + c.len);
    // The length of a bar in sample frames, from the project's base tempo and not the tempo map: 4
    // beats at 120 bpm and 48000 Hz give 4 * 60 / 120 * 48000 = 96000.
    const auto bar = std::int64_t(double(p.beats_per_bar) * 60.0 / p.bpm * double(p.sample_rate));
    std::string s = "{\"t\":\"song\",\"end\":" + std::to_string(end) + ",\"bar\":" + std::to_string(bar) + ",\"tracks\":[";
    bool first = true;
    for (const auto& t : p.tracks) {
        if (t.automates) continue;
        if (!first) s += ",";
        first = false;
        s += "{\"id\":" + std::to_string(t.id) + ",\"clips\":[";
        for (std::size_t i = 0; i < t.clips.size(); ++i) {
            const auto& c = t.clips[i];
            s += std::string(i ? "," : "") + "[" + std::to_string(c.start) + "," + std::to_string(c.len) + "," + jstr(c.name) + "]";
        }
        s += "]}";
    }
    return s + "]}";
}

std::string listen_address(std::string_view chosen) { return chosen.empty() ? std::string("0.0.0.0") : std::string(chosen); }

// Lists the IPv4 addresses of the interfaces that are up, each once. Loopback is included, unlike
// in interface_addresses. If the system call fails the list is empty.
std::vector<std::string> networks() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test has to come before the
        // family is read.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0) continue;
        char buf[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, buf, sizeof buf) &&
            std::find(out.begin(), out.end(), buf) == out.end())
            out.emplace_back(buf);
    }
    ::freeifaddrs(list);
    return out;
}

std::string lan_host(const std::optional<std::string>& routed, const std::vector<std::string>& interfaces) {
    // Rejects what another device could not connect to: no address, the "any" address and the
    // whole loopback range.
    const auto usable = [](const std::string& a) { return !a.empty() && a != "0.0.0.0" && !a.starts_with("127."); };
    // The routed address wins over the interfaces, whose order says nothing about which network
    // the tablet is on. If neither gives a usable one, a fixed host name is returned, so the
    // result is never empty.
    if (routed && usable(*routed)) return *routed;
    for (const std::string& a : interfaces)
        if (usable(a)) return a;
    return "studio.local";
}

std::optional<std::string> routed_address() {
    // A UDP socket connected to an address beyond the local network takes
    // the address the route there leaves from; connecting sends nothing.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    sockaddr_in far{};
    far.sin_family = AF_INET;
    far.sin_port = htons(80);
    ::inet_pton(AF_INET, "1.1.1.1", &far.sin_addr);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // The order matters: before connect the socket is still bound to the "any" address, and
    // getsockname would report 0.0.0.0. A machine with no route fails at connect and leaves the
    // result empty; the descriptor is closed on either path.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&far), sizeof far) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET) {
        char buf[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &local.sin_addr, buf, sizeof buf)) out = std::string(buf);
    }
    ::close(fd);
    return out;
}

// The candidates for url when the route gives nothing usable: IPv4, up, and not loopback, in the
// order the system lists them.
std::vector<std::string> interface_addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char buf[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, buf, sizeof buf))
            out.emplace_back(buf);
    }
    ::freeifaddrs(list);
    return out;
}

std::string url(const Hub& h, std::string_view code) {
    // Listening on one network: its address. On every network: the one the
    // route to the wider network leaves from, else the first interface that
    // is up and not the loopback one.
    const std::string port = std::to_string(h.port.load(std::memory_order_relaxed));
    // where is filled in by pump before the start, so its address is looked at only once started
    // is set.
    if (h.started.load(std::memory_order_relaxed) && h.where.address != "0.0.0.0")
        return "http://" + h.where.address + ":" + port + "/?k=" + std::string(code);
    const std::optional<std::string> routed = routed_address();
    // the interfaces are read only when the route gives no usable address
    const bool routed_usable = routed && lan_host(routed, {}) == *routed;
    const std::string host = lan_host(routed, routed_usable ? std::vector<std::string>{} : interface_addresses());
    return "http://" + host + ":" + port + "/?k=" + std::string(code);
}

// Connections that have ended can stay in the list until handle sweeps them out on a "bye", so the
// size of the list would count too many.
std::size_t connected(Hub& h) {
    std::lock_guard l(h.conns_lock);
    return std::size_t(std::count_if(h.conns.begin(), h.conns.end(),
                                     [](const auto& c) { return c->alive.load(std::memory_order_relaxed); }));
}

// Ends every connection but leaves the entries in place; they are erased in handle once they are
// no longer alive.
void let_go(Hub& h) {
    std::lock_guard l(h.conns_lock);
    for (const auto& c : h.conns) c->end();
}

namespace {

std::string minutes(long long n) { return std::to_string(n) + (n == 1 ? " minute" : " minutes"); }

}  // namespace

std::string guard_text(const Hub& h) {
    // The casts cut down to whole minutes, so a setting of 90 seconds would read as one.
    const auto wait = std::chrono::duration_cast<std::chrono::minutes>(h.global_wait).count();
    const auto window = std::chrono::duration_cast<std::chrono::minutes>(h.global_window).count();
    return "After " + std::to_string(h.global_tries) + " wrong codes within " + (window == 1 ? std::string("a minute") : minutes(window)) +
           ", from anywhere, new tablets wait " + minutes(wait) + ": guessing the code would take days.";
}

// The text is empty when no wait is running, which lets a caller show it only when there is
// something to say.
std::string wait_text(Hub& h) {
    const auto left = h.pairing_wait();
    if (left <= Clock::duration::zero()) return {};
    // Adding 59 seconds before the cut rounds up, so the tablet is not told to come back too
    // early: 61 seconds left become 120 and read as 2 minutes.
    const auto n = std::chrono::duration_cast<std::chrono::minutes>(left + std::chrono::seconds(59)).count();
    return "Wrong codes were tried: new tablets can pair again in " + minutes(n) + ".";
}

std::string new_code() {
    // From the system's random source: a code that nothing on the network can predict.
    std::random_device rd;
    // The remainder runs from 0 to 8999, so the code runs from 1000 to 9999 and always has four
    // digits, the length pump checks for.
    return std::to_string(1000 + rd() % 9000);
}

// Packs the service's details in the DNS-SD TXT form: each "key=value" entry follows a single byte
// that holds its length, with nothing between entries.
std::string txt_record(std::string_view project, std::string_view host, bool code_asked) {
    std::string out;
    const auto entry = [&](std::string e) {
        // One length byte can count no further than 255. The cut must not split a UTF-8 character:
        // after "project=" (8 bytes), a long name of two-byte characters has byte 255 in the
        // middle of one, so n backs off to 254 and the entry ends on a whole character.
        if (e.size() > 255) {
            std::size_t n = 255;
            // Back off to the start of a whole character.
            while (n > 0 && (static_cast<unsigned char>(e[n]) & 0xC0) == 0x80) --n;
            e.resize(n);
        }
        out.push_back(char(e.size()));
        out += e;
    };
    entry("v=1");
    entry("project=" + std::string(project));
    entry("host=" + std::string(host));
    entry(std::string("code=") + (code_asked ? "1" : "0"));
    return out;
}

namespace {

// A note, a bend, a controller or an expression played on a track; false
// for a message of another type.
bool played(app::App& a, Client& c, const std::string& type, const Msg& m) {
    if (type == "note") {
        const auto track = m.id("track");
        // Returns true although nothing is played: the type was recognised, and false would send
        // the message on to the other handlers.
        if (!track) return true;
        const std::uint8_t note = m.byte("note");
        const bool on = m.on("on");
        // At least 1 and not 0, since by MIDI convention a note-on with velocity 0 means a
        // release.
        const auto vel = std::uint8_t(std::clamp(std::trunc(m.number("vel")), 1.0, 127.0));
        a.play_note(*track, note, vel, on);
        if (on) {
            // Remembered so that handle can release what is still sounding when the tablet goes
            // away. The list is bounded; past MAX_HELD the oldest entry is forgotten.
            c.held.emplace_back(*track, note);
            if (c.held.size() > MAX_HELD) c.held.erase(c.held.begin());
        } else {
            // Removes every matching entry, so one release also clears a note that was struck
            // twice.
            std::erase(c.held, std::pair{*track, note});
        }
    } else if (type == "bend" || type == "cc" || type == "glide" || type == "slide") {
        const auto track = m.id("track");
        if (!track) return true;
        midi::Ev ev;
        if (type == "bend") {
            ev.kind = midi::PITCH_BEND;
            ev.value = float(std::clamp(m.number("v"), -2.0, 2.0));
        } else if (type == "cc") {
            ev.kind = midi::CONTROLLER;
            ev.d1 = m.byte("cc");
            ev.d2 = m.byte("v");
        } else {
            ev.kind = midi::EXPRESSION;
            ev.d1 = m.byte("note");
            // Glide and slide share one event kind and the note in d1; only this number tells them
            // apart.
            ev.d2 = type == "glide" ? 4 : 3;
            ev.value = float(expression(m.number("v")));
        }
        app::cmd_midi(*a.midi, *track, ev);
    } else {
        return false;
    }
    return true;
}

// A change of the mix (a channel's fader, pan or switches, an insert's
// bypass, a track's arming); false for a message of another type.
bool mixed(app::App& a, const std::string& type, const Msg& m, const json::Value& v) {
    // Set on the last message of a drag, when the finger lifts.
    const bool end = m.on("end");
    if (type == "vol" || type == "pan" || type == "mute" || type == "solo") {
        if (const auto n = node_of(m.v)) {
            using Switch = app::Session::ChannelSwitch;
            // Keeps the value well inside what a float can hold, as casting a larger double would
            // be undefined. This is no musical limit: the fader gets its range of -120 to 12 with
            // the call.
            const double v = std::clamp(m.number("v"), -1e9, 1e9);
            if (type == "vol") a.session.set_fader_live(*n, float(v), app::Session::FaderRange{-120, 12});
            else if (type == "pan") a.session.set_channel_pan_live(*n, float(v));
            else a.session.set_channel_switch_live(*n, type == "mute" ? Switch::Mute : Switch::Solo, m.on("on"));
        }
        // Runs even if the message named no node, so an "end" still closes a gesture that is open.
        finish(a, end);
    } else if (type == "ins_on") {
        const auto n = node_of(m.v);
        if (!n) return true;
        const json::Value* on = v.find("on");
        // Here a missing "on" means on, the reverse of Msg::on; only a literal false switches the
        // insert off. The parameter is a bypass, so on is written as 0 and off as 1.
        const bool switched_on = !(on != nullptr && on->kind == json::Value::Kind::False);
        a.session.set_insert_param_live(*n, m.id("id").value_or(0), params::bypass_number, switched_on ? 0.0f : 1.0f);
        // A switch has no moves in between, so its gesture is closed at once, without waiting for
        // an "end".
        a.session.end_device_gesture();
    } else if (type == "arm") {
        // an arm message that names no track does nothing
        if (const auto track = m.id("track")) a.session.set_arm(*track, m.on("on"));
    } else {
        return false;
    }
    return true;
}

// The selection, the play position, the transport and the tempo; false for a
// message of another type.
bool transport(app::App& a, const std::string& type, const Msg& m) {
    const bool end = m.on("end");
    if (type == "select") {
        if (const auto track = m.id("track")) {
            a.selected_track = *track;
            a.focus = model::Node{model::NodeTrack{*track}};
        }
    } else if (type == "seek") {
        const auto p = std::int64_t(std::clamp(std::trunc(m.number("pos")), 0.0, double(seek_limit(a.project))));
        // The shown position, the seek request, the locator and the start of play are all set to
        // the same frame, so they agree about where the song stands after the jump.
        a.shared->position.store(p);
        a.shared->seek.store(p);
        a.locator = p;
        a.play_start = p;
    } else if (type == "play") {
        a.toggle_play();
    } else if (type == "stop") {
        a.stop();
    } else if (type == "rec") {
        a.toggle_record();
    } else if (type == "loop") {
        a.session.toggle_loop(a.selection_span());
    } else if (type == "metro") {
        a.session.toggle_metronome();
    } else if (type == "dc") {
        a.session.toggle_delay_comp();
    } else if (type == "bpm") {
        // The selection is handed to the session before the tempo changes and taken back after it,
        // so these two calls must stay on either side of the change.
        a.selection_to_session();
        a.session.set_tempo_live(std::clamp(m.number("v"), 20.0, 300.0));
        a.session.end_tempo_change();
        a.selection_from_session();
        finish(a, end);
    } else {
        return false;
    }
    return true;
}

// The panel the tablet shows, its canvas and the touches on it; false for a
// message of another type.
bool shown(Client& c, const std::string& type, const Msg& m, const json::Value& v, double now) {
    if (type == "panel") {
        const std::string kind = m.text("kind");
        // Stays like this for an unknown kind, or when the track, node or insert id is missing, so
        // an incomplete message closes the panel.
        Show s = ShowNothing{};
        if (kind == "inst") {
            if (const auto t = m.id("track")) s = ShowInstrument{*t};
        } else if (kind == "insert") {
            const auto n = node_of(m.v);
            const auto i = m.id("id");
            if (n && i) s = ShowInsert{*n, *i};
        }
        // Zoom and fitting start afresh only for a different panel; asking again for the one
        // already shown keeps the zoom and merely wakes it.
        if (!(s == c.show)) {
            c.show = s;
            c.zoom = 1;
            c.fits = 8;
        }
        c.wake = now;
    } else if (type == "size") {
        c.w = float(std::clamp(m.number("w"), 100.0, MAX_CANVAS));
        c.h = float(std::clamp(m.number("h"), 100.0, MAX_CANVAS));
        c.dpr = float(std::clamp(m.number("dpr"), 1.0, 4.0));
        c.fits = 8;
        // A wake time of now makes pump ask for its next repaint after the shortest delay, so the
        // new size shows quickly.
        c.wake = now;
    } else if (type == "ptr") {
        // touches for a panel that is not shown are dropped; a backlog is capped
        if (std::holds_alternative<ShowNothing>(c.show)) return true;
        // Touches lie on the tablet's canvas, or a canvas beside it while a finger slides off.
        const double w = c.w, hh = c.h;
        // On a canvas 800 wide, x may run from -800 to 1600 and one move's dx from -800 to 800.
        // The presence of x and y is passed separately because number() reads a missing key as 0,
        // which is also a real position.
        const auto more = ptr_events(m.text("e"), std::clamp(m.number("x"), -w, 2 * w), std::clamp(m.number("y"), -hh, 2 * hh),
                                     std::clamp(m.number("dx"), -w, w), std::clamp(m.number("dy"), -hh, hh),
                                     v.find("x") != nullptr && v.find("y") != nullptr, c.zoom);
        // A batch that does not fit is dropped whole and not cut short, so the queue never holds
        // just part of the events made from one message.
        if (c.events.size() + more.size() <= MAX_EVENTS) c.events.insert(c.events.end(), more.begin(), more.end());
    } else {
        return false;
    }
    return true;
}

// The live mode's patches and set lists, and the dice.
void live_message(app::App& a, const std::string& type, const Msg& m) {
    // The last handler in the chain, so it has no result to report: a type that matches nothing
    // here is ignored.
    if (type == "live_mode") {
        live::set_on(a.session, m.on("on"));
    } else if (type == "live_go") {
        if (const auto pid = m.id("id")) live::select(a.session, *pid);
    } else if (type == "live_step") {
        // Limited to the 32-bit range before the cast, because converting a double outside it is
        // undefined.
        live::step(a.session, std::int32_t(std::clamp(std::trunc(m.number("d")), -2147483648.0, 2147483647.0)));
    } else if (type == "live_setlist") {
        const auto sid = m.id("id");
        // An id that no longer names a set list is turned into "none", so no dangling id is
        // stored.
        const bool exists = sid && live::setlist(a.project.live, *sid) != nullptr;
        live::choose_setlist(a.session, exists ? sid : std::nullopt);
    } else if (type == "dice") {
        if (const auto role = dice::Role::from_key(m.text("role"))) a.status = dice::roll(a, *role).text;
    } else if (type == "dice_genre") {
        live::set_quick_genre(a.session, m.text("g"));
    } else if (type == "dice_keep") {
        const auto& l = a.project.live;
        const live::LivePatch* cur = l.current ? live::patch(l, *l.current) : nullptr;
        // Only a patch that carries a known dice role can be kept; for any other current patch the
        // message does nothing.
        if (cur != nullptr && dice::Role::of(cur->dice)) dice::keep(a, cur->id);
    }
}

}  // namespace

void handle(app::App& a, Hub& h, std::vector<Client>& list, std::uint32_t id, const std::string& text, double now) {
    const auto parsed = parse_json(text);
    if (!parsed) return;
    const json::Value& v = *parsed;
    const Msg m{v};
    // Text that is valid JSON but not an object gets an empty type, which no handler claims, so it
    // ends without effect.
    const std::string type = v.kind == json::Value::Kind::Object ? m.text("t") : std::string();
    if (type == "hello") {
        // A tablet that says "hello" itself gets no second record.
        if (std::any_of(list.begin(), list.end(), [&](const Client& c) { return c.id == id; })) return;
        Client c;
        c.id = id;
        c.since = now;
        c.ctx = std::make_shared<gui::Context>();
        // Both hooks are needed; without them the client still gets its context, just without
        // these fonts.
        if (const PanelHost& host = panel_host(); host.font_set && host.install_fonts) {
            host.install_fonts(*c.ctx);
            c.fonts = host.font_set();
        }
        list.push_back(std::move(c));
        return;
    }
    if (type == "bye") {
        const auto it = std::find_if(list.begin(), list.end(), [&](const Client& c) { return c.id == id; });
        if (it != list.end()) {
            // Releases the notes the tablet still held; without this they would sound on, as no
            // release can come any more. It has to happen before the record that lists them is
            // erased.
            for (const auto& [track, note] : it->held) a.play_note(track, note, 0, false);
            list.erase(it);
        }
        std::lock_guard l(h.conns_lock);
        // Sweeps out every connection that has ended, not just this tablet's.
        std::erase_if(h.conns, [](const std::shared_ptr<Conn>& c) { return !c->alive.load(std::memory_order_relaxed); });
        return;
    }
    const auto it = std::find_if(list.begin(), list.end(), [&](const Client& c) { return c.id == id; });
    // Messages count only between "hello" and "bye"; anything from an id without a record is
    // dropped.
    if (it == list.end()) return;
    Client& c = *it;
    // Each handler returns true once it knows the type, even if it then did nothing, and the chain
    // stops there.
    if (played(a, c, type, m) || mixed(a, type, m, v) || transport(a, type, m) || shown(c, type, m, v, now)) return;
    live_message(a, type, m);
}

// One pass of the remote, meant to be called again and again with a rising time in seconds. It
// returns early while the remote is off or if the hub fails to start, and then handles no
// messages.
void pump(app::App& a, double now, const std::function<void(double)>& repaint_after, Hub& h, bonjour::Reg& reg) {
    // A variable that is not valid UTF-8 counts as not set.
    const auto env = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (v == nullptr || !json::valid_utf8(v)) return std::nullopt;
        return std::string(v);
    };
    const auto on_env = env("TDL_REMOTE");
    // Any value will do, even an empty one. As this is applied on every pass, the variables win
    // over the settings for as long as they are set.
    if (on_env) a.settings.remote_on = true;
    if (env("TDL_REMOTE_OPEN")) a.settings.remote_no_code = true;
    if (!a.settings.remote_on) {
        reg.set(std::nullopt, now);
        return;
    }

    if (a.settings.remote_token.size() != 4) a.settings.remote_token = new_code();
    // A value of exactly four bytes is also taken as the code: "4821" turns the remote on and sets
    // it, "1" only turns it on.
    if (on_env && on_env->size() == 4 && *on_env != a.settings.remote_token) a.settings.remote_token = *on_env;

    {
        std::lock_guard l(h.engine_lock);
        // Installed once and then kept. The function captures midi and not the app, and it takes
        // cmd_lock and checks cmd at each call, since cmd may be unset at that moment; it then
        // reports false.
        if (!h.engine)
            h.engine = [midi = a.midi](std::uint64_t track, const midi::Ev& ev) {
                std::lock_guard c(midi->cmd_lock);
                if (!midi->cmd) return false;
                midi::Ev head = ev;
                head.offset = 0;
                return midi->cmd->send(engine::cmd::Event{track, head});
            };
    }
    {
        std::lock_guard l(h.routes_lock);
        if (!h.routes)
            h.routes = [midi = a.midi] {
                // The routes are returned by value, so the copy is finished before the lock is let
                // go and the caller needs no lock of its own.
                std::shared_lock r(midi->routes_lock);
                return midi->routes;
            };
    }
    {
        std::lock_guard l(h.tap_lock);
        if (!h.tap) h.tap = a.shared->monitor;
    }
    {
        std::lock_guard l(h.repaint_lock);
        // wake_frame may not be set yet on the first pass, so this is tried again until it is.
        if (!h.repaint && a.wake_frame) h.repaint = a.wake_frame;
    }
    if (!h.started.load(std::memory_order_relaxed)) {
        {
            std::lock_guard l(h.code_lock);
            // The code is in place before the hub starts, so the first tablet to connect is
            // measured against the right one.
            h.code = a.settings.remote_token;
        }
        h.where.address = listen_address(a.settings.remote_address);
        if (const auto err = start(h, h.where)) {
            a.status = *err;
            // Turned off so that the next pass does not run into the same error again, unless the
            // environment turns it back on.
            a.settings.remote_on = false;
            return;
        }
    }
    {
        std::lock_guard l(h.code_lock);
        // Repeated on every pass, so a code changed in the settings takes effect without a restart
        // of the hub.
        h.code = a.settings.remote_token;
    }
    h.open.store(a.settings.remote_no_code, std::memory_order_relaxed);
    {
        std::lock_guard l(h.project_lock);
        if (h.project != a.project.name) h.project = a.project.name;
    }

    // Comes after the start because the port is read from the hub. It is set on every pass, so a
    // renamed project or a change in asking for the code reaches the announcement.
    reg.set(bonjour::Wanted{h.port.load(std::memory_order_relaxed),
                            txt_record(a.project.name, computer_name(), !a.settings.remote_no_code)},
            now);

    std::vector<std::pair<std::uint32_t, std::string>> inbox;
    {
        std::lock_guard l(h.inbox_lock);
        // The swap holds the lock only for a moment and the messages are handled outside it; what
        // arrives meanwhile waits for the next pass.
        inbox.swap(h.inbox);
    }
    std::vector<Client>& list = clients();
    for (const auto& [id, text] : inbox) handle(a, h, list, id, text, now);
    for (Client& c : list) {
        // The song goes out only when the revision differs from the one this client last got, and
        // after the inbox is worked through, so edits made by these messages are already in it.
        if (c.last_song != a.revision) {
            send(h, c.id, Text{song_json(a)});
            c.last_song = a.revision;
        }
        // At most about 15 state messages a second for each client, however often pump is called.
        if (now - c.last_state > 0.066) {
            send(h, c.id, Text{state_json(a)});
            c.last_state = now;
        }
        panel_pass(a, h, c, now);
    }
    if (!list.empty() && repaint_after) {
        double at = now + 0.066;
        for (const Client& c : list)
            if (c.wake) at = std::min(at, *c.wake);
        // The next pass comes at the earliest wake time of any client, within limits: a wake 0.02
        // s ahead gives 0.02, one already past gives 0.005 so the loop does not spin, and with
        // none it is 0.066, in time for the next state message.
        repaint_after(std::clamp(at - now, 0.005, 0.066));
    }
}

}  // namespace remote
