#pragma once
// Damage below SQLite, for the tests of the readers of logger files: what a bad sector or a
// bad write leaves in a database's b-tree pages.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "TempHome.h"

namespace testing_support {

// Damages a plain database file the way a bad sector or a bad write does, below SQLite: in
// the root page of `table`, which must be one leaf, the cell pointer of row index `at` is
// aimed at the cell of row index `from`, so a scan in Id order meets row `from` twice and
// out of order. With `cells` set, the root page of `other` is made to claim that many cells.
inline void AimCellAt(const std::string& path, const std::string& table, int at, int from,
                      const std::string& other = {}, int cells = 0) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto root_of = [&](const std::string& name) {
    sqlite3_stmt* st = nullptr;
    int64_t root = 0;
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?;", -1, &st,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) root = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return root;
  };
  const int64_t root = root_of(table), other_root = other.empty() ? 0 : root_of(other);
  sqlite3_close(db);
  ASSERT_GT(root, 1);
  std::string bytes = testing_support::ReadFile(path);
  const auto byte = [&](std::size_t at_byte) { return static_cast<uint8_t>(bytes[at_byte]); };
  const std::size_t page_size = (std::size_t{byte(16)} << 8) | byte(17);
  const std::size_t page = static_cast<std::size_t>(root - 1) * page_size;
  ASSERT_EQ(byte(page), 0x0D) << "the root page of " << table << " is not one leaf";
  const std::size_t count = (std::size_t{byte(page + 3)} << 8) | byte(page + 4);
  ASSERT_LT(static_cast<std::size_t>(std::max(at, from)), count);
  const std::size_t pointers = page + 8;
  bytes[pointers + 2 * static_cast<std::size_t>(at)] =
      bytes[pointers + 2 * static_cast<std::size_t>(from)];
  bytes[pointers + 2 * static_cast<std::size_t>(at) + 1] =
      bytes[pointers + 2 * static_cast<std::size_t>(from) + 1];
  if (other_root > 1) {
    const std::size_t other_page = static_cast<std::size_t>(other_root - 1) * page_size;
    bytes[other_page + 3] = static_cast<char>(cells >> 8);
    bytes[other_page + 4] = static_cast<char>(cells & 0xFF);
  }
  testing_support::WriteFile(path, bytes);
}

}  // namespace testing_support
