#include "U_AlcadaCompraDiariaDetalhe.h"

#include "U_AlcadaCompraDiaria.h"

#include <toolkit/datasource.h>
#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/dblookupcombobox.h>
#include <toolkit/dbedit.h>
#include <toolkit/dbtext.h>
#include <toolkit/speedbutton.h>
#include <toolkit/translation.h>

#include <U_Datamodule_Library.h>

#include <engine/dataset.h>

#include <QAction>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>


namespace {

void destaque(QLabel *label)
{
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(p);
}

}  // namespace

TF_AlcadaCompraDiariaDetalhe::TF_AlcadaCompraDiariaDetalhe(toolkit::Application &app,
                                                           TF_AlcadaCompraDiaria &lista)
    : TF_DetailGrid5(app, &lista, QStringLiteral("F_AlcadaCompraDiariaDetalhe")), m_lista(lista)
{
    setWindowTitle(QStringLiteral("Detalhes Alçada Compra Diária"));
    resize(width(), 278);

    auto rotulo = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, ClientArea);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto liga = [](toolkit::DBControl *c, QWidget *w, const char *name, toolkit::DataSource *source,
                   const char *field) {
        w->setObjectName(QString::fromLatin1(name));
        c->setDataSource(source);
        c->setDataField(QString::fromLatin1(field));
    };

    lblTitEmpresa = rotulo("lblTitEmpresa", QStringLiteral("Empresa"));
    txtDestino = new toolkit::DBText(ClientArea);
    liga(txtDestino, txtDestino, "txtDestino", lista.dsEmpresa, "EMPRESA");
    destaque(txtDestino);

    lblInicioVigencia = rotulo("lblInicioVigencia", QStringLiteral("Data"));
    cxDatalInicioVigencia = new toolkit::DBDateEdit(ClientArea);
    liga(cxDatalInicioVigencia, cxDatalInicioVigencia, "cxDatalInicioVigencia", lista.DS_MainTable,
         "Data");
    cxDatalInicioVigencia->setMaximumWidth(140);
    // The editor's value changes when what was typed or cleared reaches the field.
    cxDatalInicioVigencia->OnEnter = [this](QObject *) {
        const engine::Field *f = cxDatalInicioVigencia->field();
        m_dataAoEntrar = f ? f->value() : QVariant();
    };
    cxDatalInicioVigencia->OnExit = [this](QObject *s) {
        const engine::Field *f = cxDatalInicioVigencia->field();
        const QVariant agora = f ? f->value() : QVariant();
        if (agora != m_dataAoEntrar || agora.isNull() != m_dataAoEntrar.isNull()) {
            m_dataAoEntrar = agora;
            cxDatalInicioVigenciaPropertiesEditValueChanged(s);
        }
    };

    lblLimitePesoGeral = rotulo("lblLimitePesoGeral", QStringLiteral("Caixa Previsto"));
    // The planned cash: typed in the interface language's conventions, whole cents within
    // the column's NUMERIC(15,2); an emptied box is refused where it was typed.
    edtCaixaPrevisto = new toolkit::DBCurrencyEdit(ClientArea);
    edtCaixaPrevisto->setRequired(true);
    edtCaixaPrevisto->setIntegerDigits(13);
    if (DataModule_Library)
        edtCaixaPrevisto->setLanguageDispatcher(DataModule_Library->siLangDispatcher_Main);
    liga(edtCaixaPrevisto, edtCaixaPrevisto, "edtCaixaPrevisto", lista.DS_MainTable,
         "caixa_previsto");
    edtCaixaPrevisto->setMaximumWidth(180);
    edtCaixaPrevisto->setAlignment(Qt::AlignRight);
    edtCaixaPrevisto->OnExit = [this](QObject *s) { edtCaixaPrevistoExit(s); };

    Label1 = rotulo("Label1", QStringLiteral("Total a Pagar"));
    DBText1 = new toolkit::DBText(ClientArea);
    liga(DBText1, DBText1, "DBText1", lista.DS_MainTable, "total_pagar");
    Label2 = rotulo("Label2", QStringLiteral("Caixa Disponível"));
    DBText2 = new toolkit::DBText(ClientArea);
    liga(DBText2, DBText2, "DBText2", lista.DS_MainTable, "caixa_disponivel");
    for (toolkit::DBText *t : {DBText1, DBText2}) {
        t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setMinimumWidth(180);
        t->setMaximumWidth(180);
        destaque(t);
    }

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
    grade->setColumnStretch(2, 1);
    grade->setRowStretch(5, 1);
    setTabOrder(cxDatalInicioVigencia, edtCaixaPrevisto);
}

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
    (novo ? static_cast<QWidget *>(cxDatalInicioVigencia) : edtCaixaPrevisto)
        ->setFocus(Qt::OtherFocusReason);
}

void TF_AlcadaCompraDiariaDetalhe::FormKeyPress(QObject *Sender, char &Key)
{
    // The box sees its key before the form moves the focus on.
    if (Key == 13 && activeControl() == edtCaixaPrevisto) {
        int codigo = 13;
        edtCaixaPrevistoKeyDown(edtCaixaPrevisto, codigo);
    }
    TF_DetailGrid5::FormKeyPress(Sender, Key);
}

// The list is read again after the editor's work; the user stays on the day he worked on.
QDate TF_AlcadaCompraDiariaDetalhe::diaAtual() const
{
    const engine::Field &data = m_lista.MainTable.fieldByName(QStringLiteral("data"));
    return data.isNull() ? QDate() : data.asDateTime().date();
}

void TF_AlcadaCompraDiariaDetalhe::B_GravaClick(QObject *Sender)
{
    TF_DetailGrid5::B_GravaClick(Sender);
    m_lista.RelerMantendoDia(diaAtual());
}

void TF_AlcadaCompraDiariaDetalhe::B_SairClick(QObject *Sender)
{
    const QDate antes = m_lista.MainTable.state() == engine::dsInsert ? QDate() : diaAtual();
    TF_DetailGrid5::B_SairClick(Sender);
    m_lista.RelerMantendoDia(antes.isValid() ? antes : diaAtual());
}

QString TF_AlcadaCompraDiariaDetalhe::DescricaoRegistro() const
{
    const QDate dia = diaAtual();
    if (!dia.isValid())
        return {};
    static const char *const rotulo[] = {"Dia %1", "Día %1", "Day %1"};
    const int idioma = std::clamp(siLang_F_DetailGrid5->language(), 1, 3);
    QString texto = QString::fromUtf8(rotulo[idioma - 1]).arg(dia.toString(QStringLiteral("dd/MM/yyyy")));
    if (const QString empresa = m_lista.cbEmpresa->currentText().trimmed(); !empresa.isEmpty())
        texto += QStringLiteral(" — ") + empresa;
    return texto;
}

void TF_AlcadaCompraDiariaDetalhe::cxDatalInicioVigenciaPropertiesEditValueChanged(QObject *)
{
    m_lista.CalculaValores();
}

void TF_AlcadaCompraDiariaDetalhe::edtCaixaPrevistoExit(QObject *) { m_lista.CalculaValores(); }

void TF_AlcadaCompraDiariaDetalhe::edtCaixaPrevistoKeyDown(QObject *, int &Key)
{
    if (Key == 13)
        m_lista.CalculaValores();
}
