/*
 * Turns the XML of a message or a single document into a Contract, guided by the registered types.
 * A Reader serves one document: envelope() or document() checks the outer elements, then members()
 * and value() call each other down the tree, and fail() throws with the element path and position
 * at the first mismatch. The methods share one stream position and depth count, so each must
 * consume exactly the element it was called on, through its end tag. Tokens come through next(),
 * except in text() and capture(), which keep the depth count themselves.
 */
#include "soap/xml.h"
#include "xmlcommon.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace soap {
namespace {

using Token = QXmlStreamReader::TokenType;

class Reader {
public:
    // The size is tested before the parser is given any data, so an oversized message costs no
    // parsing.
    Reader(const QByteArray &xml, const Limits &limits) : m_limits(limits)
    {
        if (xml.size() > limits.maxBytes)
            throw Error(QStringLiteral("the message has %1 bytes, more than the %2 accepted")
                            .arg(xml.size())
                            .arg(limits.maxBytes));
        m_x.addData(xml);
        m_x.setNamespaceProcessing(true);
    }

    [[noreturn]] void fail(const QString &message)
    {
        QString path;
        for (const QString &p : m_path) {
            if (!path.isEmpty())
                path += u'/';
            path += p;
        }
        throw Error(
            QStringLiteral("%1%2 (line %3, column %4)")
                .arg(path.isEmpty() ? QString() : QStringLiteral("element \"%1\": ").arg(path),
                     message)
                .arg(m_x.lineNumber())
                .arg(m_x.columnNumber()));
    }

    // Each element read becomes an object of a kilobyte or so, whatever its few bytes of text.
    void countElement()
    {
        // The limit itself is still accepted: with maxElements at 100000, element 100001 fails.
        if (++m_elements > m_limits.maxElements)
            fail(QStringLiteral("more than %1 elements").arg(m_limits.maxElements));
    }

    // Applied to each token that next() and capture() read. The cases need no break because fail()
    // does not return. Predefined entities such as &lt; arrive as ordinary characters and are not
    // affected.
    void checkToken(Token t)
    {
        switch (t) {
        case Token::DTD:
            fail(QStringLiteral("a document type declaration is refused"));
        case Token::EntityReference:
            fail(QStringLiteral("entity references are refused"));
        case Token::Invalid:
            fail(QStringLiteral("not well-formed XML: %1").arg(m_x.errorString()));
        default:
            break;
        }
    }

    // The next start or end element, or the end of the document.
    Token next()
    {
        for (;;) {
            const Token t = m_x.readNext();
            checkToken(t);
            switch (t) {
            case Token::StartElement:
                // The depth is tested before the caller descends into the element. As members(),
                // value() and array() recurse once per nested element at most, this also bounds
                // the use of the stack.
                if (++m_depth > m_limits.maxDepth)
                    fail(QStringLiteral("elements nested deeper than %1").arg(m_limits.maxDepth));
                countElement();
                return t;
            case Token::EndElement:
                --m_depth;
                return t;
            case Token::EndDocument:
                return t;
            case Token::Characters:
                // Indentation between elements is ignored, as are comments and processing
                // instructions through the default case. Other text here means content where the
                // contract has only elements.
                if (!m_x.isWhitespace())
                    fail(QStringLiteral("text \"%1\" where an element is expected")
                             .arg(m_x.text().left(40)));
                break;
            default:
                break;
            }
        }
    }

    void expectStart(const QString &name, const QString &ns)
    {
        if (next() != Token::StartElement)
            fail(QStringLiteral("element \"%1\" expected").arg(name));
        checkName(name, ns);
    }

    void checkName(const QString &name, const QString &ns)
    {
        if (m_x.name() != name)
            fail(QStringLiteral("element \"%1\" found where \"%2\" is expected")
                     .arg(m_x.name(), name));
        checkNs(ns);
    }

    void checkNs(const QString &ns)
    {
        if (m_x.namespaceUri() != ns)
            fail(QStringLiteral("element \"%1\" is in namespace \"%2\", not in \"%3\"")
                     .arg(m_x.name(), m_x.namespaceUri(), ns));
    }

