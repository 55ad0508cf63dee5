#include "ui/FormChooseStaff.h"
