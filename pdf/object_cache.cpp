/*
 * Each call picks one shard from the object number and holds that shard's mutex for a single map
 * operation only; clear and size lock the shards one after another, so a store or erase made
 * meanwhile in a shard already passed is not reflected.
 */
#include "pdf/object_cache.h"

#include <utility>

namespace PelExtract {
namespace {

PelObjectCache::Shard& shard_of(PelObjectCache& cache, int32_t number) {
  // The unsigned cast keeps negative numbers in range: -1 becomes 4294967295, which goes to shard
  // 63, while 70 goes to shard 6.
  return cache.shards[static_cast<uint32_t>(number) % PelObjectCache::kShards];
}

}  // namespace

std::shared_ptr<const PelPdfObject> PelObjectCache::find(int32_t number) {
  Shard& shard = shard_of(*this, number);
  std::lock_guard lock(shard.mutex);
  const auto hit = shard.objects.find(number);
  return hit != shard.objects.end() ? hit->second : nullptr;
}

void PelObjectCache::store(int32_t number, std::shared_ptr<const PelPdfObject> object) {
  Shard& shard = shard_of(*this, number);
  std::lock_guard lock(shard.mutex);
  shard.objects[number] = std::move(object);
}

void PelObjectCache::erase(int32_t number) {
  Shard& shard = shard_of(*this, number);
  std::lock_guard lock(shard.mutex);
  shard.objects.erase(number);
}

void PelObjectCache::clear() {
  for (Shard& shard : shards) {
    std::lock_guard lock(shard.mutex);
    decltype(shard.objects)().swap(shard.objects);
  }
}

std::size_t PelObjectCache::size() {
  std::size_t count = 0;
  for (Shard& shard : shards) {
    std::lock_guard lock(shard.mutex);
    count += shard.objects.size();
  }
  return count;
}

}  // namespace PelExtract
