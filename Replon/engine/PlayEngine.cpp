#include "Replon/engine/PlayEngine.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "clientkit/codec/QvDecoder.h"
#include "clientkit/codec/QvMJPGDecoder.h"
#include "clientkit/codec/VivoDecoder.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"
#include "formats/RecordNames.h"

namespace replon {

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

intptr_t SpeedBits(float speed) {
  uint32_t bits;
  memcpy(&bits, &speed, 4);
  return static_cast<intptr_t>(bits);
}

const float kSpeedLadder[] = {1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 2, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f};

// The record of the fisheye queries (commands 24 and 25).
struct FisheyeQuery {
  int result;
  int channel;
};

// The engine's message texts, process-wide, translated by every Start.
std::mutex g_textsMu;
std::string g_texts[kPlayerTextCount] = {
    "Error",
    "Warning",
    "Confirmation",
    "Fail to open stream",
    "Fail to open file record database",
    "Video resolution or frame rate changed. Exporting process will create another AVI file %s.\nDo you want to "
    "continue?",
    "Fail to initialize AVI file",
    "Fail to encode video frame",
    "Searching Database...",
    "Cancel Searching...",
    "Searching Camera %d",
    "Exporting AVI File...",
    "Cancel Exporting...",
    "Save to %s",
    "Searching POS Transaction",
};

}  // namespace

std::string PlayerText(int id) {
  std::lock_guard<std::mutex> lock(g_textsMu);
  return id >= 0 && id < kPlayerTextCount ? g_texts[id] : std::string();
}

CPlayEngine::CPlayEngine(CQvMsgQueue& commands) : m_msgQueue(commands) {
  m_msgQueue.SetWake([this] { m_hTimerEvent.Set(); });
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    m_pChannel[ch].reset(new CPlayChannel(ch));
    // A frame read: a new stream header told (with the camera's lens
    // position, a record the bus frees when the window is gone before it
    // runs), then into the channel; a read that gave none: the end told.
    m_pChannel[ch]->WireReader(
        [this, ch](const BYTE* data, const FrameDesc& desc, const std::vector<int32_t>& times) {
          CPlayChannel& channel = *m_pChannel[ch];
          if (desc.wFlag & 1) {
            clientkit::PostMessageRecord(
                m_hNotifyWnd.load(), kMsgStreamHeader, new int(channel.LensPosition()),
                [](void* p) { delete static_cast<int*>(p); }, ch);
          }
          const auto make = [this, ch](const std::string& tag) { return MakeDecoder(ch, tag); };
          return channel.Feed(data, desc, times, make, &CPlayEngine::OnFrame, this);
        },
        [this, ch](int rc) {
          if (m_pChannel[ch]->NoFrame(rc)) PostToNotify(kMsgEndOfData, ch, 1);
        });
  }
  ResetClock();
}

