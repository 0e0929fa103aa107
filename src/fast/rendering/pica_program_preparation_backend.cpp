/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "fast/rendering/pica_program_preparation_backend.h"

namespace Fast::Renderer3ds {

PicaProgramPreparationBackend::~PicaProgramPreparationBackend() = default;

}  // namespace Fast::Renderer3ds
