// Presence documents: the status read from a body's words, the format a body teaches, and our
// own documents read back as the status they were written for.
#include <gtest/gtest.h>

#include "SipEngine/sal/sal_presence_body.h"

namespace {

// "First" means first in the order of the tests, not in the text: "open" stands before "away" in
// the second body, yet away wins. Likewise "pending busy" is offline although it contains busy. A
// body with no known word, the empty one included, also counts as offline.
TEST(PresenceBody, StatusFromTheFirstWordFound) {
  const struct {
    const char* body;
    PresenceStatus status;
  } cases[] = {
      {"<note>busy</note>", PresenceBusy},
      {"<basic>open</basic><note>away</note>", PresenceAway},  // away is tested before open
      {"<basic>open</basic><note>idle</note>", PresenceAway},
      {"in-transit", PresenceBeRightBack},
      {"on-the-phone", PresenceOnThePhone},
      {"onthephone", PresenceOnThePhone},
      {"meal", PresenceOutToLunch},
      {"<basic>closed</basic>", PresenceOffline},
      {"pending busy", PresenceOffline},
      {"online", PresenceOnline},
      {"<basic>open</basic>", PresenceOnline},
      {"nothing known", PresenceOffline},
      {"", PresenceOffline},
  };
  for (const auto& each : cases) EXPECT_EQ(each.status, sal_presence_status_of(each.body)) << each.body;
}

TEST(PresenceBody, OwnDocumentsReadBackInBothFormats) {
  // The format is global state that sal_presence_document reads, so it is set before the documents
  // of each round are written.
  for (PresenceFormat format : {PresenceFormatPidf, PresenceFormatXpidf}) {
    sal_presence_set_format(format);
    // Two statuses do not survive the round trip: DoNotDisturb reads back as Busy and Moved as
    // Offline. The other seven return unchanged.
    const struct {
      PresenceStatus written;
      PresenceStatus read;
    } cases[] = {{PresenceOffline, PresenceOffline},       {PresenceOnline, PresenceOnline},
                 {PresenceBusy, PresenceBusy},             {PresenceBeRightBack, PresenceBeRightBack},
                 {PresenceAway, PresenceAway},             {PresenceOnThePhone, PresenceOnThePhone},
                 {PresenceOutToLunch, PresenceOutToLunch}, {PresenceDoNotDisturb, PresenceBusy},
                 {PresenceMoved, PresenceOffline}};
    for (const auto& each : cases) {
      const std::string doc = sal_presence_document(each.written, "sip:1001@127.0.0.1");
      EXPECT_EQ(each.read, sal_presence_status_of(doc.c_str())) << doc;
    }
  }
  // The loop ended with XPIDF, so that type is expected first. The format is then set back to
  // PIDF, which also keeps it from leaking into later tests.
  EXPECT_STREQ("application/xpidf+xml", sal_presence_content_type());
  sal_presence_set_format(PresenceFormatPidf);
  EXPECT_STREQ("application/pidf+xml", sal_presence_content_type());
}

TEST(PresenceBody, FormatLearnedFromReceivedBodies) {
  sal_presence_set_format(PresenceFormatPidf);
  // Learning changes the same global format that our own documents use, so one received body
  // decides how the next document is written. Each body here names a different format, and the
  // last line restores PIDF.
  sal_presence_learn_format("<presence xmlns=\"urn:ietf:params:xml:ns:pidf\"/>");
  EXPECT_EQ(PresenceFormatPidf, sal_presence_format());
  sal_presence_learn_format("<!DOCTYPE presence PUBLIC \"-//IETF//DTD RFCxxxx XPIDF 1.0//EN\" \"xpidf.dtd\">");
  EXPECT_EQ(PresenceFormatXpidf, sal_presence_format());
  sal_presence_learn_format("<presentity xmlns=\"http://schemas.microsoft.com/2002/09/sip/presence\"/>");
  EXPECT_EQ(PresenceFormatMsn, sal_presence_format());
  sal_presence_set_format(PresenceFormatPidf);
}

// The contact tries to close its attribute and element and to open a note. Quotes and angle
// brackets must come out as entities, so the injected "<note>" appears only as "&lt;note&gt;" and
// the document's structure is unchanged.
TEST(PresenceBody, ContactCannotAddElements) {
  sal_presence_set_format(PresenceFormatPidf);
  const std::string doc = sal_presence_document(PresenceOnline, "sip:a\"><note>x</note>@h");
  EXPECT_EQ(std::string::npos, doc.find("<note>")) << doc;
  EXPECT_NE(std::string::npos, doc.find("sip:a&quot;&gt;&lt;note&gt;")) << doc;
}

}  // namespace
