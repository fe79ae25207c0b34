/*
 * Runs the Ethernet connection edit panel, which has address, port and period fields and test,
 * apply and cancel buttons, and reports each outcome through FDlgResult. A test reads the fields,
 * raises EC_TEST with the new parameters and starts a single-shot timer. While the timer runs, the
 * main window may call set_gReconnectFlag(true). When the timer fires, the status text tells which
 * way it went. Apply and Cancel stop the timer and raise one closing result. Apply picks that
 * result from whether a tested connection came back and whether the period changed.
 */
#include "workspace/EthConnectionDlg.h"

#include <cmath>

#include "logging/logger_unit.h"
#include "widgets/ColorCollections.h"
#include "workspace/ConnectFields.h"

namespace {
constexpr std::string_view kEthConnectionDlgUnit = "EthConnectionDlg";
// Row height of every field. PaintContent also uses it to centre the labels in their rows.
constexpr int kRowH = 27;
}  // namespace

TEditTCPConnDlg::TEditTCPConnDlg(QWidget* owner, const TEthConnParams& params,
                                 const QString& serial)
    : TWidget_panel(owner), FOldParams(params), FNewParams(params), FSerial(serial) {
  gColor = ThemeColors[0];
  gFontColor = ThemeColors[1];
  gBorderColor = ThemeColors[1];
  gBorder = QStringLiteral("1111");
  resize(kWidth, kHeight);
  // The list button is enabled only when the address book has entries.
  const QStringList book = TAddressBook::Load(kEthConnectionDlgUnit);
  FHostList = TAddressBook::HostList(book);

  const int mid = kWidth / 2;
  host_ = std::make_unique<TBaseEdit>(this);
  host_->setGeometry(mid, 45, 200, kRowH);
  // Fifteen characters hold the longest dotted IPv4 address, four groups of three digits.
  host_->setMaxLength(15);
  host_->setText(params.host);
  hosts_btn_ = std::make_unique<TBaseButton>(this, QStringLiteral("..."));
  hosts_btn_->setGeometry(mid + 205, 45, 40, kRowH);
  hosts_btn_->setEnabled(!book.isEmpty());
  QObject::connect(hosts_btn_.get(), &QPushButton::clicked, [this] { OpenHostList(); });
  port_ = std::make_unique<TBaseEdit>(this);
  port_->setGeometry(mid, 77, 100, kRowH);
  port_->setMaxLength(5);
  port_->setText(QString::number(params.port));
  period_ = std::make_unique<TBaseEdit>(this);
  period_->setGeometry(mid, 109, 100, kRowH);
  period_->setMaxLength(3);
  // The period is kept in milliseconds and shown in whole seconds. For example, 1500 ms rounds to
  // 2, since lround rounds halves away from zero.
  period_->setText(QString::number(std::lround(params.period / 1000.0)));
  test_btn_ = std::make_unique<TBaseButton>(this, QStringLiteral("Тест"));
  test_btn_->setGeometry(kWidth - 160, kHeight - 60, 155, kRowH);
  apply_ = std::make_unique<TBaseButton>(this, QStringLiteral("Применить"));
  cancel_ = std::make_unique<TBaseButton>(this, QStringLiteral("Отмена"));
  apply_->setGeometry(kWidth - 105, kHeight - 30, 100, 25);
  cancel_->setGeometry(kWidth - 210, kHeight - 30, 100, 25);
  // Apply stays disabled until set_gReconnectFlag(true) arrives or a test finds nothing changed.
  apply_->setEnabled(false);
  QObject::connect(test_btn_.get(), &QPushButton::clicked, [this] { DoTest(); });
  QObject::connect(apply_.get(), &QPushButton::clicked, [this] { Apply(); });
  QObject::connect(cancel_.get(), &QPushButton::clicked, [this] { Cancel(); });
  // Editing a field drops its stale message and repaints.
  QObject::connect(host_.get(), &QLineEdit::textEdited, [this] { addr_msg_.clear(); update(); });
  QObject::connect(port_.get(), &QLineEdit::textEdited, [this] { port_msg_.clear(); update(); });

  // Single shot: each test gets one timeout, kCheckDelayMs after it starts.
  timer_.setSingleShot(true);
  timer_.setInterval(kCheckDelayMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { TimerFired(); });
}

TEditTCPConnDlg::~TEditTCPConnDlg() {
  timer_.stop();
  // host_list_ is a QPointer, so it reads null if the list is already gone; it is deleted only
  // while it still exists.
  if (host_list_) delete host_list_.data();
}

QString TEditTCPConnDlg::Caption() const {
  return QStringLiteral("Изменение параметров подключения прибора ") + FSerial;
}

void TEditTCPConnDlg::set_gReconnectFlag(bool flag) {
  // The same flag drives Apply, so a false answer disables it again.
  FReconnectFlag = flag;
  apply_->setEnabled(flag);
  update();
}

bool TEditTCPConnDlg::ReadFields() {
  // Both fields are checked before anything returns, so both messages can be set at once. The
  // parameters change only when both fields pass.
  const bool host_ok = conn_fields::CheckIPv4(host_->text(), addr_msg_);
  uint16_t port = 0;
  const bool port_ok = conn_fields::CheckPort(port_->text(), port, port_msg_);
  if (!host_ok || !port_ok) return false;
  FNewParams.period = conn_fields::PeriodSeconds(period_->text()) * 1000;
  FNewParams.host = host_->text().trimmed();
  FNewParams.port = port;
  // Only host and port count as a connection change, since the period alone needs no test. For
  // example, the same host with port 502 changed to 503 gives true.
  FParamsChange = FNewParams.host != FOldParams.host || FNewParams.port != FOldParams.port;
  return true;
}

