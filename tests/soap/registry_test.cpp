// The registries as the bindings fill them: interfaces, operations, elements, contracts.

#include "soap_fixture.h"

#include <QSet>

using namespace soaptest;
using soap::Direction;
using soap::TypeKind;

namespace {

// One expected row per interface. The document field does double duty: it is compared with whether
// a style was registered and with whether the resulting style is Document.
struct InterfaceCase {
    const char *name;
    std::size_t operations;
    const char *ns;
    const char *encoding;
    // Empty where the interface is expected to yield no action at all.
    const char *action;  // for the first operation
    bool document;
};

// Row order is part of the expectation, because row i is compared with the registry's entry i; a
// new interface needs its row at its load position, not at the end. Texts are compared exactly, so
// the double slash in the sgrImportarProgramacao action, the upper-case UTF-8 of LeitorCarnesWS
// and the empty encoding of WSTransacional are all significant.
const InterfaceCase kInterfaces[] = {
    {"ISDMCep", 9, "urn:U_SDM-ISDMCep", "utf-8", "urn:U_SDM-ISDMCep#AS_ApplyUpdates", false},
    {"SiviraFullWebServiceSoap", 27, "http://tempuri.org/", "utf-8",
     "http://tempuri.org//sgrImportarProgramacao", true},
    {"SiviraFullWebServiceHttpGet", 11, "http://tempuri.org/", "utf-8", "", false},
    {"SiviraFullWebServiceHttpPost", 11, "http://tempuri.org/", "utf-8", "", false},
    {"LeitorCarnesWS", 1, "http://tempuri.org/", "UTF-8", "", true},
    {"ICargas", 101, "http://tempuri.org/", "utf-8",
     "http://tempuri.org/ICargas/GerarEncaixeRetira", true},
    {"INFe", 34, "http://tempuri.org/", "utf-8",
     "http://tempuri.org/INFe/BuscarNotasFiscaisVinculadas", true},
    {"ICTe", 42, "http://tempuri.org/", "utf-8", "http://tempuri.org/ICTe/BuscarAverbacaoCTes",
     true},
    {"IMDFe", 11, "http://tempuri.org/", "utf-8", "http://tempuri.org/IMDFe/BuscarMDFes", true},
    {"InvoiceCareServicesSoap", 2, "http://tempuri.org/", "utf-8",
     "http://tempuri.org/ObterDadosNFe", true},
    {"ISDM", 9, "urn:U_SDM-ISDM", "utf-8", "urn:U_SDM-ISDM#AS_ApplyUpdates", false},
    {"VisiLog_Rotas_PRO_WSSoap", 3, "http://tempuri.org/", "utf-8", "http://tempuri.org/getRotas",
     true},
    {"WSTransacional", 1, "http://tempuri.org/", "", "", true},
    {"ATMWebSvrPortType", 7, "urn:ATMWebSvr", "ISO-8859-1", "urn:ATMWebSvr#averbaCTe", false},
};

}  // namespace

TEST(SoapRegistry, InterfacesInLoadOrderWithTheirSettings)
{
    const auto all = registries().interfaces.interfaces();
    // Stops here on a count mismatch, since the loop indexes kInterfaces with the registry's size
    // and a longer registry would run past the table.
    ASSERT_EQ(all.size(), std::size(kInterfaces));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const InterfaceCase &c = kInterfaces[i];
        const soap::Interface &intf = *all[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intf.name, c.name);
        EXPECT_EQ(intf.operations.size(), c.operations);
        EXPECT_EQ(intf.ns, c.ns);
        EXPECT_EQ(intf.encoding, c.encoding);
        // Using the first operation means a non-empty expected action also pins which operation
        // was registered first.
        EXPECT_EQ(intf.soapActionFor(*intf.operations.front()), c.action);
        // Two separate facts: a false row demands that no style was registered and that the style
        // in effect is something other than Document.
        EXPECT_EQ(intf.styleRegistered, c.document);
        EXPECT_EQ(intf.style == soap::Style::Document, c.document);
        // Operation indexes count from 1 in registration order, so the operation at position 0
        // must carry index 1.
        for (std::size_t k = 0; k < intf.operations.size(); ++k)
            EXPECT_EQ(intf.operations[k]->index, int(k) + 1);
    }
    EXPECT_EQ(intf("ICargas").soapAction, "http://tempuri.org/ICargas/%operationName%");
}

