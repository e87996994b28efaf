/*
 * Runs the live channels: it opens and closes recorder connections and passes their decoded
 * pictures and sound to one shared preview. Connect and Disconnect only queue requests; the
 * worker's threads carry them out in OpenChannel and CloseChannel, and the clients then deliver
 * frames through the static callbacks. m_channelLock guards the channel records, while the picture
 * counts are atomics read without it. A thread of the engine's own watches the open channels for
 * lost connections. Initialize has to come before the calls that need the preview, and
 * Uninitialize takes everything down in a fixed order.
 */
#include "Vistel/live/LiveView.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "clientkit/codec/StreamDecoders.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/platform/MessageBus.h"
#include "formats/ReplyCodes.h"

namespace vistel {

using clientkit::CCritSecLock;
using clientkit::CQVSPLiveClient;

namespace {
constexpr DWORD kPollMs = 33;
constexpr DWORD kSoundResetMs = 20000;
}  // namespace

CLiveView::CLiveView() {
  for (int& v : m_subViews) v = 1;
}

CLiveView::~CLiveView() {
  // Uninitialize still detaches the preview from the view managers, so they are released after it.
  Uninitialize();
  m_views.clear();
}

// -------------------------------------------------------------- life cycle

void CLiveView::Start() {
  if (!m_bThreadStarted.exchange(true)) Create();
  // Run calls through the owner, so it is set before the worker thread exists. Requests queued
  // earlier wait in the queue until that thread takes them.
  m_worker.SetOwner(this);
  if (!m_worker.m_bStarted.exchange(true)) m_worker.Create();
}

CQvPreview* CLiveView::Initialize(int count) {
  // A repeated call hands back the existing preview and adds no view managers; a count below 1
  // gives null if there is no preview yet.
  if (m_pPreview != nullptr || count < 1) return m_pPreview;
  for (int i = 0; i < count; ++i) {
    auto v = std::make_unique<CViewMgr>(kMaxChannels);
    v->EnableLargePane();
    m_views.push_back(std::move(v));
  }
  m_pPreview = new CQvPreview(count, kMaxChannels);
  return m_pPreview;
}

int CLiveView::SetDisplayWindow(clientkit::IRenderWindow* display, clientkit::HWND resultWindow, int viewIndex,
                                int device) {
  if (m_pPreview == nullptr || viewIndex < 0 || viewIndex >= GetViewCount() || display == nullptr) return 0;
  m_pDisplayWnd = display;
  m_hResultWnd = resultWindow;
  const QSize size = display->ClientSize();
  CViewMgr& v = *m_views[static_cast<size_t>(viewIndex)];
  v.SetPreview(m_pPreview);
  v.Resize(size.width(), size.height(), viewIndex);
  // The flag is used up here: the first window attached passes 1 and the later ones 0.
  const int first = m_bFirstDisplay ? 1 : 0;
  m_bFirstDisplay = false;
  return m_pPreview->AttachWindow(viewIndex, display, device, first);
}

void CLiveView::SetNotifyWindow(clientkit::HWND window) {
  {
    CCritSecLock lock(m_channelLock);
    m_hNotifyWnd = window;
  }
  // Without a notify window PollConnections returns false and the thread waits with no timeout, so
  // it has to be woken to take up the new window.
  Wake();
}

void CLiveView::KeepSoundDeviceOpen() {
  if (m_pPreview != nullptr) m_pPreview->KeepSoundDevice();
}

void CLiveView::Uninitialize() {
  // The worker goes first: a channel it opened after the channels were
  // closed would feed a preview that is gone.
  m_worker.Shutdown();
  // The clients go before the preview is deleted, because their callbacks and ClearChannel both
  // use m_pPreview.
  CloseAllChannels();
  delete m_pPreview;
  m_pPreview = nullptr;
  // The view managers outlive the preview and were given its address in SetDisplayWindow, so they
  // are told to drop it.
  for (auto& v : m_views) v->SetPreview(nullptr);
  if (m_bThreadStarted.exchange(false)) {
    // Request 0 makes ThreadProc leave its loop, even out of a wait without timeout; Close then
    // waits up to 10000 ms for the thread.
    CallWorker(0);
    Close(10000, FALSE);
  }
}

DWORD CLiveView::ThreadProc() {
  for (;;) {
    DWORD request = 0;
    if (CheckRequest(&request)) {
      GetRequest();
      // The reply goes out before the loop is left, so that the caller of request 0 gets its
      // answer too. Other requests are answered and have no further effect.
      Reply(0);
      if (request == 0) break;
    }
    // With no channel open there is nothing to watch until one opens.
    WaitWork(PollConnections() ? kPollMs : INFINITE);
  }
  return 0;
}

bool CLiveView::PollConnections() {
  CCritSecLock lock(m_channelLock);
  // With nobody to tell there is nothing to poll for; false lets the thread sleep until
  // SetNotifyWindow or an open wakes it.
  if (m_hNotifyWnd == 0) return false;
  bool open = false;
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    LiveChannel& c = m_channels[ch];
    if (!c.inUse || c.client == nullptr) continue;
    open = true;
    // The message is posted at each poll for as long as the client reports the loss, so the
    // receiving window has to cope with repeats for one channel.
    if (c.client->IsConnectionLost())
      clientkit::PostMessage(m_hNotifyWnd, WM_LIVE_CONNECTION_LOST, static_cast<clientkit::WPARAM>(ch), 0);
  }
  return open;
}

