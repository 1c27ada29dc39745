/*
 * Configures the application's "Data_Base" connection, prepares each new log-on and loads the grid
 * texts from a file beside the host program. The constructor hooks Database1AfterConnect, which
 * enables the role, sets the NLS parameters and selects the company, in that order. The free
 * functions that query the database build a short-lived Query that names the connection instead of
 * receiving it, so the connection must be set up before they are called. RegistroAlterado and Iif
 * send no SQL and work only on the values handed to them.
 */
#include "U_Datamodule_Library.h"

#include <engine/paths.h>

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <stdexcept>

// The constructor does not assign this pointer, so it stays null until the code that creates the
// module sets it.
TDataModule_Library *DataModule_Library = nullptr;

namespace {

// An unset variable and an empty one both come back as empty text, so callers cannot tell them
// apart.
QString setting(const char *name)
{
    const char *v = std::getenv(name);
    return v ? QString::fromLocal8Bit(v) : QString();
}

}  // namespace

TDataModule_Library::TDataModule_Library(toolkit::Application &app, const QString &hostFolder)
    : QObject(&app), siLangDispatcher_Main(new toolkit::LangDispatcher(this)),
      cxLocalizer(new toolkit::GridLocalizer(this)), m_app(app), m_hostFolder(hostFolder)
{
    setObjectName(QStringLiteral("DataModule_Library"));
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));
    cxLocalizer->setObjectName(QStringLiteral("cxLocalizer"));
    app.insertComponent(this);

    // The name, parameters and afterConnect are set before anything here uses the connection, so
    // that the first log-on already goes through Database1AfterConnect.
    Database1.setDatabaseName(QStringLiteral("Data_Base"));
    Database1.setParams(builtInParams());
    Database1.afterConnect = [this](engine::Database &db) { Database1AfterConnect(db); };

    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    // Releasing an adopted handle leaves the host's connection open.
    Database1.close();
}

// Each entry is one NAME=value line. The environment is read when this is called, so a variable
// changed after construction does not reach the parameters already set. DEFAULT COMPANY is read
// back by Database1AfterConnect.
QStringList TDataModule_Library::builtInParams()
{
    return {
        QStringLiteral("SERVER NAME=") + setting("VEXAL_SERVER_NAME"),
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + setting("VEXAL_USER_NAME"),
        QStringLiteral("PASSWORD=") + setting("VEXAL_PASSWORD"),
        // POSTGRESQL makes SERVER NAME a libpq connection text; empty is the SQLite file,
        // whose lines the server's driver does not read.
        QStringLiteral("DRIVER NAME=") + setting("VEXAL_DRIVER_NAME"),
        // The ERP database on SQLite: its extension, log-on call and schemas.
        QStringLiteral("SQLITE EXTENSION=") + erpExtensionPath(),
        QStringLiteral("SQLITE EXTENSION ENTRY=sqlite3_vexal_erpdb_init"),
        QStringLiteral("LOGON FUNCTION=logon"),
        QStringLiteral("SCHEMAS=VEXAL,VEXAL_PEC,VEXAL_FIS,VEXAL_FIN"),
        QStringLiteral("DEFAULT COMPANY=1"),
    };
}

// A configured path wins and is returned trimmed; one made only of blanks counts as not set.
// Otherwise the path is built from the executable's folder: /opt/app/bin gives
// /opt/app/lib/libvexal_erpdb_sqlite.so, with cleanPath folding the "..".
QString TDataModule_Library::erpExtensionPath()
{
    const QString configured = setting("VEXAL_SQLITE_EXTENSION").trimmed();
    if (!configured.isEmpty())
        return configured;
    return QDir::cleanPath(
        QDir(hostExecutableFolder()).filePath(QStringLiteral("../lib/libvexal_erpdb_sqlite.so")));
}

QString TDataModule_Library::hostExecutableFolder() { return engine::executableFolder(); }

void TDataModule_Library::DataModuleCreate()
{
    const QString folder = m_hostFolder.isEmpty() ? hostExecutableFolder() : m_hostFolder;
    const QString path = QDir(folder).filePath(QString::fromLatin1(localizerFileName()));
    // A missing file is not an error: the localizer is simply left unloaded and inactive.
    if (!QFileInfo::exists(path))
        return;
    // An unreadable file is reported, and the module goes on with the built-in texts.
    m_app.run(
        [&] {
            // The three calls share one run, so when loading throws, the language choice and the
            // activation are skipped too.
            cxLocalizer->loadFromFile(path);
            cxLocalizer->setLanguageIndex(1);
            cxLocalizer->setActive(true);
        },
        this);
}

