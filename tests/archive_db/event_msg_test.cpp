// Journal event texts: fixed texts, parameters, and names looked up in the event's revision.
#include <gtest/gtest.h>

#include "ArchiveTestUtil.h"
#include "archive_db/db_function.h"
#include "archive_db/event_msg_builder.h"

using namespace archive_test;

namespace {

// Each test gets a freshly written journal that holds one event, channel names in two revisions,
// one event name and seven set points, and the test reads texts through the open handle.
class EventTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::JournalContent content;
    content.events = {{kT0, 0, 10, 0, 1, 0, 0, 2}};
    // Going by the cases below, each entry is revision, channel and name: channel 7 reads as "T1"
    // in revision 2 and as "old name" in revision 1, and channel 3 reads as "Давл".
    content.channels = {{2, 7, "T1"}, {1, 7, "old name"}, {2, 3, "Давл"}};
    content.event_names = {{2, 5, "Авария"}};
    // sp 1: channel source; sp 2: named source; sp 3: bad comparison; sp 4: bad colour;
    // sp 5: unknown source kind; sp 6: channel source without a name.
    content.setpoints = {
        {2, 1, 11, "Верх", "", 1, 1, 1, 0, "3", "0.5", 0},
        {2, 7, 17, "В", "", 0, 1, 1, 0, " 7 ", "2", 2},
        {2, 2, 12, "Низ", "второе имя длиннее двадцати байт", 0, 0, 0, 0, "Вход", "1", 3},
        {2, 3, 13, "X", "", 2, 0, 1, 0, "3", "1", 0},
        {2, 4, 14, "X", "", 0, 0, 1, 0, "3", "1", 4},
        {2, 5, 15, "X", "", 0, 0, 2, 0, "3", "1", 0},
        {2, 6, 16, "X", "", 0, 0, 1, 0, "99", "1", 0},
    };
    // A failed ASSERT here ends SetUp, so no case runs against a file that was not written or
    // could not be opened.
    ASSERT_TRUE(fixture::WriteJournal(home_.file("j.rjd"), content, Scrambled(true)));
    ASSERT_TRUE(db_open(home_.file("j.rjd"), db_));
  }
  // The handle is closed here, so every test must leave db_ open for TearDown.
  void TearDown() override { db_close(db_); }

  testing_support::TempHome home_;
  sqlite3* db_ = nullptr;
};

// A case passes when the build result and the text both match, or, for a null text, when the build
// returns false.
struct Case {
  TJournalEvent ev;
  const char* text;  // nullptr: the text fails
};

// Revision defaults to 2, the revision whose names and set points the fixture fills in, so most
// cases need give only code and parameters.
TJournalEvent Ev(int32_t code, int32_t p1, int32_t p2 = 0, int32_t p3 = 0, int32_t rev = 2) {
  TJournalEvent e;
  e.code = code;
  e.p1 = p1;
  e.p2 = p2;
  e.p3 = p3;
  e.rev = rev;
  return e;
}

