// Whole-process load of live monitoring: the workspace polls simulated loggers (korvalis-sim,
// a separate process on loopback) and shows them in trend panes on one screen; prints the CPU
// this process used (share of one core) and the repaints per second of every pane.
//   workspace_live_bench [--seconds 60] [--loggers 16] [--period 100] [--panes 8]
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/UiQueue.h"
#include "platform/gui/GuiInit.h"
#include "widgets/ChildPanel.h"
#include "workspace/BasePanel.h"

namespace {

// Binds a TCP socket to the port on loopback and closes it again; a failed bind, or a failed
// socket(), counts the port as taken.
bool PortFree(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// Looks for `count` consecutive free ports, trying blocks that start at 47600 and step by `count`;
// with 16 loggers it tries 47600..47615, then 47616..47631, and so on. Returns -1 when no block
// below 60000 is free.
int FreePortRun(int count) {
  for (int first = 47600; first < 60000; first += count) {
    bool all = true;
    for (int p = first; p < first + count && all; ++p) all = PortFree(p);
    if (all) return first;
  }
  return -1;
}

// User plus system time of the whole process, all threads included.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts the paint events of every pane's widgets, by pane.
class PaintCounter : public QObject {
 public:
  // Paint events, keyed by the nearest TChildPanel ancestor of the painted widget.
  std::map<const TChildPanel*, long> paints;
  // Walks up the parent chain to the first TChildPanel; paints of widgets outside every pane are
  // not counted. Returning false lets every event go on to its widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      for (QObject* o = watched; o; o = o->parent())
        if (auto* pane = dynamic_cast<TChildPanel*>(o)) {
          ++paints[pane];
          break;
        }
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int seconds = 60, loggers = 16, period = 100, panes = 8;
  // Options come in name-value pairs; unknown names are ignored, and a value that is not a number
  // becomes 0.
  for (int i = 1; i + 1 < argc; i += 2) {
    const int v = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--seconds")) seconds = v;
    if (!std::strcmp(argv[i], "--loggers")) loggers = v;
    if (!std::strcmp(argv[i], "--period")) period = v;
    if (!std::strcmp(argv[i], "--panes")) panes = v;
  }
  QApplication app(argc, argv);
  platform::gui::InitGuiEnvironment();

  const int port = FreePortRun(loggers);
  QProcess sim;
  sim.start(QStringLiteral(KORVALIS_SIM_PATH),
            {QStringLiteral("--loggers"), QString::number(loggers), QStringLiteral("--port"),
             QString::number(port)});
  // A port of -1, when no free block was found, also ends the run with exit code 1.
  if (port < 0 || !sim.waitForStarted()) {
    std::fprintf(stderr, "korvalis-sim did not start\n");
    return 1;
  }
  QThread::msleep(300);

  TBasePanel bp(nullptr, 0, TImageList{});
  bp.setGeometry(0, 0, 1600, 900);
  bp.show();
  bp.FReciveDeviceInf = [&bp](const TLinkReport& r) { bp.DeviceInfArrived(r); };
  bp.FReciveDevSettings = [&bp](const TLinkReport& r) { bp.StartDevReading(r.dev_id); };
  // Logger i is reached on port + i, matching the port block the simulator was started with.
  for (int i = 0; i < loggers; ++i)
    bp.AddTCPFromConfig("127.0.0.1", static_cast<uint16_t>(port + i), "", period, true);

  // Split the screen until it holds `panes` panes, alternating the direction.
  for (int round = 0; bp.Screen().SlotCount() - 1 < panes; ++round) {
    // The slot count is taken before the inner loop, so panes made in this round are only split in
    // the next. Slot 0 is never split, and the pane count is SlotCount() - 1.
    const int count = bp.Screen().SlotCount();
    for (int s = 1; s < count && bp.Screen().SlotCount() - 1 < panes; ++s) {
      TChildPanel* p = bp.Screen().Pane(s);
      p->gCutDirection = static_cast<uint8_t>(round % 2);
      bp.Screen().SplitPane(p);
    }
  }
  // Each trend pane shows four channels of each of two loggers.
  const int per_pane = std::max(1, loggers / panes);
  for (int s = 1; s < bp.Screen().SlotCount(); ++s) {
    TChildPanel* p = bp.Screen().Pane(s);
    std::string src;
    for (int k = 0; k < per_pane; ++k) {
      // With 16 loggers and 8 panes, per_pane is 2 and pane 3 shows devices 5 and 6; when panes
      // outnumber loggers the modulo wraps, so with 4 loggers pane 5 shows device 1 again.
      const int dev = ((s - 1) * per_pane + k) % loggers + 1;
      for (int ch = 0; ch < 4; ++ch) src += std::to_string(dev) + ";0;" + std::to_string(ch) + ";-1;-1|";
    }
    p->set_gTypeOfWidget(V_CHART);
    p->AddSource(src);
  }
  bp.SetDesignMode(false);

  // Until every link polls.
  QElapsedTimer warm;
  warm.start();
  auto polling = [&] {
    for (int i = 0; i < bp.TcpLinkCount(); ++i)
      if (!bp.TcpLink(i)->ReadingTF()) return false;
    return true;
  };
  while (!polling() && warm.elapsed() < 30000) app.processEvents(QEventLoop::AllEvents, 20);
  if (!polling()) std::fprintf(stderr, "not every link reached polling\n");
  app.processEvents();

  // The filter sits on the application, so it sees the paint events of every widget. The counters
  // and CPU time start only after warm-up.
  PaintCounter counter;
  app.installEventFilter(&counter);
  std::vector<int64_t> refresh0;
  for (int s = 1; s < bp.Screen().SlotCount(); ++s)
    refresh0.push_back(bp.RefreshCount(bp.Screen().Pane(s)->panelID));
  const int64_t frames0 = bp.FrameCount();
  const double cpu0 = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  // Ends app.exec() after the requested seconds.
  QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
  app.exec();
  // Rates below divide by the measured wall time, not by the requested seconds.
  const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
  const double cpu = CpuSeconds() - cpu0;
  app.removeEventFilter(&counter);

  std::printf("loggers %d, period %d ms, %d trend panes, %.1f s\n", loggers, period,
              bp.Screen().SlotCount() - 1, elapsed);
  std::printf("CPU of this process: %.1f %% of one core\n", 100.0 * cpu / elapsed);
  std::printf("frames with new values: %.1f /s\n",
              static_cast<double>(bp.FrameCount() - frames0) / elapsed);
  double min_r = 1e9, min_p = 1e9, max_p = 0;
  for (int s = 1; s < bp.Screen().SlotCount(); ++s) {
    TChildPanel* p = bp.Screen().Pane(s);
    // refresh0 holds slot s at index s - 1.
    const double r = static_cast<double>(bp.RefreshCount(p->panelID) - refresh0[static_cast<size_t>(s - 1)]) / elapsed;
    const double paints = static_cast<double>(counter.paints[p]) / elapsed;
    min_r = std::min(min_r, r);
    min_p = std::min(min_p, paints);
    max_p = std::max(max_p, paints);
  }
  std::printf("per pane: refreshes >= %.1f /s, paint events %.1f .. %.1f /s\n", min_r, min_p, max_p);
  // Stops the simulator and waits up to 3 s for it to exit.
  sim.terminate();
  sim.waitForFinished(3000);
  return 0;
}
