// CPlayEngine: the playback engine inside CH264Player (H264Player.h, whose
// operations it runs and which says what each does): the engine thread,
// the playback clock (CPlayClock), the tick and the loop over the
// kPlayerChannels channels (CPlayChannel), made with the engine and never
// replaced. The commands come from the face's queue, which outlives it.
//
// Threads: the operations the face hands on run on the caller's (the
// window's) thread: they store values (atomics, the locked fields, what a
// channel's next open takes), read the same, post on the queue and, for a
// few, wait on m_hDoneEvent until the engine thread has run the command;
// AttachChannel runs on the engine thread or before Start. ThreadProc,
// OnTick, RunCommands and every command handler (OnCmd*) run on the
// engine thread (a test's own, while it is not started), and so do the
// tick's steps; the fields marked "engine thread" are its alone. OnFrame
// and OnPicture run on each open channel's decoder thread and touch only
// the channel, the atomics, the audio list and the wake event; the sound
// thread only takes posted messages. An atomic field is written where its
// operation says and read anywhere. The plain fields a caller sets (the
// factories, hooks, stampers, stream timings, vertical sync, export size
// limit, the window to attach) are set before Start, or before the command
// that reads them is posted: the queue's lock hands them over.
// Locks (checked where marked): each channel's decoded list has its lock
// (PlayChannel.h); the audio list (m_audio) its own, always taken after a
// channel's; m_infoLock guards the range, the last request and the server
// values; m_posLock the POS search's copies and results; m_callbackLock
// the stamp callback and the export's names and codec data; m_showHookLock
// the show hook, taken by the engine thread around its call. The picture
// filters and the fast search keep their own (PictureFilters.h,
// FastSearch.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Replon/engine/ChannelExport.h"
#include "Replon/engine/FastSearch.h"
#include "Replon/engine/PictureFilters.h"
#include "Replon/engine/PictureReader.h"
#include "Replon/engine/PlayChannel.h"
#include "Replon/engine/PlayClock.h"
#include "Replon/engine/PlayerCommands.h"
#include "Replon/engine/PlayerOutput.h"
#include "Replon/engine/PlayerRecords.h"
#include "Replon/engine/PlaySound.h"
#include "Replon/engine/QvMsgQueue.h"
#include "Replon/engine/RendererOutput.h"
#include "Replon/engine/ShellProgressDialog.h"
#include "Replon/engine/VideoEnc.h"
#include "Replon/net/DataSource.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/net/RTSPClient.h"
#include "Replon/render/D3DSystem2.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "clientkit/codec/AVDecoder.h"
#include "clientkit/codec/Swscale.h"
#include "clientkit/net/QvThread.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/platform/WinTypes.h"
#include "clientkit/res/DateTime.h"

namespace replon {

class CQvDb;

class CPlayEngine : public clientkit::CQvThread {
 public:
  typedef std::function<std::unique_ptr<clientkit::CAVDecoder>(int channel, const std::string& tag)> DecoderFactory;
  typedef std::function<void(int channel, const BYTE* picture, int width, int height, int32_t time)> ShowHook;

  // commands: the face's queue, which outlives the engine; what is posted
  // there runs on the engine thread (RunCommands).
  explicit CPlayEngine(CQvMsgQueue& commands);
  ~CPlayEngine() override;

  // The operations CH264Player hands on, under its names (what each does:
  // H264Player.h); on the caller's thread, but for the engine thread's
  // steps at the end.

  // ---- life and windows
  void Start();
  void StopThread();
  bool IsRunning() const { return m_bThreadRunning.load(); }
  void SetWindows(clientkit::HWND video, clientkit::HWND notify);
  BOOL AttachWindow(clientkit::IRenderWindow* window, clientkit::HWND video, clientkit::HWND notify);
  void Repaint();
  void UpdateRenderer();
  void SetDisplayDevice(int index) { m_nMonitor = index; }
  typedef CPictureFilters::OsdCallback OsdCallback;
  typedef void (*StampCallback)(int camera, BYTE* pixels, int width, int height, const char* cameraName,
                                const clientkit::CDateTime& time, int stamp1, int stamp2, void* context);
  void SetOsdCallback(OsdCallback routine, void* context, bool drawsOnPicture = true);
  void SetStampCallback(StampCallback routine, void* context);
  static constexpr DWORD kBusyMs = 2000;
  int NextPictureInMs();
  void SetTickHook(std::function<void()> h) { m_tickHook = std::move(h); }
  void SetVerticalSync(int value) { m_nVSync = value; }

