/*
 * Runs each RS-485 logger's poll timer. StartReading replaces any running timer with a periodic
 * one of FPeriod ms whose ticks raise FTimeToQuery. StopReading, which the destructor also calls,
 * stops it.
 */
#include "devices/reg_device.h"

TDevRS485::TDevRS485(int index, const RSsettings& settings)
    : FIndex(index),
      FDeviceType(settings.DeviceType),
      FBaundRate(settings.BaundRate),
      FPeriod(settings.Period),
      FPortNum(settings.PortNum),
      FAddress(settings.Address) {}

TDevRS485::~TDevRS485() { StopReading(); }

void TDevRS485::StartReading() {
  // Stopping first keeps a restart from leaving two timers; a period of zero or less leaves the
  // device unpolled.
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

void TDevRS485::GetDeviceInf() {
  if (FDevInfQuery) FDevInfQuery(this);
}
