/*
 * Runs the dialog for one company's day of planned cash, working directly on the current record of
 * the list screen's MainTable: the boxes are bound to the list's data sources, and the totals are
 * refreshed by its CalculaValores. LeTeto reads the company's ceiling mode and keeps what the day
 * already owes in m_comprometido, and MostraAvisoTeto compares the typed amount with that figure.
 * LeTeto therefore has to run again when the day changes, which FormShow and the date box's exit
 * see to. Saving hands the typed reason to the database before the inherited save and wipes it
 * afterwards. Both saving and leaving make the list read itself again around the day worked on.
 */
#include "U_AlcadaCompraDiariaDetalhe.h"

#include "U_AlcadaCompraDiaria.h"
#include "U_AlcadaCompraDiariaHistorico.h"
#include "alcada_janela.h"
#include "alcada_janela_sql.h"
#include "alcada_sql.h"

#include <toolkit/datasource.h>
#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/dblookupcombobox.h>
#include <toolkit/dbedit.h>
#include <toolkit/dbtext.h>
#include <toolkit/messages.h>
#include <toolkit/speedbutton.h>
#include <toolkit/translation.h>

#include <U_Datamodule_Library.h>

#include <engine/dataset.h>

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>


namespace {

// Changes copies of the label's font and palette and sets them back, so the other attributes of
// both stay as they were.
void destaque(QLabel *label)
{
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(p);
}

// Each row holds a key, then the Portuguese, Spanish and English texts; a %1 or %2 has to appear
// in all three, because the callers fill them with arg(). The upper-case keys are also the mode
// names LeTeto gets from the database and looks up here, so they must keep the spelling of the
// MODO column.
const std::initializer_list<alcada_janela::Texto> textos = {
    {"titulo", "Detalhes Alçada Compra Diária", "Detalles del Límite Diario de Compra",
     "Daily Purchase Limit Details"},
    {"empresa", "Empresa", "Empresa", "Company"},
    {"data", "Data", "Fecha", "Date"},
    {"previsto", "Caixa Previsto", "Caja Prevista", "Planned Cash"},
    {"total_pagar", "Total a Pagar", "Total a Pagar", "Total Payable"},
    {"disponivel", "Caixa Disponível", "Caja Disponible", "Available Cash"},
    {"dia", "Dia %1", "Día %1", "Day %1"},
    {"modo", "Teto de caixa da empresa: %1", "Tope de caja de la empresa: %1",
     "Company's cash ceiling: %1"},
    {"DESLIGADO", "desligado", "desactivado", "off"},
    {"AVISO", "aviso", "aviso", "warn"},
    {"BLOQUEIO", "bloqueio", "bloqueo", "block"},
    {"abaixo", "Caixa previsto abaixo do já comprometido no dia (%1).",
     "Caja prevista por debajo de lo ya comprometido en el día (%1).",
     "Planned cash below what the day already owes (%1)."},
    {"motivo", "Motivo", "Motivo", "Reason"},
    {"historico", "&Histórico", "&Historial", "&History"},
    {"motivo_longo", "O motivo pode ter no máximo %1 caracteres (digitados: %2).",
     "El motivo puede tener como máximo %1 caracteres (escritos: %2).",
     "The reason may have at most %1 characters (typed: %2)."},
    {"motivo_controle",
     "O motivo não pode conter tabulações, quebras de linha nem outros caracteres de controle.",
     "El motivo no puede contener tabulaciones, saltos de línea ni otros caracteres de control.",
     "The reason may not contain tabs, line breaks or other control characters."},
};

}  // namespace

