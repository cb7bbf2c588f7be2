#include "model/fingerprint.hpp"

#include <cstring>
#include <string>

#include "json/codec.hpp"
#include "model/model.hpp"

namespace fingerprint {
namespace {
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

inline std::uint64_t load_le(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}
}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ull),
      v1_(k1 ^ 0x646f72616e646f6dull),
      v2_(k0 ^ 0x6c7967656e657261ull),
      v3_(k1 ^ 0x7465646279746573ull) {}

void SipHasher13::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    length_ += n;
    // Fill the pending word first.
    while (ntail_ != 0 && n != 0) {
        tail_ |= static_cast<std::uint64_t>(*p++) << (8 * ntail_);
        --n;
        if (++ntail_ == 8) {
            v3_ ^= tail_;
            round(v0_, v1_, v2_, v3_);
            v0_ ^= tail_;
            tail_ = 0;
            ntail_ = 0;
        }
    }
    while (n >= 8) {
        const std::uint64_t m = load_le(p);
        v3_ ^= m;
        round(v0_, v1_, v2_, v3_);
        v0_ ^= m;
        p += 8;
        n -= 8;
    }
    while (n != 0) {
        tail_ |= static_cast<std::uint64_t>(*p++) << (8 * ntail_);
        ++ntail_;
        --n;
    }
}

void SipHasher13::write_u64(std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    write(b, 8);
}

void SipHasher13::write_f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    write_u64(bits);
}

std::uint64_t SipHasher13::finish() const {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    const std::uint64_t b = ((length_ & 0xff) << 56) | tail_;
    v3 ^= b;
    round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    round(v0, v1, v2, v3);
    round(v0, v1, v2, v3);
    round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    SipHasher13 h(k0, k1);
    h.write(bytes.data(), bytes.size());
    return h.finish();
}

std::uint64_t of_bytes_with_length(std::string_view text) {
    SipHasher13 h;
    h.write_u64(text.size());
    h.write(text.data(), text.size());
    return h.finish();
}

std::uint64_t of_text(std::string_view text) {
    SipHasher13 h;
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

std::uint64_t autosave(const model::Project& p) {
    std::string text;
    text.reserve(128);
    model::write_project_json(p, text);
    return of_text(text);
}

std::uint64_t freeze_print(const model::Track& t) {
    std::string text = "[";
    model::write_clip_list(text, t.clips);
    text.push_back(',');
    {
        json::Out o(text, false);
        json::Codec<std::optional<instrument::Instrument>>::write(o, t.instrument);
    }
    text.push_back(',');
    model::write_midi_fx_list(text, t.midi_fx);
    text.push_back(',');
    {
        json::Out o(text, false);
        json::Codec<eq::Eq>::write(o, t.ch.eq);
    }
    text.push_back(',');
    {
        json::Out o(text, false);
        json::Codec<comp::Comp>::write(o, t.ch.comp);
    }
    text.push_back(',');
    model::write_insert_list(text, t.ch.inserts);
    text.push_back(',');
    json::append_f32(text, t.ch.width);
    text.push_back(',');
    text.append(t.ch.phase_invert ? "true" : "false");
    text.push_back(']');
    return of_text(text);
}

}  // namespace fingerprint

namespace fingerprint {

std::uint64_t siphash_rounds(int c, int d, std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    std::uint64_t v0 = k0 ^ 0x736f6d6570736575ull, v1 = k1 ^ 0x646f72616e646f6dull;
    std::uint64_t v2 = k0 ^ 0x6c7967656e657261ull, v3 = k1 ^ 0x7465646279746573ull;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t m = load_le(p + i);
        v3 ^= m;
        for (int r = 0; r < c; ++r) round(v0, v1, v2, v3);
        v0 ^= m;
    }
    std::uint64_t b = static_cast<std::uint64_t>(n & 0xff) << 56;
    for (std::size_t j = 0; i + j < n; ++j) b |= static_cast<std::uint64_t>(p[i + j]) << (8 * j);
    v3 ^= b;
    for (int r = 0; r < c; ++r) round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    for (int r = 0; r < d; ++r) round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace fingerprint
