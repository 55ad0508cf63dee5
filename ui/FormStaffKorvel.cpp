#include "ui/FormStaffKorvel.h"
