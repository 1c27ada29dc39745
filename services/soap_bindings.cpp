/*
 * Reads two text tables that describe SOAP interfaces, operations and types, and fills an
 * interface registry and a type registry from them. tables() parses both texts once into constant
 * specs, with types grouped in one Scope per unit and one more for the carrier. A Registrar then
 * walks the units: it expands {setting} placeholders, declares types as they are referenced and
 * defines them afterwards, so types may be listed in any order. The overload without arguments
 * works on soap::invokables() and soap::remotableTypes(), which releaseSoapBindings() empties. A
 * registration that fails midway clears both registries.
 */
#include "soap_bindings.h"

#include <soap/registry.h>

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <deque>
#include <optional>

namespace services {
namespace soap_tables {
QByteArray bindings();
QByteArray carrierContracts();
}  // namespace soap_tables

namespace {

using soap::Error;

// A type as written in the tables, NAME[ALIAS]? with both extras optional. An empty alias means
// any namespace of the scope, which typeSpec() accepts only while the name is unique there.
struct TypeRef {
    QString name;
    QString alias;  // from NAME[ALIAS]
    bool nullable = false;
};

struct MemberSpec {
    QString name;
    TypeRef type;
    // Empty means that no flags were written, which differs from a written 0: for a parameter,
    // registerInterface() lets a written value, even 0, replace the flags it worked out.
    std::optional<unsigned> flags;
    QString itemName;
    soap::Direction direction = soap::Direction::In;
    QString resultName;  // results only
};

// Open is a complex type whose members are not listed, Stream is Base64 content under a type name
// of its own, and Wrapper is a type whose members wrapperMembers() works out from its payload.
enum class SpecKind { Contract, Open, Array, Enumeration, Stream, Wrapper };

struct Scope;

// One type line of the tables; kind decides which fields are used. Members belong to Contract,
// item and itemName to Array, values to Enumeration, wrapperKind and payload to Wrapper.
struct TypeSpec {
    SpecKind kind = SpecKind::Contract;
    QString name;
    QString alias;
    bool required = false;
    bool element = false;
    // Copied from the "flags" line in force when the type was read. It decides in contractFlags()
    // whether written flags or the contract rule apply.
    bool explicitFlags = false;
    // Names of interfaces that register this type even when their operations do not lead to it.
    QStringList by;
    std::vector<MemberSpec> members;
    TypeRef item;
    QString itemName;
    QStringList values;
    QString wrapperKind;  // Retorno, Paginacao
    TypeRef payload;
    int line = 0;
};

// The namespaces and types of one unit, or of the carrier table. types is a deque because
// appending leaves existing elements where they are, and both byName and the parser's open pointer
// refer to elements by address.
struct Scope {
    QHash<QString, QString> namespaces;  // alias -> URI template
    std::deque<TypeSpec> types;
    QMultiHash<QString, const TypeSpec *> byName;
    QHash<QString, QString> suffixes;  // namespace alias -> tag
    // Searched by uri() and typeSpec() after this scope, so a unit's own entry hides one of the
    // same name in the carrier scope.
    const Scope *fallback = nullptr;
};

struct OpSpec {
    QString name;
    std::vector<MemberSpec> params;
    std::optional<MemberSpec> result;
    int line = 0;
};

struct InterfaceSpec {
    QString name;
    QString ns;
    QString encoding;
    QString action;
    QString endpoint;
    bool document = false;
    bool carrierParams = false;
    // May hold "{op}", which is replaced by the operation's name: "{op}Result" gives
    // "ListarResult" for an operation Listar. A name written on the operation itself wins.
    QString resultName = QStringLiteral("return");
    unsigned resultFlags = 0;
    QString resultAlias;
    std::vector<OpSpec> ops;
};

struct UnitSpec {
    QString name;
    std::vector<InterfaceSpec> interfaces;
    // Makes registerUnit() define the carrier types that the unit's interfaces lead to, whereas
    // carrierParams governs parameter flags and namespaces. Either one makes the carrier scope the
    // unit's fallback.
    bool carrierContracts = false;
    Scope scope;
};

struct Tables {
    std::vector<SoapSetting> settings;
    std::vector<UnitSpec> units;
    Scope carrier;
};

[[noreturn]] void bad(const QString &file, int line, const QString &what)
{
    throw Error(QStringLiteral("%1, line %2: %3").arg(file).arg(line).arg(what));
}

TypeRef parseTypeRef(QString t)
{
    TypeRef r;
    // The question mark is taken off first because it follows the bracket: "Item[dados]?" loses
    // "?", then gives alias "dados" and name "Item".
    if (t.endsWith(u'?')) {
        r.nullable = true;
        t.chop(1);
    }
    const qsizetype open = t.indexOf(u'[');
    if (open > 0 && t.endsWith(u']')) {
        r.alias = t.mid(open + 1, t.size() - open - 2);
        t = t.left(open);
    }
    r.name = t;
    return r;
}

unsigned parseFlags(const QString &text, const QString &file, int line)
{
    bool ok = false;
    // A plain number is taken as the finished bit mask; anything else must be a comma list such as
    // "opt,nil". An empty text is neither and is reported.
    const unsigned n = text.toUInt(&ok);
    if (ok)
        return n;
    unsigned flags = 0;
    for (const QString &f : text.split(u',')) {
        if (f == u"opt")
            flags |= soap::efOptional;
        else if (f == u"unb")
            flags |= soap::efUnbounded;
        else if (f == u"nil")
            flags |= soap::efNillable;
        else if (f == u"unq")
            flags |= soap::efUnqualified;
        else if (f == u"ref")
            flags |= soap::efReference;
        else
            bad(file, line, QStringLiteral("unknown flag \"%1\"").arg(f));
    }
    return flags;
}

// NAME TYPE [FLAGS] [flags F] [item I]   (params may start with inout/out)
MemberSpec parseMember(const QString &text, bool explicitFlags, const QString &file, int line)
{
    QStringList w = text.simplified().split(u' ');
    MemberSpec m;
    if (!w.isEmpty() && (w[0] == u"inout" || w[0] == u"out")) {
        m.direction = w[0] == u"inout" ? soap::Direction::InOut : soap::Direction::Out;
        w.removeFirst();
    }
    if (w.size() < 2)
        bad(file, line, QStringLiteral("\"%1\" is not NAME TYPE").arg(text));
    m.name = w[0];
    m.type = parseTypeRef(w[1]);
    for (qsizetype i = 2; i < w.size(); ++i) {
        // A keyword counts only with a word after it; as the last word it ends in an error. With
        // explicitFlags a word without a keyword is a flag list, so "Nome string opt,nil" sets
        // both bits.
        if (w[i] == u"flags" && i + 1 < w.size())
            m.flags = parseFlags(w[++i], file, line);
        else if (w[i] == u"item" && i + 1 < w.size())
            m.itemName = w[++i];
        else if (w[i] == u"name" && i + 1 < w.size())
            m.resultName = w[++i];
        else if (explicitFlags)
            m.flags = parseFlags(w[i], file, line);
        else
            bad(file, line, QStringLiteral("unexpected \"%1\"").arg(w[i]));
    }
    return m;
}

// Reads the text line by line, with state carried along: scope, alias and explicitFlags apply to
// the types that follow, open collects members, and intf collects settings and operations. With
// fixedScope the types land there and no unit line is needed; with null, a unit line has to come
// first.
void parse(const QByteArray &data, const QString &file, Tables &tables, Scope *fixedScope)
{
    const QStringList lines = QString::fromUtf8(data).split(u'\n');
    Scope *scope = fixedScope;
    QString alias;
    bool explicitFlags = false;
    TypeSpec *open = nullptr;  // a contract whose member lines follow
    InterfaceSpec *intf = nullptr;
    for (int n = 0; n < lines.size(); ++n) {
        const int line = n + 1;
        const QString raw = lines[n];
        // Blank and # lines are passed over before the indent test, so they may stand inside a
        // contract without ending it.
        if (raw.trimmed().isEmpty() || raw.trimmed().startsWith(u'#'))
            continue;
        // Only a leading space makes a line a continuation; a tab does not.
        const bool indented = raw.startsWith(u' ');
        const QString text = raw.trimmed();
        if (indented) {
            if (open) {
                open->members.push_back(parseMember(text, open->explicitFlags, file, line));
                continue;
            }
            if (!intf)
                bad(file, line, QStringLiteral("an indented line outside a contract or interface"));
            // The word "none" stores an empty encoding or action. A style other than "document",
            // or a params value other than "carrier", gives false.
            const QString key = text.section(u' ', 0, 0);
            const QString rest = text.section(u' ', 1);
            if (key == u"namespace")
                intf->ns = rest;
            else if (key == u"encoding")
                intf->encoding = rest == u"none" ? QString() : rest;
            else if (key == u"action")
                intf->action = rest == u"none" ? QString() : rest;
            else if (key == u"endpoint")
                intf->endpoint = rest;
            else if (key == u"style")
                intf->document = rest == u"document";
            else if (key == u"params")
                intf->carrierParams = rest == u"carrier";
            else if (key == u"result") {
                // Up to three words by position, NAME FLAGS ALIAS. An alias can be given only
                // after flags, for which 0 will do; value() yields an empty text for missing
                // words.
                const QStringList w = rest.split(u' ');
                intf->resultName = w.value(0);
                if (w.size() > 1)
                    intf->resultFlags = parseFlags(w[1], file, line);
                intf->resultAlias = w.value(2);
            } else {
                bad(file, line, QStringLiteral("unknown interface setting \"%1\"").arg(key));
            }
            continue;
        }
        // An unindented line ends the member list of the contract before it.
        open = nullptr;
        const QString key = text.section(u' ', 0, 0);
        const QString rest = text.section(u' ', 1);
        if (key == u"setting") {
            SoapSetting s;
            // The form is NAME DEFAULT | MEANING. The default is a single word, and "-" stands for
            // an empty one.
            s.name = rest.section(u' ', 0, 0);
            const QString def = rest.section(u' ', 1, 1);
            s.defaultValue = def == u"-" ? QString() : def;
            s.meaning = rest.section(u'|', 1).trimmed();
            tables.settings.push_back(s);
        } else if (key == u"unit") {
            // scope and intf point into tables.units, whose elements may move when a unit is
            // added, so both are set anew here.
            UnitSpec &u = tables.units.emplace_back();
            u.name = rest;
            u.scope.fallback = nullptr;
            scope = &u.scope;
            intf = nullptr;
            explicitFlags = false;
        } else if (key == u"interface") {
            if (tables.units.empty())
                bad(file, line, QStringLiteral("an interface outside a unit"));
            intf = &tables.units.back().interfaces.emplace_back();
            intf->name = rest;
        } else if (key == u"op") {
            if (!intf)
                bad(file, line, QStringLiteral("an operation outside an interface"));
            OpSpec &op = intf->ops.emplace_back();
            op.line = line;
            QString body = rest;
            const qsizetype arrow = body.indexOf(QStringLiteral("->"));
            // The word "result" fills the name slot that parseMember() expects, so "-> string name
            // Saida" is read as a member of type string whose resultName is "Saida".
            if (arrow >= 0) {
                op.result = parseMember(QStringLiteral("result ") + body.mid(arrow + 2).trimmed(),
                                        false, file, line);
                body = body.left(arrow).trimmed();
            }
            const qsizetype colon = body.indexOf(u':');
            op.name = (colon >= 0 ? body.left(colon) : body).trimmed();
            // An operation without parameters is written without a colon, since an empty list
            // still gives one empty item and fails as not NAME TYPE. Parameters are cut at commas,
            // so several flags on one parameter need the numeric form.
            if (colon >= 0)
                for (const QString &p : body.mid(colon + 1).split(u','))
                    op.params.push_back(parseMember(p, false, file, line));
        } else if (key == u"contracts") {
            tables.units.back().carrierContracts = rest == u"carrier";
            intf = nullptr;
        } else if (key == u"namespace") {
            if (!scope)
                bad(file, line, QStringLiteral("a namespace outside a unit"));
            alias = rest.section(u'=', 0, 0).trimmed();
            scope->namespaces.insert(alias, rest.section(u'=', 1).trimmed());
            intf = nullptr;
        } else if (key == u"flags") {
            // Holds for the types that follow, until another flags line or the next unit.
            explicitFlags = rest == u"explicit";
        } else if (key == u"suffix") {
            // Written as TAG ALIAS but stored by alias, because wrapperMembers() looks the tag up
            // from the payload's namespace.
            scope->suffixes.insert(rest.section(u' ', 1, 1), rest.section(u' ', 0, 0));
        } else if (key == u"contract" || key == u"array" || key == u"enum" || key == u"stream" ||
                   key == u"wrapper" || key == u"xmltype") {
            // A non-empty alias also means that scope is set: a namespace line is refused without
            // a scope, and scope never goes back to null. The dereference below relies on that.
            if (alias.isEmpty())
                bad(file, line, QStringLiteral("a type before any namespace"));
            TypeSpec &t = scope->types.emplace_back();
            t.alias = alias;
            t.line = line;
            t.explicitFlags = explicitFlags;
            const QString head = rest.section(u'=', 0, 0).simplified();
            const QString tail = rest.section(u'=', 1).trimmed();
            QStringList w = head.split(u' ');
            t.name = w.takeFirst();
            // Words after the name may come in any order. For an array, the first word that is not
            // a keyword is its item type; a second one is an error.
            for (qsizetype i = 0; i < w.size(); ++i) {
                if (w[i] == u"required")
                    t.required = true;
                else if (w[i] == u"element")
                    t.element = true;
                else if (w[i] == u"by" && i + 1 < w.size())
                    t.by = w[++i].split(u',');
                else if (w[i] == u"item" && i + 1 < w.size())
                    t.itemName = w[++i];
                else if (key == u"array" && t.item.name.isEmpty())
                    t.item = parseTypeRef(w[i]);
                else
                    bad(file, line, QStringLiteral("unexpected \"%1\"").arg(w[i]));
            }
            if (key == u"contract") {
                // The equals sign decides: "contract X =" takes the indented lines that follow as
                // members, while "contract X" is open and takes none.
                t.kind = rest.contains(u'=') ? SpecKind::Contract : SpecKind::Open;
                // Under the contract rule a contract is registered as an element in any case; with
                // explicit flags, only when it is marked "element".
                t.element = t.element || !explicitFlags;
                if (t.kind == SpecKind::Contract)
                    open = &t;
            } else if (key == u"xmltype") {
                t.kind = SpecKind::Open;
                t.element = true;
            } else if (key == u"array") {
                t.kind = SpecKind::Array;
                // The item type comes from the name after "ArrayOf", 7 characters long.
                // "ArrayOfPedido" gives Pedido with the array's own alias, so a Pedido in another
                // namespace cannot be picked; a name that simpleByName() knows gets no alias.
                if (t.item.name.isEmpty()) {
                    if (!t.name.startsWith(QStringLiteral("ArrayOf")))
                        bad(file, line, QStringLiteral("array %1 names no item type").arg(t.name));
                    t.item.name = t.name.mid(7);
                    if (!soap::TypeRegistry::simpleByName(t.item.name))
                        t.item.alias = alias;
                }
            } else if (key == u"enum") {
                t.kind = SpecKind::Enumeration;
                if (!tail.isEmpty())
                    t.values = tail.split(u' ', Qt::SkipEmptyParts);
            } else if (key == u"stream") {
                t.kind = SpecKind::Stream;
            } else {
                // Only a wrapper is left, as the outer test admits six words and five are handled
                // above. The tail is KIND PAYLOAD, such as "Retorno Pedido[dados]".
                t.kind = SpecKind::Wrapper;
                t.element = true;
                t.wrapperKind = tail.section(u' ', 0, 0);
                t.payload = parseTypeRef(tail.section(u' ', 1, 1));
            }
        } else {
            bad(file, line, QStringLiteral("unknown line \"%1\"").arg(key));
        }
    }
}

const Tables &tables()
{
    // Built on first use and kept. If a parse throws, the static stays unset, so the next call
    // parses again.
    static const Tables t = [] {
        Tables tb;
        parse(soap_tables::carrierContracts(), QStringLiteral("carrier_contracts.txt"), tb,
              &tb.carrier);
        parse(soap_tables::bindings(), QStringLiteral("bindings.txt"), tb, nullptr);
        // Indexing waits until both texts are read, because byName stores addresses and a Scope
        // may be moved or copied while tables.units grows.
        auto index = [](Scope &s) {
            for (const TypeSpec &typeDef : s.types)
                s.byName.insert(typeDef.name, &typeDef);
        };
        index(tb.carrier);
        for (UnitSpec &u : tb.units)
            index(u.scope);
        for (UnitSpec &u : tb.units)
            if (u.carrierContracts ||
                std::any_of(u.interfaces.begin(), u.interfaces.end(),
                            [](const InterfaceSpec &i) { return i.carrierParams; }))
                u.scope.fallback = &tb.carrier;
        return tb;
    }();
    return t;
}

QString settingValue(const SoapSetting &s, const SettingLookup &lookup)
{
    // An empty value counts as not set, so a default cannot be overridden with an empty text.
    QString v = lookup ? lookup(s.name) : qEnvironmentVariable(s.name.toLatin1().constData());
    return v.isEmpty() ? s.defaultValue : v;
}

class Registrar {
public:
    Registrar(soap::InterfaceRegistry &interfaces, soap::TypeRegistry &types,
              const SettingLookup &lookup)
        : m_interfaces(interfaces), m_types(types)
    {
        // Read once per Registrar, so the URIs and endpoints of one run agree with each other.
        for (const SoapSetting &s : tables().settings)
            m_settings.insert(s.name, settingValue(s, lookup));
    }

