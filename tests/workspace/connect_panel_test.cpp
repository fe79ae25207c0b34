/*
 * Exercises the connection panel and its helpers without a real logger: the field checks for
 * address, port, bus address and period, the address book kept in settings/address.ini under a
 * temporary home, the panel's TCP and COM test flow, and serial-port discovery with its
 * open-failure texts over a fake device tree. The fixture replaces the panel's test hooks with
 * counters, so DoTest only records that a test would start. Each test then calls TestTF by hand
 * with the outcome, and that call drives the result lines, the buttons and the address book.
 * Counting pixels of the error colour checks where warnings are painted.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempHome.h"
#include "widgets/ColorCollections.h"
#include "workspace/ComPortInf.h"
#include "workspace/ConnectFields.h"
#include "workspace/ConnectPanel.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempHome;
using testing_support::WriteFile;

TEST(ConnectFieldsTest, AddressPortBusAddressAndPeriodChecks) {
  struct Ip {
    const char* text;
    bool ok;
  };
  for (const Ip& c : std::vector<Ip>{{"192.168.1.10", true}, {"10.0.0.1", true},
                                     {"256.1.1.1", false}, {"1.2.3", false},
                                     {"logger.local", false}, {"", false}, {"1.2.3.4.5", false}}) {
    QString why;
    // A reason must be filled in exactly when the address is refused, and it must stay empty when
    // the address is accepted.
    EXPECT_EQ(conn_fields::CheckIPv4(QString::fromUtf8(c.text), why), c.ok) << c.text;
    EXPECT_EQ(why.isEmpty(), c.ok) << c.text;
  }
  struct Num {
    const char* text;
    // The -1 entries also cover the bus-address table below; those entries must be refused, and
    // for them the out-parameter is not compared.
    int value;  // -1: refused
  };
  // 131074 is 2 × 65536 + 2, so the range must be checked before the value is narrowed to
  // uint16_t; otherwise the value would pass as port 2.
  for (const Num& c : std::vector<Num>{{"502", 502}, {"1", 1}, {"65535", 65535}, {"0", -1},
                                       {"65536", -1}, {"70000", -1}, {"131074", -1},
                                       {"-5", -1}, {"5o2", -1}, {"", -1}}) {
    // Starts at an unrelated value so that an accepted text has to overwrite it before the
    // comparison.
    uint16_t port = 7;
    QString why;
    const bool ok = conn_fields::CheckPort(QString::fromUtf8(c.text), port, why);
    EXPECT_EQ(ok, c.value >= 0) << c.text;
    if (ok) EXPECT_EQ(port, c.value);
    if (!ok) EXPECT_FALSE(why.isEmpty());
  }
  // Bus addresses span 0…255 inclusive; 0 is valid here, unlike port 0.
  for (const Num& c : std::vector<Num>{{"0", 0}, {"1", 1}, {"255", 255}, {"256", -1},
                                       {"300", -1}, {"a", -1}, {"", -1}}) {
    uint8_t address = 9;
    QString why;
    const bool ok = conn_fields::CheckBusAddress(QString::fromUtf8(c.text), address, why);
    EXPECT_EQ(ok, c.value >= 0) << c.text;
    if (ok) EXPECT_EQ(address, c.value);
  }
  // Zero, non-numeric, empty and overflowing texts all fall back to 1 second, and 120 comes back
  // as 60.
  for (const Num& c : std::vector<Num>{{"0", 1}, {"abc", 1}, {"120", 60}, {"5", 5}, {"", 1},
                                       {"99999999999", 1}})
    EXPECT_EQ(conn_fields::PeriodSeconds(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(AddressBookTest, LastTenLinesBackwardsAndEachAddressOnce) {
  TempHome home;
  EXPECT_TRUE(TAddressBook::Load("ConnectPanel").isEmpty());  // no file: empty book
  std::string text;
  for (int i = 1; i <= 12; ++i) text += i == 11 ? "\n" : "10.0.0." + std::to_string(i) + "\n";
  std::filesystem::create_directories(home.file("settings"));
  WriteFile(home.file("settings/address.ini"), text);
  const QStringList book = TAddressBook::Load("ConnectPanel");
  // Lines 3 … 12, last first; the empty line 11 counts but is not an entry.
  ASSERT_EQ(book.size(), 9);
  EXPECT_EQ(book.first(), QStringLiteral("10.0.0.12"));
  EXPECT_EQ(book.last(), QStringLiteral("10.0.0.3"));
  // Every entry is followed by a ';', including the last one.
  EXPECT_EQ(TAddressBook::HostList({"a", "b"}), QStringLiteral("a;b;"));

  EXPECT_TRUE(TAddressBook::Add(QStringLiteral("10.0.0.12"), "ConnectPanel"));
  EXPECT_TRUE(TAddressBook::Add(QStringLiteral("172.16.0.5"), "ConnectPanel"));
  EXPECT_TRUE(TAddressBook::Add(QStringLiteral("172.16.0.5"), "ConnectPanel"));
  const std::string after = ReadFile(home.file("settings/address.ini"));
  EXPECT_EQ(after, text + "172.16.0.5\n");
}

TEST(AddressBookTest, AddToFileWithoutFinalLineBreakKeepsLinesApart) {
  TempHome home;
  std::filesystem::create_directories(home.file("settings"));
  // The existing last line has no '\n', so Add must supply one before its own line instead of
  // joining the two addresses.
  WriteFile(home.file("settings/address.ini"), "10.0.0.1");
  EXPECT_TRUE(TAddressBook::Add(QStringLiteral("10.0.0.2"), "ConnectPanel"));
  EXPECT_EQ(ReadFile(home.file("settings/address.ini")), "10.0.0.1\n10.0.0.2\n");
}

// Each panel is built under its own temporary home, so address-book writes never leak between
// tests. tcp_tests_ and rtu_tests_ count how often the panel asked to start a test.
class ConnectPanelTest : public ::testing::Test {
 protected:
  TempHome home_;
  std::unique_ptr<TConnectPanel> panel_;
  int tcp_tests_ = 0, rtu_tests_ = 0;
  // ports are the COM names shown in the list, and paths are the matching device files shown as
  // tooltips.
  void Make(const QStringList& ports = {}, const QStringList& paths = {}) {
    panel_ = std::make_unique<TConnectPanel>(nullptr, ports, paths);
    panel_->FTestTCP = [this](TConnectPanel*) { ++tcp_tests_; };
    panel_->FTestRTU = [this](TConnectPanel*) { ++rtu_tests_; };
  }
  // Pixels of the error colour in a band of the panel.
  int WarnPixels(int top, int bottom) {
    // Renders the whole panel off-screen and counts the pixels equal to ThemeColors[6] in rows
    // [top, bottom).
    QImage img(panel_->size(), QImage::Format_RGB32);
    panel_->render(&img);
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < img.width(); ++x)
        if (platform::gui::FromQColor(img.pixelColor(x, y)) == ThemeColors[6]) ++n;
    return n;
  }
};

TEST_F(ConnectPanelTest, EmptyBookOffersTheDefaultAddressAndNoList) {
  Make();
  // With no book file, the host field falls back to the default address, the list button stays
  // off, and Connect waits for a test.
  EXPECT_EQ(panel_->HostEdit().text(), TAddressBook::DefaultAddress());
  EXPECT_FALSE(panel_->HostListButton().isEnabled());
  EXPECT_FALSE(panel_->ConnectButton().isEnabled());
  EXPECT_EQ(panel_->PortEdit().text(), QStringLiteral("502"));
}

TEST_F(ConnectPanelTest, WrongFieldsStopTheTestWithAMessageNextToThem) {
  Make();
  struct Case {
    const char* host;
    const char* port;
    bool addr_msg, port_msg;
  };
  // Each case refuses, starts no TCP test, and shows a message under exactly the fields that are
  // wrong. The last case has both fields bad and gets both messages.
  for (const Case& c : std::vector<Case>{{"300.1.1.1", "502", true, false},
                                         {"10.0.0.1", "70000", false, true},
                                         {"10.0.0.1", "0", false, true},
                                         {"", "abc", true, true}}) {
    SCOPED_TRACE(c.host);
    panel_->HostEdit().setText(QString::fromUtf8(c.host));
    panel_->PortEdit().setText(QString::fromUtf8(c.port));
    EXPECT_FALSE(panel_->DoTest());
    EXPECT_EQ(tcp_tests_, 0);
    EXPECT_EQ(!panel_->AddressMessage().isEmpty(), c.addr_msg);
    EXPECT_EQ(!panel_->PortMessage().isEmpty(), c.port_msg);
    // Rows 118–152 are the band under the host and port fields.
    EXPECT_GT(WarnPixels(118, 152), 20);  // painted under the fields
  }
  panel_->HostEdit().setText(QStringLiteral("10.0.0.1"));
  panel_->PortEdit().setText(QStringLiteral("65535"));
  // The period is limited to 60 seconds and stored in milliseconds, so FPeriod becomes 60000.
  panel_->PeriodEdit().setText(QStringLiteral("120"));
  EXPECT_TRUE(panel_->DoTest());
  EXPECT_EQ(tcp_tests_, 1);
  EXPECT_EQ(panel_->FPort, 65535);
  EXPECT_EQ(panel_->FHost, QStringLiteral("10.0.0.1"));
  EXPECT_EQ(panel_->FPeriod, 60000);
  EXPECT_EQ(WarnPixels(118, 152), 0);
  // The Test button stays disabled until TestTF reports the outcome.
  EXPECT_FALSE(panel_->TestButton().isEnabled());  // one test at a time
}

TEST_F(ConnectPanelTest, FailedTestShowsTheReasonAndStillOffersConnect) {
  Make();
  ASSERT_TRUE(panel_->DoTest());
  panel_->FErrorMsg = QStringLiteral("Нет соединения с прибором");
  // TestTF(0) re-enables Test and still enables Connect. The result list holds only FErrorMsg,
  // painted in the error colour in rows 178–200.
  panel_->TestTF(0);
  EXPECT_TRUE(panel_->ConnectButton().isEnabled());
  EXPECT_TRUE(panel_->TestButton().isEnabled());
  EXPECT_FALSE(panel_->FConnectTF);
  EXPECT_EQ(panel_->ResultLines(), QStringList{panel_->FErrorMsg});
  EXPECT_GT(WarnPixels(178, 200), 20);
  // Nothing goes into the book after a failure.
  EXPECT_EQ(ReadFile(home_.file("settings/address.ini")), "");
}

TEST_F(ConnectPanelTest, SuccessfulTestsAddTheAddressOnceAndFillTheList) {
  Make();
  panel_->HostEdit().setText(QStringLiteral("10.1.2.3"));
  // Two successful tests of the same host write it to the book only once.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(panel_->DoTest());
    panel_->FcurSerial = QStringLiteral("1000001");
    panel_->TestTF(1);
  }
  EXPECT_EQ(ReadFile(home_.file("settings/address.ini")), "10.1.2.3\n");
  EXPECT_TRUE(panel_->HostListButton().isEnabled());
  // FHostList takes the HostList format: each entry followed by ';'.
  EXPECT_EQ(panel_->FHostList, QStringLiteral("10.1.2.3;"));
  EXPECT_EQ(panel_->ResultLines().value(1), QStringLiteral("Серийный номер: 1000001"));
  // The list offers the entry; choosing it fills the field.
  panel_->HostEdit().setText(QString());
  panel_->OpenHostList();
  ASSERT_NE(panel_->HostListPanel(), nullptr);
  EXPECT_EQ(panel_->HostListPanel()->geometry().topLeft(), QPoint(230, 90));
  // Simulates a pick in the list by setting the grid's current row and text, then firing
  // onSelectText as the list itself would.
  panel_->HostListPanel()->Grid().gCur_id = 0;
  panel_->HostListPanel()->gText = QStringLiteral("10.1.2.3");
  panel_->HostListPanel()->onSelectText(panel_->HostListPanel());
  EXPECT_EQ(panel_->HostEdit().text(), QStringLiteral("10.1.2.3"));
}

TEST_F(ConnectPanelTest, ComTestTakesPortNumberBaudAndCheckedBusAddress) {
  // Index 1 of the list is COM7 with the path /dev/ttyUSB0.
  Make({"COM1", "COM7"}, {"/dev/ttyS0", "/dev/ttyUSB0"});
  panel_->SetRegim(TConnectPanel::kRegimCom);
  EXPECT_TRUE(panel_->ComList().isVisible() || !panel_->ComList().isHidden());
  EXPECT_TRUE(panel_->HostEdit().isHidden());
  // Choosing COM7 gives FPortNum 7, and baud index 2 is stored as FBaundRate 3.
  panel_->ComList().setCurrentIndex(1);
  panel_->BaudList().setCurrentIndex(2);
  // 300 exceeds the 0…255 bus range, so no RTU test starts and a message appears by the address
  // field.
  panel_->AddressEdit().setText(QStringLiteral("300"));
  EXPECT_FALSE(panel_->DoTest());
  EXPECT_EQ(rtu_tests_, 0);
  EXPECT_FALSE(panel_->AddressMessage().isEmpty());
  panel_->AddressEdit().setText(QStringLiteral("17"));
  EXPECT_TRUE(panel_->DoTest());
  EXPECT_EQ(rtu_tests_, 1);
  EXPECT_EQ(panel_->FPortNum, 7);
  EXPECT_EQ(panel_->FBaundRate, 3);
  EXPECT_EQ(panel_->FDevAddress, 17);
  EXPECT_EQ(panel_->ComList().itemData(1, Qt::ToolTipRole).toString(),
            QStringLiteral("/dev/ttyUSB0"));
}

TEST_F(ConnectPanelTest, ComTestWithoutPortsDoesNotStartAndRefreshKeepsTheChoice) {
  Make();
  panel_->SetRegim(TConnectPanel::kRegimCom);
  // With an empty port list, DoTest refuses and the result list shows only the no-ports message.
  EXPECT_FALSE(panel_->DoTest());
  EXPECT_EQ(rtu_tests_, 0);
  EXPECT_EQ(panel_->ResultLines(), QStringList{QStringLiteral("COM-порты не найдены")});
  int refreshes = 0;
  panel_->FRefreshPorts = [&](TConnectPanel* p) {
    ++refreshes;
    p->SetComPorts({"COM1", "COM2"}, {"/dev/ttyS0", "/dev/ttyUSB1"});
  };
  // The refresh button only calls FRefreshPorts; here the hook fills the list itself.
  panel_->RefreshButton().click();
  EXPECT_EQ(refreshes, 1);
  panel_->ComList().setCurrentIndex(1);
  // The new list holds COM2 at index 0, but the selection is kept by name, so COM2 stays chosen.
  // The third argument "x" does not change which item is chosen.
  panel_->SetComPorts({"COM2", "COM3"}, {"/dev/ttyUSB1", "/dev/ttyACM0"}, QStringLiteral("x"));
  EXPECT_EQ(panel_->ComList().currentText(), QStringLiteral("COM2"));
}

TEST_F(ConnectPanelTest, ConnectAndCloseRaiseTheirEvents) {
  Make();
  int added = 0, closed = 0;
  panel_->FonAddAndClose = [&](TConnectPanel*) { ++added; };
  panel_->FonClosePanel = [&](TConnectPanel*) { ++closed; };
  panel_->DoTest();
  // A failed test is enough to enable Connect, so its click reaches FonAddAndClose.
  panel_->TestTF(0);
  panel_->ConnectButton().click();
  panel_->CloseButton().click();
  EXPECT_EQ(added, 1);
  EXPECT_EQ(closed, 1);
}

TEST(ComPortInfTest, ListsTableDevicesWithPathsAndNamesRefusedOnes) {
  TempHome home;
  const std::string dev = home.file("dev");
  std::filesystem::create_directories(dev);
  // The fake device directory holds serial-like names plus "null", which must not be listed as a
  // port.
  for (const char* name : {"ttyUSB0", "ttyS2", "ttyACM1", "ttyUSB1", "null"})
    std::ofstream(dev + "/" + name) << "";
  TComPortInf inf(dev);
  // Replaces the real open attempt: only ttyUSB1 is refused, with EACCES, and every other path
  // opens.
  inf.gOpenError = [&](const std::string& path) {
    return path == dev + "/ttyUSB1" ? EACCES : 0;
  };
  // The table's own discovery opens the files; the refused one is refused by the check.
  const int found = inf.GetComPortInf();
  // At least three names are listed, and the refused ttyUSB1 is reported through DeniedPaths. The
  // first entry resolves to the ttyS2 path, and every path stays inside the fake tree.
  EXPECT_GE(found, 3);
  EXPECT_EQ(inf.DeniedPaths(), QStringList{QString::fromStdString(dev + "/ttyUSB1")});
  EXPECT_EQ(inf.PathOf(inf.ListOfComPort().value(0)), QString::fromStdString(dev + "/ttyS2"));
  for (const auto& p : inf.Ports()) EXPECT_TRUE(p.path.startsWith(QString::fromStdString(dev)));
  // A device added while the panel is open shows up on the next call.
  std::ofstream(dev + "/ttyACM5") << "";
  // GetComPortInf scans again on each call, so the new ttyACM5 raises the count by one.
  EXPECT_EQ(inf.GetComPortInf(), found + 1);
  const QString text = TComPortInf::OpenFailureText(QStringLiteral("/dev/ttyUSB1"), EACCES);
  // Only EACCES leads the text to the group that grants port access; EIO gives no such advice.
  EXPECT_TRUE(text.contains(QStringLiteral("\"dialout\""))) << text.toStdString();
  EXPECT_FALSE(TComPortInf::OpenFailureText(QStringLiteral("/dev/x"), EIO).contains("dialout"));
}

// What the user reads when a port does not open: the group with its command, the program
// that holds the port, a stale lock file to remove.
TEST(ComPortTexts, OpenFailuresSayWhatToDo) {
  namespace fs = std::filesystem;
  testing_support::TempHome home;
  const std::string dev = home.file("dev");
  fs::create_directories(dev);
  testing_support::WriteFile(dev + "/ttyUSB3", "");
  // Points the process and lock-file lookups at directories under the temporary home, so the
  // diagnosis reads fake entries.
  TPortDiagRoots roots{home.file("proc"), home.file("lock")};
  fs::create_directories(roots.proc + "/9/fd");
  fs::create_directories(roots.lock_dir);
  // Process 9's comm file supplies the program name used in the text, with its line break trimmed
  // off.
  testing_support::WriteFile(roots.proc + "/9/comm", "ModemManager\n");
  const QString port = QString::fromStdString(dev + "/ttyUSB3");
  EXPECT_TRUE(TComPortInf::OpenFailureText(port, EACCES, roots)
                  .contains(QStringLiteral("sudo usermod -aG dialout $USER")));
  // EBUSY with no holder found and no lock file gives only the generic open-error text.
  const QString plain = TComPortInf::OpenFailureText(port, EBUSY, roots);
  EXPECT_TRUE(plain.startsWith(QStringLiteral("Ошибка при открытии порта"))) << plain.toStdString();
  // A link from process 9's fd 4 to the port marks that process as its holder, so the text names
  // the program and its pid.
  fs::create_symlink(dev + "/ttyUSB3", roots.proc + "/9/fd/4");
  const QString held = TComPortInf::OpenFailureText(port, EBUSY, roots);
  EXPECT_TRUE(held.contains(QStringLiteral("занят программой ModemManager (pid 9)")))
      << held.toStdString();
  // A lock file whose pid, padded with spaces, has no directory under roots.proc. The text tells
  // the user to remove it, gives its full path, and still names the holder.
  testing_support::WriteFile(roots.lock_dir + "/LCK..ttyUSB3", "  4194999\n");
  const QString stale = TComPortInf::OpenFailureText(port, EBUSY, roots);
  EXPECT_TRUE(stale.contains(QStringLiteral("удалите его"))) << stale.toStdString();
  EXPECT_TRUE(stale.contains(QString::fromStdString(roots.lock_dir + "/LCK..ttyUSB3")));
  EXPECT_TRUE(stale.contains(QStringLiteral("ModemManager")));
}

// A stable name comes first in the list with its adapter's description after the COM name;
// choosing it still gives its COM number.
TEST(ComPortInfTest, StableNamesFirstWithTheirDescription) {
  namespace fs = std::filesystem;
  TempHome home;
  const std::string dev = home.file("dev");
  fs::create_directories(dev + "/serial/by-id");
  for (const char* name : {"ttyS0", "ttyUSB0"}) std::ofstream(dev + "/" + name) << "";
  // A by-id link to ttyUSB0; the port description is derived from the link name.
  const std::string stable = dev + "/serial/by-id/usb-Acme_RS485_Box_77-if00-port0";
  fs::create_symlink("../../ttyUSB0", stable);
  TComPortInf inf(dev);
  // ttyUSB0 appears once, under its stable link and listed first, so the count is 2. ttyS0 follows
  // with an empty description.
  ASSERT_EQ(inf.GetComPortInf(), 2);
  ASSERT_EQ(inf.Ports().size(), 2u);
  EXPECT_EQ(inf.Ports()[0].path, QString::fromStdString(stable));
  EXPECT_EQ(inf.Ports()[0].description, QStringLiteral("Acme RS485 Box"));
  EXPECT_EQ(inf.Ports()[1].path, QString::fromStdString(dev + "/ttyS0"));
  EXPECT_TRUE(inf.Ports()[1].description.isEmpty());
  const QString stable_name = inf.Ports()[0].name;

  TConnectPanel panel(nullptr, {}, {});
  QStringList names, paths, descriptions;
  for (const auto& p : inf.Ports()) {
    names << p.name;
    paths << p.path;
    descriptions << p.description;
  }
  panel.SetComPorts(names, paths, QString(), descriptions);
  // Each list item shows the COM name, two spaces, then the description.
  EXPECT_EQ(panel.ComList().itemText(0), stable_name + QStringLiteral("  Acme RS485 Box"));
  panel.SetRegim(TConnectPanel::kRegimCom);
  panel.AddressEdit().setText(QStringLiteral("1"));
  int tests = 0;
  panel.FTestRTU = [&](TConnectPanel*) { ++tests; };
  EXPECT_TRUE(panel.DoTest());
  EXPECT_EQ(tests, 1);
  // The number taken for the test is the COM number in the stable entry's name, not one derived
  // from its by-id path.
  EXPECT_EQ(QStringLiteral("COM%1").arg(panel.FPortNum), stable_name);
  // A refresh keeps the choice by name, whatever the description.
  panel.ComList().setCurrentIndex(1);
  // Passing no descriptions changes the item texts, but index 1 stays chosen because matching is
  // by name.
  panel.SetComPorts(names, paths, QString(), {});
  EXPECT_EQ(panel.ComList().currentIndex(), 1);
}

}  // namespace
