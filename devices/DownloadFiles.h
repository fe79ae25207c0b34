#pragma once
// Files of a download: inflating the logger's compressed file into a database, names that
// never replace an earlier file, and folder or file names made from text a logger sent.
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/DownloadTypes.h"

// Inflates the zlib stream (RFC 1950) in `source` into `dest`, replacing it, a piece at a
// time. The stream must end (its checksum checked) and the output stays within `max_bytes`;
// otherwise `dest` is removed and false returned with `error` saying why. A missing source
// is an error too. Logs under `unit` (routine "UnCompressFile").
bool UnCompressFile(const std::string& source, const std::string& dest, std::string& error,
                    uint64_t max_bytes = kMaxDatabaseBytes, const char* unit = "work_with_files");

// Text from outside (a serial number) made fit for a folder or file name: only ASCII letters,
// digits and "-" are kept; "unknown" when nothing is left.
std::string SafeNamePart(std::string_view text);
