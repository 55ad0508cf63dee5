/*
 * Sets up the shared page-choice dialog with the caption and help context of printing.
 */
#include "ui/FormChoosePrint.h"

#include "ui/Design.h"

namespace korvel {

TFormChoosePrint::TFormChoosePrint(QWidget* parent)
    : TPageChoiceDialog("Print ...", kHelpPrintStaff, parent) {
    setObjectName("FormChoosePrint");
}

} // namespace korvel
