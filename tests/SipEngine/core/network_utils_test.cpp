#include "SipEngine/core/network_utils.h"

#include <cstring>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "log_capture.h"
#include "testing/support/ports.h"

namespace {

// Holds the port on all IPv4 addresses, so a later bind to it fails whether it asks for loopback
// or for any address. Returns the descriptor, which the caller closes, or -1 if the bind fails.
int bind_loopback_udp(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(RouteProbe, LoopbackProbeFindsLoopback) {
  route_probe_set_addresses("127.0.0.1", "::1");
  char out[LOCAL_IP_SIZE] = "garbage";
  EXPECT_EQ(route_probe_local_ip(AF_INET, out), 0);
  EXPECT_STREQ(out, "127.0.0.1");
}

TEST(RouteProbe, Ipv6ProbeGivesIpv6Text) {
  route_probe_set_addresses("127.0.0.1", "::1");
  char out[LOCAL_IP_SIZE] = "garbage";
  route_probe_local_ip(AF_INET6, out);  // without IPv6 on loopback it fails, leaving the same text
  EXPECT_STREQ(out, "::1");
}

TEST(RouteProbe, UnusableProbeAddressLeavesLoopbackText) {
  route_probe_set_addresses("not-an-address", nullptr);
  char out[LOCAL_IP_SIZE] = "garbage";
  EXPECT_EQ(route_probe_local_ip(AF_INET, out), -1);
  EXPECT_STREQ(out, "127.0.0.1");
  route_probe_set_addresses("127.0.0.1", nullptr);
}

TEST(FreeUdpPort, SkipsTakenPortsAndStopsAt65535) {
  // The first expectation needs base + 1 to be free as well as base.
  const int base = testing_support::free_udp_port(3);
  const int taken = bind_loopback_udp(base);
  ASSERT_GE(taken, 0);
  EXPECT_EQ(next_free_udp_port(base), base + 1);
  close(taken);
  EXPECT_EQ(next_free_udp_port(base), base);

  // Ports run from 1 to 65535, so a search that starts outside them finds nothing.
  EXPECT_EQ(next_free_udp_port(65536), -1);
  EXPECT_EQ(next_free_udp_port(0), -1);
  const int top = bind_loopback_udp(65535);
  // If another process holds 65535 the bind fails and this part is skipped.
  if (top >= 0) {
    EXPECT_EQ(next_free_udp_port(65535), -1);
    close(top);
  }
}

TEST(BoundUdpSocket, RefusesATakenPort) {
  const int port = testing_support::free_udp_port();
  const int fd = bound_udp_socket(port);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(bound_udp_socket(port), -1);
  close(fd);
}

TEST(CopyText, AlwaysTerminates) {
  char out[4];
  // Four bytes hold three characters and the terminator; a null source gives an empty text.
  copy_text(out, sizeof(out), "abcdef");
  EXPECT_STREQ(out, "abc");
  copy_text(out, sizeof(out), nullptr);
  EXPECT_STREQ(out, "");
}

TEST(IceLogWriter, LevelsMapToMessagesAndWarnings) {
  LogCapture log;
  // Levels 2, 4 and 5 get through, 3 and 6 do not. A length of -1 is accepted for terminated text.
  ice_log_writer(4, "pair nominated", 14);
  ice_log_writer(5, "check sent", -1);
  ice_log_writer(2, "timeout", 7);
  ice_log_writer(3, "dropped line", 12);
  ice_log_writer(6, "dropped too", 11);
  EXPECT_TRUE(log.contains("ICE: pair nominated"));
  EXPECT_TRUE(log.contains("ICE: check sent"));
  EXPECT_TRUE(log.contains("ICE: timeout"));
  EXPECT_FALSE(log.contains("dropped"));
}

}  // namespace
