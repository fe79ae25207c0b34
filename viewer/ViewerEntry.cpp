/*
 * Runs the viewer's command-line output. --pdf and --csv share one argument parser and one archive
 * opening step that picks the channels. CSV output goes through ConvertToCsv, and PDF output pages
 * the archive's print cache through PrintToPdf. The exit codes are 2 for bad arguments, 3 when the
 * archive cannot be opened or read, and 4 when there are no channels or data, or the write fails.
 * ShowArchiveFile opens a file in the interactive panel with its first channels.
 */
#include "viewer/ViewerEntry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "archive_db/channel_list.h"
#include "export/csv_convert.h"
#include "export/csv_style_choice.h"
#include "platform/DateTime.h"
#include "platform/gui/Fonts.h"
#include "viewer/BaseArchPanel.h"
#include "widgets/ColorCollections.h"

namespace viewer {
namespace {

// Writes one UTF-8 line to stderr.
void Fail(const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }

}  // namespace

bool IsPdfCommand(int argc, char** argv) {
  // The flag counts anywhere after the program name.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--pdf") == 0) return true;
  return false;
}

bool IsCsvCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--csv") == 0) return true;
  return false;
}

namespace {

// The arguments shared by --pdf and --csv: the output, the archive, the range and channels.
struct TOutputArgs {
  std::string out, file;
  bool has_from = false, has_to = false;
  int64_t from = 0, to = 0;
  std::vector<int> channels;  // empty: the first channels of the file
};

// 0 when the arguments are whole; otherwise the exit code after the message.
int ParseOutputArgs(const std::vector<std::string>& args, const std::string& flag,
                    TOutputArgs& o) {
  const QString usage = QStringLiteral("Использование: korvalis-pc ") +
                        QString::fromStdString(flag) +
                        (flag == "--pdf" ? QStringLiteral(" OUT.pdf") : QStringLiteral(" OUT_DIR")) +
                        QStringLiteral(" FILE.rad [--from T] [--to T] [--channels 1,2,5]");
  std::string from, to, channels;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Consumes the next argument as the value and advances i past it so it is not parsed again;
    // returns false when nothing follows.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    bool ok = true;
    // Example: "--pdf a.pdf x.rad --from 1000" gives out a.pdf, file x.rad and from "1000". A
    // second bare word, an unknown option or a missing value ends with usage and exit 2.
    if (a == flag)
      ok = value(o.out);
    else if (a == "--from") ok = value(from);
    else if (a == "--to") ok = value(to);
    else if (a == "--channels") ok = value(channels);
    else if (!a.empty() && a[0] != '-' && o.file.empty())
      o.file = a;
    else ok = false;
    if (!ok) {
      Fail(usage);
      return 2;
    }
  }
  if (o.out.empty() || o.file.empty()) {
    Fail(usage);
    return 2;
  }
  // An empty string means the option was not given; given times must parse, or the run exits with
  // 2.
  o.has_from = !from.empty();
  o.has_to = !to.empty();
  if ((o.has_from && !platform::ParseLoggerTime(from, o.from)) ||
      (o.has_to && !platform::ParseLoggerTime(to, o.to))) {
    Fail(QStringLiteral("Неверное время: ожидается \"ГГГГ-ММ-ДД чч:мм:сс\" или число секунд"));
    return 2;
  }
  if (!channels.empty() && !archive_db::ParseChannelList(channels, kMaxViewChannels, o.channels)) {
    Fail(QStringLiteral("Неверный список каналов: от 1 до 8 номеров через запятую"));
    return 2;
  }
  return 0;
}

// The chosen channels the archive holds, or its first ones when none was chosen.
std::vector<int32_t> PresentChannels(const TDB_View& db, const std::vector<int>& chosen) {
  std::vector<int32_t> present;
  const Texp_channels& all = db.Channels();
  // Without a choice, the first channels up to kMaxViewChannels are taken in archive order.
  if (chosen.empty()) {
    for (int k = 0; k < all.channels_count && k < kMaxViewChannels; ++k)
      present.push_back(all.ch_id[k]);
    return present;
  }
  // Keeps the order of the chosen list and drops numbers the archive lacks.
  for (int n : chosen)
    for (int k = 0; k < all.channels_count; ++k)
      if (all.ch_id[k] == n) present.push_back(n);
  return present;
}

// Opens the archive and picks the channels to write; 0, or the exit code after the message.
int OpenForOutput(TDB_View& db, const TOutputArgs& o, std::vector<int32_t>& present) {
  if (!db.Open_db()) {
    Fail(ArchiveOpenError(db, QString::fromStdString(o.file)));
    return 3;
  }
  present = PresentChannels(db, o.channels);
  if (present.empty()) {
    Fail(QStringLiteral("В архиве нет выбранных каналов"));
    return 4;
  }
  return 0;
}

}  // namespace

