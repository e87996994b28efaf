// A viewer's QVSP login to the real daemon's live server, from a chosen
// loopback address, for the web-command tests that change what the live
// server lets in.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "core/UserAccount.h"

namespace cgitest {

// The raw reply head to a login from local (a 127.0.0.0/8 address) to
// 127.0.0.1:port; "" when the connection failed or closed without a reply.
inline std::string ViewerLogin(int port, const std::string& user, const std::string& password,
                               const char* local = "127.0.0.1", int ms = 3000) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_in from = {};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, local, &from.sin_addr);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  std::string reply;
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) == 0 &&
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
    std::string scrambled = password;
    CUserAccount::Crypt(&scrambled[0], static_cast<DWORD>(scrambled.size()), nullptr, 0);
    const std::string request = "USERLOGIN qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 1\r\nUsername: " + user +
                                "\r\nPassword-Length: " + std::to_string(password.size()) +
                                "\r\nHasTextSession: 0\r\n\r\n" + scrambled;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (reply.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[1024];
        const ssize_t got = recv(fd, buf, sizeof(buf), 0);
        if (got <= 0) break;
        reply.append(buf, static_cast<size_t>(got));
      }
    }
  }
  close(fd);
  return reply;
}

// True when something listens on 127.0.0.1:port.
inline bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
  close(fd);
  return ok;
}

// Polls check every 50 ms until it holds; false after ms.
template <typename F>
bool Within(int ms, F check) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    usleep(50000);
  }
}

}  // namespace cgitest