    // Replaces {NAME} for each known setting; braces round another name stay as they are. With
    // BASE set to "abc", "{BASE}/dados" becomes "abc/dados".
    QString expand(QString text) const
    {
        for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it)
            text.replace(u'{' + it.key() + u'}', it.value());
        return text;
    }

    QString uri(const Scope &scope, const QString &alias) const
    {
        for (const Scope *s = &scope; s; s = s->fallback)
            if (s->namespaces.contains(alias))
                return expand(s->namespaces.value(alias));
        throw Error(QStringLiteral("unknown namespace %1").arg(alias));
    }

    // The type a reference names, or null for a simple type.
    const TypeSpec *typeSpec(const Scope &scope, const TypeRef &ref,
                             const Scope **where = nullptr) const
    {
        // A simple type wins over a table type of the same name unless the reference carries an
        // alias. where is left untouched on this path, so callers test the result before using it.
        if (ref.alias.isEmpty() && soap::TypeRegistry::simpleByName(ref.name))
            return nullptr;
        for (const Scope *s = &scope; s; s = s->fallback) {
            const TypeSpec *found = nullptr;
            // Entries with equal keys lie next to each other in a QMultiHash, so the walk can end
            // at the first other key.
            for (auto it = s->byName.constFind(ref.name);
                 it != s->byName.cend() && it.key() == ref.name; ++it) {
                const TypeSpec &t = **it;
                if (!ref.alias.isEmpty() && t.alias != ref.alias)
                    continue;
                // Ambiguity is judged within one scope only: a second match there is an error,
                // while a match in the fallback scope is hidden by an earlier one.
                if (found)
                    throw Error(QStringLiteral("type %1 is in %2 and %3: say which")
                                    .arg(ref.name, found->alias, t.alias));
                found = &t;
            }
            if (found) {
                // The aliases used inside the found type belong to the scope it came from, so
                // callers go on with *where rather than with the scope they started from.
                if (where)
                    *where = s;
                return found;
            }
        }
        throw Error(QStringLiteral("unknown type %1%2")
                        .arg(ref.name, ref.alias.isEmpty() ? QString() : u'[' + ref.alias + u']'));
    }