void CLiveView::Post(UINT msg, int channel) {
  clientkit::HWND wnd;
  {
    // Only the handle is read under the lock; the message is posted after its release. Callers
    // must not rely on the window staying the same in between.
    CCritSecLock lock(m_channelLock);
    wnd = m_hNotifyWnd;
  }
  if (wnd != 0) clientkit::PostMessage(wnd, msg, static_cast<clientkit::WPARAM>(channel), 0);
}

void CLiveView::PostConnectResult(int channel, bool opened) {
  // The result window is an atomic apart from the notify window, so no lock is needed. The message
  // carries 1 for an opened channel and 0 for a failed one.
  const clientkit::HWND wnd = m_hResultWnd.load();
  if (wnd != 0)
    clientkit::PostMessage(wnd, WM_LIVE_CONNECT_RESULT, static_cast<clientkit::WPARAM>(channel), opened ? 1 : 0);
}

// ---------------------------------------------------------------- channels

std::unique_ptr<clientkit::CQVSPLiveClient> CLiveView::ClearRecord(int channel) {
  LiveChannel& c = m_channels[channel];
  // Ownership passes from the record to the caller, who holds m_channelLock here and destroys the
  // client after releasing it. The result is null when no client was published, as on the failure
  // paths of OpenChannel.
  std::unique_ptr<clientkit::CQVSPLiveClient> client(c.client);
  c.client = nullptr;
  c.inUse = 0;
  c.port = 5150;
  c.server.clear();
  c.width = c.height = 0;
  c.headerLength = 0;
  LivePictureCounts& n = m_counts[channel];
  // With the count at 0 IsPictureOverdue stays false and CountPicture starts a new mean, so the
  // time the channel was closed is not taken for a gap between pictures.
  n.frameCount = 0;
  n.lastPictureMs = 0;
  n.pictureGapMs = 0;
  n.audioFrames = 0;
  std::memset(c.header, 0, sizeof c.header);
  c.videoAnnounced = 0;
  return client;
}

// Works in two ways. With postResult it returns 0 as soon as the request is queued, and the
// outcome of the attempt comes as WM_LIVE_CONNECT_RESULT. Without it the caller is blocked until
// the request is answered and gets the result directly.
int CLiveView::Connect(int userSessionNo, int channel, const char* server, int port, int postResult, int closeArg,
                       BYTE enableAudio, BYTE enableVideo) {
  ConnRequest r;
  r.isConnect = 1;
  r.userSessionNo = userSessionNo;
  r.channel = channel;
  // At most 127 characters are copied into the zeroed 128-byte array, so the name stays terminated
  // and a longer one is cut.
  if (server != nullptr) strncpy(r.server, server, sizeof r.server - 1);
  r.port = port;
  r.postResult = postResult;
  r.closeArg = closeArg;
  r.enableAudio = enableAudio;
  r.enableVideo = enableVideo;
  if (postResult) {
    m_worker.QueueConnect(r);
    return 0;
  }
  CQvEvent done(FALSE);
  int result = 0;
  r.completion = &done;
  r.result = &result;
  m_worker.QueueConnect(r);
  // The request points at done and result on this stack frame, so the wait may have no timeout. It
  // ends when Run, a refusal or the worker's Shutdown answers; Start must have run for the request
  // to be carried out.
  done.Wait(INFINITE);
  return result;
}

// Returns at once and leaves postResult at 0, so no WM_LIVE_CONNECT_RESULT follows; a failed
// attempt on a valid channel shows up as WM_LIVE_CONNECTION_LOST.
void CLiveView::QueueOpen(int userSessionNo, int channel, const char* server, int port, BYTE enableAudio,
                          BYTE enableVideo) {
  ConnRequest r;
  r.isConnect = 1;
  r.userSessionNo = userSessionNo;
  r.channel = channel;
  if (server != nullptr) strncpy(r.server, server, sizeof r.server - 1);
  r.port = port;
  r.enableAudio = enableAudio;
  r.enableVideo = enableVideo;
  // Refused only once the engine stops.
  m_worker.QueueConnect(r, false);
}

