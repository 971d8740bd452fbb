// Systems without Direct3D: the Direct3D back ends only ever run on an installed device.
#include "platform/render/d3d_device.hpp"

namespace korvel::d3d {

System* native_system(Version) { return nullptr; }

}  // namespace korvel::d3d
