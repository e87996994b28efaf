// PosRecordQuery reads rows of one "PosRecord.db" (PosRecord.h) into memory:
// by a text held in the description, a list of POS device ids and a time
// range, all combined, or by row id. The backup export reads each day of a
// backup with it, the playback server's POS searches one day at a time.
//
// Not thread-safe: a reader belongs to the thread that made it. One lock for
// the whole class guards only opening and closing connections. Rows
// accumulate: every query appends to those read before, so a reader serves
// one query in practice.
#pragma once

#include <sqlite3.h>

#include <vector>

#include "POS/PosRecord.h"
#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

class PosRecordQuery {
 public:
  PosRecordQuery();
  // Closes the connection under the class lock.
  virtual ~PosRecordQuery();
  PosRecordQuery(const PosRecordQuery&) = delete;
  PosRecordQuery& operator=(const PosRecordQuery&) = delete;

  // Opens path + file (see JoinDatabasePath): read-only, or read-write
  // creating a missing file (empty, without a table). A file that is there
  // but not a database fails here, with an assertion line. TRUE when open.
  BOOL OpenConnection(LPCTSTR file, LPCTSTR path, BOOL bReadOnly);

  // The rows whose Description holds sKeyWord (SQLite's LIKE: ASCII letters
  // in either case, "%" and "_" are wildcards; an empty keyword matches all),
  // whose PosId is one of vPosID (any when empty) and whose LogTime lies in
  // [*pStartTime, *pEndTime] (a null bound is open), appended in Id order.
  // out_query_result_count receives the reader's count on success. Without
  // a keyword a failing statement (no table, say) still gives TRUE and
  // leaves the count as it was; with one it gives FALSE.
  BOOL Query(QvString sKeyWord, std::vector<DWORD> vPosID, CDateTime* pStartTime, CDateTime* pEndTime,
             int& out_query_result_count);
  // The rows whose Id is id (two writers may have given one id twice).
  BOOL Query(int id, int& out_query_result_count);

  // FALSE when result_index is outside the rows read.
  BOOL GetResult(int result_index, PosRecordBasket& out_result) const;
  // No query reads PosInfo rows: always FALSE in practice.
  BOOL GetResult(int result_index, PosInformation& out_result) const;

  // The where text of the combined query: the keyword test with one
  // parameter, the id tests, then the inclusive time bounds, joined by AND.
  static QvString CombinedWhere(const QvString& sKeyWord, const std::vector<DWORD>& vPosID, const CDateTime* pStartTime,
                                const CDateTime* pEndTime);

  // Row callback of the keyword-less query with the reader as pData: one
  // row appended per call, columns taken by name. -1 (SQLite aborts) for a
  // null pData.
  static int SqlCallback_Query(void* pData, int iColumnCount, char** ppColumnValue, char** ppColumnName);

 protected:
  // "SELECT * FROM PosRecord" with strWhere and strOrder when not empty; a
  // non-empty sKeyWord is bound, between two "%", to the statement's one
  // parameter.
  BOOL Query(QvString& strWhere, QvString& strOrder, int& out_query_result_count, QvString sKeyWord);
  void Clear(BOOL fCreate);

 private:
  static CQvCritSec m_CritSec;

  std::vector<PosRecordBasket> m_query_result;
  std::vector<PosInformation> m_query_info_result;
  int m_query_result_count;
  sqlite3* m_pDB;
};
