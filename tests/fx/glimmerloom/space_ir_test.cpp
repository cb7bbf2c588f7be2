// The Odd Spaces responses: the same arguments give the same samples; each
// space plays at the same loudness over the guitar's range; the Length
// control shortens and darkens the tail; the canyon recordings decode and
// trim like any WAV file, and bad files give a short silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fx/glimmerloom/space_ir.hpp"
#include "signal.hpp"
#include "sound/sanitizers.hpp"

namespace {

namespace odd = glimmerloom_odd;

// The mean magnitude over the 97 quarter tones from 82.41 Hz, both channels,
// measured with plain sines and cosines.
double guitar_rms(const odd::Ir& ir, double fs) {
    double sum = 0;
    for (int k = 0; k <= 96; ++k) {
        const double w = 2 * sig::PI * 82.41 * std::pow(2.0, k / 24.0) / fs;
        for (const auto* ch : {&ir.left, &ir.right}) {
            double re = 0, im = 0;
            for (std::size_t n = 0; n < ch->size(); ++n) {
                re += (*ch)[n] * std::cos(w * static_cast<double>(n));
                im -= (*ch)[n] * std::sin(w * static_cast<double>(n));
            }
            sum += re * re + im * im;
        }
    }
    return std::sqrt(sum / 194.0);
}

double tail_rms(const std::vector<float>& v, double from, double to) {
    return sig::rms(v, static_cast<std::size_t>(from * static_cast<double>(v.size())),
                    static_cast<std::size_t>(to * static_cast<double>(v.size())));
}

TEST(GlimmerSpaceIr, EverySpaceIsNormalisedOverTheGuitarsRange) {
    struct Case {
        unsigned space;
        double fs;
    };
#ifdef TDL_SANITIZED
    const std::vector<Case> cases = {{0, 48000}, {8, 44100}, {12, 48000}};
#else
    const std::vector<Case> cases = {{0, 48000}, {0, 44100}, {8, 96000}, {1, 22050}, {4, 24000}, {9, 24000},
                                     {10, 48000}, {13, 48000}, {2, 32000}, {6, 16000}, {11, 16000}};
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << odd::SPACE_NAMES[c.space] << " at " << c.fs);
        const odd::Ir ir = odd::odd_ir(c.space, c.fs, 1.0);
        ASSERT_EQ(ir.left.size(), ir.right.size());
        ASSERT_GT(ir.left.size(), 64u);
        EXPECT_NEAR(guitar_rms(ir, c.fs), 1.0, 1e-4);
        // The two channels are different, not one copied.
        EXPECT_NE(ir.left, ir.right);
        if (c.space < odd::FIRST_CANYON) {
            EXPECT_EQ(ir.left.size(), static_cast<std::size_t>(odd::SPACE_SECONDS[c.space] * c.fs));
        }
    }
}

TEST(GlimmerSpaceIr, SameArgumentsSameSamplesAndSpacesAbove19AreTheLast) {
    const odd::Ir a = odd::odd_ir(0, 48000, 0.7), b = odd::odd_ir(0, 48000, 0.7);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    const odd::Ir last = odd::odd_ir(19, 48000, 0.4), beyond = odd::odd_ir(25, 48000, 0.4);
    EXPECT_EQ(last.left, beyond.left);
    EXPECT_EQ(last.right, beyond.right);
}

// Length 1 (and from 0.999) keeps the nominal length with only the fade-out
// at its end; 0.25 cuts it to half and takes 180 dB more off by the nominal
// end; the reverse bloom ignores Length.
TEST(GlimmerSpaceIr, LengthShortensAndDarkensTheTail) {
    const double fs = 24000;
    const odd::Ir full = odd::odd_ir(1, fs, 1.0), almost = odd::odd_ir(1, fs, 0.9995), quarter = odd::odd_ir(1, fs, 0.25),
                  half = odd::odd_ir(1, fs, 0.5), below = odd::odd_ir(1, fs, 0.1);
    const std::size_t nominal = static_cast<std::size_t>(3.0 * fs);
    EXPECT_EQ(full.left.size(), nominal);
    EXPECT_EQ(almost.left, full.left);
    EXPECT_EQ(quarter.left.size(), nominal / 2);
    EXPECT_EQ(below.left, quarter.left);
    EXPECT_EQ(half.left.size(), static_cast<std::size_t>(std::sqrt(0.5) * 3.0 * fs));
    // Against the start, the middle of the half-length response is quieter
    // than the same stretch of the full one, by its extra 30 dB per 1.5 s.
    const auto drop = [](const std::vector<float>& v, std::size_t at) {
        return 20 * std::log10(sig::rms(v, at, at + 2400) / sig::rms(v, 0, 2400));
    };
    const double extra = drop(full.left, 36000) - drop(half.left, 36000);
    EXPECT_NEAR(extra, 30.0, 3.0);
    // The fade-out: the last tenth falls to nothing.
    EXPECT_LT(tail_rms(full.left, 0.99, 1.0), 0.05 * tail_rms(full.left, 0.85, 0.9));

    const odd::Ir bloom1 = odd::odd_ir(10, fs, 1.0), bloom2 = odd::odd_ir(10, fs, 0.3);
    EXPECT_EQ(bloom1.left, bloom2.left);
    // It swells: the end of the response is louder than its beginning.
    EXPECT_GT(tail_rms(bloom1.left, 0.8, 0.9), 10 * tail_rms(bloom1.left, 0.0, 0.1));
}