void TDataModule_Library::Database1AfterConnect(engine::Database &Sender)
{
    // Checked before any statement is sent, so a missing password fails with a message naming the
    // setting rather than with a server error.
    const QString rolePassword = setting("VEXAL_ROLE_PASSWORD");
    if (rolePassword.isEmpty())
        throw engine::DatabaseError(QStringLiteral(
            "The database role cannot be enabled: the setting VEXAL_ROLE_PASSWORD is empty"));

    engine::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    // The password travels as a bound value: whatever it holds, it never becomes SQL.
    q.sql().add(QStringLiteral("SET ROLE VEXAL_USER IDENTIFIED BY :password"));
    q.paramByName(QStringLiteral("password")).setAsString(rolePassword);
    q.execSQL();

    // add() appends a line, so the text must be cleared before the same query object carries the
    // next statement.
    q.sql().clear();
    q.sql().add(QStringLiteral("BEGIN VEXAL.SET_NLS_PARAMETERS; END;"));
    q.execSQL();

    QString text = Sender.paramValue(QStringLiteral("DEFAULT COMPANY")).trimmed();
    text.replace(engine::formatSettings().decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    double company = text.toDouble(&ok);
    if (!ok)
        company = 1;
    q.sql().clear();
    q.sql().add(QStringLiteral("BEGIN VEXAL.PKG_VEXAL.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(company);
    q.execSQL();
}

// Runs the same block as the log-on does, with the caller's number passed on unchecked. Nothing is
// remembered in the module; EmpresaAtual and LogotipoEmpresa ask the database for the current
// company.
void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    engine::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().add(QStringLiteral("BEGIN VEXAL.PKG_VEXAL.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    q.execSQL();
}

QString NomeEmpresa(double codigo_empresa)
{
    // Zero and negative codes stand for all companies and are answered without touching the
    // database.
    if (codigo_empresa <= 0)
        return QStringLiteral("<Todas>");
    engine::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().add(QStringLiteral(
        "select RAZAO_SOCIAL NOME from VEXAL_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    q.open();
    // The loop below changes this copy only. "São Paulo" comes out as "SãO PAULO", because ã lies
    // outside a to z.
    QString name = q.fieldByName(QStringLiteral("NOME")).asString();
    q.close();
    // Only the plain letters a to z: accented letters stay as stored.
    for (QChar &c : name)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return name;
}

std::optional<QImage> LogotipoEmpresa()
{
    // A logo is optional: a failed query, no row, a null column and undecodable bytes all give
    // nullopt, and no exception reaches the caller. The price is that a lost connection looks the
    // same as a company with no logo.
    try {
        engine::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().add(QStringLiteral("SELECT LOGOTIPO FROM VEXAL_FIS.EMPRESA"));
        // The second add() is a further line of the same statement, hence the leading blank. The
        // company comes from the database session, not from a parameter.
        q.sql().add(QStringLiteral(" WHERE CODIGO_EMPRESA = VEXAL.PKG_VEXAL.GET_EMPRESA"));
        q.open();
        if (q.isEmpty())
            return std::nullopt;
        const engine::Field &logo = q.fieldByName(QStringLiteral("LOGOTIPO"));
        if (logo.isNull())
            return std::nullopt;
        QImage image;
        if (!image.loadFromData(logo.asBytes(), "BMP"))
            return std::nullopt;
        return image;
    } catch (...) {
        return std::nullopt;
    }
}

QVariant EmpresaAtual()
{
    engine::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().add(QStringLiteral("select VEXAL.PKG_VEXAL.Get_Empresa EMPRESA from dual"));
    q.open();
    // The cast fixes the variant's type to a 32-bit integer, whatever width asInteger returns.
    return QVariant(qint32(q.fieldByName(QStringLiteral("EMPRESA")).asInteger()));
}

QDateTime DataHoraServidor()
{
    engine::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    // This is the database server's clock, not the local one. The quotes keep the alias in mixed
    // case, since Oracle folds unquoted names to upper case.
    q.sql().add(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"));
    q.open();
    return q.fieldByName(QStringLiteral("Data")).asDateTime();
}

namespace {

// One text form for both sides of a comparison; a null value is the empty text.
QString textOf(const QVariant &v)
{
    // Because null and empty text become equal here, replacing one with the other does not count
    // as a change in RegistroAlterado.
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
        // Seventeen significant digits tell any two different doubles apart. With the default six,
        // 0.1 + 0.2 and 0.3 would both read 0.3 and a small edit would be missed.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDateTime:
        return engine::toIsoText(v.toDateTime());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        if (!v.canConvert<QString>())
            throw std::runtime_error(std::string("Could not convert variant of type (") +
                                     v.typeName() + ") into type (String)");
        return v.toString();
    }
}

}  // namespace

// Tells whether the current record holds unsaved changes. Without a data set, or with one that is
// closed or empty, the answer is false.
bool RegistroAlterado(engine::DataSet *query)
{
    if (!query || !query->active() || query->isEmpty())
        return false;
    const engine::TDataSetState state = query->state();
    for (int i = 0; i < query->fieldCount(); ++i) {
        const engine::Field &f = query->field(i);
        // Blobs are judged by their modified flag in any state, which avoids comparing their
        // contents. In states other than edit and insert this flag is the only thing that can give
        // true.
        if (f.isBlob()) {
            if (f.modified())
                return true;
        } else if (state == engine::dsEdit) {
            // Comparing values instead of flags means that a field changed and then typed back to
            // its old value counts as unchanged.
            if (textOf(f.value()) != textOf(f.oldValue()))
                return true;
        } else if (state == engine::dsInsert) {
            // A new record has no earlier values to compare with, so any filled field counts,
            // including one filled by code rather than by the user.
            if (!f.isNull())
                return true;
        }
    }
    return false;
}

// Takes the marked session rows as NAME=value lines and then deletes them, so a second call finds
// only rows added since.
void LeParametrosSessao(QString &texto)
{
    engine::Query q;
    q.setDatabaseName(QStringLiteral("data_base"));
    q.sql().add(QStringLiteral(
        "select * from vexal.vexal_session where name like '*BDE*%' order by n_value"));
    q.open();
    QString text;
    for (q.first(); !q.eof(); q.next()) {
        QString name = q.fieldByName(QStringLiteral("name")).asString();
        // In LIKE the asterisks are plain characters and only % is a wildcard, so the marker is
        // still in the name and is cut here. A row named *BDE*LANG with c_value X gives "LANG=X"
        // and a line break.
        name.remove(QStringLiteral("*BDE*"));
        text += name + QLatin1Char('=') + q.fieldByName(QStringLiteral("c_value")).asString() +
                QStringLiteral("\r\n");
    }
    q.close();
    q.sql().clear();
    q.sql().add(QStringLiteral("delete vexal.vexal_session where name like '*BDE*%'"));
    q.execSQL();
    // Assigned last, so the caller's text stays untouched when the query or the delete throws.
    texto = text;
}

// Both values are computed by the caller before the call, unlike with the ?: operator, so neither
// may depend on the condition for being valid.
QVariant Iif(const QVariant &condition, const QVariant &valueIfTrue, const QVariant &valueIfFalse)
{
    // Declared to return bool only so that it can stand in an assignment to truth; it always
    // throws.
    auto fail = [&](const char *type) -> bool {
        throw std::runtime_error(std::string("Could not convert variant of type (") + type +
                                 ") into type (Boolean)");
    };
    bool truth = false;
    // Must come before the isNull() test, because an invalid QVariant also reports itself as null
    // and would then throw instead of counting as false.
    if (!condition.isValid()) {
        truth = false;  // an unassigned variant is false
    } else if (condition.isNull()) {
        truth = fail("Null");
    } else {
        switch (condition.typeId()) {
        case QMetaType::Bool:
            truth = condition.toBool();
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            truth = condition.toLongLong() != 0;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            truth = condition.toDouble() != 0;
            break;
        case QMetaType::QString: {
            const QString s = condition.toString().trimmed();
            bool ok = false;
            // A number is tried first, on a copy so that s stays as it was for the word tests.
            // With a comma as separator "0,0" is false and "2" is true; then true and false are
            // accepted in any case, and other text such as "yes" throws.
            const double d =
                QString(s)
                    .replace(engine::formatSettings().decimalSeparator, QLatin1Char('.'))
                    .toDouble(&ok);
            if (ok)
                truth = d != 0;
            else if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                truth = true;
            else if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                truth = false;
            else
                truth = fail("String");
            break;
        }
        default:
            truth = fail(condition.typeName());
            break;
        }
    }
    return truth ? valueIfTrue : valueIfFalse;
}
