// MX lookup of smtpkit::mailer: one hand-built DNS query over UDP and a
// parser that never reads past the reply it got.
#include <cstring>

#include "base/NetResolve_linux.h"
#include "base/UdpSocket_linux.h"
#include "events/smtp.h"

namespace smtpkit {

namespace {

const int kDnsMax = 512;
const int kHeader = 12;
const int kTypeMX = 15;

unsigned Get16(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

// The name at pos (RFC 1035, with compression pointers) into out; *next
// gets the position behind the name where it was written in place. False
// when it leaves the reply or follows more pointers than the reply has bytes.
bool parsename(const unsigned char* msg, int len, int pos, std::string& out, int* next) {
  out.clear();
  int jumps = 0;
  bool jumped = false;
  for (;;) {
    if (pos < 0 || pos >= len) return false;
    unsigned c = msg[pos];
    if (c == 0) {
      if (!jumped && next) *next = pos + 1;
      return true;
    }
    if (c >= 192) {
      if (pos + 1 >= len || ++jumps > len) return false;
      if (!jumped && next) *next = pos + 2;
      jumped = true;
      pos = static_cast<int>(Get16(msg + pos) & 0x3fff);
      continue;
    }
    if (pos + 1 + static_cast<int>(c) > len) return false;
    if (!out.empty()) out += '.';
    out.append(reinterpret_cast<const char*>(msg + pos + 1), c);
    pos += 1 + static_cast<int>(c);
  }
}

// One resource record at pos: an MX record's exchange name into exchange
// (empty for other records). *next is the position behind the record; false
// when the record does not lie within the reply.
bool parseRR(const unsigned char* msg, int len, int pos, std::string& exchange, int* next) {
  exchange.clear();
  if (pos < kHeader || pos > len) return false;
  std::string owner;
  int p = 0;
  if (!parsename(msg, len, pos, owner, &p)) return false;
  if (p + 10 > len) return false;
  unsigned type = Get16(msg + p);
  unsigned rdlen = Get16(msg + p + 8);
  int data = p + 10;
  if (data + static_cast<int>(rdlen) > len) return false;
  *next = data + static_cast<int>(rdlen);
  if (type == kTypeMX && rdlen >= 3) {
    int after = 0;
    if (!parsename(msg, len, data + 2, exchange, &after)) exchange.clear();
  }
  return true;
}

}  // namespace

int BuildMXQuery(const std::string& name, unsigned char* buf, int size) {
  if (name.empty() || size < kHeader) return 0;
  memset(buf, 0, static_cast<size_t>(size));
  buf[0] = 0x01;
  buf[1] = 0x01;
  buf[2] = 0x01;  // standard query, recursion desired
  buf[5] = 1;     // one question
  int pos = kHeader;
  size_t start = 0;
  for (;;) {
    size_t dot = name.find('.', start);
    size_t labelLen = (dot == std::string::npos ? name.size() : dot) - start;
    // Room for this label, the closing zero, type and class.
    if (labelLen == 0 || labelLen > 63 || pos + 1 + static_cast<int>(labelLen) + 1 + 4 > size) return 0;
    buf[pos++] = static_cast<unsigned char>(labelLen);
    memcpy(buf + pos, name.data() + start, labelLen);
    pos += static_cast<int>(labelLen);
    // A trailing dot ends the name with its empty label: one zero byte either way.
    if (dot == std::string::npos || dot + 1 == name.size()) break;
    start = dot + 1;
  }
  buf[pos++] = 0;
  buf[pos++] = 0;
  buf[pos++] = kTypeMX;
  buf[pos++] = 0;
  buf[pos++] = 1;
  return pos;
}

bool ParseMXReply(const unsigned char* reply, int len, std::vector<std::string>& names) {
  if (len < kHeader || (reply[3] & 0x0f) != 0) return false;
  unsigned qd = Get16(reply + 4);
  unsigned records = Get16(reply + 6) + Get16(reply + 8) + Get16(reply + 10);
  int pos = kHeader;
  if (qd != 0) {
    std::string question;
    int after = 0;
    if (!parsename(reply, len, pos, question, &after)) return true;
    pos = after + 4;
  }
  for (unsigned i = 0; i < records; ++i) {
    std::string exchange;
    int next = 0;
    if (!parseRR(reply, len, pos, exchange, &next)) break;
    if (!exchange.empty()) names.push_back(exchange);
    pos = next;
  }
  return true;
}

bool mailer::gethostaddresses(std::vector<Target>& adds) {
  adds.clear();
  Target dns;
  if (!resolve(nameserver, dnsPort, dns)) {
    // No name server: deliver straight to the domain.
    Target direct;
    if (!resolve(server, port, direct)) return false;
    adds.push_back(direct);
    return true;
  }
  unsigned char query[kDnsMax];
  int qlen = BuildMXQuery(server, query, kDnsMax);
  if (qlen == 0) return false;
  int s = -1;
  if (!Socket(s, 2)) return false;
  unsigned char reply[kDnsMax];
  int got = -1;
  if (NetConnect(s, dns.addr.addr(), dns.addr.port()) == 0 && NetSend(s, query, static_cast<unsigned>(qlen)) == qlen &&
      poll_wrapper(s, waits.ioMs, POLLING_READ) > 0) {
    got = NetRecvFrom(s, reply, sizeof(reply), nullptr, nullptr);
  }
  NetClose(s);
  if (got <= 0) return false;
  std::vector<std::string> names;
  if (!ParseMXReply(reply, got, names)) return false;
  for (const std::string& name : names) {
    Target t;
    if (resolve(name, port, t)) adds.push_back(t);
  }
  return true;
}

}  // namespace smtpkit
