// STAND-IN: the I/O-box driver replaces this class.
//
// The I/O-box driver has one connection thread per box address and port
// and queues output commands.
//
// CIOBOXManager keeps the boxes it was given and the pin counts of their
// kinds, and records the output commands instead of sending them, so the
// event engine's registry can be checked. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/Types.h"

// Kinds of network I/O boxes.
enum EIOType : int32_t { EIOTRPC24 = 4, EIOTRPC26 = 5, EIOTRPC28 = 6 };

class CIOBOXManager {
 public:
  struct Box {
    EIOType type;
    DWORD id;
    std::string address;
    int port;
    int addressId;
  };
  struct Command {
    DWORD id;
    int pin;
    BOOL on;
  };

  void AddIOBOX(EIOType type, DWORD dwDeviceID, const char* address, int port, int addressId);
  void ReleaseAllIOBOX();
  // By the box's kind: c24 0/16, c26 16/0, c28 4/4; 0 with an assertion
  // line for an unknown id or kind.
  int GetInputPinCount(DWORD id);
  int GetOutputPinCount(DWORD id);
  // Queues the command on the box's connection; an assertion line when no
  // box has the id.
  void SetOutput(DWORD id, int pin, BOOL on);

  // Readers of what the stand-in was given.
  std::vector<Box> GetBoxes();
  std::vector<Command> GetCommands();
  int ReleaseCount();

 private:
  const Box* Find(DWORD id) const;  // REQUIRES: m_lock held

  std::mutex m_lock;
  std::vector<Box> m_boxes;         // guarded by m_lock
  std::vector<Command> m_commands;  // guarded by m_lock
  int m_releases = 0;               // guarded by m_lock
};
