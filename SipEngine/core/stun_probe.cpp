/*
 * Asks a STUN server how the local audio and video ports look from outside. Each port gets its own
 * socket and two requests, one to be answered from the server's other address and port and one
 * plain. A single polling loop then serves both sockets, matches answers to requests by
 * transaction id and writes the findings into the caller's result. A port that gets the plain
 * answer but not the changed one is reported as being behind a symmetric NAT. The sockets live
 * only as long as the probe call.
 */
#include "SipEngine/core/stun_probe.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/core/stun_message.h"

namespace {

constexpr int POLL_STEP_MS = 10;
// An upper bound: a step ends early when a datagram arrives, so the whole wait can be shorter.
constexpr int WAIT_STEPS = 200;  // 2000 ms in 10 ms steps
constexpr size_t SERVER_TEXT_MAX = 1024;
// At most about 50 ms of polling after the first answer.
constexpr int CHANGED_GRACE_STEPS = 5;

// One request in flight: its id and which port and kind of question it belongs to.
struct PendingRequest {
  StunTransactionId id;
  StunPortResult* port;
  bool changed;
};

// Owns its descriptor and closes it on every way out of the probe; -1 means none was opened. It
// must not be copied, since both copies would close the same descriptor. The requests have no
// content until start_port fills them.
struct ProbeSocket {
  int fd = -1;
  StunPortResult* result = nullptr;
  PendingRequest requests[2];
  ~ProbeSocket() {
    if (fd >= 0) close(fd);
  }
};

// A failure is logged and returned, but start_port goes on without it: the question then just
// stays unanswered and the wait runs its course.
int send_request(const ProbeSocket& socket, const PendingRequest& request,
                 const sockaddr_storage& server, socklen_t length) {
  uint8_t buffer[STUN_MAX_MESSAGE_SIZE];
  const int size = stun_encode_binding_request(request.id, request.changed, buffer, sizeof(buffer));
  if (size < 0) {
    engine_error("Fail to encode stun message.");
    return -1;
  }
  if (sendto(socket.fd, buffer, static_cast<size_t>(size), 0,
             reinterpret_cast<const sockaddr*>(&server), length) < 0) {
    engine_error("sendto failed: %s", std::strerror(errno));
    return -1;
  }
  return 0;
}

// The changed-address question goes first, so its answer has the longer time to come back.
int start_port(ProbeSocket* socket, int port, StunPortResult* result,
               const sockaddr_storage& server, socklen_t length) {
  socket->fd = bound_udp_socket(port);
  if (socket->fd < 0) return -1;
  socket->result = result;
  for (int i = 0; i < 2; ++i) {
    PendingRequest& request = socket->requests[i];
    // Each request has its own id, as the id is the only thing that tells a changed answer from a
    // plain one.
    if (stun_random_transaction_id(&request.id) < 0) return -1;
    request.port = result;
    request.changed = (i == 0);
    send_request(*socket, request, server, length);
  }
  return 0;
}

// Reads every datagram waiting on the socket; only answers whose id matches a request count.
void read_answers(ProbeSocket* socket, const char* media) {
  uint8_t buffer[STUN_MAX_MESSAGE_SIZE];
  for (;;) {
    sockaddr_in source{};
    socklen_t source_length = sizeof(source);
    // The flags are 0, so the descriptor itself must be non-blocking: on a blocking one, the call
    // after the last waiting datagram would hold up the whole probe.
    const ssize_t got = recvfrom(socket->fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&source),
                                 &source_length);
    // Nothing left, an error and an empty datagram all end this round; whatever still waits is
    // read at the next step.
    if (got <= 0) return;
    StunBindingAnswer answer;
    // Other traffic on the port and malformed answers are dropped without ending the loop.
    if (stun_parse_binding_answer(buffer, static_cast<size_t>(got), &answer) < 0) continue;
    if (!answer.has_mapped_address) continue;
    for (const PendingRequest& request : socket->requests) {
      if (!stun_transaction_id_equal(request.id, answer.id)) continue;
      StunPortResult* port = request.port;
      // The parser gives the address in host order, while inet_ntop wants network order.
      in_addr mapped{htonl(answer.mapped_ipv4)};
      inet_ntop(AF_INET, &mapped, port->mapped_ip, sizeof(port->mapped_ip));
      port->mapped_port = answer.mapped_port;
      // Tested before the flag is set, so the mapping is logged once for each port, although two
      // answers may come.
      if (!port->answered)
        engine_message("STUN test result: local %s port maps to %s:%i", media,
                port->mapped_ip, port->mapped_port);
      port->answered = true;
      if (request.changed) {
        port->changed_answered = true;
        // Records where the changed answer really came from, taken from the datagram and not from
        // its content.
        inet_ntop(AF_INET, &source.sin_addr, port->changed_source, sizeof(port->changed_source));
      }
    }
  }
}

