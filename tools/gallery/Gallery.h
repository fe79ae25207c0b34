#pragma once
// The gallery's output: one PNG file per widget state.
#include <QString>
#include <QWidget>

#include <functional>
#include <QImage>

#include <string>
#include <utility>
#include <vector>

namespace gallery {

class Output {
 public:
  explicit Output(QString dir) : dir_(std::move(dir)) {}
  // Renders `w` (at 100 %, and at 200 % when `hidpi`) into <name>.png (<name>@2x.png).
  bool Save(QWidget& w, const QString& name, bool hidpi = false);
  int Count() const { return count_; }
  // One overview picture of everything saved so far (small pictures side by side).
  bool SaveSheet(const QString& name, int max_width = 1600);
  bool Failed() const { return failed_; }

 private:
  QString dir_;
  std::vector<std::pair<QString, QImage>> shots_;
  int count_ = 0;
  bool failed_ = false;
};

void RenderDigital(Output& out);
void RenderButtons(Output& out);
void RenderDiagram(Output& out);
void RenderChart(Output& out);
void RenderPanes(Output& out);
void RenderDialogs(Output& out);

}  // namespace gallery
