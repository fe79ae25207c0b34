/*
 * Turns a journal event, a code with parameters p1 to p3 and a revision, into one line of readable
 * text. build_event_msg tries the groups in a fixed order: first the fixed texts, then the
 * channel, event-name, setpoint and clock codes, whose names are looked up in the database for the
 * event's revision, and last the formatted, power and numbered groups. Each group returns an
 * optional text and sets a handled flag. A handled code with no text means its parameters or
 * lookups did not fit, and build_event_msg then returns false; a code that no group handles gives
 * an empty text and true. ReadJournalEventRow fills the event from a journal row.
 */
#include "archive_db/event_msg_builder.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "archive_db/db_function.h"
#include "platform/DateTime.h"

namespace {

using Text = std::optional<std::string>;

std::string Num(int64_t v) { return std::to_string(v); }

// State word of a parameter.
Text StateWord(int32_t x) {
  // Only states 0, 1 and 2 have words; any other state makes the whole text fail.
  switch (x) {
    case 0:
      return "ВЫКЛ.";
    case 1:
      return "ВКЛ.";
    case 2:
      return "КВИТИРОВАНИЕ";
    default:
      return std::nullopt;
  }
}

// State 1 adds a negation prefix; any other value adds nothing.
std::string Negation(int32_t x) { return x == 1 ? "НЕ " : ""; }

// p1 picks one of two texts; values other than 0 and 1 give no text.
Text ByP1(int32_t p1, const char* zero, const char* one) {
  if (p1 == 0) return zero;
  if (p1 == 1) return one;
  return std::nullopt;
}

// Group A: fixed texts.
Text FixedText(const TJournalEvent& e, bool& handled) {
  // handled is cleared only in the default branch, so a known code whose p1 fits neither text
  // still counts as handled and fails.
  handled = true;
  switch (e.code) {
    case 9:
      return "Инженерные";
    case 13:
      return ByP1(e.p1, "Сохранение архива на съемный накопитель",
                  "Сохранение архива по интерфейсу");
    case 14:
      return ByP1(e.p1, "Сохранение журнала на съемный накопитель",
                  "Сохранение журнала по интерфейсу");
    case 15:
      return "Сохр. отчётов на Flash";
    case 16:
      return ByP1(e.p1, "Сохранение конфигурации в память прибора",
                  "Сохранение конфигурации на съемный накопитель");
    case 18:
      return "Пароль оператора";
    case 19:
      return "Пароль на настройку";
    case 20:
      return "Пароль для ПО";
    case 21:
      return "Инж. пароль";
    case 22:
      return "Настройки изменились: Общие";
    case 23:
      return "Настройки изменились: Экран";
    case 24:
      return "Настройки изменились: Группы";
    case 25:
      return "Настройки изменились: Интерфейсы";
    case 26:
      return "Настройки изменились: Аналоговые входы";
    case 27:
      return "Настройки изменились: Дискретные входы";
    case 28:
      return "Настройки изменились: Интерфейс. входы";
    case 29:
      return "Настройки изменились: Мат. каналы";
    case 30:
      return "Настройки изменились: Каналы";
    case 31:
      return "Настройки изменились: Выходы";
    case 32:
      return "Настройки изменились: Архив";
    case 33:
      return "Настройки изменились: События";
    case 34:
      return ByP1(e.p1, "Настройки изменились: Новая конфигурация",
                  "Настройки изменились: Мнемосхемы");
    case 48:
      return "Команда для ЦАП";
    case 49:
      return "Загрузка заводской конфигурации";
    case 50:
      return "Удаление архива";
    case 51:
      return "Удаление журнала";
    case 152:
      // These two codes append p1 as the channel number.
      return "Сброс счетчика Мат.канал №" + Num(e.p1);
    case 153:
      return "Переполнение счетчика Мат.канал №" + Num(e.p1);
    default:
      handled = false;
      return std::nullopt;
  }
}

// This list must name exactly the codes that ChannelText's switch handles; a code listed here but
// missing there reaches its default branch and fails.
bool IsChannelText(int32_t code) {
  switch (code) {
    case 5:
    case 8:
    case 38:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 64:
    case 66:
      return true;
    default:
      return false;
  }
}

// Channel texts: the channel's name in the event's revision.
Text ChannelText(const TJournalEvent& e, sqlite3* db) {
  // Codes 5 and 8 carry the channel in p3, since for code 5 p1 holds the cutoff type; all other
  // codes carry it in p1. The name lookup uses the event's revision rather than the newest one.
  const int32_t c = (e.code == 5 || e.code == 8) ? e.p3 : e.p1;
  std::string n;
  if (!get_channel_name(db, e.rev, c, n)) return std::nullopt;
  // Channel 7 named T1 gives the prefix 7:T1.
  const std::string cn = Num(c) + ":" + n;
  const std::string neg = Negation(e.p2);
  switch (e.code) {
    case 5: {
      Text s = StateWord(e.p2);
      if (!s) return std::nullopt;
      // Cutoff types 1 to 4 have texts. Any other type produces a text quoting the bad value,
      // which still counts as composed.
      switch (e.p1) {
        case 1:
          return cn + " Отсечка обрыв (ошибка входа): " + *s;
        case 2:
          return cn + " Отсечка вблизи нуля: " + *s;
        case 3:
          return cn + " Отсечка нижний предел: " + *s;
        case 4:
          return cn + " Отсечка верхний предел: " + *s;
        default:
          return "Недопустимое значение для типа отсечки: " + Num(e.p1);
      }
    }
    case 8:
      return cn + " Частая запись:";
    case 38:
      return neg + "Сбой связи с АЦП: " + cn;
    case 40:
      return neg + "Обрыв датчика: " + cn;
    case 41:
      return neg + "Дефект датчика: " + cn;
    case 42:
      return neg + "Ошибка компенсации: " + cn;
    case 43:
      return neg + "Выход за конечное значение: " + cn;
    case 44:
      return neg + "Выход за начальное значение: " + cn;
    case 58:
      // p3 above 4 selects the calculation-error text and 4 or below the argument-error text; both
      // show p3 in brackets.
      return e.p3 > 4 ? neg + "Ошибка вычисления расхода [" + Num(e.p3) + "] " + cn
                      : neg + "Расход: Ошибка аргумента [" + Num(e.p3) + "] " + cn;
    case 59:
      return neg + "Ошибка аргумента в мат.канале: " + cn;
    case 60:
      return neg + "Ошибка деления на 0 в мат.канале: " + cn;
    case 61:
      return neg + "Ошибка кв.корень из отрицательного числа: " + cn;
    case 62:
      return neg + "Шкала канала не позволяет вывести значение: " + cn;
    case 64:
      return neg + "Невозможно перейти к меньшему диапазону: " + cn;
    case 66:
      return neg + "Ошибка всех аргументов МК объединение входов: " + cn;
    default:
      return std::nullopt;
  }
}

Text SetpointText(const TJournalEvent& e, sqlite3* db) {
  TSetpointInf sp;
  // Setpoint p1 is looked up in the event's revision, and p2 gives its state.
  if (!get_setpoint(db, e.rev, e.p1, sp)) return std::nullopt;
  Text s = StateWord(e.p2);
  if (!s) return std::nullopt;
  std::string source;
  // For source_kind 1 the source field holds a channel number as text, which is turned into that
  // channel's name.
  if (sp.source_kind == 1) {
    int32_t chan = 0;
    // The logger pads short texts; the number may stand between spaces.
    const char* first = sp.source.data();
    const char* last = first + sp.source.size();
    while (first < last && *first == ' ') ++first;
    while (last > first && last[-1] == ' ') --last;
    // The whole trimmed text must be a number. Spaces around 12 still give 12. 12a fails because
    // end stops short of last, and an all-space text fails because first meets last.
    auto [end, ec] = std::from_chars(first, last, chan);
    if (first == last || ec != std::errc{} || end != last) return std::nullopt;
    if (!get_channel_name(db, e.rev, chan, source)) return std::nullopt;
  } else if (sp.source_kind == 0) {
    auto raw = reinterpret_cast<const unsigned char*>(sp.second_name.data());
    // For source_kind 0 the text is the source followed by the second name, passed through
    // CleanUtf8.
    source = sp.source + " " + CleanUtf8(raw, sp.second_name.size(), 20);
  } else {
    return std::nullopt;
  }
  const char* cmp = nullptr;
  // Kind and width are packed into one key, so kind 1 with width 0 gives 100 and <<. Any pair
  // other than the four listed fails.
  switch (sp.cmp_kind * 100 + sp.cmp_width) {
    case 0:
      cmp = "<";
      break;
    case 1:
      cmp = ">";
      break;
    case 100:
      cmp = "<<";
      break;
    case 101:
      cmp = ">>";
      break;
    default:
      return std::nullopt;
  }
  static constexpr const char* kColours[] = {"Красный", "Зеленый", "Синий", "Оранжевый"};
  // The colour index is checked before it selects from kColours.
  if (sp.color < 0 || sp.color > 3) return std::nullopt;
  return Num(sp.sp_number) + ":" + sp.name + " " + cmp + " " + source + " г.[" + sp.hysteresis +
         "] " + *s + " (" + kColours[sp.color] + ")";
}

std::string AddressText(int32_t p3) {
  // Zero has its own placeholder. Otherwise the lowest byte of p3 is printed first and the highest
  // byte last.
  if (p3 == 0) return "?.?.?.?";
  uint32_t v = static_cast<uint32_t>(p3);
  return Num(v & 0xFF) + "." + Num((v >> 8) & 0xFF) + "." + Num((v >> 16) & 0xFF) + "." +
         Num(v >> 24);
}

// Group B without lookups.
Text FormattedText(const TJournalEvent& e, bool& handled) {
  handled = true;
  const std::string neg = Negation(e.p2);
  switch (e.code) {
    case 12:
      // A nonzero p1 is appended as a number. Zero means p3 holds Unix seconds, printed as a civil
      // date and time.
      if (e.p1 != 0) return "Обновление ПО: v0.4.0-" + Num(e.p1);
      return "Обновление ПО: v0.4.0 от " +
             platform::FormatCivil("dd.mm.yy hh:nn:ss", platform::CivilFromUnix(e.p3));
    case 53:
      // p1 equal to 1 is a connection; any other value is a disconnection.
      return (e.p1 == 1 ? "Подключение: " : "Отключение: ") + AddressText(e.p3);
    case 54:
      // Same split on p3 as code 58, but it names math channel p1 by number instead of a looked-up
      // channel name.
      return e.p3 > 4
                 ? neg + "Ошибка вычисления расхода [" + Num(e.p3) + "] в Мат.канале " + Num(e.p1)
                 : neg + "Расход: Ошибка аргумента [" + Num(e.p3) + "] в Мат.канале " + Num(e.p1);
    case 55:
      return neg + "Ошибка аргумента в мат.канале: " + Num(e.p1);
    case 56:
      return neg + "Ошибка деления на 0 в мат.канале: " + Num(e.p1);
    case 57:
      return neg + "Ошибка кв.корень из отрицательного числа в мат.канале: " + Num(e.p1);
    default:
      handled = false;
      return std::nullopt;
  }
}

// Group C: power, start-up and calibration.
Text PowerText(const TJournalEvent& e, bool& handled) {
  handled = true;
  switch (e.code) {
    case 10:
      // Any nonzero p2 means power came back.
      return e.p2 != 0 ? "Восстановление питания" : "Потеря питания";
    case 11:
      switch (e.p2) {
        case 0:
          return "Включение прибора: загрузка началась";
        case 1:
          return "Включение прибора: прибор готов";
        case 2:
          return "Выключение прибора";
        case 3:
          return "Выключение прибора: программа завершена";
        default:
          return std::nullopt;
      }
    case 35:
    case 36:
    case 37: {
      const char* part = e.code == 35 ? " вход: " : e.code == 36 ? " выход: " : " экран: ";
      // Codes 35, 36 and 37 differ only in the part named. p2 0 is the start and 1 is the end; any
      // other value fails.
      if (e.p2 != 0 && e.p2 != 1) return std::nullopt;
      return std::string("Калибровка прибора:") + part + (e.p2 == 0 ? "начало" : "завершение");
    }
    default:
      handled = false;
      return std::nullopt;
  }
}

// Group D: numbered items.
Text NumberedText(const TJournalEvent& e, bool& handled) {
  handled = true;
  switch (e.code) {
    // This first switch returns the texts that need no state and lets the five state codes fall
    // through to the second switch.
    case 7:
      return "Невозможно перейти к меньшему диапазону, мат.канал " + Num(e.p1);
    case 39:
      return "Сбой связи с АЦП: ТХС " + Num(e.p1);
    case 2:
    case 45:
    case 46:
    case 47:
    case 63:
      break;
    default:
      handled = false;
      return std::nullopt;
  }
  Text s = StateWord(e.p2);
  if (!s) return std::nullopt;
  switch (e.code) {
    case 2:
      return "Дискретный вход " + Num(e.p1) + ": " + *s;
    case 45:
      return "Реле [Прибор] №" + Num(e.p1) + ": " + *s;
    case 46:
      return "Реле [команда по интерфейсу] №" + Num(e.p1) + ": " + *s;
    case 47:
      return "Реле [Тест уставок] №" + Num(e.p1) + ": " + *s;
    default:
      // Only code 63 reaches this branch, and its text puts the state first.
      return *s + " Сбой связи с АЦП: АВ_" + Num(e.p1);
  }
}

// Group E: clock changes.
Text ClockText(const TJournalEvent& e) {
  static constexpr const char* kTexts[] = {
      "Перевод часов: синхронизация с NTP автоматически",
      "Перевод часов: синхронизация с NTP вручную",
      "Перевод часов: оператором",
      "Перевод часов: на летнее время",
      "Перевод часов: на зимнее время",
      "Перевод часов: по интерфейсу",
      "Перевод часов: неудачная попытка синхронизации времени",
  };
  // p3 indexes the seven texts; a negative or larger value gives no text.
  if (e.p3 < 0 || e.p3 >= static_cast<int32_t>(std::size(kTexts))) return std::nullopt;
  return kTexts[e.p3];
}

}  // namespace

