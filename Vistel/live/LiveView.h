// CLiveView: the live engine of one live-view control. It owns up to 128
// live channels (one QVSP live client each), the connection worker that
// opens and closes them, the view managers (one per output) and the
// preview that draws them. Its thread watches the channels for lost
// connections; the viewer learns of them, of first video and of connect
// results by posted messages:
//   2124 (WM_USER+1100, wParam channel): a connection lost or not opened,
//   2125 (WM_USER+1101, wParam channel): first data of a client,
//   1225 (WM_USER+201, wParam channel, lParam 1 opened / 0 not): the
//        result of an asynchronous connect.
// It also keeps the recording states and event texts the recorders push.
//
// Threads: the viewer's UI thread calls the public operations; the engine
// thread polls; the worker opens and closes channels; decoder threads
// deliver frames; a text-session thread calls OnCameraEvent. Lock order:
// the channel lock before the preview's locks; the channel lock is never
// held across a network request or a call into a view manager.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "Vistel/live/ConnWorker.h"
#include "Vistel/live/QvPreview.h"
#include "Vistel/live/ViewMgr.h"
#include "base/QvString_linux.h"
#include "clientkit/net/QVSPLiveClient.h"
#include "clientkit/platform/WinTypes.h"

namespace vistel {

constexpr UINT WM_LIVE_CONNECTION_LOST = clientkit::WM_USER + 1100;  // 2124
constexpr UINT WM_LIVE_VIDEO_ARRIVED = clientkit::WM_USER + 1101;    // 2125
constexpr UINT WM_LIVE_CONNECT_RESULT = clientkit::WM_USER + 201;    // 1225

// Recording states the recorder pushes (event types 500..503).
constexpr int RecordingStatus_NoRecord = 500;
constexpr int RecordingStatus_Recording = 501;
constexpr int RecordingStatus_EventNoRecord = 502;
constexpr int RecordingStatus_MotionNoRecord = 503;

struct LiveChannel {
  int inUse = 0;
  QvString server;
  int port = 5150;
  int width = 0;
  int height = 0;
  BYTE header[128] = {};
  int headerLength = 0;
  int videoAnnounced = 0;
  clientkit::CQVSPLiveClient* client = nullptr;
};

// A channel's counts, written on its decoder thread and read on any
// without the channel lock (the window's thread holds that lock as it
// paints, and a picture must not wait for it).
struct LivePictureCounts {
  std::atomic<int> frameCount{0};
  // When the last picture came (clock seam ms) and the camera's picture
  // interval as measured (0: not yet).
  std::atomic<DWORD> lastPictureMs{0};
  std::atomic<DWORD> pictureGapMs{0};
  std::atomic<unsigned> audioFrames{0};  // decoded sound
};

class CLiveView : public clientkit::CQvThread {
 public:
  CLiveView();
  ~CLiveView() override;

  // --- Life cycle ---
  void Start();
  virtual CQvPreview* Initialize(int count);
  // The display is the render window of output viewIndex; connect results
  // go to resultWindow.
  int SetDisplayWindow(clientkit::IRenderWindow* display, clientkit::HWND resultWindow, int viewIndex, int device);
  void SetNotifyWindow(clientkit::HWND window);
  void KeepSoundDeviceOpen();
  void Uninitialize();

  // --- Channels ---
  int Connect(int userSessionNo, int channel, const char* server, int port, int postResult, int closeArg,
              BYTE enableAudio, BYTE enableVideo);
  int Disconnect(int channel, int reserved);
  // The same two queued for the worker without waiting for it: what the
  // viewer uses, so that a recorder slow to answer never holds its window.
  // A failed open is told as a lost connection (2124).
  void QueueOpen(int userSessionNo, int channel, const char* server, int port, BYTE enableAudio, BYTE enableVideo);
  void QueueClose(int channel);
  int CloseChannel(int channel, int clearPictures, int arg);
  int CloseAllChannels();
  bool SetServerInfo(int channel, const QvString& serverType, const int version[4]);
  bool CompareServerVersion(int channel, const QvString& op, int major, int minor, int revision, int build);
  bool CheckVideoArrived(int channel);
  int GetVideoWidth(int channel);
  int GetVideoHeight(int channel);
  clientkit::CStrmReceiver* GetChannelReceiver(int channel);
  float GetBitrate(int channel);
  // Bytes the channel's receiver has taken in; false when it has none.
  bool GetReceivedBytes(int channel, DWORD& bytes);
  void SetAudioChannel(int channel);
  int GetAudioChannel() const { return m_nAudioChannel.load(); }
  void SetVerticalSync(int on);
  void SetPreviewCallBacks(clientkit::CD3DSystem::DrawCallback draw, void* drawUser,
                           clientkit::CD3DSystem::ResetCallback release, void* releaseUser, int viewIndex);
  int GetSnapshot(int channel, BYTE* buffer, int* width, int* height);
  int GetPaneState(int) { return 0; }
  int PaneFromPoint(int) { return -1; }
  // For the viewer and tests: whether a channel is open, its frames.
  bool IsChannelOpen(int channel);
  int FrameCount(int channel);
  // A channel that played and whose next picture is late: none came for
  // three of its picture intervals (kPictureWaitFloorMs at least). The
  // recorder may take many seconds to find a silent camera lost; the view
  // says so of its own.
  bool IsPictureOverdue(int channel, DWORD nowMs);
  // Sound frames decoded on the channel since it was opened (0: none).
  unsigned AudioFrameCount(int channel);
  // The recorder refused the channel's sound when it was asked for.
  bool IsAudioRefused(int channel);
  static constexpr DWORD kPictureWaitFloorMs = 1500;
  static constexpr DWORD kPictureWaitIntervals = 3;
  bool IsTwoPointZero(int channel);

