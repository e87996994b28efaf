// The daemon: start-up of the process-wide singletons in their fixed order,
// the command loop on queue 4040 and the shut-down.
//
// Everything here runs on the process's main thread; the termination signals
// are taken by a watcher thread (base/Signals_linux.h), which sets g_bQuit
// through quit_prog and wakes the main thread out of its queue wait.
#pragma once

#include <atomic>

#include "base/Types.h"
#include "core/IPCamConstLite.h"

class CIniFile;

// The command loop runs while it is 0. Set by quit_prog and "RESTART".
extern std::atomic<BOOL> g_bQuit;
static_assert(std::atomic<BOOL>::is_always_lock_free, "the quit flag must be signal-safe");

// The daemon. Returns 0 only when start-up fails (a service cannot listen, or
// the command queue cannot be made); after a normal shut-down it ends the
// process itself with status 0. The arguments are not read.
int lite_main(int argc, char** argv);

// Fills connParam from section "Camera%02d" (ch + 1) of an opened "camera.ini";
// an unopened reader gives the defaults. ID becomes ch; Result and
// bInitCreate are left as they are. Always 0.
int retrieve_ipcam(int ch, CIniFile& iniCam, LITE_CONNECT_PARAM& connParam);

// Fills in [RecordingMode] "Mode2" of "recordingmode.ini" when it is missing
// or empty: "No" for "Always", else the text of "Mode".
void preprocessingBeforeStart();

// The quit function of the termination signals: sets g_bQuit.
void quit_prog(int);
// The SIGPIPE handler: nothing, so a write to a closed socket fails instead
// of ending the process.
void pipe_prog(int);

// Trace hooks with empty bodies: a build may print the records here while
// debugging. traceConnParam is called for each camera created at start-up.
void traceConnParam(const LITE_CONNECT_PARAM*);
void traceVideoParam(CAMERA_VIDEO_PARAM*);