    void expectEnd()
    {
        const Token t = next();
        if (t != Token::EndElement)
            fail(QStringLiteral("element \"%1\" is not expected here").arg(m_x.name()));
    }

    void expectEndOfDocument()
    {
        if (next() != Token::EndDocument)
            fail(QStringLiteral("content after the root element"));
        if (m_x.hasError())
            fail(QStringLiteral("not well-formed XML: %1").arg(m_x.errorString()));
    }

    // Returns the text exactly as written, without trimming; callers trim where the type allows
    // it. A child element is an error.
    QString text()
    {
        QString s = m_x.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_x.hasError()) {
            if (m_x.error() == QXmlStreamReader::UnexpectedElementError)
                fail(QStringLiteral("holds a value, not elements"));
            fail(QStringLiteral("not well-formed XML: %1").arg(m_x.errorString()));
        }
        // readElementText() has consumed the end tag without passing through next(), so the depth
        // is lowered here. Without this, sibling values would add up and reach maxDepth in a flat
        // message.
        --m_depth;
        return s;
    }

    // Has to be called while the reader stands on the start element, because the attributes are
    // gone once it moves on. A missing attribute gives an empty view and so counts as not nil.
    bool nilAttribute()
    {
        const QXmlStreamAttributes attrs = m_x.attributes();
        if (attrs.isEmpty())
            return false;
        const QStringView nil = attrs.value(detail::xsiNs(), QLatin1String("nil"));
        return nil == u"true" || nil == u"1";
    }

    // Copies the current element (self) or its content into text, bounded like the rest.
    QString capture(bool self)
    {
        QString out;
        QXmlStreamWriter w(&out);
        // The current element is already counted, so base is its own depth. With base 3, a child
        // raises the depth to 4 and its end tag brings it back to 3; the next end tag finds 3,
        // belongs to the element itself and ends the copy, leaving 2.
        const int base = m_depth;
        if (self)
            startCopy(w);
        for (;;) {
            const Token t = m_x.readNext();
            checkToken(t);
            if (t == Token::StartElement) {
                if (++m_depth > m_limits.maxDepth)
                    fail(QStringLiteral("elements nested deeper than %1").arg(m_limits.maxDepth));
                countElement();
                startCopy(w);
            } else if (t == Token::EndElement) {
                if (m_depth-- == base) {
                    if (self)
                        w.writeEndElement();
                    return out;
                }
                w.writeEndElement();
            } else if (t == Token::Characters) {
                const QString chars = m_x.text().toString();
                qsizetype from = 0;
                // A bare carriage return would be read back as a line feed, since XML parsers
                // normalise line ends. It is written as a character reference instead: "a\rb"
                // gives a, then &#13;, then b, with from moving to 2.
                for (qsizetype cr = chars.indexOf(u'\r'); cr >= 0;
                     cr = chars.indexOf(u'\r', from)) {
                    w.writeCharacters(chars.mid(from, cr - from));
                    w.writeEntityReference(QStringLiteral("#13"));
                    from = cr + 1;
                }
                w.writeCharacters(chars.mid(from));
            } else if (t == Token::EndDocument) {
                fail(QStringLiteral("the document ends inside an element"));
            }
        }
    }

    // Writes by namespace URI rather than by the prefix in the source, so the writer declares what
    // the copy needs and the fragment does not depend on declarations made further out.
    void startCopy(QXmlStreamWriter &w)
    {
        if (m_x.namespaceUri().isEmpty())
            w.writeStartElement(m_x.name().toString());
        else
            w.writeStartElement(m_x.namespaceUri().toString(), m_x.name().toString());
        for (const QXmlStreamAttribute &a : m_x.attributes()) {
            if (a.namespaceUri().isEmpty())
                w.writeAttribute(a.name().toString(), a.value().toString());
            else
                w.writeAttribute(a.namespaceUri().toString(), a.name().toString(),
                                 a.value().toString());
        }
    }

    // Reads past the element by copying and discarding it, so skipped content still counts towards
    // the depth and element limits.
    void skip() { capture(false); }

