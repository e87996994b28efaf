#include "RTSPClient/liveMedia/RTSPCommon.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/Base64Utils.h"
#include "base/wxutil_linux.h"

char* strDup(char const* str) {
  if (str == nullptr) return nullptr;
  size_t len = strlen(str) + 1;
  char* copy = new char[len];
  memcpy(copy, str, len);
  return copy;
}

std::string base64Encode(char const* data, size_t length) {
  CBase64Utils b64;
  char* text = b64.Encode(const_cast<char*>(data), static_cast<int>(length), false);
  std::string out = text ? text : "";
  free(text);
  return out;
}

char* getLine(char* startOfLine, Boolean bNoCR) {
  for (char* p = startOfLine; *p != '\0'; ++p) {
    if (*p != '\r' && *p != '\n') continue;
    *p++ = '\0';
    if (!bNoCR && *p == '\n') ++p;
    return p;
  }
  return nullptr;
}

Boolean parseResponseCode(char const* line, unsigned& responseCode) {
  char const* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  while (*p != '\0' && *p != ' ' && *p != '\t') ++p;  // the protocol word
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return False;
  unsigned long code = 0;
  while (*p >= '0' && *p <= '9' && code < 100000) code = code * 10 + static_cast<unsigned>(*p++ - '0');
  responseCode = static_cast<unsigned>(code);
  return True;
}

Boolean headerValue(char const* line, char const* name, char const*& value) {
  size_t len = strlen(name);
  if (strncasecmp(line, name, len) != 0 || line[len] != ':') return False;
  char const* v = line + len + 1;
  while (*v == ' ' || *v == '\t') ++v;
  value = v;
  return True;
}

Boolean findHeader(char const* text, char const* name, std::string& value) {
  char const* line = text;
  while (line != nullptr && *line != '\0' && *line != '\r' && *line != '\n') {
    char const* end = line + strcspn(line, "\r\n");
    char const* v;
    if (headerValue(line, name, v) && v <= end) {
      while (end > v && (end[-1] == ' ' || end[-1] == '\t')) --end;
      value.assign(v, static_cast<size_t>(end - v));
      return True;
    }
    if (*end == '\0') break;
    line = end + (end[0] == '\r' && end[1] == '\n' ? 2 : 1);
  }
  return False;
}

long contentLengthOf(char const* text) {
  std::string value;
  if (!findHeader(text, "Content-Length", value)) return 0;
  char const* v = value.c_str();
  if (*v == '\0') return 0;
  if (*v == '-') return -1;
  if (*v < '0' || *v > '9') return 0;  // not a number: as if absent
  errno = 0;
  char* end = nullptr;
  long n = strtol(v, &end, 10);
  if (errno == ERANGE || n > INT_MAX) return INT_MAX;  // more than any buffer takes
  return n;
}

namespace {

struct LiveObjects {
  CQvCritSec lock;
  std::map<uintptr_t, void*> objects;  // guarded by lock
  uintptr_t nextId = 1;                // guarded by lock
};

LiveObjects& liveObjects() {
  static LiveObjects* table = new LiveObjects();  // never destroyed: callbacks may run late at exit
  return *table;
}

}  // namespace

uintptr_t registerLiveObject(void* object) {
  LiveObjects& t = liveObjects();
  CQvAutoLock lock(&t.lock);
  uintptr_t id = t.nextId++;
  t.objects[id] = object;
  return id;
}

void unregisterLiveObject(uintptr_t id) {
  LiveObjects& t = liveObjects();
  CQvAutoLock lock(&t.lock);
  t.objects.erase(id);
}

void* lookupLiveObject(uintptr_t id) {
  LiveObjects& t = liveObjects();
  CQvAutoLock lock(&t.lock);
  auto it = t.objects.find(id);
  return it == t.objects.end() ? nullptr : it->second;
}

Boolean parseTransportResponse(char const* value, RTSPTransportReply& reply) {
  reply = RTSPTransportReply();
  Boolean isMulticast = True;  // until the reply says "unicast"
  Boolean foundServerPort = False, foundPorts = False;
  std::string source, destination;
  uint16_t multicastPort = 0;
  char const* p = value;
  while (*p != '\0') {
    size_t len = strcspn(p, ";");
    std::string field(p, len);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
    size_t lead = field.find_first_not_of(" \t");
    field.erase(0, lead == std::string::npos ? field.size() : lead);
    unsigned a, b;
    unsigned short port, port2;
    if (sscanf(field.c_str(), "server_port=%hu", &port) == 1) {
      reply.serverPort = port;
      foundServerPort = True;
    } else if (strncasecmp(field.c_str(), "source=", 7) == 0) {
      source = field.substr(7);
    } else if (sscanf(field.c_str(), "interleaved=%u-%u", &a, &b) == 2) {
      reply.rtpChannelId = static_cast<unsigned char>(a);
      reply.rtcpChannelId = static_cast<unsigned char>(b);
      reply.hasChannels = True;
    } else if (field == "unicast") {
      isMulticast = False;
    } else if (strncasecmp(field.c_str(), "destination=", 12) == 0) {
      destination = field.substr(12);
    } else if (sscanf(field.c_str(), "port=%hu-%hu", &port, &port2) == 2) {
      multicastPort = port;
      foundPorts = True;
    }
    p += len;
    while (*p == ';') ++p;
  }
  if (isMulticast && !destination.empty() && foundPorts) {
    reply.serverAddress = destination;
    reply.serverPort = multicastPort;
    return True;
  }
  if (!foundServerPort && !reply.hasChannels) return False;
  reply.serverAddress = source;
  return True;
}

Boolean parseSessionHeader(char const* value, std::string& sessionId, unsigned& timeout) {
  timeout = 0;
  size_t len = strcspn(value, ";");
  sessionId.assign(value, len);
  while (!sessionId.empty() && (sessionId.back() == ' ' || sessionId.back() == '\t')) sessionId.pop_back();
  if (sessionId.empty()) return False;
  char const* rest = value + len;
  int t;
  if (sscanf(rest, "; timeout = %d", &t) == 1 && t > 0) timeout = static_cast<unsigned>(t);
  return True;
}
