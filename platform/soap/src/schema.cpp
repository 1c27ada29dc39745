/*
 * Turns defined types and document-style interfaces into one XML Schema document per namespace.
 * buildSchemas() first groups types and operations by namespace and notes members that live in a
 * foreign one, then fixes prefixes and file names, and only then lets Builder write. Writing a
 * body also records the prefixes and namespaces it refers to, so the header with its declarations
 * and imports is produced afterwards and the two are spliced. Operations need their request and
 * response types, so InterfaceRegistry::complete() must have run before.
 */
#include "soap/schema.h"

#include <QSet>
#include <QXmlStreamWriter>

#include <map>

namespace soap {
namespace {

// One top-level element of a namespace. Once conflict is set it stays set, which keeps a later
// addElement() from giving the element a type again.
struct GlobalElement {
    const Type *type = nullptr;  // null: several types meet under one name (any content)
    bool nillable = false;
    bool conflict = false;
};

struct Builder {
    QMap<QString, QString> prefix;  // namespace -> prefix
    // Per target namespace: its types, extra global elements and the namespaces it refers to.
    std::map<QString, std::vector<const Type *>> types;
    std::map<QString, std::map<QString, GlobalElement>> elements;
    std::map<QString, QSet<QString>> refers;
    std::map<QString, std::vector<const Operation *>> operations;

    // Hands out n0, n1, n2 in order of first use. The number is the map size before the insert, so
    // removing an entry would lead to duplicate prefixes.
    QString pfx(const QString &ns)
    {
        auto it = prefix.find(ns);
        if (it != prefix.end())
            return *it;
        const QString p = QStringLiteral("n%1").arg(prefix.size());
        prefix.insert(ns, p);
        return p;
    }

    // Gives the qualified name of a type as seen from the document of namespace from. A type of
    // another namespace is also recorded in refers, which document() turns into an import.
    // Built-in types return early, since each header declares the xs prefix.
    QString typeRef(const QString &from, const Type &t)
    {
        if (t.kind == TypeKind::Simple) {
            switch (t.simple) {
            case Simple::Base64:
                return QStringLiteral("xs:base64Binary");
            // Xml needs its own case because its table name, "xml", is not an XML Schema type and
            // must not reach the default branch.
            case Simple::Xml:
            case Simple::AnyType:
                return QStringLiteral("xs:anyType");
            default:
                return QStringLiteral("xs:") + t.name;
            }
        }
        if (t.ns != from)
            refers[from].insert(t.ns);
        return pfx(t.ns) + u':' + t.name;
    }

    // Merges the requests for one global element. The same type again can only widen nillable, so
    // repeated calls do no harm. A different type removes the type altogether; document() then
    // writes no type attribute, which XML Schema reads as any content.
    void addElement(const QString &ns, const QString &name, const Type *type, bool nillable)
    {
        GlobalElement &e = elements[ns][name];
        if (e.conflict)
            return;
        if (e.type && e.type != type) {
            e.conflict = true;
            e.type = nullptr;
            e.nillable = true;
            return;
        }
        e.type = type;
        e.nillable = e.nillable || nillable;
    }

    // A schema can declare elements only in its own target namespace. A qualified member from
    // another namespace therefore needs a global element there, to which writeMember() refers.
    // Unqualified members and wildcards are written in place and need none.
    void noteMembers(const QString &ownerNs, const std::vector<Member> &members)
    {
        for (const Member &m : members) {
            if (m.unqualified() || (m.flags & efReference))
                continue;
            const QString ns = m.explicitNs ? m.ns : ownerNs;
            if (ns != ownerNs)
                addElement(ns, m.name, m.type, m.nillable());
        }
    }

