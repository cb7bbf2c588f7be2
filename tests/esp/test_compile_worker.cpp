// The ESP compile worker: only the newest request is compiled, results are
// published by number, programs are freed on the worker's thread, and the
// switches between background and synchronous mode lose no request and
// compile none twice.
#include "esp/compileWorker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Request {
  int value = 0;
};

// What the tests see of compiles and of freed programs.
struct Log {
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> compiled;
  std::vector<std::thread::id> compiledOn;
  std::vector<int> freed;
  std::vector<std::thread::id> freedOn;
  bool gateOpen = true;
  bool inside = false;  // a compile is waiting at the gate

  void open() {
    std::lock_guard l(m);
    gateOpen = true;
    cv.notify_all();
  }
  // Waits until n programs have been freed (a replaced result is freed just
  // after the newer one is published) and returns their values.
  std::vector<int> waitFreed(size_t n) {
    std::unique_lock l(m);
    cv.wait(l, [&] { return freed.size() >= n; });
    return freed;
  }
  void waitInside() {
    std::unique_lock l(m);
    cv.wait(l, [&] { return inside; });
  }
};

struct Program {
  Log* log;
  int value;
  Program(Log* l, int v) : log(l), value(v) {}
  Program(const Program&) = delete;
  ~Program() {
    std::lock_guard l(log->m);
    log->freed.push_back(value);
    log->freedOn.push_back(std::this_thread::get_id());
    log->cv.notify_all();
  }
};

using Result = std::unique_ptr<Program>;
using Worker = chips::JitCompileWorker<chips::JitCompile::Background, Request, Result>;

std::unique_ptr<Worker> makeWorker(Log& log) {
  return std::make_unique<Worker>(
      [&log](const Request& r) -> Result {
        std::unique_lock l(log.m);
        log.compiled.push_back(r.value);
        log.compiledOn.push_back(std::this_thread::get_id());
        log.inside = true;
        log.cv.notify_all();
        log.cv.wait(l, [&] { return log.gateOpen; });
        log.inside = false;
        l.unlock();
        if (r.value < 0) throw std::runtime_error("no code");
        return std::make_unique<Program>(&log, r.value);
      },
      [] { return chips::JitHostState{}; });
}

void issue(Worker& w, int value) {
  ++w.requestCounter;
  w.pending = true;
  w.issue([value](Request& r) { r.value = value; });
}

void waitCompleted(Worker& w, uint64_t number) {
  while (w.completed.load(std::memory_order_acquire) != number) std::this_thread::yield();
}

// Opens the gate once the worker has been told to stop, so that a compile
// under way finishes while the owner joins the thread.
std::thread openWhenStopped(Worker& w, Log& log) {
  return std::thread([&w, &log] {
    for (;;) {
      {
        std::lock_guard l(w.mutex);
        if (w.stop) break;
      }
      std::this_thread::yield();
    }
    log.open();
  });
}

// A worker whose thread is held at the gate compiling request 1, with
// request 2 waiting behind it.
std::unique_ptr<Worker> heldWithOneWaiting(Log& log) {
  auto w = makeWorker(log);
  log.gateOpen = false;
  issue(*w, 1);
  log.waitInside();
  issue(*w, 2);
  return w;
}

TEST(EspCompileWorker, OnlyTheNewestWaitingRequestIsCompiled) {
  Log log;
  auto w = heldWithOneWaiting(log);
  issue(*w, 3);
  log.open();
  waitCompleted(*w, 3);
  EXPECT_EQ(log.compiled, (std::vector<int>{1, 3}));
  ASSERT_TRUE(w->result);
  EXPECT_EQ(w->result->value, 3);
  EXPECT_EQ(log.waitFreed(1), std::vector<int>{1});  // replaced by the newer result
  for (auto id : log.compiledOn) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(EspCompileWorker, RetiredProgramsAreFreedOnTheWorkerThread) {
  Log log;
  auto w = makeWorker(log);
  w->retire(std::make_unique<Program>(&log, 7));
  w->retire(std::make_unique<Program>(&log, 8));
  EXPECT_EQ(log.waitFreed(2), (std::vector<int>{7, 8}));
  for (auto id : log.freedOn) EXPECT_NE(id, std::this_thread::get_id());
  // Without a thread a retired program is freed at once, on the caller's thread.
  w->setSynchronous(true);
  w->retire(std::make_unique<Program>(&log, 9));
  ASSERT_EQ(log.freed.size(), 3u);
  EXPECT_EQ(log.freedOn.back(), std::this_thread::get_id());
}

TEST(EspCompileWorker, ModeSwitchesKeepEveryRequestOnce) {
  Log log;
  auto w = heldWithOneWaiting(log);  // request 2 is waiting when the mode changes
  std::thread opener = openWhenStopped(*w, log);
  w->setSynchronous(true);
  opener.join();
  EXPECT_EQ(log.compiled, (std::vector<int>{1, 2}));
  EXPECT_EQ(log.compiledOn.back(), std::this_thread::get_id());
  EXPECT_EQ(w->completed.load(), w->issued);
  EXPECT_FALSE(w->thread.joinable());

  // Synchronous requests compile at once.
  issue(*w, 3);
  EXPECT_EQ(w->completed.load(), 3u);
  EXPECT_EQ(w->result->value, 3);

  // Back in the background nothing already done is compiled again.
  w->setSynchronous(false);
  EXPECT_TRUE(w->thread.joinable());
  issue(*w, 4);
  waitCompleted(*w, 4);
  EXPECT_EQ(log.compiled, (std::vector<int>{1, 2, 3, 4}));
  w->setSynchronous(false);  // already in the background: nothing happens
  EXPECT_TRUE(w->thread.joinable());
}

TEST(EspCompileWorker, AFailedCompileGivesAnEmptyResult) {
  Log log;
  auto w = makeWorker(log);
  issue(*w, 5);
  waitCompleted(*w, 1);
  ASSERT_TRUE(w->result);
  issue(*w, -1);
  waitCompleted(*w, 2);
  EXPECT_FALSE(w->result);
  EXPECT_EQ(log.waitFreed(1), std::vector<int>{5});
}

TEST(EspCompileWorker, DestructionFinishesTheCompileUnderWayOnly) {
  Log log;
  auto w = heldWithOneWaiting(log);
  w->retire(std::make_unique<Program>(&log, 10));
  std::thread opener = openWhenStopped(*w, log);
  w.reset();
  opener.join();
  EXPECT_EQ(log.compiled, std::vector<int>{1});
  // The retired program and the last result are freed.
  std::vector<int> freed = log.freed;
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, (std::vector<int>{1, 10}));
}

}  // namespace
