/*
 * Fills a database with made-up but consistent business rows in one transaction, so a failure
 * leaves nothing behind. generatePlant creates the schema, lets one Generator insert the rows,
 * checks the foreign keys, commits and then counts the tables. Inside the Generator, orders lead
 * to instalments, settlements, titles, payments and conversions; the per-day plans, ceiling data
 * and running totals are derived from those rows afterwards, so the order of the steps in run()
 * matters. The steps share one seeded random generator: adding, dropping or moving a draw changes
 * the rows that come after it.
 */
#include "generator.h"

#include "bmp.h"
#include "prng.h"

#include "erpdb/password.h"
#include "erpdb/plant.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace vexal_demo {

namespace {

using erpdb::Statement;
using std::int64_t;

// Money is generated in whole cents and stored as decimals.
double money(int64_t cents) { return double(cents) / 100.0; }

// addOrder picks from these. The name also becomes the creditor on the titles of the order's
// settlement and on the titles those are converted into.
const std::vector<std::string> ranchers = {
    "Fazenda Santa Rita - José Antônio Ribeiro",
    "Fazenda Boa Vista - Maria Aparecida Lopes",
    "Fazenda São João - Carlos Eduardo Mendes",
    "Fazenda Três Irmãos - Irmãos Cardoso",
    "Fazenda Água Limpa - Antônio Carlos Freitas",
    "Fazenda Bela Vista - Sebastião Gonçalves",
    "Fazenda Esperança - Luiz Fernando Araújo",
    "Fazenda Santa Luzia - Ana Paula Moreira",
    "Fazenda Recanto - João Batista Oliveira",
    "Fazenda Paraíso - Pedro Henrique Castro",
    "Fazenda Santo Antônio - Raimundo Nonato Silva",
    "Fazenda Pôr do Sol - Márcia Regina Teixeira",
    "Fazenda Rio Claro - Agropecuária Rio Claro Ltda",
    "Fazenda Primavera - Geraldo Magela Souza",
    "Fazenda Cachoeira - Osmar Pereira Lima",
    "Fazenda Ouro Verde - Agropastoril Ouro Verde",
    "Fazenda Sertãozinho - Valdir Antunes Rocha",
    "Fazenda Capão Bonito - Eliane Campos Duarte",
    "Fazenda Jatobá - Francisco das Chagas Melo",
    "Fazenda Taquaral - Rubens Vieira Barros",
};

// Creditors of the payables that do not come from cattle orders. A manual conversion takes over
// the name of its first origin.
const std::vector<std::string> creditors = {
    "Transportadora Rodoboi Ltda",         "Distribuidora de Energia Centro-Oeste",
    "Embalagens Plásticas Sul Ltda",       "Posto Rodovia Boi Gordo",
    "Sal Mineral Nutriforte Ltda",         "Manutenção Industrial Frigotec",
    "Laboratório Veterinário Vida Animal", "Gráfica e Etiquetas Rótulo Certo",
    "Combustíveis Cerrado Ltda",           "Serviços de Limpeza Higitec",
};

const std::vector<std::string> paymentKinds = {"BOLETO", "TED", "CHEQUE", "DEPOSITO"};

// Filled by position in companyPlans, so the order of the fields must not change. As 0 means no
// logo, a black one cannot be asked for.
struct CompanyPlan {
    int64_t code;
    std::string name, tradeName, city, state;
    std::uint32_t logoColour;  // 0: no logo
};

// Formal CNPJ with its two check digits, from an eight-digit root.
std::string cnpj(int64_t root)
{
    // The root fills the first eight places from the right, so a shorter one gets leading zeros.
    int d[14];
    for (int i = 7; i >= 0; --i, root /= 10)
        d[i] = int(root % 10);
    const int branch[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        d[8 + i] = branch[i];
    const int w1[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    const int w2[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    // Each check digit is 11 minus the weighted sum modulo 11, or 0 when the remainder is below 2;
    // the second sum includes the first digit. Root 10241919 sums to 163, remainder 9, digit 2;
    // then to 187, remainder 0, digit 0, which gives 10.241.919/0001-20.
    int s = 0;
    for (int i = 0; i < 12; ++i)
        s += d[i] * w1[i];
    d[12] = s % 11 < 2 ? 0 : 11 - s % 11;
    s = 0;
    for (int i = 0; i < 13; ++i)
        s += d[i] * w2[i];
    d[13] = s % 11 < 2 ? 0 : 11 - s % 11;
    // Eighteen characters and the terminating zero.
    char out[19];
    std::snprintf(out, sizeof out, "%d%d.%d%d%d.%d%d%d/%d%d%d%d-%d%d", d[0], d[1], d[2], d[3], d[4],
                  d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13]);
    return out;
}

// Four fixed companies, and in the large set 46 more with codes 5 to 50. Codes 1 to 4 must keep
// their meaning, because addUsers and addDailyPlans test for them by number.
std::vector<CompanyPlan> companyPlans(bool large)
{
    std::vector<CompanyPlan> plans = {
        {1, "Frigorífico Vale do Rio Verde Ltda", "Vale Verde", "Rio Verde", "GO", 0x8b1a1a},
        {2, "Frigorífico Boa Esperança S.A.", "Boa Esperança", "Araguaína", "TO", 0},
        {3, "Matadouro Serra Azul Ltda", "Serra Azul", "Campo Grande", "MS", 0x1f6f3a},
        {4, "Comercial de Carnes Pampa Ltda", "Pampa", "Bagé", "RS", 0},
    };
    if (large) {
        const std::vector<std::pair<std::string, std::string>> cities = {
            {"Barretos", "SP"}, {"Cuiabá", "MT"},   {"Marabá", "PA"},       {"Redenção", "PA"},
            {"Goiânia", "GO"},  {"Dourados", "MS"}, {"Rondonópolis", "MT"}, {"Ji-Paraná", "RO"},
            {"Uberaba", "MG"},  {"Pelotas", "RS"},
        };
        for (int64_t code = 5; code <= 50; ++code) {
            // Cities repeat by the last digit of the code: 5 takes Dourados, 10 wraps round to
            // Barretos.
            const auto &city = cities[std::size_t(code) % cities.size()];
            char name[64];
            std::snprintf(name, sizeof name, "Frigorífico Unidade %02lld Ltda",
                          static_cast<long long>(code));
            plans.push_back(
                {code, name, "Unidade " + std::to_string(code), city.first, city.second, 0});
        }
    }
    return plans;
}

// What each company's day owes, in the temporary table demo_valor (company, day, purchased,
// billed; several rows a day), by the rules of the module's per-day statement with the titles'
// open amounts as of now.
constexpr char dayValuesSql[] = R"sql(
CREATE TEMP TABLE demo_aberto (seq INTEGER PRIMARY KEY, valor REAL NOT NULL);
INSERT INTO demo_aberto
SELECT t.sequencial_titulo_pagar,
       max(0, round(t.valor * 100) - coalesce((SELECT sum(round(p.valor * 100))
                                                  FROM vexal_fin__pagamento_titulo_pagar p
                                                 WHERE p.sequencial_titulo_pagar = t.sequencial_titulo_pagar), 0)) / 100.0
  FROM vexal_fin__titulo_pagar t;

CREATE TEMP TABLE demo_valor (codigo_empresa INTEGER, dia TEXT, comprado REAL, faturado REAL);
INSERT INTO demo_valor
SELECT o.codigo_empresa, substr(p.data, 1, 10),
       sum(CASE WHEN coalesce(p.valor_parcela, 0) = 0 THEN o.valor_total * p.porcentagem / 100
                ELSE p.valor_parcela END), 0
  FROM vexal_pec__forma_pagamento_ordem_compra p
  JOIN vexal_pec__ordem_compra_gado o ON o.id_ordem_compra_gado = p.id_ordem_compra_gado
 WHERE o.situacao NOT IN ('PE', 'CA')
   AND coalesce(p.valor_parcela, 0) > 0
   AND NOT EXISTS (SELECT 1 FROM vexal_pec__acerto ac
                    WHERE ac.id_ordem_compra_gado = o.id_ordem_compra_gado AND ac.encerrado = 1)
 GROUP BY 1, 2;
INSERT INTO demo_valor
SELECT o.codigo_empresa, substr(t.data_vencimento, 1, 10), 0, sum(ab.valor)
  FROM vexal_pec__acerto_forma_pagamento a
  JOIN vexal_pec__acerto ac ON ac.id_acerto = a.id_acerto
  JOIN vexal_pec__ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado
  JOIN vexal_fin__titulo_pagar t ON t.sequencial_titulo_pagar = a.sequencial_titulo_pagar
  JOIN demo_aberto ab ON ab.seq = t.sequencial_titulo_pagar
 WHERE a.situacao_pagamento = 'C' AND ac.encerrado = 1
 GROUP BY 1, 2;
INSERT INTO demo_valor
SELECT e, dia, 0, sum(valor)
  FROM (SELECT DISTINCT o.codigo_empresa e, substr(t.data_vencimento, 1, 10) dia,
                        i.sequencial_titulo_destino, ab.valor
          FROM vexal_pec__acerto_forma_pagamento a
          JOIN vexal_pec__acerto ac ON ac.id_acerto = a.id_acerto
          JOIN vexal_pec__ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado
          JOIN vexal_fin__conversao_titulo_pagar c ON c.id_acerto = a.id_acerto
          JOIN vexal_fin__item_conversao_pagar i ON i.sequencial_conversao = c.sequencial_conversao
          JOIN vexal_fin__titulo_pagar t ON t.sequencial_titulo_pagar = i.sequencial_titulo_origem
          JOIN demo_aberto ab ON ab.seq = i.sequencial_titulo_destino
         WHERE a.situacao_pagamento = 'C' AND ac.encerrado = 1)
 GROUP BY 1, 2;
INSERT INTO demo_valor
SELECT e, dia, 0, sum(valor)
  FROM (SELECT DISTINCT c.codigo_empresa e, substr(t.data_vencimento, 1, 10) dia, t.sequencial_titulo_pagar, ab.valor
          FROM vexal_fin__conversao_titulo_pagar c
          JOIN vexal_fin__item_conversao_pagar i ON i.sequencial_conversao = c.sequencial_conversao
          JOIN vexal_fin__titulo_pagar t ON t.sequencial_titulo_pagar = i.sequencial_titulo_destino
          JOIN demo_aberto ab ON ab.seq = t.sequencial_titulo_pagar
         WHERE c.id_acerto IS NULL)
 GROUP BY 1, 2;
CREATE INDEX temp.demo_valor_ix ON demo_valor (codigo_empresa, dia);
)sql";

// Holds the state of one generation: the insert statements, the next free ids, the random
// generator and what later steps need to remember about earlier rows. It is built once the schema
// exists, since its statements insert into those tables, and it does not open or close the
// transaction itself.
class Generator {
public:
    Generator(sqlite3 *db, const Options &o, Result &result)
        : m_db(db), m_result(result), m_o(o), m_rng(o.seed),
          m_order(db,
                  "INSERT INTO vexal_pec__ordem_compra_gado (id_ordem_compra_gado, codigo_empresa,"
                  " numero_ordem, data_ordem, nome_pecuarista, quantidade_cabecas, situacao, "
                  "valor_total)"
                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
          m_instalment(
              db, "INSERT INTO vexal_pec__forma_pagamento_ordem_compra (id_forma_pagamento_ordem,"
                  " id_ordem_compra_gado, parcela, data, valor_parcela, porcentagem)"
                  " VALUES (?, ?, ?, ?, ?, ?)"),
          m_settlement(
              db, "INSERT INTO vexal_pec__acerto (id_acerto, id_ordem_compra_gado, data_acerto,"
                  " encerrado, valor_acerto) VALUES (?, ?, ?, ?, ?)"),
          m_form(
              db,
              "INSERT INTO vexal_pec__acerto_forma_pagamento (id_acerto_forma_pagamento, id_acerto,"
              " situacao_pagamento, forma, valor, sequencial_titulo_pagar) VALUES (?, ?, ?, ?, ?, "
              "?)"),
          m_title(db,
                  "INSERT INTO vexal_fin__titulo_pagar (sequencial_titulo_pagar, codigo_empresa,"
                  " numero_documento, nome_credor, origem, data_emissao, data_vencimento, valor)"
                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
          m_payment(db, "INSERT INTO vexal_fin__pagamento_titulo_pagar (sequencial_pagamento,"
                        " sequencial_titulo_pagar, data_pagamento, valor) VALUES (?, ?, ?, ?)"),
          m_conversion(
              db, "INSERT INTO vexal_fin__conversao_titulo_pagar (sequencial_conversao,"
                  " codigo_empresa, id_acerto, data_conversao, observacao) VALUES (?, ?, ?, ?, ?)"),
          m_item(db, "INSERT INTO vexal_fin__item_conversao_pagar (sequencial_item_conversao,"
                     " sequencial_conversao, sequencial_titulo_origem, sequencial_titulo_destino)"
                     " VALUES (?, ?, ?, ?)")
    {}

    // Runs the steps in the order of their dependencies: companies and users, then orders with all
    // that follows from them, other payables, manual conversions that consume those payables, and
    // last the tables computed from the rows.
    void run()
    {
        m_phaseStart = std::chrono::steady_clock::now();
        const auto companies = companyPlans(m_o.large);
        addCompanies(companies);
        addUsers(companies);

        const int today = m_o.today;
        // The large set covers about ten years, the small one two months. Both loops run to five
        // days after today, so that some orders have a date still to come; situationFor handles
        // their negative age.
        const int first = m_o.large ? today - 3652 : today - 60;
        for (const auto &c : companies) {
            for (int day = first; day <= today + 5; ++day) {
                const int orders = int(m_rng.between(0, m_o.large ? 4 : 2));
                for (int k = 0; k < orders; ++k)
                    addOrder(c.code, day);
            }
        }

        const int64_t manualPerCompany = m_o.large ? 200 : 4;
        if (m_o.large) {
            // A million payables: what the purchases did not make is other business.
            const int64_t wanted =
                1000000 - (m_nextTitle - 1) - manualPerCompany * int64_t(companies.size());
            for (int64_t k = 0; k < wanted; ++k)
                addOtherPayable(companies[std::size_t(k) % companies.size()].code,
                                int(m_rng.between(first, today)));
        } else {
            for (const auto &c : companies)
                for (int k = 0; k < 25; ++k)
                    addOtherPayable(c.code, int(m_rng.between(first, today)));
        }
        // Must follow the other payables: the conversions take their origins from the open titles
        // that addOtherPayable collected in m_openOther.
        for (const auto &c : companies)
            for (int64_t k = 0; k < manualPerCompany; ++k)
                addManualConversion(c.code);

        phase("rows");
        // Indexes come after the bulk of the inserts, which then need not maintain them row by
        // row, and before the per-day queries, which join and filter these tables.
        erpdb::createIndexes(m_db);
        phase("indexes");
        addDailyPlans(companies, m_o.large ? first : today - 5);
        phase("daily plans");
        // Reads the plans made just before, both for the warning level and to find each company's
        // latest planned days.
        addCeiling(companies);
        phase("ceiling");
        // Comes last because addCeiling still adds orders with instalments, and the totals have to
        // include them.
        fillDayTotals();
        phase("running totals");
    }

private:
    // Stores the time since the previous call under the given name and restarts the clock. A name
    // therefore belongs to the work before the call: "rows" covers everything from the companies
    // to the manual conversions.
    void phase(const char *name)
    {
        const auto now = std::chrono::steady_clock::now();
        m_result.seconds.emplace_back(name,
                                      std::chrono::duration<double>(now - m_phaseStart).count());
        m_phaseStart = now;
    }

    void addCompanies(const std::vector<CompanyPlan> &companies)
    {
        for (const auto &c : companies) {
            erpdb::Company row;
            row.code = c.code;
            row.name = c.name;
            row.tradeName = c.tradeName;
            // Gives each company its own root with eight digits: code 1 yields 10241919 and code
            // 50 yields 10629950.
            row.cnpj = cnpj(10234000 + c.code * 7919);
            row.city = c.city;
            row.state = c.state;
            if (c.logoColour != 0)
                row.logo = logoBitmap(120, 48, c.logoColour);
            erpdb::addCompany(m_db, row);
        }
    }

    // Salts come from the system's random source: a seed anyone can read must not fix them.
    // The seeded generator still moves on as it did, so the seed gives the same other rows.
    QByteArray salt()
    {
        m_rng.next();
        m_rng.next();
        return erpdb::newSalt();
    }

    // Links the users to overlapping sets of companies, so that one company is seen with different
    // rights. In the small set the buyer has 1 and 2, finance 1 and 3, the auditor 2 and 4; in the
    // large one the buyer has 1 to 25, finance the odd codes and the auditor the even ones.
    void addUsers(const std::vector<CompanyPlan> &companies)
    {
        std::vector<int64_t> all, buyer, finance, auditor;
        for (const auto &c : companies) {
            all.push_back(c.code);
            if (m_o.large ? c.code <= 25 : c.code <= 2)
                buyer.push_back(c.code);
            if (m_o.large ? c.code % 2 == 1 : c.code == 1 || c.code == 3)
                finance.push_back(c.code);
            if (m_o.large ? c.code % 2 == 0 : c.code == 2 || c.code == 4)
                auditor.push_back(c.code);
        }
        // One user per kind of permission: full rights, no delete, no insert, no update, and
        // one who has left the company.
        const std::vector<erpdb::User> users = {
            {"GERENTE", "Gerente de Compras de Gado", false, false, false, true, 1, all},
            {"COMPRADOR", "Comprador de Gado", false, false, true, true, 1, buyer},
            {"FINANCEIRO", "Analista Financeiro", true, false, false, true, 3, finance},
            {"AUDITOR", "Auditor Interno", false, true, false, true, 2, auditor},
            {"DESLIGADO", "Ex-funcionário", false, false, false, false, 1, {1}},
        };
        // The users share one password from the options. A separate salt for each call still gives
        // them different hashes.
        const QByteArray password = QByteArray::fromStdString(m_o.userPassword);
        for (const auto &u : users)
            erpdb::addUser(m_db, u, erpdb::hashPassword(password, salt(), m_o.kdfIterations));
        // The database role has a password option of its own, hashed with the same iteration count
        // as the users' passwords.
        erpdb::addRole(m_db, "VEXAL_USER",
                       erpdb::hashPassword(QByteArray::fromStdString(m_o.rolePassword), salt(),
                                           m_o.kdfIterations));
    }

    // Draws an order's situation by its age in days, from one number between 1 and 100. A draw of
    // 60 gives "LI" for a future order, "RE" for one ten days old and "AC" for one a month old.
    // Future orders get neither "AC" nor "RE", so addOrder makes no settlement for them.
    std::string situationFor(int age)
    {
        const int r = int(m_rng.between(1, 100));
        if (age < 0)
            return r <= 50 ? "PE" : r <= 90 ? "LI" : "CA";
        if (age <= 20)
            return r <= 15 ? "PE" : r <= 45 ? "LI" : r <= 70 ? "RE" : r <= 90 ? "AC" : "CA";
        return r <= 75 ? "AC" : r <= 85 ? "RE" : r <= 95 ? "CA" : "LI";
    }

    // Inserts one order with its instalments and, depending on the situation drawn, its
    // settlement. The order row goes in first because the other rows refer to its id.
    void addOrder(int64_t company, int day)
    {
        const int64_t id = m_nextOrder++;
        const int64_t heads = m_rng.between(12, 180);
        // Heads times a whole price per head, turned into cents: 40 heads at 3000 make 12000000
        // cents, stored as 120000.00.
        const int64_t total = heads * m_rng.between(2800, 4600) * 100;
        const std::string situation = situationFor(m_o.today - day);
        const std::string rancher = m_rng.pick(ranchers);
        m_order.bind(1, id)
            .bind(2, company)
            .bind(3, ++m_orderNumber[company])
            .bind(4, isoDate(day, int(m_rng.between(7, 17)), int(m_rng.between(0, 59))))
            .bind(5, rancher)
            .bind(6, heads)
            .bind(7, situation)
            .bind(8, money(total));
        m_order.run();
        addInstalments(id, day, total);

        // "AC" orders get a closed settlement and 70 percent of the "RE" orders one that is still
        // open.
        if (situation == "AC" || (situation == "RE" && m_rng.percent(70))) {
            const bool closed = situation == "AC";
            // Two to ten days after the order, but not later than today. An order from three days
            // ago that draws 10 is settled today.
            const int settled = std::min(m_o.today, day + int(m_rng.between(2, 10)));
            addSettlement(company, id, settled, closed, total, rancher);
        }
    }

    // Valued instalments, instalments given only as a percentage of the order, and now and
    // then one of zero.
    void addInstalments(int64_t order, int day, int64_t total)
    {
        const int n = int(m_rng.between(1, 4));
        const int kind =
            int(m_rng.between(1, 100));  // <= 55 valued, <= 85 percentage, else one zero
        // Zero matches no instalment number, as k starts at 1; only a kind above 85 puts a zero
        // instalment somewhere among the n.
        const int zeroAt = kind > 85 ? int(m_rng.between(1, n)) : 0;
        int64_t left = total;
        for (int k = 1; k <= n; ++k) {
            // The last part takes what the divisions left over, so the parts add up to the total
            // exactly: 10000000 cents in three make 3333333, 3333333 and 3333334.
            const int64_t part = k == n ? left : total / n;
            left -= part;
            // Worked out in hundredths of a percent and cut, not rounded: 3333333 of 10000000
            // gives 3333, which is 33.33.
            const double pct = double(part * 10000 / total) / 100.0;
            m_instalment.bind(1, m_nextInstalment++).bind(2, order).bind(3, k);
            // Instalment k falls in the k-th week after the order, 7 to 13 days for the first and
            // 14 to 20 for the second, so due dates rise with the number.
            m_instalment.bind(4, isoDate(day + 7 * k + int(m_rng.between(0, 6))));
            // Every branch sets both value and percentage, so no row relies on what the previous
            // one left bound. The share of a zero instalment has already been taken off what is
            // left and is not spread over the others.
            if (k == zeroAt) {
                m_instalment.bind(5, 0.0).bind(6, 0.0);
            } else if (kind <= 55) {
                m_instalment.bind(5, money(part)).bind(6, pct);
            } else if (kind <= 85) {
                // A missing value is written both as NULL and as 0, so the data has the two forms
                // that readers must treat alike.
                if (m_rng.percent(50))
                    m_instalment.bindNull(5);
                else
                    m_instalment.bind(5, 0.0);
                m_instalment.bind(6, pct);
            } else {
                m_instalment.bind(5, money(part)).bindNull(6);
            }
            m_instalment.run();
        }
    }

    // Inserts a settlement and splits its amount into one to three payment forms, most of them
    // with a title of their own. The order of the inserts follows the references: settlement,
    // title with its payments, a possible conversion, then the form that names the title.
    void addSettlement(int64_t company, int64_t order, int day, bool closed, int64_t orderTotal,
                       const std::string &rancher)
    {
        const int64_t id = m_nextSettlement++;
        // The settled amount differs from the ordered one by up to three percent either way:
        // 12000000 cents with a draw of 985 become 11820000.
        const int64_t total = orderTotal / 1000 * int64_t(m_rng.between(970, 1030));
        m_settlement.bind(1, id)
            .bind(2, order)
            .bind(3, isoDate(day))
            .bind(4, int(closed))
            .bind(5, money(total));
        m_settlement.run();

        const int n = int(m_rng.between(1, 3));
        int64_t left = total;
        for (int k = 1; k <= n; ++k) {
            const int64_t part = k == n ? left : total / n;
            left -= part;
            const int r = int(m_rng.between(1, 100));
            // A closed settlement has mostly "C" forms, with a tenth each of "P" and "E"; an open
            // one has mostly "P". dayValuesSql bills only "C" forms of closed settlements.
            const char *situation = closed ? (r <= 80   ? "C"
                                              : r <= 90 ? "P"
                                                        : "E")
                                           : (r <= 70 ? "P" : "C");
            std::optional<int64_t> title;
            // An "E" form gets no title, so its title stays empty when the form is bound below.
            if (situation[0] != 'E') {
                const int due = day + int(m_rng.between(0, 40));
                title = addTitle(company, "AC" + std::to_string(id) + "/" + std::to_string(k),
                                 rancher, "PEC", day, due, part);
                const int64_t open = payHistory(*title, day, due, part);
                // Only a title that dayValuesSql would bill and that still has something open can
                // be converted. The 6 percent draw stands last, so it uses up a random number only
                // when the other conditions hold.
                if (closed && situation[0] == 'C' && open > 0 && m_rng.percent(6))
                    convertAutomatically(company, id, *title, day, due, open, rancher);
            }
            m_form.bind(1, m_nextForm++)
                .bind(2, id)
                .bind(3, situation)
                .bind(4, m_rng.pick(paymentKinds));
            m_form.bind(5, money(part)).bind(6, title);
            m_form.run();
        }
    }

    // Every title is inserted here, so m_nextTitle also serves run() as the count of titles.
    // Callers need the returned id for payments, conversion items and forms.
    int64_t addTitle(int64_t company, const std::string &document, const std::string &creditor,
                     const char *origin, int issued, int due, int64_t cents)
    {
        const int64_t seq = m_nextTitle++;
        m_title.bind(1, seq)
            .bind(2, company)
            .bind(3, document)
            .bind(4, creditor)
            .bind(5, origin)
            .bind(6, isoDate(issued))
            .bind(7, isoDate(due))
            .bind(8, money(cents));
        m_title.run();
        return seq;
    }

    // Only adds the payment row. What stays open is worked out by the caller, and again by
    // dayValuesSql as the title's value less its payments, so callers must not pay more than is
    // open.
    void pay(int64_t title, int day, int64_t cents)
    {
        m_payment.bind(1, m_nextPayment++)
            .bind(2, title)
            .bind(3, isoDate(day))
            .bind(4, money(cents));
        m_payment.run();
    }

    // Past titles are mostly paid, a few in part or not at all; coming ones sometimes in
    // part. Returns what stays open.
    int64_t payHistory(int64_t title, int issued, int due, int64_t cents)
    {
        const int today = m_o.today;
        const int r = int(m_rng.between(1, 100));
        // Of the titles due before today, 85 percent are paid in full, 10 percent in part and 5
        // percent not at all. A part payment of 30 percent on 100000 cents pays 30000 and returns
        // 70000. A title due today counts as a coming one.
        if (due < today) {
            if (r <= 85) {
                pay(title, due, cents);
                return 0;
            }
            if (r <= 95) {
                const int64_t part = cents * m_rng.between(20, 80) / 100;
                pay(title, due, part);
                return cents - part;
            }
            return cents;
        }
        // The payment day is drawn between issue and today, so the issue date must not lie after
        // today or the range would be reversed.
        if (r <= 20 && issued <= today) {
            const int64_t part = cents * m_rng.between(10, 50) / 100;
            pay(title, int(m_rng.between(issued, today)), part);
            return cents - part;
        }
        return cents;
    }

    // A settlement's title replaced by one or two later ones; the conversion pays the origin.
    void convertAutomatically(int64_t company, int64_t settlement, int64_t origin, int issued,
                              int due, int64_t open, const std::string &rancher)
    {
        // One to five days before the old due date, but neither before the title was issued nor
        // after today. Issued on day 100 and due on 103, a draw of 5 gives 98 and is raised to
        // 100.
        const int day = std::min(m_o.today, std::max(issued, due - int(m_rng.between(1, 5))));
        const int64_t conversion = m_nextConversion++;
        m_conversion.bind(1, conversion).bind(2, company).bind(3, settlement).bind(4, isoDate(day));
        m_conversion.bind(5, "Prorrogação do acerto " + std::to_string(settlement));
        m_conversion.run();
        // Clears exactly what was open on the origin. Without this payment the debt would count
        // twice, once on the origin and once on the new titles.
        pay(origin, day, open);
        const int n = int(m_rng.between(1, 2));
        int64_t left = open;
        for (int k = 1; k <= n; ++k) {
            // The last new title takes the remainder, so together they carry the whole open
            // amount. Each falls due 7 to 30 days after the origin did and has a payment history
            // of its own.
            const int64_t part = k == n ? left : open / n;
            left -= part;
            const int newDue = due + int(m_rng.between(7, 30));
            const int64_t dest =
                addTitle(company, "CV" + std::to_string(conversion) + "/" + std::to_string(k),
                         rancher, "CNV", day, newDue, part);
            payHistory(dest, day, newDue, part);
            // One item per new title, all naming the same origin. dayValuesSql finds these items
            // through the settlement, which may have several "C" forms, and uses DISTINCT so that
            // each new title counts once.
            m_item.bind(1, m_nextItem++).bind(2, conversion).bind(3, origin).bind(4, dest);
            m_item.run();
        }
    }

    // Makes one payable with no order behind it, worth 800.00 to 95000.99 and due 10 to 45 days
    // after its issue. If its payment history leaves something open, it is remembered as a
    // possible origin for addManualConversion.
    void addOtherPayable(int64_t company, int issued)
    {
        const int due = issued + int(m_rng.between(10, 45));
        const int64_t cents = m_rng.between(800, 95000) * 100 + m_rng.between(0, 99);
        const std::string creditor = m_rng.pick(creditors);
        const int64_t seq = addTitle(company, "NF" + std::to_string(m_rng.between(1000, 999999)),
                                     creditor, "FIN", issued, due, cents);
        const int64_t open = payHistory(seq, issued, due, cents);
        if (open > 0)
            m_openOther[company].push_back({seq, issued, open, creditor});
    }

    // Open payables of other business renegotiated by hand into one title (no settlement).
    void addManualConversion(int64_t company)
    {
        auto &open = m_openOther[company];
        // With no open payable left for the company, no conversion and no title are made, and the
        // company's first renegotiation is not used up.
        if (open.empty())
            return;
        const int today = m_o.today;
        // A company's first renegotiation gathers several titles into one that falls due on
        // one of the last days, which the daily plans cover.
        const bool gathered = m_manualConversions[company]++ == 0;
        std::vector<OpenTitle> origins;
        // Three origins for the first renegotiation, otherwise one or two, but not more than the
        // company still has open.
        const int n =
            int(std::min<std::int64_t>(gathered ? 3 : m_rng.between(1, 2), int64_t(open.size())));
        for (int k = 0; k < n; ++k) {
            const std::size_t at = std::size_t(m_rng.between(0, int64_t(open.size()) - 1));
            // Copied before it is erased from the list. Removing it keeps a title from being
            // renegotiated twice, as it is paid off below.
            origins.push_back(open[at]);
            open.erase(open.begin() + std::ptrdiff_t(at));
        }
        // The latest issue date among the origins is the earliest day for the conversion, so none
        // is converted before it exists. The open amounts add up to the new title: 30000, 45000
        // and 25000 cents make one of 100000.
        int issued = 0;
        int64_t total = 0;
        for (const auto &o : origins) {
            issued = std::max(issued, o.issued);
            total += o.open;
        }
        const int day = std::min(today, issued + int(m_rng.between(0, 5)));
        const int64_t conversion = m_nextConversion++;
        // The empty settlement marks a conversion made by hand. dayValuesSql selects these by that
        // NULL and bills the new title on its own due date.
        m_conversion.bind(1, conversion).bind(2, company).bindNull(3).bind(4, isoDate(day));
        m_conversion.bind(5, "Renegociação com " + origins.front().creditor);
        m_conversion.run();
        // Not before the day of the conversion. The small set keeps the date within 5 days before
        // and 25 days after today, the large one counts from the conversion day.
        int due = std::max(day, m_o.large ? day + int(m_rng.between(5, 40))
                                          : today + int(m_rng.between(-5, 25)));
        if (gathered)
            due = std::max(day, today - int(m_rng.between(0, 4)));
        const int64_t dest = addTitle(company, "RN" + std::to_string(conversion),
                                      origins.front().creditor, "CNV", day, due, total);
        payHistory(dest, day, due, total);
        for (const auto &o : origins) {
            // Pays off each origin, so that its debt now stands only on the new title, and links
            // the two.
            pay(o.seq, day, o.open);
            m_item.bind(1, m_nextItem++).bind(2, conversion).bind(3, o.seq).bind(4, dest);
            m_item.run();
        }
    }

    // Plans per company and working day, with the purchased and billed values as the screen
    // would have taken them on the day they were made (open amounts as of now).
    void addDailyPlans(const std::vector<CompanyPlan> &companies, int first)
    {
        // Builds the temporary tables with each company's amounts per day. They are dropped at the
        // end of this method because fillDayTotals runs the same script again, and its CREATE
        // statements fail on tables that already exist.
        erpdb::exec(m_db, dayValuesSql);
        Statement values(
            m_db,
            "SELECT round(coalesce(sum(comprado), 0), 2), round(coalesce(sum(faturado), 0), 2)"
            "  FROM demo_valor WHERE codigo_empresa = ? AND dia = ?");
        Statement plan(
            m_db,
            "INSERT INTO vexal_pec__alcada_compra_diaria (id_alcada_compra_diaria, codigo_empresa,"
            " data, caixa_previsto, valor_comprado, valor_faturado, caixa_disponivel)"
            " VALUES (NULL, ?, ?, ?, ?, ?, ?)");
        for (const auto &c : companies) {
            // addCeiling has to cope with this company having no plan at all.
            if (!m_o.large && c.code == 4)
                continue;  // a company without plans
            const int last = m_o.large ? m_o.today : m_o.today + (c.code == 1 ? 2 : 0);
            for (int day = first; day <= last; ++day) {
                // In the large set Saturdays and Sundays get no plan; the small set plans each day
                // of its short range.
                if (m_o.large && weekday(day) >= 5)
                    continue;
                const std::string date = isoDate(day);
                values.bind(1, c.code).bind(2, date.substr(0, 10));
                // An aggregate without GROUP BY gives exactly one row, with zeros from coalesce
                // when the day has no amounts, so the result of the step needs no test.
                values.step();
                // Adding a half before the cut rounds to the nearest cent: 19.99 * 100 can come
                // out just below 1999 and would otherwise become 1998. This holds because the
                // amounts are not negative.
                const int64_t bought = int64_t(values.doubleAt(0) * 100 + 0.5);
                const int64_t billed = int64_t(values.doubleAt(1) * 100 + 0.5);
                values.reset();
                const int64_t due = bought + billed;
                // The amount due plus 10 to 60 percent and a reserve, cut to whole thousands. With
                // 12345678 cents due, 120 percent and a reserve draw of 30, 17814813 is cut to
                // 17800000, or 178000.00. The reserve is at least ten thousand, so the plan
                // exceeds the amount due and a day without any still gets one.
                const int64_t planned =
                    (due * m_rng.between(110, 160) / 100 + m_rng.between(10, 80) * 100000) /
                    100000 * 100000;
                plan.bind(1, c.code).bind(2, date).bind(3, money(planned)).bind(4, money(bought));
                plan.bind(5, money(billed)).bind(6, money(planned - due));
                plan.run();
            }
        }
        erpdb::exec(m_db, "DROP TABLE temp.demo_valor; DROP TABLE temp.demo_aberto;");
    }

    // The running totals the database's triggers keep from here on, for the rows so far: one
    // set-based statement.
    void fillDayTotals()
    {
        // Computed afresh instead of kept from addDailyPlans, since addCeiling has added orders in
        // between.
        erpdb::exec(m_db, dayValuesSql);
        // Empties the totals first, so that the insert writes the only row for each company and
        // day. Days without amounts get no row.
        erpdb::exec(m_db, R"sql(
DELETE FROM vexal_pec__alcada_total_dia;
INSERT INTO vexal_pec__alcada_total_dia (codigo_empresa, data, valor_comprado, valor_faturado)
SELECT codigo_empresa, dia || ' 00:00:00', round(sum(comprado), 2), round(sum(faturado), 2)
  FROM demo_valor GROUP BY codigo_empresa, dia;
DROP TABLE temp.demo_valor; DROP TABLE temp.demo_aberto;
)sql");
    }

    // The ceiling as the database would have kept it: companies in each mode, a warn-mode day
    // an order took past its plan (and the warning), an authorised excess on a block-mode
    // day, and the history of a few plans. Amounts stay in SQL, in whole cents.
    void addCeiling(const std::vector<CompanyPlan> &companies)
    {
        static const char *const modes[] = {"DESLIGADO", "BLOQUEIO", "AVISO"};
        // The companies that keep the ceiling are warned below a tenth of a usual day's plan.
        Statement mode(m_db, "INSERT INTO vexal_pec__alcada_teto_empresa (codigo_empresa, modo,"
                             " nivel_aviso) VALUES (?1, ?2, CASE WHEN ?2 = 'DESLIGADO' THEN NULL"
                             " ELSE (SELECT round(avg(caixa_previsto) / 10, 2)"
                             " FROM vexal_pec__alcada_compra_diaria WHERE codigo_empresa = ?1) END)");
        std::vector<int64_t> warn, block;
        for (const auto &c : companies) {
            // The remainder picks the mode, so companies 2, 5 and 8 warn while 1, 4 and 7 block.
            // At most three of each get example rows below.
            const int kind = int(c.code % 3);
            // The level is read from the plans already stored. A company without plans has no
            // average, so its level is NULL.
            mode.bind(1, c.code).bind(2, modes[kind]).run();
            if (kind == 2 && warn.size() < 3)
                warn.push_back(c.code);
            if (kind == 1 && block.size() < 3)
                block.push_back(c.code);
        }
        // The names must match those in addUsers, whose rows exist by now.
        erpdb::exec(m_db, "UPDATE vexal__usuario SET autoriza_excesso = 1, recalcula_alcada = 1"
                          " WHERE nome_usuario IN ('GERENTE', 'FINANCEIRO')");

        // The company's latest planned day, its plan and what was still free, in cents.
        Statement lastPlan(m_db,
                           "SELECT data, CAST(round(coalesce(caixa_previsto, 0) * 100) AS INTEGER),"
                           "       CAST(round(coalesce(caixa_disponivel, 0) * 100) AS INTEGER)"
                           "  FROM vexal_pec__alcada_compra_diaria WHERE codigo_empresa = ?"
                           " ORDER BY data DESC LIMIT 1");
        // The cents are divided by 100.0 and not by 100, as SQLite divides two integers without a
        // fraction.
        Statement instalmentCents(
            m_db, "INSERT INTO vexal_pec__forma_pagamento_ordem_compra (id_forma_pagamento_ordem,"
                  " id_ordem_compra_gado, parcela, data, valor_parcela, porcentagem)"
                  " VALUES (?, ?, 1, ?, round(? / 100.0, 2), NULL)");
        // "LI" is a situation that dayValuesSql counts as purchased, and these orders get no
        // settlement, so their instalment stays in the day's total.
        Statement orderCents(
            m_db, "INSERT INTO vexal_pec__ordem_compra_gado (id_ordem_compra_gado, codigo_empresa,"
                  " numero_ordem, data_ordem, nome_pecuarista, quantidade_cabecas, situacao,"
                  " valor_total) VALUES (?, ?, ?, ?, 'Fazenda Boa Vista', 40, 'LI',"
                  " round(? / 100.0, 2))");
        Statement warning(
            m_db, "INSERT INTO vexal_pec__alcada_aviso_teto (codigo_empresa, data, caixa_previsto,"
                  " valor_comprometido, valor_excedido, usuario, momento) VALUES (?, ?,"
                  " round(? / 100.0, 2), round(? / 100.0, 2), round(? / 100.0, 2), 'COMPRADOR',"
                  " ?)");
        // Then finance took the day's snapshot again: what the order took shows in the plan.
        Statement recalculated(
            m_db,
            "INSERT INTO vexal_pec__alcada_historico (id_alcada_compra_diaria, codigo_empresa,"
            " data, operacao, caixa_previsto_anterior, caixa_previsto, valor_comprado_anterior,"
            " valor_comprado, valor_faturado_anterior, valor_faturado, caixa_disponivel_anterior,"
            " caixa_disponivel, motivo, usuario, momento)"
            " SELECT id_alcada_compra_diaria, codigo_empresa, data, 'U', caixa_previsto,"
            "        caixa_previsto, valor_comprado, round(valor_comprado + ?3 / 100.0, 2),"
            "        valor_faturado, valor_faturado, caixa_disponivel,"
            "        round(caixa_disponivel - ?3 / 100.0, 2), 'Recálculo', 'FINANCEIRO', ?4"
            "   FROM vexal_pec__alcada_compra_diaria WHERE codigo_empresa = ?1 AND data = ?2");
        Statement retake(m_db, "UPDATE vexal_pec__alcada_compra_diaria"
                               "   SET valor_comprado = round(valor_comprado + ?3 / 100.0, 2),"
                               "       caixa_disponivel = round(caixa_disponivel - ?3 / 100.0, 2)"
                               " WHERE codigo_empresa = ?1 AND data = ?2");
        for (const int64_t company : warn) {
            lastPlan.bind(1, company);
            // A company without plans is skipped, after a reset that lets the statement be bound
            // again for the next one.
            if (!lastPlan.step()) {
                lastPlan.reset();
                continue;
            }
            const std::string day = lastPlan.textAt(0);
            const int64_t planned = lastPlan.intAt(1), free = lastPlan.intAt(2);
            lastPlan.reset();
            const int64_t over = m_rng.between(5, 40) * 100000;
            // Uses up what the day still has free and goes beyond it by 5000.00 to 40000.00. With
            // 5454322 cents free and 1000000 over, the order is worth 6454322, and a plan of
            // 178000.00 ends up with 188000.00 committed.
            const int64_t value = std::max<int64_t>(free, 0) + over;
            const int64_t order = m_nextOrder++;
            // Turns the stored date back into a day number, so that the order, its warning and the
            // recalculation can be dated three days earlier, at 10:15, 10:16 and 11:00.
            const int dayNumber = [&] {
                int d = 0;
                parseDay(day.substr(0, 10), d);
                return d;
            }();
            orderCents.bind(1, order).bind(2, company).bind(3, ++m_orderNumber[company]);
            orderCents.bind(4, isoDate(dayNumber - 3, 10, 15)).bind(5, value).run();
            // The single instalment falls due on the planned day itself. That due date, not the
            // date of the order, makes it count against this plan.
            instalmentCents.bind(1, m_nextInstalment++).bind(2, order).bind(3, day);
            instalmentCents.bind(4, value).run();
            warning.bind(1, company).bind(2, day).bind(3, planned).bind(4, planned + over);
            warning.bind(5, over).bind(6, isoDate(dayNumber - 3, 10, 16)).run();
            // Must run before the plan is updated: the statement copies the stored figures as the
            // previous ones and works out the new ones from them.
            recalculated.bind(1, company).bind(2, day).bind(3, value);
            recalculated.bind(4, isoDate(dayNumber - 3, 11, 0)).run();
            // Brings the plan in line with the new order. With the figures above, the free amount
            // goes from 54543.22 to -10000.00.
            retake.bind(1, company).bind(2, day).bind(3, value).run();
        }

        Statement excess(
            m_db, "INSERT INTO vexal_pec__alcada_excesso_autorizado (codigo_empresa, data, valor,"
                  " motivo, usuario, momento) VALUES (?, ?, round(? / 100.0, 2),"
                  " 'Lote extra de boi gordo aprovado pela diretoria', 'GERENTE', ?)");
        // Each plan of the block-mode companies' latest days: its insert, and for the latest
        // one a raise with its reason.
        Statement history(
            m_db,
            "INSERT INTO vexal_pec__alcada_historico (id_alcada_compra_diaria, codigo_empresa,"
            " data, operacao, caixa_previsto_anterior, caixa_previsto, valor_comprado_anterior,"
            " valor_comprado, valor_faturado_anterior, valor_faturado, caixa_disponivel_anterior,"
            " caixa_disponivel, motivo, usuario, momento)"
            " SELECT id_alcada_compra_diaria, codigo_empresa, data, 'I', NULL,"
            "        caixa_previsto - 1000.00 * ?3, NULL, valor_comprado, NULL, valor_faturado,"
            "        NULL, caixa_disponivel - 1000.00 * ?3, NULL, 'FINANCEIRO',"
            "        datetime(data, '-2 days', '+9 hours')"
            "   FROM vexal_pec__alcada_compra_diaria WHERE codigo_empresa = ?1 AND data = ?2"
            " UNION ALL"
            " SELECT id_alcada_compra_diaria, codigo_empresa, data, 'U',"
            "        caixa_previsto - 1000.00 * ?3, caixa_previsto, valor_comprado, valor_comprado,"
            "        valor_faturado, valor_faturado, caixa_disponivel - 1000.00 * ?3,"
            "        caixa_disponivel, 'Reforço de caixa para a escala de abate', 'GERENTE',"
            "        datetime(data, '-1 days', '+14 hours')"
            "   FROM vexal_pec__alcada_compra_diaria WHERE codigo_empresa = ?1 AND data = ?2"
            "    AND ?3 > 0");
        // Newest first, so index 0 in the loop below is the latest plan.
        Statement days(m_db, "SELECT data FROM vexal_pec__alcada_compra_diaria"
                             " WHERE codigo_empresa = ? ORDER BY data DESC LIMIT 3");
        for (const int64_t company : block) {
            std::vector<std::string> latest;
            days.bind(1, company);
            while (days.step())
                latest.push_back(days.textAt(0));
            days.reset();
            for (std::size_t k = 0; k < latest.size(); ++k) {
                // The third value is how many thousands the plan was raised by. With 50, a plan of
                // 178000.00 gets an insert at 128000.00 and a raise to its present amount; with 0,
                // the insert shows the present figures and the second SELECT yields no row. The
                // plan itself is not changed.
                history.bind(1, company).bind(2, latest[k]).bind(3, k == 0 ? int64_t(50) : 0).run();
                if (k == 0) {
                    excess.bind(1, company).bind(2, latest[k]);
                    // An authorised excess of 5000.00 to 100000.00, in steps of 5000.00, recorded
                    // on the morning of the planned day.
                    excess.bind(3, m_rng.between(1, 20) * 500000);
                    excess.bind(4, latest[k].substr(0, 10) + " 07:45:00").run();
                }
            }
        }
    }

    static int weekday(int day) { return (day + 3) % 7; }  // 0 Monday; 1970-01-01 was a Thursday

    // A payable with an amount still open, kept in memory so that a manual conversion can choose
    // its origins, date itself and name a creditor without querying the tables.
    struct OpenTitle {
        int64_t seq;
        int issued;
        int64_t open;
        std::string creditor;
    };

    sqlite3 *m_db;
    Result &m_result;
    std::chrono::steady_clock::time_point m_phaseStart;
    // A reference, as is m_result, so the caller's options and result must outlive the Generator.
    const Options &m_o;
    Random m_rng;
    Statement m_order, m_instalment, m_settlement, m_form, m_title, m_payment, m_conversion, m_item;
    // Ids are handed out from 1 without looking at the tables, which must therefore be empty at
    // the start.
    int64_t m_nextOrder = 1, m_nextInstalment = 1, m_nextSettlement = 1, m_nextForm = 1,
            m_nextTitle = 1, m_nextPayment = 1, m_nextConversion = 1, m_nextItem = 1;
    std::map<int64_t, int64_t> m_orderNumber;
    std::map<int64_t, std::vector<OpenTitle>> m_openOther;
    // Renegotiations made so far per company; the first one is the gathered one.
    std::map<int64_t, int> m_manualConversions;
};

}  // namespace

// Turns a count of days since 1970-01-01 into text: day 0 at 7 and 5 gives "1970-01-01 07:05:00".
// The fixed width lets the SQL order dates as text and take the day from the first ten characters.
std::string isoDate(int day, int hour, int minute)
{
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{day}}};
    char out[24];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u %02d:%02d:00", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), hour, minute);
    return out;
}

// The reverse of isoDate for a date alone: "1970-01-02" gives 1. On failure it returns false and
// leaves the caller's day as it was.
bool parseDay(const std::string &text, int &day)
{
    int y = 0;
    unsigned m = 0, d = 0;
    char tail = 0;
    // The extra character is there to catch leftovers: "2024-1-05x" has ten characters too, but
    // fills a fourth field and is refused.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
        return false;
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{m}, std::chrono::day{d}};
    // Refuses dates the calendar does not have, such as "2024-02-30", and years outside 1900 to
    // 9999.
    if (!ymd.ok() || y < 1900 || y > 9999)
        return false;
    day = int(sys_days{ymd}.time_since_epoch().count());
    return true;
}