int RunCsvCommand(const std::vector<std::string>& args) {
  TOutputArgs o;
  if (const int rc = ParseOutputArgs(args, "--csv", o)) return rc;
  std::vector<int32_t> present;
  {
    TDB_View db(o.file);
    // The view exists only for the channel check; ConvertToCsv later reads the archive again by
    // its path.
    if (const int rc = OpenForOutput(db, o, present)) return rc;
  }
  // As the export dialog writes it: one file per channel, in the style last chosen there.
  TConvertOptions c;
  c.file = o.file;
  if (o.has_from) c.from = o.from;
  if (o.has_to) c.to = o.to;
  c.channels.assign(present.begin(), present.end());
  c.date_format = DATE_TIME;
  c.style = LoadCsvStyleChoice();
  c.out_dir = o.out;
  const TConvertResult r = ConvertToCsv(c, nullptr, nullptr);
  if (r.status != TConvertStatus::kOk) {
    Fail(QStringLiteral("Нет данных для записи в CSV: ") + QString::fromStdString(r.message));
    // A missing or damaged file maps to 3, like an open failure; every other failure maps to 4.
    return r.status == TConvertStatus::kNoFile || r.status == TConvertStatus::kDamaged ? 3 : 4;
  }
  // Written file names go to stdout and the summary goes to stderr, so the names can be piped.
  for (const std::string& f : r.files) std::printf("%s\n", f.c_str());
  std::fprintf(stderr, "%lld line(s) in %zu file(s) written to %s\n",
               static_cast<long long>(r.lines), r.files.size(), o.out.c_str());
  return 0;
}

int RunPdfCommand(const std::vector<std::string>& args) {
  TOutputArgs o;
  if (const int rc = ParseOutputArgs(args, "--pdf", o)) return rc;
  const std::string& file = o.file;
  const std::string& out = o.out;
  platform::gui::RegisterEmbeddedFonts();
  TDB_View db(file);
  std::vector<int32_t> present;
  if (const int rc = OpenForOutput(db, o, present)) return rc;
  if (!db.SetTaskChannels(present.data(), static_cast<int>(present.size()))) {
    Fail(QStringLiteral("В архиве нет выбранных каналов"));
    return 4;
  }
  TTime_Interval range = db.Time_Interval();
  // Given ends are narrowed to 32-bit seconds and replace the archive's own ends; an end that was
  // not given keeps the archive's bound.
  if (o.has_from) range.time_from = static_cast<int32_t>(o.from);
  if (o.has_to) range.time_to = static_cast<int32_t>(o.to);
  db.SetUserInterval(range);
  // The first part of the print cache must hold rows. Any read error is appended to the message.
  if (!db.RequestNewCash() || db.PrintCash().rec_count <= 0) {
    Fail(QStringLiteral("Нет данных для печати в выбранном интервале") +
         (db.ReadError().empty() ? QString() : QStringLiteral(": ") + QString::fromStdString(db.ReadError())));
    return 4;
  }
  TLineMap lines;
  const TColorMap colors;
  // Each of the nine lines gets the palette colour of its index, width 2, and is visible.
  for (int i = 0; i < 9; ++i) lines.map[i] = {colors.GetColorByIndex(i), 2, true};
  TPrintContext ctx;
  ctx.sett.legent = TLegendType::lg_Bottom;
  ctx.revision = &db.RevisionPrintArr();
  ctx.lines = &lines;
  ctx.serial = QString::fromStdString(db.SerialNum());
  GridLineColors(ctx.sett.grid_line, ctx.grid_h, ctx.grid_v);
  TPrintSource src;
  src.cash = [&db] { return &db.PrintCash(); };
  // Another part is taken only while the print is unfinished, the update succeeds and the part has
  // rows.
  src.next = [&db] { return !db.PrintFinished() && db.UpdatePrintCash() && db.PrintCash().rec_count > 0; };
  const TPrintJobResult r = PrintToPdf(QString::fromStdString(out), ctx, src, true);
  // A reported success still fails here when the output file does not exist.
  if (!r.ok || !QFileInfo(QString::fromStdString(out)).exists()) {
    Fail(QStringLiteral("Не удалось записать ") + QString::fromStdString(out) + QStringLiteral(": ") + r.error);
    return 4;
  }
  std::fprintf(stderr, "%d page(s) written to %s\n", r.pages, out.c_str());
  return 0;
}

bool ShowArchiveFile(TBaseArchPanel& v, const QString& path) {
  // Returns false when the file does not open; otherwise returns the result of the query over the
  // archive's first channels, up to kMaxViewChannels.
  if (!v.OpenFile(path)) return false;
  std::vector<int> first;
  for (int k = 0; k < v.DB()->Channels().channels_count && k < kMaxViewChannels; ++k)
    first.push_back(v.DB()->Channels().ch_id[k]);
  v.ChooseChannels(first);
  return v.RunQuery();
}

}  // namespace viewer
