#pragma once
// The COM ports offered for RS-485 loggers: the ports of the serial port table with their
// device paths, and the serial devices this user may not open (with the "dialout" hint).
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "devices/PortDiagnosis.h"

class TComPortInf {
 public:
  struct TPort {
    QString name;  // "COM3"
    QString path;  // "/dev/ttyUSB0"
    QString description;  // the adapter's, from its stable name ("" for other ports)
  };

  // `dev_root`: where the devices live ("/dev" on a real machine).
  explicit TComPortInf(std::string dev_root = "/dev");

  // Loads the port table again and finds the devices refused for lack of rights; returns
  // the number of ports that can be used. Ports with a stable name come first.
  int GetComPortInf();

  QStringList ListOfComPort() const;
  const std::vector<TPort>& Ports() const { return ports_; }
  // Device paths that exist but may not be opened by this user.
  const QStringList& DeniedPaths() const { return denied_; }
  // The device path of a port name, "" when unknown.
  QString PathOf(const QString& name) const;

  // The text for the user when opening `path` failed with `error` (an errno value): the
  // "dialout" group and its command for a refusal for lack of rights, the process holding
  // the port, a stale lock file to remove, else a plain failure.
  static QString OpenFailureText(const QString& path, int error, const TPortDiagRoots& roots = {});
  // Tries to open `path`; the failure's text, or "" when it opens.
  static QString OpenCheckText(const QString& path);
  // The errno of opening `path` for reading and writing, 0 when it opens (tests replace it).
  std::function<int(const std::string& path)> gOpenError;

 private:
  std::string dev_root_;
  std::vector<TPort> ports_;
  QStringList denied_;
};
