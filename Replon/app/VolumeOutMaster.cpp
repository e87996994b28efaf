/*
 * Drives the master volume through an IMixer and passes its change notices to one callback. Open
 * takes the mixer only when its range and channels are usable, and m_ready then gates the reads
 * and SetVolume. A notice comes from the mixer, goes by way of a message window when the
 * constructing thread has a loop, and ends in OnChange, which reads the volume afresh.
 */
#include "Replon/app/VolumeOutMaster.h"

#include <climits>

namespace replon {

using namespace clientkit;

namespace {
// The mixer's control-change notice.
constexpr UINT MM_MIXM_CONTROL_CHANGE = 977;
}  // namespace

CVolumeOutMaster::CVolumeOutMaster() { Open(OpenAlsaMixer()); }

CVolumeOutMaster::CVolumeOutMaster(std::unique_ptr<IMixer> mixer) { Open(std::move(mixer)); }

CVolumeOutMaster::~CVolumeOutMaster() {
  // The notice goes first: its lambda holds this and the window's handle, so it must be gone
  // before either is destroyed.
  if (m_mixer) m_mixer->SetChangeNotice(nullptr);
  if (m_window != 0) DestroyMessageWindow(m_window);
  m_mixer.reset();
}

void CVolumeOutMaster::Open(std::unique_ptr<IMixer> mixer) {
  if (!mixer) return;
  const long lo = mixer->Minimum(), hi = mixer->Maximum();
  // A refused mixer is dropped here and m_ready stays FALSE, so GetVolume answers -1. The bounds
  // must fit an int because m_min, m_max and the callback use one.
  if (hi <= lo || lo < INT_MIN || hi > INT_MAX || mixer->Channels() < 1) return;
  m_mixer = std::move(mixer);
  m_min = static_cast<int>(lo);
  m_max = static_cast<int>(hi);
  m_steps = m_max - m_min + 1;
  m_ready = TRUE;
  if (CMessageLoop* loop = CMessageLoop::Current()) {
    m_window = CreateMessageWindow(*loop, [this](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
      if (msg == MM_MIXM_CONTROL_CHANGE) OnChange();
      return 0;
    });
  }
  const HWND window = m_window;
  m_mixer->SetChangeNotice([this, window] {
    if (window != 0) PostMessage(window, MM_MIXM_CONTROL_CHANGE, 0, 0);
    else OnChange();
  });
}

void CVolumeOutMaster::OnChange() {
  const int v = GetVolume();
  if (v != -1 && m_callback != nullptr) m_callback(v, m_userData);
}

BOOL CVolumeOutMaster::IsReady() { return m_ready; }

void CVolumeOutMaster::EnableLine() {
  if (m_mixer && m_mixer->HasMute()) m_mixer->SetMuted(false);
}

void CVolumeOutMaster::DisableLine() {
  if (m_mixer && m_mixer->HasMute()) m_mixer->SetMuted(true);
}

int CVolumeOutMaster::GetStepCount() { return m_ready ? m_steps : -1; }
int CVolumeOutMaster::GetMinimum() { return m_ready ? m_min : -1; }
int CVolumeOutMaster::GetMaximum() { return m_ready ? m_max : -1; }

int CVolumeOutMaster::GetVolume() {
  long v = 0;
  if (!m_ready || !m_mixer->GetVolume(0, &v)) return -1;
  return static_cast<int>(v);
}

void CVolumeOutMaster::SetVolume(int value) {
  if (!m_ready || value < m_min || value > m_max) return;
  const int n = m_mixer->Channels();
  for (int c = 0; c < n; ++c) m_mixer->SetVolume(c, value);
}

void CVolumeOutMaster::SetChangeCallback(VolumeChangeProc callback, void* userData) {
  m_callback = callback;
  m_userData = userData;
}

}  // namespace replon
