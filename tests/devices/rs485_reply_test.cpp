// The RS-485 reply decoder driven directly: good and damaged values, serial-number and
// configuration replies, for a logger and for a slot that holds none.
#include "devices/rs485_reply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a values reply of `size` bytes: code 11, channel 0's double at offset 8, relay 1 at 392,
// a bit at 396 that only the Ethernet layout treats as inputs, and input 1 at 424. Each byte is
// set only when the reply reaches past it, so a 425-byte reply still carries channel 0 and input
// 1, yet the table expects it to be reported short with channel 0 left as the no-value NaN.
Bytes Values(std::size_t size, double chan0) {
  Bytes p(size, 0);
  p[0] = 11;
  if (size >= 16) std::memcpy(p.data() + 8, &chan0, sizeof chan0);
  if (size > 392) p[392] = 0x01;  // relay 1
  if (size > 396) p[396] = 0x02;  // the Ethernet link's input bits: not read on this line
  if (size > 424) p[424] = 0x01;  // input 1
  return p;
}

// Every byte starts as 111 and the text then overwrites all but the first, so the reply is code
// 111 followed by the raw characters with no terminator.
Bytes Serial(const std::string& text) {
  Bytes p(1 + text.size(), 111);
  std::memcpy(p.data() + 1, text.data(), text.size());
  return p;
}

// Configuration packet: code 21, three zero bytes, the packet number as a host-order int32 at
// offset 4, then `data` bytes of `fill`. For example, Config(4, 1000, 0xA4) is 1008 bytes whose
// first data byte is 0xA4, which is what config_buf[0] holds once a whole image starting with
// packet 4 is taken.
Bytes Config(int32_t number, std::size_t data, uint8_t fill) {
  Bytes p(8 + data, fill);
  p[0] = 21;
  p[1] = p[2] = p[3] = 0;
  std::memcpy(p.data() + 4, &number, 4);
  return p;
}

// Fields left as nullopt are not checked, but an empty `outcome` is: it asserts that no flag at
// all was raised.
struct ReplyCase {
  const char* name;
  std::vector<Bytes> replies;  // in order; the last one's result is checked
  bool logger = true;          // false: the slot holds no logger
  uint8_t code = 0;
  const char* outcome = "";                          // the last reply's flags, see Outcome()
  std::optional<double> chan0 = std::nullopt;        // the logger's first value
  std::optional<std::string> serial = std::nullopt;  // the serial number read
  std::optional<int> config0 = std::nullopt;         // config_buf[0] after the last reply
};

// Lets gtest print a failing case by its name instead of dumping the byte vectors.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// Joins the raised flags in a fixed order (stored, short, done, broken), separated by spaces; for
// example, stored plus config_done gives "stored done", and no flags gives "".
std::string Outcome(const devices::TRs485Reply& r) {
  std::string out;
  for (auto [on, word] : {std::pair{r.stored, "stored"}, std::pair{r.short_reply, "short"},
                          std::pair{r.config_done, "done"}, std::pair{r.config_broken, "broken"}})
    if (on) out += out.empty() ? word : std::string(" ") + word;
  return out;
}

