/*
 * Keeps the catalogue of data types and callable interfaces that the SOAP code works from. A type
 * is first declared under its namespace and name, which yields a lasting reference, and then
 * defined once; repeating an identical definition is accepted, a differing one throws. An
 * interface is registered, given its operations and then completed, which turns each operation's
 * parameters into a request and a response type. Lookups return pointers that the registries own,
 * so those stay valid only until clear().
 */
#include "soap/registry.h"

#include <array>

namespace soap {
namespace {

// Joins both parts into one map key. The newline separates pairs that would otherwise run
// together: "ab" with "c" and "a" with "bc" give different keys, as long as neither part contains
// a newline.
QString key(QStringView ns, QStringView name)
{
    QString k;
    k.reserve(ns.size() + name.size() + 1);
    k += ns;
    k += u'\n';
    k += name;
    return k;
}

struct SimpleEntry {
    Simple simple;
    const char *name;
};
constexpr SimpleEntry kSimpleNames[] = {
    {Simple::String, "string"},
    {Simple::Int, "int"},
    {Simple::Long, "long"},
    {Simple::Short, "short"},
    {Simple::UnsignedByte, "unsignedByte"},
    {Simple::Boolean, "boolean"},
    {Simple::Decimal, "decimal"},
    {Simple::DateTime, "dateTime"},
    {Simple::Double, "double"},
    {Simple::AnyType, "anyType"},
    {Simple::Base64, "base64Binary"},
    {Simple::Xml, "xml"},
};

// Fills the table once, on the first call, and returns the same array ever after. The addresses of
// its elements can therefore serve as type identity, which Member::operator== and defineArray()
// rely on.
const std::array<Type, std::size(kSimpleNames)> &simpleTypes()
{
    static const std::array<Type, std::size(kSimpleNames)> types = [] {
        std::array<Type, std::size(kSimpleNames)> t;
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i].kind = TypeKind::Simple;
            t[i].simple = kSimpleNames[i].simple;
            t[i].name = QString::fromLatin1(kSimpleNames[i].name);
            t[i].ns = xsdNamespace();
            t[i].defined = true;
        }
        return t;
    }();
    return types;
}

}  // namespace

QString xsdNamespace() { return QStringLiteral("http://www.w3.org/2001/XMLSchema"); }

bool Member::operator==(const Member &o) const
{
    return name == o.name && type == o.type && flags == o.flags && ns == o.ns &&
           explicitNs == o.explicitNs && itemName == o.itemName;
}

// Answers from the index built by indexMembers(), so a member added since the last rebuild gives
// -1 just like an unknown name.
int Type::memberIndex(QStringView memberName) const
{
    auto it = m_index.constFind(memberName.toString());
    return it == m_index.cend() ? -1 : *it;
}

// Must run again after each change to members, or memberIndex() returns stale positions. If two
// members share a name, the later position wins.
void Type::indexMembers()
{
    m_index.clear();
    m_index.reserve(qsizetype(members.size()));
    for (std::size_t i = 0; i < members.size(); ++i)
        m_index.insert(members[i].name, int(i));
}

// Array items whose type answers true here are written as nillable in the schema. Numbers,
// booleans, dates and enumerations answer false.
bool Type::isReference() const
{
    switch (kind) {
    case TypeKind::Complex:
    case TypeKind::Array:
        return true;
    case TypeKind::Enumeration:
        return false;
    case TypeKind::Simple:
        return simple == Simple::String || simple == Simple::Base64 || simple == Simple::Xml ||
               simple == Simple::AnyType;
    }
    return false;
}

QString Type::kindName() const
{
    switch (kind) {
    case TypeKind::Simple:
        return QStringLiteral("simple");
    case TypeKind::Complex:
        return QStringLiteral("contract");
    case TypeKind::Array:
        return QStringLiteral("array");
    case TypeKind::Enumeration:
        return QStringLiteral("enumeration");
    }
    return {};
}

TypeRegistry::TypeRegistry() = default;
TypeRegistry::~TypeRegistry() = default;

const Type *TypeRegistry::simple(Simple s)
{
    for (const Type &t : simpleTypes())
        if (t.simple == s)
            return &t;
    return nullptr;
}

