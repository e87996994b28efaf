/*
 * Brings an RTSP stream to playing over a blocking loopback connection. PlayRtsp sends each
 * request and waits for its reply before the next, handing the same rest string to every ReadReply
 * so that bytes read too far are not lost. Nothing is kept between calls, and the caller closes
 * the socket, also after a failed set-up.
 */
#include "BenchSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Set before connect, because on Linux the send timeout bounds the connect as well.
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process. A send may take only part, hence the loop.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SendAll(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

// On failure *rest is left empty and the bytes read so far are gone, so the connection cannot be
// picked up again.
bool ReadReply(int fd, std::string* reply, std::string* rest) {
  std::string in = *rest;
  rest->clear();
  for (;;) {
    size_t end = in.find("\r\n\r\n");
    if (end != std::string::npos) {
      size_t length = 0;
      size_t cl = in.find("Content-Length:");
      if (cl == std::string::npos) cl = in.find("Content-length:");
      // 15 is the length of "Content-Length:". A match behind the head's end belongs to the body
      // and is ignored.
      if (cl != std::string::npos && cl < end) length = std::strtoul(in.c_str() + cl + 15, nullptr, 10);
      // With the blank line at 100 and a length of 50, the reply takes 154 bytes; if 160 are
      // there, 6 go to *rest.
      if (in.size() >= end + 4 + length) {
        *reply = in.substr(0, end + 4 + length);
        *rest = in.substr(end + 4 + length);
        return true;
      }
    }
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    // A timeout, a closed connection and an error all end here.
    if (n <= 0) return false;
    in.append(buf, static_cast<size_t>(n));
  }
}

int ReplyCode(const std::string& reply) {
  // "RTSP/1.0 200 OK" gives 200.
  size_t sp = reply.find(' ');
  return sp == std::string::npos ? 0 : std::atoi(reply.c_str() + sp + 1);
}

std::string HeaderValue(const std::string& reply, const std::string& name) {
  // The leading line break makes the name match only at the start of a line; case matters.
  size_t at = reply.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  while (at < reply.size() && reply[at] == ' ') ++at;
  size_t end = reply.find("\r\n", at);
  return reply.substr(at, end - at);
}

bool PlayRtsp(int fd, const std::string& url, const std::string& transport, std::string* session, std::string* rest) {
  std::string reply;
  if (!SendAll(fd, "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n") ||
      !ReadReply(fd, &reply, rest) || ReplyCode(reply) != 200) {
    return false;
  }
  std::string base = HeaderValue(reply, "Content-Base");
  // Without a Content-Base the control path is resolved against the request URL.
  if (base.empty()) base = url;
  if (base.back() != '/') base += '/';
  // Used when the description has no control line after the chosen medium.
  std::string control = "stream=0";
  size_t media = reply.find("m=video");
  if (media == std::string::npos) media = reply.find("m=");
  size_t at = media == std::string::npos ? std::string::npos : reply.find("a=control:", media);
  if (at != std::string::npos) {
    size_t end = reply.find_first_of("\r\n", at);
    control = reply.substr(at + 10, end - at - 10);
  }
  // A control that is a full URL is used as it is; "stream=0" is put behind the base, whose
  // closing slash was ensured above.
  const std::string track = control.compare(0, 7, "rtsp://") == 0 ? control : base + control;
  if (!SendAll(fd, "SETUP " + track + " RTSP/1.0\r\nCSeq: 2\r\nTransport: " + transport + "\r\n\r\n") ||
      !ReadReply(fd, &reply, rest) || ReplyCode(reply) != 200) {
    return false;
  }
  *session = HeaderValue(reply, "Session");
  *session = session->substr(0, session->find(';'));
  // Only the part before the semicolon is sent back: "12AB;timeout=60" gives "12AB".
  return SendAll(fd,
                 "PLAY " + url + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + *session + "\r\nRange: npt=0.000-\r\n\r\n") &&
         ReadReply(fd, &reply, rest) && ReplyCode(reply) == 200;
}
