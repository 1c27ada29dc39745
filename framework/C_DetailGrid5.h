#pragma once
// The record editor: edits the list screen's current record in place, applies the cached
// updates inside a transaction, honours the user's permission flags, and has a read-only
// mode that records what it disables so the next new record can give it back.

#include "U_Framework5.h"

#include <toolkit/form.h>

#include <QPointer>

#include <array>
#include <functional>
#include <vector>

class QMenu;
namespace engine {
class Query;
}
namespace toolkit {
class GridColumn;
class LangComponent;
class TMenuItem;
class TSpeedButton;
}  // namespace toolkit

struct TSavedObject {
    QPointer<QObject> SavedObject;
    QString SavedClass;
    bool Enabled = false;
    bool ReadOnly = false;
    std::function<void(QObject *)> OnShow, OnEnter, OnExit;
    std::function<void(QObject *, int &)> OnKeyDown;
};
// Slot 0: the form's show handler; slots 1 to 512: controls.
using TSavedObjects = std::array<TSavedObject, 513>;

class TF_DetailGrid5 : public toolkit::Form {
    Q_OBJECT

public:
    // owner: the list screen that keeps this editor.
    TF_DetailGrid5(toolkit::Application &app, QWidget *owner,
                   const QString &name = QStringLiteral("F_DetailGrid5"));
    ~TF_DetailGrid5() override;

    // Components.
    QFrame *Panel_ToolBar;
    QFrame *Panel_TopToolBar;
    QFrame *ToolBar1;
    QFrame *Bevel_Panel;
    QFrame *Template_Separator1;
    QFrame *Template_Separator2;
    toolkit::TSpeedButton *B_Novo;
    toolkit::TSpeedButton *B_Grava;
    toolkit::TSpeedButton *B_Sair;
    QMenu *PopupMenu1;
    toolkit::TMenuItem *Novo1, *Grava1, *N1, *Sair1;
    QMenu *PopupMenu2;
    toolkit::TMenuItem *Adiciona1, *Modifica1, *Exclui1;
    toolkit::LangComponent *siLang_F_DetailGrid5;
    // Where derived editors put their controls, under the tool bar.
    QWidget *ClientArea;

    // Fields.
    QString LogVexal;
    TSavedObjects SavedObjects;
    int SavedObjectsCount = 0;
    bool SaveObjectsNow = false;
    engine::Query *MainTable = nullptr;
    int ButtonResult = 0;
    QPointer<QWidget> FirstTabField;
    void (*OnCommit)(bool) = nullptr;
    void (*OnCancel)() = nullptr;
    bool NO_Insert = false, NO_Update = false, NO_Delete = false;
    // Controls past slot 512, recorded and restored like the slots.
    std::vector<TSavedObject> SavedObjectsOverflow;

    // Entry operations.
    void NovoRegistro(engine::Query &MTable);
    void AlteraRegistro(engine::Query &MTable);
    void ExcluiRegistro(engine::Query &MTable, bool Pergunta, int Retorno);
    void ConsultaRegistro(engine::Query &MTable);
    // What the delete question shows beneath its text to name the record (its day, its
    // number); empty by default.
    virtual QString DescricaoRegistro() const { return {}; }

    // Steps.
    void Novo();
    void Altera();
    void Grava();
    void Cancela();
    void ExecutaOnExit();
    void CliqueTitulo(toolkit::GridColumn *Column);

    // Handlers.
    virtual void FormCreate(QObject *Sender);
    virtual void FormShow(QObject *Sender);
    virtual void FormActivate(QObject *Sender);
    virtual void FormClose(QObject *Sender, bool &CanClose);
    virtual void FormKeyPress(QObject *Sender, char &Key);
    virtual void B_NovoClick(QObject *Sender);
    virtual void B_GravaClick(QObject *Sender);
    virtual void B_SairClick(QObject *Sender);
    virtual void Novo1Click(QObject *Sender);
    virtual void Grava1Click(QObject *Sender);
    virtual void Sair1Click(QObject *Sender);

    void created() override;

    // The editor's own copy of the form's show handler, for slot 0.
    std::function<void(QObject *)> showHandler() const { return OnShow; }

protected:
    void closeQuery(bool &allow) override;
    void keyPreviewPress(QWidget *target, char &key) override;

private:
    void applyInTransaction(bool deleting, const std::function<void()> &change,
                            const std::function<void()> &onFailure);
    void LeFlags();
    void RestauraObjetos();
    void CancelaSeEditando();
    void GravaObjeto(QObject *component, const QString &className);
    bool JaGravado(const QObject *component) const;
    // Without the right to change, the fields refuse typing and the caption says why.
    void MostraSomenteLeitura(bool on);
    std::vector<QPointer<QWidget>> m_fechadosLeitura;
    QString m_tituloEditavel;
    QWidget *m_designedActive = nullptr;
};
