// The short display name of a file lives in the framework; the name part of a
// path in the platform's path helpers.
#pragma once
#include "framework/display_name.h"
#include "platform/path.h"
