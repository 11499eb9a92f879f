#pragma once
// Presence documents: the body of our NOTIFY and PUBLISH requests for a status, and the status
// read back from the NOTIFY bodies we receive. The document format follows what friends send.
#include <string>

#include "SipEngine/sal/sal.h"

enum PresenceFormat { PresenceFormatPidf = 0, PresenceFormatXpidf = 1, PresenceFormatMsn = 2 };

PresenceFormat sal_presence_format();
void sal_presence_set_format(PresenceFormat format);
const char* sal_presence_content_type();
// The document for status, its contact the given URI text, in the process-wide format.
std::string sal_presence_document(PresenceStatus status, const char* contact);
// The status a received body announces (by the words it contains).
PresenceStatus sal_presence_status_of(const char* body);
// The format a received body is written in: XPIDF and Microsoft's change the process-wide one.
void sal_presence_learn_format(const char* body);
