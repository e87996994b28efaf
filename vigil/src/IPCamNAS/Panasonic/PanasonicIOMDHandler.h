// CPanasonicIOMDHandler polls a connected Panasonic camera for its motion
// sensor and its digital inputs and output, and reports them to the
// recorder's motion and I/O callbacks. It asks only for what the recorder
// uses now: motion while an event rule or the schedule of the camera uses
// motion (otherwise "no motion" is reported each poll), inputs and the
// output while one uses the camera's inputs.
//
// Pace: a poll about every second, inputs and output every second poll;
// after a failed request the next poll waits 30 s. Motion is held on until
// two polls in a row read none.
//
// Threads: the settings and Create on the owner's thread while no worker
// runs; Release from the owner's thread (it cuts a request under way
// short); the callbacks on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"
#include "core/DataCallback.h"

class CPanasonicIOMDHandler : public CCamIOPoller {
 public:
  CPanasonicIOMDHandler() = default;
  ~CPanasonicIOMDHandler() override { Stop(); }

  // id also indexes the recorder's statistics (0-8).
  void RegisterMotionCallBack(fnMotionCallback fn, long id) {
    m_MotionFunc = fn;
    m_ID = id;
  }
  // Starts polling afresh (no motion held, the first poll at once); TRUE
  // also when the thread could not start.
  BOOL Create(int inputNum, int outputNum);

 private:
  DWORD Poll() override;
  bool MotionWatched() const;
  bool InputsWatched() const;
  // A sensor page's "Data" value (0 when absent); false when the request failed.
  bool ReadData(const char* path, int& value);

  fnMotionCallback m_MotionFunc = nullptr;
  long m_ID = 0;
  // Worker state, reset by Create.
  DWORD m_dwInterval = 1000;
  int m_timeCount = 0;
  bool m_bHasMotion = false;
  int m_noMotionCount = 0;
};