    void writeMember(QXmlStreamWriter &x, const QString &ownerNs, const Member &m)
    {
        if (m.flags & efReference) {
            x.writeEmptyElement(QStringLiteral("xs:any"));
            x.writeAttribute(QStringLiteral("namespace"), QStringLiteral("##any"));
            x.writeAttribute(QStringLiteral("processContents"), QStringLiteral("skip"));
            if (m.optional())
                x.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
            return;
        }
        const QString ns = m.unqualified() ? QString() : (m.explicitNs ? m.ns : ownerNs);
        // An unbounded array gets no wrapping element; its items repeat directly. A member Tags
        // with itemName Tag and string items becomes an element Tag of type xs:string with
        // minOccurs 0 and maxOccurs unbounded.
        const bool inlineArray = m.unbounded() && m.type->kind == TypeKind::Array;
        x.writeEmptyElement(QStringLiteral("xs:element"));
        // The unqualified test is needed besides the comparison, because ns is empty for such
        // members and would look foreign. XML Schema forbids name, type, nillable and form next to
        // ref, so the global element supplies the type and nillable.
        if (!m.unqualified() && ns != ownerNs) {
            refers[ownerNs].insert(ns);
            x.writeAttribute(QStringLiteral("ref"), pfx(ns) + u':' + m.name);
        } else {
            x.writeAttribute(QStringLiteral("name"),
                             inlineArray && !m.itemName.isEmpty() ? m.itemName : m.name);
            x.writeAttribute(QStringLiteral("type"),
                             typeRef(ownerNs, inlineArray ? *m.type->item : *m.type));
            if (m.nillable())
                x.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
            if (m.unqualified())
                x.writeAttribute(QStringLiteral("form"), QStringLiteral("unqualified"));
        }
        // Occurrence limits belong to the place of use, so they may stand on a ref as well as on a
        // local element.
        if (m.optional() || inlineArray)
            x.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        if (inlineArray)
            x.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
    }

    void writeSequence(QXmlStreamWriter &x, const QString &ns, const Type &t)
    {
        x.writeStartElement(QStringLiteral("xs:sequence"));
        if (t.open) {
            x.writeEmptyElement(QStringLiteral("xs:any"));
            x.writeAttribute(QStringLiteral("namespace"), QStringLiteral("##any"));
            x.writeAttribute(QStringLiteral("processContents"), QStringLiteral("skip"));
            x.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
            x.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
        }
        for (const Member &m : t.members)
            writeMember(x, ns, m);
        x.writeEndElement();
    }

