#include "base/NetResolve_linux.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

bool NetResolveIPv4(const char* host, uint32_t* addr) {
  if (host == nullptr || host[0] == '\0' || addr == nullptr) return false;
  in_addr a;
  if (inet_pton(AF_INET, host, &a) == 1) {
    *addr = a.s_addr;
    return true;
  }
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return true;
}

std::string NetIPv4Text(uint32_t addr) {
  in_addr a;
  a.s_addr = addr;
  char text[INET_ADDRSTRLEN];
  if (inet_ntop(AF_INET, &a, text, sizeof(text)) == nullptr) return std::string();
  return text;
}
