/*
 * Builds the texts used to size and show digit values: a sample of zeros from the channel's digit
 * count, and the channel value via FormatChannelValue. It also gives the seven-segment form, with
 * ',' shown as '.', and the widest of the sample and the fixed placeholder texts.
 */
#include "widgets/DigitText.h"

#include <QFontMetrics>

#include "helpers/ValueFormat.h"

std::string MakeSampleValueText(double scale_min, double scale_max, int count_of_bits,
                                int point_pos) {
  const int digits = (count_of_bits >= 1 && count_of_bits <= 8) ? count_of_bits : 9;
  // Example: 4 bits, point_pos 2 and a scale from −10 give "0000.-".
  std::string sample(static_cast<std::size_t>(digits), '0');
  if (point_pos != 0) sample += '.';
  if (scale_min < 0 || scale_max < 0) sample += '-';
  return sample;
}

std::string ChannelValueText(int point_pos, int count_of_bits, double value) {
  return FormatChannelValue(point_pos, count_of_bits, value);
}

QString SevenSegmentText(const QString& text) {
  QString shown = text;
  shown.replace(QLatin1Char(','), QLatin1Char('.'));
  return shown;
}

QString SevenSegmentText(const std::string& text) {
  return SevenSegmentText(QString::fromStdString(text));
}

QString WidestValueText(const QFont& font, const std::string& sample) {
  const QFontMetrics fm(font);
  QString widest = SevenSegmentText(sample);
  int width = fm.horizontalAdvance(widest);
  for (const char* fixed : {"----", "nan", "err"}) {
    const QString text = QString::fromLatin1(fixed);
    const int w = fm.horizontalAdvance(text);
    // Only a strictly wider text replaces the sample, so on a tie the sample wins.
    if (w > width) {
      widest = text;
      width = w;
    }
  }
  return widest;
}
