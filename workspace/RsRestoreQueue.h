#pragma once
// RS-485 loggers of a settings file waiting for their description, in file order. A line's
// probe slot holds one address, so each line asks one logger at a time: the first of its
// line in the queue. A silent logger does not hold up the others of its line: it goes to the
// end of the queue while the next one is asked.
#include <cstdint>
#include <optional>
#include <vector>

namespace workspace {

struct TRsRestore {
  uint64_t link_uid = 0;
  uint8_t address = 0;
  uint8_t baud = 0;
  int16_t dev_id = 0;
  int32_t period = 0;
};

class TRsRestoreQueue {
 public:
  // Queues `restore`; true when its line had none waiting, so its description is asked now.
  bool Add(const TRsRestore& restore);
  // The logger line `uid` asks for now, or nullptr when none of it waits.
  const TRsRestore* Next(uint64_t uid) const;
  bool Waiting(uint64_t uid) const { return Next(uid) != nullptr; }
  // Takes the logger line `uid` asks for now out of the queue (it was added).
  std::optional<TRsRestore> Take(uint64_t uid);
  // The logger line `uid` asked for gave no answer: it goes to the end of the queue.
  std::optional<TRsRestore> Requeue(uint64_t uid);
  // Device `dev_id` left the table: its entry goes and the later ids move down one.
  void RemoveDevice(int32_t dev_id);

 private:
  std::vector<TRsRestore>::iterator Find(uint64_t uid);
  std::vector<TRsRestore> FQueue;
};

}  // namespace workspace
