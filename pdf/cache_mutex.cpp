#include "pdf/cache_mutex.h"

namespace PelExtract {

PelCacheMutex::PelCacheMutex() {
  pthread_rwlockattr_t attributes;
  pthread_rwlockattr_init(&attributes);
  pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  pthread_rwlock_init(&lock_, &attributes);
  pthread_rwlockattr_destroy(&attributes);
}

PelCacheMutex::~PelCacheMutex() { pthread_rwlock_destroy(&lock_); }

}  // namespace PelExtract
