// CH264Player: the playback engine behind every playback view, as its
// callers see it. One engine thread keeps one playback clock for up to 16
// channels (CPlayChannel, each a data source feeding a decoder), ticks it
// and then runs the commands callers have queued, in arrival order; the
// selected channel's audio goes to the engine's own sound thread. The
// clock, the tick and the loop over the channels are CPlayEngine's
// (PlayEngine.h); this face owns the command queue and each operation here
// posts on it or hands on to the engine, which says which thread runs what
// and which lock guards which field.
//
// Public operations run on the caller's thread: they store a value or
// two, post a command and, for a few, wait until the engine thread has
// done it.
//
// The tick: playing forward, it comes when the clock reaches the next
// decoded picture of a shown channel (NextPictureInMs); otherwise on steps
// of kTickMs while there is work, and none at all while stopped or paused
// with nothing coming in for kBusyMs: the thread sleeps until a command, a
// picture or a redraw wakes it. A tick ends in at most one display turn of
// its output (PlayerOutput.h), however much it showed.
//
// Time: the clock reads timeGetTime (the clock seam, base/QvClock.h), so a
// test moves time; a test may also leave the thread unstarted and call
// OnTick and RunCommands itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Replon/engine/PlayEngine.h"
#include "Replon/engine/PlayerCommands.h"
#include "Replon/engine/QvMsgQueue.h"

namespace replon {

class CH264Player {
 public:
  // Builds the decoder for a stream tag (null for tags without one).
  typedef CPlayEngine::DecoderFactory DecoderFactory;
  // Sees each picture just before it is drawn (after filters), on the
  // engine thread.
  typedef CPlayEngine::ShowHook ShowHook;

  // ---- life and windows
  void Start() { m_engine.Start(); }
  // Request 0 to the engine thread, then up to 10 s for it to end; a
  // thread that does not end is logged and left (never killed): it ends at
  // its next pass, Start starts no second thread beside it, and destroying
  // the engine waits for it.
  void StopThread() { m_engine.StopThread(); }
  bool IsRunning() const { return m_engine.IsRunning(); }
  // Video window (1124, 1125) and notification window (1126-1129).
  void SetWindows(clientkit::HWND video, clientkit::HWND notify) { m_engine.SetWindows(video, notify); }
  // Command 15: the renderer draws into window; waits.
  BOOL AttachWindow(clientkit::IRenderWindow* window, clientkit::HWND video, clientkit::HWND notify) {
    return m_engine.AttachWindow(window, video, notify);
  }
  void Repaint() { m_engine.Repaint(); }
  // Command 23: the renderer's device-lost call gets the overlay's context.
  void UpdateRenderer() { m_engine.UpdateRenderer(); }
  // Appends a raw command (the control's commands 9, 12 and 21).
  void Post(int type, intptr_t param1, intptr_t param2) { m_msgQueue.Post(type, param1, param2, false); }
  // The monitor the renderer is made on (command 15).
  void SetDisplayDevice(int index) { m_engine.SetDisplayDevice(index); }
  typedef CPlayEngine::OsdCallback OsdCallback;
  // (camera number, 24-bit bottom-up pixels, width, height, camera name,
  // picture time, stamp flags, context): the export's stamp.
  typedef CPlayEngine::StampCallback StampCallback;
  // The OSD routine of the picture filters (PictureFilters.h).
  void SetOsdCallback(OsdCallback routine, void* context, bool drawsOnPicture = true) {
    m_engine.SetOsdCallback(routine, context, drawsOnPicture);
  }
  void SetStampCallback(StampCallback routine, void* context) { m_engine.SetStampCallback(routine, context); }
  // Stopped or paused this long with nothing coming in, the engine sleeps
  // until a command, a picture or a redraw wakes it.
  static constexpr DWORD kBusyMs = CPlayEngine::kBusyMs;
  // Playing forward, the ms of the clock seam until the clock reaches the
  // time of the next decoded picture of a shown channel; -1 when none waits
  // or the engine does not play forward. The engine thread's next tick
  // comes then, so a picture is not held for a tick that came just before
  // it (its stamps, taken on arrival, are uneven).
  int NextPictureInMs() { return m_engine.NextPictureInMs(); }
  // Called on the engine thread before every tick it runs; set before Start.
  void SetTickHook(std::function<void()> h) { m_engine.SetTickHook(std::move(h)); }
  void SetVerticalSync(int value) { m_engine.SetVerticalSync(value); }

