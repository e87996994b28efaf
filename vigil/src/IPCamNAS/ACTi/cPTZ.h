// cPTZ holds one ACTi PTZ protocol script for one camera's head and answers
// which bytes a command with two parameters sends to the head at its
// address (the first script line of that name and parameters, through the
// script's parser). It also lists the script's categories and commands.
//
// A script path that begins with '/' is read under the root prefix.
// Sending itself (serial port, URL) is not done here: the ACTi driver sends
// the bytes over the camera's control connection.
//
// Not thread-safe: one device per camera, used by one thread at a time. The
// bytes, the listings and the last command name stay valid until the next
// call of the same kind.
#pragma once

#include <string>
#include <vector>

#include "IPCamNAS/ACTi/cPTZParser.h"
#include "base/Types.h"

enum PTZ_POST_MODE { SerialPort = 1, URL = 2 };

class cPTZ {
 public:
  cPTZ();
  // Copies the texts (cut to their fields), reads the script.
  cPTZ(const char* fileName, const char* serverIP, const char* account, const char* password, int postMode,
       DWORD addrId, DWORD port);

  // The constructor's steps on this device, keeping its port: its texts and
  // address anew, its old script and parser state dropped, the script read.
  // FALSE when the script cannot be opened or holds no line.
  BOOL CreateDeviceByFile(const char* fileName, const char* serverIP, const char* account, const char* password,
                          int postMode, DWORD addrId);
  // Scripts built into a program are not part of this system: FALSE (also
  // for a null buffer), after naming the script "<vendor>_<protocol>" and
  // taking the texts and address. The device's script stays as it was.
  BOOL CreateDeviceByRS(const BYTE* buffer, const char* serverIP, const char* account, const char* password,
                        int postMode, DWORD addrId, const char* vendor, const char* protocol);

  // The sending steps (serial port, URL) are not part of this system; the
  // ACTi driver sends the bytes over its own connection. They do nothing.
  const BYTE* Post(const char* /*name*/, int /*p1*/, int /*p2*/, DWORD& length) {
    length = 0;
    return nullptr;
  }
  const char* GetURL(const char* /*name*/, int /*p1*/, int /*p2*/) { return nullptr; }
  BOOL SendURL(const char* /*url*/) { return FALSE; }
  const char* Enumerate(int /*kind*/, DWORD& length) {
    length = 0;
    return nullptr;
  }

  // The script's lines stored, in file order; -1 when it cannot be opened.
  int ReadScriptFile();
  // Reads the property lines into the parser; 1.
  int SetProperties();
  int SetProperties(int idStart, int idPos);

  // The bytes of the first command line named name with parameters p1 and
  // p2, and their count; null (length 0) when no line answers.
  const BYTE* SendCommand(const char* name, int p1, int p2, DWORD& length);
  const BYTE* GetCommand(const char* name, int p1, int p2, DWORD& length) { return SendCommand(name, p1, p2, length); }

  // "Name," per category line; null for an empty script.
  const char* GetCategoryList();
  // "NAME," per distinct command of the vocabulary; null for an empty script.
  const char* GetCommandList();
  int GetGategoryCount() const { return m_iGategoryCount; }
  int GetCommandCount() const { return m_iCommandCount; }
  const char* GetLastCommand() const { return m_caLastCommand; }
  const char* GetPanel() const { return m_oPaser.m_caPanel; }
  int GetMousePTZ() const { return m_oPaser.m_iMousePTZ; }
  void SetServerHandle(void* handle) { m_hNet = handle; }
  void SetPostMode(int mode) { m_iPostMode = mode; }
  int Close();

  const std::vector<std::string>& Lines() const { return CommandList; }

 private:
  int m_iGategoryCount;
  int m_iCommandCount;
  int m_iPostMode;
  void* m_hNet;  // stored only
  DWORD m_dwAddrID;
  cPTZPaser m_oPaser;
  char caFileName[512];
  char m_caServerIP[32];
  DWORD m_dwPort;
  char m_caAccount[16];
  char m_caPassword[16];
  char m_caLastCommand[16];
  char m_caListTemp[2408];
  std::vector<const char*> m_listCommand;
  std::vector<std::string> CommandList;
};
