#include "engine/stream.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "base/sat.hpp"

namespace engine {

namespace {

// Calls visit(span) for each part read_spans lists, allocating nothing;
// stops early when visit returns false, and then returns false.
template <class Visit>
bool visit_spans(const model::Project& p, std::int64_t pos, std::int64_t frames, Visit visit) {
    if (frames <= 0) return true;
    const std::int64_t end = sat::add(pos, frames), margin = std::int64_t(p.sample_rate);
    auto add = [&](std::uint64_t source, std::int64_t from, std::int64_t to) {
        const auto it = p.decoded_audio.find(source);
        if (it == p.decoded_audio.end() || !it->second || !it->second->pcm) return true;
        const model::Pcm& pcm = *it->second->pcm;
        const auto limit = static_cast<std::int64_t>(pcm.frames);
        from = std::clamp<std::int64_t>(sat::sub(from, margin), 0, limit);
        to = std::clamp<std::int64_t>(sat::add(to, margin), 0, limit);
        return from >= to || visit(ReadSpan{&pcm, std::size_t(from), std::size_t(to)});
    };
    for (const auto& t : p.tracks) {
        if (t.freeze && !add(t.freeze->source, pos, end)) return false;
        for (const auto& c : t.clips) {
            if (c.is_midi() || c.muted) continue;
            const std::int64_t a = std::max(pos, c.start), b = std::min(end, sat::add(c.start, c.len));
            if (a >= b) continue;
            // Content positions of the part heard.
            const std::int64_t shift = sat::sub(c.offset, c.start);
            const std::int64_t w0 = sat::add(a, shift), w1 = sat::add(b, shift);
            if (!c.takes.empty()) {
                for (const auto& k : c.takes)
                    if (!add(k.source, sat::sub(w0, k.at), sat::sub(w1, k.at))) return false;
                continue;
            }
            if (!c.warp) {
                if (!add(c.source, w0, w1)) return false;
                continue;
            }
            // A warp moves its slices: the reach of what it reads, sampled
            // every tenth of a second and at the end.
            const auto it = p.decoded_audio.find(c.source);
            if (it == p.decoded_audio.end() || !it->second || !it->second->pcm) continue;
            const auto limit = static_cast<std::int64_t>(it->second->frames());
            const std::int64_t step = std::max<std::int64_t>(p.sample_rate / 10, 1);
            std::int64_t lo = limit, hi = 0;
            for (std::int64_t w = w0;; w = std::min(sat::add(w, step), w1 - 1)) {
                if (const auto hit = c.warp->read(w, limit, p.sample_rate)) {
                    lo = std::min(lo, hit->first);
                    hi = std::max(hi, sat::add(hit->first, 1));
                }
                if (w >= w1 - 1) break;
            }
            if (lo < hi && !add(c.source, lo, hi)) return false;
        }
    }
    return true;
}

}  // namespace

std::vector<ReadSpan> read_spans(const model::Project& p, std::int64_t pos, std::int64_t frames) {
    std::vector<ReadSpan> out;
    visit_spans(p, pos, frames, [&](const ReadSpan& sp) {
        out.push_back(sp);
        return true;
    });
    return out;
}

bool spans_ready(const model::Project& p, std::int64_t pos, std::int64_t frames) {
    return visit_spans(p, pos, frames, [](const ReadSpan& sp) {
        const model::Resident* res = sp.pcm->streamed();
        return !res || res->ready(sp.from, sp.to);
    });
}

// One source's samples the reader keeps: the audio (holding the mapping
// while it is read) and, for each chunk, the pass that last wanted it (0
// while it is not ready).
struct Reader::Kept {
    model::AudioRef audio;
    const model::Pcm* pcm = nullptr;
    std::shared_ptr<model::Resident> res;
    std::vector<std::uint64_t> wanted;

