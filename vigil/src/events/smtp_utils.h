// The mail client's transport: one connection that is a plain non-blocking
// TCP socket or the same socket wrapped in a TLS session from its first byte
// (implicit TLS, as on the SMTPS port; there is no STARTTLS), the bounded
// waits around it, and the Base64 encoder of bodies, header words and login
// data.
//
// TLS: the client presents the certificate chain and key of "client.pem"
// (the key's pass phrase comes from the setting file "client_pem.pass" under
// the settings folder, never from the program), verifies the server against
// "root.pem" and checks that the certificate names the configured host.
// Only TLS 1.2 and later are spoken, whatever the system's OpenSSL
// configuration allows.
//
// Threads: an OurSocket belongs to the one thread that sends the mail; the
// free functions keep no state of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace smtpkit {

// Fixed files of the TLS set-up (under the root prefix).
extern const char* const KEYFILE;       // client certificate chain and its encrypted key
extern const char* const CA_LIST;       // trusted CAs for the server's certificate
extern const char* const KEYPASS_FILE;  // the key's pass phrase, one line (mode 0600)

// How long each step may wait. The defaults are the product's; tests shorten them.
struct Waits {
  int connectRoundMs = 2000;  // one wait for a connect or a TLS handshake step
  int connectRounds = 5;      // rounds before a connect or a handshake gives up
  int ioMs = 5000;            // one wait before a send or a receive
  int replyMs = 30000;        // a whole server reply, however it trickles in
};

enum POLLING_TYPE { POLLING_READ = 0, POLLING_CONNECT = 1, POLLING_WRITE = 1, POLLING_EXCEPTION = 2 };

// One IPv4 endpoint. The port is kept in host order.
class SOCKADDR_IN {
 public:
  SOCKADDR_IN() = default;
  // address parsed as a dotted IPv4 address; ok() tells whether it was one.
  SOCKADDR_IN(const std::string& address, unsigned short port);
  SOCKADDR_IN(uint32_t netAddr, unsigned short port) : m_addr(netAddr), m_port(port), m_ok(true) {}

  explicit operator bool() const { return m_ok; }
  uint32_t addr() const { return m_addr; }  // network byte order
  unsigned short port() const { return m_port; }
  void zeroaddress() { m_addr = 0; }

 private:
  uint32_t m_addr = 0;
  unsigned short m_port = 0;
  bool m_ok = false;
};

// The connection. Owns its descriptor and TLS objects; the destructor (or
// Closesocket) releases them.
class OurSocket {
 public:
  OurSocket() = default;
  virtual ~OurSocket();
  OurSocket(const OurSocket&) = delete;
  OurSocket& operator=(const OurSocket&) = delete;

  SSL* ssl = nullptr;
  SSL_CTX* ctx = nullptr;
  int sockfd = -1;
  // The name the server's certificate must carry (a host name, sent as SNI,
  // or a dotted address). Set before Connect.
  std::string peerName;
  Waits waits;
};

// A new non-blocking IPv4 socket of type (1 stream, 2 datagram) in s.
bool Socket(int& s, int type);
// Hands sd to s (s closes it from now on, also after a failure) and, with
// useSSL, sets up the TLS context and session. False when TLS cannot be set
// up: no key file, a key that the pass phrase does not open, no CA list.
bool initOurSocket(OurSocket& s, int sd, bool useSSL);
// Connects within the connect rounds and, for TLS, completes the handshake
// with the certificate and name checks.
bool Connect(OurSocket& sock, const SOCKADDR_IN& addr);
// Writes all len bytes; each wait for progress lasts at most waits.ioMs.
bool Send(int& CharsSent, OurSocket& s, const char* msg, unsigned len);
// One read of at most len bytes after a wait of at most waits.ioMs. False on
// time-out, end of stream or error.
bool Recv(int& CharsRecv, OurSocket& s, char* buf, unsigned len);
// Shuts the TLS session down, frees it and closes the descriptor.
void Closesocket(OurSocket& s);
// Waits up to timeoutMs for sock: -1 error (or a negative descriptor), 0 time
// out, 1 ready. An interrupted wait goes on with the time left.
int poll_wrapper(int sock, int timeoutMs, POLLING_TYPE type);
// OpenSSL's pass-phrase callback; userdata is the pass phrase (a
// std::string). Copies it with its terminating zero when both fit into num
// bytes and returns its length; else 0, which fails the key load.
int password_cb(char* buf, int num, int rwflag, void* userdata);
inline void initNetworking() {}

// Base64 (RFC 4648 table, "=" padding). With returns, a line break follows
// every 26th group of three bytes (104 characters), as the mail bodies have
// always been laid out.
std::vector<char> base64encode(const std::vector<char>& input, bool returns);
std::string base64encode(const std::string& input, bool returns);
char getbase64character(unsigned char in);

}  // namespace smtpkit
