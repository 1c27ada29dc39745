/*
 * Runs the engine's queries against real databases: edits cached and applied later, parameters,
 * dates, field types, rows fetched in batches, and connections shared between components. The
 * fixtures create small tables, and a test drives a Query and compares what its cursor shows with
 * what the database holds. An edit goes from edit, insert or append through field values and post
 * into the cache; applyUpdates writes it to the database, and commitUpdates then empties the log
 * of changes. Until that last call cancelUpdates can still bring back the data as read.
 */
#include "backend_fixture.h"
#include "engine_fixture.h"

#include <functional>

using namespace engine;

namespace {

// On every backend: the cache, its apply and its events are the engine's, the statements the
// database's.
class CachedUpdates : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // statements below would run with no backend ready.
        if (IsSkipped())
            return;
        exec({"create table t (id integer primary key, name varchar(20) not null, amount "
              "numeric(15,2))",
              "insert into t values (1, 'one', 10.5)", "insert into t values (2, 'two', 20)",
              "insert into t values (3, 'three', null)"});
        // The order makes positions predictable: moveTo counts from zero, so moveTo(1) is the
        // record with id 2.
        q = query({"select id, name, amount from t order by id"});
        q->setCachedUpdates(true);
        // The two strings form one statement. :OLD_ID takes the value as read and :id the edited
        // one, so a row is still found when its key is what changed.
        upd.modifySQL.assign(
            {"update t set id = :id, name = :name, amount = :amount", " where id = :OLD_ID"});
        upd.insertSQL.assign({"insert into t (id, name, amount) values (:id, :name, :amount)"});
        upd.deleteSQL.assign({"delete from t where id = :OLD_ID"});
        q->setUpdateObject(&upd);
        q->open();
    }

    // Reads the stored rows through a query of its own, so changes waiting in q's cache do not
    // show. A null gives empty text and decimals use a comma: row 1 is 1:one:10,5 and row 3 is
    // 3:three: with nothing after the colon.
    QString table()
    {
        auto r = query({"select id, name, amount from t order by id"});
        r->open();
        QStringList rows;
        for (; !r->eof(); r->next())
            rows << r->field(0).asString() + QLatin1Char(':') + r->field(1).asString() +
                        QLatin1Char(':') + r->field(2).asString();
        return rows.join(QLatin1Char(' '));
    }

    // Lists what q itself shows, cached changes included. It leaves q at the end, so a test must
    // call first or moveTo before it edits again.
    QString cursor()
    {
        QStringList rows;
        q->first();
        for (; !q->eof(); q->next())
            rows << q->field(0).asString() + QLatin1Char(':') + q->field(1).asString();
        return rows.join(QLatin1Char(' '));
    }

    std::unique_ptr<Query> q;
    UpdateSQL upd;
};

TEST_P(CachedUpdates, EditsStayInTheCacheUntilApplied)
{
    // The test leaves one change of each kind in the log: record 2 edited, record 4 appended,
    // record 1 deleted. The cursor shows them at once, while the table keeps its three original
    // rows.
    q->moveTo(1);
    q->edit();
    q->fieldByName("NAME").setValue(QStringLiteral("dois"));
    EXPECT_EQ(q->fieldByName("name").oldValue().toString(), "two");
    EXPECT_EQ(q->fieldByName("name").newValue().toString(), "dois");
    q->post();
    q->append();
    q->fieldByName("id").setValue(4);
    q->fieldByName("name").setAsString(QStringLiteral("four"));
    q->post();
    q->first();
    q->deleteRecord();

    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(cursor(), "2:dois 3:three 4:four");
    EXPECT_EQ(table(), "1:one:10,5 2:two:20 3:three:");

    q->applyUpdates();
    // Row 2 keeps its amount of 20 because the update writes back the unedited fields too; row 4
    // has no amount because none was set.
    EXPECT_EQ(table(), "2:dois:20 3:three: 4:four:");
    EXPECT_TRUE(q->updatesPending()) << "apply alone keeps the log until commitUpdates";
    q->commitUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(cursor(), "2:dois 3:three 4:four");

    // After the commit the cache's values are the data as read: OLD_ parameters use them.
    q->first();
    // The first record is now id 2, so the update sets id to 20 where id is 2. In table() the row
    // moves to the end, since that list is sorted by id.
    q->edit();
    q->fieldByName("id").setValue(20);
    q->post();
    q->applyUpdates();
    q->commitUpdates();
    EXPECT_EQ(table(), "3:three: 4:four: 20:dois:20");
}

