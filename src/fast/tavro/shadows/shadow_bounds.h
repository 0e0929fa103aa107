#pragma once
#include "fast/records/shadow_bounds.h"
