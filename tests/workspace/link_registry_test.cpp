/*
 * Checks the workspace's link registry and its RS-485 restore queue, using links that only report
 * their kind. The registry keeps links of both kinds in one list under uids that are never reused.
 * It gives each link an index counted only among links of its own kind, and when a link is
 * removed, the later links of that kind move up. Its device table renumbers both the table and the
 * links' device ids when a device is removed. The queue serves one request per line at a time and
 * moves a silent logger to the back of its line.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/TCPThread.h"
#include "workspace/LinkRegistry.h"
#include "workspace/RsRestoreQueue.h"

namespace {

using devices::TLinkKind;
using workspace::TLinkRegistry;
using workspace::TRsRestore;
using workspace::TRsRestoreQueue;

// A link of either kind that does nothing: the registry only asks for its kind.
class FakeLink : public devices::TDeviceLink {
 public:
  // The kind is fixed at construction; every other member answers with an empty or zero value.
  explicit FakeLink(TLinkKind kind) : kind_(kind) {}
  TLinkKind Kind() const override { return kind_; }
  std::string ExceptionMsg() const override { return {}; }
  void SetDownloadTimes(const TDownloadTimes&) override {}
  uint32_t SendRequestOfRange(TRequest_cmd, int) override { return 0; }
  void SetWorkExpParams(const TDownloadParams&) override {}
  uint32_t SendRequestOfData(TRequest_cmd) override { return 0; }
  void SendCancelState(TRequest_cmd) override {}
  bool DownloadRunning() const override { return false; }

 private:
  TLinkKind kind_;
};

// Adds links of `kinds` in order; their uids.
std::vector<uint64_t> AddLinks(TLinkRegistry& reg, const std::vector<TLinkKind>& kinds) {
  // The uids come back in the order of kinds, so uids[i] is the i-th link added.
  std::vector<uint64_t> uids;
  for (TLinkKind k : kinds) uids.push_back(reg.Add(std::make_unique<FakeLink>(k)));
  return uids;
}

TEST(LinkRegistry, LinksOfBothKindsInOneListKeepTheirIndexAmongTheirOwnKind) {
  TLinkRegistry reg;
  // Tcp links sit at positions 0, 2 and 4 and get indices 0, 1 and 2; the Rs485 links at positions
  // 1 and 3 get indices 0 and 1.
  const auto uids = AddLinks(
      reg, {TLinkKind::Tcp, TLinkKind::Rs485, TLinkKind::Tcp, TLinkKind::Rs485, TLinkKind::Tcp});
  EXPECT_EQ(reg.Count(TLinkKind::Tcp), 3);
  EXPECT_EQ(reg.Count(TLinkKind::Rs485), 2);
  const struct {
    size_t added;
    TLinkKind kind;
    int index;
  } cases[] = {{0, TLinkKind::Tcp, 0},
               {1, TLinkKind::Rs485, 0},
               {2, TLinkKind::Tcp, 1},
               {3, TLinkKind::Rs485, 1},
               {4, TLinkKind::Tcp, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    EXPECT_EQ(reg.IndexByUid(uids[c.added]), c.index);
    EXPECT_EQ(reg.UidAt(c.kind, c.index), uids[c.added]);
    ASSERT_NE(reg.ByUid(uids[c.added]), nullptr);
    EXPECT_EQ(reg.ByUid(uids[c.added])->Kind(), c.kind);
    EXPECT_EQ(reg.At(c.kind, c.index)->link.get(), reg.ByUid(uids[c.added]));
  }
  // One past the last link of each kind, and a negative index, give nullptr; UidAt gives 0 where
  // there is no link.
  EXPECT_EQ(reg.At(TLinkKind::Tcp, 3), nullptr);
  EXPECT_EQ(reg.At(TLinkKind::Rs485, 2), nullptr);
  EXPECT_EQ(reg.At(TLinkKind::Tcp, -1), nullptr);
  EXPECT_EQ(reg.UidAt(TLinkKind::Rs485, 2), 0u);
}

TEST(LinkRegistry, AFreedLinkIsFoundNoMoreAndTheLaterOnesOfItsKindMoveUp) {
  TLinkRegistry reg;
  const auto uids =
      AddLinks(reg, {TLinkKind::Rs485, TLinkKind::Tcp, TLinkKind::Rs485, TLinkKind::Tcp});
  // Remove takes the link pointer, looked up here by uid.
  reg.Remove(reg.ByUid(uids[0]));
  EXPECT_EQ(reg.IndexByUid(uids[0]), -1);
  EXPECT_EQ(reg.ByUid(uids[0]), nullptr);
  // uids[2] had index 1 among the RS-485 links and now has index 0.
  EXPECT_EQ(reg.IndexByUid(uids[2]), 0);  // the other RS-485 line moves up
  EXPECT_EQ(reg.IndexByUid(uids[1]), 0);  // the Ethernet links keep their places
  EXPECT_EQ(reg.IndexByUid(uids[3]), 1);
  // A new link never takes a freed uid.
  const uint64_t next = reg.Add(std::make_unique<FakeLink>(TLinkKind::Rs485));
  for (uint64_t u : uids) EXPECT_NE(next, u);
  // The new RS-485 link is counted after uids[2], so it gets index 1.
  EXPECT_EQ(reg.IndexByUid(next), 1);
  // The predicate sees whole entries; here it drops both Ethernet links and leaves the two RS-485
  // ones.
  reg.RemoveIf([](const workspace::TLinkEntry& e) { return e.link->Kind() == TLinkKind::Tcp; });
  EXPECT_EQ(reg.Count(TLinkKind::Tcp), 0);
  EXPECT_EQ(reg.Count(TLinkKind::Rs485), 2);
  reg.Clear();
  EXPECT_EQ(reg.Count(TLinkKind::Rs485), 0);
}

TEST(LinkRegistry, RemovingADeviceNumbersTheLaterOnesDownInTheTableAndOnTheirLinks) {
  TLinkRegistry reg;
  // Devices are appended in order, so A1, B2 and C3 get ids 1, 2 and 3.
  for (const char* serial : {"A1", "B2", "C3"}) reg.AppendDevice(serial, R_KORVWORKER_TCP, 1000);
  // The links of devices 1 and 3 (the link of device 2 went first, as the workspace does).
  for (int id : {1, 3}) {
    // Real TCP links carry a device id that RemoveDevice must lower along with the table.
    auto link = std::make_unique<TTCPThread>(nullptr, uint16_t{1}, "127.0.0.1");
    link->SetDeviceID(id);
    reg.Add(std::move(link));
  }
  // Device 3's link is the second TCP link in the registry, so its main_index is 1.
  EXPECT_EQ(reg.PathOf(3).main_index, 1);
  // Removing device 2 lowers every later id by one: C3 becomes 2, and so does the link that
  // carried 3.
  reg.RemoveDevice(2);
  ASSERT_EQ(reg.DeviceCount(), 2);
  EXPECT_EQ(reg.Devices()[1].Serial, "C3");
  EXPECT_EQ(reg.Devices()[1].deviceID, 2);
  EXPECT_EQ(reg.Tcp(0)->DeviceID(), 1);
  EXPECT_EQ(reg.Tcp(1)->DeviceID(), 2);
  EXPECT_EQ(reg.PathOf(2).main_index, 1);
  EXPECT_EQ(reg.PathOf(2).sub_index, -1);
  EXPECT_EQ(reg.PathOf(3).main_index, -1);  // no such device any more
  EXPECT_EQ(reg.Device(3), nullptr);
  EXPECT_EQ(reg.Device(0), nullptr);
}

TEST(RsRestoreQueue, EachLineAsksOneLoggerAtATimeAndASilentOneWaitsAtTheEnd) {
  TRsRestoreQueue q;
  // Line 1: devices 1, 2, 4; line 2: device 3.
  EXPECT_TRUE(q.Add({1, 10, 0, 1, 1000}));
  EXPECT_FALSE(q.Add({1, 11, 0, 2, 1000}));
  EXPECT_TRUE(q.Add({2, 20, 0, 3, 1000}));
  EXPECT_FALSE(q.Add({1, 12, 0, 4, 1000}));
  // Next only looks at the head of the line, so two calls give the same request.
  ASSERT_NE(q.Next(1), nullptr);
  EXPECT_EQ(q.Next(1)->address, 10);
  EXPECT_EQ(q.Next(2)->address, 20);
  // Waiting is false for a line that has no requests.
  EXPECT_FALSE(q.Waiting(3));

  // Address 10 is silent: 11 is asked next, 10 after 12.
  const auto failed = q.Requeue(1);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->address, 10);
  const std::vector<int> order = [&] {
    std::vector<int> got;
    while (const auto r = q.Take(1)) got.push_back(r->address);
    return got;
  }();
  EXPECT_EQ(order, (std::vector<int>{11, 12, 10}));
  EXPECT_EQ(q.Next(2)->address, 20);  // the other line is not held up
  // Requeue on an empty line returns nothing.
  EXPECT_FALSE(q.Requeue(1));
}

TEST(RsRestoreQueue, ARemovedDeviceLeavesTheQueueAndTheLaterIdsMoveDown) {
  TRsRestoreQueue q;
  q.Add({1, 10, 0, 1, 1000});
  q.Add({1, 11, 0, 2, 1000});
  q.Add({1, 12, 0, 3, 1000});
  // Device 2's request leaves the queue, and the request of device 3 becomes device 2's.
  q.RemoveDevice(2);
  const auto first = q.Take(1);
  const auto second = q.Take(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->dev_id, 1);
  EXPECT_EQ(second->address, 12);
  EXPECT_EQ(second->dev_id, 2);
  EXPECT_FALSE(q.Waiting(1));
}

}  // namespace
