// Written messages checked by an independent validator against schemas built from the registries.

#include "soap_fixture.h"

#include <soap/schema.h>
#include <soap/xml.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace soaptest;

namespace {

// Builds the schemas once for the suite and writes them to a temporary directory, where each test
// also puts its messages for xmllint to read. The helpers return failures as text, so an empty
// result means valid.
class SoapSchema : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const soap::SchemaSet set =
            soap::buildSchemas(registries().types, registries().interfaces.interfaces());
        // Both maps of the schema set are keyed by namespace, so one key gives the file name and
        // the content.
        for (auto it = set.fileNames.cbegin(); it != set.fileNames.cend(); ++it) {
            QFile f(s_dir->filePath(it.value()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(set.documents.value(it.key()));
        }
        s_files = new QMap<QString, QString>(set.fileNames);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        delete s_files;
    }
    // Without the validator the tests are skipped and not failed, so the suite still runs on a
    // machine that lacks it.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            GTEST_SKIP() << "xmllint is not installed (scripts/deps.sh installs libxml2-utils)";
    }

    // xmllint's verdict on xml against the schema of its root's namespace; empty when valid.
    QString validate(const QByteArray &xml, const QString &ns)
    {
        // A single message has index 0. A failure of xmllint itself is filed there too, so it
        // cannot pass for a valid message.
        return validateAll({xml}, ns).value(0);
    }

    // One validator run for many messages (the schemas are read once): the failures by index.
    QMap<int, QString> validateAll(const std::vector<QByteArray> &messages, const QString &ns)
    {
        QStringList args{QStringLiteral("--noout"), QStringLiteral("--nonet"),
                         QStringLiteral("--schema"), s_dir->filePath(s_files->value(ns))};
        QStringList paths;
        for (const QByteArray &xml : messages) {
            // The counter continues across calls within a test, so messages keep separate files.
            // The next test has a new fixture object and starts at 1 again, overwriting the old
            // files.
            const QString path = s_dir->filePath(QStringLiteral("message%1.xml").arg(++m_count));
            // Declared inside the loop so that the file is closed, and its content written out,
            // before xmllint starts.
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(xml);
            paths << path;
        }
        QProcess p;
        p.start(QStringLiteral("xmllint"), args + paths);
        EXPECT_TRUE(p.waitForFinished(120000));
        const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split(u'\n');
        QMap<int, QString> failures;
        // A line belongs to a message if its path is followed by a colon, as in an error with its
        // line number, or by the closing verdict. The line xmllint prints for a valid file matches
        // neither form.
        for (int i = 0; i < paths.size(); ++i)
            for (const QString &line : lines)
                if (line.startsWith(paths[i] + u':') ||
                    line == paths[i] + QStringLiteral(" fails to validate"))
                    failures[i] += line + u'\n';
        // Covers a run that failed without blaming a message, for instance because the schema did
        // not load.
        if (p.exitCode() != 0 && failures.isEmpty())
            failures[0] = QStringLiteral("xmllint failed: ") + lines.join(u'\n').left(2000);
        return failures;
    }

    static QTemporaryDir *s_dir;
    static QMap<QString, QString> *s_files;
    int m_count = 0;
};

QTemporaryDir *SoapSchema::s_dir = nullptr;
QMap<QString, QString> *SoapSchema::s_files = nullptr;

// The counter starts at 0 for each contract, so the same type gives the same message on every run.
// With depth 3, three levels of nested contracts are filled and those below stay empty.
soap::Contract filled(const soap::Type &t, int depth = 3)
{
    soap::Contract c(t);
    int n = 0;
    populate(c, depth, n);
    return c;
}

}  // namespace

