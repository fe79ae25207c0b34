/*
 * Builds the panel for adding a logger over Ethernet or over a COM port on an RS-485 line, with
 * both sets of fields sharing one row; SetRegim and Layout show only the set of the current mode.
 * DoTest checks the fields, copies the values into the public F-fields and raises FTestTCP or
 * FTestRTU. The main window then answers with TestTF, which ends the test and enables
 * "Подключить". On an Ethernet success, TestTF also adds the host to the address book.
 * PaintContent draws the labels, the messages in addr_msg_ and port_msg_ under the first row, and
 * ResultLines in the result area.
 */
#include "workspace/ConnectPanel.h"

#include <QFont>

#include <algorithm>

#include "helpers/Addresses.h"
#include "logging/logger_unit.h"
#include "widgets/ColorCollections.h"
#include "workspace/ConnectFields.h"

namespace {

constexpr std::string_view kConnectPanelUnit = "ConnectPanel";

// Only line edits get centred text, since qobject_cast gives null for the combo boxes and buttons;
// those get only the bold Tahoma 12 font.
void BoldCentred(QWidget& w) {
  QFont f = w.font();
  f.setFamily(QStringLiteral("Tahoma"));
  f.setPointSize(12);
  f.setBold(true);
  w.setFont(f);
  if (auto* edit = qobject_cast<QLineEdit*>(&w)) edit->setAlignment(Qt::AlignCenter);
}

}  // namespace

TConnectPanel::TConnectPanel(QWidget* owner, const QStringList& com_ports,
                             const QStringList& com_paths)
    : TWidget_panel(owner), COMPortList(com_ports), com_paths_(com_paths) {
  gColor = ThemeColors[0];
  gFontColor = ThemeColors[1];
  gBorderColor = ThemeColors[1];
  gBorder = QStringLiteral("1111");
  resize(kWidth, kHeight);

  // The book is read once here. TestTF reads it again only after it has added a host.
  const QStringList book = TAddressBook::Load(kConnectPanelUnit);
  FHostList = TAddressBook::HostList(book);

  regim_ = std::make_unique<TMultiButtonPanel>(this, QStringLiteral("  Ethernet  ;COM;"));
  regim_->set_gColor(ThemeColors[8]);
  regim_->set_gButtonStyle(gr_btn_style2);
  regim_->move(70, 55);
  regim_->resize(regim_->width(), 30);
  regim_->Arrange();
  regim_->onChangeIndex = [this](TMultiButtonPanel* p) {
    SetRegim(p->gItemIndex() == 0 ? kRegimEthernet : kRegimCom);
  };

  host_ = std::make_unique<TBaseEdit>(this);
  host_->setGeometry(70, 90, 200, 27);
  host_->setMaxLength(15);
  // The book's first entry, or the fixed private address while the book is empty.
  host_->setText(book.isEmpty() ? TAddressBook::DefaultAddress() : book.first());
  hosts_btn_ = std::make_unique<TBaseButton>(this, QStringLiteral("..."));
  hosts_btn_->setGeometry(280, 90, 40, 27);
  // With an empty book the "..." button stays disabled. OpenHostList also returns early on an
  // empty list.
  hosts_btn_->setEnabled(!book.isEmpty());
  QObject::connect(hosts_btn_.get(), &QPushButton::clicked, [this] { OpenHostList(); });
  port_ = std::make_unique<TBaseEdit>(this);
  port_->setGeometry(500, 90, 90, 27);
  port_->setMaxLength(5);
  port_->setText(QStringLiteral("502"));

  com_ = std::make_unique<QComboBox>(this);
  com_->setGeometry(85, 90, 95, 27);
  refresh_btn_ = std::make_unique<TBaseButton>(this, QStringLiteral("⟳"));
  refresh_btn_->setGeometry(182, 90, 24, 27);
  refresh_btn_->setToolTip(QStringLiteral("Обновить список COM-портов"));
  QObject::connect(refresh_btn_.get(), &QPushButton::clicked, [this] {
    if (FRefreshPorts) FRefreshPorts(this);
  });
  QObject::connect(com_.get(), &QComboBox::currentIndexChanged, [this] { update(); });
  address_ = std::make_unique<TBaseEdit>(this);
  // This has the same rectangle as hosts_btn_ and overlaps host_. Layout keeps only one mode's
  // widgets visible, so they never show together.
  address_->setGeometry(280, 90, 40, 27);
  address_->setMaxLength(3);
  address_->setText(QStringLiteral("1"));
  baud_ = std::make_unique<QComboBox>(this);
  baud_->setGeometry(470, 90, 120, 27);
  // Items 1 … 7 land at indexes 0 … 6, so DoTest turns the index back into the code with +1. Index
  // 6 gives code 7, the same as FBaundRate's initial value.
  for (int i = 1; i <= 7; ++i) baud_->addItem(QString::fromStdString(BaudRateText(i)));
  baud_->setCurrentIndex(6);

  period_ = std::make_unique<TBaseEdit>(this);
  period_->setGeometry(490, 125, 100, 27);
  period_->setMaxLength(3);
  period_->setText(QStringLiteral("1"));

  test_btn_ = std::make_unique<TBaseButton>(this, QStringLiteral("Тест"));
  test_btn_->setGeometry(490, 300, 100, 27);
  connect_btn_ = std::make_unique<TBaseButton>(this, QStringLiteral("Подключить"));
  connect_btn_->setGeometry(370, 367, 120, 27);
  // Stays off until TestTF ends a test, whatever the result.
  connect_btn_->setEnabled(false);
  close_btn_ = std::make_unique<TBaseButton>(this, QStringLiteral("Закрыть"));
  close_btn_->setGeometry(490, 367, 100, 27);
  QObject::connect(test_btn_.get(), &QPushButton::clicked, [this] { DoTest(); });
  QObject::connect(connect_btn_.get(), &QPushButton::clicked, [this] { DoAddAndClose(); });
  QObject::connect(close_btn_.get(), &QPushButton::clicked, [this] { DoClosePanel(); });
  for (QWidget* w : std::initializer_list<QWidget*>{
           host_.get(), port_.get(), address_.get(), period_.get(), com_.get(), baud_.get(),
           test_btn_.get(), connect_btn_.get(), close_btn_.get()})
    BoldCentred(*w);
  // Typing clears the field's message.
  QObject::connect(host_.get(), &QLineEdit::textEdited, [this] { addr_msg_.clear(); update(); });
  QObject::connect(port_.get(), &QLineEdit::textEdited, [this] { port_msg_.clear(); update(); });
  // The bus address shares addr_msg_ with the host field, because only one of the two is visible
  // at a time.
  QObject::connect(address_.get(), &QLineEdit::textEdited, [this] {
    addr_msg_.clear();
    update();
  });

  // Fills the combo box; nothing is selected yet, so the first port is chosen. Layout then hides
  // the COM widgets, because FRegim starts as Ethernet.
  SetComPorts(com_ports, com_paths);
  Layout();
}

