#pragma once
// The two registries of the SOAP run time: remotable types (contracts, arrays, enumerations,
// global elements, item names) and invokable interfaces (namespace, encoding, SOAP action,
// invoke options, operations with their parameter and result elements).

#include "soap/types.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace soap {

enum class TypeKind : unsigned char { Simple, Complex, Array, Enumeration };

enum class Simple : unsigned char {
    None,
    String,
    Int,
    Long,
    Short,
    UnsignedByte,
    Boolean,
    Decimal,
    DateTime,
    Double,
    AnyType,  // a variant value: xsi:type and text
    Base64,   // a byte stream
    Xml,      // an XML document kept as written
};

struct Type;

struct Member {
    QString name;
    const Type *type = nullptr;
    unsigned flags = 0;
    // Element namespace when it differs from the declaring type's (wrapper parameters).
    QString ns;
    bool explicitNs = false;
    // Array members: the items' element name.
    QString itemName;

    bool optional() const { return flags & efOptional; }
    bool nillable() const { return flags & efNillable; }
    bool unbounded() const { return flags & efUnbounded; }
    bool unqualified() const { return flags & efUnqualified; }
    bool operator==(const Member &other) const;
};

struct Type {
    TypeKind kind = TypeKind::Simple;
    Simple simple = Simple::None;
    QString name;
    QString ns;
    bool defined = false;
    // Complex: members in writing order. An open contract's members are not registered; its
    // content is kept as written.
    std::vector<Member> members;
    bool open = false;
    bool globalElement = false;
    // Array: the item type and the items' element name.
    const Type *item = nullptr;
    QString itemName;
    // Enumeration: names in ordinal order; empty when they are not registered (any name goes).
    QStringList values;
    // The interfaces whose registration brought the type in.
    QStringList registeredBy;

    int memberIndex(QStringView memberName) const;
    // string, contracts, arrays, byte streams and XML are references: nillable by nature.
    bool isReference() const;
    void indexMembers();
    QString kindName() const;

private:
    QHash<QString, int> m_index;
};

// The XML Schema namespace of the simple types.
QString xsdNamespace();

class TypeRegistry {
public:
    TypeRegistry();
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry &) = delete;
    TypeRegistry &operator=(const TypeRegistry &) = delete;

    static const Type *simple(Simple s);
    static const Type *simpleByName(QStringView xsdName);

    const Type *find(QStringView ns, QStringView name) const;
    // A global element: a type registered under its XML name as an element too.
    const Type *findElement(QStringView ns, QStringView name) const;

    // Returns the type registered under ns and name, adding it (undefined) when absent.
    // Throws when a type of another kind holds the name.
    Type &declare(TypeKind kind, const QString &ns, const QString &name);
    // Definitions: a second registration must say the same, or it is refused.
    void defineComplex(Type &type, std::vector<Member> members, bool open);
    void defineArray(Type &type, const Type &item, const QString &itemName);
    void defineEnumeration(Type &type, const QStringList &values);
    void registerElement(Type &type);
    void noteRegisteredBy(Type &type, const QString &interfaceName);

    std::vector<const Type *> types() const;  // in registration order
    std::size_t count(TypeKind kind) const;
    void clear();

private:
    std::deque<Type> m_types;
    QHash<QString, Type *> m_byName;  // ns + '\n' + name
};

enum class Style : unsigned char { Document, Rpc };
enum class Direction : unsigned char { In, InOut, Out };

struct Parameter {
    QString name;
    const Type *type = nullptr;
    unsigned flags = 0;
    QString ns;  // empty: the interface's namespace (document style) or none (RPC)
    QString itemName;
    Direction direction = Direction::In;
};

struct Operation {
    QString name;
    int index = 0;  // 1-based, in interface order
    std::vector<Parameter> params;
    const Type *result = nullptr;  // none: the operation returns nothing
    QString returnName;
    QString resultNs;
    unsigned resultFlags = 0;
    QString resultItemName;
    // The request and response wrappers, built when the interface is complete.
    std::unique_ptr<Type> request;
    std::unique_ptr<Type> response;
};

struct Interface {
    QString name;
    QString ns;
    QString encoding;    // empty: none registered (UTF-8 is written)
    QString soapAction;  // template; %operationName% is replaced
    Style style = Style::Rpc;
    bool styleRegistered = false;
    QString endpoint;
    QString unit;  // the unit that registered it
    std::vector<std::unique_ptr<Operation>> operations;

    const Operation *operation(QStringView opName) const;
    QString soapActionFor(const Operation &op) const;
};

class InterfaceRegistry {
public:
    InterfaceRegistry();
    ~InterfaceRegistry();
    InterfaceRegistry(const InterfaceRegistry &) = delete;
    InterfaceRegistry &operator=(const InterfaceRegistry &) = delete;

    Interface &registerInterface(const QString &name, const QString &ns, const QString &encoding);
    void registerSoapAction(Interface &intf, const QString &actionTemplate);
    void registerInvokeOption(Interface &intf, Style style);
    Operation &addOperation(Interface &intf, const QString &name);
    // Builds the request and response wrappers of every operation.
    void complete(Interface &intf);

    const Interface *find(QStringView name) const;
    std::vector<const Interface *> interfaces() const;  // in registration order
    void clear();

private:
    std::vector<std::unique_ptr<Interface>> m_interfaces;
};

// The run time's registries, one each per process (per module image).
TypeRegistry &remotableTypes();
InterfaceRegistry &invokables();

}  // namespace soap