  // ---- transport
  void Play(int channel = -1, BOOL forceForward = FALSE) { m_engine.Play(channel, forceForward); }
  void PlayBackward() { m_engine.PlayBackward(); }
  void Pause(int channel = -1) { m_engine.Pause(channel); }
  void Stop(int channel = -1) { m_engine.Stop(channel); }
  void StepForward() { m_msgQueue.Post(kCmdStepForward, 0, 0, true); }
  void StepBackward() { m_msgQueue.Post(kCmdStepBackward, 0, 0, true); }
  void SkipForward(int ms) { m_msgQueue.Post(kCmdStepForward, ms, 0, true); }
  void SkipBackward(int ms) { m_msgQueue.Post(kCmdStepBackward, ms, 0, true); }
  // Sets the clock at once, then positions the channels on the engine
  // thread; waits only until the engine has set the clock.
  void Seek(int ms, BOOL precise) { m_engine.Seek(ms, precise); }
  void ChangeSpeed(BOOL up) { m_engine.ChangeSpeed(up); }
  void SetSpeed(float speed) { m_engine.SetSpeed(speed); }
  void SetPlayMode(int mode) { m_engine.SetPlayMode(mode); }
  void SetLayout(int layout) { m_msgQueue.Post(kCmdSetOption, kOptLayout, layout, false); }
  void SetAutoSkip(BOOL on) { m_engine.SetAutoSkip(on); }
  void SelectChannel(int channel) { m_engine.SelectChannel(channel); }
  void SetPostProcess(const int* values, int count) { m_engine.SetPostProcess(values, count); }
  void DropAudio(BOOL drop, int channel) { m_msgQueue.Post(kCmdDropAudio, drop ? 1 : 0, channel, false); }
  // Commands 24 and 25; wait. FALSE for channels above 63.
  BOOL EnableFisheye(int channel) { return m_engine.EnableFisheye(channel); }
  BOOL IsFisheyeCamera(int channel) { return m_engine.IsFisheyeCamera(channel); }
  // The rest of the fisheye operations: channels 0-63, else nothing and 0.
  // Enabled: the channel's de-warper is set up.
  BOOL IsFisheyeEnabled(int channel) { return m_engine.IsFisheyeEnabled(channel); }
  // Keeps the de-warper's view in the channel's settings, then turns it off.
  void StoreFisheyeView(int channel) { m_engine.StoreFisheyeView(channel); }
  // Every channel's settings back to the defaults, every de-warper off.
  void ResetFisheye() { m_engine.ResetFisheye(); }
  void MoveFisheyeView(int channel, float pan, float tilt, float zoom, int view) {
    m_engine.MoveFisheyeView(channel, pan, tilt, zoom, view);
  }
  void SetFisheyeViewType(int channel, int type) { m_engine.SetFisheyeViewType(channel, type); }
  BOOL GetFisheyeViewType(int channel, int& type) { return m_engine.GetFisheyeViewType(channel, type); }
  void SetFisheyeCameraPosition(int channel, int position) { m_engine.SetFisheyeCameraPosition(channel, position); }
  BOOL GetFisheyeCameraPosition(int channel, int& position) {
    return m_engine.GetFisheyeCameraPosition(channel, position);
  }
  // A mode value kept for the viewer.
  void SetFisheyeMode(int channel, int mode) { m_engine.SetFisheyeMode(channel, mode); }
  BOOL GetFisheyeMode(int channel, int& mode) { return m_engine.GetFisheyeMode(channel, mode); }
  // The kept lens and view settings back into the channel's de-warper.
  void ApplyFisheyeSettings(int channel) { m_engine.ApplyFisheyeSettings(channel); }
  // The PTZ view on or off; a reset turns it off and brings the channel's
  // four views back to their start.
  void SetFisheyePtz(int channel, BOOL on) { m_engine.SetFisheyePtz(channel, on); }
  BOOL IsFisheyePtz(int channel) { return m_engine.IsFisheyePtz(channel); }
  void ResetFisheyePtz(int channel) { m_engine.ResetFisheyePtz(channel); }
  // The OSD, the post-processing and the fisheye de-warping of the pictures.
  CPictureFilters& Filters() { return m_engine.Filters(); }

