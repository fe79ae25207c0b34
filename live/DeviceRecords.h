#pragma once
// Per-logger records every link keeps: description, channel settings, value block,
// configuration image, and the small records the workspace builds from them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Cp1251.h"

inline constexpr int kChannelCount = 48;
inline constexpr int kRelayCount = 32;
inline constexpr int kDigitalInCount = 12;
inline constexpr std::size_t kConfigBufSize = 4512;
inline constexpr std::size_t kConfigChannelRecordSize = 80;

template <std::size_t N>
using string_n = platform::PackedString<N>;

#pragma pack(push, 1)

struct TDeviceInf {
  uint16_t CountAnalogOut;
  uint16_t CountTemperatures;
  uint16_t CountAnalogIn;
  uint16_t VersionOfStruct;
  uint16_t CountEvent;
  string_n<18> Date;
  uint16_t CountMathChannel;
  uint16_t CountDiscreteOut;
  uint16_t CountUserChannels;
  string_n<8> Serial;
  uint16_t CountDiscreteIn;
};

struct RSsettings {
  uint8_t PortNum;
  uint8_t Address;
  uint8_t BaundRate;
  int32_t Period;
  int16_t DeviceType;
};

struct TChannel_settings {
  uint8_t chan_id;
  string_n<25> name_of_channel;
  string_n<25> unit_of_measure;
  uint8_t switch_on;
  double scale_min;
  double scale_max;
  uint8_t count_of_bits;
  uint8_t point_pos;
};

struct TChanInf {
  int32_t DeviceID;
  int32_t ChanID;
  int32_t ColorId;
  int32_t LineWidth;
  TChannel_settings ChanSettings;
};

struct TDigitalInf {
  int16_t DeviceID;
  int16_t ChanID;
};

struct TDeviceItems {
  int32_t dev_id;
  string_n<7> serial_num;
  bool is_connected;
  bool is_read_data;
  bool has_cfg;
  int32_t channels_count;
  int32_t relays_count;
  int32_t d_in_count;
  string_n<25> channels_names[kChannelCount];
};

struct TExpRsDev {
  int32_t index;
  int32_t address;
  int32_t boundrate;
};

#pragma pack(pop)

static_assert(sizeof(TDeviceInf) == 2 * 5 + 19 + 2 * 3 + 9 + 2, "TDeviceInf is 46 bytes");
static_assert(offsetof(TDeviceInf, Date) == 10 && offsetof(TDeviceInf, Serial) == 35);
static_assert(sizeof(RSsettings) == 9);
static_assert(sizeof(TChannel_settings) == 1 + 26 + 26 + 1 + 8 + 8 + 1 + 1, "72 bytes");
static_assert(offsetof(TChannel_settings, scale_min) == 54);
static_assert(sizeof(TChanInf) == 16 + sizeof(TChannel_settings));
static_assert(sizeof(TDigitalInf) == 4);
static_assert(sizeof(TDeviceItems) == 4 + 8 + 3 + 12 + 48 * 26);
static_assert(sizeof(TExpRsDev) == 12);

// Connection kinds stored per device (one byte in the device table and settings records).
enum TConnection_regim : uint8_t {
  R_MODBUS_TCP = 0,
  R_MODBUS_RTU = 1,
  R_KORVWORKER_TCP = 2,
  R_KORVWORKER_485 = 3,
  R_ERROR = 4,
};

using TChannelsVal = std::array<double, kChannelCount>;
using TRelayVal = std::array<bool, kRelayCount>;
using TDiInVal = std::array<bool, kDigitalInCount>;
using ptrChannelsVal = TChannelsVal*;
using ptrRelayVal = TRelayVal*;
using ptrDiInVal = TDiInVal*;

// What a link hands to the subscription map after new values arrived.
struct TCommonPtrToVal {
  ptrChannelsVal channel_ptr = nullptr;
  ptrRelayVal relay_ptr = nullptr;
  ptrDiInVal di_in_ptr = nullptr;
};

// Quiet NaN with the bit pattern 0xFFF8000000000000: "no value yet".
double NoValueNaN();
bool IsNoValueNaN(double v);

// Default settings of channel `index`: "пусто", enabled, 0..100, 3 digits, point 0.
TChannel_settings DefaultChannelSettings(uint8_t index);

// The four arrays every link keeps per logger.
struct TDeviceValueBlock {
  TChannelsVal gChanValue;
  TDiInVal gDigitalIn;
  TRelayVal gRelay;
  std::array<TChannel_settings, kChannelCount> gChanSett;
  std::array<uint8_t, kConfigBufSize> config_buf;

  TDeviceValueBlock() { Reset(); }
  // Settings and values back to their defaults (digital states and buffer untouched).
  void ResetSettingsAndValues();
  // Everything back to the initial state.
  void Reset();
  // Rewrites all 48 gChanSett entries from config_buf.
  void ApplyConfigBuffer();
  TCommonPtrToVal Pointers() { return {&gChanValue, &gRelay, &gDigitalIn}; }
};

// Rewrites `settings` from a configuration image of at least 48 * 80 bytes. False (and
// nothing changed) when the image is shorter.
bool apply_config_buff(std::span<const uint8_t> image, std::span<TChannel_settings> settings);

// Bit i of the field is bit (i mod 8) of byte (i div 8).
void UnpackBits(std::span<const uint8_t> bytes, std::span<bool> out);
void PackBits(std::span<const bool> in, std::span<uint8_t> bytes);