TEST_P(CachedUpdates, CancelUpdatesRestoresTheDataAsRead)
{
    // An edit, a delete and an insert are pending together, so one call has to undo all three
    // kinds of change.
    q->first();
    q->edit();
    q->fieldByName("amount").setValue(99.0);
    q->post();
    q->next();
    q->deleteRecord();
    q->append();
    q->fieldByName("id").setValue(9);
    q->fieldByName("name").setValue(QStringLiteral("nine"));
    q->post();
    q->cancelUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(cursor(), "1:one 2:two 3:three");
    q->first();
    // cursor() lists id and name alone, so the restored amount needs a check of its own.
    EXPECT_DOUBLE_EQ(q->fieldByName("amount").asFloat(), 10.5);
    EXPECT_EQ(table(), "1:one:10,5 2:two:20 3:three:");
}

TEST_P(CachedUpdates, FailedApplyLeavesDatabaseAndCacheUnchanged)
{
    // Record 1 gets a valid change and record 2 an invalid one, so that the failure comes after a
    // statement that has already succeeded.
    q->first();
    q->edit();
    q->fieldByName("name").setValue(QStringLiteral("first"));
    q->post();
    q->next();
    q->edit();
    q->fieldByName("name").setValue(QVariant());  // NOT NULL: the second statement fails
    q->post();

    EXPECT_THROW(q->applyUpdates(), DatabaseError);
    EXPECT_EQ(table(), "1:one:10,5 2:two:20 3:three:") << "the first statement was undone too";
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(cursor(), "1:first 2: 3:three");

    // The user corrects the value and applies again.
    q->moveTo(1);
    q->edit();
    q->fieldByName("name").setValue(QStringLiteral("second"));
    q->post();
    // The failed apply kept both changes in the log, so this one sends the new name of record 1
    // again along with the corrected record 2.
    q->applyUpdates();
    q->commitUpdates();
    EXPECT_EQ(table(), "1:first:10,5 2:second:20 3:three:");
}

TEST_P(CachedUpdates, FailedApplyInsideATransactionKeepsTheTransactionUsable)
{
    // The apply runs inside the caller's transaction and may undo its own statements but not the
    // earlier insert. PostgreSQL, for one, refuses further statements after an error until a
    // rollback, to a savepoint or of the whole transaction; row 7 surviving the commit shows that
    // the caller's work was kept.
    db->startTransaction();
    exec({"insert into t values (7, 'seven', 7)"});
    q->first();
    q->edit();
    q->fieldByName("id").setValue(2);  // duplicate key
    q->post();
    EXPECT_THROW(q->applyUpdates(), DatabaseError);
    EXPECT_TRUE(db->inTransaction());
    db->commit();
    EXPECT_EQ(table(), "1:one:10,5 2:two:20 3:three: 7:seven:7");
}

// Another user deleted a row after it was read: its update finds nothing, and the apply
// fails instead of reporting the change as stored, the cache kept for the user.
TEST_P(CachedUpdates, AnUpdateThatFindsNoRowFailsTheApply)
{
    q->first();
    q->edit();
    q->fieldByName("name").setValue(QStringLiteral("first"));
    q->post();
    q->next();
    q->edit();
    q->fieldByName("name").setValue(QStringLiteral("gone"));
    q->post();
    // This goes past the cache, which still holds record 2. An update that matches no row is no
    // error to the database, so the engine has to notice it from the result.
    exec({"delete from t where id = 2"});

    EXPECT_EQ(errorOf([&] { q->applyUpdates(); }),
              "q: Record not found or changed by another user");
    EXPECT_EQ(table(), "1:one:10,5 3:three:") << "the first statement was undone too";
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(cursor(), "1:first 2:gone 3:three");
}

