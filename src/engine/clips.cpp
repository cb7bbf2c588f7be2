#include "engine/clips.hpp"
#include "base/sat.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <type_traits>

#include "sound/cpu.hpp"

namespace engine {

namespace {

constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();

constexpr double half_pi = std::numbers::pi / 2.0;

// Levels at or below this are silence.
constexpr double floor_db = -48.0;

// Shortest fade an unjoined clip edge gets, in frames.
constexpr std::int64_t edge_fade_frames = 48;

// A clip without prepared fade curves.
const ClipPrep no_curves{};

// The fades of a clip go in pieces of at most this many frames.
constexpr std::int64_t fade_piece = 256;

// Span rendering goes in pieces of this many frames.
constexpr std::int64_t span_chunk = 4096;

// Pitch bend's controller number in a clip's controller points.
constexpr std::uint8_t bend_ctl = 128;

double level(double db) { return db > floor_db ? std::pow(10.0, db / 20.0) : 0.0; }

// Raised-cosine fade over the passed fraction x of a fade.
double raised(double x) { return 0.5 - 0.5 * std::cos(std::numbers::pi * std::min(x, 1.0)); }

// The shapes of a clip's fades, each at frame k of a fade of len frames:
// a raised-cosine fade (k counted from the silent end), and the rising sine
// and falling cosine of a crossfade (k counted from its start).
enum class Shape : std::uint8_t { Raised, Rise, Fall };

double fade_at(Shape s, std::int64_t k, std::int64_t len) {
    switch (s) {
        case Shape::Raised: return raised(static_cast<double>(k) / static_cast<double>(len));
        case Shape::Rise: {
            const double x = static_cast<double>(k) / static_cast<double>(len);
            return std::sin(half_pi * std::clamp(x, 0.0, 1.0));
        }
        case Shape::Fall: {
            const double x = static_cast<double>(k) / static_cast<double>(len);
            return std::cos(half_pi * std::clamp(x, 0.0, 1.0));
        }
    }
    return 1.0;
}

// One fade of a clip as it plays: frame k of len frames from its curve when
// there is one for that length, else worked out (the same value either way).
struct Fade {
    Shape shape;
    std::int64_t len;
    const double* curve = nullptr;
    Fade(Shape s, std::int64_t frames, const FadeCurve& c) : shape(s), len(frames) {
        if (c && static_cast<std::int64_t>(c->size()) == len) curve = c->data();
    }
    double operator()(std::int64_t k) const {
        return curve && k >= 0 && k < len ? curve[static_cast<std::size_t>(k)] : fade_at(shape, k, len);
    }
};

// The curve of a fade of len frames, shared with every clip and plan that
// has one of the same shape and length while any of them lives; none when
// it does not fit in what is left of the plan's room.
FadeCurve fade_curve(Shape s, std::int64_t len, FadeCurves* plan) {
    if (!plan || len < 1) return nullptr;
    const std::pair<std::uint8_t, std::int64_t> key{static_cast<std::uint8_t>(s), len};
    if (const auto it = plan->given.find(key); it != plan->given.end()) return it->second;
    if (static_cast<std::uint64_t>(len) > plan->room) return nullptr;
    plan->room -= static_cast<std::size_t>(len);
    static std::mutex lock;
    static std::map<std::pair<std::uint8_t, std::int64_t>, std::weak_ptr<const std::vector<double>>> shared;
    const std::lock_guard hold(lock);
    std::weak_ptr<const std::vector<double>>& kept = shared[key];
    FadeCurve c = kept.lock();
    if (!c) {
        auto made = std::make_shared<std::vector<double>>(static_cast<std::size_t>(len));
        for (std::int64_t k = 0; k < len; ++k) (*made)[static_cast<std::size_t>(k)] = fade_at(s, k, len);
        kept = made;
        c = std::move(made);
        // Curves no plan holds any more are forgotten now and then.
        if (shared.size() > 1024) std::erase_if(shared, [](const auto& e) { return e.second.expired(); });
    }
    plan->given.emplace(key, c);
    return c;
}

// Fade of a clip edge that meets no other clip: at least min(len / 2, 48) and
// at least one frame, so that no edge clicks.
std::int64_t edge_fade(std::int64_t stored, std::int64_t len) {
    return std::max({stored, std::min(len / 2, edge_fade_frames), std::int64_t{1}});
}

// One side of a clip: whether it meets its neighbour through a joint, and
// the joint's frames.
struct Side {
    bool joined = false;
    std::int64_t lead = 0;
    std::int64_t tail = 0;
};

Side side_of(const std::optional<Joint>& j) { return j ? Side{true, j->lead, j->tail} : Side{}; }

struct Pair {
    float l = 0.0f;
    float r = 0.0f;
};

// A take's audio at content position w: silence outside the take's audio or
// when the take or its source is missing. Takes play raw: no stretch, warp
// or envelope.
// With `missed`, samples read in place that a reader streams are read only
// where ready; elsewhere they are silence and `missed` is set.
Pair read_take(const model::Clip& c, const model::Project& p, std::uint64_t take, std::int64_t w,
               bool* missed = nullptr) {
    if (take >= c.takes.size() || p.decoded_audio.empty()) return {};
    const takes::Take& t = c.takes[take];
    const auto it = p.decoded_audio.find(t.source);
    if (it == p.decoded_audio.end() || !it->second || it->second->empty()) return {};
    const model::Audio& a = *it->second;
    const std::int64_t k = sat::sub(w, t.at);
    if (k < 0 || k >= static_cast<std::int64_t>(a.frames())) return {};
    if (missed && a.pcm)
        if (const model::Resident* res = a.pcm->streamed();
            res && !res->marked(static_cast<std::size_t>(k) / model::Resident::CHUNK)) {
            *missed = true;
            return {};
        }
    const auto [l, r] = a.frame(static_cast<std::size_t>(k));
    return {l, r};
}

// One channel of a source read frame by frame: a decoded list, or samples
// of one format read in place from their file.
struct ListChannel {
    const float* p;
    float operator[](std::size_t i) const { return p[i]; }
};

// l[k] += g * a[k] and r[k] += g * b[k]: the stretch of a clip between its
// fades, built for AVX2 beside the baseline and chosen once at start-up (the
// product and the sum stay separate operations, so both give the same bits).
[[gnu::always_inline]] inline void plain_loop(float* __restrict l, float* __restrict r, const float* __restrict a,
                                              const float* __restrict b, std::size_t m, float g) {
    for (std::size_t k = 0; k < m; ++k) {
        l[k] += g * a[k];
        r[k] += g * b[k];
    }
}
// l[k] = 0 + g * a[k] and r[k] = 0 + g * b[k]: the same bits as adding into
// silence, without reading it.
[[gnu::always_inline]] inline void plain_set_loop(float* __restrict l, float* __restrict r,
                                                  const float* __restrict a, const float* __restrict b,
                                                  std::size_t m, float g) {
    for (std::size_t k = 0; k < m; ++k) {
        l[k] = 0.0f + g * a[k];
        r[k] = 0.0f + g * b[k];
    }
}
void plain_base(float* l, float* r, const float* a, const float* b, std::size_t m, float g) {
    plain_loop(l, r, a, b, m, g);
}
void plain_set_base(float* l, float* r, const float* a, const float* b, std::size_t m, float g) {
    plain_set_loop(l, r, a, b, m, g);
}
#if defined(__x86_64__)
__attribute__((target("avx2"))) void plain_avx2(float* l, float* r, const float* a, const float* b, std::size_t m,
                                                float g) {
    plain_loop(l, r, a, b, m, g);
}
__attribute__((target("avx2"))) void plain_set_avx2(float* l, float* r, const float* a, const float* b,
                                                    std::size_t m, float g) {
    plain_set_loop(l, r, a, b, m, g);
}
const bool kWide = cpu::avx2();
#else
constexpr bool kWide = false;
void plain_avx2(float* l, float* r, const float* a, const float* b, std::size_t m, float g) {
    plain_loop(l, r, a, b, m, g);
}
void plain_set_avx2(float* l, float* r, const float* a, const float* b, std::size_t m, float g) {
    plain_set_loop(l, r, a, b, m, g);
}
#endif
template <model::Pcm::Format F>
struct FileChannel {
    const unsigned char* p;  // the channel's sample in the first frame
    std::size_t stride;
    float operator[](std::size_t i) const { return model::Pcm::sample(F, p + i * stride); }
};

// Where one clip sounds over one block: the frames [from, to), its fades'
// lengths and edges, and the stretch between them that plays at its gain.
struct ClipEdges {
    const model::Clip& c;
    const Side& in;
    const Side& out;
    std::int64_t pos, n;

