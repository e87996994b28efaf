// CUDPIPCam drives the UDP family's cameras. On connect it reads the RTSP
// port and session names ("Server" group), the main-stream codec
// ("VideoCodec") and the audio input ("AudioIn") from the camera's
// parameter programs, then takes the main stream over RTSP, starts the
// metadata-motion receiver and, for models with digital I/O, the I/O poller.
//
// Sub-streams come from the camera's second RTSP session when its second
// stream is (or can be set to) MJPEG QVGA at 6 fps: the CIF tile gets every
// picture, the QCIF tile the first of every three. Otherwise an MJPEG main
// stream feeds both tiles, paced by picture size, and any other main stream
// leaves them to the snapshot receiver. The first tile asked for starts the
// one source, the other joins it, and a tile gets pictures only while it is
// connected. The second session stops with the last tile; snapshots and
// the main stream's pictures stop with the CIF tile (and at disconnect),
// which ends the QCIF tile too, so that the monitor connects it again.
//
// PTZ moves, presets, auto-focus and the outputs are GET orders.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream operations; packet typing and the
// main-stream feeder run on the main RTSP client's thread, the second
// session's feeder on its thread; PTZ, presets and outputs on their
// callers' threads.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops the workers and streams before the members go.
#pragma once

#include <atomic>
#include <mutex>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/CamKit/CamTiles.h"
#include "IPCamNAS/UDP/UDPIOHandler.h"
#include "IPCamNAS/UDP/UDPIPCamInfo.h"
#include "IPCamNAS/UDP/UDPMDReceiver.h"
#include "IPCamNAS/UDP/UDPSubStreamReceiver.h"
#include "RTSPClient/RTSPSourceImp.h"

class CUDPIPCam : public CCamDriver, public CamDriverFactory<CUDPIPCam> {
 public:
  static constexpr int kPresets = 32;
  static constexpr int kStoredPresets = 16;
  static const CamPresetFile kPresetFile;

  CUDPIPCam();
  ~CUDPIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_UDP}, 1, "UDP brand"};
  static constexpr const auto& kModels = kUDPModels;

  int GetDINum() override;
  int GetDONum() override;
  // "dido.do.ch<pin>&trig=on" or "off" for an output of the model.
  bool SetDOLevel(int pin, bool level) override;
  void TiltUp() override { OnPanTilt(1); }
  void UpRight() override { OnPanTilt(2); }
  void PanRight() override { OnPanTilt(3); }
  void DownRight() override { OnPanTilt(4); }
  void TiltDown() override { OnPanTilt(5); }
  void DownLeft() override { OnPanTilt(6); }
  void PanLeft() override { OnPanTilt(7); }
  void UpLeft() override { OnPanTilt(8); }
  void PanStop() override { OnPanTilt(0); }
  void TiltStop() override { OnPanTilt(0); }
  void TiltPanStop() override { OnPanTilt(0); }
  void ZoomWide() override { OnZoom(1); }
  void ZoomTele() override { OnZoom(2); }
  void ZoomStop() override { OnZoom(0); }
  void FocusNear() override { OnFocus(1); }
  void FocusFar() override { OnFocus(2); }
  void FocusStop() override { OnFocus(0); }
  // Auto-focus on for a moment, then off again.
  void AutoFocus() override;
  // The camera numbers presets from 1; names of presets 0 to 15 are kept in
  // the preset file.
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override { return FALSE; }

  DWORD EstimateVideoBufferSize() override { return 0x140000; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  // FALSE: frames are typed from their data.
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  // The camera's audio type when its codec was recognised; else the type
  // stays as passed in.
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // -1 for a name that is no model name, 1 for "IPE4100", 0 otherwise.
  virtual int SupportAutoFocus(const char* modelName);

  // Main-stream frames: to the tiles first while they are fed from it.
  static void OriRTSPCallback(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context);
  // Tile pictures: of the second session every one to CIF and every third
  // to QCIF; of the main stream paced by size.
  static void DualStreamDataCallback(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context);

 protected:
  void StopStreams() override;
  // The main stream, the motion receiver and the I/O poller; not the tiles.
  void StopMainStreams();
  const LITE_MODEL_PARAM* Row() const { return kUDPModels.At(m_ModelIndex); }
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The server, codec and audio groups; the autofocus turned off.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  // The connect's failure exit: the main streams stopped, disconnected.
  // Tiles a sub-stream connect started go on (the kit's exit would stop
  // them), so the exit is the family's and the step answers kRefused.
  ConnectStep FailMain();
  // A GET order while not disconnected; the answer is not looked at.
  BOOL Order(const QvString& path);
  void OnPanTilt(int code);
  void OnZoom(int code);
  void OnFocus(int code);
  // The connect's requests; false fails the connect.
  bool ReadServer();
  bool ReadCodec();
  bool ReadAudio();
  // The second stream set to MJPEG QVGA at 6 fps (or found so).
  bool SecondStreamReady();
  void Feed(BYTE* data, int length, BOOL isAudio, DWORD time);
  // Stops whichever source feeds the tiles and ends both tiles.
  void StopTiles();
  void EndTile(DUAL_STREAM_TYPE kind) { m_tiles.End(this, kind); }
  void ToTile(DUAL_STREAM_TYPE kind, BYTE* data, int length, BOOL isAudio, DWORD time) {
    m_tiles.Deliver(this, kind, data, length, isAudio, time);
  }
  static void SnapshotCif(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context);
  static void SnapshotQcif(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context);

  enum TileSource { kNoTiles, kTilesFromSecondSession, kTilesFromSnapshots, kTilesFromMainStream };

  CUDPMDReceiver m_MDReceiver;
  CRTSPSourceImp m_rtspClient;
  CRTSPSourceImp m_rtspDual;
  CUDPIOHandler m_IOHandler;
  CUDPSubStreamReceiver m_SubStreamReceiver;
  DWORD m_dwAudioCodec;  // read by the frame path; set before the stream starts
  BOOL m_bAudioEnable;
  int m_RTSPPort;
  QvString m_FirstSessionName;
  QvString m_SecondSessionName;
  std::atomic<bool> m_bUseOriStreamAsDual;
  std::mutex m_csFeeder;  // the pacers: started by the channel thread, used by the RTSP thread
  CCamRatePacer m_low{37500.0};
  CCamRatePacer m_min{12500.0};
  CCamEveryNth m_qcifEvery{3};         // the second session's thread only
  TileSource m_tileSource = kNoTiles;  // the channel thread only
  CCamTiles m_tiles;
};
