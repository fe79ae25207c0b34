#pragma once
// The Ids of a scan ordered by Id must move on in its direction. On a damaged file whose
// pages serve two tables, SQLite's cursor can go round the same few rows for ever when other
// tables are read between its steps (the event texts of a journal, the descriptions of an
// archive's revisions): an Id that does not move on is that damage, and the scan ends there.
#include <cstdint>
#include <string>

class TIdOrder {
 public:
  TIdOrder() = default;
  explicit TIdOrder(bool descending) : descending_(descending) {}

  // False when id does not come after the previous Id of the scan.
  bool MovesOn(int64_t id) {
    if (any_ && (descending_ ? id >= last_ : id <= last_)) return false;
    last_ = id;
    any_ = true;
    return true;
  }
  // The text for the user and the log when MovesOn failed.
  static std::string Error(int64_t id) {
    return "the file is damaged: row " + std::to_string(id) + " comes out of order";
  }

 private:
  bool descending_ = false;
  bool any_ = false;
  int64_t last_ = 0;
};
