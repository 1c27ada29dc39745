// Messages written and read back: what is written, what is left out, and what is refused.

#include "soap_fixture.h"

#include <soap/xml.h>

using namespace soaptest;

namespace {

// The lookup runs on each call, but the reference always leads to the same registered type, so
// contracts made in different tests agree on it.
const soap::Type &cargaIntegracao()
{
    return type(carrier("WebService.Carga"), QStringLiteral("CargaIntegracao"));
}

// The round-trip test relies on populate() leaving every top-level member specified and putting
// two items into Lacres, and it asserts both.
soap::Contract fullCarga()
{
    soap::Contract c(cargaIntegracao());
    int n = 0;
    populate(c, 3, n);
    return c;
}

QString text(const QByteArray &xml) { return QString::fromUtf8(xml); }

}  // namespace

TEST(SoapXml, EmptyContractIsAnEmptyElement)
{
    const soap::Type &codes =
        type(carrier("WebService.Carga"), QStringLiteral("CodigosIntegracao"));
    // Nothing has been assigned, so the root collapses to a self-closing tag. Even then it
    // declares the xsi prefix along with the type's own namespace.
    const QString doc = text(soap::writeDocument(soap::Contract(codes)));
    EXPECT_TRUE(doc.contains(QStringLiteral("<CodigosIntegracao xmlns=\"%1\" xmlns:xsi=\"%2\"/>")
                                 .arg(codes.ns, soap::instanceNamespace())))
        << doc.toStdString();

    const soap::Operation &o = op(QStringLiteral("ICargas"), QStringLiteral("AdicionarCarga"));
    soap::Contract args(*o.request);
    // Asking for the nested contract is enough to mark it as specified, so the returned reference
    // can be dropped. Without this call the argument would be left out instead of being written as
    // an empty element.
    args.contract(u"cargaIntegracao");
    const QString msg = text(soap::writeRequest(intf("ICargas"), o, args));
    // The wrapper stands in tempuri.org, while the argument redeclares the default namespace as
    // that of its own type. Both therefore stay unprefixed, and the argument's members inherit the
    // right namespace.
    EXPECT_TRUE(msg.contains(
        QStringLiteral("<AdicionarCarga xmlns=\"http://tempuri.org/\"><cargaIntegracao "
                       "xmlns=\"%1\"/></AdicionarCarga>")
            .arg(cargaIntegracao().ns)))
        << msg.toStdString();
}

TEST(SoapXml, OnlySpecifiedMembersAreWritten)
{
    soap::Contract c(cargaIntegracao());
    c.setInt(u"CFOP", 0);  // a default value, assigned: written
    // Assigning a null string still counts as assigning, so the element is written, only without
    // text.
    c.setText(u"NumeroCarga", QString());
    c.array(u"Lacres");  // assigned, no items: an empty element
    const QString doc = text(soap::writeDocument(c));
    EXPECT_TRUE(doc.contains(QStringLiteral("<CFOP>0</CFOP>"))) << doc.toStdString();
    // Both spellings are the same XML, so the test leaves the choice between them to the writer.
    EXPECT_TRUE(doc.contains(QStringLiteral("<NumeroCarga></NumeroCarga>")) ||
                doc.contains(QStringLiteral("<NumeroCarga/>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<Lacres/>")));
    EXPECT_FALSE(doc.contains(QStringLiteral("ChavesCTes")));  // never assigned: left out
    EXPECT_FALSE(doc.contains(QStringLiteral("Adicional1")));
    // An unassigned member is omitted, never sent as xsi:nil. Nil has to be asked for with
    // setNil(), as happens next.
    EXPECT_FALSE(doc.contains(QStringLiteral("xsi:nil")));
    c.setNil(u"Averbacao");
    EXPECT_TRUE(
        text(soap::writeDocument(c)).contains(QStringLiteral("<Averbacao xsi:nil=\"true\"/>")));
    EXPECT_THROW(c.setNil(u"CFOP"), soap::Error);  // a plain value is not nillable
}