// Settings are read through a lookup function passed to the registration, so another namespace or
// endpoint can be tried without touching the environment.
TEST(SoapRegistry, SettingsMoveNamespacesAndEndpoints)
{
    // Fresh registries keep the changed namespaces away from the shared ones that the other tests
    // read through registries().
    soap::InterfaceRegistry interfaces;
    soap::TypeRegistry types;
    // The return type is deduced, so each branch has to yield a QString; a plain string literal in
    // one of them would not compile. An empty string is the answer for a setting that is not
    // given.
    services::registerSoapBindings(interfaces, types, [](const QString &name) {
        if (name == "VEXAL_SOAP_CARRIER_NS")
            return QStringLiteral("http://plataforma.example/");
        if (name == "VEXAL_SOAP_DATACONTRACT_NS")
            return QStringLiteral("urn:dc/");
        if (name == "VEXAL_SOAP_CARGAS_URL")
            return QStringLiteral("https://plataforma.example/Cargas.svc");
        return QString();
    });
    const soap::Interface &cargas = *interfaces.find(QStringLiteral("ICargas"));
    // The namespace setting reaches the interface itself and, two checks further on, the action:
    // the new base, then ICargas/, then the operation name.
    EXPECT_EQ(cargas.ns, "http://plataforma.example/");
    EXPECT_EQ(cargas.endpoint, "https://plataforma.example/Cargas.svc");
    EXPECT_EQ(cargas.soapActionFor(*cargas.operation(QStringLiteral("AdicionarCarga"))),
              "http://plataforma.example/ICargas/AdicionarCarga");
    // The data contract setting replaces the prefix of the type namespaces: urn:dc/ is followed
    // directly by Dominio.ObjetosDeValor.WebService.Carga. The type must be found under that moved
    // name.
    EXPECT_NE(types.find(QStringLiteral("urn:dc/Dominio.ObjetosDeValor.WebService.Carga"),
                         QStringLiteral("CargaIntegracao")),
              nullptr);
    // An endpoint set for ICargas must not spill over to another interface; INFe had no setting
    // and stays empty.
    EXPECT_EQ(interfaces.find(QStringLiteral("INFe"))->endpoint, "");
}

// Totals act as a tripwire: a binding that is dropped, registered twice under another name or
// moved to another namespace shifts one of these numbers. A deliberate change to the bindings has
// to update them.
TEST(SoapRegistry, CarrierCatalogueCounts)
{
    QSet<QString> namespaces;
    std::size_t contracts = 0, arrays = 0, enums = 0, wrappers = 0, collections = 0;
    const QString sgt = dc(QStringLiteral("SGT.WebService"));
    // Each type lands in one group at most, and the order of the tests decides which: wrappers
    // first, then collections, then the Dominio namespaces. The continue statements keep wrapper
    // arrays and the like out of the later totals, and types from other services are skipped.
    for (const soap::Type *t : registries().types.types()) {
        if (t->ns == sgt) {
            ++wrappers;
            continue;
        }
        if (t->ns == "http://schemas.microsoft.com/2003/10/Serialization/Arrays") {
            ++collections;
            continue;
        }
        if (!t->ns.startsWith(dc(QStringLiteral("Dominio."))))
            continue;
        // A set, so a namespace shared by many types counts once.
        namespaces.insert(t->ns);
        // The comparison adds 1 or 0, so a type raises just the total of its own kind, and a
        // simple type raises none of the three.
        contracts += t->kind == TypeKind::Complex;
        arrays += t->kind == TypeKind::Array;
        enums += t->kind == TypeKind::Enumeration;
    }
    EXPECT_EQ(contracts, 227u);
    EXPECT_EQ(arrays, 105u);
    EXPECT_EQ(enums, 105u);
    EXPECT_EQ(namespaces.size(), 39);
    EXPECT_EQ(wrappers, 68u);
    EXPECT_EQ(collections, 3u);
    // StreamBody lies in a namespace outside the three groups counted above, so it needs its own
    // check.
    const soap::Type &stream =
        type(QStringLiteral("http://schemas.microsoft.com/Message"), QStringLiteral("StreamBody"));
    EXPECT_EQ(stream.simple, soap::Simple::Base64);
}

