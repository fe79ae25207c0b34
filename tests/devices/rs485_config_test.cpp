// Configuration images and reply matching over the RS-485 link, against a peer the test plays
// frame by frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "devices/RSThread.h"
#include "devices/tcp_frame.h"
#include "wait_for.h"

namespace {

constexpr uint8_t kBaud = 3;

std::vector<uint8_t> Framed(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  tcp_frame::BuildFrame(payload, out);
  return out;
}

std::vector<uint8_t> ConfigPacket(int32_t number, std::size_t size, uint8_t fill) {
  std::vector<uint8_t> p(8 + size, fill);
  p[0] = 21;
  p[1] = p[2] = p[3] = 0;
  std::memcpy(p.data() + 4, &number, 4);
  return p;
}

// The logger end of a pseudo-terminal line, driven step by step by the test.
class Peer {
 public:
  Peer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
    if (!path_.empty()) keep_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Peer() {
    for (int fd : {keep_, master_})
      if (fd >= 0) close(fd);
  }
  const std::string& path() const { return path_; }

  // The code of the next request the link writes (0 when none comes within 20 s).
  int NextRequest() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      auto frame = in_.NextFrame();
      if (!frame.empty()) return frame[0];
      if (std::chrono::steady_clock::now() > end) return 0;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
        uint8_t chunk[256];
        ssize_t n = read(master_, chunk, sizeof chunk);
        if (n > 0) in_.Append({chunk, static_cast<std::size_t>(n)});
      }
    }
  }
  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int master_ = -1;
  int keep_ = -1;
  std::string path_;
  TRSFrameAssembler in_;
};

using testing_support::WaitFor;

struct Counters {
  std::mutex mutex;
  int configs = 0;
  int errors = 0;
  int Get(int Counters::*field) {
    std::lock_guard lock(mutex);
    return this->*field;
  }
  void Attach(TRS_Thread& link) {
    link.FConfigApplied = [this](TRS_Thread*) {
      std::lock_guard lock(mutex);
      ++configs;
    };
    link.FErrorReading = [this](TRS_Thread*) {
      std::lock_guard lock(mutex);
      ++errors;
    };
  }
};

// Starts the probe of slot 0 and answers its serial-number request; the link then asks for
// the configuration.
void AnswerSerialUpToImage(Peer& peer, TRS_Thread& link) {
  link.GetDeviceInf(0);
  ASSERT_EQ(peer.NextRequest(), 110);
  peer.Send(Framed({111, 'S', 'N', '7', 0}));
  ASSERT_EQ(peer.NextRequest(), 20);
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Rs485Config, ImageHoldsTheLineUntilPacketOneThenTheQueuedPollIsSent) {
  Peer peer;
  ASSERT_FALSE(peer.path().empty());
  Counters counters;
  TRS_Thread link(nullptr, kBaud, 0, {}, peer.path());
  counters.Attach(link);
  ASSERT_NO_FATAL_FAILURE(AnswerSerialUpToImage(peer, link));
  peer.Send(Framed(ConfigPacket(4, 960, 0x44)));
  peer.Send(Framed(ConfigPacket(3, 960, 0x33)));
  // A poll queued while the image arrives waits for it.
  ASSERT_EQ(link.AddDevice(RSsettings{0, 1, kBaud, 1000000, 1}), 1);
  EXPECT_TRUE(link.IsBusy());
  EXPECT_EQ(link.QueuedCount(), 1);
  auto last = Framed(ConfigPacket(2, 960, 0x22));
  auto one = Framed(ConfigPacket(1, 960, 0x11));
  last.insert(last.end(), one.begin(), one.end());
  peer.Send(last);
  ASSERT_TRUE(WaitFor([&] { return counters.Get(&Counters::configs) == 1; }));
  EXPECT_EQ(peer.NextRequest(), 10);
  TDevRS485* probe = link.Device(0);
  auto lock = link.LockValues();
  const auto& image = probe->config_buf;
  EXPECT_EQ(image[0], 0x44);
  EXPECT_EQ(image[960], 0x33);
  EXPECT_EQ(image[3 * 960], 0x11);
}