    std::int64_t start = c.start;
    std::int64_t end = sat::add(start, c.len);
    std::int64_t from = std::max(pos, sat::sub(start, in.lead));
    std::int64_t to = std::min(sat::add(pos, n), sat::add(end, out.tail));
    std::int64_t fade_in = in.joined ? c.fade_in : edge_fade(c.fade_in, c.len);
    std::int64_t fade_out = out.joined ? c.fade_out : edge_fade(c.fade_out, c.len);
    bool xfade_in = in.joined && in.lead + in.tail >= 1;
    bool xfade_out = out.joined && out.lead + out.tail > 0;
    const warp::Warp* warp = c.warp ? &*c.warp : nullptr;
    std::int64_t shift = sat::sub(c.offset, start);  // content position minus timeline frame
    std::int64_t rise_to = sat::add(start, in.tail), fall_from = sat::sub(end, out.lead);

    ClipEdges(const model::Clip& c_, const Side& in_, const Side& out_, std::int64_t pos_, std::int64_t n_)
        : c(c_), in(in_), out(out_), pos(pos_), n(n_) {}

    // Between the fades of an unwarped clip without an envelope every frame
    // plays at the clip's gain: that stretch, read from channels holding
    // limit and limit1 frames, empty at `to` where there is none.
    [[gnu::always_inline]] std::pair<std::int64_t, std::int64_t> plain_stretch(std::int64_t limit,
                                                                               std::int64_t limit1) const {
        if (!warp && c.env.empty()) {
            std::int64_t a = std::max(from, sat::add(start, std::max<std::int64_t>(fade_in, xfade_in ? in.tail : 0)));
            std::int64_t b = std::min(to, sat::sub(end, std::max<std::int64_t>(fade_out, xfade_out ? out.lead : 0)));
            a = std::max({a, start, sat::sub(0, shift)});
            b = std::min(b, sat::sub(std::min(limit, limit1), shift));
            if (a < b) return {a, b};
        }
        return {to, to};
    }
};

// One clip over one block: where it sounds (`ClipEdges`), its fades there,
// and the passes that add its frames into left and right, read from
// channels c0 and c1 holding limit and limit1 frames.
template <class Channel>
struct ClipSpan : ClipEdges {
    const model::Project& p;
    float* left;
    float* right;
    Channel c0, c1;
    std::int64_t limit, limit1;
    double g0;
    // When set, frame by frame reads only the ready parts of these samples
    // and notes any other it meets in `missed`.
    const model::Resident* res = nullptr;
    mutable bool missed = false;
    Fade rise, fall, raise, lower;

