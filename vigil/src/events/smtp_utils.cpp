#include "events/smtp_utils.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "base/PathConst.h"
#include "base/UdpSocket_linux.h"

namespace smtpkit {

const char* const KEYFILE = "/var/www/web/zylo/client.pem";
const char* const CA_LIST = "/var/www/web/zylo/root.pem";
const char* const KEYPASS_FILE = "/etc/nvr/client_pem.pass";

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The pass phrase file's first line, without its line end; empty when there
// is no file (a key without a pass phrase still loads then).
std::string ReadPassPhrase() {
  std::ifstream in(QvRootPath(KEYPASS_FILE), std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void Wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(&secret[0], secret.size());
  secret.clear();
}

bool IsDottedAddress(const std::string& name) {
  uint32_t a;
  return NetParseIPv4(name.c_str(), &a);
}

}  // namespace

SOCKADDR_IN::SOCKADDR_IN(const std::string& address, unsigned short port) : m_port(port) {
  m_ok = NetParseIPv4(address.c_str(), &m_addr);
  if (!m_ok) m_addr = 0;
}

OurSocket::~OurSocket() { Closesocket(*this); }

bool Socket(int& s, int type) {
  s = type == 2 ? NetUdpSocket() : NetTcpSocket();
  if (s < 0) return false;
  if (!NetSetNonBlocking(s)) {
    NetClose(s);
    s = -1;
    return false;
  }
  return true;
}

int password_cb(char* buf, int num, int /*rwflag*/, void* userdata) {
  const std::string* pass = static_cast<const std::string*>(userdata);
  if (pass == nullptr || buf == nullptr || num < 0) return 0;
  if (static_cast<size_t>(num) < pass->size() + 1) return 0;
  memcpy(buf, pass->c_str(), pass->size() + 1);
  return static_cast<int>(pass->size());
}

bool initOurSocket(OurSocket& s, int sd, bool useSSL) {
  s.sockfd = sd;
  if (!useSSL) return true;
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (ctx == nullptr) return false;
  // Set explicitly: an empty or permissive system configuration must not let
  // the client fall back to TLS 1.0 or 1.1.
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
    SSL_CTX_free(ctx);
    return false;
  }
  std::string keyFile = QvRootPath(KEYFILE);
  std::string caList = QvRootPath(CA_LIST);
  SSL_CTX_use_certificate_chain_file(ctx, keyFile.c_str());  // a key file without a chain is allowed
  ERR_clear_error();
  std::string pass = ReadPassPhrase();
  SSL_CTX_set_default_passwd_cb(ctx, password_cb);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, &pass);
  bool keyOk = SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
  SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
  Wipe(pass);
  if (!keyOk) {
    SSL_CTX_free(ctx);
    return false;
  }
  SSL_CTX_load_verify_locations(ctx, caList.c_str(), nullptr);  // no list: no server verifies
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL* ssl = SSL_new(ctx);
  if (ssl == nullptr) {
    SSL_CTX_free(ctx);
    return false;
  }
  s.ctx = ctx;
  s.ssl = ssl;
  return true;
}

int poll_wrapper(int sock, int timeoutMs, POLLING_TYPE type) {
  if (sock < 0) return -1;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int rc;
    if (type == POLLING_READ) rc = NetWaitReadable(sock, MsLeft(deadline));
    else if (type == POLLING_WRITE) rc = NetWaitWritable(sock, MsLeft(deadline));
    else rc = NetPollException(sock);
    if (rc >= 0) return rc;
    if (NetLastError() != kNetErrInterrupted) return -1;
  }
}