  // --- Fisheye ---
  int InitImmerVision(int channel);
  int ResetImmerVision(int channel);
  int IsImmerVisionEnabled(int channel);
  int SetImmerVisionMode(int channel, int mode);
  int SetImmerVisionPosition(int channel, float pan, int tilt, int zoom, int fourth, int view);
  int SetImmerVisionViewType(int channel, int type);
  int GetImmerVisionViewType(int channel, int* type);
  int SetImmerVisionCameraPosition(int channel, int position);
  int GetImmerVisionCameraPosition(int channel, int* position);
  int SetImmerVisionViewPosition(int channel, const int values[15]);
  int GetImmerVisionViewPosition(int channel, int values[15]);
  int GetImmerVisionSubView(unsigned channel, int* out);
  int SetImmerVisionSubView(unsigned channel, int value);

  // --- View managers ---
  CViewMgr* GetViewMgr(int n);
  int GetViewCount() const { return static_cast<int>(m_views.size()); }
  int GetLayoutIndex(int n);
  BOOL GetPaneRect(int n, int pane, clientkit::RECT* out);
  BOOL IsPaneZoomed(int n, int pane);
  void ResetCameraZoom(int n, int serverKey, int cameraKey);
  void ZoomInPane(int n, int pane);
  void ZoomOutPane(int n, int pane);
  BOOL GetPaneZoom(int n, int pane, float out[3]);
  void SetLayoutIndex(int n, int index);
  void SetSelectedPane(int n, int pane);
  void MovePane(int n, int from, int to);
  CQvPreview* Preview() { return m_pPreview; }

  // --- Camera tables ---
  static void OnCameraEvent(int eventType, int active, const QvString& text, int serverKey, int cameraKey,
                            CLiveView* engine);
  int GetCameraState(int serverKey, int cameraKey);
  bool GetCameraEventText(int serverKey, int cameraKey, QvString& out);
  QvString GetCameraEvent60Text(int serverKey, int cameraKey);
  void RemoveCameraState(int serverKey, int cameraKey);

  // --- Run by the worker ---
  int OpenChannel(int userSessionNo, int channel, const char* server, int port, int postResult, int closeArg,
                  BYTE enableAudio, BYTE enableVideo);
  void PostConnectResult(int channel, bool opened);
  CConnWorker& Worker() { return m_worker; }

  // --- Frame delivery (decoder threads) ---
  static void OnVideoFrameProc(int channel, BYTE* picture, int width, int height, void* engine);
  // A decoder's picture handed over uncopied (the decoders that can).
  static void OnVideoPictureProc(int channel, const clientkit::CDecodedPicture& picture, void* engine);
  static void OnAudioFrameProc(int channel, BYTE* pcm, int length, int channels, int bits, int rate, void* engine);

 protected:
  DWORD ThreadProc() override;

 private:
  // Posts the lost connections; true while some channel is open.
  bool PollConnections();
  void OnVideoFrame(int channel, BYTE* picture, int width, int height);
  void OnVideoPicture(int channel, const clientkit::CDecodedPicture& picture);
  // The picture counts and gaps of a channel's new picture; false for a
  // channel outside the table.
  bool CountPicture(int channel);
  void OnAudioFrame(int channel, BYTE* pcm, int length, int channels, int bits, int rate);
  // Returns the record's client, to be deleted after the lock is let go:
  // its end joins the stream's reader and decoder threads, and the
  // window's thread reads the channels under that lock as it paints.
  [[nodiscard]] std::unique_ptr<clientkit::CQVSPLiveClient> ClearRecord(int channel) REQUIRES(m_channelLock);
  void Post(UINT msg, int channel);
  static bool ValidChannel(int channel) { return channel >= 0 && channel < kMaxChannels; }

  template <typename V>
  struct CameraTable {
    clientkit::CCriticalSection lock;
    std::map<int, std::map<int, V>> values GUARDED_BY(lock);
  };
  template <typename V>
  static void Erase(CameraTable<V>& t, int serverKey, int cameraKey);

  clientkit::CCriticalSection m_channelLock;
  QvString m_serverTypes[kMaxChannels] GUARDED_BY(m_channelLock);
  int m_serverVersions[kMaxChannels][4] GUARDED_BY(m_channelLock) = {};
  clientkit::HWND m_hNotifyWnd GUARDED_BY(m_channelLock) = 0;
  LiveChannel m_channels[kMaxChannels] GUARDED_BY(m_channelLock);
  LivePictureCounts m_counts[kMaxChannels];
  std::atomic<int> m_nAudioChannel{-1};
  std::atomic<DWORD> m_dwLastSoundReset{0};
  std::atomic<clientkit::HWND> m_hResultWnd{0};
  const int m_nMaxDecoderWait = 3000;
  // The UI thread's alone (the ImmerVision sub views).
  int m_subViews[kMaxChannels];
  // Set by Initialize and SetDisplayWindow on the UI thread before any
  // channel opens; read by the other threads after.
  clientkit::IRenderWindow* m_pDisplayWnd = nullptr;
  CQvPreview* m_pPreview = nullptr;
  std::vector<std::unique_ptr<CViewMgr>> m_views;
  CConnWorker m_worker;
  bool m_bFirstDisplay = true;
  std::atomic<bool> m_bThreadStarted{false};
  CameraTable<QvString> m_eventTexts;
  CameraTable<int> m_recordingStates;
  CameraTable<QvString> m_type60Texts;
};

}  // namespace vistel