// Glass vase at 22050 Hz: the two highest modes (above 0.45 of the rate)
// are left out rather than folded down to 10.7 kHz.
TEST(GlimmerSpaceIr, ModesAboveTheBandAreLeftOut) {
    const odd::Ir hi = odd::odd_ir(1, 44100, 1.0), lo = odd::odd_ir(1, 22050, 1.0);
    EXPECT_GT(sig::amplitude_at(hi.left, 11346, 44100, 0, 4410), 1e-3);
    EXPECT_LT(sig::amplitude_at(lo.left, 10705, 22050, 0, 2205), sig::amplitude_at(lo.left, 609.3, 22050, 0, 2205) * 0.05);
}

// ---------------------------------------------------------------------------
// Canyon recordings

struct Wav {
    std::uint16_t tag = 1, channels = 2, bits = 24;
    std::uint32_t rate = 48000;
    std::vector<std::uint8_t> data;
    bool fmt = true, with_data = true, short_fmt = false;

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> b;
        const auto put = [&](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        const auto id = [&](const char* s) {
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(s[i]));
        };
        id("RIFF");
        put(0, 4);
        id("WAVE");
        id("junk");  // an odd-sized chunk to be skipped with its pad byte
        put(3, 4);
        put(0, 4);
        if (fmt) {
            id("fmt ");
            put(16, 4);
            put(tag, 2);
            put(channels, 2);
            put(rate, 4);
            put(rate * channels * ((bits + 7u) / 8u), 4);
            put(channels * ((bits + 7u) / 8u), 2);
            if (short_fmt) return b;
            put(bits, 2);
        }
        if (with_data) {
            id("data");
            put(static_cast<std::uint32_t>(data.size()), 4);
            b.insert(b.end(), data.begin(), data.end());
        }
        return b;
    }
};

std::vector<std::uint8_t> pcm24(const std::vector<std::int32_t>& samples) {
    std::vector<std::uint8_t> d;
    for (std::int32_t s : samples)
        for (int i = 0; i < 3; ++i) d.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(s) >> (8 * i)));
    return d;
}

void expect_fallback(const odd::CanyonIr& r) {
    EXPECT_EQ(r.left, std::vector<float>(64, 0.0f));
    EXPECT_EQ(r.right, std::vector<float>(64, 0.0f));
    EXPECT_EQ(r.rate, 48000u);
}

TEST(GlimmerCanyon, ReaderDecodesTrimsAndRefusesBadFiles) {
    // 24-bit extremes, mono: 0x800000 is -1 and 0x7FFFFF just below 1; both
    // channels are the one channel.
    {
        std::vector<std::int32_t> s(2000, 0);
        s[500] = -8388608;
        s[501] = 8388607;
        Wav w;
        w.channels = 1;
        w.rate = 8000;
        w.data = pcm24(s);
        const odd::CanyonIr r = odd::read_canyon(w.bytes());
        EXPECT_EQ(r.rate, 8000u);
        // From a millisecond before the onset to two 10 ms windows past the
        // last loud one.
        ASSERT_EQ(r.left.size(), 148u);  // frames 492 to 639
        EXPECT_EQ(r.left, r.right);
        EXPECT_EQ(r.left[8], -1.0f);
        EXPECT_EQ(r.left[9], 8388607.0f / 8388608.0f);
    }
    // Silence keeps the whole recording.
    {
        Wav w;
        w.data = pcm24(std::vector<std::int32_t>(2 * 1000, 0));
        const odd::CanyonIr r = odd::read_canyon(w.bytes());
        EXPECT_EQ(r.left.size(), 1000u);
    }
    // 8-bit decodes as silence; 16-bit and float decode to their values.
    {
        Wav w;
        w.bits = 8;
        w.data.assign(2 * 600, 0x7F);
        const odd::CanyonIr r = odd::read_canyon(w.bytes());
        EXPECT_EQ(r.left.size(), 600u);
        EXPECT_TRUE(std::all_of(r.left.begin(), r.left.end(), [](float v) { return v == 0.0f; }));
        Wav f;
        f.tag = 3;
        f.bits = 32;
        f.channels = 1;
        const float one[] = {0.25f, -0.5f};
        f.data.assign(4 * 200, 0);
        std::memcpy(f.data.data(), one, sizeof one);
        const odd::CanyonIr fr = odd::read_canyon(f.bytes());
        ASSERT_GE(fr.left.size(), 64u);
        EXPECT_EQ(fr.left[0], 0.25f);
        EXPECT_EQ(fr.left[1], -0.5f);
    }
    // What is not a usable WAV file gives 64 silent frames at 48 kHz.
    const std::vector<std::uint8_t> tiny = {'R', 'I', 'F', 'F'};
    expect_fallback(odd::read_canyon(tiny));
    std::vector<std::uint8_t> not_wave = Wav{}.bytes();
    std::memcpy(not_wave.data() + 8, "AVI ", 4);
    expect_fallback(odd::read_canyon(not_wave));
    Wav no_fmt, no_data, short_fmt, adpcm, no_bits;
    no_fmt.fmt = false;
    no_data.with_data = false;
    short_fmt.short_fmt = true;
    adpcm.tag = 2;
    no_bits.bits = 0;
    for (Wav* w : {&no_fmt, &no_data, &short_fmt, &adpcm, &no_bits}) {
        w->data = pcm24(std::vector<std::int32_t>(400, 1000));
        expect_fallback(odd::read_canyon(w->bytes()));
    }
}