    // Positioned on the contract's start element; reads through its end element.
    void members(Contract &c)
    {
        const Type &t = c.type();
        // An open type has no member checks: its whole content is kept as XML text, and capture()
        // also consumes the end tag.
        if (t.open) {
            c.setRawContent(capture(false));
            return;
        }
        std::size_t pos = 0;
        const std::size_t n = t.members.size();
        for (;;) {
            const Token tok = next();
            if (tok == Token::EndElement)
                break;
            if (tok != Token::StartElement)
                fail(QStringLiteral("the document ends inside %1").arg(t.name));
            int idx = -1;
            // pos is the member expected next, which spares a lookup when elements come in the
            // registered order. Other orders are accepted too: with members A, B, C and elements
            // A, C, the second misses B at pos 1, is found as index 2, and pos becomes 3.
            if (pos < n && m_x.name() == t.members[pos].name)
                idx = int(pos);
            else
                idx = t.memberIndex(m_x.name());
            if (idx < 0) {
                idx = inlineItemMember(t);
                if (idx < 0)
                    fail(QStringLiteral("unknown element \"%1\" in %2").arg(m_x.name(), t.name));
            }
            const Member &m = t.members[std::size_t(idx)];
            m_path.push_back(m.name);
            // An unqualified member must be in no namespace; others use their own namespace if one
            // was given explicitly, else that of the containing type. A reference element is not
            // tested, as its namespace is that of another schema.
            if (!(m.flags & efReference))
                checkNs(m.unqualified() ? m_empty : (m.explicitNs ? m.ns : t.ns));
            if (m.unbounded() && m.type->kind == TypeKind::Array) {
                // Each occurrence adds one item. array() creates the list at the first one and
                // returns the same list afterwards, so repetition is expected here and is an error
                // only in the other branch.
                Array &a = c.array(m.name);
                const Type &item = *m.type->item;
                a.items.push_back(value(item, item.isReference() ? efNillable : 0u, QString()));
            } else {
                if (c.isSpecified(idx))
                    fail(QStringLiteral("given twice"));
                // A reference is kept as the XML text of the whole element, its own tags included,
                // whereas an Xml value keeps only the content.
                if (m.flags & efReference)
                    c.set(idx, capture(true));
                else
                    c.set(idx, value(*m.type, m.flags, m.itemName, m.unqualified()));
            }
            m_path.pop_back();
            pos = std::size_t(idx) + 1;
        }
        // Missing members can only be told after the end tag. An unbounded array is exempt, since
        // no occurrence at all simply means no items; the member then stays unset.
        for (std::size_t i = 0; i < n; ++i) {
            const Member &m = t.members[i];
            if (!m.optional() && !c.isSpecified(int(i)) &&
                !(m.unbounded() && m.type->kind == TypeKind::Array))
                fail(
                    QStringLiteral("required element \"%1\" of %2 is missing").arg(m.name, t.name));
        }
    }

    // Items of an unbounded array member repeat under the item name.
    int inlineItemMember(const Type &t)
    {
        // Tried only after the lookup by member name has failed, so a member of that name takes
        // precedence over an item name. The first matching array wins.
        for (std::size_t i = 0; i < t.members.size(); ++i) {
            const Member &m = t.members[i];
            if (m.unbounded() && m.type->kind == TypeKind::Array && m.itemName == m_x.name())
                return int(i);
        }
        return -1;
    }

    // Surrounding whitespace is allowed. Text that overflows 64 bits makes ok false, so it fails
    // like any other bad number; "300" converts but fails for an unsigned byte, whose hi is 255.
    qint64 integer(const QString &s, qint64 lo, qint64 hi, const Type &type)
    {
        bool ok = false;
        const qint64 v = QStringView(s).trimmed().toLongLong(&ok);
        if (!ok || v < lo || v > hi)
            fail(QStringLiteral("\"%1\" is not a valid %2").arg(s.left(40), type.name));
        return v;
    }

