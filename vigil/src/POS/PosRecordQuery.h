// PosRecordQuery reads the rows of a day's "PosRecord.db" back: the POS
// texts that hold a key word, from chosen devices, within a time range.
//
// Not thread-safe: one object is used by one thread at a time. The database
// is opened read-only and may be written meanwhile by the store.
#pragma once

#include <sqlite3.h>

#include <vector>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"

// One POS record row.
struct PosRecordBasket {
  CDateTime logTime;
  DWORD pos_id = 0;
  DWORD codepage = 0;
  QvString description;
  QvString camera_id;
};

class PosRecordQuery {
 public:
  PosRecordQuery();
  virtual ~PosRecordQuery();
  PosRecordQuery(const PosRecordQuery&) = delete;
  PosRecordQuery& operator=(const PosRecordQuery&) = delete;

  // Opens path + file read-only (file alone with a null path); the last
  // argument is not used. Non-zero on success.
  int OpenConnection(const char* file, const char* path, int unused);
  // The rows whose Description holds keyWord (matched literally: quotes,
  // "%" and "_" stand for themselves), whose PosId is one of ids (any when
  // empty) and whose LogTime lies within the bounds (a null bound is open),
  // in Id order. Every value is bound, never written into the statement.
  BOOL Query(const QvString& keyWord, const std::vector<DWORD>& ids, CDateTime* start, CDateTime* end, int& count);
  // FALSE out of range.
  BOOL GetResult(int i, PosRecordBasket& out) const;

 private:
  sqlite3* m_pDB;
  std::vector<PosRecordBasket> m_rows;
};
