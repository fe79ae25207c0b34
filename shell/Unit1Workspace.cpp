// The workspace: its creation, the screen indicator, design mode and the workspace's events.
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "shell/Unit1.h"
#include "logging/logger_unit.h"
#include "widgets/ChildPanel.h"
#include "recorder/Recorder.h"
#include "workspace/BasePanel.h"
#include "workspace/DialogImages.h"

namespace {
constexpr std::string_view kUnit1WorkspaceUnit = "Unit1";
constexpr int kSettleMs = 1000;  // the window settles before the widgets are rebuilt
}  // namespace

void TForm1::RecreateWorkspace() {
  myBP.reset();
  auto* layout = static_cast<QHBoxLayout*>(FClientArea->layout());
  myBP = std::make_unique<TBasePanel>(FClientArea, 0, ch_tool_ico);
  layout->addWidget(myBP.get(), 1);
  if (FRecorder) myBP->SetRecorder(FRecorder.get());
  // With the archive viewer open the new workspace waits behind it, as the old one did.
  myBP->setVisible(ArchViewer() == nullptr);
  DesignModeOn(true);
  InstallWorkspaceEvents();
  InstallDeviceEvents();
  UpdateScreenIndicator(0);
}

void TForm1::InstallWorkspaceEvents() {
  TBasePanel& bp = *myBP;
  // Every event arrives on the user-interface thread with a copy of what the link reported.
  bp.FReciveDeviceInf = [this](const TLinkReport& r) {
    RunCommand("SendInfToCP", [&] { myBP->DeviceInfArrived(r); });
  };
  bp.FReciveDevSettings = [this](const TLinkReport& r) {
    RunCommand("FReciveDevSettings", [&] { myBP->StartDevReading(r.dev_id); });
  };
  bp.FReciveConnectionState = [](const TLinkReport& r) {
    LogInfo(kUnit1WorkspaceUnit, "FReciveConnectionState",
            "dev " + std::to_string(r.dev_id) + (r.connected ? " connected" : " not connected") +
                (r.connected || r.error.empty() ? "" : ": " + r.error));
  };
  bp.FChangeScreen = [this] { UpdateScreenIndicator(0); };
  bp.FWorkspaceChanged = [this] {
    if (ConfigManager) ConfigManager->SetWorkspaceBuilt();
  };
}

void TForm1::UpdateScreenIndicator(int mode) {
  if (!myBP) return;
  TBasePanel& bp = *myBP;
  const int cur = bp.gCurScreenId();
  if (mode == 1 && cur > 1) bp.SetgCurScreenId(cur - 1);
  if (mode == 2 && cur != 0 && cur + 1 < bp.FScreenCount) bp.SetgCurScreenId(cur + 1);
  if (mode == 3) bp.AddNewScreen();
  if (FScreenLabel) FScreenLabel->setText(ScreenIndicatorText());
  RefreshToolBar();
}

QString TForm1::ScreenIndicatorText() const {
  if (!myBP) return {};
  const int cur = myBP->gCurScreenId();
  if (cur < 1) return QStringLiteral("Сольный режим");
  return QString::fromStdString(myBP->ScreenName(cur));
}

void TForm1::DesignModeOn(bool mode) {
  if (myBP) myBP->SetDesignMode(mode);
  RefreshToolBar();
  LogInfo(kUnit1WorkspaceUnit, "TForm1.DesignModeOn", mode ? "Design Mode = TRUE" : "Design Mode = FALSE");
}

void TForm1::UpdateCurrentScreenLater() {
  QTimer::singleShot(kSettleMs, this, [this] {
    if (myBP) myBP->UpdateCurrentScreen();
  });
}
