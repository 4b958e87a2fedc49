#include "platform/critical_section.h"
