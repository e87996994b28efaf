// The search tests' network: a namespace pair (support/NetNamespaces.h) and
// lan_peer.py on the peer side, configured by a JSON text; the test thread
// enters the recorder's side for what it runs there.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support/NetNamespaces.h"
#include "support/ScriptPeer.h"
#include "support/TestRoot.h"

namespace searchtest {

// text as a JSON string literal.
inline std::string Js(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof(buf), "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A reply of a Tolmo camera as its searcher reads it.
inline std::string TolmoReply(const std::string& mac6, const std::string& model, int port, size_t size = 334) {
  std::string r(size, '\0');
  r.replace(6, 6, mac6);
  r.replace(150, model.size(), model);
  r[294] = static_cast<char>(port & 0xFF);
  r[295] = static_cast<char>(port >> 8);
  return r;
}

// An SSDP answer pointing at a description.
inline std::string SsdpAnswer(const std::string& location) {
  return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION:" + location +
         "\r\nST: upnp:rootdevice\r\nUSN: uuid:x::upnp:rootdevice\r\n\r\n";
}

// A device description.
inline std::string Description(const std::string& manufacturer, const std::string& number, const std::string& name,
                               const std::string& presentation, const std::string& udn) {
  return "<?xml version=\"1.0\"?><root><device><friendlyName>cam</friendlyName><manufacturer>" + manufacturer +
         "</manufacturer><modelName>" + name + "</modelName><modelNumber>" + number + "</modelNumber>" + udn +
         "<presentationURL>" + presentation + "</presentationURL></device></root>";
}

class LanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pair.Up()) GTEST_SKIP() << "no network namespaces (needs root and ip netns)";
  }
  // Starts lan_peer.py with this configuration; false when it did not come up.
  bool StartPeer(const std::string& json) {
    const std::string path = root.Path("/lan_peer.json");
    vigiltest::WriteFile(path, json);
    vigiltest::CNetnsScope in(pair.Peer());
    if (!in.Ok()) return false;
    peer.reset(new vigiltest::ScriptPeer("lan_peer.py", {path}));
    return peer->WaitReady(10000);
  }
  // One datagram from the peer's side.
  void PeerSend(const std::string& from, const std::string& to, int port, const std::string& bytes) {
    const size_t before = peer->Count("SENT ");
    peer->Send("SEND " + from + " " + to + " " + std::to_string(port) + " " + Hex(bytes) + "\n");
    for (int i = 0; i < 300 && peer->Count("SENT ") == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  vigiltest::CTestRoot root;
  vigiltest::CNetNsPair pair;
  std::unique_ptr<vigiltest::ScriptPeer> peer;
};

}  // namespace searchtest