    std::size_t first(std::size_t k) const { return k * model::Resident::CHUNK; }
    std::size_t last(std::size_t k) const { return std::min(first(k) + model::Resident::CHUNK, pcm->frames); }
    std::size_t bytes(std::size_t k) const { return (last(k) - first(k)) * pcm->stride; }
    // The bytes the players may read of chunk k: its frames, and the rest
    // of the word read at the start of its last frame's second sample.
    std::pair<const unsigned char*, const unsigned char*> reach(std::size_t k) const {
        const std::uint32_t w = model::Pcm::width(pcm->format);
        const std::size_t lanes = std::min<std::uint32_t>(pcm->channels, 2);
        const unsigned char* begin = pcm->data + first(k) * pcm->stride;
        const unsigned char* end = pcm->data + (last(k) - 1) * pcm->stride + (lanes - 1) * w + 4;
        return {begin, end};
    }
};

Reader::Reader(std::shared_ptr<Shared> shared, Options options)
    : shared_(std::move(shared)), options_(options), thread_([this] { run(); }) {}

namespace {

// The record of the samples the audio holds, when a reader may keep it.
const std::shared_ptr<model::Resident>* record_of(const model::AudioRef& audio) {
    if (!audio || !audio->pcm || !audio->pcm->resident || audio->pcm->frames == 0) return nullptr;
    const auto& res = audio->pcm->resident;
    // A record made for another length is not this file's.
    if (res->chunks() * model::Resident::CHUNK < audio->pcm->frames) return nullptr;
    return &res;
}

}  // namespace

Reader::~Reader() {
    {
        const std::lock_guard hold(lock_);
        stop_.store(true);
    }
    cv_.notify_all();
    thread_.join();
    // The players read these samples directly again, before their marks go.
    for (const auto& w : ever_) {
        const auto res = w.lock();
        if (!res) continue;
        res->kept.store(false, std::memory_order_seq_cst);
        for (std::size_t c = 0; c < res->chunks(); ++c) res->mark(c, false);
    }
}

void Reader::follow(std::shared_ptr<const Snapshot> plan) {
    {
        const std::lock_guard hold(lock_);
        // Kept from now on, before the engine is given the plan: its players
        // never read these samples before the reader made them ready.
        if (plan)
            for (const auto& [id, audio] : plan->project.decoded_audio)
                if (const auto* res = record_of(audio); res && !(*res)->kept.load()) {
                    std::erase_if(ever_, [](const auto& w) { return w.expired(); });
                    ever_.push_back(*res);
                    (*res)->kept.store(true, std::memory_order_seq_cst);
                }
        plan_ = std::move(plan);
        fresh_.store(true);
    }
    cv_.notify_all();
}

void Reader::set_hook(Hook hook) {
    const std::lock_guard hold(lock_);
    hook_ = std::move(hook);
}

void Reader::run() {
    using namespace std::chrono_literals;
    std::int64_t done_at = NO_POS;  // the position of the last pass that read all it wanted
    for (;;) {
        std::shared_ptr<const Snapshot> plan;
        {
            std::unique_lock hold(lock_);
            cv_.wait_for(hold, 20ms, [&] { return stop_.load() || fresh_.load(); });
            if (stop_.load()) return;
            fresh_.store(false);
            plan = plan_;
        }
        if (plan != reading_) {
            take(plan.get());
            reading_ = std::move(plan);
            done_at = NO_POS;
        }
        if (!reading_) continue;
        const std::int64_t seek = shared_->seek.load();
        const std::int64_t pos = seek != NO_POS ? seek : shared_->position.load();
        // Nothing new to read while the position stays within a tenth of a
        // second of a pass that read everything.
        if (done_at != NO_POS && pos >= done_at && pos - done_at < std::int64_t(reading_->project.sample_rate) / 10)
            continue;
        done_at = pass(*reading_, pos) ? pos : NO_POS;
    }
}

void Reader::take(const Snapshot* s) {
    std::vector<std::unique_ptr<Kept>> next;
    if (s) {
        for (const auto& [id, audio] : s->project.decoded_audio) {
            const auto* rec = record_of(audio);
            if (!rec) continue;
            const auto& res = *rec;
            if (std::any_of(next.begin(), next.end(), [&](const auto& k) { return k->res == res; })) continue;
            auto it = std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) { return k && k->res == res; });
            if (it != kept_.end()) {
                (*it)->audio = audio;
                (*it)->pcm = audio->pcm.get();
                next.push_back(std::move(*it));
                continue;
            }
            auto k = std::make_unique<Kept>();
            k->audio = audio;
            k->pcm = audio->pcm.get();
            k->res = res;
            k->wanted.assign(res->chunks(), 0);
            next.push_back(std::move(k));
        }
    }
    // What the new plan no longer plays is let go of (and stays kept, so
    // that an older plan still playing it reads nothing not ready).
    std::vector<std::pair<Kept*, std::size_t>> gone;
    for (auto& k : kept_) {
        if (!k) continue;
        for (std::size_t c = 0; c < k->wanted.size(); ++c)
            if (k->wanted[c]) gone.emplace_back(k.get(), c);
    }
    let_go(gone);
    kept_ = std::move(next);
}