const Type *TypeRegistry::simpleByName(QStringView xsdName)
{
    for (const Type &t : simpleTypes())
        if (t.name == xsdName)
            return &t;
    return nullptr;
}

const Type *TypeRegistry::find(QStringView ns, QStringView name) const
{
    return m_byName.value(key(ns, name), nullptr);
}

const Type *TypeRegistry::findElement(QStringView ns, QStringView name) const
{
    const Type *t = find(ns, name);
    return t && t->globalElement ? t : nullptr;
}

// Finds or creates the entry and leaves its content to the define methods. Because the address is
// known before the definition, a type can refer to itself or to one defined later. Declaring a
// name again returns the first entry, but another kind throws: an array named like an existing
// complex type fails with "already registered as contract".
Type &TypeRegistry::declare(TypeKind kind, const QString &ns, const QString &name)
{
    const QString k = key(ns, name);
    if (Type *existing = m_byName.value(k, nullptr)) {
        if (existing->kind != kind)
            throw Error(QStringLiteral("type %1 in %2 is already registered as %3")
                            .arg(name, ns, existing->kindName()));
        return *existing;
    }
    Type &t = m_types.emplace_back();
    t.kind = kind;
    t.name = name;
    t.ns = ns;
    // The map keeps the element's address, so m_types has to be a container that leaves its
    // elements in place when it grows.
    m_byName.insert(k, &t);
    return t;
}

// The first call fills the type, later ones only compare. Member order counts, so the same members
// in another sequence are a conflict.
void TypeRegistry::defineComplex(Type &type, std::vector<Member> members, bool open)
{
    if (type.defined) {
        if (type.members != members || type.open != open)
            throw Error(
                QStringLiteral("contract %1 in %2 is registered twice with different members")
                    .arg(type.name, type.ns));
        return;
    }
    type.members = std::move(members);
    type.open = open;
    type.indexMembers();
    type.defined = true;
}

// Items are compared by address, not by shape. The item may still be undefined, but it has to
// outlive the array type, which stores only a pointer to it.
void TypeRegistry::defineArray(Type &type, const Type &item, const QString &itemName)
{
    if (type.defined) {
        if (type.item != &item || type.itemName != itemName)
            throw Error(QStringLiteral("array %1 in %2 is registered twice with different items")
                            .arg(type.name, type.ns));
        return;
    }
    type.item = &item;
    type.itemName = itemName;
    type.defined = true;
}

void TypeRegistry::defineEnumeration(Type &type, const QStringList &values)
{
    if (type.defined) {
        if (type.values != values)
            throw Error(
                QStringLiteral("enumeration %1 in %2 is registered twice with different values")
                    .arg(type.name, type.ns));
        return;
    }
    type.values = values;
    type.defined = true;
}

void TypeRegistry::registerElement(Type &type) { type.globalElement = true; }

void TypeRegistry::noteRegisteredBy(Type &type, const QString &interfaceName)
{
    if (!type.registeredBy.contains(interfaceName))
        type.registeredBy.append(interfaceName);
}

std::vector<const Type *> TypeRegistry::types() const
{
    std::vector<const Type *> out;
    out.reserve(m_types.size());
    for (const Type &t : m_types)
        out.push_back(&t);
    return out;
}

// Includes types that were declared but not yet defined.
std::size_t TypeRegistry::count(TypeKind kind) const
{
    std::size_t n = 0;
    for (const Type &t : m_types)
        n += t.kind == kind;
    return n;
}

// The map goes first because it points into m_types. Pointers and references obtained from
// declare(), find() or types() dangle afterwards, including those stored in operations.
void TypeRegistry::clear()
{
    m_byName.clear();
    m_types.clear();
}

const Operation *Interface::operation(QStringView opName) const
{
    for (const auto &op : operations)
        if (op->name == opName)
            return op.get();
    return nullptr;
}

// Puts the operation name into the template: "calc/%operationName%" becomes "calc/Add" for Add. A
// template without the placeholder gives the same action for every operation.
QString Interface::soapActionFor(const Operation &op) const
{
    QString action = soapAction;
    action.replace(QStringLiteral("%operationName%"), op.name);
    return action;
}

