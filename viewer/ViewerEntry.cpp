#include "viewer/ViewerEntry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

#include "platform/DateTime.h"
#include "platform/gui/Fonts.h"
#include "viewer/BaseArchPanel.h"
#include "widgets/ColorCollections.h"

namespace viewer {
namespace {

// Keeps the viewer over the whole of its owner.
class TFillOwner : public QObject {
 public:
  TFillOwner(QWidget* owner, QWidget* child) : QObject(child), owner_(owner), child_(child) {
    owner->installEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == owner_ && e->type() == QEvent::Resize) child_->setGeometry(owner_->rect());
    return false;
  }

 private:
  QWidget* owner_;
  QWidget* child_;
};

void Fail(const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }

bool ParseChannels(const std::string& text, std::vector<int>& out) {
  out.clear();
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t comma = text.find(',', pos);
    const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || v < 1 || v > kMaxArchChannels) return false;
    out.push_back(static_cast<int>(v));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return !out.empty() && out.size() <= static_cast<std::size_t>(kMaxViewChannels);
}

}  // namespace

bool IsPdfCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--pdf") == 0) return true;
  return false;
}

int RunPdfCommand(const std::vector<std::string>& args) {
  std::string out, file, from, to, channels;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    bool ok = true;
    if (a == "--pdf") ok = value(out);
    else if (a == "--from") ok = value(from);
    else if (a == "--to") ok = value(to);
    else if (a == "--channels") ok = value(channels);
    else if (!a.empty() && a[0] != '-' && file.empty()) file = a;
    else ok = false;
    if (!ok) {
      Fail(QStringLiteral("Использование: korvalis-pc --pdf OUT.pdf FILE.rad [--from T] [--to T] [--channels 1,2,5]"));
      return 2;
    }
  }
  if (out.empty() || file.empty()) {
    Fail(QStringLiteral("Использование: korvalis-pc --pdf OUT.pdf FILE.rad [--from T] [--to T] [--channels 1,2,5]"));
    return 2;
  }
  int64_t t_from = 0, t_to = 0;
  if ((!from.empty() && !platform::ParseLoggerTime(from, t_from)) || (!to.empty() && !platform::ParseLoggerTime(to, t_to))) {
    Fail(QStringLiteral("Неверное время: ожидается \"ГГГГ-ММ-ДД чч:мм:сс\" или число секунд"));
    return 2;
  }
  std::vector<int> chosen;
  if (!channels.empty() && !ParseChannels(channels, chosen)) {
    Fail(QStringLiteral("Неверный список каналов: от 1 до 8 номеров через запятую"));
    return 2;
  }
  platform::gui::RegisterEmbeddedFonts();
  TDB_View db(file);
  if (!db.Open_db()) {
    Fail(ArchiveOpenError(db, QString::fromStdString(file)));
    return 3;
  }
  if (chosen.empty()) {
    for (int k = 0; k < db.Channels().channels_count && k < kMaxViewChannels; ++k) chosen.push_back(db.Channels().ch_id[k]);
  }
  std::vector<int32_t> present;
  for (int n : chosen) {
    for (int k = 0; k < db.Channels().channels_count; ++k)
      if (db.Channels().ch_id[k] == n) present.push_back(n);
  }
  if (present.empty() || !db.SetTaskChannels(present.data(), static_cast<int>(present.size()))) {
    Fail(QStringLiteral("В архиве нет выбранных каналов"));
    return 4;
  }
  TTime_Interval range = db.Time_Interval();
  if (!from.empty()) range.time_from = static_cast<int32_t>(t_from);
  if (!to.empty()) range.time_to = static_cast<int32_t>(t_to);
  db.SetUserInterval(range);
  if (!db.RequestNewCash() || db.PrintCash().rec_count <= 0) {
    Fail(QStringLiteral("Нет данных для печати в выбранном интервале") +
         (db.ReadError().empty() ? QString() : QStringLiteral(": ") + QString::fromStdString(db.ReadError())));
    return 4;
  }
  TLineMap lines;
  const TColorMap colors;
  for (int i = 0; i < 9; ++i) lines.map[i] = {colors.GetColorByIndex(i), 2, true};
  TPrintContext ctx;
  ctx.sett.legent = TLegendType::lg_Bottom;
  ctx.revision = &db.RevisionPrintArr();
  ctx.lines = &lines;
  ctx.serial = QString::fromStdString(db.SerialNum());
  GridLineColors(ctx.sett.grid_line, ctx.grid_h, ctx.grid_v);
  TPrintSource src;
  src.cash = [&db] { return &db.PrintCash(); };
  src.next = [&db] { return !db.PrintFinished() && db.UpdatePrintCash() && db.PrintCash().rec_count > 0; };
  const TPrintJobResult r = PrintToPdf(QString::fromStdString(out), ctx, src, true);
  if (!r.ok || !QFileInfo(QString::fromStdString(out)).exists()) {
    Fail(QStringLiteral("Не удалось записать ") + QString::fromStdString(out) + QStringLiteral(": ") + r.error);
    return 4;
  }
  std::fprintf(stderr, "%d page(s) written to %s\n", r.pages, out.c_str());
  return 0;
}

TBaseArchPanel* OpenArchiveInClient(QWidget* client, const QString& path) {
  auto* v = new TBaseArchPanel(client);
  v->setGeometry(client->rect());
  new TFillOwner(client, v);
  v->show();
  v->raise();
  ShowArchiveFile(*v, path);
  v->setFocus();
  return v;
}

bool ShowArchiveFile(TBaseArchPanel& v, const QString& path) {
  if (!v.OpenFile(path)) return false;
  std::vector<int> first;
  for (int k = 0; k < v.DB()->Channels().channels_count && k < kMaxViewChannels; ++k)
    first.push_back(v.DB()->Channels().ch_id[k]);
  v.ChooseChannels(first);
  return v.RunQuery();
}

}  // namespace viewer