// A type can be present in the registry without being defined, for example when a member names it
// and no binding describes it. EXPECT instead of ASSERT lets one run list all such types by name
// and namespace.
TEST(SoapRegistry, EveryTypeNamedIsDefined)
{
    for (const soap::Type *t : registries().types.types()) {
        EXPECT_TRUE(t->defined) << t->name.toStdString() << " in " << t->ns.toStdString();
        // Items of an array are written under itemName, so an array without one has no element
        // name for its content.
        if (t->kind == TypeKind::Array) {
            EXPECT_FALSE(t->itemName.isEmpty()) << t->name.toStdString();
        }
    }
}

// These names go onto the wire, so odd spellings are part of the contract. Each check pairs the
// declared spelling with the tidy one that must be absent, which makes a well-meant correction of
// the bindings fail here.
TEST(SoapRegistry, NamesKeptExactlyAsDeclared)
{
    for (const char *opName :
         {"AverbarCarga", "BloquearCancelamentoCarga", "InformarSinitroAvariaCarga"}) {
        const soap::Type &req = *op(QStringLiteral("ICargas"), QString::fromLatin1(opName)).request;
        // memberIndex gives the position of a member, or -1 when the name is unknown, so 0 is a
        // valid hit and the test is for at least 0.
        EXPECT_GE(req.memberIndex(u"numeroOrgemServico"), 0) << opName;
        EXPECT_EQ(req.memberIndex(u"numeroOrdemServico"), -1) << opName;
    }
    EXPECT_NE(intf("ICargas").operation(u"AtualizarPLPeObejtoPostalCorreios"), nullptr);
    EXPECT_EQ(intf("ICargas").operation(u"AtualizarPLPeObjetoPostalCorreios"), nullptr);
    struct Capital {
        const char *intf, *op, *param;
    };
    // Parameters that start with a capital, although neighbours in the same services, such as
    // cargaIntegracao, start in lower case.
    const Capital capitals[] = {
        {"ICargas", "EncerrarCarga", "ObservacaoEncerramento"},
        {"ICargas", "AgruparCargas", "ProtocoloCargas"},
        {"ICargas", "ConfirmarIntegracaoCargasAgrupadas", "ListaProtocoloCarga"},
        {"ICargas", "AdicionarAgrupamentoDeCargas", "Agrupador"},
        {"INFe", "IntegrarNotasFiscais", "TokensXMLNotasFiscais"},
        {"INFe", "IntegrarNotaFiscalPorPedido", "Pedido"},
        {"INFe", "IntegrarNotaFiscalPorPedido", "TokenXMLNotaFiscal"},
        {"INFe", "IntegrarNotasFiscaisComAverbacaoeValePedagio", "Averbacao"},
        {"INFe", "IntegrarNotasFiscaisComAverbacaoeValePedagio", "ValePedagio"},
        {"INFe", "InformarNotasFiscaisPorNumeroControle", "NumeroControle"},
        {"ICTe", "IntegrarDadosCTesAnteriores", "Ctes"},
        {"ICTe", "IntegrarCTesAnteriores", "TokensXMLCtes"},
    };
    for (const Capital &c : capitals) {
        const soap::Type &req = *op(QString::fromLatin1(c.intf), QString::fromLatin1(c.op)).request;
        EXPECT_GE(req.memberIndex(QString::fromLatin1(c.param)), 0) << c.op << " " << c.param;
        // Lower-casing the whole name, Averbacao to averbacao for instance, must miss: the lookup
        // is case-sensitive.
        EXPECT_EQ(req.memberIndex(QString::fromLatin1(c.param).toLower()), -1) << c.param;
    }
    const QString sivira = QStringLiteral("http://tempuri.org/");
    // The fleet service has its own odd spellings, in members of nested contracts and not only in
    // operation parameters.
    EXPECT_GE(type(sivira, QStringLiteral("CoordenadaRoteiro")).memberIndex(u"Orderm"), 0);
    EXPECT_EQ(type(sivira, QStringLiteral("CoordenadaRoteiro")).memberIndex(u"Ordem"), -1);
    EXPECT_GE(type(sivira, QStringLiteral("ItemDevolucao")).memberIndex(u"CubagemDevolida"), 0);
}