// A Booking that was only constructed already writes all its members, unlike a CargaIntegracao: a
// plain value goes out as its zero and a nillable one as xsi:nil.
TEST(SoapXml, BookingIsWrittenWhole)
{
    const soap::Type &booking = type(carrier("WebService.Carga"), QStringLiteral("Booking"));
    const soap::Contract b(booking);
    const QString doc = text(soap::writeDocument(b));
    // The tag is matched without its closing bracket, because a space and an attribute, a slash or
    // the bracket itself may follow the name.
    for (const soap::Member &m : booking.members)
        EXPECT_TRUE(doc.contains(QStringLiteral("<%1").arg(m.name))) << m.name.toStdString();
    EXPECT_TRUE(doc.contains(QStringLiteral("<ModeOfTransport>0</ModeOfTransport>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<ClientReference xsi:nil=\"true\"/>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<Portage xsi:nil=\"true\"/>")));
    // And it reads back: every member present.
    const soap::Contract back = soap::readDocument(booking, soap::writeDocument(b));
    // A member read as xsi:nil counts as specified too, since nil is a value and absence is not.
    for (int i = 0; i < back.memberCount(); ++i)
        EXPECT_TRUE(back.isSpecified(i));
}

TEST(SoapXml, AccentedEnumerationNamesInUtf8AndLatin1)
{
    // No contract of the tables lists its TipoContaBanco member, so a small one of the test's own.
    const soap::Type &tipoConta =
        type(carrier("Embarcador.Enumeradores"), QStringLiteral("TipoContaBanco"));
    soap::TypeRegistry local;
    // The type is declared first and gets its members afterwards through the returned reference.
    // The registry must outlive the contracts built on conta, which holds here because local is
    // declared before them.
    soap::Type &conta = local.declare(soap::TypeKind::Complex, QStringLiteral("urn:teste"),
                                      QStringLiteral("Conta"));
    soap::Member m;
    m.name = QStringLiteral("Tipo");
    // This points into the shared static registry, so a type of the local registry can safely
    // refer to it.
    m.type = &tipoConta;
    m.flags = soap::efOptional;
    local.defineComplex(conta, {m}, false);
    soap::Contract c(conta);
    c.set(u"Tipo", QStringLiteral("Poupança"));
    const QByteArray xml = soap::writeDocument(c);
    // The literal is split after \xa7 because a hex escape swallows every hex digit that follows,
    // and the next letter, a, is one. The bytes C3 A7 are ç in UTF-8.
    EXPECT_TRUE(xml.contains("<Tipo>Poupan\xc3\xa7"
                             "a</Tipo>"))
        << xml.toStdString();
    EXPECT_EQ(soap::readDocument(conta, xml).text(u"Tipo"), QStringLiteral("Poupança"));

    // The insurance service writes ISO-8859-1: ç as one byte, beyond Latin-1 as a reference.
    const soap::Operation &o = op(QStringLiteral("ATMWebSvrPortType"), QStringLiteral("averbaCTe"));
    soap::Contract args(*o.request);
    args.setText(u"usuario", QStringLiteral("Poupança €"));
    const QByteArray latin = soap::writeRequest(intf("ATMWebSvrPortType"), o, args);
    // The declaration has to name the encoding: a reader that finds none assumes UTF-8, where a
    // lone byte E7 followed by a plain letter is malformed.
    EXPECT_TRUE(latin.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
    // The euro sign is U+20AC, outside the 256 characters of Latin-1, hence the hexadecimal
    // reference. The a is again split off so that it does not join the escape.
    EXPECT_TRUE(latin.contains("Poupan\xe7"
                               "a &#x20ac;"))
        << latin.toStdString();
    // The reader must follow the declared encoding for ç and resolve the reference for the euro
    // sign to get the same string back.
    EXPECT_EQ(soap::readRequest(intf("ATMWebSvrPortType"), o, latin).text(u"usuario"),
              QStringLiteral("Poupança €"));
}

TEST(SoapXml, FullCargaIntegracaoRoundTrip)
{
    const soap::Contract carga = fullCarga();
    // Checked before the round trip, because a member that was never filled would be absent on
    // both sides, and the comparison would prove nothing about it.
    for (int i = 0; i < carga.memberCount(); ++i)
        ASSERT_TRUE(carga.isSpecified(i));
    const soap::Contract back = soap::readDocument(cargaIntegracao(), soap::writeDocument(carga));
    EXPECT_TRUE(back == carga);

    const soap::Operation &o = op(QStringLiteral("ICargas"), QStringLiteral("AtualizarPedido"));
    soap::Contract args(*o.request);
    // carga is compared with the result again below, so the request is given a clone of it.
    args.set(u"dadosIntegracao", carga.clone());
    args.setInt(u"protocoloCarga", 12);
    // A negative number is sent as well, so the sign has to survive the trip.
    args.setInt(u"protocoloPedido", -3);
    const QByteArray xml = soap::writeRequest(intf("ICargas"), o, args);
    const soap::Contract read = soap::readRequest(intf("ICargas"), o, xml);
    EXPECT_TRUE(read == args);
    // The OrNull accessors only look and do not create the member, so a lost argument shows up
    // here as null. ASSERT stops the test before nested is used.
    const soap::Contract *nested = read.contractOrNull(u"dadosIntegracao");
    ASSERT_NE(nested, nullptr);
    // Two levels down, the text must match what populate() put there. The chain relies on
    // Remetente and Endereco both having been filled.
    EXPECT_EQ(nested->contractOrNull(u"Remetente")->contractOrNull(u"Endereco")->text(u"Bairro"),
              carga.contractOrNull(u"Remetente")->contractOrNull(u"Endereco")->text(u"Bairro"));
    EXPECT_EQ(nested->arrayOrNull(u"Lacres")->size(), 2u);
}

TEST(SoapXml, ResponsesAndFaults)
{
    const soap::Interface &cargas = intf("ICargas");
    const soap::Operation &o = op(QStringLiteral("ICargas"), QStringLiteral("AdicionarCarga"));
    soap::Contract reply(*o.response);
    // ret refers into reply, so filling it fills the message. contract() creates Objeto in the
    // same way further down.
    soap::Contract &ret = reply.contract(u"AdicionarCargaResult");
    ret.setBool(u"Status", true);
    ret.setText(u"Mensagem", QStringLiteral("Carga adicionada"));
    ret.contract(u"Objeto").setInt(u"protocoloIntegracaoCarga", 991);
    const QByteArray xml = soap::writeResponse(cargas, o, reply);
    // The result element is in the namespace of SGT.WebService, not in the tempuri.org of its
    // wrapper. WrongMessagesRefused checks the opposite case.
    EXPECT_TRUE(xml.contains(
        ("<AdicionarCargaResult xmlns=\"" + dc(QStringLiteral("SGT.WebService")) + "\">")
            .toUtf8()));
    const soap::Contract back = soap::readResponse(cargas, o, xml);
    EXPECT_EQ(back.contractOrNull(u"AdicionarCargaResult")
                  ->contractOrNull(u"Objeto")
                  ->integer(u"protocoloIntegracaoCarga"),
              991);
    EXPECT_TRUE(back == reply);

    // SOAP 1.1 leaves faultcode and faultstring without a namespace, hence no s: prefix on them.
    // There is no XML declaration, so the bytes are read as UTF-8.
    const QByteArray fault =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
        "<faultcode>s:Client</faultcode><faultstring>Token inválido</faultstring>"
        "</s:Fault></s:Body></s:Envelope>";
    // A fault arrives in place of the expected response element, and readResponse() turns it into
    // an exception that carries the code and the text. The code keeps its prefix, s:Client,
    // exactly as sent.
    try {
        soap::readResponse(cargas, o, fault);
        FAIL() << "a fault was read as a response";
    } catch (const soap::Fault &f) {
        EXPECT_EQ(f.code(), "s:Client");
        EXPECT_EQ(f.text(), QStringLiteral("Token inválido"));
    }
}

// In the RPC style the operation element is prefixed, while its parts are unprefixed and each
// names its XML Schema type in xsi:type.
TEST(SoapXml, RpcMessagesCarryTypedPlainParts)
{
    const soap::Interface &cep = intf("ISDMCep");
    const soap::Operation &o = op(QStringLiteral("ISDMCep"), QStringLiteral("ConsultaEndereco"));
    soap::Contract args(*o.request);
    args.setText(u"endereco", QStringLiteral("Rua das Flores"));
    args.setInt(u"limit", 10);
    const QString msg = text(soap::writeRequest(cep, o, args));
    // The match stops before the closing bracket, so further attributes may follow on the same
    // element.
    EXPECT_TRUE(msg.contains(QStringLiteral("<op:ConsultaEndereco xmlns:op=\"urn:U_SDM-ISDMCep\"")))
        << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("<limit xsi:type=\"xsd:int\">10</limit>")));
    // Parts not given are still sent (RPC parts are required).
    EXPECT_TRUE(msg.contains(QStringLiteral("<pHashAut xsi:type=\"xsd:string\"></pHashAut>")) ||
                msg.contains(QStringLiteral("<pHashAut xsi:type=\"xsd:string\"/>")));
    EXPECT_TRUE(soap::readRequest(cep, o, msg.toUtf8()).text(u"endereco") ==
                QStringLiteral("Rua das Flores"));

    soap::Contract reply(*o.response);
    soap::Array &list = reply.array(u"return");
    soap::Contract &first = list.appendContract();
    // Each value is derived from its member's name, for example v-cep for cep, so two members
    // swapped on the way would break the comparison.
    for (const char *f : {"cod_munic", "cep", "endereco", "uf", "nome_munic", "bairro"})
        first.setText(QString::fromLatin1(f), QStringLiteral("v-") + QString::fromLatin1(f));
    const QByteArray xml = soap::writeResponse(cep, o, reply);
    // A SOAP-encoded array states its item type and its length in an attribute. One item was
    // appended, hence [1].
    EXPECT_TRUE(xml.contains("enc:arrayType=\"t:CepStruct[1]\"")) << xml.toStdString();
    const soap::Contract back = soap::readResponse(cep, o, xml);
    EXPECT_TRUE(back == reply);

    const soap::Operation &rec = op(QStringLiteral("ISDMCep"), QStringLiteral("AS_GetRecords"));
    soap::Contract recReply(*rec.response);
    // An AnyValue pairs a type name with a text. The three used here are typed, untyped with a
    // text, and untyped without one, and each must come back equal, so a missing type name has to
    // stay missing.
    recReply.set(u"return",
                 soap::AnyValue{QStringLiteral("xsd:base64Binary"), QStringLiteral("AAEC")});
    recReply.setInt(u"RecsOut", 3);
    recReply.set(u"OwnerData", soap::AnyValue{QString(), QStringLiteral("x")});
    recReply.set(u"Params", soap::AnyValue{QString(), QString()});
    EXPECT_TRUE(soap::readResponse(cep, rec, soap::writeResponse(cep, rec, recReply)) == recReply);
}

