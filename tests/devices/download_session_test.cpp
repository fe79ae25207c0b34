// The download sequence without a link: replies fed by hand, requests and events recorded.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "TempHome.h"
#include "download_seen.h"
#include "devices/DownloadFiles.h"
#include "platform/BaseDir.h"
#include "devices/DownloadSession.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempHome;
using testing_support::WriteFile;

std::string Deflate(const std::string& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()), 6);
  out.resize(size);
  return out;
}

std::vector<uint8_t> Reply(uint8_t code, uint8_t result = 0) {
  std::vector<uint8_t> r(8, 0);
  r[0] = code;
  r[1] = result;
  return r;
}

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

  TDownloadSession::TSink Sink() {
    TDownloadSession::TSink s;
    s.send = [this](uint8_t c) { Add([&] { sent.push_back(c); }); };
    s.ranges = [this](const TArch_time_ranges* r) { Add([&] { ++ranges; last_ranges = *r; }); };
    s.error = [this](TReciveErrorCod, const std::string& why) { Add([&] { errors.push_back(why); }); };
    s.progress = [this](int32_t v) { Add([&] { progress.push_back(v); }); };
    s.caption = [this](const std::string& c) { Add([&] { captions.push_back(c); }); };
    s.file = [this] { Add([&] { ++files; }); };
    return s;
  }
};

class DownloadSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TDownloadSession>("TCPThread", true, rec.Sink(), times);
    params.time_from = 1000;
    params.time_to = 4600;
    params.exp_ch.channels_count = 4;
    params.path = home.file("temp_db_1");
    session->SetParams(params);
  }
  // Build asked for and accepted.
  void Accepted(bool archive = true) {
    session->RequestData(archive ? cmd_ARCHIVE_DATA_START : cmd_JOURNAL_DATA_START);
    session->OnReply(Reply(archive ? 221 : 151, 1));
  }

  TempHome home;
  Recorder rec;
  TDownloadTimes times{50, 5000, 30000, kMaxDatabaseBytes};
  TDownloadParams params;
  std::unique_ptr<TDownloadSession> session;
};

TEST(DownloadProgressStep, ArchiveStepInSixtyFourBits) {
  struct Case {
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
  ASSERT_TRUE(session->Payload(220, a));
  ASSERT_TRUE(session->Payload(150, j));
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
  EXPECT_EQ(a[80], 1);
  EXPECT_EQ(a[81], 0);
  EXPECT_EQ(a[104], 3);
  EXPECT_EQ(a[107], 48);
  EXPECT_EQ(i32(j, 4), 1000);
  EXPECT_EQ(i32(j, 8), 4600);
  EXPECT_EQ(j[76], 1);
  // The packet request carries the last packet accepted, at the moment it is sent.
  Accepted();
  session->OnReply(Packet(201, 1, std::string(512, 'a')));
  ASSERT_TRUE(session->Payload(204, pk));
  EXPECT_EQ(i32(pk, 4), 1);
  EXPECT_FALSE(session->Payload(10, pk));
}

TEST_F(DownloadSessionTest, OutOfOrderPacketsAreNotWrittenAndTheBurstIsAskedAgain) {
  const std::string file = Deflate(std::string(3000, 'x') + "tail");
  Accepted();
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < file.size(); at += 512) parts.push_back(file.substr(at, 512));
  ASSERT_GE(parts.size(), 1u);
  // Packets 1, 1 again: the repeat is rejected; the burst ends on a packet: asked again at once.
  session->OnReply(Packet(201, 1, parts[0]));
  session->OnReply(Packet(201, 1, parts[0]));
  auto asked = [&] {
    std::lock_guard l(rec.m);  // the request timer may ask too, from its thread
    return std::count(rec.sent.begin(), rec.sent.end(), 204);
  };
  const auto before = asked();
  session->EndOfBurst();
  EXPECT_GT(asked(), before);
  EXPECT_EQ(session->LastPacket(), 1);
  for (std::size_t i = 1; i < parts.size(); ++i)
    session->OnReply(Packet(201, static_cast<int32_t>(i + 1), parts[i]));
  session->OnReply(Reply(202));
  ASSERT_TRUE(rec.Wait([&] { return rec.files == 1 || !rec.errors.empty(); }));
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(ReadFile(params.path), file);
  EXPECT_EQ(ReadFile(params.path + ".tdb"), std::string(3000, 'x') + "tail");
  EXPECT_EQ(rec.progress.back(), kArchiveProgressDone);
  for (std::size_t i = 0; i + 2 < rec.progress.size(); ++i) EXPECT_LT(rec.progress[i], 70);
  EXPECT_EQ(rec.captions.back(), kCaptionConverting);
}

TEST_F(DownloadSessionTest, TransferProgressStaysWithinItsShare) {
  params.time_to = params.time_from + 60;  // step 1: one percent per packet
  params.exp_ch.channels_count = 1;
  session->SetParams(params);
  Accepted();
  for (int n = 1; n <= 200; ++n) session->OnReply(Packet(201, n, std::string(512, 'p')));
  ASSERT_FALSE(rec.progress.empty());
  EXPECT_EQ(rec.progress.back(), 69);
}

