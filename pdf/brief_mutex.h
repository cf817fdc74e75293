// A mutex for critical sections as short as a hash probe or an insert, taken by many threads.
#pragma once

#include <atomic>
#include <mutex>

namespace PelExtract {

// A thread that finds a plain mutex held sleeps in the kernel, and waking it takes far longer
// than the probe it waited for (tens of microseconds on a virtual machine): the workers of a
// whole-document read, all looking fonts and objects up at once, then queue behind each other.
// This one keeps trying for about as long as a few probes take before it sleeps.
class PelBriefMutex {
 public:
  void lock() {
    for (int i = 0; i < kSpins; ++i) {
      // Reading the hint first keeps the waiters from taking the line from the holder.
      if (!held_.load(std::memory_order_relaxed) && mutex_.try_lock()) {
        held_.store(true, std::memory_order_relaxed);
        return;
      }
      pause();
    }
    mutex_.lock();
    held_.store(true, std::memory_order_relaxed);
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    held_.store(true, std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    held_.store(false, std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  static constexpr int kSpins = 100;
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  std::mutex mutex_;
  std::atomic<bool> held_{false};  // a hint only: the mutex decides
};

}  // namespace PelExtract
