#pragma once
// Readable texts of journal events: fixed per code, with parameters, or with channel,
// event and set point names looked up in the journal's own description tables.
#include <sqlite3.h>

#include <cstdint>
#include <string>

// One row of "j1".
struct TJournalEvent {
  int32_t sec_time = 0;
  int32_t msec = 0;
  int32_t code = 0;
  int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  int32_t rev = 0;
};

// Reads the current row of a "SELECT * FROM j1" statement. False when the row is too short.
bool ReadJournalEventRow(sqlite3_stmt* st, TJournalEvent& ev);

// Composes the UTF-8 text of an event. False when a lookup fails or a parameter has no text;
// `text` is then left as it was. A code of no known group succeeds with an empty text.
bool build_event_msg(const TJournalEvent& ev, sqlite3* db, std::string& text);
