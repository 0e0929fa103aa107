#pragma once
#include "fast/pica/pica_shadow_geometry_view.h"