TConnectPanel::~TConnectPanel() {
  // host_list_ is a QPointer, so it is already null when the list was destroyed elsewhere. The
  // delete runs only for a list that is still open.
  if (host_list_) delete host_list_.data();
}

void TConnectPanel::SetComPorts(const QStringList& names, const QStringList& paths,
                                const QString& note, const QStringList& descriptions) {
  // The name is taken before the lists are replaced; an index of -1 gives an empty name through
  // value().
  const QString selected = COMPortList.value(com_->currentIndex());
  COMPortList = names;
  com_paths_ = paths;
  com_note_ = note;
  com_->clear();
  for (int i = 0; i < names.size(); ++i) {
    const QString description = descriptions.value(i);
    // The shown text may carry a description, but COMPortList keeps the bare names. DoTest reads
    // the number from COMPortList for this reason.
    com_->addItem(description.isEmpty() ? names[i] : names[i] + QStringLiteral("  ") + description);
    if (i < paths.size()) com_->setItemData(i, paths[i], Qt::ToolTipRole);
  }
  const int again = static_cast<int>(names.indexOf(selected));
  // Example: with "COM3" selected, a new list {"COM1","COM3"} keeps index 1. Without COM3 the
  // index falls to 0, and an empty list gives -1.
  com_->setCurrentIndex(again >= 0 ? again : (names.isEmpty() ? -1 : 0));
  update();
}

QString TConnectPanel::SelectedPath() const {
  const int i = com_->currentIndex();
  // paths may be shorter than names, so an index without a path gives an empty string.
  return i >= 0 && i < com_paths_.size() ? com_paths_[i] : QString();
}

void TConnectPanel::SetRegim(uint8_t regim) {
  // Any value other than kRegimCom selects Ethernet.
  FRegim = regim == kRegimCom ? kRegimCom : kRegimEthernet;
  regim_->set_gItemIndex(FRegim == kRegimEthernet ? 0 : 1);
  addr_msg_.clear();
  port_msg_.clear();
  Layout();
  update();
}