// The list is kept by reference and its data sources are bound below, so it must outlive this
// dialog.
TF_AlcadaCompraDiariaDetalhe::TF_AlcadaCompraDiariaDetalhe(toolkit::Application &app,
                                                           TF_AlcadaCompraDiaria &lista)
    : TF_DetailGrid5(app, &lista, QStringLiteral("F_AlcadaCompraDiariaDetalhe")), m_lista(lista)
{
    m_textos = std::make_unique<alcada_janela::Textos>(*siLang_F_DetailGrid5, textos);
    const alcada_janela::Textos &tx = *m_textos;
    tx.traduz(this, "windowTitle", "titulo");
    resize(width(), 372);

    // A null key gives a label without a caption; the mode and warning labels use this because
    // their texts are put together at run time.
    auto rotulo = [this, &tx](const char *name, const char *chave) {
        auto *l = new QLabel(ClientArea);
        l->setObjectName(QString::fromLatin1(name));
        if (chave)
            tx.traduz(l, "text", chave);
        return l;
    };
    // The same object is passed twice, once as the data control that takes the binding and once as
    // the widget that takes the name.
    auto liga = [](toolkit::DBControl *c, QWidget *w, const char *name, toolkit::DataSource *source,
                   const char *field) {
        w->setObjectName(QString::fromLatin1(name));
        c->setDataSource(source);
        c->setDataField(QString::fromLatin1(field));
    };

    lblTitEmpresa = rotulo("lblTitEmpresa", "empresa");
    txtDestino = new toolkit::DBText(ClientArea);
    liga(txtDestino, txtDestino, "txtDestino", lista.dsEmpresa, "EMPRESA");
    destaque(txtDestino);

    lblInicioVigencia = rotulo("lblInicioVigencia", "data");
    cxDatalInicioVigencia = new toolkit::DBDateEdit(ClientArea);
    liga(cxDatalInicioVigencia, cxDatalInicioVigencia, "cxDatalInicioVigencia", lista.DS_MainTable,
         "Data");
    cxDatalInicioVigencia->setMaximumWidth(140);
    // The editor's value changes when what was typed or cleared reaches the field.
    cxDatalInicioVigencia->OnEnter = [this](QObject *) {
        // Remembers the field's value on entry, so that merely tabbing through the box does not
        // set off the recalculation and the queries of LeTeto.
        const engine::Field *f = cxDatalInicioVigencia->field();
        m_dataAoEntrar = f ? f->value() : QVariant();
    };
    cxDatalInicioVigencia->OnExit = [this](QObject *s) {
        const engine::Field *f = cxDatalInicioVigencia->field();
        const QVariant agora = f ? f->value() : QVariant();
        // The separate null test makes clearing or first filling the date count as a change even
        // where the two variants compare equal.
        if (agora != m_dataAoEntrar || agora.isNull() != m_dataAoEntrar.isNull()) {
            // Stored before the handler runs, so a further exit with the same date is not taken
            // for another change.
            m_dataAoEntrar = agora;
            cxDatalInicioVigenciaPropertiesEditValueChanged(s);
        }
    };

    lblLimitePesoGeral = rotulo("lblLimitePesoGeral", "previsto");
    // The planned cash: typed in the interface language's conventions, whole cents within
    // the column's NUMERIC(15,2); an emptied box is refused where it was typed.
    edtCaixaPrevisto = new toolkit::DBCurrencyEdit(ClientArea);
    edtCaixaPrevisto->setRequired(true);
    // Fifteen digits with two decimals leave 13 before the separator, so the largest amount is
    // 9999999999999.99.
    edtCaixaPrevisto->setIntegerDigits(13);
    if (DataModule_Library)
        edtCaixaPrevisto->setLanguageDispatcher(DataModule_Library->siLangDispatcher_Main);
    liga(edtCaixaPrevisto, edtCaixaPrevisto, "edtCaixaPrevisto", lista.DS_MainTable,
         "caixa_previsto");
    edtCaixaPrevisto->setMaximumWidth(180);
    edtCaixaPrevisto->setAlignment(Qt::AlignRight);
    edtCaixaPrevisto->OnExit = [this](QObject *s) { edtCaixaPrevistoExit(s); };

    Label1 = rotulo("Label1", "total_pagar");
    DBText1 = new toolkit::DBText(ClientArea);
    liga(DBText1, DBText1, "DBText1", lista.DS_MainTable, "total_pagar");
    Label2 = rotulo("Label2", "disponivel");
    DBText2 = new toolkit::DBText(ClientArea);
    liga(DBText2, DBText2, "DBText2", lista.DS_MainTable, "caixa_disponivel");
    // Both totals get the same fixed width and right alignment, so their digits line up with each
    // other.
    for (toolkit::DBText *t : {DBText1, DBText2}) {
        t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setMinimumWidth(180);
        t->setMaximumWidth(180);
        destaque(t);
    }

    lblModoTeto = rotulo("lblModoTeto", nullptr);
    lblAvisoTeto = rotulo("lblAvisoTeto", nullptr);
    {
        QPalette p = lblAvisoTeto->palette();
        p.setColor(QPalette::WindowText, QColor(200, 0, 0));
        lblAvisoTeto->setPalette(p);
        // The warning shares its row with the cash box and can be long, so it wraps; it stays
        // hidden until MostraAvisoTeto finds a reason to show it.
        lblAvisoTeto->setWordWrap(true);
        lblAvisoTeto->hide();
    }
    lblMotivo = rotulo("lblMotivo", "motivo");
    // No length limit on the box: a pasted text is not cut without a word; a reason past
    // what the history keeps is refused with a message when saving.
    edtMotivo = new QLineEdit(ClientArea);
    edtMotivo->setObjectName(QStringLiteral("edtMotivo"));
    lblMotivo->setBuddy(edtMotivo);
    B_Historico = new QPushButton(ClientArea);
    B_Historico->setObjectName(QStringLiteral("B_Historico"));
    // Without this, Enter in the dialog could press the history button, since push buttons in a
    // dialog are auto-default.
    B_Historico->setAutoDefault(false);
    tx.traduz(B_Historico, "text", "historico");
    connect(B_Historico, &QPushButton::clicked, this,
            guarded([this] { B_HistoricoClick(B_Historico); }));
    // textEdited fires for the user's own edits only, not when the program sets the text; LeTeto
    // therefore refreshes the warning itself after loading a day.
    connect(edtCaixaPrevisto, &QLineEdit::textEdited, this,
            guarded([this] { edtCaixaPrevistoChange(edtCaixaPrevisto); }));

    lblTitEmpresa->setBuddy(txtDestino);
    lblInicioVigencia->setBuddy(cxDatalInicioVigencia);
    lblLimitePesoGeral->setBuddy(edtCaixaPrevisto);
    auto *grade = new QGridLayout(ClientArea);
    grade->setContentsMargins(16, 12, 16, 12);
    grade->setHorizontalSpacing(12);
    grade->setVerticalSpacing(10);
    grade->addWidget(lblTitEmpresa, 0, 0);
    grade->addWidget(txtDestino, 0, 1, 1, 2);
    grade->addWidget(lblInicioVigencia, 1, 0);
    grade->addWidget(cxDatalInicioVigencia, 1, 1);
    grade->addWidget(lblLimitePesoGeral, 2, 0);
    grade->addWidget(edtCaixaPrevisto, 2, 1);
    grade->addWidget(Label1, 3, 0);
    grade->addWidget(DBText1, 3, 1);
    grade->addWidget(Label2, 4, 0);
    grade->addWidget(DBText2, 4, 1);
    grade->addWidget(B_Historico, 1, 2, Qt::AlignRight);
    grade->addWidget(lblAvisoTeto, 2, 2);
    grade->addWidget(lblMotivo, 5, 0);
    grade->addWidget(edtMotivo, 5, 1, 1, 2);
    grade->addWidget(lblModoTeto, 6, 0, 1, 3);
    grade->setColumnStretch(2, 1);
    // Row 7 holds no widget; it takes up the spare height so that the rows above stay together at
    // the top.
    grade->setRowStretch(7, 1);
    setTabOrder(cxDatalInicioVigencia, edtCaixaPrevisto);
    setTabOrder(edtCaixaPrevisto, edtMotivo);
}

