/*
 * Turns the tablet's JSON messages into MIDI events for the engine, in number order and with an
 * evened-out delay. A UDP datagram goes from udp_loop through datagram, which matches it to a
 * paired connection, to deliver, which holds it until the messages before it have come. fast then
 * parses it, waits for its play time and passes the event to a track or, for track 0, to the live
 * patch routes. sweep gives up on gaps that stay open too long. Each connection has its own state
 * for order, timing and held notes under separate locks, and fast sleeps with none of these held.
 */
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "base/text.hpp"
#include "json/json.hpp"
#include "json/value.hpp"
#include "tablet/server.hpp"
#include "tablet/wire.hpp"

namespace remote {

// Only a parse error becomes nullopt; other exceptions pass through to the caller.
std::optional<json::Value> parse_json(std::string_view text) {
    try {
        json::In in(text);
        json::Value v;
        json::json_read(in, v);
        in.finish();
        return v;
    } catch (const json::ParseError&) {
        return std::nullopt;
    }
}

std::optional<std::uint64_t> whole(const json::Value* v) { return json::whole_number(v, UINT64_MAX); }

namespace {

std::optional<double> number(const json::Value* v) {
    double d = 0;
    if (v == nullptr || v->kind != json::Value::Kind::Number || !json::number_f64(v->text, d)) return std::nullopt;
    return d;
}

// Drops the fraction first and then clamps, so 99.9 gives 99 and 200 with hi 127 gives 127. The
// bounds must lie within 0 to 255 for the cast to keep the value.
std::uint8_t clamp_byte(const json::Value* v, double lo, double hi, double absent) {
    double d = number(v).value_or(absent);
    d = std::trunc(d);
    return std::uint8_t(std::clamp(d, lo, hi));
}

void sleep_ms(double ms) { std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms)); }

void playout(Conn& c, double ct) {
    double wait;
    {
        std::lock_guard l(c.playout_lock);
        wait = playout_wait(c.playout, c.now_ms(), ct);
    }
    // Sleeps after the lock is released, so other threads can go on updating the estimate. A late
    // message has a negative wait and plays at once.
    if (wait > 0.2) sleep_ms(std::min(wait, 30.0));
}

// Holds a note-off back until its note has sounded 12 ms.
void min_length(Conn& c, std::uint64_t track, std::uint8_t note) {
    std::optional<Clock::time_point> on;
    {
        std::lock_guard l(c.recent_lock);
        for (const auto& r : c.recent)
            if (r.track == track && r.note == note) on = r.at;
    }
    if (!on) return;
    // Measured from the note-on, so a note-off 5 ms after it waits 7 ms more, and one after 12 ms
    // does not wait.
    const auto left = *on + std::chrono::milliseconds(12) - Clock::now();
    if (left > Clock::duration::zero()) std::this_thread::sleep_for(left);
}

void hold(Conn& c, std::uint64_t track, std::uint8_t note, bool on) {
    std::lock_guard l(c.held_lock);
    if (on) {
        c.held.emplace_back(track, note);
        // The oldest entry makes room, so the list stays bounded even if note-offs never come.
        if (c.held.size() > MAX_HELD) c.held.erase(c.held.begin());
    } else {
        // Removes all entries of the note, since repeated note-ons may have added several.
        std::erase_if(c.held, [&](const auto& x) { return x.first == track && x.second == note; });
    }
    // Taken while held_lock is still held; code that needs both must take them in this order or
    // risk a deadlock.
    std::lock_guard r(c.recent_lock);
    // Clearing the note first leaves at most one entry for it, so min_length measures from the
    // newest note-on.
    std::erase_if(c.recent, [&](const Conn::Recent& x) { return x.track == track && x.note == note; });
    if (on) {
        c.recent.push_back({track, note, Clock::now()});
        if (c.recent.size() > MAX_HELD) c.recent.erase(c.recent.begin());
    }
}

// Takes the run of consecutive numbers from `next` out of the buffer.
void release(Seq& s, std::vector<std::string>& out) {
    // With next at 5 and 5, 6 and 8 waiting, this gives out 5 and 6, leaves next at 7 and keeps 8.
    // The caller must hold seq_lock.
    for (auto it = s.waiting.find(s.next); it != s.waiting.end(); it = s.waiting.find(s.next)) {
        out.push_back(std::move(it->second.second));
        s.waiting.erase(it);
        s.next += 1;
    }
}

}  // namespace

