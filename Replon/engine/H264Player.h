// CH264Player: the playback engine behind every playback view. One engine
// thread keeps one playback clock for up to 16 channels (CPlayChannel, each
// a data source feeding a decoder), ticks it and then runs the commands
// callers have queued, in arrival order; the selected channel's audio goes
// to the engine's own sound thread. Public operations run on the caller's
// thread: they store a value or two, post a command and, for a few, wait
// until the engine thread has done it.
//
// The tick: playing forward, it comes when the clock reaches the next
// decoded picture of a shown channel (NextPictureInMs); otherwise on steps
// of kTickMs while there is work (TickWanted), and none at all while
// stopped or paused with nothing coming in for kBusyMs: the thread sleeps
// until a command, a picture or a redraw wakes it. A tick ends in at most
// one display turn of its output (PlayerOutput.h), however much it showed.
//
// Time: the clock reads timeGetTime (the clock seam, base/QvClock.h), so a
// test moves time; a test may also leave the thread unstarted and call
// OnTick and RunCommands itself.
//
// Threads: the public operations run on the caller's (the window's)
// thread; OnTick, RunCommands and every command handler on the engine
// thread (a test's own, while it is not started); OnFrame on each
// open channel's decoder thread; the sound thread only takes posted messages.
// Locks: each channel's decoded list has its lock (PlayChannel.h), the
// audio list its own, always taken after a channel's; m_infoLock,
// m_posLock, m_callbackLock and m_showHookLock guard the members listed
// under them (the last taken by the engine thread around the show hook); the
// picture filters and the fast search keep their own (PictureFilters.h,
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

class CH264Player : public clientkit::CQvThread {
 public:
  // Builds the decoder for a stream tag (null for tags without one).
  typedef std::function<std::unique_ptr<clientkit::CAVDecoder>(int channel, const std::string& tag)> DecoderFactory;
  // Sees each picture just before it is drawn (after filters), on the
  // engine thread.
  typedef std::function<void(int channel, const BYTE* picture, int width, int height, int32_t time)> ShowHook;

  CH264Player();
  ~CH264Player() override;

  // ---- life and windows
  void Start();
  // Request 0 to the engine thread, then up to 10 s for it to end; a
  // thread that does not end is logged and left (never killed): it ends at
  // its next pass, Start starts no second thread beside it, and destroying
  // the engine waits for it.
  void StopThread();
  bool IsRunning() const { return m_bThreadRunning.load(); }
  // Video window (1124, 1125) and notification window (1126-1129).
  void SetWindows(clientkit::HWND video, clientkit::HWND notify);
  // Command 15: the renderer draws into window; waits.
  BOOL AttachWindow(clientkit::IRenderWindow* window, clientkit::HWND video, clientkit::HWND notify);
  void Repaint();
  // Command 23: the renderer's device-lost call gets the overlay's context.
  void UpdateRenderer();
  // Appends a raw command (the control's commands 9, 12 and 21).
  void Post(int type, intptr_t param1, intptr_t param2) { m_msgQueue.Post(type, param1, param2, false); }
  // The monitor the renderer is made on (command 15).
  void SetDisplayDevice(int index) { m_nMonitor = index; }
  typedef CPictureFilters::OsdCallback OsdCallback;
  // (camera number, 24-bit bottom-up pixels, width, height, camera name,
  // picture time, stamp flags, context): the export's stamp.
  typedef void (*StampCallback)(int camera, BYTE* pixels, int width, int height, const char* cameraName,
                                const clientkit::CDateTime& time, int stamp1, int stamp2, void* context);
  // The OSD routine of the picture filters (PictureFilters.h).
  void SetOsdCallback(OsdCallback routine, void* context, bool drawsOnPicture = true);
  void SetStampCallback(StampCallback routine, void* context);
  // Stopped or paused this long with nothing coming in, the engine sleeps
  // until a command, a picture or a redraw wakes it.
  static constexpr DWORD kBusyMs = 2000;
  // Playing forward, the ms of the clock seam until the clock reaches the
  // time of the next decoded picture of a shown channel; -1 when none waits
  // or the engine does not play forward. The engine thread's next tick
  // comes then, so a picture is not held for a tick that came just before
  // it (its stamps, taken on arrival, are uneven).
  int NextPictureInMs();
  // Called on the engine thread before every tick it runs; set before Start.
  void SetTickHook(std::function<void()> h) { m_tickHook = std::move(h); }
  void SetVerticalSync(int value) { m_nVSync = value; }

