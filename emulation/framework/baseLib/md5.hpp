// MD5 digests of firmware images. Any thread; a digest allocates nothing,
// its text does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace baseLib {

// RFC 1321 digest, used to recognise firmware images.
class MD5 {
public:
    MD5() = default;
    explicit MD5(const std::vector<uint8_t>& data);
    MD5(const uint8_t* data, uint32_t size);

    std::string toString() const;

    bool operator<(const MD5& o) const;
    bool operator==(const MD5& o) const { return a_ == o.a_ && b_ == o.b_ && c_ == o.c_ && d_ == o.d_; }
    bool operator!=(const MD5& o) const { return !(*this == o); }

private:
    uint32_t a_ = 0, b_ = 0, c_ = 0, d_ = 0;
};

}  // namespace baseLib