bool Reader::pass(const Snapshot& s, std::int64_t pos) {
    const model::Project& p = s.project;
    const std::int64_t rate = std::max<std::int64_t>(p.sample_rate, 1);
    ++gen_;
    std::unordered_map<const model::Pcm*, Kept*> by_pcm;
    for (auto& k : kept_) by_pcm.emplace(k->pcm, k.get());
    // The stretches of the timeline heard next, in order: on at the loop
    // start where the loop jumps back.
    const bool looping = p.loop_on && p.loop_end > p.loop_start && pos < p.loop_end;
    std::vector<std::pair<std::int64_t, std::int64_t>> pieces;  // (first frame, frames), a second at most
    std::int64_t at = pos, left = static_cast<std::int64_t>(options_.ahead_seconds * double(rate));
    while (left > 0 && pieces.size() < 1024) {
        std::int64_t len = std::min(left, rate);
        if (looping && at < p.loop_end) len = std::min(len, p.loop_end - at);
        pieces.emplace_back(at, len);
        left -= len;
        at = sat::add(at, len);
        if (looping && at >= p.loop_end) at = p.loop_start;
    }
    // Everything wanted now is stamped first, so that room is only ever
    // made from what this pass does not want.
    std::vector<std::pair<Kept*, std::size_t>> missing;
    for (const auto& [from, len] : pieces) {
        for (const ReadSpan& sp : read_spans(p, from, len)) {
            const auto it = by_pcm.find(sp.pcm);
            if (it == by_pcm.end()) continue;
            Kept& k = *it->second;
            for (std::size_t c = sp.from / model::Resident::CHUNK; c * model::Resident::CHUNK < sp.to; ++c) {
                if (k.wanted[c] == gen_) continue;
                if (k.wanted[c] == 0) missing.emplace_back(&k, c);
                k.wanted[c] = gen_;
            }
        }
    }
    // A pass cut short leaves what it did not load unstamped, so that the next
    // pass asks for it again and room is never made by letting go of it.
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (stop_.load() || fresh_.load() || !load(*missing[i].first, missing[i].second)) {
            for (std::size_t j = i; j < missing.size(); ++j) missing[j].first->wanted[missing[j].second] = 0;
            return false;
        }
    }
    return true;
}

bool Reader::load(Kept& k, std::size_t c) {
    const std::size_t bytes = k.bytes(c);
    if (!make_room(bytes)) {
        k.wanted[c] = 0;
        return false;
    }
    Hook hook;
    {
        const std::lock_guard hold(lock_);
        hook = hook_;
    }
    if (hook) hook(*k.pcm, k.first(c), k.last(c));
    const auto [begin, end] = k.reach(c);
    // Queue the whole chunk, then fault in each page here, off the audio thread.
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto b = reinterpret_cast<std::uintptr_t>(begin), e = reinterpret_cast<std::uintptr_t>(end);
    (void)::madvise(reinterpret_cast<void*>(b - b % page), e - (b - b % page), MADV_WILLNEED);
    unsigned sum = 0;
    for (std::uintptr_t a = b; a < e; a = a - a % page + page) sum += *reinterpret_cast<const volatile unsigned char*>(a);
    sum += *reinterpret_cast<const volatile unsigned char*>(e - 1);
    asm volatile("" : : "r"(sum));
    k.res->mark(c, true);
    ready_bytes_.fetch_add(bytes, std::memory_order_relaxed);
    return true;
}

bool Reader::make_room(std::size_t bytes) {
    if (ready_bytes_.load() + bytes <= options_.budget) return true;
    // Let go of what this pass does not want, wanted longest ago first,
    // down to seven eighths of the budget.
    std::vector<std::pair<Kept*, std::size_t>> spare;
    for (auto& k : kept_)
        for (std::size_t c = 0; c < k->wanted.size(); ++c)
            if (k->wanted[c] != 0 && k->wanted[c] != gen_) spare.emplace_back(k.get(), c);
    std::sort(spare.begin(), spare.end(),
              [](const auto& a, const auto& b) { return a.first->wanted[a.second] < b.first->wanted[b.second]; });
    const std::size_t target = options_.budget - options_.budget / 8;
    std::size_t held = ready_bytes_.load();
    std::size_t n = 0;
    for (; n < spare.size() && held + bytes > target; ++n) held -= spare[n].first->bytes(spare[n].second);
    spare.resize(n);
    let_go(spare);
    return ready_bytes_.load() + bytes <= options_.budget;
}

void Reader::let_go(std::vector<std::pair<Kept*, std::size_t>>& chunks) {
    if (chunks.empty()) return;
    for (const auto& [k, c] : chunks) {
        k->res->mark(c, false);
        k->wanted[c] = 0;
        ready_bytes_.fetch_sub(k->bytes(c), std::memory_order_relaxed);
    }
    // A block that saw a chunk ready may still be reading it: the pages are
    // let go of after it.
    wait_for_block();
#ifdef MADV_COLD
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (const auto& [k, c] : chunks) {
        const auto [begin, end] = k->reach(c);
        const auto b = reinterpret_cast<std::uintptr_t>(begin), e = reinterpret_cast<std::uintptr_t>(end);
        const std::uintptr_t from = b + (page - b % page) % page, to = e - e % page;  // whole pages only
        if (from < to) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_COLD);
    }
#endif
}

void Reader::wait_for_block() const {
    using namespace std::chrono_literals;
    const std::uint64_t seen = shared_->blocks.load(std::memory_order_seq_cst);
    if (seen % 2 == 0) return;
    while (shared_->blocks.load(std::memory_order_seq_cst) == seen && !stop_.load())
        std::this_thread::sleep_for(100us);
}

}  // namespace engine
