/*
 * Builds the one-line text that HandleSvc both prints to standard error and returns as the fault's
 * error.
 */
#include "tavro_native/host/kernel/unserved_request_report.h"

#include "tavro_native/host/kernel/request_text.h"

namespace TavroNativeGame {

std::string FormatUnservedRequestReport(std::uint32_t svc, std::uint32_t pc, std::uint32_t thread,
                                        const NativeA32CtrSvcEvent* last_event) {
    std::string report = "CORVANE_HOST_REQUEST_UNSERVED svc=0x" + LowerHex(svc) + " pc=0x" + LowerHex(pc) +
                         " thread=" + std::to_string(thread);
    if (last_event != nullptr) {
        // The name is quoted because it is free text that handlers extend with their own details.
        report += " request=" + QuoteReportText(last_event->name) + " detail=0x" + LowerHex(last_event->detail);
    }
    return report;
}

}  // namespace TavroNativeGame
