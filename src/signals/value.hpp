// Untyped signals carry foundation's Value.
#pragma once

#include "foundation/value.hpp"
