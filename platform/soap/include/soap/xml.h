#pragma once
// XML of SOAP messages and of single contracts. Document style writes one request element
// named after the operation with one child per parameter (document/literal, wrapped); RPC
// style writes the operation element with plain, typed child elements. Optional members are
// written only when specified; required members always.
//
// The reader refuses any document type declaration (so no entity of its own and no external
// one), input past Limits::maxBytes, nesting past Limits::maxDepth, more elements than
// Limits::maxElements, and any element the
// contract does not know, in a wrong namespace or with a value of the wrong type: the error
// names the element, and nothing half-read is returned.

#include "soap/contract.h"
#include "soap/registry.h"

#include <QByteArray>

namespace soap {

// VEXAL_SOAP_MAX_ELEMENTS, else 100,000: the elements one message may hold, so that what is
// read stays within a small multiple of the message (a few hundred MB at most).
qint64 defaultMaxElements();

struct Limits {
    qint64 maxBytes = 32 * 1024 * 1024;
    int maxDepth = 64;
    qint64 maxElements = defaultMaxElements();
};

QString envelopeNamespace();  // SOAP 1.1
QString instanceNamespace();  // xsi

// With envelope false the operation element is the document's root (for schema checks).
QByteArray writeRequest(const Interface &intf, const Operation &op, const Contract &args,
                        bool envelope = true);
QByteArray writeResponse(const Interface &intf, const Operation &op, const Contract &reply,
                         bool envelope = true);
Contract readRequest(const Interface &intf, const Operation &op, const QByteArray &xml,
                     const Limits &limits = {});
// A SOAP fault in the body is thrown as Fault.
Contract readResponse(const Interface &intf, const Operation &op, const QByteArray &xml,
                      const Limits &limits = {});

// A contract as its global element (named after its type, in its namespace), in UTF-8.
QByteArray writeDocument(const Contract &contract);
Contract readDocument(const Type &type, const QByteArray &xml, const Limits &limits = {});

}  // namespace soap