TEST_P(CachedUpdates, CommentOnlyStatementsKeepRowsInTheCache)
{
    // The condition is false for every row, so the query opens with its columns but without
    // records, ready for append.
    auto c = query({"select id, name from t where 1 = 0"});
    UpdateSQL comments;
    comments.modifySQL.assign({"/* inserido para permitir alterar */"});
    comments.insertSQL.assign({"/* inserido para permitir inserir */"});
    comments.deleteSQL.assign({"/* inserido para permitir excluir */"});
    c->setCachedUpdates(true);
    c->setUpdateObject(&comments);
    c->open();
    EXPECT_TRUE(c->isEmpty());
    c->append();
    c->fieldByName("name").setValue(QStringLiteral("x"));
    c->post();
    // A statement that is just a comment stores nothing, and this must not count as a row that was
    // not found. The record stays in the cache after the commit, and the table still has its three
    // rows.
    c->applyUpdates();
    c->commitUpdates();
    EXPECT_EQ(c->recordCount(), 1);
    EXPECT_EQ(scalar("select count(*) from t"), 3);
}

TEST_P(CachedUpdates, EditingNeedsCachedUpdatesAndEditState)
{
    // Without cached updates the query refuses edit. With them, a field still refuses a value
    // until edit or insert has been called.
    auto ro = query({"select id from t"});
    ro->open();
    EXPECT_THROW(ro->edit(), DatabaseError);
    q->first();
    EXPECT_THROW(q->fieldByName("name").setValue(QStringLiteral("x")), DatabaseError);
    q->edit();
    EXPECT_THROW(q->fieldByName("amount").setValue(QStringLiteral("abc")), DatabaseError);
    EXPECT_DOUBLE_EQ(q->fieldByName("amount").asFloat(), 10.5)
        << "a refused value leaves the field as it was";
}

TEST_P(CachedUpdates, StatesAndEvents)
{
    // Collects the names of the events in the order they fire; the handlers capture this local
    // list, so they must not run after the test ends.
    QStringList events;
    q->beforePost = [&](DataSet &) { events << "beforePost"; };
    q->afterPost = [&](DataSet &) { events << "afterPost"; };
    q->onNewRecord = [&](DataSet &ds) {
        events << "newRecord";
        ds.fieldByName("name").setValue(QStringLiteral("default"));
    };
    q->afterInsert = [&](DataSet &) { events << "afterInsert"; };
    q->afterDelete = [&](DataSet &) { events << "afterDelete"; };
    EXPECT_EQ(q->state(), dsBrowse);
    q->insert();
    EXPECT_EQ(q->state(), dsInsert);
    EXPECT_EQ(q->fieldByName("name").asString(), "default");
    // An inserted record was never read from the database, so it has no old value.
    EXPECT_TRUE(q->fieldByName("id").oldValue().isNull());
    q->cancel();
    EXPECT_EQ(q->state(), dsBrowse);
    EXPECT_EQ(q->recordCount(), 3);
    q->edit();
    EXPECT_EQ(q->state(), dsEdit);
    q->post();
    q->deleteRecord();
    // insert gives newRecord and then afterInsert, its cancel adds nothing, the post of the edit
    // gives beforePost and afterPost, and the delete gives afterDelete.
    EXPECT_EQ(events.join(','), "newRecord,afterInsert,beforePost,afterPost,afterDelete");
    // The cursor now stands on the record with id 2, which was not touched; the deleted record is
    // no longer the current one.
    EXPECT_EQ(q->updateStatus(), usUnmodified);

    // A before-post check that throws keeps the record in edit state with its values.
    q->beforePost = [](DataSet &) { throw DatabaseError(std::string("refused")); };
    q->edit();
    q->fieldByName("name").setValue(QStringLiteral("typed"));
    EXPECT_THROW(q->post(), DatabaseError);
    EXPECT_EQ(q->state(), dsEdit);
    EXPECT_EQ(q->fieldByName("name").asString(), "typed");
}

