// The compile worker of one ESP chip: compiles the newest request on a
// thread of its own while the board keeps running frames in the interpreter,
// publishes the number of the last finished request, and frees programs the
// chip no longer wants on its own thread. Synchronous mode compiles at once
// on the caller's thread.
// Thread rule: the owner (the board thread) calls every member function; the
// worker thread touches only `working`, `workingNumber` and `result` while it
// runs, and the slots the lock guards (`waiting`, `waitingNumber`, `retired`,
// `stop`) under that lock. `completed` is the one value read across threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace chips {

enum class JitCompile : uint8_t { Off = 0, Background = 1 };

// What a host-state query would give; nothing of the ESP pipeline uses one.
struct JitHostState {};

// Request: default-constructible and swappable; Result: an owning handle
// (empty when a compile failed) whose destruction releases its code.
template <JitCompile Mode, typename Request, typename Result>
class JitCompileWorker {
 public:
  using CompileFunction = std::function<Result(const Request&)>;
  using HostStateFunction = std::function<JitHostState()>;

  JitCompileWorker(CompileFunction compileFunction, HostStateFunction hostStateFunction)
      : compile(std::move(compileFunction)), hostState(std::move(hostStateFunction)) {
    thread = std::thread([this] { run(); });
  }
  ~JitCompileWorker() {
    stopThread();
    result = Result();
    retired.clear();
  }
  JitCompileWorker(const JitCompileWorker&) = delete;
  JitCompileWorker& operator=(const JitCompileWorker&) = delete;

  // Numbers and fills the next request (fill(Request&)) and hands it over.
  template <typename Fill>
  void issue(Fill&& fill) {
    issued = requestCounter;
    if (synchronous) {
      fill(working);
      compileWork(issued);
      return;
    }
    {
      std::lock_guard lock(mutex);
      fill(waiting);
      waitingNumber = issued;
    }
    wake.notify_one();
  }

  void compileWork(uint64_t number) {
    Result fresh;
    try {
      fresh = compile(working);
    } catch (...) {
      fresh = Result();
    }
    Result old = std::exchange(result, std::move(fresh));
    completed.store(number, std::memory_order_release);
    old = Result();
  }

  void retire(Result r) {
    if (!thread.joinable()) return;  // r goes out of scope here: freed at once
    {
      std::lock_guard lock(mutex);
      retired.push_back(std::move(r));
    }
    wake.notify_one();
  }

  void setSynchronous(bool on) {
    if (on == synchronous) return;
    if (on) {
      stopThread();
      synchronous = true;
      if (pending && completed.load(std::memory_order_acquire) != issued) {
        std::swap(working, waiting);
        workingNumber = waitingNumber;
        compileWork(issued);
      }
      return;
    }
    synchronous = false;
    if (thread.joinable()) return;
    stop = false;
    workingNumber = waitingNumber;
    thread = std::thread([this] { run(); });
  }

  CompileFunction compile;
  HostStateFunction hostState;
  uint64_t requestCounter = 0;
  uint64_t issued = 0;
  bool pending = false;
  bool reissue = false;
  bool synchronous = false;
  Request waiting;
  uint64_t waitingNumber = 0;
  bool stop = false;
  Request working;
  uint64_t workingNumber = 0;
  Result result;
  std::atomic<uint64_t> completed{0};
  std::vector<Result> retired;
  std::mutex mutex;
  std::condition_variable wake;
  std::thread thread;

 private:
  void stopThread() {
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
    thread.join();
  }

  void run() {
    std::unique_lock lock(mutex);
    std::vector<Result> freeing;
    while (!stop) {
      if (waitingNumber == workingNumber && retired.empty()) {
        wake.wait(lock);
        continue;
      }
      freeing.swap(retired);
      const bool take = waitingNumber != workingNumber;
      uint64_t number = 0;
      if (take) {
        std::swap(waiting, working);
        workingNumber = number = waitingNumber;
      }
      lock.unlock();
      freeing.clear();
      if (take) compileWork(number);
      lock.lock();
    }
    lock.unlock();
    freeing.clear();
  }
};

}  // namespace chips