void CLiveView::QueueClose(int channel) {
  ConnRequest r;
  r.channel = channel;
  m_worker.QueueDisconnect(r);
}

int CLiveView::Disconnect(int channel, int) {
  // A new request has isConnect 0, which makes it a disconnect without setting anything more.
  ConnRequest r;
  r.channel = channel;
  CQvEvent done(FALSE);
  int result = 1;
  r.completion = &done;
  r.result = &result;
  m_worker.QueueDisconnect(r);
  done.Wait(INFINITE);
  return result;
}

int CLiveView::CloseChannel(int channel, int clearPictures, int) {
  if (!ValidChannel(channel)) return 1;
  std::unique_ptr<clientkit::CQVSPLiveClient> closed;
  {
    CCritSecLock lock(m_channelLock);
    const LiveChannel& c = m_channels[channel];
    // The client is only detached under the lock and destroyed below without it, so other threads
    // can read the channel records while it shuts down.
    if (c.inUse && c.client != nullptr) closed = ClearRecord(channel);
  }
  closed.reset();
  int expected = channel;
  // The audio choice is dropped only if it is this channel: with 3 selected, closing 5 leaves 3
  // and closing 3 gives -1. The exchange does the test and the write in one step, so a choice made
  // meanwhile by SetAudioChannel is not overwritten.
  m_nAudioChannel.compare_exchange_strong(expected, -1);
  // The pictures are cleared after the client is gone; in the other order a picture delivered in
  // between would bring the old image back.
  if (clearPictures && m_pPreview != nullptr) m_pPreview->ClearChannel(channel);
  return 1;
}

int CLiveView::CloseAllChannels() {
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    std::unique_ptr<clientkit::CQVSPLiveClient> closed;
    {
      CCritSecLock lock(m_channelLock);
      const LiveChannel& c = m_channels[ch];
      if (c.inUse && c.client != nullptr) closed = ClearRecord(ch);
    }
    const bool cleared = closed != nullptr;
    closed.reset();
    // Channels that had no client are passed over, so the preview is touched only for those closed
    // here.
    if (cleared && m_pPreview != nullptr) m_pPreview->ClearChannel(ch);
  }
  return 1;
}

