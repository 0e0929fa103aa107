/*
 * Removes a stored mapping record that can't be used, by clearing its own key and each listed
 * field, then saving.
 */
#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"

#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"

namespace Vorn::MappingRecords {

void ClearInvalidRecord(const std::string& recordKey, std::initializer_list<const char*> fields) {
    const auto variables = MappingServices::Variables();
    if (!variables) return;
    variables->ClearVariable(recordKey.c_str());
    // Only the listed fields go, each as "<recordKey>.<field>"; one left out stays stored.
    for (const char* field : fields) variables->ClearVariable((recordKey + "." + field).c_str());
    variables->Save();
}

}  // namespace Vorn::MappingRecords