    // Positioned on the value's start element; reads through its end element.
    Value value(const Type &type, unsigned flags, const QString &itemName, bool unqualified = false)
    {
        if (nilAttribute()) {
            if (!(flags & efNillable))
                fail(QStringLiteral("is not nillable"));
            // text() is called for its effect as well: it moves past the end tag, which the caller
            // expects. Even whitespace inside a nil element is refused.
            if (!text().isEmpty())
                fail(QStringLiteral("is nil but holds a value"));
            return Nil{};
        }
        switch (type.kind) {
        case TypeKind::Complex: {
            auto c = std::make_unique<Contract>(type);
            members(*c);
            return c;
        }
        case TypeKind::Array:
            return array(type, itemName, unqualified);
        case TypeKind::Enumeration: {
            QString s = text();
            // A listed value must match exactly, without trimming. With no list, anything but
            // blank text is accepted.
            if (!type.values.isEmpty() ? !type.values.contains(s) : s.trimmed().isEmpty())
                fail(QStringLiteral("\"%1\" is not a value of %2").arg(s.left(40), type.name));
            return s;
        }
        case TypeKind::Simple:
            break;
        }
        if (type.simple == Simple::Xml)
            return capture(false);
        if (type.simple == Simple::AnyType) {
            AnyValue any;
            // The type attribute is read before text(), which moves to the end tag, where no
            // attributes are available. The type name is stored as written and not resolved.
            any.type = m_x.attributes().value(detail::xsiNs(), QLatin1String("type")).toString();
            any.text = text();
            return any;
        }
        const QString s = text();
        switch (type.simple) {
        case Simple::String:
            return s;
        case Simple::Int:
            return integer(s, std::numeric_limits<qint32>::min(),
                           std::numeric_limits<qint32>::max(), type);
        case Simple::Long:
            return integer(s, std::numeric_limits<qint64>::min(),
                           std::numeric_limits<qint64>::max(), type);
        case Simple::Short:
            return integer(s, -32768, 32767, type);
        case Simple::UnsignedByte:
            return integer(s, 0, 255, type);
        case Simple::Boolean: {
            const QStringView v = QStringView(s).trimmed();
            if (v == u"true" || v == u"1")
                return true;
            if (v == u"false" || v == u"0")
                return false;
            fail(QStringLiteral("\"%1\" is not a boolean").arg(s.left(40)));
        }
        case Simple::Double: {
            const QStringView v = QStringView(s).trimmed();
            // XML Schema spells the special values INF, -INF and NaN, so they are matched before
            // the general conversion.
            if (v == u"INF")
                return std::numeric_limits<double>::infinity();
            if (v == u"-INF")
                return -std::numeric_limits<double>::infinity();
            if (v == u"NaN")
                return std::numeric_limits<double>::quiet_NaN();
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("\"%1\" is not a double").arg(s.left(40)));
            return d;
        }
        case Simple::Decimal:
            if (auto d = Decimal::parse(s))
                return *d;
            fail(QStringLiteral("\"%1\" is not a decimal").arg(s.left(40)));
        case Simple::DateTime:
            if (auto d = DateTime::parse(s))
                return *d;
            fail(QStringLiteral("\"%1\" is not a dateTime").arg(s.left(40)));
        case Simple::Base64: {
            auto r = QByteArray::fromBase64Encoding(s.toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
            if (!r)
                fail(QStringLiteral("is not base64"));
            return std::move(*r);
        }
        default:
            break;
        }
        fail(QStringLiteral("has a type the reader does not know"));
    }

    Value array(const Type &type, const QString &itemName, bool unqualified)
    {
        auto a = std::make_unique<Array>(type);
        // A member may name its items differently from the array type; the type's item name is
        // only the default.
        const QString &name = itemName.isEmpty() ? type.itemName : itemName;
        const Type &item = *type.item;
        const unsigned itemFlags = item.isReference() ? efNillable : 0u;
        for (;;) {
            const Token tok = next();
            if (tok == Token::EndElement)
                break;
            if (tok != Token::StartElement)
                fail(QStringLiteral("the document ends inside %1").arg(type.name));
            // RPC messages may name array items freely, so name and namespace are checked for
            // document style alone. The error path uses the registered name in both cases.
            if (!m_rpc) {
                if (m_x.name() != name)
                    fail(QStringLiteral("element \"%1\" found where an item \"%2\" is expected")
                             .arg(m_x.name(), name));
                checkNs(unqualified ? m_empty : type.ns);
            }
            m_path.push_back(name);
            a->items.push_back(value(item, itemFlags, QString(), unqualified));
            m_path.pop_back();
        }
        return a;
    }