// The wrapper is in tempuri.org, but xmlns="" on arg0 cancels the default namespace for everything
// inside it. In this request fields is an array without an element around it: each item is a
// fields element of its own.
TEST(SoapXml, FreightPaymentFieldsRepeatUnqualified)
{
    const soap::Interface &pam = intf("WSTransacional");
    const soap::Operation &o = op(QStringLiteral("WSTransacional"), QStringLiteral("execute"));
    soap::Contract args(*o.request);
    soap::Contract &req = args.contract(u"arg0");
    req.setText(u"context", QStringLiteral("FindCard"));
    for (const char *key : {"viagem.id", "viagem.valor"}) {
        // array() returns the same array on both passes, so the second item is appended after the
        // first instead of replacing it.
        soap::Contract &f = req.array(u"fields").appendContract();
        f.setText(u"key", QString::fromLatin1(key));
        f.setText(u"value", QStringLiteral("1"));
    }
    const QString msg = text(soap::writeRequest(pam, o, args));
    // The expected text runs on to a second opening fields tag, which shows that the items follow
    // each other directly.
    EXPECT_TRUE(msg.contains(QStringLiteral(
        "<execute xmlns=\"http://tempuri.org/\"><arg0 xmlns=\"\"><context>FindCard</context>"
        "<fields><key>viagem.id</key><value>1</value></fields><fields>")))
        << msg.toStdString();
    EXPECT_TRUE(soap::readRequest(pam, o, msg.toUtf8()) == args);

    soap::Contract reply(*o.response);
    soap::Contract &item = reply.array(u"return").appendContract();
    item.setText(u"key", QStringLiteral("mensagem"));
    const QByteArray xml = soap::writeResponse(pam, o, reply);
    // Here the array does have an element around it: return encloses the items, each written as
    // fields. Only key was assigned, so only key appears.
    EXPECT_TRUE(xml.contains("<return xmlns=\"\"><fields><key>mensagem</key></fields></return>"))
        << xml.toStdString();
    EXPECT_TRUE(soap::readResponse(pam, o, xml) == reply);
}

