/*
 * Holds commands in a vector sorted by ascending priority, refusing one whose Id and Command match
 * a queued entry; Enqueue inserts after equal priorities, EnqueueAhead before them, and Dequeue
 * takes the front. FCount is reset to the vector's size after each change.
 */
#include "devices/QueueClass.h"

bool TQueueClass::Enqueue(const QueueCommand& command) {
  if (ArrQueue.empty()) {
    ArrQueue.push_back(command);
    FCount = 1;
    return true;
  }
  for (const QueueCommand& queued : ArrQueue)
    if (queued.Id == command.Id && queued.Command == command.Command) return false;
  // After the last entry whose priority is not greater: equal priorities keep arrival order.
  std::size_t at = 0;
  // Scans from the back: priorities [1,2,2,3] with a new 2 stop at i=3, inserting before the 3. If
  // no entry is smaller or equal, at stays 0, the front.
  for (std::size_t i = ArrQueue.size(); i > 0; --i) {
    if (ArrQueue[i - 1].Priority <= command.Priority) {
      at = i;
      break;
    }
  }
  ArrQueue.insert(ArrQueue.begin() + static_cast<std::ptrdiff_t>(at), command);
  FCount = static_cast<int32_t>(ArrQueue.size());
  return true;
}

bool TQueueClass::EnqueueAhead(const QueueCommand& command) {
  for (const QueueCommand& queued : ArrQueue)
    if (queued.Id == command.Id && queued.Command == command.Command) return false;
  // Stops at the first entry that is not smaller: [1,2,2,3] with a new 2 gives index 1, ahead of
  // both 2s.
  std::size_t at = 0;
  while (at < ArrQueue.size() && ArrQueue[at].Priority < command.Priority) ++at;
  ArrQueue.insert(ArrQueue.begin() + static_cast<std::ptrdiff_t>(at), command);
  FCount = static_cast<int32_t>(ArrQueue.size());
  return true;
}

bool TQueueClass::Dequeue(QueueCommand& command) {
  if (ArrQueue.empty()) return false;
  command = ArrQueue.front();
  ArrQueue.erase(ArrQueue.begin());
  FCount = static_cast<int32_t>(ArrQueue.size());
  return true;
}

void TQueueClass::ClearQueue() {
  ArrQueue.clear();
  FCount = 0;
}