// The typed readers of the current record, after the record was read once: whatever moved the
// cursor or changed the record since, they give what the record holds now.
TEST_P(CachedUpdates, TypedReadsFollowEveryChangeOfTheCurrentRecord)
{
    // Reads the current record through the integer, text and float readers. A null amount is
    // written as null so that it cannot pass for a number, and QString::number uses a point, hence
    // 10.5 here and 10,5 in table().
    const auto record = [this] {
        Field &id = q->fieldByName("id"), &name = q->fieldByName("name"),
              &amount = q->fieldByName("amount");
        return QStringLiteral("%1:%2:%3")
            .arg(id.asInteger())
            .arg(name.asString())
            .arg(amount.isNull() ? QStringLiteral("null") : QString::number(amount.asFloat()));
    };
    const auto setName = [this](const char *name) {
        q->fieldByName("name").setValue(QString::fromUtf8(name));
    };
    // Each change starts on the first record, already read once as 1:one:10.5, and expected is
    // what the same readers must give afterwards. A value kept from the earlier read would show up
    // as a mismatch.
    const struct {
        const char *name;
        std::function<void()> change;
        const char *expected;
    } cases[] = {
        {"next", [&] { q->next(); }, "2:two:20"},
        {"last", [&] { q->last(); }, "3:three:null"},
        {"move_to", [&] { q->moveTo(2); }, "3:three:null"},
        {"prior_at_the_first", [&] { q->prior(); }, "1:one:10.5"},
        {"bookmark", [&] {
             q->moveTo(2);
             const Bookmark third = q->bookmark();
             q->first();
             (void)record();
             // Record 1 was read just before this jump, so the readers must drop its values and
             // give those of the third record.
             q->gotoBookmark(third);
         }, "3:three:null"},
        {"editing", [&] { q->edit(); setName("um"); }, "1:um:10.5"},
        {"edit_cancelled", [&] { q->edit(); setName("um"); q->cancel(); }, "1:one:10.5"},
        {"edit_posted", [&] { q->edit(); setName("um"); q->post(); }, "1:um:10.5"},
        {"inserting", [&] {
             q->insert();
             q->fieldByName("id").setValue(9);
             setName("nine");
         }, "9:nine:null"},
        {"insert_cancelled", [&] { q->insert(); setName("nine"); q->cancel(); }, "1:one:10.5"},
        {"insert_posted", [&] {
             q->insert();
             q->fieldByName("id").setValue(9);
             setName("nine");
             q->post();
         }, "9:nine:null"},
        {"inserted_then_next", [&] {
             q->insert();
             q->fieldByName("id").setValue(9);
             q->post();
             // The new record was placed before the current one, so next lands on id 1 again.
             q->next();
         }, "1:one:10.5"},
        {"deleted", [&] { q->deleteRecord(); }, "2:two:20"},
        {"deleted_then_cancelled", [&] {
             q->deleteRecord();
             (void)record();
             // The record with id 2 was read after the delete; cancelling brings id 1 back in
             // front of it, and first must then read id 1.
             q->cancelUpdates();
             q->first();
         }, "1:one:10.5"},
        {"posted_then_cancelled", [&] {
             q->edit();
             setName("um");
             q->post();
             (void)record();
             q->cancelUpdates();
         }, "1:one:10.5"},
        {"committed", [&] {
             q->edit();
             q->fieldByName("amount").setValue(11.25);
             q->post();
             q->applyUpdates();
             q->commitUpdates();
         }, "1:one:11.25"},
        {"other_record_edited", [&] {
             q->next();
             q->edit();
             setName("dois");
             q->post();
             q->first();
         }, "1:one:10.5"},
        {"reopened_on_new_data", [&] {
             q->close();
             exec({"update t set name = 'uno', amount = 1 where id = 1"});
             q->open();
         }, "1:uno:1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one query and one table. This drops what the previous case left pending,
        // the update puts back row 1 where a case stored a change, such as 11.25 or uno, and the
        // reopening reads it afresh.
        q->cancelUpdates();
        exec({"update t set name = 'one', amount = 10.5 where id = 1"});
        q->close();
        q->open();
        ASSERT_EQ(record(), "1:one:10.5");
        c.change();
        EXPECT_EQ(record(), QString::fromUtf8(c.expected));
    }
}

VEXAL_ON_BOTH_BACKENDS(CachedUpdates);

// The two rows are chosen for contrast: row 1 has a date at midnight and a blob of two bytes, row
// 2 a date with a time of day and a null blob.
class Queries : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        exec({"create table t (id integer primary key, name varchar(20), born date, pic blob)",
              "insert into t values (1, 'one', '2026-12-15 00:00:00', x'0102')",
              "insert into t values (2, 'two', '2026-12-16 10:30:00', null)"});
    }
};

