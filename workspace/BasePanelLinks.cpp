#include <exception>

#include "logging/logger_unit.h"
#include "platform/UiQueue.h"
#include "workspace/BasePanel.h"

// The links' events, raised on their own threads: values go into the ring buffers there and
// everything else is copied and posted to the user-interface thread.
namespace {
constexpr std::string_view kBasePanelLinksUnit = "BasePanel";

// Runs `work` and logs what it throws: nothing leaves a handler or crosses a thread.
template <typename F>
void Guarded(std::string_view routine, F&& work) {
  try {
    work();
  } catch (const std::exception& e) {
    LogError(kBasePanelLinksUnit, routine, std::string("unexpected error: ") + e.what());
  } catch (...) {
    LogError(kBasePanelLinksUnit, routine, "unexpected error");
  }
}
}  // namespace

void TBasePanel::PostToUi(std::function<void(TBasePanel&)> work) {
  std::weak_ptr<TBasePanel*> alive = FAlive;
  platform::UiQueue::Instance().Post([alive, work = std::move(work)] {
    const auto panel = alive.lock();
    if (!panel || *panel == nullptr) return;
    Guarded("UiTask", [&] { work(**panel); });
  });
}

TLinkReport TBasePanel::TcpReport(const TTCPThread& link) const {
  TLinkReport r;
  r.kind = 2;
  r.dev_id = link.DeviceID();
  r.connected = link.ConnectionTF();
  r.reading = link.ReadingTF();
  r.serial = link.Serial();
  r.inf = link.DeviceInf();
  r.error = link.ExceptionMsg();
  return r;
}

void TBasePanel::PostReport(uint64_t uid, TLinkReport report,
                            std::function<void(TBasePanel&, TLinkReport&)> deliver) {
  PostToUi([uid, r = std::move(report), deliver = std::move(deliver)](TBasePanel& bp) mutable {
    r.link_index = bp.FLinks.IndexByUid(uid);
    if (r.link_index < 0) return;  // freed in between
    deliver(bp, r);
  });
}

void TBasePanel::BindTcpLink(TTCPThread& link, uint64_t uid, bool live) {
  const auto post = [this, uid](TLinkReport r, TReportEvent TBasePanel::*event, bool error) {
    PostReport(uid, std::move(r), [event, error](TBasePanel& bp, TLinkReport& r) {
      // A removal in between renumbers the devices: the id is the link's own now.
      r.dev_id = bp.TcpLink(r.link_index)->DeviceID();
      if (error && !r.error.empty()) bp.FExceptionMsg = r.error;
      if (bp.*event) (bp.*event)(r);
    });
  };
  link.FonReadDeviceInfo = [this, post](TTCPThread* l) {
    Guarded("FonReadDeviceInf", [&] { post(TcpReport(*l), &TBasePanel::FReciveDeviceInf, false); });
  };
  link.FonGetSettings = [this, post](TTCPThread* l) {
    Guarded("FonGetSettings", [&] { post(TcpReport(*l), &TBasePanel::FReciveDevSettings, false); });
  };
  link.FonConnectionState = [this, post](TTCPThread* l) {
    Guarded("FonConnectionState",
            [&] { post(TcpReport(*l), &TBasePanel::FReciveConnectionState, true); });
  };
  if (!live) return;
  FRemote.Bind(link, uid);
  link.FonReadingState = [this, post](TTCPThread* l) {
    Guarded("FonReadingState",
            [&] { post(TcpReport(*l), &TBasePanel::FReciveReadingState, false); });
  };
  link.FonGetNewValue = [this](TTCPThread* l) {
    Guarded("FonGetNewValue", [&] {
      const int32_t dev = l->DeviceID();
      if (dev < 1) return;
      // The only work on the link's thread: the values go into the ring buffers.
      FSubscribeMap->PushData(dev, l->Pointers());
      if (FRecordTap.Active())
        FRecordTap.Values(l->Serial(), l->Period(), l->CopyChannelSettings(), l->CountDiscreteOut(),
                          l->Pointers());
      PostToUi([dev](TBasePanel& bp) { bp.ValuesArrived(dev); });
    });
  };
}

void TBasePanel::BindRsLink(TRS_Thread& link, uint64_t uid) {
  FRemote.Bind(link, uid);
  link.FGetNewValue = [this, uid](TRS_Thread* l) {
    Guarded("FGetNewValue", [&] {
      const QueueCommand cmd = l->CurrentCommand();
      // The probe's serial number alone is no answer yet: FConfigApplied reports the test.
      if (cmd.Index == 0 || cmd.Command != 10) return;
      int32_t dev_id = 0;
      TDevRS485* dev = l->Device(cmd.Index);
      if (!dev) return;
      {
        auto lock = l->LockValues();
        if (dev->FDeviceID < 1) return;
        dev_id = dev->FDeviceID;
        FSubscribeMap->PushData(dev_id, dev->Pointers());
        // This link does not ask for the relay count: every relay is kept.
        if (FRecordTap.Active())
          FRecordTap.Values(dev->FSerial, dev->FPeriod, dev->gChanSett, -1, dev->Pointers());
      }
      PostToUi([dev_id](TBasePanel& bp) { bp.ValuesArrived(dev_id); });
    });
  };
  link.FConfigApplied = [this, uid](TRS_Thread* l) {
    Guarded("FConfigApplied", [&] {
      // The probe is ready to be added once its channel settings are in (a logger added
      // earlier would copy the default names).
      const QueueCommand cmd = l->CurrentCommand();
      TDevRS485* probe = l->Device(0);
      if (cmd.Index != 0 || !probe) return;
      TLinkReport r;
      r.kind = 3;
      r.connected = true;
      {
        auto lock = l->LockValues();
        if (probe->FAddress != cmd.Id) return;  // a reply to an earlier aim of the probe
      }
      r.inf = l->DevInf();
      r.serial = r.inf.Serial.str();
      PostReport(uid, r, [](TBasePanel& bp, TLinkReport& r) {
        bp.FDeviceInf = r.inf;
        if (bp.FReciveDeviceInf) bp.FReciveDeviceInf(r);
      });
    });
  };
  link.FErrorReading = [this, uid](TRS_Thread* l) {
    Guarded("FErrorReading", [&] {
      if (l->CurrentCommand().Index != 0) return;
      TLinkReport r;
      r.kind = 3;
      r.error = l->ExceptionMsg();
      PostReport(uid, r, [](TBasePanel& bp, TLinkReport& r) {
        bp.FExceptionMsg = r.error;
        bp.RestoreProbeFailed(r.link_index);
        if (bp.FProbeFailed) bp.FProbeFailed(r);
      });
    });
  };
}
