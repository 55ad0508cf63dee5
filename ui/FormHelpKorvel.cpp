#include "ui/FormHelpKorvel.h"
