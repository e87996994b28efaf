// How the daemon connects the subsystems below it. Each lower library owns
// the registration through which it reaches a higher one (core's camera
// control and frame sinks, the live server's event rules, the text logs'
// I/O-box names); these fill them from the daemon's singletons
// (base/Globals.h) as they stand, and a singleton still null removes its
// registration.
//
// Main thread: at start-up, each right after its singletons are created and
// before the threads that use the registration run; tests call them around
// their own singletons.
#pragma once

// g_pIPCamMonitor as the camera control (core/CameraControl.h).
void ConnectCameraMonitor();
// g_pQvspServer and g_pRecordFileManager as the frame path's receivers
// (core/FrameSinks.h).
void ConnectFramePath();
// g_pEventManager as the live server's rule checks (when g_pQvspServer is
// set) and its device registry as the I/O-box names of the text logs that
// are set; g_pQvspServer, g_pQvenServer and g_CameraID as the peers of the
// engine's actions (before its Initialize, which makes them).
void ConnectEventEngine();
// All three.
void ConnectSubsystems();
