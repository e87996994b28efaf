// CACTiDevice: the CGI requests of the ACTi family to one device. Every
// request is a GET whose query carries the account itself ("USER=..&PWD=..",
// percent-encoded so that no text of the record can change the request),
// with the same account as Basic credentials. A read keeps the answer's
// body (status 200) in the device's reply buffer, which a failed read leaves
// as it was; a send only asks for status 200 or 204.
//
// Not thread-safe: one object per call or per connect.
#pragma once

#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"

class CACTiDevice {
 public:
  static constexpr int kReplySize = 16384;

  CACTiDevice(const char* host, long port, const char* user, const char* password, long channel);

  // "<cgi>?USER=<user>&PWD=<password>" followed by tail.
  QvString Path(const char* cgi, const char* tail) const;
  // The same with "&CHANNEL=<channel>" before tail.
  QvString ChannelPath(const char* cgi, const char* tail) const;

  // recvMs 0: the timing table's receive wait.
  BOOL Read(const QvString& path, DWORD recvMs = 0);
  // A read into a buffer of size bytes (the reply buffer is not touched).
  BOOL ReadInto(const QvString& path, char* body, int size);
  BOOL Send(const QvString& path);
  // The last successful read's body (empty before the first).
  const char* Reply() const { return m_reply.data(); }
  void ClearReply() { m_reply[0] = '\0'; }
  long Channel() const { return m_channel; }

 private:
  QvString m_host;
  long m_port;
  QvString m_user;
  QvString m_password;
  char m_auth[128];
  long m_channel;
  std::vector<char> m_reply;
};