// Cases run in one loop against the same database, and each starts from its own seeded text, so no
// case affects the next.
TEST_F(EventTexts, EveryGroupGivesItsTextOrFails) {
  const Case cases[] = {
      // Fixed texts.
      {Ev(9, 0), "Инженерные"},
      {Ev(13, 1), "Сохранение архива по интерфейсу"},
      {Ev(14, 0), "Сохранение журнала на съемный накопитель"},
      {Ev(16, 2), nullptr},
      {Ev(28, 0), "Настройки изменились: Интерфейс. входы"},
      {Ev(34, 1), "Настройки изменились: Мнемосхемы"},
      {Ev(51, 0), "Удаление журнала"},
      {Ev(152, 4), "Сброс счетчика Мат.канал №4"},
      {Ev(153, 5), "Переполнение счетчика Мат.канал №5"},
      // Channel texts (channel p1, or p3 for codes 5 and 8), looked up in the event's revision.
      {Ev(40, 7, 1), "НЕ Обрыв датчика: 7:T1"},
      {Ev(40, 7, 0), "Обрыв датчика: 7:T1"},
      {Ev(40, 7, 1, 0, 1), "НЕ Обрыв датчика: 7:old name"},
      {Ev(40, 8, 1), nullptr},
      {Ev(5, 3, 1, 7), "7:T1 Отсечка нижний предел: ВКЛ."},
      {Ev(5, 9, 2, 7), "Недопустимое значение для типа отсечки: 9"},
      {Ev(5, 9, 5, 7), nullptr},
      {Ev(8, 0, 0, 3), "3:Давл Частая запись:"},
      {Ev(58, 7, 0, 5), "Ошибка вычисления расхода [5] 7:T1"},
      {Ev(58, 7, 1, 4), "НЕ Расход: Ошибка аргумента [4] 7:T1"},
      {Ev(66, 3, 0), "Ошибка всех аргументов МК объединение входов: 3:Давл"},
      // Event and set point texts.
      {Ev(3, 5, 2), "5:Авария: КВИТИРОВАНИЕ"},
      {Ev(3, 6, 1), nullptr},
      {Ev(4, 1, 1), "11:Верх >> Давл г.[0.5] ВКЛ. (Красный)"},
      {Ev(4, 7, 0), "17:В > T1 г.[2] ВЫКЛ. (Синий)"},
      {Ev(6, 2, 0), "12:Низ < Вход второе имя  г.[1] ВЫКЛ. (Оранжевый)"},
      {Ev(4, 3, 1), nullptr},
      {Ev(4, 4, 1), nullptr},
      {Ev(4, 5, 1), nullptr},
      {Ev(4, 6, 1), nullptr},
      {Ev(4, 1, 3), nullptr},
      // Formatted texts.
      {Ev(12, 15), "Обновление ПО: v0.4.0-15"},
      {Ev(12, 0, 0, kT0 + 3723), "Обновление ПО: v0.4.0 от 01.01.20 01:02:03"},
      {Ev(53, 1, 0, 16820416), "Подключение: 192.168.0.1"},
      {Ev(53, 0, 0, 0), "Отключение: ?.?.?.?"},
      {Ev(53, 0, 0, -1), "Отключение: 255.255.255.255"},
      {Ev(54, 2, 1, 5), "НЕ Ошибка вычисления расхода [5] в Мат.канале 2"},
      {Ev(54, 2, 0, 1), "Расход: Ошибка аргумента [1] в Мат.канале 2"},
      {Ev(57, 2, 0), "Ошибка кв.корень из отрицательного числа в мат.канале: 2"},
      // Power, start-up and calibration.
      {Ev(10, 0, 0), "Потеря питания"},
      {Ev(10, 0, 7), "Восстановление питания"},
      {Ev(11, 0, 3), "Выключение прибора: программа завершена"},
      {Ev(11, 0, 4), nullptr},
      {Ev(36, 0, 1), "Калибровка прибора: выход: завершение"},
      {Ev(37, 0, 2), nullptr},
      // Numbered items.
      {Ev(45, 3, 1), "Реле [Прибор] №3: ВКЛ."},
      {Ev(2, 4, 0), "Дискретный вход 4: ВЫКЛ."},
      {Ev(63, 2, 2), "КВИТИРОВАНИЕ Сбой связи с АЦП: АВ_2"},
      {Ev(47, 1, 9), nullptr},
      {Ev(7, 6), "Невозможно перейти к меньшему диапазону, мат.канал 6"},
      {Ev(39, 1), "Сбой связи с АЦП: ТХС 1"},
      // Clock changes.
      {Ev(17, 0, 0, 4), "Перевод часов: на зимнее время"},
      {Ev(17, 0, 0, 7), nullptr},
      {Ev(17, 0, 0, -1), nullptr},
      // Codes of no group.
      {Ev(99, 1), ""},
      {Ev(1, 1), ""},
  };
  for (const auto& c : cases) {
    // The seed catches a failed build that still wrote into the text. A successful one must
    // replace it, even with the empty text that unknown codes such as 99 and 1 give.
    std::string text = "previous";
    bool ok = build_event_msg(c.ev, db_, text);
    if (c.text) {
      EXPECT_TRUE(ok) << "code " << c.ev.code << " p1 " << c.ev.p1;
      EXPECT_EQ(text, c.text) << "code " << c.ev.code;
    } else {
      EXPECT_FALSE(ok) << "code " << c.ev.code << " gave " << text;
      EXPECT_EQ(text, "previous") << "a failed text leaves the caller's text alone";
    }
  }
}

// Only texts that need a lookup depend on the handle. With a null database, channel names cannot
// be found, but numbered texts are built from the event's parameters alone.
TEST_F(EventTexts, LookupsFailWithoutADatabase) {
  std::string text;
  // Code 40 names channel p1 from the revision, so it needs the database. For example, channel 7
  // in revision 2 gives "7:T1".
  EXPECT_FALSE(build_event_msg(Ev(40, 7, 1), nullptr, text));
  // Code 45 puts p1 into the relay text and turns p2 into "ВКЛ.", as in the case table, with no
  // lookup.
  EXPECT_TRUE(build_event_msg(Ev(45, 3, 1), nullptr, text));
}

}  // namespace
