#!/usr/bin/env python3
"""scripts/check-device-waits on small trees. The passing tree makes every listed call in its listed
function, and names the calls in comments, texts and a declaration: it passes with no line. The same
tree with the files of faults/ appended to its files (or added beside them) and one listed file taken
away fails with one line per fault: raw device waits, submits, queue waits and presents in functions
no list names, the replaceable calls outside their listed functions, a listed function's name in
another file or class, a use in include/, and a list entry whose use is gone.

Usage: check_device_waits_test.py CHECK_DEVICE_WAITS FIXTURE_FOLDER
"""

import os
import shutil
import subprocess
import sys
import tempfile

WAIT = "outside GfxRenderingAPIVulkan::WaitForDeviceIdle"
QUEUE = "outside the renderer's queue helpers"
REMOVED = "src/fast/tavro/grass/pica_surface_lighting_pass.cpp"

EXPECTED = [
    f"src/fast/backends/vulkan/device/gfx_vulkan_present_worker.cpp:14: a device-wide wait in "
    f"GfxRenderingAPIVulkan::WaitForAllPresents {WAIT}",
    f"src/fast/backends/vulkan/device/gfx_vulkan_queue_access.cpp:14: a queue access in "
    f"GfxRenderingAPIVulkan::PresentWithoutLock {QUEUE}",
    f"src/fast/backends/vulkan/device/gfx_vulkan_queue_access.cpp:17: a queue access in "
    f"GfxRenderingAPIVulkan::DrainGraphicsQueue {QUEUE}",
    f"src/fast/backends/vulkan/device/gfx_vulkan_swapchain.cpp:2: a device-wide wait in "
    f"GfxRenderingAPIVulkan::WaitForDeviceIdle {WAIT}",
    f"src/fast/backends/vulkan/frame/gfx_vulkan_frame_end.cpp:3: a queue access in "
    f"GfxRenderingAPIVulkan::EndFrame {QUEUE}",
    f"src/fast/backends/vulkan/frame/gfx_vulkan_frame_end.cpp:7: a queue access in "
    f"GfxRenderingAPIVulkan::FinishRender {QUEUE}",
    f"src/fast/backends/vulkan/frame/gfx_vulkan_frame_end.cpp:11: a device-wide wait in "
    f"GfxRenderingAPIVulkan::ApplyPresentationSettings {WAIT}",
    f"src/fast/tavro/grass/grass_lighting_device.cpp:2: a device-wide wait in GrassLightingDevice::WaitIdle {WAIT}",
    f"include/fast/renderer_waits.h:7: a queue access in SubmitHere {QUEUE}",
    f"{REMOVED}: PicaSurfaceLightingPass::Shutdown is allowed a device-wide wait it no longer has",
]


def run(script, root):
    done = subprocess.run([sys.executable, script, root], capture_output=True, text=True, check=False)
    return done.returncode, done.stdout.splitlines()


def main():
    script, fixtures = sys.argv[1], sys.argv[2]
    failures = []

    status, lines = run(script, os.path.join(fixtures, "passing"))
    if status != 0 or lines:
        failures.append(f"the passing tree: exit {status}, lines {lines}")

    with tempfile.TemporaryDirectory() as folder:
        root = os.path.join(folder, "tree")
        shutil.copytree(os.path.join(fixtures, "passing"), root)
        faults = os.path.join(fixtures, "faults")
        for top, _, names in os.walk(faults):
            for name in names:
                relative = os.path.relpath(os.path.join(top, name), faults)
                os.makedirs(os.path.dirname(os.path.join(root, relative)), exist_ok=True)
                with open(os.path.join(top, name), encoding="utf-8") as added, \
                        open(os.path.join(root, relative), "a", encoding="utf-8") as target:
                    target.write(added.read())
        os.remove(os.path.join(root, REMOVED))
        status, lines = run(script, root)
        if status != 1:
            failures.append(f"the faulty tree: exit {status}, not 1")
        for line in sorted(set(EXPECTED) - set(lines)):
            failures.append(f"not reported: {line}")
        for line in sorted(set(lines) - set(EXPECTED)):
            failures.append(f"reported besides: {line}")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