// A logger that falls silent within an image must not hold the line for good: the configuration
// request is asked again and the next image starts afresh.
TEST(Rs485Config, SilenceWithinAnImageFreesTheLineAndTheNextImageStartsAfresh) {
  Peer peer;
  ASSERT_FALSE(peer.path().empty());
  Counters counters;
  TRS_Thread link(nullptr, kBaud, 0, TRSLinkTimes{300, 300}, peer.path());
  counters.Attach(link);
  ASSERT_NO_FATAL_FAILURE(AnswerSerialUpToImage(peer, link));
  peer.Send(Framed(ConfigPacket(3, 960, 0x33)));
  ASSERT_EQ(peer.NextRequest(), 20);  // timed out, asked again
  EXPECT_EQ(counters.Get(&Counters::configs), 0);
  peer.Send(Framed(ConfigPacket(4, 960, 0x44)));
  peer.Send(Framed(ConfigPacket(3, 960, 0x33)));
  peer.Send(Framed(ConfigPacket(2, 960, 0x22)));
  peer.Send(Framed(ConfigPacket(1, 960, 0x11)));
  ASSERT_TRUE(WaitFor([&] { return counters.Get(&Counters::configs) == 1; }));
  EXPECT_EQ(counters.Get(&Counters::errors), 0);
  EXPECT_TRUE(WaitFor([&] { return !link.IsBusy(); }));
  TDevRS485* probe = link.Device(0);
  auto lock = link.LockValues();
  EXPECT_EQ(probe->config_buf[0], 0x44);  // not behind the dropped packet 3
  EXPECT_EQ(probe->config_buf[3 * 960], 0x11);
}

// The frames carry no address, so a late or repeated reply to the previous request must not be
// taken as the answer to the next one: the line would be freed and the real answer lost.
TEST(Rs485Config, AReplyThatDoesNotAnswerTheRequestInFlightIsDropped) {
  Peer peer;
  ASSERT_FALSE(peer.path().empty());
  Counters counters;
  TRS_Thread link(nullptr, kBaud, 0, {}, peer.path());
  counters.Attach(link);
  AnswerSerialUpToImage(peer, link);
  peer.Send(Framed({111, 'S', 'N', '7', 0}));  // the logger repeats itself after the line moved on
  peer.Send(Concat({Framed(ConfigPacket(4, 990, 0x44)), Framed(ConfigPacket(3, 990, 0x33)),
                    Framed(ConfigPacket(2, 990, 0x22)), Framed(ConfigPacket(1, 990, 0x11))}));
  ASSERT_TRUE(WaitFor([&] { return counters.Get(&Counters::configs) == 1; }));
  EXPECT_EQ(counters.Get(&Counters::errors), 0);
  EXPECT_FALSE(link.IsBusy());
  TDevRS485* probe = link.Device(0);
  auto lock = link.LockValues();
  EXPECT_EQ(probe->FSerial, "SN7");
  EXPECT_EQ(probe->config_buf[0], 0x44);
  EXPECT_EQ(probe->config_buf[3 * 990], 0x11);
}

// A stray reply re-arms the wait: a logger that never sends the real answer still frees the line,
// and the start-up request is asked again.
TEST(Rs485Config, AStrayReplyAloneEndsInTheResponseTimeOut) {
  Peer peer;
  ASSERT_FALSE(peer.path().empty());
  Counters counters;
  TRS_Thread link(nullptr, kBaud, 0, TRSLinkTimes{1000, 1000}, peer.path());
  counters.Attach(link);
  link.GetDeviceInf(0);
  ASSERT_EQ(peer.NextRequest(), 110);
  peer.Send(Framed(ConfigPacket(1, 16, 0x55)));  // a configuration packet answers no serial request
  ASSERT_EQ(peer.NextRequest(), 110);            // the serial request timed out: asked again
  peer.Send(Framed({111, 'S', 'N', '8', 0}));
  ASSERT_EQ(peer.NextRequest(), 20);
  peer.Send(Concat({Framed(ConfigPacket(4, 960, 0x66)), Framed(ConfigPacket(3, 960, 0x66)),
                    Framed(ConfigPacket(2, 960, 0x66)), Framed(ConfigPacket(1, 960, 0x66))}));
  ASSERT_TRUE(WaitFor([&] { return counters.Get(&Counters::configs) == 1; }));
  EXPECT_EQ(counters.Get(&Counters::errors), 0);
  EXPECT_EQ(link.DevInf().Serial.str(), "SN8");
  TDevRS485* probe = link.Device(0);
  auto lock = link.LockValues();
  EXPECT_EQ(probe->config_buf[0], 0x66);
}

