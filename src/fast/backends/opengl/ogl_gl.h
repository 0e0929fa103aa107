#pragma once

// The GL entry points of this backend, loaded by GLEW in Init. Only this backend's sources include it.
#include <GL/glew.h>