    // Reads the whole fault and then throws it, so it never hands a result back. Children other
    // than the code and the text are skipped, and a missing one leaves its string empty.
    [[noreturn]] void fault()
    {
        QString code;
        QString text;
        for (;;) {
            const Token t = next();
            if (t == Token::EndElement)
                break;
            if (t != Token::StartElement)
                fail(QStringLiteral("the document ends inside a fault"));
            if (m_x.name() == u"faultcode")
                code = this->text();
            else if (m_x.name() == u"faultstring")
                text = this->text();
            else
                skip();
        }
        throw Fault(code, text);
    }

    Contract envelope(const Type &wrapper, bool rpc)
    {
        // Has to be set before members() runs, because array() decides by it whether to check item
        // names.
        m_rpc = rpc;
        expectStart(QStringLiteral("Envelope"), detail::envNs());
        if (next() != Token::StartElement)
            fail(QStringLiteral("the envelope has no body"));
        if (m_x.name() == u"Header" && m_x.namespaceUri() == detail::envNs()) {
            skip();
            if (next() != Token::StartElement)
                fail(QStringLiteral("the envelope has no body"));
        }
        checkName(QStringLiteral("Body"), detail::envNs());
        if (next() != Token::StartElement)
            fail(QStringLiteral("the body is empty"));
        // Tested before the wrapper's name, since a fault stands in its place and would otherwise
        // be reported as an unexpected element.
        if (m_x.name() == u"Fault" && m_x.namespaceUri() == detail::envNs())
            fault();
        checkName(wrapper.name, wrapper.ns);
        Contract c(wrapper);
        m_path.push_back(wrapper.name);
        members(c);
        m_path.pop_back();
        // members() has already consumed the wrapper's end tag. The first call closes the body, so
        // a second element in it is refused, and the next closes the envelope.
        expectEnd();
        expectEnd();
        expectEndOfDocument();
        return c;
    }

    Contract document(const Type &type)
    {
        // Thrown directly rather than through fail(), as nothing has been read yet and there is no
        // position to report.
        if (type.kind != TypeKind::Complex)
            throw Error(QStringLiteral("%1 is not a contract").arg(type.name));
        expectStart(type.name, type.ns);
        Contract c(type);
        m_path.push_back(type.name);
        members(c);
        m_path.pop_back();
        expectEndOfDocument();
        return c;
    }

private:
    QXmlStreamReader m_x;
    Limits m_limits;
    qint64 m_elements = 0;
    // Elements open at the current position. next() and capture() raise it at a start tag;
    // whichever method consumes the end tag lowers it.
    int m_depth = 0;
    bool m_rpc = false;
    std::vector<QString> m_path;
    // A named empty string, so that the namespace choices can yield a reference to an existing
    // object.
    const QString m_empty;
};

}  // namespace

// The operation's request type acts as the wrapper: its name is the expected body element and its
// members are the parameters. A new Reader per call starts all counts at zero.
Contract readRequest(const Interface &intf, const Operation &op, const QByteArray &xml,
                     const Limits &limits)
{
    return Reader(xml, limits).envelope(*op.request, intf.style == Style::Rpc);
}

Contract readResponse(const Interface &intf, const Operation &op, const QByteArray &xml,
                      const Limits &limits)
{
    return Reader(xml, limits).envelope(*op.response, intf.style == Style::Rpc);
}

qint64 defaultMaxElements()
{
    // Evaluated once, at the first call, so a later change of the variable has no effect in a
    // running process. Text that is not a number, zero and negative values all give 100000.
    static const qint64 n = [] {
        bool ok = false;
        const qint64 v = qEnvironmentVariable("VEXAL_SOAP_MAX_ELEMENTS").toLongLong(&ok);
        return ok && v > 0 ? v : qint64(100000);
    }();
    return n;
}

Contract readDocument(const Type &type, const QByteArray &xml, const Limits &limits)
{
    return Reader(xml, limits).document(type);
}

}  // namespace soap