// Connects, makes the decoder, fills the record, starts the stream and only then publishes the
// client. Up to that point the local pointer owns it and each failure path deletes it. The result
// is 0 on success, otherwise the client's connect code or kReplyNoAnswer. A channel still open is
// closed first, and its last picture stays on show if postResult is set.
int CLiveView::OpenChannel(int userSessionNo, int channel, const char* server, int port, int postResult, int closeArg,
                           BYTE enableAudio, BYTE enableVideo) {
  if (!ValidChannel(channel)) return kReplyNoAnswer;
  // Requests of one channel run one at a time, so it stays closed until
  // this one publishes its client.
  if (IsChannelOpen(channel)) CloseChannel(channel, postResult == 0, closeArg);
  bool v2;
  {
    CCritSecLock lock(m_channelLock);
    const QvString& type = m_serverTypes[channel];
    const int* v = m_serverVersions[channel];
    auto atLeast = [v](int a, int b, int c, int d) {
      const int want[4] = {a, b, c, d};
      for (int i = 0; i < 4; ++i)
        if (v[i] != want[i]) return v[i] > want[i];
      return true;
    };
    v2 = (type == "Halvane" && atLeast(3, 2, 0, 0)) || (type == "Sentrio" && atLeast(2, 4, 0, 0));
  }
  CQVSPLiveClient* client = v2 ? new clientkit::CQVSPLiveClient2() : new CQVSPLiveClient();
  client->SetMaxWaitTime(m_nMaxDecoderWait);
  client->m_dwUserSession = static_cast<DWORD>(userSessionNo);
  client->m_nChannel = channel;
  client->m_hResultWnd = m_hResultWnd.load();
  client->m_nPort = port;
  client->SetDecoderFactory(clientkit::NewStreamDecoder);
  // The callbacks are in place before Connect, so no frame can come without a receiver. The client
  // keeps this engine as their user pointer, so it has to be destroyed before the engine.
  client->SetCallBack(&CLiveView::OnVideoFrameProc, &CLiveView::OnAudioFrameProc, this);
  client->SetPictureCallBack(&CLiveView::OnVideoPictureProc);
  client->SetEnableAudioVideo(enableAudio != 0, enableVideo != 0);
  const int result = client->Connect(server != nullptr ? server : "");
  if (result != 0) {
    delete client;
    std::unique_ptr<clientkit::CQVSPLiveClient> stale;
    {
      CCritSecLock lock(m_channelLock);
      // No client is published at this point; the call resets the header, size and counts left in
      // the record.
      stale = ClearRecord(channel);
    }
    stale.reset();
    // Post takes m_channelLock itself, so it is called after the block above has released it.
    Post(WM_LIVE_CONNECTION_LOST, channel);
    return result;
  }
  // The decoder is made before the lock is taken: opening it takes a
  // while, and the window's thread reads the channels under that lock as
  // it paints. The client is not published yet.
  bool ok = client->CreateDecoder() && client->HeaderLength() <= clientkit::kStreamHeaderMax;
  std::unique_ptr<clientkit::CQVSPLiveClient> stale;
  {
    CCritSecLock lock(m_channelLock);
    LiveChannel& c = m_channels[channel];
    if (ok) {
      // The length was tested against kStreamHeaderMax when ok was computed, ahead of this copy
      // into the record's fixed array.
      std::memcpy(c.header, client->StreamHeader(), static_cast<size_t>(client->HeaderLength()));
      c.headerLength = client->HeaderLength();
      // These values remain as the picture size if the client does not fill in its own yet.
      int w = 320, h = 240;
      client->GetVideoSize(&w, &h);
      c.width = w;
      c.height = h;
    } else {
      stale = ClearRecord(channel);
    }
  }
  stale.reset();
  if (!ok) {
    client->Close();
    delete client;
    Post(WM_LIVE_CONNECTION_LOST, channel);
    return kReplyNoAnswer;
  }
  // PLAY and the audio switch are network requests: made without the lock,
  // before the channel is published.
  client->Start();
  // SetAudioChannel reaches published clients only, so a channel selected while it was still
  // closed gets its sound switched on here.
  if (m_nAudioChannel.load() == channel) client->SetEnableAudio(true);
  CCritSecLock lock(m_channelLock);
  LiveChannel& c = m_channels[channel];
  // From here the record owns the client, until ClearRecord takes it back. Client and inUse change
  // under one lock, so a reader does not see one without the other.
  c.client = client;
  c.server = server != nullptr ? server : "";
  c.port = port;
  c.inUse = 1;
  // The engine's thread may be waiting without a timeout because no channel was open; the wake
  // makes it start polling.
  Wake();
  return 0;
}

bool CLiveView::SetServerInfo(int channel, const QvString& serverType, const int version[4]) {
  if (!ValidChannel(channel) || version == nullptr) return false;
  CCritSecLock lock(m_channelLock);
  m_serverTypes[channel] = serverType;
  std::memcpy(m_serverVersions[channel], version, sizeof m_serverVersions[channel]);
  return true;
}

bool CLiveView::CompareServerVersion(int channel, const QvString& op, int major, int minor, int revision, int build) {
  if (!ValidChannel(channel)) return false;
  int cmp = 0;
  {
    CCritSecLock lock(m_channelLock);
    const int want[4] = {major, minor, revision, build};
    for (int i = 0; i < 4 && cmp == 0; ++i)
      if (m_serverVersions[channel][i] != want[i]) cmp = m_serverVersions[channel][i] > want[i] ? 1 : -1;
  }
  if (op == ">") return cmp > 0;
  if (op == ">=") return cmp >= 0;
  if (op == "==") return cmp == 0;
  if (op == "<") return cmp < 0;
  if (op == "<=") return cmp <= 0;
  return false;
}

bool CLiveView::CheckVideoArrived(int channel) {
  if (!ValidChannel(channel)) return false;
  CCritSecLock lock(m_channelLock);
  LiveChannel& c = m_channels[channel];
  if (c.client == nullptr) return false;
  // Once the arrival has been announced, later calls end here and post nothing more. ClearRecord
  // resets the mark, so a channel opened again is announced again.
  if (c.client->IsDataArrived() && c.videoAnnounced) return true;
  if (!c.client->CheckDataArrived()) return false;
  // The mark is set only together with a message; with no notify window the announcement is left
  // to a later call.
  if (!c.videoAnnounced && m_hNotifyWnd != 0) {
    clientkit::PostMessage(m_hNotifyWnd, WM_LIVE_VIDEO_ARRIVED, static_cast<clientkit::WPARAM>(channel), 0);
    c.videoAnnounced = 1;
  }
  return true;
}

