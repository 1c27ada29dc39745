#pragma once
// XML Schema documents built from the registries, one per target namespace, so messages the
// writer produces can be checked by an independent validator.

#include "soap/registry.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace soap {

struct SchemaSet {
    // namespace URI -> file name and document
    QMap<QString, QString> fileNames;
    QMap<QString, QByteArray> documents;
};

// Schemas for every type of the registry and the request and response elements of the
// given interfaces (document style only). Imports name the other files by file name.
SchemaSet buildSchemas(const TypeRegistry &types, const std::vector<const Interface *> &interfaces);

}  // namespace soap
