#pragma once
// The Message/CPIM bodies of text messages: a wrapped text asking for a delivery report and the
// report itself, both printed as header blocks with a body (a SIP fragment without start line).
#include <cstddef>
#include <string>

inline constexpr size_t kMessageIdLength = 16;  // characters; buffers hold one more for the NUL

// Draws a new message id (16 base64 characters and a NUL) into out; false when none could be made.
bool cpim_new_message_id(char* out);
// The printed fragment (caller frees with osip_free), or none when it cannot be printed.
char* cpim_wrap_text(const char* from, const char* to, const char* id, const char* text);
char* cpim_delivery_report(const char* from, const char* to, const char* id);
// Text from peers (identities, ids, contacts) put into XML: it cannot add or end elements.
std::string sal_xml_escaped(const char* text);