int CLiveView::GetVideoWidth(int channel) {
  if (channel < 0) return -1;
  if (!ValidChannel(channel)) return 0;
  CCritSecLock lock(m_channelLock);
  LiveChannel& c = m_channels[channel];
  int w = 320, h = 240;
  // The client's current size comes first, as it may differ from the one stored at the open. The
  // stored width is the fallback, and it is 0 after ClearRecord.
  if (c.client != nullptr && c.client->GetVideoSize(&w, &h)) return w;
  return c.width;
}

int CLiveView::GetVideoHeight(int channel) {
  if (channel < 0) return -1;
  if (!ValidChannel(channel)) return 0;
  CCritSecLock lock(m_channelLock);
  LiveChannel& c = m_channels[channel];
  int w = 320, h = 240;
  if (c.client != nullptr && c.client->GetVideoSize(&w, &h)) return h;
  return c.height;
}

clientkit::CStrmReceiver* CLiveView::GetChannelReceiver(int channel) {
  if (!ValidChannel(channel)) return nullptr;
  CCritSecLock lock(m_channelLock);
  LiveChannel& c = m_channels[channel];
  // The receiver belongs to the client and the lock ends with this call, so the pointer may be
  // used only while the channel is kept open.
  return c.client != nullptr ? c.client->Receiver() : nullptr;
}

float CLiveView::GetBitrate(int channel) {
  if (!ValidChannel(channel)) return 0;
  CCritSecLock lock(m_channelLock);
  LiveChannel& c = m_channels[channel];
  return c.client != nullptr && c.client->Receiver() != nullptr ? c.client->Receiver()->BitRate() : 0;
}

bool CLiveView::GetReceivedBytes(int channel, DWORD& bytes) {
  if (!ValidChannel(channel)) return false;
  CCritSecLock lock(m_channelLock);
  LiveChannel& c = m_channels[channel];
  // On false, bytes is left as the caller had it.
  if (c.client == nullptr || c.client->Receiver() == nullptr) return false;
  bytes = c.client->Receiver()->ReceivedBytes();
  return true;
}

bool CLiveView::IsChannelOpen(int channel) {
  if (!ValidChannel(channel)) return false;
  CCritSecLock lock(m_channelLock);
  return m_channels[channel].inUse != 0;
}

int CLiveView::FrameCount(int channel) { return ValidChannel(channel) ? m_counts[channel].frameCount.load() : 0; }

namespace {
DWORD PictureWaitMs(DWORD gapMs) {
  // The wait grows with the camera's own mean gap, so a slow camera is allowed more time than a
  // fast one, and it does not fall below the floor.
  return std::max<DWORD>(CLiveView::kPictureWaitFloorMs, gapMs * CLiveView::kPictureWaitIntervals);
}
}  // namespace

bool CLiveView::IsPictureOverdue(int channel, DWORD nowMs) {
  if (!ValidChannel(channel)) return false;
  const LivePictureCounts& c = m_counts[channel];
  // A channel that has shown nothing yet is not overdue; waiting for the first picture is a
  // different state.
  if (c.frameCount.load() == 0) return false;
  // Wrap-safe: a picture stamped after now (a race with the decoder) is not late.
  const int32_t since = static_cast<int32_t>(nowMs - c.lastPictureMs.load());
  // The difference holds across a rollover of the tick counter: a stamp of 0xFFFFFFF0 and a time
  // of 0x10 give 32 ms.
  return since > static_cast<int32_t>(PictureWaitMs(c.pictureGapMs.load()));
}

unsigned CLiveView::AudioFrameCount(int channel) {
  return ValidChannel(channel) ? m_counts[channel].audioFrames.load() : 0;
}

bool CLiveView::IsAudioRefused(int channel) {
  if (!ValidChannel(channel)) return false;
  CCritSecLock lock(m_channelLock);
  const clientkit::CQVSPLiveClient* client = m_channels[channel].client;
  return client != nullptr && client->AudioRefused();
}

bool CLiveView::IsTwoPointZero(int channel) {
  if (!ValidChannel(channel)) return false;
  CCritSecLock lock(m_channelLock);
  // The cast of a null client is null, so a closed channel answers false.
  return dynamic_cast<clientkit::CQVSPLiveClient2*>(m_channels[channel].client) != nullptr;
}

void CLiveView::SetAudioChannel(int channel) {
  if (channel != -1 && !ValidChannel(channel)) return;
  CCritSecLock lock(m_channelLock);
  const int old = m_nAudioChannel.load();
  if (old == channel) return;
  // The old channel is silenced before the new one is switched on. A channel without a client is
  // only remembered, and OpenChannel switches its sound on later.
  if (old != -1 && m_channels[old].client != nullptr) m_channels[old].client->SetEnableAudio(false);
  if (channel != -1 && m_channels[channel].client != nullptr) m_channels[channel].client->SetEnableAudio(true);
  m_nAudioChannel = channel;
  // A zero stamp is more than kSoundResetMs old once the system timer is past 20000 ms, so the new
  // channel's first sound frame asks for a device reset.
  if (channel != -1) m_dwLastSoundReset = 0;
}