namespace {

struct BadInput {
    const char *name;
    const char *body;  // members of CargaIntegracao, in its namespace
    // A part of the message the error must contain: often just the element's name, but a whole
    // path and reason for the deepest case.
    const char *mustSay;
};

// Each row should be wrong in one way only. 4294967296 is 2^32, which cut to 32 bits would pass as
// 0. The misspelt Bairroo stands in the namespaces its place calls for, so its name alone is at
// fault, while the plain Endereco after it inherits its parent's namespace and is refused for
// that. In the last row DataColeta takes any text, so the error has to come from the long that
// follows.
const BadInput kBadInputs[] = {
    {"unknown element", "<CFOP>1</CFOP><Inexistente>1</Inexistente>", "Inexistente"},
    {"wrong namespace", "<CFOP xmlns=\"urn:outro\">1</CFOP>", "CFOP"},
    {"text in an int", "<CFOP>abc</CFOP>", "CFOP"},
    {"int out of range", "<CFOP>4294967296</CFOP>", "CFOP"},
    {"bad decimal", "<CubagemTotal>1,5</CubagemTotal>", "CubagemTotal"},
    {"bad boolean", "<ContainerADefinir>sim</ContainerADefinir>", "ContainerADefinir"},
    {"bad enumeration name", "<TipoPagamento>Talvez</TipoPagamento>", "TipoPagamento"},
    {"nil where not nillable", "<CFOP xsi:nil=\"true\"/>", "CFOP"},
    {"given twice", "<CFOP>1</CFOP><CFOP>2</CFOP>", "CFOP"},
    {"elements inside a value", "<NumeroCarga><x/></NumeroCarga>", "NumeroCarga"},
    {"wrong array item",
     "<Lacres><int "
     "xmlns=\"http://schemas.microsoft.com/2003/10/Serialization/Arrays\">1</int></Lacres>",
     "Lacres"},
    {"nested member unknown",
     "<Remetente><Endereco "
     "xmlns=\"http://schemas.datacontract.org/2004/07/Dominio.ObjetosDeValor.Embarcador.Pessoas\">"
     "<Bairroo "
     "xmlns=\"http://schemas.datacontract.org/2004/07/"
     "Dominio.ObjetosDeValor.Embarcador.Localidade\">x</Bairroo>"
     "</Endereco></Remetente>",
     "CargaIntegracao/Remetente/Endereco\": unknown element \"Bairroo\""},
    {"nested member in its parent's namespace", "<Remetente><Endereco/></Remetente>",
     "Remetente/Endereco"},
    {"stray text", "<CFOP>1</CFOP>solto", "solto"},
    {"text in a long", "<DataColeta>ok</DataColeta><ProtocoloCotacao>x</ProtocoloCotacao>",
     "ProtocoloCotacao"},
};

class SoapBadInput : public testing::TestWithParam<BadInput> {};

}  // namespace

