// The tables' own rules: identifiers the database assigns, one plan per company and day,
// dates in one form, and the open amount of a payable title.

#include "erpdb_fixture.h"

#include "erpdb/schema.h"

using namespace erpdb_test;

namespace {

// Checks the rules that the database file enforces by itself, by sending plain SQL through a
// RawConnection on the fixture's file(). Rows come either from statements run on that connection
// or from build() beforehand. Results are compared as text: scalar() gives a SQL null as NULL, and
// tryExec() gives an empty string for an accepted statement, otherwise an error text in which a
// constraint name or message fragment is looked for.
class Schema : public PlantTest {};

TEST_F(Schema, APlanInsertedWithoutIdentifierGetsOneNeverHandedOutBefore)
{
    RawConnection c(file());
    // An explicit NULL here and an omitted column in the later insert both ask the database to
    // assign the identifier.
    c.exec("INSERT INTO vexal_pec__alcada_compra_diaria (id_alcada_compra_diaria, codigo_empresa, "
           "data, caixa_previsto)"
           " VALUES (NULL, 1, '2025-06-10 00:00:00', 10), (NULL, 1, '2025-06-11 00:00:00', 20)");
    EXPECT_EQ(
        c.scalar(
            "SELECT group_concat(id_alcada_compra_diaria) FROM vexal_pec__alcada_compra_diaria"),
        "1,2");
    // The highest identifier is deleted on purpose. An ordinary SQLite rowid is the current
    // maximum plus one, which would hand out 2 again; the expected 3 means used numbers are
    // remembered.
    c.exec("DELETE FROM vexal_pec__alcada_compra_diaria WHERE id_alcada_compra_diaria = 2");
    c.exec("INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data) VALUES (1, "
           "'2025-06-12 00:00:00')");
    EXPECT_EQ(c.scalar("SELECT max(id_alcada_compra_diaria) FROM vexal_pec__alcada_compra_diaria"),
              "3");
}

TEST_F(Schema, StoredDatesKeepTheirOneForm)
{
    RawConnection c(file());
    // The cases run in order on one connection and accepted rows stay. Refused rows therefore use
    // another day or title number than the accepted ones, so only the date rule can object to
    // them.
    const struct {
        const char *sql;
        const char *violated;  // empty: accepted
    } cases[] = {
        {"INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data) VALUES (1, "
         "'2025-06-10 00:00:00')",
         ""},
        {"INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data) VALUES (1, "
         "'2025-06-11 08:00:00')",
         "ck_alcada_compra_diaria_data_dia"},
        {"INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data) VALUES (1, "
         "'2025-06-11')",
         "ck_alcada_compra_diaria_data_dia"},
        {"INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data) VALUES (1, 45818.0)",
         "ck_alcada_compra_diaria_data_dia"},
        {"INSERT INTO vexal_fin__titulo_pagar VALUES (1, 1, 'D', 'C', 'FIN', '2025-06-10 10:11:12',"
         " '2025-06-10 00:00:00', 1)",
         ""},
        {"INSERT INTO vexal_fin__titulo_pagar VALUES (2, 1, 'D', 'C', 'FIN', '2025-06-10', "
         "'2025-06-10 00:00:00', 1)",
         "ck_titulo_pagar_data_emissao"},
        {"INSERT INTO vexal_fin__titulo_pagar VALUES (3, 1, 'D', 'C', 'FIN', '2025-06-10 00:00:00',"
         " '10/06/2025 00:00:00', 1)",
         "ck_titulo_pagar_data_vencimento"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.sql);
        const std::string error = c.tryExec(k.sql);
        // A refusal needs only the constraint's name somewhere in the message, while an acceptance
        // needs no error at all.
        if (*k.violated)
            EXPECT_NE(error.find(k.violated), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
    }
}

TEST_F(Schema, OpenAmountIsTheValueLessThePayments)
{
    // Title 1 leaves 100.10 - 30.05 - 20.02 = 50.03. Title 3 would come to 80 - 90 = -10 and must
    // read 0.0 instead.
    build("INSERT INTO vexal_fin__titulo_pagar VALUES"
          " (1, 1, 'D1', 'C', 'FIN', '2025-06-01 00:00:00', '2025-06-10 00:00:00', 100.10),"
          " (2, 1, 'D2', 'C', 'FIN', '2025-06-01 00:00:00', '2025-06-10 00:00:00', 50),"
          " (3, 1, 'D3', 'C', 'FIN', '2025-06-01 00:00:00', '2025-06-10 00:00:00', 80),"
          " (4, 1, 'D4', 'C', 'FIN', '2025-06-01 00:00:00', '2025-06-10 00:00:00', 0.3);"
          "INSERT INTO vexal_fin__pagamento_titulo_pagar VALUES"
          " (1, 1, '2025-06-02 00:00:00', 30.05), (2, 1, '2025-06-03 00:00:00', 20.02),"
          " (3, 2, '2025-06-02 00:00:00', 50), (4, 3, '2025-06-02 00:00:00', 90),"
          " (5, 4, '2025-06-02 00:00:00', 0.1), (6, 4, '2025-06-02 00:00:00', 0.2)");
    RawConnection c(file());
    const struct {
        const char *title;
        const char *open;
    } cases[] = {
        {"1", "50.03"},    // two payments in part
        {"2", "0.0"},      // paid in full
        {"3", "0.0"},      // paid beyond its value: nothing open, never below zero
        {"4", "0.0"},      // cents that do not add up in binary fractions
        {"99", "NULL"},    // no such title
        {"NULL", "NULL"},  // no title given
        {"'2'", "0.0"},    // a sequence given as text
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.title);
        // The title is pasted in as a literal, not bound, so that 2, '2' and NULL reach the
        // function with their own SQL types.
        EXPECT_EQ(c.scalar(std::string("SELECT vexal_fin__pkg_titulo_pagar__valor_aberto(") +
                           k.title + ")"),
                  k.open);
    }
    // Text that is no number raises an error, whereas NULL and an unknown title give NULL.
    EXPECT_NE(c.tryExec("SELECT vexal_fin__pkg_titulo_pagar__valor_aberto('x')")
                  .find("not a whole number"),
              std::string::npos);
}

TEST_F(Schema, TheFileCarriesTheSchemaVersionAndHoldsNoSessionTables)
{
    RawConnection c(file());
    // The expected numbers come from schema.h, which ties the file's header fields to the
    // constants the code is compiled with.
    EXPECT_EQ(c.scalar("PRAGMA user_version"), std::to_string(erpdb::schemaVersion));
    EXPECT_EQ(c.scalar("PRAGMA application_id"), std::to_string(erpdb::applicationId));
    EXPECT_EQ(c.scalar("SELECT count(*) FROM sqlite_schema WHERE name IN"
                       " ('vexal__vexal_session', 'vexal_fis__inconsistencia_contabilizacao')"),
              "0");
    // SQLite keeps the temp schema per connection, so finding both tables there, and neither in
    // the main schema, means their rows are private to a connection.
    EXPECT_EQ(c.scalar("SELECT count(*) FROM sqlite_temp_schema WHERE type = 'table' AND name IN"
                       " ('vexal__vexal_session', 'vexal_fis__inconsistencia_contabilizacao')"),
              "2");
}

TEST_F(Schema, TheExtensionLoadsTwiceOnOneConnection)
{
    RawConnection c(file());
    char *error = nullptr;
    // The entry point is named, so SQLite does not have to derive it from the library's file name.
    EXPECT_EQ(
        sqlite3_load_extension(c.db(), VEXAL_ERPDB_EXTENSION, "sqlite3_vexal_erpdb_init", &error),
        SQLITE_OK);
    // SQLite allocates the message when loading fails, and the caller must free it; on success the
    // pointer stays null and this does nothing.
    sqlite3_free(error);
    // The setter is called for its effect and returns NULL; the getter must then read 2, so both
    // still work on the same session state after the load.
    EXPECT_EQ(c.scalar("SELECT vexal__pkg_vexal__set_empresa(2) IS NULL AND "
                       "vexal__pkg_vexal__get_empresa() = 2"),
              "1");
}

}  // namespace
