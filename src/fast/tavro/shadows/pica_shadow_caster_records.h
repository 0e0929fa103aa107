#pragma once
#include "fast/records/pica_shadow_caster_records.h"
