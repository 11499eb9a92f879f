// Adding to and removing from libosip2's transaction lists. The library appends by walking to
// the end of its singly linked list and removes by walking to the element, so a stack holding
// thousands of completed transactions (a flood of requests, each kept for timer J) would walk
// the whole list for every datagram. Here a new transaction goes to the head in constant time,
// and the transactions that ended in one pass leave their lists in one walk.
#include <unordered_set>

#include "exosip_internal.h"

namespace exosip {
namespace {

osip_list_t* list_for(osip_t* osip, osip_fsm_type_t type) {
  switch (type) {
    case ICT: return &osip->osip_ict_transactions;
    case IST: return &osip->osip_ist_transactions;
    case NICT: return &osip->osip_nict_transactions;
    default: return &osip->osip_nist_transactions;
  }
}

void unlink_finished(osip_list_t* list, const std::unordered_set<osip_transaction_t*>& finished) {
  __node_t** link = &list->node;
  while (*link != nullptr) {
    __node_t* node = *link;
    if (finished.count(static_cast<osip_transaction_t*>(node->element)) != 0) {
      *link = node->next;
      osip_free(node);
      --list->nb_elt;
    } else {
      link = &node->next;
    }
  }
}

}  // namespace

int transaction_list_init(osip_transaction_t** tr, osip_fsm_type_t type, osip_message_t* request) {
  osip_t* osip = stack().osip;
  osip_list_t* list = list_for(osip, type);
  // libosip2 appends to an empty list at once; the older transactions are put back behind.
  osip_list_t older = *list;
  osip_list_init(list);
  const int err = osip_transaction_init(tr, type, osip, request);
  if (list->node != nullptr) {
    __node_t* tail = list->node;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = older.node;
    list->nb_elt += older.nb_elt;
  } else {
    *list = older;
  }
  return err;
}

void transaction_list_free(std::vector<osip_transaction_t*>& finished) {
  if (finished.empty()) return;
  const std::unordered_set<osip_transaction_t*> set(finished.begin(), finished.end());
  osip_t* osip = stack().osip;
  for (osip_fsm_type_t type : {ICT, IST, NICT, NIST}) unlink_finished(list_for(osip, type), set);
  for (osip_transaction_t* tr : set) osip_transaction_free2(tr);
  finished.clear();
}

}  // namespace exosip