    ClipSpan(const model::Project& p_, const model::Clip& c_, const Side& in_, const Side& out_, std::int64_t pos_,
             std::int64_t n_, float* left_, float* right_, Channel c0_, Channel c1_, std::int64_t limit_,
             std::int64_t limit1_, double g0_, const ClipPrep& curves, const model::Resident* res_ = nullptr)
        : ClipEdges(c_, in_, out_, pos_, n_),
          p(p_),
          left(left_),
          right(right_),
          c0(c0_),
          c1(c1_),
          limit(limit_),
          limit1(limit1_),
          g0(g0_),
          res(res_),
          rise(Shape::Rise, in.lead + in.tail, curves.xfade_in),
          fall(Shape::Fall, out.lead + out.tail, curves.xfade_out),
          raise(Shape::Raised, fade_in, curves.fade_in),
          lower(Shape::Raised, fade_out, curves.fade_out) {}

    // Frame j, whatever its fades, warp and envelope.
    [[gnu::always_inline]] void frame(std::int64_t j) const {
        const std::int64_t w = sat::add(j, shift);
        std::int64_t src = w;
        double g = g0;
        if (warp) {
            const auto hit = warp->read(w, limit, p.sample_rate);
            if (!hit) return;
            src = hit->first;
            g *= hit->second;
        }
        // Content before the source's first frame (a negative offset) is as
        // silent as content past its end.
        if (src < 0 || src >= limit) return;
        if (res && !res->marked(static_cast<std::size_t>(src) / model::Resident::CHUNK)) {
            missed = true;
            return;
        }

        const std::int64_t into = j - start;    // frames since the clip's first frame
        const std::int64_t left_ = end - 1 - j;  // frames up to the clip's last frame
        if (xfade_in && j < rise_to) g *= rise(into + in.lead);
        if (xfade_out && j >= fall_from) g *= fall(j - end + out.lead);
        if (fade_in >= 1 && into >= 0 && into < fade_in) g *= raise(into);
        if (fade_out >= 1 && left_ >= 0 && left_ < fade_out) g *= lower(left_);
        if (!c.env.empty()) g *= level(model::env_db(c.env, src));

        const auto i = static_cast<std::size_t>(src);
        const auto o = static_cast<std::size_t>(j - pos);
        const float gf = static_cast<float>(g);
        left[o] += gf * c0[i];
        if (src < limit1) right[o] += gf * c1[i];
    }

    [[gnu::always_inline]] std::pair<std::int64_t, std::int64_t> plain_stretch() const {
        return ClipEdges::plain_stretch(limit, limit1);
    }

    // Silence in the block around the stretch [a, b), which is written
    // rather than added.
    [[gnu::always_inline]] void silence_around(std::int64_t a0, std::int64_t b0) const {
        const auto a = static_cast<std::size_t>(a0 - pos), b = static_cast<std::size_t>(b0 - pos);
        std::fill(left, left + a, 0.0f);
        std::fill(right, right + a, 0.0f);
        std::fill(left + b, left + n, 0.0f);
        std::fill(right + b, right + n, 0.0f);
    }

    // gd[k] *= the fade at k0 + k (or k0 - k going `down`), all inside it.
    [[gnu::always_inline]] static void times(double* gd, const Fade& fd, std::int64_t k0, bool down, std::size_t m) {
        if (fd.curve && down) {
            const double* cv = fd.curve + k0;
            for (std::size_t k = 0; k < m; ++k) gd[k] *= *(cv - k);
        } else if (fd.curve) {
            const double* cv = fd.curve + k0;
            for (std::size_t k = 0; k < m; ++k) gd[k] *= cv[k];
        } else {
            for (std::size_t k = 0; k < m; ++k) {
                const auto d = static_cast<std::int64_t>(k);
                gd[k] *= fd(down ? k0 - d : k0 + d);
            }
        }
    }

