// A Hikvision camera's command port for the command-client tests: a framed
// TCP device that reads each request whole (its length is its first
// number), logs it byte for byte with the connection it came on, and
// answers as the test set it: the two login steps, a result per command,
// the records of the reads (a work state with the test's alarm states,
// alarm-input configurations with the test's handling flags), and the talk
// channel, whose audio frames it logs.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "IPCamNAS/Hikvision/HikvisionCommandRecords.h"
#include "base/Mutex.h"
#include "support/camkit/FakeNet.h"

namespace hikvisiontest {

struct CommandRequest {
  int connection;
  std::string bytes;
  DWORD Length() const { return Word(0); }
  DWORD Command() const { return Word(12); }
  DWORD Word(size_t at) const {
    DWORD v = 0;
    if (bytes.size() >= at + 4) memcpy(&v, bytes.data() + at, 4);
    return v;
  }
};

class CHikvisionCommandDevice {
 public:
  CHikvisionCommandDevice() : m_server([this](camkittest::CFakeConn& conn) { Serve(conn); }) {}
  ~CHikvisionCommandDevice() { m_server.Stop(); }

  int Port() const { return m_server.Port(); }
  void SetLoginResults(DWORD first, DWORD second) {
    CMutexLock lock(m_mutex);
    m_login1 = first;
    m_login2 = second;
  }
  // The result of a command (1 unless set).
  void SetResult(DWORD command, DWORD result) {
    CMutexLock lock(m_mutex);
    m_results[command] = result;
  }
  void SetAlarmStates(std::vector<BYTE> inputs, std::vector<BYTE> outputs) {
    CMutexLock lock(m_mutex);
    m_inputs = inputs;
    m_outputs = outputs;
  }
  void SetInputHandled(int input, BYTE handled) {
    CMutexLock lock(m_mutex);
    m_handled[input] = handled;
  }
  std::vector<CommandRequest> Requests() const {
    CMutexLock lock(m_mutex);
    return m_requests;
  }
  std::vector<DWORD> Commands() const {
    std::vector<DWORD> out;
    for (const CommandRequest& r : Requests()) out.push_back(r.Command());
    return out;
  }
  std::vector<std::string> Talk() const {
    CMutexLock lock(m_mutex);
    return m_talk;
  }
  void Clear() {
    CMutexLock lock(m_mutex);
    m_requests.clear();
  }

 private:
  static std::string Reply(DWORD result, const std::string& record, DWORD length = 0) {
    INTER_REQUEST_HEAD head;
    memset(&head, 0, sizeof(head));
    head.dwLength = length != 0 ? length : static_cast<DWORD>(sizeof(head) + record.size());
    head.dwRequest = result;
    return std::string(reinterpret_cast<const char*>(&head), sizeof(head)) + record;
  }
  template <typename T>
  static std::string Bytes(const T& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
  }

  void Serve(camkittest::CFakeConn& conn) {
    for (;;) {
      std::string first;
      if (!conn.RecvExact(&first, 4, 5000)) return;
      DWORD length = 0;
      memcpy(&length, first.data(), 4);
      std::string rest;
      if (length < 16 || length > 4096 || !conn.RecvExact(&rest, length - 4, 5000)) return;
      CommandRequest request{conn.Id(), first + rest};
      std::string answer;
      bool talk = false;
      {
        CMutexLock lock(m_mutex);
        m_requests.push_back(request);
        answer = Answer(request, &talk);
      }
      if (!conn.Send(answer)) return;
      if (talk) {
        ReadTalk(conn);
        return;
      }
    }
  }

  std::string Answer(const CommandRequest& r, bool* talk) REQUIRES(m_mutex) {
    const DWORD command = r.Command();
    if (command == HIK_CMD_LOGIN || command == HIK_CMD_LOGIN2) {
      PACKET_RESPONSE_LOGIN reply;
      memset(&reply, 0, sizeof(reply));
      reply.tRequestHead.dwLength = sizeof(reply);
      reply.tRequestHead.dwRequest = command == HIK_CMD_LOGIN ? m_login1 : m_login2;
      reply.tLoginRequest.dwUserID = 77;
      strcpy(reinterpret_cast<char*>(reply.tLoginRequest.sSerialNumber), "DS-2CD802PF0120100101");
      return Bytes(reply);
    }
    const DWORD result = m_results.count(command) ? m_results[command] : 1;
    switch (command) {
      case HIK_CMD_GET_WORKSTATE: {
        INTER_WORKSTATE state;
        memset(&state, 0, sizeof(state));
        for (size_t i = 0; i < m_inputs.size() && i < 16; ++i) state.byAlarmInStatic[i] = m_inputs[i];
        for (size_t i = 0; i < m_outputs.size() && i < 4; ++i) state.byAlarmOutStatic[i] = m_outputs[i];
        return Reply(result, Bytes(state));
      }
      case HIK_CMD_GET_ALARMIN: {
        INTER_ALARMINCFG config;
        memset(&config, 0, sizeof(config));
        const int input = static_cast<int>(r.Word(32));
        config.byAlarmInHandle = m_handled.count(input) ? m_handled[input] : 0;
        return Reply(result, Bytes(config));
      }
      case HIK_CMD_GET_PICCFG: return Reply(result, std::string(sizeof(INTER_PICCFG), '\0'));
      case HIK_CMD_GET_COMPRESSION: return Reply(result, std::string(sizeof(INTER_COMPRESSION), '\0'));
      case HIK_CMD_GET_NETCFG: return Reply(result, std::string(sizeof(INTER_NETCFG), '\0'));
      case HIK_CMD_START_TALK: *talk = result == 1; return Reply(result, "");
      default: return Reply(result, "");
    }
  }

  void ReadTalk(camkittest::CFakeConn& conn) {
    for (;;) {
      std::string count;
      if (!conn.RecvExact(&count, 4, 5000)) return;
      DWORD frames = 0;
      memcpy(&frames, count.data(), 4);
      std::string audio;
      if (frames > 100 || !conn.RecvExact(&audio, frames * 80, 5000)) return;
      CMutexLock lock(m_mutex);
      m_talk.push_back(audio);
    }
  }

  mutable CMutex m_mutex;
  DWORD m_login1 GUARDED_BY(m_mutex) = 39;
  DWORD m_login2 GUARDED_BY(m_mutex) = 1;
  std::map<DWORD, DWORD> m_results GUARDED_BY(m_mutex);
  std::vector<BYTE> m_inputs GUARDED_BY(m_mutex);
  std::vector<BYTE> m_outputs GUARDED_BY(m_mutex);
  std::map<int, BYTE> m_handled GUARDED_BY(m_mutex);
  std::vector<CommandRequest> m_requests GUARDED_BY(m_mutex);
  std::vector<std::string> m_talk GUARDED_BY(m_mutex);
  camkittest::CFakeTcpServer m_server;  // last: its threads use the members above
};

}  // namespace hikvisiontest