// Creates the schema and all rows, or nothing: an error on the way undoes the transaction and
// reaches the caller. The connection must not be inside a transaction already, as SQLite does not
// nest BEGIN.
Result generatePlant(sqlite3 *db, const Options &options)
{
    Result result;
    // Outside the try block, so that a failing BEGIN does not roll back a transaction this
    // function did not start.
    erpdb::exec(db, "BEGIN");
    try {
        erpdb::createSchema(db, false);
        // The Generator is a temporary, so it and its insert statements are gone before the check
        // and the commit.
        Generator(db, options, result).run();
        const auto started = std::chrono::steady_clock::now();
        Statement fk(db, "PRAGMA foreign_key_check");
        if (fk.step())
            throw std::runtime_error("generated rows break a foreign key of table " + fk.textAt(0));
        erpdb::exec(db, "COMMIT");
        result.seconds.emplace_back(
            "checks and commit",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    } catch (...) {
        // Called directly with its result ignored, so that a failing rollback cannot replace the
        // error being passed on.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Counts after the commit, so an error here reaches the caller but leaves the data stored.
    // SQLite's own tables are left out.
    Statement tables(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                         "'sqlite%' ORDER BY name");
    while (tables.step()) {
        const std::string name = tables.textAt(0);
        Statement count(db, ("SELECT count(*) FROM \"" + name + "\"").c_str());
        count.step();
        result.rows[name] = count.intAt(0);
    }
    return result;
}

}  // namespace vexal_demo