  // ---- zoom and pan of a channel's display slot (-1: the selected
  // channel; nothing for a closed one)
  void ZoomIn(int channel = -1) { m_engine.ZoomIn(channel); }
  void ZoomOut(int channel = -1) { m_engine.ZoomOut(channel); }
  void ResetZoom(int channel = -1) { m_engine.ResetZoom(channel); }
  void BeginPan(int channel = -1) { m_engine.BeginPan(channel); }
  // Repaints at once when the engine is not playing.
  void Pan(int dx, int dy, int channel = -1) { m_engine.Pan(dx, dy, channel); }
  // (x / width, y / height, 1 / factor); FALSE for a closed channel.
  BOOL GetZoomPosition(int channel, float state[3]) { return m_engine.GetZoomPosition(channel, state); }
  void SetNoZoom(int channel, BOOL on) { m_engine.SetNoZoom(channel, on); }
  bool IsChannelZoomed(int channel) { return m_engine.IsChannelZoomed(channel); }
  int GetLayout() { return m_engine.GetLayout(); }
  // From StartExport to the end of the export.
  bool IsExporting() const { return m_engine.IsExporting(); }

  // ---- channels
  // Command 11: the channel's path and files set, open them; waits; TRUE when open.
  BOOL OpenFile(int channel, const std::string& path, BOOL indexFlag) {
    return m_engine.OpenFile(channel, path, indexFlag);
  }
  // The same for one camera's record files in time order, played as one
  // recording: each file from its start (from its name) after the first's,
  // the channel's length to the last one's end.
  BOOL OpenFiles(int channel, const std::vector<std::string>& paths, BOOL indexFlag) {
    return m_engine.OpenFiles(channel, paths, indexFlag);
  }
  void CloseChannel(int channel) { m_msgQueue.Post(kCmdCloseChannel, channel, 0, false); }
  // Command 9: the two channels exchange their places on screen (channels
  // 0-15; nothing for a channel with itself).
  void SwapChannels(int a, int b) { m_engine.SwapChannels(a, b); }
  // Command 10: one channel per camera of the mask (the first 16), each fed
  // by a remote file source. With the wait flag it waits and answers
  // whether a channel opened; else TRUE at once.
  BOOL OpenPlayback(const PlaybackRequest& request, int animationId = 0) {
    return m_engine.OpenPlayback(request, animationId);
  }
  // What command 12 opens on channel: the stream URL ("qvsp://host/live#n"),
  // the server's kind and version (the 2.0 requests for "Halvane" 3.2 and
  // later) and the viewer's login session sent with SETUP.
  void SetStreamSource(int channel, const std::string& url, const std::string& serverType, const int version[4],
                       DWORD sessionNo) {
    m_engine.SetStreamSource(channel, url, serverType, version, sessionNo);
  }
  // Command 12: the channel from a live streaming service on port; waits
  // when the engine thread runs. FALSE with GetErrorCode the client's code
  // (606 no stream header, 600 no media connection, else the server's).
  BOOL OpenRemoteChannel(int channel, int port) { return m_engine.OpenRemoteChannel(channel, port); }
  // Command 22: the recorder's POS records of the request, one transaction
  // per camera of each; 1126 (1, 1) when done, (1, 0) when cancelled.
  // Returns at once.
  BOOL OpenPosSearch(const PosSearchRequest& request, int animationId = 0) {
    return m_engine.OpenPosSearch(request, animationId);
  }
  // The last search's records and transactions (read after its 1126).
  std::vector<PosRecordItem> GetPosRecords() const { return m_engine.GetPosRecords(); }
  std::vector<PosTransaction> GetPosTransactions() const { return m_engine.GetPosTransactions(); }
  int GetErrorCode() const { return m_engine.GetErrorCode(); }
  void SetStreamTimings(const RtspClientTimings& t) { m_engine.SetStreamTimings(t); }

  // ---- server and session (the recorder played back)
  void SetServerInfo(bool remote, const std::string& address, int port) {
    m_engine.SetServerInfo(remote, address, port);
  }
  bool IsRemote() const { return m_engine.IsRemote(); }
  std::string GetServerAddress() const { return m_engine.GetServerAddress(); }
  int GetServerPort() const { return m_engine.GetServerPort(); }
  // The value handed to each remote source.
  void SetServerMode(int mode) { m_engine.SetServerMode(mode); }
  // The login's session, sent with every playback request.
  void SetSessionNo(DWORD no) { m_engine.SetSessionNo(no); }
  void SetUserAccount(const std::string& user, const std::string& password) { m_engine.SetUserAccount(user, password); }
  void GetUserAccount(std::string& user, std::string& password) const { m_engine.GetUserAccount(user, password); }
  // The application's local record index, kept for the engine's owner;
  // playback does not consult it.
  void SetRecordDb(CQvDb* db) { m_engine.SetRecordDb(db); }
  CQvDb* GetRecordDb() const { return m_engine.GetRecordDb(); }
  // The engine's open of one channel from a data source (on the engine
  // thread, or before Start): the decoder for the source's tag, opened
  // with its header; the range grows to endMs. FALSE (nothing kept) when
  // the tag has no decoder or the decoder refuses the header.
  BOOL AttachChannel(int channel, std::unique_ptr<C264DataSource> source, int32_t endMs) {
    return m_engine.AttachChannel(channel, std::move(source), endMs);
  }
  void SetDecoderFactory(DecoderFactory f) { m_engine.SetDecoderFactory(std::move(f)); }
  // Any thread, the engine's running or not: once it returns the old hook
  // is neither running nor called again, so it may capture the caller's
  // locals.
  void SetShowHook(ShowHook h) { m_engine.SetShowHook(std::move(h)); }
  static std::unique_ptr<clientkit::CAVDecoder> CreateDecoder(int channel, const std::string& tag) {
    return CPlayEngine::CreateDecoder(channel, tag);
  }
  // The decoder owner value of a channel (channel 0 travels as 16).
  static void* ChannelOwner(int channel) { return CPlayEngine::ChannelOwner(channel); }