void TConnectPanel::Layout() {
  const bool eth = FRegim == kRegimEthernet;
  host_->setVisible(eth);
  hosts_btn_->setVisible(eth);
  port_->setVisible(eth);
  com_->setVisible(!eth);
  refresh_btn_->setVisible(!eth);
  address_->setVisible(!eth);
  baud_->setVisible(!eth);
  // Switching to COM closes an open host list, since its "..." button is now hidden.
  if (!eth && host_list_) delete host_list_.data();
}

bool TConnectPanel::DoTest() {
  // A new test first withdraws an earlier success, so "Подключить" cannot act on fields that have
  // since changed.
  FConnectTF = false;
  connect_btn_->setEnabled(false);
  addr_msg_.clear();
  port_msg_.clear();
  update();
  // Example: "5" gives 5000 ms, "abc" gives 1000 and "90" gives 60000.
  FPeriod = conn_fields::PeriodSeconds(period_->text()) * 1000;
  if (FRegim == kRegimEthernet) {
    // Both checks always run, so a wrong host and a wrong port show their messages together.
    const bool host_ok = conn_fields::CheckIPv4(host_->text(), addr_msg_);
    uint16_t port = 0;
    const bool port_ok = conn_fields::CheckPort(port_->text(), port, port_msg_);
    if (!host_ok || !port_ok) {
      update();
      return false;
    }
    FHost = host_->text().trimmed();
    FPort = port;
    FErrorMsg.clear();
    // FTesting is set before the callback so that ResultLines shows the check in progress. The
    // test button stays off until TestTF.
    FTesting = true;
    test_btn_->setEnabled(false);
    if (FTestTCP) FTestTCP(this);
    return true;
  }
  // The number from the port's name: the shown text may carry a description after it.
  const int number = com_->currentIndex() >= 0
                         ? GetNumFromName(COMPortList.value(com_->currentIndex()).toStdString())
                         : 0;
  // A number outside 1 … 255, including the 0 given when nothing is selected, refuses the test.
  // The check also keeps the uint8_t cast below exact.
  if (number <= 0 || number > 255) {
    addr_msg_ = QStringLiteral("Выберите COM-порт");
    update();
    return false;
  }
  uint8_t address = 0;
  if (!conn_fields::CheckBusAddress(address_->text(), address, addr_msg_)) {
    update();
    return false;
  }
  FPortNum = static_cast<uint8_t>(number);
  FBaundRate = static_cast<uint8_t>(baud_->currentIndex() + 1);
  FDevAddress = address;
  FErrorMsg.clear();
  FTesting = true;
  test_btn_->setEnabled(false);
  if (FTestRTU) FTestRTU(this);
  return true;
}

void TConnectPanel::TestTF(int result) {
  FTesting = false;
  test_btn_->setEnabled(true);
  connect_btn_->setEnabled(true);
  // Any result other than 1 counts as a failure. The main window's FErrorMsg is then shown by
  // ResultLines.
  if (result == 1) {
    FConnectTF = true;
    LogInfo(kConnectPanelUnit, "TestTF", "Connect to device: " + FcurSerial.toStdString());
    // The book is reloaded only when Add reports true, so the "..." list and the button's state
    // pick up the new entry.
    if (FRegim == kRegimEthernet && TAddressBook::Add(FHost, kConnectPanelUnit)) {
      const QStringList book = TAddressBook::Load(kConnectPanelUnit);
      FHostList = TAddressBook::HostList(book);
      hosts_btn_->setEnabled(!book.isEmpty());
    }
  } else {
    FConnectTF = false;
  }
  update();
}

void TConnectPanel::DoAddAndClose() {
  LogInfo(kConnectPanelUnit, "DoAddAndClose", "AddAndClose connection panel");
  if (FonAddAndClose) FonAddAndClose(this);
}

void TConnectPanel::DoClosePanel() {
  LogInfo(kConnectPanelUnit, "DoClosePanel", "Close connection panel");
  if (FonClosePanel) FonClosePanel(this);
}

void TConnectPanel::OpenHostList() {
  if (FHostList.isEmpty()) return;
  // Only one list is open at a time; an earlier one is deleted first.
  if (host_list_) delete host_list_.data();
  host_list_ = OpenChoiceList(this, FHostList, 230, 90, 150, [this](const QString& host) {
    host_->setText(host);
    addr_msg_.clear();
    update();
  });
}