// An operation without parameters still has a request element, empty and named after the
// operation, and a response element with one member for the result.
TEST(SoapRegistry, OperationsWithoutParametersStillHaveBothElements)
{
    for (const char *name :
         {"BuscarCargasPorTransportador", "BuscarCargasAgrupadasAguardandoIntegracao",
          "BuscarCargasCanceladasPorTransportador", "BuscarCargaPedidoDestinado"}) {
        const soap::Operation &o = op(QStringLiteral("ICargas"), QString::fromLatin1(name));
        EXPECT_TRUE(o.params.empty()) << name;
        EXPECT_EQ(o.request->name, name);
        EXPECT_TRUE(o.request->members.empty());
        // Must be an ASSERT, because the next line reads the first member.
        ASSERT_EQ(o.response->members.size(), 1u) << name;
        EXPECT_EQ(o.response->members[0].name, QString::fromLatin1(name) + "Result");
    }
}

// The counterpart of the previous test: here the result is missing. A null result goes with a
// response element that exists but has no members, so code that handles replies must check result
// before using it. The same holds in all three bindings of the fleet service.
TEST(SoapRegistry, GravarLogReturnsNothing)
{
    for (const char *i : {"SiviraFullWebServiceSoap", "SiviraFullWebServiceHttpGet",
                          "SiviraFullWebServiceHttpPost"}) {
        const soap::Operation &o = op(QString::fromLatin1(i), QStringLiteral("GravarLog"));
        EXPECT_EQ(o.result, nullptr) << i;
        EXPECT_TRUE(o.response->members.empty()) << i;
        EXPECT_EQ(o.params.size(), 4u);
    }
    // The null result is also expected from an interface that is not document style.
    EXPECT_EQ(op(QStringLiteral("ISDMCep"), QStringLiteral("AS_Execute")).result, nullptr);
}