    static soap::TypeKind kindOf(const TypeSpec &t)
    {
        switch (t.kind) {
        case SpecKind::Array:
            return soap::TypeKind::Array;
        case SpecKind::Enumeration:
            return soap::TypeKind::Enumeration;
        case SpecKind::Stream:
            return soap::TypeKind::Simple;
        default:
            return soap::TypeKind::Complex;
        }
    }

    soap::Type &declare(const Scope &scope, const TypeSpec &t)
    {
        soap::Type &type = m_types.declare(kindOf(t), uri(scope, t.alias), t.name);
        // A stream needs nothing beyond this, which is why define() has no step for it. The test
        // on defined keeps a later call from setting it again.
        if (t.kind == SpecKind::Stream && !type.defined) {
            type.simple = soap::Simple::Base64;
            type.defined = true;
        }
        return type;
    }

    const soap::Type *resolve(const Scope &scope, const TypeRef &ref)
    {
        const Scope *where = nullptr;
        const TypeSpec *t = typeSpec(scope, ref, &where);
        if (!t)
            return soap::TypeRegistry::simpleByName(ref.name);
        // Only declares the type. Contracts can therefore refer to each other, or to themselves,
        // without endless recursion; define() supplies the members.
        return &declare(*where, *t);
    }

    QString itemNameOf(const Scope &scope, const TypeRef &ref) const
    {
        const Scope *where = nullptr;
        const TypeSpec *t = typeSpec(scope, ref, &where);
        if (!t || t->kind != SpecKind::Array)
            return {};
        return arrayItemName(*where, *t);
    }

