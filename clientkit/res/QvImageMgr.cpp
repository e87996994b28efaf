#include "clientkit/res/QvImageMgr.h"

#include <cstdio>
#include <cstring>

#include "clientkit/platform/UiServices.h"

namespace clientkit {

QvResourceRow MAP_RESOURCEID_NAME[] = {
    {"", "inputstate.bmp", 156},
    {"", "outputstate.bmp", 157},
    {"", "event_icon32.bmp", 186},
    {"", "TreeIcon.bmp", 166},
    {"", "image_list.bmp", 147},
    {"", "login.bmp", 140},
    {"", "moving_icon32.bmp", 185},
    {"", "no.bmp", 133},
    {"", "noh.bmp", 134},
    {"", "ok.bmp", 135},
    {"", "okh.bmp", 132},
    {"", "record_icon32.bmp", 184},
    {"", "server.bmp", 136},
    {"", "toolbar_group256.bmp", 161},
    {"", "toolbar_server256.bmp", 162},
    {"", "VistelCtl.bmp", 1},
    {"", "triangle_left.bmp", 195},
    {"", "triangle_right.bmp", 196},
    {"", "iostatus.bmp", 198},
    {"", "ServerCamera.bmp", 381},
    {"", "file.bmp", 206},
    {"", "fileh.bmp", 208},
    {"", "file16.bmp", 207},
    {"", "toolbar_possetup256.bmp", 230},
    {"", "toolbar_posdata256.bmp", 235},
    {"", "toolbar_posfilter256.bmp", 233},
    {"", "arrow_top.bmp", 210},
    {"", "arrow_down.bmp", 211},
    {"", "arrow_next.bmp", 212},
    {"", "arrow_back.bmp", 213},
};
const int MAP_RESOURCEID_NAME_COUNT = sizeof(MAP_RESOURCEID_NAME) / sizeof(MAP_RESOURCEID_NAME[0]);
const char kLiveViewImageFolder[] = "/images/LiveViewer/";

CQvImageMgr::CQvImageMgr() = default;

CQvImageMgr::~CQvImageMgr() {
  std::lock_guard<std::mutex> hold(m_lock);
  Reset();
}

void CQvImageMgr::Reset() {
  m_loaded.clear();
  m_keyCounter = 0;
}

void CQvImageMgr::Initialize(QvResourceRow* table, int count, const std::string& folder) {
  std::lock_guard<std::mutex> hold(m_lock);
  Reset();
  m_table = table;
  m_count = table ? count : 0;
  m_folder = folder;
  for (int i = 0; i < m_count; ++i) {
    snprintf(m_table[i].path, sizeof(m_table[i].path), "%s%s", folder.c_str(), m_table[i].fileName);
  }
}

bool CQvImageMgr::LoadImage(long id, int* key, HBITMAP* bitmap) {
  if (key) *key = 0;
  if (bitmap) *bitmap = nullptr;
  std::string message;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const QvResourceRow* row = nullptr;
    for (int i = 0; i < m_count && !row; ++i) {
      if (m_table[i].id == id) row = &m_table[i];
    }
    if (!row) {
      message = "This resource id " + std::to_string(id) + " is not listed in MAP_RESOURCEID_NAME[]";
    } else {
      const std::string path = m_folder + row->fileName;
      auto image = std::make_unique<QImage>(QString::fromStdString(path));
      if (image->isNull()) {
        message = "Can't load file: " + path;
      } else {
        do {
          ++m_keyCounter;
        } while (m_loaded.count(m_keyCounter));
        if (key) *key = m_keyCounter;
        if (bitmap) *bitmap = image.get();
        m_loaded[m_keyCounter] = std::move(image);
        return true;
      }
    }
  }
  Ui().MessageBox(0, message, "Error", MB_OK | MB_ICONERROR);
  return false;
}

bool CQvImageMgr::ReleaseImage(int key) {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_loaded.erase(key) > 0;
}

bool CQvImageMgr::GetFileNameById(long id, std::string* out) const {
  std::lock_guard<std::mutex> hold(m_lock);
  for (int i = 0; i < m_count; ++i) {
    if (m_table[i].id == id) {
      if (out) *out = m_table[i].fileName;
      return true;
    }
  }
  return false;
}

size_t CQvImageMgr::LoadedCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_loaded.size();
}

CQvImage::CQvImage(CQvImageMgr* mgr) : m_mgr(mgr) {}

CQvImage::~CQvImage() {
  if (!m_bitmap) return;
  if (m_mgr) {
    m_mgr->ReleaseImage(m_key);
  } else {
    delete m_bitmap;
  }
}

HBITMAP CQvImage::GetBitmap(long id) {
  if (m_bitmap) return id == m_id ? m_bitmap : nullptr;
  if (!m_mgr) return nullptr;
  m_id = id;
  m_mgr->LoadImage(id, &m_key, &m_bitmap);
  return m_bitmap;
}

}  // namespace clientkit
