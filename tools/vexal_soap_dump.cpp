// Prints the SOAP registries as the module fills them at load, as CSV, so they can be diffed
// against the service tables: vexal-soap-dump [section...]; no section: all of them.

#include <soap/registry.h>
#include <soap_bindings.h>

#include <UMapeamentoDadosParaJSON.h>
#include <U_MapeamentoDadosPlugBoleto.h>
#include <json_dump.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

// Quotes a field just when it holds a comma, a quote or a line feed, and doubles the quotes inside
// it. For example a,"b" becomes "a,""b""", while plain text passes through unchanged.
QString csv(const QString &field)
{
    if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\n'))
        return field;
    QString f = field;
    f.replace(u'"', QStringLiteral("\"\""));
    return u'"' + f + u'"';
}

// Each cell goes through csv() before the join, so a comma in the data cannot shift the columns.
void row(QTextStream &out, const QStringList &fields)
{
    QStringList q;
    for (const QString &f : fields)
        q << csv(f);
    out << q.join(u',') << '\n';
}

QString direction(soap::Direction d)
{
    switch (d) {
    case soap::Direction::In:
        return QStringLiteral("in");
    case soap::Direction::InOut:
        return QStringLiteral("inout");
    case soap::Direction::Out:
        return QStringLiteral("out");
    }
    // Reached just for a value outside the enumeration, which gives an empty cell.
    return {};
}

// One line per interface. The style column is derived from a flag: "document" when a style was
// registered, "rpc" otherwise.
void interfaces(QTextStream &out)
{
    row(out, {"unit", "interface", "namespace", "encoding", "style", "soap_action", "endpoint",
              "operations"});
    for (const soap::Interface *i : soap::invokables().interfaces())
        row(out, {i->unit, i->name, i->ns, i->encoding,
                  i->styleRegistered ? QStringLiteral("document") : QStringLiteral("rpc"),
                  i->soapAction, i->endpoint, QString::number(i->operations.size())});
}

// One line per operation, in the order each interface holds them. An operation without a result
// leaves its name, type, type namespace and flags cells empty, because result is then null and
// must not be followed; the element namespace and item name are written as they stand.
void operations(QTextStream &out)
{
    row(out,
        {"interface", "index", "operation", "parameters", "result_element", "result_type",
         "result_type_namespace", "result_element_namespace", "result_flags", "result_item_name"});
    for (const soap::Interface *i : soap::invokables().interfaces())
        for (const auto &o : i->operations)
            row(out,
                {i->name, QString::number(o->index), o->name, QString::number(o->params.size()),
                 o->result ? o->returnName : QString(), o->result ? o->result->name : QString(),
                 o->result ? o->result->ns : QString(), o->resultNs,
                 o->result ? QString::number(o->resultFlags) : QString(), o->resultItemName});
}

void parameters(QTextStream &out)
{
    row(out, {"interface", "operation", "position", "direction", "parameter", "type",
              "type_namespace", "element_namespace", "flags", "item_name"});
    for (const soap::Interface *i : soap::invokables().interfaces())
        for (const auto &o : i->operations) {
            // Restarts for each operation, so positions count from 1 within it. An operation
            // without parameters adds no line.
            int n = 0;
            for (const soap::Parameter &p : o->params)
                row(out, {i->name, o->name, QString::number(++n), direction(p.direction), p.name,
                          p.type->name, p.type->ns, p.ns, QString::number(p.flags), p.itemName});
        }
}

// Lists complex types with one line per member, repeating the facts of the type on each so that a
// line can be compared by itself. A type that is not open and has no members leaves no line at
// all.
void contracts(QTextStream &out)
{
    row(out, {"namespace", "contract", "position", "member", "type", "type_namespace", "flags",
              "item_name", "global_element", "registered_by"});
    for (const soap::Type *t : soap::remotableTypes().types()) {
        if (t->kind != soap::TypeKind::Complex)
            continue;
        const QString element = t->globalElement ? QStringLiteral("yes") : QStringLiteral("no");
        const QString by = t->registeredBy.join(u' ');
        // Position 0 marks a line about the type itself, since real members count from 1. Members
        // of an open type, if there are some, still follow it.
        if (t->open)
            row(out, {t->ns,
                      t->name,
                      QStringLiteral("0"),
                      QStringLiteral("(content kept as written)"),
                      {},
                      {},
                      {},
                      {},
                      element,
                      by});
        int n = 0;
        for (const soap::Member &m : t->members)
            row(out, {t->ns, t->name, QString::number(++n), m.name, m.type->name, m.type->ns,
                      QString::number(m.flags), m.itemName, element, by});
    }
}