// Cut short anywhere, or with a chunk claiming more than the file holds, a
// recording still reads as matching channels of at least 64 frames.
TEST(GlimmerCanyon, TruncatedAndLyingFilesReadSafely) {
    const std::vector<std::uint8_t>& whole = odd::canyons()[3];
    for (std::size_t cut : {std::size_t{0}, std::size_t{11}, std::size_t{12}, std::size_t{19}, std::size_t{20},
                            std::size_t{30}, std::size_t{36}, std::size_t{700}, std::size_t{800}, std::size_t{900},
                            whole.size() / 3, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        const odd::CanyonIr r = odd::read_canyon(std::span(whole.data(), cut));
        EXPECT_EQ(r.left.size(), r.right.size());
        EXPECT_GE(r.left.size(), 64u);
    }
    std::vector<std::uint8_t> lying(whole.begin(), whole.begin() + 4000);
    for (std::size_t at = 12; at + 8 <= lying.size();) {
        std::uint32_t len;
        std::memcpy(&len, lying.data() + at + 4, 4);
        if (std::memcmp(lying.data() + at, "data", 4) == 0) {
            const std::uint32_t huge = 0xFFFFFFFFu;
            std::memcpy(lying.data() + at + 4, &huge, 4);
            break;
        }
        at += 8 + len + (len & 1);
    }
    const odd::CanyonIr r = odd::read_canyon(lying);
    EXPECT_EQ(r.left.size(), r.right.size());
    EXPECT_LE(r.left.size(), 4000u / 6u);
}

TEST(GlimmerCanyon, RecordingsAreWholeWavFilesAndTheirShapesAreKept) {
    const auto& files = odd::canyons();
    for (unsigned i = 0; i < odd::CANYON_COUNT; ++i) {
        SCOPED_TRACE(odd::SPACE_NAMES[odd::FIRST_CANYON + i]);
        const std::vector<std::uint8_t>& f = files[i];
        // Stereo, 24-bit, 48 kHz, six seconds (the first one sample more),
        // with broadcast-wave and text metadata beside the samples.
        std::vector<std::string> ids;
        std::uint32_t data = 0;
        for (std::size_t at = 12; at + 8 <= f.size();) {
            std::uint32_t len;
            std::memcpy(&len, f.data() + at + 4, 4);
            ids.emplace_back(reinterpret_cast<const char*>(f.data() + at), 4);
            if (ids.back() == "data") data = len;
            at += 8 + len + (len & 1);
        }
        EXPECT_EQ(ids, (std::vector<std::string>{"fmt ", "bext", "LIST", "data"}));
        EXPECT_EQ(data, (i == 0 ? 288001u : 288000u) * 6u);
        const odd::CanyonIr r = odd::canyon_raw(i);
        EXPECT_EQ(r.rate, 48000u);
        EXPECT_GT(r.left.size(), 48000u);  // over a second of audible canyon
        EXPECT_LT(r.left.size(), 288000u);
        const auto& shape = odd::canyon_shape(i);
        EXPECT_EQ(&shape, &odd::canyon_shape(i));
        EXPECT_EQ(*std::max_element(shape.begin(), shape.end()), 0.0f);
        EXPECT_GE(*std::min_element(shape.begin(), shape.end()), -120.0f);
        // It starts loud and dies away.
        EXPECT_GT(shape[1], shape[100] + 20.0f);
    }
    EXPECT_EQ(odd::canyon_raw(9).left, odd::canyon_raw(7).left);
}

}  // namespace
