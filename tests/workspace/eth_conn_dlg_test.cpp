/*
 * Exercises the Ethernet connection-edit dialog through its test hooks. Each test builds the
 * dialog from a device's old host, port and period, and records every result it raises through
 * FDlgResult. It then drives the dialog with DoTest, Apply, Cancel and FireCheckTimer. The tests
 * pin the order the dialog needs: a changed address is tested and must be answered through the
 * check timer before Apply is enabled, while an unchanged one enables Apply at once. Wrong fields
 * raise nothing and keep Apply off.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TempHome.h"
#include "workspace/EthConnectionDlg.h"

namespace {

using testing_support::TempHome;

// One call of the dialog's result callback, kept with its result code and parameters so a test can
// check both how many calls came and what each carried.
struct Raised {
  TEditConnDlgRes res;
  TEthConnParams params;
};

// Members are built in declaration order, so old_ exists before dlg_ reads it; moving dlg_ above
// old_ would hand the dialog an unbuilt value.
class EthConnDlgTest : public ::testing::Test {
 protected:
  TempHome home_;
  TEthConnParams old_{QStringLiteral("10.0.0.5"), 502, 2000};
  TEditTCPConnDlg dlg_{nullptr, old_, QStringLiteral("1000001")};
  std::vector<Raised> raised_;
  void SetUp() override {
    // Installed before any test step, so every result the dialog raises during a test lands in
    // raised_ in call order.
    dlg_.FDlgResult = [this](TEditTCPConnDlg*, TEditConnDlgRes r, const TEthConnParams& p) {
      raised_.push_back({r, p});
    };
  }
};

TEST_F(EthConnDlgTest, StartsWithTheDeviceParametersAndApplyOff) {
  EXPECT_EQ(dlg_.HostEdit().text(), QStringLiteral("10.0.0.5"));
  EXPECT_EQ(dlg_.PortEdit().text(), QStringLiteral("502"));
  // The period is held in milliseconds (2000) and shown in seconds ("2").
  EXPECT_EQ(dlg_.PeriodEdit().text(), QStringLiteral("2"));
  EXPECT_FALSE(dlg_.ApplyButton().isEnabled());
  EXPECT_EQ(dlg_.Caption(), QStringLiteral("Изменение параметров подключения прибора 1000001"));
}

TEST_F(EthConnDlgTest, UnchangedAddressOnlySaysSoAndApplyReportsNoneOrPeriod) {
  // With host and port unchanged, DoTest raises nothing and only enables Apply.
  dlg_.DoTest();
  EXPECT_TRUE(raised_.empty());
  EXPECT_EQ(dlg_.StatusText(), QStringLiteral("Параметры не изменены"));
  EXPECT_TRUE(dlg_.ApplyButton().isEnabled());
  dlg_.Apply();
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].res, EC_NONE);
  // A period of 5 seconds is reported as 5000 milliseconds with EC_PERIODONLY, because host and
  // port are still unchanged.
  dlg_.PeriodEdit().setText(QStringLiteral("5"));
  dlg_.Apply();
  EXPECT_EQ(raised_[1].res, EC_PERIODONLY);
  EXPECT_EQ(raised_[1].params.period, 5000);
}

TEST_F(EthConnDlgTest, WrongFieldsAreRefusedWithMessagesNeverWrapped) {
  struct Case {
    const char* host;
    const char* port;
  };
  // A port above 65535 and a host octet above 255 are refused, not wrapped: 70000 is not taken as
  // 70000 - 65536 = 4464. A port that is not a number is refused too.
  for (const Case& c : std::vector<Case>{{"10.0.0.5", "70000"}, {"10.0.0.5", "65536"},
                                         {"999.0.0.1", "502"}, {"10.0.0.5", "x"}}) {
    dlg_.HostEdit().setText(QString::fromUtf8(c.host));
    dlg_.PortEdit().setText(QString::fromUtf8(c.port));
    dlg_.DoTest();
    EXPECT_TRUE(raised_.empty()) << c.host << " " << c.port;
    // At least one of the two field messages must say why the case was refused.
    EXPECT_FALSE(dlg_.AddressMessage().isEmpty() && dlg_.PortMessage().isEmpty());
    EXPECT_FALSE(dlg_.ApplyButton().isEnabled());
  }
}

TEST_F(EthConnDlgTest, ChangedAddressIsTestedTwiceAndAppliedOnlyAfterTheAnswer) {
  dlg_.HostEdit().setText(QStringLiteral("10.0.0.6"));
  dlg_.PortEdit().setText(QStringLiteral("503"));
  dlg_.DoTest();
  ASSERT_EQ(raised_.size(), 2u);
  for (const Raised& r : raised_) {
    EXPECT_EQ(r.res, EC_TEST);
    EXPECT_EQ(r.params.host, QStringLiteral("10.0.0.6"));
    EXPECT_EQ(r.params.port, 503);
  }
  EXPECT_TRUE(dlg_.TimerRunning());
  EXPECT_FALSE(dlg_.ApplyButton().isEnabled());
  // Without a reconnect flag, the timer tick reports that the connection is not set up.
  dlg_.FireCheckTimer();
  EXPECT_EQ(dlg_.StatusText(), QStringLiteral("Соединение НЕ УСТАНОВЛЕННО"));
  // Going back to the old address is a change of this dialog's tests: it is tested too.
  dlg_.HostEdit().setText(QStringLiteral("10.0.0.5"));
  dlg_.PortEdit().setText(QStringLiteral("502"));
  raised_.clear();
  dlg_.DoTest();
  EXPECT_EQ(raised_.size(), 2u);
  // The reconnect flag stands for the link's answer: Apply is enabled as soon as it is set, before
  // the timer reports success.
  dlg_.set_gReconnectFlag(true);
  EXPECT_TRUE(dlg_.ApplyButton().isEnabled());
  dlg_.FireCheckTimer();
  EXPECT_EQ(dlg_.StatusText(), QStringLiteral("Соединение установленно"));
  raised_.clear();
  dlg_.PeriodEdit().setText(QStringLiteral("3"));
  // After a successful test, changing only the period gives EC_APPLY_PERIOD, and Apply stops the
  // check timer.
  dlg_.Apply();
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].res, EC_APPLY_PERIOD);
  EXPECT_FALSE(dlg_.TimerRunning());
}

TEST_F(EthConnDlgTest, CancelAfterATestSendsTheLinkBack) {
  // Cancel with nothing tested reports EC_NONE.
  dlg_.Cancel();
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].res, EC_NONE);
  dlg_.HostEdit().setText(QStringLiteral("10.0.0.9"));
  dlg_.DoTest();
  raised_.clear();
  // After a test of another address, Cancel reports EC_CHECKOUT with the old parameters, so the
  // link goes back to where it was, and the timer stops.
  dlg_.Cancel();
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].res, EC_CHECKOUT);
  EXPECT_EQ(raised_[0].params, old_);
  EXPECT_FALSE(dlg_.TimerRunning());
}

}  // namespace