TF_AlcadaCompraDiariaDetalhe::~TF_AlcadaCompraDiariaDetalhe() = default;

// Prepares the dialog for the record the list has current. The date can be changed only while
// inserting; for an existing record the box is read-only, drawn in disabled colours and without
// its clear button.
void TF_AlcadaCompraDiariaDetalhe::FormShow(QObject *Sender)
{
    TF_DetailGrid5::FormShow(Sender);
    const bool novo = m_lista.MainTable.state() == engine::dsInsert;
    QPalette p = cxDatalInicioVigencia->palette();
    const QPalette base = palette();
    p.setColor(QPalette::Base, novo ? base.color(QPalette::Base) : base.color(QPalette::Button));
    p.setColor(QPalette::Text,
               novo ? QColor(Qt::black) : base.color(QPalette::Disabled, QPalette::Text));
    cxDatalInicioVigencia->setPalette(p);
    cxDatalInicioVigencia->setReadOnly(!novo);
    cxDatalInicioVigencia->clearButton()->setEnabled(novo);
    cxDatalInicioVigencia->clearButton()->setVisible(novo);
    // A day preset in NovoDia is written straight to the field, which does not pass through the
    // date box's exit handler, so the totals are recalculated here. It must happen before LeTeto,
    // which takes its day from that same field.
    if (novo && NovoDia.isValid()) {
        m_lista.MainTable.fieldByName(QStringLiteral("data"))
            .setAsDateTime(engine::naiveDateTime(NovoDia));
        m_lista.CalculaValores();
    }
    // The preset day serves one showing only; it is dropped even when the record is not new, so it
    // cannot turn up in a later insert.
    NovoDia = QDate();
    // The reason is not part of the record, so the text left from the previous showing has to be
    // cleared by hand.
    edtMotivo->clear();
    LeTeto();
    (novo ? static_cast<QWidget *>(cxDatalInicioVigencia) : edtCaixaPrevisto)
        ->setFocus(Qt::OtherFocusReason);
}

