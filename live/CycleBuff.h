#pragma once
// TCycleBuff: a ring of fixed-size units over storage it does not own; when full the oldest
// unit is overwritten. One writer and any number of readers may use it at once: every
// operation takes the buffer's own short lock, and readers on other threads use the copy_*
// calls, which copy units out under that lock.
#include <cstdint>
#include <mutex>
#include <string>

enum ItemType : int32_t {
  I_BYTE = 0,
  I_INTEGER = 1,
  I_TIME = 2,
  I_DOUBLE = 3,
};

int32_t ItemUnitSize(int32_t type);

class TCycleBuff {
 public:
  // `buf` is not owned. A size that is not a multiple of the unit size is logged and the
  // tail bytes go unused.
  TCycleBuff(void* buf, int32_t type, int32_t size);
  TCycleBuff(const TCycleBuff&) = delete;
  TCycleBuff& operator=(const TCycleBuff&) = delete;

  // Never allocates.
  void push_data(const void* unit);
  // Address of the newest unit (nullptr when empty). The unit may be overwritten by a later
  // push: use it only on the writer's thread; other threads use copy_cur.
  const void* get_cur_data() const;
  // Address of unit `id` in age order, 0 = oldest (nullptr when out of range). Same caveat.
  const void* get_data(int32_t id) const;
  void clear_queue();
  // The units as text separated by blanks.
  std::string PrintQueue() const;

  // Thread-safe readers: false / 0 when there is nothing to copy.
  bool copy_cur(void* out) const;
  bool copy_data(int32_t id, void* out) const;
  // Copies up to `max_units` of the newest units, oldest first, into `out`; returns how many.
  int32_t copy_last(void* out, int32_t max_units) const;
  int32_t Count() const;
  int32_t MaxCount() const { return FMax_count; }
  int32_t UnitSize() const { return Funit_size; }
  int32_t Type() const { return Fitem_type; }
  // Units pushed since creation or the last clear; tells a reader that new units arrived.
  uint64_t PushCount() const;

 private:
  const uint8_t* UnitAt(int32_t id) const;  // caller holds the lock

  mutable std::mutex Flock;
  uint8_t* Fbuf_ptr;
  int32_t Fbuf_size;
  int32_t Fitem_type;
  int32_t Funit_size;
  int32_t Fhead = 0;
  int32_t Ftail = 0;
  uint8_t* Ftail_ptr;
  int32_t Funit_count = 0;
  int32_t FMax_count;
  uint64_t Fpushed = 0;
};