void CLiveView::SetVerticalSync(int on) {
  if (m_pPreview != nullptr) m_pPreview->SetVerticalSync(on);
}

void CLiveView::SetPreviewCallBacks(clientkit::CD3DSystem::DrawCallback draw, void* drawUser,
                                    clientkit::CD3DSystem::ResetCallback release, void* releaseUser, int viewIndex) {
  // Callbacks given before Initialize are dropped and not kept for later, so they have to be set
  // once the preview exists.
  if (m_pPreview == nullptr) return;
  m_pPreview->SetDrawCallback(draw, drawUser, viewIndex);
  m_pPreview->SetReleaseCallback(release, releaseUser, viewIndex);
}

int CLiveView::GetSnapshot(int channel, BYTE* buffer, int* width, int* height) {
  return m_pPreview != nullptr ? m_pPreview->GetSnapshot(channel, 0, buffer, width, height) : 0;
}

// ----------------------------------------------------------------- fisheye

#define FORWARD_FISHEYE(name, ...) return m_pPreview != nullptr ? m_pPreview->name(__VA_ARGS__) : 0

// The macro contains the return statement: without a preview the forwarding methods answer 0,
// otherwise they pass on the preview's own answer.
int CLiveView::InitImmerVision(int channel) { FORWARD_FISHEYE(InitImmerVision, channel); }
int CLiveView::ResetImmerVision(int channel) { FORWARD_FISHEYE(ResetImmerVision, channel); }
int CLiveView::IsImmerVisionEnabled(int channel) { FORWARD_FISHEYE(IsImmerVisionEnabled, channel); }
int CLiveView::SetImmerVisionMode(int channel, int mode) { FORWARD_FISHEYE(SetImmerVisionMode, channel, mode); }
int CLiveView::SetImmerVisionPosition(int channel, float pan, int tilt, int zoom, int fourth, int view) {
  FORWARD_FISHEYE(SetImmerVisionPosition, channel, pan, tilt, zoom, fourth, view);
}
int CLiveView::SetImmerVisionViewType(int channel, int type) { FORWARD_FISHEYE(SetImmerVisionViewType, channel, type); }
int CLiveView::GetImmerVisionViewType(int channel, int* type) {
  FORWARD_FISHEYE(GetImmerVisionViewType, channel, type);
}
int CLiveView::SetImmerVisionCameraPosition(int channel, int position) {
  FORWARD_FISHEYE(SetImmerVisionCameraPosition, channel, position);
}
int CLiveView::GetImmerVisionCameraPosition(int channel, int* position) {
  FORWARD_FISHEYE(GetImmerVisionCameraPosition, channel, position);
}
int CLiveView::SetImmerVisionViewPosition(int channel, const int values[15]) {
  if (m_pPreview == nullptr) return 0;
  // The preview's call is not used as an answer here, so 1 says only that there was a preview to
  // take the values.
  m_pPreview->SetImmerVisionViewPosition(channel, values);
  return 1;
}
int CLiveView::GetImmerVisionViewPosition(int channel, int values[15]) {
  if (m_pPreview == nullptr) return 0;
  m_pPreview->GetImmerVisionViewPosition(channel, values);
  return 1;
}

#undef FORWARD_FISHEYE

int CLiveView::GetImmerVisionSubView(unsigned channel, int* out) {
  // The channel is unsigned, so a caller's -1 arrives as a huge number and is refused by the same
  // upper bound.
  if (m_pPreview == nullptr || channel > 127 || out == nullptr) return 0;
  *out = m_subViews[channel];
  return 1;
}

int CLiveView::SetImmerVisionSubView(unsigned channel, int value) {
  if (m_pPreview == nullptr || channel > 127) return 0;
  m_subViews[channel] = value;
  return 1;
}

// ----------------------------------------------------------- view managers

CViewMgr* CLiveView::GetViewMgr(int n) {
  // The manager stays owned by m_views; callers get null for an index out of range and have to
  // test for it.
  return n >= 0 && n < GetViewCount() ? m_views[static_cast<size_t>(n)].get() : nullptr;
}

int CLiveView::GetLayoutIndex(int n) {
  CViewMgr* v = GetViewMgr(n);
  return v != nullptr ? v->GetLayoutIndex() : kNoLayout;
}

