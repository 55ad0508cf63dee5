#include "ui/FormChoosePrint.h"
