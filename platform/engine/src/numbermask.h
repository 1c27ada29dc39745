#pragma once
// The parts of a "##,###,##0.00"-style mask, shared by the double and the money formatting so
// both print the same way.

#include "engine/formatsettings.h"

#include <QString>

namespace engine {

struct NumberMask {
    QString prefix, suffix;
    bool literal = false;     // no digit placeholder: the mask is printed as it stands
    bool negSection = false;  // the second section, for negative values, was chosen
    bool grouping = false;
    int minInt = 0, minFrac = 0, maxFrac = 0;

    static NumberMask of(const QString &format, bool negativeValue);
    // ip and fp: the value's integer digits and its fraction digits rounded to maxFrac.
    QString render(bool negativeValue, QString ip, QString fp, const FormatSettings &fs) const;
};

}  // namespace engine
