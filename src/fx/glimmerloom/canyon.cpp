// The desert-canyon recordings of the Odd Spaces. The program carries them
// as eight WAV files, which it makes itself on first use: a model of a small
// rocky canyon with the microphones above the near rim, aimed across it,
// and a starting pistol fired inside it. The direct sound, the echoes
// between the two walls (by mirror images, each bounce darker), the rubble's
// scattered reflections and a whisper of wind are written as a 24-bit
// stereo recording, broadcast-wave metadata and all; the reader then treats
// them like any recording.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <string>

#include "fx/glimmerloom/space_ir.hpp"
#include "sound/constants.hpp"
#include "fx/glimmerloom/space_rng.hpp"

namespace glimmerloom_odd {

namespace {

constexpr std::uint32_t WAV_RATE = 48000;
constexpr std::size_t WAV_FRAMES = 288000;
constexpr double SPEED_OF_SOUND = 343.0;
using mathconst::PI;

// One canyon shot: where the pistol stood and what the canyon is like.
struct Shot {
    const char* name;
    double distance;  // metres from the microphones
    double azimuth;   // degrees, 0 straight across the canyon, negative to the left
    double beyond;    // metres from the source to the far wall
    double reflect;   // share of pressure a wall sends back
    double decay;     // seconds for the scattered tail to fall by 60 dB
    double dark;      // Hz the late tail settles to
    double scatter;   // scattered reflections per second at their densest
};

constexpr Shot SHOTS[CANYON_COUNT] = {
    {"Rock slap", 63, -35, 12, 0.82, 1.4, 3500, 900},   {"Canyon slap", 79, -80, 30, 0.78, 1.8, 3000, 1100},
    {"Canyon rim", 55, 8, 25, 0.62, 2.0, 2800, 1400},   {"Echo gully", 57, -8, 9, 0.88, 2.4, 2600, 800},
    {"Canyon call", 61, 35, 22, 0.7, 2.2, 3000, 1300},  {"Canyon wash", 102, -80, 45, 0.6, 3.0, 2200, 2600},
    {"Far canyon", 64, -75, 60, 0.66, 2.6, 2400, 1600}, {"Dark ravine", 91, 80, 10, 0.72, 2.8, 1400, 1500},
};

// Adds a click at time t (seconds) from a direction (-1 left .. 1 right),
// through a one-pole low-pass at `hz`, with a few millimetres of rock
// roughness smearing it.
void click(std::vector<double>& l, std::vector<double>& r, double t, double amp, double pan, double hz, Rng& g,
           int grains) {
    const double p = std::exp(-2.0 * PI * std::min(hz, 20000.0) / WAV_RATE);
    const double gl = std::sqrt(0.5 * (1.0 - pan)), gr = std::sqrt(0.5 * (1.0 + pan));
    const double itd = 0.0004 * pan;  // spaced pair: the far microphone hears it later
    for (int k = 0; k <= grains; ++k) {
        const double dt = k == 0 ? 0.0 : g.uniform() * 0.003;
        const double a = k == 0 ? amp : amp * 0.35 * g.bipolar();
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<double>& out = ch == 0 ? l : r;
            const double at = (t + dt + (ch == 0 ? std::max(itd, 0.0) : std::max(-itd, 0.0))) * WAV_RATE;
            const auto i0 = static_cast<std::size_t>(at);
            const double gain = (ch == 0 ? gl : gr) * a * (1.0 - p);
            double h = gain;
            for (std::size_t i = i0; i < out.size() && std::fabs(h) > 1e-9 * std::fabs(gain) + 1e-14; ++i) {
                out[i] += h;
                h *= p;
            }
        }
    }
}

std::vector<double> render_channel_pair(const Shot& s, std::size_t frames, std::uint64_t seed,
                                        std::vector<double>& right) {
    std::vector<double> left(frames, 0.0);
    right.assign(frames, 0.0);
    Rng g(seed);
    const double az = s.azimuth * PI / 180.0;
    // Plan view: x along the canyon, y across it; the near wall at y = 0
    // below the microphones, the far wall at y = W. The microphones stand
    // 6 m back from the rim and 12 m above the source.
    const double xs = s.distance * std::sin(az), ys = std::max(s.distance * std::cos(az), 4.0);
    const double W = ys + s.beyond, ym = -6.0, height = 12.0;
    for (int k = -40; k <= 40; ++k) {
        for (int side = 0; side < 2; ++side) {
            const double yi = side == 0 ? 2.0 * k * W + ys : 2.0 * k * W - ys;
            const int order = side == 0 ? std::abs(2 * k) : std::abs(2 * k - 1);
            if (order > 40) continue;
            const double dy = yi - ym, dist = std::sqrt(xs * xs + dy * dy + height * height);
            const double t = dist / SPEED_OF_SOUND;
            if (t > 5.6) continue;
            // Air takes the top off with distance, every bounce a little more.
            const double hz = 16000.0 * 60.0 / dist * std::pow(0.78, order);
            const double pan = std::clamp(xs / std::sqrt(xs * xs + dy * dy), -1.0, 1.0) * (dy < 0 ? 0.6 : 1.0);
            click(left, right, t, std::pow(s.reflect, order) * 20.0 / dist, pan, std::max(hz, 300.0), g,
                  order == 0 ? 0 : 5);
        }
    }
    // The ground under the pistol: a darker copy a few milliseconds behind.
    const double t0 = std::sqrt(xs * xs + (ys - ym) * (ys - ym) + height * height) / SPEED_OF_SOUND;
    click(left, right, t0 + 0.0031, 0.5 * 20.0 / s.distance, xs / s.distance, 5000.0, g, 3);
    // Scattered reflections from the rubble and side gullies: denser as time
    // goes on, darker and quieter, from every side.
    for (double t = t0 + 0.01; t < 5.8;) {
        const double since = t - t0;
        const double density = s.scatter * std::min(1.0, 0.05 + since * since * 4.0);
        t += -std::log(1.0 - g.uniform()) / density;
        const double amp = 0.25 * 20.0 / s.distance * std::exp(-6.907755 * since / s.decay) * g.bipolar();
        const double hz = s.dark + (9000.0 - s.dark) * std::exp(-since / 0.6);
        click(left, right, t, amp, g.bipolar(), hz, g, 0);
    }
    return left;
}

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void put_id(std::vector<std::uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }
void put_text(std::vector<std::uint8_t>& b, const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
}

std::vector<std::uint8_t> make_wav(unsigned index) {
    const Shot& s = SHOTS[index];
    const std::size_t frames = WAV_FRAMES + (index == 0 ? 1 : 0);
    std::vector<double> right;
    std::vector<double> left = render_channel_pair(s, frames, 0x5EEDC0FFEEull + 977 * index, right);
    double peak = 1e-12;
    for (std::size_t i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    const double scale = 0.891 / peak;  // -1 dBFS
    // Wind: low, dark noise under everything, about 110 dB down.
    Rng wind(0xA1Bull + index);
    double wl = 0.0, wr = 0.0;
    const double wk = 1.0 - std::exp(-2.0 * PI * 400.0 / WAV_RATE);

    std::vector<std::uint8_t> b;
    const std::string desc = std::string("Starting pistol in a rocky desert canyon: ") + s.name;
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(frames * 6);
    b.reserve(data_bytes + 1024);
    put_id(b, "RIFF");
    put32(b, 0);  // filled in below
    put_id(b, "WAVE");
    put_id(b, "fmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, 2);
    put32(b, WAV_RATE);
    put32(b, WAV_RATE * 6);
    put16(b, 6);
    put16(b, 24);
    put_id(b, "bext");
    put32(b, 602);
    put_text(b, desc, 256);            // description
    put_text(b, "Tundrel Studio", 32);  // originator
    put_text(b, "glx-canyon", 32);     // originator reference
    put_text(b, "2026-01-01", 10);
    put_text(b, "12:00:00", 8);
    put_text(b, "", 602 - 338);  // time reference, version, UMID, loudness, reserved
    std::vector<std::uint8_t> info;
    put_id(info, "INFO");
    for (const auto& [id, text] : {std::pair<const char*, std::string>{"INAM", s.name}, {"ICMT", desc}}) {
        put_id(info, id);
        const std::size_t len = text.size() + 1;
        put32(info, static_cast<std::uint32_t>(len));
        put_text(info, text, len + (len & 1));
    }
    put_id(b, "LIST");
    put32(b, static_cast<std::uint32_t>(info.size()));
    b.insert(b.end(), info.begin(), info.end());
    put_id(b, "data");
    put32(b, data_bytes);
    for (std::size_t i = 0; i < frames; ++i) {
        wl += wk * (wind.bipolar() - wl);
        wr += wk * (wind.bipolar() - wr);
        for (double v : {left[i] * scale + 1.5e-5 * wl, right[i] * scale + 1.5e-5 * wr}) {
            const auto q = static_cast<std::int32_t>(std::clamp(std::lround(v * 8388608.0), -8388608L, 8388607L));
            const auto u = static_cast<std::uint32_t>(q);
            b.push_back(static_cast<std::uint8_t>(u));
            b.push_back(static_cast<std::uint8_t>(u >> 8));
            b.push_back(static_cast<std::uint8_t>(u >> 16));
        }
    }
    const auto riff = static_cast<std::uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);  // little-endian host
    return b;
}

CanyonIr fallback() {
    CanyonIr f;
    f.left.assign(64, 0.0f);
    f.right.assign(64, 0.0f);
    f.rate = 48000;
    return f;
}

std::uint32_t le(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

const std::array<std::vector<std::uint8_t>, CANYON_COUNT>& canyons() {
    // Never destroyed: a builder thread may still be reading it while the
    // program exits.
    static const auto* files = [] {
        auto* all = new std::array<std::vector<std::uint8_t>, CANYON_COUNT>;
        for (unsigned i = 0; i < CANYON_COUNT; ++i) (*all)[i] = make_wav(i);
        return all;
    }();
    return *files;
}

CanyonIr read_canyon(std::span<const std::uint8_t> f) {
    const std::size_t size = f.size();
    if (size < 12 || std::memcmp(f.data(), "RIFF", 4) != 0) return fallback();
    if (size < 20 || std::memcmp(f.data() + 8, "WAVE", 4) != 0) return fallback();
    bool have_fmt = false, have_data = false;
    std::uint32_t tag = 0, channels = 0, rate = 0, bits = 0;
    std::size_t data_at = 0, data_len = 0;
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::uint8_t* id = f.data() + at;
        const std::uint64_t len = le(id + 4, 4);
        const std::size_t body = at + 8;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size - body < 16) return fallback();
            tag = le(f.data() + body, 2);
            channels = le(f.data() + body + 2, 2);
            rate = le(f.data() + body + 4, 4);
            bits = le(f.data() + body + 14, 2);
            have_fmt = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            data_at = body;
            data_len = static_cast<std::size_t>(std::min<std::uint64_t>(len, size - body));
            have_data = true;
        }
        const std::uint64_t next = body + len + (len & 1);
        if (next > size) break;
        at = static_cast<std::size_t>(next);
    }
    const std::uint32_t width = (bits + 7) / 8;
    if (!have_fmt || !have_data || width == 0) return fallback();
    if (tag != 1 && tag != 3 && tag != 0xFFFE) return fallback();
    if (channels == 0) channels = 1;
    if (rate < 100) return fallback();

