// The engine's queue commands, states and window messages, and its message
// texts: what its callers and its own files share.
#pragma once

#include <cstdint>
#include <string>

#include "base/Types.h"
#include "clientkit/platform/WinTypes.h"

namespace replon {

constexpr int kPlayerChannels = 16;
// The fisheye operations take channels 0-63.
constexpr int kFisheyeChannels = 64;
constexpr DWORD kTickMs = 33;
// A picture shown this far behind the clock raises the drop mode. Key
// frames only for the calm time (doubled after each return to them, at
// most kLagCalmDoublings times), then every frame again; within the small
// lag for the calm time, mode 1 steps down to 0.
constexpr int32_t kLagRaiseMs = 3000;
constexpr int32_t kLagSmallMs = 1000;
constexpr DWORD kLagCalmMs = 10000;
constexpr int kLagCalmDoublings = 4;

// Commands of the engine queue.
enum PlayerCommand : int {
  kCmdPlay = 1,
  kCmdPause = 2,
  kCmdStop = 3,
  kCmdPlayBackward = 4,
  kCmdStepForward = 5,
  kCmdStepBackward = 6,
  kCmdSeek = 7,
  kCmdCloseChannel = 8,
  kCmdSwapChannels = 9,
  kCmdOpenPlayback = 10,
  kCmdOpenFile = 11,
  kCmdOpenRemoteChannel = 12,
  kCmdSaveSnapshot = 13,
  kCmdStartExport = 14,
  kCmdAttachWindow = 15,
  kCmdFastSearch = 16,
  kCmdSetOption = 17,
  kCmdRepaint = 18,
  kCmdSetPostProcess = 20,
  kCmdDropAudio = 21,
  kCmdOpenPosSearch = 22,
  kCmdUpdateRenderer = 23,
  kCmdEnableFisheye = 24,
  kCmdIsFisheyeCamera = 25,
};

// Kinds of command 17.
enum PlayerOption : int { kOptPlayMode = 0, kOptSpeed = 1, kOptLayout = 2, kOptSelChannel = 3, kOptAutoSkip = 4 };

// The engine's own state, and the one it reports (GetPlayState): Play,
// Pause and Stop set the reported one at once, the engine's follows when
// its thread runs the command. The clock runs only while playing.
enum PlayState : int { kStateStopped = 0, kStatePaused = 1, kStatePlaying = 2 };
// Browse shows every open channel; search only the selected one.
enum PlayMode : int { kModeBrowse = 0, kModeSearch = 1 };

// Messages to the video window and the notification window.
constexpr UINT kMsgRecordingGap = clientkit::WM_USER + 100;  // 1124: wParam channel, lParam 1 gap / 0 resumed
constexpr UINT kMsgNoRecording = clientkit::WM_USER + 101;   // 1125
constexpr UINT kMsgSearchDone = clientkit::WM_USER + 102;    // 1126
constexpr UINT kMsgEndOfData = clientkit::WM_USER + 104;     // 1128: wParam channel, lParam 1 end / 0 seek refused
constexpr UINT kMsgStreamHeader = clientkit::WM_USER + 105;  // 1129: wParam a heap int (the lens position) the receiver
                                                             // frees, lParam the channel; undelivered, the bus frees it
constexpr UINT kMsgExportEnded = clientkit::WM_USER + 103;  // 1127: wParam 1 success / 0; lParam the engine's name text
constexpr UINT kMsgQuickExportRefused = clientkit::WM_USER + 109;  // 1133
constexpr UINT kMsgExporting = 11036;                              // wParam 1 begins / 0 ends

// What ExportFile answers besides 0 (range done) and 1 (another file follows).
constexpr int kExportFailed = static_cast<int>(0x80004005);   // E_FAIL
constexpr int kExportAborted = static_cast<int>(0x80004004);  // E_ABORT
// Written frame data after which an export goes on in the next file.
constexpr uint64_t kExportSizeLimit = 1932735283ull;

// The engine's message texts (process-wide; Start translates them).
enum PlayerTextId : int {
  kTextError = 0,
  kTextWarning = 1,
  kTextConfirmation = 2,
  kTextFailOpenStream = 3,
  kTextFailInitFile = 6,  // "Fail to initialize AVI file"
  kTextFailEncode = 7,    // "Fail to encode video frame"
  kPlayerTextCount = 15
};
std::string PlayerText(int id);

}  // namespace replon
