#pragma once
// The workspace's device table and its links, Ethernet and RS-485, in one list. A link is
// known to the UI thread by a uid that outlives its place in the list: reports posted by a
// link find it again by uid, or find it gone. A link's index is its place among the links of
// its own kind, as the main window and the link reports count them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceLink.h"
#include "devices/RSThread.h"
#include "devices/TCPThread.h"
#include "live/DeviceRecords.h"

// Device table entry.
struct TDeviceID {
  std::string Serial;  // at most 7 characters
  int16_t deviceID = 0;
  TConnection_regim conn_type = R_KORVWORKER_TCP;
  int32_t period = 0;
};

// Path of a device: Ethernet (link index, -1); RS-485 (link index, device slot); else (-1, 0).
struct TDevIndexPath {
  int main_index = -1;
  int sub_index = 0;
};

namespace workspace {

inline constexpr size_t kSerialMax = 7;

struct TLinkEntry {
  std::unique_ptr<devices::TDeviceLink> link;
  uint64_t uid = 0;
};

class TLinkRegistry {
 public:
  TLinkRegistry() = default;
  TLinkRegistry(const TLinkRegistry&) = delete;
  TLinkRegistry& operator=(const TLinkRegistry&) = delete;

  // --- Links ---
  // Keeps `link` at the end of the list; returns its uid (never 0, never reused).
  uint64_t Add(std::unique_ptr<devices::TDeviceLink> link);
  int Count(devices::TLinkKind kind) const;
  // The link of `kind` at `index`, or nullptr.
  const TLinkEntry* At(devices::TLinkKind kind, int index) const;
  TTCPThread* Tcp(int index) const;
  TRS_Thread* Rs(int index) const;
  // The index of the link among those of its kind; -1 when it was freed.
  int IndexByUid(uint64_t uid) const;
  devices::TDeviceLink* ByUid(uint64_t uid) const;
  // The uid of the link of `kind` at `index`, or 0.
  uint64_t UidAt(devices::TLinkKind kind, int index) const;
  // Frees `link` (it waits for its handler under way).
  void Remove(const devices::TDeviceLink* link);
  // Frees the links `drop` chooses (each waits for its handler under way).
  void RemoveIf(const std::function<bool(const TLinkEntry&)>& drop);
  // Frees every link, RS-485 lines first.
  void Clear();

  // --- Devices (ids are table places from 1) ---
  const std::vector<TDeviceID>& Devices() const { return FDevices; }
  int DeviceCount() const { return static_cast<int>(FDevices.size()); }
  // The entry of `dev_id`, or nullptr.
  TDeviceID* Device(int32_t dev_id);
  const TDeviceID* Device(int32_t dev_id) const;
  // A new entry at the end; returns its id.
  int32_t AppendDevice(const std::string& serial, TConnection_regim kind, int32_t period);
  // Which link (and RS-485 slot) carries the device.
  TDevIndexPath PathOf(int32_t dev_id) const;
  // Takes the entry of `dev_id` out; the later devices move up one place, in the table and on
  // their links alike.
  void RemoveDevice(int32_t dev_id);
  bool HasRs485Device() const;

 private:
  std::vector<TLinkEntry> FLinks;
  uint64_t FNextUid = 1;
  std::vector<TDeviceID> FDevices;
};

}  // namespace workspace
