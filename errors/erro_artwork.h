#pragma once
// The error dialog's pictures, drawn at run time in the sizes of the dialog's design: the
// background (479 x 209) and the message icon (48 x 49), both 24-bit.

#include <QImage>

QImage erroBackground();
QImage erroIcon();