TEST_F(Queries, ParametersByNameKeepValuesWhenTheTextChanges)
{
    // Names match whatever their case, so :id and :ID are one parameter and :other is the second.
    // With both set to 1 the condition reads id = 1 or id = 1 + 1, which finds both rows.
    auto q = query({"select id from t where id = :id or id = :ID + :other"});
    ASSERT_EQ(q->params().count(), 2) << "a name used twice is one parameter";
    q->paramByName("id").setAsInteger(1);
    q->paramByName("OTHER").setAsInteger(1);
    q->open();
    EXPECT_EQ(q->recordCount(), 2);

    q->sql().clear();
    q->sql().add("select id from t where id = :id");
    EXPECT_FALSE(q->active()) << "changing the text closes the query";
    ASSERT_EQ(q->params().count(), 1);
    // No value is set again after the text changed: id still holds 1, so one row comes back.
    q->open();
    EXPECT_EQ(q->recordCount(), 1);
    EXPECT_EQ(q->field(0).asInteger(), 1);

    EXPECT_THROW(q->paramByName("nope"), DatabaseError);
    auto unbound = query({"select id from t where id = :x"});
    // A parameter that was never given a value stops the opening; it is not taken as null.
    EXPECT_THROW(unbound->open(), DatabaseError);
}

TEST_F(Queries, NumberedParametersAndDates)
{
    // The range includes its start and excludes its end, so a row of 16 December at 10:30 is found
    // whatever its time, without naming the last moment of the day. The numbers serve as parameter
    // names.
    auto q = query({"select name from t where born >= :1 and born < :2"});
    q->paramByName("1").setAsDateTime(naiveDateTime(QDate(2026, 12, 16)));
    q->paramByName("2").setAsDateTime(naiveDateTime(QDate(2026, 12, 17)));
    q->open();
    ASSERT_FALSE(q->isEmpty());
    EXPECT_EQ(q->field(0).asString(), "two");
    q->next();
    EXPECT_TRUE(q->eof());
}

