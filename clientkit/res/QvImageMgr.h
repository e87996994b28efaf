// CQvImageMgr: the bitmaps of the clients' buttons, toolbars, tree icons and
// lamps, loaded from bitmap files in the per-user image folder that the
// resource package fills. The manager maps resource ids to file names
// through the control's table and keeps every loaded image, under a key,
// until it is released or the manager is reset. CQvImage is the handle a
// dialog holds for one image.
//
// Failures are reported in a message box (UiServices), shown after the lock
// is left.
// Threads: the manager may be used from any thread; images belong to the
// GUI thread.
#pragma once

#include <QImage>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace clientkit {

typedef QImage* HBITMAP;  // owned by the manager (or the image without one)

struct QvResourceRow {
  char path[260];  // image folder + file name, filled by Initialize
  char fileName[64];
  long id;
};

// The live-view control's table (30 rows) and its image folder below the
// resource folder.
extern QvResourceRow MAP_RESOURCEID_NAME[];
extern const int MAP_RESOURCEID_NAME_COUNT;
extern const char kLiveViewImageFolder[];  // "/images/LiveViewer/"

class CQvImageMgr {
 public:
  CQvImageMgr();
  virtual ~CQvImageMgr();
  CQvImageMgr(const CQvImageMgr&) = delete;
  CQvImageMgr& operator=(const CQvImageMgr&) = delete;

  // Releases every image, keeps the table (not owned) and fills its paths.
  void Initialize(QvResourceRow* table, int count, const std::string& folder);
  // A fresh copy of the id's image under a new key (keys start at 1 and
  // keep rising). FALSE, outputs 0, for an unlisted id or a file that does
  // not load.
  bool LoadImage(long id, int* key, HBITMAP* bitmap);
  bool ReleaseImage(int key);
  bool GetFileNameById(long id, std::string* out) const;
  size_t LoadedCount() const;

 private:
  void Reset();

  mutable std::mutex m_lock;
  QvResourceRow* m_table = nullptr;
  int m_count = 0;
  std::string m_folder;
  std::map<int, std::unique_ptr<QImage>> m_loaded;
  int m_keyCounter = 0;
};

class CQvImage {
 public:
  explicit CQvImage(CQvImageMgr* mgr);
  virtual ~CQvImage();
  CQvImage(const CQvImage&) = delete;
  CQvImage& operator=(const CQvImage&) = delete;

  // The image of id, loaded on first use; an image holds one id for its
  // whole life (another id gives null).
  HBITMAP GetBitmap(long id);

 private:
  CQvImageMgr* m_mgr;
  long m_id = 0;
  int m_key = 0;
  HBITMAP m_bitmap = nullptr;
};

}  // namespace clientkit
