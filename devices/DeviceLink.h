#pragma once
// What the workspace asks of any link to loggers, Ethernet or RS-485: its kind, its last
// failure and the archive and journal download, so that one list holds both kinds and one
// routine serves each job. Kind-specific calls (slots, polling, events) stay on the links.
#include <cstdint>
#include <string>

#include "devices/DownloadSession.h"
#include "devices/DownloadTypes.h"

namespace devices {

enum class TLinkKind : uint8_t { Tcp = 2, Rs485 = 3 };  // the numbers of the link reports

class TDeviceLink {
 public:
  virtual ~TDeviceLink() = default;

  virtual TLinkKind Kind() const = 0;
  // The last failure, in English; kept until the next one.
  virtual std::string ExceptionMsg() const = 0;

  // Archive and journal download; any thread. `slot` names the RS-485 logger on its line and
  // is ignored on Ethernet, where the link is one logger. Each call that starts a step returns
  // the generation its events carry.
  virtual void SetDownloadTimes(const TDownloadTimes& times) = 0;
  virtual uint32_t SendRequestOfRange(TRequest_cmd request, int slot) = 0;
  virtual void SetWorkExpParams(const TDownloadParams& params) = 0;
  virtual uint32_t SendRequestOfData(TRequest_cmd request) = 0;
  virtual void SendCancelState(TRequest_cmd request) = 0;
  virtual bool DownloadRunning() const = 0;

 protected:
  TDeviceLink() = default;
  TDeviceLink(const TDeviceLink&) = default;
  TDeviceLink& operator=(const TDeviceLink&) = default;
};

}  // namespace devices
