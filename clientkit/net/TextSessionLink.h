// What the QVSP login needs of a recorder's text-session client: the login
// connection is handed to it and kept as the push channel.
#pragma once

#include "base/Types.h"
#include "clientkit/platform/SocketHelper.h"

namespace clientkit {

class ITextSessionLink {
 public:
  virtual ~ITextSessionLink() = default;
  // Its thread runs: a new login leaves the running channel alone.
  virtual bool IsRunning() const = 0;
  // Its thread has ended and waits to be closed.
  virtual bool IsEnded() const = 0;
  virtual void Close() = 0;
  // Takes the connection (and owns it from then on).
  virtual void Assign(SOCKET s) = 0;
  virtual void SetHasTextSession(int value) = 0;
  virtual BOOL Create() = 0;
  // Sends its own logout on the push channel and closes.
  virtual void LogoutAndClose() = 0;
};

}  // namespace clientkit
