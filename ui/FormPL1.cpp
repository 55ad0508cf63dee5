/*
 * Asks for one whole number in a small fixed-size modal dialog. The constructor lays out the text,
 * the number box and the OK button once; each question then overwrites text, bounds and value,
 * runs the modal loop and reads the box, so one dialog object serves many questions.
 */
#include "ui/FormPL1.h"

#include "ui/Design.h"

#include <algorithm>

namespace korvel {

namespace {

constexpr int kClientWidth = 107;
constexpr int kClientHeight = 52;

} // namespace

TFormPL1::TFormPL1(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName("FormPL1");
    setWindowTitle("Play List");
    setFont(DesignFont());
    // The designed 107 pixels leave no room for the caption in the frame; the controls stand
    // in the middle of the wider window.
    const int width = std::max(kClientWidth, CaptionWidth(windowTitle()));
    // Half of the extra width goes to each side: a caption 137 pixels wide gives left 15, and the
    // number box starts at 23.
    const int left = (width - kClientWidth) / 2;
    setFixedSize(width, kClientHeight);
    LabelPL1 = new QLabel(this);
    LabelPL1->setObjectName("LabelPL1");
    Place(LabelPL1, left + 8, 4, width - left - 16, 14);
    SpinEditPL1 = new QSpinBox(this);
    SpinEditPL1->setObjectName("SpinEditPL1");
    Place(SpinEditPL1, left + 8, 22, 50, 22);
    ButtonOK = new QPushButton("&OK", this);
    ButtonOK->setObjectName("ButtonOK");
    ButtonOK->setDefault(true);
    Place(ButtonOK, left + 64, 21, 37, 24);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
}

int TFormPL1::AskRow(const QString& text, int value, int minimum, int maximum) {
    LabelPL1->setText(text);
    // The bounds must come before the value: a spin box clamps to its current range, so after a
    // 1..5 question a 9 would become 5.
    SpinEditPL1->setRange(minimum, maximum);
    SpinEditPL1->setValue(value);
    SpinEditPL1->selectAll();
    exec();
    return SpinEditPL1->value();
}

void TFormPL1::showEvent(QShowEvent* event) {
    CentreOnScreen(this);
    SpinEditPL1->setFocus();
    QDialog::showEvent(event);
}

} // namespace korvel
