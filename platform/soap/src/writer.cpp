/*
 * Serialises contracts to XML, as SOAP messages for an interface or as standalone documents. The
 * public functions lead to one Writer, which walks the contract recursively: members() hands each
 * value to member(), element() opens the tag, typeAttribute() adds what the tag needs, and
 * content() writes text or descends again. A stack of default namespaces, kept in step with the
 * elements Writer opens, decides when an xmlns attribute is due. XML held as text is parsed and
 * copied token by token. Latin-1 messages are built as Unicode text and converted at the end;
 * others go straight to bytes.
 */
#include "soap/xml.h"
#include "xmlcommon.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <memory>

namespace soap {

QString envelopeNamespace() { return detail::envNs(); }
QString instanceNamespace() { return detail::xsiNs(); }

namespace {

const QString &xmlnsAttr()
{
    static const QString s = QStringLiteral("xmlns");
    return s;
}

QString doubleText(double d)
{
    // Non-finite values come first because QString::number would spell them nan and inf, which XML
    // Schema does not accept.
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Seventeen significant digits bring any finite double back unchanged; 0.1 goes out as
    // 0.10000000000000001.
    return QString::number(d, 'g', 17);
}

// Gives the text for a required, non-nillable element whose member has no value. An enumeration
// takes its first listed value, since an empty text would not be one of them; strings and the
// other types not listed below get an empty text.
QString requiredDefault(const Type &type, QStringView element)
{
    if (type.kind == TypeKind::Enumeration) {
        if (type.values.isEmpty())
            throw Error(
                QStringLiteral("required element \"%1\" has no value and %2 has no known default")
                    .arg(element, type.name));
        return type.values.first();
    }
    switch (type.simple) {
    case Simple::Int:
    case Simple::Long:
    case Simple::Short:
    case Simple::UnsignedByte:
    case Simple::Decimal:
    case Simple::Double:
        return QStringLiteral("0");
    case Simple::Boolean:
        return QStringLiteral("false");
    case Simple::DateTime:
        return QStringLiteral("0001-01-01T00:00:00");
    default:
        return {};
    }
}

class Writer {
public:
    Writer(QXmlStreamWriter &x, bool rpc) : m_x(x), m_rpc(rpc)
    {
        m_ns.reserve(16);
        // The bottom entry means no default namespace, so back() is valid before the first start()
        // and a root without a namespace gets no xmlns.
        m_ns.push_back(QString());
    }

    // Writes xmlns only where ns differs from the enclosing default, so a child in its parent's
    // namespace gets none and an unqualified child of a qualified parent gets an empty one. The
    // tag stays open for attributes. Each start() needs its end(), or later elements compare with
    // the wrong entry.
    void start(const QString &name, const QString &ns)
    {
        m_x.writeStartElement(name);
        if (ns != m_ns.back())
            m_x.writeAttribute(xmlnsAttr(), ns);
        m_ns.push_back(ns);
    }
    void end()
    {
        m_x.writeEndElement();
        m_ns.pop_back();
    }

    void members(const Contract &c)
    {
        const Type &t = c.type();
        // An open type carries its content as XML text, so its member list is not consulted.
        if (t.open) {
            replay(c.rawContent());
            return;
        }
        // Values pair with t.members by index, and the elements leave in that order.
        for (int i = 0, n = c.memberCount(); i < n; ++i)
            member(t, t.members[std::size_t(i)], c.value(i));
    }

    void member(const Type &owner, const Member &m, const Value &v)
    {
        // Unqualified wins over a namespace of the member's own, which in turn wins over the
        // owner's.
        const QString &ns = m.unqualified() ? m_empty : (m.explicitNs ? m.ns : owner.ns);
        // Index 0 means not set, which is distinct from an explicit Nil. An optional member is
        // then left out, a nillable one becomes nil, and any other still gets its element.
        if (v.index() == 0) {
            if (m.optional())
                return;
            if (m.nillable()) {
                nil(m.name, ns);
            } else {
                start(m.name, ns);
                typeAttribute(*m.type, nullptr);
                // Complex and array elements stay empty, as no text could stand for them; an unset
                // Int, by contrast, becomes an element holding 0.
                if (m.type->kind != TypeKind::Complex && m.type->kind != TypeKind::Array)
                    m_x.writeCharacters(requiredDefault(*m.type, m.name));
                end();
            }
            return;
        }
        // The stored XML is replayed without an element named after the member; any other
        // alternative, Nil included, writes nothing.
        if (m.flags & efReference) {
            if (auto *raw = std::get_if<QString>(&v))
                replay(*raw);
            return;
        }
        // Items repeat side by side without a wrapper: three items give three elements, an empty
        // array gives none. Nil holds no array to open, so it falls through to a single nil
        // element.
        if (m.unbounded() && m.type->kind == TypeKind::Array && !std::holds_alternative<Nil>(v)) {
            const Array &a = *std::get<std::unique_ptr<Array>>(v);
            const QString &name = m.itemName.isEmpty() ? m.name : m.itemName;
            for (const Value &item : a.items)
                element(name, ns, *a.type->item, item, QString());
            return;
        }
        element(m.name, ns, *m.type, v, m.itemName, m.unqualified());
    }

