// CSamsung5IPCam drives a Samsung5 camera. On connect it reads the camera's
// SVNP device port from its network page (4520 when the page names none)
// and receives the main stream through an SVNP receiver in the stream
// format saved for the camera (MPEG-4 unless another was saved). The
// sub-streams come from a second SVNP receiver in MJPEG, or from the main
// stream itself when that is MJPEG, paced by picture size. Motion comes from
// the receiver's device events, or for three models from the HTTP motion
// monitor; inputs from the HTTP input monitor. Outputs, PTZ and presets are
// one-shot CGI orders with Digest authentication.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects, starts and ends the sub-streams; the feeder runs on the
// receivers' threads (m_csFeeder guards its state); PTZ, preset and output
// operations on the caller's thread.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops what still runs before the members go.
#pragma once

#include <atomic>
#include <memory>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/Samsung5/SVNPReceiver.h"
#include "IPCamNAS/Samsung5/Samsung5IOHandler.h"
#include "IPCamNAS/Samsung5/Samsung5IPCamInfo.h"
#include "IPCamNAS/Samsung5/Samsung5MDReceiver.h"
#include "base/Mutex.h"

class CSamsung5IPCam : public CCamDriver, public CamDriverFactory<CSamsung5IPCam> {
 public:
  static constexpr int kPresets = 16;
  static constexpr int kDefaultDevicePort = 4520;
  static const CamPresetFile kPresetFile;

  CSamsung5IPCam();
  ~CSamsung5IPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_SAMSUNG}, 1, "Samsung5 brand"};
  static constexpr const auto& kModels = kSamsung5Models;

  // Model lists: -1 for a name that is not 1 to 30 characters; the list's
  // answer for the ten row names; the last answer for any other name.
  static int Samsung5NotSupportMDBySVNP(const char* model);
  static int Samsung5SupportMD(const char* model);
  static int Samsung5SupportIV(const char* model);
  static int Samsung5GetPTZType(const char* model);
  static int Samsung5GetDIType(const char* model);
  static int Samsung5GetDualResoValue(const char* model);
  static int Samsung5GetMJPEGRequestType(const char* model);

  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override { Move("right"); }
  void PanLeft() override { Move("left"); }
  void TiltDown() override { Move("down"); }
  void TiltUp() override { Move("up"); }
  void ZoomWide() override { Order(QvString("/cgi-bin/ptz.cgi?zoom=out"), false); }
  void ZoomTele() override { Order(QvString("/cgi-bin/ptz.cgi?zoom=in"), false); }
  void Home() override { Order(QvString("/cgi-bin/ptz.cgi?move=absmove&pan=18000&tilt=9000"), true); }
  void Move(int, int) override {}
  void UpRight() override { Move("rightup"); }
  void UpLeft() override { Move("leftup"); }
  void DownRight() override { Move("rightdown"); }
  void DownLeft() override { Move("leftdown"); }
  // The focus order, then 10 ms later its stop.
  void FocusNear() override { Focus("near"); }
  void FocusFar() override { Focus("far"); }
  void PanStop() override { Move("stop"); }
  void TiltStop() override { Move("stop"); }
  void ZoomStop() override { Order(QvString("/cgi-bin/ptz.cgi?zoom=stop"), false); }
  void FocusStop() override { Order(QvString("/cgi-bin/ptz.cgi?focus=stop"), true); }
  void TiltPanStop() override { Move("stop"); }
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override {
    maxPresetNum = kPresets;
    hasIndex = FALSE;
  }
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override { return FALSE; }

  DWORD EstimateVideoBufferSize() override { return 1310720; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override {
    return Samsung5GetSubStreamParam(param, sub);
  }
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // The sub-stream feeder (picture-size rule) and the main-stream callback
  // that feeds it while the main stream is MJPEG.
  static void DualStreamDataCallback(BYTE* data, int length, BOOL isAudio, DWORD time, void* context);
  static void OriCallback(BYTE* data, int length, BOOL isAudio, DWORD time, void* context);

  int DevicePort() const { return m_DevicePort; }
  bool HasSubStreamReceiver() const { return m_pVNPReceiverDual != nullptr; }
  bool FeedsFromMainStream() const { return m_bIsUseOriSubStreamEnable.load(); }

 private:
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const { return kSamsung5Models.At(m_ModelIndex); }
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The device port and the stored format; only TCP streams.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  // The stored format, MPEG-4 stored first when none is.
  eCompressType StoredFormat(const LITE_CONNECT_PARAM& param);
  void StopMain();
  void Feed(BYTE* data, int length, BOOL isAudio, DWORD time);
  // Sends path with Digest (5000 ms) unless disconnected; with typeTwo a
  // model of another PTZ type sends an empty order.
  BOOL Order(const QvString& path, bool typeTwo);
  void Move(const char* direction);
  void Focus(const char* direction);
  bool PtzTypeTwo() const;
  std::unique_ptr<CSVNPReceiver2> MakeReceiver(fnDataCallback fn, eCompressType type);

  CSamsung5MDReceiver m_MDReceiver;
  CSamsung5IOHandler m_IOHandler;
  std::unique_ptr<CSVNPReceiver2> m_pVNPReceiver;
  std::unique_ptr<CSVNPReceiver2> m_pVNPReceiverDual;
  // Read by the frame path; written by OnConnect before the stream starts.
  DWORD m_dwAudioCodec = 0;
  BOOL m_bAudioEnable = FALSE;
  int m_DevicePort = 0;
  eCompressType m_ConnectFormat = COMPRESS_MPEG4;  // the connect's thread only
  std::atomic<bool> m_bIsUseOriSubStreamEnable{false};
  CMutex m_csFeeder;
  CCamRatePacer m_low GUARDED_BY(m_csFeeder){37500.0};
  CCamRatePacer m_min GUARDED_BY(m_csFeeder){12500.0};
};
