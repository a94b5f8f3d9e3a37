/*
 * Checks that StrToDateFormat follows the caller's separators and field order, and raises
 * EConvertError on text that does not fit them.
 */
#include "runtime/Util.Excecao.h"
#include "runtime/uDateUtil.h"

#include <gtest/gtest.h>

TEST(DateUtil, ReadsDatesWithTheGivenSeparatorsAndOrder)
{
    EXPECT_EQ(TDateUtil::StrToDateFormat("13/12/2026 08:15:02", "/", ":", "dd/mm/yyyy", "hh:nn:ss"),
              QDateTime(QDate(2026, 12, 13), QTime(8, 15, 2)));
    EXPECT_EQ(TDateUtil::StrToDateFormat("2026-12-13", "-", ":", "yyyy-mm-dd", "hh:nn:ss"),
              QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
    // The two-digit year 26 becomes 2026, and the seconds absent from the format become zero.
    EXPECT_EQ(TDateUtil::StrToDateFormat("12.13.26 7.05", ".", ".", "mm.dd.yy", "h.nn"),
              QDateTime(QDate(2026, 12, 13), QTime(7, 5)));

    // 31/02/2026 fits the pattern but is no calendar day.
    for (const char* invalida : {"31/02/2026", "13/12", "aa/12/2026", "13/12/2026 25:00", ""})
        EXPECT_THROW(TDateUtil::StrToDateFormat(invalida, "/", ":", "dd/mm/yyyy", "hh:nn:ss"), EConvertError)
            << invalida;
}
