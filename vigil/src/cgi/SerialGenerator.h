// The identifier allocator of the I/O box settings: box device identifiers
// (51000-59999, counter "NextDeviceID") and pin identifiers (61025-69999,
// counter "NextPinID") from counters in section "INFORMATION" of
// "iobox.ini", skipping the identifiers that the box sections use.
//
// A generator works over an open CIniFile: the caller's (lent; the caller
// writes the file) or its own (opened read-write on "iobox.ini"; written by
// Save and the release). A counter outside its range starts again at the
// bottom: the event engine drives only 50000-59999.
//
// One generator per kind in one process, used from one thread; other
// processes are kept out by the CIniFile's lock file.
#pragma once

#include <vector>

#include "base/IniFile.h"

enum SerialGeneratorType {
  kSerialGeneratorNone = 0,
  kSerialGeneratorIOBox = 1,
  kSerialGeneratorIOPin = 2,
  kSerialGeneratorLast = 3,
};

class SerialGeneratorBase;
typedef void (*fn_Release)(SerialGeneratorBase*);

class SerialGeneratorBase {
 public:
  // The next free identifier; false when there is none (or no file).
  virtual bool GetNextSerial(long& serial) = 0;
  // For a generator owning its file: writes and closes it.
  virtual bool Save() = 0;
  virtual fn_Release GetReleaseFunction() = 0;
  // Reads the identifiers in use now (otherwise read at the first
  // allocation); false without a file.
  virtual bool LoadUsedSerials() { return false; }
  virtual ~SerialGeneratorBase() = default;

  // Over the caller's open CIniFile (ini); null for another type or a
  // file that is not open.
  static SerialGeneratorBase* CreateSerialGeneratorBase(SerialGeneratorType type, void* ini);
  // Over "iobox.ini", opened by the generator.
  static SerialGeneratorBase* CreateSerialGeneratorBase(SerialGeneratorType type);
  static void ReleaseSerialGeneratorBase(SerialGeneratorBase* generator);
};

// The reader of used identifiers of one kind.
class IniAccessHelper {
 public:
  virtual ~IniAccessHelper() = default;
  virtual bool GetNextSerial(long& serial) = 0;
  virtual void LoadUsedSerials() = 0;
  void SetIniObj(CIniFile* ini) { m_ini = ini; }

 protected:
  // The allocation over [minSerial, maxSerial] with the counter key.
  bool NextSerial(long& serial, long minSerial, long maxSerial, const char* counterKey);
  // Starts a reload: empties the set; false without a file.
  bool BeginLoad();

  CIniFile* m_ini = nullptr;  // not owned
  bool m_cache_ok = false;
  std::vector<int> m_used_serial;  // ascending
};

class IOBoxIniAccessHelper : public IniAccessHelper {
 public:
  static constexpr long MIN_SERIAL = 51000;
  static constexpr long MAX_SERIAL = 59999;
  bool GetNextSerial(long& serial) override;
  void LoadUsedSerials() override;
};

class IOPinIniAccessHelper : public IniAccessHelper {
 public:
  static constexpr long MIN_SERIAL = 61025;
  static constexpr long MAX_SERIAL = 69999;
  bool GetNextSerial(long& serial) override;
  void LoadUsedSerials() override;
};

class SerialGeneratorIni : public SerialGeneratorBase {
 public:
  explicit SerialGeneratorIni(CIniFile* ini);
  explicit SerialGeneratorIni(const char* fileName);
  ~SerialGeneratorIni() override;

  bool GetNextSerial(long& serial) override;
  bool Save() override;
  fn_Release GetReleaseFunction() override { return &ReleaseSerialGenerator; }
  bool LoadUsedSerials() override;

  bool IsLoadIniOk() const { return m_ini != nullptr && m_ini->IsOpened(); }
  // Takes the helper (owned) and hands it the file.
  void SetIniAccessHelper(IniAccessHelper* helper);

  static SerialGeneratorIni* CreateSerialGeneratorIni(SerialGeneratorType type, void* ini);
  static SerialGeneratorIni* CreateSerialGeneratorIni(SerialGeneratorType type);
  static void ReleaseSerialGenerator(SerialGeneratorBase* generator);

 private:
  static SerialGeneratorIni* Finish(SerialGeneratorIni* generator, SerialGeneratorType type);

  CIniFile* m_ini = nullptr;
  IniAccessHelper* m_helper = nullptr;
  bool m_auto_close_ini = false;
};

// Releases a generator at the end of a scope.
class MyAutoCleaner {
 public:
  MyAutoCleaner(SerialGeneratorBase* obj, fn_Release release) : m_obj(obj), m_release_obj_fn(release) {}
  ~MyAutoCleaner() {
    if (m_obj != nullptr && m_release_obj_fn != nullptr) m_release_obj_fn(m_obj);
  }
  MyAutoCleaner(const MyAutoCleaner&) = delete;
  MyAutoCleaner& operator=(const MyAutoCleaner&) = delete;

 private:
  SerialGeneratorBase* m_obj;
  fn_Release m_release_obj_fn;
};

// The pin counts of a box type: "c24" 0 and 16, "c26" 16 and 0, "c28" 4
// and 4, anything else none.
void IOBoxTypePins(const std::string& type, int& inputs, int& outputs);
