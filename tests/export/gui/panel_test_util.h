#pragma once
// Shared pieces of the export dialog tests: a file chooser that answers for the user and a
// driver that serves the hand-over queue until an export has ended.
#include <QApplication>
#include <QMouseEvent>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "export/export_test_util.h"
#include "export/gui/Base_export_panel.h"
#include "platform/UiQueue.h"
#include "widgets/WidgetTestUtil.h"

namespace panel_test {

using widget_test::Click;

// Every file below a folder, by relative path, with its bytes.
inline std::map<std::string, std::string> Tree(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      out[fs::relative(e.path(), root).string()] = testing_support::ReadFile(e.path().string());
  return out;
}

class PanelTest : public export_test::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    platform::UiQueue::Instance().Clear();
    saved_chooser_ = TBase_export_panel::FileChooser();
    TBase_export_panel::FileChooser() = [this](QWidget*, const QString& title,
                                               const QString& filter, const QString&) {
      asked_title_ = title;
      asked_filter_ = filter;
      return answer_;
    };
  }
  void TearDown() override {
    TBase_export_panel::FileChooser() = saved_chooser_;
    platform::UiQueue::Instance().Clear();
    ExportTest::TearDown();
  }
  // The file the user picks next ("" = the dialog is cancelled).
  void Answer(const std::string& path) { answer_ = QString::fromStdString(path); }

  // Serves the queue (as the main window does) until `done` holds; a generous limit only
  // keeps a broken test from hanging.
  template <typename Pred>
  static bool ServeUntil(Pred done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      platform::UiQueue::Instance().Drain();
      QCoreApplication::processEvents();
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    platform::UiQueue::Instance().Drain();
    return true;
  }
  static bool ServeUntilEnd(TBase_export_panel& panel) {
    return ServeUntil([&] { return !panel.ExportRunning(); });
  }

  QString asked_title_;
  QString asked_filter_;

 private:
  QString answer_;
  TBase_export_panel::TFileChooser saved_chooser_;
};

}  // namespace panel_test
