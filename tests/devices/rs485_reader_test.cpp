// The reader thread of an RS-485 port over a pseudo-terminal.
#include "devices/rs485_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "rs485_test_util.h"
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

using rs485_test::Frame;

class Rs485Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    std::string error;
    ASSERT_TRUE(port_.Open(ptsname(master_), 115200, &error)) << error;
    reader_ = std::make_unique<TRSPortThread>(
        port_, TRSPortThread::TEvents{[this] {
                                        std::lock_guard lock(mutex_);
                                        ++byte_events_;
                                      },
                                      [this](std::span<const uint8_t> p) {
                                        std::lock_guard lock(mutex_);
                                        frames_.emplace_back(
                                            reinterpret_cast<const char*>(p.data()), p.size());
                                      },
                                      [this](const std::string&) {
                                        std::lock_guard lock(mutex_);
                                        ++read_errors_;
                                      }});
  }
  void TearDown() override {
    reader_.reset();
    port_.Close();
    if (master_ >= 0) close(master_);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Waits for `count` frames; the bound only keeps a broken reader from hanging the run.
  std::vector<std::string> WaitFrames(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (frames_.size() >= count || std::chrono::steady_clock::now() > end) return frames_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  int master_ = -1;
  TSerialPort port_;
  std::unique_ptr<TRSPortThread> reader_;
  std::mutex mutex_;
  std::vector<std::string> frames_;
  int byte_events_ = 0;
  int read_errors_ = 0;
};

// A short frame right behind a longer one, in one piece: both are handed over at once, the
// second without waiting for further bytes.
TEST_F(Rs485Reader, ShortFrameRightBehindAnotherIsHandedOverWithoutMoreBytes) {
  const std::string config(std::string("\x15\0\0\0\x02\0\0\0", 8) + std::string(40, 'c'));
  const std::string serial =
      "\x6f"
      "A1";
  Send(Frame(config) + Frame(serial));
  EXPECT_EQ(WaitFrames(2), (std::vector<std::string>{config, serial}));
}

TEST_F(Rs485Reader, PausedReaderLeavesThePortAndBufferToTheLink) {
  Send(Frame("\x6f"
             "half")
           .substr(0, 6));
  WaitFrames(0);
  reader_->PausePort();
  // While paused the link may drop the half frame and purge the line.
  reader_->ClearBuffer();
  port_.Purge();
  reader_->ResumePort();
  Send(
      Frame("\x0b"
            "next"));
  EXPECT_EQ(WaitFrames(1), (std::vector<std::string>{"\x0b"
                                                     "next"}));
}

// The far end going away is reported, and the reader still stops cleanly.
TEST_F(Rs485Reader, HangUpIsReportedAndTheReaderStops) {
  close(master_);
  master_ = -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (read_errors_ > 0 || std::chrono::steady_clock::now() > end) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard lock(mutex_);
  EXPECT_GE(read_errors_, 1);
}

}  // namespace