TEST(StoredDates, ReadAsTheCalendarHasThem)
{
    // The dates lie on the edges of the calendar: 2000 is a leap year but 1900 is not, being
    // divisible by 100 and not by 400, and 1969 falls before the Unix epoch. Text with a wrong
    // separator or a letter among the digits must give an invalid value, and a fraction of a
    // second is dropped, so 08:30:05.250 reads as 08:30:05.
    const struct {
        const char *text;
        QDateTime expected;  // invalid: not a date
    } cases[] = {
        {"2026-12-15 00:00:00", naiveDateTime(QDate(2026, 12, 15), QTime(0, 0))},
        {"2024-02-29 23:59:59", naiveDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))},
        {"2000-02-29 12:00:00", naiveDateTime(QDate(2000, 2, 29), QTime(12, 0))},
        {"1899-12-30 00:00:00", naiveDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {"0001-01-01 00:00:01", naiveDateTime(QDate(1, 1, 1), QTime(0, 0, 1))},
        {"9999-12-31 23:59:59", naiveDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))},
        {"1969-12-31 23:59:59", naiveDateTime(QDate(1969, 12, 31), QTime(23, 59, 59))},
        {"1900-02-29 00:00:00", {}},
        {"2023-02-29 00:00:00", {}},
        {"2026-04-31 00:00:00", {}},
        {"2026-13-01 00:00:00", {}},
        {"2026-12-15 24:00:00", {}},
        {"2026-12-15 10:60:00", {}},
        {"0000-01-01 00:00:00", {}},
        {"2026-12-15x00:00:00", {}},
        {"2026-1a-15 00:00:00", {}},
        // the other forms a text may take
        {"2026-12-15", naiveDateTime(QDate(2026, 12, 15), QTime(0, 0))},
        {" 2026-12-15 08:30 ", naiveDateTime(QDate(2026, 12, 15), QTime(8, 30))},
        {"2026-12-15T08:30:05.250", naiveDateTime(QDate(2026, 12, 15), QTime(8, 30, 5))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QDateTime got = fromIsoUtf8(c.text);
        EXPECT_EQ(got.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(got, c.expected);
            // Equality of QDateTime compares moments in time, so date, time and text are checked
            // apart to catch a value that agrees as a moment but shows another clock time.
            EXPECT_EQ(got.date(), c.expected.date());
            EXPECT_EQ(got.time(), c.expected.time());
            EXPECT_EQ(toIsoText(got), toIsoText(c.expected));
        }
    }
}

TEST_F(Queries, FieldClassesTypesAndConversions)
{
    auto q = query({"select id, name, born, pic from t order by id"});
    q->open();
    // The class of a field follows from the declared column type, and the length in varchar(20)
    // becomes its size.
    EXPECT_STREQ(q->fieldByName("id").className(), "TIntegerField");
    EXPECT_STREQ(q->fieldByName("name").className(), "TStringField");
    EXPECT_EQ(q->fieldByName("name").size(), 20);
    EXPECT_STREQ(q->fieldByName("born").className(), "TDateTimeField");
    EXPECT_EQ(q->fieldByName("born").dataType(), ftDateTime);
    EXPECT_EQ(q->fieldByName("pic").dataType(), ftBlob);
    EXPECT_EQ(q->fieldByName("born").asDateTime(), naiveDateTime(QDate(2026, 12, 15)));
    // At midnight the text is the date alone; row 2, at 10:30, gets its time as well.
    EXPECT_EQ(q->fieldByName("born").asString(), "15/12/2026");
    EXPECT_EQ(q->fieldByName("pic").asBytes(), QByteArray("\x01\x02", 2));
    q->next();
    EXPECT_EQ(q->fieldByName("born").asString(), "16/12/2026 10:30:00");
    EXPECT_TRUE(q->fieldByName("pic").isNull());
    EXPECT_THROW(q->fieldByName("missing"), DatabaseError);
}

TEST_F(Queries, BlobModifiedMark)
{
    // No update object is set, because nothing is applied: the mark belongs to the edit in
    // progress, is raised by setValue and goes away with cancel.
    auto q = query({"select id, pic from t order by id"});
    q->setCachedUpdates(true);
    q->open();
    q->edit();
    EXPECT_FALSE(q->fieldByName("pic").modified());
    q->fieldByName("pic").setValue(QByteArray("new"));
    EXPECT_TRUE(q->fieldByName("pic").modified());
    q->cancel();
    EXPECT_FALSE(q->fieldByName("pic").modified());
}

TEST_F(Queries, BadInputRaisesTheDatabaseMessageAndWritesNothing)
{
    auto bad = query({"selec id from t"});
    try {
        bad->open();
        FAIL() << "malformed SQL was accepted";
    } catch (const DatabaseError &e) {
        // The wording is Oracle's whatever database runs underneath, so callers can rely on one
        // text for malformed SQL.
        EXPECT_NE(std::string(e.what()).find("ORA-00900: invalid SQL statement"), std::string::npos)
            << e.what();
    }
    auto ins = query({"insert into t (id, name) values (:id, :name)"});
    ins->paramByName("id").setAsString(QStringLiteral("not a number at all"));
    ins->paramByName("name").setAsString(QStringLiteral("x"));
    // The type is set after the text, so the conflict between the two must come out when the
    // statement runs, before a row is written.
    ins->params()[0].setDataType(ftInteger);
    EXPECT_ANY_THROW(ins->execSQL());
    EXPECT_EQ(scalar("select count(*) from t"), 2);
}