    QString arrayItemName(const Scope &scope, const TypeSpec &a) const
    {
        // A written item name comes first, then the name of the item type: an array of Pedido gets
        // items called Pedido.
        if (!a.itemName.isEmpty())
            return a.itemName;
        const TypeSpec *item = typeSpec(scope, a.item);
        return item ? item->name : a.item.name;
    }

    // Data-contract rule: references optional and nillable, values optional, nullable values
    // optional and nillable; required contracts drop the optional bit.
    unsigned contractFlags(const TypeSpec &owner, const MemberSpec &m, const soap::Type &type) const
    {
        // Flags written on a member line count only here; the contract rule below does not consult
        // them. No flags written means 0.
        if (owner.explicitFlags)
            return m.flags.value_or(0);
        // A nullable value gets efNillable and efOptional in an ordinary contract, and efNillable
        // alone in a required one.
        unsigned f = type.isReference() || m.type.nullable ? soap::efNillable : 0u;
        if (!owner.required)
            f |= soap::efOptional;
        return f;
    }

    soap::Member member(const Scope &scope, const TypeSpec &owner, const MemberSpec &m)
    {
        soap::Member out;
        out.name = m.name;
        out.type = resolve(scope, m.type);
        out.flags = contractFlags(owner, m, *out.type);
        out.itemName = !m.itemName.isEmpty() ? m.itemName : itemNameOf(scope, m.type);
        return out;
    }

