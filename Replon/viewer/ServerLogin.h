// The login dialog's model without its window: what the dialog shows when
// it opens on an entry of the application's server list, and what its OK
// does: log the entry out when it is logged in, log in over the playback
// protocol and fill the entry, the instance's search switches, the camera
// list and the login time-out, or count a failure (the third cancels).
// The dialog shows the message box and ends itself as the result says.
//
// Threads: the UI thread; the requests run synchronously.
#pragma once

#include <functional>
#include <string>

#include "Replon/net/QVPPClient.h"

namespace replon {

// Where the login's camera texts and error messages go; unset, the
// application's camera list and the file utilities' error texts (tests
// listen here).
struct LoginServices {
  // The four comma-separated camera texts of the reply (numbers, names,
  // models, ids) into the application's camera list.
  std::function<void(const std::string&, const std::string&, const std::string&, const std::string&)> setCameraList;
  // The message of a failed login to a server at address.
  std::function<std::string(int code, const std::string& address)> serverErrorText;
};
LoginServices& PlaybackLoginServices();

// A login the recorder granted to the current server entry over the
// playback protocol: the entry's session, privileges, kind and user, the
// instance's search switches, the camera list, the newest engine's account
// and the login time-out. serverKind: the client's after the login.
void ApplyPlaybackLogin(int instanceIndex, int serverKind, const QvppLoginInfo& info, const std::string& user,
                        const std::string& password);

class CServerLoginModel {
 public:
  enum Result { kNoEntry, kLoggedIn, kRetry, kCancel };
  static constexpr int kMaxFailures = 3;

  explicit CServerLoginModel(int serverIndex, int instanceIndex = 0)
      : m_nServerIndex(serverIndex), m_nInstanceIndex(instanceIndex) {}

  struct Opening {
    bool hasEntry = false;
    std::string title;  // "Login - " + name + " " + address
    std::string user;
    std::string password;    // only when the entry keeps it
    bool focusUser = false;  // else the password edit
  };
  Opening Open() const;

  // kLoggedIn: end with IDOK. kRetry / kCancel: show message (caption
  // "Error") with an error icon, focus the password edit, and on kCancel
  // end with IDCANCEL. kNoEntry: nothing happens.
  Result OnOK(const std::string& user, const std::string& password);

  const std::string& Message() const { return m_message; }
  const std::string& Caption() const { return m_caption; }
  int FailureCount() const { return m_nFailures; }
  // The playback-channel count the last attempt reported (0 for none).
  int ChannelCount() const { return m_nChannelCount; }

 private:
  int m_nServerIndex;
  int m_nInstanceIndex;
  int m_nFailures = 0;
  int m_nChannelCount = 0;
  std::string m_message;
  std::string m_caption;
};

}  // namespace replon