bool build_event_msg(const TJournalEvent& ev, sqlite3* db, std::string& text) {
  bool handled = false;
  Text result = FixedText(ev, handled);
  if (!handled) {
    // Every code tested in the branches below is a known one, so handled is set here and only the
    // final chain of groups can clear it again.
    handled = true;
    if (IsChannelText(ev.code)) {
      result = ChannelText(ev, db);
    } else if (ev.code == 3) {
      std::string name;
      // Both the event-name lookup and a valid state are needed; otherwise result stays empty and
      // the call returns false.
      Text s = get_event_name(db, ev.rev, ev.p1, name) ? StateWord(ev.p2) : std::nullopt;
      if (s) result = Num(ev.p1) + ":" + name + ": " + *s;
    } else if (ev.code == 4 || ev.code == 6) {
      result = SetpointText(ev, db);
    } else if (ev.code == 17) {
      result = ClockText(ev);
    } else {
      result = FormattedText(ev, handled);
      if (!handled) result = PowerText(ev, handled);
      if (!handled) result = NumberedText(ev, handled);
    }
  }
  // Unknown codes succeed with an empty text.
  if (!handled) {
    text.clear();
    return true;
  }
  if (!result) return false;
  text = std::move(*result);
  return true;
}

bool ReadJournalEventRow(sqlite3_stmt* st, TJournalEvent& ev) {
  // Column 0 is the id, which the caller reads; columns 1 to 8 fill the event, so a row with fewer
  // than nine columns leaves ev unchanged and returns false.
  if (sqlite3_column_count(st) < 9) return false;
  ev.sec_time = sqlite3_column_int(st, 1);
  ev.msec = sqlite3_column_int(st, 2);
  ev.code = sqlite3_column_int(st, 3);
  ev.p1 = sqlite3_column_int(st, 4);
  ev.p2 = sqlite3_column_int(st, 5);
  ev.p3 = sqlite3_column_int(st, 6);
  ev.p4 = sqlite3_column_int(st, 7);
  ev.rev = sqlite3_column_int(st, 8);
  return true;
}