  // ---- getters
  // REQUIRES: ch is 0-15. The channel's own state, to read (PlayChannel.h:
  // which thread may read what); the engine's operations say what it plays.
  const CPlayChannel& Channel(int ch) const { return m_engine.Channel(ch); }
  bool IsChannelOpen(int ch) const { return m_engine.IsChannelOpen(ch); }
  // Channels 0-15, else null.
  const ChannelSlot* GetChannelSlot(int ch) const { return m_engine.GetChannelSlot(ch); }
  int GetDisplaySlot(int ch) const { return m_engine.GetDisplaySlot(ch); }
  clientkit::CDateTime GetBeginDateTime() const { return m_engine.GetBeginDateTime(); }
  clientkit::CDateTime GetEndDateTime() const { return m_engine.GetEndDateTime(); }
  // The range's begin plus the play time.
  clientkit::CDateTime GetPlayDateTime() const { return m_engine.GetPlayDateTime(); }
  // The camera mask of the last playback request.
  uint64_t GetCameraMask() const { return m_engine.GetCameraMask(); }
  void GetCuePoints(int& in, int& out) const { m_engine.GetCuePoints(in, out); }
  // The play time becomes the cue-in (true) or cue-out point.
  void SetCuePoint(bool isIn) { m_engine.SetCuePoint(isIn); }
  bool IsFastSearching() const { return m_engine.IsFastSearching(); }
  int GetOpenChannelCount() const { return m_engine.GetOpenChannelCount(); }
  // During a fast search the time of the picture analysed last.
  int GetPlayTime() const { return m_engine.GetPlayTime(); }
  int GetEndTime() const { return m_engine.GetEndTime(); }
  // Of the last playback request: ms from its begin to the end of the
  // newest file the recorder listed (0 when it listed none). The recorder
  // lists closed files only, so this falls short of the end time while the
  // newest minutes are still being written.
  int GetListedEndTime() const { return m_engine.GetListedEndTime(); }
  // Every open channel has played out what it was given (forward).
  bool IsAtDataEnd() const { return m_engine.IsAtDataEnd(); }
  int GetPlayState() const { return m_engine.GetPlayState(); }
  int GetEngineState() const { return m_engine.GetEngineState(); }
  int GetPlayMode() const { return m_engine.GetPlayMode(); }
  float GetSpeed() const { return m_engine.GetSpeed(); }
  bool IsReverse() const { return m_engine.IsReverse(); }
  int GetSelectedChannel() const { return m_engine.GetSelectedChannel(); }
  int GetDropMode() const { return m_engine.GetDropMode(); }
  bool IsWaiting(int ch) const { return m_engine.IsWaiting(ch); }
  int GetVideoWidth(int ch) const { return m_engine.GetVideoWidth(ch); }
  int GetVideoHeight(int ch) const { return m_engine.GetVideoHeight(ch); }
  CD3DSystem2& Renderer() { return m_engine.Renderer(); }
  // What the tick draws into and the display turn shows (null: the
  // renderer again). Set while the engine's thread is not running; output
  // outlives its use.
  void SetOutput(IPlayerOutput* output) { m_engine.SetOutput(output); }
  // Sound-device resets so far (start, seek, selection, the 20 s rule).
  int SoundResets() const { return m_engine.SoundResets(); }
  // Channel seeks so far (each data-source Seek asked).
  int ChannelSeeks() const { return m_engine.ChannelSeeks(); }
  // Drop-mode changes so far.
  int DropModeChanges() const { return m_engine.DropModeChanges(); }
  // Pictures decoded, drawn, and passed over unseen (older than the clock
  // behind a newer one, or flushed) so far (for the benchmark).
  int DecodedPictures() const { return m_engine.DecodedPictures(); }
  int ShownPictures() const { return m_engine.ShownPictures(); }
  int UnseenPictures() const { return m_engine.UnseenPictures(); }

