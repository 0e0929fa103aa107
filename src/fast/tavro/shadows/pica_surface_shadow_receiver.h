#pragma once
#include "fast/pica/pica_directional_shadow_receiver_uniforms.h"
