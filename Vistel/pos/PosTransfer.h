// CPosSettingTransfer: the POS-settings control's exchanges with the
// recorder's CGI over HTTP/1.0 POST: all rule files down into the local
// POS folder, every local rule file up into a transaction, and the commit
// of that transaction. One TCP connection per exchange; the body is
// followed by a CR LF that its declared length does not count.
//
// The recorder's CGI reads a POST body up to its first line feed and
// decodes "%XX" and '+', so the authorization travels percent-encoded and
// on one line.
//
// Every wait (connect, each read, each send) is bounded by WaitMs; header
// blocks are capped at 64 KiB, a commit reply at 1 MiB, a file at 16 MiB.
//
// Threads: one caller at a time (the control's UI thread); it blocks.
#pragma once

#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/platform/SocketHelper.h"

namespace vistel {

// Base64 of user ":" password on one line; empty when both are empty, when
// either is 32 characters or longer, or when both together reach 64.
std::string MakePosAuthorization(const std::string& user, const std::string& password);
// ASCII letters and digits stay, a blank is "%20", any other byte "%xx".
std::string PercentEncodePosData(const std::string& bytes);
// A name the download may store: a plain base name ending ".ini" (letter
// case ignored), at most 255 bytes, with no '/', '\\', "..", drive prefix
// or control character.
bool IsStorablePosFileName(const std::string& name);
// The local POS folder of a per-user data folder (ending '/'): the folder
// the device dialogs keep their rule files in, without a trailing '/'.
std::string PosFolderOf(const std::string& appDataPath);

class CPosSettingTransfer {
 public:
  static constexpr DWORD kDefaultWaitMs = 5000;
  static constexpr size_t kMaxHeaderBlock = 64 * 1024;
  static constexpr size_t kMaxReply = 1024 * 1024;
  static constexpr long long kMaxFileLength = 16LL * 1024 * 1024;

  void SetServer(const std::string& host, int webPort) {
    m_host = host;
    m_webPort = webPort;
  }
  // The Base64 text of MakePosAuthorization.
  void SetAuthorization(const std::string& base64) { m_authorization = base64; }
  // The per-user data folder, ending '/'.
  void SetAppDataPath(const std::string& path) { m_appDataPath = path; }
  void SetTransactionId(DWORD id) { m_transactionId = id; }
  void SetWaitMs(DWORD ms) { m_waitMs = ms; }
  DWORD WaitMs() const { return m_waitMs; }

  std::string PosFolder() const { return PosFolderOf(m_appDataPath); }
  // Creates the POS folder when missing; false when it cannot be made.
  bool CreatePosFolder() const;
  // The rule files of the POS folder: regular files not beginning with a
  // point, ending ".ini" (any case), not containing "Default.ini". 0 when
  // the data folder is empty or longer than 259 characters.
  int ListPosFiles();
  const std::vector<std::string>& PosFiles() const { return m_posFiles; }
  // Lists and deletes them; 1 when every deletion succeeded.
  int DeletePosFiles();

  // 1 when the end block arrived; every file block before it stored. A
  // block of length 0 or less, an unstorable name or length, a header
  // block over the cap, a closed connection or an expired wait: 0.
  int DownloadPosSettings();
  // Each listed file in its own POST; 1 when every reply says "Upload
  // Success!!" (also with no file to send), 0 at the first that does not,
  // whose remaining files are not sent.
  int UploadPosSetting();
  // 1 when the reply says the commit was done and not that it failed.
  int CommitPosSettings();

 private:
  // Connects and sends one request; false when either fails.
  bool Post(clientkit::CSocketHelper& sock, const char* command, const std::string& body) const;

  std::string m_host = "127.0.0.1";
  int m_webPort = 80;
  std::string m_authorization;
  std::string m_appDataPath;
  DWORD m_transactionId = 0;
  DWORD m_waitMs = kDefaultWaitMs;
  std::vector<std::string> m_posFiles;
};

}  // namespace vistel
