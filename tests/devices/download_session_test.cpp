// The download sequence without a link: replies fed by hand, requests and events recorded.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TempHome.h"
#include "devices/DownloadFiles.h"
#include "devices/DownloadSession.h"
#include "devices/protocol_codes.h"
#include "download_seen.h"
#include "platform/BaseDir.h"

namespace {

using namespace devices;

using testing_support::ReadFile;
using testing_support::TempHome;
using testing_support::WriteFile;

// compressBound gives the worst-case size for the output buffer. compress2 then writes the real
// length back into size, and the string is cut to that length.
std::string Deflate(const std::string& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()), 6);
  out.resize(size);
  return out;
}

// An 8-byte reply with the code in byte 0 and the result in byte 1. The tests pass 1 to accept a
// request and 0 to refuse it.
std::vector<uint8_t> Reply(uint8_t code, uint8_t result = 0) {
  std::vector<uint8_t> r(8, 0);
  r[0] = code;
  r[1] = result;
  return r;
}

// Same 8-byte header, with the packet number copied in native byte order into bytes 4 to 7 and the
// data after byte 8.
std::vector<uint8_t> Packet(uint8_t code, int32_t num, const std::string& data) {
  std::vector<uint8_t> r(8 + data.size(), 0);
  r[0] = code;
  std::memcpy(&r[4], &num, 4);
  std::memcpy(r.data() + 8, data.data(), data.size());
  return r;
}

// Everything the session asked for or raised.
struct Recorder : testing_support::Waitable {
  std::vector<uint8_t> sent;
  std::vector<int32_t> progress;
  std::vector<std::string> captions, errors;
  int files = 0, ranges = 0;
  TArch_time_ranges last_ranges{};
  // Only events carry a generation. sent has none, so gens tells which download each event
  // belonged to.
  std::vector<uint32_t> gens;  // the generation of every event, in order

  void Clear() {
    std::lock_guard l(m);
    sent.clear(), progress.clear(), captions.clear(), errors.clear(), gens.clear();
    files = ranges = 0;
  }

  // Each callback records through Add, so it changes state under the lock and wakes any Wait. The
  // session can call these from its timer and inflation threads.
  TDownloadSession::TSink Sink() {
    TDownloadSession::TSink s;
    s.send = [this](uint8_t c) { Add([&] { sent.push_back(c); }); };
    s.ranges = [this](uint32_t g, const TArch_time_ranges* r) {
      Add([&] { ++ranges, last_ranges = *r, gens.push_back(g); });
    };
    s.range = [this](uint32_t g, TTime_Interval) { Add([&] { gens.push_back(g); }); };
    s.error = [this](uint32_t g, TReciveErrorCod, const std::string& why) {
      Add([&] { errors.push_back(why), gens.push_back(g); });
    };
    s.progress = [this](uint32_t g, int32_t v) { Add([&] { progress.push_back(v), gens.push_back(g); }); };
    s.caption = [this](uint32_t g, const std::string& c) {
      Add([&] { captions.push_back(c), gens.push_back(g); });
    };
    s.file = [this](uint32_t g) { Add([&] { ++files, gens.push_back(g); }); };
    return s;
  }
};

class DownloadSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Created with Ethernet on; tests that change times or seams create their own session
    // afterwards, because the times are passed in here.
    session = std::make_unique<TDownloadSession>("TCPThread", true, rec.Sink(), times);
    params.time_from = 1000;
    // A span of 3600 s with 4 channels, which the first progress-step case maps to a step of 6.
    params.time_to = 4600;
    params.exp_ch.channels_count = 4;
    params.path = home.file("temp_db_1");
    session->SetParams(params);
  }
  // Build asked for and accepted.
  void Accepted(bool archive = true) {
    session->RequestData(archive ? cmd_ARCHIVE_DATA_START : cmd_JOURNAL_DATA_START);
    // Result 1 accepts the build. The session is then waiting for packets.
    session->OnReply(Reply(archive ? kRepArchiveBuilt : kRepJournalBuilt, 1));
  }

  TempHome home;
  Recorder rec;
  TDownloadTimes times{50, 5000, 30000, kMaxDatabaseBytes};
  TDownloadParams params;
  std::unique_ptr<TDownloadSession> session;
};