void arrays(QTextStream &out)
{
    row(out,
        {"namespace", "array", "item_type", "item_type_namespace", "item_name", "global_element"});
    // Follows item without a test, so an array type has to have its item type set by the time of
    // the dump.
    for (const soap::Type *t : soap::remotableTypes().types())
        if (t->kind == soap::TypeKind::Array)
            row(out, {t->ns, t->name, t->item->name, t->item->ns, t->itemName,
                      t->globalElement ? QStringLiteral("yes") : QStringLiteral("no")});
}

void enumerations(QTextStream &out)
{
    row(out, {"namespace", "enumeration", "position", "value"});
    for (const soap::Type *t : soap::remotableTypes().types()) {
        if (t->kind != soap::TypeKind::Enumeration)
            continue;
        // An enumeration without values still gets a line, at position 0, so that it does not
        // vanish from the output.
        if (t->values.isEmpty())
            row(out,
                {t->ns, t->name, QStringLiteral("0"), QStringLiteral("(values not registered)")});
        int n = 0;
        for (const QString &v : t->values)
            row(out, {t->ns, t->name, QString::number(++n), v});
    }
}

void settings(QTextStream &out)
{
    row(out, {"setting", "value", "default", "meaning"});
    for (const services::SoapSetting &s : services::soapSettings())
        row(out, {s.name, s.value, s.defaultValue, s.meaning});
}

// The table text is made between the initialization and finalization of the two mapping units,
// which are finalized in the reverse of their order of initialization.
void json(QTextStream &out)
{
    U_MapeamentoDadosPlugBoleto::initialization();
    UMapeamentoDadosParaJSON::initialization();
    out << jsonTablesCsv();
    UMapeamentoDadosParaJSON::finalization();
    U_MapeamentoDadosPlugBoleto::finalization();
}

}  // namespace

// Checks the section names, fills the registries, then writes the sections in the order asked for;
// one named twice is written twice. Exit code 2 means a wrong argument, 1 a failed registration
// and 0 success.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList sections = app.arguments().mid(1);
    // These names must agree with the chain of comparisons below. A name added here without its
    // own branch would print the json section, which is the final else.
    const QStringList all{"interfaces", "operations",   "parameters", "contracts",
                          "arrays",     "enumerations", "settings",   "json"};
    if (sections.isEmpty())
        sections = all;
    // The whole list is checked before output starts, so a misspelt last section does not leave
    // half a dump behind.
    for (const QString &s : sections)
        if (!all.contains(s)) {
            std::fprintf(stderr, "usage: vexal-soap-dump [%s]...\n", qPrintable(all.join(u'|')));
            return 2;
        }
    try {
        // Must run before the sections are written, as they just read what registration has put in
        // the registries.
        services::registerSoapBindings();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vexal-soap-dump: %s\n", e.what());
        return 1;
    }
    QTextStream out(stdout);
    // Puts an empty line between sections but not before the first.
    bool first = true;
    for (const QString &s : sections) {
        if (!first)
            out << '\n';
        first = false;
        // The heading line lets a reader split the stream back into its tables, which have
        // different columns.
        out << "# " << s << '\n';
        if (s == u"interfaces")
            interfaces(out);
        else if (s == u"operations")
            operations(out);
        else if (s == u"parameters")
            parameters(out);
        else if (s == u"contracts")
            contracts(out);
        else if (s == u"arrays")
            arrays(out);
        else if (s == u"enumerations")
            enumerations(out);
        else if (s == u"settings")
            settings(out);
        else
            json(out);
    }
    return 0;
}
