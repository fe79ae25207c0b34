/*
 * Keeps the links in one vector, with uids from a counter, and looks them up by kind-relative
 * index, by uid or by link pointer. The device table is a second vector whose ids are table places
 * from 1. Removing a device renumbers the later table entries and the ids held by Ethernet links
 * and RS-485 devices, so they keep matching their table places.
 */
#include "workspace/LinkRegistry.h"

#include <algorithm>

namespace workspace {

using devices::TLinkKind;

uint64_t TLinkRegistry::Add(std::unique_ptr<devices::TDeviceLink> link) {
  TLinkEntry e;
  // Uids start at 1 and only grow, so UidAt can use 0 for no link.
  e.uid = FNextUid++;
  e.link = std::move(link);
  FLinks.push_back(std::move(e));
  return FLinks.back().uid;
}

int TLinkRegistry::Count(TLinkKind kind) const {
  return static_cast<int>(std::count_if(FLinks.begin(), FLinks.end(), [kind](const TLinkEntry& e) {
    return e.link->Kind() == kind;
  }));
}

const TLinkEntry* TLinkRegistry::At(TLinkKind kind, int index) const {
  if (index < 0) return nullptr;
  for (const TLinkEntry& e : FLinks)
    if (e.link->Kind() == kind && index-- == 0) return &e;
  return nullptr;
}

TTCPThread* TLinkRegistry::Tcp(int index) const {
  const TLinkEntry* e = At(TLinkKind::Tcp, index);
  // The cast relies on At having matched the kind.
  return e ? static_cast<TTCPThread*>(e->link.get()) : nullptr;
}

TRS_Thread* TLinkRegistry::Rs(int index) const {
  const TLinkEntry* e = At(TLinkKind::Rs485, index);
  return e ? static_cast<TRS_Thread*>(e->link.get()) : nullptr;
}

int TLinkRegistry::IndexByUid(uint64_t uid) const {
  const auto it = std::find_if(FLinks.begin(), FLinks.end(),
                               [uid](const TLinkEntry& e) { return e.uid == uid; });
  if (it == FLinks.end()) return -1;
  const TLinkKind kind = it->link->Kind();
  // Counts the links of the same kind before it. In the Tcp, Rs, Tcp example, the third link's uid
  // gives 1.
  return static_cast<int>(std::count_if(
      FLinks.begin(), it, [kind](const TLinkEntry& e) { return e.link->Kind() == kind; }));
}

devices::TDeviceLink* TLinkRegistry::ByUid(uint64_t uid) const {
  for (const TLinkEntry& e : FLinks)
    if (e.uid == uid) return e.link.get();
  return nullptr;
}

uint64_t TLinkRegistry::UidAt(TLinkKind kind, int index) const {
  const TLinkEntry* e = At(kind, index);
  return e ? e->uid : 0;
}

void TLinkRegistry::Remove(const devices::TDeviceLink* link) {
  RemoveIf([link](const TLinkEntry& e) { return e.link.get() == link; });
}

void TLinkRegistry::RemoveIf(const std::function<bool(const TLinkEntry&)>& drop) {
  std::erase_if(FLinks, drop);
}

void TLinkRegistry::Clear() {
  // RS-485 lines are freed first, then the rest.
  RemoveIf([](const TLinkEntry& e) { return e.link->Kind() == TLinkKind::Rs485; });
  FLinks.clear();
}

TDeviceID* TLinkRegistry::Device(int32_t dev_id) {
  if (dev_id < 1 || dev_id > DeviceCount()) return nullptr;
  return &FDevices[static_cast<size_t>(dev_id - 1)];
}

const TDeviceID* TLinkRegistry::Device(int32_t dev_id) const {
  return const_cast<TLinkRegistry*>(this)->Device(dev_id);
}

int32_t TLinkRegistry::AppendDevice(const std::string& serial, TConnection_regim kind,
                                    int32_t period) {
  TDeviceID d;
  // The serial is cut to kSerialMax characters.
  d.Serial = serial.substr(0, kSerialMax);
  // A new id is the new table size, for example 4 when three devices exist.
  d.deviceID = static_cast<int16_t>(FDevices.size() + 1);
  d.conn_type = kind;
  d.period = period;
  FDevices.push_back(d);
  return d.deviceID;
}

TDevIndexPath TLinkRegistry::PathOf(int32_t dev_id) const {
  const TDeviceID* d = Device(dev_id);
  if (!d) return {};
  if (d->conn_type == R_KORVWORKER_TCP) {
    // The loop stops at the first null Tcp(i), past the last Ethernet link.
    for (int i = 0; const TTCPThread* link = Tcp(i); ++i)
      if (link->DeviceID() == dev_id) return {i, -1};
  } else if (d->conn_type == R_KORVWORKER_485) {
    for (int i = 0; const TRS_Thread* link = Rs(i); ++i) {
      // Slots are searched from 1, so slot 0 never matches.
      for (int s = 1; s < link->CountOfDevice(); ++s)
        if (const TDevRS485* dev = link->Device(s); dev && dev->FDeviceID == dev_id) return {i, s};
    }
  }
  return {};
}

void TLinkRegistry::RemoveDevice(int32_t id) {
  if (!Device(id)) return;
  FDevices.erase(FDevices.begin() + (id - 1));
  // Removing id 2 from ids 1 to 4 leaves 1, 2, 3, with the old 3 and 4 moved down.
  for (size_t i = static_cast<size_t>(id - 1); i < FDevices.size(); ++i)
    FDevices[i].deviceID = static_cast<int16_t>(i + 1);
  // Ethernet links with a higher id move down one to match.
  for (int i = 0; TTCPThread* link = Tcp(i); ++i)
    if (link->DeviceID() > id) link->SetDeviceID(link->DeviceID() - 1);
  for (int i = 0; TRS_Thread* link = Rs(i); ++i) {
    std::vector<TDevRS485*> loggers;
    for (int s = 1; s < link->CountOfDevice(); ++s)
      if (TDevRS485* dev = link->Device(s)) loggers.push_back(dev);
    auto lock = link->LockValues();  // the reader names values by these ids
    // Under the value lock, each RS-485 device id above the removed one drops by one, as in the
    // table.
    for (TDevRS485* dev : loggers)
      if (dev->FDeviceID > id) --dev->FDeviceID;
  }
}

bool TLinkRegistry::HasRs485Device() const {
  return std::any_of(FDevices.begin(), FDevices.end(),
                     [](const TDeviceID& d) { return d.conn_type == R_KORVWORKER_485; });
}

}  // namespace workspace
