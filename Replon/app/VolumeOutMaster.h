// CVolumeOutMaster: the master output volume of the PC through IVolume:
// read and set it, mute the line, hear of changes made elsewhere. Opened
// when made; without a sound card every operation returns -1 or does
// nothing. Change notices reach the callback on the thread that made the
// object when it runs a message loop (the window thread), else on the
// mixer's thread.
#pragma once

#include <memory>

#include "Replon/app/Mixer.h"
#include "base/Types.h"
#include "clientkit/platform/MessageBus.h"

namespace replon {

typedef void (*VolumeChangeProc)(int volume, void* userData);

class IVolume {
 public:
  virtual ~IVolume() = default;
  virtual BOOL IsReady() = 0;
  virtual void EnableLine() = 0;
  virtual void DisableLine() = 0;
  virtual int GetStepCount() = 0;
  virtual int GetMinimum() = 0;
  virtual int GetMaximum() = 0;
  virtual int GetVolume() = 0;
  virtual void SetVolume(int value) = 0;
  virtual void SetChangeCallback(VolumeChangeProc callback, void* userData) = 0;
};

class CVolumeOutMaster : public IVolume {
 public:
  // The system's master output.
  CVolumeOutMaster();
  // A given mixer (null: none).
  explicit CVolumeOutMaster(std::unique_ptr<IMixer> mixer);
  ~CVolumeOutMaster() override;

  BOOL IsReady() override;
  void EnableLine() override;
  void DisableLine() override;
  int GetStepCount() override;
  int GetMinimum() override;
  int GetMaximum() override;
  int GetVolume() override;
  void SetVolume(int value) override;
  void SetChangeCallback(VolumeChangeProc callback, void* userData) override;

 private:
  void Open(std::unique_ptr<IMixer> mixer);
  void OnChange();

  std::unique_ptr<IMixer> m_mixer;
  BOOL m_ready = FALSE;
  int m_min = -1;
  int m_max = -1;
  int m_steps = -1;
  clientkit::HWND m_window = 0;
  VolumeChangeProc m_callback = nullptr;
  void* m_userData = nullptr;
};

}  // namespace replon
