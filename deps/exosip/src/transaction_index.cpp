// Finds the transaction of an incoming message by its branch (RFC 3261 17.1.3 and 17.2.3) in a
// hash table, so a busy stack does not walk every live transaction for each datagram. Messages
// without an RFC 3261 branch fall back to libosip2's own matching.
#include <unordered_map>

#include "exosip_internal.h"

namespace exosip {
namespace {

struct Indexed {
  osip_transaction_t* tr;
  const std::string* key;  // in by_key, nullptr when the transaction has none
};

struct Index {
  std::unordered_map<int, Indexed> by_id;
  std::unordered_map<std::string, osip_transaction_t*> by_key;  // nodes stay put, so keys may be pointed at
};

Index& index() {
  static Index instance;
  return instance;
}

constexpr char kMagicCookie[] = "z9hG4bK";

// Branch, sent-by and method class of a request; branch and CSeq method of an answer. Built in
// place, so a lookup allocates nothing once key has grown.
bool key_for(const osip_message_t* msg, bool server_side, std::string* key) {
  osip_via_t* via = nullptr;
  if (osip_message_get_via(msg, 0, &via) < 0 || via == nullptr) return false;
  osip_generic_param_t* branch = nullptr;
  osip_via_param_get_byname(via, const_cast<char*>("branch"), &branch);
  if (branch == nullptr || branch->gvalue == nullptr || strncmp(branch->gvalue, kMagicCookie, 7) != 0) return false;
  if (msg->cseq == nullptr || msg->cseq->method == nullptr) return false;
  // The ACK of a non-2xx belongs to the INVITE's transaction.
  const char* method = strcmp(msg->cseq->method, "ACK") == 0 ? "INVITE" : msg->cseq->method;
  key->assign(server_side ? "s|" : "c|");
  key->append(branch->gvalue).append("|").append(method);
  if (server_side) {
    key->append("|").append(via->host ? via->host : "").append(":").append(via->port ? via->port : "5060");
  }
  return true;
}

std::string& scratch_key() {
  thread_local std::string key;
  return key;
}

}  // namespace

void transaction_index_add(osip_transaction_t* tr, const osip_message_t* request, bool server_side) {
  Index& ix = index();
  Indexed& entry = ix.by_id[tr->transactionid];
  entry = {tr, nullptr};
  std::string& key = scratch_key();
  if (!key_for(request, server_side, &key)) return;
  auto [it, added] = ix.by_key.try_emplace(key, tr);
  if (!added) {
    // The newer transaction takes the key over; the older one no longer points at it.
    auto older = ix.by_id.find(it->second->transactionid);
    if (older != ix.by_id.end() && older->second.tr == it->second) older->second.key = nullptr;
    it->second = tr;
  }
  entry.key = &it->first;
}

void transaction_index_remove(const osip_transaction_t* tr) {
  Index& ix = index();
  auto it = ix.by_id.find(tr->transactionid);
  if (it == ix.by_id.end()) return;
  if (it->second.key != nullptr) {
    auto entry = ix.by_key.find(*it->second.key);
    if (entry != ix.by_key.end() && entry->second == tr) ix.by_key.erase(entry);
  }
  ix.by_id.erase(it);
}

bool transaction_index_has_branch(const osip_transaction_t* tr) {
  auto it = index().by_id.find(tr->transactionid);
  return it != index().by_id.end() && it->second.key != nullptr;
}

void transaction_index_clear() {
  index().by_id.clear();
  index().by_key.clear();
}

osip_transaction_t* transaction_find(int tid) {
  auto it = index().by_id.find(tid);
  return it == index().by_id.end() ? nullptr : it->second.tr;
}

TransactionMatch transaction_index_find(const osip_message_t* msg) {
  std::string& key = scratch_key();
  if (!key_for(msg, MSG_IS_REQUEST(msg), &key)) return {nullptr, false};
  auto it = index().by_key.find(key);
  return {it == index().by_key.end() ? nullptr : it->second, true};
}

}  // namespace exosip
