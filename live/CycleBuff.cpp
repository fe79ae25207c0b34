/*
 * Keeps a fixed ring of equal-sized items in memory the caller owns, overwriting the oldest once
 * full. The item type sets the unit size, and the buffer size divided by it gives the capacity.
 * Every public call takes the one mutex and addresses items by a logical index, 0 for the oldest
 * held, which UnitAt maps to a slot.
 */
#include "live/CycleBuff.h"

#include <cstring>

#include "logging/logger_unit.h"

int32_t ItemUnitSize(int32_t type) {
  switch (type) {
    case I_INTEGER: return 4;
    case I_TIME:
    case I_DOUBLE: return 8;
    default: return 1;
  }
}

TCycleBuff::TCycleBuff(void* buf, int32_t type, int32_t size)
    : Fbuf_ptr(static_cast<uint8_t*>(buf)),
      Fbuf_size(size < 0 ? 0 : size),
      Fitem_type(type),
      Funit_size(ItemUnitSize(type)),
      Ftail_ptr(Fbuf_ptr),
      FMax_count(Fbuf_size / Funit_size) {
  // A size that is not a whole number of units is reported but accepted, and the leftover bytes
  // are never used; a negative size became 0, giving capacity 0, so push_data ignores every unit.
  if (Fbuf_size % Funit_size != 0) LogError("queue_engine", "Create", "Wrong size of buffer");
}

void TCycleBuff::push_data(const void* unit) {
  std::lock_guard lock(Flock);
  if (FMax_count == 0) return;
  std::memcpy(Ftail_ptr, unit, Funit_size);
  // Ftail is always the slot the next push writes; once the ring is full that same slot holds the
  // oldest unit.
  Ftail = (Ftail + 1) % FMax_count;
  Ftail_ptr = Fbuf_ptr + static_cast<std::size_t>(Ftail) * Funit_size;
  if (Funit_count < FMax_count) {
    ++Funit_count;
  } else {
    Fhead = Ftail;  // the oldest unit was overwritten
  }
  // Fpushed keeps counting past the capacity, so it tells how many units arrived even after old
  // ones were dropped; only clear_queue resets it.
  ++Fpushed;
}

const uint8_t* TCycleBuff::UnitAt(int32_t id) const {
  if (id < 0 || id >= Funit_count) return nullptr;
  // With capacity 4 after 6 pushes, Ftail is 2: id 0 maps to slot 2 (the third push) and id 3 to
  // slot 1 (the sixth). Before the ring fills, units sit in push order from slot 0.
  const int32_t at = Funit_count == FMax_count ? (Ftail + id) % FMax_count : id;
  return Fbuf_ptr + static_cast<std::size_t>(at) * Funit_size;
}

const void* TCycleBuff::get_cur_data() const {
  std::lock_guard lock(Flock);
  return UnitAt(Funit_count - 1);
}

const void* TCycleBuff::get_data(int32_t id) const {
  std::lock_guard lock(Flock);
  return UnitAt(id);
}

void TCycleBuff::clear_queue() {
  std::lock_guard lock(Flock);
  Fhead = 0;
  Ftail = 0;
  Ftail_ptr = Fbuf_ptr;
  Funit_count = 0;
  Fpushed = 0;
}

bool TCycleBuff::copy_cur(void* out) const {
  std::lock_guard lock(Flock);
  const uint8_t* unit = UnitAt(Funit_count - 1);
  if (!unit) return false;
  // The copy is made while the lock is held, so a concurrent push cannot change the unit during
  // the copy.
  std::memcpy(out, unit, Funit_size);
  return true;
}

bool TCycleBuff::copy_data(int32_t id, void* out) const {
  std::lock_guard lock(Flock);
  const uint8_t* unit = UnitAt(id);
  if (!unit) return false;
  std::memcpy(out, unit, Funit_size);
  return true;
}

int32_t TCycleBuff::copy_last(void* out, int32_t max_units) const {
  std::lock_guard lock(Flock);
  // n is max_units clamped to 0..Funit_count; the newest n units are copied oldest first, so with
  // 4 held and max_units 2, ids 2 and 3 land in out, which must have room for n units.
  const int32_t n = max_units < Funit_count ? (max_units < 0 ? 0 : max_units) : Funit_count;
  auto* dst = static_cast<uint8_t*>(out);
  for (int32_t i = 0; i < n; ++i)
    std::memcpy(dst + static_cast<std::size_t>(i) * Funit_size, UnitAt(Funit_count - n + i),
                Funit_size);
  return n;
}

int32_t TCycleBuff::Count() const {
  std::lock_guard lock(Flock);
  return Funit_count;
}

uint64_t TCycleBuff::PushCount() const {
  std::lock_guard lock(Flock);
  return Fpushed;
}

std::string TCycleBuff::PrintQueue() const {
  std::lock_guard lock(Flock);
  std::string out;
  for (int32_t i = 0; i < Funit_count; ++i) {
    const uint8_t* unit = UnitAt(i);
    if (i) out += ' ';
    switch (Fitem_type) {
      case I_INTEGER: {
        int32_t v;
        std::memcpy(&v, unit, 4);
        out += std::to_string(v);
        break;
      }
      case I_TIME: {
        int64_t v;
        std::memcpy(&v, unit, 8);
        out += std::to_string(v);
        break;
      }
      case I_DOUBLE: {
        double v;
        std::memcpy(&v, unit, 8);
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        out += text;
        break;
      }
      // Any other type is one byte wide and prints as that byte's number.
      default: out += std::to_string(*unit);
    }
  }
  return out;
}
