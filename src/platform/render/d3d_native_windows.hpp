// Windows: what the two native device adapters share.
#pragma once

#include "platform/render/d3d_device.hpp"

namespace korvel::d3d {

// The system window (an HWND) of the window the window layer opened, or null.
void* native_window(void* window);
bool native_client_size(void* window, int& width, int& height);

System* native_system_9();
System* native_system_8();

}  // namespace korvel::d3d
