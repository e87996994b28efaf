#include "cgi/SerialGenerator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/QvAssert.h"
#include "base/utils_files.h"

namespace {

const char* const kInfo = "INFORMATION";

std::string BoxSection(int number) {
  char s[32];
  snprintf(s, sizeof(s), "IOBOX%02d", number);
  return s;
}

std::string PinKey(const char* kind, int pin) {
  char s[48];
  snprintf(s, sizeof(s), "%s%02dID", kind, pin);
  return s;
}

}  // namespace

void IOBoxTypePins(const std::string& type, int& inputs, int& outputs) {
  inputs = outputs = 0;
  if (type == "c24") outputs = 16;
  else if (type == "c26") inputs = 16;
  else if (type == "c28") inputs = outputs = 4;
}

bool IniAccessHelper::BeginLoad() {
  m_cache_ok = false;
  m_used_serial.clear();
  if (m_ini == nullptr) return false;
  m_cache_ok = true;
  return true;
}

bool IniAccessHelper::NextSerial(long& serial, long minSerial, long maxSerial, const char* counterKey) {
  if (m_ini == nullptr) return false;
  if (!m_cache_ok) LoadUsedSerials();
  if (!m_cache_ok) return false;
  long next = m_ini->GetIntValue(counterKey, kInfo, static_cast<int>(minSerial));
  if (next < minSerial || next > maxSerial) next = minSerial;
  auto used = [this](long v) { return std::binary_search(m_used_serial.begin(), m_used_serial.end(), v); };
  long found = -1;
  if (!used(next)) {
    found = next;
  } else {
    for (long v = next + 1; v <= maxSerial && found < 0; ++v)
      if (!used(v)) found = v;
    for (long v = minSerial; v < next && found < 0; ++v)
      if (!used(v)) found = v;
  }
  if (found < 0) return false;
  serial = found;
  m_used_serial.insert(std::upper_bound(m_used_serial.begin(), m_used_serial.end(), static_cast<int>(found)),
                       static_cast<int>(found));
  m_ini->SetValue(counterKey, std::to_string(found + 1), kInfo);
  return true;
}

void IOBoxIniAccessHelper::LoadUsedSerials() {
  if (!BeginLoad()) return;
  for (int i : IniSectionNumbers(*m_ini, "IOBOX%02d", m_ini->GetIntValue("IOBOXCount", kInfo, 0))) {
    const int id = m_ini->GetIntValue("DeviceID", BoxSection(i), -1);
    if (id > 0) m_used_serial.push_back(id);
  }
  std::sort(m_used_serial.begin(), m_used_serial.end());
}

bool IOBoxIniAccessHelper::GetNextSerial(long& serial) {
  return NextSerial(serial, MIN_SERIAL, MAX_SERIAL, "NextDeviceID");
}

void IOPinIniAccessHelper::LoadUsedSerials() {
  if (!BeginLoad()) return;
  for (int i : IniSectionNumbers(*m_ini, "IOBOX%02d", m_ini->GetIntValue("IOBOXCount", kInfo, 0))) {
    const std::string section = BoxSection(i);
    int inputs, outputs;
    IOBoxTypePins(m_ini->GetValue("DeviceType", section), inputs, outputs);
    for (int n = 0; n < inputs; ++n) {
      const int id = m_ini->GetIntValue(PinKey("Input", n), section, -1);
      if (id > 0) m_used_serial.push_back(id);
    }
    for (int n = 0; n < outputs; ++n) {
      const int id = m_ini->GetIntValue(PinKey("Output", n), section, -1);
      if (id > 0) m_used_serial.push_back(id);
    }
  }
  std::sort(m_used_serial.begin(), m_used_serial.end());
}

bool IOPinIniAccessHelper::GetNextSerial(long& serial) {
  return NextSerial(serial, MIN_SERIAL, MAX_SERIAL, "NextPinID");
}

SerialGeneratorIni::SerialGeneratorIni(CIniFile* ini) {
  if (ini != nullptr && ini->IsOpened()) m_ini = ini;
}

