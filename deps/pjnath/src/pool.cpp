// Pools: each allocation is its own heap block, kept on the pool's list until the pool goes, so
// a pool never moves or reuses memory it handed out. Thread-safe.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "pjlib.h"

const pj_pool_factory_policy pj_pool_factory_default_policy = {alignof(std::max_align_t)};

struct pj_pool_factory_state {
  std::mutex mutex;
  std::set<pj_pool_t*> pools;  // guarded by mutex
};

struct pj_pool_t {
  pj_pool_factory* factory;
  std::mutex mutex;
  std::vector<void*> blocks;  // guarded by mutex
};

void pj_caching_pool_init(pj_caching_pool* cp, const pj_pool_factory_policy*, pj_size_t) {
  cp->factory.state = new pj_pool_factory_state;
}

static void free_blocks(pj_pool_t* pool) {
  for (void* block : pool->blocks) std::free(block);
  delete pool;
}

void pj_caching_pool_destroy(pj_caching_pool* cp) {
  if (!cp->factory.state) return;
  for (pj_pool_t* pool : cp->factory.state->pools) free_blocks(pool);
  delete cp->factory.state;
  cp->factory.state = nullptr;
}

pj_pool_t* pj_pool_create(pj_pool_factory* factory, const char*, pj_size_t, pj_size_t, void*) {
  if (!factory || !factory->state) return nullptr;
  auto* pool = new pj_pool_t{factory, {}, {}};
  std::lock_guard lock(factory->state->mutex);
  factory->state->pools.insert(pool);
  return pool;
}

void* pj_pool_alloc(pj_pool_t* pool, pj_size_t size) {
  if (!pool) return nullptr;
  void* block = std::malloc(size ? size : 1);
  if (!block) return nullptr;
  std::lock_guard lock(pool->mutex);
  pool->blocks.push_back(block);
  return block;
}

void* pj_pool_zalloc(pj_pool_t* pool, pj_size_t size) {
  void* block = pj_pool_alloc(pool, size);
  if (block) std::memset(block, 0, size);
  return block;
}

void pj_pool_release(pj_pool_t* pool) {
  if (!pool) return;
  pj_pool_factory_state* state = pool->factory->state;
  {
    std::lock_guard lock(state->mutex);
    state->pools.erase(pool);
  }
  free_blocks(pool);
}
