// Small containers and the publish-subscribe events of the framework. Not
// thread-safe: an event and its listeners live on one thread. Adding listeners
// allocates.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace baseLib {

// A list with N elements of inline room that moves to the heap once it grows
// past them.
template <typename T, size_t N>
class HybridContainer {
public:
    // Without force this does nothing while the list is inline, whatever count is. With force a
    // count above N moves it to the heap at once: for N = 8, a count of 12 gets room for 12 before
    // the first push.
    void reserve(size_t count, bool force) {
        if (count <= N) return;
        if (useInline_ && !force) return;
        if (useInline_) moveToHeap();
        heap_.reserve(count);
    }

    void push_back(const T& v) {
        if (useInline_) {
            if (count_ < N) {
                inline_[count_++] = v;
                return;
            }
            moveToHeap();
        }
        heap_.push_back(v);
        ++count_;
    }

    size_t size() const { return count_; }
    T& operator[](size_t i) { return useInline_ ? inline_[i] : heap_[i]; }
    const T& operator[](size_t i) const { return useInline_ ? inline_[i] : heap_[i]; }
    bool isInline() const { return useInline_; }

private:
    // Goes one way: the list never turns inline again. count_ stays as it is, because it counts
    // the elements in either place.
    void moveToHeap() {
        heap_.reserve(std::max(count_, N));
        for (size_t i = 0; i < count_; ++i) heap_.push_back(std::move(inline_[i]));
        for (size_t i = 0; i < count_; ++i) inline_[i] = T{};
        useInline_ = false;
    }

    std::array<T, N> inline_{};
    size_t count_ = 0;
    bool useInline_ = true;
    std::vector<T> heap_;
};

// Publish-subscribe: listeners registered under numeric ids are called with
// the event's arguments; a retaining event hands its last arguments to every
// listener that registers later.
template <typename... Ts>
class Event {
public:
    using ListenerId = uint64_t;
    using Func = std::function<void(const Ts&...)>;
    static constexpr ListenerId InvalidId = ~0ull;

    // Held by shared_ptr so that a running invoke can still look at a listener that has meanwhile
    // been erased from listeners_.
    struct Listener {
        Func function;
        bool removed = false;
    };

    // Keeps listeners_ sorted by id; an id already present keeps its first function. The retained
    // call comes after the insertion, so a listener can remove itself from inside it.
    void addListener(ListenerId id, const Func& func) {
        auto it = std::lower_bound(listeners_.begin(), listeners_.end(), id,
                                   [](const auto& e, ListenerId v) { return e.first < v; });
        if (it == listeners_.end() || it->first != id) {
            auto l = std::make_shared<Listener>();
            l->function = func;
            listeners_.insert(it, {id, std::move(l)});
        }
        if (hasRetained_) std::apply([&](const Ts&... args) { call(func, args...); }, retained_);
    }

    void removeListener(ListenerId id) {
        auto it = std::lower_bound(listeners_.begin(), listeners_.end(), id,
                                   [](const auto& e, ListenerId v) { return e.first < v; });
        if (it == listeners_.end() || it->first != id) return;
        // The flag reaches a snapshot that invoke is working through, where the erase does not.
        it->second->removed = true;
        listeners_.erase(it);
    }

    // Calls the listeners in ascending id order from a snapshot, because a listener may add or
    // remove others and so shift listeners_. One added during the round waits for the next; one
    // removed before its turn is skipped.
    void invoke(const Ts&... args) {
        HybridContainer<std::shared_ptr<Listener>, 8> snapshot;
        snapshot.reserve(listeners_.size(), true);
        for (const auto& e : listeners_) snapshot.push_back(e.second);
        for (size_t i = 0; i < snapshot.size(); ++i) {
            const auto& l = snapshot[i];
            if (l->removed) continue;
            call(l->function, args...);
        }
    }

    // Stores the arguments only after the listeners have run, so if one throws, the earlier
    // retained arguments stay.
    void retain(const Ts&... args) {
        invoke(args...);
        retained_ = std::tuple<Ts...>(args...);
        hasRetained_ = true;
    }

    // One above the highest id in use, so an id can come back: with 0, 1 and 2 registered,
    // removing 2 makes the next id 2 again.
    ListenerId nextId() const { return listeners_.empty() ? 0 : listeners_.back().first + 1; }
    size_t listenerCount() const { return listeners_.size(); }
    bool hasRetained() const { return hasRetained_; }

private:
    static void call(const Func& f, const Ts&... args) {
        if (!f) throw std::bad_function_call();
        f(args...);
    }

    std::vector<std::pair<ListenerId, std::shared_ptr<Listener>>> listeners_;
    bool hasRetained_ = false;
    std::tuple<Ts...> retained_{};
};

// Scoped registration on an Event that unregisters itself.
template <typename... Ts>
class EventListener {
public:
    using EventType = Event<Ts...>;
    using Func = typename EventType::Func;

    EventListener() = default;
    EventListener(EventType& event, const Func& func) { set(event, func); }
    ~EventListener() { reset(); }

    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    // id_ is set before addListener, since a retaining event calls func from there and func may
    // already reset this object.
    void set(EventType& event, const Func& func) {
        reset();
        event_ = &event;
        id_ = event.nextId();
        event.addListener(id_, func);
    }

    // The event must still exist while a listener is bound, because this goes through its pointer.
    // A second call does nothing.
    void reset() {
        if (event_ && id_ != EventType::InvalidId) event_->removeListener(id_);
        id_ = EventType::InvalidId;
    }

    bool isBound() const { return id_ != EventType::InvalidId; }

private:
    EventType* event_ = nullptr;
    uint64_t id_ = EventType::InvalidId;
};

}  // namespace baseLib
