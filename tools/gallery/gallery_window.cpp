// The main window as a user first sees it working: a logger of the simulator added through
// the connection panel, its row in the side panel, and three panes of its values (digits,
// trend chart, bars) on the first screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <functional>
#include <string>

#include "shell/MainToolBar.h"
#include "shell/Unit1.h"
#include "tools/gallery/Gallery.h"
#include "tools/sim/TcpLoggerServer.h"
#include "widgets/ChildPanel.h"
#include "workspace/BasePanel.h"
#include "workspace/ConnectPanel.h"
#include "workspace/DataPanel.h"
#include "workspace/ViewSourceDialog.h"

namespace gallery {
namespace {

// Turns the event loop until `done` or 20 s; false on the time limit.
bool TurnUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    // Outside an event loop closed panels wait for this to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
  }
  return true;
}

bool AddLogger(TForm1& form, uint16_t port) {
  form.SidePanel()->AddButton().click();
  TConnectPanel* panel = form.ConnectPanel();
  if (!panel) return false;
  panel->HostEdit().setText(QStringLiteral("127.0.0.1"));
  panel->PortEdit().setText(QString::number(port));
  panel->TestButton().click();
  if (!TurnUntil([&] { return panel->TestButton().isEnabled(); }) || !panel->FConnectTF) {
    std::fprintf(stderr, "main window: test of the address failed: %s\n",
                 panel->FErrorMsg.toStdString().c_str());
    return false;
  }
  panel->ConnectButton().click();
  return form.Workspace()->FcountOfAllDevice() == 1;
}

// Shows the first `count` channels (from `first`) of logger 1 in a pane of the given kind.
void Fill(TForm1& form, TChildPanel* pane, TWidgetType type, int first, int count) {
  pane->set_gTypeOfWidget(type);
  form.OpenSourceDialog(pane);
  TViewSourceDlg* dlg = form.SourceDialog();
  if (!dlg || dlg->List().Count() < 1) return;
  TItemSelectGrid& grid = dlg->List().Panel(0).Grid(TDeviceItemsPanel::SEC_CHANNELS);
  for (int ch = first; ch < first + count; ++ch) grid.Select(ch, true);
  dlg->ApplyButton().click();
}

bool Render(Output& out) {
  sim::LoggerOptions options;
  options.serial = "3141592";
  sim::TcpLoggerServer server(options);
  std::string error;
  if (!server.Start(0, error)) {
    std::fprintf(stderr, "main window: simulator: %s\n", error.c_str());
    return false;
  }
  TForm1 form;
  form.ShowMessage = [](const QString&) {};
  form.AskYesNo = [](const QString&) { return true; };
  form.resize(1280, 760);
  form.show();
  if (!AddLogger(form, server.Port())) {
    std::fprintf(stderr, "main window: the simulator's logger was not added\n");
    return false;
  }
  TPaneScreen& screen = form.Workspace()->Screen();
  // The first pane split twice: digits and bars share one half, the chart has the other.
  TChildPanel* digits = screen.Pane(1);
  screen.SplitPane(digits);
  screen.SplitPane(digits);
  TChildPanel* chart = screen.Pane(2);
  TChildPanel* bars = screen.Pane(3);
  if (!digits || !chart || !bars) return false;
  Fill(form, digits, V_DIGITAL, 0, 6);
  Fill(form, chart, V_CHART, 0, 3);
  Fill(form, bars, V_BAR, 6, 4);
  if (form.Workspace()->FDesignModeTF()) form.MainToolBar()->btnDesigneMode->Press();
  TBasePanel& bp = *form.Workspace();
  if (!TurnUntil([&] {
        return bp.RefreshCount(digits->panelID) > 0 && bp.RefreshCount(bars->panelID) > 0 &&
               bp.RefreshCount(chart->panelID) > 8;
      })) {
    std::fprintf(stderr, "main window: no values reached the panes (%lld %lld %lld)\n",
                 static_cast<long long>(bp.RefreshCount(digits->panelID)),
                 static_cast<long long>(bp.RefreshCount(chart->panelID)),
                 static_cast<long long>(bp.RefreshCount(bars->panelID)));
    return false;
  }
  return out.Save(form, QStringLiteral("main_window"));
}

}  // namespace

void RenderMainWindow(Output& out) {
  // The window keeps its settings below the base folder: a scratch one, gone at the end.
  ScratchHome home;
  if (!Render(out)) out.MarkFailed();
}

}  // namespace gallery
