/*
 * Lays clips on a timeline, renders them through engine::render_clips and compares the samples
 * with levels worked out by hand; the last part does the same for the note, controller and bend
 * events of engine::midi_clip_events. The fixture ClipPlay holds the project: audio(), dc() and
 * tone() add sources to it and return their ids, clip() places one, and play() renders block by
 * block into zeroed buffers. A source has to be in the project before a clip of it can sound.
 * Results must not depend on the block size, so several tests repeat a render with other blocks.
 */
#include "engine/clips.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "base/midi.hpp"
#include "model/model.hpp"
#include "signal.hpp"

namespace {

using engine::Joint;
using sig::Stereo;

// Renders [from, from + len) block by block, as the engine does.
Stereo play(const model::Project& p, const std::vector<model::Clip>& clips, std::int64_t from, std::int64_t len,
            std::int64_t block = 512) {
    // render_clips() adds to what the buffers hold unless told that they are unset, so they have
    // to start as zeros. The last block is cut to what is left of len.
    Stereo o{std::vector<float>(len), std::vector<float>(len)};
    for (std::int64_t d = 0; d < len; d += block) {
        const std::int64_t n = std::min(block, len - d);
        engine::render_clips(p, clips, from + d, static_cast<std::size_t>(n), o.l.data() + d, o.r.data() + d);
    }
    return o;
}

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different, and
// two NaNs with the same bits as equal. memcpy reads the bits without breaking the aliasing rules.
std::uint32_t bits(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Length of the raised-cosine fade whose second frame has level v (the first
// frame of such a fade is silent).
double fade_length(float v) { return std::numbers::pi / std::acos(1.0 - 2.0 * static_cast<double>(v)); }

// gtest builds a new fixture for each test, so sources added, a changed sample rate or cleared
// audio in p do not reach the next test.
class ClipPlay : public ::testing::Test {
protected:
    model::Project p = model::Project::empty(48000);

    std::uint64_t audio(std::vector<std::vector<float>> channels) {
        return p.add_source("a.wav", std::make_shared<const model::Audio>(model::Audio::make("a", std::move(channels))));
    }
    // Constant levels on the left and right channel.
    std::uint64_t dc(std::int64_t frames, float l = 1.0f, float r = 1.0f) {
        return audio({std::vector<float>(frames, l), std::vector<float>(frames, r)});
    }
    // A stereo recording that differs from frame to frame.
    std::uint64_t tone(std::int64_t frames) {
        std::vector<float> l(frames), r(frames);
        for (std::int64_t i = 0; i < frames; ++i) {
            l[i] = static_cast<float>(std::sin(0.011 * static_cast<double>(i)));
            r[i] = static_cast<float>(std::cos(0.017 * static_cast<double>(i)));
        }
        return audio({l, r});
    }
    static model::Clip clip(std::uint64_t source, std::int64_t start, std::int64_t len, std::int64_t offset = 0) {
        model::Clip c;
        c.id = source * 100 + static_cast<std::uint64_t>(start);
        c.source = source;
        c.start = start;
        c.len = len;
        c.offset = offset;
        return c;
    }
};

// ---------------------------------------------------------------- fades

struct FadeCase {
    std::int64_t len, fade_in, fade_out;
    int want_in, want_out;
};

class ClipFades : public ClipPlay, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(ClipFades, EdgesFadeOverTheStoredFadeButNeverLessThanTheDefault) {
    const auto [len, fade_in, fade_out, want_in, want_out] = GetParam();
    const std::int64_t start = 1000;
    // The source is 5000 frames longer than the clip, so silence at the end comes from the fade
    // and not from the source running out.
    model::Clip c = clip(dc(len + 5000), start, len);
    c.fade_in = fade_in;
    c.fade_out = fade_out;
    const std::int64_t end = start + len;
    // At most 4000 frames are rendered at each end, which keeps the clips of 480000 frames cheap,
    // and 10 frames of silence outside the clip come along. So head index 10 is the clip's first
    // frame.
    const Stereo head = play(p, {c}, start - 10, std::min<std::int64_t>(len, 4000) + 10);
    const Stereo tail = play(p, {c}, end - std::min<std::int64_t>(len, 4000), std::min<std::int64_t>(len, 4000) + 10);
    const std::size_t t_end = tail.l.size() - 10;  // index of the clip's end in `tail`

    for (int i = 0; i < 10; ++i) EXPECT_EQ(head.l[i], 0.0f);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(tail.l[t_end + i], 0.0f);
    EXPECT_EQ(head.l[10], 0.0f) << "a fade starts from silence";
    EXPECT_EQ(tail.l[t_end - 1], 0.0f) << "a fade ends in silence";
    // Frame k of an n-frame fade has level (1 - cos(pi k / n)) / 2, so frame 1 alone tells n: for
    // n = 48 it is about 0.00107, and pi / acos(1 - 2 * 0.00107) leads back to about 48.
    EXPECT_NEAR(fade_length(head.l[11]), want_in, 1e-3 * want_in);
    EXPECT_NEAR(fade_length(tail.l[t_end - 2]), want_out, 1e-3 * want_out);
    EXPECT_EQ(head.l, head.r);
    // Where the fades do not fill the clip, the level is 1 exactly n frames in and below 1 a frame
    // earlier. For a length of 97 the fades take 48 + 48 = 96 frames and leave one at full level;
    // at 30 they take 15 + 15 and the check is skipped.
    if (len > want_in + want_out) {
        EXPECT_FLOAT_EQ(head.l[10 + want_in], 1.0f);
        EXPECT_LT(head.l[10 + want_in - 1], 1.0f);
        EXPECT_FLOAT_EQ(tail.l[t_end - 1 - want_out], 1.0f);
        EXPECT_LT(tail.l[t_end - want_out], 1.0f);
    }
}

// A fade shorter than 48 frames, 1 ms at 48 kHz, is raised to 48, as the stored 20 shows. In a
// short clip the default shrinks to half the clip, rounded down: 30 gives 15, 95 gives 47 and 3
// gives 1.
INSTANTIATE_TEST_SUITE_P(Lengths, ClipFades,
                         ::testing::Values(FadeCase{30, 0, 0, 15, 15}, FadeCase{480000, 0, 0, 48, 48},
                                           FadeCase{97, 0, 0, 48, 48}, FadeCase{95, 0, 0, 47, 47},
                                           FadeCase{480000, 1000, 0, 1000, 48}, FadeCase{480000, 20, 3000, 48, 3000},
                                           FadeCase{3, 0, 0, 1, 1}));

TEST_F(ClipPlay, ShortClipIsARaisedCosineRiseAndFall) {
    const model::Clip c = clip(dc(100), 0, 30);
    const Stereo o = play(p, {c}, 0, 30);
    // Frame k mirrors frame 29 - k, so 14 and 15 are the loudest pair. With fades of 15 frames
    // they reach (1 - cos(14 pi / 15)) / 2 = 0.989, never quite 1.
    for (int k = 0; k < 15; ++k) {
        EXPECT_NEAR(o.l[k], o.l[29 - k], 1e-6) << k;
        if (k > 0) {
            EXPECT_GT(o.l[k], o.l[k - 1]) << k;
        }
    }
    // A raised cosine is point-symmetric about its middle: halfway at 7.5 frames.
    EXPECT_NEAR(o.l[7] + o.l[8], 1.0f, 1e-6);
    EXPECT_EQ(o.l[0], 0.0f);
}

// ---------------------------------------------------------------- joints

TEST_F(ClipPlay, TouchingCutsOfOneRecordingPlayAsOne) {
    const std::uint64_t src = tone(10000);
    model::Clip whole = clip(src, 1000, 4000, 500);
    whole.gain_db = -6.0f;
    whole.env = {{500, 0.0f}, {4500, -12.0f}};
    model::Clip a = whole, b = whole;
    // a plays source frames 500 to 2500 at 1000 to 3000, and b goes on from source frame 2500 at
    // 3000, so the cut falls where the uncut clip plays the same frame. Envelope points lie at
    // source positions, which is why both halves can keep the same list.
    a.len = 2000;
    b.start = 3000;
    b.offset = 2500;
    b.len = 2000;
    b.id = a.id + 1;
    // Joint{0, 0} is a joint without a crossfade: the clips play on as one, without fades at the
    // cut. std::nullopt would mean no joint at all.
    ASSERT_EQ(engine::joint(p, a, b), (Joint{0, 0}));

    const Stereo one = play(p, {whole}, 0, 6000);
    for (std::int64_t block : {512, 100, 1, 333}) {
        const Stereo two = play(p, {a, b}, 0, 6000, block);
        for (std::size_t i = 0; i < one.l.size(); ++i) {
            ASSERT_FLOAT_EQ(two.l[i], one.l[i]) << "frame " << i << " block " << block;
            ASSERT_FLOAT_EQ(two.r[i], one.r[i]) << "frame " << i << " block " << block;
        }
    }
    // Around the cut the recording plays at the clip's level, without a dip.
    const auto& audio = p.decoded_audio.at(src)->channels;
    for (std::int64_t j = 2900; j < 3100; ++j) {
        // Timeline frame j plays source frame j - 1000 + 500 = j - 500. At the cut, j = 3000, the
        // envelope is halfway at -6 dB, which with the gain of -6 dB makes -12 dB, a level of
        // 0.251.
        const double level = std::pow(10.0, (-6.0 + model::env_db(whole.env, j - 500)) / 20.0);
        ASSERT_NEAR(one.l[j], level * audio[0][j - 500], 1e-5) << j;
    }
}

struct JointCase {
    const char* what;
    std::int64_t a_frames;  // length of A's source
    std::int64_t a_offset;
    std::int64_t b_offset;
    std::int64_t xfade;
    std::optional<Joint> want;
};

class ClipJoints : public ClipPlay, public ::testing::WithParamInterface<JointCase> {};

TEST_P(ClipJoints, CrossfadeLiesAroundTheBoundaryWhereTheAudioIs) {
    const JointCase& k = GetParam();
    model::Clip a = clip(dc(k.a_frames), 0, 10000, k.a_offset);
    // b's source is far longer than needed, so two things limit the crossfade: b can start early
    // only by the frames before its offset, and a can run on only by the frames that its source
    // has after a_offset + 10000.
    model::Clip b = clip(dc(40000), 10000, 10000, k.b_offset);
    b.xfade = k.xfade;
    EXPECT_EQ(engine::joint(p, a, b), k.want) << k.what;
}

// The automatic crossfade is 480 frames, 10 ms, split evenly. What one side lacks the other takes:
// with 10100 source frames a can run on for 100, so the rest, 380, goes before the boundary. An
// asked length of 50000 is cut to the 1000 frames that each side has, and one of 1 becomes 1 + 1.
// A single spare frame in all makes no crossfade.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ClipJoints,
    ::testing::Values(JointCase{"automatic, audio on both sides", 11000, 0, 1000, 0, Joint{240, 240}},
                      JointCase{"B from its source start", 11000, 0, 0, 0, Joint{0, 480}},
                      JointCase{"A to its source end", 10000, 0, 1000, 0, Joint{480, 0}},
                      JointCase{"A with little to spare", 10100, 0, 1000, 0, Joint{380, 100}},
                      JointCase{"A's offset leaves 300", 11000, 700, 1000, 0, Joint{240, 240}},
                      JointCase{"A's offset leaves 100", 11000, 900, 1000, 0, Joint{380, 100}},
                      JointCase{"B's negative offset counts as none", 11000, 0, -50, 0, Joint{0, 480}},
                      JointCase{"no audio on either side", 10000, 0, 0, 0, std::nullopt},
                      JointCase{"one frame only", 10001, 0, 0, 0, std::nullopt},
                      JointCase{"asked length", 11000, 0, 1000, 100, Joint{50, 50}},
                      JointCase{"asked length of one frame", 11000, 0, 1000, 1, Joint{1, 1}},
                      JointCase{"asked length beyond the clips", 11000, 0, 1000, 50000, Joint{1000, 1000}}));

// Clips prepared with the plan play their fades from curves worked out once:
// the same samples, to the bit, as fades worked out frame by frame; clips
// share curves of one length, and a plan out of room for them works its
// fades out as they play.
TEST_F(ClipPlay, PreparedFadeCurvesPlayTheSameBitsAsFadesWorkedOutEachFrame) {
    const std::uint64_t src = tone(60000);
    // Raised fades of several lengths, crossfades at joints (with audio on
    // both sides, on one side only), a clip shorter than its fades, a gain.
    std::vector<model::Clip> clips{clip(src, 100, 9000, 1000), clip(src, 9100, 8000, 2000),
                                   clip(src, 17100, 7000, 0), clip(src, 30000, 300, 500),
                                   clip(src, 31000, 12000, 3000)};
    // clips[0] and clips[1] touch, as do clips[1] and clips[2], but their source positions do not
    // follow on, so both joints get crossfades. clips[2] starts at source frame 0, which puts its
    // crossfade wholly after the boundary. The fade of 1 frame in clips[4] is raised to 48.
    clips[0].fade_in = 2400;
    clips[0].fade_out = 700;
    clips[1].fade_in = 2400;
    clips[1].xfade = 900;
    clips[2].fade_out = 4800;
    clips[3].fade_in = 2400;
    clips[3].fade_out = 2400;
    clips[4].gain_db = -3.0f;
    clips[4].fade_in = 1;
    ASSERT_TRUE(engine::joint(p, clips[0], clips[1]));
    ASSERT_TRUE(engine::joint(p, clips[1], clips[2]));

    // prepare_clips() takes each new curve out of the room in curves, 10708 frames in all for
    // these clips. The count includes the 700-frame fade out of clips[0] although that end lies in
    // a joint.
    engine::FadeCurves curves;
    const auto prep = engine::prepare_clips(p, clips, &curves);
    ASSERT_EQ(prep.size(), clips.size());
    EXPECT_TRUE(prep[1].xfade_in && prep[0].xfade_out && prep[2].xfade_in);
    EXPECT_EQ(prep[0].fade_in, prep[1].fade_in);  // one curve for both 2400-frame fades
    EXPECT_EQ(prep[3].fade_in, prep[3].fade_out);
    // Each shape and length takes room once: raised fades of 2400, 700,
    // 4800 and 48 frames, and both halves of the 900- and 480-frame joints.
    EXPECT_EQ(curves.room, engine::FADE_CURVE_ROOM - (2400 + 700 + 4800 + 48 + 2 * 900 + 2 * 480));
    // With a room of 0 no curve is stored and the pointers stay empty, which the renderer has to
    // take as a sign to work the fade out itself.
    engine::FadeCurves none{0, {}};
    const auto bare = engine::prepare_clips(p, clips, &none);
    EXPECT_FALSE(bare[0].fade_in || bare[1].xfade_in);

    auto render = [&](std::span<const engine::ClipPrep> with, std::int64_t block) {
        Stereo o{std::vector<float>(45000), std::vector<float>(45000)};
        for (std::int64_t d = 0; d < 45000; d += block) {
            const std::int64_t n = std::min<std::int64_t>(block, 45000 - d);
            engine::render_clips(p, clips, d, static_cast<std::size_t>(n), o.l.data() + d, o.r.data() + d, with);
        }
        return o;
    };
    // The reference is rendered without prepared clips, and its peak is checked so that two silent
    // renders cannot pass as equal.
    const Stereo want = render({}, 512);
    EXPECT_GT(sig::peak(want.l), 0.1f);
    for (std::int64_t block : {512, 37}) {
        for (const auto* with : {&prep, &bare}) {
            const Stereo got = render(*with, block);
            for (std::size_t i = 0; i < want.l.size(); ++i) {
                ASSERT_EQ(bits(got.l[i]), bits(want.l[i])) << "frame " << i << " block " << block;
                ASSERT_EQ(bits(got.r[i]), bits(want.r[i])) << "frame " << i << " block " << block;
            }
        }
    }
}

// The fades of plain clips go in stretches of fixed fades; a level envelope
// of 0 dB sends the same clips frame by frame (a gain of exactly 1). Both give
// the same bits: fades, crossfades at joints, a clip shorter than its fades,
// a source that starts late or runs out inside a fade, a right channel
// shorter than the left, in blocks that cut the fades anywhere.
TEST_F(ClipPlay, FadeStretchesPlayTheBitsOfFrameByFrameFades) {
    const std::uint64_t src = tone(60000);
    std::vector<float> left(30000), right(20000);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = static_cast<float>(std::sin(0.003 * i));
    for (std::size_t i = 0; i < right.size(); ++i) right[i] = static_cast<float>(std::cos(0.005 * i));
    // Only the left channel has 30000 frames. clips[6] starts at source frame 12000, so its right
    // channel ends 20000 - 12000 = 8000 frames in, while its fade out of 5000 frames starts at
    // 7000.
    const std::uint64_t uneven = audio({left, right});
    std::vector<model::Clip> clips{clip(src, 100, 9000, 1000),  clip(src, 9100, 8000, 2000),
                                   clip(src, 17100, 7000, 0),   clip(src, 26000, 300, 500),
                                   clip(src, 27000, 9000, -700), clip(src, 37000, 6000, 57000),
                                   clip(uneven, 44000, 12000, 12000)};
    clips[0].fade_in = 2400;
    clips[0].fade_out = 700;
    clips[1].fade_in = 2400;
    clips[1].xfade = 900;
    clips[2].fade_out = 4800;
    clips[3].fade_in = 2400;
    clips[3].fade_out = 2400;
    clips[4].fade_in = 1500;  // the source starts 700 frames into it
    clips[5].fade_out = 4000; // the source runs out 3000 frames in
    clips[5].gain_db = -4.0f;
    clips[6].fade_in = 3000;  // the right channel runs out inside the fade out
    clips[6].fade_out = 5000;
    ASSERT_TRUE(engine::joint(p, clips[0], clips[1]));
    ASSERT_TRUE(engine::joint(p, clips[1], clips[2]));
    std::vector<model::Clip> framewise = clips;
    for (auto& c : framewise) c.env = {{0, 0.0f}};
    engine::FadeCurves curves;
    const auto prep = engine::prepare_clips(p, clips, &curves);
    const auto prep_framewise = engine::prepare_clips(p, framewise, &curves);
    for (std::int64_t block : {512, 37, 4096}) {
        for (const bool prepared : {false, true}) {
            Stereo want{std::vector<float>(58000), std::vector<float>(58000)}, got = want;
            for (std::int64_t d = 0; d < 58000; d += block) {
                const auto n = static_cast<std::size_t>(std::min<std::int64_t>(block, 58000 - d));
                engine::render_clips(p, framewise, d, n, want.l.data() + d, want.r.data() + d,
                                     prepared ? std::span<const engine::ClipPrep>(prep_framewise)
                                              : std::span<const engine::ClipPrep>());
                engine::render_clips(p, clips, d, n, got.l.data() + d, got.r.data() + d,
                                     prepared ? std::span<const engine::ClipPrep>(prep)
                                              : std::span<const engine::ClipPrep>());
            }
            EXPECT_GT(sig::peak(want.r), 0.1f);
            for (std::size_t i = 0; i < want.l.size(); ++i) {
                ASSERT_EQ(bits(got.l[i]), bits(want.l[i])) << "frame " << i << " block " << block;
                ASSERT_EQ(bits(got.r[i]), bits(want.r[i])) << "frame " << i << " block " << block;
            }
        }
    }
}

// Into a pair that holds nothing yet, the clips leave what they would add into
// silence, bit for bit, whatever the pair held: where a clip plays, fades, starts
// or ends inside the block, between clips, with takes, muted, without audio.
TEST_F(ClipPlay, UnsetPairComesOutAsClipsAddedIntoSilence) {
    const std::uint64_t src = tone(60000), t1 = dc(40000, 0.25f, -0.5f);
    model::Clip takes = clip(src, 30000, 5000);
    takes.takes = {{src, 0, "1"}, {t1, 0, "2"}};
    takes.comp = {{takes::comp_start, 0}, {32000, 1}};
    model::Clip muted = clip(src, 36000, 2000);
    muted.muted = true;
    model::Clip missing = clip(999, 39000, 2000);
    std::vector<model::Clip> clips{clip(src, 1000, 9000, 300), clip(src, 10000, 8000, 20000), takes, muted,
                                   missing, clip(src, 42000, 100000, 0)};
    clips[0].fade_in = 2400;
    clips[0].fade_out = 700;
    clips[1].fade_in = 10;
    clips[1].gain_db = -60.0f;  // below the floor: silent
    clips.back().fade_in = 100;
    for (std::int64_t block : {512, 100}) {
        for (std::int64_t d = 0; d < 46000; d += block) {
            const auto n = static_cast<std::size_t>(block);
            std::vector<float> wl(n, 0.0f), wr(n, 0.0f);
            // Filling the unset pair with NaN catches a frame that is skipped, or added to instead
            // of written: it stays NaN, and its bits cannot match those of wl.
            std::vector<float> gl(n, std::numeric_limits<float>::quiet_NaN()), gr = gl;
            engine::render_clips(p, clips, d, n, wl.data(), wr.data());
            engine::render_clips(p, clips, d, n, gl.data(), gr.data(), {}, true);
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(bits(gl[i]), bits(wl[i])) << "frame " << d + static_cast<std::int64_t>(i);
                ASSERT_EQ(bits(gr[i]), bits(wr[i])) << "frame " << d + static_cast<std::int64_t>(i);
            }
        }
        // Without clips there is nothing to write from, yet the 7s must be replaced by zeros; an
        // early return on an empty list would leave them standing.
        std::vector<float> gl(block, 7.0f), gr = gl;
        engine::render_clips(p, {}, 0, static_cast<std::size_t>(block), gl.data(), gr.data(), {}, true);
        EXPECT_EQ(gl, std::vector<float>(block, 0.0f));
        EXPECT_EQ(gr, std::vector<float>(block, 0.0f));
    }
}

// A block that one clip plays at its level throughout is found without
// being written, and holds what the clips write into a pair that holds
// nothing yet: 0 + level * its samples. Blocks with a fade, a crossfade, a
// second clip, an envelope, takes, samples read from a file in place or the
// source's edges in them are not such blocks.
TEST_F(ClipPlay, PlainBlocksHoldWhatTheClipsWriteIntoSilence) {
    const std::uint64_t src = tone(200000), other = tone(50000), mono = audio({std::vector<float>(30000, 0.5f)});
    // two bytes past the last frame: a sample is read as one four-byte word
    auto bytes = std::make_shared<std::vector<unsigned char>>(30000 * 4 + 2, 0x11);
    // The Pcm points at raw bytes and keep shares ownership of them, so they live as long as the
    // Pcm does. A frame takes 2 channels of 2 bytes each, hence the stride of 4.
    auto pcm = std::make_shared<model::Pcm>();
    pcm->data = bytes->data();
    pcm->keep = bytes;
    pcm->frames = 30000;
    pcm->channels = 2;
    pcm->stride = 4;
    pcm->format = model::Pcm::Format::s16;
    const std::uint64_t file =
        p.add_source("f.wav", std::make_shared<const model::Audio>(model::Audio::in_place("f", std::move(pcm))));
    model::Clip takes = clip(src, 160000, 8000);
    takes.takes = {{src, 0, "1"}, {other, 0, "2"}};
    takes.comp = {{takes::comp_start, 0}, {163000, 1}};
    model::Clip env = clip(src, 120000, 10000);
    env.env = {{0, -6.0f}, {20000, -6.0f}};
    // A joint into a clip whose source is not loaded: the first clip fades
    // out over the joint's crossfade [178976, 181024) with nothing else
    // sounding.
    model::Clip unloaded = clip(999999, 180000, 5000, 3000);
    unloaded.xfade = 2048;
    // The clips run without a gap from 0 to 130000; the takes lie from 160000 to 168000 and the
    // last pair starts at 175000. The third clip starts at source frame 195000 of 200000 and so
    // runs dry at 55000, halfway through.
    std::vector<model::Clip> clips{clip(src, 0, 30000, 5000),     clip(other, 30000, 20000, 2000),
                                   clip(src, 50000, 10000, 195000), clip(mono, 60000, 20000),
                                   clip(file, 80000, 20000),        clip(src, 100000, 20000, -700),
                                   env,                             takes,
                                   clip(src, 175000, 5000),         unloaded};
    clips[0].fade_in = 3000;
    clips[0].gain_db = -3.0f;
    clips[1].gain_db = 4.0f;
    engine::FadeCurves curves;
    const auto prep = engine::prepare_clips(p, clips, &curves);
    for (const std::int64_t block : {512, 96}) {
        std::int64_t found = 0;
        for (std::int64_t d = 0; d < 188000; d += block) {
            const auto n = static_cast<std::size_t>(block);
            const auto plain = engine::plain_block(p, clips, d, n, prep);
            ASSERT_EQ(plain.has_value(), engine::plain_block(p, clips, d, n).has_value()) << "frame " << d;
            std::vector<float> gl(n, std::numeric_limits<float>::quiet_NaN()), gr = gl;
            const bool wrote = engine::render_clips(p, clips, d, n, gl.data(), gr.data(), prep, true, true);
            if (!plain) continue;
            ++found;
            ASSERT_TRUE(wrote) << "frame " << d;
            for (std::size_t i = 0; i < n; ++i) {
                // The leading 0.0f + matters for the bits: a product of -0.0 becomes +0.0 when
                // added to silence, as it does in the rendered pair.
                ASSERT_EQ(bits(gl[i]), bits(0.0f + plain->level * plain->l[i])) << "frame " << d + std::int64_t(i);
                ASSERT_EQ(bits(gr[i]), bits(0.0f + plain->level * plain->r[i])) << "frame " << d + std::int64_t(i);
            }
        }
        // Most blocks of the plain clips are such blocks.
        EXPECT_GT(found, 70000 / block);
        const auto at = [&](std::int64_t d) {
            return engine::plain_block(p, clips, d, static_cast<std::size_t>(block), prep).has_value();
        };
        EXPECT_TRUE(at(10000));
        EXPECT_TRUE(at(70000));                // a mono source
        EXPECT_FALSE(at(0));                   // the fade in
        EXPECT_FALSE(at(30000 - block / 2));   // a joint: its crossfade, two clips
        // The crossfade covers 178976 to 181024. This block starts at 179232 and lies inside it
        // for both sizes; the one at 178464 further down ends, with 512 frames, exactly where the
        // crossfade begins and so is still plain.
        EXPECT_FALSE(at(180000 - 768));        // the joint's crossfade alone
        EXPECT_FALSE(at(55000 - block / 2));   // the source runs out before the clip ends
        EXPECT_FALSE(at(60000 - block / 2));   // one clip ends and the next begins
        EXPECT_TRUE(at(180000 - 1536));        // before the crossfade
        EXPECT_FALSE(at(90000));               // samples read in place from a file
        EXPECT_FALSE(at(100000 + 700 - 8));    // the source begins inside the block
        EXPECT_FALSE(at(125000));              // an envelope
        EXPECT_FALSE(at(164000));              // takes
        EXPECT_FALSE(at(190000));              // no clip
    }
}

TEST_F(ClipPlay, JointNeedsTouchingPlainAudioClips) {
    const std::uint64_t src = dc(40000);
    // b starts at the source frame where a stops, with equal settings, so the unchanged pair plays
    // on without a crossfade. The cases below change copies of the two.
    const model::Clip a = clip(src, 0, 10000, 0);
    const model::Clip b = clip(src, 10000, 10000, 10000);
    ASSERT_EQ(engine::joint(p, a, b), (Joint{0, 0}));

    struct Case {
        const char* what;
        std::function<void(model::Clip& a, model::Clip& b)> change;
        std::optional<Joint> want;
    };
    const warp::Warp shared_warp{
        120.0, 120.0, std::make_shared<const std::vector<std::int64_t>>(std::vector<std::int64_t>{0}), nullptr};
    // std::nullopt is due where the clips do not touch, or one is muted or not plain audio, and
    // Joint{240, 240} where they touch but would not sound as one. An asked length applies even to
    // a seamless cut. Warped clips join only if they run on seamlessly; otherwise they get no
    // crossfade.
    const Case cases[] = {
        {"gap", [](model::Clip&, model::Clip& b) { b.start += 1; }, std::nullopt},
        {"overlap", [](model::Clip&, model::Clip& b) { b.start -= 1; }, std::nullopt},
        {"A muted", [](model::Clip& a, model::Clip&) { a.muted = true; }, std::nullopt},
        {"B muted", [](model::Clip&, model::Clip& b) { b.muted = true; }, std::nullopt},
        {"B is MIDI",
         [](model::Clip&, model::Clip& b) { b.notes = std::make_shared<const std::vector<midi::Note>>(); },
         std::nullopt},
        {"A has takes", [](model::Clip& a, model::Clip&) { a.takes = {takes::Take{a.source, 0, "1"}}; },
         std::nullopt},
        {"offsets not contiguous", [](model::Clip&, model::Clip& b) { b.offset += 1; }, Joint{240, 240}},
        {"other gain", [](model::Clip&, model::Clip& b) { b.gain_db = -1.0f; }, Joint{240, 240}},
        {"other envelope", [](model::Clip&, model::Clip& b) { b.env = {{0, -3.0f}}; }, Joint{240, 240}},
        {"other stretch", [](model::Clip& a, model::Clip&) { a.stretch = 1.5; }, Joint{240, 240}},
        {"asked crossfade", [](model::Clip&, model::Clip& b) { b.xfade = 100; }, Joint{50, 50}},
        {"equal warps", [&](model::Clip& a, model::Clip& b) { a.warp = b.warp = shared_warp; }, Joint{0, 0}},
        {"warp on one", [&](model::Clip&, model::Clip& b) { b.warp = shared_warp; }, std::nullopt},
        {"equal warps, other gain",
         [&](model::Clip& a, model::Clip& b) {
             a.warp = b.warp = shared_warp;
             b.gain_db = -1.0f;
         },
         std::nullopt},
    };
    for (const Case& k : cases) {
        model::Clip x = a, y = b;
        k.change(x, y);
        EXPECT_EQ(engine::joint(p, x, y), k.want) << k.what;
    }
}

TEST_F(ClipPlay, ClipsShorterThanTwoFramesGetNoCrossfade) {
    const model::Clip a = clip(dc(20000), 0, 1, 5000);
    const model::Clip b = clip(dc(20000), 1, 10000, 5000);
    EXPECT_EQ(engine::joint(p, a, b), std::nullopt);
    // In the first pair a has one frame, here b has. The offsets leave thousands of source frames
    // to spare, so the clip length alone is what forbids the crossfade.
    EXPECT_EQ(engine::joint(p, clip(dc(20000), -10000, 10000, 5000), clip(dc(20000), 0, 1, 5000)), std::nullopt);
}

struct XfadeCase {
    std::int64_t a_frames, b_offset;
    // Both ends are inclusive, and they leave out the crossfade's first frame, where the incoming
    // clip is still at 0.
    std::int64_t first_mixed, last_mixed;  // frames where both clips sound
};

class ClipCrossfade : public ClipPlay, public ::testing::WithParamInterface<XfadeCase> {};

TEST_P(ClipCrossfade, EqualPowerOverTheJoint) {
    const auto [a_frames, b_offset, first, last] = GetParam();
    // A on the left only, B on the right only.
    const model::Clip a = clip(dc(a_frames, 1.0f, 0.0f), 0, 10000);
    const model::Clip b = clip(dc(30000, 0.0f, 1.0f), 10000, 10000, b_offset);
    const Stereo o = play(p, {a, b}, 0, 20000);
    // Starts past the default fade in of 48 frames; the last loop stops 48 frames short of the end
    // to keep clear of the fade out.
    for (std::int64_t j = 48; j < first; ++j) {
        ASSERT_EQ(o.l[j], 1.0f) << j;
        ASSERT_EQ(o.r[j], 0.0f) << j;
    }
    // With 240 frames on each side the crossfade covers 9760 to 10240. Frame 9760 still has levels
    // 1 and 0, so both clips sound from 9761 to 10239. Equal power means that the squares of the
    // two levels add up to 1, which makes both about 0.707 in the middle.
    for (std::int64_t j = first; j <= last; ++j) {
        ASSERT_GT(o.l[j], 0.0f) << j;
        ASSERT_GT(o.r[j], 0.0f) << j;
        ASSERT_LT(o.l[j], o.l[j - 1]) << j;
        ASSERT_GT(o.r[j], o.r[j - 1]) << j;
        ASSERT_NEAR(o.l[j] * o.l[j] + o.r[j] * o.r[j], 1.0f, 1e-5) << j;
    }
    for (std::int64_t j = last + 1; j < 20000 - 48; ++j) {
        ASSERT_EQ(o.l[j], 0.0f) << j;
        ASSERT_EQ(o.r[j], 1.0f) << j;
    }
    // The same whatever the block boundaries, including blocks that start at
    // A's end while its tail still sounds.
    for (std::int64_t block : {1, 100, 250, 4096}) {
        const Stereo again = play(p, {a, b}, 0, 20000, block);
        ASSERT_EQ(again.l, o.l) << block;
        ASSERT_EQ(again.r, o.r) << block;
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, ClipCrossfade,
                         ::testing::Values(XfadeCase{11000, 1000, 9761, 10239},   // 240 + 240
                                           XfadeCase{11000, 0, 10001, 10479},     // after the boundary
                                           XfadeCase{10000, 1000, 9521, 9999}));  // before it

// ---------------------------------------------------------------- takes

struct CompCase {
    std::uint32_t rate;
    std::int64_t first_mixed, last_mixed;  // content positions
};

class ClipComp : public ClipPlay, public ::testing::WithParamInterface<CompCase> {};

TEST_P(ClipComp, SwitchingTakesCrossfadesOverFiveMilliseconds) {
    const auto [rate, first, last] = GetParam();
    // The crossfade's length follows this rate: 5 ms are 240 frames at 48000, 480 at 96000 and,
    // rounded down from 220.5, 220 at 44100, which gives 9890 to 10110 around the switch.
    p.sample_rate = rate;
    const std::uint64_t t0 = dc(40000, 1.0f, 0.0f), t1 = dc(40000, 0.0f, 1.0f);
    // The clip shows content 3000 to 23000, so the switch at content position 10000 comes out at
    // index 7000. Segments of comp are placed in content positions, not on the timeline.
    model::Clip c = clip(t0, 1000, 20000, 3000);
    c.takes = {{t0, 0, "1"}, {t1, 0, "2"}};
    c.comp = {{takes::comp_start, 0}, {10000, 1}};
    const Stereo o = play(p, {c}, 1000, 20000);
    const auto at = [](std::int64_t w) { return static_cast<std::size_t>(w - 3000); };  // content -> output index

    for (std::int64_t w = 3100; w < first; ++w) ASSERT_EQ(o.l[at(w)], 1.0f) << w;
    for (std::int64_t w = 3100; w < first; ++w) ASSERT_EQ(o.r[at(w)], 0.0f) << w;
    for (std::int64_t w = first; w <= last; ++w) {
        ASSERT_GT(o.r[at(w)], 0.0f) << w;
        ASSERT_GT(o.l[at(w)], 0.0f) << w;
        ASSERT_LT(o.l[at(w)], o.l[at(w - 1)]) << "the earlier take fades out, " << w;
        ASSERT_NEAR(o.l[at(w)] * o.l[at(w)] + o.r[at(w)] * o.r[at(w)], 1.0f, 1e-5) << w;
    }
    for (std::int64_t w = last + 1; w < 22900; ++w) ASSERT_EQ(o.l[at(w)], 0.0f) << w;
    for (std::int64_t w = last + 1; w < 22900; ++w) ASSERT_EQ(o.r[at(w)], 1.0f) << w;
    // The edges get the default fades.
    EXPECT_NEAR(fade_length(o.l[1]), 48.0, 0.05);
    // The edge fade stays at 48 frames at each of the three rates, unlike the switch between
    // takes.
    EXPECT_NEAR(fade_length(o.r[19998]), 48.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Rates, ClipComp,
                         ::testing::Values(CompCase{48000, 9881, 10119}, CompCase{44100, 9891, 10109},
                                           CompCase{96000, 9761, 10239}));

TEST_F(ClipPlay, TakesPlayRawAndSilenceWhatTheyLack) {
    const std::uint64_t t0 = dc(40000, 1.0f, 0.0f), t1 = dc(40000, 0.0f, 1.0f);
    model::Clip base = clip(t0, 0, 20000);
    base.takes = {{t0, 0, "1"}, {t1, 0, "2"}};
    base.comp = {{takes::comp_start, 0}, {10000, 1}};
    const Stereo plain = play(p, {base}, 0, 20000);

    // Envelope, warp and crossfade settings belong to plain clips only.
    model::Clip dressed = base;
    dressed.env = {{0, -60.0f}};
    dressed.warp = warp::Warp{120.0, 60.0,
                              std::make_shared<const std::vector<std::int64_t>>(std::vector<std::int64_t>{5000}),
                              nullptr};
    dressed.xfade = 300;
    const Stereo d = play(p, {dressed}, 0, 20000);
    EXPECT_EQ(d.l, plain.l);
    EXPECT_EQ(d.r, plain.r);

    struct Case {
        const char* what;
        void (*change)(model::Clip&);
        float after_l, after_r;  // level past the switch
        float before_l;          // level well before it
    };
    // The switch is at 10000, index 5000 lies before it and 12000 after. A take placed at -39000
    // with 40000 frames ends at 1000, so nothing is left of it at 12000; one placed at 30000
    // starts after the clip's end. Before a first segment at 15000, the take of that segment plays
    // already. A take that is missing gives silence, with no other take in its place.
    const Case cases[] = {
        {"switch to the same take", [](model::Clip& c) { c.comp[1].take = 0; }, 1.0f, 0.0f, 1.0f},
        {"no comp plays take 0", [](model::Clip& c) { c.comp.clear(); }, 1.0f, 0.0f, 1.0f},
        {"before the first segment", [](model::Clip& c) { c.comp = {{15000, 1}}; }, 0.0f, 1.0f, 0.0f},
        {"take that does not exist", [](model::Clip& c) { c.comp[1].take = 5; }, 0.0f, 0.0f, 1.0f},
        {"take without audio", [](model::Clip& c) { c.takes[1].source = 999; }, 0.0f, 0.0f, 1.0f},
        {"take recorded later", [](model::Clip& c) { c.takes[1].at = 30000; }, 0.0f, 0.0f, 1.0f},
        {"take ending early", [](model::Clip& c) { c.takes[1].at = -39000; }, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& k : cases) {
        model::Clip c = base;
        k.change(c);
        const Stereo o = play(p, {c}, 0, 20000);
        EXPECT_EQ(o.l[12000], k.after_l) << k.what;
        EXPECT_EQ(o.r[12000], k.after_r) << k.what;
        EXPECT_EQ(o.l[5000], k.before_l) << k.what;
    }

    // A boundary between segments of one take is no boundary at all.
    model::Clip same = base;
    // Only 10100 changes the take: its crossfade of 240 frames covers 9980 to 10220, between the
    // two loops. The segment starts at 10000 and 11100 keep the take and so must leave the level
    // at 1.
    same.comp = {{takes::comp_start, 0}, {10000, 0}, {10100, 1}, {10100 + 1000, 1}};
    const Stereo o = play(p, {same}, 0, 20000);
    for (std::int64_t j = 100; j < 9900; ++j) ASSERT_EQ(o.l[j], 1.0f) << j;
    for (std::int64_t j = 10300; j < 19900; ++j) ASSERT_EQ(o.r[j], 1.0f) << j;
}

TEST_F(ClipPlay, MissingDecodedAudioSilencesTakes) {
    const std::uint64_t t0 = dc(40000);
    model::Clip c = clip(t0, 0, 20000);
    c.takes = {{t0, 0, "1"}};
    p.decoded_audio.clear();
    const Stereo o = play(p, {c}, 0, 20000);
    EXPECT_EQ(*std::max_element(o.l.begin(), o.l.end()), 0.0f);
}

// ---------------------------------------------------------------- gain and envelope

struct GainCase {
    float db;
    float level;
};

class ClipGain : public ClipPlay, public ::testing::WithParamInterface<GainCase> {};

TEST_P(ClipGain, ClipGainScalesAudioAndTakes) {
    const auto [db, level] = GetParam();
    const std::uint64_t src = dc(10000, 0.5f, -0.5f);
    model::Clip a = clip(src, 0, 5000);
    a.gain_db = db;
    model::Clip t = clip(src, 5000, 5000);
    t.gain_db = db;
    t.takes = {{src, 0, "1"}};
    const Stereo o = play(p, {a, t}, 0, 10000);
    const float tol = 1e-5f * std::max(0.01f, level);
    EXPECT_NEAR(o.l[2500], 0.5f * level, tol);
    EXPECT_NEAR(o.r[2500], -0.5f * level, tol);
    EXPECT_NEAR(o.l[7500], 0.5f * level, tol) << "a clip with takes";
    EXPECT_NEAR(o.r[7500], -0.5f * level, tol) << "a clip with takes";
}

// The level is 10^(dB / 20) down to a floor: -47.9 dB still gives 0.00403, while -48 dB and below
// give 0 instead of the 0.00398 that the formula would yield at -48.
INSTANTIATE_TEST_SUITE_P(Levels, ClipGain,
                         ::testing::Values(GainCase{0.0f, 1.0f}, GainCase{-6.0206f, 0.5f}, GainCase{-20.0f, 0.1f},
                                           GainCase{6.0206f, 2.0f}, GainCase{-47.9f, 0.00402717f},
                                           GainCase{-48.0f, 0.0f}, GainCase{-90.0f, 0.0f}));

TEST_F(ClipPlay, EnvelopeFollowsTheSourcePosition) {
    model::Clip c = clip(dc(60000), 0, 40000, 1000);
    // Points are source positions, so with the offset of 1000 timeline frame 0 stands at the first
    // point. Frame 500 is source frame 1500, halfway from 0 to -20 dB: -10 dB, a level of 0.316.
    // Between points the line runs in decibels, not in level.
    c.env = {{1000, 0.0f}, {2000, -20.0f}, {3000, -47.0f}, {4000, -48.0f}, {5000, -60.0f}};
    const Stereo o = play(p, {c}, 0, 40000);
    struct At {
        std::int64_t j;
        float level;
    };
    // Frame 3000 is the -48 dB point and silent. Frame 2997, checked below, reads source frame
    // 3997 at -47.997 dB, which is still above the floor.
    for (const At& k : {At{100, 0.794328f}, At{500, 0.316228f}, At{1000, 0.1f}, At{2000, 0.0044668f}, At{3000, 0.0f},
                        At{3500, 0.0f}, At{20000, 0.0f}})
        EXPECT_NEAR(o.l[k.j], k.level, 1e-5) << k.j;
    // Just above the floor an envelope still sounds.
    EXPECT_GT(o.l[2997], 0.0f);
}

// ---------------------------------------------------------------- warp, edges of the source

TEST_F(ClipPlay, WarpedClipLeavesGapsAndFadesSlices) {
    const std::uint64_t src = dc(20000);
    model::Clip c = clip(src, 0, 10000);
    // Slice 1 is pushed 1000 frames later: a gap follows slice 0.
    c.warp = warp::Warp{120.0, 120.0,
                        std::make_shared<const std::vector<std::int64_t>>(std::vector<std::int64_t>{0, 1000, 5000}),
                        std::make_shared<const std::vector<std::int64_t>>(std::vector<std::int64_t>{0, 2000, 6000})};
    // The envelope falls by 10 dB per 1000 source frames. Source frame 1000, the start of slice 1,
    // plays at 2000, so the level there is -10 dB and not the -20 dB that its place in the clip
    // would give.
    c.env = {{0, 0.0f}, {4000, -40.0f}};
    const Stereo o = play(p, {c}, 0, 10000);
    for (std::int64_t j = 1000; j < 2000; ++j) ASSERT_EQ(o.l[j], 0.0f) << j;
    // The envelope is read at the source frame: content 2500 plays source 1500 (-15 dB).
    EXPECT_NEAR(o.l[2500], std::pow(10.0f, -15.0f / 20.0f), 1e-5);
    // The slice's last frame is at 1/192 of its level and the first frame of the next at 1/25, so
    // slice fades do not touch zero here as the edge fades of a clip do: 0.3166 / 192 = 0.00165 at
    // this frame and 0.3162 / 25 = 0.01265 at 2000.
    EXPECT_NEAR(o.l[999], std::pow(10.0f, -10.0f / 20.0f * 999.0f / 1000.0f) / 192.0f, 1e-5) << "end of slice 0";
    EXPECT_NEAR(o.l[2000], std::pow(10.0f, -10.0f / 20.0f) / 25.0f, 1e-5) << "start of slice 1";
}

TEST_F(ClipPlay, SilentWhereTheAudioIsMissing) {
    const std::uint64_t mono = audio({std::vector<float>(1000, 0.25f)});
    struct Case {
        const char* what;
        model::Clip c;
        std::int64_t silent_from, silent_to;  // frames silenced in [0, 4000)
    };
    const Case cases[] = {
        {"no such source", clip(12345, 0, 4000), 0, 4000},
        {"clip runs past its source", clip(mono, 0, 4000), 1000, 4000},
        {"offset past its source", clip(mono, 0, 4000, 5000), 0, 4000},
        {"negative offset", clip(mono, 0, 4000, -500), 0, 500},
    };
    for (const Case& k : cases) {
        const Stereo o = play(p, {k.c}, 0, 4000);
        for (std::int64_t j = 0; j < 4000; ++j) {
            // With the offset of -500 the source starts 500 frames into the clip and must be at
            // full level at once, as the edge fade belongs to the clip's start. The bounds 100 and
            // 900 keep the other checks clear of that fade and of the end of the 1000-frame
            // source.
            if (j >= k.silent_from && j < k.silent_to) {
                ASSERT_EQ(o.l[j], 0.0f) << k.what << " " << j;
            } else if (j > 100 && j < 900 + std::max<std::int64_t>(0, -k.c.offset)) {
                ASSERT_EQ(o.l[j], 0.25f) << k.what << " " << j;
                ASSERT_EQ(o.r[j], 0.25f) << "mono plays on both sides: " << k.what << " " << j;
            }
        }
    }
}

TEST_F(ClipPlay, AddsIntoTheBuffersAndSkipsMutedAndMidiClips) {
    const std::uint64_t src = dc(10000, 0.5f, 0.5f);
    model::Clip muted = clip(src, 0, 1000);
    muted.muted = true;
    model::Clip midi = clip(src, 1000, 1000);
    // The clip has a source with audio as well, but a clip with notes counts as MIDI and must add
    // none of it.
    midi.notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>{{60, 100, 0, 500}});
    const model::Clip plain = clip(src, 2000, 1000);
    std::vector<float> l(3000, 0.25f), r(3000, 0.25f);
    const std::vector<model::Clip> clips{muted, midi, plain};
    for (std::int64_t d = 0; d < 3000; d += 512)
        engine::render_clips(p, clips, d, static_cast<std::size_t>(std::min<std::int64_t>(512, 3000 - d)),
                             l.data() + d, r.data() + d);
    for (std::int64_t j = 0; j < 2000; ++j) ASSERT_EQ(l[j], 0.25f) << j;
    EXPECT_EQ(l[2500], 0.75f);
    EXPECT_EQ(r[2500], 0.75f);
}

TEST_F(ClipPlay, SpanRendersGivenClipsUnmutedAndInOrder) {
    const std::uint64_t src = tone(30000);
    model::Clip a = clip(src, 0, 6000);
    model::Clip b = clip(src, 6000, 7000, 6000);
    b.muted = true;
    model::Clip far = clip(dc(1000), 50000, 1000);
    model::Clip b_on = b;
    b_on.muted = false;
    const Stereo want = play(p, {a, b_on}, 500, 10000);

    // The clips come in the order b, far, a, with b muted, while want was rendered from a sorted,
    // unmuted pair. Source frames run on from a to b, so an exact match also needs the joint
    // between them to be found whatever the order given.
    const auto [l, r] = engine::render_clips_span(p, std::vector<model::Clip>{b, far, a}, 500, 10000);
    ASSERT_EQ(l.size(), 10000u);
    ASSERT_EQ(r.size(), 10000u);
    EXPECT_EQ(l, want.l);
    EXPECT_EQ(r, want.r);
    EXPECT_NE(*std::max_element(l.begin() + 6000, l.end()), 0.0f) << "the muted clip sounds";

    const auto [el, er] = engine::render_clips_span(p, std::vector<model::Clip>{a}, 0, 0);
    EXPECT_TRUE(el.empty() && er.empty());
    const auto [nl, nr] = engine::render_clips_span(p, std::vector<model::Clip>{a}, 0, -5);
    EXPECT_TRUE(nl.empty() && nr.empty());
}

TEST_F(ClipPlay, ExtremePositionsStayInsideTheBlock) {
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t small = std::numeric_limits<std::int64_t>::min();
    const std::uint64_t src = dc(1000);
    // Sums of these values do not fit into 64 bits: the last clip alone would end at big - 100 +
    // big. Signed overflow is undefined in C++, so positions cannot simply be added up while
    // rendering.
    std::vector<model::Clip> clips{clip(src, small, big, small), clip(src, -100, 200, big), clip(src, 100, 1000, -5),
                                   clip(src, big - 100, big, 3)};
    clips[1].env = {{small, 0.0f}, {big, -10.0f}};
    clips[2].fade_in = big;
    clips[2].fade_out = small;
    midi::Note n;
    n.start = big;
    n.len = big;
    clips.push_back(clips.back());
    clips.back().start = big;
    clips.back().notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>{n, n});
    clips.back().cc = {{small, 1, 0.0f}, {big, 1, 1.0f}, {small, 128, 0.0f}};
    // big - 512 is the last position whose block ends within range, while big - 100 + 512 does not
    // fit. The samples need only be finite and the event offsets inside the block; no particular
    // sound is expected.
    for (std::int64_t pos : {small, small + 1000, std::int64_t{-256}, std::int64_t{0}, big - 512, big - 100}) {
        std::vector<float> l(512), r(512);
        engine::render_clips(p, clips, pos, 512, l.data(), r.data());
        for (float v : l) EXPECT_TRUE(std::isfinite(v));
        midi::EvList list(64);
        engine::midi_clip_events(clips, pos, 512, list);
        for (const midi::Ev& e : list) EXPECT_LT(e.offset, 512u);
    }
}

// ---------------------------------------------------------------- MIDI events

struct Timed {
    std::int64_t at;  // timeline frame
    midi::Ev ev;
};

// Collects the events of [from, to) block by block, with their timeline frames.
std::vector<Timed> events(const std::vector<model::Clip>& clips, std::int64_t from, std::int64_t to,
                          std::int64_t block = 512) {
    std::vector<Timed> all;
    midi::EvList list(1024);
    for (std::int64_t pos = from; pos < to; pos += block) {
        const std::int64_t n = std::min(block, to - pos);
        // The list is used again for each block, so without clear() the events of earlier blocks
        // would be collected twice, with wrong frames.
        list.clear();
        engine::midi_clip_events(clips, pos, static_cast<std::size_t>(n), list);
        for (const midi::Ev& e : list) {
            EXPECT_LT(e.offset, static_cast<std::uint64_t>(n));
            all.push_back({pos + static_cast<std::int64_t>(e.offset), e});
        }
    }
    return all;
}

model::Clip midi_clip(std::int64_t start, std::int64_t len, std::int64_t offset, std::vector<midi::Note> notes) {
    model::Clip c;
    c.start = start;
    c.len = len;
    c.offset = offset;
    // notes is set even when the list is empty, because the pointer is what makes a clip MIDI;
    // that lets tests build clips with controller points alone.
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    return c;
}

// The order of arguments differs from midi::Note itself, where the velocity comes second: note(60,
// 100, 5000) starts at 100, while midi::Note{60, 100, 0, 500} has velocity 100.
midi::Note note(std::uint8_t pitch, std::int64_t start, std::int64_t len, std::uint8_t vel = 100) {
    midi::Note n;
    n.pitch = pitch;
    n.vel = vel;
    n.start = start;
    n.len = len;
    return n;
}

TEST(MidiClipEvents, NotesInsideTheClipPlayOnceAndEndAtTheClipEnd) {
    // Content origin 500: the clip shows content 500..4500.
    const model::Clip c = midi_clip(1000, 4000, 500,
                                    {note(60, 400, 1000),    // starts before the visible start: never sounds
                                     note(61, 500, 100),     // at the clip's first frame
                                     note(62, 600, 10000),   // held past the clip's end
                                     note(63, 1000, 0, 0),   // no length
                                     note(64, 1700, 300, 0), // velocity 0 sounds at 1
                                     note(65, 2000, 100),    // off where the next note starts
                                     note(65, 2100, 100),
                                     note(66, 4500, 100)});  // past the clip
    // Content position c plays at 1000 + c - 500. So the note at 600 starts at 1100, and its end
    // at 10600 is cut to the clip's end at 5000. The note at 4500 falls on 5000, which is no
    // longer part of the clip.
    const std::vector<Timed> got = events({c}, 0, 8000);
    struct Want {
        std::int64_t at;
        std::uint8_t kind, pitch, vel;
    };
    const std::vector<Want> want{{1000, midi::NOTE_ON, 61, 100},  {1100, midi::NOTE_ON, 62, 100},
                                 {1100, midi::NOTE_OFF, 61, 0},   {2200, midi::NOTE_ON, 64, 1},
                                 {2500, midi::NOTE_ON, 65, 100},  {2500, midi::NOTE_OFF, 64, 0},
                                 {2600, midi::NOTE_OFF, 65, 0},   {2600, midi::NOTE_ON, 65, 100},
                                 {2700, midi::NOTE_OFF, 65, 0},   {5000, midi::NOTE_OFF, 62, 0}};
    // The sizes have to match first: the loop below only looks for what is wanted, so a surplus
    // event would go unseen without this.
    ASSERT_EQ(got.size(), want.size());
    // Within a block the order is the caller's business: compare as sets.
    for (const Want& w : want) {
        const bool found = std::any_of(got.begin(), got.end(), [&](const Timed& t) {
            return t.at == w.at && t.ev.kind == w.kind && t.ev.d1 == w.pitch && t.ev.d2 == w.vel;
        });
        EXPECT_TRUE(found) << "kind " << int(w.kind) << " pitch " << int(w.pitch) << " at " << w.at;
    }
    // The same whatever the block size.
    for (std::int64_t block : {1, 64, 100, 4096}) EXPECT_EQ(events({c}, 0, 8000, block).size(), want.size()) << block;
}

TEST(MidiClipEvents, NoteCutAtAClipEndingWithABlockStillEnds) {
    // The clip ends at 1024; its note would go on to 5100.
    const model::Clip c = midi_clip(0, 1024, 0, {note(60, 100, 5000), note(61, 1023, 10)});
    // With each of these sizes a block ends at 1024, so frame 1024 belongs to the next one, which
    // the clip no longer reaches. The note-offs are still due there, so that block has to look
    // back at clips that end at its start.
    for (std::int64_t block : {1, 512, 1024, 256}) {
        const std::vector<Timed> got = events({c}, 0, 4096, block);
        int on = 0, off = 0;
        for (const Timed& t : got) {
            if (t.ev.kind == midi::NOTE_ON) ++on;
            if (t.ev.kind == midi::NOTE_OFF) {
                ++off;
                EXPECT_EQ(t.at, 1024) << "block " << block;
            }
        }
        EXPECT_EQ(on, 2) << "block " << block;
        EXPECT_EQ(off, 2) << "block " << block;
    }
}

TEST(MidiClipEvents, MutedAudioAndDistantClipsGiveNothing) {
    model::Clip muted = midi_clip(0, 4000, 0, {note(60, 0, 100)});
    muted.muted = true;
    muted.cc = {{0, 7, 0.5f}};
    model::Clip audio;
    audio.start = 4000;
    audio.len = 4000;
    // Controller points on a clip without notes must not be sent, since that clip is audio.
    audio.cc = {{0, 7, 0.5f}};
    const model::Clip later = midi_clip(20000, 100, 0, {note(60, 0, 50)});
    EXPECT_TRUE(events({muted, audio, later}, 0, 10000).empty());
    EXPECT_EQ(events({muted, audio, later}, 0, 21000).size(), 2u);
}

TEST(MidiClipEvents, ControllerRampSendsOneValuePerBlock) {
    model::Clip c = midi_clip(0, 96000, 0, {});
    c.cc = {{0, 7, 0.0f}, {48000, 7, 1.0f}};
    std::vector<Timed> got = events({c}, 0, 96000);
    // Ordering inside a block is the caller's.
    std::stable_sort(got.begin(), got.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
    std::int64_t last_at = -1;
    int last_value = -1;
    for (const Timed& t : got) {
        ASSERT_EQ(t.ev.kind, midi::CONTROLLER);
        ASSERT_EQ(t.ev.d1, 7);
        ASSERT_GT(t.at, last_at) << "one value per block";
        ASSERT_GE(t.ev.d2, last_value);
        last_at = t.at;
        last_value = t.ev.d2;
        if (t.at < 48000) {
            EXPECT_EQ(t.at % 512, 0) << "at the block start";
            EXPECT_NEAR(t.ev.d2, 127.0 * static_cast<double>(t.at) / 48000.0, 0.5) << t.at;
        }
    }
    // One per block up to the second point, the second point itself, then nothing.
    const std::int64_t blocks_before = (48000 + 511) / 512;
    // (48000 + 511) / 512 = 94 blocks start before the second point, which makes 95 events with
    // the point itself. The last of these blocks starts at 47616 and sends both its own value and
    // the point at 48000.
    EXPECT_EQ(got.size(), static_cast<std::size_t>(blocks_before + 1));
    EXPECT_EQ(got.front().at, 0);
    EXPECT_EQ(got.front().ev.d2, 0);
    EXPECT_EQ(got.back().at, 48000);
    EXPECT_EQ(got.back().ev.d2, 127);
}

TEST(MidiClipEvents, PointsOutsideTheClipStillShapeTheRamp) {
    // The points lie before and after what the clip shows; the clip plays the
    // ramp between them from its first block.
    model::Clip c = midi_clip(10000, 1024, 5000, {});
    c.cc = {{0, 1, 0.0f}, {10000, 1, 1.0f}, {0, 3, 0.2f}, {10000, 3, 0.2f + 1e-7f}, {9000, 4, 0.5f}};
    // The clip shows content 5000 to 6024. Controller 1 is halfway up at 5000; the second block
    // starts at 5512, and 0.5512 * 127 = 70.002 gives 70.
    const std::vector<Timed> got = events({c}, 10000, 10000 + 1024);
    ASSERT_EQ(got.size(), 2u) << "controller 1 ramps; 3 hardly changes; 4 has no point before the clip";
    EXPECT_EQ(got[0].at, 10000);
    EXPECT_EQ(got[0].ev.d1, 1);
    EXPECT_EQ(got[0].ev.d2, 64);  // 0.5 * 127 = 63.5, halves away from zero
    EXPECT_EQ(got[1].at, 10512);
    EXPECT_EQ(got[1].ev.d2, 70);
}

TEST(MidiClipEvents, ControllerValuesAndPitchBendScale) {
    struct Case {
        std::uint8_t ctl;
        float v;
        std::uint8_t kind, d2;
        float value;
    };
    // Controllers are clamped to 0 to 1 and scaled by 127: 0.1 gives 12.7, sent as 13. Number 128
    // lies past the controllers and stands for pitch bend, clamped to -1 to 1 and doubled, so
    // -0.25 gives -0.5. NaN becomes 0, no bend.
    const Case cases[] = {
        {7, 0.5f, midi::CONTROLLER, 64, 0.0f},     {7, 0.0f, midi::CONTROLLER, 0, 0.0f},
        {7, 1.0f, midi::CONTROLLER, 127, 0.0f},    {7, 1.7f, midi::CONTROLLER, 127, 0.0f},
        {7, -0.3f, midi::CONTROLLER, 0, 0.0f},     {64, 0.1f, midi::CONTROLLER, 13, 0.0f},
        {128, 0.5f, midi::PITCH_BEND, 0, 1.0f},    {128, -1.0f, midi::PITCH_BEND, 0, -2.0f},
        {128, 1.4f, midi::PITCH_BEND, 0, 2.0f},    {128, -0.25f, midi::PITCH_BEND, 0, -0.5f},
        {128, std::nanf(""), midi::PITCH_BEND, 0, 0.0f},
    };
    for (const Case& k : cases) {
        model::Clip c = midi_clip(1000, 100000, 0, {});
        c.cc = {{2000, k.ctl, k.v}};
        const std::vector<Timed> got = events({c}, 3000, 3512);
        ASSERT_GE(got.size(), 1u);
        EXPECT_EQ(got[0].at, 3000);
        EXPECT_EQ(got[0].ev.kind, k.kind);
        // d2 carries a controller's value and value carries a bend's, so each kind checks its own
        // fields; the zeros in the other column are fillers.
        if (k.kind == midi::CONTROLLER) {
            EXPECT_EQ(got[0].ev.d1, k.ctl);
            EXPECT_EQ(got[0].ev.d2, k.d2) << k.v;
        } else {
            EXPECT_EQ(got[0].ev.value, k.value) << k.v;
        }
    }
}

TEST(MidiClipEvents, BendIsLetGoWhereTheClipEnds) {
    model::Clip c = midi_clip(0, 1000, 0, {});
    c.cc = {{5000, 128, 0.5f}};  // past the clip: never sent, but the clip bends
    struct Case {
        std::int64_t pos, n;
        std::int64_t at;  // -1: no reset in this block
    };
    // The reset goes at the clip's end, or on the block's last frame when the
    // clip ends with the block.
    for (const Case& k : {Case{512, 512, 1000}, Case{488, 512, 999}, Case{500, 500, 999}, Case{0, 512, -1},
                          Case{1000, 512, -1}}) {
        midi::EvList list(16);
        engine::midi_clip_events(std::vector<model::Clip>{c}, k.pos, static_cast<std::size_t>(k.n), list);
        // In the block from 488 the clip's end, 1000, is one past the last frame, so the reset
        // moves to 999, since the next block, from 1000, sends nothing. This differs from
        // note-offs, which go out in the block that follows.
        if (k.at < 0) {
            EXPECT_TRUE(list.empty()) << k.pos;
            continue;
        }
        ASSERT_EQ(list.size(), 1u) << k.pos;
        EXPECT_EQ(list[0].kind, midi::PITCH_BEND);
        EXPECT_EQ(list[0].value, 0.0f);
        EXPECT_EQ(k.pos + static_cast<std::int64_t>(list[0].offset), k.at) << k.pos;
    }
    // A clip without bend points sends no reset.
    c.cc = {{5000, 1, 0.5f}};
    midi::EvList list(16);
    engine::midi_clip_events(std::vector<model::Clip>{c}, 512, 512, list);
    EXPECT_TRUE(list.empty());
}

TEST(MidiClipEvents, FullListDropsEventsButKeepsNoteOffs) {
    std::vector<midi::Note> notes;
    for (std::uint8_t k = 0; k < 20; ++k) notes.push_back(note(40 + k, 10 + k, 100));
    const model::Clip c = midi_clip(0, 10000, 0, notes);
    midi::EvList list(8);
    // All 20 notes start and end within this block, so 40 events compete for 8 places. A note that
    // never starts is merely not heard, but a missing note-off would leave one sounding.
    engine::midi_clip_events(std::vector<model::Clip>{c}, 0, 512, list);
    ASSERT_EQ(list.size(), 8u);
    int offs = 0;
    for (const midi::Ev& e : list) offs += e.kind == midi::NOTE_OFF;
    EXPECT_EQ(offs, 8) << "note-offs push out note-ons";
}

}  // namespace
