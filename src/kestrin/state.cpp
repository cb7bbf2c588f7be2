/*
 * Runs the Virus engine on its own thread and mixes its sound into the caller's blocks. Each block
 * turns settings and events into commands stamped with a frame, raises the number of requested
 * frames and wakes the worker. The worker applies the commands that are due, renders into a ring
 * and publishes how far it got, while the block waits a limited time and takes what is there.
 * Atomics and two counting futex words carry all of this without a lock. The engine belongs to the
 * shared machine object, which outlives the state if the worker hangs.
 */
#include "kestrin/state.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "instruments/common/external_clock.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/hosted/kind.hpp"
#include "instruments/hosted/machines.hpp"
#include "json/value.hpp"
#include "kestrin/rom_info.hpp"
#include "virusLib/kestrinInterface.h"

namespace kestrin {

namespace {

using json::Value;
// The most frames rendered in one engine call: a request for 600 becomes 256, 256 and 88.
constexpr std::size_t CHUNK = 256;
// Cannot equal a real value, as edits are limited to 255, so the first edit of a controller is
// sent.
constexpr std::uint16_t NOTHING_SENT = 0xFFFF;

std::uint32_t number_or(const Value& s, std::string_view key) {
    const auto n = json::whole_number(s.find(key), 0xFFFFFFFFu);
    return n ? static_cast<std::uint32_t>(*n) : 0;
}

// Lives as long as the program, so `text_of` can return a reference to it.
const std::string EMPTY;

const std::string& text_of(const Value& s, std::string_view key) {
    const Value* v = s.find(key);
    return v && v->kind == Value::Kind::String ? v->text : EMPTY;
}

float gain_of(const Value& s) {
    const Value* v = s.find("gain_db");
    float db = 0.0f;
    // A failed parse leaves `db` at 0, which is a gain of 1; -20 dB gives 0.1.
    if (v && v->kind == Value::Kind::Number) std::from_chars(v->text.data(), v->text.data() + v->text.size(), db);
    return std::isfinite(db) ? std::pow(10.0f, db / 20.0f) : 1.0f;
}

// Waits while `word` still holds `seen`, at most `ns` nanoseconds (a spurious
// or early return is harmless: callers check their condition again).
void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t seen, long ns) {
    timespec t{ns / 1000000000L, ns % 1000000000L};
    // The kernel compares the word with `seen` before sleeping, so a bump that came in between
    // makes this return at once.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &t, nullptr, 0);
}

void futex_wake(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// The number must change before the wake; a thread woken first could find the old number and sleep
// again.
void bump(std::atomic<std::uint32_t>& word) {
    word.fetch_add(1, std::memory_order_release);
    futex_wake(word);
}

// The monotonic clock keeps the deadlines right when the system time is set.
long long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

constexpr MachineOps VIRUS{kestrin_destroy, kestrin_select, kestrin_midi, kestrin_process};

}  // namespace

const MachineOps& virus_machine() { return VIRUS; }

// When the ROM or the engine fails, the state is still built, with a null engine, and its blocks
// add no sound.
KestrinState::KestrinState(const KestrinParams& p, std::uint32_t sample_rate)
    : rate_(std::max<double>(sample_rate, 8000.0)) {
    void* engine = nullptr;
    if (std::holds_alternative<std::shared_ptr<const RomInfo>>(rom_info(p.rom)) && p.rom.find('\0') == std::string::npos) {
        char err[256] = {};
        engine = kestrin_create(p.rom.c_str(), err, sizeof err, static_cast<float>(sample_rate));
        if (!engine) std::fprintf(stderr, "Kestrin: %s\n", cstr(err, sizeof err).c_str());
    }
    start(VIRUS, engine);
}

// Takes over an engine made elsewhere: the machine destroys it through `ops`.
KestrinState::KestrinState(const MachineOps& ops, void* engine, std::uint32_t sample_rate)
    : rate_(std::max<double>(sample_rate, 8000.0)) {
    start(ops, engine);
}

void KestrinState::start(const MachineOps& ops, void* engine) {
    last_values_.fill(NOTHING_SENT);
    // Room for user texts of up to 256 bytes, so that remembering one during a block need not
    // allocate.
    last_user_.reserve(256);
    // The zeros matter: a live output plays its lead from ring slots the worker has not written
    // yet.
    m_->ring_l.assign(RING, 0.0f);
    m_->ring_r.assign(RING, 0.0f);
    m_->ops = ops;
    m_->engine = engine;
    if (!engine) return;
    // The thread holds the machine too, so that it stays whole under a
    // thread left behind by the teardown.
    worker_ = std::thread([m = m_] {
        m->run();
        m->ended.store(1, std::memory_order_release);
        futex_wake(m->ended);
    });
}

KestrinState::Machine::~Machine() {
    if (engine) ops.destroy(engine);
}

KestrinState::~KestrinState() {
    Machine& m = *m_;
    // Set before the bump, so that the woken worker finds it and leaves its loop.
    m.stop.store(true, std::memory_order_release);
    bump(m.asked_word);  // out of its wait for work
    if (!worker_.joinable()) return;
    // One fixed deadline for the whole loop, so early wakes do not prolong the teardown.
    const long long deadline = now_ns() + STOP_MS * 1000000LL;
    while (m.ended.load(std::memory_order_acquire) == 0) {
        const long long left = deadline - now_ns();
        if (left <= 0) break;
        futex_wait(m.ended, 0, left);
    }
    if (m.ended.load(std::memory_order_acquire) != 0) {
        worker_.join();  // it is leaving: at once
        return;
    }
    // Still inside the machine: never freed under it. The thread keeps the
    // machine and its rings, and frees them if it ever comes back.
    std::fprintf(stderr, "Kestrin: the machine did not stop within %d ms; it is left to its thread\n", STOP_MS);
    // Destroying a std::thread that is still joinable would end the program.
    worker_.detach();
}

// The worker looks at this between chunks. While held, blocks run out their wait and stay silent;
// the bump lets a released worker start without sleeping out its timeout.
void KestrinState::hold(bool on) {
    m_->held.store(on, std::memory_order_release);
    bump(m_->asked_word);
}

// For one pushing thread and one worker. Head and tail only count up and the remainder picks the
// slot; the release store shows the worker the slot already filled.
void KestrinState::push(const Cmd& c) {
    Machine& m = *m_;
    const std::uint64_t head = m.cmd_head.load(std::memory_order_relaxed);
    if (head - m.cmd_tail.load(std::memory_order_acquire) >= CMDS) return;  // full: dropped
    m.cmds[head % CMDS] = c;
    m.cmd_head.store(head + 1, std::memory_order_release);
}

void KestrinState::midi(std::uint64_t frame, std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
    Cmd c;
    c.frame = frame;
    c.status = s;
    c.d1 = d1;
    c.d2 = d2;
    push(c);
}

void KestrinState::send_event(const midi::Ev& e, std::uint64_t frame) {
    switch (e.kind) {
        case midi::NOTE_ON:
            // In MIDI a note-on with velocity 0 means note-off, so the lowest velocity sent is 1.
            midi(frame, 0x90, e.d1, e.d2 <= 1 ? 1 : e.d2);
            held_[e.d1 & 0x7F] = true;
            break;
        case midi::NOTE_OFF:
            midi(frame, 0x80, e.d1, 0);
            held_[e.d1 & 0x7F] = false;
            break;
        case midi::PITCH_BEND: {
            // The centre is 8192. A value of 1 gives 12288, sent below as low seven bits 0 and
            // high seven bits 96.
            const float v = 8192.0f + e.value * 4096.0f;
            const int v14 = std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, 0.0f, 16383.0f));
            midi(frame, 0xE0, static_cast<std::uint8_t>(v14 & 0x7F), static_cast<std::uint8_t>(v14 >> 7));
            break;
        }
        case midi::CONTROLLER: midi(frame, 0xB0, e.d1 & 0x7F, e.d2 & 0x7F); break;
        case midi::ALL_NOTES_OFF:
            for (std::uint8_t k = 0; k < 128; ++k)
                if (held_[k]) {
                    midi(frame, 0x80, k, 0);
                    held_[k] = false;
                }
            // Controller 64 releases the sustain pedal, which could keep notes sounding after
            // their note-offs; 123 is MIDI's own all notes off.
            midi(frame, 0xB0, 64, 0);
            midi(frame, 0xB0, 123, 0);
            break;
        case midi::CHANNEL_PRESSURE: midi(frame, 0xD0, e.d1 & 0x7F, 0); break;
        default:
            if (e.kind >= midi::EXPRESSION && e.kind != midi::NO_EVENT && e.d2 == midi::DIM_POLY_PRESSURE) {
                const float v = std::isnan(e.value) ? 0.0f : std::round(e.value * 127.0f);
                midi(frame, 0xA0, e.d1 & 0x7F, static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)));
            }
            break;
    }
}

