// 64-bit fingerprints of documents: SipHash-1-3 under two zero keys.
//
// The undo history, autosave and track freezes compare these to tell whether
// a project (or a frozen track) changed.
//
// Any thread but the audio thread (the GUI thread, autosave, freezes and the
// crash report); a hasher belongs to one thread. The hasher and the byte and
// text hashes allocate nothing; `project`, `autosave` and `freeze_print`
// write the document they hash and allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace model {
struct Project;
struct Track;
}  // namespace model

namespace fingerprint {

// Streaming SipHash: `c` compression and `d` finalisation rounds; the
// fingerprints use SipHash-1-3.
class SipHasher {
public:
    explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0, int c = 1, int d = 3);
    void write(const void* data, std::size_t n);
    void write_u8(std::uint8_t v) { write(&v, 1); }
    void write_u64(std::uint64_t v);  // little-endian bytes
    void write_i64(std::int64_t v) { write_u64(static_cast<std::uint64_t>(v)); }
    void write_f64(double v);         // its bit pattern
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t m);
    std::uint64_t v0_, v1_, v2_, v3_;
    int c_, d_;
    std::uint64_t tail_ = 0;  // pending bytes, little-endian
    std::size_t ntail_ = 0;
    std::uint64_t length_ = 0;
};
using SipHasher13 = SipHasher;

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);
// SipHash with c compression and d finalisation rounds (for checking against published vectors).
std::uint64_t siphash_rounds(int c, int d, std::string_view bytes, std::uint64_t k0, std::uint64_t k1);

// Hash of a text as a byte string: its length as a 64-bit number, then its bytes.
std::uint64_t of_bytes_with_length(std::string_view text);
// Hash of a text as a string: its bytes, then one byte 0xFF.
std::uint64_t of_text(std::string_view text);

// The undo history's fingerprint of a project (its compact document).
std::uint64_t project(const model::Project& p);
// The autosave fingerprint of a project.
std::uint64_t autosave(const model::Project& p);
// The freeze fingerprint of a track: its clips, instrument, MIDI effects,
// EQ, compressor, inserts, width and phase flag.
std::uint64_t freeze_print(const model::Track& t);

}  // namespace fingerprint
