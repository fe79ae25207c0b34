/*
 * Builds the list of COM ports offered for RS-485 loggers. It reloads the shared port table from
 * the device root and keeps only the entries marked present, each named "COM" plus its table
 * number, with its path and adapter description. Ports with a description are moved to the front.
 * A second pass over the device root collects serial-looking names that fail to open with EACCES
 * into the denied list, which is sorted and logged. ListOfComPort and PathOf read what the last
 * GetComPortInf built, so they return nothing before it runs.
 */
#include "workspace/ComPortInf.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "devices/PortTable.h"
#include "logging/logger_unit.h"

namespace fs = std::filesystem;

namespace {

// Opens the device non-blocking without making it the controlling terminal, then closes it at
// once, so only the errno of the attempt counts.
int OpenErrorOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// Accepts a known prefix followed by one or more characters that are all digits: "ttyUSB0" and
// "ttyS12" pass, while "ttyS", "ttyUSBx" and "ttyACM0a" fail.
bool SerialName(const std::string& name) {
  for (std::string_view prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

TComPortInf::TComPortInf(std::string dev_root)
    : gOpenError(OpenErrorOf), dev_root_(std::move(dev_root)) {}

int TComPortInf::GetComPortInf() {
  // Both lists are cleared first, so each call replaces the previous result instead of adding to
  // it.
  ports_.clear();
  denied_.clear();
  TPortTable& table = TPortTable::Shared();
  table.Load(dev_root_);
  for (const TPortEntry& e : table.Entries()) {
    if (!e.present) continue;
    ports_.push_back({QStringLiteral("COM%1").arg(e.number), QString::fromStdString(e.path),
                      QString::fromStdString(AdapterDescription(e.path))});
  }
  // An adapter known by its stable name is the one a user looks for; the numbers stay.
  std::stable_sort(ports_.begin(), ports_.end(), [](const TPort& a, const TPort& b) {
    // The comparator only ranks described ports before undescribed ones; stable_sort keeps table
    // order inside each group, so COM1 (no description) and COM3 (described) come out as COM3,
    // COM1.
    return !a.description.isEmpty() && b.description.isEmpty();
  });
  // The table lists only devices that open; one refused for lack of rights is named apart.
  std::error_code ec;
  std::vector<std::string> refused;
  // With `ec`, a device root that cannot be listed ends the loop at once and leaves the denied
  // list empty instead of throwing.
  for (const auto& entry : fs::directory_iterator(dev_root_, ec)) {
    const std::string name = entry.path().filename().string();
    // Only a refusal for lack of rights is listed; a busy or otherwise failing device is left out
    // here.
    if (SerialName(name) && gOpenError(entry.path().string()) == EACCES)
      refused.push_back(entry.path().string());
  }
  // Sorting makes the denied list independent of the directory's listing order.
  std::sort(refused.begin(), refused.end());
  for (const std::string& path : refused) {
    denied_ << QString::fromStdString(path);
    LogWarning("ComPortInf", "GetComPortInf", "no rights to open " + path);
  }
  return static_cast<int>(ports_.size());
}

QStringList TComPortInf::ListOfComPort() const {
  QStringList names;
  for (const TPort& p : ports_) names << p.name;
  return names;
}

// The comparison ignores case, so "com3" finds "COM3"; the first match wins.
QString TComPortInf::PathOf(const QString& name) const {
  for (const TPort& p : ports_)
    if (p.name.compare(name, Qt::CaseInsensitive) == 0) return p.path;
  return QString();
}

QString TComPortInf::OpenFailureText(const QString& path, int error, const TPortDiagRoots& roots) {
  const TPortDiagnosis d = DiagnosePortOpen(path.toStdString(), error, roots);
  LogWarning("ComPortInf", "OpenFailureText", PortDiagnosisText(path.toStdString(), d));
  if (d.no_rights)
    return QStringLiteral(
               "Нет прав на порт %1: добавьте пользователя в группу \"dialout\" командой "
               "sudo usermod -aG dialout $USER и войдите в систему заново")
        .arg(path);
  QStringList parts;
  if (!d.holder.empty())
    parts << QStringLiteral("Порт %1 занят программой %2: закройте её")
                 .arg(path, QString::fromStdString(d.holder));
  // A stale lock file is reported in preference to a live lock owner, and the owner is named only
  // when no holding process was found.
  if (d.stale_lock)
    parts << QStringLiteral("Остался файл блокировки %1 от завершённой программы: удалите его")
                 .arg(QString::fromStdString(d.lock_file));
  else if (!d.lock_file.empty() && d.holder.empty())
    parts << QStringLiteral("Порт %1 заблокирован программой %2")
                 .arg(path, QString::fromStdString(d.lock_owner));
  // When the diagnosis found no holder and no lock, the plain system error text is used.
  if (parts.isEmpty())
    return QStringLiteral("Ошибка при открытии порта %1: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
  return parts.join(QStringLiteral(". "));
}

QString TComPortInf::OpenCheckText(const QString& path) {
  // This uses OpenErrorOf directly, not a replaced gOpenError, and diagnoses with the default
  // roots.
  const int error = OpenErrorOf(path.toStdString());
  return error == 0 ? QString() : OpenFailureText(path, error);
}
