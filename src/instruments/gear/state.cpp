/*
 * Runs one emulated machine for a track. The constructor does the slow work of loading the
 * library, creating the machine and fetching the patch list; `process` then compares the record
 * with what was last sent and forwards only differences. Within a call the order is patch, edits,
 * front panel, then events and sound in pieces of at most `CHUNK` frames. `frames_` counts the
 * frames rendered so far and is the clock for the waits before the patch and before the edits. If
 * the machine could not be started, `emu_` stays null and the track gets no sound from here.
 */
#include "instruments/gear/state.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/text.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/gear/params.hpp"
#include "instruments/gear/relay.hpp"
#include "instruments/gear/zorerodov_params.hpp"
#include "json/value.hpp"

namespace gear {

namespace {

// The most frames rendered in one call to the library; `left_` and `right_` have exactly this
// length.
constexpr std::size_t CHUNK = 1024;
constexpr std::size_t SYSEX_OUT = 65536;
// The longest patch message taken from a record. `message_` and `first_` reserve this much in the
// constructor and longer messages are passed over, so filling them never allocates on the audio
// thread.
constexpr std::size_t MESSAGE_MAX = 65536;
// Edit values end at 255, so this mark differs from all of them and the first edit of an index is
// sent.
constexpr std::uint16_t NOTHING_SENT = 0xFFFF;

// Allocation-free readings of the record's settings, for the audio thread.
using json::Value;

std::uint32_t number_or(const Value& s, std::string_view key, std::uint32_t fallback) {
    const auto n = json::whole_number(s.find(key), 0xFFFFFFFFu);
    return n ? static_cast<std::uint32_t>(*n) : fallback;
}

// Turns decibels into a factor on the samples: 0 gives 1, 20 gives 10, -6 gives about 0.5. Where
// `read_float` refuses a record, this falls back to 0 dB, because the audio thread cannot report
// an error.
float gain_of(const Value& s) {
    const Value* v = s.find("gain_db");
    float db = 0.0f;
    if (v && v->kind == Value::Kind::Number)
        std::from_chars(v->text.data(), v->text.data() + v->text.size(), db);
    if (!std::isfinite(db)) db = 0.0f;
    return std::pow(10.0f, db / 20.0f);
}

// Lets `text_of` return a reference in either case, without building a string on the audio thread.
const std::string EMPTY;

const std::string& text_of(const Value& s, std::string_view key) {
    const Value* v = s.find(key);
    return v && v->kind == Value::Kind::String ? v->text : EMPTY;
}

const Value* edits_of(const Value& s) {
    const Value* v = s.find("edits");
    return v && v->kind == Value::Kind::Array ? v : nullptr;
}

}  // namespace

// Without a NUL in the buffer `find` gives `npos`, and `substr` then keeps the whole text.
std::string creation_failure(Gear kind, std::string_view buffer) {
    return std::string(info(kind).shown) + ": " + text::lossy(buffer.substr(0, buffer.find('\0'))) + "\n";
}

// Each failed step returns early and leaves `emu_` null, which `running` reports and `process`
// checks. The buffers are sized before that, so the audio thread finds them ready.
GearState::GearState(const GearParams& p, std::uint32_t sample_rate) : gear_(p.gear) {
    last_.fill(NOTHING_SENT);
    left_.assign(CHUNK, 0.0f);
    right_.assign(CHUNK, 0.0f);
    sysex_out_.assign(SYSEX_OUT, 0);
    message_.reserve(MESSAGE_MAX);
    first_.reserve(MESSAGE_MAX);
    sent_user_.reserve(256);
    sections(p.gear);  // the parameter tables are built here, not on the audio thread
    if (p.gear == Gear::Starwell) starwell_map();
    if (!rom_ok(p.gear, p.rom).empty()) return;
    const LoadResult lib = load(p.gear);
    if (!std::holds_alternative<const Lib*>(lib)) return;
    // `create` takes a C string, which would end at an embedded NUL and name a different path.
    if (p.rom.find('\0') != std::string::npos) return;
    const Lib* l = std::get<const Lib*>(lib);
    char err[256] = {};
    Emu* h = l->create(p.rom.c_str(), err, sizeof err, static_cast<float>(sample_rate));
    if (!h) {
        std::fputs(creation_failure(p.gear, std::string_view(err, sizeof err)).c_str(), stderr);
        return;
    }
    // Set together and only on success, so a non-null `emu_` means `lib_` can be used; the
    // destructor relies on this.
    lib_ = l;
    emu_ = h;
    patches_ = library(p);
}

GearState::~GearState() {
    if (emu_) lib_->destroy(emu_);
}

// `offset` counts from the start of the piece about to be rendered, not from the start of the
// block. The status bytes have a low nibble of 0, so everything goes out on channel 1.
void GearState::send_event(const midi::Ev& e, std::uint32_t offset) {
    switch (e.kind) {
        case midi::NOTE_ON:
            // MIDI reads a note-on with velocity 0 as a note-off, so the lowest velocity sent is
            // 1.
            lib_->midi(emu_, 0x90, e.d1, e.d2 <= 1 ? 1 : e.d2, offset);
            held_[e.d1 & 0x7F] = true;
            break;
        case midi::NOTE_OFF:
            lib_->midi(emu_, 0x80, e.d1, 0, offset);
            held_[e.d1 & 0x7F] = false;
            break;
        case midi::PITCH_BEND: {
            // One unit of `value` is 4096 steps around the centre 8192: 1 gives 12288, sent as low
            // byte 0 and high byte 96, and 2 is limited to 16383. NaN is caught first because
            // converting it to an integer is undefined.
            const float v = 8192.0f + e.value * 4096.0f;
            const int v14 = std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, 0.0f, 16383.0f));
            lib_->midi(emu_, 0xE0, v14 & 0x7F, v14 >> 7, offset);
            break;
        }
        case midi::CONTROLLER: lib_->midi(emu_, 0xB0, e.d1 & 0x7F, e.d2 & 0x7F, offset); break;
        case midi::ALL_NOTES_OFF:
            // Releases the notes `held_` knows of one by one, then lifts the sustain pedal
            // (controller 64), which could keep released notes sounding, and ends with the
            // all-notes-off controller (123).
            for (int k = 0; k < 128; ++k)
                if (held_[static_cast<std::size_t>(k)]) {
                    lib_->midi(emu_, 0x80, k, 0, offset);
                    held_[static_cast<std::size_t>(k)] = false;
                }
            lib_->midi(emu_, 0xB0, 64, 0, offset);
            lib_->midi(emu_, 0xB0, 123, 0, offset);
            break;
        case midi::CHANNEL_PRESSURE: lib_->midi(emu_, 0xD0, e.d1, 0, offset); break;
        default:
            // Of the expression events only per-note pressure has a MIDI message here, polyphonic
            // key pressure: 0.5 is sent as 64. The other dimensions are dropped.
            if (e.kind >= midi::EXPRESSION && e.kind != midi::NO_EVENT && e.d2 == midi::DIM_POLY_PRESSURE) {
                const float v = std::isnan(e.value) ? 0.0f : std::round(e.value * 127.0f);
                lib_->midi(emu_, 0xA0, e.d1, static_cast<int>(std::clamp(v, 0.0f, 255.0f)), offset);
            }
            break;
    }
}