// A socket that was never opened counts as done, so an audio-only probe does not wait for video.
// The step of the first answer is kept by the caller: if it is 3 and no changed answer follows,
// the port is done at step 8.
bool port_done(const ProbeSocket& socket, int step, int* first_answer_step) {
  if (socket.fd < 0) return true;
  if (!socket.result->answered) return false;
  if (*first_answer_step < 0) *first_answer_step = step;
  // The changed-address answer comes from another server address and may trail the plain one
  // by a moment; a short grace keeps a normal NAT from being taken for a symmetric one.
  return socket.result->changed_answered || step - *first_answer_step >= CHANGED_GRACE_STEPS;
}

void wait_for_answers(ProbeSocket* audio, ProbeSocket* video) {
  int audio_first = -1;
  int video_first = -1;
  // Ends when both ports are done, or after the last step with whatever has arrived; a port with
  // no answer at all uses up the full wait.
  for (int step = 0; step < WAIT_STEPS; ++step) {
    pollfd fds[2] = {{audio->fd, POLLIN, 0}, {video->fd, POLLIN, 0}};
    // Without a video socket only the first entry is passed. The result is not needed, because the
    // sockets are read after each step anyway.
    poll(fds, video->fd >= 0 ? 2 : 1, POLL_STEP_MS);
    read_answers(audio, "audio");
    if (video->fd >= 0) read_answers(video, "video");
    const bool audio_done = port_done(*audio, step, &audio_first);
    const bool video_done = port_done(*video, step, &video_first);
    if (audio_done && video_done) return;
  }
}

// The order of the tests matters: with no answer at all nothing can be said about the NAT, so the
// symmetric warning is only for a port that was answered.
void report(const StunProbeResult& result) {
  if (!result.audio.answered) engine_error("No stun server response for audio port.");
  else if (!result.audio.changed_answered) engine_warning("NAT is symmetric for audio port");
  if (!result.has_video) return;
  if (!result.video.answered) engine_error("No stun server response for video port.");
  else if (!result.video.changed_answered) engine_warning("NAT is symmetric for video port.");
}

}  // namespace

int stun_resolve_server(const char* server, sockaddr_storage* address, unsigned* length) {
  // Looks at no more than 1024 characters of the server text.
  std::string text(server, strnlen(server, SERVER_TEXT_MAX));
  std::string port = "3478";
  // The first colon parts host from port: host:3479 gives port 3479, and a bare host keeps 3478.
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    port = text.substr(colon + 1);
    text.resize(colon);
  }
  addrinfo hints{};
  // Only IPv4 is asked for, which fits the sockaddr_in used for the answers' source.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int err = getaddrinfo(text.c_str(), port.c_str(), &hints, &found);
  if (err != 0 || !found) {
    engine_error("getaddrinfo() failed for %s:%s : %s", text.c_str(), port.c_str(),
            err ? gai_strerror(err) : "no address");
    engine_error("Fail to parser stun server address: %s", server);
    if (found) freeaddrinfo(found);
    return -1;
  }
  // The first address found is used. It is copied out before the list that holds it is freed.
  std::memcpy(address, found->ai_addr, found->ai_addrlen);
  *length = static_cast<unsigned>(found->ai_addrlen);
  freeaddrinfo(found);
  return 0;
}

// Returns 0 once the requests were tried, even if no answer came; the outcome is in the result. An
// unresolved server, or a socket or id that could not be made, gives -1. A negative video port
// means audio only.
int stun_probe_ports(const char* server, int audio_port, int video_port, StunProbeResult* result) {
  // Cleared before the first return, so after an early failure the answered flags read false and
  // not old data.
  std::memset(result, 0, sizeof(*result));
  sockaddr_storage address{};
  unsigned length = 0;
  if (!server || stun_resolve_server(server, &address, &length) < 0) return -1;
  ProbeSocket audio;
  ProbeSocket video;
  if (start_port(&audio, audio_port, &result->audio, address, length) < 0) return -1;
  if (video_port >= 0) {
    if (start_port(&video, video_port, &result->video, address, length) < 0) return -1;
    // Set only after the video port has started, and it decides whether report speaks of video.
    result->has_video = true;
  }
  wait_for_answers(&audio, &video);
  report(*result);
  return 0;
}