    // The frames [a, b) in the fades. Of an unwarped clip without an
    // envelope (`stretches`), in stretches over which no fade starts or ends
    // and the source neither begins nor runs out: each stretch weighs its
    // frames by the same fades, in the same order, as `frame` does.
    [[gnu::always_inline]] void faded(std::int64_t a, std::int64_t b, bool stretches) const {
        if (!stretches) {
            for (std::int64_t j = a; j < b; ++j) frame(j);
            return;
        }
        double gd[fade_piece];
        const std::int64_t edges[] = {rise_to,
                                      fall_from,
                                      start,
                                      sat::add(start, fade_in),
                                      sat::sub(end, fade_out),
                                      end,
                                      sat::sub(0, shift),
                                      sat::sub(limit, shift),
                                      sat::sub(limit1, shift)};
        while (a < b) {
            std::int64_t e = b;
            for (const std::int64_t x : edges)
                if (x > a && x < e) e = x;
            const std::int64_t w = a + shift;
            if (w >= 0 && w < limit) {
                const std::int64_t into = a - start, left_ = end - 1 - a;
                const bool r = xfade_in && a < rise_to;
                const bool f = xfade_out && a >= fall_from;
                const bool fi = fade_in >= 1 && into >= 0 && into < fade_in;
                const bool fo = fade_out >= 1 && left_ >= 0 && left_ < fade_out;
                const bool both = w < limit1;
                // A piece at a time: the gains first, factor by factor in
                // the order `frame` multiplies them, then the frames.
                // (Steps that end at e, which never lies past the last frame there is.)
                for (std::int64_t j0 = a; j0 < e; j0 += std::min(fade_piece, e - j0)) {
                    const auto m = static_cast<std::size_t>(std::min(fade_piece, e - j0));
                    std::fill_n(gd, m, g0);
                    if (r) times(gd, rise, j0 - start + in.lead, false, m);
                    if (f) times(gd, fall, j0 - end + out.lead, false, m);
                    if (fi) times(gd, raise, j0 - start, false, m);
                    if (fo) times(gd, lower, end - 1 - j0, true, m);
                    const auto i0 = static_cast<std::size_t>(j0 + shift);
                    float* l = left + (j0 - pos);
                    float* rr = right + (j0 - pos);
                    for (std::size_t k = 0; k < m; ++k) {
                        const float gf = static_cast<float>(gd[k]);
                        l[k] += gf * c0[i0 + k];
                        if (both) rr[k] += gf * c1[i0 + k];
                    }
                }
            }
            a = e;
        }
    }