    void define(const Scope &scope, const TypeSpec &t, const QString &by)
    {
        // A carrier type is defined once for each interface that leads to it, so this can run
        // several times for one type with a different by.
        soap::Type &type = declare(scope, t);
        if (!by.isEmpty())
            m_types.noteRegisteredBy(type, by);
        if (t.element)
            m_types.registerElement(type);
        switch (t.kind) {
        case SpecKind::Contract: {
            std::vector<soap::Member> members;
            for (const MemberSpec &m : t.members)
                members.push_back(member(scope, t, m));
            m_types.defineComplex(type, std::move(members), false);
            break;
        }
        case SpecKind::Open:
            m_types.defineComplex(type, {}, true);
            break;
        case SpecKind::Array:
            m_types.defineArray(type, *resolve(scope, t.item), arrayItemName(scope, t));
            break;
        case SpecKind::Enumeration:
            m_types.defineEnumeration(type, t.values);
            break;
        case SpecKind::Stream:
            break;
        case SpecKind::Wrapper:
            m_types.defineComplex(type, wrapperMembers(scope, t), false);
            break;
        }
    }

    std::vector<soap::Member> wrapperMembers(const Scope &scope, const TypeSpec &t)
    {
        const Scope *where = &scope;
        const TypeSpec *payload = typeSpec(scope, t.payload, &where);
        // The suffix belongs to the payload's namespace, so it is looked up in the scope where the
        // payload was found.
        const QString suffix = payload ? where->suffixes.value(payload->alias) : QString();
        if (payload && suffix.isEmpty())
            throw Error(QStringLiteral("no wrapper suffix for namespace %1").arg(payload->alias));
        // The table's name is checked against its payload: Pedido in a namespace with suffix "Ab"
        // must give "RetornoOfPedidoAb", whereas a simple payload has no suffix, as in
        // "RetornoOfstring".
        const QString expected = t.wrapperKind + QStringLiteral("Of") + t.payload.name + suffix;
        if (expected != t.name)
            throw Error(QStringLiteral("wrapper %1 should be named %2").arg(t.name, expected));
        const soap::Type *T = resolve(scope, t.payload);
        auto m = [](const char *name, const soap::Type *type, unsigned flags, QString item = {}) {
            soap::Member x;
            x.name = QString::fromLatin1(name);
            x.type = type;
            x.flags = flags;
            x.itemName = std::move(item);
            return x;
        };
        const soap::Type *str = soap::TypeRegistry::simple(soap::Simple::String);
        const soap::Type *integer = soap::TypeRegistry::simple(soap::Simple::Int);
        if (t.wrapperKind == u"Retorno") {
            // Objeto takes the payload's own type and is nillable only for a reference type; when
            // the payload is an array, itemNameOf() supplies the name of its items.
            return {
                m("CodigoMensagem", integer, soap::efOptional),
                m("DataRetorno", str, soap::efOptional | soap::efNillable),
                m("Mensagem", str, soap::efOptional | soap::efNillable),
                m("Objeto", T, soap::efOptional | (T->isReference() ? soap::efNillable : 0u),
                  itemNameOf(scope, t.payload)),
                m("Status", soap::TypeRegistry::simple(soap::Simple::Boolean), soap::efOptional)};
        }
        if (t.wrapperKind != u"Paginacao")
            throw Error(QStringLiteral("wrapper %1: unknown kind %2").arg(t.name, t.wrapperKind));
        // The page's items: the payload's array, in the payload's namespace.
        TypeRef array;
        // The array has to exist as a type line, or typeSpec() throws: payload Pedido needs
        // ArrayOfPedido under the same alias, and a simple payload needs its array under the alias
        // Arrays. reach() builds the same name and must be kept in step.
        array.name = QStringLiteral("ArrayOf") + t.payload.name;
        array.alias = payload ? payload->alias : QStringLiteral("Arrays");
        return {m("Itens", resolve(scope, array), soap::efOptional | soap::efNillable,
                  itemNameOf(scope, array)),
                m("NumeroTotalDeRegistro", integer, soap::efOptional)};
    }