    // A carriage return written as itself would reach the reader as a line feed.
    void characters(const QString &text)
    {
        qsizetype from = 0;
        for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', from)) {
            if (cr > from)
                m_x.writeCharacters(text.mid(from, cr - from));
            m_x.writeEntityReference(QStringLiteral("#13"));
            from = cr + 1;
        }
        // Each carriage return moves from to at least 1, so 0 means none was found. For a, CR, LF,
        // b the loop writes a and the reference, and the rest from index 2 goes out here.
        if (from == 0)
            m_x.writeCharacters(text);
        else if (from < text.size())
            m_x.writeCharacters(text.mid(from));
    }

    void nil(const QString &name, const QString &ns)
    {
        start(name, ns);
        // The xsi prefix must already be bound; writeMessage and writeDocument declare it on the
        // root.
        m_x.writeAttribute(QStringLiteral("xsi:nil"), QStringLiteral("true"));
        end();
    }

    // Items of an unqualified element are unqualified too.
    void element(const QString &name, const QString &ns, const Type &type, const Value &v,
                 const QString &itemName, bool unqualified = false)
    {
        if (std::holds_alternative<Nil>(v)) {
            nil(name, ns);
            return;
        }
        start(name, ns);
        // Attributes must precede the content, because the first text or child closes the start
        // tag.
        typeAttribute(type, &v);
        content(type, v, itemName, unqualified);
        end();
    }

    // v is null for an unset required member; an AnyType's stored type and an array's size are
    // then left out.
    void typeAttribute(const Type &type, const Value *v)
    {
        // An AnyType value states its own type in both styles; the other types are stated for RPC
        // alone, where the xsd prefix is declared.
        if (type.kind == TypeKind::Simple && type.simple == Simple::AnyType) {
            if (v) {
                const AnyValue &any = std::get<AnyValue>(*v);
                if (!any.type.isEmpty())
                    m_x.writeAttribute(QStringLiteral("xsi:type"), any.type);
            }
            return;
        }
        if (!m_rpc)
            return;
        if (type.kind == TypeKind::Simple && type.simple != Simple::Xml)
            m_x.writeAttribute(QStringLiteral("xsi:type"), QStringLiteral("xsd:") + type.name);
        else if (type.kind == TypeKind::Array && v)
            arrayAttributes(type, std::get<std::unique_ptr<Array>>(*v)->items.size());
    }

    void arrayAttributes(const Type &type, std::size_t count)
    {
        const Type &item = *type.item;
        QString itemType;
        if (item.kind == TypeKind::Simple) {
            itemType = QStringLiteral("xsd:") + item.name;
        } else {
            // Binding t on the array element itself lets a nested array bind it again to another
            // namespace. Two items of a type Row give t:Row[2].
            m_x.writeAttribute(QStringLiteral("xmlns:t"), item.ns);
            itemType = QStringLiteral("t:") + item.name;
        }
        m_x.writeAttribute(QStringLiteral("xmlns:enc"), detail::encNs());
        m_x.writeAttribute(QStringLiteral("xsi:type"), QStringLiteral("enc:Array"));
        m_x.writeAttribute(QStringLiteral("enc:arrayType"),
                           QStringLiteral("%1[%2]").arg(itemType).arg(count));
    }

