/*
 * Tests for the packed device records, a channel block's defaults and resets, how a logger's
 * configuration image turns into channel settings, bit packing of relays and discrete inputs, and
 * the baud rate lookup. The offset checks catch compiler padding: an unpacked layout would move
 * every field after the first misaligned one. ConfigImage builds byte images field by field, so
 * each parsing test can place exact bytes, including names that fill their field completely.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "live/DeviceRecords.h"
#include "helpers/ClassFunction.h"

namespace {

TEST(DeviceRecords, PackedLayouts) {
  // Offsets such as 29 and 35 are only possible with no padding, so these sizes confirm the wire
  // layout byte for byte.
  EXPECT_EQ(sizeof(TDeviceInf), 46u);
  EXPECT_EQ(offsetof(TDeviceInf, CountEvent), 8u);
  EXPECT_EQ(offsetof(TDeviceInf, Date), 10u);
  EXPECT_EQ(offsetof(TDeviceInf, CountMathChannel), 29u);
  EXPECT_EQ(offsetof(TDeviceInf, Serial), 35u);
  EXPECT_EQ(offsetof(TDeviceInf, CountDiscreteIn), 44u);

  EXPECT_EQ(sizeof(RSsettings), 9u);
  EXPECT_EQ(offsetof(RSsettings, BaundRate), 2u);
  EXPECT_EQ(offsetof(RSsettings, Period), 3u);
  EXPECT_EQ(offsetof(RSsettings, DeviceType), 7u);

  // Each text field spans 26 bytes (1 to 27, 27 to 53), and scale_min sits at the unaligned offset
  // 54.
  EXPECT_EQ(sizeof(TChannel_settings), 72u);
  EXPECT_EQ(offsetof(TChannel_settings, name_of_channel), 1u);
  EXPECT_EQ(offsetof(TChannel_settings, unit_of_measure), 27u);
  EXPECT_EQ(offsetof(TChannel_settings, switch_on), 53u);
  EXPECT_EQ(offsetof(TChannel_settings, scale_min), 54u);
  EXPECT_EQ(offsetof(TChannel_settings, scale_max), 62u);
  EXPECT_EQ(offsetof(TChannel_settings, count_of_bits), 70u);
  EXPECT_EQ(offsetof(TChannel_settings, point_pos), 71u);

  EXPECT_EQ(sizeof(TChanInf), 88u);
  EXPECT_EQ(offsetof(TChanInf, ChanSettings), 16u);
  EXPECT_EQ(sizeof(TDigitalInf), 4u);
  // 4 + 8 + 3 + 12 + 1248 = 1275 bytes, and the offsets below follow the same sums: 4, then 4 + 8
  // + 3 = 15, then 15 + 12 = 27.
  EXPECT_EQ(sizeof(TDeviceItems), 4u + 8 + 3 + 12 + 48 * 26);
  EXPECT_EQ(offsetof(TDeviceItems, serial_num), 4u);
  EXPECT_EQ(offsetof(TDeviceItems, channels_count), 15u);
  EXPECT_EQ(offsetof(TDeviceItems, channels_names), 27u);
  EXPECT_EQ(sizeof(TExpRsDev), 12u);
  EXPECT_EQ(sizeof(TConnection_regim), 1u);  // one byte in the device table
  EXPECT_EQ(R_KORVWORKER_TCP, 2);
  EXPECT_EQ(R_ERROR, 4);
}

// Packed doubles are compared by value (double{...}): a reference to a misaligned double, as
// EXPECT_EQ takes, is undefined behaviour.
void ExpectDefaults(const TDeviceValueBlock& b) {
  for (int i = 0; i < kChannelCount; ++i) {
    const TChannel_settings& s = b.gChanSett[i];
    EXPECT_EQ(s.chan_id, i);
    EXPECT_EQ(s.name_of_channel.str(), "\xEF\xF3\xF1\xF2\xEE");  // "пусто" in 1251
    EXPECT_EQ(s.name_of_channel.utf8(), "пусто");
    EXPECT_EQ(s.unit_of_measure.len, 0);
    EXPECT_EQ(s.switch_on, 1);
    EXPECT_EQ(double{s.scale_min}, 0.0);
    EXPECT_EQ(double{s.scale_max}, 100.0);
    EXPECT_EQ(s.count_of_bits, 3);
    EXPECT_EQ(s.point_pos, 0);
    // Bits are compared exactly because a NaN compares unequal even to itself.
    EXPECT_EQ(std::bit_cast<uint64_t>(b.gChanValue[i]), 0xFFF8000000000000ULL);
  }
}

TEST(DeviceRecords, AFreshBlockShowsEmptyChannelsWithoutValues) {
  TDeviceValueBlock b;
  ExpectDefaults(b);
  for (bool r : b.gRelay) EXPECT_FALSE(r);
  for (bool d : b.gDigitalIn) EXPECT_FALSE(d);
  for (uint8_t byte : b.config_buf) EXPECT_EQ(byte, 0);

  EXPECT_TRUE(IsNoValueNaN(NoValueNaN()));
  EXPECT_TRUE(std::isnan(NoValueNaN()));
  // A NaN with another payload is not the no-value marker, so IsNoValueNaN tests the exact bits
  // rather than isnan.
  EXPECT_FALSE(IsNoValueNaN(std::nan("1")));
  EXPECT_FALSE(IsNoValueNaN(0.0));

  // The pointers address this block's own arrays and are valid only while b lives.
  TCommonPtrToVal p = b.Pointers();
  EXPECT_EQ(p.channel_ptr, &b.gChanValue);
  EXPECT_EQ(p.relay_ptr, &b.gRelay);
  EXPECT_EQ(p.di_in_ptr, &b.gDigitalIn);
}

TEST(DeviceRecords, ResetBringsSettingsAndValuesBack) {
  TDeviceValueBlock b;
  b.gChanValue[5] = 42.0;
  b.gChanSett[7].name_of_channel.assign("x");
  b.gChanSett[7].switch_on = 0;
  b.gRelay[3] = true;
  // This restores settings and values but leaves relays alone; Reset below also clears relays and
  // config_buf.
  b.ResetSettingsAndValues();
  ExpectDefaults(b);
  EXPECT_TRUE(b.gRelay[3]);  // digital states are the link's business
  b.config_buf[0] = 9;
  b.Reset();
  EXPECT_FALSE(b.gRelay[3]);
  EXPECT_EQ(b.config_buf[0], 0);
}

// A configuration image as a logger sends it: 48 records of 80 bytes, then 672 others.
class ConfigImage {
 public:
  // Filling with 0xEE makes any byte the parser reads outside the written fields stand out. Every
  // channel then gets an empty, switched-off record.
  ConfigImage() : bytes_(kConfigBufSize, 0xEE) {
    for (int i = 0; i < kChannelCount; ++i) Channel(i, "", "", 0, 0, 0, 0, 0);
  }
  void Channel(int i, const std::string& name, const std::string& unit, uint8_t on, double min,
               double max, uint8_t bits, uint8_t point) {
    // Image records are 80 bytes with 25-byte text fields and doubles at 56 and 64, unlike the
    // packed 72-byte TChannel_settings.
    uint8_t* rec = bytes_.data() + i * kConfigChannelRecordSize;
    std::memset(rec, 0xEE, kConfigChannelRecordSize);  // uninterpreted bytes are noise
    rec[0] = static_cast<uint8_t>(i);
    Text(rec + 1, name);
    Text(rec + 26, unit);
    rec[51] = on;
    // The double is copied in host byte order.
    std::memcpy(rec + 56, &min, 8);
    std::memcpy(rec + 64, &max, 8);
    rec[72] = bits;
    rec[73] = point;
  }
  // Raw bytes of a name field, for names that fill it to the last byte.
  void RawName(int i, const std::vector<uint8_t>& raw) {
    // Call this after Channel: Text has already zeroed the field, and 25 raw bytes then fill it
    // with no terminating zero.
    std::memcpy(bytes_.data() + i * kConfigChannelRecordSize + 1, raw.data(), raw.size());
  }
  std::span<const uint8_t> span() const { return bytes_; }

 private:
  static void Text(uint8_t* field, const std::string& text) {
    // Zeroing first terminates any shorter text; longer text is cut at 25 bytes, so channel 5
    // below loses its 26th letter.
    std::memset(field, 0, 25);
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), 25));
  }
  std::vector<uint8_t> bytes_;
};

TEST(DeviceRecords, ApplyingAConfigurationImage) {
  ConfigImage img;
  img.Channel(0, "Температура", "°C", 1, -50, 150.5, 2, 1);
  img.Channel(1, "Давление №2", "МПа", 0, 0, 1.6, 3, 3);
  img.Channel(2, "Ёмкость ёлки", "м³", 1, 0, 10, 1, 0);  // "³" has no 1251 byte
  // 12 two-byte letters and "X": exactly 25 bytes with no terminating zero.
  std::string twelve = "АБВГДЕЖЗИЙКЛ";
  // Each of the 12 letters takes 2 bytes in UTF-8, giving 24 bytes; after conversion they take 1
  // byte each, hence len 13 and 12 below.
  std::vector<uint8_t> raw(twelve.begin(), twelve.end());
  raw.push_back('X');
  ASSERT_EQ(raw.size(), 25u);
  img.Channel(3, "", "", 1, 0, 1, 0, 0);
  img.RawName(3, raw);
  img.Channel(4, twelve, "", 1, 0, 1, 0, 0);                              // 24 bytes and a zero
  img.Channel(5, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", 1, 0, 1, 0, 0);        // cut to 25 bytes
  img.Channel(6, std::string("\xD0\x65\xD0\x81", 4), "", 1, 0, 1, 0, 0);  // both forms of Ё

  TDeviceValueBlock b;
  // The image goes into the block's config_buf, and ApplyConfigBuffer parses it into gChanSett.
  std::memcpy(b.config_buf.data(), img.span().data(), kConfigBufSize);
  b.ApplyConfigBuffer();

  const auto& s0 = b.gChanSett[0];
  EXPECT_EQ(s0.chan_id, 0);
  EXPECT_EQ(s0.name_of_channel.utf8(), "Температура");
  EXPECT_EQ(s0.unit_of_measure.utf8(), "°C");
  EXPECT_EQ(s0.switch_on, 1);
  EXPECT_EQ(double{s0.scale_min}, -50.0);
  EXPECT_EQ(double{s0.scale_max}, 150.5);
  EXPECT_EQ(s0.count_of_bits, 2);
  EXPECT_EQ(s0.point_pos, 1);
  EXPECT_EQ(b.gChanSett[1].name_of_channel.utf8(), "Давление №2");
  EXPECT_EQ(b.gChanSett[1].unit_of_measure.utf8(), "МПа");
  EXPECT_EQ(b.gChanSett[1].switch_on, 0);
  EXPECT_EQ(b.gChanSett[2].name_of_channel.utf8(), "Ёмкость ёлки");
  // The letter with no 1251 byte reads back as "?".
  EXPECT_EQ(b.gChanSett[2].unit_of_measure.utf8(), "м?");
  EXPECT_EQ(b.gChanSett[3].name_of_channel.utf8(), twelve + "X");
  EXPECT_EQ(b.gChanSett[3].name_of_channel.len, 13);
  EXPECT_EQ(b.gChanSett[4].name_of_channel.utf8(), twelve);
  EXPECT_EQ(b.gChanSett[4].name_of_channel.len, 12);
  EXPECT_EQ(b.gChanSett[5].name_of_channel.str(), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(b.gChanSett[6].name_of_channel.utf8(), "ЁЁ");
  // These records come from the constructor: empty text, off, and chan_id taken from rec[0].
  for (int i = 7; i < kChannelCount; ++i) {
    EXPECT_EQ(b.gChanSett[i].chan_id, i);
    EXPECT_EQ(b.gChanSett[i].name_of_channel.len, 0);
    EXPECT_EQ(b.gChanSett[i].switch_on, 0);
  }
  // Values are not part of the configuration.
  EXPECT_TRUE(IsNoValueNaN(b.gChanValue[0]));
}

TEST(DeviceRecords, AShortImageChangesNothing) {
  std::array<TChannel_settings, kChannelCount> settings;
  for (int i = 0; i < kChannelCount; ++i)
    settings[i] = DefaultChannelSettings(static_cast<uint8_t>(i));
  // One byte short of 48 full records, so the call must fail and leave the defaults in place.
  std::vector<uint8_t> image(kConfigChannelRecordSize * kChannelCount - 1, 0);
  EXPECT_FALSE(apply_config_buff(image, settings));
  EXPECT_EQ(settings[0].name_of_channel.utf8(), "пусто");
  std::vector<uint8_t> exact(kConfigChannelRecordSize * kChannelCount, 0);
  // A settings span of 47 is refused even with an exact-size image; only the full 48 accept it.
  EXPECT_FALSE(apply_config_buff(exact, std::span(settings).first(47)));
  EXPECT_TRUE(apply_config_buff(exact, settings));
  EXPECT_EQ(settings[0].name_of_channel.len, 0);
}

TEST(DeviceRecords, BitFields) {
  // Bits are read least significant first: 0x01 sets relay 0, and 0x80 in the second byte sets
  // relay 8 + 7 = 15.
  const uint8_t relay_bytes[] = {0x01, 0x80, 0x00, 0x00};
  std::array<bool, kRelayCount> relays{};
  // Filling with true shows that UnpackBits writes false as well as true.
  relays.fill(true);
  UnpackBits(relay_bytes, relays);
  for (int i = 0; i < kRelayCount; ++i) EXPECT_EQ(relays[i], i == 0 || i == 15) << i;

  const uint8_t di_bytes[] = {0xA5, 0x0C};  // bits 0 2 5 7, then 10 11
  std::array<bool, kDigitalInCount> di{};
  UnpackBits(di_bytes, di);
  const bool want[kDigitalInCount] = {1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1};
  for (int i = 0; i < kDigitalInCount; ++i) EXPECT_EQ(di[i], want[i]) << i;

  // Starting from 0xFF shows that PackBits rewrites whole bytes, clearing the unused high bits of
  // the second one.
  uint8_t packed[2] = {0xFF, 0xFF};
  PackBits(di, packed);
  EXPECT_EQ(packed[0], 0xA5);
  EXPECT_EQ(packed[1], 0x0C);

  // Fewer bytes than the array needs: the missing bits read as off.
  const uint8_t one[] = {0xFF};
  std::array<bool, kRelayCount> part{};
  part.fill(true);
  UnpackBits(one, part);
  // A single byte 0xFF switches relays 0 to 7 on; every later relay reads off.
  for (int i = 0; i < kRelayCount; ++i) EXPECT_EQ(part[i], i < 8) << i;
}

TEST(DeviceRecords, BaudRateIndexOfAnRsLogger) {
  TFunctionClass f;
  // Indexes 0 and 9 both give 115200, while 3 gives 9600.
  EXPECT_EQ(f.GetBaundRate(0), 115200);
  EXPECT_EQ(f.GetBaundRate(9), 115200);
  EXPECT_EQ(f.GetBaundRate(3), 9600);
  // By the layout above, the third initializer, 3, lands in BaundRate.
  RSsettings rs{1, 17, 3, 1000, 1};
  EXPECT_EQ(f.GetBaundRate(rs.BaundRate), 9600);
}

}  // namespace