SerialGeneratorIni::SerialGeneratorIni(const char* fileName) : m_auto_close_ini(true) {
  if (fileName == nullptr) return;
  char* path = GetIniLocation(fileName, INI_PERM_RW);
  if (path == nullptr) return;
  m_ini = new CIniFile(path, INI_MODE_RW);
  free(path);
  if (!m_ini->IsOpened()) {
    delete m_ini;
    m_ini = nullptr;
  }
}

SerialGeneratorIni::~SerialGeneratorIni() {
  delete m_helper;
  if (m_auto_close_ini) delete m_ini;
}

bool SerialGeneratorIni::GetNextSerial(long& serial) {
  if (m_ini == nullptr || m_helper == nullptr) return false;
  return m_helper->GetNextSerial(serial);
}

bool SerialGeneratorIni::LoadUsedSerials() {
  if (m_ini == nullptr || m_helper == nullptr) return false;
  m_helper->LoadUsedSerials();
  return true;
}

bool SerialGeneratorIni::Save() {
  if (m_ini == nullptr || !m_auto_close_ini) return false;
  const bool ok = m_ini->FlushToFile();
  NotifyBackupConfToFlash(nullptr);
  delete m_helper;
  delete m_ini;
  m_helper = nullptr;
  m_ini = nullptr;
  return ok;
}

void SerialGeneratorIni::SetIniAccessHelper(IniAccessHelper* helper) {
  if (m_helper != nullptr) {
    QV_ASSERT_FAILF("second access helper");
    delete m_helper;
  }
  m_helper = helper;
  if (m_helper != nullptr) m_helper->SetIniObj(m_ini);
}

SerialGeneratorIni* SerialGeneratorIni::Finish(SerialGeneratorIni* generator, SerialGeneratorType type) {
  if (!generator->IsLoadIniOk()) {
    delete generator;
    return nullptr;
  }
  IniAccessHelper* helper = nullptr;
  if (type == kSerialGeneratorIOBox) helper = new IOBoxIniAccessHelper;
  else if (type == kSerialGeneratorIOPin) helper = new IOPinIniAccessHelper;
  else QV_ASSERT_FAILF("serial generator type %d", static_cast<int>(type));
  if (helper == nullptr) {
    delete generator;
    return nullptr;
  }
  generator->SetIniAccessHelper(helper);
  return generator;
}

SerialGeneratorIni* SerialGeneratorIni::CreateSerialGeneratorIni(SerialGeneratorType type, void* ini) {
  return Finish(new SerialGeneratorIni(static_cast<CIniFile*>(ini)), type);
}

SerialGeneratorIni* SerialGeneratorIni::CreateSerialGeneratorIni(SerialGeneratorType type) {
  return Finish(new SerialGeneratorIni("iobox.ini"), type);
}

void SerialGeneratorIni::ReleaseSerialGenerator(SerialGeneratorBase* generator) {
  if (generator == nullptr) return;
  generator->Save();
  delete generator;
}

SerialGeneratorBase* SerialGeneratorBase::CreateSerialGeneratorBase(SerialGeneratorType type, void* ini) {
  if (type != kSerialGeneratorIOBox && type != kSerialGeneratorIOPin) {
    QV_ASSERT_FAILF("serial generator type %d", static_cast<int>(type));
    return nullptr;
  }
  return SerialGeneratorIni::CreateSerialGeneratorIni(type, ini);
}

SerialGeneratorBase* SerialGeneratorBase::CreateSerialGeneratorBase(SerialGeneratorType type) {
  if (type != kSerialGeneratorIOBox && type != kSerialGeneratorIOPin) {
    QV_ASSERT_FAILF("serial generator type %d", static_cast<int>(type));
    return nullptr;
  }
  return SerialGeneratorIni::CreateSerialGeneratorIni(type);
}

void SerialGeneratorBase::ReleaseSerialGeneratorBase(SerialGeneratorBase* generator) {
  if (generator == nullptr) return;
  fn_Release release = generator->GetReleaseFunction();
  if (release == nullptr) {
    QV_ASSERT_FAILF("serial generator without release function");
    return;
  }
  release(generator);
}