namespace {

bool ConnectTcp(OurSocket& sock, const SOCKADDR_IN& addr) {
  if (NetConnect(sock.sockfd, addr.addr(), addr.port()) == 0) return true;
  if (NetLastError() != kNetErrInProgress) return false;
  for (int round = 0; round < sock.waits.connectRounds; ++round) {
    int rc = poll_wrapper(sock.sockfd, sock.waits.connectRoundMs, POLLING_CONNECT);
    if (rc > 0) return true;  // a refusal shows in the first read
    if (rc < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The name checks that tie the server's certificate to the configured host.
bool SetPeerChecks(OurSocket& sock) {
  if (sock.peerName.empty()) return true;
  X509_VERIFY_PARAM* param = SSL_get0_param(sock.ssl);
  if (IsDottedAddress(sock.peerName)) return X509_VERIFY_PARAM_set1_ip_asc(param, sock.peerName.c_str()) == 1;
  if (SSL_set_tlsext_host_name(sock.ssl, sock.peerName.c_str()) != 1) return false;
  return X509_VERIFY_PARAM_set1_host(param, sock.peerName.c_str(), 0) == 1;
}

// The whole handshake has the rounds times the round's wait: a peer that
// sends one byte per wait still runs out of it, and so does a silent one.
bool Handshake(OurSocket& sock) {
  if (SSL_set_fd(sock.ssl, sock.sockfd) != 1 || !SetPeerChecks(sock)) return false;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<long long>(sock.waits.connectRounds) *
                                               (sock.waits.connectRoundMs < 0 ? 0 : sock.waits.connectRoundMs));
  int rc = SSL_connect(sock.ssl);
  for (;;) {
    if (rc == 1) return true;
    int err = SSL_get_error(sock.ssl, rc);
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) return false;
    const int left = MsLeft(deadline);
    if (left <= 0) return false;
    int ready = poll_wrapper(sock.sockfd, std::min(left, sock.waits.connectRoundMs),
                             err == SSL_ERROR_WANT_READ ? POLLING_READ : POLLING_WRITE);
    if (ready < 0) return false;
    if (ready == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    rc = SSL_connect(sock.ssl);
  }
}

}  // namespace

bool Connect(OurSocket& sock, const SOCKADDR_IN& addr) {
  if (sock.sockfd < 0 || !ConnectTcp(sock, addr)) return false;
  if (sock.ssl == nullptr) return true;
  return Handshake(sock);
}

bool Send(int& CharsSent, OurSocket& s, const char* msg, unsigned len) {
  CharsSent = 0;
  unsigned done = 0;
  while (done < len) {
    int ready = poll_wrapper(s.sockfd, s.waits.ioMs, POLLING_WRITE);
    if (ready < 0) return false;
    for (;;) {
      int n;
      if (s.ssl != nullptr) {
        n = SSL_write(s.ssl, msg + done, static_cast<int>(len - done));
        if (n > 0) {
          done += static_cast<unsigned>(n);
          break;
        }
        int err = SSL_get_error(s.ssl, n);
        if ((err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) || ready == 0) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        break;  // wait again
      }
      n = NetSend(s.sockfd, msg + done, len - done);
      if (n > 0) {
        done += static_cast<unsigned>(n);
        break;
      }
      if (n == 0) return false;
      int err = NetLastError();
      if (err == kNetErrInterrupted) continue;
      if (err != kNetErrAgain || ready == 0) return false;
      break;  // wait again
    }
  }
  CharsSent = static_cast<int>(len);
  return true;
}

bool Recv(int& CharsRecv, OurSocket& s, char* buf, unsigned len) {
  CharsRecv = 0;
  // One deadline for the whole read: under TLS a record trickled a byte per
  // wait would otherwise keep it going.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(s.waits.ioMs < 0 ? 0 : s.waits.ioMs);
  for (;;) {
    const int left = MsLeft(deadline);
    if (s.ssl != nullptr && left <= 0) return false;
    int ready = poll_wrapper(s.sockfd, left, POLLING_READ);
    if (ready < 0) return false;
    if (s.ssl != nullptr) {
      // The TLS layer may hold a decrypted record already: read whatever the wait said.
      int n = SSL_read(s.ssl, buf, static_cast<int>(len));
      if (n > 0) {
        CharsRecv = n;
        return true;
      }
      int err = SSL_get_error(s.ssl, n);
      if ((err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) || ready == 0) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      continue;
    }
    for (;;) {
      int n = NetRecvFrom(s.sockfd, buf, len, nullptr, nullptr);
      if (n > 0) {
        CharsRecv = n;
        return true;
      }
      if (n == 0) return false;
      if (NetLastError() == kNetErrInterrupted) continue;
      return false;
    }
  }
}

void Closesocket(OurSocket& s) {
  if (s.ssl != nullptr) {
    SSL_shutdown(s.ssl);
    SSL_free(s.ssl);
    s.ssl = nullptr;
  }
  if (s.ctx != nullptr) {
    SSL_CTX_free(s.ctx);
    s.ctx = nullptr;
  }
  if (s.sockfd >= 0) NetClose(s.sockfd);
  s.sockfd = -1;
  ERR_clear_error();
}

char getbase64character(unsigned char in) {
  static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  return kTable[in & 0x3f];
}

namespace {

template <typename Out>
void Encode(const unsigned char* in, size_t n, bool returns, Out& out) {
  int count = 0;
  for (size_t i = 0; i < n; i += 3) {
    size_t left = n - i;
    unsigned char b0 = in[i];
    out.push_back(getbase64character(b0 >> 2));
    ++count;
    if (left >= 2) {
      unsigned char b1 = in[i + 1];
      out.push_back(getbase64character(static_cast<unsigned char>(((b0 & 0x03) << 4) | (b1 >> 4))));
      ++count;
      if (left >= 3) {
        unsigned char b2 = in[i + 2];
        out.push_back(getbase64character(static_cast<unsigned char>(((b1 & 0x0f) << 2) | (b2 >> 6))));
        out.push_back(getbase64character(b2 & 0x3f));
        ++count;
      } else {
        out.push_back(getbase64character(static_cast<unsigned char>((b1 & 0x0f) << 2)));
      }
    } else {
      out.push_back(getbase64character(static_cast<unsigned char>((b0 & 0x03) << 4)));
    }
    // The counter grows by three per full group, so a line holds 104
    // characters; readers of the old mails expect that layout.
    if (returns && count > 75) {
      out.push_back('\r');
      out.push_back('\n');
      count = 0;
    }
  }
  for (size_t pad = (3 - n % 3) % 3; pad > 0; --pad) out.push_back('=');
}

}  // namespace

std::vector<char> base64encode(const std::vector<char>& input, bool returns) {
  std::vector<char> out;
  out.reserve(input.size() * 4 / 3 + input.size() / 39 + 4);
  Encode(reinterpret_cast<const unsigned char*>(input.data()), input.size(), returns, out);
  return out;
}

std::string base64encode(const std::string& input, bool returns) {
  std::string out;
  out.reserve(input.size() * 4 / 3 + input.size() / 39 + 4);
  Encode(reinterpret_cast<const unsigned char*>(input.data()), input.size(), returns, out);
  return out;
}

}  // namespace smtpkit
