#pragma once
// Classic STUN (RFC 3489) binding request and answer: only what the NAT test before an outgoing
// call needs. Answers carry MAPPED-ADDRESS, or XOR-MAPPED-ADDRESS from newer servers.
#include <cstddef>
#include <cstdint>

constexpr size_t STUN_TRANSACTION_ID_SIZE = 16;
constexpr size_t STUN_MAX_MESSAGE_SIZE = 2048;

struct StunTransactionId {
  uint8_t bytes[STUN_TRANSACTION_ID_SIZE];
};

struct StunBindingAnswer {
  StunTransactionId id;
  bool has_mapped_address;
  uint32_t mapped_ipv4;  // host byte order
  uint16_t mapped_port;
};

// Fills the id from the system's cryptographic random source; -1 when it is unavailable.
int stun_random_transaction_id(StunTransactionId* id);

// Writes a binding request into buffer; with change_address the server is asked to answer from
// its other address and port. Returns the encoded length, or -1 when the buffer is too small.
int stun_encode_binding_request(const StunTransactionId& id, bool change_address, uint8_t* buffer,
                                size_t size);

// Reads a binding answer (success response). Returns 0, or -1 for anything else or malformed input.
int stun_parse_binding_answer(const uint8_t* data, size_t size, StunBindingAnswer* answer);

bool stun_transaction_id_equal(const StunTransactionId& a, const StunTransactionId& b);