CPlayEngine::~CPlayEngine() {
  StopThread();
  // A thread left running still uses the engine until it leaves its loop,
  // which the kept stop request makes it do at its next pass.
  if (m_bThreadAlive.load()) {
    fprintf(stderr, "engine thread still running; the engine waits for it before it goes\n");
    while (m_bThreadAlive.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  DiscardCommands();
  OnCmdCloseChannel(-1);
}

void CPlayEngine::DiscardCommands() {
  // Commands never run still own their records: an engine closed right
  // after an open was asked (a dialog's preview) would leak them.
  QV_THREAD_MESSAGE m;
  while (m_msgQueue.Take(m)) {
    switch (m.type) {
      case kCmdOpenPlayback: delete reinterpret_cast<PlaybackRequest*>(m.param1); break;
      case kCmdOpenPosSearch: delete reinterpret_cast<PosSearchRequest*>(m.param1); break;
      case kCmdSetPostProcess: delete[] reinterpret_cast<int*>(m.param1); break;
      default: break;
    }
  }
}

// ---- thread and queue ----------------------------------------------------------

void CPlayEngine::Start() {
  {
    std::lock_guard<std::mutex> lock(g_textsMu);
    for (std::string& text : g_texts) {
      std::string t = text;
      if (clientkit::QvTrans().TranslateText(t) && !t.empty()) text = t;
    }
  }
  if (m_bThreadRunning.load()) return;
  // A thread StopThread left running shares this engine: none beside it.
  if (m_bThreadAlive.load()) return;
  m_bStopRequested = false;
  m_bThreadAlive = true;
  m_bThreadRunning = true;
  if (!Create()) {
    m_bThreadRunning = false;
    m_bThreadAlive = false;
  }
}

void CPlayEngine::StopThread() {
  if (!m_bThreadRunning.load()) return;
  // Close gives up after 10 s and leaves a hung thread detached (logged),
  // never killed. The stop request stays, so that thread still ends at its
  // next pass instead of playing on unseen.
  m_bStopRequested = true;
  m_hTimerEvent.Set();
  Close(10000, FALSE);
  m_bThreadRunning = false;
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// The steady time at which the clock seam's millisecond count reaches tick.
// The system's seam counts whole ms of the same monotonic clock, so its
// step falls on the steady clock's own ms: waking there, not up to a ms
// after, the picture is shown at its time. Any other seam (a test's) gets
// the whole ms from now, as a ms wait would.
template <typename Seam>
SteadyClock::time_point WhenSeamReaches(DWORD tick, Seam seam) {
  const DWORD before = seam();
  const SteadyClock::time_point now = SteadyClock::now();
  const DWORD after = seam();
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch());
  const auto left = std::chrono::milliseconds(static_cast<int32_t>(tick - after));
  if (before == after && static_cast<DWORD>(ms.count()) == after) return SteadyClock::time_point(ms) + left;
  return now + left;
}

}  // namespace

DWORD CPlayEngine::ThreadProc() {
  // Ticks are due on fixed steps of kTickMs from the start, so a late one
  // does not shift those after it; steps more than one period late are
  // skipped, not bunched; playing, a tick comes when the next picture is
  // due instead. A step with nothing to do is not taken, and with none
  // wanted the thread sleeps until a command, a picture or a redraw.
  const auto period = std::chrono::milliseconds(kTickMs);
  auto due = SteadyClock::now() + period;
  m_dwLastActivity = Now();
  for (;;) {
    DWORD request = 1;
    if (m_bStopRequested.load() || (CheckRequest(&request) && request == 0)) break;
    auto now = SteadyClock::now();
    if (now >= due) {
      if (TickWanted(Now())) {
        if (m_tickHook) m_tickHook();
        OnTick();
      } else if (m_nEngineState.load() != kStatePlaying) {
        m_clock.Stand(Now());  // all a skipped tick would do: the clock stands
      }
      due += period * ((now - due) / period + 1);
      // Playing, the next tick comes when the next picture is due: on the
      // fixed steps a picture due just after one waits for the next. Due
      // from the clock's own reading at the tick's start: counted from
      // here it would come as late as this tick's display turn took.
      const int in = NextPictureInMs();
      if (in >= 0 && in < static_cast<int>(2 * kTickMs))
        due = WhenSeamReaches(m_clock.LastTick() + in, [this] { return Now(); });
    }
    if (RunCommands() > 0) m_dwLastActivity = Now();
    // Held at the newest minutes, paused and so not ticking: the listing
    // is still asked now and then.
    RelistWhileHeld();
    if (TickWanted(Now())) {
      now = SteadyClock::now();
      // The whole ms on the event (a command wakes it), the rest of the ms
      // slept to the due time itself: a ms wait rounded either way lands a
      // picture up to a ms early (a tick for nothing) or late.
      const auto whole = std::chrono::floor<std::chrono::milliseconds>(due - now).count();
      if (whole > 0) m_hTimerEvent.TimedWait(static_cast<DWORD>(whole));
      else if (now < due) std::this_thread::sleep_until(due);
      continue;
    }
    m_bAsleep = true;
    // A picture or a redraw that came while this was decided wakes it.
    if (!TickWanted(Now())) m_hTimerEvent.TimedWait(m_bHolding ? kHoldRelistMs : INFINITE);
    m_bAsleep = false;
  }
  DWORD request = 1;
  if (CheckRequest(&request)) Reply(0);
  m_bThreadAlive = false;  // the last touch of the engine
  return 0;
}

bool CPlayEngine::TickWanted(DWORD now) const {
  return m_nEngineState.load() == kStatePlaying || m_bRedraw.load() || m_bFastSearch.load() || IsExporting() ||
         now - m_dwLastActivity.load() < kBusyMs;
}

void CPlayEngine::AskRedraw() {
  m_bRedraw = true;
  m_hTimerEvent.Set();
}

int CPlayEngine::RunCommands() {
  int ran = 0;
  QV_THREAD_MESSAGE m;
  while (m_msgQueue.Take(m)) {
    Execute(m);
    ++ran;
  }
  return ran;
}

void CPlayEngine::Done(int result) {
  m_nResult = result;
  m_hDoneEvent.Set();
}

void CPlayEngine::Execute(const QV_THREAD_MESSAGE& m) {
  const int ch = static_cast<int>(m.param1);
  switch (m.type) {
    case kCmdPlay:
    case kCmdPause:
    case kCmdStop:
    case kCmdPlayBackward:
    case kCmdStepForward:
    case kCmdStepBackward:
    case kCmdSeek:
    case kCmdCloseChannel:
    case kCmdOpenFile:
    case kCmdOpenPlayback:
    case kCmdOpenRemoteChannel:
    case kCmdOpenPosSearch:
      // The user took over (a command may hold again).
      m_bHolding = false;
      break;
    default: break;
  }
  switch (m.type) {
    case kCmdPlay: OnCmdPlay(ch); break;
    case kCmdPause: OnCmdPause(ch); break;
    case kCmdStop: OnCmdStop(ch); break;
    case kCmdPlayBackward: OnCmdPlayBackward(); break;
    case kCmdStepForward: OnCmdStepForward(static_cast<int>(m.param1)); break;
    case kCmdStepBackward: OnCmdStepBackward(static_cast<int>(m.param1)); break;
    case kCmdSeek: OnCmdSeek(m.param1 != 0, static_cast<int>(m.param2)); break;
    case kCmdCloseChannel: OnCmdCloseChannel(ch); break;
    case kCmdSwapChannels: OnCmdSwapChannels(ch, static_cast<int>(m.param2)); break;
    case kCmdOpenFile: OnCmdOpenFile(ch, static_cast<int>(m.param2)); break;
    case kCmdOpenPlayback: OnCmdOpenPlayback(reinterpret_cast<PlaybackRequest*>(m.param1)); break;
    case kCmdOpenRemoteChannel: OnCmdOpenRemoteChannel(ch, static_cast<int>(m.param2)); break;
    case kCmdOpenPosSearch: OnCmdOpenPosSearch(reinterpret_cast<PosSearchRequest*>(m.param1)); break;
    case kCmdAttachWindow: {
      BOOL ok = FALSE;
      if (m_pAttachWindow) {
        ok = m_renderer.IsInitialised() ? m_renderer.Reattach(m_pAttachWindow, m_nMonitor)
                                        : m_renderer.Create(m_pAttachWindow, m_nMonitor);
      }
      if (ok) m_nMaxSurfaceWidth = m_renderer.m_nMaxSurfaceWidth;
      m_bRedraw = true;
      Done(ok ? 1 : 0);
      break;
    }
    case kCmdSetOption: OnCmdSetOption(ch, m.param2); break;
    case kCmdSaveSnapshot: OnCmdSnapshot(ch); break;
    case kCmdStartExport: OnCmdExport(ch, static_cast<int>(m.param2)); break;
    case kCmdFastSearch: OnCmdFastSearch(m.param1 != 0); break;
    case kCmdRepaint: DisplayChanged(); break;
    case kCmdSetPostProcess: {
      int* values = reinterpret_cast<int*>(m.param1);
      if (!values) break;
      m_filters.SetPostProcess(values);
      delete[] values;
      m_bRedraw = true;
      break;
    }
    case kCmdDropAudio: OnCmdDropAudio(m.param1 != 0, static_cast<int>(m.param2)); break;
    case kCmdUpdateRenderer: m_renderer.SetLostCallbackContext(); break;
    case kCmdEnableFisheye: {
      auto* q = reinterpret_cast<FisheyeQuery*>(m.param1);
      int result = 0;
      if (q) {
        // Only the player's channels have a source and a last picture.
        const int ch = q->channel;
        CPlayChannel* channel = ch >= 0 && ch < kPlayerChannels ? m_pChannel[ch].get() : nullptr;
        int position = 0;
        if (channel && channel->Source() && !channel->Source()->GetImmerVisionCameraPosition(position)) position = 0;
        result = q->result = m_filters.EnableFisheye(ch, position, channel ? &channel->LastPicture() : nullptr);
      }
      Done(result);
      break;
    }
    case kCmdIsFisheyeCamera: {
      auto* q = reinterpret_cast<FisheyeQuery*>(m.param1);
      int result = 0, pos = -1;
      if (q && q->channel >= 0 && q->channel < kPlayerChannels && m_pChannel[q->channel]->Source() &&
          m_pChannel[q->channel]->Source()->GetImmerVisionCameraPosition(pos) && pos >= 0 && pos <= 2) {
        result = 1;
      }
      if (q) q->result = result;
      Done(result);
      break;
    }
    default:  // 0 (superseded), 19, and the types past 25
      break;
  }
}

void CPlayEngine::PostToVideo(UINT msg, clientkit::WPARAM w, clientkit::LPARAM l) {
  clientkit::PostMessage(m_hVideoWnd.load(), msg, w, l);
}

void CPlayEngine::PostToNotify(UINT msg, clientkit::WPARAM w, clientkit::LPARAM l) {
  clientkit::PostMessage(m_hNotifyWnd.load(), msg, w, l);
}

// ---- public operations ---------------------------------------------------------

void CPlayEngine::SetWindows(clientkit::HWND video, clientkit::HWND notify) {
  m_hVideoWnd = video;
  m_hNotifyWnd = notify;
}

BOOL CPlayEngine::AttachWindow(clientkit::IRenderWindow* window, clientkit::HWND video, clientkit::HWND notify) {
  SetWindows(video, notify);
  if (!m_bThreadRunning.load()) return FALSE;
  m_pAttachWindow = window;
  m_msgQueue.Post(kCmdAttachWindow, 0, 0, false);
  m_hDoneEvent.Wait(INFINITE);
  return m_nResult.load() != 0;
}

void CPlayEngine::Repaint() { m_msgQueue.Post(kCmdRepaint, 0, 0, false); }

void CPlayEngine::Play(int channel, BOOL forceForward) {
  m_nPlayState = kStatePlaying;
  m_msgQueue.Post(m_bReverse.load() && !forceForward ? kCmdPlayBackward : kCmdPlay, channel, 0, false);
}

void CPlayEngine::PlayBackward() {
  m_nPlayState = kStatePlaying;
  m_msgQueue.Post(kCmdPlayBackward, 0, 0, false);
}

void CPlayEngine::Pause(int channel) {
  m_nPlayState = kStatePaused;
  m_msgQueue.Post(kCmdPause, channel, 0, false);
}

void CPlayEngine::Stop(int channel) {
  m_nPlayState = kStateStopped;
  m_msgQueue.Post(kCmdStop, channel, 0, false);
}

void CPlayEngine::Seek(int ms, BOOL precise) {
  SetClock(ms);
  const bool wait = m_bThreadRunning.load();
  if (wait) m_bSeekWaiting = true;
  m_msgQueue.Post(kCmdSeek, precise ? 1 : 0, ms, true);
  if (wait) m_hDoneEvent.Wait(INFINITE);
}

void CPlayEngine::ChangeSpeed(BOOL up) {
  const float now = m_fSpeed.load();
  int at = 4;
  for (int i = 0; i < 9; ++i) {
    if (std::fabs(kSpeedLadder[i] - now) < 1e-6f) at = i;
  }
  const int next = up ? std::min(at + 1, 8) : std::max(at - 1, 0);
  if (next != at) m_msgQueue.Post(kCmdSetOption, kOptSpeed, SpeedBits(kSpeedLadder[next]), false);
}

void CPlayEngine::SetSpeed(float speed) { m_msgQueue.Post(kCmdSetOption, kOptSpeed, SpeedBits(speed), false); }

void CPlayEngine::SetPlayMode(int mode) {
  if (mode != m_nPlayMode.load()) m_msgQueue.Post(kCmdSetOption, kOptPlayMode, mode, false);
}

void CPlayEngine::SetAutoSkip(BOOL on) {
  if ((on != 0) != m_bAutoSkip.load()) m_msgQueue.Post(kCmdSetOption, kOptAutoSkip, on ? 1 : 0, false);
}

void CPlayEngine::SelectChannel(int channel) {
  if (channel < 0) {
    channel = 0;
    for (int ch = 0; ch < kPlayerChannels; ++ch) {
      if (IsChannelOpen(ch)) {
        channel = ch;
        break;
      }
    }
  }
  if (channel != m_nSelChannel.load()) m_msgQueue.Post(kCmdSetOption, kOptSelChannel, channel, false);
}

void CPlayEngine::SetPostProcess(const int* values, int /*count*/) {
  int* copy = new int[10];
  memcpy(copy, values, 10 * sizeof(int));
  m_msgQueue.Post(kCmdSetPostProcess, reinterpret_cast<intptr_t>(copy), 0, false);
}

BOOL CPlayEngine::OpenFile(int channel, const std::string& path, BOOL indexFlag) {
  return OpenFiles(channel, {path}, indexFlag);
}

BOOL CPlayEngine::OpenFiles(int channel, const std::vector<std::string>& paths, BOOL indexFlag) {
  if (channel < 0 || channel >= kPlayerChannels || paths.empty()) return FALSE;
  m_pChannel[channel]->SetFiles(paths);
  m_msgQueue.Post(kCmdOpenFile, channel, indexFlag ? 1 : 0, false);
  if (!m_bThreadRunning.load()) return FALSE;
  m_hDoneEvent.Wait(INFINITE);
  return m_nResult.load() != 0;
}

BOOL CPlayEngine::EnableFisheye(int channel) { return FisheyeCommand(kCmdEnableFisheye, channel); }
BOOL CPlayEngine::IsFisheyeCamera(int channel) { return FisheyeCommand(kCmdIsFisheyeCamera, channel); }

BOOL CPlayEngine::FisheyeCommand(int type, int channel) {
  if (channel < 0 || channel > 63 || !m_bThreadRunning.load()) return FALSE;
  FisheyeQuery q{0, channel};
  m_msgQueue.Post(type, reinterpret_cast<intptr_t>(&q), 0, false);
  m_hDoneEvent.Wait(INFINITE);
  return q.result;
}

bool CPlayEngine::IsChannelOpen(int ch) const { return ch >= 0 && ch < kPlayerChannels && m_pChannel[ch]->IsOpen(); }

int CPlayEngine::ChannelSeeks() const {
  int n = 0;
  for (int ch = 0; ch < kPlayerChannels; ++ch) n += m_pChannel[ch]->Seeks();
  return n;
}

int CPlayEngine::UnseenPictures() const {
  int n = 0;
  for (int ch = 0; ch < kPlayerChannels; ++ch) n += m_pChannel[ch]->Unseen();
  return n;
}

int CPlayEngine::GetOpenChannelCount() const {
  int n = 0;
  for (int ch = 0; ch < kPlayerChannels; ++ch) n += IsChannelOpen(ch) ? 1 : 0;
  return n;
}

bool CPlayEngine::IsWaiting(int ch) const {
  return ch >= 0 && ch < kPlayerChannels && ch == m_nSelChannel.load() && m_pChannel[ch]->IsWaiting();
}

int CPlayEngine::GetVideoWidth(int ch) const { return ch >= 0 && ch < kPlayerChannels ? m_pChannel[ch]->Width() : 0; }

int CPlayEngine::GetVideoHeight(int ch) const { return ch >= 0 && ch < kPlayerChannels ? m_pChannel[ch]->Height() : 0; }

// ---- channels ------------------------------------------------------------------

std::unique_ptr<clientkit::CAVDecoder> CPlayEngine::CreateDecoder(int channel, const std::string& tag) {
  void* owner = ChannelOwner(channel);
  if (tag == "H264" || tag == "QVM4" || tag == "M4NP" || tag == "MXPG" || tag == "ZYLO") {
    return std::unique_ptr<clientkit::CAVDecoder>(new clientkit::CQvDecoder(owner));
  }
  if (tag == "QVMJ") return std::unique_ptr<clientkit::CAVDecoder>(new clientkit::CQvMJPGDecoder(owner));
  if (tag == "VIVO") return std::unique_ptr<clientkit::CAVDecoder>(new clientkit::CVivoDecoder(owner));
  return nullptr;
}

std::unique_ptr<clientkit::CAVDecoder> CPlayEngine::MakeDecoder(int ch, const std::string& tag) {
  std::unique_ptr<clientkit::CAVDecoder> dec = m_decoderFactory ? m_decoderFactory(ch, tag) : CreateDecoder(ch, tag);
  // Pictures stay in the decoder's frames until shown: none is copied on
  // the way (those it cannot hand over so come as bytes).
  if (dec) dec->SetPictureCallBack(&CPlayEngine::OnPicture, this);
  return dec;
}

void CPlayEngine::SetShowHook(ShowHook h) {
  // The old hook is let go outside the lock: its captures may take locks.
  clientkit::CCritSecLock lock(m_showHookLock);
  std::swap(m_showHook, h);
}

BOOL CPlayEngine::AttachChannel(int ch, std::unique_ptr<C264DataSource> source, int32_t endMs) {
  if (ch < 0 || ch >= kPlayerChannels || !source) return FALSE;
  if (IsChannelOpen(ch)) OnCmdCloseChannel(ch);
  const std::string tag = source->Tag();
  std::unique_ptr<clientkit::CAVDecoder> dec = MakeDecoder(ch, tag);
  if (!dec || !dec->Open(source->HeaderArea(), static_cast<int>(source->HeaderSize()))) {
    if (dec) {
      clientkit::Ui().MessageBox(m_hNotifyWnd.load(), PlayerText(kTextFailOpenStream), PlayerText(kTextError),
                                 clientkit::MB_OK | clientkit::MB_ICONERROR);
    }
    return FALSE;
  }
  if (endMs > m_nEndTime.load()) m_nEndTime = endMs;
  m_pChannel[ch]->Open(std::move(source), std::move(dec), m_renderer, &CPlayEngine::OnFrame, this);
  m_nEngineState = kStatePaused;
  m_nPlayState = kStatePaused;
  ResetClock();
  return TRUE;
}

void CPlayEngine::TakeRecordedTime(const std::string& path, int32_t lengthMs) {
  // A file the recorder wrote names its channel and start time: the OSD,
  // the export and its stamps show the recorded time, not the epoch.
  int channel = 0;
  RecordTime start;
  if (!ParseRecordFileName(BaseName(path), channel, start)) return;
  const clientkit::CDateTime begin(start.year, start.month, start.day, start.hour, start.minute, start.second,
                                   start.ms);
  if (begin.GetStatus() != ::CDateTime::valid) return;
  clientkit::CCritSecLock lock(m_infoLock);
  m_tBegin = begin;
  m_tEnd = begin + CDateTimeSpan(0, 0, 0, 0, lengthMs);
}

void CPlayEngine::OnCmdOpenFile(int ch, int indexFlag) {
  int result = 0;
  const std::vector<std::string> paths =
      ch >= 0 && ch < kPlayerChannels ? m_pChannel[ch]->TakeFiles() : std::vector<std::string>();
  FILE* f = paths.empty() ? nullptr : fopen(paths.front().c_str(), "rb");
  char tag[4] = {0, 0, 0, 0};
  if (f && fread(tag, 1, 4, f) == 4) {
    rewind(f);
    std::unique_ptr<CFileDataSource> src = CFileDataSource::CreateForTag(std::string(tag, 4));
    if (src) {
      // A file's place on the channel's clock: its recorded start after the
      // first file's, or right after the file before when a name tells none.
      int firstChannel = 0;
      RecordTime firstStart;
      const bool named = ParseRecordFileName(BaseName(paths.front()), firstChannel, firstStart);
      int32_t lengthMs = 0;
      for (size_t i = 0; i < paths.size(); ++i) {
        FILE* file = i == 0 ? f : fopen(paths[i].c_str(), "rb");
        if (file == nullptr) continue;
        int32_t offset = lengthMs;
        int channel = 0;
        RecordTime start;
        if (i > 0 && named && ParseRecordFileName(BaseName(paths[i]), channel, start)) {
          const long long ms =
              (static_cast<long long>(RecordTimeToTimeT(start)) - RecordTimeToTimeT(firstStart)) * 1000 + start.ms -
              firstStart.ms;
          if (ms >= lengthMs && ms < INT32_MAX) offset = static_cast<int32_t>(ms);
        }
        src->AddFile(paths[i], file, offset);
        const DWORD at = static_cast<DWORD>(src->m_vH264File.size() - 1);
        if (indexFlag) src->ParseH264File2(at);
        H264FileInfo& info = src->m_vH264File[at];
        if (!indexFlag) {
          info.fFrameRate = 30.0f;
          info.dwTotalFrame = 1440;
        }
        const int32_t fileMs =
            info.fFrameRate > 0 ? static_cast<int32_t>(std::lround(1000.0 / info.fFrameRate * info.dwTotalFrame)) : 0;
        lengthMs = offset + fileMs;
      }
      f = nullptr;  // the source owns it
      src->ReadHeader(0);
      result = AttachChannel(ch, std::move(src), lengthMs) ? 1 : 0;
      if (result == 1) TakeRecordedTime(paths.front(), lengthMs);
    }
  }
  if (f) fclose(f);
  Done(result);
}

void CPlayEngine::OnCmdCloseChannel(int channel) {
  if (channel == -1) {
    {
      clientkit::CCritSecLock lock(m_infoLock);
      m_tBegin = clientkit::CDateTime();
      m_tEnd = clientkit::CDateTime();
    }
    m_nEndTime = 0;
    m_nCueIn = -1;
    m_nCueOut = -1;
    m_bFastSearch = false;
  }
  bool closed = false;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (channel >= 0 && ch != channel) continue;
    if (m_pChannel[ch]->Close(m_renderer, m_audio)) closed = true;
  }
  if (closed) {
    DisplayChanged();
    m_sound.Close();
  }
}

}  // namespace replon
