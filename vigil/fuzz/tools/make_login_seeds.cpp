// Writes the seeds of the qvsp_request and qven_request targets that need a
// login the servers accept: the password "secret" scrambled by the
// product's own Crypt (with the default scramble key), then requests on the
// same connection.
//
// Build against the libraries of a build tree and run with the corpus folder:
//   g++ -std=c++17 -fsanitize=address,undefined -Ivigil/src \
//     vigil/fuzz/tools/make_login_seeds.cpp -Wl,--start-group \
//     $(find build/test/vigil/src -name '*.a') -Wl,--end-group -lpthread \
//     -lssl -lcrypto -o /tmp/make_login_seeds
//   VIGIL_ROOT=$(mktemp -d) /tmp/make_login_seeds vigil/fuzz/corpus
#include <cstdio>
#include <fstream>
#include <string>

#include "core/UserAccount.h"

namespace {

void Put(const std::string& corpus, const std::string& target, const std::string& name, const std::string& bytes) {
  std::ofstream f(corpus + "/" + target + "/" + name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Scrambled(std::string password) {
  CUserAccount::Crypt(&password[0], static_cast<DWORD>(password.size()), nullptr, 0);
  return password;
}

std::string Login(const std::string& method, const std::string& version, const std::string& user,
                  const std::string& extra) {
  return method + " qvsp://127.0.0.1/ " + version + "\r\nCSeq: 1\r\nUsername: " + user +
         "\r\nPassword-Length: 6\r\n" + extra + "\r\n" + Scrambled("secret");
}

std::string Text(const std::string& method, const std::string& headers, const std::string& body) {
  return method + " QVTEXTSESSION/1.0\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

std::string Qven(const std::string& method, const std::string& extra) {
  return method + " QVEN/1.0\r\nUsername: admin\r\nPassword-Length: 6\r\n" + extra + "\r\n" + Scrambled("secret");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s CORPUS_ROOT\n", argv[0]);
    return 2;
  }
  const std::string c = argv[1];
  const std::string s = "qvsp_request";
  Put(c, s, "login-1.0", Login("USERLOGIN", "QVSP/1.0", "viewer", "HasTextSession: 0\r\n"));
  Put(c, s, "login-2.0", Login("USERLOGIN", "QVSP/1.0", "viewer", "HasTextSession: 0\r\nQVSP-Version: 2.0\r\n"));
  Put(c, s, "login2", Login("USERLOGIN2", "QVSP/2.0", "viewer", "HasTextSession: 0\r\n"));
  Put(c, s, "login-wrong-length", Login("USERLOGIN", "QVSP/1.0", "viewer", "Password-Length: 300\r\n"));
  const std::string text = Login("USERLOGIN", "QVSP/1.0", "viewer", "HasTextSession: 1\r\n");
  Put(c, s, "text-keepalive", text + Text("KEEPALIVE", "", ""));
  Put(c, s, "text-methods",
      text + Text("TEXTTESTCONNECT", "IP: 127.0.0.1\r\nPort: 9\r\nSerialBox-Type: x\r\n", "") +
          Text("ACK", "", "TEXTOSDINFO") + Text("TEXTDISCONNECT", "", "") + Text("NOSUCH", "", "body") +
          Text("USERLOGOUT", "", ""));
  Put(c, s, "text-wrong-protocol", text + "KEEPALIVE QVTEXTSESSION/9.9\r\nContent-Length: 0\r\n\r\n");
  Put(c, s, "text-no-length", text + "KEEPALIVE QVTEXTSESSION/1.0\r\nX: 1\r\n\r\n");
  // Requests of a session the server does not know: the header reading of
  // each method up to the session check.
  for (const char* m : {"DESCRIBE", "SETUP", "QUERYSERVER", "QUERYIODEV", "PTZCONTROL", "EMAPGETFILE"}) {
    Put(c, s, std::string("plain-") + m,
        std::string(m) + " qvsp://127.0.0.1/live/1 QVSP/1.0\r\nCSeq: 2\r\nUser-Session-No: 1\r\n"
                         "Camera-Index: 1\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\nPTZ-Command: 3\r\n"
                         "EMap-FileName: floor.jpg\r\n\r\n");
  }
  const std::string e = "qven_request";
  Put(c, e, "login", Qven("USERLOGIN", ""));
  Put(c, e, "camera-list", Qven("GETCAMERALIST", ""));
  Put(c, e, "io-dev", Qven("GETIODEV", ""));
  Put(c, e, "server-info", Qven("GETSERVERINFO", ""));
  Put(c, e, "force-output", Qven("FORCEOUTPUT", "DeviceID: 1\r\nStatus: 1\r\n"));
  Put(c, e, "time-zone", Qven("GETTIMEZONEINFO", ""));
  return 0;
}
