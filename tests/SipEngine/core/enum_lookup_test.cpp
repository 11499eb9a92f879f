/*
 * Checks how a sip: number becomes a lookup domain, and how the output of the external lookup
 * program becomes a list of SIP addresses. The fixture puts its own program first in PATH and
 * steers it through environment variables and files in a temporary directory. A test therefore
 * writes the answer first, then runs the lookup, and only then reads the recorded arguments. A
 * lookup without any usable result reports -1, not 0.
 */
#include "SipEngine/core/enum_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/support/peer_process.h"

namespace {

TEST(EnumDomain, Candidates) {
  struct Case { const char* text; int candidate; const char* domain; } cases[] = {
      {"sip:1234", 1, "4.3.2.1.e164.arpa"},
      {"sip:12 ", 1, " .2.1.e164.arpa"},
      {"sip:12 3", 0, nullptr},
      {"sip:12a", 0, nullptr},
      {"sip:", 0, nullptr},
      {"1234", 0, nullptr},
      {"sip:alice@example.org", 0, nullptr},
  };
  for (const Case& c : cases) {
    char* domain = nullptr;
    EXPECT_EQ(enum_domain_for(c.text, &domain), c.candidate) << c.text;
    if (c.domain) {
      EXPECT_STREQ(domain, c.domain);
    }
    // The domain is the caller's to free; for refused texts its content is not checked.
    std::free(domain);
  }
}

// The stand-in lookup program of testing/enum answers with a file and records its arguments.
class EnumLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = std::string(SOFTPHONE_SOURCE_DIR) + "/testing/enum:" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    setenv("ENUM_STANDIN_ARGS", dir_.file("args").c_str(), 1);
    setenv("ENUM_STANDIN_ANSWER", dir_.file("answer").c_str(), 1);
    // The environment outlives a single test, so the exit code set by the failing-program test is
    // cleared here.
    unsetenv("ENUM_STANDIN_EXIT");
  }
  // The temporary stream replaces the old content and is closed at the end of the statement, so
  // the file is complete before a lookup starts.
  void answer(const std::string& text) { std::ofstream(dir_.file("answer")) << text; }
  std::vector<std::string> lookup(const char* domain, int* count) {
    char** results = nullptr;
    *count = enum_lookup(domain, &results);
    // The results are copied so that the C array can be freed here; with a count of -1 nothing is
    // copied.
    std::vector<std::string> out;
    for (int i = 0; i < *count; ++i) out.emplace_back(results[i]);
    enum_results_free(results, *count);
    return out;
  }
  // The recorded arguments, one per line, which shows where one argument ends and the next begins.
  std::vector<std::string> arguments() {
    std::ifstream in(dir_.file("args"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  testing_support::TempDir dir_{"enum"};
};

// Each address ends before the closing exclamation mark, so parameters such as user=phone stay
// part of it, and the order of the output is kept.
TEST_F(EnumLookup, ResultsRunFromSipToBang) {
  answer("4.3.2.1.e164.arpa has NAPTR record 100 10 \"u\" \"E2U+sip\" \"!^.*$!sip:alice@example.org!\" .\n"
         "4.3.2.1.e164.arpa has NAPTR record 100 20 \"u\" \"E2U+sip\" \"!^.*$!sip:bob@example.net;user=phone!\" .\n");
  int count = 0;
  const std::vector<std::string> results = lookup("4.3.2.1.e164.arpa", &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(results[0], "sip:alice@example.org");
  EXPECT_EQ(results[1], "sip:bob@example.net;user=phone");
  EXPECT_EQ(arguments(), (std::vector<std::string>{"-t", "naptr", "4.3.2.1.e164.arpa"}));
}

TEST_F(EnumLookup, DomainWithBlanksAndShellSyntaxIsOneArgument) {
  answer("");
  int count = 0;
  // A shell would split this text at the blanks and the semicolon; it has to arrive as the single
  // last argument.
  lookup(" .2.1.e164.arpa; touch x", &count);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(arguments(), (std::vector<std::string>{"-t", "naptr", " .2.1.e164.arpa; touch x"}));
}

TEST_F(EnumLookup, LookupProgramInheritsNoDescriptorOfOurs) {
  answer("\"!^.*$!sip:alice@example.org!\"\n");
  setenv("ENUM_STANDIN_FDS", dir_.file("fds").c_str(), 1);
  // A socket as the SIP and media sockets are, at a number the program would not open itself.
  const int opened = socket(AF_INET, SOCK_DGRAM, 0);
  // The original descriptor is closed after the copy, so 57 is the only one left for this socket,
  // and it stays open during the lookup.
  const int ours = dup2(opened, 57);
  close(opened);
  ASSERT_EQ(ours, 57);
  int count = 0;
  lookup("1.e164.arpa", &count);
  close(ours);
  unsetenv("ENUM_STANDIN_FDS");
  EXPECT_EQ(count, 1);
  std::ifstream in(dir_.file("fds"));
  std::vector<int> fds;
  for (int fd; in >> fd;) fds.push_back(fd);
  // An empty list would make the next check pass without proving anything.
  ASSERT_FALSE(fds.empty());
  EXPECT_EQ(std::count(fds.begin(), fds.end(), ours), 0);
}

TEST_F(EnumLookup, UnusableAnswersGiveNoResult) {
  // In the third text an unterminated result spoils the good one before it. The fourth has only
  // complete but malformed ones: no address, a blank inside, and a lone at sign.
  const char* answers[] = {
      "no naptr here\n",
      "\"!^.*$!sip:alice@example.org\" unterminated\n",
      "\"!^.*$!sip:good@example.org!\" \"!^.*$!sip:broken\n",
      "\"!^.*$!sip:!\" \"!^.*$!sip:a b@host!\" \"!^.*$!sip:@!\"\n",
  };
  for (const char* text : answers) {
    answer(text);
    int count = 0;
    lookup("1.e164.arpa", &count);
    EXPECT_EQ(count, -1) << text;
  }
}

// Unlike an unterminated result, a malformed one that is properly closed is dropped alone, so one
// of the two remains.
TEST_F(EnumLookup, MalformedResultsAreDroppedOthersKept) {
  answer("\"!^.*$!sip:a b@host!\" \"!^.*$!sip:carol@example.org!\"\n");
  int count = 0;
  const std::vector<std::string> results = lookup("1.e164.arpa", &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(results[0], "sip:carol@example.org");
}

// The answer itself could be parsed, but a failing exit code makes the lookup discard it.
TEST_F(EnumLookup, FailingProgramGivesMinusOne) {
  answer("\"!^.*$!sip:alice@example.org!\"\n");
  setenv("ENUM_STANDIN_EXIT", "1", 1);
  int count = 0;
  lookup("1.e164.arpa", &count);
  EXPECT_EQ(count, -1);
  setenv("PATH", "/nonexistent", 1);
  lookup("1.e164.arpa", &count);
  EXPECT_EQ(count, -1);
}

}  // namespace