// Each row follows one parameter from the operation to its request member and checks how it will
// be written: type, namespace, flags and item name.
TEST(SoapRegistry, CarrierParameterAndResultElements)
{
    struct Case {
        const char *intf, *op, *param;
        const char *typeName;
        // For a contract, enumeration or array this is the namespace of that type; for built-in
        // types such as string or decimal the rows expect the service's own. It is a QString
        // because carrier() and dc() build theirs at run time.
        QString ns;
        // Bits, of which 1 means optional and 4 nillable, so 5 is both. They belong to the member
        // and not to its type: faixaInicial is a decimal in both temperature operations, yet has 0
        // when creating and 4 when updating.
        unsigned flags;
        // Filled for arrays, empty otherwise.
        const char *itemName;
    };
    const QString tempuri = QStringLiteral("http://tempuri.org/");
    const Case cases[] = {
        {"ICargas", "AdicionarCarga", "cargaIntegracao", "CargaIntegracao",
         carrier("WebService.Carga"), 4, ""},
        {"ICargas", "AtualizarPLPeObejtoPostalCorreios", "postagensCorreios",
         "ArrayOfPostagemCorreios", carrier("WebService.Carga"), 4, "PostagemCorreios"},
        {"ICargas", "AgruparCargas", "ProtocoloCargas", "ArrayOfint",
         "http://schemas.microsoft.com/2003/10/Serialization/Arrays", 4, "int"},
        {"ICargas", "AverbarCarga", "forma", "FormaAverbacaoCTE", dc("Dominio.Enumeradores"), 0,
         ""},
        {"ICargas", "AverbarCarga", "numeroOrgemServico", "string", tempuri, 4, ""},
        {"ICargas", "AverbarCarga", "novoValorMercadoria", "decimal", tempuri, 0, ""},
        {"ICargas", "CriarFaixaTemperatura", "faixaInicial", "decimal", tempuri, 0, ""},
        {"ICargas", "AtualizarFaixaTemperatura", "faixaInicial", "decimal", tempuri, 4, ""},
        {"ICargas", "BuscarCargasPorTransportadorV2", "naoRetornarCargasComplementares", "boolean",
         tempuri, 4, ""},
        {"ICargas", "InformarSeparacaoMercadoria", "protocolo", "int", tempuri, 0, ""},
        {"INFe", "EnviarStreamImagemCanhoto", "imagem", "StreamBody",
         "http://schemas.microsoft.com/Message", 0, ""},
        {"INFe", "EnviarImagemCanhoto", "dataEntregaNotaCliente", "dateTime", tempuri, 4, ""},
        {"ICTe", "BuscarCTes", "tipoDocumentoRetorno", "TipoDocumentoRetorno",
         carrier("Embarcador.Enumeradores"), 0, ""},
        {"IMDFe", "AtualizarSituacaoMDFeAquaviario", "statusMDFe", "StatusMDFe",
         dc("Dominio.Enumeradores"), 0, ""},
        {"IMDFe", "AtualizarSituacaoMDFeAquaviario", "dataEvento", "dateTime", tempuri, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.op) + "." + c.param);
        const soap::Operation &o = op(QString::fromLatin1(c.intf), QString::fromLatin1(c.op));
        // A row's param has to exist in the request, since the index found goes straight into the
        // member list.
        const soap::Member &m =
            o.request->members[std::size_t(o.request->memberIndex(QString::fromLatin1(c.param)))];
        EXPECT_EQ(m.type->name, c.typeName);
        EXPECT_EQ(m.ns, c.ns);
        EXPECT_EQ(m.flags, c.flags);
        EXPECT_EQ(m.itemName, c.itemName);
    }
    // The return side of one operation: the element is named operation plus Result, its type is a
    // generated wrapper in the SGT.WebService namespace, and flags 5 make it optional and
    // nillable.
    const soap::Operation &o = op(QStringLiteral("ICargas"), QStringLiteral("GerarEncaixeRetira"));
    EXPECT_EQ(o.returnName, "GerarEncaixeRetiraResult");
    EXPECT_EQ(o.resultNs, dc("SGT.WebService"));
    EXPECT_EQ(o.resultFlags, 5u);
    EXPECT_EQ(o.result->name, "RetornoOfArrayOfProtocolosVQbIXuKl");
    EXPECT_EQ(o.request->members[0].type->ns, carrier("WebService.Carregamento.EncaixeRetira"));
}

// Two contracts share a local name and differ in namespace, so a lookup by name alone would mix
// them up. The test follows both from the registry to the operations that use them and on to the
// type check in Contract.
TEST(SoapRegistry, TheTwoProtocolosAreNotInterchangeable)
{
    const soap::Type &carga = type(carrier("WebService.Carga"), QStringLiteral("Protocolos"));
    const soap::Type &docs = type(carrier("Embarcador.Documentos"), QStringLiteral("Protocolos"));
    // Types are compared by address: a registry entry is the identity of a type, and later checks
    // rely on the same pointer being handed out everywhere.
    ASSERT_NE(&carga, &docs);
    ASSERT_EQ(carga.members.size(), 6u);
    ASSERT_EQ(docs.members.size(), 1u);
    EXPECT_EQ(docs.members[0].name, "Protocolo");
    EXPECT_EQ(docs.members[0].type->name, "long");
    EXPECT_EQ(carga.members[4].name, "protocoloIntegracaoCarga");

    EXPECT_EQ(op(QStringLiteral("ICargas"), QStringLiteral("ConfirmarFrete")).params[0].type,
              &carga);
    EXPECT_EQ(op(QStringLiteral("ICargas"), QStringLiteral("BuscarDocumentacao")).params[0].type,
              &docs);
    // The check goes by type identity, not by local name: a docs contract is refused although it
    // is also called Protocolos, and so is a plain integer. The carga contract is accepted after
    // the first refusal, so a failed set leaves args usable.
    soap::Contract args(*op(QStringLiteral("ICargas"), QStringLiteral("ConfirmarFrete")).request);
    EXPECT_THROW(args.set(u"protocolo", std::make_unique<soap::Contract>(docs)), soap::Error);
    EXPECT_NO_THROW(args.set(u"protocolo", std::make_unique<soap::Contract>(carga)));
    EXPECT_THROW(args.set(u"protocolo", qint64(7)), soap::Error);
}

