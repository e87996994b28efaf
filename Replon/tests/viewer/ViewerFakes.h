// What the viewer tests put in the engine's, the grid's and the mixer's
// places: an engine whose state the test sets and whose commands it
// records, a grid that counts what it is asked, and a one-channel mixer
// whose volume the test moves "from outside".
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QRect>
#include <QWidget>

#include "Replon/app/Mixer.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "Replon/viewer/ViewerEngine.h"

namespace viewertest {

// Stands in for the viewer's surroundings so that a test decides every answer and sees every
// request. The engine's queries return public fields, while its commands append a line of text to
// calls and leave the playing state alone, so a test must set any state that should follow from a
// command. The grid keeps the last rectangle, the instance and its counters. The mixer works on a
// State that the test owns, guarded by a mutex, and calls its notice only for a change from
// outside.
class CScriptedEngine : public replon::IViewerEngine {
 public:
  int playState = 0;
  bool reverse = false, fastSearch = false, exporting = false, gap = false, fisheye = false;
  // A value of -1 means not set: listedEnd then follows endTime, and the cue points are passed on
  // as -1.
  int endTime = 0, playTime = 0, listedEnd = -1, open = 0, selected = 0, playMode = 0, cueIn = -1, cueOut = -1;
  bool atDataEnd = false;  // held at the last picture
  int layout = 3, viewType = -1;
  bool detects = false;            // DetectFisheyeImage's answer
  std::vector<std::string> files;  // OpenFile's paths, by channel
  float speed = 1.0f;
  clientkit::CDateTime begin;
  // Holds the commands in the order they came. Tests compare the text exactly, so changing a
  // wording or a separator below breaks them.
  std::vector<std::string> calls;

  int PlayState() override { return playState; }
  bool Reverse() override { return reverse; }
  bool FastSearching() override { return fastSearch; }
  bool Exporting() override { return exporting; }
  int EndTime() override { return endTime; }
  int PlayTime() override { return playTime; }
  // Zero is a real answer here; only a negative value falls back. With endTime 10000 and listedEnd
  // -1 the result is 10000.
  int ListedEndTime() override { return listedEnd < 0 ? endTime : listedEnd; }
  bool AtDataEnd() override { return atDataEnd; }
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
  // BOOL is an integer, so TRUE is written as 1: a forced play of channel -1 reads "Play -1 1".
  void Play(int ch, BOOL force) override { Add("Play " + std::to_string(ch) + " " + std::to_string(force)); }
  void Pause(int ch) override { Add("Pause " + std::to_string(ch)); }
  void Seek(int ms, BOOL wait) override { Add("Seek " + std::to_string(ms) + " " + std::to_string(wait)); }
  // Only recorded: Layout() goes on answering the field, which starts at 3, until the test changes
  // it.
  void SetLayout(int layout) override { Add("SetLayout " + std::to_string(layout)); }
  void SelectChannel(int ch) override { Add("SelectChannel " + std::to_string(ch)); }
  void CloseChannel(int ch) override { Add("CloseChannel " + std::to_string(ch)); }
  void Repaint() override { Add("Repaint"); }
  void SetFisheyeCameraPosition(int ch, int position) override {
    Add("SetFisheyeCameraPosition " + std::to_string(ch) + " " + std::to_string(position));
  }
  void PlayBackward() override { Add("PlayBackward"); }
  void Stop(int ch) override { Add("Stop " + std::to_string(ch)); }
  void StepForward() override { Add("StepForward"); }
  void StepBackward() override { Add("StepBackward"); }
  void SkipForward(int ms) override { Add("SkipForward " + std::to_string(ms)); }
  void SkipBackward(int ms) override { Add("SkipBackward " + std::to_string(ms)); }
  void ChangeSpeed(BOOL up) override { Add("ChangeSpeed " + std::to_string(up)); }
  void ZoomIn(int ch) override { Add("ZoomIn " + std::to_string(ch)); }
  void ZoomOut(int ch) override { Add("ZoomOut " + std::to_string(ch)); }
  // Leaves cueIn and cueOut alone, so CuePoints does not report the new point by itself.
  void SetCuePoint(bool in) override { Add(std::string("SetCuePoint ") + (in ? "in" : "out")); }
  void SetPlayMode(int mode) override { Add("SetPlayMode " + std::to_string(mode)); }
  int Layout() override { return layout; }
  void SetAutoSkip(BOOL on) override { Add("SetAutoSkip " + std::to_string(on)); }
  void SetVerticalSync(int v) override { Add("SetVerticalSync " + std::to_string(v)); }
  // Succeeds without touching the disk. The path goes into files in call order, and the channel is
  // kept only in the recorded text.
  bool OpenFile(int ch, const std::string& path) override {
    Add("OpenFile " + std::to_string(ch) + " " + path);
    files.push_back(path);
    return true;
  }
  // Both times go through Text. The mask is written in decimal and ids as 0 or 1.
  void OpenPlayback(const clientkit::CDateTime& b, const clientkit::CDateTime& e, uint64_t mask, bool ids,
                    int animation) override {
    Add("OpenPlayback " + Text(b) + " " + Text(e) + " " + std::to_string(mask) + " " + std::to_string(ids) + " " +
        std::to_string(animation));
  }
  void ResetFisheye() override { Add("ResetFisheye"); }
  // type is written even when the answer is false, so a caller that ignores the result reads -1.
  bool FisheyeViewType(int, int& type) override {
    type = viewType;
    return viewType >= 0;
  }
  void SetFisheyeViewType(int ch, int type) override {
    Add("SetFisheyeViewType " + std::to_string(ch) + " " + std::to_string(type));
  }
  // Answers mode 3 for any channel, whatever the other fisheye fields say.
  bool FisheyeMode(int, int& mode) override {
    mode = 3;
    return true;
  }
  // The casts cut toward zero, so 12.7 is recorded as 12 and -0.5 as 0. This keeps the float's
  // decimals out of the compared text.
  void MoveFisheyeView(int ch, float pan, float tilt, float zoom, int view) override {
    Add("MoveFisheyeView " + std::to_string(ch) + " " + std::to_string(static_cast<int>(pan)) + " " +
        std::to_string(static_cast<int>(tilt)) + " " + std::to_string(static_cast<int>(zoom)) + " " +
        std::to_string(view));
  }
  // A query that is recorded like a command, so tests can also see when detection was asked for.
  bool DetectFisheyeImage(int ch) override {
    Add("DetectFisheyeImage " + std::to_string(ch));
    return detects;
  }
  void FisheyeOff(int ch) override { Add("FisheyeOff " + std::to_string(ch)); }
  void ApplyFisheyeSettings(int ch) override { Add("ApplyFisheyeSettings " + std::to_string(ch)); }
  void SetFisheyePtz(int ch, bool on) override {
    Add("SetFisheyePtz " + std::to_string(ch) + " " + std::to_string(on ? 1 : 0));
  }
  void ResetFisheyePtz(int ch) override { Add("ResetFisheyePtz " + std::to_string(ch)); }