    // Writes the whole document of one namespace. buildSchemas() calls this twice per namespace
    // and keeps the second text, so whatever is recorded on the way has to tolerate repetition, as
    // addElement() and the refers sets do.
    QByteArray document(const QString &ns, const QMap<QString, QString> &files)
    {
        // The body comes first because writing it fills refers and may add prefixes, both of which
        // the header needs. The root named body is temporary; its tags are cut off below.
        QByteArray body;
        QXmlStreamWriter x(&body);
        x.setAutoFormatting(true);
        x.writeStartElement(QStringLiteral("body"));
        for (const Type *t : types[ns]) {
            switch (t->kind) {
            case TypeKind::Complex:
                x.writeStartElement(QStringLiteral("xs:complexType"));
                x.writeAttribute(QStringLiteral("name"), t->name);
                if (t->open)
                    x.writeAttribute(QStringLiteral("mixed"), QStringLiteral("true"));
                writeSequence(x, ns, *t);
                x.writeEndElement();
                // Added while the types are written, so the loop over elements further down
                // already includes it.
                if (t->globalElement)
                    addElement(ns, t->name, t, true);
                break;
            case TypeKind::Array:
                x.writeStartElement(QStringLiteral("xs:complexType"));
                x.writeAttribute(QStringLiteral("name"), t->name);
                x.writeStartElement(QStringLiteral("xs:sequence"));
                x.writeEmptyElement(QStringLiteral("xs:element"));
                x.writeAttribute(QStringLiteral("name"), t->itemName);
                x.writeAttribute(QStringLiteral("type"), typeRef(ns, *t->item));
                if (t->item->isReference())
                    x.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
                x.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
                x.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
                x.writeEndElement();
                x.writeEndElement();
                if (t->globalElement)
                    addElement(ns, t->name, t, true);
                break;
            case TypeKind::Enumeration:
                x.writeStartElement(QStringLiteral("xs:simpleType"));
                x.writeAttribute(QStringLiteral("name"), t->name);
                x.writeStartElement(QStringLiteral("xs:restriction"));
                x.writeAttribute(QStringLiteral("base"), QStringLiteral("xs:string"));
                for (const QString &v : t->values) {
                    x.writeEmptyElement(QStringLiteral("xs:enumeration"));
                    x.writeAttribute(QStringLiteral("value"), v);
                }
                x.writeEndElement();
                x.writeEndElement();
                break;
            case TypeKind::Simple:
                break;
            }
        }
        QSet<QString> written;  // interfaces sharing a namespace may repeat an operation
        for (const Operation *op : operations[ns]) {
            if (written.contains(op->name))
                continue;
            written.insert(op->name);
            // Both wrappers become global elements with anonymous types, so no named type is added
            // for them.
            for (const Type *w : {op->request.get(), op->response.get()}) {
                x.writeStartElement(QStringLiteral("xs:element"));
                x.writeAttribute(QStringLiteral("name"), w->name);
                x.writeStartElement(QStringLiteral("xs:complexType"));
                writeSequence(x, ns, *w);
                x.writeEndElement();
                x.writeEndElement();
            }
        }
        for (const auto &[name, e] : elements[ns]) {
            x.writeEmptyElement(QStringLiteral("xs:element"));
            x.writeAttribute(QStringLiteral("name"), name);
            if (e.type)
                x.writeAttribute(QStringLiteral("type"), typeRef(ns, *e.type));
            if (e.nillable)
                x.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
        }
        x.writeEndElement();

        QByteArray out;
        QXmlStreamWriter h(&out);
        h.setAutoFormatting(true);
        h.writeStartDocument();
        h.writeStartElement(QStringLiteral("xs:schema"));
        h.writeAttribute(QStringLiteral("xmlns:xs"), xsdNamespace());
        // Declares all prefixes known by now, including those of namespaces this document does not
        // use.
        for (auto it = prefix.cbegin(); it != prefix.cend(); ++it)
            h.writeAttribute(QStringLiteral("xmlns:") + it.value(), it.key());
        h.writeAttribute(QStringLiteral("targetNamespace"), ns);
        h.writeAttribute(QStringLiteral("elementFormDefault"), QStringLiteral("qualified"));
        // A QSet has no fixed order; sorting keeps the imports in the same sequence from run to
        // run.
        QStringList imports(refers[ns].cbegin(), refers[ns].cend());
        imports.sort();
        for (const QString &other : imports) {
            if (other == ns)
                continue;
            h.writeEmptyElement(QStringLiteral("xs:import"));
            h.writeAttribute(QStringLiteral("namespace"), other);
            h.writeAttribute(QStringLiteral("schemaLocation"), files.value(other));
        }
        h.writeEndElement();
        h.writeEndDocument();
        // Splice the body's children into the schema element.
        const qsizetype close = out.lastIndexOf("</xs:schema>");
        // Takes what stands between the body tags. An empty body is written as a self-closing tag,
        // so indexOf gives -1, from becomes 5 and the result is empty.
        const QByteArray inner = [&] {
            QByteArray b = body;
            const qsizetype from = b.indexOf("<body>") + 6;
            const qsizetype to = b.lastIndexOf("</body>");
            return from > 5 && to > from ? b.mid(from, to - from) : QByteArray();
        }();
        if (close >= 0)
            return out.left(close) + inner + out.mid(close);
        // An element with no children was written as an empty one.
        const qsizetype empty = out.lastIndexOf("/>");
        return out.left(empty) + '>' + inner + "</xs:schema>\n";
    }
};

}  // namespace

SchemaSet buildSchemas(const TypeRegistry &types, const std::vector<const Interface *> &interfaces)
{
    Builder b;
    for (const Type *t : types.types()) {
        if (!t->defined)
            continue;
        // The prefix is allocated now because the file names are taken from the prefix map before
        // any document is written.
        b.pfx(t->ns);
        b.types[t->ns].push_back(t);
        if (t->kind == TypeKind::Complex)
            b.noteMembers(t->ns, t->members);
    }
    for (const Interface *intf : interfaces) {
        if (intf->style != Style::Document)
            continue;
        b.pfx(intf->ns);
        for (const auto &op : intf->operations) {
            b.operations[intf->ns].push_back(op.get());
            b.noteMembers(intf->ns, op->request->members);
            b.noteMembers(intf->ns, op->response->members);
        }
    }
    // Namespaces that only hold elements still need their prefix and file.
    for (const auto &[ns, elems] : b.elements)
        b.pfx(ns);
    SchemaSet set;
    // A file is named after its prefix, so the namespace with prefix n0 goes to n0.xsd. document()
    // reads schemaLocation from this map.
    for (auto it = b.prefix.cbegin(); it != b.prefix.cend(); ++it)
        set.fileNames.insert(it.key(), it.value() + QStringLiteral(".xsd"));
    // Two passes: the first collects the elements and references that documents add.
    for (int pass = 0; pass < 2; ++pass)
        for (auto it = set.fileNames.cbegin(); it != set.fileNames.cend(); ++it)
            set.documents.insert(it.key(), b.document(it.key(), set.fileNames));
    return set;
}

}  // namespace soap