  // ---- transport
  void Play(int channel = -1, BOOL forceForward = FALSE);
  void PlayBackward();
  void Pause(int channel = -1);
  void Stop(int channel = -1);
  void Seek(int ms, BOOL precise);
  void ChangeSpeed(BOOL up);
  void SetSpeed(float speed);
  void SetPlayMode(int mode);
  void SetAutoSkip(BOOL on);
  void SelectChannel(int channel);
  void SetPostProcess(const int* values, int count);
  BOOL EnableFisheye(int channel);
  BOOL IsFisheyeCamera(int channel);
  BOOL IsFisheyeEnabled(int channel);
  void StoreFisheyeView(int channel);
  void ResetFisheye();
  void MoveFisheyeView(int channel, float pan, float tilt, float zoom, int view);
  void SetFisheyeViewType(int channel, int type);
  BOOL GetFisheyeViewType(int channel, int& type);
  void SetFisheyeCameraPosition(int channel, int position);
  BOOL GetFisheyeCameraPosition(int channel, int& position);
  void SetFisheyeMode(int channel, int mode);
  BOOL GetFisheyeMode(int channel, int& mode);
  void ApplyFisheyeSettings(int channel);
  void SetFisheyePtz(int channel, BOOL on);
  BOOL IsFisheyePtz(int channel);
  void ResetFisheyePtz(int channel);
  CPictureFilters& Filters() { return m_filters; }

  // ---- zoom and pan of a channel's display slot
  void ZoomIn(int channel = -1);
  void ZoomOut(int channel = -1);
  void ResetZoom(int channel = -1);
  void BeginPan(int channel = -1);
  void Pan(int dx, int dy, int channel = -1);
  BOOL GetZoomPosition(int channel, float state[3]);
  void SetNoZoom(int channel, BOOL on);
  bool IsChannelZoomed(int channel);
  int GetLayout() { return m_renderer.Layout(); }
  bool IsExporting() const { return m_bExportRunning.load() || m_bExporting.load(); }

  // ---- channels
  BOOL OpenFile(int channel, const std::string& path, BOOL indexFlag);
  BOOL OpenFiles(int channel, const std::vector<std::string>& paths, BOOL indexFlag);
  void SwapChannels(int a, int b);
  BOOL OpenPlayback(const PlaybackRequest& request, int animationId = 0);
  void SetStreamSource(int channel, const std::string& url, const std::string& serverType, const int version[4],
                       DWORD sessionNo);
  BOOL OpenRemoteChannel(int channel, int port);
  BOOL OpenPosSearch(const PosSearchRequest& request, int animationId = 0);
  std::vector<PosRecordItem> GetPosRecords() const;
  std::vector<PosTransaction> GetPosTransactions() const;
  int GetErrorCode() const { return m_nErrorCode.load(); }
  void SetStreamTimings(const RtspClientTimings& t) { m_streamTimings = t; }