  // ---- transport
  void Play(int channel = -1, BOOL forceForward = FALSE);
  void PlayBackward();
  void Pause(int channel = -1);
  void Stop(int channel = -1);
  void StepForward();
  void StepBackward();
  void SkipForward(int ms);
  void SkipBackward(int ms);
  // Sets the clock at once, then positions the channels on the engine
  // thread; waits only until the engine has set the clock.
  void Seek(int ms, BOOL precise);
  void ChangeSpeed(BOOL up);
  void SetSpeed(float speed);
  void SetPlayMode(int mode);
  void SetLayout(int layout);
  void SetAutoSkip(BOOL on);
  void SelectChannel(int channel);
  void SetPostProcess(const int* values, int count);
  void DropAudio(BOOL drop, int channel);
  // Commands 24 and 25; wait. FALSE for channels above 63.
  BOOL EnableFisheye(int channel);
  BOOL IsFisheyeCamera(int channel);
  // The rest of the fisheye operations: channels 0-63, else nothing and 0.
  // Enabled: the channel's de-warper is set up.
  BOOL IsFisheyeEnabled(int channel);
  // Keeps the de-warper's view in the channel's settings, then turns it off.
  void StoreFisheyeView(int channel);
  // Every channel's settings back to the defaults, every de-warper off.
  void ResetFisheye();
  void MoveFisheyeView(int channel, float pan, float tilt, float zoom, int view);
  void SetFisheyeViewType(int channel, int type);
  BOOL GetFisheyeViewType(int channel, int& type);
  void SetFisheyeCameraPosition(int channel, int position);
  BOOL GetFisheyeCameraPosition(int channel, int& position);
  // A mode value kept for the viewer.
  void SetFisheyeMode(int channel, int mode);
  BOOL GetFisheyeMode(int channel, int& mode);
  // The kept lens and view settings back into the channel's de-warper.
  void ApplyFisheyeSettings(int channel);
  // The PTZ view on or off; a reset turns it off and brings the channel's
  // four views back to their start.
  void SetFisheyePtz(int channel, BOOL on);
  BOOL IsFisheyePtz(int channel);
  void ResetFisheyePtz(int channel);
  // The OSD, the post-processing and the fisheye de-warping of the pictures.
  CPictureFilters& Filters() { return m_filters; }

  // ---- zoom and pan of a channel's display slot (-1: the selected
  // channel; nothing for a closed one)
  void ZoomIn(int channel = -1);
  void ZoomOut(int channel = -1);
  void ResetZoom(int channel = -1);
  void BeginPan(int channel = -1);
  // Repaints at once when the engine is not playing.
  void Pan(int dx, int dy, int channel = -1);
  // (x / width, y / height, 1 / factor); FALSE for a closed channel.
  BOOL GetZoomPosition(int channel, float state[3]);
  void SetNoZoom(int channel, BOOL on);
  bool IsChannelZoomed(int channel);
  int GetLayout() { return m_renderer.Layout(); }
  // From StartExport to the end of the export.
  bool IsExporting() const { return m_bExportRunning.load() || m_bExporting.load(); }

  // ---- channels
  // Command 11: the channel's path and files set, open them; waits; TRUE when open.
  BOOL OpenFile(int channel, const std::string& path, BOOL indexFlag);
  // The same for one camera's record files in time order, played as one
  // recording: each file from its start (from its name) after the first's,
  // the channel's length to the last one's end.
  BOOL OpenFiles(int channel, const std::vector<std::string>& paths, BOOL indexFlag);
  void CloseChannel(int channel);
  // Command 9: the two channels exchange their places on screen (channels
  // 0-15; nothing for a channel with itself).
  void SwapChannels(int a, int b);
  // Command 10: one channel per camera of the mask (the first 16), each fed
  // by a remote file source. With the wait flag it waits and answers
  // whether a channel opened; else TRUE at once.
  BOOL OpenPlayback(const PlaybackRequest& request, int animationId = 0);
  // What command 12 opens on channel: the stream URL ("qvsp://host/live#n"),
  // the server's kind and version (the 2.0 requests for "Halvane" 3.2 and
  // later) and the viewer's login session sent with SETUP.
  void SetStreamSource(int channel, const std::string& url, const std::string& serverType, const int version[4],
                       DWORD sessionNo);
  // Command 12: the channel from a live streaming service on port; waits
  // when the engine thread runs. FALSE with GetErrorCode the client's code
  // (606 no stream header, 600 no media connection, else the server's).
  BOOL OpenRemoteChannel(int channel, int port);
  // Command 22: the recorder's POS records of the request, one transaction
  // per camera of each; 1126 (1, 1) when done, (1, 0) when cancelled.
  // Returns at once.
  BOOL OpenPosSearch(const PosSearchRequest& request, int animationId = 0);
  // The last search's records and transactions (read after its 1126).
  std::vector<PosRecordItem> GetPosRecords() const;
  std::vector<PosTransaction> GetPosTransactions() const;
  int GetErrorCode() const { return m_nErrorCode.load(); }
  void SetStreamTimings(const RtspClientTimings& t) { m_streamTimings = t; }