InterfaceRegistry::InterfaceRegistry() = default;
InterfaceRegistry::~InterfaceRegistry() = default;

// Names must be unique, namespaces may be shared. Each interface sits behind its own unique_ptr,
// so the returned reference survives later registrations.
Interface &InterfaceRegistry::registerInterface(const QString &name, const QString &ns,
                                                const QString &encoding)
{
    if (find(name))
        throw Error(QStringLiteral("interface %1 is already registered").arg(name));
    auto intf = std::make_unique<Interface>();
    intf->name = name;
    intf->ns = ns;
    intf->encoding = encoding;
    m_interfaces.push_back(std::move(intf));
    return *m_interfaces.back();
}

void InterfaceRegistry::registerSoapAction(Interface &intf, const QString &actionTemplate)
{
    intf.soapAction = actionTemplate;
}

void InterfaceRegistry::registerInvokeOption(Interface &intf, Style style)
{
    intf.style = style;
    intf.styleRegistered = true;
}

Operation &InterfaceRegistry::addOperation(Interface &intf, const QString &name)
{
    if (intf.operation(name))
        throw Error(QStringLiteral("operation %1 of %2 is registered twice").arg(name, intf.name));
    auto op = std::make_unique<Operation>();
    op->name = name;
    // Numbering starts at 1, as the size is read before the push: 0 + 1 for the first operation.
    op->index = int(intf.operations.size()) + 1;
    intf.operations.push_back(std::move(op));
    return *intf.operations.back();
}

// Style, namespace, result and parameters must be set beforehand, because later changes are not
// picked up. A second call builds fresh types and destroys the previous ones, so pointers to those
// dangle. The new types belong to the operation and are not entered in a TypeRegistry.
void InterfaceRegistry::complete(Interface &intf)
{
    const bool rpc = intf.style == Style::Rpc;
    auto member = [&](const QString &name, const Type *type, unsigned flags, const QString &ns,
                      const QString &itemName) {
        Member m;
        m.name = name;
        m.type = type;
        m.flags = flags;
        if (rpc) {
            // RPC parts are plain child elements in no namespace.
            m.flags |= efUnqualified;
        } else {
            m.ns = ns.isEmpty() ? intf.ns : ns;
            m.explicitNs = true;
        }
        m.itemName = itemName;
        return m;
    };
    for (auto &op : intf.operations) {
        auto request = std::make_unique<Type>();
        request->kind = TypeKind::Complex;
        request->name = op->name;
        request->ns = intf.ns;
        auto response = std::make_unique<Type>();
        response->kind = TypeKind::Complex;
        response->name = op->name + QStringLiteral("Response");
        response->ns = intf.ns;
        if (op->result)
            response->members.push_back(member(op->returnName, op->result, op->resultFlags,
                                               op->resultNs, op->resultItemName));
        // In goes to the request, Out to the response, any other direction to both. With a as In,
        // b as in-out and a result r, the request holds a, b and the response r, b, the result
        // coming first.
        for (const Parameter &p : op->params) {
            Member m = member(p.name, p.type, p.flags, p.ns, p.itemName);
            if (p.direction != Direction::Out)
                request->members.push_back(m);
            if (p.direction != Direction::In)
                response->members.push_back(m);
        }
        request->defined = response->defined = true;
        request->indexMembers();
        response->indexMembers();
        op->request = std::move(request);
        op->response = std::move(response);
    }
}

const Interface *InterfaceRegistry::find(QStringView name) const
{
    for (const auto &i : m_interfaces)
        if (i->name == name)
            return i.get();
    return nullptr;
}

std::vector<const Interface *> InterfaceRegistry::interfaces() const
{
    std::vector<const Interface *> out;
    for (const auto &i : m_interfaces)
        out.push_back(i.get());
    return out;
}

void InterfaceRegistry::clear() { m_interfaces.clear(); }

// The function-local static is built on first use, so even static initialisers in other
// translation units can call this, whatever their order.
TypeRegistry &remotableTypes()
{
    static TypeRegistry registry;
    return registry;
}

InterfaceRegistry &invokables()
{
    static InterfaceRegistry registry;
    return registry;
}

}  // namespace soap
