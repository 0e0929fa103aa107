/*
 * Starts the pass in a new child process for each module folder and compares one line of text that
 * sums up the outcome. The child points the module lookup at its folder, notes the pass's state
 * before and after Shutdown, and adds the validation results once the device is torn down. The
 * parent checks for a clean exit and hands the text back, so each expectation is a folder and its
 * full line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/mxao_pass.h"
#include "immerse_module_test_folder.h"
#include "interop_gpu_fixture.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"

namespace Fast::Tavro {
namespace {

// Initialises the MXAO pass on a validated device in a fresh child process that binds the module from
// `folder`; "<result>|<available>|<reason>|<reason after Shutdown>|<validated>|<validation messages>".
std::string InitializeIn(const std::filesystem::path& folder) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([folder] {
        // Must be set before Initialize, which looks for the module there. It is assigned in the
        // child, so one call's folder does not reach the next.
        immerse_test::module_folder = folder;
        auto vulkan = std::make_unique<tavro_test::VulkanTestContext>(interop_test::GpuOptions());
        std::string text;
        {
            // This scope destroys the pass first and then the context, both before Teardown, so
            // neither outlives the device it uses.
            NriInteropContext context;
            if (!context.Initialize(vulkan->Instance(), vulkan->PhysicalDevice(), vulkan->Device(),
                                    vulkan->QueueFamily(), true, true, true, true, false, nullptr, false)) {
                // This text has no separators, so it matches no expected line and the failure
                // prints the reason.
                return "no context: " + context.UnavailableReason();
            }
            MxaoPass pass;
            const bool initialized = pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), context);
            text = std::string(initialized ? "1" : "0") + "|" + (pass.Available() ? "1" : "0") + "|" +
                   pass.UnavailableReason();
            pass.Shutdown();
            text += "|" + pass.UnavailableReason();
        }
        // The messages are counted after Teardown, so complaints raised during destruction count
        // too.
        vulkan->Teardown();
        return text + "|" + (vulkan->ValidationLayerEnabled() ? "validated" : "unvalidated") + "|" +
               std::to_string(vulkan->ValidationMessages().size());
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.output;
    return outcome.output;
}

TEST(MxaoPassBinding, WithoutAnAcceptedModuleThePassCarriesTheLoadersReason) {
    tavro_test::TempDir empty;
    // The suffix opens with the separator that ends the reason field. An accepted module has an
    // empty reason, so its line reads "1|1||iMMERSE MXAO is not initialized|validated|0".
    const std::string afterShutdown = "|iMMERSE MXAO is not initialized|validated|0";
    EXPECT_EQ(InitializeIn(empty.Path()), "0|0|the iMMERSE module (corvane_immerse.so) is not installed" + afterShutdown);
    EXPECT_EQ(InitializeIn(IMMERSE_DOUBLE_V2_DIR),
              "0|0|the iMMERSE module does not implement this interface version" + afterShutdown);
    EXPECT_EQ(InitializeIn(IMMERSE_DOUBLE_SCRIPTED_DIR), "1|1|" + afterShutdown);
}

}  // namespace
}  // namespace Fast::Tavro
