#include "Replon/viewer/ViewerEngine.h"

#include "Replon/engine/H264Player.h"

namespace replon {

namespace {

class CEngineView : public IViewerEngine {
 public:
  explicit CEngineView(CH264Player* e) : m_e(e) {}
  int PlayState() override { return m_e->GetPlayState(); }
  bool Reverse() override { return m_e->IsReverse(); }
  bool FastSearching() override { return m_e->IsFastSearching(); }
  bool Exporting() override { return m_e->IsExporting(); }
  int EndTime() override { return m_e->GetEndTime(); }
  int PlayTime() override { return m_e->GetPlayTime(); }
  clientkit::CDateTime BeginDateTime() override { return m_e->GetBeginDateTime(); }
  void CuePoints(int& in, int& out) override { m_e->GetCuePoints(in, out); }
  float Speed() override { return m_e->GetSpeed(); }
  int OpenChannelCount() override { return m_e->GetOpenChannelCount(); }
  int SelectedChannel() override { return m_e->GetSelectedChannel(); }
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

 private:
  CH264Player* m_e;
};

}  // namespace

std::unique_ptr<IViewerEngine> EngineView(CH264Player* engine) {
  if (engine == nullptr) return nullptr;
  return std::make_unique<CEngineView>(engine);
}

}  // namespace replon
