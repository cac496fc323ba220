// Keeps lv_platform non-empty while its folders grow.
#include "platform/result.h"
