/*
 * Holds the state of one database file through its life. Create resets it for a path.
 * PrepareFileForReading checks the file through a plain view and finds its serial number, and only
 * after that does Open_db open a connection. RecognizeDBType classifies that connection and closes
 * it when it fails.
 */
#include "archive_db/db_base.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "archive_db/db_crypt.h"
#include "archive_db/db_function.h"
#include "logging/logger_unit.h"

TDB_base::~TDB_base() { db_close(db); }

// Closes any earlier connection and clears FFile_ready, so Open_db fails until the file has been
// prepared again.
void TDB_base::Create(const std::string& path) {
  FFile_name = path;
  db_close(db);
  FDB_open = false;
  FErrCode = DB_ERR_CODE::kNone;
  FEncrypted_db = true;
  FFile_ready = false;
}

bool TDB_base::Open_db() {
  // A file whose plain image cannot be read is not handed to SQLite.
  if (!FFile_ready || !db_open(FFile_name, db)) return false;
  FDB_open = true;
  return true;
}

bool TDB_base::Close_db() {
  if (!db_close(db)) return false;
  FDB_open = false;
  return true;
}

bool TDB_base::RecognizeDBType(TDBType& type) {
  int32_t err = DB_ERR_CODE::kNone;
  if (db && GetDBType(db, type, err)) return true;
  type = T_NONE_DB;
  // A failure that carries no code of its own is reported as kTables.
  SetErrCode(err == DB_ERR_CODE::kNone ? DB_ERR_CODE::kTables : err);
  Close_db();
  return false;
}

int64_t SerialFromFileName(const std::string& path) {
  std::string_view name = path;
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  while (!name.empty() && name.front() == '_') name.remove_prefix(1);
  while (!name.empty() && name.back() == '_') name.remove_suffix(1);
  std::string_view field;
  // For "/data/AB_7_X12_3.db" the fields are "AB", "7" and "X12", and the digits of the third give
  // 12; a name with fewer than three fields gives -1.
  for (int i = 0; i < 3; ++i) {
    if (name.empty()) return -1;
    auto sep = name.find('_');
    field = name.substr(0, sep);
    name = sep == std::string_view::npos ? std::string_view{} : name.substr(sep + 1);
  }
  int64_t value = 0;
  int digits = 0;
  for (char c : field) {
    if (c < '0' || c > '9') continue;
    // Eighteen decimal digits always fit in int64_t, so the cap rules out overflow.
    if (++digits > 18) return -1;  // not a number the logger could have written
    value = value * 10 + (c - '0');
  }
  return digits > 0 ? value : -1;
}

bool SerialFromTrailer(const uint8_t (&trailer)[66], std::string& serial) {
  // The serial follows the 12-byte product tag as 16 bytes of text.
  if (CleanUtf8(trailer, 12, 12) != db_crypt::kProductTag) return false;
  serial = CleanUtf8(trailer + 12, 16, 16);
  return true;
}

bool TDB_base::PrepareFileForReading(std::string& serial_num, const char* log_unit) {
  // The key is read from the settings on each call, so a changed key file takes effect for the
  // next file prepared.
  const db_crypt::TScrambleKey key = db_crypt::CurrentScrambleKey();
  db_crypt::TPlainView view;
  FFile_ready = false;
  FSerial_in_trailer = false;
  bool opened = view.Open(FFile_name, key);
  uint8_t head[15] = {};
  // The view unscrambles a file it found scrambled, so the header test is on an unscrambled view
  // only.
  bool plain =
      opened && !view.scrambled() && view.Read(0, head) && db_crypt::IsPlainSqliteHeader(head);
  SetEncryptedFlag(opened && view.scrambled());
  // A missing file, or one that is neither plain nor long enough to be scrambled.
  if (!opened || (!plain && !view.scrambled())) {
    LogError(log_unit, "DB_Decrypt", "Failed to encrypt db: " + FFile_name);
    serial_num.clear();
    return false;
  }
  FFile_ready = true;
  FEncrypted_status = false;  // what SQLite sees is the plain image
  uint8_t trailer[66] = {};
  std::string serial;
  // The trailer is read from the end of the plain image, so a scrambled file is examined after its
  // key stream is removed.
  if (view.size() >= db_crypt::kTrailerSize &&
      view.Read(view.size() - db_crypt::kTrailerSize, trailer) &&
      SerialFromTrailer(trailer, serial)) {
    serial_num = serial;
    FSerial_in_trailer = true;
    LogInfo(log_unit, "DB_Decrypt", "Serial number = " + serial_num);
  } else {
    // Without a trailer serial the file name decides, and a name that holds no serial yields "-1".
    serial_num = std::to_string(SerialFromFileName(FFile_name));
    LogInfo(log_unit, "DB_Decrypt", "Serial num = " + serial_num);
  }
  return true;
}

const char* DbErrorText(int32_t code) {
  switch (code) {
    case DB_ERR_CODE::kNone:
      return "no error";
    case DB_ERR_CODE::kTables:
      return "not an archive or journal database (unreadable, damaged or of no known table layout)";
    case DB_ERR_CODE::kOtherKind:
      return "the database is of the other kind (journal instead of archive or the reverse)";
    case DB_ERR_CODE::kTimeRange:
      return "the time range of the database cannot be read (no rows or damaged rows)";
    case DB_ERR_CODE::kJournalWriter:
      return "the journal writer failed";
    case DB_ERR_CODE::kMasterTime:
      return "a database layout this program does not read (\"Master_time\")";
    default:
      return "unknown error";
  }
}