BOOL CLiveView::GetPaneRect(int n, int pane, clientkit::RECT* out) {
  CViewMgr* v = GetViewMgr(n);
  clientkit::RECT* r = nullptr;
  // The rectangle is looked up for the view type now in use, and the caller gets a copy, not the
  // manager's own pointer. On FALSE out is not written.
  if (v == nullptr || out == nullptr || !v->GetPaneRectByIndex(v->GetViewType(), pane, &r) || r == nullptr)
    return FALSE;
  *out = *r;
  return TRUE;
}

BOOL CLiveView::IsPaneZoomed(int n, int pane) {
  CViewMgr* v = GetViewMgr(n);
  return v != nullptr && v->IsPaneZoomed(pane);
}

void CLiveView::ResetCameraZoom(int n, int serverKey, int cameraKey) {
  if (CViewMgr* v = GetViewMgr(n)) v->ResetCameraZoom(serverKey, cameraKey);
}

void CLiveView::ZoomInPane(int n, int pane) {
  if (CViewMgr* v = GetViewMgr(n)) v->ZoomIn(pane, 1.1f);
}

void CLiveView::ZoomOutPane(int n, int pane) {
  if (CViewMgr* v = GetViewMgr(n)) v->ZoomOut(pane, 1.1f);
}

BOOL CLiveView::GetPaneZoom(int n, int pane, float out[3]) {
  CViewMgr* v = GetViewMgr(n);
  return v != nullptr && v->GetPaneZoom(pane, out);
}

void CLiveView::SetLayoutIndex(int n, int index) {
  if (CViewMgr* v = GetViewMgr(n)) v->SetLayoutIndex(index);
}

void CLiveView::SetSelectedPane(int n, int pane) {
  if (CViewMgr* v = GetViewMgr(n)) v->SetSelectedPane(pane);
}

void CLiveView::MovePane(int n, int from, int to) {
  CViewMgr* v = GetViewMgr(n);
  if (v == nullptr) return;
  const int count = v->GetPaneCount();
  // Both panes must lie in the current layout. In a layout of 4 panes, 0 to 3 are accepted and 4
  // is ignored.
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  v->MoveCameraToPane(v->GetViewType(), v->GetPaneCamera(from), to);
}

// ----------------------------------------------------------- camera tables

void CLiveView::OnCameraEvent(int eventType, int active, const QvString& text, int serverKey, int cameraKey,
                              CLiveView* engine) {
  if (engine == nullptr) return;
  // A recording status is stored whatever active and text hold, and it replaces the camera's
  // earlier status. It stays until the next status or RemoveCameraState.
  if (eventType >= RecordingStatus_NoRecord && eventType <= RecordingStatus_MotionNoRecord) {
    CCritSecLock lock(engine->m_recordingStates.lock);
    engine->m_recordingStates.values[serverKey][cameraKey] = eventType;
    return;
  }
  // Type 60 has a table of its own, so its text and that of the other events can stand side by
  // side for one camera. Within a table the latest active event replaces the text and an inactive
  // one removes it.
  CameraTable<QvString>& t = eventType == 60 ? engine->m_type60Texts : engine->m_eventTexts;
  if (active) {
    CCritSecLock lock(t.lock);
    t.values[serverKey][cameraKey] = text;
  } else {
    Erase(t, serverKey, cameraKey);
  }
}

// Removes one camera's entry, or with a cameraKey of -1 those of the whole server. A server left
// empty goes too: with cameras 1 and 2 under server 4, erasing 1 keeps the server and erasing 2
// then drops it.
template <typename V>
void CLiveView::Erase(CameraTable<V>& t, int serverKey, int cameraKey) {
  CCritSecLock lock(t.lock);
  auto it = t.values.find(serverKey);
  if (it == t.values.end()) return;
  if (cameraKey == -1) it->second.clear();
  else it->second.erase(cameraKey);
  if (it->second.empty()) t.values.erase(it);
}

int CLiveView::GetCameraState(int serverKey, int cameraKey) {
  CCritSecLock lock(m_recordingStates.lock);
  // Looked up with find, since the index operator would add an empty entry for each unknown server
  // that is asked about.
  auto it = m_recordingStates.values.find(serverKey);
  if (it == m_recordingStates.values.end()) return RecordingStatus_NoRecord;
  auto cam = it->second.find(cameraKey);
  return cam != it->second.end() ? cam->second : RecordingStatus_NoRecord;
}

bool CLiveView::GetCameraEventText(int serverKey, int cameraKey, QvString& out) {
  CCritSecLock lock(m_eventTexts.lock);
  // Cleared before the search, so that on false the caller holds an empty text and not that of an
  // earlier camera.
  out.clear();
  auto it = m_eventTexts.values.find(serverKey);
  if (it == m_eventTexts.values.end()) return false;
  auto cam = it->second.find(cameraKey);
  if (cam == it->second.end()) return false;
  out = cam->second;
  return true;
}

