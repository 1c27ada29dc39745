#pragma once
// A data-aware money editor: "##,###,##0.00" with the plant's separators ("1.234,50").
// Typed text takes ',' as the decimal comma and '.' only between groups of three digits;
// anything else is refused rather than guessed.

#include "toolkit/dbedit.h"

namespace toolkit {

class DBCurrencyEdit : public DBEdit {
    Q_OBJECT

public:
    explicit DBCurrencyEdit(QWidget *parent = nullptr);
    static const char *displayFormat() { return "##,###,##0.00"; }
    // The value of a typed text; nullopt-like: ok false when it is not an amount.
    static double parse(const QString &text, bool *ok);

protected:
    QString textOf(const engine::Field &f, bool editing) const override;
    void writeText(engine::Field &f, const QString &text) override;
};

}  // namespace toolkit