    const std::size_t samples = data_len / width, frames = samples / channels;
    CanyonIr out;
    out.rate = rate;
    out.left.resize(frames);
    out.right.resize(frames);
    const std::uint8_t* d = f.data() + data_at;
    const auto sample = [&](std::size_t s) -> float {
        const std::uint8_t* p = d + s * width;
        switch (width) {
            case 2: return static_cast<float>(static_cast<std::int16_t>(le(p, 2)) / 32768.0);
            case 3: {
                const std::uint32_t u = le(p, 3);
                const auto v = static_cast<std::int32_t>(u << 8) >> 8;
                return static_cast<float>(v / 8388608.0);
            }
            case 4: {
                const std::uint32_t u = le(p, 4);
                if (tag == 3) {
                    float v;
                    std::memcpy(&v, &u, 4);
                    return v;
                }
                return static_cast<float>(static_cast<std::int32_t>(u) / 2147483648.0);
            }
            default: return 0.0f;
        }
    };
    for (std::size_t i = 0; i < frames; ++i) {
        out.left[i] = sample(i * channels);
        out.right[i] = sample(i * channels + (channels > 1 ? 1 : 0));
    }

    // Trim to the audible part: from a millisecond before the onset (-40 dB
    // of the peak) to two 10 ms windows past the last one above -75 dB.
    float peak = 0.0f;
    for (std::size_t i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
    const double threshold = std::max(static_cast<double>(peak), 1e-9) * 0.01;
    std::size_t onset = 0;
    for (std::size_t i = 0; i < frames; ++i)
        if (std::max(std::fabs(out.left[i]), std::fabs(out.right[i])) > threshold) {
            onset = i;
            break;
        }
    const std::size_t lead = rate / 1000, start = onset > lead ? onset - lead : 0;
    const std::size_t window = rate / 100, windows = frames / window;
    std::vector<double> energy(windows, 0.0);
    for (std::size_t w = 0; w < windows; ++w)
        for (std::size_t i = w * window; i < (w + 1) * window; ++i)
            energy[w] += static_cast<double>(out.left[i]) * out.left[i] + static_cast<double>(out.right[i]) * out.right[i];
    const double floor = (windows ? *std::max_element(energy.begin(), energy.end()) : 0.0) * 3.16e-8;
    std::size_t last = windows ? windows - 1 : 0;
    for (std::size_t w = windows; w-- > 0;)
        if (energy[w] > floor) {
            last = w;
            break;
        }
    const std::size_t end = std::max(std::min((last + 2) * window, frames), start + 64);
    if (end > frames) return fallback();  // too short to hold a response
    out.left = std::vector<float>(out.left.begin() + static_cast<std::ptrdiff_t>(start),
                                  out.left.begin() + static_cast<std::ptrdiff_t>(end));
    out.right = std::vector<float>(out.right.begin() + static_cast<std::ptrdiff_t>(start),
                                   out.right.begin() + static_cast<std::ptrdiff_t>(end));
    return out;
}

CanyonIr canyon_raw(unsigned index) {
    const auto& files = canyons();
    return read_canyon(files[std::min(index, CANYON_COUNT - 1)]);
}

const std::array<float, 120>& canyon_shape(unsigned index) {
    index = std::min(index, CANYON_COUNT - 1);
    static std::array<std::array<float, 120>, CANYON_COUNT> shapes;
    static std::array<std::once_flag, CANYON_COUNT> once;
    std::call_once(once[index], [index] {
        const CanyonIr r = canyon_raw(index);
        const std::size_t n = r.left.size();
        std::array<double, 120> v{};
        for (std::size_t j = 0; j < 120; ++j) {
            const std::size_t a = n * j / 120;
            const std::size_t b = std::min(std::max(n * (j + 1) / 120, a + 1), n);
            double sum = 0.0;
            for (std::size_t k = a; k < b; ++k)
                sum += static_cast<double>(r.left[k]) * r.left[k] + static_cast<double>(r.right[k]) * r.right[k];
            v[j] = b > a ? sum / static_cast<double>(b - a) : 0.0;
        }
        const double peak = std::max(1e-20, *std::max_element(v.begin(), v.end()));
        for (std::size_t j = 0; j < 120; ++j)
            shapes[index][j] = static_cast<float>(10.0 * std::log10(std::max(v[j] / peak, 1e-12)));
    });
    return shapes[index];
}

}  // namespace glimmerloom_odd
