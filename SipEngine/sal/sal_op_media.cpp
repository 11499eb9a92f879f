// The media descriptions an op holds: ours, the peer's and the offer/answer result.
#include "SipEngine/sal/media_description.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_op_media.h"

namespace {

void drop(MediaDescription** media) {
  if (*media) media_description_unref(*media);
  *media = nullptr;
}

}  // namespace

void sal_op_set_local_media(SalOp* op, MediaDescription* media) {
  // The new reference is taken before the old one is dropped: setting the description the op
  // already holds could otherwise free it in between.
  if (media) media_description_ref(media);
  drop(&op->local_media);
  op->local_media = media;
}

MediaDescription* sal_op_get_final_media(SalOp* op) {
  // The result is worked out on first demand, once both sides are known, and then kept; until then
  // null is returned.
  if (op->local_media && op->remote_media && !op->result_media) sal_op_offer_answer(op);
  return op->result_media;
}

void sal_op_release_media(SalOp* op) {
  drop(&op->result_media);
  drop(&op->local_media);
  drop(&op->remote_media);
}