QvString CLiveView::GetCameraEvent60Text(int serverKey, int cameraKey) {
  CCritSecLock lock(m_type60Texts.lock);
  auto it = m_type60Texts.values.find(serverKey);
  if (it == m_type60Texts.values.end()) return QvString();
  auto cam = it->second.find(cameraKey);
  return cam != it->second.end() ? cam->second : QvString();
}

void CLiveView::RemoveCameraState(int serverKey, int cameraKey) {
  // The three table locks are taken one after another, not nested, so no lock order arises; a
  // reader in between may find one table cleared and the next not yet.
  Erase(m_recordingStates, serverKey, cameraKey);
  Erase(m_type60Texts, serverKey, cameraKey);
  Erase(m_eventTexts, serverKey, cameraKey);
}

// ---------------------------------------------------------- frame delivery

void CLiveView::OnVideoFrameProc(int channel, BYTE* picture, int width, int height, void* engine) {
  // The user pointer is the engine that OpenChannel passed to SetCallBack; the other two callbacks
  // rely on it in the same way.
  static_cast<CLiveView*>(engine)->OnVideoFrame(channel, picture, width, height);
}

void CLiveView::OnAudioFrameProc(int channel, BYTE* pcm, int length, int channels, int bits, int rate, void* engine) {
  static_cast<CLiveView*>(engine)->OnAudioFrame(channel, pcm, length, channels, bits, rate);
}

void CLiveView::OnVideoPictureProc(int channel, const clientkit::CDecodedPicture& picture, void* engine) {
  static_cast<CLiveView*>(engine)->OnVideoPicture(channel, picture);
}

void CLiveView::OnVideoPicture(int channel, const clientkit::CDecodedPicture& picture) {
  // The picture is counted before the preview is looked at, so the counts go on without one; an
  // invalid channel ends here.
  if (!CountPicture(channel)) return;
  if (m_pPreview != nullptr) m_pPreview->PutVideoPicture(channel, picture);
}

void CLiveView::OnVideoFrame(int channel, BYTE* picture, int width, int height) {
  if (!CountPicture(channel)) return;
  // The decoders deliver YV12 (luma, Cr, Cb); the preview keeps luma, Cb, Cr.
  if (m_pPreview != nullptr) m_pPreview->PutVideoFrame(channel, picture, width, height, 1);
}

bool CLiveView::CountPicture(int channel) {
  if (!ValidChannel(channel)) return false;
  LivePictureCounts& c = m_counts[channel];
  const DWORD now = clientkit::GetTickCount();
  // The first picture has no predecessor and only leaves its time stamp; the gaps are measured
  // from the second one on.
  if (c.frameCount.load() > 0) {
    // A mean of the gaps: a stall's gap stretches the wait only for the
    // next second or so of pictures, a camera that slows down is followed.
    const DWORD gap = std::min<DWORD>(now - c.lastPictureMs.load(), 60000), mean = c.pictureGapMs.load();
    // The first gap is taken as it is, the later ones with a weight of one eighth. A mean of 40
    // and a stall of 1000 give (280 + 1000) / 8 = 160, and the next gap of 40 brings it to 145.
    // Gaps are capped at 60000 ms, which bounds the mean as well.
    c.pictureGapMs = mean == 0 ? gap : (mean * 7 + gap) / 8;
  }
  // The time is stored before the count goes up, so that IsPictureOverdue, on seeing a count above
  // 0, finds a stamp to go with it.
  c.lastPictureMs = now;
  ++c.frameCount;
  return true;
}

void CLiveView::OnAudioFrame(int channel, BYTE* pcm, int length, int channels, int bits, int rate) {
  // Sound is counted for every valid channel, heard or not; only the selected channel gets past
  // the next line to the preview.
  if (ValidChannel(channel)) ++m_counts[channel].audioFrames;
  if (channel != m_nAudioChannel.load() || m_pPreview == nullptr) return;
  const DWORD now = clientkit::timeGetTime();
  int reset = 0;
  // While sound plays, the device is reset once more than 20000 ms have passed since the last
  // reset: a difference of 20000 does not yet do it, 20001 does. The stamp is renewed at once, so
  // the frames that follow pass 0.
  if (now - m_dwLastSoundReset.load() > kSoundResetMs) {
    reset = 1;
    m_dwLastSoundReset = now;
  }
  m_pPreview->PlayAudio(pcm, length, channels, bits, rate, reset);
}

}  // namespace vistel
