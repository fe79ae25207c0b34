#pragma once
// Value texts of the digit displays: the formatted channel value, the widest sample text a
// channel can show, and the text as the seven-segment face shows it.
#include <QFont>
#include <QString>

#include <cstdint>
#include <string>

// The widest text the channel can show (count_of_bits zeros, 9 for counts outside 1 … 8;
// "." with decimals; "-" when a scale end is negative), used to size value fonts.
std::string MakeSampleValueText(double scale_min, double scale_max, int count_of_bits,
                                int point_pos);

// The value text as FormatChannelValue gives it (system decimal separator).
std::string ChannelValueText(int point_pos, int count_of_bits, double value);

// The seven-segment face has no ",": its "." lights the point of the digit before it, so a
// "," decimal separator is shown as that point.
QString SevenSegmentText(const std::string& text);
QString SevenSegmentText(const QString& text);

// The text a value face is sized by: the widest, in `font`, of the channel's sample text and
// the fixed texts a value may become ("----", "nan", "err"), so that every value the view
// can show is drawn at one size.
QString WidestValueText(const QFont& font, const std::string& sample);
