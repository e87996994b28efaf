// What the viewer tests put in the engine's and the mixer's places: an
// engine whose state the test sets and whose commands it records, and a
// one-channel mixer whose volume the test moves "from outside".
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Replon/control/Mixer.h"
#include "Replon/viewer/ViewerEngine.h"

namespace viewertest {

class CScriptedEngine : public replon::IViewerEngine {
 public:
  int playState = 0;
  bool reverse = false, fastSearch = false, exporting = false, gap = false, fisheye = false;
  int endTime = 0, playTime = 0, open = 0, selected = 0, playMode = 0, cueIn = -1, cueOut = -1;
  float speed = 1.0f;
  clientkit::CDateTime begin;
  std::vector<std::string> calls;

  int PlayState() override { return playState; }
  bool Reverse() override { return reverse; }
  bool FastSearching() override { return fastSearch; }
  bool Exporting() override { return exporting; }
  int EndTime() override { return endTime; }
  int PlayTime() override { return playTime; }
  clientkit::CDateTime BeginDateTime() override { return begin; }
  void CuePoints(int& in, int& out) override {
    in = cueIn;
    out = cueOut;
  }
  float Speed() override { return speed; }
  int OpenChannelCount() override { return open; }
  int SelectedChannel() override { return selected; }
  bool InGap(int) override { return gap; }
  bool FisheyeEnabled(int) override { return fisheye; }
  int PlayMode() override { return playMode; }
  void Play(int ch, BOOL force) override { Add("Play " + std::to_string(ch) + " " + std::to_string(force)); }
  void Pause(int ch) override { Add("Pause " + std::to_string(ch)); }
  void Seek(int ms, BOOL wait) override { Add("Seek " + std::to_string(ms) + " " + std::to_string(wait)); }
  void SetLayout(int layout) override { Add("SetLayout " + std::to_string(layout)); }
  void SelectChannel(int ch) override { Add("SelectChannel " + std::to_string(ch)); }
  void CloseChannel(int ch) override { Add("CloseChannel " + std::to_string(ch)); }
  void Repaint() override { Add("Repaint"); }
  void SetFisheyeCameraPosition(int ch, int position) override {
    Add("SetFisheyeCameraPosition " + std::to_string(ch) + " " + std::to_string(position));
  }

 private:
  void Add(const std::string& call) { calls.push_back(call); }
};

// Range 0-200 on one channel.
class CFakeMixer : public replon::IMixer {
 public:
  struct State {
    std::mutex mu;
    long volume = 50;
    std::vector<long> sets;
    std::function<void()> notice;
  };
  explicit CFakeMixer(State& s) : m_s(s) {}
  int Channels() override { return 1; }
  long Minimum() override { return 0; }
  long Maximum() override { return 200; }
  bool GetVolume(int, long* v) override {
    std::lock_guard<std::mutex> g(m_s.mu);
    *v = m_s.volume;
    return true;
  }
  bool SetVolume(int, long v) override {
    std::lock_guard<std::mutex> g(m_s.mu);
    m_s.volume = v;
    m_s.sets.push_back(v);
    return true;
  }
  bool HasMute() override { return true; }
  void SetMuted(bool) override {}
  void SetChangeNotice(std::function<void()> notice) override {
    std::lock_guard<std::mutex> g(m_s.mu);
    m_s.notice = std::move(notice);
  }
  // Another program moved the volume.
  static void MoveFromOutside(State& s, long v) {
    std::function<void()> notice;
    {
      std::lock_guard<std::mutex> g(s.mu);
      s.volume = v;
      notice = s.notice;
    }
    if (notice) notice();
  }

 private:
  State& m_s;
};

}  // namespace viewertest
