// Live recording from the window: the main toolbar's "Запись" toggle, the choice kept across
// restarts outside the workspace settings files, and File › open a recording in the viewer.
#include <QFileDialog>
#include <QSignalBlocker>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "history/PgSender.h"
#include "history/PgSettings.h"
#include "platform/BaseDir.h"
#include "recorder/Recorder.h"
#include "shell/MainToolBar.h"
#include "shell/Unit1.h"
#include "logging/logger_unit.h"
#include "workspace/BasePanel.h"

namespace {

constexpr std::string_view kUnit1RecordingUnit = "Unit1";

std::string ChoiceFile() {
  return platform::BasePath(std::string(platform::kSettingsFolder) + "/recorder.ini");
}

// "recording = 1" in the choice file; anything else (or no file) is off.
bool SavedChoice() {
  std::ifstream in(ChoiceFile());
  std::string line;
  while (std::getline(in, line)) {
    line.erase(std::remove_if(line.begin(), line.end(), ::isspace), line.end());
    if (line == "recording=1") return true;
  }
  return false;
}

void KeepChoice(bool on) {
  const std::string path = ChoiceFile();
  std::ofstream out(path + ".tmp", std::ios::trunc);
  out << "# Live recording of every logger's values (the main toolbar's toggle)\n"
      << "recording = " << (on ? 1 : 0) << "\n";
  out.close();
  if (!out || std::rename((path + ".tmp").c_str(), path.c_str()) != 0)
    LogError(kUnit1RecordingUnit, "KeepChoice", "cannot write " + path);
}

}  // namespace

std::string TForm1::RecordsFolder() const { return platform::BasePath("records"); }

void TForm1::CreateRecordButton() {
  if (!AskRecordingFile)
    AskRecordingFile = [this] {
      platform::EnsureDir(RecordsFolder());
      return QFileDialog::getOpenFileName(this, QStringLiteral("Открыть запись"),
                                          QString::fromStdString(RecordsFolder()),
                                          QStringLiteral("Запись (*.rad)"))
          .toStdString();
    };
  FRecordButton = new QToolButton(MainToolBar());
  FRecordButton->setObjectName(QStringLiteral("btnRecord"));
  FRecordButton->setText(QStringLiteral("Запись"));
  FRecordButton->setCheckable(true);
  FRecordButton->setGeometry(640, 4, 76, TMainToolBar::kHeight - 8);
  connect(FRecordButton, &QToolButton::toggled, this,
          [this](bool on) { RunCommand("SetRecording", [&] { SetRecording(on); }); });
  SetRecording(SavedChoice(), false);
}

void TForm1::ShowRecordingState() {
  if (!FRecordButton) return;
  const QSignalBlocker quiet(FRecordButton);
  FRecordButton->setChecked(Recording());
  const QString folder = QString::fromStdString(RecordsFolder());
  FRecordButton->setToolTip(
      Recording() ? QStringLiteral("Запись включена: все значения пишутся в папку ") + folder
                  : QStringLiteral("Запись выключена (папка записей: ") + folder + ")");
}

void TForm1::SetRecording(bool on, bool users_choice) {
  if (users_choice) KeepChoice(on);
  if (on && !FRecorder) {
    recorder::TRecorderOptions options;
    options.folder = RecordsFolder();
    // The writer stops on a failure (a full disk): the window says so on its own thread.
    options.on_failure = [this](const std::string& text) {
      QMetaObject::invokeMethod(
          this,
          [this, text] {
            if (myBP) myBP->SetRecorder(nullptr);
            FRecorder.reset();
            SyncHistorySender();
            ShowRecordingState();
            ShowMessage(QString::fromStdString(text));
          },
          Qt::QueuedConnection);
    };
    auto r = std::make_unique<recorder::TRecorder>(options);
    std::string why;
    if (r->Start(&why)) {
      FRecorder = std::move(r);
      if (myBP) myBP->SetRecorder(FRecorder.get());
      LogInfo(kUnit1RecordingUnit, "SetRecording", "recording on into " + options.folder);
    } else {
      ShowMessage(QStringLiteral("Не удалось начать запись: ") + QString::fromStdString(why));
    }
  } else if (!on && FRecorder) {
    if (myBP) myBP->SetRecorder(nullptr);
    FRecorder.reset();
    LogInfo(kUnit1RecordingUnit, "SetRecording", "recording off");
  }
  SyncHistorySender();
  ShowRecordingState();
}

void TForm1::SyncHistorySender() {
  const std::string conninfo = FRecorder ? history::LoadConninfo() : std::string();
  if (FPgSender && conninfo == FPgSenderConninfo) return;
  // Stop cancels a statement under way, so neither the toggle nor closing waits on the
  // database; the recording files keep whatever it lacks for the next sender.
  FPgSender.reset();
  FPgSenderConninfo = conninfo;
  if (conninfo.empty()) return;
  history::TPgSenderOptions options;
  options.conninfo = conninfo;
  FPgSender = std::make_unique<history::TPgSender>(options);
  FPgSender->AddFolder(RecordsFolder());
  FPgSender->Start();
  LogInfo(kUnit1RecordingUnit, "SyncHistorySender",
          "sending " + RecordsFolder() + " to the history " + history::MaskConninfo(conninfo));
}

void TForm1::OpenRecording() {
  const std::string path = AskRecordingFile ? AskRecordingFile() : std::string();
  if (path.empty()) return;
  if (FRecorder) {
    // The recorder goes on in a new file rather than write into the one the viewer reads.
    FRecorder->AvoidFile(path);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto writing = [&] {
      const auto open = FRecorder->OpenFiles();
      return std::find(open.begin(), open.end(), path) != open.end();
    };
    while (writing() && std::chrono::steady_clock::now() < until) QThread::msleep(10);
  }
  OpenArchiveView(QString::fromStdString(path));
}
