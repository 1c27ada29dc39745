// The parts of the engine's interface nothing else in the product exercises yet: the
// transaction scope, bookmarks, the controls switch, 64-bit parameters and boolean reads.

#include "engine_fixture.h"

#include <type_traits>

using namespace engine;

namespace {

// Copying would give one transaction two owners, each of which could end it. The check runs at
// compile time, so making the class copyable stops the build.
static_assert(!std::is_copy_constructible_v<Transaction> && !std::is_copy_assignable_v<Transaction>,
              "a transaction scope ends exactly once");

class Scopes : public EngineTest {
protected:
    // The base fixture has to run first, because `exec` needs the database it prepares. The two
    // rows differ in `flag` (1 and 0), which the boolean test reads back in id order.
    void SetUp() override
    {
        EngineTest::SetUp();
        exec({"create table t (id integer primary key, flag integer, big integer)",
              "insert into t values (1, 1, 0)", "insert into t values (2, 0, 0)"});
    }
};

TEST_F(Scopes, ATransactionLeftWithoutCommitIsRolledBack)
{
    {
        // The inner braces matter: `tx` is destroyed at the closing one, so the checks after the
        // block see the database once the scope has ended.
        Transaction tx(*db);
        EXPECT_TRUE(db->inTransaction());
        db->execute(QStringLiteral("delete from t"));
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(scalar("select count(*) from t"), 2);
    {
        Transaction tx(*db);
        db->execute(QStringLiteral("delete from t where id = 2"));
        tx.commit();
    }
    EXPECT_EQ(scalar("select count(*) from t"), 1);
}

TEST_F(Scopes, BookmarksStayValidWhileTheirRowIsThere)
{
    auto q = query({"select id from t order by id"});
    EXPECT_FALSE(q->bookmarkValid(Bookmark(0))) << "a closed dataset holds no row";
    q->open();
    q->next();
    const Bookmark second = q->bookmark();
    EXPECT_TRUE(q->bookmarkValid(second));
    EXPECT_FALSE(q->bookmarkValid(Bookmark()));
    // Neither a default bookmark nor 99, beyond the two rows, is accepted.
    EXPECT_FALSE(q->bookmarkValid(Bookmark(99)));
    q->first();
    q->gotoBookmark(second);
    EXPECT_EQ(q->field(0).asInteger(), 2);
}

struct CountingLink : DataLink {
    int events = 0;
    void dataSetEvent(DataSet &, DataEvent, int) override { ++events; }
};

TEST_F(Scopes, DisabledControlsHearOneChangeWhenEnabledAgain)
{
    auto q = query({"select id from t order by id"});
    q->open();
    CountingLink link;
    q->addLink(&link);
    // Disabling nests. Two calls need two enables, and the moves made in between reach the link as
    // one event, not one each.
    q->disableControls();
    q->disableControls();
    EXPECT_TRUE(q->controlsDisabled());
    q->next();
    q->first();
    q->enableControls();
    EXPECT_EQ(link.events, 0) << "still disabled once more";
    q->enableControls();
    EXPECT_FALSE(q->controlsDisabled());
    EXPECT_EQ(link.events, 1);
    // The link is a local that dies before the query, so it is detached while both still exist.
    q->removeLink(&link);
}

TEST_F(Scopes, LargeIntegersAndBooleansRoundTrip)
{
    auto upd = query({"update t set big = :big where id = 1"});
    // The value is 2^53 + 1, the first positive integer a double cannot hold; through a double it
    // would come back as 9007199254740992.
    upd->paramByName(QStringLiteral("big")).setAsLargeInt(9007199254740993LL);
    EXPECT_EQ(upd->execSQL(), 1);
    auto q = query({"select flag, big from t order by id"});
    q->open();
    EXPECT_TRUE(q->field(0).asBoolean());
    EXPECT_EQ(q->field(1).asLargeInt(), 9007199254740993LL) << "no detour through a double";
    q->next();
    EXPECT_FALSE(q->field(0).asBoolean());
}

}  // namespace
