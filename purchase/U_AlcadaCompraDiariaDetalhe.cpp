#include "U_AlcadaCompraDiariaDetalhe.h"

#include "U_AlcadaCompraDiaria.h"

#include <toolkit/datasource.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/dbedit.h>
#include <toolkit/dbtext.h>
#include <toolkit/speedbutton.h>

#include <engine/dataset.h>

#include <QAction>
#include <QGridLayout>
#include <QLabel>

#include <cmath>

namespace {

// The planned cash: a number of whole cents within the column's precision; an empty or
// unreadable text is refused where it was typed.
class CaixaEdit : public toolkit::DBEdit {
public:
    using toolkit::DBEdit::DBEdit;

protected:
    void writeText(engine::Field &f, const QString &text) override
    {
        if (text.trimmed().isEmpty())
            refuse(f, text);
        const QVariant v = [&]() -> QVariant {
            try {
                return f.convert(text);
            } catch (const engine::DatabaseError &) {
                return {};
            }
        }();
        bool ok = false;
        const double valor = v.toDouble(&ok);
        if (!ok || !std::isfinite(valor) || std::fabs(valor) >= 1e13)
            refuse(f, text);
        f.setAsFloat(double(std::llround(valor * 100.0)) / 100.0);
    }
};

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
    edtCaixaPrevisto = new CaixaEdit(ClientArea);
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

void TF_AlcadaCompraDiariaDetalhe::B_GravaClick(QObject *Sender)
{
    TF_DetailGrid5::B_GravaClick(Sender);
    m_lista.B_LocalizaClick(m_lista.B_Localiza);
}

void TF_AlcadaCompraDiariaDetalhe::B_SairClick(QObject *Sender)
{
    TF_DetailGrid5::B_SairClick(Sender);
    m_lista.B_LocalizaClick(m_lista.B_Localiza);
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