  // ---- server and session
  void SetServerInfo(bool remote, const std::string& address, int port);
  bool IsRemote() const;
  std::string GetServerAddress() const;
  int GetServerPort() const;
  void SetServerMode(int mode) { m_nServerMode = mode; }
  void SetSessionNo(DWORD no) { m_dwSessionNo = no; }
  void SetUserAccount(const std::string& user, const std::string& password);
  void GetUserAccount(std::string& user, std::string& password) const;
  void SetRecordDb(CQvDb* db) { m_pRecordDb = db; }
  CQvDb* GetRecordDb() const { return m_pRecordDb; }
  BOOL AttachChannel(int channel, std::unique_ptr<C264DataSource> source, int32_t endMs);
  void SetDecoderFactory(DecoderFactory f) { m_decoderFactory = std::move(f); }
  void SetShowHook(ShowHook h);
  static std::unique_ptr<clientkit::CAVDecoder> CreateDecoder(int channel, const std::string& tag);
  static void* ChannelOwner(int channel) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(channel == 0 ? 16 : channel));
  }

  // ---- getters
  const CPlayChannel& Channel(int ch) const { return *m_pChannel[ch]; }
  bool IsChannelOpen(int ch) const;
  const ChannelSlot* GetChannelSlot(int ch) const;
  int GetDisplaySlot(int ch) const;
  clientkit::CDateTime GetBeginDateTime() const;
  clientkit::CDateTime GetEndDateTime() const;
  clientkit::CDateTime GetPlayDateTime() const;
  uint64_t GetCameraMask() const;
  void GetCuePoints(int& in, int& out) const;
  void SetCuePoint(bool isIn);
  bool IsFastSearching() const { return m_bFastSearch.load(); }
  int GetOpenChannelCount() const;
  int GetPlayTime() const { return m_bFastSearch.load() ? m_nSavedTime.load() : m_clock.Time(); }
  int GetEndTime() const { return m_nEndTime.load(); }
  int GetListedEndTime() const { return m_nListedEnd.load(); }
  bool IsAtDataEnd() const;
  int GetPlayState() const { return m_nPlayState.load(); }
  int GetEngineState() const { return m_nEngineState.load(); }
  int GetPlayMode() const { return m_nPlayMode.load(); }
  float GetSpeed() const { return m_fSpeed.load(); }
  bool IsReverse() const { return m_bReverse.load(); }
  int GetSelectedChannel() const { return m_nSelChannel.load(); }
  int GetDropMode() const { return m_nDropMode.load(); }
  bool IsWaiting(int ch) const;
  int GetVideoWidth(int ch) const;
  int GetVideoHeight(int ch) const;
  CD3DSystem2& Renderer() { return m_renderer; }
  void SetOutput(IPlayerOutput* output) { m_output = output ? output : &m_rendererOutput; }
  int SoundResets() const { return m_nSoundResets.load(); }
  int ChannelSeeks() const;
  int DropModeChanges() const { return m_nDropModeChanges.load(); }
  int DecodedPictures() const { return m_nDecodedPictures.load(); }
  int ShownPictures() const { return m_nShownPictures.load(); }
  int UnseenPictures() const;

  // ---- snapshot and export
  void SaveSnapshot(const std::string& fileName, int channel = -1);
  void StartExport(const std::string& fileName, BOOL audio, int channel, const BYTE* codecData, int codecLength,
                   int animationId, int stamp1, int stamp2, int exportMode);
  bool GetFrameBitmap(int channel, std::vector<BYTE>& pixels, int& width, int& height);
  void SetEncoderFactory(VideoEncFactory f) { m_encoderFactory = std::move(f); }
  typedef std::function<bool(const std::string&, const std::string&, const clientkit::CDateTime&, const std::string&)>
      ImageStamper;
  typedef std::function<bool(const std::string&, const clientkit::CDateTime&, const clientkit::CDateTime&,
                             const std::string&)>
      VideoStamper;
  void SetStampers(ImageStamper image, VideoStamper video) {
    m_imageStamper = std::move(image);
    m_videoStamper = std::move(video);
  }
  void SetExportSizeLimit(uint64_t bytes) { m_nExportSizeLimit = bytes; }

  // ---- intelligent fast search
  CFastSearch& Search() { return m_search; }
  IEventDetector* GetEventDetector(int kind) { return m_search.GetEventDetector(kind); }
  void SelectEventDetector(int kind) { m_search.SelectEventDetector(kind); }
  void ConfigureEventDetector(const int* values, int count) { m_search.ConfigureEventDetector(values, count); }
  int GetDetectorParameters(int* values) { return m_search.GetDetectorParameters(values); }
  void SetStopOnEvent(BOOL on) { m_search.SetStopOnEvent(on); }
  typedef CFastSearch::ResultList ResultList;
  void SetResultList(ResultList list) { m_search.SetResultList(std::move(list)); }
  void SetSearchPictureSize(int width, int height);
  void GetSearchPictureSize(int& width, int& height) const { m_search.GetSearchPictureSize(width, height); }
  BOOL SetDetectionRect(const DetectRect& rect);
  void GetDetectionRect(DetectRect& rect);
  void SetDetectionRegions(int kind, DetectRect* rects, int count);
  int GetDetectionRegions(int kind, std::vector<DetectRect>& rects);
  void StartFastSearch();
  void StopFastSearch();

  // ---- the engine thread's steps
  void OnTick();
  int RunCommands();

 protected:
  DWORD ThreadProc() override;

 private:
  void Execute(const QV_THREAD_MESSAGE& m);
  // Frees the records of commands left queued when the engine goes.
  void DiscardCommands();
  BOOL FisheyeCommand(int type, int channel);
  // The open channel meant by channel (-1: the selected one), or -1.
  int ZoomChannel(int channel) const;
  void Done(int result);
  void PostToVideo(UINT msg, clientkit::WPARAM w, clientkit::LPARAM l);
  void PostToNotify(UINT msg, clientkit::WPARAM w, clientkit::LPARAM l);

  // clock and tick
  DWORD Now() const;
  void UpdateClock();
  void SetClock(int ms);
  void ResetClock();
  void AdvanceClock(int ms);
  void RetreatClock(int ms);
  int FrameInterval() const;
  // What a channel is told of the engine's state now (clock, range end,
  // showFrom, drop mode, fast search, the notification window).
  CPlayChannel::TickView View() const;
  // The display turn, taken once at the end of each tick. DisplayChanged
  // asks it: for the tick's end when a tick runs, at once otherwise.
  void DisplayChanged();
  void DisplayTurn();
  // The steps of OnTick, in its order.
  void TickSteps();
  // Paused: the picture a seek or a step reached, once.
  void ShowPausedPreview();
  // Paused with nothing on screen yet: each shown channel fed on
  // (CPlayChannel::FeedToFirstPicture).
  void FeedToFirstPictures();
  void PlayDueAudio(int32_t clock);
  // Forward: up to (int)speed + 1 pictures into each shown channel's
  // decoder while it holds fewer than the buffer limit.
  void FeedDecoders();
  // Each shown channel's picture due by the clock (CPlayChannel::ShowDue),
  // then the present, and the end of play once every shown channel has
  // ended.
  void ShowDuePictures(int32_t clock, bool reverse, bool redraw);
  // The picture through the filters and the show hook to the output, as
  // its bytes or, when no step changes it, as the decoder's frame itself.
  void ShowFrame(int ch, const FrameRecord& frame);
  // The channel's next picture lies at next, after the clock: a gap beyond
  // the threshold is skipped (one channel, auto skip) or told.
  void CheckGap(int ch, int32_t next);
  void ResetSound();
  // Every decoder's frames (context: the engine): into the channel
  // (CPlayChannel::OnFrame) with what it needs of the engine's state; a
  // picture wakes a sleeping engine.
  static void OnFrame(void* owner, BYTE* data, int size, clientkit::AVFrameInfo* info, int channels, int sampleRate,
                      void* context);
  // The same for pictures handed over as the decoder's frame.
  static void OnPicture(void* owner, const clientkit::CDecodedPicture& picture, clientkit::AVFrameInfo* info,
                        void* context);
  void PictureIn();
  // The channel's decoder for tag (the factory's when set), its pictures
  // handed over as frames to OnPicture.
  std::unique_ptr<clientkit::CAVDecoder> MakeDecoder(int ch, const std::string& tag);

  // transport
  // The channel's pictures, packets and held frame dropped, and the audio
  // list emptied (CPlayChannel::Flush).
  void FlushChannel(int ch) { m_pChannel[ch]->Flush(m_audio); }
  // The channel sought to time with the tick's view (CPlayChannel::Seek).
  void SeekChannel(int ch, int time, bool precise, bool switchMode) {
    m_pChannel[ch]->Seek(time, precise, switchMode, View(), m_nShowFrom);
  }
  // Decoded afresh from time: the decoder flushed, the channel flushed,
  // then sought. What a channel's end-of-data flag and its packet sink
  // should be during the seek, the caller sets first.
  void RestartChannel(int ch, int time, bool precise, bool switchMode) {
    m_pChannel[ch]->FlushDecoder();
    FlushChannel(ch);
    SeekChannel(ch, time, precise, switchMode);
  }
  void SetDropMode(int mode);
  void AdaptDropMode(int ch);
  void LowerDropModeWhenCalm();
  // Every open channel emptied and decoded again from time, precisely
  // (switchMode: with the drop mode's thinning), for play turned around.
  void TurnAround(int time, bool switchMode);
  // Backward play turned forward at the clock; pictures from it on show.
  void TurnForward();
  void OnCmdPlay(int ch);
  void OnCmdPause(int ch);
  void OnCmdStop(int ch);
  void OnCmdPlayBackward();
  void OnCmdStepForward(int jump);
  void OnCmdStepBackward(int jump);
  // The channel a one-frame step goes by: the selected one when open,
  // else the first open one; -1 for none.
  int StepChannel() const;
  void OnCmdSeek(bool precise, int time);
  // Forward play ran out of data: a recorder's range that reaches into the
  // minutes still being written asks the recorder's listing again and plays
  // on into what closed since, or holds at the last picture; anything else
  // stops.
  void OnPlayedOut();
  // While held: the listing asked again when due; play goes on when it
  // holds more.
  void RelistWhileHeld();
  // A recorder's range whose end lies in the newest minutes and whose
  // listing fell short of it.
  bool ReachesUnlisted() const;
  // Each open channel listed again from the clock on; true when any of
  // them now holds more than before (it plays on from there).
  bool RelistRange();
  void OnCmdSetOption(int kind, intptr_t value);
  void OnCmdDropAudio(bool drop, int ch);
  void OnCmdCloseChannel(int ch);
  void OnCmdSwapChannels(int a, int b);
  void OnCmdOpenFile(int ch, int indexFlag);
  void OnCmdOpenPlayback(PlaybackRequest* request);
  void OnCmdOpenRemoteChannel(int ch, int port);
  void OnCmdOpenPosSearch(PosSearchRequest* request);

  // snapshot and export
  int OnCmdSnapshot(int ch);
  void OnCmdExport(int ch, int flags);
  // The begin and end times of a file opened by name, from a record file's
  // name; left as they are for any other name.
  void TakeRecordedTime(const std::string& path, int32_t lengthMs);
  void ExportLog(int kind, int ch, int audio, int stamp1, int stamp2);

  // fast search
  void OnCmdFastSearch(bool on);

  // thread and commands
  // Whether the next step's tick has work: playing, a redraw, a fast search
  // or an export, or a command, a start or a picture within kBusyMs.
  bool TickWanted(DWORD now) const;
  // A redraw asked from another thread: the sleeping engine wakes for it.
  void AskRedraw();
  CQvEvent m_hTimerEvent{FALSE};           // a command was posted, a picture or a redraw came
  std::atomic<DWORD> m_dwLastActivity{0};  // Now() of the last command, start or picture
  std::atomic<bool> m_bAsleep{false};      // the thread waits without a step due
  CQvEvent m_hDoneEvent{FALSE};
  std::atomic<int> m_nResult{0};
  std::atomic<int> m_nErrorCode{0};
  CQvMsgQueue& m_msgQueue;  // the face's
  std::atomic<bool> m_bSeekWaiting{false};
  std::atomic<bool> m_bThreadRunning{false};
  std::atomic<bool> m_bStopRequested{false};
  // From Start until the engine thread leaves its loop, also after
  // StopThread left it running.
  std::atomic<bool> m_bThreadAlive{false};

  // play state
  std::atomic<PlayState> m_nEngineState{kStateStopped};
  std::atomic<PlayState> m_nPlayState{kStateStopped};
  std::atomic<int> m_nPlayMode{kModeBrowse};  // a PlayMode, or what the control set
  std::atomic<float> m_fSpeed{1.0f};
  std::atomic<bool> m_bReverse{false};
  std::atomic<bool> m_bAutoSkip{true};
  std::atomic<int> m_nSelChannel{0};
  bool m_bSkipped = false;
  // Engine thread: a shown channel is still reading through pictures
  // stamped alike that are due (CPlayChannel::InBurst); the clock stands
  // until they are read, the newest shown on each tick.
  bool m_bBurstHold = false;
  std::atomic<int> m_nDropMode{0};
  // engine thread: the drop mode's way back down
  DWORD m_dwLagSmallSince = 0;
  // Held at the last picture of a range still being recorded: the tick asks
  // the recorder's listing again every kHoldRelistMs and plays on into what
  // closed since. Any transport or opening command ends the hold.
  static constexpr DWORD kHoldRelistMs = 3000;
  bool m_bHolding = false;
  DWORD m_dwHoldAsked = 0;
  int m_nKeyFrameReturns = 0;
  bool m_bLeftKeyFrames = false;
  std::atomic<bool> m_bFastSearch{false};

  // clock
  CPlayClock m_clock;
  std::atomic<bool> m_bRedraw{false};
  int32_t m_nShowFrom = 0;
  // Engine thread: the channel whose next tick shows one picture only, the
  // one a step reached, though others are stamped alike.
  int m_nStepShows = -1;
  std::atomic<int32_t> m_nSavedTime{0};
  DWORD m_dwLastSoundReset = 0;

  // range
  // m_infoLock guards the range, the last request and the server values.
  mutable clientkit::CCriticalSection m_infoLock;
  clientkit::CDateTime m_tBegin GUARDED_BY(m_infoLock), m_tEnd GUARDED_BY(m_infoLock);
  PlaybackRequest m_lastRequest GUARDED_BY(m_infoLock);
  bool m_bRemote GUARDED_BY(m_infoLock) = false;
  std::string m_strServer GUARDED_BY(m_infoLock);
  int m_nPlaybackPort GUARDED_BY(m_infoLock) = 5160;
  std::string m_strUser GUARDED_BY(m_infoLock), m_strPassword GUARDED_BY(m_infoLock);
  CQvDb* m_pRecordDb = nullptr;
  std::atomic<DWORD> m_dwSessionNo{0};
  std::atomic<int> m_nServerMode{0};
  std::atomic<int> m_nAnimationId{0};
  std::atomic<int32_t> m_nEndTime{0};
  std::atomic<int32_t> m_nListedEnd{0};
  std::atomic<int32_t> m_nCueIn{-1}, m_nCueOut{-1};
  // m_posLock guards the POS search's copies and results.
  mutable clientkit::CCriticalSection m_posLock;
  PosSearchRequest m_lastPosRequest GUARDED_BY(m_posLock);
  std::vector<PosRecordItem> m_posRecords GUARDED_BY(m_posLock);
  std::vector<PosTransaction> m_posTransactions GUARDED_BY(m_posLock);

  // channels
  // Made with the engine, never replaced (their threads and locks: PlayChannel.h).
  std::unique_ptr<CPlayChannel> m_pChannel[kPlayerChannels];
  RtspClientTimings m_streamTimings;
  FrameList m_audio;
  DecoderFactory m_decoderFactory;
  clientkit::CCriticalSection m_showHookLock;
  ShowHook m_showHook GUARDED_BY(m_showHookLock);
  std::vector<BYTE> m_hookBytes;  // engine thread: a frame's planes for the hook
  std::function<void()> m_tickHook;

  // renderer and windows
  CD3DSystem2 m_renderer;
  CRendererOutput m_rendererOutput{m_renderer};
  IPlayerOutput* m_output = &m_rendererOutput;  // engine thread's (SetOutput)
  bool m_bTicking = false;                      // engine thread: inside OnTick
  bool m_bDisplayDue = false;                   // engine thread: a turn asked and not taken
  std::atomic<int> m_nMaxSurfaceWidth{2048};
  std::atomic<int> m_nMonitor{0};
  std::atomic<clientkit::HWND> m_hVideoWnd{0};
  std::atomic<clientkit::HWND> m_hNotifyWnd{0};
  int m_nVSync = 0;
  clientkit::IRenderWindow* m_pAttachWindow = nullptr;

  // sound
  CPlaySound m_sound;
  std::atomic<int> m_nSoundResets{0};

  // the stamp callback (set from the caller's thread, used on the engine's)
  mutable clientkit::CCriticalSection m_callbackLock;
  StampCallback m_pfnStamp GUARDED_BY(m_callbackLock) = nullptr;
  void* m_pStampContext GUARDED_BY(m_callbackLock) = nullptr;
  std::atomic<bool> m_bExporting{false};

  // snapshot and export (names and codec data guarded by m_callbackLock)
  VideoEncFactory m_encoderFactory;
  ImageStamper m_imageStamper;
  VideoStamper m_videoStamper;
  std::string m_strSnapshotName GUARDED_BY(m_callbackLock), m_strExportName GUARDED_BY(m_callbackLock);
  std::string m_strExportEnded;  // engine thread: the name 1127 carries
  std::vector<BYTE> m_exportCodec GUARDED_BY(m_callbackLock);
  int m_nExportMode = 0;
  int m_nExportAnimation = 0;
  std::atomic<bool> m_bExportRunning{false};
  uint64_t m_nExportSizeLimit = kExportSizeLimit;

  // fast search: its detectors, zones and results (its own lock)
  CFastSearch m_search;
  // the OSD, the filters and the de-warpers (their own locks)
  CPictureFilters m_filters;

  // Counted for the benchmark (and each channel's own: PlayChannel.h).
  std::atomic<int> m_nDropModeChanges{0};
  std::atomic<int> m_nDecodedPictures{0};
  std::atomic<int> m_nShownPictures{0};
};

}  // namespace replon