// Lists of thousands of rows, on every backend.
class LazyLists : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        exec({"create table d (x integer)"});
        // The table holds the digits 0 to 9, from which fill builds its numbers.
        for (int x = 0; x < 10; ++x)
            exec({QStringLiteral("insert into d values (%1)").arg(x).toUtf8().constData()});
    }

    // Creates n with the numbers 1 to rows. Crossing the ten digits four times gives 0 to 9999:
    // digits 2, 5, 0 and 0 make 2500, stored as 2501. Above 10000 it would still give 10000 rows,
    // and a second call in one test would fail because n exists.
    void fill(int rows)
    {
        exec({"create table n (i integer)"});
        db->execute(
            QStringLiteral(
                "insert into n select a.x * 1000 + b.x * 100 + c.x * 10 + e.x + 1 from d a, d b, "
                "d c, d e where a.x * 1000 + b.x * 100 + c.x * 10 + e.x < %1")
                .arg(rows));
    }
};

TEST_P(LazyLists, CursorBookmarksAndLazyFetch)
{
    fill(5000);
    auto q = query({"select i from n order by i"});
    q->open();
    EXPECT_LT(q->fetchedRows(), 5000) << "opening reads only the first batch";
    EXPECT_TRUE(q->bof());
    // The position counts from zero, so it holds 2501; it may lie past what has been fetched, and
    // the move must then read on until it gets there.
    q->moveTo(2500);
    EXPECT_EQ(q->field(0).asInteger(), 2501);
    const Bookmark mark = q->bookmark();
    q->last();
    // last sets the end mark while the cursor still stands on a record that can be read, here
    // 5000. prior on the first record does the same with the beginning mark.
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->field(0).asInteger(), 5000);
    EXPECT_EQ(q->recordCount(), 5000);
    q->gotoBookmark(mark);
    EXPECT_EQ(q->field(0).asInteger(), 2501);
    q->first();
    q->prior();
    EXPECT_TRUE(q->bof());
    EXPECT_EQ(q->field(0).asInteger(), 1);
    // A record skipped or repeated at the border between two batches would change the sum, which
    // is 12502500 for 1 to 5000.
    long long sum = 0;
    for (q->first(); !q->eof(); q->next())
        sum += q->field(0).asInteger();
    EXPECT_EQ(sum, 5000LL * 5001 / 2);
}

TEST_P(LazyLists, RollbackKeepsOpenCursorsReadable)
{
    fill(3000);
    auto q = query({"select i from n"});
    // Opening may leave rows still to be fetched, so the count asked for after the rollback must
    // reach all 3000 even though the transaction ended in between.
    q->open();
    db->startTransaction();
    exec({"delete from n"});
    db->rollback();
    EXPECT_EQ(q->recordCount(), 3000);
    EXPECT_EQ(scalar("select count(*) from n"), 3000);
}

VEXAL_ON_BOTH_BACKENDS(LazyLists);

class Handles : public EngineTest {};

TEST_F(Handles, AdoptAndReleaseLeaveTheOwnersConnectionOpen)
{
    db->open();
    exec({"create table t (i integer)", "insert into t values (42)"});
    // module never opens a connection: it adopts the handle db already has, and q reaches it
    // through the session by database name, ignoring case.
    Database module(session);
    module.setDatabaseName(QStringLiteral("Module_Base"));
    module.setHandle(db->handle());
    EXPECT_TRUE(module.isAdopted());
    EXPECT_EQ(module.handle(), db->handle());
    Query q(session);
    q.setDatabaseName(QStringLiteral("module_base"));
    q.sql().add(QStringLiteral("select i from t"));
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 42);

    // One connection: a transaction started by one component is the other's too.
    module.startTransaction();
    EXPECT_TRUE(db->inTransaction());
    module.rollback();

    // A null handle gives the adopted connection back. It closes q, which belongs to module's
    // name, and leaves db connected, since db owns the connection.
    module.setHandle(nullptr);
    EXPECT_FALSE(module.connected());
    EXPECT_FALSE(q.active()) << "releasing closes the datasets of the releasing component";
    EXPECT_TRUE(db->connected());
    EXPECT_EQ(scalar("select i from t"), 42);
}