QStringList TConnectPanel::ResultLines() const {
  // The checks run in priority order: test running, success, error text, COM note, no ports found,
  // otherwise nothing. Example: COM mode with an empty port list and no note gives "COM-порты не
  // найдены".
  if (FTesting) return {QStringLiteral("Идёт проверка соединения…")};
  if (FConnectTF)
    return {QStringLiteral("Соединение установлено"),
            QStringLiteral("Серийный номер: ") + FcurSerial};
  if (!FErrorMsg.isEmpty()) return {FErrorMsg};
  if (FRegim == kRegimCom && !com_note_.isEmpty()) return {com_note_};
  if (FRegim == kRegimCom && COMPortList.isEmpty())
    return {QStringLiteral("COM-порты не найдены")};
  return {};
}

void TConnectPanel::PaintContent() {
  Canvas& c = canvas();
  const int w = width();
  // The title keeps inside the panel whatever face stands in for Tahoma.
  const QString title = QStringLiteral("Подключение нового устройства:");
  c.SetFont(QStringLiteral("Tahoma"), 25, ThemeColors[1]);
  // The title starts at x 55 with a 10-pixel margin. Its size drops from 25 one point at a time,
  // but not below 12, until the text fits.
  for (int size = 25; size > 12 && c.TextWidth(title) > w - 55 - 10;) c.SetFontSize(--size);
  // Centred in the 45-pixel band above the double line at 45/48, never higher than y 2.
  c.TextOut(55, std::max(2, (45 - c.TextHeight(title)) / 2), title);
  c.SetPen(ThemeColors[1]);
  for (int y : {45, 48, 155, 352, 355}) c.Line(0, y, w, y);
  c.SetFont(QStringLiteral("Tahoma"), 12, ThemeColors[1]);
  if (FRegim == kRegimEthernet) {
    c.TextOut(30, 93, QStringLiteral("IP:"));
    c.TextOut(450, 93, QStringLiteral("Порт:"));
  } else {
    c.TextOut(30, 93, QStringLiteral("COM:"));
    c.TextOut(210, 93, QStringLiteral("Адрес:"));
    c.TextOut(360, 93, QStringLiteral("Скорость:"));
  }
  c.TextOut(350, 128, QStringLiteral("Период опроса:"));
  c.TextOut(30, 160, QStringLiteral("Результат теста соединения:"));

  // Field messages under the first row, device path of the chosen port in the COM view.
  c.SetFont(QStringLiteral("Tahoma"), 9, ThemeColors[6]);
  // Messages start at y 120, 16 pixels apart, so the host and port messages can stack.
  int y = 120;
  for (const QString& m : {addr_msg_, port_msg_}) {
    if (m.isEmpty()) continue;
    c.TextOut(30, y, m);
    y += 16;
  }
  // y is still 120 only when no message was drawn. The device path therefore never overlaps a
  // message.
  if (FRegim == kRegimCom && y == 120 && !SelectedPath().isEmpty()) {
    c.SetFont(QStringLiteral("Tahoma"), 9, ThemeColors[4]);
    c.TextOut(30, 124, SelectedPath());
  }

  c.SetFont(QStringLiteral("Tahoma"), 12, FConnectTF || FTesting ? ThemeColors[1] : ThemeColors[6]);
  y = 180;
  // The result area spans x 30 … w-30 and y 180 … 290. At 20 pixels a line, about five lines fit,
  // and the clip cuts off anything past it.
  const CanvasRect area = RectOfSize(30, 180, w - 60, 110);
  c.ClipTo(area);
  for (const QString& line : ResultLines()) {
    // Long texts (a link's reason) wrap at words.
    QString rest = line;
    while (!rest.isEmpty() && y < area.Bottom) {
      int cut = rest.size();
      // Each pass cuts back to the last space before cut. Without a space it drops one character,
      // and cut > 1 ensures at least one character is drawn.
      while (cut > 1 && c.TextWidth(rest.left(cut)) > area.Width()) {
        const int space = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
        // space > 0 rejects a space at index 0, which would give an empty cut and an endless loop.
        cut = space > 0 ? space : cut - 1;
      }
      c.TextOut(30, y, rest.left(cut));
      // The space at the cut is trimmed off, so the next line starts at the next word.
      rest = rest.mid(cut).trimmed();
      y += 20;
    }
  }
  // Removes the clip so later painting is not confined to the result area.
  c.NoClip();
}
