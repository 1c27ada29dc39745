// Fetched rows as the dataset keeps them, packed: every value reads back as it was stored, in
// any order of rows and fields; and a dataset's rows have a bound, past which the fetch fails
// with ORA-04030 while the rows before it, the dataset and the connection stay usable.

#include "backend_fixture.h"

#include "engine/field.h"

#include <QDateTime>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace engine;

namespace {

class RowMemoryTest : public BackendTest {
protected:
    // Rows i = 1 .. rows of a table (i INTEGER, t VARCHAR(80)), doubled in a statement at a time.
    void rowsUpTo(int rows)
    {
        exec({"CREATE TABLE n (i INTEGER, t VARCHAR(80))", "INSERT INTO n (i) VALUES (1)"});
        for (int have = 1; have < rows; have *= 2)
            db->execute(QStringLiteral("INSERT INTO n (i) SELECT i + %1 FROM n WHERE i + %1 <= %2")
                            .arg(have)
                            .arg(rows));
        exec({"UPDATE n SET t = 'row ' || i || ' ' || RPAD('-', 30, '-')"});
    }

    void reopenWith(const QString &param)
    {
        db->close();
        QStringList p = params;
        p << param;
        db->setParams(p);
    }
};

struct Value {
    const char *name;
    const char *sql;  // an expression over no table
    enum Kind { Int, Float, Text, Date, Null } kind;
    long long i = 0;
    double f = 0;
    const char *text = nullptr;  // Text: the exact text; Date: "YYYY-MM-DD HH:MM:SS"
};

// Each packed form at its edges: integers at every byte width and sign, doubles a float holds
// exactly and ones it does not, texts around the widths their lengths take, date texts with
// the dates packed and the near misses that must stay text character for character.
const Value kValues[] = {
    {"zero", "0", Value::Int, 0},
    {"minus_one", "-1", Value::Int, -1},
    {"byte_top", "127", Value::Int, 127},
    {"byte_over", "128", Value::Int, 128},
    {"byte_bottom", "-128", Value::Int, -128},
    {"byte_under", "-129", Value::Int, -129},
    {"three_bytes", "8388607", Value::Int, 8388607},
    {"four_bytes_over", "2147483648", Value::Int, 2147483648LL},
    {"five_bytes_negative", "-549755813889", Value::Int, -549755813889LL},
    {"widest", "9223372036854775807", Value::Int, std::numeric_limits<long long>::max()},
    {"widest_negative", "-9223372036854775807", Value::Int, -std::numeric_limits<long long>::max()},
    {"quarter", "CAST(1.25 AS FLOAT)", Value::Float, 0, 1.25},
    {"tenth", "CAST(0.1 AS FLOAT)", Value::Float, 0, 0.1},
    {"huge", "CAST(1e300 AS FLOAT)", Value::Float, 0, 1e300},
    {"tiny_negative", "CAST(-3.5e-300 AS FLOAT)", Value::Float, 0, -3.5e-300},
    {"text_one", "'x'", Value::Text, 0, 0, "x"},
    {"text_accented", "'ação à vista'", Value::Text, 0, 0, "ação à vista"},
    {"text_short_accented", "'pé'", Value::Text, 0, 0, "pé"},
    {"text_seven", "'abcdefg'", Value::Text, 0, 0, "abcdefg"},
    {"text_eight", "'abcdefgh'", Value::Text, 0, 0, "abcdefgh"},
    {"text_fifteen_accent_last", "'abcdefghijklmé'", Value::Text, 0, 0, "abcdefghijklmé"},
    {"text_sixteen", "'abcdefghijklmnop'", Value::Text, 0, 0, "abcdefghijklmnop"},
    {"text_seventeen_accent_last", "'abcdefghijklmnopé'", Value::Text, 0, 0,
     "abcdefghijklmnopé"},
    {"text_long_accent_first", "'é abcdefghijklmnopqrstuvwxyz'", Value::Text, 0, 0,
     "é abcdefghijklmnopqrstuvwxyz"},
    {"text_255", "RPAD('a', 255, 'b')", Value::Text, 0, 0, nullptr},
    {"text_256", "RPAD('a', 256, 'b')", Value::Text, 0, 0, nullptr},
    {"text_3999", "RPAD('a', 3999, 'b')", Value::Text, 0, 0, nullptr},
    {"text_empty_is_null", "''", Value::Null},
    {"null", "NULL", Value::Null},
    {"date_text", "'2026-02-28 13:45:59'", Value::Text, 0, 0, "2026-02-28 13:45:59"},
    {"leap_day_text", "'2024-02-29 00:00:00'", Value::Text, 0, 0, "2024-02-29 00:00:00"},
    {"leap_century_text", "'2000-02-29 12:00:00'", Value::Text, 0, 0, "2000-02-29 12:00:00"},
    {"after_leap_day_text", "'2024-03-01 00:00:00'", Value::Text, 0, 0, "2024-03-01 00:00:00"},
    {"last_day_of_leap_year", "'2024-12-31 23:59:59'", Value::Text, 0, 0, "2024-12-31 23:59:59"},
    {"second_before_1970", "'1969-12-31 23:59:59'", Value::Text, 0, 0, "1969-12-31 23:59:59"},
    {"month_zero", "'2026-00-10 00:00:00'", Value::Text, 0, 0, "2026-00-10 00:00:00"},
    {"day_zero", "'2026-01-00 00:00:00'", Value::Text, 0, 0, "2026-01-00 00:00:00"},
    {"month_13", "'2026-13-01 00:00:00'", Value::Text, 0, 0, "2026-13-01 00:00:00"},
    {"minute_60", "'2026-01-01 10:60:00'", Value::Text, 0, 0, "2026-01-01 10:60:00"},
    {"first_day_text", "'0001-01-01 00:00:00'", Value::Text, 0, 0, "0001-01-01 00:00:00"},
    {"last_second_text", "'9999-12-31 23:59:59'", Value::Text, 0, 0, "9999-12-31 23:59:59"},
    {"no_such_day", "'2026-02-30 00:00:00'", Value::Text, 0, 0, "2026-02-30 00:00:00"},
    {"not_a_leap_day", "'2100-02-29 00:00:00'", Value::Text, 0, 0, "2100-02-29 00:00:00"},
    {"year_zero", "'0000-01-01 00:00:00'", Value::Text, 0, 0, "0000-01-01 00:00:00"},
    {"hour_24", "'2026-01-01 24:00:00'", Value::Text, 0, 0, "2026-01-01 24:00:00"},
    {"t_separator", "'2026-01-01T10:00:00'", Value::Text, 0, 0, "2026-01-01T10:00:00"},
    {"signs_for_digits", "'2026-+1-01 10:00:00'", Value::Text, 0, 0, "2026-+1-01 10:00:00"},
    {"date", "TO_DATE('2026-12-15 08:30:05', 'YYYY-MM-DD HH24:MI:SS')", Value::Date, 0, 0,
     "2026-12-15 08:30:05"},
    {"date_leap_century", "TO_DATE('2000-02-29 23:59:59', 'YYYY-MM-DD HH24:MI:SS')", Value::Date,
     0, 0, "2000-02-29 23:59:59"},
    {"date_before_1970", "TO_DATE('1899-12-30', 'YYYY-MM-DD')", Value::Date, 0, 0,
     "1899-12-30 00:00:00"},
    {"date_year_one", "TO_DATE('0001-01-01', 'YYYY-MM-DD')", Value::Date, 0, 0,
     "0001-01-01 00:00:00"},
};

QString expectedText(const Value &v)
{
    if (v.text)
        return QString::fromUtf8(v.text);
    const QString sql = QString::fromLatin1(v.sql);  // RPAD('a', n, 'b')
    const int n = sql.section(QLatin1Char(','), 1, 1).trimmed().toInt();
    return QLatin1Char('a') + QString(n - 1, QLatin1Char('b'));
}

void checkValue(const Value &v, Field &f, int row)
{
    SCOPED_TRACE(QStringLiteral("%1, row %2").arg(QLatin1String(v.name)).arg(row).toStdString());
    switch (v.kind) {
    case Value::Null:
        EXPECT_TRUE(f.isNull());
        EXPECT_TRUE(f.value().isNull());
        break;
    case Value::Int:
        ASSERT_FALSE(f.isNull());
        EXPECT_EQ(f.asLargeInt(), v.i);
        EXPECT_EQ(f.value().toLongLong(), v.i);
        break;
    case Value::Float:
        ASSERT_FALSE(f.isNull());
        EXPECT_EQ(f.asFloat(), v.f);
        EXPECT_EQ(f.value().toDouble(), v.f);
        break;
    case Value::Text:
        ASSERT_FALSE(f.isNull());
        EXPECT_EQ(f.asString(), expectedText(v));
        EXPECT_EQ(f.value().toString(), expectedText(v));
        break;
    case Value::Date: {
        ASSERT_FALSE(f.isNull());
        const QDateTime want =
            QDateTime::fromString(QString::fromLatin1(v.text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(f.asDateTime().date(), want.date());
        EXPECT_EQ(f.asDateTime().time(), want.time());
        EXPECT_EQ(f.value().toDateTime(), f.asDateTime());
        break;
    }
    }
}

// One row holds every case as a column; many copies of it cross the batches, and reading them
// backwards, by position and field by field in any order gives every value as stored.
TEST_P(RowMemoryTest, EveryValueReadsBackAsStoredInAnyOrder)
{
    rowsUpTo(5000);
    QStringList select;
    for (const Value &v : kValues)
        select << QString::fromUtf8(v.sql) + QStringLiteral(" AS c_") + QLatin1String(v.name);
    auto q = query(QStringLiteral("SELECT n.i, %1 FROM n ORDER BY n.i").arg(select.join(u", ")));
    q->open();
    const int cols = int(std::size(kValues));
    ASSERT_EQ(q->fieldCount(), cols + 1);
    ASSERT_EQ(q->recordCount(), 5000);
    // backwards from the last row, the fields last to first
    int row = 5000;
    for (q->last(); !q->bof(); q->prior(), --row) {
        ASSERT_EQ(q->field(0).asInteger(), row);
        if (row % 997 == 0 || row == 1)
            for (int c = cols - 1; c >= 0; --c)
                checkValue(kValues[c], q->field(c + 1), row);
    }
    EXPECT_EQ(row, 0);
    // by position across the batches, one field of each row in a rolling order
    for (const int at : {4999, 0, 4095, 64, 63, 128, 2500, 4096 + 64, 1}) {
        q->moveTo(at);
        ASSERT_EQ(q->field(0).asInteger(), at + 1);
        const int c = at % cols;
        checkValue(kValues[c], q->field(c + 1), at + 1);
        checkValue(kValues[(c + 7) % cols], q->field((c + 7) % cols + 1), at + 1);
    }
}

// A column read row after row hands out its texts from one reused buffer: every text a caller
// keeps, or changes, stays what it was while later rows are read, whatever their lengths.
TEST_P(RowMemoryTest, TextsHandedOutStayAsTheyWereWhileLaterRowsAreRead)
{
    rowsUpTo(300);
    auto q = query(QStringLiteral(
        "SELECT i, CASE MOD(i, 3) WHEN 0 THEN RPAD('x', MOD(i, 70) + 1, 'y')"
        " WHEN 1 THEN 'ação ' || i ELSE 'row ' || i END t FROM n ORDER BY i"));
    q->open();
    const auto expected = [](int i) {
        switch (i % 3) {
        case 0:
            return QLatin1Char('x') + QString(i % 70, QLatin1Char('y'));
        case 1:
            return QStringLiteral("ação %1").arg(i);
        default:
            return QStringLiteral("row %1").arg(i);
        }
    };
    QStringList kept;
    for (; !q->eof(); q->next()) {
        QString edited = q->field(1).asString();
        edited[0] = QLatin1Char('#');
        kept << q->field(1).asString();
        ASSERT_EQ(q->field(1).asString(), expected(q->field(0).asInteger()));
    }
    ASSERT_EQ(kept.size(), 300);
    for (int i = 1; i <= 300; ++i)
        EXPECT_EQ(kept[i - 1], expected(i)) << "row " << i;
}

// A cartesian join read to its end against a bound of 1 MB: ORA-04030, the rows read before it
// as they were, the dataset open on them, and the connection and its transaction go on.
TEST_P(RowMemoryTest, ABoundOnRowsStopsACartesianJoinAndKeepsWhatCameBefore)
{
    rowsUpTo(600);
    reopenWith(QStringLiteral("ROW MEMORY LIMIT=1M"));
    db->open();
    db->startTransaction();
    exec({"INSERT INTO n (i) VALUES (-1)"});
    auto q = query(QStringLiteral("SELECT a.i, b.i, a.t FROM n a, n b WHERE a.i > 0 AND b.i > 0 "
                                  "ORDER BY a.i, b.i"));
    q->open();
    int read = 0;
    QString error;
    try {
        for (; !q->eof(); q->next()) {
            const int a = q->field(0).asInteger(), b = q->field(1).asInteger();
            if (a != read / 600 + 1 || b != read % 600 + 1) {
                ADD_FAILURE() << "row " << read << " reads " << a << ", " << b;
                break;
            }
            ++read;
        }
    } catch (const DatabaseError &e) {
        error = e.message();
    }
    EXPECT_TRUE(error.startsWith(QLatin1String("ORA-04030: out of process memory"))) << error.toStdString();
    // somewhat below 1 MB of rows of about 45 bytes
    EXPECT_GT(read, 10000);
    EXPECT_LT(read, 600 * 600);
    EXPECT_TRUE(q->active());
    EXPECT_TRUE(q->allFetched());
    // and the whole rows of the batch that failed
    const int kept = q->viewCount();
    EXPECT_GE(kept, read);
    EXPECT_LT(kept, read + DataSet::maxBatchRows);

    // the rows before it, as they were, from the last back to the first
    int row = kept;
    for (q->moveTo(kept - 1); !q->bof(); q->prior()) {
        --row;
        if (q->field(0).asInteger() != row / 600 + 1 || q->field(1).asInteger() != row % 600 + 1 ||
            q->field(2).asString() != QStringLiteral("row %1 %2").arg(row / 600 + 1).arg(QString(30, QLatin1Char('-')))) {
            ADD_FAILURE() << "row " << row << " changed";
            break;
        }
    }
    EXPECT_EQ(row, 0);
    // no count or loop takes those rows for all of them
    EXPECT_TRUE(errorOf([&] { q->recordCount(); }).startsWith(QLatin1String("ORA-04030")));
    EXPECT_TRUE(errorOf([&] { q->last(); }).startsWith(QLatin1String("ORA-04030")));
    q->close();

    // the connection: its transaction, a query, a write, a commit
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM n WHERE i = -1"), 1);
    exec({"UPDATE n SET i = -2 WHERE i = -1"});
    db->commit();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM n WHERE i = -2"), 1);
    // the same join within its bound: the first rows
    q->open();
    EXPECT_EQ(q->field(0).asInteger(), 1);
    EXPECT_EQ(q->field(1).asInteger(), 1);
}

// A writer on the connection makes an open list read its rest first: past the bound the
// writer goes on and the list gives the rows that fitted, then ORA-04030.
TEST_P(RowMemoryTest, AListReadAheadForAWriterKeepsItsBound)
{
    rowsUpTo(600);
    reopenWith(QStringLiteral("ROW MEMORY LIMIT=1M"));
    db->open();
    auto q = query(QStringLiteral("SELECT a.i, b.i, a.t FROM n a, n b WHERE a.i > 0 AND b.i > 0 "
                                  "ORDER BY a.i, b.i"));
    q->open();
    exec({"UPDATE n SET t = 'changed' WHERE i = 1"});
    int read = 0;
    QString error;
    try {
        for (; !q->eof(); q->next()) {
            if (q->field(0).asInteger() != read / 600 + 1 || q->field(1).asInteger() != read % 600 + 1) {
                ADD_FAILURE() << "row " << read << " out of order";
                break;
            }
            ++read;
        }
    } catch (const DatabaseError &e) {
        error = e.message();
    }
    EXPECT_TRUE(error.startsWith(QLatin1String("ORA-04030"))) << error.toStdString();
    EXPECT_GT(read, 10000);
    EXPECT_LT(read, 600 * 600);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM n WHERE t = 'changed'"), 1);
}

struct LimitSetting {
    const char *name;
    const char *param;  // nullptr: none
    const char *env;    // VEXAL_ROW_MEMORY_LIMIT; nullptr: unset
    bool refused;       // the connection is refused for the setting
    bool bounded;       // a 1 MB bound applies
};

const LimitSetting kSettings[] = {
    {"parameter", "ROW MEMORY LIMIT=1M", nullptr, false, true},
    {"parameter_in_bytes", "ROW MEMORY LIMIT=1048576", nullptr, false, true},
    {"environment", nullptr, "1024K", false, true},
    {"parameter_over_environment", "ROW MEMORY LIMIT=1M", "4G", false, true},
    {"default", nullptr, nullptr, false, false},
    {"not_a_size", "ROW MEMORY LIMIT=lots", nullptr, true, false},
    {"zero", "ROW MEMORY LIMIT=0", nullptr, true, false},
    {"overflowing", "ROW MEMORY LIMIT=99999999999999999999G", nullptr, true, false},
    {"environment_not_a_size", nullptr, "-5M", true, false},
};

TEST_P(RowMemoryTest, TheBoundIsASettingOfTheConnection)
{
    rowsUpTo(600);
    for (const LimitSetting &s : kSettings) {
        SCOPED_TRACE(s.name);
        if (s.env)
            qputenv("VEXAL_ROW_MEMORY_LIMIT", s.env);
        else
            qunsetenv("VEXAL_ROW_MEMORY_LIMIT");
        db->close();
        QStringList p = params;
        if (s.param)
            p << QString::fromLatin1(s.param);
        db->setParams(p);
        const QString openError = s.refused ? errorOf([&] { db->open(); }) : QString();
        if (!s.refused)
            db->open();
        qunsetenv("VEXAL_ROW_MEMORY_LIMIT");
        if (s.refused) {
            EXPECT_TRUE(openError.contains(QLatin1String("is not a size"))) << openError.toStdString();
            continue;
        }
        auto q = query(QStringLiteral("SELECT a.i, b.i, a.t FROM n a, n b WHERE b.i <= 100"));
        q->open();
        if (s.bounded) {
            EXPECT_TRUE(errorOf([&] { q->last(); }).startsWith(QLatin1String("ORA-04030")));
        } else {
            q->last();
            EXPECT_EQ(q->recordCount(), 600 * 100);
        }
    }
}

VEXAL_ON_BOTH_BACKENDS(RowMemoryTest);

}  // namespace