TEST_P(SoapBadInput, RefusedNamingTheElement)
{
    // The root makes the type's namespace the default, so a row's unprefixed elements are in the
    // right one unless they declare another. The xsi prefix is declared for the row that uses
    // xsi:nil.
    const QByteArray xml = "<CargaIntegracao xmlns=\"" + cargaIntegracao().ns.toUtf8() +
                           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
                           GetParam().body + "</CargaIntegracao>";
    try {
        soap::readDocument(cargaIntegracao(), xml);
        FAIL() << "accepted: " << xml.toStdString();
    } catch (const soap::Error &e) {
        // It is not enough that the input is refused: the message has to lead to the element, so
        // an error raised for another reason fails the test.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(GetParam().mustSay)))
            << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoapBadInput, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput> &i) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique. "int out of range" becomes
                             // int_out_of_range, so two rows may not differ in punctuation alone.
                             std::string s = i.param.name;
                             for (char &ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return s;
                         });

TEST(SoapXml, WrongMessagesRefused)
{
    const soap::Interface &cargas = intf("ICargas");
    const soap::Operation &o = op(QStringLiteral("ICargas"), QStringLiteral("ConfirmarFrete"));
    // The envelope around each body below is well formed, so a refusal has to come from what
    // stands between env and end.
    const QByteArray env =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
    const QByteArray end = "</s:Body></s:Envelope>";
    // Another operation's reply.
    EXPECT_THROW(
        soap::readResponse(cargas, o,
                           env + "<RemoverPedidoResponse xmlns=\"http://tempuri.org/\"/>" + end),
        soap::Error);
    // The result in the default namespace instead of SGT.WebService.
    try {
        // ConfirmarFreteResult declares no namespace and so inherits tempuri.org from its parent.
        // The error must name both the element and the namespace expected for it.
        soap::readResponse(
            cargas, o,
            env +
                "<ConfirmarFreteResponse "
                "xmlns=\"http://tempuri.org/\"><ConfirmarFreteResult/></ConfirmarFreteResponse>" +
                end);
        FAIL();
    } catch (const soap::Error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("ConfirmarFreteResult")))
            << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("SGT.WebService")))
            << e.what();
    }
    // A required member missing in a fleet reply.
    const soap::Operation &auth =
        op(QStringLiteral("SiviraFullWebServiceSoap"), QStringLiteral("Autenticar"));
    // The reply holds Mensagem but no Id. Unlike the members of CargaIntegracao, which may be
    // absent, a required one is missed while reading.
    try {
        soap::readResponse(
            intf("SiviraFullWebServiceSoap"), auth,
            env +
                "<AutenticarResponse "
                "xmlns=\"http://tempuri.org/\"><AutenticarResult><Mensagem>ok</Mensagem>"
                "</AutenticarResult></AutenticarResponse>" +
                end);
        FAIL();
    } catch (const soap::Error &e) {
        // The quotes are part of the search, so a longer word that merely contains Id does not
        // satisfy it.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("\"Id\""))) << e.what();
    }
    // A value of the wrong kind is refused when assigned.
    soap::Contract c(cargaIntegracao());
    // Text is not converted, even when it reads as a number.
    EXPECT_THROW(c.set(u"CFOP", QStringLiteral("12")), soap::Error);
    // setInt() takes 64 bits and checks against the member's own type. 2^40 does not fit in 32
    // bits, and simply cutting it would have stored 0.
    EXPECT_THROW(c.setInt(u"CFOP", qint64(1) << 40), soap::Error);
    EXPECT_THROW(c.set(u"TipoPagamento", QStringLiteral("Talvez")), soap::Error);
    EXPECT_THROW(c.set(u"Inexistente", QString()), soap::Error);
    // The counterpart of the refusal of Talvez: a listed name is accepted, so it was the name that
    // was refused and not the way of assigning it.
    EXPECT_NO_THROW(c.set(u"TipoPagamento", QStringLiteral("A_Pagar")));
}

