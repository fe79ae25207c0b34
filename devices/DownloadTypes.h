#pragma once
// Vocabulary of the archive and journal download that both links (TTCPThread, TRS_Thread)
// share with the panels above them: request codes, error codes, the logger's time ranges,
// the parameters of one download and the events a link raises while it runs.
//
// The sequence: SendRequestOfRange -> FonReciveRanges (archive) or FonReciveRange (journal);
// SetWorkExpParams with the user's choice; SendRequestOfData -> progress and captions ->
// FonReciveFile (the file `path` + ".tdb" is ready) or FonReciveError; SendCancelState at any
// time after the build request. Events are raised on the link's threads (the reactor, the
// RS-485 reader, the timer thread, and for the end of a transfer (progress, caption,
// FonReciveFile or a damaged file's FonReciveError) the thread that inflates the file);
// handlers must be short and must not destroy the link.
// A reconnection or a lost connection during a transfer ends it with FonReciveError; so does a
// transfer that makes no progress for kDownloadStallMs.
#include <cstdint>
#include <string>

#include "platform/LinkEvent.h"
#include "records/ExchangeRecords.h"

// Download request codes: the arguments of the link operations.
enum TRequest_cmd : uint8_t {
  cmd_ARCHIVE_TIME = 0,        // 206: ask for the archive ranges
  cmd_ARCHIVE_RANGE = 1,       // 208: fetch them
  cmd_JOURNAL_TIME = 2,        // 140: ask for the journal range (142 fetches it)
  cmd_ARCHIVE_DATA_START = 3,  // 220: build the archive file
  cmd_JOURNAL_DATA_START = 4,  // 150: build the journal file
  cmd_ARCHIVE_DATA = 5,        // 204: send archive packets
  cmd_JOURNAL_DATA = 6,        // 134: send journal packets
  cmd_ARCHIVE_CANCEL = 7,      // 240
  cmd_JOURNAL_CANCEL = 8,      // 170
  cmd_Empty = 9,               // no range request under control
};

enum TReciveErrorCod : uint8_t {
  err_ARCHIVER_CONNECTION = 0,  // an archive step failed
  err_JOURNALER_CONNECTION = 1, // a journal step failed
};

// What the link needs of the user's choice (the panels fill it from their export record).
struct TDownloadParams {
  int32_t arch_store_id = 0;
  int32_t time_from = 0;
  int32_t time_to = 0;
  bool fromChanged = false;
  bool toChanged = false;
  Texp_channels exp_ch{};
  std::string path;  // the temporary file; the database becomes path + ".tdb"
};

// Progress values raised after the transfer (the transfer itself stays below them).
inline constexpr int32_t kArchiveProgressClosed = 70;
inline constexpr int32_t kArchiveProgressDone = 80;
inline constexpr int32_t kJournalProgressClosed = 40;
inline constexpr int32_t kJournalProgressDone = 50;

// Captions raised through FonCaptionProgress.
inline constexpr char kCaptionBuilding[] = "Формирование файла";
inline constexpr char kCaptionTransfer[] = "Передача данных";
inline constexpr char kCaptionConverting[] = "Конвертация данных";

// A download that makes no progress this long is cancelled with an error.
inline constexpr uint32_t kDownloadStallMs = 30000;
// The decompressed database is never larger than this.
inline constexpr uint64_t kMaxDatabaseBytes = 4ull << 30;

// The download events of a link; TLink is TTCPThread or TRS_Thread, which inherit them. The
// second argument of each is the generation of the step it answers: what SendRequestOfRange or
// SendRequestOfData returned (events of an earlier download carry an earlier one).
template <typename TLink>
struct TDownloadEvents {
  TLinkEvent<TLink*, uint32_t, const TArch_time_ranges*> FonReciveRanges;  // archive ranges
  TLinkEvent<TLink*, uint32_t, TTime_Interval> FonReciveRange;             // journal range
  // A step was refused or the download failed; the text says why, for the user.
  TLinkEvent<TLink*, uint32_t, TReciveErrorCod, std::string> FonReciveError;
  TLinkEvent<TLink*, uint32_t, int32_t> FonReciveProgress;  // 0..80 (archive), 0..50
  TLinkEvent<TLink*, uint32_t, std::string> FonCaptionProgress;
  TLinkEvent<TLink*, uint32_t> FonReciveFile;               // path + ".tdb" is ready
};