QString TF_AlcadaCompraDiariaDetalhe::texto(const char *chave) const
{
    return m_textos->texto(chave);
}

int TF_AlcadaCompraDiariaDetalhe::empresaAtual() const
{
    // A record without a company gives 0, which the queries then receive as their company code.
    const engine::Field &f = m_lista.MainTable.fieldByName(QStringLiteral("codigo_empresa"));
    return f.isNull() ? 0 : f.asInteger();
}

// Loads what depends on company and day: the ceiling mode shown at the bottom, and the committed
// sum the warning is measured against. It ends by judging the amount now in the box, so the
// warning fits the new day at once.
void TF_AlcadaCompraDiariaDetalhe::LeTeto()
{
    engine::Query modo;
    modo.setDatabaseName(QStringLiteral("Data_Base"));
    modo.sql().assign(alcada_janela_sql::modoTeto());
    modo.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresaAtual());
    modo.open();
    const QString nome = modo.fieldByName(QStringLiteral("MODO")).asString();
    modo.close();
    lblModoTeto->setText(texto("modo").arg(texto(nome.toLatin1().constData())));
    // Keeps the untranslated mode name on the label, readable whatever the interface language.
    lblModoTeto->setProperty("modo", nome);

    // Zeroed first, so that a record without a date, or a failing query, does not leave the
    // previous day's sum in place.
    m_comprometido = engine::Money();
    if (const QDate dia = diaAtual(); dia.isValid()) {
        // What the day owes now, by the screen's own per-day statement.
        engine::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().assign(alcada_sql::calculaValores());
        q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresaAtual());
        engine::Param &d = q.paramByName(QStringLiteral("data_base"));
        d.setDataType(engine::ftDate);
        d.setAsDateTime(engine::naiveDateTime(dia));
        q.open();
        // Purchased and invoiced amounts count together: 700.00 bought and 300.00 invoiced make
        // 1000.00 committed.
        m_comprometido = q.fieldByName(QStringLiteral("VALOR_COMPRADO")).asMoney() +
                         q.fieldByName(QStringLiteral("VALOR_FATURADO")).asMoney();
    }
    MostraAvisoTeto(edtCaixaPrevisto->text());
}

// Takes the text rather than the field, because while the user types the field may not hold the
// new amount yet.
void TF_AlcadaCompraDiariaDetalhe::MostraAvisoTeto(const QString &digitado)
{
    const engine::MoneyText lido =
        toolkit::DBCurrencyEdit::parse(digitado, edtCaixaPrevisto->language());
    // Text that gives no amount raises no warning, and neither does an exact match: with 1000.00
    // committed, 999.99 warns and 1000.00 does not.
    const bool abaixo = lido.value && *lido.value < m_comprometido;
    lblAvisoTeto->setText(abaixo ? texto("abaixo").arg(toolkit::DBCurrencyEdit::format(
                                       m_comprometido, edtCaixaPrevisto->language()))
                                 : QString());
    lblAvisoTeto->setVisible(abaixo);
}

void TF_AlcadaCompraDiariaDetalhe::edtCaixaPrevistoChange(QObject *)
{
    MostraAvisoTeto(edtCaixaPrevisto->text());
}

void TF_AlcadaCompraDiariaDetalhe::B_HistoricoClick(QObject *)
{
    const QDate dia = diaAtual();
    // Without a day there is no history to ask for, so the click does nothing.
    if (!dia.isValid())
        return;
    // The window is owned here, so it is destroyed when showModal returns or throws.
    const std::unique_ptr<TF_AlcadaCompraDiariaHistorico> historico(
        toolkit::createForm<TF_AlcadaCompraDiariaHistorico>(application(), this, empresaAtual(),
                                                            dia, DescricaoRegistro()));
    historico->showModal();
}

// Hands the reason to the database with a statement of its own, apart from the record.
// B_GravaClick calls it twice, with the reason before the save and with an empty text after it.
void TF_AlcadaCompraDiariaDetalhe::DefineMotivo(const QString &motivo)
{
    engine::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().assign(alcada_janela_sql::defineMotivo());
    engine::Param &p = q.paramByName(QStringLiteral("motivo"));
    p.setDataType(engine::ftString);
    p.setAsString(motivo);
    q.execSQL();
}

