#pragma once
#include "fast/records/pica_scene_topology.h"
