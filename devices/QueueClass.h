#pragma once
// TQueueClass: the RS-485 link's pending commands, ordered by priority (smaller first, equal
// priorities in arrival order); a command for an address and code already queued is refused.
// Not locked: the owning link serialises access.
#include <cstdint>
#include <vector>

#pragma pack(push, 1)
struct QueueCommand {
  uint8_t Priority;
  uint8_t Index;
  uint8_t Id;
  int16_t Command;
  uint8_t BaundRate;
};
#pragma pack(pop)
static_assert(sizeof(QueueCommand) == 6);

class TQueueClass {
 public:
  TQueueClass() = default;

  bool Enqueue(const QueueCommand& command);
  // False when empty; otherwise the first command is removed into `command`.
  // Enqueue, but ahead of the entries of equal priority: a command given back to the queue
  // (asked again, or not sent) keeps its turn. Refused like Enqueue.
  bool EnqueueAhead(const QueueCommand& command);
  bool Dequeue(QueueCommand& command);
  bool GetisEmpty() const { return FCount == 0; }
  void ClearQueue();
  int32_t Count() const { return FCount; }

  QueueCommand FcurCommand{};

 private:
  int32_t FCount = 0;
  std::vector<QueueCommand> ArrQueue;
};
