// The lock of a document's caches: shared by lookups, taken alone by inserts.
#pragma once

#include <pthread.h>

namespace PelExtract {

// A reader-writer lock that lets a waiting writer in before readers that come after it. The
// workers of a whole-document read look things up all the time and insert now and then: under a
// lock that prefers readers (std::shared_mutex on glibc), an insert waits until no worker happens
// to be reading, which with eight of them may be long, and the inserting worker stands idle.
// Never taken twice by one thread, shared or not: a second shared lock behind a waiting writer
// would wait for ever.
class PelCacheMutex {
 public:
  PelCacheMutex();
  ~PelCacheMutex();
  PelCacheMutex(const PelCacheMutex&) = delete;
  PelCacheMutex& operator=(const PelCacheMutex&) = delete;

  void lock() { pthread_rwlock_wrlock(&lock_); }
  bool try_lock() { return pthread_rwlock_trywrlock(&lock_) == 0; }
  void unlock() { pthread_rwlock_unlock(&lock_); }
  void lock_shared() { pthread_rwlock_rdlock(&lock_); }
  bool try_lock_shared() { return pthread_rwlock_tryrdlock(&lock_) == 0; }
  void unlock_shared() { pthread_rwlock_unlock(&lock_); }

 private:
  pthread_rwlock_t lock_;
};

}  // namespace PelExtract