TEST(DownloadProgressStep, ArchiveStepInSixtyFourBits) {
  struct Case {
    // d is the span time_to − time_from in seconds. The start time is the same in every case, so
    // only d and the channel count drive the step.
    int32_t d, channels, step;
  } cases[] = {
      {3600, 4, 6},          // ((3600*728*4) div 48) div 512 div 70
      {60, 1, 1},            // below 1 becomes 1
      {86400, 48, 1700},     // a day or more
      {61200, 48, 1243},     // 17 h of 48 channels: d*728*c passes 2^31
      {86399, 48, 1754},
  };
  for (const Case& c : cases) {
    TDownloadParams p;
    p.time_from = 1'700'000'000;
    p.time_to = p.time_from + c.d;
    p.exp_ch.channels_count = c.channels;
    EXPECT_EQ(TDownloadSession::ArchiveProgressStep(p), c.step) << c.d << " s, " << c.channels;
  }
}

TEST_F(DownloadSessionTest, BuildRequestsCarryTheirParameters) {
  params.arch_store_id = 7;
  params.fromChanged = true;
  params.exp_ch.ch_id[0] = 3;
  params.exp_ch.ch_id[3] = 48;
  session->SetParams(params);
  std::vector<uint8_t> a, j, pk;
  // Code 220 builds the archive request and 150 the journal request; each must yield a payload.
  ASSERT_TRUE(session->Payload(220, a));
  ASSERT_TRUE(session->Payload(150, j));
  // The archive request is 152 bytes and the journal request 96; the offsets below are fixed
  // positions inside them.
  ASSERT_EQ(a.size(), 152u);
  ASSERT_EQ(j.size(), 96u);
  auto i32 = [](const std::vector<uint8_t>& b, std::size_t at) {
    int32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  };
  EXPECT_EQ(i32(a, 4), 7);
  EXPECT_EQ(i32(a, 8), 1000);
  EXPECT_EQ(i32(a, 12), 4600);
  EXPECT_EQ(i32(a, 100), 4);
  // fromChanged goes into byte 80 of the archive request as a single byte, and the byte after it
  // stays zero.
  EXPECT_EQ(a[80], 1);
  EXPECT_EQ(a[81], 0);
  // Channel ids are single bytes from offset 104, so ch_id[3] sits at 107.
  EXPECT_EQ(a[104], 3);
  EXPECT_EQ(a[107], 48);
  EXPECT_EQ(i32(j, 4), 1000);
  EXPECT_EQ(i32(j, 8), 4600);
  EXPECT_EQ(j[76], 1);
  // The packet request carries the last packet accepted, at the moment it is sent.
  Accepted();
  session->OnReply(Packet(kRepArchivePacket, 1, std::string(512, 'a')));
  // Code 204 builds the packet request. Its number field at offset 4 must already hold packet 1,
  // the last packet accepted.
  ASSERT_TRUE(session->Payload(204, pk));
  EXPECT_EQ(i32(pk, 4), 1);
  // A code the session has no payload for gives false.
  EXPECT_FALSE(session->Payload(10, pk));
}

// Bytes that deflate hardly shrinks: a file of several packets.
std::string Noise(std::size_t n) {
  std::string out(n, '\0');
  uint32_t x = 12345;
  // The top byte of a linear congruential sequence. These bytes barely compress, so 3004 bytes
  // deflate to more than three 512-byte packets.
  for (char& c : out) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  return out;
}

std::vector<std::string> Parts(const std::string& file) {
  std::vector<std::string> parts;
  // Cut into 512-byte packets; the last one may be shorter.
  for (std::size_t at = 0; at < file.size(); at += 512) parts.push_back(file.substr(at, 512));
  return parts;
}