// Chooses between record and list as `process` does: a `base` with a `sysex` array wins even when
// that array is empty. The result points into `first_` or into the shared list, so it holds only
// until the next call.
std::span<const std::uint8_t> GearState::first_message(const Value& settings) {
    const Value* base = settings.find("base");
    const Value* sysex = base && base->kind == Value::Kind::Object ? base->find("sysex") : nullptr;
    if (sysex && sysex->kind == Value::Kind::Array) {
        first_.clear();
        if (sysex->items.empty()) return {};
        const Value& m = sysex->items.front();
        if (m.kind != Value::Kind::Array || m.items.size() > MESSAGE_MAX) return {};
        // An unreadable byte becomes 0 rather than being left out, so the bytes after it keep
        // their positions.
        for (const Value& b : m.items) first_.push_back(static_cast<std::uint8_t>(json::whole_number(&b, 255).value_or(0)));
        return first_;
    }
    const std::uint32_t bank = number_or(settings, "bank", 0), program = number_or(settings, "program", 0);
    if (patches_ && bank < patches_->banks.size() && program < patches_->banks[bank].patches.size() &&
        !patches_->banks[bank].patches[program].sysex.empty())
        return patches_->banks[bank].patches[program].sysex.front();
    return {};
}

// Sends the edits whose value differs from what `last_` holds for their index. Since `process`
// resets `last_` with each patch, all usable edits go out again on top of a new sound.
void GearState::send_edits(const Value& settings) {
    const Value* edits = edits_of(settings);
    if (!edits) return;
    // The value of an edit id in the record: its first entry.
    auto edit_of = [&](std::uint16_t id) -> std::optional<std::uint32_t> {
        for (const Value& e : edits->items) {
            if (e.kind != Value::Kind::Array || e.items.size() < 2) continue;
            if (json::whole_number(&e.items[0], 0xFFFF) != std::optional<std::uint64_t>(id)) continue;
            if (const auto v = json::whole_number(&e.items[1], 255)) return static_cast<std::uint32_t>(*v);
            return std::nullopt;
        }
        return std::nullopt;
    };
    bool have_first = false;
    std::span<const std::uint8_t> first;
    for (const Value& e : edits->items) {
        if (e.kind != Value::Kind::Array || e.items.size() < 2) continue;
        const auto i = json::whole_number(&e.items[0], 0xFFFF);
        const auto v = json::whole_number(&e.items[1], 255);
        // Unreadable entries, indices of 4096 and up, and values already sent are passed over.
        if (!i || !v || *i >= last_.size() || last_[*i] == *v) continue;
        // Noted before sending, so a parameter for which `parameter_change` gives no message is
        // not tried again in each block.
        last_[*i] = static_cast<std::uint16_t>(*v);
        // Controller numbers go out as controller changes on channel 1.
        if (*i < 1000) {
            lib_->midi(emu_, 0xB0, static_cast<int>(*i & 0x7F), static_cast<int>(*v & 0x7F), 0);
            continue;
        }
        // The Starwell's own controls from 2000 on, by its parameter map.
        if (gear_ == Gear::Starwell) {
            starwell_edit(starwell_map(), static_cast<std::uint32_t>(*i), static_cast<std::uint8_t>(*v),
                          [this](int s, int d1, int d2) { lib_->midi(emu_, s, d1, d2, 0); });
            continue;
        }
        // A machine parameter by its table: the byte at its address carries
        // every parameter sharing it, edited or as the patch has it.
        if (!have_first) {
            first = first_message(settings);
            have_first = true;
        }
        const auto message = parameter_change(gear_, static_cast<std::uint16_t>(*i), edit_of, first);
        if (message) lib_->sysex(emu_, message->data(), message->size());
    }
}