TEST_F(Handles, ForeignAndUnknownHandlesAreRefused)
{
    db->open();
    Session other;
    Database stranger(other);
    try {
        stranger.setHandle(db->handle());
        FAIL() << "a handle of another session was adopted";
    } catch (const DatabaseError &e) {
        EXPECT_STREQ(e.what(), "Database handle owned by a different session");
    }
    EXPECT_FALSE(stranger.connected());

    // Garbage is refused without being dereferenced (this would crash otherwise).
    Database module(session);
    // One bad handle points at readable memory and the other is a bare number, so a check that
    // looked inside the handle could get past the first and crash on the second.
    static char garbage[64];
    EXPECT_THROW(module.setHandle(reinterpret_cast<DatabaseHandle>(garbage)), DatabaseError);
    EXPECT_THROW(module.setHandle(reinterpret_cast<DatabaseHandle>(std::uintptr_t(0xdeadbeef))),
                 DatabaseError);

    // A handle whose owner closed the connection is stale.
    const DatabaseHandle h = db->handle();
    db->close();
    EXPECT_THROW(module.setHandle(h), DatabaseError);
}

TEST_F(Handles, AliasesAreCaseInsensitiveAndAfterConnectRunsOnSelfConnection)
{
    int calls = 0;
    db->afterConnect = [&](Database &) { ++calls; };
    auto q = query({"select 1 x"});
    q->setDatabaseName(QStringLiteral("data_BASE"));
    // Opening the query opens its database, found under another spelling of its name, and that
    // fires afterConnect once.
    q->open();
    EXPECT_EQ(calls, 1);
    Database adopter(session);
    adopter.afterConnect = [&](Database &) { ++calls; };
    adopter.setHandle(db->handle());
    EXPECT_EQ(calls, 1) << "adopting a handle is not a connection of one's own";

    Database failing(session);
    failing.setDatabaseName(QStringLiteral("Failing"));
    // The file exists and can be opened, so the failure comes from the handler. An exception there
    // must reach the caller of open and leave the component disconnected.
    createDatabaseFile(dir.filePath(QStringLiteral("other.db")));
    failing.setParams({QStringLiteral("SERVER NAME=") + dir.filePath(QStringLiteral("other.db"))});
    failing.afterConnect = [](Database &) { throw DatabaseError(std::string("role refused")); };
    EXPECT_THROW(failing.open(), DatabaseError);
    EXPECT_FALSE(failing.connected());
}

TEST_F(Handles, PasswordNeverAppearsInErrors)
{
    const QString secret = QStringLiteral("Sentinel-9c41e7");
    Database bad(session);
    bad.setDatabaseName(QStringLiteral("Bad"));
    // The folder does not exist, so open fails while the password is among the parameters an error
    // text might quote.
    bad.setParams({QStringLiteral("SERVER NAME=/nonexistent-dir/x.db"),
                   QStringLiteral("USER NAME=someone"), QStringLiteral("PASSWORD=") + secret});
    try {
        bad.open();
        FAIL() << "opened a database in a missing folder";
    } catch (const DatabaseError &e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(secret)) << e.what();
    }
    // Here the password is part of the statement itself, so an error that repeated the SQL would
    // show it.
    auto role = query({QStringLiteral("SET ROLE VEXAL_USER IDENTIFIED BY ") + secret});
    try {
        role->execSQL();
        FAIL() << "set role without a role function succeeded";
    } catch (const DatabaseError &e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(secret)) << e.what();
    }
}

}  // namespace
