#include "zoField.h"