// Wrappers share one shape, with the payload in Objeto at position 3. Only the payload's type and
// flags vary from wrapper to wrapper.
TEST(SoapRegistry, WrappersFollowTheirPattern)
{
    const QString sgt = dc(QStringLiteral("SGT.WebService"));
    const soap::Type &b = type(sgt, QStringLiteral("RetornoOfboolean"));
    ASSERT_EQ(b.members.size(), 5u);
    const char *names[] = {"CodigoMensagem", "DataRetorno", "Mensagem", "Objeto", "Status"};
    // Objeto has flag 1 here because a boolean cannot be nil; the array payload checked below has
    // 5, and the enumeration payload 1 again.
    const unsigned flags[] = {1, 5, 5, 1, 1};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(b.members[i].name, names[i]);
        EXPECT_EQ(b.members[i].flags, flags[i]) << names[i];
    }
    EXPECT_TRUE(b.globalElement);
    const soap::Type &s = type(sgt, QStringLiteral("RetornoOfArrayOfstringuHEDJ7Dj"));
    EXPECT_EQ(s.members[3].flags, 5u);
    EXPECT_EQ(s.members[3].itemName, "string");
    EXPECT_EQ(type(sgt, QStringLiteral("RetornoOfStatusMDFeCgwIm_SdB")).members[3].flags, 1u);
    // A page has two members, the items and the total count. The namespace check matters because
    // the items are called Protocolos, the name shared by two contracts; this page holds the
    // Embarcador.Documentos one.
    const soap::Type &page = type(sgt, QStringLiteral("PaginacaoOfProtocolosoGuvdyq5"));
    ASSERT_EQ(page.members.size(), 2u);
    EXPECT_EQ(page.members[0].name, "Itens");
    EXPECT_EQ(page.members[0].type->ns, carrier("Embarcador.Documentos"));
    EXPECT_EQ(page.members[0].itemName, "Protocolos");
    EXPECT_EQ(page.members[1].name, "NumeroTotalDeRegistro");
    const soap::Type &paged = type(sgt, QStringLiteral("RetornoOfPaginacaoOfint51p1vPsU"));
    // Comparing addresses shows that the wrapper refers to the registered page type itself and not
    // to a second type of the same name.
    EXPECT_EQ(paged.members[3].type, &type(sgt, QStringLiteral("PaginacaoOfint")));
}

// The largest contract checked here. The count and both end members catch a lost or misplaced
// entry, and the table samples one member of each kind.
TEST(SoapRegistry, CargaIntegracaoMembersAndFlags)
{
    const soap::Type &t = type(carrier("WebService.Carga"), QStringLiteral("CargaIntegracao"));
    ASSERT_EQ(t.members.size(), 269u);
    EXPECT_EQ(t.members.front().name, "AcondicionamentoCarga");
    EXPECT_EQ(t.members.back().name, "ZonaTransporte");
    struct Case {
        const char *member;
        unsigned flags;
        const char *type;
    };
    // Strings, contracts and arrays are optional and nillable (5), numbers and enumerations just
    // optional (1). ExecaoCab is a boolean with 5, so flags cannot be worked out from the type and
    // have to be registered per member.
    const Case cases[] = {{"AcondicionamentoCarga", 5, "AcondicionamentoCarga"},
                          {"Adicional1", 5, "string"},
                          {"CFOP", 1, "int"},
                          {"Averbacao", 5, "Averbacao"},
                          {"Lacres", 5, "ArrayOfstring"},
                          {"ProtocoloCotacao", 1, "long"},
                          {"CubagemTotal", 1, "decimal"},
                          {"SituacaoCarga", 1, "SituacaoCarga"},
                          {"ExecaoCab", 5, "boolean"}};
    for (const Case &c : cases) {
        const soap::Member &m =
            t.members[std::size_t(t.memberIndex(QString::fromLatin1(c.member)))];
        EXPECT_EQ(m.flags, c.flags) << c.member;
        EXPECT_EQ(m.type->name, c.type) << c.member;
    }
    // A member's type may live in another namespace than the contract that holds it.
    EXPECT_EQ(t.members[std::size_t(t.memberIndex(u"Filial"))].type->ns,
              carrier("Embarcador.Filial"));
    EXPECT_EQ(t.members[std::size_t(t.memberIndex(u"Lacres"))].itemName, "string");
    // registeredBy collects the names of those that registered a type. CargaIntegracao has ICargas
    // alone, while Pessoa is one shared entry with four names.
    EXPECT_EQ(t.registeredBy, QStringList{"ICargas"});
    EXPECT_EQ(type(carrier("Embarcador.Pessoas"), QStringLiteral("Pessoa")).registeredBy.size(), 4);

    // A contract in the same namespace that follows another pattern: the members checked lack the
    // optional bit, so they are required.
    const soap::Type &booking = type(carrier("WebService.Carga"), QStringLiteral("Booking"));
    ASSERT_EQ(booking.members.size(), 8u);
    EXPECT_EQ(booking.members[0].flags, 4u);  // string: nillable only
    EXPECT_EQ(booking.members[3].flags, 0u);  // int: no flags
    EXPECT_EQ(booking.members[5].flags, 4u);  // contract: nillable only
}