TEST_F(DownloadSessionTest, RefusedBuildEndsWithErrorAndNoFiles) {
  for (uint8_t code : {221, 151}) {
    const bool archive = code == 221;
    rec.errors.clear();
    session->RequestData(archive ? cmd_ARCHIVE_DATA_START : cmd_JOURNAL_DATA_START);
    EXPECT_TRUE(std::filesystem::exists(params.path));
    session->OnReply(Reply(code, 0));  // a journal refusal counts on Ethernet too
    EXPECT_EQ(rec.errors.size(), 1u) << int(code);
    EXPECT_FALSE(session->Running());
    EXPECT_FALSE(std::filesystem::exists(params.path));
  }
}

TEST_F(DownloadSessionTest, DamagedFileIsNoDatabase) {
  const std::string good = Deflate(std::string(5000, 'q'));
  std::string corrupt = good;
  for (std::size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 8; ++i) corrupt[i] ^= 0x55;
  for (const std::string& file : {corrupt, good.substr(0, good.size() - 10)}) {
    rec.errors.clear();
    Accepted();
    session->OnReply(Packet(201, 1, file));
    session->OnReply(Reply(202));
    ASSERT_TRUE(rec.Wait([&] { return !rec.errors.empty(); }));
    EXPECT_EQ(rec.files, 0);
    EXPECT_FALSE(std::filesystem::exists(params.path + ".tdb"));
    EXPECT_FALSE(std::filesystem::exists(params.path));
  }
}

TEST_F(DownloadSessionTest, LostConnectionEndsTheDownloadAndDeletesTheFile) {
  Accepted();
  session->OnReply(Packet(201, 1, std::string(512, 'z')));
  session->ConnectionLost();
  EXPECT_EQ(rec.errors.size(), 1u);
  EXPECT_FALSE(session->Running());
  EXPECT_FALSE(std::filesystem::exists(params.path));
  // Packets of the old transfer arriving late are not written.
  session->OnReply(Packet(201, 2, std::string(512, 'z')));
  EXPECT_FALSE(std::filesystem::exists(params.path));
}

TEST_F(DownloadSessionTest, CancelDeletesTheFileAtOnce) {
  Accepted();
  session->OnReply(Packet(201, 1, std::string(512, 'z')));
  session->Cancel(cmd_ARCHIVE_CANCEL);
  {
    std::lock_guard l(rec.m);
    EXPECT_EQ(rec.sent.back(), 240);
  }
  EXPECT_FALSE(std::filesystem::exists(params.path));
  session->OnReply(Reply(241));
  session->OnReply(Reply(202));  // nothing is inflated after a cancel
  EXPECT_FALSE(std::filesystem::exists(params.path + ".tdb"));
  EXPECT_EQ(rec.files, 0);
  EXPECT_TRUE(rec.errors.empty());
}

TEST_F(DownloadSessionTest, NoProgressEndsTheDownload) {
  times.stall_ms = 100;
  session = std::make_unique<TDownloadSession>("TCPThread", true, rec.Sink(), times);
  session->SetParams(params);
  Accepted();
  ASSERT_TRUE(rec.Wait([&] { return !rec.errors.empty(); }));
  EXPECT_NE(rec.errors[0].find("no progress"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(params.path));
  std::lock_guard l(rec.m);
  EXPECT_NE(std::find(rec.sent.begin(), rec.sent.end(), 240), rec.sent.end());
}

TEST_F(DownloadSessionTest, EmptyRangeListIsAskedAgainAndTheCountIsBounded) {
  session->RequestRange(cmd_ARCHIVE_TIME);
  session->OnReply(Reply(207, 1));
  ASSERT_TRUE(rec.Wait([&] { return std::count(rec.sent.begin(), rec.sent.end(), 208) == 1; }));
  std::vector<uint8_t> r(392, 0);
  r[0] = 209;
  session->OnReply(r);  // nothing yet: the timer asks again
  ASSERT_TRUE(rec.Wait([&] {
    return std::count(rec.sent.begin(), rec.sent.end(), 208) >= 2;
  }));
  EXPECT_EQ(rec.ranges, 0);
  const int32_t count = 1000;
  std::memcpy(&r[4], &count, 4);
  session->OnReply(r);
  session->OnReply(r);  // raised once
  std::lock_guard l(rec.m);
  EXPECT_EQ(rec.ranges, 1);
  EXPECT_EQ(rec.last_ranges.range_count, kMaxArchRanges);
}

TEST_F(DownloadSessionTest, RefusedRangeRequestIsAnError) {
  session->RequestRange(cmd_JOURNAL_TIME);
  session->OnReply(Reply(141, 0));
  EXPECT_EQ(rec.errors.size(), 1u);
}

TEST(DownloadFiles, UniqueNamesNeverReplaceAFile) {
  TempHome home;
  const std::string a = home.file("copy_a_1.rad");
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
