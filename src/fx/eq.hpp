// Settings of the parametric EQ: the one on every channel strip, and the EQ
// insert effect, which keeps the same record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace json {
class Out;
class In;
}  // namespace json

namespace eq {

// What one band does. Stored in files by name.
enum class Kind : std::uint8_t {
    HighPass = 0,   // Butterworth high-pass, 12 to 48 dB per octave
    LowShelf = 1,   // low shelf, gain `db`
    Bell = 2,       // peaking bell, gain `db`, width `q`
    HighShelf = 3,  // high shelf, gain `db`
    LowPass = 4,    // Butterworth low-pass, 12 to 48 dB per octave
};

inline constexpr std::array<const char*, 5> kind_names{"HighPass", "LowShelf", "Bell", "HighShelf", "LowPass"};

struct Band {
    static constexpr const char* json_name = "Band";
    // A freshly made band is a flat bell; every member is required in a file.
    Kind kind = Kind::Bell;
    bool on = true;
    float hz = 1000.0f;  // centre, corner or shelf frequency
    float db = 0.0f;     // gain (shelves and bells only)
    float q = 0.9f;      // quality; the pass kinds use it only at 12 dB/oct
    // Steepness of the pass kinds: 0 or 1 = 12 dB/oct, 2 = 24, 3 = 36, 4 and above = 48.
    std::uint8_t slope = 1;

    bool operator==(const Band&) const = default;
};

// The eight bands of a new EQ. Presets address them by position:
// 0 high-pass, 1 low shelf, 2 to 5 bells, 6 high shelf, 7 low-pass.
std::vector<Band> default_bands();

struct Eq {
    static constexpr const char* json_name = "Eq";
    bool on = true;
    bool hq = true;  // run the filters at twice the sample rate
    std::vector<Band> bands = default_bands();
    float out_db = 0.0f;

    // The EQ of every new channel (tracks, buses, folders, master).
    static Eq defaults();
    bool operator==(const Eq&) const = default;
};

// The running filters of one EQ. The filter bank comes with the dynamics and
// EQ effects; until then a state passes the signal unchanged.
struct EqState {
    static EqState make() { return EqState{}; }
    // Equalises n frames in place.
    void process(const Eq& settings, float* left, float* right, std::size_t n, float sample_rate);
};

void json_write(json::Out& o, const Band& v);
void json_read(json::In& in, Band& v);
void json_write(json::Out& o, const Eq& v);
void json_read(json::In& in, Eq& v);

}  // namespace eq
