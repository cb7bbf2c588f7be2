/*
 * Plays a stereo signal through a long convolution whose response can change while sound runs.
 * run() posts the wanted space and length as one key; a detached builder thread turns it into a
 * convolver and leaves it in a slot; a later run() takes it and cross-fades from the old one.
 * Retired convolvers travel back through a trash list for the builder to free. The audio side only
 * ever tries the two locks, and on failure carries on and tries again in a later call.
 */
#include "fx/glimmerloom/spaces.hpp"

#include "fx/glimmerloom/params.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

namespace glimmerloom_odd {

namespace {

// A value clamped into a range, NaN taking `nan_as`.
double held(double v, double lo, double hi, double nan_as) { return std::isnan(v) ? nan_as : std::clamp(v, lo, hi); }

ConvolverPtr build(std::uint64_t key, double fs) {
    const Ir ir = odd_ir(key_space(key), fs, key_length(key));
    auto kernel = convolve::Kernel::make({ir.left, ir.right});
    return std::make_unique<convolve::Convolver>(std::move(kernel), 2);
}

// The builder: waits for a wish that holds still for 80 ms, builds it and
// leaves it in the hand-over slot; frees what the audio thread gave back.
void run_builder(std::shared_ptr<Shared> shared, std::uint64_t built, double fs) {
    using namespace std::chrono_literals;
    while (shared->alive.load()) {
        std::uint64_t w = shared->want.load(std::memory_order_relaxed);
        while (w != 0 && w != built) {
            std::this_thread::sleep_for(80ms);
            if (!shared->alive.load()) return;
            // A key that changed during the sleep starts the wait over, so a knob in motion
            // triggers no build until it rests.
            if (shared->want.load(std::memory_order_relaxed) != w) {
                w = shared->want.load(std::memory_order_relaxed);
                continue;
            }
            ConvolverPtr fresh;
            try {
                fresh = build(w, fs);
            } catch (const std::exception&) {
                // Out of memory: keep playing what there is; try again on the next wish.
            }
            if (fresh) {
                // Declared outside the locked block so that a replaced convolver is freed after
                // the lock is released; freeing it inside would make the audio thread's try-lock
                // fail for longer.
                ConvolverPtr untaken;
                {
                    std::lock_guard g(shared->ready_lock);
                    if (shared->ready) untaken = std::move(shared->ready->second);
                    shared->ready.emplace(w, std::move(fresh));
                }
            }
            // Also set after a failed build, so the same key isn't tried again in a tight loop.
            built = w;
        }
        {
            std::lock_guard g(shared->trash_lock);
            shared->trash.clear();
        }
        std::this_thread::sleep_for(30ms);
    }
}

}  // namespace

std::uint64_t space_key(unsigned space, float length) {
    const double l = held(length, 0.25, 1.0, 1.0);
    return std::min(space, SPACE_COUNT - 1) * 256ull + static_cast<std::uint64_t>(std::round(l * 200.0)) + 1;
}

OddControls odd_controls(const glimmerloom::GlimmerloomParams& p) {
    return {static_cast<unsigned>(glimmerloom::choice(p.odd_ir, SPACE_COUNT - 1)),
            p.odd_mix,
            p.odd_length,
            p.odd_predelay,
            p.odd_tone,
            p.odd_width,
            p.odd_lowcut,
            glimmerloom::is_on(p.odd_on)};
}

unsigned key_space(std::uint64_t key) { return key ? static_cast<unsigned>((key - 1) / 256) : 0; }
double key_length(std::uint64_t key) { return key ? static_cast<double>((key - 1) % 256) / 200.0 : 1.0; }

std::unique_ptr<OddSpace> OddSpace::with_space(std::optional<Request> request, double fs) {
    std::unique_ptr<OddSpace> s(new OddSpace);
    s->sample_rate_ = fs;
    if (request) {
        s->cur_key_ = space_key(request->space, request->length);
        s->cur_ = build(s->cur_key_, fs);
    }
    s->shared_ = std::make_shared<Shared>();
    s->shared_->want.store(s->cur_key_);
    s->shared_->trash.reserve(Shared::TRASH);
    try {
        // The builder starts with the current key as already built, so it doesn't repeat the
        // response made above.
        std::thread t(run_builder, s->shared_, s->cur_key_, fs);
        pthread_setname_np(t.native_handle(), "glx-odd");
        t.detach();
    } catch (const std::system_error&) {
        // No builder: the section keeps the response it was made with.
    }
    s->pre_l_.assign(RING, 0.0f);
    s->pre_r_.assign(RING, 0.0f);
    for (auto* b : {&s->wet_l_, &s->wet_r_, &s->old_l_, &s->old_r_}) b->assign(MAX_FRAMES, 0.0f);
    s->fade_len_ = static_cast<std::size_t>(std::floor(0.08 * fs));
    return s;
}

OddSpace::~OddSpace() {
    // shared_ is still null if the first build threw. The builder isn't waited for: it owns a
    // share of the state and leaves when it next sees the flag.
    if (shared_) shared_->alive.store(false);
}

void OddSpace::flush_trash() {
    if (pending_count_ == 0) return;
    std::unique_lock g(shared_->trash_lock, std::try_to_lock);
    if (!g.owns_lock()) return;
    // Stays within the reserved capacity, so push_back never allocates on the audio thread; the
    // rest waits in pending_.
    while (pending_count_ > 0 && shared_->trash.size() < Shared::TRASH)
        shared_->trash.push_back(std::move(pending_[--pending_count_]));
}

void OddSpace::retire(ConvolverPtr c) {
    if (pending_count_ < pending_.size()) {
        pending_[pending_count_++] = std::move(c);
        flush_trash();
    } else {
        flush_trash();
        c.reset();  // the one case the audio thread frees a convolver
    }
}

void OddSpace::set_filters(double tone, double low_cut) {
    const double fs = sample_rate_;
    const double t = held(tone, 0.0, 1.0, 0.0);
    // The corner runs from about 338 Hz at tone 0 through about 4050 Hz at 0.5 to a ceiling of 21
    // kHz, reached at about 0.83.
    const double lp = std::min(std::pow(12.0, 2.0 * std::min(t, 0.999) - 0.6), 14.0) * 1500.0;
    for (fx_amp::Bq* f : {&tone_l_, &tone_r_}) f->set({0, lp, 0.6, 0.0}, fs);
    for (fx_amp::Bq* f : {&shelf_l_, &shelf_r_}) f->set({3, 3000.0, (t - 0.5) * 8.0, 0.0}, fs);
    for (fx_amp::Bq* f : {&cut_l_, &cut_r_}) f->set({1, held(low_cut, 20.0, 900.0, 20.0), 0.7, 0.0}, fs);
}

void OddSpace::process(const OddControls& c, float* left, float* right, std::size_t n) {
    for (std::size_t at = 0; at < n; at += MAX_FRAMES) run(c, left + at, right + at, std::min(MAX_FRAMES, n - at));
}

void OddSpace::run(const OddControls& c, float* left, float* right, std::size_t n) {
    const std::uint64_t key = space_key(c.space, c.length);
    // While the section is off no wish is posted, so moving its knobs starts no builds.
    if (c.on) shared_->want.store(key, std::memory_order_relaxed);

    // Take over a finished build when the slot is free.
    {
        std::unique_lock g(shared_->ready_lock, std::try_to_lock);
        if (g.owns_lock() && shared_->ready) {
            auto [k, conv] = std::move(*shared_->ready);
            shared_->ready.reset();
            g.unlock();
            if (!cur_) {
                cur_ = std::move(conv);
            } else {
                // A third response arriving in mid-fade drops the oldest one at once, as only two
                // can sound together.
                if (prev_) retire(std::move(prev_));
                prev_ = std::move(cur_);
                fade_left_ = fade_len_;
                cur_ = std::move(conv);
            }
            cur_key_ = k;
        }
    }

    const double target = c.on ? held(c.mix, 0.0, 1.0, 0.0) : 0.0;
    flush_trash();
    // Leaves the input untouched. Zeroing the mix makes the wet sound fade in from silence later,
    // also when the first response arrives.
    if (!cur_ || (target < 0.0001 && mix_smooth_ < 0.0001)) {
        mix_smooth_ = 0.0;
        return;
    }

    const double fs = sample_rate_;
    const double tone = std::isfinite(c.tone) ? static_cast<double>(c.tone) : 0.0;
    const double cut = std::isfinite(c.low_cut_hz) ? static_cast<double>(c.low_cut_hz) : 20.0;
    // Filters are recomputed only when tone moves by a step of 1/50 or the cut by 1 Hz. The clamps
    // keep the integer casts in range.
    const auto tone_step = static_cast<std::int64_t>(std::round(std::clamp(tone, -1e6, 1e6) * 50.0));
    const auto cut_step = static_cast<std::int64_t>(std::round(std::clamp(cut, -1e9, 1e9)));
    if (tone_step != tone_step_ || cut_step != cut_step_) {
        tone_step_ = tone_step;
        cut_step_ = cut_step;
        set_filters(tone, cut);
    }

    const auto delay = std::min<std::size_t>(
        static_cast<std::size_t>(std::floor(fs * held(c.predelay_ms, 0.0, 500.0, 0.0) * 0.001)), RING - 1);
    for (std::size_t i = 0; i < n; ++i) {
        // A sample that is not a number is kept out of the response's
        // history, where it would silence the wet signal for the length of
        // the response.
        pre_l_[pre_pos_] = std::isfinite(left[i]) ? left[i] : 0.0f;
        pre_r_[pre_pos_] = std::isfinite(right[i]) ? right[i] : 0.0f;
        // Adding RING first keeps the unsigned difference from wrapping, and the mask requires
        // RING to be a power of two. A delay of 0 reads the sample just written.
        const std::size_t read = (pre_pos_ + RING - delay) & (RING - 1);
        wet_l_[i] = pre_l_[read];
        wet_r_[i] = pre_r_[read];
        pre_pos_ = (pre_pos_ + 1) & (RING - 1);
    }
    // Must come before the convolution, which overwrites the wet buffers that both responses need
    // as input.
    if (prev_) {
        std::copy_n(wet_l_.begin(), n, old_l_.begin());
        std::copy_n(wet_r_.begin(), n, old_r_.begin());
    }
    cur_->process(0, wet_l_.data(), n);
    cur_->process(1, wet_r_.data(), n);
    cur_->clock += n;
    if (prev_) {
        prev_->process(0, old_l_.data(), n);
        prev_->process(1, old_r_.data(), n);
        prev_->clock += n;
    }

    const double a = std::exp(-1.0 / (0.03 * fs));
    const double w = held(c.width, 0.0, 1.0, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        mix_smooth_ += (1.0 - a) * (target - mix_smooth_);
        double l = wet_l_[i], r = wet_r_[i];
        if (prev_) {
            // f is the old response's share and falls from 1 to 0. Once it is 0, prev_ stays
            // silent until it is retired after the loop.
            const double f = static_cast<double>(fade_left_) / static_cast<double>(std::max<std::size_t>(fade_len_, 1));
            l = (1.0 - f) * l + f * old_l_[i];
            r = (1.0 - f) * r + f * old_r_[i];
            if (fade_left_ > 0) --fade_left_;
        }
        // Filtering after the cross-fade lets one set of filters run on undisturbed through a
        // change of response.
        l = cut_l_.process(shelf_l_.process(tone_l_.process(l)));
        r = cut_r_.process(shelf_r_.process(tone_r_.process(r)));
        const double mid = (l + r) * 0.5, side = (l - r) * 0.5 * w;
        // Square roots keep the power roughly even across the knob: a mix of 0.25 gives wet 0.4
        // and dry 0.87.
        const double wet = 0.8 * std::sqrt(mix_smooth_), dry = std::min(std::sqrt(1.0 - mix_smooth_), 1.0);
        const double out_l = wet * (mid + side) + dry * left[i];
        const double out_r = wet * (mid - side) + dry * right[i];
        left[i] = std::isfinite(out_l) ? static_cast<float>(out_l) : 0.0f;
        right[i] = std::isfinite(out_r) ? static_cast<float>(out_r) : 0.0f;
    }
    if (prev_ && fade_left_ == 0) retire(std::move(prev_));
    for (fx_amp::Bq* f : {&tone_l_, &tone_r_, &shelf_l_, &shelf_r_, &cut_l_, &cut_r_}) f->flush();
}

}  // namespace glimmerloom_odd
