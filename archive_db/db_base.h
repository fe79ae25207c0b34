#pragma once
// TDB_base: owns one open archive or journal database. Files are read through a read-only
// view of their plain image, so no user of this class ever changes the file on disk.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "archive_db/DB_var.h"

class TDB_base {
 public:
  TDB_base() = default;
  virtual ~TDB_base();
  TDB_base(const TDB_base&) = delete;
  TDB_base& operator=(const TDB_base&) = delete;

  virtual void SetErrCode(int32_t code) { FErrCode = code; }
  // Prepare the file for reading and find the serial number; every derived class gives both.
  virtual bool PrepareForReading() = 0;
  virtual bool EndReading() = 0;
  virtual void SetEncryptedFlag(bool value) {
    FEncrypted_db = value;
    FEncrypted_status = value;
  }
  virtual bool GetEncryptedFlag() const { return FEncrypted_db; }
  virtual void Create(const std::string& path);
  virtual bool Open_db();
  virtual bool Close_db();

  bool isDB_open() const { return FDB_open; }
  int32_t errCode() const { return FErrCode; }
  const std::string& FileName() const { return FFile_name; }
  sqlite3* handle() const { return db; }
  bool FileReadable() const { return FFile_ready; }
  bool SerialInTrailer() const { return FSerial_in_trailer; }

 protected:
  // The file layer's work for PrepareForReading: tells whether the file is scrambled, checks
  // that its plain image can be read, and finds the serial number (trailer, else file name).
  // Logs under the given unit with routine "DB_Decrypt" (the log's name for this step). The
  // file is never written.
  bool PrepareFileForReading(std::string& serial_num, const char* log_unit);
  // The file layer's work for EndReading: nothing was changed on disk, so the status simply
  // returns to the file's at-rest form.
  void RestoreFileStatus() { FEncrypted_status = FEncrypted_db; }
  // Kind recognition for Open_db of the derived classes: on failure sets the error code
  // (2 or 8) and closes the connection.
  bool RecognizeDBType(TDBType& type);

  std::string FFile_name;
  bool FDB_open = false;
  int32_t FErrCode = 0;
  bool FEncrypted_db = true;
  sqlite3* db = nullptr;
  bool FEncrypted_status = true;
  bool FFile_ready = false;  // the plain image was found readable by PrepareFileForReading
  bool FSerial_in_trailer = false;
};

// Serial number from a file name: the third "_"-separated field of the base name (separators
// at the ends ignored), its decimal digits read as a number; -1 when there are none.
int64_t SerialFromFileName(const std::string& path);

// Serial text from the 66-byte trailer of a plain image; false when the product tag is absent.
bool SerialFromTrailer(const uint8_t (&trailer)[66], std::string& serial);

// An English sentence for an error code of the file layer (for tools and logs).
const char* DbErrorText(int32_t code);