void KestrinState::process(const instrument::Instrument& record, const instrument::AudioTable&,
                           const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context&,
                           float* left, float* right, std::size_t n, float, double tempo) {
    Machine& m = *m_;
    if (!m.engine || record.kind() != instrument::kestrin_kind.name) return;
    const Value& s = record.data.settings;
    if (s.kind != Value::Kind::Object) return;
    // The frame at which this block starts. Only this thread advances the number, so a relaxed
    // read is enough.
    const std::uint64_t at = m.requested.load(std::memory_order_relaxed);

    // The preset, then the edits on top of it, at the start of the block.
    const Value* edits = s.find("edits");
    const std::uint64_t count = edits && edits->kind == Value::Kind::Array ? edits->items.size() : 0;
    const std::uint32_t bank = number_or(s, "bank"), program = number_or(s, "program");
    const std::string& user = text_of(s, "user");
    // Fewer edits than in the last block means some were taken back. A sent controller cannot be
    // unsent, so the preset is selected again and the remaining edits follow it.
    bool again = count < last_edits_;
    if (!again) again = !selected_ || bank != sel_bank_ || program != sel_program_ || user != last_user_;
    last_edits_ = count;
    if (again) {
        Cmd c;
        c.frame = at;
        c.select = true;
        c.bank = bank;
        c.program = program;
        push(c);
        selected_ = true;
        sel_bank_ = bank;
        sel_program_ = program;
        last_user_ = user;
        // The selection replaces the edited sounds, so the loop below must send the whole edit
        // list again.
        last_values_.fill(NOTHING_SENT);
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const Value& e = edits->items[i];
        if (e.kind != Value::Kind::Array || e.items.size() != 2) continue;
        const auto p = json::whole_number(&e.items[0], 255);
        const auto v = json::whole_number(&e.items[1], 255);
        if (!p || !v) continue;
        const std::size_t k = *p & 0x7F;
        if (last_values_[k] == *v) continue;
        last_values_[k] = static_cast<std::uint16_t>(*v);
        midi(at, 0xB0, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(*v & 0x7F));
    }
    // An empty block may still have queued a selection or edits; they wait until a later block
    // requests frames.
    if (n == 0) return;
    for (const midi::Ev& e : events)
        if (e.offset < n) send_event(e, at + e.offset);
    m.tempo.store(static_cast<float>(tempo), std::memory_order_relaxed);
    if (at == 0) {
        // A live output keeps the machine one block ahead, so that a late
        // wake of its threads costs no sound; an offline render none.
        m.lead = external::BLOCK_HOST != 0 ? n : 0;
        m.produced.store(m.lead, std::memory_order_relaxed);
    }
    // Published last: a worker that sees the new number also sees this block's commands and tempo.
    m.requested.store(at + n, std::memory_order_release);
    bump(m.asked_word);

    wait_for(consumed_ + n, n);
    const std::uint64_t made = m.produced.load(std::memory_order_acquire);
    const float gain = gain_of(s);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t idx = consumed_ + i;
        if (idx >= made) break;  // the machine fell behind: silence
        left[i] += gain * m.ring_l[idx % RING];
        right[i] += gain * m.ring_r[idx % RING];
    }
    // Advances by the full block even after a shortfall, so late frames are skipped, not played
    // late. With 300 made, 256 consumed and n = 128, 44 frames sound, 84 are silent and the next
    // block starts at 384.
    consumed_ += n;
}