    // The catalogue's types reachable from refs, through members, items and payloads.
    void reach(const Scope &scope, const TypeRef &ref, QSet<const TypeSpec *> &seen)
    {
        const Scope *where = nullptr;
        const TypeSpec *t = typeSpec(scope, ref, &where);
        if (!t || seen.contains(t))
            return;
        // Marked before going deeper, so types that refer to each other in a circle end the walk.
        seen.insert(t);
        for (const MemberSpec &m : t->members)
            reach(*where, m.type, seen);
        if (t->kind == SpecKind::Array)
            reach(*where, t->item, seen);
        if (t->kind == SpecKind::Wrapper) {
            reach(*where, t->payload, seen);
            // The page array is not named on the wrapper's line, so it is added here; without
            // this, wrapperMembers() could declare an array that no interface goes on to define.
            if (t->wrapperKind == u"Paginacao") {
                TypeRef array;
                array.name = QStringLiteral("ArrayOf") + t->payload.name;
                const TypeSpec *p = typeSpec(*where, t->payload);
                array.alias = p ? p->alias : QStringLiteral("Arrays");
                reach(*where, array, seen);
            }
        }
    }

    void registerInterface(const UnitSpec &unit, const InterfaceSpec &is)
    {
        const QString ns = expand(is.ns);
        soap::Interface &intf = m_interfaces.registerInterface(is.name, ns, is.encoding);
        intf.unit = unit.name;
        intf.endpoint = expand(is.endpoint);
        m_interfaces.registerSoapAction(intf, expand(is.action));
        if (is.document)
            m_interfaces.registerInvokeOption(intf, soap::Style::Document);
        for (const OpSpec &os : is.ops) {
            soap::Operation &op = m_interfaces.addOperation(intf, os.name);
            for (const MemberSpec &ps : os.params) {
                soap::Parameter p;
                p.name = ps.name;
                p.direction = ps.direction;
                p.type = resolve(unit.scope, ps.type);
                p.itemName = !ps.itemName.isEmpty() ? ps.itemName : itemNameOf(unit.scope, ps.type);
                // Order matters: carrierParameter() sets namespace and flags from the type, and
                // flags written in the table then replace those flags but keep the namespace.
                if (is.carrierParams)
                    carrierParameter(p, ps);
                if (ps.flags)
                    p.flags = *ps.flags;
                op.params.push_back(p);
            }
            if (os.result) {
                const MemberSpec &r = *os.result;
                op.result = resolve(unit.scope, r.type);
                // The copy is needed because replace() changes the string it is called on, and the
                // spec is shared and constant.
                op.returnName =
                    r.resultName.isEmpty()
                        ? QString(is.resultName).replace(QStringLiteral("{op}"), os.name)
                        : r.resultName;
                op.resultFlags = r.flags.value_or(is.resultFlags);
                op.resultNs =
                    is.resultAlias.isEmpty() ? QString() : uri(unit.scope, is.resultAlias);
                op.resultItemName =
                    !r.itemName.isEmpty() ? r.itemName : itemNameOf(unit.scope, r.type);
            }
        }
        // Comes last, once the action, the style and the operations are in place.
        m_interfaces.complete(intf);
    }