TEST_F(DownloadSessionTest, OutOfOrderPacketsAreNotWrittenAndTheBurstIsAskedAgain) {
  const std::string plain = Noise(3000) + "tail";
  const std::string file = Deflate(plain);
  const std::vector<std::string> parts = Parts(file);
  ASSERT_GE(parts.size(), 4u);
  struct Case {
    const char* name;
    int32_t second;  // the packet that arrives after packet 1
  } cases[] = {
      {"repeated", 1},
      {"skipped", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.Clear();
    params.path = home.file(std::string("temp_db_") + c.name);
    // A fresh session and file for each case, so the second case starts with no accepted packets.
    session = std::make_unique<TDownloadSession>("TCPThread", true, rec.Sink(), times);
    session->SetParams(params);
    Accepted();
    session->OnReply(Packet(kRepArchivePacket, 1, parts[0]));
    session->OnReply(
        Packet(kRepArchivePacket, c.second, parts[static_cast<std::size_t>(c.second) - 1]));
    // Neither a repeated 1 nor a jump to 3 moves the last accepted packet past 1, and neither is
    // written to the file.
    EXPECT_EQ(session->LastPacket(), 1);
    // The burst ended on a packet: the packets after 1 are asked for again at once.
    auto asked = [&] {
      std::lock_guard l(rec.m);  // the request timer may ask too, from its thread
      return std::count(rec.sent.begin(), rec.sent.end(), 204);
    };
    const auto before = asked();
    // Once a burst ends after a rejected packet, a 204 is sent again right away instead of waiting
    // for the timer.
    session->EndOfBurst();
    EXPECT_GT(asked(), before);
    // Packets 2 to N in order; the file should come out exactly as deflated.
    for (std::size_t i = 1; i < parts.size(); ++i)
      session->OnReply(Packet(kRepArchivePacket, static_cast<int32_t>(i + 1), parts[i]));
    session->OnReply(Reply(kRepArchiveComplete));
    ASSERT_TRUE(rec.Wait([&] { return rec.files == 1 || !rec.errors.empty(); }));
    session->Shutdown();
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(ReadFile(params.path), file);
    EXPECT_EQ(ReadFile(params.path + ".tdb"), plain);
    EXPECT_EQ(rec.progress.back(), kArchiveProgressDone);
    // Every progress value except the last two stays below 70, the share set aside for the
    // transfer.
    for (std::size_t i = 0; i + 2 < rec.progress.size(); ++i) EXPECT_LT(rec.progress[i], 70);
    EXPECT_EQ(rec.captions.back(), kCaptionConverting);
  }
}

// "Not ready" keeps the building caption up and asks for the packets again a moment later; the
// other kind's "not ready" is not this download's.
TEST_F(DownloadSessionTest, NotReadyAsksForThePacketsAgain) {
  for (const bool archive : {true, false}) {
    SCOPED_TRACE(archive ? "archive" : "journal");
    session = std::make_unique<TDownloadSession>("TCPThread", true, rec.Sink(), times);
    session->SetParams(params);
    Accepted(archive);
    // The recording is cleared after the build is accepted, so only what the not-ready replies
    // cause is counted.
    rec.Clear();
    // The other kind's not-ready is sent first; it must neither raise a caption nor count for this
    // download.
    session->OnReply(Reply(archive ? kRepJournalNotReady : kRepArchiveNotReady));
    {
      std::lock_guard l(rec.m);
      EXPECT_TRUE(rec.captions.empty());
    }
    session->OnReply(Reply(archive ? kRepArchiveNotReady : kRepJournalNotReady));
    const uint8_t again = archive ? kReqArchivePackets : kReqJournalPackets;
    // The repeat comes from a timer on another thread, so it is waited for rather than checked at
    // once.
    ASSERT_TRUE(rec.Wait([&] { return std::count(rec.sent.begin(), rec.sent.end(), again) > 0; }));
    std::lock_guard l(rec.m);
    EXPECT_EQ(rec.captions, std::vector<std::string>{kCaptionBuilding});
  }
}

TEST_F(DownloadSessionTest, TransferProgressStaysWithinItsShare) {
  // As in the {60, 1, 1} progress case, a 60 s span with one channel gives a step of 1.
  params.time_to = params.time_from + 60;  // step 1: one percent per packet
  params.exp_ch.channels_count = 1;
  session->SetParams(params);
  Accepted();
  for (int n = 1; n <= 200; ++n)
    session->OnReply(Packet(kRepArchivePacket, n, std::string(512, 'p')));
  ASSERT_FALSE(rec.progress.empty());
  // After 200 packets at one step per packet, progress stops at 69 and never reaches the 70 set
  // aside for the end.
  EXPECT_EQ(rec.progress.back(), 69);
}

TEST_F(DownloadSessionTest, RefusedBuildEndsWithErrorAndNoFiles) {
  for (uint8_t code : {221, 151}) {
    // 221 is taken as the archive refusal and 151 as the journal refusal.
    const bool archive = code == 221;
    rec.errors.clear();
    session->RequestData(archive ? cmd_ARCHIVE_DATA_START : cmd_JOURNAL_DATA_START);
    // The temporary file exists from the moment the data is requested, before any reply.
    EXPECT_TRUE(std::filesystem::exists(params.path));
    session->OnReply(Reply(code, 0));  // a journal refusal counts on Ethernet too
    EXPECT_EQ(rec.errors.size(), 1u) << int(code);
    EXPECT_FALSE(session->Running());
    EXPECT_FALSE(std::filesystem::exists(params.path));
  }
}

TEST_F(DownloadSessionTest, DamagedFileIsNoDatabase) {
  // 5000 repeated bytes deflate to well under 512 bytes, so each test file fits in packet 1.
  const std::string good = Deflate(std::string(5000, 'q'));
  std::string corrupt = good;
  // XOR-ing eight bytes mid-stream damages the stream; the second file is the good stream with its
  // last ten bytes cut off.
  for (std::size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 8; ++i) corrupt[i] ^= 0x55;
  for (const std::string& file : {corrupt, good.substr(0, good.size() - 10)}) {
    rec.errors.clear();
    Accepted();
    session->OnReply(Packet(kRepArchivePacket, 1, file));
    session->OnReply(Reply(kRepArchiveComplete));
    ASSERT_TRUE(rec.Wait([&] { return !rec.errors.empty(); }));
    EXPECT_EQ(rec.files, 0);
    EXPECT_FALSE(std::filesystem::exists(params.path + ".tdb"));
    EXPECT_FALSE(std::filesystem::exists(params.path));
  }
}

TEST_F(DownloadSessionTest, LostConnectionEndsTheDownloadAndDeletesTheFile) {
  Accepted();
  session->OnReply(Packet(kRepArchivePacket, 1, std::string(512, 'z')));
  session->ConnectionLost();
  EXPECT_EQ(rec.errors.size(), 1u);
  EXPECT_FALSE(session->Running());
  EXPECT_FALSE(std::filesystem::exists(params.path));
  // Packets of the old transfer arriving late are not written.
  session->OnReply(Packet(kRepArchivePacket, 2, std::string(512, 'z')));
  EXPECT_FALSE(std::filesystem::exists(params.path));
}

TEST_F(DownloadSessionTest, CancelDeletesTheFileAtOnce) {
  Accepted();
  session->OnReply(Packet(kRepArchivePacket, 1, std::string(512, 'z')));
  session->Cancel(cmd_ARCHIVE_CANCEL);
  {
    std::lock_guard l(rec.m);
    // The cancel request goes out before Cancel returns.
    EXPECT_EQ(rec.sent.back(), 240);
  }
  EXPECT_FALSE(std::filesystem::exists(params.path));
  session->OnReply(Reply(kRepArchiveCancelled));
  // The logger's "complete" arriving after the cancel must not start inflation.
  session->OnReply(Reply(kRepArchiveComplete));  // nothing is inflated after a cancel
  EXPECT_FALSE(std::filesystem::exists(params.path + ".tdb"));
  EXPECT_EQ(rec.files, 0);
  EXPECT_TRUE(rec.errors.empty());
}

// A cancel that lands while the finished file is being inflated: the database is removed and
// nothing is reported.
TEST_F(DownloadSessionTest, CancelDuringInflationLeavesNoDatabase) {
  bool tdb_was_there = false;
  TDownloadSeams seams;
  // This seam runs after the .tdb is written and before the file event is raised, so the cancel
  // lands in that window.
  seams.before_inflated_report = [&] {
    tdb_was_there = std::filesystem::exists(params.path + ".tdb");
    session->Cancel(cmd_ARCHIVE_CANCEL);
  };
  session = std::make_unique<TDownloadSession>("TCPThread", true, rec.Sink(), times, seams);
  session->SetParams(params);
  Accepted();
  session->OnReply(Packet(kRepArchivePacket, 1, Deflate(std::string(5000, 'c'))));
  session->OnReply(Reply(kRepArchiveComplete));
  // Shutdown joins the inflating thread, so the checks below see its final result.
  session->Shutdown();  // waits for the inflating thread
  EXPECT_TRUE(tdb_was_there);
  EXPECT_FALSE(std::filesystem::exists(params.path + ".tdb"));
  EXPECT_FALSE(std::filesystem::exists(params.path));
  EXPECT_EQ(rec.files, 0);
  EXPECT_TRUE(rec.errors.empty());
  // The last progress value marks the download closed, not done.
  EXPECT_EQ(rec.progress.back(), kArchiveProgressClosed);
}

// The first download is cancelled while its file is inflated and a second one starts on the
// same session at once: the first inflation ends quietly and the second download ends with
// its own file, reported under its own generation.
TEST_F(DownloadSessionTest, AnEarlierDownloadsInflationIsNotTakenForTheNextOne) {
  const std::string first_path = params.path;
  const std::string second_plain = Noise(2000);
  const std::vector<std::string> second = Parts(Deflate(second_plain));
  ASSERT_GE(second.size(), 2u);
  bool started = false, second_running = false;
  uint32_t second_gen = 0;
  TDownloadSeams seams;
  seams.before_inflated_report = [&] {
    // The seam also runs for the second download's inflation. This flag confines the cancel and
    // restart to the first.
    if (started) return;
    started = true;
    session->Cancel(cmd_ARCHIVE_CANCEL);
    TDownloadParams next = params;
    next.path = home.file("temp_db_2");
    session->SetParams(next);
    second_gen = session->RequestData(cmd_ARCHIVE_DATA_START);
    session->OnReply(Reply(kRepArchiveBuilt, 1));
    session->OnReply(Packet(kRepArchivePacket, 1, second[0]));
    // Set through Add so the main thread's Wait wakes up and sees it under the lock.
    rec.Add([&] { second_running = true; });
  };
  session = std::make_unique<TDownloadSession>("TCPThread", true, rec.Sink(), times, seams);
  session->SetParams(params);
  const uint32_t first_gen = session->RequestData(cmd_ARCHIVE_DATA_START);
  session->OnReply(Reply(kRepArchiveBuilt, 1));
  session->OnReply(Packet(kRepArchivePacket, 1, Deflate(std::string(5000, 'f'))));
  session->OnReply(Reply(kRepArchiveComplete));
  ASSERT_TRUE(rec.Wait([&] { return second_running; }));
  // Each RequestData returns a new generation, which is how late events of the first download are
  // told apart.
  EXPECT_NE(second_gen, first_gen);
  for (std::size_t i = 1; i < second.size(); ++i)
    session->OnReply(Packet(kRepArchivePacket, static_cast<int32_t>(i + 1), second[i]));
  session->OnReply(Reply(kRepArchiveComplete));
  ASSERT_TRUE(rec.Wait([&] { return rec.files > 0 || !rec.errors.empty(); }));
  session->Shutdown();
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(rec.files, 1);
  // The file event is the last event recorded, and it carries the second download's generation.
  EXPECT_EQ(rec.gens.back(), second_gen);  // the file event
  EXPECT_FALSE(std::filesystem::exists(first_path + ".tdb"));
  EXPECT_EQ(ReadFile(home.file("temp_db_2.tdb")), second_plain);
  EXPECT_TRUE(std::filesystem::exists(home.file("temp_db_2")));  // the panel deletes it
}

// Asking for the ranges ends within its bound, and the error says why, in the user's words.
TEST_F(DownloadSessionTest, RangeRequestsEndWithAReasonWhenNothingComes) {
  // Changed before the loop creates each session, so every case runs with these shorter bounds.
  times.ranges_ms = 150;
  times.request_ms = 20;
  struct Case {
    const char* name;
    TRequest_cmd request;
    std::vector<std::vector<uint8_t>> answers;  // what the logger says, then nothing more
    const char* reason;
    bool ethernet = true;
  } cases[] = {
      {"silent", cmd_ARCHIVE_TIME, {}, "не ответил"},
      {"archive not ready",
       cmd_ARCHIVE_TIME,
       {Reply(kRepArchiveRangesAccepted, 1), std::vector<uint8_t>(392, 0)},
       "не готово"},
      {"journal not ready",
       cmd_JOURNAL_TIME,
       {Reply(kRepJournalTimeAccepted, 1), Packet(kRepJournalTime, -1, "")},
       "не готово"},
      // Late "not ready" answers to a request of the other kind (an RS-485 line hands every
      // reply over): the logger still never answered the pending one.
      {"late journal answer", cmd_ARCHIVE_TIME, {Packet(kRepJournalTime, -1, "")}, "не ответил",
       false},
      {"late archive answer", cmd_JOURNAL_TIME, {std::vector<uint8_t>(392, 0)}, "не ответил",
       false},
  };
  // Sets byte 0 of the all-zero 392-byte answer to 209. With a zero count, this range list means
  // "not ready".
  cases[1].answers[1][0] = 209;
  cases[4].answers[0][0] = 209;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.Clear();
    // The three later cases use the RS-485 name with Ethernet off, where replies of either kind
    // reach the session.
    session = std::make_unique<TDownloadSession>(c.ethernet ? "TCPThread" : "RSThread",
                                                 c.ethernet, rec.Sink(), times);
    const uint32_t gen = session->RequestRange(c.request);
    for (const auto& a : c.answers) session->OnReply(a);
    ASSERT_TRUE(rec.Wait([&] { return !rec.errors.empty(); }));
    std::lock_guard l(rec.m);
    EXPECT_NE(rec.errors[0].find(c.reason), std::string::npos) << rec.errors[0];
    EXPECT_EQ(rec.gens.back(), gen);
    EXPECT_EQ(rec.ranges, 0);
  }
  // No further answer is taken for the abandoned request, and no error follows a real answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * times.ranges_ms));
  std::lock_guard l(rec.m);
  EXPECT_EQ(rec.errors.size(), 1u);
}

