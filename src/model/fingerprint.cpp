/*
 * Hashes bytes, or a document's JSON text, to 64 bits with SipHash. SipHasher gathers input into
 * 8-byte words, mixes each full word into four state words, and finish adds the leftover bytes and
 * the length. The project functions first write the whole document to a string and then hash it,
 * so a change in the JSON form changes the fingerprint too.
 */
#include "model/fingerprint.hpp"

#include <cstring>
#include <string>

#include "json/codec.hpp"
#include "model/model.hpp"

namespace fingerprint {
namespace {
// b must lie between 1 and 63, since a shift by 64 is undefined.
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}

// memcpy allows any alignment, and the swap on big-endian machines makes the hash the same on both
// byte orders.
inline std::uint64_t load_le(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}
}  // namespace

SipHasher::SipHasher(std::uint64_t k0, std::uint64_t k1, int c, int d)
    : v0_(k0 ^ 0x736f6d6570736575ull),
      v1_(k1 ^ 0x646f72616e646f6dull),
      v2_(k0 ^ 0x6c7967656e657261ull),
      v3_(k1 ^ 0x7465646279746573ull),
      c_(c),
      d_(d) {}

void SipHasher::compress(std::uint64_t m) {
    v3_ ^= m;
    for (int r = 0; r < c_; ++r) round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
}

// How the input is split over calls does not matter: after the first loop either the pending word
// is empty or the input is used up.
void SipHasher::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    length_ += n;
    // Fill the pending word first.
    while (ntail_ != 0 && n != 0) {
        // With 3 bytes pending, the next one is shifted by 24 bits and becomes the fourth byte of
        // the word.
        tail_ |= static_cast<std::uint64_t>(*p++) << (8 * ntail_);
        --n;
        if (++ntail_ == 8) {
            compress(tail_);
            tail_ = 0;
            ntail_ = 0;
        }
    }
    while (n >= 8) {
        compress(load_le(p));
        p += 8;
        n -= 8;
    }
    while (n != 0) {
        tail_ |= static_cast<std::uint64_t>(*p++) << (8 * ntail_);
        ++ntail_;
        --n;
    }
}

void SipHasher::write_u64(std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    write(b, 8);
}

void SipHasher::write_f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    write_u64(bits);
}

// Finalises a copy, so the hasher can take more bytes afterwards.
std::uint64_t SipHasher::finish() const {
    SipHasher h = *this;
    // At most 7 bytes are pending, which leaves the top byte free for the length modulo 256; 300
    // bytes put 44 there.
    const std::uint64_t b = ((length_ & 0xff) << 56) | tail_;
    h.compress(b);
    h.v2_ ^= 0xff;
    for (int r = 0; r < d_; ++r) round(h.v0_, h.v1_, h.v2_, h.v3_);
    return h.v0_ ^ h.v1_ ^ h.v2_ ^ h.v3_;
}

std::uint64_t siphash_rounds(int c, int d, std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    SipHasher h(k0, k1, c, d);
    h.write(bytes.data(), bytes.size());
    return h.finish();
}

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    return siphash_rounds(1, 3, bytes, k0, k1);
}

std::uint64_t of_bytes_with_length(std::string_view text) {
    SipHasher h;
    h.write_u64(text.size());
    h.write(text.data(), text.size());
    return h.finish();
}

std::uint64_t of_text(std::string_view text) {
    SipHasher h;
    h.write(text.data(), text.size());
    h.write_u8(0xFF);
    return h.finish();
}

std::uint64_t project(const model::Project& p) {
    std::string text;
    text.reserve(128);
    model::write_project_json(p, text);
    return of_bytes_with_length(text);
}

// Hashes the same text as project but frames it differently, so the two results cannot be compared
// with each other.
std::uint64_t autosave(const model::Project& p) {
    std::string text;
    text.reserve(128);
    model::write_project_json(p, text);
    return of_text(text);
}

// The order of the writes is part of the fingerprint. Volume, pan and sends are left out, so
// changing them does not alter it.
std::uint64_t freeze_print(const model::Track& t) {
    // One compact array of everything that shapes a frozen track's sound.
    std::string text;
    json::Out o(text, false);
    o.begin_array();
    json::Codec<std::vector<model::Clip>>::write(o, t.clips);
    json::Codec<std::optional<instrument::Instrument>>::write(o, t.instrument);
    json::Codec<std::vector<model::MidiFxEntry>>::write(o, t.midi_fx);
    json::Codec<eq::Eq>::write(o, t.ch.eq);
    json::Codec<comp::Comp>::write(o, t.ch.comp);
    json::Codec<std::vector<insert::Insert>>::write(o, t.ch.inserts);
    o.f32(t.ch.width);
    o.boolean(t.ch.phase_invert);
    o.end_array();
    return of_text(text);
}

}  // namespace fingerprint

