/*
 * Opens the X connection on construction and closes it on destruction if opening succeeded.
 */
#include "x_server_hold.h"

#include <X11/Xlib.h>

namespace vulkan_backend_test {

XServerHold::XServerHold() : display_(XOpenDisplay(nullptr)) {}

XServerHold::~XServerHold() {
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

}  // namespace vulkan_backend_test
