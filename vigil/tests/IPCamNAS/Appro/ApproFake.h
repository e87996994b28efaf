// The Appro personality of the kit's fake camera: the command page
// "/vb.htm" answers "paratest" reads from the camera's parameters
// ("OK paratest" and "paratest=<value>", or "NG paratest" for an unknown
// name), the multi-channel reads ("getliveresolution=<ch>"), the login
// ("OK login") and every other command with a text the test sets ("OK" by
// default), logging each; "/version.htm" is a version page naming the
// model; "/dms.jpg" is one picture. Streams are installed by the tests.
// Strict: only the cameras' own request texts are served.
#pragma once

#include <string>

#include "support/camkit/FakeCamera.h"

namespace approtest {

using camkittest::FakeRequest;

inline std::string VersionPage(const std::string& model) {
  return "<html><table><tr><td>Firmware</td> <td>1.0</td></tr>\n<tr><td width=\"37%\">OEM Model</td> <td "
         "width=\"63%\"><b>" +
         model + "</b></td></tr></table></html>";
}

class CApproFakeCamera : public camkittest::CFakeCamera {
 public:
  CApproFakeCamera() {
    Set("version", VersionPage("GLC-1601"));
    Set("login", "OK login\r\n");
    Set("command", "OK\r\n");
    Answer("/vb.htm", [this](const FakeRequest& r) { return camkittest::HttpAnswer(200, "OK", VbHtm(r.query)); });
    Answer("/version.htm", [this](const FakeRequest&) { return camkittest::HttpAnswer(200, "OK", Get("version")); });
    Strict();
    Expect("GET /version.htm");
    Expect("GET /dms.jpg");
    Expect("GET /dms.jpg?ch=#");
    Expect("GET /ipcam/sjpeg.cgi?{ch=#&|}audiostream=1");
    Expect("GET /ipcam/mpeg4.cgi?audiostream=1");
    Expect("GET /avc.cgi?audiostream=1");
    // A command page request: the login, then the command's items.
    ExpectWhen([](const FakeRequest& r) {
      if (r.method != "GET" || r.path != "/vb.htm") return false;
      std::string items = r.query;
      if (camkittest::RequestMatches("login=*:*&**", items)) items = items.substr(items.find('&') + 1);
      return camkittest::RequestMatches("login=*:*", r.query) ||
             camkittest::EachPieceMatches(
                 items, '&',
                 {"paratest=*", "{getliveresolution|getlivequality}=#", "logout=1", "{audiostream|audioenable}=#",
                  "rs485write={FF0100020C000F|FF0100040C0011|FF010008000C15|FF010010000C1D|FF01000A0C0C23|"
                  "FF01000C0C0C25|FF0100120C0C2B|FF0100140C0C2D|FF010020000021|FF010040000041|FF010100000002|"
                  "FF010080000081|FF010000000001}",
                  "rs485write=FF0100{03|05|07}00*", "{imageformat|avccenable|mpeg4cenable}=#",
                  "{avcresolution|avccvalue|avcframerate|avcquality|mpeg4resolution|mpeg4cvalue|mpeg4framerate|"
                  "mpeg4quality|resolution|quality}=*"});
    });
  }
  ~CApproFakeCamera() override { Stop(); }

  // A camera parameter as "paratest" reads it.
  void Param(const std::string& name, const std::string& value) { Set("p:" + name, value); }
  // The commands of the "/vb.htm" requests that were neither reads nor the login.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf("/vb.htm")) {
      if (r.query.rfind("paratest=", 0) == 0 || r.query.rfind("getlive", 0) == 0) continue;
      std::string q = r.query;
      if (q.rfind("login=", 0) == 0) {
        const size_t amp = q.find('&');
        if (amp == std::string::npos) continue;
        q = q.substr(amp + 1);
      }
      if (q.rfind("paratest=", 0) == 0) continue;
      out.push_back(q);
    }
    return out;
  }

 private:
  std::string VbHtm(std::string query) {
    // The driver puts the account in front of every command.
    if (query.rfind("login=", 0) == 0 && query.find('&') != std::string::npos)
      query = query.substr(query.find('&') + 1);
    if (query.rfind("paratest=", 0) == 0) {
      const std::string name = query.substr(9);
      return Has("p:" + name) ? "OK paratest\r\nparatest=" + Get("p:" + name) + "\r\n" : "NG paratest\r\n";
    }
    for (const char* name : {"getliveresolution", "getlivequality"}) {
      if (query.rfind(std::string(name) + "=", 0) == 0) {
        return "OK " + std::string(name) + "\r\n" + name + "=" + Get(std::string("p:") + name) + "\r\n";
      }
    }
    if (query.rfind("login=", 0) == 0) return Get("login");
    return Get("command");
  }
};

}  // namespace approtest