// Adds to `left` and `right` instead of overwriting them, so other sources may already be in the
// buffers.
void GearState::process(const instrument::Instrument& record, const instrument::AudioTable&,
                        const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context&,
                        float* left, float* right, std::size_t n, float sample_rate, double tempo) {
    if (!emu_ || record.kind() != "Gear") return;
    const Value& s = record.data.settings;
    if (s.kind != Value::Kind::Object) return;
    const float rate = sample_rate;

    // Readiness: the Starwell tells; the others are ready at once.
    const bool ready = !lib_->has_panel || lib_->panel.ready();

    // The patch.
    const Value* edits = edits_of(s);
    const std::uint64_t edit_count = edits ? edits->items.size() : 0;
    // A removed edit cannot be taken back by itself, so the patch is sent again and the remaining
    // edits follow. Going from three edits to two therefore reloads the sound and sends both
    // again.
    if (edit_count < edits_seen_) sent_ = false;
    edits_seen_ = edit_count;
    const std::uint32_t bank = number_or(s, "bank", 0);
    const std::uint32_t program = number_or(s, "program", 0);
    const std::string& user = text_of(s, "user");
    // The contents of `base` are not compared. A new `base` is sent only when the bank, program or
    // user text changes with it, or when the edits become fewer.
    const bool need = !sent_ || bank != sent_bank_ || program != sent_program_ || user != sent_user_;
    // At 48000 Hz this waits for 24000 rendered frames. Until then, or while the machine is not
    // ready, `need` stays true, so the patch is delayed and not lost.
    if (need && ready && static_cast<float>(frames_) >= 0.5f * rate) {
        // The record's own patch, else patch `program` of bank `bank` of the list.
        const Value* base = s.find("base");
        const Value* sysex = base && base->kind == Value::Kind::Object ? base->find("sysex") : nullptr;
        if (sysex && sysex->kind == Value::Kind::Array) {
            for (const Value& m : sysex->items) {
                if (m.kind != Value::Kind::Array || m.items.size() > MESSAGE_MAX) continue;
                message_.clear();
                bool ok = true;
                for (const Value& b : m.items) {
                    const auto x = json::whole_number(&b, 255);
                    if (!x) ok = false;
                    message_.push_back(static_cast<std::uint8_t>(x.value_or(0)));
                }
                // One unreadable byte drops its whole message, as a SysEx message with a wrong
                // byte could set something else; the patch's other messages still go out.
                if (ok && !message_.empty()) lib_->sysex(emu_, message_.data(), message_.size());
            }
        } else if (patches_ && bank < patches_->banks.size() && program < patches_->banks[bank].patches.size()) {
            for (const auto& m : patches_->banks[bank].patches[program].sysex) lib_->sysex(emu_, m.data(), m.size());
        }
        // Marked as sent even when the bank or program lies outside the list and nothing went out.
        // Otherwise the choice would be tried again in each block and the edits would never
        // follow.
        sent_ = true;
        sent_bank_ = bank;
        sent_program_ = program;
        sent_user_ = user;
        last_.fill(NOTHING_SENT);
        patch_frame_ = frames_;
    }

    // Gives the machine 0.15 s of sound to take the patch before edits go on top: at 48000 Hz a
    // patch sent at frame 24000 gets its edits from frame 31200. Edits sent too early could be
    // overwritten by the patch.
    if (sent_ && static_cast<float>(frames_) >= static_cast<float>(patch_frame_) + 0.15f * rate && edit_count)
        send_edits(s);

    if ((gear_ == Gear::Quillon || gear_ == Gear::Kd7521 || gear_ == Gear::Pelloria) &&
        static_cast<float>(frames_) >= 0.5f * rate) {
        if (!fp_asked_) {
            static constexpr std::uint8_t ASK[] = {0xF0, 0x7D, 0x5A, 0x71, 0x56, 0x07, 0x00, 0xF7};
            lib_->sysex(emu_, ASK, sizeof ASK);
            fp_asked_ = true;
        }
        // The result can be ignored: if the editor holds the slot, its messages wait for the next
        // block.
        fp_take_queue(gear_, [this](const std::vector<std::uint8_t>& m) { lib_->sysex(emu_, m.data(), m.size()); });
    }

    // An empty block still gets this far, so patch, edits and panel messages go out even when
    // there is nothing to render.
    if (n == 0) return;
    const float gain = gain_of(s);
    // A block of 2500 frames is rendered as 1024, 1024 and 452. An event at offset 1500 belongs to
    // the second piece and is sent with offset 476, before that piece is rendered.
    for (std::size_t start = 0; start < n;) {
        const std::size_t len = std::min(n - start, CHUNK);
        for (const midi::Ev& e : events)
            if (e.offset >= start && e.offset < start + len)
                send_event(e, static_cast<std::uint32_t>(e.offset - start));
        lib_->process(emu_, left_.data(), right_.data(), static_cast<std::uint32_t>(len), static_cast<float>(tempo));
        // The count is limited to the buffer's size, so the span below cannot reach past its end.
        const std::size_t k = std::min(lib_->take_sysex(emu_, sysex_out_.data(), SYSEX_OUT), SYSEX_OUT);
        if (k > 0) fp_read_machine(gear_, std::span<const std::uint8_t>(sysex_out_.data(), k));
        for (std::size_t j = 0; j < len; ++j) {
            left[start + j] += gain * left_[j];
            right[start + j] += gain * right_[j];
        }
        frames_ += len;
        start += len;
    }
}

// Gives null only when the record cannot be read. With a readable record but an unusable ROM or
// library it still returns a state, one whose `running` is false.
std::unique_ptr<instrument::InstState> make_state(const instrument::Instrument& record, std::uint32_t sample_rate) {
    const ReadResult r = read_params(record.data.settings);
    if (!r.params) return nullptr;
    return std::make_unique<GearState>(*r.params, sample_rate);
}

}  // namespace gear
