/*
 * Keeps waiting RS-485 restores in one vector in the order they were added; a line's current entry
 * is the first one with its link_uid, found by a linear search in Find. Next only reads, while
 * Add, Take, Requeue and RemoveDevice change the queue.
 */
#include "workspace/RsRestoreQueue.h"

#include <algorithm>

namespace workspace {

std::vector<TRsRestore>::iterator TRsRestoreQueue::Find(uint64_t uid) {
  return std::find_if(FQueue.begin(), FQueue.end(),
                      [uid](const TRsRestore& r) { return r.link_uid == uid; });
}

bool TRsRestoreQueue::Add(const TRsRestore& restore) {
  // Checked before the push, so the new entry does not count itself: the first entry of a line
  // returns true.
  const bool idle = !Waiting(restore.link_uid);
  FQueue.push_back(restore);
  return idle;
}

const TRsRestore* TRsRestoreQueue::Next(uint64_t uid) const {
  const auto it = const_cast<TRsRestoreQueue*>(this)->Find(uid);
  return it == FQueue.end() ? nullptr : &*it;
}

std::optional<TRsRestore> TRsRestoreQueue::Take(uint64_t uid) {
  const auto it = Find(uid);
  if (it == FQueue.end()) return std::nullopt;
  const TRsRestore r = *it;
  FQueue.erase(it);
  return r;
}

std::optional<TRsRestore> TRsRestoreQueue::Requeue(uint64_t uid) {
  // With only one entry waiting on the line, it goes to the back and comes straight back as that
  // line's next entry.
  std::optional<TRsRestore> failed = Take(uid);
  if (failed) FQueue.push_back(*failed);
  return failed;
}

void TRsRestoreQueue::RemoveDevice(int32_t dev_id) {
  std::erase_if(FQueue, [dev_id](const TRsRestore& r) { return r.dev_id == dev_id; });
  // The erase comes first, so only survivors are renumbered: with ids 1, 2 and 3 and 2 removed, 3
  // becomes 2.
  for (TRsRestore& r : FQueue)
    if (r.dev_id > dev_id) --r.dev_id;
}

}  // namespace workspace
