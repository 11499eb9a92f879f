#pragma once
// A wrapped text's body (Message/CPIM) read as a header block with a body. It comes from the
// peer: anything that does not parse, or lacks From or To, is not a fragment.
#include <osipparser2/osip_parser.h>

class ChatFragment {
 public:
  explicit ChatFragment(const char* text);
  ~ChatFragment();
  ChatFragment(const ChatFragment&) = delete;
  ChatFragment& operator=(const ChatFragment&) = delete;

  bool parsed() const { return message_ != nullptr; }
  // The value of the first header of that name, or none.
  const char* header(const char* name) const;
  const char* from() const { return from_; }
  const char* to() const { return to_; }
  const char* body() const { return body_; }  // none without body

 private:
  void release();

  osip_message_t* message_ = nullptr;
  char* from_ = nullptr;
  char* to_ = nullptr;
  const char* body_ = nullptr;
};