void TEditTCPConnDlg::Raise(TEditConnDlgRes res, const TEthConnParams& params) {
  // With no callback set, the result is dropped.
  if (FDlgResult) FDlgResult(this, res, params);
}

void TEditTCPConnDlg::DoTest() {
  // A new test clears the earlier answer so that a reply to a previous test is not taken for this
  // one.
  apply_->setEnabled(false);
  FReconnectFlag = false;
  FConnText.clear();
  if (!ReadFields()) {
    update();
    return;
  }
  // FConnChange stays set once a test ran. A link already moved by a test is tested again even
  // when the fields match the old values, which sends it back to them.
  if (FParamsChange || FConnChange) {
    FConnChange = true;
    FTested = true;
    Raise(EC_TEST, FNewParams);
    // Stopping first restarts the countdown for a test repeated while one is pending.
    timer_.stop();
    timer_.start();
    Raise(EC_TEST, FNewParams);
    FConnText = QStringLiteral("Проверка соединения…");
  } else {
    // Nothing to test, so Apply is allowed at once.
    FConnText = QStringLiteral("Параметры не изменены");
    apply_->setEnabled(true);
  }
  update();
}

void TEditTCPConnDlg::TimerFired() {
  timer_.stop();
  // The status depends on whether set_gReconnectFlag(true) came before the delay ran out.
  FConnText = FReconnectFlag ? QStringLiteral("Соединение установленно")
                             : QStringLiteral("Соединение НЕ УСТАНОВЛЕННО");
  update();
}

void TEditTCPConnDlg::FireCheckTimer() {
  // Does nothing when no check is pending.
  if (timer_.isActive()) TimerFired();
}

void TEditTCPConnDlg::Apply() {
  // The period is read again: it may have been changed after the test.
  FNewParams.period = conn_fields::PeriodSeconds(period_->text()) * 1000;
  const bool period_changed = FNewParams.period != FOldParams.period;
  TEditConnDlgRes res;
  // For example, a tested link that answered with the period moved from 1000 to 2000 ms gives
  // EC_APPLY_PERIOD. An untested dialog with the same period gives EC_NONE.
  if (FConnChange && FReconnectFlag)
    res = period_changed ? EC_APPLY_PERIOD : EC_APPLY;
  else
    res = period_changed ? EC_PERIODONLY : EC_NONE;
  LogInfo(kEthConnectionDlgUnit, "Apply", "result " + std::to_string(res));
  timer_.stop();
  Raise(res, FNewParams);
}

void TEditTCPConnDlg::Cancel() {
  timer_.stop();
  // After a test the link may be on the new address, so EC_CHECKOUT carries the old parameters to
  // move it back.
  if (FTested)
    Raise(EC_CHECKOUT, FOldParams);
  else
    Raise(EC_NONE, FOldParams);
}

void TEditTCPConnDlg::OpenHostList() {
  if (FHostList.isEmpty()) return;
  // Only one list is open at a time; the earlier one is deleted first.
  if (host_list_) delete host_list_.data();
  // The list opens under the host field, at x = width / 2 and y = 45 + 27 = 72, and a pick fills
  // the field.
  host_list_ = OpenChoiceList(this, FHostList, width() / 2, 45 + kRowH, 200,
                              [this](const QString& host) {
                                host_->setText(host);
                                addr_msg_.clear();
                                update();
                              });
}

void TEditTCPConnDlg::PaintContent() {
  Canvas& c = canvas();
  const int mid = width() / 2;
  c.SetFont(QStringLiteral("Tahoma"), 12, ThemeColors[1]);
  // The caption fits its strip: a long serial number takes a smaller font.
  const CanvasRect cap = RectOfSize(5, 5, width() - 10, 32);
  int size = 12;
  while (size > 8 && c.TextWidth(Caption()) > cap.Width()) c.SetFontSize(--size);
  // Centres the caption vertically in its 32-pixel strip with the final font size.
  c.TextOut(cap.Left, cap.Top + (cap.Height() - c.TextHeight(Caption())) / 2, Caption());
  c.SetPen(ThemeColors[1]);
  c.Line(0, 40, width(), 40);
  c.SetFont(QStringLiteral("Tahoma"), 12, ThemeColors[1]);
  const struct {
    int y;
    const char16_t* text;
  } labels[] = {{45, u"IP-адрес:"}, {77, u"Порт:"}, {109, u"Период опроса:"}};
  for (const auto& l : labels)
    c.TextOut(5, l.y + (kRowH - c.TextHeight(QString::fromUtf16(l.text))) / 2,
              QString::fromUtf16(l.text));
  c.TextOut(mid + 105, 109 + (kRowH - c.TextHeight(QStringLiteral("сек."))) / 2,
            QStringLiteral("сек."));
  c.SetBrush(ThemeColors[4]);
  c.FillRect(RectOfSize(0, 141, width(), 5));
  c.SetBrushClear();
  // Field messages in the band's place below it, the status under them.
  c.SetFont(QStringLiteral("Tahoma"), 9, ThemeColors[6]);
  // Messages stack 16 pixels apart from y 150. With both shown, y ends at 182, so the status goes
  // to 186 instead of 173.
  int y = 150;
  for (const QString& m : {addr_msg_, port_msg_}) {
    if (m.isEmpty()) continue;
    c.TextOut(5, y, m);
    y += 16;
  }
  if (!FConnText.isEmpty()) {
    // The failure text is the one that contains "НЕ", and it takes the field messages' colour.
    const bool bad = FConnText.contains(QStringLiteral("НЕ"));
    c.SetFont(QStringLiteral("Tahoma"), 12, bad ? ThemeColors[6] : ThemeColors[1]);
    c.TextOut(5, std::max(173, y + 4), FConnText);
  }
}