  // ---- server and session (the recorder played back)
  void SetServerInfo(bool remote, const std::string& address, int port);
  bool IsRemote() const;
  std::string GetServerAddress() const;
  int GetServerPort() const;
  // The value handed to each remote source.
  void SetServerMode(int mode) { m_nServerMode = mode; }
  // The login's session, sent with every playback request.
  void SetSessionNo(DWORD no) { m_dwSessionNo = no; }
  void SetUserAccount(const std::string& user, const std::string& password);
  void GetUserAccount(std::string& user, std::string& password) const;
  // The application's local record index, kept for the engine's owner;
  // playback does not consult it.
  void SetRecordDb(CQvDb* db) { m_pRecordDb = db; }
  CQvDb* GetRecordDb() const { return m_pRecordDb; }
  // The engine's open of one channel from a data source (on the engine
  // thread, or before Start): the decoder for the source's tag, opened
  // with its header; the range grows to endMs. FALSE (nothing kept) when
  // the tag has no decoder or the decoder refuses the header.
  BOOL AttachChannel(int channel, std::unique_ptr<C264DataSource> source, int32_t endMs);
  void SetDecoderFactory(DecoderFactory f) { m_decoderFactory = std::move(f); }
  // Any thread, the engine's running or not: once it returns the old hook
  // is neither running nor called again, so it may capture the caller's
  // locals.
  void SetShowHook(ShowHook h);
  static std::unique_ptr<clientkit::CAVDecoder> CreateDecoder(int channel, const std::string& tag);
  // The decoder owner value of a channel (channel 0 travels as 16).
  static void* ChannelOwner(int channel) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(channel == 0 ? 16 : channel));
  }

  // ---- getters
  // REQUIRES: ch is 0-15. The channel's own state, to read (PlayChannel.h:
  // which thread may read what); the engine's operations say what it plays.
  const CPlayChannel& Channel(int ch) const { return *m_pChannel[ch]; }
  bool IsChannelOpen(int ch) const;
  // Channels 0-15, else null.
  const ChannelSlot* GetChannelSlot(int ch) const;
  int GetDisplaySlot(int ch) const;
  clientkit::CDateTime GetBeginDateTime() const;
  clientkit::CDateTime GetEndDateTime() const;
  // The range's begin plus the play time.
  clientkit::CDateTime GetPlayDateTime() const;
  // The camera mask of the last playback request.
  uint64_t GetCameraMask() const;
  void GetCuePoints(int& in, int& out) const;
  // The play time becomes the cue-in (true) or cue-out point.
  void SetCuePoint(bool isIn);
  bool IsFastSearching() const { return m_bFastSearch.load(); }
  int GetOpenChannelCount() const;
  // During a fast search the time of the picture analysed last.
  int GetPlayTime() const { return m_bFastSearch.load() ? m_nSavedTime.load() : m_clock.Time(); }
  int GetEndTime() const { return m_nEndTime.load(); }
  // Of the last playback request: ms from its begin to the end of the
  // newest file the recorder listed (0 when it listed none). The recorder
  // lists closed files only, so this falls short of the end time while the
  // newest minutes are still being written.
  int GetListedEndTime() const { return m_nListedEnd.load(); }
  // Every open channel has played out what it was given (forward).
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
  // What the tick draws into and the display turn shows (null: the
  // renderer again). Set while the engine's thread is not running; output
  // outlives its use.
  void SetOutput(IPlayerOutput* output) { m_output = output ? output : &m_rendererOutput; }
  // Sound-device resets so far (start, seek, selection, the 20 s rule).
  int SoundResets() const { return m_nSoundResets.load(); }
  // Channel seeks so far (each data-source Seek asked).
  int ChannelSeeks() const;
  // Drop-mode changes so far.
  int DropModeChanges() const { return m_nDropModeChanges.load(); }
  // Pictures decoded, drawn, and passed over unseen (older than the clock
  // behind a newer one, or flushed) so far (for the benchmark).
  int DecodedPictures() const { return m_nDecodedPictures.load(); }
  int ShownPictures() const { return m_nShownPictures.load(); }
  int UnseenPictures() const;

  // ---- snapshot and export (PlayerExport.cpp; the export writes through CChannelExport)
  // Command 13: the channel's picture (-1: the selected one) to the file,
  // its format by the extension; an empty name copies it to the clipboard.
  void SaveSnapshot(const std::string& fileName, int channel = -1);
  // Command 14: the cue range of the channel into fileName (".avi" or
  // ".asf"; exportMode 1 stores the recorded frames unchanged in an AVI).
  // codecData: the ASF profile text. Ends with 1127 to the notification
  // window.
  void StartExport(const std::string& fileName, BOOL audio, int channel, const BYTE* codecData, int codecLength,
                   int animationId, int stamp1, int stamp2, int exportMode);
  // The channel's last picture as 24-bit pixels (blue, green, red, rows top
  // down); false when the channel is closed or has shown nothing.
  bool GetFrameBitmap(int channel, std::vector<BYTE>& pixels, int& width, int& height);
  void SetEncoderFactory(VideoEncFactory f) { m_encoderFactory = std::move(f); }
  // The authenticity stamps, applied after an image is saved and after an
  // export's files are closed: (path, extension, time, label) and (path,
  // from, to, label). Unset: files stay unstamped.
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

  // ---- intelligent fast search: the detectors and the analysis are the
  // search's (FastSearch.h), its clock the engine's (PlayerSearch.cpp);
  // pictures are the selected channel's
  CFastSearch& Search() { return m_search; }
  IEventDetector* GetEventDetector(int kind) { return m_search.GetEventDetector(kind); }
  void SelectEventDetector(int kind) { m_search.SelectEventDetector(kind); }
  void ConfigureEventDetector(const int* values, int count) { m_search.ConfigureEventDetector(values, count); }
  int GetDetectorParameters(int* values) { return m_search.GetDetectorParameters(values); }
  void SetStopOnEvent(BOOL on) { m_search.SetStopOnEvent(on); }
  typedef CFastSearch::ResultList ResultList;
  void SetResultList(ResultList list) { m_search.SetResultList(std::move(list)); }
  // Also the renderer's search view.
  void SetSearchPictureSize(int width, int height);
  void GetSearchPictureSize(int& width, int& height) const { m_search.GetSearchPictureSize(width, height); }
  BOOL SetDetectionRect(const DetectRect& rect);
  void GetDetectionRect(DetectRect& rect);
  // rects are converted in place to picture coordinates.
  void SetDetectionRegions(int kind, DetectRect* rects, int count);
  int GetDetectionRegions(int kind, std::vector<DetectRect>& rects);
  void StartFastSearch();
  void StopFastSearch();

  // ---- the engine thread's steps (public for tests that leave the thread
  // unstarted and drive time themselves)
  void OnTick();
  // Runs every queued command; returns how many ran.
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
  CQvMsgQueue m_msgQueue;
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
  clientkit::CDateTime m_tBegin, m_tEnd;
  PlaybackRequest m_lastRequest;
  bool m_bRemote = false;
  std::string m_strServer;
  int m_nPlaybackPort = 5160;
  std::string m_strUser, m_strPassword;
  CQvDb* m_pRecordDb = nullptr;
  std::atomic<DWORD> m_dwSessionNo{0};
  std::atomic<int> m_nServerMode{0};
  std::atomic<int> m_nAnimationId{0};
  std::atomic<int32_t> m_nEndTime{0};
  std::atomic<int32_t> m_nListedEnd{0};
  std::atomic<int32_t> m_nCueIn{-1}, m_nCueOut{-1};
  // m_posLock guards the POS search's copies and results.
  mutable clientkit::CCriticalSection m_posLock;
  PosSearchRequest m_lastPosRequest;
  std::vector<PosRecordItem> m_posRecords;
  std::vector<PosTransaction> m_posTransactions;

  // channels
  // Made with the engine, never replaced (their threads and locks: PlayChannel.h).
  std::unique_ptr<CPlayChannel> m_pChannel[kPlayerChannels];
  RtspClientTimings m_streamTimings;
  FrameList m_audio;
  DecoderFactory m_decoderFactory;
  clientkit::CCriticalSection m_showHookLock;
  ShowHook m_showHook;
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
  StampCallback m_pfnStamp = nullptr;
  void* m_pStampContext = nullptr;
  std::atomic<bool> m_bExporting{false};

  // snapshot and export (names and codec data guarded by m_callbackLock)
  VideoEncFactory m_encoderFactory;
  ImageStamper m_imageStamper;
  VideoStamper m_videoStamper;
  std::string m_strSnapshotName, m_strExportName;
  std::string m_strExportEnded;  // engine thread: the name 1127 carries
  std::vector<BYTE> m_exportCodec;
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