// A live block waits at most half its length, so that the rest of the
// block's work still fits; an offline one as long as frames keep coming.
void KestrinState::wait_for(std::uint64_t frames, std::size_t n) {
    const bool live = external::BLOCK_HOST != 0;
    // For 480 frames at 48000 Hz the live budget is 5 ms.
    const long long budget = live ? static_cast<long long>(0.5e9 * static_cast<double>(n) / rate_)
                                  : STALL_MS * 1000000LL;
    Machine& m = *m_;
    long long deadline = now_ns() + budget;
    std::uint64_t seen = m.produced.load(std::memory_order_acquire);
    while (seen < frames) {
        // The word is read before the frame count; frames finished after this point change it, and
        // the wait below returns at once.
        const std::uint32_t word = m.made_word.load(std::memory_order_acquire);
        seen = m.produced.load(std::memory_order_acquire);
        if (seen >= frames) break;
        const long long left = deadline - now_ns();
        if (left <= 0) break;  // the machine is late: silence for the rest
        futex_wait(m.made_word, word, left);
        const std::uint64_t now_made = m.produced.load(std::memory_order_acquire);
        if (!live && now_made > seen) deadline = now_ns() + budget;  // still making frames
        seen = now_made;
    }
}

void KestrinState::Machine::run() {
    std::vector<float> l(CHUNK), r(CHUNK);
    std::uint64_t made = 0;  // frames made, in the requests' time
    while (!stop.load(std::memory_order_acquire)) {
        const std::uint32_t word = asked_word.load(std::memory_order_acquire);
        const std::uint64_t asked = requested.load(std::memory_order_acquire);
        if (made >= asked || held.load(std::memory_order_acquire)) {
            // The timeout makes the worker check its flags again at least about every 100 ms, even
            // without a wake.
            if (!stop.load(std::memory_order_acquire)) futex_wait(asked_word, word, 100000000L);
            continue;
        }
        const std::uint64_t n = std::min<std::uint64_t>(asked - made, CHUNK);
        // Commands due before the end of this chunk, at their offsets in it.
        for (std::uint64_t tail = cmd_tail.load(std::memory_order_relaxed);
             tail < cmd_head.load(std::memory_order_acquire); ++tail) {
            const Cmd& c = cmds[tail % CMDS];
            // The queue is in sending order, so the first command beyond the chunk stops the loop.
            // With 256 made and n = 256, frame 300 gets offset 44 and frame 512 stays for the next
            // chunk.
            if (c.frame >= made + n) break;
            if (c.select) ops.select(engine, static_cast<int>(c.bank), static_cast<int>(c.program));
            else ops.midi(engine, c.status, c.d1, c.d2, static_cast<std::uint32_t>(c.frame > made ? c.frame - made : 0));
            // The slot is given back only after its command was used; earlier, `push` could
            // overwrite it.
            cmd_tail.store(tail + 1, std::memory_order_release);
        }
        ops.process(engine, l.data(), r.data(), static_cast<std::uint32_t>(n), 0, tempo.load(std::memory_order_relaxed), 0.0);
        for (std::uint64_t i = 0; i < n; ++i) {
            ring_l[(made + lead + i) % RING] = l[i];
            ring_r[(made + lead + i) % RING] = r[i];
        }
        made += n;
        // Stored after the samples, so a reader that sees this count finds them in the ring. With
        // a lead of 128 and 256 made, it reads 384.
        produced.store(made + lead, std::memory_order_release);
        bump(made_word);
    }
}

// Null when the settings cannot be read as parameters; a bad ROM still gives a silent state.
std::unique_ptr<instrument::InstState> make_state(const instrument::Instrument& record, std::uint32_t sample_rate) {
    const ReadResult r = read_params(record.data.settings);
    if (!r.params) return nullptr;
    return std::make_unique<KestrinState>(*r.params, sample_rate);
}

namespace {
std::string virus_rom(const instrument::Machine& m) {
    if (m.kind != &instrument::kestrin_kind) return {};
    const bool ti = std::string_view(m.model) == "KesTIrin";
    // The family must match in both directions: KesTIrin takes only TI or Snow ROMs, the other
    // model only ROMs that are neither.
    return find_in(m.model, [ti](const std::string& path) { return is_ti(path) == ti; });
}
}  // namespace

void install() {
    instrument::set_kestrin_maker(make_state);
    instrument::set_machine_rom_finder(virus_rom);
    instrument::set_kestrin_ti_test(is_ti);
}

}  // namespace kestrin
