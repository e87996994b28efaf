// Shared by the viewer's tests against the real recorder: a first run of
// the daemon that records its cameras and stops, a second run that serves
// what it wrote, and the viewer's control logged in to it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Replon/control/ReplonCtrl.h"
#include "Replon/control/ReplonDispatch.h"
#include "Replon/search/RecordTimeline.h"
#include "clientkit/platform/MessageBus.h"
#include "recorder/RecorderRig.h"

namespace recorderrun {

// Cameras 1 to `cameras` of the stream server recorded for `seconds` once
// all are connected; the daemon stopped cleanly after. files: the first
// channel's indexed files, at least one.
inline void Record(rectest::CRecorderRig& rig, int server, int cameras, int seconds,
                   std::vector<rectest::RecordedFile>* files = nullptr) {
  std::vector<int> channels;
  for (int c = 1; c <= cameras; ++c) {
    rig.AddCamera(c, rectest::Transport::kTcp, server);
    channels.push_back(c - 1);
  }
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, channels)) << rig.daemon.Output();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  if (!files) return;
  *files = rectest::ChannelFiles(rig.Store(), 0, false);
  ASSERT_FALSE(files->empty());
}

// The daemon started again on the same root, the first run's output kept
// aside.
inline void ServeAgain(rectest::CRecorderRig& rig) {
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
}

// Runs the thread's message loop and Qt until done or ms passed.
inline bool PumpUntil(clientkit::CMessageLoop& loop, const std::function<bool()>& done, int ms, bool qtEvents = true) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    if (qtEvents) QCoreApplication::processEvents();
    const int wait = loop.NextTimerMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(wait < 0 || wait > 10 ? 10 : wait));
  }
  return true;
}

// The viewer's control made as a page makes it, set to log in as "viewer"
// to the playback port, its events to sink; null (the failure reported)
// when it cannot be made.
inline std::unique_ptr<replon::CReplonCtrl> MakeControl(int port, clientkit::IScriptControl::EventSink sink,
                                                        void* ctx) {
  std::string error;
  std::unique_ptr<clientkit::IScriptControl> c = replon::CreateReplonControl("REPLON.ReplonCtrl.1", error);
  EXPECT_TRUE(c) << error;
  if (!c) return nullptr;
  for (const auto& p : std::vector<std::pair<std::string, std::string>>{
           {"IP", "127.0.0.1"}, {"Port", std::to_string(port)}, {"UserName", "viewer"}, {"Password", "secret"}})
    EXPECT_TRUE(c->SetObjectParam(p.first, p.second));
  c->SetEventSink(sink, ctx);
  return std::unique_ptr<replon::CReplonCtrl>(static_cast<replon::CReplonCtrl*>(c.release()));
}

// The x of the press and of the release of a drag on the whole day's
// diagram from five minutes before t to five after. The press stays on
// the day (at its midnight): a time before the day is drawn a pixel in,
// a minute or more past midnight and past a recording begun just after.
inline std::pair<int, int> DragAcross(const replon::CRecordTimeline& tl, const clientkit::CDateTime& day,
                                      const clientkit::CDateTime& t) {
  const clientkit::CDateTimeSpan five(0, 0, 5, 0);
  const clientkit::CDateTime before = t - five;
  const int plot = static_cast<int>(tl.PlotRect().left);
  return {plot + tl.TimeToX(std::max(before, day)), plot + tl.TimeToX(t + five)};
}

}  // namespace recorderrun
