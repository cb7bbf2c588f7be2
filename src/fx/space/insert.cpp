/*
 * Turns a reverb record into a running insert: `impulse_source` names the response, `load_impulse`
 * or the cache makes it at the wanted rate, and `build_insert_state` builds a kernel from it for
 * the insert to run. The record is not kept by the insert, which reads it from the slot again at
 * each call. The cache guards both of its containers with one mutex and does not hold it while a
 * response is being made.
 */
#include "fx/space/insert.hpp"

#include "fx/insert.hpp"
#include "fx/space/state.hpp"
#include "sound/import.hpp"

namespace space {

namespace {

class SpaceInsert final : public insert::FxState {
public:
    SpaceInsert(std::shared_ptr<const convolve::Kernel> kernel, std::uint32_t rate) : st_(std::move(kernel), rate) {}
    const char* kind() const override { return "Space"; }
    void process(const insert::Fx& fx, float* left, float* right, std::size_t n, float sample_rate, double) override {
        if (const auto* s = fx.get<Space>()) st_.process(*s, left, n, right, n, sample_rate);
    }
    std::optional<std::uint64_t> tail(const insert::Fx& fx, float, double) const override {
        if (!fx.get<Space>()) return std::nullopt;
        return st_.tail();
    }
    void rest(const insert::Fx& fx, std::size_t n, float sample_rate, double) override {
        if (const auto* s = fx.get<Space>()) st_.rest(*s, n, sample_rate);
    }

private:
    SpaceState st_;
};

// An empty path marks a room, as in `load_impulse`. Room 3 at 48000 gives "room 3|48000"; the
// prefix keeps it apart from a file of that name.
std::string cache_key(const insert::ImpulseSource& s, std::uint32_t rate) {
    return (s.path.empty() ? "room " + std::to_string(s.room) : "file " + s.path) + "|" + std::to_string(rate);
}

}  // namespace

insert::ImpulseSource impulse_source(const Space& s) {
    insert::ImpulseSource src;
    if (const Builtin* b = s.ir.room())
        src.room = static_cast<std::uint8_t>(*b);
    else
        src.path = *s.ir.path();
    return src;
}

insert::Impulse load_impulse(const insert::ImpulseSource& source, std::uint32_t rate, std::string* error) {
    if (rate == 0) return nullptr;
    if (source.path.empty()) {
        // A room number past the last built-in falls back to the last one, so the cast stays
        // within the enum.
        const auto room = static_cast<Builtin>(std::min<std::size_t>(source.room, builtin_count - 1));
        return std::make_shared<const Channels>(generate(room, rate));
    }
    auto d = import::decode(source.path, rate, import::kImpulseCap);
    if (!d.ok()) {
        if (error) *error = std::move(d.error);
        return nullptr;
    }
    if (d.channels.empty() || d.channels.front().empty()) {
        if (error) *error = source.path + ": the file holds no audio";
        return nullptr;
    }
    return std::make_shared<const Channels>(std::move(d.channels));
}

insert::Impulse ImpulseCache::get(const insert::ImpulseSource& source, std::uint32_t rate, std::string* error) {
    const std::string key = cache_key(source, rate);
    {
        std::lock_guard g(lock_);
        if (auto it = made_.find(key); it != made_.end()) return it->second;
    }
    // Made outside the lock: two threads asking at once both make it, and the first kept wins.
    insert::Impulse ir = load_impulse(source, rate, error);
    std::lock_guard g(lock_);
    if (!ir) {
        // A failure is noted but does not block later tries: the next `get` finds nothing in
        // `made_` and loads again, and a success removes the note.
        failed_.insert(key);
        return nullptr;
    }
    failed_.erase(key);
    // `emplace` leaves an existing entry alone and returns it, so a thread that finishes second
    // drops its own copy and shares the first.
    return made_.emplace(key, std::move(ir)).first->second;
}

bool ImpulseCache::has(const insert::ImpulseSource& source, std::uint32_t rate) const {
    std::lock_guard g(lock_);
    return made_.count(cache_key(source, rate)) != 0;
}

bool ImpulseCache::failed(const insert::ImpulseSource& source, std::uint32_t rate) const {
    std::lock_guard g(lock_);
    return failed_.count(cache_key(source, rate)) != 0;
}

insert::Impulse ImpulseCache::find(const insert::ImpulseSource& source, std::uint32_t rate) const {
    std::lock_guard g(lock_);
    const auto it = made_.find(cache_key(source, rate));
    return it == made_.end() ? nullptr : it->second;
}

std::unique_ptr<insert::FxState> build_insert_state(const Space& s, const insert::Impulse& response,
                                                    std::uint32_t sample_rate) {
    // The first channel must hold samples before a kernel is built; otherwise the caller gets
    // null.
    if (sample_rate == 0 || !response || response->empty() || response->front().empty()) return nullptr;
    return std::make_unique<SpaceInsert>(build_kernel(*response, s, sample_rate), sample_rate);
}

}  // namespace space
