// Hostile XML: entity expansion, external entities, deep nesting, oversized and broken input.

#include "soap_fixture.h"

#include <soap/xml.h>

#include <QElapsedTimer>

using namespace soaptest;

namespace {

// Hands the SOAP reader documents it must refuse and checks that each ends in a soap::Error,
// quickly and with a useful message. The table of cases feeds one parameterised test, while the
// later tests set the limits just below and just at a document's size to fix where each bound
// lies. This function supplies the closed contract type that most cases pretend to be, so their
// root element and namespace are right and the refusal comes from the content.
const soap::Type &codigos()
{
    return type(carrier("WebService.Carga"), QStringLiteral("CodigosIntegracao"));
}

// Each of the twelve levels refers ten times to the one below. Expanded, a12 would hold 10^12
// copies of "ha", about two trillion characters, from a text of under two thousand bytes.
QByteArray billionLaughs()
{
    QByteArray dtd = "<?xml version=\"1.0\"?><!DOCTYPE CodigosIntegracao [<!ENTITY a0 \"ha\">";
    for (int i = 1; i <= 12; ++i)
        dtd += "<!ENTITY a" + QByteArray::number(i) + " \"" +
               QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    return dtd + "]><CodigosIntegracao xmlns=\"" + codigos().ns.toUtf8() +
           "\"><NumeroCarga>&a12;</NumeroCarga></CodigosIntegracao>";
}

struct Hostile {
    const char *name;
    // A function, not the bytes, so that a document is built only when its case runs. Just lambdas
    // without captures convert to this pointer type.
    QByteArray (*xml)();
    // A part of the error text that must appear: either the kind of refusal or the element where
    // reading stopped.
    const char *mustSay;
};

const Hostile kHostile[] = {
    {"entity bomb", billionLaughs, "document type declaration"},
    {"external entity",
     [] {
         return QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM "
                           "\"file:///etc/passwd\">]>"
                           "<CodigosIntegracao xmlns=\"") +
                codigos().ns.toUtf8() + "\"><NumeroCarga>&e;</NumeroCarga></CodigosIntegracao>";
     },
     "document type declaration"},
    {"parameter entity",
     [] {
         return QByteArray(
             "<!DOCTYPE x [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/x.dtd\"> %p;]><x/>");
     },
     "document type declaration"},
    {"undeclared entity",
     [] {
         // Without a DTD the reader gets as far as the element, so the error has to name it.
         return "<CodigosIntegracao xmlns=\"" + codigos().ns.toUtf8() +
                "\"><NumeroCarga>&e;</NumeroCarga></CodigosIntegracao>";
     },
     "NumeroCarga"},
    {"deep nesting",
     [] {
         // The inner elements are never closed. Reading must stop at the depth bound, not go down
         // 200000 levels first.
         return "<CodigosIntegracao xmlns=\"" + codigos().ns.toUtf8() + "\"><NumeroCarga>" +
                QByteArray("<a>").repeated(200000) + "</NumeroCarga></CodigosIntegracao>";
     },
     "NumeroCarga"},
    {"truncated",
     [] { return "<CodigosIntegracao xmlns=\"" + codigos().ns.toUtf8() + "\"><NumeroCarga>12"; },
     "NumeroCarga"},
    {"not xml", [] { return QByteArray("{\"NumeroCarga\": 1}"); }, "well-formed"},
    {"empty", [] { return QByteArray(); }, "well-formed"},
    {"second root",
     [] {
         // The first root is complete by itself; only what follows it makes the document invalid.
         return "<CodigosIntegracao xmlns=\"" + codigos().ns.toUtf8() + "\"/><CodigosIntegracao/>";
     },
     "well-formed"},
};

class SoapHostile : public testing::TestWithParam<Hostile> {};

}  // namespace

TEST_P(SoapHostile, RefusedAtOnce)
{
    // Built before the clock starts, so that the time measured is the reader's alone.
    const QByteArray xml = GetParam().xml();
    QElapsedTimer clock;
    clock.start();
    try {
        soap::readDocument(codigos(), xml);
        FAIL() << "accepted";
    } catch (const soap::Error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(GetParam().mustSay)))
            << e.what();
        // A password file normally has a "root:" entry; finding it in the message would mean that
        // the external entity was read.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("root:"))) << e.what();
    }
    // Generous: an expansion or a recursion would take far longer, or never end.
    EXPECT_LT(clock.elapsed(), 3000);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoapHostile, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile> &i) {
                             std::string s = i.param.name;
                             // Test names allow only letters, digits and underscores: "entity
                             // bomb" becomes "entity_bomb". The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (char &ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return s;
                         });