    // Contracts and arrays carry their type's namespace and are nillable; enumerations and the
    // byte stream their namespace only; strings and nullable values are nillable.
    static void carrierParameter(soap::Parameter &p, const MemberSpec &ps)
    {
        const soap::Type &t = *p.type;
        if (t.kind == soap::TypeKind::Complex || t.kind == soap::TypeKind::Array) {
            p.ns = t.ns;
            p.flags = soap::efNillable;
        } else if (t.kind == soap::TypeKind::Enumeration || t.simple == soap::Simple::Base64) {
            p.ns = t.ns;
            p.flags = 0;
        } else {
            // Both tests form the condition: a string or "int?" gives efNillable, while "int"
            // gives 0.
            p.flags = t.simple == soap::Simple::String || ps.type.nullable ? soap::efNillable : 0u;
        }
    }

    void registerUnit(const UnitSpec &unit)
    {
        // Resolving the parameters here only declares the types they name; the unit's own are
        // defined by the loop further down.
        for (const InterfaceSpec &is : unit.interfaces)
            registerInterface(unit, is);
        // Becomes a comma list such as "IA,IB", because the unit's own types are recorded against
        // all of its interfaces.
        QString by;
        for (const InterfaceSpec &is : unit.interfaces)
            by += (by.isEmpty() ? QString() : QStringLiteral(",")) + is.name;
        for (const TypeSpec &t : unit.scope.types)
            define(unit.scope, t, by);
        if (!unit.carrierContracts)
            return;
        const Scope &carrier = tables().carrier;
        for (const InterfaceSpec &is : unit.interfaces) {
            QSet<const TypeSpec *> seen;
            // The lookup starts in the carrier scope, so operations of such a unit may use only
            // carrier types and simple types; one from the unit's own scope would be reported as
            // unknown.
            for (const OpSpec &op : is.ops) {
                for (const MemberSpec &p : op.params)
                    reach(carrier, p.type, seen);
                if (op.result)
                    reach(carrier, op.result->type, seen);
            }
            // The alias is passed along so that carrier types sharing a name across namespaces are
            // not reported as ambiguous.
            for (const TypeSpec &t : carrier.types)
                if (t.by.contains(is.name))
                    reach(carrier, TypeRef{t.name, t.alias, false}, seen);
            // The first carrier unit also registers what no operation reaches through known members.
            const bool first = &unit == firstCarrierUnit();
            // Walks the table rather than seen, whose order is not fixed, so types are defined in
            // table order.
            for (const TypeSpec &t : carrier.types)
                if (seen.contains(&t) || (first && !reachedByAny(t)))
                    define(carrier, t, is.name);
        }
    }

