// The page-choice dialog of printing ("Print ...").
#pragma once

#include "ui/FormChooseStaff.h"

namespace korvel {

class TFormChoosePrint : public TPageChoiceDialog {
    Q_OBJECT
  public:
    explicit TFormChoosePrint(QWidget* parent = nullptr);
};

} // namespace korvel
