#include "toolkit/dbcurrencyedit.h"

#include <engine/dataset.h>

#include <QRegularExpression>

#include <cmath>

namespace toolkit {

DBCurrencyEdit::DBCurrencyEdit(QWidget *parent) : DBEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

double DBCurrencyEdit::parse(const QString &text, bool *ok)
{
    const engine::FormatSettings &fs = engine::formatSettings();
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    const QString dec = QRegularExpression::escape(QString(fs.decimalSeparator));
    const QString grp = QRegularExpression::escape(QString(fs.thousandSeparator));
    const QRegularExpression re(
        QStringLiteral("^-?(\\d+|\\d{1,3}(%1\\d{3})+)(%2\\d*)?$").arg(grp, dec));
    if (!re.match(t).hasMatch()) {
        *ok = false;
        return 0;
    }
    t.remove(fs.thousandSeparator);
    t.replace(fs.decimalSeparator, QLatin1Char('.'));
    const double v = t.toDouble(ok);
    if (*ok && !std::isfinite(v))
        *ok = false;
    return v;
}

QString DBCurrencyEdit::textOf(const engine::Field &f, bool) const
{
    if (f.isNull())
        return {};
    return engine::formatFloat(QString::fromLatin1(displayFormat()), f.asFloat());
}

void DBCurrencyEdit::writeText(engine::Field &f, const QString &text)
{
    if (text.trimmed().isEmpty()) {
        f.clear();
        return;
    }
    bool ok = false;
    const double v = parse(text, &ok);
    if (!ok)
        refuse(f, text);
    f.setAsFloat(v);
}

}  // namespace toolkit