    // The alternative held by v must fit the type, otherwise std::get throws
    // std::bad_variant_access.
    void content(const Type &type, const Value &v, const QString &itemName, bool unqualified)
    {
        switch (type.kind) {
        case TypeKind::Complex:
            members(*std::get<std::unique_ptr<Contract>>(v));
            return;
        case TypeKind::Array: {
            const Array &a = *std::get<std::unique_ptr<Array>>(v);
            const QString name =
                m_rpc ? QStringLiteral("item") : (itemName.isEmpty() ? type.itemName : itemName);
            // Outside RPC the array type's namespace applies, which may differ from the member's;
            // start() then declares it on each item.
            const QString &ns = m_rpc || unqualified ? m_empty : type.ns;
            for (const Value &item : a.items)
                element(name, ns, *type.item, item, QString(), unqualified);
            return;
        }
        case TypeKind::Enumeration:
            characters(std::get<QString>(v));
            return;
        case TypeKind::Simple:
            break;
        }
        switch (type.simple) {
        case Simple::String:
            characters(std::get<QString>(v));
            return;
        case Simple::Xml:
            replay(std::get<QString>(v));
            return;
        case Simple::Int:
        case Simple::Long:
        case Simple::Short:
        case Simple::UnsignedByte:
            m_x.writeCharacters(QString::number(std::get<qint64>(v)));
            return;
        case Simple::Boolean:
            m_x.writeCharacters(std::get<bool>(v) ? QStringLiteral("true")
                                                  : QStringLiteral("false"));
            return;
        case Simple::Double:
            m_x.writeCharacters(doubleText(std::get<double>(v)));
            return;
        case Simple::Decimal:
            m_x.writeCharacters(std::get<Decimal>(v).toString());
            return;
        case Simple::DateTime:
            m_x.writeCharacters(std::get<DateTime>(v).toString());
            return;
        case Simple::Base64:
            m_x.writeCharacters(QString::fromLatin1(std::get<QByteArray>(v).toBase64()));
            return;
        case Simple::AnyType:
            characters(std::get<AnyValue>(v).text);
            return;
        case Simple::None:
            return;
        }
    }

    // Writes XML kept as text (open contracts, XML members) into the message, checked on the way.
    void replay(const QString &raw)
    {
        if (raw.isEmpty())
            return;
        // The added root lets text with several top-level elements, or none, parse as one
        // document; it is depth 1 and is not copied. Prefixes must be declared within raw, as the
        // parser sees nothing of the message around it.
        QXmlStreamReader r(QStringLiteral("<r>") + raw + QStringLiteral("</r>"));
        int depth = 0;
        while (!r.atEnd()) {
            switch (r.readNext()) {
            case QXmlStreamReader::StartElement:
                if (++depth == 1)
                    break;
                // The added root counts, so raw itself may nest 63 levels.
                if (depth > 64)
                    throw Error(QStringLiteral("XML content nested too deeply"));
                if (r.namespaceUri().isEmpty()) {
                    m_x.writeStartElement(r.name().toString());
                    if (!m_ns.back().isEmpty())
                        m_x.writeAttribute(xmlnsAttr(), QString());
                } else {
                    m_x.writeStartElement(r.namespaceUri().toString(), r.name().toString());
                }
                // A namespaced element is written with a prefix, so its children still see the
                // parent's default; the other branch has left the default empty.
                m_ns.push_back(r.namespaceUri().isEmpty() ? QString() : m_ns.back());
                for (const QXmlStreamAttribute &a : r.attributes()) {
                    if (a.namespaceUri().isEmpty())
                        m_x.writeAttribute(a.name().toString(), a.value().toString());
                    else
                        m_x.writeAttribute(a.namespaceUri().toString(), a.name().toString(),
                                           a.value().toString());
                }
                break;
            case QXmlStreamReader::EndElement:
                if (--depth > 0) {
                    m_x.writeEndElement();
                    m_ns.pop_back();
                }
                break;
            case QXmlStreamReader::Characters:
                // Character references, predefined entities and CDATA arrive already decoded, so
                // they are escaped afresh.
                if (depth > 0)
                    characters(r.text().toString());
                break;
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                throw Error(QStringLiteral("XML content may not declare or use entities"));
            default:
                break;
            }
        }
        // A parse error ends the loop through atEnd() and surfaces here, after earlier tokens were
        // written. The exception keeps that partial output from being returned.
        if (r.hasError())
            throw Error(QStringLiteral("XML content is not well-formed: %1").arg(r.errorString()));
    }

private:
    QXmlStreamWriter &m_x;
    bool m_rpc;
    // Default namespaces in force, innermost last. The elements writeMessage writes directly are
    // prefixed and leave the default alone, so they need no entry.
    std::vector<QString> m_ns;
    // A member, so that choosing a namespace can yield a reference instead of a copy.
    const QString m_empty;
};

bool isLatin1(const QString &encoding)
{
    return encoding.compare(QLatin1String("ISO-8859-1"), Qt::CaseInsensitive) == 0 ||
           encoding.compare(QLatin1String("latin1"), Qt::CaseInsensitive) == 0;
}

// Latin-1 output: characters beyond it become character references.
QByteArray toLatin1(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + 64);
    out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined first, so a character beyond 16 bits becomes one reference:
        // U+1F600 gives 1f600 in hex, not two halves.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (c < 0x100)
            out += char(c);
        else
            out += "&#x" + QByteArray::number(uint(c), 16) + ';';
    }
    return out;
}

