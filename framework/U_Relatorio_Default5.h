#pragma once
// The framework's default report frame: A4 in screen-pixel units, the company logo and the
// title in the page header, the brand, the issue date and time and the page number in the
// page footer. Reports of the framework derive from it and add their own bands.

#include <reports/report.h>

#include <QObject>

namespace toolkit {
class Application;
}

class TF_Relatorio_Default5 : public QObject {
    Q_OBJECT

public:
    // Owned by the application object, like the forms.
    explicit TF_Relatorio_Default5(toolkit::Application &app,
                                   const QString &name = QStringLiteral("F_Relatorio_Default5"));
    ~TF_Relatorio_Default5() override;

    reports::Report QuickRep;

    reports::Band *QRBand2;  // page header
    reports::Image *QRImage1;
    reports::Label *QRLabel1;
    reports::Shape *QRShape2;

    reports::Band *QRBand4;  // page footer
    reports::Shape *ShapeRodape;
    reports::Label *QRLabel4, *QRLabel5, *QRLabel6;
    reports::SystemData *QRSysData1, *QRSysData2;

    virtual void QuickRepBeforePrint(reports::Report &Sender);
    virtual void QRBand2BeforePrint(reports::Band &Sender);
    // The current company's logo in QRImage1, once per report.
    void CarregaLogotipo();

    // Modal preview; returns when the user closes it.
    void Preview();

protected:
    // Elements aligned to their band's right edge or spanning it follow the band's width,
    // which landscape widens.
    virtual void AlinhaNaBanda();
};
