/*
 * Implements the queue as a ring over the owner's buffer. Units are copied in at Ftail and out at
 * Fhead, and both indices wrap modulo the capacity Fbuf_size / Funit_size. Funit_count alone tells
 * a full queue from an empty one, since the two indices are equal in both cases. Ftail_ptr follows
 * Ftail so that a push writes its unit without recomputing the address.
 */
#include "devices/queue_engine.h"

#include <cstring>

#include "logging/logger_unit.h"

namespace {
// Every queue type gets one-byte units, so a queue's capacity in units equals its buffer size in
// bytes.
int16_t UnitSizeOf(QueueType) { return 1; }
}  // namespace

TUniQueue::TUniQueue(void* buf, QueueType type, int16_t size)
    : Fbuf_ptr(static_cast<uint8_t*>(buf)),
      Fbuf_size(size < 0 ? int16_t{0} : size),
      Funit_size(UnitSizeOf(type)),
      Ftail_ptr(Fbuf_ptr) {
  if (Fbuf_size % Funit_size != 0) LogError("queue_engine", "Create", "Wrong size of buffer");
}

bool TUniQueue::push_data(const void* unit) {
  // IsFull is checked first, so the capacity used in the modulo below is at least one here.
  if (IsFull() || Fbuf_ptr == nullptr) return false;
  std::memcpy(Ftail_ptr, unit, Funit_size);
  const int16_t capacity = Fbuf_size / Funit_size;
  // With a capacity of 4 and Ftail 3, the tail wraps to 0.
  Ftail = static_cast<int16_t>((Ftail + 1) % capacity);
  Ftail_ptr = Fbuf_ptr + Ftail * Funit_size;
  ++Funit_count;
  return true;
}

bool TUniQueue::Contains(const void* unit) const {
  const int16_t capacity = Fbuf_size / Funit_size;
  // Only the Funit_count live units from the head are compared, never stale bytes left in free
  // slots.
  for (int16_t i = 0; i < Funit_count; ++i) {
    const int16_t at = static_cast<int16_t>((Fhead + i) % capacity);
    if (std::memcmp(Fbuf_ptr + at * Funit_size, unit, Funit_size) == 0) return true;
  }
  return false;
}

bool TUniQueue::push_uniq_data(const void* unit) {
  // A unit that is already queued counts as success without taking a slot.
  if (Contains(unit)) return true;
  return push_data(unit);
}

bool TUniQueue::pop_data_state(void* unit) {
  if (!peek_data_state(unit)) return false;
  drop_head();
  return true;
}

bool TUniQueue::peek_data_state(void* unit) const {
  if (Funit_count == 0) return false;
  std::memcpy(unit, Fbuf_ptr + Fhead * Funit_size, Funit_size);
  return true;
}

// Runs only after a successful peek, so the count is above zero and the capacity is nonzero.
void TUniQueue::drop_head() {
  const int16_t capacity = Fbuf_size / Funit_size;
  Fhead = static_cast<int16_t>((Fhead + 1) % capacity);
  --Funit_count;
}

void TUniQueue::clear_queue() {
  Fhead = 0;
  Ftail = 0;
  Ftail_ptr = Fbuf_ptr;
  Funit_count = 0;
}

std::string TUniQueue::PrintQueue() const {
  std::string out;
  const int16_t capacity = Fbuf_size / Funit_size;
  for (int16_t i = 0; i < Funit_count; ++i) {
    const int16_t at = static_cast<int16_t>((Fhead + i) % capacity);
    out += std::to_string(Fbuf_ptr[at * Funit_size]);
    out += ';';
  }
  return out;
}