// Returns how many milliseconds to hold a message sent at ct on the sender's clock. The result
// equals delay minus late: with offset 100, a message at d = 104 is about 4 ms late, and with
// delay 6 it waits about 2 ms.
double playout_wait(Playout& p, double now, double ct) {
    const double d = now - ct;
    // The smallest difference seen stands for the fastest trip. It may creep up by 0.5 ms per
    // second, so that clocks drifting apart do not make every message look late.
    double base = !p.anchored ? d : std::min(p.offset + std::max(now - p.last, 0.0) * 0.0005, d);
    double late = d - base;
    if (late > 1000) {
        p.outliers += 1;
        // The ninth message in a row that is over a second late means the clocks no longer match
        // the anchor, so the estimate starts afresh from this one. A single one in time resets the
        // count.
        if (p.outliers > 8) {
            p = Playout{};
            base = d;
            late = 0;
        }
    } else {
        p.outliers = 0;
    }
    p.anchored = true;
    p.offset = base;
    p.last = now;
    p.jitter.push_back(std::min(late, 1000.0));
    if (p.jitter.size() > 160) p.jitter.pop_front();
    p.count += 1;
    // Sorts on each of the first 15 messages to settle quickly, and then only on every sixteenth.
    if (p.count % 16 == 0 || p.jitter.size() <= 15) {
        std::vector<double> s(p.jitter.begin(), p.jitter.end());
        std::sort(s.begin(), s.end());
        // Takes the 90th percentile, at index floor(159 * 0.9) = 143 of 160 samples, so that a few
        // stragglers do not raise the delay for all.
        p.delay = std::clamp(s[std::size_t(std::floor(double(s.size() - 1) * 0.9))], 0.0, 30.0);
    }
    return ct + base + p.delay - now;
}

std::optional<std::uint64_t> numbered(const std::string& text) {
    // A cheap test that spares most unnumbered messages the parse; the text may also occur
    // elsewhere, so the field itself is still looked up below.
    if (text.find("\"s\"") == std::string::npos) return std::nullopt;
    const auto v = parse_json(text);
    if (!v || v->kind != json::Value::Kind::Object) return std::nullopt;
    return whole(v->find("s"));
}

// Returns true for a ping or when the engine took the event, and false for text that is no object,
// lacks a track, has an unknown type or was not taken.
bool fast(Hub& h, Conn& c, const std::string& text) {
    const auto v = parse_json(text);
    if (!v || v->kind != json::Value::Kind::Object) return false;
    const json::Value* t = v->find("t");
    const std::string type = t != nullptr && t->kind == json::Value::Kind::String ? t->text : std::string();
    if (type == "ping") {
        c.push(Text{"{\"t\":\"pong\",\"c\":" + plain_number(number(v->find("c")).value_or(0)) + "}"});
        return true;
    }
    const auto track = whole(v->find("track"));
    if (!track) return false;
    const std::uint8_t note = clamp_byte(v->find("note"), 0, 127, 0);
    // Waits before the held notes are changed, so that their times match the moment of play.
    if (const auto ct = number(v->find("ct"))) playout(c, *ct);
    midi::Ev ev;
    ev.d1 = note;
    const double val = number(v->find("v")).value_or(0);
    if (type == "note") {
        const json::Value* on = v->find("on");
        const bool down = on != nullptr && on->kind == json::Value::Kind::True;
        // Must come before hold, which removes the entry that min_length reads.
        if (!down) min_length(c, *track, note);
        hold(c, *track, note, down);
        ev.kind = down ? midi::NOTE_ON : midi::NOTE_OFF;
        // A note-on has at least velocity 1, because MIDI reads velocity 0 as a note-off.
        ev.d2 = down ? clamp_byte(v->find("vel"), 1, 127, 1) : 0;
    } else if (type == "bend") {
        ev.kind = midi::PITCH_BEND;
        ev.value = float(std::clamp(val, -2.0, 2.0));
    } else if (type == "cc") {
        ev.kind = midi::CONTROLLER;
        ev.d1 = clamp_byte(v->find("cc"), 0, 127, 0);
        ev.d2 = std::uint8_t(std::clamp(std::trunc(val), 0.0, 127.0));
    } else if (type == "glide" || type == "slide") {
        ev.kind = midi::EXPRESSION;
        ev.d2 = type == "glide" ? 4 : 3;
        ev.value = float(expression(val));
    } else {
        return false;
    }
    return to_engine_or_patch(h, c, *track, ev);
}

void deliver(Hub& h, Conn& c, std::uint64_t s, const std::string& text) {
    const double now = c.now_ms();
    std::vector<std::string> out;
    {
        std::lock_guard l(c.seq_lock);
        Seq& q = c.seq;
        // A copy that comes in as its connection ends is not played after the end.
        if (!c.alive.load(std::memory_order_relaxed)) return;
        // Zero means that nothing has been numbered yet; numbers begin at 1.
        if (q.next == 0) q.next = 1;
        // Drops copies of messages already given out and numbers too far ahead. The first test
        // also keeps the unsigned subtraction from wrapping.
        if (s < q.next || s - q.next > MAX_SEQ_AHEAD) return;
        // Keeps the first copy and its arrival time, so a repeat does not prolong the wait in
        // sweep.
        q.waiting.try_emplace(s, now, text);
        // With too many waiting, the gap before the lowest number is given up and the run from
        // there is released.
        if (q.waiting.size() > 256) q.next = q.waiting.begin()->first;
        release(q, out);
    }
    // Runs after seq_lock is released, as fast may sleep.
    for (const auto& t : out) fast(h, c, t);
}

