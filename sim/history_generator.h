#pragma once

#include "sim/controller_memory.h"
