#include "sim/history_generator.h"