QByteArray writeMessage(const Interface &intf, const Type &wrapper, const Contract &c,
                        bool envelope)
{
    // Types are compared by address, so a contract built on an equal but separate Type is refused.
    if (&c.type() != &wrapper)
        throw Error(QStringLiteral("the message of %1 takes a %2, not a %3")
                        .arg(intf.name, wrapper.name, c.type().name));
    const bool rpc = intf.style == Style::Rpc;
    const bool latin1 = isLatin1(intf.encoding);
    QByteArray bytes;
    QString text;
    // The Latin-1 path writes into a QString, which loses no character before toLatin1() and needs
    // no declaration here, since that function adds it.
    auto writer = latin1 ? std::make_unique<QXmlStreamWriter>(&text)
                         : std::make_unique<QXmlStreamWriter>(&bytes);
    QXmlStreamWriter &x = *writer;
    if (!latin1)
        x.writeStartDocument();
    Writer w(x, rpc);
    if (envelope) {
        x.writeStartElement(QStringLiteral("soap:Envelope"));
        x.writeAttribute(QStringLiteral("xmlns:soap"), detail::envNs());
        x.writeAttribute(QStringLiteral("xmlns:xsi"), detail::xsiNs());
        if (rpc)
            x.writeAttribute(QStringLiteral("xmlns:xsd"), xsdNamespace());
        x.writeStartElement(QStringLiteral("soap:Body"));
    }
    if (rpc) {
        // The op prefix leaves the default namespace empty, so unqualified members need no xmlns.
        x.writeStartElement(QStringLiteral("op:") + wrapper.name);
        x.writeAttribute(QStringLiteral("xmlns:op"), wrapper.ns);
        // Without an envelope this element is the root and must bind xsi and xsd itself; soap is
        // unbound then, so encodingStyle is left out.
        if (!envelope) {
            x.writeAttribute(QStringLiteral("xmlns:xsi"), detail::xsiNs());
            x.writeAttribute(QStringLiteral("xmlns:xsd"), xsdNamespace());
        } else {
            x.writeAttribute(QStringLiteral("soap:encodingStyle"), detail::encNs());
        }
        w.members(c);
        x.writeEndElement();
    } else {
        w.start(wrapper.name, wrapper.ns);
        if (!envelope)
            x.writeAttribute(QStringLiteral("xmlns:xsi"), detail::xsiNs());
        // Comes after the xsi declaration, which must still find the start tag open.
        w.members(c);
        w.end();
    }
    if (envelope) {
        x.writeEndElement();
        x.writeEndElement();
    }
    x.writeEndDocument();
    return latin1 ? toLatin1(text) : bytes;
}

}  // namespace

QByteArray writeRequest(const Interface &intf, const Operation &op, const Contract &args,
                        bool envelope)
{
    return writeMessage(intf, *op.request, args, envelope);
}

QByteArray writeResponse(const Interface &intf, const Operation &op, const Contract &reply,
                         bool envelope)
{
    return writeMessage(intf, *op.response, reply, envelope);
}

// Writes the contract as its own root, named after its type, in UTF-8 and without RPC type
// attributes.
QByteArray writeDocument(const Contract &contract)
{
    QByteArray bytes;
    QXmlStreamWriter x(&bytes);
    x.writeStartDocument();
    Writer w(x, false);
    const Type &t = contract.type();
    w.start(t.name, t.ns);
    x.writeAttribute(QStringLiteral("xmlns:xsi"), detail::xsiNs());
    w.members(contract);
    w.end();
    x.writeEndDocument();
    return bytes;
}

}  // namespace soap
