#pragma once

// A declaration of the helper is no use: VkResult WaitForDeviceIdle();
VkResult WaitForDeviceIdle();
