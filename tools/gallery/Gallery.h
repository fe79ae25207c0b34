#pragma once
// The gallery's output: one PNG file per widget state.
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/BaseDir.h"

namespace gallery {

// The scales every picture is rendered at, and the file name suffix of each: "" at 100 %,
// "@1.25x" ... "@2x".
inline constexpr std::array<double, 5> kScales{1.0, 1.25, 1.5, 1.75, 2.0};
// The pictures' clock: the same moment in every run.
inline constexpr int64_t kStartMs = 1796976000000;
QString ScaleSuffix(double scale);

// A scratch base folder (KORVALIS_HOME) for as long as it lives; the one before comes back.
class ScratchHome {
 public:
  ScratchHome();
  ~ScratchHome();
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  std::string Path() const { return dir_.path().toStdString(); }

 private:
  QTemporaryDir dir_;
  QByteArray old_;
  platform::TBaseDir base_;  // decided from the scratch folder
  platform::TBaseDir* base_before_ = nullptr;
};

class Output {
 public:
  explicit Output(QString dir) : dir_(std::move(dir)) {}
  // Renders `w` at 100 % into <name>.png and, when `hidpi`, at every other scale into
  // <name>@1.25x.png ... <name>@2x.png.
  bool Save(QWidget& w, const QString& name, bool hidpi = true);
  int Count() const { return count_; }
  // Overview pictures of everything saved so far (small pictures side by side), one per scale:
  // <name>.png at 100 % ... <name>@2x.png at 200 %.
  bool SaveSheet(const QString& name, int max_width = 1600);
  bool Failed() const { return failed_; }
  void MarkFailed() { failed_ = true; }

 private:
  QString dir_;
  bool SaveSheet(const std::vector<std::pair<QString, QImage>>& shots, const QString& file,
                 int max_width);

  // Pictures saved so far, by scale (the index in kScales).
  std::array<std::vector<std::pair<QString, QImage>>, kScales.size()> shots_;
  int count_ = 0;
  bool failed_ = false;
};

void RenderDigital(Output& out);
void RenderMainWindow(Output& out);
void RenderButtons(Output& out);
void RenderDiagram(Output& out);
void RenderChart(Output& out);
void RenderPanes(Output& out);
void RenderDialogs(Output& out);
void RenderExport(Output& out);
void RenderWorkspace(Output& out);

}  // namespace gallery
