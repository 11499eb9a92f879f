// Finds the transaction of an incoming message by its branch (RFC 3261 17.1.3 and 17.2.3) in a
// hash table, so a busy stack does not walk every live transaction for each datagram. Messages
// without an RFC 3261 branch fall back to libosip2's own matching.
#include <unordered_map>

#include "exosip_internal.h"

namespace exosip {
namespace {

struct Index {
  std::unordered_map<int, osip_transaction_t*> by_id;
  std::unordered_map<std::string, osip_transaction_t*> by_key;
  std::unordered_map<const osip_transaction_t*, std::string> key_of;
};

Index& index() {
  static Index instance;
  return instance;
}

constexpr char kMagicCookie[] = "z9hG4bK";

// Branch, sent-by and method class of a request; branch and CSeq method of an answer.
bool key_for(const osip_message_t* msg, bool server_side, std::string* key) {
  osip_via_t* via = nullptr;
  if (osip_message_get_via(msg, 0, &via) < 0 || via == nullptr) return false;
  osip_generic_param_t* branch = nullptr;
  osip_via_param_get_byname(via, const_cast<char*>("branch"), &branch);
  if (branch == nullptr || branch->gvalue == nullptr || strncmp(branch->gvalue, kMagicCookie, 7) != 0) return false;
  if (msg->cseq == nullptr || msg->cseq->method == nullptr) return false;
  std::string method = msg->cseq->method;
  if (method == "ACK") method = "INVITE";  // the ACK of a non-2xx belongs to the INVITE's transaction
  *key = std::string(server_side ? "s|" : "c|") + branch->gvalue + "|" + method;
  if (server_side) *key += std::string("|") + (via->host ? via->host : "") + ":" + (via->port ? via->port : "5060");
  return true;
}

}  // namespace

void transaction_index_add(osip_transaction_t* tr, const osip_message_t* request, bool server_side) {
  Index& ix = index();
  ix.by_id[tr->transactionid] = tr;
  std::string key;
  if (!key_for(request, server_side, &key)) return;
  ix.by_key[key] = tr;
  ix.key_of[tr] = key;
}

void transaction_index_remove(const osip_transaction_t* tr) {
  Index& ix = index();
  ix.by_id.erase(tr->transactionid);
  auto it = ix.key_of.find(tr);
  if (it == ix.key_of.end()) return;
  auto entry = ix.by_key.find(it->second);
  if (entry != ix.by_key.end() && entry->second == tr) ix.by_key.erase(entry);
  ix.key_of.erase(it);
}

void transaction_index_clear() {
  index().by_id.clear();
  index().by_key.clear();
  index().key_of.clear();
}

osip_transaction_t* transaction_find(int tid) {
  auto it = index().by_id.find(tid);
  return it == index().by_id.end() ? nullptr : it->second;
}

TransactionMatch transaction_index_find(const osip_message_t* msg) {
  std::string key;
  if (!key_for(msg, MSG_IS_REQUEST(msg), &key)) return {nullptr, false};
  auto it = index().by_key.find(key);
  return {it == index().by_key.end() ? nullptr : it->second, true};
}

}  // namespace exosip