// A packet sent twice (the same number again) is stored once; the image stays in place.
TEST(Rs485Config, ARepeatedPacketIsStoredOnce) {
  Peer peer;
  ASSERT_FALSE(peer.path().empty());
  Counters counters;
  TRS_Thread link(nullptr, kBaud, 0, {}, peer.path());
  counters.Attach(link);
  AnswerSerialUpToImage(peer, link);
  const auto three = Framed(ConfigPacket(3, 960, 0x33));
  const auto two = Framed(ConfigPacket(2, 960, 0x22));
  peer.Send(Concat({Framed(ConfigPacket(4, 960, 0x44)), three, three, two, two,
                    Framed(ConfigPacket(1, 960, 0x11))}));
  ASSERT_TRUE(WaitFor([&] { return counters.Get(&Counters::configs) == 1; }));
  TDevRS485* probe = link.Device(0);
  auto lock = link.LockValues();
  EXPECT_EQ(probe->config_buf[0], 0x44);
  EXPECT_EQ(probe->config_buf[960], 0x33);
  EXPECT_EQ(probe->config_buf[2 * 960], 0x22);
  EXPECT_EQ(probe->config_buf[3 * 960], 0x11);
  EXPECT_EQ(probe->config_buf[4 * 960], 0x00);
}

// A lost packet would shift every channel record behind it: such an image is not applied and the
// configuration is asked again, like an unanswered request.
TEST(Rs485Config, AnImageWithAPacketMissingIsNotApplied) {
  const std::vector<std::vector<int32_t>> cases = {
      {4, 3, 1},  // one in the middle lost
      {3, 2, 1},  // the first lost: too short for the 48 channel records
  };
  for (const auto& numbers : cases) {
    Peer peer;
    ASSERT_FALSE(peer.path().empty());
    Counters counters;
    TRS_Thread link(nullptr, kBaud, 0, {}, peer.path());
    counters.Attach(link);
    AnswerSerialUpToImage(peer, link);
    std::vector<uint8_t> image;
    for (int32_t n : numbers) image = Concat({image, Framed(ConfigPacket(n, 960, 0x5A))});
    peer.Send(image);
    ASSERT_EQ(peer.NextRequest(), 20);  // asked again at once
    EXPECT_EQ(counters.Get(&Counters::configs), 0);
    EXPECT_EQ(counters.Get(&Counters::errors), 0);
    TDevRS485* probe = link.Device(0);
    auto lock = link.LockValues();
    const double scale_max = probe->gChanSett[47].scale_max;  // packed: copied before comparing
    EXPECT_EQ(probe->gChanSett[0].switch_on, 1);              // still the defaults
    EXPECT_EQ(scale_max, 100.0);
  }
}

// Three damaged images in a row end the start-up round: the failure is reported, the line is
// freed, and the round starts again after its pause (110 first) until an image comes whole.
TEST(Rs485Config, ThreeDamagedImagesReportTheFailureAndTheStartUpIsTriedAgain) {
  Peer peer;
  ASSERT_FALSE(peer.path().empty());
  Counters counters;
  TRSLinkTimes times;
  times.FStartupRetry = 200;
  TRS_Thread link(nullptr, kBaud, 0, times, peer.path());
  counters.Attach(link);
  AnswerSerialUpToImage(peer, link);
  const auto broken = Concat({Framed(ConfigPacket(4, 960, 0x5A)), Framed(ConfigPacket(1, 960, 0x5A))});
  peer.Send(broken);
  ASSERT_EQ(peer.NextRequest(), 20);
  peer.Send(broken);
  ASSERT_EQ(peer.NextRequest(), 20);
  peer.Send(broken);
  ASSERT_TRUE(WaitFor([&] { return counters.Get(&Counters::errors) == 1; }));
  EXPECT_EQ(link.ExceptionMsg(), "Ошибка соединения при запросе информации о конфигурации прибора");
  ASSERT_EQ(peer.NextRequest(), 110);  // the next round
  peer.Send(Framed({111, 'S', 'N', '9', 0}));
  ASSERT_EQ(peer.NextRequest(), 20);
  peer.Send(Concat({Framed(ConfigPacket(4, 960, 0x44)), Framed(ConfigPacket(3, 960, 0x33)),
                    Framed(ConfigPacket(2, 960, 0x22)), Framed(ConfigPacket(1, 960, 0x11))}));
  ASSERT_TRUE(WaitFor([&] { return counters.Get(&Counters::configs) == 1; }));
  EXPECT_EQ(counters.Get(&Counters::errors), 1);
  EXPECT_EQ(link.DevInf().Serial.str(), "SN9");
}

}  // namespace
