/*
 * Gives each streaming object a name within its environment and finds the object again by that
 * name. The constructor enters it in a table hung on the environment's liveMediaPriv, and the
 * destructor takes it out; the first object makes the table and the last one frees it. The table
 * holds plain pointers and owns none of the objects.
 */
#include "RTSPClient/liveMedia/Medium.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <string>

namespace {

// The names of the media of one environment; lives while it holds any.
struct MediaTable {
  std::map<std::string, Medium*> byName;
  // Starts again at 0 with each new table, so "medium0" can name another object once an
  // environment has been emptied.
  unsigned nextId = 0;
};

std::atomic<uint64_t> g_closeCount{0};

MediaTable* TableOf(UsageEnvironment& env, bool create) {
  if (env.liveMediaPriv == nullptr && create) env.liveMediaPriv = new MediaTable();
  return static_cast<MediaTable*>(env.liveMediaPriv);
}

}  // namespace

Medium::Medium(UsageEnvironment& env) : fEnviron(env), fNextTask(nullptr) {
  MediaTable* table = TableOf(env, true);
  snprintf(fMediumName, sizeof(fMediumName), "medium%u", table->nextId++);
  table->byName[fMediumName] = this;
}

Medium::~Medium() {
  g_closeCount.fetch_add(1, std::memory_order_relaxed);
  // A task left scheduled would later run on a deleted object.
  envir().taskScheduler().unscheduleDelayedTask(fNextTask);
  MediaTable* table = TableOf(fEnviron, false);
  if (table == nullptr) return;
  table->byName.erase(fMediumName);
  if (table->byName.empty()) {
    delete table;
    // Cleared so that the next constructor makes a new table instead of using the freed one.
    fEnviron.liveMediaPriv = nullptr;
  }
}

uint64_t Medium::closeCount() { return g_closeCount.load(std::memory_order_relaxed); }

Medium* Medium::find(UsageEnvironment& env, char const* mediumName) {
  MediaTable* table = TableOf(env, false);
  if (table == nullptr || mediumName == nullptr) return nullptr;
  auto it = table->byName.find(mediumName);
  return it == table->byName.end() ? nullptr : it->second;
}

Boolean Medium::lookupByName(UsageEnvironment& env, char const* mediumName, Medium*& resultMedium) {
  resultMedium = find(env, mediumName);
  if (resultMedium == nullptr) {
    env.setResultMsg("Medium ", mediumName ? mediumName : "(null)", " does not exist");
    return False;
  }
  return True;
}

void Medium::close(UsageEnvironment& env, char const* mediumName) {
  Medium* medium;
  if (lookupByName(env, mediumName, medium)) close(medium);
}

void Medium::close(Medium* medium) { delete medium; }

Boolean Medium::isSource() const { return False; }
Boolean Medium::isSink() const { return False; }
Boolean Medium::isRTCPInstance() const { return False; }
Boolean Medium::isRTSPClient() const { return False; }
Boolean Medium::isMediaSession() const { return False; }
