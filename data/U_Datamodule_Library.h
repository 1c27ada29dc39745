#pragma once
// The library data module: the module's one database component, reached by the alias
// "Data_Base", the interface-language dispatcher and the grid localizer; and the shared
// routines the screens call for values that come from the database.

#include <engine/dataset.h>
#include <toolkit/application.h>
#include <toolkit/gridlocalizer.h>
#include <toolkit/translation.h>

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QVariant>

#include <optional>

class TDataModule_Library : public QObject {
    Q_OBJECT

public:
    // hostFolder: where "traducaodevexpress.ini" is looked for; empty means the folder of
    // the running program's executable.
    explicit TDataModule_Library(toolkit::Application &app, const QString &hostFolder = QString());
    ~TDataModule_Library() override;

    static const char *localizerFileName() { return "traducaodevexpress.ini"; }
    // The parameter list Database1 connects with by itself, settings read from the environment.
    static QStringList builtInParams();
    static QString hostExecutableFolder();
    // The ERP database extension: the setting VEXAL_SQLITE_EXTENSION, else the one the client ships.
    static QString erpExtensionPath();

    void DataModuleCreate();
    void Database1AfterConnect(engine::Database &Sender);
    void SetEmpresa(double codigo_empresa);

    engine::Database Database1;
    toolkit::LangDispatcher *siLangDispatcher_Main;
    toolkit::GridLocalizer *cxLocalizer;

private:
    toolkit::Application &m_app;
    QString m_hostFolder;
};

extern TDataModule_Library *DataModule_Library;

QString NomeEmpresa(double codigo_empresa);
// A new picture for the caller, or nothing; never fails.
std::optional<QImage> LogotipoEmpresa();
QVariant EmpresaAtual();
QDateTime DataHoraServidor();
bool RegistroAlterado(engine::DataSet *query);
void LeParametrosSessao(QString &texto);
QVariant Iif(const QVariant &condition, const QVariant &valueIfTrue, const QVariant &valueIfFalse);
