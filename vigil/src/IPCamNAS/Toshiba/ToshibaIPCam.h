// CToshibaIPCam drives the Toshiba IK-WB21A: on connect it starts the
// MJPEG receiver and the audio receiver, both feeding the frame callback.
// PTZ, focus and presets are one "/api" request each; preset names are the
// camera's own (read back by SyncPresetPoint), eleven characters at most.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; PTZ and preset commands run on the caller's thread.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops both receivers before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/Toshiba/ToshibaIPCamInfo.h"
#include "IPCamNAS/Toshiba/ToshibaReceivers.h"

// The read of the camera's preset page: HTTP/1.0 with Basic credentials;
// a status line of 200 counts as success; a body of 10240 bytes or more
// fails, a body longer than the buffer is cut (with an assertion line).
class CToshibaHttpHelper {
 public:
  void SetAddressPort(const char* host, long port) {
    m_host = host;
    m_port = port;
  }
  void SetBase64Auth(const char* auth) { m_auth = auth; }
  BOOL HttpOperationRead(const char* url, char* buffer, int length, int timeoutMs);

 private:
  const char* m_host = "";
  long m_port = 80;
  const char* m_auth = "";
};

class CToshibaIPCam : public CCamDriver, public CamDriverFactory<CToshibaIPCam> {
 public:
  static constexpr int kPresets = 16;
  static constexpr size_t kPresetNameLimit = 11;

  CToshibaIPCam();
  ~CToshibaIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_TOSHIBA}, 1, "Toshiba brand"};
  static constexpr const auto& kModels = kToshibaModels;

  void PanRight() override { Command("/api/wbpantiltapi.cgi?cont_2=2"); }
  void PanLeft() override { Command("/api/wbpantiltapi.cgi?cont_2=1"); }
  void TiltDown() override { Command("/api/wbpantiltapi.cgi?cont_2=8"); }
  void TiltUp() override { Command("/api/wbpantiltapi.cgi?cont_2=4"); }
  void ZoomWide() override { Command("/api/wbsetzoom.cgi?type=Set&Zoom=Wide"); }
  void ZoomTele() override { Command("/api/wbsetzoom.cgi?type=Set&Zoom=Tele"); }
  void Home() override { Command("/api/wbpantiltapi.cgi?cont_2=16"); }
  void Move(int x, int y) override;
  void UpRight() override {
    TiltUp();
    PanRight();
  }
  void UpLeft() override {
    TiltUp();
    PanLeft();
  }
  void DownRight() override {
    TiltDown();
    PanRight();
  }
  void DownLeft() override {
    TiltDown();
    PanLeft();
  }
  void FocusNear() override { Command("/api/wbsetfocus.cgi?type=Set&Focus=Near"); }
  void FocusFar() override { Command("/api/wbsetfocus.cgi?type=Set&Focus=Far"); }
  void AutoFocus() override { Command("/api/wbsetfocus.cgi?type=Set&Focus=Auto"); }
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;

  DWORD EstimateVideoBufferSize() override { return 307200; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD startCode) override;
  BOOL GetAudioPacketType(PacketType* type) override;

  // A preset name as the camera's request carries it: blanks as "%20" (and
  // other characters a query would misread escaped), cut so that it holds
  // at most eleven characters.
  static QvString EncodePresetName(const char* name);

 private:
  // The model, and credentials that fit the camera's header.
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  void StopStreams() override;
  // One request while connected; its answer is not examined.
  void Command(const QvString& url);
  void SendCGI(const QvString& url);

  CToshibaMjpgReceiver m_MjpegReceiver;
  CToshibaAudioReceiver m_AudioReceiver;
};
