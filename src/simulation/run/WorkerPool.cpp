#include "simulation/run/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace worker_pool {
namespace {

// Threads wait for a new task set (a higher generation); each takes its own share and reports
// when done. The pool lives until the program ends: its threads are detached and only ever
// wait or work on a task set whose caller is still waiting for them.
class Pool {
 public:
  void Run(int count, const std::function<void(int)>& task) {
    std::lock_guard<std::mutex> turn(turn_);  // one task set at a time
    int helpers = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      helpers = Grow(count - 1);
      task_ = &task;
      shares_ = helpers;
      pending_ = helpers;
      ++generation_;
    }
    wake_.notify_all();
    task(0);
    // Shares beyond the threads there are: here, one after the other.
    for (int w = helpers + 1; w < count; ++w) task(w);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    task_ = nullptr;
  }

 private:
  // Starts threads until there are `wanted` (as far as the system allows); returns how many
  // there are. Called with mutex_ held.
  int Grow(int wanted) {
    while (static_cast<int>(threads_) < wanted) {
      try {
        const int index = static_cast<int>(threads_) + 1;  // the share it takes
        std::thread([this, index] { Serve(index); }).detach();
        ++threads_;
      } catch (const std::system_error&) {
        break;
      }
    }
    return std::min(wanted, static_cast<int>(threads_));
  }

  void Serve(int index) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (index > shares_) continue;  // this set needs fewer threads
      const std::function<void(int)>* task = task_;
      lock.unlock();
      (*task)(index);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex turn_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* task_ = nullptr;
  std::uint64_t generation_ = 0;
  std::size_t threads_ = 0;
  int shares_ = 0;   ///< pool threads that take part in the current set (indices 1 … shares_)
  int pending_ = 0;  ///< of them, those still working
};

Pool& ThePool() {
  // Never destroyed: detached threads may still be waiting on it when the program ends.
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

void Run(int count, const std::function<void(int worker)>& task) {
  if (count <= 0) return;
  if (count == 1) {
    task(0);
    return;
  }
  ThePool().Run(count, task);
}

int HardwareThreads() {
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace worker_pool
