#pragma once
// TUniQueue: a small FIFO of fixed-size units over storage its owner provides; the Ethernet
// link keeps its pending one-byte request codes in one. Not locked: the owner serialises.
#include <cstdint>
#include <string>

enum QueueType : int32_t {
  Q_STATE_QUERY = 0,
};

class TUniQueue {
 public:
  // `buf` is not owned and must outlive the queue. Every queue type has one-byte units.
  TUniQueue(void* buf, QueueType type, int16_t size);

  // False when full.
  bool push_data(const void* unit);
  // True without adding when an equal unit is already queued; otherwise as push_data.
  bool push_uniq_data(const void* unit);
  // False when empty; otherwise the oldest unit is moved to `unit`.
  bool pop_data_state(void* unit);
  // Like pop_data_state, but the oldest unit leaves the queue only when `take` accepts it
  // (returns true); otherwise it stays at the head. A caller that hands the unit on with a
  // compare-and-swap passes the swap as `take`, so a lost race never loses the unit.
  template <typename Take>
  bool pop_data_state_if(void* unit, Take&& take) {
    if (!peek_data_state(unit)) return false;
    if (!take()) return false;
    drop_head();
    return true;
  }
  // False when empty; otherwise copies the oldest unit to `unit` and leaves it queued.
  bool peek_data_state(void* unit) const;
  void clear_queue();
  // The queued codes in decimal, each followed by ";".
  std::string PrintQueue() const;

  int16_t Count() const { return Funit_count; }
  bool IsFull() const { return Funit_size == 0 || Funit_count >= Fbuf_size / Funit_size; }

 private:
  bool Contains(const void* unit) const;
  void drop_head();

  uint8_t* Fbuf_ptr;
  int16_t Fbuf_size;
  int16_t Funit_size;
  int16_t Fhead = 0;
  int16_t Ftail = 0;
  uint8_t* Ftail_ptr;
  int16_t Funit_count = 0;
};
