#include "fx/insert_state.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fx/insert.hpp"
#include "fx/registry.hpp"

namespace insert {

// ---------------------------------------------------------------------------
// Building

std::unique_ptr<FxState> build_state(const Fx& settings, std::uint32_t sample_rate, const ImpulseLoader& loader) {
    // Each effect kind builds its own state. A kind without one gets none,
    // and the engine passes the signal through its insert.
    const EffectKind* k = effect_kind(settings.kind());
    return k && k->build ? k->build(settings, sample_rate, loader) : nullptr;
}

std::uint64_t latency(const Fx& settings, std::uint32_t sample_rate) {
    // Each effect kind reports its own latency; the others add none.
    const EffectKind* k = effect_kind(settings.kind());
    return k && k->latency ? k->latency(settings, sample_rate) : 0;
}

FxScratch FxScratch::make(std::size_t frames) {
    FxScratch s;
    s.dry_left.assign(frames, 0.0f);
    s.dry_right.assign(frames, 0.0f);
    s.old_left.assign(frames, 0.0f);
    s.old_right.assign(frames, 0.0f);
    return s;
}

// ---------------------------------------------------------------------------
// Gain-reduction meters

std::array<std::atomic<std::uint64_t>, 64> INSERT_GR{};

void store_insert_gr(std::uint64_t insert_id, float db) {
    const std::uint64_t word = (insert_id << 32) | std::bit_cast<std::uint32_t>(db);
    INSERT_GR[insert_id % 64].store(word, std::memory_order_relaxed);
}

std::array<std::array<std::atomic<float>, 4>, 64> INSERT_BANDS{};
std::array<CompHistory, 16> COMP_HIST{};

float insert_gr(std::uint64_t insert_id) {
    const std::uint64_t word = INSERT_GR[insert_id % 64].load(std::memory_order_relaxed);
    if (word == 0 || (word >> 32) != (insert_id & 0xFFFFFFFFull)) return 0.0f;
    return std::bit_cast<float>(static_cast<std::uint32_t>(word));
}

// ---------------------------------------------------------------------------
// Slot processing

namespace {

inline float smooth(float x) { return x * x * (3.0f - 2.0f * x); }

// Whether every sample is +0.
bool all_zero(const float* x, std::size_t n) {
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= std::bit_cast<std::uint32_t>(x[i]);
    return any == 0;
}

// Frames of silence counted on, held at the largest count.
std::uint64_t count_on(std::uint64_t quiet, std::size_t m) {
    return quiet > ~std::uint64_t{0} - m ? ~std::uint64_t{0} : quiet + m;
}

// Crossfade length: 50 ms in samples, at least one.
float fade_length(float sample_rate) {
    const float d = sample_rate * 0.05f;
    return d >= 1.0f ? static_cast<float>(static_cast<std::uint64_t>(d)) : 1.0f;
}

// Change of the on/off ramp per sample: full travel in 10 ms. A rate that is
// not a positive number switches at once.
float ramp_step(float sample_rate) {
    const float step = 1.0f / (sample_rate * 0.01f);
    return step > 0.0f && step <= 1.0f ? step : 1.0f;
}

// The meters of the block just run: gain reduction, band values and the
// compressor history.
void publish_meters(std::uint64_t insert_id, const FxState& st) {
    const auto hist = st.history();
    if (!hist.empty()) {
        CompHistory& h = COMP_HIST[insert_id % COMP_HIST.size()];
        std::uint64_t k = h.counter.load(std::memory_order_relaxed);
        if (h.owner.load(std::memory_order_relaxed) != insert_id) {
            h.owner.store(insert_id, std::memory_order_relaxed);
            k = 0;
        }
        for (const auto& e : hist) {
            auto& cell = h.entries[k % CompHistory::SIZE];
            cell[0].store(e.in_db, std::memory_order_relaxed);
            cell[1].store(e.out_db, std::memory_order_relaxed);
            cell[2].store(e.gr_db, std::memory_order_relaxed);
            ++k;
        }
        h.counter.store(k, std::memory_order_release);
    }
    if (const auto b = st.bands()) {
        auto& entry = INSERT_BANDS[insert_id % INSERT_BANDS.size()];
        for (std::size_t i = 0; i < 4; ++i) entry[i].store((*b)[i], std::memory_order_relaxed);
    }
    if (const auto gr = st.gain_reduction()) store_insert_gr(insert_id, *gr);
}

}  // namespace

std::unique_ptr<FxState> FxSlot::process_fx(std::uint64_t insert_id, bool on, const Fx& settings, float* left,
                                            float* right, std::size_t n, FxScratch& scratch,
                                            const float* key_left, const float* key_right, float sample_rate,
                                            double tempo) {
    const float target = on ? 1.0f : 0.0f;
    if (!on && wet == 0.0f) return nullptr;

    // The scratch holds one block; a longer one runs in pieces of that size.
    const std::size_t room = std::min({scratch.dry_left.size(), scratch.dry_right.size(),
                                       scratch.old_left.size(), scratch.old_right.size()});
    if (room == 0) return nullptr;

    const bool keyed = key_left && key_right && current && current->keyed(settings);
    if (current) current->set_insert_id(insert_id);
    const float length = fade_length(sample_rate);
    const float step = ramp_step(sample_rate);
    std::unique_ptr<FxState> released;
    bool ran = false;

    for (std::size_t done = 0; done < n;) {
        const std::size_t m = std::min(n - done, room);
        float* l = left + done;
        float* r = right + done;
        // Fully on and alone in the slot, a silent piece either rests the
        // state (its tail run out in silence) or runs it and counts on.
        const bool silent = current && !old && on && wet == 1.0f && !keyed && all_zero(l, m) && all_zero(r, m);
        if (silent && quiet > 0) {
            const std::optional<std::uint64_t> tail = current->tail(settings, sample_rate, tempo);
            if (tail && quiet >= *tail) {
                current->rest(settings, m, sample_rate, tempo);
                quiet = count_on(quiet, m);
                done += m;
                continue;
            }
        }
        ran = true;
        std::copy_n(l, m, scratch.dry_left.data());
        std::copy_n(r, m, scratch.dry_right.data());

        // The outgoing state runs on a copy, with the current settings; one
        // of another kind leaves the copy dry.
        if (old) {
            std::copy_n(l, m, scratch.old_left.data());
            std::copy_n(r, m, scratch.old_right.data());
            old->process(settings, scratch.old_left.data(), scratch.old_right.data(), m, sample_rate, tempo);
        }

        if (current) {
            if (keyed)
                current->process_keyed(settings, l, r, m, key_left + done, key_right + done, sample_rate, tempo);
            else
                current->process(settings, l, r, m, sample_rate, tempo);
        }

        if (old) {
            const std::uint64_t f = fade;
            const float* ol = scratch.old_left.data();
            const float* orr = scratch.old_right.data();
            for (std::size_t i = 0; i < m; ++i) {
                const float left_over = f > i ? static_cast<float>(f - i) : 0.0f;
                const float w = smooth(std::min(left_over / length, 1.0f));
                l[i] = ol[i] * w + l[i] * (1.0f - w);
                r[i] = orr[i] * w + r[i] * (1.0f - w);
            }
            fade = f > m ? f - m : 0;
            if (f <= m) released = std::move(old);
        }

        if (!(on && wet == 1.0f)) {
            const float* dl = scratch.dry_left.data();
            const float* dr = scratch.dry_right.data();
            float w = wet;
            for (std::size_t i = 0; i < m; ++i) {
                if (target > w)
                    w = std::min(w + step, 1.0f);
                else if (target < w)
                    w = std::max(w - step, 0.0f);
                const float g = smooth(w);
                l[i] = dl[i] + g * (l[i] - dl[i]);
                r[i] = dr[i] + g * (r[i] - dr[i]);
            }
            wet = w;
        }
        if (!silent || !all_zero(l, m) || !all_zero(r, m))
            quiet = 0;
        else
            quiet = count_on(quiet, m);
        done += m;
    }
    // A state left resting has nothing new for the meters.
    if (current && ran) publish_meters(insert_id, *current);
    return released;
}

}  // namespace insert
