#include "devices/reg_device.h"

#include <cstring>

TDevRS485::TDevRS485(int index, const RSsettings& settings)
    : FIndex(index),
      FDeviceType(settings.DeviceType),
      FBaundRate(settings.BaundRate),
      FPeriod(settings.Period),
      FPortNum(settings.PortNum),
      FAddress(settings.Address) {}

TDevRS485::~TDevRS485() { StopReading(); }

void TDevRS485::StartReading() {
  StopReading();
  if (FPeriod <= 0) return;
  platform::TimerId id = platform::TimerService::Instance().StartTimer(
      static_cast<uint32_t>(FPeriod), platform::TimerKind::Periodic,
      [this](platform::TimerId, uintptr_t) {
        if (FTimeToQuery) FTimeToQuery(this);
      });
  std::lock_guard lock(timer_mutex_);
  FTimerID = id;
}

void TDevRS485::StopReading() {
  platform::TimerId id;
  {
    std::lock_guard lock(timer_mutex_);
    id = FTimerID;
    FTimerID = 0;
  }
  // Outside the lock: stopping waits for a tick that is running right now.
  if (id) platform::TimerService::Instance().StopTimer(id);
}

bool TDevRS485::IsReading() const {
  std::lock_guard lock(timer_mutex_);
  return FTimerID != 0;
}

void TDevRS485::GetDeviceInf() {
  if (FDevInfQuery) FDevInfQuery(this);
}

void TDevRS485::recive_config_data(const uint8_t* data, std::size_t size) {
  if (!FCfgRead_On) {
    FCfgRead_On = true;
    FCfgAddr = 0;
  }
  if (size > config_buf.size() || FCfgAddr > config_buf.size() - size) return;
  std::memcpy(config_buf.data() + FCfgAddr, data, size);
  FCfgAddr += size;
}

bool TDevRS485::recive_config_packet(int32_t number, const uint8_t* data, std::size_t size) {
  if (FCfgRead_On && number == FCfgPacket) return false;
  if (FCfgRead_On && number != FCfgPacket - 1) FCfgGap = true;
  recive_config_data(data, size);
  FCfgPacket = number;
  return true;
}

bool TDevRS485::ConfigImageWhole() const {
  return FCfgRead_On && !FCfgGap && FCfgAddr >= kChannelCount * kConfigChannelRecordSize;
}

void TDevRS485::apply_config_buff() {
  ApplyConfigBuffer();
  reset_config_receipt();
}

void TDevRS485::reset_config_receipt() {
  FCfgRead_On = false;
  FCfgAddr = 0;
  FCfgPacket = 0;
  FCfgGap = false;
}