// Order counts as well as content, because the list keeps the declared sequence; hence the checks
// of first and last value and the comparison of a whole list.
TEST(SoapRegistry, EnumerationValuesInOrder)
{
    const soap::Type &status =
        type(dc(QStringLiteral("Dominio.Enumeradores")), QStringLiteral("StatusMDFe"));
    ASSERT_EQ(status.values.size(), 13);
    EXPECT_EQ(status.values.first(), "Todos");
    EXPECT_EQ(status.values.last(), "EventoInclusaoMotoristaEnviado");
    EXPECT_EQ(
        type(carrier("Embarcador.Enumeradores"), QStringLiteral("TipoDocumentoRetorno")).values,
        (QStringList{"Nenhum", "PDF", "XML", "Todos"}));
    EXPECT_EQ(type(carrier("Embarcador.Enumeradores"), QStringLiteral("DiaSemana")).values.size(),
              7);
    EXPECT_EQ(
        type(carrier("Embarcador.Enumeradores"), QStringLiteral("SituacaoCTeSefaz")).values.size(),
        18);
    // Names shared by several enumerations stay in each.
    EXPECT_TRUE(type(carrier("Embarcador.Enumeradores"), QStringLiteral("TipoModal"))
                    .values.contains("Todos"));
    EXPECT_TRUE(type(dc(QStringLiteral("Dominio.Enumeradores")), QStringLiteral("OpcaoSimNao"))
                    .values.contains("Todos"));
    // Values the tables do not list are not invented.
    EXPECT_TRUE(type(carrier("Embarcador.Enumeradores"), QStringLiteral("TipoContaBanco"))
                    .values.isEmpty());
}