    // The plain stretch [a, b) at the clip's gain, written into silence
    // where `write`.
    [[gnu::always_inline]] void plain(std::int64_t a, std::int64_t b, bool write) const {
        const float gf = static_cast<float>(g0);
        const auto s = static_cast<std::size_t>(a + shift);
        float* l = left + (a - pos);
        float* r = right + (a - pos);
        const auto m = static_cast<std::size_t>(b - a);
        if constexpr (std::is_same_v<Channel, ListChannel>) {
            if (write)
                (kWide ? plain_set_avx2 : plain_set_base)(l, r, c0.p + s, c1.p + s, m, gf);
            else
                (kWide ? plain_avx2 : plain_base)(l, r, c0.p + s, c1.p + s, m, gf);
        } else if (write) {
            for (std::size_t k = 0; k < m; ++k) {
                l[k] = 0.0f + gf * c0[s + k];
                r[k] = 0.0f + gf * c1[s + k];
            }
        } else {
            for (std::size_t k = 0; k < m; ++k) {
                l[k] += gf * c0[s + k];
                r[k] += gf * c1[s + k];
            }
        }
    }
};

// The clip's frames in [pos, pos + n) added into left and right, read from
// channels c0 and c1 holding limit and limit1 frames. With `res`, samples
// that a reader streams: the clip plays only what is ready of them, and a
// block that reaches a part not ready counts one in `misses` (an unwarped
// clip then plays silence for the whole block, a warped one for the frames
// it would read there).
template <class Channel>
void render_audio_from(const model::Project& p, const model::Clip& c, const Side& in, const Side& out,
                       std::int64_t pos, std::int64_t n, float* left, float* right, Channel c0, Channel c1,
                       std::int64_t limit, std::int64_t limit1, double g0, const ClipPrep& curves, bool& unset,
                       const model::Resident* res = nullptr, std::atomic<std::uint64_t>* misses = nullptr) {
    const ClipSpan<Channel> s(p, c, in, out, pos, n, left, right, c0, c1, limit, limit1, g0, curves,
                              c.warp ? res : nullptr);
    if (s.from >= s.to) return;
    if (res && !c.warp) {
        // Every frame this block reads: content positions [from, to) shifted.
        const std::int64_t lo = std::clamp<std::int64_t>(sat::add(s.from, s.shift), 0, limit);
        const std::int64_t hi = std::clamp<std::int64_t>(sat::add(s.to, s.shift), 0, limit);
        if (!res->ready(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi))) {
            misses->fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    struct Missed {
        const ClipSpan<Channel>& s;
        std::atomic<std::uint64_t>* misses;
        ~Missed() {
            if (s.missed) misses->fetch_add(1, std::memory_order_relaxed);
        }
    } missed{s, misses};

    const auto [plain_from, plain_to] = s.plain_stretch();
    // Into a block that holds nothing yet: silence around the plain stretch.
    const bool write = unset;
    if (unset) {
        s.silence_around(plain_from, plain_to);
        unset = false;
    }
    std::int64_t probe;
    const bool stretches = !s.warp && c.env.empty() && !__builtin_add_overflow(s.from, s.shift, &probe) &&
                           !__builtin_add_overflow(s.to, s.shift, &probe);
    s.faded(s.from, plain_from, stretches);
    if (plain_from < plain_to) s.plain(plain_from, plain_to, write);
    s.faded(std::max(s.from, plain_to), s.to, stretches);
}

template <model::Pcm::Format F>
void render_file_audio(const model::Project& p, const model::Clip& c, const Side& in, const Side& out,
                       std::int64_t pos, std::int64_t n, float* left, float* right, const model::Pcm& pcm, double g0,
                       const ClipPrep& curves, bool& unset, std::atomic<std::uint64_t>* misses) {
    const std::size_t w = model::Pcm::width(F);
    const FileChannel<F> c0{pcm.data, pcm.stride};
    const FileChannel<F> c1{pcm.data + (pcm.channels > 1 ? w : 0), pcm.stride};
    const auto limit = static_cast<std::int64_t>(pcm.frames);
    const model::Resident* res = misses ? pcm.streamed() : nullptr;
    render_audio_from(p, c, in, out, pos, n, left, right, c0, c1, limit, limit, g0, curves, unset, res, misses);
}

// `curves`: the clip's prepared fade curves (none when it was not prepared).
void render_audio(const model::Project& p, const model::Clip& c, const Side& in, const Side& out, std::int64_t pos,
                  std::int64_t n, float* left, float* right, const model::Audio* audio, double g0,
                  const ClipPrep& curves, bool& unset, std::atomic<std::uint64_t>* misses) {
    if (!audio || audio->empty()) return;
    if (const model::Pcm* pcm = audio->pcm.get()) {
        using F = model::Pcm::Format;
        switch (pcm->format) {
            case F::s16: return render_file_audio<F::s16>(p, c, in, out, pos, n, left, right, *pcm, g0, curves, unset,
                                                                misses);
            case F::s24: return render_file_audio<F::s24>(p, c, in, out, pos, n, left, right, *pcm, g0, curves, unset,
                                                                misses);
            case F::s32: return render_file_audio<F::s32>(p, c, in, out, pos, n, left, right, *pcm, g0, curves, unset,
                                                                misses);
            case F::f32: return render_file_audio<F::f32>(p, c, in, out, pos, n, left, right, *pcm, g0, curves, unset,
                                                                misses);
        }
        return;
    }
    const std::vector<float>& c0 = audio->channels[0];
    const std::vector<float>& c1 = audio->channels.size() > 1 ? audio->channels[1] : c0;
    render_audio_from(p, c, in, out, pos, n, left, right, ListChannel{c0.data()}, ListChannel{c1.data()},
                      static_cast<std::int64_t>(c0.size()), static_cast<std::int64_t>(c1.size()), g0, curves, unset);
}

// |a - b| < h without overflow.
bool within(std::int64_t a, std::int64_t b, std::int64_t h) {
    std::int64_t d;
    if (__builtin_sub_overflow(a, b, &d)) return false;
    return d > -h && d < h;
}

// The take heard just before a comp boundary at content position d.
std::uint64_t take_before(const std::vector<takes::CompSeg>& comp, std::int64_t d) {
    const takes::CompSeg* found = nullptr;
    for (const auto& s : comp)
        if (s.at < d) found = &s;
    return found ? found->take : comp.front().take;
}

void render_comp(const model::Project& p, const model::Clip& c, std::int64_t pos, std::int64_t n, float* left,
                 float* right, std::atomic<std::uint64_t>* misses) {
    const std::int64_t start = c.start;
    const std::int64_t end = sat::add(start, c.len);
    const std::int64_t from = std::max(pos, start);
    const std::int64_t to = std::min(sat::add(pos, n), end);
    if (from >= to) return;

    const double g0 = level(c.gain_db);
    const std::int64_t fade_in = edge_fade(c.fade_in, c.len);
    const std::int64_t fade_out = edge_fade(c.fade_out, c.len);
    const std::int64_t x = static_cast<std::int64_t>(p.sample_rate) / 200;  // 5 ms take switch
    const std::int64_t h = x / 2;
    const std::int64_t shift = sat::sub(c.offset, start);
    bool missed = false;
    bool* const miss = misses ? &missed : nullptr;

    for (std::int64_t j = from; j < to; ++j) {
        const std::int64_t w = sat::add(j, shift);
        Pair s{};
        bool mixed = false;
        for (const auto& seg : c.comp) {
            if (!within(w, seg.at, h)) continue;
            const std::uint64_t before = take_before(c.comp, seg.at);
            if (before != seg.take) {
                const double t =
                    std::clamp(static_cast<double>(w + h - seg.at) / static_cast<double>(x), 0.0, 1.0);
                const double a = std::cos(half_pi * t);
                const double b = std::sin(half_pi * t);
                const Pair e = read_take(c, p, before, w, miss);
                const Pair l = read_take(c, p, seg.take, w, miss);
                s.l = static_cast<float>(a * e.l + b * l.l);
                s.r = static_cast<float>(a * e.r + b * l.r);
                mixed = true;
            }
            break;
        }
        if (!mixed) s = read_take(c, p, takes::active_take(c.comp, w), w, miss);

        double g = g0;
        const std::int64_t into = j - start;
        const std::int64_t left_ = end - 1 - j;
        if (into < fade_in) g *= raised(static_cast<double>(into) / static_cast<double>(fade_in));
        if (left_ < fade_out) g *= raised(static_cast<double>(left_) / static_cast<double>(fade_out));
        const auto o = static_cast<std::size_t>(j - pos);
        const float gf = static_cast<float>(g);
        left[o] += gf * s.l;
        right[o] += gf * s.r;
    }
    if (missed) misses->fetch_add(1, std::memory_order_relaxed);
}

// A controller point's value as an event at `offset`.
midi::Ev cc_event(std::uint8_t ctl, double v, std::int64_t offset) {
    midi::Ev e;
    e.offset = static_cast<std::uint64_t>(offset);
    if (ctl == bend_ctl) {
        e.kind = midi::PITCH_BEND;
        // Clip points bend from -1 to 1; events carry the bend on a -2 to 2 scale.
        e.value = std::isnan(v) ? 0.0f : static_cast<float>(2.0 * std::clamp(v, -1.0, 1.0));
    } else {
        e.kind = midi::CONTROLLER;
        e.d1 = ctl;
        e.d2 = midi::unit_to_raw(static_cast<float>(v));
    }
    return e;
}

void clip_events(const model::Clip& c, std::int64_t pos, std::int64_t n, midi::EvList& out) {
    const std::int64_t end = sat::add(pos, n);
    const std::int64_t cstart = c.start;
    const std::int64_t cend = sat::add(cstart, c.len);
    const std::int64_t origin = sat::sub(cstart, c.offset);

    // Controller points: the ones inside the block, and per controller the
    // last point at or before the block's first clip frame and the first
    // after it, for the ramp value between them.
    constexpr std::size_t ctls = bend_ctl + 1;
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::array<bool, ctls> used{};
    std::array<std::uint32_t, ctls> before;
    std::array<std::uint32_t, ctls> after;
    before.fill(none);
    after.fill(none);

    const std::int64_t s = std::max(pos, cstart);
    const std::int64_t cs = sat::sub(s, origin);
    const std::int64_t visible_end = std::min(cend, end);
    const std::size_t count = std::min<std::size_t>(c.cc.size(), none);
    for (std::size_t i = 0; i < count; ++i) {
        const model::CcPt& pt = c.cc[i];
        if (pt.ctl > bend_ctl) continue;  // no such controller
        used[pt.ctl] = true;
        const std::int64_t t = sat::add(origin, pt.t);
        if (t >= cstart && t < visible_end && t >= pos) out.push(cc_event(pt.ctl, pt.v, t - pos));
        if (pt.t <= cs)
            before[pt.ctl] = static_cast<std::uint32_t>(i);
        else if (after[pt.ctl] == none)
            after[pt.ctl] = static_cast<std::uint32_t>(i);
    }

    // One ramp value per block for every controller between two different
    // points, at the block's first frame inside the clip.
    if (s < end && s < cend) {
        for (std::size_t k = 0; k < ctls; ++k) {
            if (!used[k] || before[k] == none || after[k] == none) continue;
            const model::CcPt& a = c.cc[before[k]];
            const model::CcPt& b = c.cc[after[k]];
            if (!(std::fabs(static_cast<double>(b.v) - static_cast<double>(a.v)) > 0.000001) || a.t >= cs) continue;
            const double span = static_cast<double>(std::max<std::int64_t>(sat::sub(b.t, a.t), 1));
            const double v = a.v + (static_cast<double>(b.v) - a.v) * static_cast<double>(sat::sub(cs, a.t)) / span;
            out.push(cc_event(static_cast<std::uint8_t>(k), v, s - pos));
        }
    }

    // A clip that bends lets go of the bend where it ends.
    if (used[bend_ctl] && cend > pos && cend <= end) {
        midi::Ev e;
        e.kind = midi::PITCH_BEND;
        e.offset = static_cast<std::uint64_t>(std::min(cend - pos, n - 1));
        out.push(e);
    }

    // Notes. One that starts before the clip's first frame is cut off by the
    // clip's edge and does not sound at all.
    for (const midi::Note& note : *c.notes) {
        const std::int64_t on = sat::add(origin, note.start);
        const std::int64_t off = std::min(sat::add(on, note.len), cend);
        if (on < cstart || off <= on) continue;
        if (on >= pos && on < end) {
            midi::Ev e;
            e.kind = midi::NOTE_ON;
            e.d1 = note.pitch;
            e.d2 = std::max<std::uint8_t>(note.vel, 1);
            e.offset = static_cast<std::uint64_t>(on - pos);
            out.push(e);
        }
        if (off >= pos && off < end) {
            midi::Ev e;
            e.kind = midi::NOTE_OFF;
            e.d1 = note.pitch;
            e.offset = static_cast<std::uint64_t>(off - pos);
            out.push(e);
        }
    }
}

}  // namespace

std::optional<Joint> joint(const model::Project& p, const model::Clip& a, const model::Clip& b) {
    if (sat::add(a.start, a.len) != b.start) return std::nullopt;
    if (a.is_midi() || b.is_midi() || !a.takes.empty() || !b.takes.empty() || a.muted || b.muted)
        return std::nullopt;

    // Two cuts of one recording that carry on where the other stops.
    if (a.source == b.source && b.offset == sat::add(a.offset, a.len) && a.gain_db == b.gain_db && a.env == b.env &&
        a.warp == b.warp && a.stretch == b.stretch && b.xfade == 0)
        return Joint{0, 0};
    if (a.warp || b.warp) return std::nullopt;

    std::int64_t x = b.xfade > 0 ? b.xfade : static_cast<std::int64_t>(p.sample_rate) / 100;  // 10 ms by default
    x = x < 2 ? 2 : std::min(x, std::min(a.len, b.len));

    // Audio A has past its end, and audio B has before its start.
    std::int64_t spare_after = 0;
    if (const auto it = p.decoded_audio.find(a.source); it != p.decoded_audio.end() && it->second) {
        const auto frames = static_cast<std::int64_t>(it->second->frames());
        spare_after = std::max<std::int64_t>(sat::sub(sat::sub(frames, a.len), a.offset), 0);
    }
    const std::int64_t spare_before = std::max<std::int64_t>(b.offset, 0);

    // Half before and half after the boundary where both have the audio,
    // shifted to the side that has it.
    const std::int64_t tail = std::min(x - std::min(x / 2, spare_before), spare_after);
    const std::int64_t lead = std::min(x - tail, spare_before);
    if (lead + tail < 2) return std::nullopt;
    return Joint{lead, tail};
}

std::vector<ClipPrep> prepare_clips(const model::Project& p, std::span<const model::Clip> clips,
                                    FadeCurves* curves) {
    std::vector<ClipPrep> prep(clips.size());
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const model::Clip& c = clips[i];
        ClipPrep& cp = prep[i];
        if (i + 1 < clips.size()) cp.next = joint(p, c, clips[i + 1]);
        cp.audio = p.clip_audio(c);
        cp.gain = level(c.gain_db);
        if (!curves || c.muted || c.is_midi() || !c.takes.empty()) continue;
        // The fades as playback works them out for these joints.
        const Side in = side_of(i > 0 ? prep[i - 1].next : std::nullopt), out = side_of(cp.next);
        const std::int64_t fade_in = in.joined ? c.fade_in : edge_fade(c.fade_in, c.len);
        const std::int64_t fade_out = out.joined ? c.fade_out : edge_fade(c.fade_out, c.len);
        cp.fade_in = fade_curve(Shape::Raised, fade_in, curves);
        cp.fade_out = fade_curve(Shape::Raised, fade_out, curves);
        if (in.joined) cp.xfade_in = fade_curve(Shape::Rise, in.lead + in.tail, curves);
        if (out.joined) cp.xfade_out = fade_curve(Shape::Fall, out.lead + out.tail, curves);
    }
    return prep;
}

// The walk over the clips that may sound in the block [pos, end), in
// order, from one clip before the first that still sounds (its crossfade
// tail may reach into the block): `each(i, clip, side in, side out)` for
// every unmuted audio clip that reaches the block; it returns false to end
// the walk.
template <class Each>
void sounding_clips(const model::Project& p, std::span<const model::Clip> clips, std::span<const ClipPrep> prep,
                    std::int64_t pos, std::int64_t end, Each&& each) {
    const bool prepared = prep.size() == clips.size();
    const auto b = static_cast<std::size_t>(
        std::partition_point(clips.begin(), clips.end(),
                             [pos](const model::Clip& c) { return sat::add(c.start, c.len) <= pos; }) -
        clips.begin());
    std::optional<Joint> in;
    std::size_t i = b > 0 ? b - 1 : 0;
    if (i > 0) in = prepared ? prep[i - 1].next : joint(p, clips[i - 1], clips[i]);
    for (; i < clips.size(); ++i) {
        const model::Clip& c = clips[i];
        const std::optional<Joint> out =
            i + 1 < clips.size() ? (prepared ? prep[i].next : joint(p, c, clips[i + 1])) : std::nullopt;
        const Side side_in = side_of(in), side_out = side_of(out);
        in = out;
        if (sat::sub(c.start, side_in.lead) >= end) break;
        if (sat::add(sat::add(c.start, c.len), side_out.tail) <= pos || c.muted || c.is_midi()) continue;
        if (!each(i, c, side_in, side_out)) return;
    }
}

bool render_clips(const model::Project& p, std::span<const model::Clip> clips, std::int64_t pos, std::size_t n,
                  float* left, float* right, std::span<const ClipPrep> prep, bool unset, bool leave_unwritten,
                  std::atomic<std::uint64_t>* misses) {
    const bool prepared = prep.size() == clips.size();
    // Whatever no clip wrote is silence.
    struct Rest {
        float *l, *r;
        std::size_t n;
        bool& unset;
        bool leave;
        ~Rest() {
            if (unset && !leave) {
                std::fill(l, l + n, 0.0f);
                std::fill(r, r + n, 0.0f);
            }
        }
    } rest{left, right, n, unset, leave_unwritten};
    const bool was_unset = unset;
    if (n == 0 || clips.empty()) return !was_unset;
    const auto count = static_cast<std::int64_t>(n);
    const std::int64_t end = sat::add(pos, count);

    sounding_clips(p, clips, prep, pos, end, [&](std::size_t i, const model::Clip& c, const Side& side_in, const Side& side_out) {
        if (!c.takes.empty()) {
            if (unset) {
                std::fill(left, left + n, 0.0f);
                std::fill(right, right + n, 0.0f);
                unset = false;
            }
            render_comp(p, c, pos, count, left, right, misses);
        } else if (prepared) {
            render_audio(p, c, side_in, side_out, pos, count, left, right, prep[i].audio.get(), prep[i].gain,
                         prep[i], unset, misses);
        } else {
            render_audio(p, c, side_in, side_out, pos, count, left, right, p.clip_audio(c).get(),
                         level(c.gain_db), no_curves, unset, misses);
        }
        return true;
    });
    return !was_unset || !unset;
}

// The walk of `render_clips`, writing nothing: each clip it would play into
// the block, as it would play it.
std::optional<PlainBlock> plain_block(const model::Project& p, std::span<const model::Clip> clips, std::int64_t pos,
                                      std::size_t n, std::span<const ClipPrep> prep) {
    const bool prepared = prep.size() == clips.size();
    if (n == 0 || clips.empty()) return std::nullopt;
    const auto count = static_cast<std::int64_t>(n);
    const std::int64_t end = sat::add(pos, count);
    std::optional<PlainBlock> found;
    bool plain = true;  // no clip so far needs the block written
    sounding_clips(p, clips, prep, pos, end, [&](std::size_t i, const model::Clip& c, const Side& side_in, const Side& side_out) {
        if (!c.takes.empty()) return plain = false;
        model::AudioRef held;
        const model::Audio* audio = prepared ? prep[i].audio.get() : (held = p.clip_audio(c)).get();
        if (!audio || audio->empty()) return true;  // plays nothing
        if (audio->pcm) return plain = false;
        const std::vector<float>& c0 = audio->channels[0];
        const std::vector<float>& c1 = audio->channels.size() > 1 ? audio->channels[1] : c0;
        const double g0 = prepared ? prep[i].gain : level(c.gain_db);
        const ClipEdges span(c, side_in, side_out, pos, count);
        if (span.from >= span.to) return true;  // writes nothing here
        if (found) return plain = false;        // a second clip adds into the block
        const auto [a, e] =
            span.plain_stretch(static_cast<std::int64_t>(c0.size()), static_cast<std::int64_t>(c1.size()));
        if (a != pos || e != end) return plain = false;
        const auto s0 = static_cast<std::size_t>(pos + span.shift);
        found = PlainBlock{c0.data() + s0, c1.data() + s0, static_cast<float>(g0)};
        return true;
    });
    return plain ? found : std::nullopt;
}

std::pair<std::vector<float>, std::vector<float>> render_clips_span(const model::Project& p,
                                                                    std::span<const model::Clip> clips,
                                                                    std::int64_t start, std::int64_t len) {
    if (len <= 0) return {};
    std::vector<model::Clip> copies(clips.begin(), clips.end());
    std::stable_sort(copies.begin(), copies.end(),
                     [](const model::Clip& a, const model::Clip& b) { return a.start < b.start; });
    for (auto& c : copies) c.muted = false;

    std::vector<float> left(static_cast<std::size_t>(len), 0.0f);
    std::vector<float> right(static_cast<std::size_t>(len), 0.0f);
    for (std::int64_t done = 0; done < len; done += span_chunk) {
        const std::int64_t chunk = std::min(span_chunk, len - done);
        render_clips(p, copies, sat::add(start, done), static_cast<std::size_t>(chunk), left.data() + done,
                     right.data() + done);
    }
    return {std::move(left), std::move(right)};
}

void midi_clip_events(std::span<const model::Clip> clips, std::int64_t pos, std::size_t n, midi::EvList& out) {
    if (n == 0) return;
    const auto count = static_cast<std::int64_t>(n);
    const std::int64_t end = sat::add(pos, count);
    // A clip that ended right where this block starts still owes the
    // note-offs of the notes it cut off at its end: the block before could
    // not hold them.
    auto it = std::partition_point(clips.begin(), clips.end(),
                                   [pos](const model::Clip& c) { return sat::add(c.start, c.len) < pos; });
    for (; it != clips.end() && it->start < end; ++it) {
        if (it->muted || !it->is_midi()) continue;
        clip_events(*it, pos, count, out);
    }
}

}  // namespace engine