TEST(SoapXml, TextSurvivesAsWritten)
{
    soap::Contract c(cargaIntegracao());
    // Each piece breaks a careless writer or reader. XML readers turn a plain CR LF into LF, so
    // the CR must be escaped. The sequence ]]> may not stand in text as it is, and &amp; has to
    // come back as five characters, not as one. U+1F69A takes two QChars, a surrogate pair. The
    // spaces at both ends must not be trimmed.
    const QString awkward =
        QStringLiteral("  linha 1\r\nlinha 2\ttab ]]> <![CDATA[ &amp; \u00e7 \U0001F69A  ");
    c.setText(u"Observacao", awkward);
    // A lone space is easily lost in a reader that skips blank text between elements.
    c.setText(u"NumeroCarga", QStringLiteral(" "));
    const soap::Contract back = soap::readDocument(cargaIntegracao(), soap::writeDocument(c));
    EXPECT_EQ(back.text(u"Observacao"), awkward);
    EXPECT_EQ(back.text(u"NumeroCarga"), QStringLiteral(" "));
    // Characters XML cannot carry are refused when assigned, naming the member.
    for (const QString &bad :
         {QStringLiteral("a\u0001b"), QString(QChar(0xD800)), QStringLiteral("\uFFFF")}) {
        try {
            c.setText(u"Observacao", bad);
            // Unlike FAIL(), this does not return, so the remaining characters are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const soap::Error &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Observacao")))
                << e.what();
        }
    }
    EXPECT_EQ(c.text(u"Observacao"), awkward);  // the refused value did not replace the old one
}

