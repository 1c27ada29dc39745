/*
 * Turns an exception into something the user sees. Translate chooses a route by the message text:
 * ordinary failures go straight to mostraMensagem, which has the database reword them and shows
 * the dialog, while a text containing CTB_ONLINE goes to processaInconsistencias. That route
 * records the inconsistencies, shows the report if a factory is set, clears them, and falls back
 * on mostraMensagem when there is no factory. The raw text stays in sMensagemTecnica and the
 * reworded one in Memo1, and the copy command reads both.
 */
#include "U_Erro.h"

#include "erro_artwork.h"

#include <engine/dataset.h>
#include <toolkit/messages.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

// Starts null, and the constructor does not assign it: creating a TF_Erro does not set this
// pointer.
TF_Erro *F_Erro = nullptr;

namespace {

const QColor navy(0x00, 0x00, 0x80);

// One statement joined from its lines without line breaks, run on Data_Base.
void executa(std::initializer_list<const char *> partes)
{
    // Nothing is put between the parts, so each must bring its own separator: "BEGIN" and "
    // VEXAL_FIS..." stay apart only through the leading spaces of the second.
    QString linha;
    for (const char *parte : partes)
        linha += QString::fromUtf8(parte);
    engine::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().clear();
    q.sql().add(linha);
    q.execSQL();
}

}  // namespace

TF_Erro::TF_Erro(toolkit::Application &app) : toolkit::Form(app, QStringLiteral("F_Erro"))
{
    setWindowTitle(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(clientWidth, clientHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, clientWidth, clientHeight);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap::fromImage(erroBackground()));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(164, 14, 53, 57);
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2->setPixmap(QPixmap::fromImage(erroIcon()));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Text, navy);
    memo.setColor(QPalette::Base, QColor(0xe8, 0xee, 0xf8));
    Memo1->setPalette(memo);
    // Makes Memo1 emit customContextMenuRequested instead of opening its standard edit menu; the
    // connection below answers with PopupMenu1.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setFlat(true);
    // Without auto-default or focus the button leaves the keyboard to Memo1, so Return closes the
    // dialog through Fechar1's shortcut and not through the button.
    SpeedButton1->setAutoDefault(false);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    QPalette button = SpeedButton1->palette();
    button.setColor(QPalette::ButtonText, navy);
    SpeedButton1->setPalette(button);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are listed.
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // The menu is not on view while the user reads: its shortcut must work on the form itself.
    Fechar1->setShortcutContext(Qt::WindowShortcut);
    addAction(Fechar1);

    connect(SpeedButton1, &QPushButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
    connect(Fechar1, &QAction::triggered, this, guarded([this] { SpeedButton1Click(); }));
    connect(Copiarinformaestcnicas1, &QAction::triggered, this,
            guarded([this] { Copiarinformaestcnicas1Click(); }));
    // A scroll area such as QPlainTextEdit reports this position relative to its viewport, hence
    // the mapping from the viewport and not from Memo1.
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(at)); });
    setFocusProxy(Memo1);
}

TF_Erro::~TF_Erro() = default;

// The marker may stand anywhere in the message, but its case must match: "ctb_online" would be
// treated as an ordinary failure.
void TF_Erro::Translate(QObject *, const std::exception &E)
{
    const QString mensagem = QString::fromUtf8(E.what());
    if (mensagem.contains(QLatin1String("CTB_ONLINE"), Qt::CaseSensitive))
        processaInconsistencias(mensagem);
    else
        mostraMensagem(mensagem);
}

void TF_Erro::mostraMensagem(const QString &mensagem)
{
    sMensagemTecnica = mensagem;
    {
        // The inner block destroys the query before showModal is called, so it is not held while
        // the dialog is up.
        engine::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        // The message travels as a bound parameter, so quotes in it cannot break the statement.
        // Selecting from dual yields one row, which is why the field is read without testing for
        // an empty result.
        q.sql().add(QStringLiteral("select vexal.pkg_erro.mensagem_erro(:1) mensagem from dual"));
        q.paramByName(QStringLiteral("1")).setAsString(mensagem);
        q.open();
        QString texto = q.fieldByName(QStringLiteral("mensagem")).asString();
        // Pairs must go first: replacing single "\r" first would turn "a\r\nb" into "a\n\nb", with
        // a blank line too many.
        texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        Memo1->setPlainText(texto);
    }
    Memo1->setFocus(Qt::OtherFocusReason);
    showModal();
}

void TF_Erro::processaInconsistencias(const QString &mensagem)
{
    // A failure here leaves the method at once, before the report or the clean-up is reached.
    executa({"BEGIN", "  VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;", "END;"});

    // From here on the stored inconsistencies are cleared again whatever happens.
    std::exception_ptr falha;
    if (m_inconsistencyReport) {
        QPointer<toolkit::Form> form;
        try {
            InconsistencyReport *report = m_inconsistencyReport(application());
            if (report) {
                // Stored before the query is touched, so that the form is still disposed of below
                // if open() throws. The QPointer turns null by itself should the form be destroyed
                // earlier.
                form = &report->form();
                engine::Query &q = report->inconsistencias();
                // Forces a fresh read, since the form may already have opened the query when it
                // was created.
                q.close();
                q.open();
                if (!q.isEmpty())
                    report->form().showModal();
            }
        } catch (...) {
            falha = std::current_exception();
        }
        if (form)
            form->deleteLater();
    }
    try {
        executa({"BEGIN", "  VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;",
                 "  DELETE VEXAL_FIS.INCONSISTENCIA_CONTABILIZACAO;", "END;"});
    } catch (...) {
        // The report's failure came first and says more; the clean-up's would hide it.
        if (!falha)
            throw;
    }
    // A report failure is held until the clean-up has run, then continues to the caller. If only
    // the clean-up failed, its own exception has already left through the throw above.
    if (falha)
        std::rethrow_exception(falha);
    // Without the report the rejection must still reach the user.
    if (!m_inconsistencyReport)
        mostraMensagem(mensagem);
}

void TF_Erro::SpeedButton1Click() { setModalResult(toolkit::mrOk); }

void TF_Erro::Copiarinformaestcnicas1Click()
{
    QString exibida = Memo1->toPlainText();
    // Memo1's text has plain "\n" breaks, so this cannot double a "\r". With "A\nB" on view, the
    // clipboard gets the heading, A, B, an empty line, the second heading and the technical text,
    // each ended by "\r\n".
    exibida.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QStringList linhas = {QStringLiteral("****** Mensagem Exibida ******"), exibida,
                                QString(), QStringLiteral("****** Mensagem Técnica ******"),
                                sMensagemTecnica};
    QString texto;
    for (const QString &linha : linhas)
        texto += linha + QLatin1String("\r\n");
    QGuiApplication::clipboard()->setText(texto);
}

void TF_Erro::keyPressEvent(QKeyEvent *e)
{
    // Only "&OK" and "Fechar" close the dialog.
    if (e->key() == Qt::Key_Escape) {
        // Accepting the event keeps Escape from travelling on to a parent widget, and returning
        // early keeps it from the base class.
        e->accept();
        return;
    }
    toolkit::Form::keyPressEvent(e);
}