TEST(SoapHostileLimits, SizeAndDepthBounds)
{
    const QByteArray small = soap::writeDocument(soap::Contract(codigos()));
    soap::Limits tight;
    // The byte limit is inclusive: one byte less than the document refuses it, its exact size
    // accepts it.
    tight.maxBytes = small.size() - 1;
    EXPECT_THROW(soap::readDocument(codigos(), small, tight), soap::Error);
    tight.maxBytes = small.size();
    EXPECT_NO_THROW(soap::readDocument(codigos(), small, tight));

    // Open contracts keep what they hold as written, within the same depth bound.
    const soap::Type &averbacao = type(carrier("Embarcador.Carga"), QStringLiteral("Averbacao"));
    const QByteArray head = "<Averbacao xmlns=\"" + averbacao.ns.toUtf8() + "\">";
    // All hundred levels are properly closed, so the depth is the only reason left to refuse them.
    const QByteArray nested =
        head + QByteArray("<a>").repeated(100) + QByteArray("</a>").repeated(100) + "</Averbacao>";
    EXPECT_THROW(soap::readDocument(averbacao, nested), soap::Error);
    // 3.7 million empty elements, within the size limit, once took 3.8 GB and a minute
    const QByteArray millions = head + QByteArray("<a/>").repeated(3700000) + "</Averbacao>";
    // About 14.8 million bytes. If the size limit fell below that, it would refuse the document
    // first and the element limit would go untested.
    ASSERT_LT(millions.size(), soap::Limits{}.maxBytes);
    try {
        soap::readDocument(averbacao, millions);
        ADD_FAILURE() << "accepted";
    } catch (const soap::Error &e) {
        EXPECT_TRUE(
            QString::fromUtf8(e.what()).contains(QStringLiteral("more than 100000 elements")))
            << e.what();
    }
    const QByteArray many = head + QByteArray("<a/>").repeated(9) + "</Averbacao>";
    // Resets the byte limit left from above, which was the size of another document.
    tight = {};
    tight.maxElements = 9;  // the root is one of them
    EXPECT_THROW(soap::readDocument(averbacao, many, tight), soap::Error);
    tight.maxElements = 10;
    EXPECT_NO_THROW(soap::readDocument(averbacao, many, tight));
    const soap::Contract kept = soap::readDocument(
        averbacao, head + "<Apolice>12</Apolice><Seguradora>X &amp; Y</Seguradora></Averbacao>");
    // The content stays escaped as it was received; a bare "&" would not be well-formed when
    // written out again.
    EXPECT_TRUE(kept.rawContent().contains(QStringLiteral("X &amp; Y")))
        << kept.rawContent().toStdString();
    // Writing and reading again must give an equal contract, raw content included.
    EXPECT_TRUE(soap::readDocument(averbacao, soap::writeDocument(kept)) == kept);

    // Content handed to an open contract is checked before it is written.
    soap::Contract bad(averbacao);
    bad.setRawContent(QStringLiteral("<!DOCTYPE x [<!ENTITY e \"e\">]><a>&e;</a>"));
    EXPECT_THROW(soap::writeDocument(bad), soap::Error);
    bad.setRawContent(QStringLiteral("<a><b></a>"));
    EXPECT_THROW(soap::writeDocument(bad), soap::Error);
}

TEST(SoapHostileLimits, ResponsesToo)
{
    const soap::Operation &o = op(QStringLiteral("ICargas"), QStringLiteral("ConfirmarFrete"));
    // The single entity expands to just 1000 characters, so the refusal cannot depend on a huge
    // expansion.
    const QByteArray bomb =
        "<!DOCTYPE s:Envelope [<!ENTITY x \"" + QByteArray("y").repeated(1000) +
        "\">]><s:Envelope "
        "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>&x;</s:Body></s:Envelope>";
    EXPECT_THROW(soap::readResponse(intf("ICargas"), o, bomb), soap::Error);
    // The nesting sits in the header, outside the body that carries the result, so the bound must
    // hold for the whole envelope.
    const QByteArray deepHeader =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header>" +
        QByteArray("<h>").repeated(100000) + "</s:Header></s:Envelope>";
    EXPECT_THROW(soap::readResponse(intf("ICargas"), o, deepHeader), soap::Error);
}
