#include "ui/AboutBoxKorvel.h"
