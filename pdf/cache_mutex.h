// The lock of a document's caches, taken by lookups and inserts alike.
#pragma once

#include <mutex>

namespace PelExtract {

// Lookups under this lock are one hash probe and a shared_ptr copy, shorter than a
// reader-writer lock's own bookkeeping: on the first read of a document, while the workers fill
// the caches, a writer-preferring rwlock kept readers queued behind each insert and a whole
// document's first read took twice as long. One plain mutex serves both kinds of holder; the
// shared-lock names stay so that a holder says whether it only looks.
// Never taken twice by one thread: it is not recursive.
class PelCacheMutex {
 public:
  void lock() { mutex_.lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }
  void lock_shared() { mutex_.lock(); }
  bool try_lock_shared() { return mutex_.try_lock(); }
  void unlock_shared() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

}  // namespace PelExtract
