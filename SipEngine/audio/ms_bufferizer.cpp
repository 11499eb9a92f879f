/*
 * Queues message blocks whole and hands their bytes out in order, across block and message
 * borders. The size field mirrors the unread bytes in q: put raises it, read and flush lower it,
 * and read trusts it to decide whether a request can be met.
 */
#include "SipEngine/audio/ms_bufferizer.h"

#include <algorithm>
#include <cstring>

MSBufferizer* ms_bufferizer_new() {
  auto* obj = new MSBufferizer();
  qinit(&obj->q);
  obj->size = 0;
  return obj;
}

void ms_bufferizer_destroy(MSBufferizer* obj) {
  if (!obj) return;
  ms_bufferizer_flush(obj);
  delete obj;
}

void ms_bufferizer_put(MSBufferizer* obj, mblk_t* m) {
  obj->size += msgdsize(m);
  putq(&obj->q, m);
}

size_t ms_bufferizer_read(MSBufferizer* obj, uint8_t* data, size_t datalen) {
  if (obj->size < datalen) return 0;
  size_t copied = 0;
  while (copied < datalen) {
    mblk_t* head = peekq(&obj->q);
    mblk_t* block = head;
    while (block && block->b_rptr == block->b_wptr) block = block->b_cont;
    if (!block) {  // every block of this message is used up
      freemsg(getq(&obj->q));
      continue;
    }
    const size_t take = std::min(datalen - copied, static_cast<size_t>(block->b_wptr - block->b_rptr));
    memcpy(data + copied, block->b_rptr, take);
    // Moving b_rptr keeps the rest of a partly read block for the next read: 200 bytes taken from
    // a block of 320 leave 120.
    block->b_rptr += take;
    copied += take;
  }
  obj->size -= datalen;
  return datalen;
}

size_t ms_bufferizer_get_avail(const MSBufferizer* obj) { return obj->size; }

void ms_bufferizer_flush(MSBufferizer* obj) {
  flushq(&obj->q, 0);
  obj->size = 0;
}
