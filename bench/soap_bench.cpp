// A fully populated CargaIntegracao (269 members, nested contracts and arrays) written and
// read back through the SOAP run time, against a raw QXmlStreamWriter/QXmlStreamReader pass
// over the same elements, in the same run.
//
//   soap_bench [rounds]        (default 300)
//
// Prints
//   write+read ratio = contract to XML and back to a contract / raw writer replaying the same
//                      elements and raw reader taking every name and text (target <= 1.5)
//   write ratio, read ratio    (information)

#include "sample.h"

#include <soap/registry.h>
#include <soap/xml.h>
#include <soap_bindings.h>

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the shortest of the timed runs in seconds, as the one least disturbed by other load.
// With runs at 0 the starting 1e100 comes back.
double bestOf(int runs, const std::function<void()> &f)
{
    double best = 1e100;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// The document's elements as the raw writer replays them.
struct Event {
    // An Attribute uses both name and value, a Start only name, a Text only value, and an End
    // neither, since writeEndElement closes the innermost open element.
    enum Kind { Start, Attribute, Text, End } kind;
    QString name;
    QString value;
};

std::vector<Event> eventsOf(const QByteArray &xml)
{
    std::vector<Event> out;
    QXmlStreamReader r(xml);
    r.setNamespaceProcessing(false);
    // atEnd() also turns true on a parse error, so malformed XML ends the loop with the events
    // gathered so far.
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            out.push_back({Event::Start, r.qualifiedName().toString(), {}});
            // Declarations and attributes go right after their Start event, because the writer
            // takes writeAttribute only before any content of the element. A prefix such as xsi
            // becomes the name xmlns:xsi.
            for (const QXmlStreamNamespaceDeclaration &d : r.namespaceDeclarations())
                out.push_back({Event::Attribute,
                               d.prefix().isEmpty()
                                   ? QStringLiteral("xmlns")
                                   : QStringLiteral("xmlns:") + d.prefix().toString(),
                               d.namespaceUri().toString()});
            for (const QXmlStreamAttribute &a : r.attributes())
                out.push_back(
                    {Event::Attribute, a.qualifiedName().toString(), a.value().toString()});
            break;
        case QXmlStreamReader::Characters:
            out.push_back({Event::Text, {}, r.text().toString()});
            break;
        case QXmlStreamReader::EndElement:
            out.push_back({Event::End, {}, {}});
            break;
        // Tokens such as the document start are dropped; rawWrite writes its own.
        default:
            break;
        }
    }
    return out;
}

QByteArray rawWrite(const std::vector<Event> &events)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.writeStartDocument();
    for (const Event &e : events) {
        switch (e.kind) {
        case Event::Start:
            w.writeStartElement(e.name);
            break;
        case Event::Attribute:
            w.writeAttribute(e.name, e.value);
            break;
        case Event::Text:
            w.writeCharacters(e.value);
            break;
        case Event::End:
            w.writeEndElement();
            break;
        }
    }
    w.writeEndDocument();
    return bytes;
}

// Every element's name and namespace looked at, every text kept.
qsizetype rawRead(const QByteArray &xml, std::vector<QString> &texts)
{
    // clear() keeps the vector's capacity, so after the first pass the timing covers the strings
    // rather than the vector's growth.
    texts.clear();
    QXmlStreamReader r(xml);
    qsizetype names = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            // Namespace processing is left on here, unlike in eventsOf, so resolving each
            // element's namespace is part of the timed work. The sum gives the caller something to
            // consume.
            names += r.name().size() + r.namespaceUri().size();
            break;
        case QXmlStreamReader::Characters:
            texts.push_back(r.text().toString());
            break;
        default:
            break;
        }
    }
    return names;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    services::registerSoapBindings();  // the tables are read once, at the first registration
    // Times repeat registrations only, so the printed figure leaves out the one-time reading of
    // the tables done by the call above.
    const double registration = bestOf(7, [] { services::registerSoapBindings(); });
    const soap::Type *type = nullptr;
    for (const soap::Type *t : soap::remotableTypes().types())
        if (t->name == u"CargaIntegracao")
            type = t;
    if (!type) {
        std::fprintf(stderr, "CargaIntegracao is not registered\n");
        return 1;
    }
    soap::Contract carga(*type);
    int n = 0;
    soaptest::populate(carga, 3, n);
    const QByteArray xml = soap::writeDocument(carga);
    const std::vector<Event> events = eventsOf(xml);
    // Checked before any timing: the ratios would mean nothing if the contract read back differed
    // from the one written.
    if (!(soap::readDocument(*type, xml) == carga)) {
        std::fprintf(stderr, "the round trip lost something\n");
        return 1;
    }
    std::size_t elements = 0;
    for (const Event &e : events)
        elements += e.kind == Event::Start;

    std::vector<QString> texts;
    // Collects a number from every pass so that the optimizer cannot discard the work being timed.
    qsizetype sink = 0;
    // The four passes take turns, so a machine whose load changes meanwhile skews none of them.
    const int runs = 9;
    // Each holds the least time of a whole batch of `rounds` calls, not of one call; the division
    // by rounds comes at printing.
    double soapWrite = 1e100, soapRead = 1e100, rawWriteSeconds = 1e100, rawReadSeconds = 1e100;
    for (int run = 0; run < runs; ++run) {
        // bestOf(1, ...) times a single batch. The minimum over the runs is taken out here, so
        // that the four passes can alternate between batches.
        soapWrite = std::min(soapWrite, bestOf(1, [&] {
                                 for (int i = 0; i < rounds; ++i)
                                     sink += soap::writeDocument(carga).size();
                             }));
        rawWriteSeconds = std::min(rawWriteSeconds, bestOf(1, [&] {
                                       for (int i = 0; i < rounds; ++i)
                                           sink += rawWrite(events).size();
                                   }));
        soapRead = std::min(soapRead, bestOf(1, [&] {
                                for (int i = 0; i < rounds; ++i)
                                    sink += soap::readDocument(*type, xml).memberCount();
                            }));
        rawReadSeconds = std::min(rawReadSeconds, bestOf(1, [&] {
                                      for (int i = 0; i < rounds; ++i)
                                          sink += rawRead(xml, texts);
                                  }));
    }
    std::printf("CargaIntegracao: %zu elements, %lld bytes, %d rounds (best of %d)\n", elements,
                static_cast<long long>(xml.size()), rounds, runs);
    // Batch seconds become milliseconds per call: 0.6 s over 300 rounds prints as 2.000 ms.
    std::printf("soap write %.3f ms, read %.3f ms; raw write %.3f ms, read %.3f ms (per round)\n",
                soapWrite * 1e3 / rounds, soapRead * 1e3 / rounds, rawWriteSeconds * 1e3 / rounds,
                rawReadSeconds * 1e3 / rounds);
    // The best write and the best read may come from different runs. With soap at 0.6 + 0.9 s and
    // raw at 0.5 + 0.7 s this prints 1.25.
    std::printf("write+read ratio (soap / raw): %.2f   (target <= 1.5)\n",
                (soapWrite + soapRead) / (rawWriteSeconds + rawReadSeconds));
    std::printf("write ratio: %.2f   read ratio: %.2f   (information)\n",
                soapWrite / rawWriteSeconds, soapRead / rawReadSeconds);
    std::printf("registering every binding at load: %.1f ms   (information)\n", registration * 1e3);
    // Using sink in the exit status keeps it observable. The ratio does not affect the status, so
    // a missed target shows only in the printed text.
    return sink == 42 ? 1 : 0;
}