// A "not ready" still on its way when the range request ended (the logger answers the last
// repeat after the bound) asks nothing more: the repeats stay stopped, and the next range
// request of either kind is not counted as answered by them.
TEST_F(DownloadSessionTest, ANotReadyAfterTheRangeRequestEndedAsksNothingMore) {
  times.ranges_ms = 100;
  times.request_ms = 20;
  struct Case {
    const char* name;
    TRequest_cmd request;
    uint8_t accepted;
    std::vector<uint8_t> not_ready;
    bool ethernet;
  } cases[] = {
      {"archive, Ethernet", cmd_ARCHIVE_TIME, kRepArchiveRangesAccepted,
       std::vector<uint8_t>(392, 0), true},
      {"journal, Ethernet", cmd_JOURNAL_TIME, kRepJournalTimeAccepted,
       Packet(kRepJournalTime, -1, ""), true},
      {"archive, RS-485", cmd_ARCHIVE_TIME, kRepArchiveRangesAccepted,
       std::vector<uint8_t>(392, 0), false},
      {"journal, RS-485", cmd_JOURNAL_TIME, kRepJournalTimeAccepted,
       Packet(kRepJournalTime, -1, ""), false},
  };
  // Byte 0 becomes the archive range-list code; the count stays zero, which means not ready.
  cases[0].not_ready[0] = kRepArchiveRanges;
  cases[2].not_ready[0] = kRepArchiveRanges;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.Clear();
    session = std::make_unique<TDownloadSession>(c.ethernet ? "TCPThread" : "RSThread",
                                                 c.ethernet, rec.Sink(), times);
    session->RequestRange(c.request);
    session->OnReply(Reply(c.accepted, 1));
    session->OnReply(c.not_ready);
    ASSERT_TRUE(rec.Wait([&] { return !rec.errors.empty(); }));
    rec.Clear();
    // The range request has already ended in an error, so this not-ready must not restart the
    // repeats.
    session->OnReply(c.not_ready);  // late
    // Ten request intervals give the repeat timer every chance to send something if it were still
    // running.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * times.request_ms));
    {
      std::lock_guard l(rec.m);
      EXPECT_TRUE(rec.sent.empty()) << "asked again: " << int(rec.sent[0]);
    }
    // A logger that then stays silent is reported as silent, not as "not ready".
    session->RequestRange(c.request);
    ASSERT_TRUE(rec.Wait([&] { return !rec.errors.empty(); }));
    std::lock_guard l(rec.m);
    EXPECT_NE(rec.errors[0].find("не ответил"), std::string::npos) << rec.errors[0];
  }
}