TEST_F(SoapSchema, RequestsOfEveryDocumentStyleOperationValidate)
{
    // Every operation with each parameter given a value; contracts filled two levels deep.
    QMap<QString, std::vector<QByteArray>> byNamespace;
    // Filled in step with byNamespace, so a failure's index leads back to the operation's name.
    QMap<QString, QStringList> names;
    std::size_t count = 0;
    for (const soap::Interface *intf : registries().interfaces.interfaces()) {
        if (intf->style != soap::Style::Document)
            continue;
        for (const auto &o : intf->operations) {
            const soap::Contract args = filled(*o->request, 2);
            byNamespace[intf->ns].push_back(soap::writeRequest(*intf, *o, args, false));
            names[intf->ns] << intf->name + u'.' + o->name;
            ++count;
        }
    }
    // Guards against passing for lack of input: with few or no operations the loop below would
    // find nothing to report.
    EXPECT_GT(count, 220u);
    for (auto it = byNamespace.cbegin(); it != byNamespace.cend(); ++it) {
        const QMap<int, QString> failures = validateAll(it.value(), it.key());
        for (auto f = failures.cbegin(); f != failures.cend(); ++f)
            ADD_FAILURE() << names[it.key()].value(f.key()).toStdString() << ": "
                          << f.value().left(2000).toStdString();
    }
}

TEST_F(SoapSchema, ContractsAndRepliesValidate)
{
    const soap::Type &carga = type(carrier("WebService.Carga"), QStringLiteral("CargaIntegracao"));
    EXPECT_EQ(validate(soap::writeDocument(filled(carga)), carga.ns), QString());
    const soap::Type &booking = type(carrier("WebService.Carga"), QStringLiteral("Booking"));
    // Nothing is set in this contract although Booking has required members, so the writer must
    // produce a valid document for unset members too.
    EXPECT_EQ(validate(soap::writeDocument(soap::Contract(booking)), booking.ns), QString());
    const soap::Type &codigos =
        type(carrier("WebService.Carga"), QStringLiteral("CodigosIntegracao"));
    EXPECT_EQ(validate(soap::writeDocument(soap::Contract(codigos)), codigos.ns), QString());

    const soap::Interface &cargas = intf("ICargas");
    for (const char *name :
         {"BuscarCarga", "BuscarCTes", "BuscarCargasPendentesIntegracao", "AdicionarCarga"}) {
        // The list mixes operations of two interfaces: a name ICargas does not know is taken from
        // ICTe.
        const soap::Interface &i =
            cargas.operation(QString::fromLatin1(name)) ? cargas : intf("ICTe");
        const soap::Operation &o = *i.operation(QString::fromLatin1(name));
        EXPECT_EQ(validate(soap::writeResponse(i, o, filled(*o.response), false), i.ns), QString())
            << name;
    }
}

// Shows that an empty verdict means something: each damaged copy stays well-formed XML, so it is
// the schema that rejects it.
TEST_F(SoapSchema, TheValidatorCatchesWhatTheWriterMustNotDo)
{
    const soap::Type &codigos =
        type(carrier("WebService.Carga"), QStringLiteral("CodigosIntegracao"));
    const QByteArray good = soap::writeDocument(filled(codigos));
    // The undamaged message must pass first, or the rejections below would prove nothing.
    ASSERT_EQ(validate(good, codigos.ns), QString());
    // Members out of order.
    QByteArray swapped = good;
    // The swap goes through TMP, as a direct second replacement would leave both elements with the
    // same name. Opening and closing tags change together.
    swapped.replace("CodigoIntegracaoFilial", "TMP")
        .replace("NumeroPedidoEmbarcador", "CodigoIntegracaoFilial")
        .replace("TMP", "NumeroPedidoEmbarcador");
    EXPECT_NE(validate(swapped, codigos.ns), QString());
    // A member in another namespace.
    QByteArray foreign = good;
    // Only the opening tag changes; the closing tag still matches because neither has a prefix.
    foreign.replace("<NumeroCarga>", "<NumeroCarga xmlns=\"urn:outro\">");
    EXPECT_NE(validate(foreign, codigos.ns), QString());
    // A misspelt name.
    QByteArray misspelt = good;
    misspelt.replace("NumeroCarga", "NumeroDaCarga");
    EXPECT_NE(validate(misspelt, codigos.ns), QString());
}
