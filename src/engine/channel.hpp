// The engine's two message channels: commands in (many senders, the audio
// thread receives) and garbage out (the audio thread sends, the GUI frees).
//
// Neither end on the audio thread allocates, frees or waits: the receiver
// swaps the whole pending list out under a try-lock, and the garbage sender
// collects into a list reserved up front and hands it over the same way.
// Senders and the garbage receiver may allocate and wait on their own threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

template <class T>
struct Queue {
    std::mutex lock;
    std::vector<T> items;  // under lock
    std::atomic<bool> receiver_gone{false};
    std::atomic<std::size_t> senders{0};
};

// Sending end of the command channel; copies send into the same channel.
template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<Queue<T>> q) : q_(std::move(q)) {
        if (q_) q_->senders.fetch_add(1);
    }
    Sender(const Sender& o) : Sender(o.q_) {}
    Sender& operator=(const Sender& o) {
        if (this != &o) {
            release();
            q_ = o.q_;
            if (q_) q_->senders.fetch_add(1);
        }
        return *this;
    }
    Sender(Sender&& o) noexcept : q_(std::move(o.q_)) {}
    Sender& operator=(Sender&& o) noexcept {
        if (this != &o) {
            release();
            q_ = std::move(o.q_);
        }
        return *this;
    }
    ~Sender() { release(); }

    // False (and the value dropped) when the receiver is gone. The value is
    // built in its place in the list, not moved there through a temporary.
    template <class U = T>
    bool send(U&& value) {
        if (!q_ || q_->receiver_gone.load(std::memory_order_acquire)) {
            [[maybe_unused]] T dropped(std::forward<U>(value));
            return false;
        }
        std::lock_guard<std::mutex> g(q_->lock);
        q_->items.emplace_back(std::forward<U>(value));
        return true;
    }
    explicit operator bool() const { return q_ != nullptr; }

private:
    void release() {
        if (q_) q_->senders.fetch_sub(1);
        q_.reset();
    }
    std::shared_ptr<Queue<T>> q_;
};

// Receiving end on the audio thread.
template <class T>
class Receiver {
public:
    Receiver() = default;
    Receiver(std::shared_ptr<Queue<T>> q, std::size_t room) : q_(std::move(q)) { inbox_.reserve(room); }
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
        if (q_) q_->receiver_gone.store(true, std::memory_order_release);
    }

    // Takes everything sent so far, in arrival order, without waiting: a busy
    // lock leaves the messages for the next call. The list stays valid until
    // the next call; its values may be moved from.
    std::vector<T>& take() {
        inbox_.clear();
        if (q_ && q_->lock.try_lock()) {
            if (!q_->items.empty()) inbox_.swap(q_->items);
            q_->lock.unlock();
        }
        return inbox_;
    }

private:
    std::shared_ptr<Queue<T>> q_;
    std::vector<T> inbox_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t room = 256) {
    auto q = std::make_shared<Queue<T>>();
    q->items.reserve(room);
    return {Sender<T>(q), Receiver<T>(q, room)};
}

// The audio thread's end of the garbage channel: collects into a reserved
// list and hands the list over when the receiver's side is empty.
template <class T>
class GarbageOut {
public:
    static constexpr std::size_t ROOM = 4096;
    GarbageOut() = default;
    explicit GarbageOut(std::shared_ptr<Queue<T>> q) : q_(std::move(q)) { out_.reserve(ROOM); }
    GarbageOut(GarbageOut&&) noexcept = default;
    GarbageOut& operator=(GarbageOut&&) noexcept = default;
    ~GarbageOut() { flush(); }

    // Hands the value over; it is dropped on the spot only when the receiver
    // is gone (or, failing all else, when the reserved list is full).
    void send(T value) {
        if (!q_ || q_->receiver_gone.load(std::memory_order_acquire)) return;  // value dies here
        if (out_.size() >= out_.capacity()) flush();
        if (out_.size() < out_.capacity()) out_.push_back(std::move(value));
    }
    // Passes the collected values on when the receiver's list is free.
    void flush() {
        if (!q_ || out_.empty()) return;
        if (q_->receiver_gone.load(std::memory_order_acquire)) {
            out_.clear();
            return;
        }
        if (!q_->lock.try_lock()) return;
        if (q_->items.empty() && q_->items.capacity() >= out_.capacity()) {
            q_->items.swap(out_);
        } else {
            while (!out_.empty() && q_->items.size() < q_->items.capacity()) {
                q_->items.push_back(std::move(out_.back()));
                out_.pop_back();
            }
        }
        q_->lock.unlock();
    }
    bool receiver_gone() const { return !q_ || q_->receiver_gone.load(std::memory_order_acquire); }

private:
    std::shared_ptr<Queue<T>> q_;
    std::vector<T> out_;
};

// The GUI's end of the garbage channel.
template <class T>
class GarbageIn {
public:
    GarbageIn() = default;
    explicit GarbageIn(std::shared_ptr<Queue<T>> q) : q_(std::move(q)) { spare_.reserve(GarbageOut<T>::ROOM); }
    GarbageIn(GarbageIn&&) noexcept = default;
    GarbageIn& operator=(GarbageIn&&) noexcept = default;
    ~GarbageIn() { close(); }

    // Takes everything handed back and lets it go here; the number of values.
    std::size_t drain() {
        if (!q_) return 0;
        {
            std::lock_guard<std::mutex> g(q_->lock);
            spare_.swap(q_->items);
            if (q_->items.capacity() < GarbageOut<T>::ROOM) q_->items.reserve(GarbageOut<T>::ROOM);
        }
        std::size_t n = spare_.size();
        spare_.clear();
        return n;
    }
    // Stops receiving: whatever the engine lets go of later dies where it is.
    void close() {
        if (!q_) return;
        q_->receiver_gone.store(true, std::memory_order_release);
        drain();
        q_.reset();
    }

private:
    std::shared_ptr<Queue<T>> q_;
    std::vector<T> spare_;
};

template <class T>
std::pair<GarbageOut<T>, GarbageIn<T>> garbage_channel() {
    auto q = std::make_shared<Queue<T>>();
    q->items.reserve(GarbageOut<T>::ROOM);
    return {GarbageOut<T>(q), GarbageIn<T>(q)};
}

}  // namespace engine
