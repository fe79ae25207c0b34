#pragma once
// Separator lists as Qt texts: the fields as the common list routines read them.
#include <QString>
#include <QStringList>

#include <string>

#include "helpers/SeparatorList.h"

inline QStringList FieldList(const QString& text, const QString& sep) {
  QStringList out;
  const std::string list = text.toStdString();
  const std::string s = sep.toStdString();
  const int n = FieldCount(list, s);
  for (int i = 0; i < n; ++i) out.push_back(QString::fromStdString(GetField(list, i, s)));
  return out;
}