TEST(SoapXml, DecimalAndDateTimeForms)
{
    struct D {
        const char *in;
        const char *out;
    };
    // toString() gives one form for each value: no plus sign, no needless zeros, no negative zero,
    // and a digit before the point. The last case has 39 digits, far more than a double holds, so
    // the digits have to be kept exactly.
    for (const D &d : {D{"10.50", "10.5"}, D{"-0.0", "0"}, D{"+007", "7"}, D{".5", "0.5"},
                       D{"123456789012345678901234567890.000000001",
                         "123456789012345678901234567890.000000001"}})
        EXPECT_EQ(soap::Decimal::fromString(QString::fromLatin1(d.in)).toString(), d.out) << d.in;
    // Exponents, decimal commas and a point without any digit are refused, though some general
    // number parsers accept them.
    for (const char *bad : {"", "1e5", "1.2.3", "abc", "1,5", "."})
        EXPECT_FALSE(soap::Decimal::parse(QString::fromLatin1(bad))) << bad;
    // The text comes back exactly as given: seven fractional digits are kept, and Z, an offset and
    // no zone at all remain distinct. 2024 is a leap year, so its 29 February exists.
    for (const char *ok : {"2026-12-15T07:30:00", "2026-12-15T07:30:00.1234567",
                           "2024-02-29T00:00:00Z", "2026-12-15T07:30:00-03:00"})
        EXPECT_EQ(soap::DateTime::fromString(QString::fromLatin1(ok)).toString(), ok);
    // 2026 has no 29 February, and hour 24 is refused too. A date needs its time, a decimal point
    // needs digits after it, and an offset must be written in full, as in -03:00.
    for (const char *bad : {"2026-02-29T00:00:00", "2026-13-01T00:00:00", "2026-12-15",
                            "2026-12-15T24:00:00", "2026-12-15T07:30:00.", "2026-12-15T07:30:00+3"})
        EXPECT_FALSE(soap::DateTime::parse(QString::fromLatin1(bad))) << bad;
}
