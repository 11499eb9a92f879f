#pragma once
// A byte queue of oRTP message blocks: blocks go in whole, bytes come out in any amount. Not
// locked: its owner guards it.
#include <ortp/str_utils.h>

#include <cstddef>
#include <cstdint>

struct MSBufferizer {
  queue_t q;
  size_t size;
};

MSBufferizer* ms_bufferizer_new();
void ms_bufferizer_destroy(MSBufferizer* obj);
// Takes the block (and the blocks chained to it).
void ms_bufferizer_put(MSBufferizer* obj, mblk_t* m);
// Copies exactly datalen bytes out and returns datalen, or 0 (nothing taken) when fewer are queued.
size_t ms_bufferizer_read(MSBufferizer* obj, uint8_t* data, size_t datalen);
size_t ms_bufferizer_get_avail(const MSBufferizer* obj);
void ms_bufferizer_flush(MSBufferizer* obj);
