// Presence documents in PIDF or XPIDF, and the status words read from a friend's NOTIFY.
#include "SipEngine/sal/sal_presence_body.h"

#include <atomic>
#include <cstring>

#include "SipEngine/sal/sal_message_cpim.h"

namespace {

// One format for the whole process: the last friend whose body was recognised as XPIDF or
// Microsoft's sets it for everybody we notify.
std::atomic<int> presence_format{PresenceFormatPidf};

// Both pointers refer to string literals, so nothing here is owned or freed.
struct StatusWords {
  const char* basic;  // "open" or "closed"
  const char* note;   // a word the reader recognises, or none
};

// Each document carries exactly one of the reader's words after the basic status, so the reader
// finds the status again (do-not-disturb reads back as busy, moved as offline).
StatusWords words_for(PresenceStatus status) {
  switch (status) {
    case PresenceOnline: return {"open", nullptr};
    case PresenceBusy: return {"open", "busy"};
    case PresenceBeRightBack: return {"open", "berightback"};
    case PresenceAway: return {"open", "away"};
    case PresenceOnThePhone: return {"open", "on-the-phone"};
    case PresenceOutToLunch: return {"open", "outtolunch"};
    case PresenceDoNotDisturb: return {"open", "busy"};
    // Offline and the statuses not listed above share the plain closed document.
    default: return {"closed", nullptr};
  }
}

// The contact goes into an attribute and an element unchanged, so it must already be escaped, as
// sal_presence_document does. Away, for instance, gives the basic status open plus the note away,
// while online gives open and no note.
std::string pidf(const StatusWords& words, const std::string& contact) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<presence xmlns=\"urn:ietf:params:xml:ns:pidf\" entity=\"" + contact + "\">\n"
                    "<tuple id=\"t1\"><status><basic>" + words.basic + "</basic></status>"
                    "<contact priority=\"0.8\">" + contact + "</contact>";
  if (words.note) doc += std::string("<note>") + words.note + "</note>";
  return doc + "</tuple>\n</presence>\n";
}

// This form has a substatus in every document, so without a note the basic word is repeated there:
// online writes open twice, busy writes open and then busy.
std::string xpidf(const StatusWords& words, const std::string& contact) {
  return "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE presence PUBLIC \"-//IETF//DTD RFCxxxx XPIDF 1.0//EN\" \"xpidf.dtd\">\n"
         "<presence><presentity uri=\"" + contact + ";method=SUBSCRIBE\"/>"
         "<atom id=\"1\"><address uri=\"" + contact + ";user=ip\" priority=\"0.800000\">"
         "<status status=\"" + words.basic + "\"/><msnsubstatus substatus=\"" +
         (words.note ? words.note : words.basic) + "\"/></address></atom></presence>\n";
}

}  // namespace

PresenceFormat sal_presence_format() { return static_cast<PresenceFormat>(presence_format.load()); }
void sal_presence_set_format(PresenceFormat format) { presence_format = format; }

// Only PIDF has its own type; the Microsoft format shares the XPIDF type, just as
// sal_presence_document prints both with xpidf.
const char* sal_presence_content_type() {
  return sal_presence_format() == PresenceFormatPidf ? "application/pidf+xml" : "application/xpidf+xml";
}

std::string sal_presence_document(PresenceStatus status, const char* contact) {
  const StatusWords words = words_for(status);
  // Escaped once here for both printers, which insert the text as it is.
  const std::string uri = sal_xml_escaped(contact);
  return sal_presence_format() == PresenceFormatPidf ? pidf(words, uri) : xpidf(words, uri);
}

// Searches the text without parsing it, so body must be a NUL-terminated string and upper case
// words do not match.
PresenceStatus sal_presence_status_of(const char* body) {
  struct Word {
    const char* text;
    PresenceStatus status;
  };
  // The order is part of the logic. A busy document contains both open and busy, and busy is found
  // because it stands earlier; the general words online and open must therefore stay at the end.
  static const Word kWords[] = {
      {"pending", PresenceOffline},        {"busy", PresenceBusy},          {"berightback", PresenceBeRightBack},
      {"in-transit", PresenceBeRightBack}, {"away", PresenceAway},          {"idle", PresenceAway},
      {"onthephone", PresenceOnThePhone},  {"on-the-phone", PresenceOnThePhone},
      {"outtolunch", PresenceOutToLunch},  {"meal", PresenceOutToLunch},   {"closed", PresenceOffline},
      {"online", PresenceOnline},          {"open", PresenceOnline},
  };
  // The first word of this list found anywhere in the body decides.
  for (const Word& word : kWords)
    if (std::strstr(body, word.text)) return word.status;
  // A body with none of the words counts as offline.
  return PresenceOffline;
}

// Looks for the marker each format carries. A body with neither, a PIDF one for example, leaves
// the format as it is, so nothing here switches back to PIDF.
void sal_presence_learn_format(const char* body) {
  if (std::strstr(body, "//IETF//DTD RFCxxxx XPIDF 1.0//EN"))
    sal_presence_set_format(PresenceFormatXpidf);
  else if (std::strstr(body, "http://schemas.microsoft.com/2002/09/sip/presence"))
    sal_presence_set_format(PresenceFormatMsn);
}