void sweep(Hub& h) {
    std::vector<std::shared_ptr<Conn>> conns;
    {
        std::lock_guard l(h.conns_lock);
        // The copied pointers keep the connections alive, so conns_lock need not be held while
        // fast sleeps.
        conns = h.conns;
    }
    for (const auto& c : conns) {
        const double now = c->now_ms();
        std::vector<std::string> out;
        {
            std::lock_guard l(c->seq_lock);
            Seq& q = c->seq;
            // An ended connection has let go of its notes: what still waits
            // behind a gap is dropped, never played after the end.
            if (!c->alive.load(std::memory_order_relaxed)) q.waiting.clear();
            while (!q.waiting.empty()) {
                const auto& [f, m] = *q.waiting.begin();
                if (f < q.next) {
                    q.waiting.erase(q.waiting.begin());
                    continue;
                }
                // A missing number gets 25 ms from the arrival of the one behind it.
                if (f > q.next && now - m.first < 25) break;
                // Skips the gap: with 5 missing and 6 and 7 waiting long enough, next becomes 6,
                // both are released and next ends at 8. A further gap is then judged by its own
                // arrival time.
                q.next = std::max(q.next, f);
                release(q, out);
            }
        }
        for (const auto& t : out) fast(h, *c, t);
    }
}

void datagram(Hub& h, std::string_view bytes, const Peer& from) {
    const std::string text = text::lossy(bytes);
    const auto v = parse_json(text);
    if (!v || v->kind != json::Value::Kind::Object) return;
    const auto conn = whole(v->find("conn"));
    const auto s = whole(v->find("s"));
    // The range test comes before the cast below, which would otherwise fold a large number onto
    // another connection's id.
    if (!conn || !s || *conn > UINT32_MAX) return;
    // Only for a connection paired over WebSocket from the same address; no
    // code is compared for any other, and a wrong one counts with the
    // pairing's other wrong codes.
    const auto c = h.find(std::uint32_t(*conn));
    if (c && c->peer && *c->peer == from) {
        const json::Value* k = v->find("k");
        const std::string code = k != nullptr && k->kind == json::Value::Kind::String ? k->text : std::string();
        if (check_code(h, from.text(), code) == Pairing::Pass) deliver(h, *c, *s, text);
    }
    sweep(h);
}

void udp_loop(Hub& h, int fd) {
    char buf[4096];
    for (;;) {
        sockaddr_storage a{};
        socklen_t n = sizeof a;
        const ssize_t r = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&a), &n);
        if (r < 0) {
            // A failed receive still sweeps, so waiting messages can come out when no datagram
            // arrives to trigger it.
            sweep(h);
            continue;
        }
        Peer from;
        from.family = a.ss_family;
        if (a.ss_family == AF_INET) std::memcpy(from.bytes, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, 4);
        else if (a.ss_family == AF_INET6) std::memcpy(from.bytes, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, 16);
        datagram(h, std::string_view(buf, std::size_t(r)), from);
    }
}

// Calls the engine with the lock held, so events from several threads reach it one at a time; the
// engine function must not come back here. Without an engine the result is false.
bool to_engine(Hub& h, std::uint64_t track, const midi::Ev& ev) {
    std::lock_guard l(h.engine_lock);
    return h.engine && h.engine(track, ev);
}

bool to_engine_or_patch(Hub& h, Conn& c, std::uint64_t track, const midi::Ev& ev) {
    if (track != 0) return to_engine(h, track, ev);
    // Copies the function and calls it outside the lock, so that building the list does not hold
    // up others.
    Routes routes;
    {
        std::lock_guard l(h.routes_lock);
        routes = h.routes;
    }
    if (!routes) return false;
    std::vector<live::Route> list = routes();
    for (auto& r : list) {
        r.port.reset();
        r.channel = 0;
    }
    // Bends and expression keep this status with zero data, as their value travels in ev.
    std::uint8_t raw[3] = {0xE0, 0, 0};
    if (ev.kind == midi::NOTE_ON) raw[0] = 0x90, raw[1] = ev.d1, raw[2] = ev.d2;
    else if (ev.kind == midi::NOTE_OFF) raw[0] = 0x80, raw[1] = ev.d1;
    else if (ev.kind == midi::CONTROLLER) raw[0] = 0xB0, raw[1] = ev.d1, raw[2] = ev.d2;
    // The engine is called before the or, so a route that has already succeeded does not keep the
    // later ones from getting the event.
    bool any = false;
    std::lock_guard l(c.latch_lock);
    c.latch.route("tablet", raw, 3, ev, midi::Ev::none(), list,
                  [&](std::uint64_t t, const midi::Ev& e) { any = to_engine(h, t, e) || any; });
    return any;
}

}  // namespace remote