// One operation is offered over three bindings. The SOAP request gives these parameters real
// types, whereas the GET and POST requests carry them as strings.
TEST(SoapRegistry, FleetServiceBindings)
{
    const QString ns = QStringLiteral("http://tempuri.org/");
    const soap::Operation &soapOp =
        op(QStringLiteral("SiviraFullWebServiceSoap"), QStringLiteral("sgrRetornaReservasCliente"));
    const soap::Operation &getOp = op(QStringLiteral("SiviraFullWebServiceHttpGet"),
                                      QStringLiteral("sgrRetornaReservasCliente"));
    const soap::Operation &postOp = op(QStringLiteral("SiviraFullWebServiceHttpPost"),
                                       QStringLiteral("sgrRetornaReservasCliente"));
    for (const char *p : {"IdUnidade", "dtInicial", "dtFinal"}) {
        // The index found in the SOAP request is reused for the other two, which works because all
        // three list these parameters in the same order.
        const int i = soapOp.request->memberIndex(QString::fromLatin1(p));
        EXPECT_NE(soapOp.request->members[std::size_t(i)].type->name, "string") << p;
        EXPECT_EQ(getOp.request->members[std::size_t(i)].type->name, "string") << p;
        EXPECT_EQ(postOp.request->members[std::size_t(i)].type->name, "string") << p;
    }
    // These names are also elements that can stand at the top of a document; the list after it
    // holds types that can appear only inside others.
    for (const char *name : {"Retorno", "ReturnDataset", "StatusVeiculo",
                             "sgrCancelaProgramacaoResult", "sgrRetornaReservasClienteResult",
                             "ArrayOfAnomalia", "ArrayOfNotaEntregue", "ArrayOfRetornoDevolucao"})
        EXPECT_TRUE(type(ns, QString::fromLatin1(name)).globalElement) << name;
    for (const char *name : {"Viagem", "Motorista", "ArrayOfEntrega", "Table1"})
        EXPECT_FALSE(type(ns, QString::fromLatin1(name)).globalElement) << name;
    const soap::Type &viagem = type(ns, QStringLiteral("Viagem"));
    ASSERT_EQ(viagem.members.size(), 32u);
    EXPECT_EQ(viagem.members[1].flags, 0u);  // EstimativaInicio: required
    EXPECT_EQ(viagem.members[3].flags, 4u);  // IdCliente: nillable
    EXPECT_EQ(viagem.members[0].flags, 1u);  // Identificador: optional
    EXPECT_EQ(type(ns, QStringLiteral("ReturnDataset")).members[0].flags, 128u);
    // The type looked up here is the request element, which bears the operation's name; its first
    // member is an array whose items are called Table1.
    EXPECT_EQ(type(ns, QStringLiteral("sgrRetornaReservasCliente")).members[0].itemName, "Table1");
    EXPECT_EQ(type(ns, QStringLiteral("NotaFiscal")).members.size(), 37u);
}

// Details that depart from the patterns tested above, taken from the remaining services.
TEST(SoapRegistry, OtherServicesElementDetails)
{
    const soap::Operation &exec = op(QStringLiteral("WSTransacional"), QStringLiteral("execute"));
    // The result element is called return here, not operation plus Result, so the name must be
    // read from returnName and not built.
    EXPECT_EQ(exec.returnName, "return");
    EXPECT_EQ(exec.resultFlags, 9u);
    EXPECT_EQ(exec.resultItemName, "fields");
    EXPECT_EQ(exec.params[0].flags, 8u);
    const soap::Type &req =
        type(QStringLiteral("http://tempuri.org/"), QStringLiteral("requestTO"));
    // Comparing the whole number also proves that other bits are clear: 9 is 8 + 1, so this member
    // is optional but not nillable, while 15 is 8 + 4 + 2 + 1 and is both.
    EXPECT_EQ(req.members[0].flags, 9u);
    EXPECT_EQ(req.members[1].flags, 15u);
    EXPECT_EQ(req.members[1].itemName, "fields");

    // An InOut parameter is a member of both elements, an Out parameter of the response alone.
    // Seven parameters less one Out leave six in the request; the result, two InOut and one Out
    // make four in the response.
    const soap::Operation &rec = op(QStringLiteral("ISDMCep"), QStringLiteral("AS_GetRecords"));
    ASSERT_EQ(rec.params.size(), 7u);
    EXPECT_EQ(rec.params[4].direction, Direction::InOut);
    EXPECT_EQ(rec.params[6].direction, Direction::Out);
    EXPECT_EQ(rec.request->members.size(), 6u);   // RecsOut is only returned
    EXPECT_EQ(rec.response->members.size(), 4u);  // return, Params, OwnerData, RecsOut
    EXPECT_EQ(op(QStringLiteral("ISDM"), QStringLiteral("XmlArmazenado")).result->name,
              "unsignedByte");
    // The result type sits in urn:U_SDM, not in the interface's own urn:U_SDM-ISDM.
    EXPECT_EQ(op(QStringLiteral("ISDM"), QStringLiteral("ConsultaNotasDestinadas")).result,
              &type(QStringLiteral("urn:U_SDM"), QStringLiteral("NFeStructArray")));
    EXPECT_EQ(
        type(QStringLiteral("urn:ActionWebService"), QStringLiteral("CepStruct")).members.size(),
        6u);
    EXPECT_EQ(op(QStringLiteral("ATMWebSvrPortType"), QStringLiteral("averbaATM")).params.size(),
              49u);
    EXPECT_TRUE(
        type(QStringLiteral("http://tempuri.org/"), QStringLiteral("ObterDadosNFeResult")).open);
}
