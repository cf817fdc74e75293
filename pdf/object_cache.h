// The parsed objects a document keeps for its life.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "pdf/brief_mutex.h"
#include "pdf/object_store.h"

namespace PelExtract {

// Every worker of a whole-document read looks objects up here all the time, nearly always finding
// them. Behind one mutex they queued for each other's hash probes (on asymptote.pdf, eight workers
// spent about a tenth of their time waiting there), so the objects are spread by number over
// shards, each under its own mutex. Records are shared and never changed: a lock covers only a
// probe or an insert, never a parse.
struct PelObjectCache {
  static constexpr std::size_t kShards = 64;
  // A line of its own each, so that workers probing neighbouring shards do not share one.
  struct alignas(64) Shard {
    PelBriefMutex mutex;
    std::unordered_map<int32_t, std::shared_ptr<const PelPdfObject>> objects;
  };
  std::array<Shard, kShards> shards;

  // The kept record, or null.
  std::shared_ptr<const PelPdfObject> find(int32_t number);
  void store(int32_t number, std::shared_ptr<const PelPdfObject> object);
  void erase(int32_t number);
  // Empties every shard and gives its memory back.
  void clear();
  std::size_t size();
};

}  // namespace PelExtract