 private:
  void Add(const std::string& call) { calls.push_back(call); }
  // The date and time take 19 characters with a four-digit year, which fits the buffer. The result
  // is copied into a string before the buffer goes.
  static std::string Text(const clientkit::CDateTime& t) {
    char s[32];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
                  t.GetMinute(), t.GetSecond());
    return s;
  }
};

// What the dialog asks of a grid, counted.
class CTestGrid : public QWidget, public replon::IViewerGrid {
 public:
  explicit CTestGrid(QWidget* parent) : QWidget(parent) {}
  QWidget* Widget() override { return this; }
  void SetInstance(int i) override { instance = i; }
  // The rectangle is kept apart from the widget's geometry, so a test reads exactly what the
  // dialog asked for.
  void Place(const QRect& r) override {
    placed = r;
    setGeometry(r);
  }
  clientkit::IRenderWindow* RenderWindow() override { return nullptr; }
  clientkit::HWND MessageWindow() override { return 0; }
  void ClearDrawingCaches() override { ++cleared; }
  void Repaint() override { ++repaints; }
  // Keeps each request in order, so a repeated or reversed switch can be told from a single one.
  void SetFullScreen(bool on) override { fullScreen.push_back(on); }

  int instance = -1;
  QRect placed;
  int cleared = 0;
  int repaints = 0;
  std::vector<bool> fullScreen;
};

// Range 0-200 on one channel.
class CFakeMixer : public replon::IMixer {
 public:
  // Lives outside the mixer, so the test can read and change it while the mixer belongs to someone
  // else. It must outlive every mixer made on it, because the mixer holds just a reference.
  struct State {
    std::mutex mu;
    long volume = 50;
    std::vector<long> sets;
    std::vector<bool> muted;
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
  // Stores the value as given, without limiting it to 0-200, and records it even if nothing
  // changes. The notice is not called, so a volume set through the mixer does not come back as an
  // outside change.
  bool SetVolume(int, long v) override {
    std::lock_guard<std::mutex> g(m_s.mu);
    m_s.volume = v;
    m_s.sets.push_back(v);
    return true;
  }
  bool HasMute() override { return true; }
  void SetMuted(bool on) override {
    std::lock_guard<std::mutex> g(m_s.mu);
    m_s.muted.push_back(on);
  }
  // A new notice replaces the one before, and an empty function removes it.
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
    // Nothing happens beyond the new volume if no notice was set. Calling an empty std::function
    // would throw.
    if (notice) notice();
  }

 private:
  State& m_s;
};

}  // namespace viewertest
