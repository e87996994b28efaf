/*
 * Lets the viewer drive a CH264Player through the IViewerEngine interface, so that code written
 * against the interface need not name the player. EngineView wraps a player in an adapter whose
 * methods each make one call on it, on the caller's thread. The adapter keeps no playback state of
 * its own: a getter asks the player afresh every time. What the calls do translate is BOOL results
 * into bool, and loose arguments into the player's request structure.
 */
#include "Replon/viewer/ViewerEngine.h"

#include "Replon/engine/H264Player.h"

namespace replon {

namespace {

class CEngineView : public IViewerEngine {
 public:
  // Stores the pointer unchecked, and no method tests it before use. EngineView, which turns null
  // away, is therefore the place to create one.
  explicit CEngineView(CH264Player* e) : m_e(e) {}
  int PlayState() override { return m_e->GetPlayState(); }
  bool Reverse() override { return m_e->IsReverse(); }
  bool FastSearching() override { return m_e->IsFastSearching(); }
  bool Exporting() override { return m_e->IsExporting(); }
  int EndTime() override { return m_e->GetEndTime(); }
  int PlayTime() override { return m_e->GetPlayTime(); }
  int ListedEndTime() override { return m_e->GetListedEndTime(); }
  bool AtDataEnd() override { return m_e->IsAtDataEnd(); }
  clientkit::CDateTime BeginDateTime() override { return m_e->GetBeginDateTime(); }
  void CuePoints(int& in, int& out) override { m_e->GetCuePoints(in, out); }
  float Speed() override { return m_e->GetSpeed(); }
  int OpenChannelCount() override { return m_e->GetOpenChannelCount(); }
  int SelectedChannel() override { return m_e->GetSelectedChannel(); }
  // A gap is reported from the player's waiting state for that channel.
  bool InGap(int channel) override { return m_e->IsWaiting(channel); }
  bool FisheyeEnabled(int channel) override { return m_e->IsFisheyeEnabled(channel) != FALSE; }
  int PlayMode() override { return m_e->GetPlayMode(); }
  void Play(int channel, BOOL forceForward) override { m_e->Play(channel, forceForward); }
  void Pause(int channel) override { m_e->Pause(channel); }
  void Seek(int ms, BOOL wait) override { m_e->Seek(ms, wait); }
  void SetLayout(int layout) override { m_e->SetLayout(layout); }
  void SelectChannel(int channel) override { m_e->SelectChannel(channel); }
  void CloseChannel(int channel) override { m_e->CloseChannel(channel); }
  void Repaint() override { m_e->Repaint(); }
  void SetFisheyeCameraPosition(int channel, int position) override {
    m_e->SetFisheyeCameraPosition(channel, position);
  }
  void PlayBackward() override { m_e->PlayBackward(); }
  void Stop(int channel) override { m_e->Stop(channel); }
  void StepForward() override { m_e->StepForward(); }
  void StepBackward() override { m_e->StepBackward(); }
  void SkipForward(int ms) override { m_e->SkipForward(ms); }
  void SkipBackward(int ms) override { m_e->SkipBackward(ms); }
  void ChangeSpeed(BOOL up) override { m_e->ChangeSpeed(up); }
  void ZoomIn(int channel) override { m_e->ZoomIn(channel); }
  void ZoomOut(int channel) override { m_e->ZoomOut(channel); }
  void SetCuePoint(bool in) override { m_e->SetCuePoint(in); }
  void SetPlayMode(int mode) override { m_e->SetPlayMode(mode); }
  int Layout() override { return m_e->GetLayout(); }
  void SetAutoSkip(BOOL on) override { m_e->SetAutoSkip(on); }
  void SetVerticalSync(int value) override { m_e->SetVerticalSync(value); }
  // The caller has no say in the third argument: both file-opening calls pass -1. Comparing with
  // FALSE makes any nonzero BOOL count as success.
  bool OpenFile(int channel, const std::string& path) override { return m_e->OpenFile(channel, path, -1) != FALSE; }
  bool OpenFiles(int channel, const std::vector<std::string>& paths) override {
    return m_e->OpenFiles(channel, paths, -1) != FALSE;
  }
  void OpenPlayback(const clientkit::CDateTime& begin, const clientkit::CDateTime& end, uint64_t cameraMask,
                    bool deviceIds, int animationId) override {
    // The range and camera mask are copied into a local request, which lives only until this
    // method returns.
    PlaybackRequest r;
    r.begin = begin;
    r.end = end;
    r.cameraMask = cameraMask;
    // Nothing is returned from here, so a caller cannot take the return as proof that the
    // recording is open; the viewer acts on the playback-opened message (1126).
    r.wait = 0;
    r.showProgress = 1;
    // The flag becomes a number: deviceIds true gives 1, false gives 0.
    r.cameraIdOffset = deviceIds ? 1 : 0;
    m_e->OpenPlayback(r, animationId);
  }
  void ResetFisheye() override { m_e->ResetFisheye(); }
  bool FisheyeViewType(int channel, int& type) override { return m_e->GetFisheyeViewType(channel, type) != FALSE; }
  void SetFisheyeViewType(int channel, int type) override { m_e->SetFisheyeViewType(channel, type); }
  bool FisheyeMode(int channel, int& mode) override { return m_e->GetFisheyeMode(channel, mode) != FALSE; }
  void MoveFisheyeView(int channel, float pan, float tilt, float zoom, int view) override {
    m_e->MoveFisheyeView(channel, pan, tilt, zoom, view);
  }
  bool DetectFisheyeImage(int channel) override { return m_e->EnableFisheye(channel) != FALSE; }
  // Switching off goes through the player's store call, not through a counterpart of the
  // EnableFisheye call used by DetectFisheyeImage.
  void FisheyeOff(int channel) override { m_e->StoreFisheyeView(channel); }
  void ApplyFisheyeSettings(int channel) override { m_e->ApplyFisheyeSettings(channel); }
  void SetFisheyePtz(int channel, bool on) override { m_e->SetFisheyePtz(channel, on ? TRUE : FALSE); }
  void ResetFisheyePtz(int channel) override { m_e->ResetFisheyePtz(channel); }

 private:
  // Not owned: destroying the adapter leaves the player alone, and the player must outlive it. It
  // is set once, so another player needs a new adapter.
  CH264Player* m_e;
};

}  // namespace

std::unique_ptr<IViewerEngine> EngineView(CH264Player* engine) {
  // No player gives an empty pointer, which callers must test before use.
  if (engine == nullptr) return nullptr;
  return std::make_unique<CEngineView>(engine);
}

}  // namespace replon
