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

#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "clientkit/platform/MessageBus.h"
#include "support/LoopbackRelay.h"

namespace viewerrectest {

template <typename F>
bool PumpUntil(clientkit::CMessageLoop& loop, F f, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether the recorder answered a SETUP of the camera's stream (its
// address without the profile) with that profile with 200.
inline bool SetupAnswered(const std::string& traffic, const std::string& stream, const std::string& profile) {
  const std::string request = stream + "_" + profile + " QVSP";
  for (size_t at = traffic.find("SETUP "); at != std::string::npos; at = traffic.find("SETUP ", at + 1)) {
    const size_t end = traffic.find("\r\n", at);
    if (end == std::string::npos || traffic.substr(at, end - at).find(request) == std::string::npos) continue;
    const size_t reply = traffic.find("QVSP/", end);
    if (reply != std::string::npos && traffic.compare(reply + 9, 3, "200") == 0) return true;
  }
  return false;
}
// The request lines of the stream set-ups, for failure messages.
inline std::string Setups(const std::string& traffic) {
  std::string out;
  for (size_t at = traffic.find("SETUP "); at != std::string::npos; at = traffic.find("SETUP ", at + 1)) {
    const size_t end = traffic.find("\r\n", at);
    const size_t reply = traffic.find("QVSP/", end);
    out += traffic.substr(at, end - at) + " -> " + (reply != std::string::npos ? traffic.substr(reply, 15) : "") + "\n";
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