    // registerUnit() compares the result by address, so the unit passed there has to be an element
    // of tables().units and not a copy.
    const UnitSpec *firstCarrierUnit() const
    {
        for (const UnitSpec &u : tables().units)
            if (u.carrierContracts)
                return &u;
        return nullptr;
    }

    bool reachedByAny(const TypeSpec &t)
    {
        // Filled on first use. The walk must follow the same paths as the one in registerUnit(): a
        // type counted here but missed there would be defined for no interface.
        if (m_reachedByAny.isEmpty()) {
            const Scope &carrier = tables().carrier;
            for (const UnitSpec &u : tables().units) {
                if (!u.carrierContracts)
                    continue;
                for (const InterfaceSpec &is : u.interfaces) {
                    for (const OpSpec &op : is.ops) {
                        for (const MemberSpec &p : op.params)
                            reach(carrier, p.type, m_reachedByAny);
                        if (op.result)
                            reach(carrier, op.result->type, m_reachedByAny);
                    }
                    for (const TypeSpec &c : carrier.types)
                        if (c.by.contains(is.name))
                            reach(carrier, TypeRef{c.name, c.alias, false}, m_reachedByAny);
                }
            }
        }
        return m_reachedByAny.contains(&t);
    }

private:
    soap::InterfaceRegistry &m_interfaces;
    soap::TypeRegistry &m_types;
    QHash<QString, QString> m_settings;
    QSet<const TypeSpec *> m_reachedByAny;
};

}  // namespace

std::vector<SoapSetting> soapSettings(const SettingLookup &lookup)
{
    // Works on a copy, so the values found through this lookup do not enter the shared table.
    std::vector<SoapSetting> out = tables().settings;
    for (SoapSetting &s : out)
        s.value = settingValue(s, lookup);
    return out;
}

QStringList soapUnits()
{
    QStringList out;
    for (const UnitSpec &u : tables().units)
        out << u.name;
    return out;
}

void registerSoapBindings(soap::InterfaceRegistry &interfaces, soap::TypeRegistry &types,
                          const SettingLookup &lookup)
{
    // Stands outside the try block: if reading the tables throws, the registries keep what they
    // held.
    Registrar r(interfaces, types, lookup);
    try {
        for (const UnitSpec &unit : tables().units)
            r.registerUnit(unit);
    } catch (...) {
        // Clears the registries completely, including entries from before the call, so no
        // half-registered unit remains. Interfaces go first because their operations point to
        // types.
        interfaces.clear();
        types.clear();
        throw;
    }
}

void registerSoapBindings()
{
    // Empties both registries first, so a repeated call does not add to an earlier registration.
    releaseSoapBindings();
    registerSoapBindings(soap::invokables(), soap::remotableTypes());
}

void releaseSoapBindings()
{
    soap::invokables().clear();
    soap::remotableTypes().clear();
}

}  // namespace services