TEST_F(DownloadSessionTest, RangesThatArriveInTimeEndTheBound) {
  times.ranges_ms = 100;
  session = std::make_unique<TDownloadSession>("TCPThread", true, rec.Sink(), times);
  session->RequestRange(cmd_JOURNAL_TIME);
  session->OnReply(Reply(kRepJournalTimeAccepted, 1));
  // A journal range packet that arrives in time; no error may follow, even after three times the
  // bound.
  session->OnReply(Packet(kRepJournalTime, 1000, std::string("\x10\x27\0\0", 4)));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * times.ranges_ms));
  std::lock_guard l(rec.m);
  EXPECT_TRUE(rec.errors.empty());
}

TEST_F(DownloadSessionTest, ALostConnectionEndsTheRangeRequestAtOnce) {
  session->RequestRange(cmd_ARCHIVE_TIME);
  session->OnReply(Reply(kRepArchiveRangesAccepted, 1));
  // The error comes at once with the connection reason, without waiting for the range bound.
  session->ConnectionLost();
  std::lock_guard l(rec.m);
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_NE(rec.errors[0].find("связь"), std::string::npos) << rec.errors[0];
}

TEST_F(DownloadSessionTest, NoProgressEndsTheDownload) {
  times.stall_ms = 100;
  session = std::make_unique<TDownloadSession>("TCPThread", true, rec.Sink(), times);
  session->SetParams(params);
  // No packet ever follows the accepted build, so the stall bound of 100 ms ends the download.
  Accepted();
  ASSERT_TRUE(rec.Wait([&] { return !rec.errors.empty(); }));
  EXPECT_NE(rec.errors[0].find("no progress"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(params.path));
  std::lock_guard l(rec.m);
  // A stalled download also sends 240, the cancel code, to the logger.
  EXPECT_NE(std::find(rec.sent.begin(), rec.sent.end(), 240), rec.sent.end());
}

TEST_F(DownloadSessionTest, EmptyRangeListIsAskedAgainAndTheCountIsBounded) {
  session->RequestRange(cmd_ARCHIVE_TIME);
  session->OnReply(Reply(kRepArchiveRangesAccepted, 1));
  // Code 208 is counted as the range ask; the first one is sent after the accepted reply.
  ASSERT_TRUE(rec.Wait([&] { return std::count(rec.sent.begin(), rec.sent.end(), 208) == 1; }));
  std::vector<uint8_t> r(392, 0);
  r[0] = 209;
  // A zero count is treated as "nothing yet": no ranges are reported and the timer asks with 208
  // again.
  session->OnReply(r);  // nothing yet: the timer asks again
  ASSERT_TRUE(rec.Wait([&] {
    return std::count(rec.sent.begin(), rec.sent.end(), 208) >= 2;
  }));
  EXPECT_EQ(rec.ranges, 0);
  const int32_t count = 1000;
  std::memcpy(&r[4], &count, 4);
  // A count of 1000 is capped at kMaxArchRanges in the reported list. The second identical reply
  // raises no second event.
  session->OnReply(r);
  session->OnReply(r);  // raised once
  std::lock_guard l(rec.m);
  EXPECT_EQ(rec.ranges, 1);
  EXPECT_EQ(rec.last_ranges.range_count, kMaxArchRanges);
}

TEST_F(DownloadSessionTest, RefusedRangeRequestIsAnError) {
  session->RequestRange(cmd_JOURNAL_TIME);
  session->OnReply(Reply(kRepJournalTimeAccepted, 0));
  EXPECT_EQ(rec.errors.size(), 1u);
}

TEST(DownloadFiles, UniqueNamesNeverReplaceAFile) {
  TempHome home;
  const std::string a = home.file("copy_a_1.rad");
  // A free name comes back unchanged. Once taken, _2, then _3, is inserted before the extension; a
  // name without one gets the suffix at the end.
  EXPECT_EQ(platform::UniqueFileName(a), a);
  WriteFile(a, "1");
  EXPECT_EQ(platform::UniqueFileName(a), home.file("copy_a_1_2.rad"));
  WriteFile(home.file("copy_a_1_2.rad"), "2");
  EXPECT_EQ(platform::UniqueFileName(a), home.file("copy_a_1_3.rad"));
  WriteFile(home.file("temp_db"), "x");
  EXPECT_EQ(platform::UniqueFileName(home.file("temp_db")), home.file("temp_db_2"));
}

TEST(DownloadFiles, SerialNumbersBecomeSafeNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"1000001", "1000001"}, {"../../etc", "etc"}, {"A-7/\\:*?", "A-7"},
      {"", "unknown"},        {"..", "unknown"},    {std::string("ab c\x01" "d"), "abcd"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SafeNamePart(in), out) << in;
}

TEST(DownloadFiles, InflationChecksTheWholeStream) {
  TempHome home;
  const std::string plain(100000, 'k');
  const std::string z = Deflate(plain);
  const std::string src = home.file("src"), dst = home.file("dst");
  std::string error;
  WriteFile(src, z);
  EXPECT_TRUE(UnCompressFile(src, dst, error));
  EXPECT_EQ(ReadFile(dst), plain);
  // Larger than the cap: refused and nothing left.
  EXPECT_FALSE(UnCompressFile(src, dst, error, 50000));
  EXPECT_FALSE(std::filesystem::exists(dst));
  // A stream missing its last 4 bytes, text that is not zlib, and an empty file all fail and leave
  // no destination behind.
  for (const std::string& bad : {z.substr(0, z.size() - 4), std::string("not zlib at all"),
                                 std::string()}) {
    WriteFile(src, bad);
    EXPECT_FALSE(UnCompressFile(src, dst, error)) << bad.size();
    EXPECT_FALSE(std::filesystem::exists(dst));
  }
  EXPECT_FALSE(UnCompressFile(home.file("missing"), dst, error));
  EXPECT_NE(error.find("does not exist"), std::string::npos);
}

}  // namespace
