// korvalis-gallery OUTDIR: every live widget in its main states, with sample data, as PNG
// files, so that the widgets can be looked at without a logger.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/BaseDir.h"
#include "platform/ProgramArgs.h"
#include "platform/gui/Fonts.h"
#include "platform/gui/GuiInit.h"
#include "platform/gui/Translations.h"
#include "tools/gallery/Gallery.h"

namespace gallery {

ScratchHome::ScratchHome() : old_(qgetenv("KORVALIS_HOME")) {
  qputenv("KORVALIS_HOME", dir_.path().toLocal8Bit());
  base_before_ = platform::UseBaseDir(&base_);
}

ScratchHome::~ScratchHome() {
  if (old_.isEmpty())
    qunsetenv("KORVALIS_HOME");
  else
    qputenv("KORVALIS_HOME", old_);
  platform::UseBaseDir(base_before_);
}

QString ScaleSuffix(double scale) {
  if (scale == 1.0) return {};
  return QStringLiteral("@%1x").arg(scale);
}

bool Output::Save(QWidget& w, const QString& name, bool hidpi) {
  for (std::size_t i = 0; i < kScales.size(); ++i) {
    const double ratio = kScales[i];
    if (i > 0 && !hidpi) break;
    // Rounded to whole device pixels, as a window's backing store at that scale.
    QImage image(w.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    w.render(&image);
    const QString file = name + ScaleSuffix(ratio) + QStringLiteral(".png");
    const QString path = QDir(dir_).filePath(file);
    if (!image.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      failed_ = true;
      continue;
    }
    ++count_;
    shots_[i].emplace_back(file, image);
  }
  return !failed_;
}

bool Output::SaveSheet(const QString& name, int max_width) {
  bool ok = true;
  for (std::size_t i = 0; i < kScales.size(); ++i) {
    const QString file = name + ScaleSuffix(kScales[i]) + QStringLiteral(".png");
    ok = SaveSheet(shots_[i], file, static_cast<int>(std::lround(kScales[i] * max_width))) && ok;
  }
  return ok;
}

bool Output::SaveSheet(const std::vector<std::pair<QString, QImage>>& shots, const QString& file,
                       int max_width) {
  constexpr int kGap = 8;
  constexpr int kLabel = 14;
  // Shelf packing: pictures left to right, a new row when the width runs out.
  int x = kGap, y = kGap, row_h = 0, width = 0;
  std::vector<QPoint> at;
  for (const auto& [name, image] : shots) {
    if (image.width() > max_width) continue;
    if (x + image.width() + kGap > max_width) {
      x = kGap;
      y += row_h + kLabel + kGap;
      row_h = 0;
    }
    at.emplace_back(x, y);
    x += image.width() + kGap;
    row_h = std::max(row_h, image.height());
    width = std::max(width, x);
  }
  QImage sheet(std::max(width, 1), y + row_h + kLabel + kGap, QImage::Format_RGB32);
  sheet.fill(QColor(0x80, 0x80, 0x80));
  QPainter p(&sheet);
  std::size_t i = 0;
  for (const auto& [name, image] : shots) {
    if (image.width() > max_width) continue;
    // Device pixels one for one: a 200 % picture fills twice the space of its 100 % twin.
    QImage pixels = image;
    pixels.setDevicePixelRatio(1.0);
    p.drawImage(at[i], pixels);
    p.drawText(QRect(at[i].x(), at[i].y() + image.height(), image.width() + kGap, kLabel),
               Qt::AlignLeft | Qt::AlignVCenter, name);
    ++i;
  }
  p.end();
  return sheet.save(QDir(dir_).filePath(file), "PNG");
}

}  // namespace gallery

namespace {
constexpr const char* kUsage =
    "usage: korvalis-gallery OUTDIR\n"
    "Renders every live widget, dialog and window in its main states into PNG files in OUTDIR\n"
    "(made when missing), for a person to look at.\n";
}  // namespace

int main(int argc, char** argv) {
  if (platform::AsksForHelp(argc, argv))
    return platform::AnswerHelpOrRefuseOptions("korvalis-gallery", kUsage, argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // Qt has taken its own options out of argv by now.
  if (const int rc = platform::AnswerHelpOrRefuseOptions("korvalis-gallery", kUsage, argc, argv);
      rc >= 0)
    return rc;
  if (argc != 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // As the program does: link reports reach the window through the UI queue, Qt's own
  // dialogs speak Russian.
  platform::gui::InitGuiEnvironment();
  platform::gui::InstallRussianTranslations(app);
  if (!platform::gui::RegisterEmbeddedFonts()) {
    std::fprintf(stderr, "warning: embedded fonts not available, substitutes are used\n");
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  gallery::Output out(dir);
  gallery::RenderDigital(out);
  gallery::RenderButtons(out);
  gallery::RenderDiagram(out);
  out.SaveSheet(QStringLiteral("sheet_small_widgets"));
  gallery::RenderChart(out);
  gallery::RenderPanes(out);
  gallery::RenderDialogs(out);
  gallery::RenderExport(out);
  gallery::RenderWorkspace(out);
  gallery::RenderMainWindow(out);
  std::printf("%d pictures in %s\n", out.Count(), argv[1]);
  return out.Failed() ? 1 : 0;
}