void TF_AlcadaCompraDiariaDetalhe::FormKeyPress(QObject *Sender, char &Key)
{
    // The box sees its key before the form moves the focus on.
    if (Key == 13 && activeControl() == edtCaixaPrevisto) {
        // A separate int is needed because the key-down handler takes its key by int reference,
        // while the form's key is a char.
        int codigo = 13;
        edtCaixaPrevistoKeyDown(edtCaixaPrevisto, codigo);
    }
    TF_DetailGrid5::FormKeyPress(Sender, Key);
}

// The list is read again after the editor's work; the user stays on the day he worked on.
QDate TF_AlcadaCompraDiariaDetalhe::diaAtual() const
{
    // A null date becomes an invalid QDate, which callers test with isValid() before using the
    // day.
    const engine::Field &data = m_lista.MainTable.fieldByName(QStringLiteral("data"));
    return data.isNull() ? QDate() : data.asDateTime().date();
}

// Checks the reason, hands it over, saves, then re-reads the list. If the inherited save throws,
// the re-read is skipped but the reason is still wiped.
void TF_AlcadaCompraDiariaDetalhe::B_GravaClick(QObject *Sender)
{
    const QString motivo = edtMotivo->text().trimmed();
    // Ends by throwing Abort, so nothing after a refusal runs and the checks below need no return.
    const auto recusa = [this](const QString &mensagem) {
        toolkit::messageDlg(mensagem, toolkit::MsgDlgType::Warning, toolkit::MsgDlgButtons::OK,
                            this);
        edtMotivo->setFocus();
        throw toolkit::Abort();
    };
    // Counts whole code points, not UTF-16 units: an emoji stored as a surrogate pair counts as
    // one character, both against the limit and in the message.
    if (const qsizetype tamanho = motivo.toUcs4().size(); tamanho > MotivoMaximo)
        recusa(texto("motivo_longo").arg(MotivoMaximo).arg(tamanho));
    // A pasted tab or escape would print as nothing in the history, and a zero character is
    // no text at all for the server.
    if (std::any_of(motivo.begin(), motivo.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        recusa(texto("motivo_controle"));
    DefineMotivo(motivo);
    // The reason belongs to this save only: a refused one must not lend it to a later write.
    struct Esquece {
        TF_AlcadaCompraDiariaDetalhe *f;
        ~Esquece()
        {
            // Destructors are noexcept by default, so an exception leaving this one would end the
            // program, also while a failed save is being unwound; it is therefore swallowed.
            try {
                f->DefineMotivo(QString());
            } catch (...) {
            }
        }
    } esquece{this};
    TF_DetailGrid5::B_GravaClick(Sender);
    m_lista.RelerMantendoDia(diaAtual());
}

void TF_AlcadaCompraDiariaDetalhe::B_SairClick(QObject *Sender)
{
    // The day is noted before the inherited handler, which may change the current record. While
    // inserting, the typed day belongs to a record not yet saved, so the day is instead taken from
    // wherever the table stands afterwards.
    const QDate antes = m_lista.MainTable.state() == engine::dsInsert ? QDate() : diaAtual();
    TF_DetailGrid5::B_SairClick(Sender);
    m_lista.RelerMantendoDia(antes.isValid() ? antes : diaAtual());
}

// Gives the day and, if one is chosen, the company's name after a dash; without a day it is empty.
// B_HistoricoClick passes it to the history window.
QString TF_AlcadaCompraDiariaDetalhe::DescricaoRegistro() const
{
    const QDate dia = diaAtual();
    if (!dia.isValid())
        return {};
    QString descricao = texto("dia").arg(dia.toString(QStringLiteral("dd/MM/yyyy")));
    if (const QString empresa = m_lista.cbEmpresa->currentText().trimmed(); !empresa.isEmpty())
        descricao += QStringLiteral(" — ") + empresa;
    return descricao;
}

// A new date changes both the list's totals and the committed sum, so both are refreshed, unlike
// after a change of amount.
void TF_AlcadaCompraDiariaDetalhe::cxDatalInicioVigenciaPropertiesEditValueChanged(QObject *)
{
    m_lista.CalculaValores();
    LeTeto();
}

// The committed sum depends on company and day only, so a new amount needs the totals recalculated
// but not LeTeto.
void TF_AlcadaCompraDiariaDetalhe::edtCaixaPrevistoExit(QObject *) { m_lista.CalculaValores(); }

void TF_AlcadaCompraDiariaDetalhe::edtCaixaPrevistoKeyDown(QObject *, int &Key)
{
    // Enter recalculates at once, without waiting for the box to lose the focus; other keys are
    // ignored.
    if (Key == 13)
        m_lista.CalculaValores();
}
