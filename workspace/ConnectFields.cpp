/*
 * Keeps an address book in settings/address.ini under the base directory, one address per line,
 * and checks the text fields of connection dialogs. Load returns the newest entries first, and Add
 * appends an address only when it is not already there. Each field check either sets its value and
 * clears `why`, or returns false with a message for the user in `why`.
 */
#include "workspace/ConnectFields.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>

#include "platform/BaseDir.h"
#include "helpers/Addresses.h"
#include "logging/logger_unit.h"

QString TAddressBook::FilePath() {
  return QString::fromStdString(platform::BasePath("settings/address.ini"));
}

namespace {

// The `opened` flag tells a missing file apart from an empty one; each line is trimmed.
QStringList ReadLines(const QString& path, bool* opened) {
  QFile file(path);
  *opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
  QStringList lines;
  if (!*opened) return lines;
  QTextStream in(&file);
  while (!in.atEnd()) lines << in.readLine().trimmed();
  return lines;
}

}  // namespace

QStringList TAddressBook::Load(std::string_view unit) {
  bool opened = false;
  const QStringList lines = ReadLines(FilePath(), &opened);
  QStringList book;
  if (!opened) {
    LogError(unit, "Create", "failed to load hosts");
    return book;
  }
  // Takes only the last kEntries lines, newest first, and skips the empty ones among them, so
  // fewer entries can come back.
  const int first = std::max(0, static_cast<int>(lines.size()) - kEntries);
  for (int i = static_cast<int>(lines.size()) - 1; i >= first; --i)
    if (!lines[i].isEmpty()) book << lines[i];
  return book;
}

QString TAddressBook::HostList(const QStringList& entries) {
  QString list;
  // Each entry is followed by a semicolon, the last one included: "a", "b" gives "a;b;".
  for (const QString& e : entries) list += e + QLatin1Char(';');
  return list;
}

bool TAddressBook::Add(const QString& address, std::string_view unit) {
  bool opened = false;
  const QStringList lines = ReadLines(FilePath(), &opened);
  // A duplicate returns true without writing; an unreadable file yields no lines, so the address
  // is then appended.
  if (lines.contains(address)) return true;
  platform::EnsureDir(platform::BasePath("settings"));
  QFile file(FilePath());
  // A file that does not end its last line gets the line break first.
  bool needs_break = false;
  // The raw bytes are read to see whether the last line ends with a line break.
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray all = file.readAll();
    needs_break = !all.isEmpty() && !all.endsWith('\n');
    file.close();
  }
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
    LogError(unit, "TestTrue",
                          "filed to add new address to store: " + address.toStdString());
    return false;
  }
  QTextStream out(&file);
  if (needs_break) out << '\n';
  out << address << '\n';
  out.flush();
  // A write counts only when both the stream status and the file flush succeed.
  if (out.status() != QTextStream::Ok || !file.flush()) {
    LogError(unit, "TestTrue",
                          "filed to add new address to store: " + address.toStdString());
    return false;
  }
  LogInfo(unit, "TestTrue", "Add new address to store: " + address.toStdString());
  return true;
}

namespace conn_fields {

namespace {

bool Digits(const QString& text) {
  if (text.isEmpty()) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The number of a text of digits, or -1 when it is not one or exceeds `max`.
int Bounded(const QString& text, int max) {
  // More than six digits are rejected before toInt, so the value stays well inside int; "0080"
  // gives 80.
  if (!Digits(text) || text.size() > 6) return -1;
  const int v = text.toInt();
  return v > max ? -1 : v;
}

}  // namespace

bool CheckIPv4(const QString& text, QString& why) {
  const QString t = text.trimmed();
  if (t.isEmpty()) {
    why = QStringLiteral("Введите IP-адрес");
    return false;
  }
  if (!IsIPv4Text(t.toStdString())) {
    why = QStringLiteral("IP-адрес: 4 числа 0…255 через точку");
    return false;
  }
  why.clear();
  return true;
}

bool CheckPort(const QString& text, uint16_t& port, QString& why) {
  const int v = Bounded(text.trimmed(), 65535);
  // Zero and non-numbers (-1) both fail, so the port range is 1 to 65535.
  if (v < 1) {
    why = QStringLiteral("Порт: число от 1 до 65535");
    return false;
  }
  port = static_cast<uint16_t>(v);
  why.clear();
  return true;
}

bool CheckBusAddress(const QString& text, uint8_t& address, QString& why) {
  const int v = Bounded(text.trimmed(), 255);
  // Unlike the port, 0 is a valid bus address.
  if (v < 0) {
    why = QStringLiteral("Адрес: число от 0 до 255");
    return false;
  }
  address = static_cast<uint8_t>(v);
  why.clear();
  return true;
}

int PeriodSeconds(const QString& text) {
  const QString t = text.trimmed();
  // Anything that is not a number becomes 1, then the value is clamped: "0" gives 1, "90" gives
  // 60, "abc" gives 1, " 15 " gives 15.
  int v = Digits(t) && t.size() <= 6 ? t.toInt() : 1;
  return std::clamp(v, 1, 60);
}

}  // namespace conn_fields
