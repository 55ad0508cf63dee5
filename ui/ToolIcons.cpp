#include "ui/ToolIcons.h"
