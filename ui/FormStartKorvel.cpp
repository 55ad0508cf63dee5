#include "ui/FormStartKorvel.h"
