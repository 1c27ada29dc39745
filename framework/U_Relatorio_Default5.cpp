/*
 * Sets up a report page with its header and footer and keeps them aligned and filled as it prints.
 * The constructor fixes units, paper and margins first, because the element positions are in those
 * units and the band width follows from the page. Two print hooks then lead back into the virtual
 * methods: the report's own realigns the elements and calls QuickRepBeforePrint, the header band's
 * calls QRBand2BeforePrint. Both load the logo by default, and the image's tag keeps it to one
 * attempt.
 */
#include "U_Relatorio_Default5.h"

#include <U_Datamodule_Library.h>

#include <toolkit/application.h>

#include <QApplication>

using namespace reports;

TF_Relatorio_Default5::TF_Relatorio_Default5(toolkit::Application &app, const QString &name)
{
    setObjectName(name);
    app.insertComponent(this);

    QuickRep.title = QStringLiteral("Visualização");
    QuickRep.setUnits(Unit::ScreenPixel);
    QuickRep.setPageSizeMm(QSizeF(210, 297));
    QuickRep.setOrientation(Orientation::Portrait);
    QuickRep.setMarginsMm(QMarginsF(10, 10, 10, 10));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(10);
    QuickRep.setFont(arial);
    QuickRep.pageHeaderOnFirstPage = true;
    QuickRep.pageFooterOnLastPage = true;

    QRBand2 = &QuickRep.band(BandKind::PageHeader);
    QRBand2->name = QStringLiteral("QRBand2");
    QRBand2->height = 56;
    QRImage1 = &QRBand2->addImage();
    QRImage1->name = QStringLiteral("QRImage1");
    QRImage1->left = 4;
    QRImage1->top = 2;
    QRImage1->width = 145;
    QRImage1->height = 47;
    QRImage1->stretch = true;
    QRLabel1 = &QRBand2->addLabel(QStringLiteral("Título do Relatório"));
    QRLabel1->name = QStringLiteral("QRLabel1");
    QRLabel1->top = 8;
    QRLabel1->height = 22;
    QRLabel1->autoSize = true;
    QRLabel1->alignment = Alignment::Right;
    QRLabel1->font.setPointSize(14);
    QRShape2 = &QRBand2->addShape(ShapeKind::HorizontalLine);
    QRShape2->name = QStringLiteral("QRShape2");
    QRShape2->top = 50;
    QRShape2->height = 4;

    QRBand4 = &QuickRep.band(BandKind::PageFooter);
    QRBand4->name = QStringLiteral("QRBand4");
    QRBand4->height = 33;
    ShapeRodape = &QRBand4->addShape(ShapeKind::HorizontalLine);
    ShapeRodape->name = QStringLiteral("ShapeRodape");
    ShapeRodape->height = 2;
    // Takes the member pointer by reference, so the call both creates the label and stores it in
    // its field.
    const auto texto = [this](Label *&label, const char *componente, const char *caption,
                              double left) {
        label = &QRBand4->addLabel(QString::fromUtf8(caption));
        label->name = QString::fromLatin1(componente);
        label->left = left;
        label->top = 8;
        label->height = 16;
        label->autoSize = true;
    };
    texto(QRLabel4, "QRLabel4", " VEXAL - Sistemas Corporativos", 0);
    texto(QRLabel5, "QRLabel5", "Emissão:", 388);
    QRSysData1 = &QRBand4->addSystemData(SystemDataKind::PrintDateTime);
    QRSysData1->name = QStringLiteral("QRSysData1");
    QRSysData1->left = 446;
    QRSysData1->top = 8;
    QRSysData1->height = 16;
    QRSysData1->autoSize = true;
    texto(QRLabel6, "QRLabel6", "Página:", 624);
    QRSysData2 = &QRBand4->addSystemData(SystemDataKind::PageNumber);
    QRSysData2->name = QStringLiteral("QRSysData2");
    QRSysData2->top = 8;
    QRSysData2->width = 60;
    QRSysData2->height = 16;
    QRSysData2->alignment = Alignment::Right;
    // During construction this runs the version of this class, not an override; a derived class
    // that adds aligned elements has to call its own once they exist.
    AlinhaNaBanda();

    // Realigning comes first, to catch page changes made since construction. An override of
    // QuickRepBeforePrint that turns the page must call AlinhaNaBanda itself.
    QuickRep.beforePrint = [this](Report &r) {
        AlinhaNaBanda();
        QuickRepBeforePrint(r);
    };
    QRBand2->beforePrint = [this](Band &b) { QRBand2BeforePrint(b); };
}

TF_Relatorio_Default5::~TF_Relatorio_Default5() = default;

void TF_Relatorio_Default5::AlinhaNaBanda()
{
    const double largura = QuickRep.bandWidth();
    QRLabel1->left = 0;
    QRLabel1->width = largura;
    QRShape2->left = 0;
    QRShape2->width = largura;
    ShapeRodape->left = 0;
    ShapeRodape->width = largura;
    // The page number's right edge meets the band's: at a band width of 718 its 60 pixels start at
    // 658. The width must therefore be set before this runs.
    QRSysData2->left = largura - QRSysData2->width;
}

void TF_Relatorio_Default5::QuickRepBeforePrint(Report &) { CarregaLogotipo(); }

void TF_Relatorio_Default5::QRBand2BeforePrint(Band &) { CarregaLogotipo(); }

void TF_Relatorio_Default5::CarregaLogotipo()
{
    // The tag marks the attempt as made; a disabled image returns without marking it, so enabling
    // it later still loads the logo.
    if (!QRImage1->enabled || QRImage1->tag != 0)
        return;
    // Marked before loading, so that a failed attempt is not repeated at the next page header.
    QRImage1->tag = 1;
    try {
        if (const std::optional<QImage> logo = LogotipoEmpresa())
            QRImage1->setPicture(*logo);
        else
            QRImage1->clear();
    } catch (...) {
        // A report prints without its logo rather than not at all.
    }
}

void TF_Relatorio_Default5::Preview() { QuickRep.preview(QApplication::activeWindow()); }