class Rs485Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Rs485Replies, DecodeAsTheLineLaysThemOut) {
  const ReplyCase& c = GetParam();
  // A fresh logger and probe are made for each case, and every reply in the case is decoded into
  // them in order, so configuration packets pile up across replies while `r` keeps only the last
  // result.
  TDevRS485 dev(1, RSsettings{1, 5, 3, 1000, 1});
  TDeviceInf probe{};
  devices::TRs485Reply r;
  for (const Bytes& p : c.replies)
    r = devices::DecodeRs485Reply(p, c.logger ? &dev : nullptr, probe);
  EXPECT_EQ(r.code, c.code);
  EXPECT_EQ(Outcome(r), c.outcome);
  if (c.chan0) {
    // NaN never compares equal, so a damaged values reply is checked through IsNoValueNaN instead.
    if (std::isnan(*c.chan0)) {
      EXPECT_TRUE(IsNoValueNaN(dev.gChanValue[0])) << dev.gChanValue[0];
    } else {
      EXPECT_EQ(dev.gChanValue[0], *c.chan0);
      EXPECT_TRUE(dev.gRelay[0]);
      EXPECT_TRUE(dev.gDigitalIn[0]);
      // Bit 0x02 at offset 396 would turn on input 2 if this line used the Ethernet layout's input
      // offset.
      EXPECT_FALSE(dev.gDigitalIn[1]) << "input bits read at the Ethernet offset";
    }
  }
  if (c.serial) {
    // The probe keeps only the first 8 characters; the logger's FSerial keeps up to 25, stopping
    // early at a zero byte, as in "4242\0XYZ" giving "4242".
    EXPECT_EQ(probe.Serial.str(), c.serial->substr(0, 8));
    if (c.logger) {
      EXPECT_EQ(dev.FSerial, *c.serial);
      EXPECT_EQ(dev.FDeviceInf.Serial.str(), c.serial->substr(0, 8));
    }
  }
  if (c.config0) {
    EXPECT_EQ(dev.config_buf[0], *c.config0);
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Exactly 25 characters; the cut-after-25 case appends five more and expects them dropped.
const std::string kSerial25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";

// The configuration rows show the image rules: packets run down from 4 to 1, and the image is only
// copied into config_buf when packet 1 ends a complete series, so a kept packet 4 still leaves
// config_buf[0] at 0. A gap, or a series shorter than four, ends with done and broken. A repeated
// packet raises no flag, and so does number 0. With no logger, packet 1 still reports done. A
// number of 0x10001 is read as 65537 rather than 1, so it is stored without ending the image.
INSTANTIATE_TEST_SUITE_P(
    Table, Rs485Replies,
    ::testing::Values(
        ReplyCase{.name = "values",
                  .replies = {Values(426, 12.5)},
                  .code = 11,
                  .outcome = "stored",
                  .chan0 = 12.5},
        ReplyCase{.name = "values_one_byte_short",
                  .replies = {Values(425, 12.5)},
                  .code = 11,
                  .outcome = "short",
                  .chan0 = kNaN},
        ReplyCase{.name = "values_code_only",
                  .replies = {Bytes{11}},
                  .code = 11,
                  .outcome = "short",
                  .chan0 = kNaN},
        ReplyCase{.name = "values_for_no_logger",
                  .replies = {Values(426, 1.0)},
                  .logger = false,
                  .code = 11},
        ReplyCase{.name = "serial_25_characters",
                  .replies = {Serial(kSerial25)},
                  .code = 111,
                  .outcome = "stored",
                  .serial = kSerial25},
        ReplyCase{.name = "serial_cut_after_25",
                  .replies = {Serial(kSerial25 + "Z0123")},
                  .code = 111,
                  .outcome = "stored",
                  .serial = kSerial25},
        ReplyCase{.name = "serial_ends_at_zero",
                  .replies = {Serial(std::string("4242\0XYZ", 8))},
                  .code = 111,
                  .outcome = "stored",
                  .serial = "4242"},
        ReplyCase{.name = "serial_code_only",
                  .replies = {Bytes{111}},
                  .code = 111,
                  .outcome = "stored",
                  .serial = ""},
        ReplyCase{.name = "serial_for_no_logger_reaches_the_probe",
                  .replies = {Serial("77")},
                  .logger = false,
                  .code = 111,
                  .outcome = "stored",
                  .serial = "77"},
        ReplyCase{.name = "config_whole_image",
                  .replies = {Config(4, 1000, 0xA4), Config(3, 1000, 3), Config(2, 1000, 2),
                              Config(1, 1000, 1)},
                  .code = 21,
                  .outcome = "stored done",
                  .config0 = 0xA4},
        ReplyCase{.name = "config_packet_kept",
                  .replies = {Config(4, 1000, 4)},
                  .code = 21,
                  .outcome = "stored",
                  .config0 = 0},
        ReplyCase{.name = "config_packet_missing",
                  .replies = {Config(4, 1000, 0xA4), Config(3, 1000, 3), Config(1, 1000, 1)},
                  .code = 21,
                  .outcome = "done broken",
                  .config0 = 0},
        ReplyCase{.name = "config_image_too_small",
                  .replies = {Config(2, 1000, 2), Config(1, 1000, 1)},
                  .code = 21,
                  .outcome = "done broken",
                  .config0 = 0},
        // After a broken image the logger's next try starts again, even with packet 1 alone.
        ReplyCase{.name = "config_packet_1_again_after_a_broken_image",
                  .replies = {Config(2, 1000, 2), Config(1, 1000, 1), Config(1, 10, 1)},
                  .code = 21,
                  .outcome = "done broken"},
        ReplyCase{.name = "config_repeat_dropped",
                  .replies = {Config(4, 1000, 4), Config(4, 1000, 4)},
                  .code = 21},
        ReplyCase{.name = "config_number_zero", .replies = {Config(0, 10, 0)}, .code = 21},
        ReplyCase{.name = "config_short_header",
                  .replies = {Bytes{21, 0, 0, 0, 1, 0, 0}},
                  .code = 21,
                  .outcome = "short"},
        ReplyCase{.name = "config_last_for_no_logger",
                  .replies = {Config(1, 10, 1)},
                  .logger = false,
                  .code = 21,
                  .outcome = "done"},
        ReplyCase{.name = "config_middle_for_no_logger",
                  .replies = {Config(2, 10, 1)},
                  .logger = false,
                  .code = 21},
        // The packet number is read whole on this line (the Ethernet link keeps 16 bits).
        ReplyCase{.name = "config_number_high_bits",
                  .replies = {Config(0x10001, 10, 1)},
                  .code = 21,
                  .outcome = "stored"},
        ReplyCase{.name = "relay_count_not_read_here", .replies = {Bytes{51, 4}}, .code = 51},
        ReplyCase{.name = "empty", .replies = {Bytes{}}, .code = 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