  // ---- snapshot and export (PlayerExport.cpp; the export writes through CChannelExport)
  // Command 13: the channel's picture (-1: the selected one) to the file,
  // its format by the extension; an empty name copies it to the clipboard.
  void SaveSnapshot(const std::string& fileName, int channel = -1) { m_engine.SaveSnapshot(fileName, channel); }
  // Command 14: the cue range of the channel into fileName (".avi" or
  // ".asf"; exportMode 1 stores the recorded frames unchanged in an AVI).
  // codecData: the ASF profile text. Ends with 1127 to the notification
  // window.
  void StartExport(const std::string& fileName, BOOL audio, int channel, const BYTE* codecData, int codecLength,
                   int animationId, int stamp1, int stamp2, int exportMode) {
    m_engine.StartExport(fileName, audio, channel, codecData, codecLength, animationId, stamp1, stamp2, exportMode);
  }
  // The channel's last picture as 24-bit pixels (blue, green, red, rows top
  // down); false when the channel is closed or has shown nothing.
  bool GetFrameBitmap(int channel, std::vector<BYTE>& pixels, int& width, int& height) {
    return m_engine.GetFrameBitmap(channel, pixels, width, height);
  }
  void SetEncoderFactory(VideoEncFactory f) { m_engine.SetEncoderFactory(std::move(f)); }
  // The authenticity stamps, applied after an image is saved and after an
  // export's files are closed: (path, extension, time, label) and (path,
  // from, to, label). Unset: files stay unstamped.
  typedef CPlayEngine::ImageStamper ImageStamper;
  typedef CPlayEngine::VideoStamper VideoStamper;
  void SetStampers(ImageStamper image, VideoStamper video) { m_engine.SetStampers(std::move(image), std::move(video)); }
  void SetExportSizeLimit(uint64_t bytes) { m_engine.SetExportSizeLimit(bytes); }

  // ---- intelligent fast search: the detectors and the analysis are the
  // search's (FastSearch.h), its clock the engine's (PlayerSearch.cpp);
  // pictures are the selected channel's
  CFastSearch& Search() { return m_engine.Search(); }
  IEventDetector* GetEventDetector(int kind) { return m_engine.GetEventDetector(kind); }
  void SelectEventDetector(int kind) { m_engine.SelectEventDetector(kind); }
  void ConfigureEventDetector(const int* values, int count) { m_engine.ConfigureEventDetector(values, count); }
  int GetDetectorParameters(int* values) { return m_engine.GetDetectorParameters(values); }
  void SetStopOnEvent(BOOL on) { m_engine.SetStopOnEvent(on); }
  typedef CPlayEngine::ResultList ResultList;
  void SetResultList(ResultList list) { m_engine.SetResultList(std::move(list)); }
  // Also the renderer's search view.
  void SetSearchPictureSize(int width, int height) { m_engine.SetSearchPictureSize(width, height); }
  void GetSearchPictureSize(int& width, int& height) const { m_engine.GetSearchPictureSize(width, height); }
  BOOL SetDetectionRect(const DetectRect& rect) { return m_engine.SetDetectionRect(rect); }
  void GetDetectionRect(DetectRect& rect) { m_engine.GetDetectionRect(rect); }
  // rects are converted in place to picture coordinates.
  void SetDetectionRegions(int kind, DetectRect* rects, int count) { m_engine.SetDetectionRegions(kind, rects, count); }
  int GetDetectionRegions(int kind, std::vector<DetectRect>& rects) {
    return m_engine.GetDetectionRegions(kind, rects);
  }
  void StartFastSearch() { m_engine.StartFastSearch(); }
  void StopFastSearch() { m_engine.StopFastSearch(); }

  // ---- the engine thread's steps (public for tests that leave the thread
  // unstarted and drive time themselves)
  void OnTick() { m_engine.OnTick(); }
  // Runs every queued command; returns how many ran.
  int RunCommands() { return m_engine.RunCommands(); }

 private:
  // Before the engine, which takes its commands from it and goes first.
  CQvMsgQueue m_msgQueue;
  CPlayEngine m_engine{m_msgQueue};
};

}  // namespace replon
