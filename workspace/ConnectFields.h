#pragma once
// The address book of the connection panels ("settings/address.ini": one IPv4 address per
// line) and the checks of the connection fields, each giving the text shown next to a field.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string_view>

class TAddressBook {
 public:
  static constexpr int kEntries = 10;
  // The private-network address offered while the book is empty.
  static QString DefaultAddress() { return QStringLiteral("192.168.1.100"); }

  // The book under the base folder.
  static QString FilePath();

  // The last 10 lines of the file, from the last one backwards, empty lines skipped (they
  // still count toward the 10). A missing file gives an empty book and the error "failed to
  // load hosts" under `unit`, routine "Create".
  static QStringList Load(std::string_view unit);
  // The entries as a list with each one followed by ";".
  static QString HostList(const QStringList& entries);

  // Appends the address as a new line unless a line holds it already. False (logged) when
  // the file cannot be written.
  static bool Add(const QString& address, std::string_view unit);
};

// Field checks. Each returns true and the value, or false and a message for the user.
namespace conn_fields {

// An IPv4 address as the common helpers check it (four numbers 0..255 joined by ".").
bool CheckIPv4(const QString& text, QString& why);
// A TCP port: digits only, 1 … 65535.
bool CheckPort(const QString& text, uint16_t& port, QString& why);
// A bus address on an RS-485 line: digits only, 0 … 255.
bool CheckBusAddress(const QString& text, uint8_t& address, QString& why);
// The polling period in seconds: digits only, else 1; clamped to 1 … 60.
int PeriodSeconds(const QString& text);

}  // namespace conn_fields
