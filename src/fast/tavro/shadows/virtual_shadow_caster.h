#pragma once
#include "fast/records/virtual_shadow_caster.h"
