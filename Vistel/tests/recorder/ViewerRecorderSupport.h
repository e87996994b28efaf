// Shared by the recorder tests of the viewer: a wait that keeps the
// thread's message loop and Qt going, and the stream set-ups read from the
// bytes a loopback relay in front of the daemon's live port kept, so a test
// reads the recorder's answers to the model and the engine.
#pragma once

#include <QApplication>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "clientkit/platform/MessageBus.h"
#include "support/LoopbackRelay.h"

namespace viewerrectest {

// The pause between two turns of PumpUntil.
constexpr int kPumpSleepMs = 5;

template <typename F>
bool PumpUntil(clientkit::CMessageLoop& loop, F f, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPumpSleepMs));
  }
  return true;
}

// Where each request line of a connection's text begins ("WORD uri
// QVSP/x.y"), and where each reply line begins ("QVSP/x.y NNN"), in order.
inline std::vector<size_t> LineStarts(const std::string& text, bool replies) {
  std::vector<size_t> out;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = text.substr(at, end - at);
    const bool reply = line.compare(0, 5, "QVSP/") == 0 && line.size() >= 12 && line[8] == ' ';
    const bool request = !reply && line.find(' ') != std::string::npos && line.find(" QVSP/") != std::string::npos &&
                         isupper(static_cast<unsigned char>(line[0]));
    if (replies ? reply : request) out.push_back(at);
  }
  return out;
}

// The status a connection's SETUP of stream_profile was answered with ("" when
// it sent none, "-" while unanswered). Each connection is read apart: set-ups
// made side by side interleave in the relay's whole traffic.
inline std::string SetupStatus(const clienttest::Conversation& c, const std::string& stream,
                               const std::string& profile) {
  const std::string request = "SETUP " + stream + "_" + profile + " QVSP";
  const std::vector<size_t> requests = LineStarts(c.sent, false);
  for (size_t k = 0; k < requests.size(); ++k) {
    if (c.sent.compare(requests[k], request.size(), request) != 0) continue;
    const std::vector<size_t> replies = LineStarts(c.received, true);
    return k < replies.size() ? c.received.substr(replies[k] + 9, 3) : "-";
  }
  return "";
}

// Whether the recorder answered a SETUP of the camera's stream (its
// address without the profile) with that profile with 200.
inline bool SetupAnswered(const std::vector<clienttest::Conversation>& conversations, const std::string& stream,
                          const std::string& profile) {
  for (const auto& c : conversations)
    if (SetupStatus(c, stream, profile) == "200") return true;
  return false;
}
// The request lines of the stream set-ups with their answers, for failure
// messages.
inline std::string Setups(const std::vector<clienttest::Conversation>& conversations) {
  std::string out;
  for (const auto& c : conversations) {
    const std::vector<size_t> requests = LineStarts(c.sent, false);
    const std::vector<size_t> replies = LineStarts(c.received, true);
    for (size_t k = 0; k < requests.size(); ++k) {
      if (c.sent.compare(requests[k], 6, "SETUP ") != 0) continue;
      out += c.sent.substr(requests[k], c.sent.find("\r\n", requests[k]) - requests[k]) + " -> " +
             (k < replies.size() ? c.received.substr(replies[k], 15) : "(no answer)") + "\n";
    }
  }
  return out;
}

// The instance's live engine started without sound and made the
// instance's with its server list and tree; the daemon's live port behind a
// new relay added to the list as server 1 (named, when a name is given) and
// logged in to as "viewer". result: the login's result code.
inline bool LogInThroughRelay(int instance, int livePort, vistel::CLiveView& engine, vistel::CRemoteServerMgr& mgr,
                              vistel::CTreeItemMgr& items, std::unique_ptr<clienttest::CRelay>& relay, const char* name,
                              int& result) {
  vistel::SetSoundDeviceForTest(nullptr);
  engine.Initialize(1);
  engine.Start();
  mgr.SetInstance(instance);
  relay = std::make_unique<clienttest::CRelay>(livePort);
  vistel::SetInstanceEngine(instance, &engine);
  vistel::SetInstanceServerMgr(instance, &mgr);
  vistel::SetInstanceTreeItemMgr(instance, &items);
  vistel::CRemoteServer record("127.0.0.1");
  record.m_nServerId = 1;
  if (name) record.m_strName = name;
  record.m_nPort = relay->Port();
  mgr.AddServer(record);
  return mgr.LoginServer(1, "viewer", "secret", result);
}

// The instance's engine, server list and tree taken back.
inline void ClearInstance(int instance) {
  vistel::SetInstanceEngine(instance, nullptr);
  vistel::SetInstanceServerMgr(instance, nullptr);
  vistel::SetInstanceTreeItemMgr(instance, nullptr);
}

}  // namespace viewerrectest
